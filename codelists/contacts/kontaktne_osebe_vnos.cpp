/*
 * Builds the entry form of one contact person and moves its values between the controls and the
 * dataset ds_kos. The edits are bound to their fields through nastavi_ds_na_polja, while the note,
 * check boxes, combo box and type list are loaded by show_values and napolni_clb_tipi and written
 * back by write_values. On closing, FormCloseQuery writes the controls into the dataset first,
 * because check_entry reads the fields and not the controls. The optional rows are created once in
 * the constructor, and the program parameters then decide which of them are visible.
 */
#include "codelists/contacts/kontaktne_osebe_vnos.h"

#include "codelists/contacts/contact_types.h"
#include "codelists/postal/vp_posta.h"
#include "core/crypto/digests.h"
#include "core/db/query.h"
#include "core/partners/partner_checks.h"
#include "core/settings/program_parameters.h"
#include "core/sql/open_helpers.h"
#include "core/ui/messages.h"
#include "forms/controls/vdb_edit.h"
#include "paramdialog/ekran/form_ekran.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zeter {

namespace {

// The variant starts as an empty string, so a lookup that leaves it untouched gives an empty
// caption, and apply_parameters then hides the row.
QString parameter_text(const QString& name) {
    QVariant v{QString()};
    get_program_parameter(name, v);
    return v.toString();
}

// True only for the parameter value 3: " 3 " counts after trimming, while a missing value, or a
// text that is no number and so converts to 0, gives false.
bool sort_by_order_number() {
    if (!parameter_store_is_open()) return false;
    const auto v = program_parameters()->value(QStringLiteral("PAR_KONTAKTNE_V_GRID_SORT"));
    return v && v->toString().trimmed().toInt() == 3;
}

// Whether the code is one of the code list's (a missing list finds nothing).
bool code_in_list(const QString& code_list, qint64 code) {
    // A table name cannot be a bound parameter, so it is put into the statement text; check_entry
    // passes the names listed in the constructor. With show_errors off a failed opening shows
    // nothing here and counts as "not found".
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.show_errors = false;
    return odpri_q(QStringLiteral("SELECT SIFRA FROM %1 WHERE SIFRA = %2").arg(code_list, QString::number(code)), q, o) &&
           !q->eof();
}

}  // namespace

