/*
 * Keeps the dialog's rows, pages and output records as plain data and works out where the next row
 * goes. Text rows come in through dodaj_text and input rows through add_entry, and both move their
 * page on through advance_page. Slot 0 of buf and buf_kopije is a filler, so an index of 0 can
 * mean none, whereas page 0 is a real page.
 */
#include "paramdialog/model/ekran_model.h"

#include <algorithm>

namespace zeter {

namespace {

constexpr int kPageTopY = 6;     // page 0 before there are pages
constexpr int kTabPageTopY = 4;  // every tab sheet
constexpr int kRoomStep = 50;

bool is_separator(const QString& st) {
    return st == QLatin1String("-") || st == QLatin1String("=") || st == QLatin1String("*");
}

}  // namespace

QString ekran_control_name(const char* prefix, int n) { return QLatin1String(prefix) + QString::number(n); }

TextRowPlan plan_text_row(const QString& st, int visina, bool panel_text, int page_tmp_y, int xx_height,
                          int label_height) {
    TextRowPlan plan;
    const bool blank = st.trimmed().isEmpty();
    // The limit of 7 covers both starting heights, 6 and 4, so a blank row is dropped only while
    // the page is still empty.
    if (blank && visina < 1 && page_tmp_y < 7) return plan;
    // Tested before the panel case, so "-" stays a separator even when panel_text is set. At y 20
    // without a given height it gets top 23, height 4 and advance 10, and the next row starts at
    // 30.
    if (is_separator(st)) {
        plan.kind = TextRowPlan::Kind::Separator;
        plan.top = page_tmp_y + 3;
        plan.height = visina >= 1 ? visina : (st == QLatin1String("-") ? 4 : 6);
        plan.advance = plan.height + 6;
    } else if (panel_text && !st.isEmpty()) {
        plan.kind = TextRowPlan::Kind::Panel;
        plan.top = page_tmp_y + 3;
        // A heading broken into lines is as tall as they are.
        plan.height = std::max(xx_height, label_height) + 8;
        plan.advance = plan.height + 4;
        plan.text = st;
    } else {
        plan.kind = TextRowPlan::Kind::Label;
        plan.top = page_tmp_y;
        // A "." is not blank to the test at the top, so it leaves a gap even at the start of a
        // page.
        plan.text = st == QLatin1String(".") ? QString() : st;
        if (plan.text.trimmed().isEmpty())
            plan.height = visina >= 1 ? visina : 6;
        else
            plan.height = label_height;
        plan.advance = plan.height;
    }
    return plan;
}

EkranModel::EkranModel() {
    buf.resize(1);
    buf_kopije.resize(1);
    TEkranPage first;
    first.tmp_y = kPageTopY;
    buf_stran.push_back(first);
}

int EkranModel::normalise_page(int stran) const {
    if (stran == -99) return 0;
    // With max_stran 2, page 7 becomes 2 and page 0 becomes the current page; before a second page
    // exists, every number ends at page 0.
    if (stran < 1) return trenutna_stran;
    return std::min(stran, max_stran);
}

bool EkranModel::dodaj_stran(const QString& naziv, bool aktivna) {
    if (naziv.isEmpty()) return false;
    if (!ima_strani) {
        ima_strani = true;
        buf_stran[0].tmp_y = kTabPageTopY;
    } else {
        ++max_stran;
        TEkranPage page;
        page.tmp_y = kTabPageTopY;
        buf_stran.push_back(page);
    }
    QString caption;
    // A caption with its own "&" keeps it. Otherwise the first nine pages get a digit shortcut,
    // such as "&1. Naziv" for the first, and later ones use their first letter.
    if (naziv.contains(QLatin1Char('&')))
        caption = naziv.trimmed();
    else if (max_stran + 1 <= 9)
        caption = QLatin1Char('&') + QString::number(max_stran + 1) + QLatin1String(". ") + naziv;
    else
        caption = QLatin1Char('&') + naziv;
    buf_stran[max_stran].naziv = caption;
    if (aktivna) aktivna_stran = max_stran;
    trenutna_stran = max_stran;
    return true;
}

TextRowPlan EkranModel::dodaj_text(const QString& st, int page, int visina, bool panel_text, int xx_height,
                                   int label_height) {
    const TextRowPlan plan = plan_text_row(st, visina, panel_text, buf_stran[page].tmp_y, xx_height, label_height);
    if (plan.kind != TextRowPlan::Kind::Nothing) {
        next_number();
        advance_page(page, plan.advance);
    }
    return plan;
}

int EkranModel::add_entry(TEkranEntry entry, int first_control_height, bool aktivna) {
    // The first entry reserves room for 50 besides the filler; the 49th, with max_buf at 48,
    // raises it to 100. Growing can move the entries, so references into buf must not be kept
    // across a call.
    if (max_length < max_buf + 3) {
        max_length += kRoomStep;
        buf.reserve(max_length + 1);
    }
    // Read before the entry is moved into buf.
    const int page = entry.stran;
    buf.push_back(std::move(entry));
    const int ix = ++max_buf;
    if (aktivna) aktivna_buf = ix;
    TEkranPage& p = buf_stran[page];
    p.max_buf_ix = ix;
    // 0 means that the page has no entry yet, so only its first entry sets the lower index.
    if (p.min_buf_ix == 0) p.min_buf_ix = ix;
    advance_page(page, first_control_height);
    return ix;
}

int EkranModel::add_output_record(const TEkranCopies& record) {
    buf_kopije.push_back(record);
    return ++max_kopije;
}

void EkranModel::advance_page(int page, int dy) {
    buf_stran[page].tmp_y += dy;
    // Starts from the present tmp_y, so the dialog's value does not go down even if a page's y is
    // reset.
    for (const TEkranPage& p : buf_stran) tmp_y = std::max(tmp_y, p.tmp_y);
}

void EkranModel::javi_napako(const QString& text, const void* address) {
    besedilo_napake = text;
    addr_spremenljivke = address;
}

std::optional<ErrorFocus> EkranModel::error_focus() const {
    // An error without a variable has no field to focus.
    if (!addr_spremenljivke) return std::nullopt;
    for (int i = 1; i <= max_buf; ++i) {
        const TEkranEntry& e = buf[i];
        if (e.pod1.address() == addr_spremenljivke) return ErrorFocus{i, 1, e.stran};
        if (e.pod2.address() == addr_spremenljivke) return ErrorFocus{i, e.obj2 || kind_has_pair(e.tip) ? 2 : 1, e.stran};
    }
    return std::nullopt;
}

}  // namespace zeter
