/*
 * Adds, copies, edits and deletes single rows of SKEN_MAPA, the table of scan folders.
 * edit_scan_folder opens the list on the documents connection, finds the row, and either deletes
 * it within a transaction or fills it in and hands it to the entry form. The form works directly
 * on the list's dataset: its controls are bound to fields by name, and the chosen program decides
 * which of them are visible. Closing the form checks the row with the folder rules; the save
 * callback then corrects the switches and posts. Registration has to come before the form is
 * opened, because the form's factory is taken from the code list entry.
 */
#include "scanning/folders/folder_editor.h"

#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/sql/open_helpers.h"
#include "core/state/table_definitions.h"
#include "core/sql/explicit_transactions.h"
#include "core/ui/messages.h"
#include "forms/combos/vcombo_box.h"
#include "forms/controls/vdb_check_box.h"
#include "forms/controls/vdb_edit.h"
#include "forms/lookup/vsif_edit.h"
#include "scanning/folders/folder_entry.h"
#include "scanning/register_scanning.h"
#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"
#include "scanning/symbols/vp_simbol.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zeter::scanning {

namespace {

// The leading number is also the item's position, and it is the number program() is compared with:
// 1 opens the symbol, 2 the document kind, 8 the article switch. A new program therefore belongs
// at the end; inserting one in the middle would shift the meaning of stored values.
const char* const kProgramItems[] = {"0 - (program ni izbran)", "1 - TQ (Lorvana)",        "2 - WYR (Knjiga PF)",
                                     "3 - JQ (Osnovna sredstva)", "4 - QUNTO (Plače)",      "5 - CUQ (Avtorski honorarji)",
                                     "6 - WY (Knjiga prometa)", "7 - NIR (Blagajna)",       "8 - QO (Fakturiranje)"};
const char* const kWyrKinds[] = {"0 - (vrsta dok. ni izbrana)", "1 - Prejete fakture", "2 - Prejeta pošta",
                                 "3 - Prejeti predracun",       "4 - Devizni predracun", "5 - Devizna faktura",
                                 "6 - Narocila"};
const char* const kQoKinds[] = {"0 - (vrsta dok. ni izbrana)", "1 - Prevzemnice", "2 - Dobavnice",
                                "3 - Naročila kupcev"};
const char* const kClassificationEntry[] = {"0-Brez vnosa klasifikacije", "1-Možen vnos klasifikacije",
                                            "2-Obvezen vnos klasifikacije"};
const char* const kOcrKinds[] = {"0 - Brez", "1 - Prepoznava prejetih računov", "2 - Prepoznava izdanih računov"};
const char* const kMailboxes[] = {"0 - Brez", "1 - Prejeti računi", "2 - Izdani računi", "3 - Banka"};

// The array is taken by reference so that its length N comes from the type and the loop needs no
// count or end marker. The texts go through fromUtf8 because they contain letters such as č. The
// object name is derived from the field: VRSTA_DOK_QO gives cb_vrsta_dok_qo.
template <std::size_t N>
TVDBComboBox* combo(QWidget* parent, const QString& field, const char* const (&items)[N]) {
    auto* c = new TVDBComboBox(parent);
    c->setObjectName("cb_" + field.toLower());
    for (const char* item : items) c->addItem(QString::fromUtf8(item));
    c->setDataField(field);
    return c;
}

TVDBEdit* edit(QWidget* parent, const QString& field) {
    auto* e = new TVDBEdit(parent);
    e->setObjectName("db_" + field.toLower());
    e->setDataField(field);
    return e;
}

TVDBCheckBox* check(QWidget* parent, const QString& field, const char* caption) {
    auto* c = new TVDBCheckBox(QString::fromUtf8(caption), parent);
    c->setObjectName("chk_" + field.toLower());
    c->setDataField(field);
    return c;
}

// Unlike edit, this binds through setIme_polje and also names the code list the value is picked
// from, so the field and its list have to be given together.
TVSifEdit* code_edit(QWidget* parent, const QString& field, const QString& code_list) {
    auto* e = new TVSifEdit(parent);
    e->setObjectName("db_" + field.toLower());
    e->setIme_sifranta(code_list);
    e->setIme_polje(field);
    return e;
}

// Without a dataset the result is 0, which lets program() ask before the form has a row.
int int_field(db::Dataset* d, const char* name) {
    return d ? int(d->field(QString::fromLatin1(name)).as_integer()) : 0;
}

// The entry's values as the rules see them.
ScanFolderEntry entry_of(db::Dataset& d) {
    // A plain copy, so the rules can change it without touching the row. Columns left out here,
    // such as VNOS_ARTIKEL and VNOS_DATUM_PREJEMA, cannot take part in the rules; a rule that
    // needs another column needs a line here first.
    ScanFolderEntry f;
    f.SIFRA = int_field(&d, "SIFRA");
    f.NADMAPA = int_field(&d, "NADMAPA");
    f.NAZIV = d.field(QStringLiteral("NAZIV")).as_string();
    f.RAZVRSCANJE_PROGRAM = int_field(&d, "RAZVRSCANJE_PROGRAM");
    f.SIMBOL = int_field(&d, "SIMBOL");
    f.VRSTA_DOK_WYRN = int_field(&d, "VRSTA_DOK_WYRN");
    f.VRSTA_DOK_QO = int_field(&d, "VRSTA_DOK_QO");
    f.KLASIFIKACIJA = d.field(QStringLiteral("KLASIFIKACIJA")).as_string();
    f.VNOS_KLASIFIKACIJA = int_field(&d, "VNOS_KLASIFIKACIJA");
    f.VNOS_DATUM_DOK = int_field(&d, "VNOS_DATUM_DOK");
    f.VNOS_OPIS_DOK = int_field(&d, "VNOS_OPIS_DOK");
    f.VNOS_SM = int_field(&d, "VNOS_SM");
    f.VNOS_SM2 = int_field(&d, "VNOS_SM2");
    f.VNOS_SM3 = int_field(&d, "VNOS_SM3");
    f.VNOS_PARTNER = int_field(&d, "VNOS_PARTNER");
    f.VNOS_NASLOVNIK = int_field(&d, "VNOS_NASLOVNIK");
    f.VNOS_JQ = int_field(&d, "VNOS_JQ");
    f.VNOS_DELAVEC = int_field(&d, "VNOS_DELAVEC");
    f.VNOS_CUQ_DELAVEC = int_field(&d, "VNOS_CUQ_DELAVEC");
    return f;
}

// Writes the switches normalise_folder_switches changed; false with the dataset's error.
bool write_switches(db::Dataset& d) {
    ScanFolderEntry f = entry_of(d);
    // The copy is taken before normalising, as it is the only record of what the row held.
    const ScanFolderEntry before = f;
    normalise_folder_switches(f);
    // Pairs each column with its struct member so one loop can compare and write them. A switch
    // that normalise_folder_switches changes but that is missing from this table would not reach
    // the row.
    const std::pair<const char*, int ScanFolderEntry::*> switches[] = {
        {"VNOS_SM", &ScanFolderEntry::VNOS_SM},           {"VNOS_SM2", &ScanFolderEntry::VNOS_SM2},
        {"VNOS_SM3", &ScanFolderEntry::VNOS_SM3},         {"VNOS_PARTNER", &ScanFolderEntry::VNOS_PARTNER},
        {"VNOS_NASLOVNIK", &ScanFolderEntry::VNOS_NASLOVNIK}, {"VNOS_JQ", &ScanFolderEntry::VNOS_JQ},
        {"VNOS_DELAVEC", &ScanFolderEntry::VNOS_DELAVEC}, {"VNOS_CUQ_DELAVEC", &ScanFolderEntry::VNOS_CUQ_DELAVEC}};
    // Only changed switches are written, so untouched columns stay unmodified. If VNOS_SM goes
    // from 1 to 0 and the rest agree, there is a single set_value. A failure stops the loop with
    // earlier switches already set in the row; the caller must then not post it.
    for (const auto& [name, member] : switches)
        if (f.*member != before.*member && !d.set_value(QString::fromLatin1(name), f.*member)) return false;
    return true;
}

}  // namespace