// Creates all controls of both pages, then applies the parameters. Captions and visibility of the
// optional rows are not settled while they are built; apply_parameters does that in one place at
// the end.
Tform_kontaktne_osebe_vnos::Tform_kontaktne_osebe_vnos(QWidget* parent) : Tvf_n_sifrant_vnos(parent) {
    setObjectName(QStringLiteral("form_kontaktne_osebe_vnos"));
    setWindowTitle(QStringLiteral("Kontaktna oseba"));
    potrdi->setText(QStringLiteral("F9 potrdi"));
    prekini->setText(QStringLiteral("ESC prekini"));

    pc = new QTabWidget(ResizePanel1);
    pc->setObjectName(QStringLiteral("pc"));
    (new QVBoxLayout(ResizePanel1))->addWidget(pc);

    // A max_length of 0 means that no limit is set, which is how the numeric fields are created.
    auto edit = [](QWidget* owner, const QString& name, const QString& field, int max_length) {
        auto* e = new TVDBEdit(owner);
        e->setObjectName(name);
        e->setDataField(field);
        if (max_length > 0) e->setMaxLength(max_length);
        return e;
    };

    // Page "Osnovni podatki".
    auto* basic = new QWidget;
    basic->setObjectName(QStringLiteral("ts_osnovni"));
    auto* grid = new QGridLayout;
    int row = 0;
    // Takes the row counter by reference and moves it on, so the order of the calls is the order
    // on the page. The label is returned because the optional rows must be able to change and hide
    // it later.
    auto add_row = [&](const QString& caption, QWidget* w, QWidget* extra = nullptr) {
        auto* label = new QLabel(caption, basic);
        grid->addWidget(label, row, 0);
        grid->addWidget(w, row, 1);
        if (extra) grid->addWidget(extra, row, 2);
        ++row;
        return label;
    };
    db_sifra = edit(basic, "db_sifra", "SIFRA", 0);
    db_sifra->setFormatMask(QStringLiteral("#,###,###,##0"));
    add_row(QString::fromUtf8("Šifra"), db_sifra);
    db_naziv = edit(basic, "db_naziv", "NAZIV", 30);
    add_row(QStringLiteral("Naziv"), db_naziv);
    db_ime = edit(basic, "db_ime", "IME", 30);
    add_row(QStringLiteral("Ime"), db_ime);
    db_priimek = edit(basic, "db_priimek", "PRIIMEK", 30);
    add_row(QStringLiteral("Priimek"), db_priimek);
    db_naslov = edit(basic, "db_naslov", "NASLOV", 30);
    add_row(QStringLiteral("Naslov"), db_naslov);
    db_posta = edit(basic, "db_posta", "POSTA", 30);
    add_row(QString::fromUtf8("Pošta (F1)"), db_posta);
    // The text found goes into the dataset field and not straight into the edit, so the record
    // holds it. When the lookup gives back what was typed, nothing is written. The limit of 30
    // matches the maximum length of the edit.
    connect(db_posta, &TVDBEdit::OnExit, this, [this] {
        const QString typed = db_posta->text();
        const QString found = lookup_postal_code(typed, 30);
        if (found != typed && ds_kos) ds_kos->set_value(QStringLiteral("POSTA"), found);
    });
    db_telefon1 = edit(basic, "db_telefon1", "TELEFON1", 40);
    add_row(QStringLiteral("Telefon 1"), db_telefon1);
    db_telefon2 = edit(basic, "db_telefon2", "TELEFON2", 40);
    add_row(QStringLiteral("Telefon 2"), db_telefon2);
    db_fax = edit(basic, "db_fax", "TELEFAX", 40);
    add_row(QStringLiteral("Fax"), db_fax);
    db_mobitel = edit(basic, "db_mobitel", "MOBITEL", 40);
    add_row(QStringLiteral("Mobitel"), db_mobitel);
    db_email = edit(basic, "db_email", "EMAIL", 60);
    add_row(QStringLiteral("E-mail"), db_email);
    db_delovno_mesto = edit(basic, "db_delovno_mesto", "DELOVNO_MESTO", 80);
    add_row(QStringLiteral("Delovno mesto"), db_delovno_mesto);
    db_tip = edit(basic, "db_tip", "TIP_KONTAKTNE_OSEBE", 0);
    db_tip->setFormatMask(QStringLiteral("#,###,###,##0"));
    l_tip_naziv = new QLabel(basic);
    l_tip_naziv->setObjectName(QStringLiteral("l_tip_naziv"));
    add_row(QStringLiteral("Tip kont. osebe"), db_tip, l_tip_naziv);
    // show_type_name reads the field of the dataset, not the text of the edit, so the name shown
    // belongs to the value the record holds.
    connect(db_tip, &TVDBEdit::OnExit, this, &Tform_kontaktne_osebe_vnos::show_type_name);

    // The columns are the parameter with the caption, the record field and the table in which
    // check_entry looks the code up. The first four fields share one code list, the last three
    // have one each, so the third column cannot be derived from the second.
    const char* const types[][3] = {{"TIP_KONTAKTNE_OSEBE_1_NAZIV", "TIP_KONTAKTNE_OSEBE_1", "TIP_KONTAKTNE_OSEBE"},
                                    {"TIP_KONTAKTNE_OSEBE_2_NAZIV", "TIP_KONTAKTNE_OSEBE_2", "TIP_KONTAKTNE_OSEBE"},
                                    {"TIP_KONTAKTNE_OSEBE_3_NAZIV", "TIP_KONTAKTNE_OSEBE_3", "TIP_KONTAKTNE_OSEBE"},
                                    {"TIP_KONTAKTNE_OSEBE_4_NAZIV", "TIP_KONTAKTNE_OSEBE_4", "TIP_KONTAKTNE_OSEBE"},
                                    {"TIP_KONTAKTNE_OSEBE2_NAZIV", "TIP_KONTAKTNE_OSEBE2", "TIP_KONTAKTNE_OSEBE2"},
                                    {"TIP_KONTAKTNE_OSEBE3_NAZIV", "TIP_KONTAKTNE_OSEBE3", "TIP_KONTAKTNE_OSEBE3"},
                                    {"TIP_KONTAKTNE_OSEBE4_NAZIV", "TIP_KONTAKTNE_OSEBE4", "TIP_KONTAKTNE_OSEBE4"}};
    for (const auto& t : types) {
        OptionalRow r;
        r.parameter = QString::fromLatin1(t[0]);
        r.field = QString::fromLatin1(t[1]);
        r.code_list = QString::fromLatin1(t[2]);
        // The object name comes from the field: TIP_KONTAKTNE_OSEBE_1 gives
        // db_tip_kontaktne_osebe_1.
        r.edit = edit(basic, "db_" + r.field.toLower(), r.field, 0);
        r.edit->setFormatMask(QStringLiteral("#,###,###,##0"));
        r.name = new QLabel(basic);
        // The caption stays empty here and is filled in by apply_parameters, which needs the label
        // kept in the row.
        r.label = add_row(QString(), r.edit, r.name);
        further_types.push_back(r);
    }
    m_opomba = new QPlainTextEdit(basic);
    m_opomba->setObjectName(QStringLiteral("m_opomba"));
    add_row(QStringLiteral("Opomba"), m_opomba);
    cb_neaktivna = new QCheckBox(QStringLiteral("Neaktivna"), basic);
    cb_neaktivna->setObjectName(QStringLiteral("cb_neaktivna"));
    grid->addWidget(cb_neaktivna, row++, 1);
    // After row++ the counter stands on an unused row; giving that one the stretch sends spare
    // height below the last control instead of between the rows.
    grid->setRowStretch(row, 1);

    clb_tipi = new QListWidget(basic);
    clb_tipi->setObjectName(QStringLiteral("clb_tipi"));
    auto* types_box = new QVBoxLayout;
    types_box->addWidget(new QLabel(QStringLiteral("Tipi \nkontaktne \nosebe"), basic));
    types_box->addWidget(clb_tipi, 1);
    auto* basic_layout = new QHBoxLayout(basic);
    basic_layout->addLayout(grid, 3);
    basic_layout->addLayout(types_box, 1);
    pc->addTab(basic, QStringLiteral("Osnovni podatki"));

    // Page "Ostalo".
    auto* other = new QWidget;
    other->setObjectName(QStringLiteral("ts_ostalo"));
    auto* other_layout = new QVBoxLayout(other);
    // The internet controls share one parent widget, so a single setVisible in apply_parameters
    // hides or shows them together with their labels.
    internet_rows = new QWidget(other);
    auto* ig = new QGridLayout(internet_rows);
    ig->setContentsMargins(0, 0, 0, 0);
    db_uporabnik = edit(internet_rows, "db_uporabnik", "UPORABNIK", 80);
    db_uporabnik->setToolTip(QStringLiteral("Dvojni klik je vnos gesla"));
    // Lets eventFilter see the double click on this edit, which opens the password dialog.
    db_uporabnik->installEventFilter(this);
    ig->addWidget(new QLabel(QStringLiteral("Internet uporabnik"), internet_rows), 0, 0);
    ig->addWidget(db_uporabnik, 0, 1);
    cb_internet_tip = new QComboBox(internet_rows);
    cb_internet_tip->setObjectName(QStringLiteral("cb_internet_tip"));
    // The position of an item is the number stored in INTERNET_TIP_UPORABNIKA: show_values sets
    // the index from the field and write_values stores the index. Reordering the items would
    // change the meaning of saved records.
    cb_internet_tip->addItems({QString::fromUtf8("0 - Ni določen"), QStringLiteral("1 - Uporabnik B2B"),
                               QStringLiteral("2 - Uporabnik B2C")});
    ig->addWidget(new QLabel(QStringLiteral("Tip internet uporabnika"), internet_rows), 1, 0);
    ig->addWidget(cb_internet_tip, 1, 1);
    cb_dovoli_vse = new QCheckBox(QString::fromUtf8("Internet naročanje - dovoli vnos vseh artiklov"), internet_rows);
    cb_dovoli_vse->setObjectName(QStringLiteral("cb_dovoli_vse"));
    ig->addWidget(cb_dovoli_vse, 2, 1);
    other_layout->addWidget(internet_rows);
    auto* fg = new QGridLayout;
    int frow = 0;
    for (const char* f : {"C1", "C2", "I1", "I2", "D1", "D2", "R1", "R2"}) {
        OptionalRow r;
        r.parameter = QStringLiteral("KONT_OS_PROSTO_") + QLatin1String(f);
        r.field = QStringLiteral("PROSTO_") + QLatin1String(f);
        r.edit = edit(other, "db_" + r.field.toLower(), r.field, f[0] == 'C' ? 80 : 0);
        if (f[0] == 'I') r.edit->setFormatMask(QStringLiteral("#,###,###,##0"));
        r.label = new QLabel(other);
        fg->addWidget(r.label, frow, 0);
        fg->addWidget(r.edit, frow++, 1);
        free_fields.push_back(r);
    }
    db_sort_st = edit(other, "db_sort_st", "SORT_ST", 0);
    db_sort_st->setFormatMask(QStringLiteral("#,###,###,##0"));
    l_sort_st = new QLabel(QStringLiteral("Vrstni red"), other);
    fg->addWidget(l_sort_st, frow, 0);
    fg->addWidget(db_sort_st, frow++, 1);
    other_layout->addLayout(fg);
    other_layout->addStretch(1);
    pc->addTab(other, QStringLiteral("Ostalo"));
    resize(760, 640);
    // Must come after both pages are built, since it uses the labels and edits of the optional
    // rows, internet_rows and the order number controls without testing for null.
    apply_parameters();
    vc_key->bind(vk::F1, this, &Tform_kontaktne_osebe_vnos::vc_keyF1);
}

