/*
 * Shows one saved view setting for entry or change and lets the user tick who may use it. The
 * edits and the grid check box work straight on the dataset given to set_data_source, while the
 * user list is read from the database in FormShow and ticked from the record's UPORABNIKI text.
 * The save button only raises the flag preverjam; FormCloseQuery sees it and lets
 * entries_confirmed decide whether the form may close. A confirmed save leaves izhod at 0, the
 * ticked names in slUporabniki and the code of a record to overwrite, or 0, in prepisana_sifra.
 */
#include "paramdialog/saved_sets/saved_set_entry_form.h"

#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/database_names.h"
#include "core/sql/executor.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/startup/company_databases.h"
#include "core/state/company_state.h"
#include "core/state/menu_rights.h"
#include "core/state/table_definitions.h"
#include "core/ui/messages.h"
#include "forms/binding/field_link.h"
#include "forms/controls/vdb_edit.h"
#include "paramdialog/saved_sets/user_list_text.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace zeter {

namespace {

// The table definitions name the program; the current company's program name serves only when
// there are no definitions.
QString default_program() {
    const TDatoteke* defs = table_definitions();
    return defs ? defs->ime_programa : current_company().ime_programa;
}

// Guards F4, F7 and F9, which act only when shift_state finds no modifier.
bool no_modifiers(Qt::KeyboardModifiers shift) { return shift_state(shift) == Qt::NoModifier; }

// The names of a stored user text: bracketed names, or a plain list split at commas.
QStringList users_of_text(const QString& text) {
    // The bracketed form is tried first, since a comma split would leave brackets in the names. In
    // the plain form "A, ,B" gives A and B: parts are trimmed and blank ones dropped.
    if (std::optional<QStringList> names = parse_user_list_text(text.trimmed())) return *names;
    QStringList names;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty()) names << part.trimmed();
    return names;
}

}  // namespace

// Either the general right or the marker *SNP in menuji_opombe is enough; the text is put in upper
// case first, so *snp counts too.
bool may_share_saved_sets() {
    const TPodatkiPodjetja& cc = current_company();
    return grants_all_users_rights(cc.menuji) || cc.menuji_opombe.toUpper().contains(QLatin1String("*SNP"));
}