// Can be called repeatedly: an existing SKEN_MAPA entry is reused, and a form already assigned to
// it is kept. edit_scan_folder calls it each time it runs with a valid mode.
void register_scan_folder_code_list() {
    TSifrant& registry = code_list_registry();
    Trec_sifrant* d = registry.IndexOf(QStringLiteral("SKEN_MAPA")) >= 0
                          ? find_code_list(QStringLiteral("SKEN_MAPA"))
                          : registry.dodaj(QStringLiteral("SKEN_MAPA"), {}, {}, QStringLiteral("SIFRA"),
                                           QStringLiteral("NAZIV"), u'I', 0, 8);
    if (!d) return;
    // The factory is stored as the form's meta-object plus a function that creates it, so the
    // generic code list code can open this form without knowing its class.
    if (!d->nforma)
        d->nforma = {&Tvf_sken_mapa::staticMetaObject, [](QWidget* parent) -> QWidget* { return new Tvf_sken_mapa(parent); }};
    if (!d->nforma_vnos)
        d->nforma_vnos = {&Tvf_sken_mapa_vnos::staticMetaObject,
                          [](QWidget* parent) -> QWidget* { return new Tvf_sken_mapa_vnos(parent); }};
}

// ---------------------------------------------------------------------------------

Tvf_sken_mapa::Tvf_sken_mapa(QWidget* parent)
    : Tvf_n_sifrant(parent, QStringLiteral("SKEN_MAPA"), QStringLiteral("vf_sken_mapa")) {
    setWindowTitle(QStringLiteral("Mape skeniranih dokumentov"));
}