Tform_kontaktne_osebe_vnos::~Tform_kontaktne_osebe_vnos() = default;

// Hiding a row changes only what is seen. The edit stays a child of the form, so write_values
// still updates it and a value already in the record is kept.
void Tform_kontaktne_osebe_vnos::apply_parameters() {
    for (OptionalRow& r : further_types) {
        r.caption = parameter_text(r.parameter);
        const bool shown = !r.caption.trimmed().isEmpty();
        r.label->setText(r.caption);
        r.label->setVisible(shown);
        r.edit->setVisible(shown);
        r.name->setVisible(shown);
    }
    // Stays false when the parameter store is closed or has no such parameter, so the internet
    // rows appear only when the parameter exists and is switched on.
    bool internet = false;
    if (parameter_store_is_open() && program_parameters()->value(QStringLiteral("KONT_OS_INTERNET_NAROCANJE")))
        internet = get_program_parameter_bool(QStringLiteral("KONT_OS_INTERNET_NAROCANJE"));
    internet_rows->setVisible(internet);
    for (OptionalRow& r : free_fields) {
        r.caption = parameter_text(r.parameter);
        const bool shown = !r.caption.isEmpty();
        r.label->setText(r.caption);
        r.label->setVisible(shown);
        r.edit->setVisible(shown);
    }
    // The order number can be entered only where the parameter makes contacts sort by it;
    // otherwise label and edit are hidden together.
    const bool order = sort_by_order_number();
    l_sort_st->setVisible(order);
    db_sort_st->setVisible(order);
}

