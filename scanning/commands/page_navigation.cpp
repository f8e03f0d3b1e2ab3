/*
 * Keeps the page commands enabled or disabled to match the page table and the PDF view. A PageRule
 * listens to both and queues one run of its function for the next turn of the event loop. For
 * navigation that function reads the frame into plain numbers, derives a PageNavigationState from
 * them and sets the actions.
 */
#include "scanning/commands/page_navigation.h"

#include "core/db/dataset.h"
#include "scanning/viewer/pdf_view.h"
#include "scanning/viewer/viewer_frame.h"

#include <QAction>
#include <QTimer>

#include <utility>

namespace zeter::scanning {

namespace {

// Runs its rule after every move of the page table or the PDF view, once the move is done:
// the PDF view is loaded after the page table has moved.
class PageRule : public QObject, public db::DatasetObserver {
public:
    // The frame is the QObject parent and deletes the rule. The first run is queued like the later
    // ones, so it happens after the calling code has returned to the event loop.
    PageRule(TfrmSkenOgled2& frame, std::function<void(TfrmSkenOgled2&)> apply)
        : QObject(&frame), frame_(frame), pages_(&frame.memStrani), apply_(std::move(apply)) {
        pages_->add_observer(this);
        connect(frame.pdf_view(), &PdfPageView::top_left_changed, this, [this] { refresh_later(); });
        refresh_later();
    }
    // The table may be destroyed before this object; dataset_destroyed then clears pages_ and
    // there is nothing left to detach from.
    ~PageRule() override {
        if (pages_) pages_->remove_observer(this);
    }
    void after_scroll(db::Dataset&) override { refresh_later(); }
    void state_changed(db::Dataset&) override { refresh_later(); }
    void after_delete(db::Dataset&) override { refresh_later(); }
    void dataset_destroyed(db::Dataset&) override { pages_ = nullptr; }

private:
    void refresh_later() {
        // One move can raise several notifications; they share a single queued run.
        if (pending_) return;
        pending_ = true;
        // With this as context, Qt drops the call if the rule is deleted first.
        QTimer::singleShot(0, this, [this] {
            // Cleared before the rule runs, so a move caused by the rule itself queues another
            // run.
            pending_ = false;
            if (pages_) apply_(frame_);
        });
    }
    TfrmSkenOgled2& frame_;
    db::Dataset* pages_;
    std::function<void(TfrmSkenOgled2&)> apply_;
    bool pending_ = false;
};

void set_enabled(TfrmSkenOgled2& frame, const char* name, bool on) {
    // A frame without the named action is skipped.
    if (QAction* a = frame.action(QString::fromLatin1(name))) a->setEnabled(on);
}

}  // namespace

// Page 1 of 3 allows next and last but not first and previous. For a PDF of 4 pages, index 3
// allows only previous, as 3 + 1 < 4 fails. Without a current row everything is off, even with a
// PDF loaded.
PageNavigationState page_navigation_state(bool has_row, int page, int row_count, int pdf_pages, int pdf_index) {
    PageNavigationState s;
    if (!has_row) return s;
    s.first_previous = page > 1;
    s.next_last = page < row_count;
    s.pdf_next = pdf_pages > 1 && pdf_index + 1 < pdf_pages;
    s.pdf_previous = pdf_pages > 1 && pdf_index > 0;
    return s;
}

PageNavigationState page_navigation_state(TfrmSkenOgled2& frame) {
    const bool has_row = frame.memStrani.active() && frame.memStrani.current_row();
    const PdfPageView* pdf = frame.pdf_view();
    // An unloaded view counts as 0 pages, which switches off both PDF commands.
    const int pdf_pages = pdf->loaded() ? pdf->page_count() : 0;
    return page_navigation_state(has_row, frame.TrenutnaStran(), has_row ? frame.memStrani.record_count() : 0,
                                 pdf_pages, pdf_pages > 0 ? pdf->current_page() : 0);
}

void apply_page_navigation(TfrmSkenOgled2& frame) {
    const PageNavigationState s = page_navigation_state(frame);
    set_enabled(frame, "actPrvaStran", s.first_previous);
    set_enabled(frame, "actPrejsnjaStran", s.first_previous);
    set_enabled(frame, "actNaslednjaStran", s.next_last);
    set_enabled(frame, "actZadnjaStran", s.next_last);
    set_enabled(frame, "actPDFNaslednja", s.pdf_next);
    set_enabled(frame, "actPDFPrejsnja", s.pdf_previous);
}

void keep_page_rule(TfrmSkenOgled2& frame, std::function<void(TfrmSkenOgled2&)> apply) {
    // Not a leak: the constructor hands the object to the frame. Each call adds an independent
    // rule.
    new PageRule(frame, std::move(apply));
}

void keep_page_navigation_rules(TfrmSkenOgled2& frame) { keep_page_rule(frame, apply_page_navigation); }

}  // namespace zeter::scanning