// ---------------------------------------------------------------------------------

Tvf_sken_mapa_vnos::Tvf_sken_mapa_vnos(QWidget* parent) : Tvf_n_sifrant_vnos(parent) {
    setObjectName(QStringLiteral("vf_sken_mapa_vnos"));
    setWindowTitle(QStringLiteral("Mape dokumentov - Vnos"));
    // The connection name has to be refreshed before it is read on the next line.
    refresh_documents_connection_name();
    const QString connection = store_connection();
    // The name is taken over only when the documents connection is really open. Otherwise
    // naziv_baze_priloge is left alone, and while it is empty row_usable looks for tables on the
    // default connection.
    if (db::Connection* c = store_connection_object(); c && c->connected()) naziv_baze_priloge = connection;

    tabs = new QTabWidget(ResizePanel1);
    tabs->setObjectName(QStringLiteral("tabs"));
    auto* outer = new QVBoxLayout(ResizePanel1);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(tabs);

    // Page 1: the folder.
    auto* page1 = new QWidget(tabs);
    // The layout has no parent yet; addLayout further down hands it to page1_layout, which then
    // owns it. The controls already have the page as their parent.
    auto* form = new QFormLayout;
    db_sifra = edit(page1, QStringLiteral("SIFRA"));
    db_sifra->setMaxLength(8);
    form->addRow(QStringLiteral("Šifra mape"), db_sifra);
    db_naziv = edit(page1, QStringLiteral("NAZIV"));
    form->addRow(QStringLiteral("Naziv mape"), db_naziv);
    db_nadmapa = code_edit(page1, QStringLiteral("NADMAPA"), QStringLiteral("SKEN_MAPA"));
    // Parent folders must be looked up where the folders themselves are stored. The name is copied
    // here, so naziv_baze_priloge has to be set before this point.
    db_nadmapa->Ime_baze = naziv_baze_priloge;
    form->addRow(QStringLiteral("Šifra nadmape"), db_nadmapa);
    cb_program = combo(page1, QStringLiteral("RAZVRSCANJE_PROGRAM"), kProgramItems);
    form->addRow(QStringLiteral("Mapa za program"), cb_program);
    lb_simbol = new QLabel(QStringLiteral("Simbol knjiženja (TQ)"), page1);
    db_simbol = code_edit(page1, QStringLiteral("SIMBOL"), QStringLiteral("SIMBOL"));
    form->addRow(lb_simbol, db_simbol);
    lb_vrsta_wyr = new QLabel(QStringLiteral("Vrsta dokumenta Wyr"), page1);
    cb_vrsta_wyr = combo(page1, QStringLiteral("VRSTA_DOK_WYRN"), kWyrKinds);
    form->addRow(lb_vrsta_wyr, cb_vrsta_wyr);
    lb_vrsta_qo = new QLabel(QStringLiteral("Vrsta dokumenta QO"), page1);
    cb_vrsta_qo = combo(page1, QStringLiteral("VRSTA_DOK_QO"), kQoKinds);
    form->addRow(lb_vrsta_qo, cb_vrsta_qo);

    // The switches, stacked without gaps (a hidden one takes no room).
    auto* switches = new QVBoxLayout;
    switches->setSpacing(2);
    chk_partner = check(page1, QStringLiteral("VNOS_PARTNER"), "Vnos partnerja");
    chk_sm = check(page1, QStringLiteral("VNOS_SM"), "Vnos stroškovnega mesta");
    chk_artikel = check(page1, QStringLiteral("VNOS_ARTIKEL"), "Vnos artikla");
    chk_sm2 = check(page1, QStringLiteral("VNOS_SM2"), "Vnos stroškov. mesta (2)");
    chk_sm3 = check(page1, QStringLiteral("VNOS_SM3"), "Vnos stroškov. mesta (3)");
    chk_naslovnik = check(page1, QStringLiteral("VNOS_NASLOVNIK"), "Ročni vnos naslovnika");
    chk_datum_prejema = check(page1, QStringLiteral("VNOS_DATUM_PREJEMA"), "Vnos datuma prejema");
    chk_datum_dok = check(page1, QStringLiteral("VNOS_DATUM_DOK"), "Vnos datuma dokumenta");
    chk_opis_dok = check(page1, QStringLiteral("VNOS_OPIS_DOK"), "Vnos opisa dokumenta");
    for (TVDBCheckBox* c : {chk_partner, chk_sm, chk_artikel, chk_sm2, chk_sm3, chk_naslovnik, chk_datum_prejema,
                            chk_datum_dok, chk_opis_dok})
        switches->addWidget(c);
    // Added as a single row without a label, so the stack of switches spans both columns of the
    // form.
    form->addRow(switches);
    lb_klasifikacija = new QLabel(QStringLiteral("Šifra klasifikacije"), page1);
    db_klasifikacija = code_edit(page1, QStringLiteral("KLASIFIKACIJA"), QStringLiteral("KLASIFIKACIJA_PP"));
    form->addRow(lb_klasifikacija, db_klasifikacija);
    lb_vnos_klasifikacije = new QLabel(QStringLiteral("Vnos klasifikacije"), page1);
    cb_vnos_klasifikacije = combo(page1, QStringLiteral("VNOS_KLASIFIKACIJA"), kClassificationEntry);
    form->addRow(lb_vnos_klasifikacije, cb_vnos_klasifikacije);
    db_alfa_sifra = edit(page1, QStringLiteral("ALFA_SIFRA"));
    form->addRow(QStringLiteral("Alfa šifra mape"), db_alfa_sifra);

    gb_platforma = new QGroupBox(QStringLiteral("Platforma v oblaku"), page1);
    gb_platforma->setObjectName(QStringLiteral("gb_platforma"));
    auto* cloud = new QFormLayout(gb_platforma);
    db_emerko = edit(gb_platforma, QStringLiteral("EMERKO"));
    cloud->addRow(QStringLiteral("Pozicija na platformi (0 - ni prikazana)"), db_emerko);
    lb_ocr = new QLabel(QStringLiteral("Obdelaj OCR"), gb_platforma);
    cb_ocr = combo(gb_platforma, QStringLiteral("DELAJ_OCR"), kOcrKinds);
    cloud->addRow(lb_ocr, cb_ocr);
    cb_emerko_mail = combo(gb_platforma, QStringLiteral("EMERKO_MAIL"), kMailboxes);
    cloud->addRow(QStringLiteral("Poštni predal platforme"), cb_emerko_mail);
    chk_razbij_pdf = check(gb_platforma, QStringLiteral("RAZBIJ_PDF"), "Razbijanje PDF");
    cloud->addRow(chk_razbij_pdf);
    chk_emerko_potrdi = check(gb_platforma, QStringLiteral("EMERKO_POTRDI"), "Potrjevanje na platformi");
    cloud->addRow(chk_emerko_potrdi);

    auto* page1_layout = new QVBoxLayout(page1);
    page1_layout->addLayout(form);
    page1_layout->addWidget(gb_platforma);
    page1_layout->addStretch();
    tabs->addTab(page1, QStringLiteral("&1. Osnovni podatki"));

    // Page 2: the captions of the free fields.
    auto* page2 = new QWidget(tabs);
    auto* free = new QFormLayout;
    // The suffix gives both the caption and the column: C1 becomes "Naziv-C1" bound to
    // NAZIV_PROSTO_C1. A suffix added here needs a column of that name.
    for (const char* suffix : {"C1", "C2", "C3", "C4", "D1", "D2", "D3", "D4", "ZN1", "ZN2"})
        free->addRow("Naziv-" + QString::fromLatin1(suffix), edit(page2, "NAZIV_PROSTO_" + QString::fromLatin1(suffix)));
    gb_mapa_programa = new QGroupBox(QStringLiteral("Mapa za program"), page2);
    gb_mapa_programa->setObjectName(QStringLiteral("gb_mapa_programa"));
    auto* program_box = new QFormLayout(gb_mapa_programa);
    db_mapa_programa = edit(gb_mapa_programa, QStringLiteral("MAPA_PROGRAMA"));
    // The program's name and document kind are shown for information only; the user cannot change
    // them in this form.
    db_mapa_programa->setReadOnly(true);
    program_box->addRow(QStringLiteral("Ime programa"), db_mapa_programa);
    db_vrsta_dokumenta = edit(gb_mapa_programa, QStringLiteral("VRSTA_DOKUMENTA"));
    db_vrsta_dokumenta->setReadOnly(true);
    program_box->addRow(QStringLiteral("Vrsta dok."), db_vrsta_dokumenta);
    auto* page2_layout = new QVBoxLayout(page2);
    page2_layout->addLayout(free);
    page2_layout->addWidget(gb_mapa_programa);
    page2_layout->addStretch();
    tabs->addTab(page2, QStringLiteral("&2. Nastavljiva polja"));
    tabs->setCurrentIndex(0);

    // The symbol list when the database has one, else no symbol entry.
    if (!register_symbol_code_list()) {
        lb_simbol->setVisible(false);
        db_simbol->setVisible(false);
    }
    // Connected at the end, once the controls the handlers touch exist. A change of program also
    // clears values of the other programs, while the other two signals only refresh what is
    // visible.
    connect(cb_program, &TVDBComboBox::value_changed, this, [this] { program_choice_left(); });
    connect(cb_vrsta_wyr, &TVDBComboBox::value_changed, this, [this] { update_program_controls(); });
    connect(db_simbol, &QLineEdit::editingFinished, this, [this] { update_program_controls(); });
}