int Tform_kontaktne_osebe_vnos::svetuj_sifra_ko(int partner) const { return suggest_contact_code(partner); }

// Keeps the dataset as well as binding the edits, because the unbound controls and the checks read
// it through ds_kos. FormShow leaves a dataset set here in place.
void Tform_kontaktne_osebe_vnos::nastavi_ds_na_polja(db::Dataset* data_source) {
    ds_kos = data_source;
    set_form_data_source(data_source, this);
}

// Gives 0 when no dataset is set, so callers need no test of their own.
int Tform_kontaktne_osebe_vnos::partner_code() const {
    return ds_kos ? static_cast<int>(ds_kos->field(QStringLiteral("PARTNER")).as_integer()) : 0;
}

// Rebuilds the list from the code table and then ticks the types of the current record. An item's
// text is also the carrier of its code: "3 - Nabava" is cut at the first " -" to "3", both here
// and in ticked_types, so the separator must stay the same in all three places.
void Tform_kontaktne_osebe_vnos::napolni_clb_tipi() {
    clb_tipi->clear();
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.show_errors = false;
    if (odpri_q(QStringLiteral("SELECT * FROM TIP_KONTAKTNE_OSEBE ORDER BY SIFRA "), q, o)) {
        for (q->first(); !q->eof(); q->next()) {
            auto* item = new QListWidgetItem(q->field(QStringLiteral("SIFRA")).as_string().trimmed() +
                                                 QStringLiteral(" - ") +
                                                 q->field(QStringLiteral("NAZIV")).as_string().trimmed(),
                                             clb_tipi);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // A list item shows a check box only once it has a check state, so unticked items need
            // one too.
            item->setCheckState(Qt::Unchecked);
        }
    }
    if (!ds_kos) return;
    QString list = ds_kos->field(QStringLiteral("TIPI_KONTAKTNIH")).as_string().trimmed(), code;
    // next_type_code gives the next code and reports whether it was the last. The flag is tested
    // only at the next turn, so the last code is still ticked; an empty field skips the loop. A
    // code without an item in the list ticks nothing.
    for (bool done = list.isEmpty(); !done;) {
        done = next_type_code(list, code);
        for (int i = 0; i < clb_tipi->count(); ++i) {
            QListWidgetItem* item = clb_tipi->item(i);
            if (item->text().section(QStringLiteral(" -"), 0, 0) == code) item->setCheckState(Qt::Checked);
        }
    }
}

