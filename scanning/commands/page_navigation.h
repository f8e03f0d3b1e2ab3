#pragma once
// When the viewer's page commands may run: the first, previous, next and last page of the
// page table and the next and previous page of the PDF viewer, kept up to date while the
// page table and the PDF view move.

#include <functional>

namespace zeter::scanning {

class TfrmSkenOgled2;

struct PageNavigationState {
    bool first_previous = false;  // actPrvaStran, actPrejsnjaStran
    bool next_last = false;       // actNaslednjaStran, actZadnjaStran
    bool pdf_next = false;        // actPDFNaslednja
    bool pdf_previous = false;    // actPDFPrejsnja
    bool operator==(const PageNavigationState&) const = default;
};

// page: the current row's number (1-based, 0 without a current row); pdf_index 0-based.
PageNavigationState page_navigation_state(bool has_row, int page, int row_count, int pdf_pages, int pdf_index);

// The frame's state now, and its actions set by it.
PageNavigationState page_navigation_state(TfrmSkenOgled2& frame);
void apply_page_navigation(TfrmSkenOgled2& frame);

// Runs `apply` on the frame now and after every move of the page table or the PDF view (once
// the event that moved them is done). Lives as a child of the frame.
void keep_page_rule(TfrmSkenOgled2& frame, std::function<void(TfrmSkenOgled2&)> apply);

// Keeps the six actions enabled by the rules after every move of the page table or the PDF
// view (once the event that moved them is done). Lives as a child of the frame.
void keep_page_navigation_rules(TfrmSkenOgled2& frame);

}  // namespace zeter::scanning