// The combo's own value comes first, so a choice that has not reached the row yet already counts.
// The row's column is used only while the combo has no valid value.
int Tvf_sken_mapa_vnos::program() const {
    const QVariant v = cb_program->value();
    return v.isValid() ? v.toInt() : int_field(ds_dat, "RAZVRSCANJE_PROGRAM");
}

// Tells whether entering a code from this table makes sense: the table must exist and hold at
// least one row. "first 1 1" fetches one constant at most, so the size of the table does not
// matter. Errors are kept quiet and count as not usable, which merely hides the switch.
bool Tvf_sken_mapa_vnos::row_usable(const QString& table) const {
    if (!table_exists(table, naziv_baze_priloge.isEmpty() ? default_connection_name() : naziv_baze_priloge)) return false;
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = naziv_baze_priloge;
    o.show_errors = false;
    return odpri_q("select first 1 1 from " + table, q, o) && !q->is_empty();
}

void Tvf_sken_mapa_vnos::set_integer(const QString& field, int value) {
    if (!ds_dat || ds_dat->field_index(field) < 0) return;
    // Skipping equal values keeps the row from being marked as changed for nothing. NULL is
    // treated apart: a NULL column asked to become 0 is still written, so it ends up holding a
    // real 0.
    if (ds_dat->field(field).as_integer() == value && !ds_dat->field(field).is_null()) return;
    if (!ds_dat->set_value(field, value)) show_error(ds_dat->last_error());
}