// The reverse of the ticking in napolni_clb_tipi: codes are collected in the order of the list,
// which is sorted by SIFRA, not in the order in which they were ticked.
QString Tform_kontaktne_osebe_vnos::ticked_types() const {
    QStringList codes;
    for (int i = 0; i < clb_tipi->count(); ++i)
        if (clb_tipi->item(i)->checkState() == Qt::Checked)
            codes << clb_tipi->item(i)->text().section(QStringLiteral(" -"), 0, 0);
    return join_type_codes(codes);
}

// Code 0 means that no type is set and clears the label, as does a missing dataset.
void Tform_kontaktne_osebe_vnos::show_type_name() {
    const qint64 code = ds_kos ? ds_kos->field(QStringLiteral("TIP_KONTAKTNE_OSEBE")).as_integer() : 0;
    l_tip_naziv->setText(code ? type_names(QString::number(code), 40) : QString());
}

// Loads the controls that are not bound to a field. The type list is not among them;
// napolni_clb_tipi handles it.
void Tform_kontaktne_osebe_vnos::show_values() {
    if (!ds_kos) return;
    m_opomba->setPlainText(ds_kos->field(QStringLiteral("OPOMBA")).as_string());
    cb_neaktivna->setChecked(ds_kos->field(QStringLiteral("NEAKTIVNA")).as_integer() != 0);
    // The combo box has the indexes 0 to 2, so a stored 5 shows as 2 and a negative number as 0.
    // The clamped index is what write_values stores on confirmation.
    cb_internet_tip->setCurrentIndex(
        std::clamp(static_cast<int>(ds_kos->field(QStringLiteral("INTERNET_TIP_UPORABNIKA")).as_integer()), 0, 2));
    // Both 1 and -1 count as ticked, any other value as unticked. write_values stores a ticked box
    // as 1, so a -1 becomes 1 once the entry is confirmed.
    const qint64 all = ds_kos->field(QStringLiteral("INTERNET_DOVOLI_VSE_ARTIKLE")).as_integer();
    cb_dovoli_vse->setChecked(all == 1 || all == -1);
    show_type_name();
}

// Brings the whole form into the dataset without posting it. It stops at the first value that is
// refused and returns false; values written before that stay in the dataset.
bool Tform_kontaktne_osebe_vnos::write_values() {
    if (!ds_kos) return false;
    // The edits are updated first, so text typed into the edit that still has the focus also
    // reaches the record before the checks read it.
    for (TVDBEdit* e : findChildren<TVDBEdit*>())
        if (!e->link().update_record()) return false;
    const auto set = [this](const char* field, const QVariant& v) {
        // A field the query does not contain counts as written, so a dataset without it does not
        // block the entry.
        const int i = ds_kos->field_index(QLatin1String(field));
        return i < 0 || ds_kos->set_value(i, v);
    };
    return set("OPOMBA", m_opomba->toPlainText()) && set("NEAKTIVNA", cb_neaktivna->isChecked() ? 1 : 0) &&
           set("INTERNET_TIP_UPORABNIKA", cb_internet_tip->currentIndex()) &&
           set("INTERNET_DOVOLI_VSE_ARTIKLE", cb_dovoli_vse->isChecked() ? 1 : 0) &&
           set("TIPI_KONTAKTNIH", ticked_types());
}

