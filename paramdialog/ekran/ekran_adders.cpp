// The input adders of the parameter dialog: every row follows the same steps (page,
// number, controls at left 30 and the page's next free y, caption, entry, focus mark,
// page advance); the layout moves them into columns when the dialog is shown.
#include "core/lookups/code_list_registry.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "forms/combos/vcombo_box.h"
#include "forms/controls/vnumeric_edit.h"
#include "forms/lookup/vsif_edit.h"
#include "paramdialog/ekran/form_ekran.h"
#include "paramdialog/ekran/radio_group.h"
#include "paramdialog/layout/path_button.h"
#include "paramdialog/multisif/vmulti_sif.h"
#include "paramdialog/output/output_target.h"
#include "paramdialog/output/output_target_list.h"
#include "paramdialog/model/row_rules.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace zeter::paramdialog {

namespace {

using namespace ekran_kind;

constexpr int kLeft = 30;  // provisional left of every control

// With 2 decimals the mask is #,###,###,###,##0.00; with 0 or fewer it stops after the last 0,
// without a point.
QString number_mask(int decimals) {
    QString mask = QStringLiteral("#,###,###,###,##0");
    if (decimals > 0) mask += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return mask;
}

// Item lists travel as one string with character 8 between the items. add_izhod_ekran_grid_kopije
// joins with the same character, so the two must change together. Empty parts are kept here:
// add_radiogroup2 drops them afterwards, while the combo adders pass them on.
QStringList split_items(const QString& items) { return items.split(QChar(8)); }

// Qt button captions read a single & as the shortcut mark, so a folder named R&D has to become
// R&&D to be shown as written.
QString escape_mnemonic(const QString& text) {
    QString t = text;
    return t.replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace

// Replaces the caller's stran with the normalised page and then draws the row number. Callers must
// therefore read stran after this call, not before it.
int TForm_ekran::begin_row(int& stran) {
    stran = model_.normalise_page(stran);
    return model_.next_number();
}

// Gives the control its name, state and provisional position. The y comes from page_y at the
// moment of the call, and the page is not advanced before finish_row, so both controls of a pair
// land at the same height.
void TForm_ekran::place(QWidget* w, int page, int left, const QString& name, bool Enabled) {
    w->setObjectName(name);
    w->move(left, page_y(page));
    w->setEnabled(Enabled);
    // Qt leaves a child hidden when it is added to a parent that is already visible, so a row
    // added to an open page has to be shown explicitly. On a page not yet visible the control
    // appears together with its parent.
    if (page_parent(page)->isVisible()) w->show();
}

// Builds the caption to the left of a control. The control must already be placed and have its
// final height, because the caption is centred on it. Mandatory rows get a bold caption. The label
// is also remembered in zadnji_labela, which the short dodaj_ forms use for their hint.
QLabel* TForm_ekran::make_caption(int n, int page, const QString& legenda, QWidget* control, bool obvezna) {
    auto* label = new QLabel(legenda, page_parent(page));
    label->setObjectName(QStringLiteral("LAB_%1").arg(n));
    if (obvezna) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    // Has to follow the bold font, since bold text is wider and the size is taken from the current
    // font.
    label->adjustSize();
    // Centres the label vertically: a control at y 40 with height 24 and a label 16 high give 40 +
    // (24 - 16) / 2 = 44.
    label->move(model_.levi_rob, control->y() + (control->height() - label->height()) / 2);
    if (page_parent(page)->isVisible()) label->show();
    zadnji_labela = label;
    return label;
}

// Builds the small caption between the two controls of a pair. A blank legenda2 becomes "-", so
// there is always some text to stand between them.
QLabel* TForm_ekran::make_pair_caption(int n, int page, const QString& legenda2, QWidget* first) {
    const QString text = legenda2.trimmed().isEmpty() ? QStringLiteral("-") : legenda2;
    auto* label = new QLabel(text, page_parent(page));
    label->setObjectName(QStringLiteral("L_MINUS_%1").arg(n));
    label->adjustSize();
    // Starts one margin to the right of the first control: x 30, width 100 and a levi_rob of 8
    // give 138. The first control must already have its width and place.
    label->move(first->x() + first->width() + model_.levi_rob, first->y() + (first->height() - label->height()) / 2);
    if (page_parent(page)->isVisible()) label->show();
    zadnji_labela2 = label;
    return label;
}

// Last step of every row: stores the controls in the entry, moves the entry into the model and
// returns its index there. zadnji_dodal and zadnji_dodal2 then point at the newest controls, the
// second being null for a single-control row.
int TForm_ekran::finish_row(TEkranEntry entry, QWidget* first, QWidget* second, bool aktivna, int advance) {
    entry.obj1 = first;
    entry.obj2 = second;
    // A negative advance means the row is as tall as its first control. Check boxes and radio
    // groups pass their own amount instead.
    const int ix = model_.add_entry(std::move(entry), advance >= 0 ? advance : first->height(), aktivna);
    zadnji_dodal = first;
    zadnji_dodal2 = second;
    return ix;
}

// Opens a row: number, normalised page, and an entry with kind, page and caption filled in. stran
// is a local copy here, so the caller's own stran stays as it was and later code has to use
// row.page.
TForm_ekran::NewRow TForm_ekran::new_row(int stran, int tip, const QString& legenda) {
    NewRow row;
    // Must run before the two uses of stran below, because begin_row writes the normalised page
    // into it.
    row.n = begin_row(stran);
    row.page = stran;
    row.entry.tip = tip;
    row.entry.stran = stran;
    row.entry.legenda = legenda;
    return row;
}

// Derives the object name from the row number: in row 7 the first control is VNOS_7 and the second
// VNOS2_7. The control needs no position yet, but page_parent(row.page) should already be its
// parent.
void TForm_ekran::put_control(NewRow& row, QWidget* w, bool second, bool Enabled, int left) {
    place(w, row.page, left, (second ? QStringLiteral("VNOS2_%1") : QStringLiteral("VNOS_%1")).arg(row.n), Enabled);
}

// Closes a row with one control: caption, event binding, then storing. row.entry is moved away
// here, so a caller that needs the entry afterwards has to go through model_.buf with the returned
// index.
int TForm_ekran::finish_single(NewRow& row, QWidget* control, bool obvezna, bool aktivna) {
    row.entry.lab = make_caption(row.n, row.page, row.entry.legenda, control, obvezna);
    bind_events(control);
    return finish_row(std::move(row.entry), control, nullptr, aktivna);
}

// Closes a row with two controls. The main caption is centred on the first control, the pair
// caption stands after it, and events are bound to both. As in finish_single, row.entry must not
// be used afterwards.
int TForm_ekran::finish_pair(NewRow& row, QWidget* first, QWidget* second, const QString& legenda2, bool obvezna,
                             bool aktivna) {
    row.entry.lab = make_caption(row.n, row.page, row.entry.legenda, first, obvezna);
    row.entry.lab2 = make_pair_caption(row.n, row.page, legenda2, first);
    // Repeats the substitution made in make_pair_caption, so the stored text equals the label
    // shown: blank becomes "-" in both. Change the two together.
    row.entry.legenda2 = legenda2.trimmed().isEmpty() ? QStringLiteral("-") : legenda2;
    bind_events(first);
    bind_events(second);
    return finish_row(std::move(row.entry), first, second, aktivna);
}

// Makes the button that takes the second place of a file or folder row. It is placed and named but
// not connected, because its click handler needs the entry index, which exists only after
// finish_row.
QPushButton* TForm_ekran::browse_button(NewRow& row, const QString& caption, bool Enabled) {
    auto* browse = new QPushButton(caption, page_parent(row.page));
    browse->resize(text_width(QStringLiteral("Prebrskaj-XXX")), edit_height());
    // Keeps the button out of the Tab order, and a click on it does not take the focus from the
    // entry beside it.
    browse->setFocusPolicy(Qt::NoFocus);
    put_control(row, browse, true, Enabled);
    return browse;
}

// Entry for memos and check lists, which do not go through new_row: their caption is a text row of
// its own, added before the number of the control is drawn. The page passed in must already be
// normalised.
TEkranEntry TForm_ekran::headed_entry(int tip, int page, const QString& legenda) {
    TEkranEntry entry;
    entry.tip = tip;
    entry.stran = page;
    entry.legenda = legenda;
    return entry;
}

// ---------------------------------------------------------------------------------
// Dates and numbers

namespace {

// Makes the bare numeric field used by the date, amount, real, integer and table-code rows. Width
// and height are fixed rather than just set, so a later resize cannot change them.
TVNumericEdit* numeric_edit(QWidget* parent, VNumericType type, int width, int height) {
    auto* e = new TVNumericEdit(parent);
    e->setNumericType(type);
    e->setFixedWidth(width);
    e->setFixedHeight(height);
    return e;
}

// Makes an amount field with the mask for the asked decimals and the initial value already in it.
TVNumericEdit* amount_edit(QWidget* parent, int decimals, CurrencyValue value, int width, int height) {
    TVNumericEdit* e = numeric_edit(parent, VNumericType::vntCurrency, width, height);
    e->setNumericXMask(number_mask(decimals));
    // CurrencyValue counts ten-thousandths, the field whole units: 12345600 is shown as 1234.56.
    // The entry's ivr1 keeps the undivided value.
    e->setNumericValue(double(value) / 10000.0);
    return e;
}

// A DateValue of 0 stands for no date and leaves the field with a null QDate; decode_date is
// called for other values.
void set_date(TVNumericEdit* e, DateValue value) { e->setAsDate(value != 0 ? decode_date(value) : QDate()); }

// Makes the one-line text field for text, password, file and folder rows. The caller still has to
// place it and set read-only.
QLineEdit* text_edit(QWidget* parent, int width, int height, int max_len, QChar pass_char, const QString& text) {
    auto* e = new QLineEdit(parent);
    e->resize(width, height);
    // A limit of 0 or less leaves Qt's own default in force. With a limit set, QLineEdit cuts an
    // initial text that is longer, so the field can show less than the text passed in.
    if (max_len > 0) e->setMaxLength(max_len);
    // pass_char works as a switch: anything above a blank turns on password echo, and Qt picks the
    // masking character itself. A null QChar, as the file and folder rows pass, leaves the text
    // readable.
    if (pass_char > QLatin1Char(' ')) e->setEchoMode(QLineEdit::Password);
    e->setText(text);
    return e;
}

}  // namespace

// Pattern for the single-field adders: open the row, make and place the control, show the initial
// value, bind the caller's variable, hand over the callbacks, close the row. The field starts from
// init_vrednost, not from what vrednost holds now. The variable is bound by reference, so it has
// to live as long as the entry uses it.
void TForm_ekran::add_datetime(const QString& legenda, DateValue& vrednost, DateValue init_vrednost, bool aktivna,
                               bool Enabled, ime_sender_proc exit_proc, bool PrivzetF9, bool obvezna, int stran,
                               ime_proc_f1 proc_f1) {
    NewRow row = new_row(stran, datum, legenda);
    TVNumericEdit* e = numeric_edit(page_parent(row.page), VNumericType::vntDate,
                                    text_width(QStringLiteral("31.12.1999XXX")), edit_height());
    put_control(row, e, false, Enabled);
    set_date(e, init_vrednost);
    row.entry.pod1 = VariableBinding::of(vrednost);
    row.entry.ivr1 = init_vrednost;
    row.entry.exit_proc = std::move(exit_proc);
    row.entry.proc_f1 = std::move(proc_f1);
    row.entry.PrivzetF9 = PrivzetF9;
    // Has to stay last: finish_single moves row.entry into the model, and a field set on it
    // afterwards would not reach the stored entry.
    finish_single(row, e, obvezna, aktivna);
}

// Two dates in one row, such as a period. Both fields share one exit_proc and one proc_f1, stored
// once in the entry, and each date is bound and remembered separately in pod1/ivr1 and pod2/ivr2.
void TForm_ekran::add_datetime2(const QString& legenda, DateValue& vrednost1, DateValue& vrednost2,
                                DateValue init_vrednost1, DateValue init_vrednost2, bool aktivna, bool Enabled,
                                ime_sender_proc exit_proc, bool obvezna, int stran, const QString& legenda2,
                                ime_proc_f1 proc_f1) {
    NewRow row = new_row(stran, dva_datuma, legenda);
    const int width = text_width(QStringLiteral("00.00.0000XXX"));
    TVNumericEdit* e1 = numeric_edit(page_parent(row.page), VNumericType::vntDate, width, edit_height());
    put_control(row, e1, false, Enabled);
    set_date(e1, init_vrednost1);
    TVNumericEdit* e2 = numeric_edit(page_parent(row.page), VNumericType::vntDate, width, edit_height());
    put_control(row, e2, true, Enabled);
    set_date(e2, init_vrednost2);
    row.entry.pod1 = VariableBinding::of(vrednost1);
    row.entry.pod2 = VariableBinding::of(vrednost2);
    row.entry.ivr1 = init_vrednost1;
    row.entry.ivr2 = init_vrednost2;
    row.entry.exit_proc = std::move(exit_proc);
    row.entry.proc_f1 = std::move(proc_f1);
    finish_pair(row, e1, e2, legenda2, obvezna, aktivna);
}

// Amount row. decimalk affects the mask alone; the value keeps its four-decimal scale in ivr1
// whatever the mask shows.
void TForm_ekran::add_currency(const QString& legenda, CurrencyValue& vrednost, CurrencyValue init_vrednost,
                               bool aktivna, bool Enabled, ime_sender_proc exit_proc, bool PrivzetF9, bool obvezna,
                               int stran, int decimalk) {
    NewRow row = new_row(stran, znesek, legenda);
    TVNumericEdit* e = amount_edit(page_parent(row.page), decimalk, init_vrednost,
                                   text_width(QStringLiteral("888.888.888.888.888,88")), edit_height());
    put_control(row, e, false, Enabled);
    row.entry.pod1 = VariableBinding::of(vrednost);
    row.entry.ivr1 = init_vrednost;
    row.entry.exit_proc = std::move(exit_proc);
    row.entry.PrivzetF9 = PrivzetF9;
    finish_single(row, e, obvezna, aktivna);
}

// Two amounts in one row. They can differ in decimals, for instance decimalk 2 with decimalk2 4,
// but share width, state and exit_proc.
void TForm_ekran::add_currency2(const QString& legenda, CurrencyValue& vrednost1, CurrencyValue& vrednost2,
                                CurrencyValue init_vrednost1, CurrencyValue init_vrednost2, bool aktivna,
                                bool Enabled, ime_sender_proc exit_proc, bool obvezna, int stran,
                                const QString& legenda2, int decimalk, int decimalk2) {
    NewRow row = new_row(stran, dva_zneska, legenda);
    const int width = text_width(QStringLiteral("888.888.888.888.888,88"));
    TVNumericEdit* e1 = amount_edit(page_parent(row.page), decimalk, init_vrednost1, width, edit_height());
    put_control(row, e1, false, Enabled);
    TVNumericEdit* e2 = amount_edit(page_parent(row.page), decimalk2, init_vrednost2, width, edit_height());
    put_control(row, e2, true, Enabled);
    row.entry.pod1 = VariableBinding::of(vrednost1);
    row.entry.pod2 = VariableBinding::of(vrednost2);
    row.entry.ivr1 = init_vrednost1;
    row.entry.ivr2 = init_vrednost2;
    row.entry.exit_proc = std::move(exit_proc);
    finish_pair(row, e1, e2, legenda2, obvezna, aktivna);
}

// Real-number row, bound to a double. Unlike the amount rows, the value goes into the field
// unscaled.
void TForm_ekran::add_real(const QString& legenda, double& vrednost, double init_vrednost, int decimalk,
                           bool aktivna, bool Enabled, ime_sender_proc exit_proc, bool PrivzetF9, bool obvezna,
                           int stran, ime_proc_f1 proc_f1) {
    NewRow row = new_row(stran, realno, legenda);
    TVNumericEdit* e = numeric_edit(page_parent(row.page), VNumericType::vntFloat,
                                    text_width(QStringLiteral("888.888.888.888.888,88")), edit_height());
    // A real field shows at least one decimal: decimalk 0 still gives a mask ending in ##0.0,
    // while 3 gives ##0.000.
    e->setNumericXMask(number_mask(std::max(1, decimalk)));
    e->setNumericValue(init_vrednost);
    put_control(row, e, false, Enabled);
    row.entry.pod1 = VariableBinding::of(vrednost);
    row.entry.ivr1 = init_vrednost;
    row.entry.exit_proc = std::move(exit_proc);
    row.entry.proc_f1 = std::move(proc_f1);
    row.entry.PrivzetF9 = PrivzetF9;
    finish_single(row, e, obvezna, aktivna);
}

// Whole-number row. A non-empty help text becomes the tool tip of both the field and its caption.
void TForm_ekran::add_integer(const QString& legenda, int& vrednost, int init_vrednost, const QString& help,
                              bool aktivna, bool izvozi, bool Enabled, ime_proc_f1 proc_f1,
                              ime_sender_proc exit_proc, bool PrivzetF9, bool obvezna, int stran) {
    NewRow row = new_row(stran, celo_stevilo, legenda);
    TVNumericEdit* e = numeric_edit(page_parent(row.page), VNumericType::vntInteger,
                                    text_width(QStringLiteral("888888888888")), edit_height());
    e->setNumericValue(init_vrednost);
    put_control(row, e, false, Enabled);
    row.entry.pod1 = VariableBinding::of(vrednost);
    row.entry.ivr1 = init_vrednost;
    row.entry.izvozi = izvozi;
    row.entry.exit_proc = std::move(exit_proc);
    row.entry.proc_f1 = std::move(proc_f1);
    row.entry.PrivzetF9 = PrivzetF9;
    const int ix = finish_single(row, e, obvezna, aktivna);
    if (!help.isEmpty()) {
        e->setToolTip(help);
        // The caption is reached through the stored entry, because finish_single created it and
        // moved row.entry into the model.
        model_.buf[ix].lab->setToolTip(help);
    }
}

// Two whole numbers in one row with common callbacks and a common help text. The help goes on both
// fields and the main caption; the small caption between them gets none.
void TForm_ekran::add_integer2(const QString& legenda, int& vrednost1, int& vrednost2, int init_vrednost1,
                               int init_vrednost2, const QString& help, bool aktivna, bool Enabled,
                               ime_proc_f1 proc_f1, ime_sender_proc exit_proc, bool PrivzetF9, bool obvezna,
                               int stran, const QString& legenda2) {
    NewRow row = new_row(stran, dve_celi_stevili, legenda);
    const int width = text_width(QStringLiteral("888888888888"));
    TVNumericEdit* e1 = numeric_edit(page_parent(row.page), VNumericType::vntInteger, width, edit_height());
    e1->setNumericValue(init_vrednost1);
    put_control(row, e1, false, Enabled);
    TVNumericEdit* e2 = numeric_edit(page_parent(row.page), VNumericType::vntInteger, width, edit_height());
    e2->setNumericValue(init_vrednost2);
    put_control(row, e2, true, Enabled);
    row.entry.pod1 = VariableBinding::of(vrednost1);
    row.entry.pod2 = VariableBinding::of(vrednost2);
    row.entry.ivr1 = init_vrednost1;
    row.entry.ivr2 = init_vrednost2;
    row.entry.exit_proc = std::move(exit_proc);
    row.entry.proc_f1 = std::move(proc_f1);
    row.entry.PrivzetF9 = PrivzetF9;
    const int ix = finish_pair(row, e1, e2, legenda2, obvezna, aktivna);
    if (!help.isEmpty()) {
        e1->setToolTip(help);
        e2->setToolTip(help);
        model_.buf[ix].lab->setToolTip(help);
    }
}

// ---------------------------------------------------------------------------------
// Texts, check boxes, radio groups, drop-down lists

void TForm_ekran::add_edit(const QString& legenda, QString& vrednost, const QString& init_vrednost, int max_len,
                           bool aktivna, bool izvozi, bool Enabled, QChar pass_char, ime_sender_proc exit_proc,
                           ime_proc_f1 proc_f1, bool PrivzetF9, bool obvezna, int stran, bool ReadOnly) {
    NewRow row = new_row(stran, besedilo, legenda);
    // Width in letters: no limit gives 36, a limit up to 50 gives two more than the limit, and
    // longer ones stop at 52. So max_len 10 makes 12, 50 makes 52 and 200 also makes 52, with the
    // text scrolling inside the field.
    const int letters = max_len <= 0 ? 36 : max_len <= 50 ? max_len + 2 : 52;
    QLineEdit* e = text_edit(page_parent(row.page), width_of_x(letters), edit_height(), max_len, pass_char,
                             init_vrednost);
    e->setReadOnly(ReadOnly);
    put_control(row, e, false, Enabled);
    row.entry.pod1 = VariableBinding::of(vrednost);
    row.entry.ivr1 = init_vrednost;
    row.entry.izvozi = izvozi;
    row.entry.exit_proc = std::move(exit_proc);
    row.entry.proc_f1 = std::move(proc_f1);
    row.entry.PrivzetF9 = PrivzetF9;
    finish_single(row, e, obvezna, aktivna);
}

// Two texts in one row. Limits and widths are worked out per field, while pass_char applies to
// both, so they are masked together or not at all.
void TForm_ekran::add_edit2(const QString& legenda, QString& vrednost1, QString& vrednost2,
                            const QString& init_vrednost1, const QString& init_vrednost2, int max_len, int max_len2,
                            bool aktivna, bool izvozi, bool Enabled, QChar pass_char, ime_sender_proc exit_proc,
                            ime_proc_f1 proc_f1, bool PrivzetF9, bool obvezna, int stran, const QString& legenda2) {
    NewRow row = new_row(stran, dve_besedili, legenda);
    // A second limit below 1 takes over the first one. This must happen before the widths are
    // computed, since letters() is given max_len2 too.
    if (max_len2 < 1) max_len2 = max_len;
    // Pair fields are kept narrower than single ones: limits 1 to 19 get two extra letters,
    // anything else gets 30. Thus 10 makes 12, 19 makes 21, and both 0 and 20 make 30.
    auto letters = [](int len) { return len >= 1 && len <= 19 ? len + 2 : 30; };
    QLineEdit* e1 = text_edit(page_parent(row.page), width_of_x(letters(max_len)), edit_height(), max_len, pass_char,
                              init_vrednost1);
    put_control(row, e1, false, Enabled);
    QLineEdit* e2 = text_edit(page_parent(row.page), width_of_x(letters(max_len2)), edit_height(), max_len2,
                              pass_char, init_vrednost2);
    put_control(row, e2, true, Enabled);
    row.entry.pod1 = VariableBinding::of(vrednost1);
    row.entry.pod2 = VariableBinding::of(vrednost2);
    row.entry.ivr1 = init_vrednost1;
    row.entry.ivr2 = init_vrednost2;
    row.entry.izvozi = izvozi;
    row.entry.exit_proc = std::move(exit_proc);
    row.entry.proc_f1 = std::move(proc_f1);
    row.entry.PrivzetF9 = PrivzetF9;
    finish_pair(row, e1, e2, legenda2, obvezna, aktivna);
}

// An ordinary text row without an F1 procedure and never read-only. The masking comes entirely
// from pass_char, so a blank or null character here would show the text in the clear.
void TForm_ekran::add_password(const QString& legenda, QString& vrednost, const QString& init_vrednost,
                               int max_len, bool aktivna, bool izvozi, bool Enabled, QChar pass_char,
                               ime_sender_proc exit_proc, bool PrivzetF9, bool obvezna, int stran) {
    add_edit(legenda, vrednost, init_vrednost, max_len, aktivna, izvozi, Enabled, pass_char, std::move(exit_proc), {},
             PrivzetF9, obvezna, stran, false);
}

namespace {

// Breaks a caption into lines no wider than `width` at blanks.
QString wrapped_caption(const QString& text, const QFontMetrics& fm, int width) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // A line is closed only when it already holds something, so a single word wider than the
        // limit gets a line of its own instead of producing an empty one. Words are not split, and
        // such a line may exceed the width.
        if (!line.isEmpty() && fm.horizontalAdvance(candidate) > width) {
            lines << line;
            line = word;
        } else {
            line = candidate;
        }
    }
    // The last line is still open when the words run out and has to be added here.
    if (!line.isEmpty()) lines << line;
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// Check box row. The text stands in the box itself, so no visible caption is made and
// zadnji_labela keeps pointing at the label of an earlier row. A hidden label takes the place of
// lab in the entry. WrapText lets a long text run over several lines.
void TForm_ekran::add_checkbox(const QString& legenda, bool& vrednost, bool init_vrednost, bool aktivna,
                               bool Enabled, ime_sender_proc exit_proc, bool PrivzetF9, bool obvezna, int stran,
                               bool WrapText, ime_sender_proc click_proc, int Tag, const QString& help) {
    NewRow row = new_row(stran, potrditev, legenda);
    QString caption = legenda;
    // A check box would take & as a shortcut mark and hide it, so it is replaced by a dash. The
    // change must come before measuring, so that width and shown text agree.
    caption.replace(QLatin1Char('&'), QLatin1Char('-'));
    const int caption_width = text_width(caption);
    const int lines = check_box_lines(caption_width, WrapTextWidth, WrapText);
    // One text height for each line plus 8 pixels in total: with a text height of 16 one line
    // gives 24 and two give 40.
    const int height = lines * xj_height() + 8;
    auto* box = new QCheckBox(page_parent(row.page));
    box->setText(lines > 1 ? wrapped_caption(caption, fontMetrics(), std::max(1, WrapTextWidth)) : caption);
    // With no visible caption to carry it, the bold mark of a mandatory row goes on the box
    // itself.
    if (obvezna) {
        QFont f = box->font();
        f.setBold(true);
        box->setFont(f);
    }
    box->setChecked(init_vrednost);
    // Tag travels as a dynamic property, so a click procedure that is handed the box can read it
    // back with property("Tag").
    box->setProperty("Tag", Tag);
    if (!help.isEmpty()) box->setToolTip(help);
    // Height is what counts here; 10 is a provisional width, and the column is measured with the
    // hidden label made below.
    box->resize(10, height);
    const bool skin = !current_company().dxSkin.isEmpty();
    put_control(row, box, false, Enabled, model_.levi_rob);
    // Must come after put_control, which has already moved the box to page_y. Without a skin the
    // box sits one pixel higher; with one it stays on that line.
    box->move(model_.levi_rob, page_y(row.page) - (skin ? 0 : 1));

    // The hidden caption the layout measures the check column with.
    auto* measure = new QLabel(caption, page_parent(row.page));
    // The name prefix tells wrapped from single-line boxes: LCW_5 for a wrapped text in row 5,
    // LCB_5 for one on a single line.
    measure->setObjectName(
        QStringLiteral("%1_%2").arg(lines > 1 ? QStringLiteral("LCW") : QStringLiteral("LCB")).arg(row.n));
    measure->hide();
    // A wrapped text is given its share of the full width plus 36 pixels to allow for uneven
    // lines: 400 pixels over 2 lines measure as 236. A single line keeps its exact width.
    measure->resize(lines > 1 ? caption_width / lines + 36 : caption_width, xj_height());

    row.entry.pod1 = VariableBinding::of(vrednost);
    row.entry.ivr1 = init_vrednost;
    row.entry.lab = measure;
    row.entry.exit_proc = std::move(exit_proc);
    row.entry.click_proc = std::move(click_proc);
    row.entry.PrivzetF9 = PrivzetF9;
    bind_events(box);
    finish_row(std::move(row.entry), box, nullptr, aktivna, lines > 1 ? height - 2 : height - 3);
}

// Radio group from a string list. Empty items are dropped first, so init_vrednost and the chosen
// index count the remaining items: from "A", "", "B" the B has index 1, not 2.
void TForm_ekran::add_radiogroup(const QString& legenda, const QStringList& Items, int& vrednost, int init_vrednost,
                                 bool aktivna, bool izvozi, bool Enabled, ime_sender_proc exit_proc, bool PrivzetF9,
                                 bool obvezna, int stran, int stolpcev, ime_sender_proc click_proc,
                                 int dva_stolpca_n) {
    QStringList items;
    for (const QString& i : Items)
        if (!i.isEmpty()) items << i;
    // At least one column. From dva_stolpca_n items on the group gets two or more, where 0 or less
    // turns the rule off: with a limit of 6, five items stay in one column and six go into two. A
    // larger stolpcev is kept.
    int columns = std::max(1, stolpcev);
    if (dva_stolpca_n > 0 && items.size() >= dva_stolpca_n) columns = std::max(columns, 2);
    add_radio_row(legenda, items, columns, vrednost, init_vrednost, aktivna, izvozi, Enabled, std::move(exit_proc),
                  PrivzetF9, obvezna, stran, std::move(click_proc), false);
}

// Radio group from one string with character 8 between the items. Empty items are dropped as in
// add_radiogroup, and the row does not take part in PrivzetF9, which is passed on as false.
void TForm_ekran::add_radiogroup2(const QString& legenda, const QString& Items, int& vrednost, int init_vrednost,
                                  bool aktivna, bool izvozi, bool Enabled, ime_sender_proc exit_proc, bool obvezna,
                                  int stran, int stolpcev, ime_sender_proc click_proc, bool fiksna_sirina_znakov) {
    QStringList items;
    for (const QString& i : split_items(Items))
        if (!i.isEmpty()) items << i;
    int columns = std::max(1, stolpcev);
    // More than nine items are spread over two columns unless the caller passes -1, which insists
    // on one. So ten items with stolpcev 1 give two columns, ten with -1 give one.
    if (stolpcev != -1 && items.size() > 9) columns = std::max(columns, 2);
    add_radio_row(legenda, items, columns, vrednost, init_vrednost, aktivna, izvozi, Enabled, std::move(exit_proc),
                  false, obvezna, stran, std::move(click_proc), fiksna_sirina_znakov);
}

// Common end of both radio adders; items and column count arrive ready. The caption is the group's
// own title, so the entry gets no separate label.
void TForm_ekran::add_radio_row(const QString& legenda, const QStringList& items, int columns, int& vrednost,
                                int init_vrednost, bool aktivna, bool izvozi, bool Enabled,
                                ime_sender_proc exit_proc, bool PrivzetF9, bool obvezna, int stran,
                                ime_sender_proc click_proc, bool fixed_font) {
    NewRow row = new_row(stran, radio, legenda);
    // Puts a small gap above the group. It has to precede put_control, because place() takes the y
    // from page_y at that moment.
    model_.advance_page(row.page, 2);
    auto* group = new EkranRadioGroup(legenda, items, columns, page_parent(row.page));
    // This and the bold font below are set before the height is worked out, so needed_height() is
    // asked of a group that already has its final font.
    if (fixed_font) group->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    if (obvezna) {
        QFont f = group->font();
        f.setBold(true);
        group->setFont(f);
    }
    const int rows = columns == 1 ? int(items.size()) : (int(items.size()) + 1) / columns;
    // The height is the larger of an estimate, the rows plus one for the title at text height plus
    // 2, and what the group itself asks for. Five items in one column at text height 16 estimate
    // 18 * 6 = 108. The width of 10 is provisional, as for check boxes.
    group->resize(10, std::max((xj_height() + 2) * (rows + 1), group->needed_height()));
    put_control(row, group, false, Enabled, model_.levi_rob);
    group->set_item_index(init_vrednost);
    row.entry.pod1 = VariableBinding::of(vrednost);
    row.entry.ivr1 = init_vrednost;
    row.entry.izvozi = izvozi;
    row.entry.exit_proc = std::move(exit_proc);
    row.entry.click_proc = std::move(click_proc);
    row.entry.PrivzetF9 = PrivzetF9;
    bind_events(group);
    // The group reports a choice through its own signal. It is led to control_clicked, as the
    // click of an add_button row is; the item index is not passed on.
    connect(group, &EkranRadioGroup::clicked_item, this, [this, group](int) { control_clicked(group); });
    finish_row(std::move(row.entry), group, nullptr, aktivna, group->height() + 2);
}

// Drop-down list bound to the index of the chosen item; there is no text variable and no caption
// double click.
void TForm_ekran::add_combobox(const QString& legenda, const QStringList& Items, int& vrednost, int init_vrednost,
                               bool aktivna, bool izvozi, bool Enabled, ime_sender_proc exit_proc,
                               bool zacni_z_niclo, bool PrivzetF9, bool obvezna, int stran, bool stevilcenje,
                               ime_sender_proc select_proc) {
    add_combo_row(legenda, Items, &vrednost, nullptr, init_vrednost, {}, aktivna, izvozi, Enabled,
                  std::move(exit_proc), zacni_z_niclo, PrivzetF9, obvezna, stran, stevilcenje, std::move(select_proc),
                  {}, {});
}

// As add_combobox, but the items come in one string parted by character 8, and the caption can
// carry a hint and a double-click procedure.
void TForm_ekran::add_combobox2(const QString& legenda, const QString& Items, int& vrednost, int init_vrednost,
                                bool aktivna, bool izvozi, bool Enabled, ime_sender_proc exit_proc,
                                bool zacni_z_niclo, bool obvezna, int stran, bool stevilcenje, bool PrivzetF9,
                                ime_sender_proc select_proc, ime_sender_proc Lab_DblClick_proc,
                                const QString& Lab_HintStr) {
    add_combo_row(legenda, split_items(Items), &vrednost, nullptr, init_vrednost, {}, aktivna, izvozi, Enabled,
                  std::move(exit_proc), zacni_z_niclo, PrivzetF9, obvezna, stran, stevilcenje, std::move(select_proc),
                  std::move(Lab_DblClick_proc), Lab_HintStr);
}

// Drop-down list bound to the chosen text instead of its index. The null index variable is what
// makes add_combo_row take its text branch; the -1 is not used there.
void TForm_ekran::add_combobox_str2(const QString& legenda, const QString& Items, QString& vrednost,
                                    const QString& init_vrednost, bool aktivna, bool izvozi, bool Enabled,
                                    ime_sender_proc exit_proc, bool zacni_z_niclo, bool obvezna, int stran,
                                    bool stevilcenje) {
    add_combo_row(legenda, split_items(Items), nullptr, &vrednost, -1, init_vrednost, aktivna, izvozi, Enabled,
                  std::move(exit_proc), zacni_z_niclo, false, obvezna, stran, stevilcenje, {}, {}, {});
}

// Common end of the drop-down adders. One of index_variable and text_variable must be set: a
// non-null text_variable decides for text, otherwise index_variable is dereferenced without a
// check.
void TForm_ekran::add_combo_row(const QString& legenda, const QStringList& Items, int* index_variable,
                                QString* text_variable, int init_index, const QString& init_text, bool aktivna,
                                bool izvozi, bool Enabled, ime_sender_proc exit_proc, bool zacni_z_niclo,
                                bool PrivzetF9, bool obvezna, int stran, bool stevilcenje,
                                ime_sender_proc select_proc, ime_sender_proc dbl_click, const QString& label_hint) {
    NewRow row = new_row(stran, seznam, legenda);
    auto* combo = new TVComboBox(page_parent(row.page));
    combo->addItems(numbered_items(Items, stevilcenje, zacni_z_niclo));
    // Thirty characters wide, or as wide as its longest item needs in a wider font.
    combo->resize(std::max(textwidth_c30, combo->minimumSizeHint().width()), edit_height());
    put_control(row, combo, false, Enabled);
    TEkranEntry& entry = row.entry;
    if (text_variable) {
        // Marks the entry as bound to a text although its kind is seznam, which index-bound lists
        // use as well.
        entry.pod_tip = 1;
        entry.pod1 = VariableBinding::of(*text_variable);
        entry.ivr1 = init_text;
        // Compares whole texts with case. Without a match findText gives -1, and setting that
        // index leaves the list without a selection.
        const int found = combo->findText(init_text, Qt::MatchExactly);
        combo->setCurrentIndex(found);
        // The shown text is the initial one in any case.
        combo->setPlaceholderText(init_text);
    } else {
        entry.pod1 = VariableBinding::of(*index_variable);
        entry.ivr1 = init_index;
        // An index outside the list selects nothing: with three items 0 to 2 are taken, and -1 or
        // 3 both end as -1. ivr1 keeps the number as passed.
        combo->setCurrentIndex(init_index >= 0 && init_index < combo->count() ? init_index : -1);
    }
    entry.izvozi = izvozi;
    entry.exit_proc = std::move(exit_proc);
    entry.select_proc = std::move(select_proc);
    entry.DblClick_proc = std::move(dbl_click);
    entry.PrivzetF9 = PrivzetF9;
    // Noted now because finish_single moves the entry away, after which its DblClick_proc can no
    // longer be asked.
    const bool dbl_click_caption = bool(entry.DblClick_proc);
    // activated fires when the user picks an item, not when code calls setCurrentIndex, so setting
    // the initial choice does not run select_proc. The procedure is looked up in the stored entry
    // at the time of the event, because the local one is gone by then.
    connect(combo, &QComboBox::activated, this, [this, combo](int) {
        if (const TEkranEntry* e = entry_of(combo); e && e->select_proc) e->select_proc(combo);
    });
    const int ix = finish_single(row, combo, obvezna, aktivna);
    QWidget* caption = model_.buf[ix].lab;
    if (!label_hint.isEmpty()) caption->setToolTip(label_hint);
    // A QLabel has no double-click signal, so the dialog watches the caption's events itself. The
    // filter is installed just for captions that have a procedure.
    if (dbl_click_caption) caption->installEventFilter(this);
}

// ---------------------------------------------------------------------------------
// Code lists and table codes

TVSifEdit* TForm_ekran::make_code_edit(int page, const QString& name, const QString& datoteka, const QVariant& init,
                                       bool Enabled, bool pojdi_naprej_ni_sifre, const QString& filter,
                                       bool PrepovedSpremembe) {
    auto* e = new TVSifEdit(page_parent(page));
    // List names are used in upper case, the same form in which add_sifrant_i looks them up and
    // registers them.
    e->setIme_sifranta(datoteka.toUpper());
    e->vrednost = init;
    e->PrepovedSpremembe = PrepovedSpremembe;
    // Either the row or the general setting is enough to let the user move on without a code; a
    // row cannot switch the general one off.
    e->Pojdi_naprej_ni_sifre = pojdi_naprej_ni_sifre || sifedit_pojdi_naprej_ni_sifre;
    e->Filter = filter;
    e->resize(textwidth_c30, edit_height());
    // The name is passed in by the caller, since in a from-to row the same helper makes both VNOS_
    // and VNOS2_. The height is set just before, as the caption is later centred on it.
    place(e, page, kLeft, name, Enabled);
    e->Prikazi_opis(false);
    return e;
}

// The edit's code search goes to the dialog, which hands it to its row's find_proc.
void TForm_ekran::forward_find(TVSifEdit* e) {
    // The handler is stored in the edit whose address it captures, so it does not outlive that
    // edit. Both edits of a from-to row lead to the one find_proc of their row.
    e->OnFind = [this, e](QObject* sender, QString& result, bool& found) {
        // The row is looked up when the search happens, because the edit is wired before its entry
        // exists. Entries count from 1, so 0 means the edit has no row and the search is left
        // unanswered.
        const int ix = entry_index_of(e);
        if (ix && model_.buf[ix].find_proc) model_.buf[ix].find_proc(sender, result, found);
    };
}

// Row for a whole-number code from a code list. NastaviSifrant allows a list unknown to the
// registry to be used; the registration stays in the shared registry after this dialog and a later
// call finds it there.
void TForm_ekran::add_sifrant_i(const QString& legenda, const QString& datoteka, int& rezultat, int init_vrednost,
                                bool aktivna, bool Enabled, bool pojdi_naprej_ni_sifre, ime_sender_proc exit_proc,
                                bool PrivzetF9, bool obvezna, int stran, const QString& Filter,
                                bool PrepovedSpremembe, bool PartnerjaPoisciNaInternetu, bool NastaviSifrant,
                                const QString& ime_baze2, bool UporabiMemTable) {
    // A list the registry does not know yet is registered as a plain integer list of
    // SIFRA and NAZIV without length limits or condition.
    if (NastaviSifrant && !find_code_list(datoteka.toUpper()))
        code_list_registry()[datoteka.toUpper()] =
            Trec_sifrant{QStringLiteral("SIFRA"), {}, u'I', QStringLiteral("NAZIV"), u'I', 0};
    NewRow row = new_row(stran, sifrant_i, legenda);
    TVSifEdit* e = make_code_edit(row.page, QStringLiteral("VNOS_%1").arg(row.n), datoteka, init_vrednost, Enabled,
                                  pojdi_naprej_ni_sifre, Filter, PrepovedSpremembe);
    e->PartnerjaPoisciNaInternetu = PartnerjaPoisciNaInternetu;
    e->UporabiMemTable = UporabiMemTable;
    // An empty name leaves the edit's own database as it is; a given one replaces it and is also
    // kept in the entry.
    if (!ime_baze2.isEmpty()) e->Ime_baze = ime_baze2;
    row.entry.pod1 = VariableBinding::of(rezultat);
    row.entry.ivr1 = init_vrednost;
    row.entry.exit_proc = std::move(exit_proc);
    row.entry.PrivzetF9 = PrivzetF9;
    row.entry.ime_baze2 = ime_baze2;
    finish_single(row, e, obvezna, aktivna);
}

// Row for a text code from a code list. The optional find_proc replaces nothing in the edit; it is
// asked through OnFind when the edit searches for a code.
void TForm_ekran::add_sifrant_c(const QString& legenda, const QString& datoteka, QString& rezultat,
                                const QString& init_vrednost, bool aktivna, bool Enabled, bool pojdi_naprej_ni_sifre,
                                ime_sender_proc exit_proc, bool PrivzetF9, bool obvezna, int stran,
                                const QString& filter, bool PrepovedSpremembe, ime_find_proc find_proc,
                                bool Izklopi_izbira_vnosa) {
    NewRow row = new_row(stran, sifrant_c, legenda);
    TVSifEdit* e = make_code_edit(row.page, QStringLiteral("VNOS_%1").arg(row.n), datoteka, init_vrednost, Enabled,
                                  pojdi_naprej_ni_sifre, filter, PrepovedSpremembe);
    e->Izklopi_izbira_vnosa = Izklopi_izbira_vnosa;
    // Tested before find_proc is moved into the entry below, since a moved-from function can no
    // longer tell whether it was set.
    if (find_proc) forward_find(e);
    row.entry.pod1 = VariableBinding::of(rezultat);
    row.entry.ivr1 = init_vrednost;
    row.entry.exit_proc = std::move(exit_proc);
    row.entry.find_proc = std::move(find_proc);
    row.entry.PrivzetF9 = PrivzetF9;
    finish_single(row, e, obvezna, aktivna);
}

// From-to row over one code list with whole-number codes. Both edits get the same list, filter and
// rules, and differ in name, initial value and bound variable.
void TForm_ekran::add_sifrant_od_do_i(const QString& legenda, const QString& datoteka, int& rezultat1,
                                      int& rezultat2, int init_vrednost1, int init_vrednost2, bool aktivna,
                                      bool Enabled, bool pojdi_naprej_ni_sifre, ime_sender_proc exit_proc,
                                      bool PrivzetF9, bool obvezna, int stran, const QString& filter,
                                      bool PrepovedSpremembe, ime_find_proc find_proc, const QString& legenda2,
                                      bool svetuj_vrednost2) {
    NewRow row = new_row(stran, sifrant_od_do_i, legenda);
    TVSifEdit* e1 = make_code_edit(row.page, QStringLiteral("VNOS_%1").arg(row.n), datoteka, init_vrednost1, Enabled,
                                   pojdi_naprej_ni_sifre, filter, PrepovedSpremembe);
    TVSifEdit* e2 = make_code_edit(row.page, QStringLiteral("VNOS2_%1").arg(row.n), datoteka, init_vrednost2,
                                   Enabled, pojdi_naprej_ni_sifre, filter, PrepovedSpremembe);
    if (find_proc) {
        forward_find(e1);
        forward_find(e2);
    }
    row.entry.pod1 = VariableBinding::of(rezultat1);
    row.entry.pod2 = VariableBinding::of(rezultat2);
    row.entry.ivr1 = init_vrednost1;
    row.entry.ivr2 = init_vrednost2;
    row.entry.exit_proc = std::move(exit_proc);
    row.entry.find_proc = std::move(find_proc);
    row.entry.PrivzetF9 = PrivzetF9;
    // Stored with the entry for later use; it has no effect on the initial values here, and the
    // second edit starts from init_vrednost2 either way.
    row.entry.svetuj_vrednost2 = svetuj_vrednost2;
    finish_pair(row, e1, e2, legenda2, obvezna, aktivna);
}

// The same from-to row for text codes. It has no svetuj_vrednost2 argument, so that field keeps
// its default in the entry.
void TForm_ekran::add_sifrant_od_do_c(const QString& legenda, const QString& datoteka, QString& rezultat1,
                                      QString& rezultat2, const QString& init_vrednost1,
                                      const QString& init_vrednost2, bool aktivna, bool Enabled,
                                      bool pojdi_naprej_ni_sifre, ime_sender_proc exit_proc, bool PrivzetF9,
                                      bool obvezna, int stran, const QString& filter, bool PrepovedSpremembe,
                                      ime_find_proc find_proc, const QString& legenda2) {
    NewRow row = new_row(stran, sifrant_od_do_c, legenda);
    TVSifEdit* e1 = make_code_edit(row.page, QStringLiteral("VNOS_%1").arg(row.n), datoteka, init_vrednost1, Enabled,
                                   pojdi_naprej_ni_sifre, filter, PrepovedSpremembe);
    TVSifEdit* e2 = make_code_edit(row.page, QStringLiteral("VNOS2_%1").arg(row.n), datoteka, init_vrednost2,
                                   Enabled, pojdi_naprej_ni_sifre, filter, PrepovedSpremembe);
    if (find_proc) {
        forward_find(e1);
        forward_find(e2);
    }
    row.entry.pod1 = VariableBinding::of(rezultat1);
    row.entry.pod2 = VariableBinding::of(rezultat2);
    row.entry.ivr1 = init_vrednost1;
    row.entry.ivr2 = init_vrednost2;
    row.entry.exit_proc = std::move(exit_proc);
    row.entry.find_proc = std::move(find_proc);
    row.entry.PrivzetF9 = PrivzetF9;
    finish_pair(row, e1, e2, legenda2, obvezna, aktivna);
}

// Row for a code looked up in a database table: a number field for the code and a label to its
// right for the name that belongs to it. Table, list title and column names are stored in the
// entry for the later lookup.
void TForm_ekran::add_sif_tabela(const QString& legenda, const QString& ime_tabele, int& vrednost,
                                 int init_vrednost, const QString& ime_seznam, const QString& polje_sifra,
                                 const QString& polje_naziv, const QString& ime_baze2, bool aktivna, bool izvozi,
                                 bool Enabled, ime_sender_proc exit_proc, bool obvezna, int stran,
                                 ime_proc_f1 proc_f1, bool ProcOnF1, bool ProcOnExit) {
    (void)Enabled;  // the code edit is always enabled, as the callers expect
    NewRow row = new_row(stran, sif_tabela, legenda);
    TVNumericEdit* e = numeric_edit(page_parent(row.page), VNumericType::vntInteger, width_of_x(10), edit_height());
    e->setNumericValue(init_vrednost);
    // Placed directly instead of through put_control, because this kind carries its own name
    // prefix: VNOSF2_4 in row 4.
    place(e, row.page, kLeft, QStringLiteral("VNOSF2_%1").arg(row.n), true);
    auto* name = new QLabel(page_parent(row.page));
    name->setObjectName(QStringLiteral("LAB2_%1").arg(row.n));
    // The label is still empty, so it is centred by the general text height instead of its own. It
    // begins 4 pixels after the code field, which must be placed by now.
    name->move(e->x() + e->width() + 4, e->y() + (e->height() - xj_height()) / 2);
    if (page_parent(row.page)->isVisible()) name->show();
    TEkranEntry& entry = row.entry;
    entry.pod1 = VariableBinding::of(vrednost);
    entry.ivr1 = init_vrednost;
    entry.izvozi = izvozi;
    entry.lab2 = name;
    // A blank table name falls back to ZAVIZ; others are trimmed and put in upper case, so "
    // partner " becomes PARTNER. The title and the two column names below have defaults too, but
    // those are taken as given when not empty.
    entry.ime_tabele = (ime_tabele.trimmed().isEmpty() ? QStringLiteral("ZAVIZ") : ime_tabele.trimmed()).toUpper();
    entry.ime_seznam = ime_seznam.isEmpty() ? QStringLiteral("Seznam podjetij") : ime_seznam;
    entry.polje_sifra = polje_sifra.isEmpty() ? QStringLiteral("SIFRA") : polje_sifra;
    entry.polje_naziv = polje_naziv.isEmpty() ? QStringLiteral("NAZIV") : polje_naziv;
    entry.ime_baze2 = ime_baze2;
    entry.exit_proc = std::move(exit_proc);
    entry.proc_f1 = std::move(proc_f1);
    entry.ProcOnF1 = ProcOnF1;
    entry.ProcOnExit = ProcOnExit;
    const int ix = finish_single(row, e, obvezna, aktivna);
    // finish_single has just cleared zadnji_dodal2, as the row has one control. It is set
    // afterwards so that the name label counts as the second one.
    zadnji_dodal2 = name;
    // Works by entry index, so it can run only once the row is stored. It lets the name of the
    // initial code appear at once.
    show_table_name(ix);
}

// Company picker: a table-code row with table, title and columns already chosen. Its Enabled
// argument is passed on, but the code field it makes is enabled regardless.
void TForm_ekran::add_sif_firma(const QString& legenda, int& vrednost, int init_vrednost, bool aktivna,
                                bool izvozi, bool Enabled, ime_sender_proc exit_proc, bool obvezna, int stran) {
    // Any negative initial value means the company currently selected; 0 is taken as a real code.
    if (init_vrednost < 0) init_vrednost = current_company().izbrano_podjetje;
    add_sif_tabela(legenda, QStringLiteral("ZAVIZ"), vrednost, init_vrednost, QStringLiteral("Seznam podjetij"),
                   QStringLiteral("SIFRA"), QStringLiteral("NAZIV"), {}, aktivna, izvozi, Enabled,
                   std::move(exit_proc), obvezna, stran, {}, true, true);
}

// Row for choosing one code, a range or several. rezultat serves both ways: its present content
// sets up the picker, and the result is written back into it through the binding.
void TForm_ekran::add_multisif(const QString& legenda, const QString& ImeSifranta, TvMultiSifResult& rezultat,
                               bool aktivna, bool Enabled, int stran, const QString& Filter,
                               const QStringList& Fields, const QStringList& Captions, const QStringList& BoolPolja,
                               bool ObveznoNastevaj, const QString& ImeBaze, bool LahkoVec, const QString& Help) {
    NewRow row = new_row(stran, multisif, legenda);
    auto* picker = new TvMultiSif(page_parent(row.page));
    const bool vec = rezultat.Tip == mstVec;
    // For a choice of several codes the whole vector goes in the first value and the second stays
    // empty; the other types pass Sifra1 and Sifra2 as they are.
    picker->Init(ImeSifranta, rezultat.Tip, vec ? QVariant(rezultat.Vec) : rezultat.Sifra1,
                 vec ? QVariant() : rezultat.Sifra2, Filter, Fields, Captions, BoolPolja, ObveznoNastevaj, ImeBaze);
    picker->setLahkoVec(LahkoVec);
    picker->IzbiraVnosaEdenSifra2 = rezultat.IzbiraVnosaEdenSifra2;
    // A choice of one code can be entered in the picker's first edit with the second code too;
    // this restores that mode on the edit when the stored result used it.
    if (rezultat.Tip == mstEden && rezultat.IzbiraVnosaEdenSifra2) picker->Sif1()->izbira_vnosa_sifra2 = true;
    // Wide enough for two standard code edits, a margin for each and the dash between them. The
    // height stays as the picker set it.
    picker->resize(2 * (textwidth_c30 + model_.levi_rob) + text_width(QStringLiteral("-")), picker->height());
    put_control(row, picker, false, Enabled);
    QPointer<TvMultiSif> guarded(picker);
    // The value passed in is ignored, since the full result comes from the picker's Res().
    // rezultat is captured by reference and must outlive the entry. The QPointer turns null when
    // the picker is destroyed, and a late write then leaves rezultat untouched.
    row.entry.pod1 = VariableBinding::with_setter(&rezultat, [&rezultat, guarded](const QVariant&) {
        if (guarded) rezultat = guarded->Res();
    });
    // Unlike other rows this one keeps the address of the result, not an initial value.
    row.entry.ivr1 = QVariant::fromValue(quintptr(&rezultat));
    row.entry.lab = make_caption(row.n, row.page, legenda, picker, false);
    if (!Help.isEmpty()) {
        picker->setToolTip(Help);
        row.entry.lab->setToolTip(Help);
    }
    finish_row(std::move(row.entry), picker, nullptr, aktivna);
}

// ---------------------------------------------------------------------------------
// Files and folders

void TForm_ekran::add_datoteka2(const QString& legenda, QString& datoteka, const QString& init_vrednost,
                                bool aktivna, ime_sender_proc exit_proc, bool obvezna, int stran) {
    // A file row has the same kind as a plain text row; the datoteka_gumb flag set below is what
    // tells them apart.
    NewRow row = new_row(stran, besedilo, legenda);
    QLineEdit* e = text_edit(page_parent(row.page), textwidth_c30, edit_height(), 0, QChar(),
                             initial_file(init_vrednost, folder_context()));
    // Field and button take the enabled state of the dialog itself, as this adder has no argument
    // for it.
    put_control(row, e, false, isEnabled());
    QPushButton* browse = browse_button(row, QStringLiteral("&Prebrskaj..."), isEnabled());
    row.entry.pod1 = VariableBinding::of(datoteka);
    row.entry.ivr1 = init_vrednost;
    row.entry.datoteka_gumb = true;
    row.entry.exit_proc = std::move(exit_proc);
    row.entry.lab = make_caption(row.n, row.page, legenda, e, obvezna);
    bind_events(e);
    const int ix = finish_row(std::move(row.entry), e, browse, aktivna);
    // Connected after finish_row, since the handler works by entry index. The index is captured by
    // value and so does not depend on this call's locals.
    connect(browse, &QPushButton::clicked, this, [this, ix] { choose_file(ix); });
}

// Folder row made of one button that shows the path and opens the choice on a click; there is no
// text field.
void TForm_ekran::add_direktorij(const QString& legenda, QString& direktorij, const QString& init_vrednost,
                                 bool aktivna, ime_sender_proc exit_proc, bool obvezna, int stran) {
    NewRow row = new_row(stran, ekran_kind::direktorij, legenda);
    const QString folder = initial_folder(init_vrednost, folder_context(), true);
    auto* button = new QPushButton(page_parent(row.page));
    // The full path is kept as a property, apart from the caption, which is fitted to the button
    // and so is not a source to read the path from.
    button->setProperty("folder", folder);
    button->resize(path_button_width(button, folder, width_of_x(35)), edit_height());
    show_path_on_button(button, folder);
    put_control(row, button, false, true);
    row.entry.pod1 = VariableBinding::of(direktorij);
    // Keeps the folder worked out by initial_folder, not the text passed in, so the remembered
    // start value matches the path on the button.
    row.entry.ivr1 = folder;
    row.entry.exit_proc = std::move(exit_proc);
    const int ix = finish_single(row, button, obvezna, aktivna);
    connect(button, &QPushButton::clicked, this, [this, ix] { choose_folder_for(ix); });
}

// Folder row with a text field and a button. With ime_prebrskaj empty the button shows the path
// itself; otherwise it has that caption, and namig_prebrskaj as its tool tip.
void TForm_ekran::add_direktorij2(const QString& legenda, QString& direktorij, const QString& init_vrednost,
                                  bool aktivna, ime_sender_proc exit_proc, bool obvezna, int stran,
                                  const QString& ime_prebrskaj, const QString& namig_prebrskaj) {
    NewRow row = new_row(stran, ekran_kind::direktorij, legenda);
    // Two values come from the same start text: what the field shows, and the folder kept on the
    // button and in ivr1. They may differ, so do not merge them.
    const QString shown = locked_folder_replaced(init_vrednost, folder_context());
    const QString folder = initial_folder(init_vrednost, folder_context(), false);
    QLineEdit* e = text_edit(page_parent(row.page), textwidth_c30, edit_height(), 0, QChar(), shown);
    put_control(row, e, false, true);
    QPushButton* browse =
        browse_button(row, ime_prebrskaj.isEmpty() ? escape_mnemonic(folder) : ime_prebrskaj, true);
    if (ime_prebrskaj.isEmpty()) {
        // The width has to be set before the path is put on the button, because the path is fitted
        // to the space there is.
        browse->resize(path_button_width(browse, folder, browse->width()), browse->height());
        show_path_on_button(browse, folder);
    }
    else
        browse->setToolTip(namig_prebrskaj);
    // Set in both cases, so the folder can be read from the button whether it shows the path or a
    // fixed caption.
    browse->setProperty("folder", folder);
    row.entry.pod1 = VariableBinding::of(direktorij);
    row.entry.ivr1 = folder;
    row.entry.exit_proc = std::move(exit_proc);
    row.entry.lab = make_caption(row.n, row.page, legenda, e, obvezna);
    bind_events(e);
    const int ix = finish_row(std::move(row.entry), e, browse, aktivna);
    connect(browse, &QPushButton::clicked, this, [this, ix] { choose_folder_for(ix); });
}

// ---------------------------------------------------------------------------------
// Output target

int TForm_ekran::add_izhod_ekran_grid_kopije(const QString& legenda, int& vrednost, const QString& dodatni_izhod1,
                                             const QString& dodatni_izhod2, int init_vrednost,
                                             bool vprasaj_za_kopije, bool brez_kopij, ime_sender_proc exit_proc,
                                             int stran, bool ok_izpis_ekran, bool ok_izpis_grid, bool ok_izpis_xls,
                                             bool AComboBox) {
    // Normalised once, up front, so that the output row and the copies row below are given the
    // same page.
    stran = model_.normalise_page(stran);
    // init_vrednost does double duty: the starting number of copies is taken from it here, and the
    // starting target a few lines below.
    const int copies = initial_copies(init_vrednost);
    const OutputOffers offers{ok_izpis_ekran, ok_izpis_grid, ok_izpis_xls};
    OutputTargetList list = output_target_list(ok_izpis_ekran, ok_izpis_grid, ok_izpis_xls);
    const int privzet = read_setting(QString(), QStringLiteral("Privzet izhod"), 0).toInt();
    // Worked out before the extra targets join the list, so list.count covers the built-in ones
    // alone. The setting read above supplies the user's default target.
    const int index = initial_output_index(init_vrednost, offers, list.count, privzet);
    // The extras go to the end, which leaves the indexes of the built-in targets unchanged. They
    // are not added to list.count.
    if (!dodatni_izhod1.isEmpty()) list.items << dodatni_izhod1;
    if (!dodatni_izhod2.isEmpty()) list.items << dodatni_izhod2;
    const QString caption = legenda.isEmpty() ? QStringLiteral("Izhod") : legenda;
    // Both adders below split on character 8, so the list is joined with it and an extra target's
    // text must not contain it.
    const QString items = list.items.join(QChar(8));
    // More than three built-in targets, or a caller's wish, give a drop-down list; otherwise a
    // radio group. Extras do not count: three targets plus two extras still make a group of five
    // buttons.
    if (AComboBox || list.count > 3)
        add_combobox2(caption, items, vrednost, index, false, false, true, {}, false, false, stran, true);
    else
        add_radiogroup2(caption, items, vrednost, index, false, false, true, {}, false, stran, 1);
    TEkranCopies record;
    // max_buf is the index of the row just added, so no other row may be added between that call
    // and this line.
    record.ix_buf_izhod = model_.max_buf;
    record.ok_izpis_ekran = ok_izpis_ekran;
    record.ok_izpis_grid = ok_izpis_grid;
    record.ok_izpis_xls = ok_izpis_xls;
    record.stevilo = copies;
    const int k = model_.add_output_record(record);
    const bool ask = vprasaj_za_kopije ||
                     read_setting(QString(), QStringLiteral("Vprasam za stevilo kopij"), 0).toInt() != 0;
    // The copies row appears when the caller or the setting asks for it, but brez_kopij overrules
    // both.
    if (ask && !brez_kopij) {
        // Works on the record held by the model, not on the local one, which ends with this call.
        // The copies field is bound to stevilo in there, so that element has to stay where it is
        // while the row is in use.
        TEkranCopies& rec = model_.buf_kopije[k];
        add_integer(QString::fromUtf8("Število kopij izpisa"), rec.stevilo, copies, {}, false, false, true, {},
                    std::move(exit_proc), false, false, stran);
        // Links the record to the copies row in the same way as the target above. Without a copies
        // row this index keeps its default.
        rec.ix_buf_kopije = model_.max_buf;
    }
    // The number of built-in targets, without extras. A caller needs it to tell an extra target
    // from a built-in one in vrednost.
    return list.count;
}

// The general form with the choice of built-in targets left to the caller; brez_kopij is false, so
// the copies row depends on the request or the setting.
int TForm_ekran::add_izhod(const QString& legenda, int& vrednost, const QString& dodatni_izhod1,
                           const QString& dodatni_izhod2, int init_vrednost, bool vprasaj_za_kopije,
                           ime_sender_proc exit_proc, int stran, bool ok_izpis_ekran, bool ok_izpis_grid,
                           bool ok_izpis_xls) {
    return add_izhod_ekran_grid_kopije(legenda, vrednost, dodatni_izhod1, dodatni_izhod2, init_vrednost,
                                       vprasaj_za_kopije, false, std::move(exit_proc), stran, ok_izpis_ekran,
                                       ok_izpis_grid, ok_izpis_xls);
}

// Offers grid and xls but not the screen: the three flags at the end are ok_izpis_ekran,
// ok_izpis_grid and ok_izpis_xls, in that order.
int TForm_ekran::add_izhod_grid(const QString& legenda, int& vrednost, const QString& dodatni_izhod1,
                                const QString& dodatni_izhod2, int init_vrednost, bool vprasaj_za_kopije,
                                bool brez_kopij, ime_sender_proc exit_proc, int stran) {
    return add_izhod_ekran_grid_kopije(legenda, vrednost, dodatni_izhod1, dodatni_izhod2, init_vrednost,
                                       vprasaj_za_kopije, brez_kopij, std::move(exit_proc), stran, false, true, true);
}

// Offers all three built-in targets; otherwise the same as add_izhod_grid.
int TForm_ekran::add_izhod_ekran_grid(const QString& legenda, int& vrednost, const QString& dodatni_izhod1,
                                      const QString& dodatni_izhod2, int init_vrednost, bool vprasaj_za_kopije,
                                      bool brez_kopij, ime_sender_proc exit_proc, int stran) {
    return add_izhod_ekran_grid_kopije(legenda, vrednost, dodatni_izhod1, dodatni_izhod2, init_vrednost,
                                       vprasaj_za_kopije, brez_kopij, std::move(exit_proc), stran, true, true, true);
}

// ---------------------------------------------------------------------------------
// Buttons, memos, check lists

void TForm_ekran::add_button(const QString& legenda, const QString& Caption, ime_sender_proc click_proc,
                             bool aktivna, ime_sender_proc exit_proc, int stran, int max_len, bool leva_poravnava,
                             bool lahko_fokus, int gumb_zamik_desno, bool PostaviGumbLevo) {
    // A button row has a caption, events and procedures but no bound variable, so pod1 and ivr1
    // stay at their defaults.
    NewRow row = new_row(stran, gumb, legenda);
    auto* button = new QPushButton(Caption, page_parent(row.page));
    // max_len is the button width in letters, with 36 for anything below 1. It is not derived from
    // Caption, so a long text needs a larger value.
    button->resize(width_of_x(max_len < 1 ? 36 : max_len), edit_height() + 2);
    // Left alignment applies from 11 letters up; a narrower button, or one with the default width,
    // keeps its text centred.
    if (leva_poravnava && max_len > 10) button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 4px;"));
    button->setFocusPolicy(lahko_fokus ? Qt::StrongFocus : Qt::NoFocus);
    // Push buttons in a QDialog are auto-default, so Enter could press this one from another
    // field. Switching that off leaves Enter to the dialog's own handling.
    button->setAutoDefault(false);
    put_control(row, button, false, isEnabled(), PostaviGumbLevo ? model_.levi_rob : kLeft);
    // A button set at the left margin stands where the caption would be, so it gets none; its
    // legenda remains in the entry and lab stays unset.
    if (!PostaviGumbLevo) row.entry.lab = make_caption(row.n, row.page, legenda, button, false);
    row.entry.exit_proc = std::move(exit_proc);
    row.entry.click_proc = std::move(click_proc);
    row.entry.gumb_zamik_desno = gumb_zamik_desno;
    row.entry.PostaviGumbLevo = PostaviGumbLevo;
    bind_events(button);
    connect(button, &QPushButton::clicked, this, [this, button] { control_clicked(button); });
    finish_row(std::move(row.entry), button, nullptr, aktivna);
}

// Common start of both memo adders. It replaces the caller's stran with the normalised page, which
// the caller then uses for its entry, so this must run before headed_entry. The text and the
// binding are left to the caller.
QPlainTextEdit* TForm_ekran::make_memo(const QString& legenda, int& stran, int visina, int st_znakov_v_vrstici,
                                       bool fiksna_sirina_znakov, bool UpostevajVisino, bool Enabled) {
    stran = model_.normalise_page(stran);
    // The caption is a text row above the memo, so it is added first and the memo is placed under
    // it. The number is drawn after that.
    dodaj_text(legenda, stran, 0, false, false, Qt::AlignCenter);
    const int n = model_.next_number();
    auto* memo = new QPlainTextEdit(page_parent(stran));
    // Two letters more than asked, to leave room for frame and scroll bar. The fixed-width font
    // below is measured on its own with three extra letters, as the dialog's letter width does not
    // hold for it.
    int width = width_of_x(st_znakov_v_vrstici + 2);
    if (fiksna_sirina_znakov) {
        memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        width = QFontMetrics(memo->font()).horizontalAdvance(QString(st_znakov_v_vrstici + 3, QLatin1Char('X')));
    }
    // visina counts only together with UpostevajVisino; otherwise the memo is nine text lines
    // high, so 144 pixels at a text height of 16.
    const int height = UpostevajVisino ? visina : 9 * xj_height();
    memo->resize(width, height);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next field instead of entering a tab character, so the memo does not
    // trap keyboard users.
    memo->setTabChangesFocus(true);
    place(memo, stran, model_.levi_rob, QStringLiteral("MEMO_%1").arg(n), Enabled);
    return memo;
}

// Memo bound to a list of lines. The lines are joined with line breaks for display, so an element
// that itself contains a break shows as two lines.
void TForm_ekran::add_memo(const QString& legenda, QStringList& sl, int visina, bool aktivna, int stran,
                           int st_znakov_v_vrstici, bool fiksna_sirina_znakov, bool UpostevajVisino,
                           ime_proc_f1 proc_f1, bool Enabled) {
    QPlainTextEdit* memo =
        make_memo(legenda, stran, visina, st_znakov_v_vrstici, fiksna_sirina_znakov, UpostevajVisino, Enabled);
    memo->setPlainText(sl.join(QLatin1Char('\n')));
    // Starts a long text at its beginning.
    memo->moveCursor(QTextCursor::Start);
    TEkranEntry entry = headed_entry(ekran_kind::memo, stran, legenda);
    entry.pod1 = VariableBinding::of(sl);
    // The start value is a copy of the current content of sl; there is no separate initial
    // argument, so the caller fills sl beforehand.
    entry.ivr1 = sl;
    entry.proc_f1 = std::move(proc_f1);
    bind_events(memo);
    finish_row(std::move(entry), memo, nullptr, aktivna);
}

// Memo bound to a single string, with its own entry kind so that the two sorts can be told apart.
// ReadOnly still lets the user select and scroll, unlike Enabled false.
void TForm_ekran::add_memo_string(const QString& legenda, QString& rezultat, int visina, bool aktivna, int stran,
                                  int st_znakov_v_vrstici, bool fiksna_sirina_znakov, bool UpostevajVisino,
                                  ime_proc_f1 proc_f1, bool Enabled, bool ReadOnly) {
    QPlainTextEdit* memo =
        make_memo(legenda, stran, visina, st_znakov_v_vrstici, fiksna_sirina_znakov, UpostevajVisino, Enabled);
    memo->setPlainText(rezultat);
    memo->setReadOnly(ReadOnly);
    memo->moveCursor(QTextCursor::Start);
    TEkranEntry entry = headed_entry(memo_besedilo, stran, legenda);
    entry.pod1 = VariableBinding::of(rezultat);
    entry.ivr1 = rezultat;
    entry.proc_f1 = std::move(proc_f1);
    bind_events(memo);
    finish_row(std::move(entry), memo, nullptr, aktivna);
}

// Check list with one starting state for all items. No tick vector is bound here, so the entry has
// no pod2 and this call gives no variable for the ticks to return to.
void TForm_ekran::add_checklistbox(const QString& legenda, QStringList& sl, int sirina, int visina, bool Checked,
                                   bool aktivna, int stran) {
    add_check_list(legenda, sl, std::vector<bool>(static_cast<std::size_t>(sl.size()), Checked), nullptr, &sl, sirina,
                   visina, aktivna, stran);
}

// Check list whose ticks start from the vector and are written back into it. ticks is both read
// now and bound by address, so it must outlive the entry.
void TForm_ekran::add_checklistbox(const QString& legenda, QStringList& sl, std::vector<bool>& ticks, int sirina,
                                   int visina, bool aktivna, int stran) {
    add_check_list(legenda, sl, ticks, &ticks, &sl, sirina, visina, aktivna, stran);
}

// Common end of both check list adders. bound may be null, which leaves out the write-back;
// address merely identifies the caller's list in pod1.
void TForm_ekran::add_check_list(const QString& legenda, const QStringList& items, const std::vector<bool>& ticked,
                                 std::vector<bool>* bound, const void* address, int sirina, int visina, bool aktivna,
                                 int stran) {
    stran = model_.normalise_page(stran);
    dodaj_text(legenda, stran, 0, false, false, Qt::AlignCenter);
    const int n = model_.next_number();
    auto* list = new QListWidget(page_parent(stran));
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto* it = new QListWidgetItem(items[i], list);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        const auto k = static_cast<std::size_t>(i);
        // A tick vector shorter than the list leaves the remaining items unticked: three items
        // with one true value give just the first ticked. Surplus values are ignored.
        it->setCheckState(k < ticked.size() && ticked[k] ? Qt::Checked : Qt::Unchecked);
    }
    // Holds the size within 100 to 800 by 10 to 600 pixels: a request of 50 by 700 becomes 100 by
    // 600.
    list->resize(std::clamp(sirina, 100, 800), std::clamp(visina, 10, 600));
    place(list, stran, model_.levi_rob, QStringLiteral("CLB_%1").arg(n), true);
    TEkranEntry entry = headed_entry(check_list, stran, legenda);
    // The setter is empty: pod1 carries the address of the list, and writing through it changes
    // nothing.
    entry.pod1 = VariableBinding::with_setter(address, {});
    if (bound)
        // The control reads as one "1"/"0" character per item.
        entry.pod2 = VariableBinding::with_setter(bound, [bound](const QVariant& v) {
            const QString marks = v.toString();
            // The vector takes the length of the marks, whatever it had before, and begins as all
            // false. "101" gives true, false, true, and an empty string leaves it empty.
            bound->assign(static_cast<std::size_t>(marks.size()), false);
            for (qsizetype i = 0; i < marks.size(); ++i)
                (*bound)[static_cast<std::size_t>(i)] = marks[i] == QLatin1Char('1');
        });
    bind_events(list);
    finish_row(std::move(entry), list, nullptr, aktivna);
}

// ---------------------------------------------------------------------------------
// Short forms and greying out

void TForm_ekran::dodaj_integer(const QString& legenda, int& vrednost, const QString& Hint) {
    // The present value of the variable is also the initial one, so the caller sets it before the
    // call; the remaining arguments take their defaults.
    add_integer(legenda, vrednost, vrednost);
    // zadnji_labela is the caption of the row just added, as finish_single has set it. The hint
    // goes on the caption alone, while the help of add_integer also covers the field.
    if (!Hint.isEmpty() && zadnji_labela) zadnji_labela->setToolTip(Hint);
}

void TForm_ekran::dodaj_edit(const QString& legenda, QString& vrednost, const QString& Hint) {
    // Shows what the variable holds at this moment, without a length limit unless the declared
    // default sets one.
    add_edit(legenda, vrednost, vrednost);
    if (!Hint.isEmpty() && zadnji_labela) zadnji_labela->setToolTip(Hint);
}

// Takes no hint: a check box row makes no visible caption, so zadnji_labela would still be that of
// an earlier row.
void TForm_ekran::dodaj_checkbox(const QString& legenda, bool& vrednost) { add_checkbox(legenda, vrednost, vrednost); }

// Greys out the newest row, so it has to be called straight after the adder whose row is meant.
// Captions keep their look.
void TForm_ekran::enabled_false() {
    // Rows count from 1, so with none added there is nothing to grey out and buf is not touched.
    if (model_.max_buf < 1) return;
    TEkranEntry& e = model_.buf[model_.max_buf];
    if (e.obj1) e.obj1->setEnabled(false);
    // The second control is disabled just for kinds that are real pairs. In other rows obj2 may be
    // something else, such as a browse button, which is left to the kind's own rule.
    if (kind_has_pair(e.tip) && e.obj2) e.obj2->setEnabled(false);
    // Single code edits also have Prikazi_opis(false) called again after the change of state, as
    // make_code_edit does after placing them. The cast yields null for any other widget, which is
    // then skipped.
    if (e.tip == sifrant_i || e.tip == sifrant_c)
        if (auto* code = qobject_cast<TVSifEdit*>(e.obj1)) code->Prikazi_opis(false);
}

}  // namespace zeter::paramdialog