void Tvf_sken_mapa_vnos::FormShow() {
    tabs->setCurrentIndex(0);
    // These four flags must be set before update_program_controls runs below, since it combines
    // them with the chosen program to show or hide the switches.
    OkVnosSm2 = row_usable(QStringLiteral("SM2"));
    OkVnosSm3 = row_usable(QStringLiteral("SM3"));
    OkVnosPar = row_usable(QStringLiteral("PARTNER"));
    OkVnosArt = row_usable(QStringLiteral("QO_ARTIKEL"));
    // A new folder starts with the date of receipt, document date and description switched on; an
    // existing one keeps its own settings.
    if (nov_vnos) {
        set_integer(QStringLiteral("VNOS_DATUM_PREJEMA"), 1);
        set_integer(QStringLiteral("VNOS_DATUM_DOK"), 1);
        set_integer(QStringLiteral("VNOS_OPIS_DOK"), 1);
    }
    // The code can be typed only for a new row. Later other folders may refer to it through
    // NADMAPA, so it stays fixed.
    db_sifra->setReadOnly(!nov_vnos);
    gb_mapa_programa->setVisible(ds_dat && !ds_dat->field(QStringLiteral("MAPA_PROGRAMA")).as_string().trimmed().isEmpty());
    update_program_controls();
    // OCR is offered by the program that is running, not by the program chosen for the folder; the
    // comparison ignores case.
    const bool ocr = current_program_code().compare(QLatin1String("TQ"), Qt::CaseInsensitive) == 0;
    lb_ocr->setVisible(ocr);
    cb_ocr->setVisible(ocr);
    Tvf_n_sifrant_vnos::FormShow();
    // Comes after the base class's FormShow so that this focus is the last one set. The code is
    // read-only when editing, so entry starts at the name.
    if (!nov_vnos) db_naziv->setFocus();
}