// Settles the dataset before the base class runs, then fills in the defaults of a new contact
// before show_values reads the record.
void Tform_kontaktne_osebe_vnos::FormShow() {
    // A dataset given by nastavi_ds_na_polja wins, then the one of the base form, then kos. In the
    // next line kos stays null if the dataset is not a db::Query.
    if (!ds_kos) ds_kos = ds_dat ? ds_dat : kos;
    if (!kos && ds_kos) kos = dynamic_cast<db::Query*>(ds_kos);
    Tvf_n_sifrant_vnos::FormShow();
    if (ds_kos && nov_vnos) {
        ds_kos->set_value(QStringLiteral("SIFRA"), svetuj_sifra_ko(partner_code()));
        // The first allowed type becomes the default: "2,5" gives 2. An empty list leaves the type
        // as it is.
        const QString first_type = dovoljeni_tipi.section(QLatin1Char(','), 0, 0).trimmed();
        if (!first_type.isEmpty()) ds_kos->set_value(QStringLiteral("TIP_KONTAKTNE_OSEBE"), first_type.toInt());
    }
    // The code is part of the key under which the contact is looked up, so it can be changed only
    // while the contact is new.
    db_sifra->setEnabled(nov_vnos);
    show_values();
    pc->setCurrentIndex(0);
    if (db_sifra->isEnabled())
        db_sifra->setFocus();
    else
        db_naziv->setFocus();
    napolni_clb_tipi();
}

// Reads the dataset, so write_values must have succeeded before, and ds_kos must not be null. The
// first rule that fails shows its message, moves the focus to the control concerned and ends the
// check.
bool Tform_kontaktne_osebe_vnos::check_entry() {
    const auto integer = [this](const char* field) { return ds_kos->field(QLatin1String(field)).as_integer(); };
    const auto text = [this](const char* field) { return ds_kos->field(QLatin1String(field)).as_string().trimmed(); };
    const qint64 code = integer("SIFRA");
    if (code == 0) {
        // The code edit is locked for an existing contact; it is opened here because a disabled
        // control cannot take the focus or be corrected.
        db_sifra->setEnabled(true);
        show_error_and_focus(QString::fromUtf8("Vnesi šifro kontaktne osebe!"), db_sifra);
        return false;
    }
    if (integer("E_DOKUMENT") == 2 && text("EMAIL").isEmpty()) {
        show_error_and_focus(QStringLiteral("Vnesi E-mail kontaktne osebe!"), db_email);
        return false;
    }
    // Only a new contact is looked up, since an existing one would find itself. The search uses
    // partner and code together, so two partners may both have a contact with code 1.
    if (nov_vnos) {
        std::unique_ptr<db::Query> q;
        if (odpri_q_param(QStringLiteral("SELECT * FROM KONTAKTNA_OSEBA WHERE PARTNER = :PARTNER AND SIFRA = :SIFRA"),
                          q, {QStringLiteral("PARTNER"), QString::number(partner_code()), QStringLiteral("SIFRA"),
                              QString::number(code)}) &&
            !q->eof()) {
            show_error_and_focus(QString::fromUtf8("Šifra kontaktne osebe že obstaja!"), db_sifra);
            return false;
        }
    }
    if (text("IME").isEmpty() && text("PRIIMEK").isEmpty()) {
        show_error_and_focus(QStringLiteral("Vnesi ime ali priimek kontaktne osebe!"), db_ime);
        return false;
    }
    if (!dovoljeni_tipi.trimmed().isEmpty()) {
        const QString type = QString::number(integer("TIP_KONTAKTNE_OSEBE"));
        // Commas around both the list and the type make whole codes match: with "1,12" allowed,
        // type 2 is searched as ",2," and not found, although the digit occurs in 12. The list
        // must have no blanks around its commas for this to match.
        if (!(QLatin1Char(',') + dovoljeni_tipi + QLatin1Char(',')).contains(QLatin1Char(',') + type +
                                                                              QLatin1Char(','))) {
            show_error_and_focus(QStringLiteral("Dovoljeni so samo Tipi kont. osebe: ") + dovoljeni_tipi, db_tip);
            return false;
        }
    }
    for (const OptionalRow& r : further_types) {
        // Rows whose field the query lacks are passed over, and 0 means that no type was chosen,
        // so only real codes are looked up in the list.
        if (ds_kos->field_index(r.field) < 0) continue;
        const qint64 value = ds_kos->field(r.field).as_integer();
        if (value != 0 && !code_in_list(r.code_list, value)) {
            show_error_and_focus(QStringLiteral("Vnesi ") + r.caption, r.edit);
            return false;
        }
    }
    if (!is_valid_email_list(text("EMAIL"))) {
        show_error_and_focus(QString::fromUtf8("Napačno vnešen e-mail"), db_email);
        return false;
    }
    return true;
}