TfNastavitvePregledovVnos::TfNastavitvePregledovVnos(QWidget* parent) : Tvf_n_prazna(parent) {
    setObjectName(QStringLiteral("fNastavitvePregledovVnos"));
    setWindowTitle(QStringLiteral("Vnos nastavitve pregleda"));
    const QString program = default_program();
    // Without a program name the tables become TQ_NASTAVITVE and TQ_NASTAVITVE_POS, while
    // ImePrograma stays empty.
    ImeTabele = (program.isEmpty() ? QStringLiteral("TQ") : program) + QStringLiteral("_NASTAVITVE");
    ImeTabelePos = ImeTabele + QStringLiteral("_POS");
    ImePrograma = program;

    db_sifra = new TVDBEdit(this);
    db_sifra->setObjectName(QStringLiteral("db_sifra"));
    db_sifra->setDataField(QStringLiteral("SIFRA"));
    db_sifra->setFormatMask(QStringLiteral("#,##0"));
    db_naziv = new TVDBEdit(this);
    db_naziv->setObjectName(QStringLiteral("db_naziv"));
    db_naziv->setDataField(QStringLiteral("NAZIV"));
    db_pregled = new TVDBEdit(this);
    db_pregled->setObjectName(QStringLiteral("db_pregled"));
    db_pregled->setDataField(QStringLiteral("PREGLED"));
    db_shranjevanje_grida = new QCheckBox(QStringLiteral("Shrani tudi nastavitve grida"), this);
    db_shranjevanje_grida->setObjectName(QStringLiteral("db_shranjevanje_grida"));
    grid_link_ = new FieldLink(this);
    grid_link_->set_field_name(QStringLiteral("SHRANJEVANJE_GRIDA"));
    connect(grid_link_, &FieldLink::data_changed, this, [this] {
        // setChecked would fire toggled, whose handler would write the value just read back into
        // the dataset. A stored value other than 1 shows as unticked.
        const QSignalBlocker block(db_shranjevanje_grida);
        db_shranjevanje_grida->setChecked(grid_link_->field().as_integer() == 1);
    });
    connect(db_shranjevanje_grida, &QCheckBox::toggled, this,
            [this](bool on) { if (grid_link_->dataset()) grid_link_->write_value(on ? 1 : 0); });
    cb_privzeti_filter = new QCheckBox(QStringLiteral("Privzeti filter za izbrane uporabnike"), this);
    cb_privzeti_filter->setObjectName(QStringLiteral("cb_privzeti_filter"));

    gbUporabniki = new QGroupBox(QStringLiteral("Nastavitev bo dostopna za naslednje uporabnike"), this);
    gbUporabniki->setObjectName(QStringLiteral("gbUporabniki"));
    clbUporabniki = new QListWidget(gbUporabniki);
    clbUporabniki->setObjectName(QStringLiteral("clbUporabniki"));
    btnIzberiVse = new QPushButton(QStringLiteral("Izberi vse"), gbUporabniki);
    btnIzberiVse->setObjectName(QStringLiteral("btnIzberiVse"));
    btnIzberiNic = new QPushButton(QString::fromUtf8("Briši vse"), gbUporabniki);
    btnIzberiNic->setObjectName(QStringLiteral("btnIzberiNic"));
    auto* users_buttons = new QHBoxLayout;
    users_buttons->addWidget(btnIzberiVse);
    users_buttons->addWidget(btnIzberiNic);
    users_buttons->addStretch();
    auto* users_layout = new QVBoxLayout(gbUporabniki);
    users_layout->addWidget(clbUporabniki);
    users_layout->addLayout(users_buttons);

    btnShrani = new QPushButton(QStringLiteral("Shrani"), this);
    btnShrani->setObjectName(QStringLiteral("btnShrani"));
    btnPrekini = new QPushButton(QStringLiteral("Prekini"), this);
    btnPrekini->setObjectName(QStringLiteral("btnPrekini"));
    // Enter in an edit could otherwise press one of these buttons, as QDialog does with
    // auto-default buttons.
    for (QPushButton* b : {btnIzberiVse, btnIzberiNic, btnShrani, btnPrekini}) b->setAutoDefault(false);
    connect(btnIzberiVse, &QPushButton::clicked, this, [this] { btnIzberiVseClick(); });
    connect(btnIzberiNic, &QPushButton::clicked, this, [this] { btnIzberiNicClick(); });
    connect(btnShrani, &QPushButton::clicked, this, [this] { btnShraniClick(); });
    connect(btnPrekini, &QPushButton::clicked, this, [this] { btnPrekiniClick(); });

    auto* fields = new QFormLayout;
    fields->addRow(QString::fromUtf8("Šifra"), db_sifra);
    fields->addRow(QStringLiteral("Naziv"), db_naziv);
    fields->addRow(QStringLiteral("Pregled"), db_pregled);
    fields->addRow(QString(), db_shranjevanje_grida);
    fields->addRow(QString(), cb_privzeti_filter);
    auto* footer = new QHBoxLayout;
    footer->addStretch();
    footer->addWidget(btnShrani);
    footer->addWidget(btnPrekini);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(gbUporabniki, 1);
    layout->addLayout(footer);
    resize(460, 420);

    vc_key->bind(vk::F4, this, &TfNastavitvePregledovVnos::vc_keyF4);
    vc_key->bind(vk::F7, this, &TfNastavitvePregledovVnos::vc_keyF7);
    vc_key->bind(vk::F9, this, &TfNastavitvePregledovVnos::vc_keyF9);
    vc_key->bind(vk::Escape, this, &TfNastavitvePregledovVnos::vc_keyEscape);
}

TfNastavitvePregledovVnos::~TfNastavitvePregledovVnos() = default;

// Call this before FormShow, which reads the ticked users from mtN. Without a dataset no user is
// ticked there and entries_confirmed refuses every save.
void TfNastavitvePregledovVnos::set_data_source(memdata::MemDataset* dataset) {
    mtN = dataset;
    for (TVDBEdit* e : {db_sifra, db_naziv, db_pregled}) e->setDataSource(dataset);
    grid_link_->set_dataset(dataset);
}

void TfNastavitvePregledovVnos::FormShow() {
    Tvf_n_prazna::FormShow();
    // Stands for leaving without a save until FormCloseQuery has accepted the entries.
    izhod = 1;
    napolni_uporabnike();
    // The enabled state of gbUporabniki is tested again later: F4, F7 and the overwrite question
    // depend on it. The ticks of a disabled list still count when saving.
    const bool share = may_share_saved_sets();
    gbUporabniki->setEnabled(share);
    clbUporabniki->setEnabled(share);
    db_naziv->setEnabled(true);
    cb_privzeti_filter->hide();
    db_naziv->setFocus(Qt::OtherFocusReason);
}

