#pragma once
// The parameter dialog's state without widgets: entries, output records and pages, the
// running row number, the next free y of every page and the building protocol every
// adder follows. The dialog widget keeps one and creates the controls it describes.

#include "paramdialog/model/ekran_records.h"

#include <QString>

#include <deque>
#include <optional>
#include <vector>

namespace zeter {

// Control names; n is the row number (`zaporedna`).
QString ekran_control_name(const char* prefix, int n);  // "LAB_", "VNOS_", "VNOS2_" ...

// What a text row (`dodaj_text`) adds.
struct TextRowPlan {
    enum class Kind { Nothing, Separator, Panel, Label } kind = Kind::Nothing;
    int top = 0;
    int height = 0;
    int advance = 0;  // how far the page's next free y moves
    QString text;     // the label's text ("." stands for empty)
};

// A blank text with `visina` below 1 adds nothing at the top of a page (y below 7).
// `xx_height` is the height of "XX" (caption panels), `label_height` the height of the
// label with its text (plain rows with a text).
TextRowPlan plan_text_row(const QString& st, int visina, bool panel_text, int page_tmp_y, int xx_height,
                          int label_height);

// Where the focus goes for a pending error: the entry, its control (1 or 2) and its page.
struct ErrorFocus {
    int entry = 0;
    int control = 1;
    int page = 0;
};

class EkranModel {
public:
    EkranModel();

    // Entries 1..max_buf (index 0 stays empty).
    std::vector<TEkranEntry> buf;
    // Output records 1..max_kopije; a deque keeps every record in place while others are
    // added, since the copies fields are bound to their `stevilo`.
    std::deque<TEkranCopies> buf_kopije;
    std::vector<TEkranPage> buf_stran;  // pages 0..max_stran

    int max_buf = 0;
    int max_kopije = 0;
    int max_stran = 0;
    int max_length = 0;  // allocated entries
    int aktivna_buf = 0;
    int aktivna_stran = -1;  // page shown first (-1 = not chosen)
    int zaporedna = 0;
    int tmp_y = 0;
    int trenutna_stran = 0;
    int levi_rob = 8;
    bool ima_strani = false;  // the page control exists
    QString besedilo_napake;
    QString besedilo_potrditev;
    const void* addr_spremenljivke = nullptr;
    bool f5_izpis = false;

    // -99 is page 0; other values below 1 the current page; above max_stran the last.
    int normalise_page(int stran) const;
    // Increases zaporedna and returns it: the number of the new row's controls.
    int next_number() { return ++zaporedna; }

    // Adds a page with the tab caption `naziv`; an empty one does nothing (false). The
    // first call turns page 0 into the first tab instead of adding a page.
    bool dodaj_stran(const QString& naziv, bool aktivna);

    // Plans a text row on `page` (normalised) and moves the page on; the row number is
    // taken when something is added.
    TextRowPlan dodaj_text(const QString& st, int page, int visina, bool panel_text, int xx_height,
                           int label_height);

    // Steps 5 to 7 of every adder: stores the entry (growing the room by 50 when fewer
    // than three slots are free), marks it active, and moves its page on by the height of
    // its first control. Returns the entry's index.
    int add_entry(TEkranEntry entry, int first_control_height, bool aktivna);
    // A new output record; its index.
    int add_output_record(const TEkranCopies& record);

    // Moves the page's next free y on and keeps the dialog's tmp_y the largest.
    void advance_page(int page, int dy);

    void javi_napako(const QString& text, const void* address);
    // The first entry bound to the pending error's variable: pod1 gives its first
    // control, pod2 its second (its first when it has none).
    std::optional<ErrorFocus> error_focus() const;
};

}  // namespace zeter