void Tvf_sken_mapa_vnos::update_program_controls() {
    const int p = program();
    set_integer(QStringLiteral("VRSTA_DOK_QO"), 0);
    lb_vrsta_qo->setVisible(false);
    cb_vrsta_qo->setVisible(false);
    // The controls' own visibility is not enough here, because this method hides them for other
    // programs. After a switch from 1 to 2 and back to 1, both are hidden, and only the registered
    // SIMBOL list lets them appear again.
    const bool symbols = db_simbol->isVisibleTo(this) || lb_simbol->isVisibleTo(this) ||
                         code_list_registry().IndexOf(QStringLiteral("SIMBOL")) >= 0;
    lb_simbol->setVisible(symbols && p == 1);
    db_simbol->setVisible(symbols && p == 1);
    db_simbol->setEnabled(p == 1);
    lb_vrsta_wyr->setVisible(p == 2);
    cb_vrsta_wyr->setVisible(p == 2);
    // Program 0 means an ordinary folder, the only case with cost centre, partner, addressee and
    // classification entry. Choosing 2 leaves the Wyr kind instead, 8 the article switch if there
    // are articles, and 3 to 7 show none of the controls handled here.
    chk_sm->setVisible(p == 0);
    chk_naslovnik->setVisible(p == 0);
    lb_klasifikacija->setVisible(p == 0);
    db_klasifikacija->setVisible(p == 0);
    lb_vnos_klasifikacije->setVisible(p == 0);
    cb_vnos_klasifikacije->setVisible(p == 0);
    // The second and third cost centre and the partner also need a filled table behind them, as
    // found by FormShow.
    chk_sm2->setVisible(p == 0 && OkVnosSm2);
    chk_sm3->setVisible(p == 0 && OkVnosSm3);
    chk_partner->setVisible(p == 0 && OkVnosPar);
    chk_artikel->setVisible(p == 8 && OkVnosArt);
}

void Tvf_sken_mapa_vnos::program_choice_left() {
    const int p = program();
    // The choice is written to the row first, then the values that belong to other programs are
    // cleared so no hidden leftover is saved. Going from 1 to 2 sets SIMBOL to 0 and leaves
    // VRSTA_DOK_WYRN as it is.
    set_integer(QStringLiteral("RAZVRSCANJE_PROGRAM"), p);
    if (p != 1) set_integer(QStringLiteral("SIMBOL"), 0);
    if (p != 2) set_integer(QStringLiteral("VRSTA_DOK_WYRN"), 0);
    if (p != 8) set_integer(QStringLiteral("VRSTA_DOK_QO"), 0);
    update_program_controls();
}