// Adds one unticked item per row, so the query must return a NAZIV column; params alternates names
// and values. A non-empty private_connection gets a connection of its own, opened for this one
// query and closed again.
void TfNastavitvePregledovVnos::list_users(const QString& sql, const QStringList& params,
                                           const QString& private_connection) {
    std::unique_ptr<db::Connection> connection;
    QString connection_name;
    if (!private_connection.isEmpty()) {
        // The companies database; one that cannot be opened leaves the list empty.
        connection = std::make_unique<db::Connection>(private_connection);
        try {
            CompanyDatabaseRequest r;
            r.company = 0;
            r.file_name = database_file_name(QStringLiteral("firme.fdb"), 0, 0);
            open_company_database(*connection, r);
            connection->open();
        } catch (const db::DbException&) {
            return;
        }
        connection_name = private_connection;
    }
    std::unique_ptr<db::Query> q;
    if (odpri_q_param(sql, q, params, connection_name))
        for (q->first(); !q->eof(); q->next()) {
            auto* item = new QListWidgetItem(q->field("NAZIV").as_string().trimmed(), clbUporabniki);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Qt draws the check box of an item only once it has a check state.
            item->setCheckState(Qt::Unchecked);
        }
    // The query has to go first, because it was opened on the connection that is closed below.
    q.reset();
    if (connection) {
        // The names are already in the list, so a failed close costs the user nothing and is
        // ignored.
        try {
            connection->close();
        } catch (const db::DbException&) {
        }
    }
}

// Picks the table by two company settings, skupna_gesla_v3 winning when both are on. For company 7
// the V3 table gives the users of companies 0 and 7, the second table those of 7 alone, and the
// last one is not narrowed by company. Clearing first keeps names from doubling when the form is
// shown again.
void TfNastavitvePregledovVnos::napolni_uporabnike() {
    clbUporabniki->clear();
    const TPodatkiPodjetja& cc = current_company();
    const QString company = QString::number(cc.izbrano_podjetje);
    if (cc.skupna_gesla_v3) {
        list_users(QStringLiteral("SELECT DISTINCT NAZIV FROM UPORABNIK_PRAVICE_V3 WHERE IME_PROGRAMA = :PROGRAM"
                                  " AND FIRMA IN (0, :FIRMA) ORDER BY NAZIV"),
                   {QStringLiteral("PROGRAM"), ImePrograma, QStringLiteral("FIRMA"), company},
                   QStringLiteral("DB2_SNP_V3"));
    } else if (cc.skupna_gesla_uporabnikov) {
        list_users(QStringLiteral("SELECT DISTINCT NAZIV FROM UPORABNIK_PRAVICE WHERE IME_PROGRAMA = :PROGRAM"
                                  " AND FIRMA = :FIRMA ORDER BY NAZIV"),
                   {QStringLiteral("PROGRAM"), ImePrograma, QStringLiteral("FIRMA"), company},
                   QStringLiteral("DB2_SNP_V2"));
    } else {
        list_users(QStringLiteral("SELECT DISTINCT NAZIV FROM UPORABNIK WHERE IME_PROGRAMA = :PROGRAM ORDER BY NAZIV"),
                   {QStringLiteral("PROGRAM"), ImePrograma}, {});
    }
    slUporabniki = mtN ? users_of_text(mtN->field("UPORABNIKI").as_string()) : QStringList();
    slUporabniki.sort();
    for (int i = 0; i < clbUporabniki->count(); ++i) {
        QListWidgetItem* item = clbUporabniki->item(i);
        // The comparison respects case, so a name stored in other letters stays unticked.
        if (slUporabniki.contains(item->text())) item->setCheckState(Qt::Checked);
    }
}

// The ticks alone decide: the names loaded from the record are thrown away and the list is built
// anew.
void TfNastavitvePregledovVnos::shrani_uporabnike() {
    slUporabniki.clear();
    for (int i = 0; i < clbUporabniki->count(); ++i)
        if (clbUporabniki->item(i)->checkState() == Qt::Checked) slUporabniki << clbUporabniki->item(i)->text();
    slUporabniki.sort();
}

void TfNastavitvePregledovVnos::btnIzberiVseClick() {
    for (int i = 0; i < clbUporabniki->count(); ++i) clbUporabniki->item(i)->setCheckState(Qt::Checked);
}

void TfNastavitvePregledovVnos::btnIzberiNicClick() {
    for (int i = 0; i < clbUporabniki->count(); ++i) clbUporabniki->item(i)->setCheckState(Qt::Unchecked);
}

void TfNastavitvePregledovVnos::btnShraniClick() {
    // F9 gets here with the focus still in an edit; moving it makes that edit lose the focus
    // before the entries are checked.
    btnShrani->setFocus(Qt::OtherFocusReason);
    // Must be set before the form closes, as FormCloseQuery reads it to choose between checking
    // the entries and asking about leaving.
    preverjam = true;
    done(QDialog::Accepted);
}

void TfNastavitvePregledovVnos::btnPrekiniClick() {
    // With the flag down, FormCloseQuery asks about closing without saving and checks no entries.
    preverjam = false;
    done(QDialog::Rejected);
}

