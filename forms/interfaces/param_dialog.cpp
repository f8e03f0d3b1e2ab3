/*
 * Gives the dialog's building protocol default bodies that hand the caller's label and the address
 * of its variable to a short form and drop the other arguments. Explicit first values are among
 * those dropped, so a field starts from what the variable holds at the call. No state is kept
 * here. Some short forms are themselves empty by default, and a row that ends in one leaves its
 * variable untouched. Queries answer with null, false or 0.
 */
#include "forms/interfaces/param_dialog.h"

// The protocol's defaults serve dialogs that implement only the short forms (test
// doubles): each row maps onto the nearest short form, rows without one are left out.

namespace zeter {

// Empty rather than falling back to add_text, which would show the characters. add_password, and
// add_edit with a pass_char, end here unless a dialog overrides this.
void TForm_ekran::add_secret_text(const QString&, QString*, int) {}
void TForm_ekran::add_choice(const QString&, const QStringList&, int*) {}
void TForm_ekran::add_company(const QString&, int*) {}
// The check is discarded, so validation placed in it runs only in a dialog that overrides this.
void TForm_ekran::set_confirm_check(std::function<QString()>) {}

void TForm_ekran::dodaj_stran(const QString&, bool) {}
// The text passes through unchanged, so the separator codes "-", "=" and "*" reach add_label as
// ordinary strings.
void TForm_ekran::dodaj_text(const QString& st, int, int, bool, bool, Qt::Alignment, bool, bool, int) {
    add_label(st);
}
void TForm_ekran::dodaj_text_zamik(const QString& st, int, int, int, bool, bool) { add_label(st); }
void TForm_ekran::dodaj_memo(const QString& st, int, bool, int, int) { add_label(st); }

// Dates, amounts and numbers have no short form to bind to. Converting one to text would need a
// QString that lives as long as the dialog, and a local one here would leave a dangling pointer.
// The variables keep their values and the procedures passed in are not called.
void TForm_ekran::add_datetime(const QString&, DateValue&, DateValue, bool, bool, ime_sender_proc, bool, bool, int,
                               ime_proc_f1) {}
void TForm_ekran::add_datetime2(const QString&, DateValue&, DateValue&, DateValue, DateValue, bool, bool,
                                ime_sender_proc, bool, int, const QString&, ime_proc_f1) {}
void TForm_ekran::add_currency(const QString&, CurrencyValue&, CurrencyValue, bool, bool, ime_sender_proc, bool,
                               bool, int, int) {}
void TForm_ekran::add_currency2(const QString&, CurrencyValue&, CurrencyValue&, CurrencyValue, CurrencyValue, bool,
                                bool, ime_sender_proc, bool, int, const QString&, int, int) {}
void TForm_ekran::add_real(const QString&, double&, double, int, bool, bool, ime_sender_proc, bool, bool, int,
                           ime_proc_f1) {}
void TForm_ekran::add_integer(const QString&, int&, int, const QString&, bool, bool, bool, ime_proc_f1,
                              ime_sender_proc, bool, bool, int) {}
void TForm_ekran::add_integer2(const QString&, int&, int&, int, int, const QString&, bool, bool, ime_proc_f1,
                               ime_sender_proc, bool, bool, int, const QString&) {}
void TForm_ekran::add_edit(const QString& legenda, QString& vrednost, const QString&, int max_len, bool, bool, bool,
                           QChar pass_char, ime_sender_proc, ime_proc_f1, bool, bool, int, bool) {
    // A null pass_char, the default argument, means plain text; another character, such as u'*',
    // selects the masked form. The character itself is not passed on.
    if (pass_char.isNull())
        add_text(legenda, &vrednost, max_len);
    else
        add_secret_text(legenda, &vrednost, max_len);
}
void TForm_ekran::add_edit2(const QString& legenda, QString& vrednost1, QString& vrednost2, const QString&,
                            const QString&, int max_len, int max_len2, bool, bool, bool, QChar, ime_sender_proc,
                            ime_proc_f1, bool, bool, int, const QString& legenda2) {
    // One paired row becomes two text rows in this order, each with its own limit: max_len 10 and
    // max_len2 5 allow 10 characters in vrednost1 and 5 in vrednost2.
    add_text(legenda, &vrednost1, max_len);
    add_text(legenda2, &vrednost2, max_len2);
}
void TForm_ekran::add_password(const QString& legenda, QString& vrednost, const QString&, int max_len, bool, bool,
                               bool, QChar, ime_sender_proc, bool, bool, int) {
    // Masked whatever pass_char holds, unlike add_edit, where a null character gives a readable
    // field.
    add_secret_text(legenda, &vrednost, max_len);
}
void TForm_ekran::add_checkbox(const QString& legenda, bool& vrednost, bool, bool, bool, ime_sender_proc, bool,
                               bool, int, bool, ime_sender_proc, int, const QString&) {
    // The address selects the bool* overload. This method takes a bool& and needs at least three
    // arguments, so the call cannot recurse.
    add_checkbox(legenda, &vrednost);
}
void TForm_ekran::add_radiogroup(const QString& legenda, const QStringList& Items, int& vrednost, int, bool, bool,
                                 bool, ime_sender_proc, bool, bool, int, int, ime_sender_proc, int) {
    add_choice(legenda, Items, &vrednost);
}
void TForm_ekran::add_radiogroup2(const QString& legenda, const QString& Items, int& vrednost, int, bool, bool,
                                  bool, ime_sender_proc, bool, int, int, ime_sender_proc, bool) {
    // split keeps empty parts, so two #8 in a row between A and C give three items and choosing C
    // stores 2. Dropping the empty part would shift the later indexes.
    add_choice(legenda, Items.split(QChar(8)), &vrednost);
}
void TForm_ekran::add_combobox(const QString& legenda, const QStringList& Items, int& vrednost, int, bool, bool,
                               bool, ime_sender_proc, bool, bool, bool, int, bool, ime_sender_proc) {
    // Numbering only labels the items, so losing stevilcenje and zacni_z_niclo does not change the
    // 0-based index stored.
    add_choice(legenda, Items, &vrednost);
}
void TForm_ekran::add_combobox2(const QString& legenda, const QString& Items, int& vrednost, int, bool, bool, bool,
                                ime_sender_proc, bool, bool, int, bool, bool, ime_sender_proc, ime_sender_proc,
                                const QString&) {
    add_choice(legenda, Items.split(QChar(8)), &vrednost);
}
void TForm_ekran::add_combobox_str2(const QString& legenda, const QString&, QString& vrednost, const QString&, bool,
                                    bool, bool, ime_sender_proc, bool, bool, int, bool) {
    // The bound value is the item's text, which the int* of add_choice cannot carry. The field
    // therefore takes free text, with no limit (0), and the item list is not consulted.
    add_text(legenda, &vrednost, 0);
}
void TForm_ekran::add_sif_tabela(const QString&, const QString&, int&, int, const QString&, const QString&,
                                 const QString&, const QString&, bool, bool, bool, ime_sender_proc, bool, int,
                                 ime_proc_f1, bool, bool) {}
void TForm_ekran::add_sif_firma(const QString& legenda, int& vrednost, int, bool, bool, bool, ime_sender_proc, bool,
                                int) {
    add_company(legenda, &vrednost);
}
void TForm_ekran::add_datoteka2(const QString& legenda, QString& datoteka, const QString&, bool, ime_sender_proc,
                                bool, int) {
    add_text(legenda, &datoteka, 0);
}
// An integer code gets no row, while the character variant below becomes a text field, because
// add_text binds only a QString. NastaviSifrant registers no code list here either.
void TForm_ekran::add_sifrant_i(const QString&, const QString&, int&, int, bool, bool, bool, ime_sender_proc, bool,
                                bool, int, const QString&, bool, bool, bool, const QString&, bool) {}
void TForm_ekran::add_sifrant_c(const QString& legenda, const QString&, QString& rezultat, const QString&, bool,
                                bool, bool, ime_sender_proc, bool, bool, int, const QString&, bool, ime_find_proc,
                                bool) {
    add_text(legenda, &rezultat, 0);
}
void TForm_ekran::add_sifrant_od_do_i(const QString&, const QString&, int&, int&, int, int, bool, bool, bool,
                                      ime_sender_proc, bool, bool, int, const QString&, bool, ime_find_proc,
                                      const QString&, bool) {}
void TForm_ekran::add_sifrant_od_do_c(const QString& legenda, const QString&, QString& rezultat1, QString& rezultat2,
                                      const QString&, const QString&, bool, bool, bool, ime_sender_proc, bool, bool,
                                      int, const QString&, bool, ime_find_proc, const QString& legenda2) {
    // The two ends of the range are bound as independent fields; their order is not compared.
    add_text(legenda, &rezultat1, 0);
    add_text(legenda2, &rezultat2, 0);
}
void TForm_ekran::add_direktorij(const QString& legenda, QString& direktorij, const QString&, bool,
                                 ime_sender_proc, bool, int) {
    add_text(legenda, &direktorij, 0);
}
void TForm_ekran::add_direktorij2(const QString& legenda, QString& direktorij, const QString&, bool,
                                  ime_sender_proc, bool, int, const QString&, const QString&) {
    add_text(legenda, &direktorij, 0);
}
// No short form runs a procedure, so work that is reachable only through click_proc does not
// happen.
void TForm_ekran::add_button(const QString&, const QString&, ime_sender_proc, bool, ime_sender_proc, int, int, bool,
                             bool, int, bool) {}
void TForm_ekran::add_memo(const QString&, QStringList&, int, bool, int, int, bool, bool, ime_proc_f1, bool) {}
void TForm_ekran::add_memo_string(const QString& legenda, QString& rezultat, int, bool, int, int, bool, bool,
                                  ime_proc_f1, bool, bool) {
    // One QString can hold the lines with their breaks, so this memo maps onto a text field; the
    // QStringList of add_memo cannot.
    add_text(legenda, &rezultat, 0);
}
void TForm_ekran::add_checklistbox(const QString&, QStringList&, int, int, bool, bool, int) {}
// ticks keeps the caller's size here: with three items and an empty vector it is still empty
// afterwards, so check its size before indexing by item.
void TForm_ekran::add_checklistbox(const QString&, QStringList&, std::vector<bool>&, int, int, bool, int) {}
void TForm_ekran::add_multisif(const QString&, const QString&, TvMultiSifResult&, bool, bool, int, const QString&,
                               const QStringList&, const QStringList&, const QStringList&, bool, const QString&, bool,
                               const QString&) {}

int TForm_ekran::add_izhod_ekran_grid_kopije(const QString& legenda, int& vrednost, const QString&, const QString&,
                                             int, bool, bool, ime_sender_proc, int, bool, bool, bool, bool) {
    // The int* picks the short form, not the int& overload, so this does not recurse. A request
    // for the default output (-99 to -1) counts only if vrednost already holds it. The 0 returned
    // is a target count, not an output value.
    add_izhod(legenda, &vrednost);
    return 0;
}
int TForm_ekran::add_izhod(const QString& legenda, int& vrednost, const QString&, const QString&, int, bool,
                           ime_sender_proc, int, bool, bool, bool) {
    add_izhod(legenda, &vrednost);
    return 0;
}
int TForm_ekran::add_izhod_grid(const QString& legenda, int& vrednost, const QString&, const QString&, int, bool,
                                bool, ime_sender_proc, int) {
    add_izhod(legenda, &vrednost);
    return 0;
}
int TForm_ekran::add_izhod_ekran_grid(const QString& legenda, int& vrednost, const QString&, const QString&, int,
                                      bool, bool, ime_sender_proc, int) {
    add_izhod(legenda, &vrednost);
    return 0;
}

void TForm_ekran::dodaj_integer(const QString&, int&, const QString&) {}
void TForm_ekran::dodaj_edit(const QString& legenda, QString& vrednost, const QString&) {
    // Only the hint is lost: this form starts from the variable's current value, as add_text does.
    add_text(legenda, &vrednost, 0);
}
void TForm_ekran::dodaj_checkbox(const QString& legenda, bool& vrednost) { add_checkbox(legenda, &vrednost); }

void TForm_ekran::enabled_false() {}
// Null is also the answer for a missing row or name, so a caller that tests for it works with a
// full dialog and with these defaults.
QWidget* TForm_ekran::zadnji_dodal_kontrola(bool) const { return nullptr; }
QWidget* TForm_ekran::control(const QString&) const { return nullptr; }
void TForm_ekran::javi_napako(const QString&, const void*) {}
void TForm_ekran::nastavi(ime_procedure, const QString&, int, int) {}
// False reads as refused: nothing was written back or closed, so the caller must not go on as if
// the input were confirmed.
bool TForm_ekran::ZakljuciVnos() { return false; }
void TForm_ekran::snpVklopi(const QString&, const QString&, bool, bool, const QString&, const QString&,
                            const QString&, const QString&) {}

}  // namespace zeter