void Tvf_sken_mapa_vnos::FormCloseQuery(bool& CanClose) {
    Tvf_n_sifrant_vnos::FormCloseQuery(CanClose);
    // The checks below run only if preverjam is still set after the base class has had its turn;
    // otherwise its decision on CanClose stands.
    if (!preverjam) return;
    // Refusal is the starting point: each early return below leaves the form open, and only the
    // last lines allow it to close. Resetting preverjam makes the next attempt start afresh.
    CanClose = false;
    preverjam = false;
    if (!ds_dat) return;
    // Text still sitting in a control must reach the dataset before the rules are applied, since
    // entry_of reads the row and not the controls. The first link that fails ends the attempt with
    // the form still open.
    for (FieldLink* link : {&db_sifra->link(), &db_naziv->link(), &db_nadmapa->link(), &db_simbol->link(),
                            &db_klasifikacija->link(), &db_alfa_sifra->link(), &db_emerko->link(),
                            &cb_program->link(), &cb_vrsta_wyr->link(), &cb_vnos_klasifikacije->link(),
                            &cb_ocr->link(), &cb_emerko_mail->link()})
        if (!link->update_record()) return;
    FolderEntryField field = FolderEntryField::None;
    const QString error = folder_entry_error(entry_of(*ds_dat), nov_vnos, &field);
    if (!error.isEmpty()) {
        // The rules report which field is at fault; whatever is not listed in the switch sends the
        // user to the name.
        QWidget* at = db_naziv;
        switch (field) {
        case FolderEntryField::Code: at = db_sifra; break;
        case FolderEntryField::Parent: at = db_nadmapa; break;
        case FolderEntryField::Classification: at = db_klasifikacija; break;
        case FolderEntryField::Symbol: at = db_simbol; break;
        case FolderEntryField::DateSwitch: at = chk_datum_dok; break;
        case FolderEntryField::DescriptionSwitch: at = chk_opis_dok; break;
        default: break;
        }
        // The controls that can be named are on the first page, so it has to be in front before
        // one of them gets the focus.
        tabs->setCurrentIndex(0);
        show_error_and_focus(error, at);
        return;
    }
    if (!ask_confirmation(QStringLiteral("Ali je vnos pravilen?"))) return;
    CanClose = true;
    // edit_scan_folder treats any other izhod as a cancelled entry and throws the row away.
    izhod = 0;
}

// ---------------------------------------------------------------------------------