// Stops at the first failure, and a false result keeps the form open. The final question comes
// last, so it is asked only for complete entries.
bool TfNastavitvePregledovVnos::entries_confirmed() {
    // The checks below read the dataset, so text still waiting in an edit has to reach it first.
    for (TVDBEdit* e : {db_sifra, db_naziv, db_pregled}) e->link().update_record();
    if (!mtN) return false;
    // Only a new record needs its code checked: 0 is refused, 1 passes.
    if (nov_vnos && mtN->field("SIFRA").as_integer() < 1) {
        show_error_and_focus(QString::fromUtf8("Vnesi šifro!"), db_sifra);
        return false;
    }
    const QString naziv = mtN->field("NAZIV").as_string().trimmed();
    if (naziv.isEmpty()) {
        show_error_and_focus(QStringLiteral("Vnesi naziv nastavitve!"), db_naziv);
        return false;
    }
    const QString pregled = mtN->field("PREGLED").as_string().trimmed();
    if (pregled.isEmpty()) {
        show_error_and_focus(QStringLiteral("Vnesi naziv pregleda!"), db_pregled);
        return false;
    }
    // Cleared on each attempt, so an overwrite agreed to earlier does not carry over when the user
    // comes back with another name.
    prepisana_sifra = 0;
    // A table name cannot be a query parameter and is joined into the SQL text, hence the test of
    // its form. Changing an existing record skips this search, which would otherwise find the
    // record itself.
    if (nov_vnos && is_sql_table_name(ImeTabele)) {
        std::unique_ptr<db::Query> q;
        // Both sides are compared in upper case, so "Daily" and "DAILY" under the same PREGLED are
        // the same setting.
        if (odpri_q_param(QStringLiteral("SELECT SIFRA FROM ") + ImeTabele +
                              QStringLiteral(" WHERE (UPPER(PREGLED) = :PREGLED) AND (UPPER(NAZIV) = :NAZIV)"),
                          q, {QStringLiteral("PREGLED"), pregled.toUpper(), QStringLiteral("NAZIV"), naziv.toUpper()},
                          ImeBaze) &&
            !q->is_empty()) {
            const QString exists = QString::fromUtf8("Nastavitev s tem nazivom že obstaja!");
            // A user who may not share settings cannot overwrite one either and has to choose
            // another name.
            if (!gbUporabniki->isEnabled()) {
                show_error_and_focus(exists, db_naziv);
                return false;
            }
            if (!ask_confirmation(exists + QStringLiteral("\r\nAli prepišem obstoječi zapis?"), {}, true)) return false;
            prepisana_sifra = int(q->field("SIFRA").as_integer());
        }
    }
    shrani_uporabnike();
    // This holds for a disabled list too, where only the ticks taken from the record can satisfy
    // it.
    if (slUporabniki.isEmpty()) {
        show_error_and_focus(QStringLiteral("Vnesi najmanj enega uporabnika!"), clbUporabniki);
        return false;
    }
    if (!ask_confirmation(QStringLiteral("Ali je vnos pravilen?"), {}, true)) return false;
    return true;
}

void TfNastavitvePregledovVnos::FormCloseQuery(bool& CanClose) {
    Tvf_n_prazna::FormCloseQuery(CanClose);
    if (preverjam) {
        // Lowered before the checks, so that after a refused save the window's own close button
        // leads to the question below and not to another save.
        preverjam = false;
        CanClose = entries_confirmed();
        // Only this path reports a save; every other way out keeps the 1 set in FormShow.
        if (CanClose) izhod = 0;
        return;
    }
    CanClose = ask_confirmation(QString::fromUtf8("Ali želite zaprti okno brez shranitve?"), {}, true);
}

// The key is set to 0 only when it is used; with a modifier or a disabled list it stays as it
// came.
void TfNastavitvePregledovVnos::vc_keyF4(QObject*, quint16& key, Qt::KeyboardModifiers shift) {
    if (!no_modifiers(shift) || !btnIzberiVse->isEnabled() || !gbUporabniki->isEnabled()) return;
    key = 0;
    btnIzberiVse->click();
}

void TfNastavitvePregledovVnos::vc_keyF7(QObject*, quint16& key, Qt::KeyboardModifiers shift) {
    if (!no_modifiers(shift) || !btnIzberiNic->isEnabled() || !gbUporabniki->isEnabled()) return;
    key = 0;
    btnIzberiNic->click();
}

void TfNastavitvePregledovVnos::vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers shift) {
    if (!no_modifiers(shift)) return;
    key = 0;
    // click() takes the same path as the mouse and does nothing while the button is disabled.
    btnShrani->click();
}

// Modifiers do not matter here, and the question in FormCloseQuery still guards against losing
// entries.
void TfNastavitvePregledovVnos::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    btnPrekini->click();
}

}  // namespace zeter