// The base class may refuse first. If preverjam is not set, the form closes unchecked with izhod
// 1; otherwise the entry is written, checked and confirmed by the user, and a failure at any step
// keeps the form open.
void Tform_kontaktne_osebe_vnos::FormCloseQuery(bool& CanClose) {
    Tvf_n_sifrant_vnos::FormCloseQuery(CanClose);
    if (!CanClose) return;
    if (!preverjam) {
        izhod = 1;
        return;
    }
    // Reset before the checks, so that after a failed one the next close is a plain exit unless a
    // check is asked for again.
    preverjam = false;
    if (!ds_kos || !write_values()) {
        if (ds_kos) show_error(ds_kos->last_error());
        CanClose = false;
        return;
    }
    // The question comes only after the checks pass. Answering no returns to the form with the
    // values already in the dataset, not yet posted.
    if (!check_entry() || !ask_confirmation(QStringLiteral("Ali je vnos pravilen?"))) {
        CanClose = false;
        return;
    }
    izhod = 0;
}

// Asks until the password has at least two characters or the dialog is cancelled. A dataset in
// Browse state is switched to editing first, while one already being edited or inserted is used as
// it is; false is also returned when the dataset refuses.
bool Tform_kontaktne_osebe_vnos::vnos_gesla() {
    if (!ds_kos) return false;
    paramdialog::TForm_ekran d(this, QStringLiteral("Vnos gesla za internet uporabnika"));
    d.dodaj_text(QString());
    QString password;
    d.add_password(QStringLiteral("Geslo"), password, QString());
    for (;;) {
        // The result 2 means cancel and leaves the GESLO field untouched. After a password that is
        // too short the same dialog is shown again.
        if (d.ShowModal() == 2) return false;
        if (password.size() >= 2) break;
        show_error(QStringLiteral("Geslo mora biti dolgo minimalno 2 znaka! "));
    }
    // Other programs of the suite read the unsalted digest: it stays as they expect it.
    if (ds_kos->state() == db::EditState::Browse && !ds_kos->edit()) return false;
    return ds_kos->set_value(QStringLiteral("GESLO"), md5_hex(password));
}

// Handles F1 in the postal edit only; elsewhere the key is left unchanged for others. A choice
// equal to the present text writes nothing.
void Tform_kontaktne_osebe_vnos::vc_keyF1(QObject* sender, quint16& key, Qt::KeyboardModifiers) {
    if (sender != db_posta || !ds_kos) return;
    key = 0;
    const QString chosen = choose_postal_code(db_posta->text(), 30);
    if (chosen != db_posta->text()) ds_kos->set_value(QStringLiteral("POSTA"), chosen);
}

// Returning true ends the handling of the double click, so the edit does not also select a word.
// Other events go on to the base class.
bool Tform_kontaktne_osebe_vnos::eventFilter(QObject* watched, QEvent* event) {
    if (watched == db_uporabnik && event->type() == QEvent::MouseButtonDblClick) {
        vnos_gesla();
        return true;
    }
    return Tvf_n_sifrant_vnos::eventFilter(watched, event);
}

}  // namespace zeter