int edit_scan_folder(int mode, int folder, int parent) {
    // Mode 0 edits the folder, 1 adds one under parent, 2 adds a copy of the folder under parent,
    // and 3 deletes it. The result is the code written, the parent after a deletion, or 0 when
    // nothing was done.
    if (mode < 0 || mode > 3) return 0;
    refresh_documents_connection_name();
    register_scan_folder_code_list();
    Tvf_sken_mapa list;
    list.set_connection(store_connection());
    list.set_index_field_names(QStringLiteral("SIFRA"));
    if (!list.open_table()) return 0;
    db::Query* fdat = list.fdat();
    const bool found = folder > 0 && list.locate_code(QString::number(folder));
    // Only a new entry can do without an existing row, and only when no folder was named: mode 1
    // with folder 0 goes on, while mode 1 with folder 12 stops if there is no row 12.
    if (!found && !(mode == 1 && folder < 1)) return 0;

    if (mode == 3) {
        // The trace of the deletion and the deletion: both or neither.
        db::Connection* connection = fdat->connection();
        QString error;
        if (!start_unit_transaction(connection, &error)) {
            show_error(error);
            return 0;
        }
        // The trace is written while the row still exists, as it describes the row about to
        // disappear.
        list.SledljivostPodatkovInit();
        if (!list.SledljivostPodatkovPost(3, false, true)) error = QStringLiteral("Sledi brisanja ni mogoče zapisati.");
        bool shown = false;
        // From here on a non-empty error is what marks failure: it skips the steps that remain and
        // leads to the rollback. After a failed deletion the shown flag keeps the message from
        // being displayed a second time.
        if (error.isEmpty() && !fdat->delete_record()) {
            error = fdat->last_error();
            shown = true;
        }
        // A commit may fail without giving a reason. The fixed text then fills error, because an
        // empty one would pass for success and skip the rollback.
        if (error.isEmpty() && !commit_transaction(connection, false, &error) && error.isEmpty())
            error = QStringLiteral("COMMIT");
        if (!error.isEmpty()) {
            QString ignored;
            // The rollback's own error goes into a separate string so it cannot replace the first
            // one, which is what the user is shown.
            rollback_transaction(connection, &ignored);
            if (!shown) show_error(error);
            return 0;
        }
        return parent;
    }

    // Stays null unless copying; the filling below uses it to tell a copy from an empty new row.
    std::unique_ptr<db::Query> source;
    QString caption = QStringLiteral("Mape dokumentov - Popravljanje");
    if (mode == 1 || mode == 2) {
        caption = mode == 1 ? QStringLiteral("Mape dokumentov - Novi vnos")
                            : QStringLiteral("Mape dokumentov - Novi vnos (Kopiranje)");
        QString error;
        // A negative result means the maximum could not be read, and error says why.
        const qint64 highest = max_field_value(QStringLiteral("SKEN_MAPA"), QStringLiteral("SIFRA"), {}, {}, &error);
        if (highest < 0) {
            show_error(error);
            return 0;
        }
        // The source row is read through its own query, because append moves the list's dataset to
        // the new row. Doing it before append also means that a failure here leaves no unfinished
        // row to cancel.
        if (mode == 2) {
            source = store_query(QStringLiteral("select * from SKEN_MAPA where SIFRA=?"), {{{}, folder}}, {}, &error);
            if (!source || source->is_empty()) {
                if (!error.isEmpty()) show_error(error);
                return 0;
            }
        }
        if (!fdat->append()) {
            show_error(fdat->last_error());
            return 0;
        }
        // Gives each column a defined start by its type: text empty, numbers 0, and the rest, such
        // as dates, NULL. For a copy this is the base that remains in columns the source cannot
        // supply.
        for (int i = 0; i < fdat->field_count(); ++i) {
            const db::FieldType t = fdat->field_def(i).type;
            fdat->set_value(i, db::is_text_type(t)                                  ? QVariant(QString())
                               : db::is_integer_type(t) || db::is_float_type(t) ? QVariant(0)
                                                                                : QVariant());
        }
        // A copy takes every column it can; the code and the parent are its own.
        if (source)
            for (int i = 0; i < source->field_count(); ++i)
                if (fdat->field_index(source->field_def(i).name) >= 0)
                    fdat->set_value(source->field_def(i).name, source->value(i));
        // Must follow the copying, which would otherwise put the source's code and parent back.
        // With 41 as the highest code the new folder gets 42, and the user can still change it in
        // the form.
        fdat->set_value(QStringLiteral("SIFRA"), highest + 1);
        fdat->set_value(QStringLiteral("NADMAPA"), parent);
    } else if (!fdat->edit()) {
        show_error("Zapisa ni mogoče popraviti:\r\n" + fdat->last_error());
        return 0;
    }
    // These values are set for edited rows as well as new ones. They are part of the pending row,
    // so cancelling the form drops them with the rest.
    fdat->set_value(QStringLiteral("EXPAND_NODE"), 1);
    for (const char* name : {"RAZVRSCANJE_JQ", "RAZVRSCANJE_TQ", "RAZVRSCANJE_WYRN"})
        fdat->set_value(QString::fromLatin1(name), 0);

    const bool new_row = mode != 0;
    EntryFormOpening o;
    // Filled in by register_scan_folder_code_list at the start of this function.
    o.form_class = find_code_list(QStringLiteral("SKEN_MAPA"))->nforma_vnos;
    o.dataset = fdat;
    o.fdat = fdat;
    o.table_name = QStringLiteral("SKEN_MAPA");
    o.parent_forma = &list;
    o.nov_vnos = new_row;
    // The form is told of the copy separately, because to the dataset a copy is just a new row;
    // the old code travels as text.
    o.novi_vnos_je_kopiranje = mode == 2;
    o.kopiranje_stara_sifra = mode == 2 ? QString::number(folder) : QString();
    // The trace is started after the row has been prefilled and before the user sees it.
    o.before_show = [&](Tvf_n_sifrant_vnos& form) {
        form.setWindowTitle(caption);
        list.SledljivostPodatkovInit();
    };
    int written = 0;
    // Corrects the switches before posting, so the stored row already follows the rules for its
    // program. Returning false reports that nothing was saved, and written then stays 0.
    o.save = [&](Tvf_n_sifrant_vnos& form) {
        if (!write_switches(*fdat)) {
            show_error(fdat->last_error());
            return false;
        }
        const int code = int(fdat->field(QStringLiteral("SIFRA")).as_integer());
        if (!list.post_row(&form, new_row ? 1 : 2)) return false;
        // Set only after a successful post, so a non-zero value proves the row is stored. The code
        // comes from the row itself, as the user may have replaced the suggested one.
        written = code;
        return true;
    };
    const EntryFormOutcome out = open_sifrant_vnos(o);
    // Three ways to end without a saved row: the form did not open, the user left it without
    // confirming, or the save did not succeed. In each the pending row is cancelled and the trace
    // closed.
    if (!out.opened || out.izhod != 0 || written == 0) {
        fdat->cancel();
        list.SledljivostPodatkovPost(0, false, true);
        return 0;
    }
    return written;
}

}  // namespace zeter::scanning
