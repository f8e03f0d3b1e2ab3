/*
 * Lets the user maintain the saved filters of one code list in two modal forms over the table
 * FILTRI_NA_SIFRANTIH. The list form shows the rows that concern this workstation and user,
 * deletes them, and keeps the list's two switches as rows with an empty field. The entry form adds
 * or changes one row and saves it only from its close query, once its checks pass. After the entry
 * form or a deletion the list is read again. The registry is left alone until konecClick, which
 * loads the saved rows into it.
 */
#include "codelists/filters/v_filtri_na_sifrantih.h"

#include "codelists/filters/code_list_filters.h"
#include "codelists/search/advanced_search.h"
#include "core/db/connection_manager.h"
#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/sql/activity_log.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/sql/secret_masking.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/ui/messages.h"
#include "core/text/wall_clock.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/keys/vc_key.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace zeter {

namespace {

// Position i is the type of item i in the combo tip_filtra, so the two must keep the same order:
// item 3, the real-number filter, is 'R'.
const QString kTip = QStringLiteral("CDIRBT");

// Binds :W and :U, which base_params supplies. Each owner column must be empty or ours, so a row
// of another workstation stays hidden even when its user matches.
QString owner_condition() {
    return QStringLiteral(" AND ((LASTNIK_POSTAJA = '') OR (LASTNIK_POSTAJA = :W)) "
                          " AND ((LASTNIK_UPORABNIK = '') OR (LASTNIK_UPORABNIK = :U)) ");
}

// Names and values alternate, as odpri_q_param takes them. posebne_nastavitve relies on the same
// order when it turns the list into bound pairs.
QStringList base_params(const QString& list) {
    return {QStringLiteral("S"), list, QStringLiteral("P"), filter_program(), QStringLiteral("W"), filter_station(),
            QStringLiteral("U"), filter_user()};
}

// Inserts a row of FILTRI_NA_SIFRANTIH, its SIFRA computed in the statement; a key
// conflict with a row saved at the same moment is retried. The SIFRA, -1 on failure.
int insert_filter_row(SqlParams params) {
    // The names go into the SQL text and only the values are bound, so callers must pass fixed
    // column names. SIFRA is computed by the statement and must not be among the params.
    QStringList names{QStringLiteral("SIFRA")}, values{QStringLiteral("(SELECT COALESCE(MAX(SIFRA), 0) + 1 FROM FILTRI_NA_SIFRANTIH)")};
    for (const SqlParam& p : params) {
        names << p.name;
        values << ":" + p.name;
    }
    const QString sql = "INSERT INTO FILTRI_NA_SIFRANTIH (" + names.join(", ") + ") VALUES (" + values.join(", ") +
                        ") RETURNING SIFRA";
    for (int attempt = 0; attempt < 5; ++attempt) {
        SqlResult r;
        const bool last = attempt == 4;
        if (execute_sql_params(sql, params, {}, false, 0, &r) && !r.returned.empty()) return r.returned[0].toInt();
        // Only a key conflict is worth another attempt, because the next run computes MAX(SIFRA) +
        // 1 again. Any other error, or a conflict on the fifth attempt, is shown and ends the
        // insert.
        if (!r.error.contains(QLatin1String("PRIMARY or UNIQUE KEY"), Qt::CaseInsensitive) || last) {
            show_error("Ne morem shraniti filtra.\r\n" + r.error);
            return -1;
        }
    }
    return -1;
}

// Appended both to the switch rows and to the rows of the entry form, so a row tells who last
// saved it, when and at which workstation.
SqlParams change_params() {
    return {{QStringLiteral("SPR_UPORABNIK"), filter_user()},
            {QStringLiteral("SPR_ID_UPORABNIK"), current_company().user_id},
            {QStringLiteral("SPR_KDAJ"), QDateTime::currentDateTime()},
            {QStringLiteral("SPR_POSTAJA"), filter_station()}};
}

// 'B' and 'T' never come from here, since no data type implies them; the user has to pick them by
// hand. A time column counts as a date, and types not listed fall back to text.
QChar filter_type_of(db::FieldType t) {
    switch (t) {
    case db::FieldType::Integer: return u'I';
    case db::FieldType::Float:
    case db::FieldType::Double:
    case db::FieldType::Numeric: return u'R';
    case db::FieldType::Date:
    case db::FieldType::Time:
    case db::FieldType::Timestamp: return u'D';
    default: return u'C';
    }
}

// Takes day.month.year with a four-digit year: 1.2.2024 is 1 February 2024. The pattern lets
// 31.2.2024 through and QDate then rejects it. Empty or wrong text gives an invalid QVariant,
// which FormCloseQuery tests for and which zapisi passes on for a date left empty.
QVariant date_param(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch()) return {};
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    return d.isValid() ? QVariant(wall_clock(d)) : QVariant();
}

}  // namespace

void edit_code_list_filters(const QString& ime_sifranta) {
    if (!table_exists(QString::fromLatin1(kFiltriTable))) {
        show_info(QStringLiteral("V bazi ni tabele FILTRI_NA_SIFRANTIH, zato filtrov šifrantov ni mogoče shranjevati."));
        return;
    }
    Tform_filtri_na_sifrantih form;
    // Must be set before exec, because FormShow reads the rows by this name.
    form.ime_sifranta = ime_sifranta;
    form.exec();
}

// ---------------------------------------------------------------------------------
// The list

Tform_filtri_na_sifrantih::Tform_filtri_na_sifrantih(QWidget* parent) : Tvf_prazna(parent) {
    setObjectName(QStringLiteral("form_filtri_na_sifrantih"));
    setWindowTitle(QString::fromUtf8("Filtri na šifrantih"));
    resize(1000, 500);
    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // The buttons never take the focus, so it stays in the grid and the arrow keys go on
        // working there after a click.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    filter_ob_vstopu = button("filter_ob_vstopu", QStringLiteral("Nastavitev fitriranja ob vstopu v šifrant"));
    filter_na_query = button("filter_na_query", QStringLiteral("Nastavitev fitriranja pri iskanju // "));
    popravi = button("popravi", QStringLiteral("ENTER popravi"));
    brisi = button("brisi", QString::fromUtf8("F7 briši"));
    konec = button("konec", QStringLiteral("ESC  konec"));
    nov_vnos = button("nov_vnos", QStringLiteral("F2 Nov vnos"));
    brisi_vse = button("brisi_vse", QString::fromUtf8("Briši vse"));
    grid_dat = new QTableView(this);
    grid_dat->setObjectName(QStringLiteral("grid_dat"));
    grid_dat->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_dat->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_dat->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_dat->setStyleSheet(QStringLiteral("QTableView { selection-background-color: navy; selection-color: white; }"));
    // The model starts without a dataset; osvezi attaches one when the form is shown.
    model_ = new DatasetTableModel(nullptr, this);
    model_->set_read_only(true);
    grid_dat->setModel(model_);
    // popraviClick and brisiClick work on the query's current row, so the query has to follow the
    // row selected in the grid.
    model_->follow_selection(grid_dat->selectionModel());
    auto* top = new QHBoxLayout;
    top->addWidget(filter_ob_vstopu);
    top->addWidget(filter_na_query);
    top->addStretch(1);
    auto* bottom = new QHBoxLayout;
    for (QPushButton* b : {konec, brisi, brisi_vse}) bottom->addWidget(b);
    bottom->addStretch(1);
    for (QPushButton* b : {nov_vnos, popravi}) bottom->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid_dat, 1);
    layout->addLayout(bottom);

    connect(filter_ob_vstopu, &QPushButton::clicked, this, [this] { posebne_nastavitve(0); });
    connect(filter_na_query, &QPushButton::clicked, this, [this] { posebne_nastavitve(1); });
    connect(popravi, &QPushButton::clicked, this, &Tform_filtri_na_sifrantih::popraviClick);
    connect(brisi, &QPushButton::clicked, this, &Tform_filtri_na_sifrantih::brisiClick);
    connect(brisi_vse, &QPushButton::clicked, this, &Tform_filtri_na_sifrantih::brisi_vseClick);
    connect(konec, &QPushButton::clicked, this, &Tform_filtri_na_sifrantih::konecClick);
    connect(nov_vnos, &QPushButton::clicked, this, &Tform_filtri_na_sifrantih::nov_vnosClick);
    connect(grid_dat, &QTableView::doubleClicked, this, [this] { popravi->click(); });
    // The keys go through the buttons' click(), as the double click does, so each action has a
    // single path and a disabled button also stops its key.
    auto click = [](QPushButton* b) {
        return [b](QObject*, quint16& key, Qt::KeyboardModifiers) {
            key = 0;
            b->click();
        };
    };
    vc_key->SetKeyEvent(vk::Escape, click(konec));
    vc_key->SetKeyEvent(vk::F2, click(nov_vnos));
    vc_key->SetKeyEvent(vk::F7, click(brisi));
    vc_key->SetKeyEvent(vk::Return, click(popravi));
}

Tform_filtri_na_sifrantih::~Tform_filtri_na_sifrantih() {
    // The member fdat_ is destroyed before the base class deletes the child model, so the model
    // must let go of the query first.
    if (model_) model_->set_dataset(nullptr);
}

// Reads the rows anew and goes back to the row that was current. It is remembered by its SIFRA
// because positions shift after an insert or a delete. When the query fails the result is false
// and the grid is left without a dataset.
bool Tform_filtri_na_sifrantih::osvezi() {
    const int keep = fdat_ && fdat_->active() && fdat_->current_row() ? static_cast<int>(fdat_->field("SIFRA").as_integer()) : -1;
    std::unique_ptr<db::Query> q;
    // The test on IME_POLJA keeps the switch rows of posebne_nastavitve out of the grid.
    const bool ok = odpri_q_param("SELECT * FROM FILTRI_NA_SIFRANTIH WHERE IME_SIFRANTA = :S AND IME_PROGRAMA = :P "
                                  "AND IME_POLJA <> '' " + owner_condition() + " ORDER BY SIFRA",
                                  q, base_params(ime_sifranta));
    // The model has to leave the old query before the move below destroys it.
    model_->set_dataset(nullptr);
    fdat_ = std::move(q);
    if (!ok) return false;
    model_->set_dataset(fdat_.get());
    std::vector<TableColumn> columns;
    for (const char* c : {"SIFRA", "NAZIV", "IME_SIFRANTA", "IME_POLJA", "TIP_FILTRA", "LASTNIK_UPORABNIK",
                          "LASTNIK_POSTAJA", "IME_PROGRAMA", "LASTNIK_ID_UPORABNIK", "SPR_UPORABNIK",
                          "SPR_ID_UPORABNIK", "SPR_KDAJ", "SPR_POSTAJA", "OPIS_OD", "OPIS_DO", "PRIVZETO_INT_OD",
                          "PRIVZETO_INT_DO", "PRIVZETO_REAL_OD", "PRIVZETO_REAL_DO", "PRIVZETO_DATUM_OD",
                          "PRIVZETO_DATUM_DO", "PRIVZETO_STR_OD", "PRIVZETO_STR_DO", "PRIVZETO_TUDI_NIC_OD",
                          "PRIVZETO_TUDI_NIC_DO"}) {
        // A table that lacks one of these columns still gets a grid with the others.
        if (fdat_->field_index(QLatin1String(c)) < 0) continue;
        TableColumn col = TableColumn::value(QLatin1String(c));
        col.hidden = QLatin1String(c) == QLatin1String("IME_PROGRAMA");
        columns.push_back(col);
    }
    model_->set_columns(std::move(columns));
    // Back on the row, else the last one.
    fdat_->last();
    // If SIFRA 7 was deleted from 3, 7 and 9, no row matches, the walk runs past the end and the
    // step after it returns to 9. With nothing to keep, the cursor stays on the last row.
    if (keep >= 0)
        for (fdat_->first(); !fdat_->eof(); fdat_->next())
            if (fdat_->field("SIFRA").as_integer() == keep) break;
    if (fdat_->eof()) fdat_->last();
    model_->reload();
    // The cursor was moved in the query, so the grid must be told which row that is. An empty
    // result has no row to select.
    if (!fdat_->is_empty())
        grid_dat->selectionModel()->setCurrentIndex(model_->index(fdat_->position(), 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

void Tform_filtri_na_sifrantih::FormShow() {
    Tvf_prazna::FormShow();
    // The rows are read here and not in the constructor, which runs before ime_sifranta is set.
    osvezi();
    grid_dat->setFocus();
}

void Tform_filtri_na_sifrantih::nov_vnosClick() {
    Tform_filtri_na_sifrantih_vnos f(this);
    f.parent_forma = this;
    f.nov_vnos = true;
    // The name must be in place before preberi_polja, which reads the columns of that table. The
    // null pointer passed there means that there is no saved row to copy.
    f.ime_sifranta = ime_sifranta;
    f.preberi_polja(nullptr);
    f.exec();
    osvezi();
}

void Tform_filtri_na_sifrantih::popraviClick() {
    // fdat_ can be null, as no query may be held after a failed read.
    if (!fdat_ || fdat_->is_empty() || !fdat_->current_row()) return;
    Tform_filtri_na_sifrantih_vnos f(this);
    f.parent_forma = this;
    f.nov_vnos = false;
    f.ime_sifranta = ime_sifranta;
    // The row's values and its SIFRA are copied into the form here, so the form does not need the
    // query while it is open and osvezi may replace it afterwards.
    f.preberi_polja(fdat_.get());
    f.exec();
    osvezi();
}

// The two lists run in parallel: polja[i] is the field named in the log for sifre[i], so they must
// have the same length. One failure undoes the deletes already made in the same call.
bool Tform_filtri_na_sifrantih::delete_rows(const std::vector<int>& sifre, const QStringList& polja) {
    // The log rows and the deletes are one unit, on the connection they run on.
    db::Connection* connection = db::find_connection(default_connection_name());
    if (QString why; !start_unit_transaction(connection, &why)) {
        show_error(why);
        return false;
    }
    for (std::size_t i = 0; i < sifre.size(); ++i) {
        QString error;
        // An empty statement means there is nothing to log, and the delete goes ahead. When the
        // log row cannot be written, error is filled and the delete is skipped, so no row
        // disappears without its log entry.
        const QString log = log_activity_statement(current_company().izbran_menu, QStringLiteral("003"), ime_sifranta,
                                                   "Brisanje filtra " + polja[static_cast<int>(i)], QString());
        if (!log.isEmpty()) execute_sql_ex(log, true, {}, false, 0, &error);
        if (error.isEmpty() &&
            !execute_sql_params(QStringLiteral("DELETE FROM FILTRI_NA_SIFRANTIH WHERE SIFRA = :S"),
                                {{QStringLiteral("S"), sifre[i]}}))
            error = QStringLiteral("brisanje");
        if (!error.isEmpty()) {
            rollback_transaction(connection);
            return false;
        }
    }
    return commit_transaction(connection);
}

void Tform_filtri_na_sifrantih::brisiClick() {
    if (!fdat_ || fdat_->is_empty() || !fdat_->current_row()) return;
    if (!ask_confirmation(QStringLiteral("Ali res pobrišem zapis ??? "))) return;
    delete_rows({static_cast<int>(fdat_->field("SIFRA").as_integer())},
                {fdat_->field("IME_POLJA").as_string().trimmed()});
    // Read again even when the deletion was rolled back, so the grid shows what the table really
    // holds.
    osvezi();
}

void Tform_filtri_na_sifrantih::brisi_vseClick() {
    if (!fdat_ || fdat_->is_empty()) return;
    if (!ask_confirmation(QStringLiteral("Ali res pobrišem vse zapise ??? "))) return;
    std::vector<int> sifre;
    QStringList polja;
    // Only rows in the grid are gathered, so those of other workstations and users stay, while
    // rows meant for everybody go too. The keys are collected first, which lets the delete walk
    // its own list and not the open query.
    for (fdat_->first(); !fdat_->eof(); fdat_->next()) {
        sifre.push_back(static_cast<int>(fdat_->field("SIFRA").as_integer()));
        polja << fdat_->field("IME_POLJA").as_string().trimmed();
    }
    delete_rows(sifre, polja);
    osvezi();
}

void Tform_filtri_na_sifrantih::konecClick() {
    // The result is not needed for closing: when the load fails, the form still ends and the
    // registry keeps the entries it had.
    load_code_list_filters(ime_sifranta);
    reject();
}

// With tip 0 it edits the switch for filtering on entry to the list, otherwise the one for the //
// search. A switch is on for an owner when a row with an empty field carries its name. Nothing is
// stored for off; the row is simply absent.
void Tform_filtri_na_sifrantih::posebne_nastavitve(int tip) {
    const QString sw = tip == 0 ? QStringLiteral("FILTER_OB_VSTOPU") : QStringLiteral("FILTER_NA_QUERY");
    // The same condition selects the rows for the dialog and later deletes them, so what gets
    // replaced is what the dialog was about. Rows of other workstations and users do not match,
    // and the <> '' tests keep an empty station or user name from passing as an owner.
    const QString where = "WHERE IME_SIFRANTA = :S AND IME_PROGRAMA = :P AND IME_POLJA = '' "
                          " AND IME_SIFRANTA_NA_POLJU = :N AND ((LASTNIK_POSTAJA <> '' AND LASTNIK_POSTAJA = :W) "
                          " OR (LASTNIK_UPORABNIK <> '' AND LASTNIK_UPORABNIK = :U) "
                          " OR ((LASTNIK_UPORABNIK = '') AND (LASTNIK_POSTAJA = ''))) ";
    QStringList params = base_params(ime_sifranta);
    params << QStringLiteral("N") << sw;
    std::unique_ptr<db::Query> q;
    if (!odpri_q_param("SELECT * FROM FILTRI_NA_SIFRANTIH " + where, q, params)) return;
    bool vsi = false, postaja = false, uporabnik = false;
    for (; !q->eof(); q->next()) {
        // The user is tested first, so a row that names both a user and a workstation counts as
        // the user's. A row with neither is the one for everybody.
        if (!q->field("LASTNIK_UPORABNIK").as_string().trimmed().isEmpty())
            uporabnik = true;
        else if (!q->field("LASTNIK_POSTAJA").as_string().trimmed().isEmpty())
            postaja = true;
        else
            vsi = true;
    }
    // Closed now, so that no query stays open while the user has the dialog before him.
    q.reset();
    std::unique_ptr<TForm_ekran> f = create_param_dialog(QString::fromUtf8("Šifrant ") + ime_sifranta);
    if (!f) return;
    const QString st = filter_station(), us = filter_user();
    // These receive the ticks from the dialog; the flags read from the table above are only the
    // starting state of the boxes.
    bool v = false, p = false, u = false;
    if (tip == 0) {
        f->dodaj_text(QStringLiteral("Ob vstop v šifrant se filtrira samo, če je filter nastavljen"));
        f->add_checkbox(QString::fromUtf8("Že ob vstopu v šifrant filtriram (za vse postaje in uporabnike) "), v, vsi);
        f->add_checkbox(QString::fromUtf8("Že ob vstopu v šifrant filtriram (za postajo ") + st + " ) ", p, postaja);
        f->add_checkbox(QString::fromUtf8("Že ob vstopu v šifrant filtriram (za uporabnika ") + us + " ) ", u, uporabnik);
    } else {
        f->dodaj_text(QStringLiteral("Filtriram tudi, če je izbira //"));
        f->add_checkbox(QStringLiteral("Filtriram tudi, če je izbira // (za vse postaje in uporabnike) "), v, vsi);
        f->add_checkbox("Filtriram tudi, če je izbira // (za postajo " + st + " ) ", p, postaja);
        f->add_checkbox("Filtriram tudi, če je izbira // (za uporabnika " + us + " ) ", u, uporabnik);
    }
    if (f->ShowModal() == kModalCancel) return;
    SqlParams del;
    // Names and values alternate in params, so its ten strings become five bound pairs.
    for (int i = 0; i + 1 < params.size(); i += 2) del.push_back({params[i], params[i + 1]});
    // The old settings go only with the new ones in place.
    db::Connection* connection = db::find_connection(default_connection_name());
    if (QString why; !start_unit_transaction(connection, &why)) {
        show_error(why);
        return;
    }
    bool ok = execute_sql_params("DELETE FROM FILTRI_NA_SIFRANTIH " + where, del);
    // One candidate row for each box, and only the user's row carries a user id. With just p
    // ticked, the old rows go and a single row owned by this workstation comes back. With no box
    // ticked, only the delete is left.
    const struct {
        bool on;
        QString station, user;
        int user_id;
    } rows[] = {{v, QString(), QString(), 0},
                {p, st, QString(), 0},
                {u, QString(), us, current_company().user_id}};
    for (const auto& r : rows) {
        if (!ok || !r.on) continue;
        // The empty IME_POLJA and TIP_FILTRA mark the row as a switch for the loader, which then
        // reads the switch's name from IME_SIFRANTA_NA_POLJU.
        SqlParams ins = {{QStringLiteral("NAZIV"), sw},
                         {QStringLiteral("IME_SIFRANTA"), ime_sifranta},
                         {QStringLiteral("IME_PROGRAMA"), filter_program()},
                         {QStringLiteral("IME_SIFRANTA_NA_POLJU"), sw},
                         {QStringLiteral("IME_POLJA"), QString()},
                         {QStringLiteral("TIP_FILTRA"), QString()},
                         {QStringLiteral("LASTNIK_POSTAJA"), r.station},
                         {QStringLiteral("LASTNIK_UPORABNIK"), r.user},
                         {QStringLiteral("LASTNIK_ID_UPORABNIK"), r.user_id}};
        for (const SqlParam& c : change_params()) ins.push_back(c);
        // A negative result makes ok false, which skips the remaining rows and leads to the
        // rollback, so the old settings stay in force.
        ok = insert_filter_row(ins) >= 0;
    }
    if (!ok) {
        rollback_transaction(connection);
        return;
    }
    commit_transaction(connection);
}

// ---------------------------------------------------------------------------------
// The entry form

Tform_filtri_na_sifrantih_vnos::Tform_filtri_na_sifrantih_vnos(QWidget* parent) : Tvf_prazna(parent) {
    setObjectName(QStringLiteral("form_filtri_na_sifrantih_vnos"));
    setWindowTitle(QStringLiteral("Vnos nastavitve filtriranja"));
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto* p1 = new QWidget(PageControl);
    auto* f1 = new QFormLayout(p1);
    // A max of 0 leaves Qt's own default length in place.
    auto edit = [](QWidget* parent, const char* name, int max) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QLatin1String(name));
        if (max > 0) e->setMaxLength(max);
        return e;
    };
    auto combo = [](QWidget* parent, const char* name) {
        auto* c = new QComboBox(parent);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    db_sifra = edit(p1, "db_sifra", 0);
    // The key is not typed: insert_filter_row computes it for a new row, and an edit keeps the one
    // it has.
    db_sifra->setEnabled(false);
    db_naziv = edit(p1, "db_naziv", 60);
    db_polje = combo(p1, "db_polje");
    uposteva = combo(p1, "uposteva");
    tip_filtra = combo(p1, "tip_filtra");
    tip_filtra->addItems({QStringLiteral("Tekstovni filter (niz znakov)"), QStringLiteral("Datumski  filter"),
                          QString::fromUtf8("Celoštevilčni filter"), QString::fromUtf8("Realno številčni filter"),
                          QStringLiteral("Binarni filter"), QStringLiteral("Text filter - vnos v spodnje polje")});
    db_opis_od = edit(p1, "db_opis_od", 40);
    db_sifrant = combo(p1, "db_sifrant");
    db_text_filter = new QPlainTextEdit(p1);
    db_text_filter->setObjectName(QStringLiteral("db_text_filter"));
    f1->addRow(QString::fromUtf8("Šifra "), db_sifra);
    f1->addRow(QStringLiteral("Naziv oz. opis "), db_naziv);
    f1->addRow(QStringLiteral("Polje, ki ga filtriram"), db_polje);
    f1->addRow(QString::fromUtf8("Nastavitev se upošteva "), uposteva);
    f1->addRow(QStringLiteral("Tip filtra "), tip_filtra);
    f1->addRow(QStringLiteral("Opis podatka"), db_opis_od);
    f1->addRow(QString::fromUtf8("Šifrant na zgornjem polju"), db_sifrant);
    f1->addRow(QStringLiteral("Text filter "), db_text_filter);
    f1->addRow(new QLabel(QStringLiteral("V primeru text filtra je polje \nzgoraj samo informativno\nvendar je vnos obvezen"), p1));
    PageControl->addTab(p1, QStringLiteral("Osnovni podatki"));

    auto* p2 = new QWidget(PageControl);
    auto* f2 = new QFormLayout(p2);
    str_od = edit(p2, "str_od", 80);
    str_do = edit(p2, "str_do", 80);
    datum_od = edit(p2, "datum_od", 10);
    datum_do = edit(p2, "datum_do", 10);
    int_od = edit(p2, "int_od", 11);
    int_do = edit(p2, "int_do", 11);
    real_od = edit(p2, "real_od", 20);
    real_do = edit(p2, "real_do", 20);
    f2->addRow(QStringLiteral("Tekstovni filter od"), str_od);
    f2->addRow(QStringLiteral("Tekstovni filter do"), str_do);
    f2->addRow(QStringLiteral("Datumski  filter od"), datum_od);
    f2->addRow(QStringLiteral("Datumski filter do"), datum_do);
    f2->addRow(QString::fromUtf8("Celoštevični  filter od"), int_od);
    f2->addRow(QString::fromUtf8("Celoštevični  filter do"), int_do);
    f2->addRow(QString::fromUtf8("Realno števični  filter od"), real_od);
    f2->addRow(QString::fromUtf8("Realno števični  filter do"), real_do);
    tudi_nic_od = new QCheckBox(QString::fromUtf8("OD - upoštevam tudi 0 ali prazen niz"), p2);
    tudi_nic_do = new QCheckBox(QString::fromUtf8("DO - upoštevam tudi 0 ali prazen niz"), p2);
    obratni = new QCheckBox(QStringLiteral("Filtriram obratno (NOT)"), p2);
    text_aktiven = new QCheckBox(QStringLiteral("Text filter aktiven"), p2);
    tudi_nic_od->setObjectName(QStringLiteral("tudi_nic_od"));
    tudi_nic_do->setObjectName(QStringLiteral("tudi_nic_do"));
    obratni->setObjectName(QStringLiteral("obratni"));
    text_aktiven->setObjectName(QStringLiteral("text_aktiven"));
    for (QCheckBox* c : {tudi_nic_od, tudi_nic_do, obratni, text_aktiven}) f2->addRow(c);
    PageControl->addTab(p2, QStringLiteral("Privzete vrednosti"));

    potrdi = new QPushButton(QStringLiteral("F9  potrdi"), this);
    potrdi->setObjectName(QStringLiteral("potrdi"));
    prekini = new QPushButton(QStringLiteral("ESC  prekini"), this);
    prekini->setObjectName(QStringLiteral("prekini"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(prekini);
    buttons->addStretch(1);
    buttons->addWidget(potrdi);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl, 1);
    layout->addLayout(buttons);

    connect(potrdi, &QPushButton::clicked, this, &Tform_filtri_na_sifrantih_vnos::potrdiClick);
    connect(prekini, &QPushButton::clicked, this, &Tform_filtri_na_sifrantih_vnos::prekiniClick);
    // The type is chosen on the first page, and its effect on the value fields is applied when the
    // second page is opened.
    connect(PageControl, &QTabWidget::currentChanged, this, &Tform_filtri_na_sifrantih_vnos::PageControlChange);
    // This signal also fires when code fills the combo or selects an item, which is why
    // preberi_polja blocks it meanwhile.
    connect(db_polje, &QComboBox::currentTextChanged, this, &Tform_filtri_na_sifrantih_vnos::db_poljeExit);
    vc_key->SetKeyEvent(vk::F9, [this](QObject*, quint16& key, Qt::KeyboardModifiers) {
        key = 0;
        potrdiClick();
    });
    vc_key->SetKeyEvent(vk::Escape, [this](QObject*, quint16& key, Qt::KeyboardModifiers) {
        key = 0;
        prekiniClick();
    });
}

// Fills the combos and then, for a saved row, the fields. It has to run after ime_sifranta is set
// and before exec. The combos come first because the saved values are selected by searching their
// items.
void Tform_filtri_na_sifrantih_vnos::preberi_polja(const db::Query* row) {
    // The fields of the code list's table, by their data type.
    field_types_.clear();
    // With the signals on, selecting the saved field would run db_poljeExit, which replaces the
    // type with the one derived from the column.
    db_polje->blockSignals(true);
    db_polje->clear();
    // The blank item lets a new filter start without a field; FormCloseQuery then insists that one
    // is picked.
    db_polje->addItem(QString());
    std::unique_ptr<db::Query> t;
    OdpriQOptions o;
    o.select_only = true;
    o.connection_name = tabela_ime_baze(ime_sifranta);
    // FIRST 0 brings the column definitions without rows. If the list's name is not a table name
    // or the query fails, the combo holds only the blank item.
    if (is_sql_table_name(ime_sifranta) && odpri_q("SELECT FIRST 0 * FROM " + ime_sifranta, t, o)) {
        QStringList names;
        for (const db::FieldDef& f : t->field_defs()) {
            // Columns recognised as secret are not offered, so a new filter cannot pick them here.
            if (is_secret_column(f.name)) continue;
            names << f.name.left(50);
            // The name is cut to 50 characters both here and in the combo, so db_poljeExit finds
            // the type by the text shown.
            field_types_[f.name.left(50)] = filter_type_of(f.type);
        }
        names.sort();
        db_polje->addItems(names);
    }
    db_sifrant->clear();
    QStringList lists;
    for (int i = 0; i < code_list_registry().count(); ++i) lists << code_list_registry().name(i);
    lists.sort();
    db_sifrant->addItem(QString());
    db_sifrant->addItems(lists);
    uposteva->clear();
    // zapisi reads the owner back from the item's position: 0 is everybody, 1 this workstation and
    // 2 this user.
    uposteva->addItems({QString::fromUtf8("Za vse računalnike"), "Za moj računalnik (" + filter_station() + ")",
                        "Za trenutnega uporabnika  (" + QString::number(current_company().user_id) + " " +
                            filter_user() + ")"});
    // The two lambdas use row without testing it, so they may be called only in the branch that
    // has a row.
    auto s = [row](const char* f) { return row->field(QString::fromLatin1(f)).as_string().trimmed(); };
    auto n = [row](const char* f) { return row->field(QString::fromLatin1(f)).as_integer(); };
    if (!row) {
        uposteva->setCurrentIndex(0);
        tip_filtra->setCurrentIndex(0);
    } else {
        sifra = static_cast<int>(n("SIFRA"));
        db_sifra->setText(QString::number(sifra));
        db_naziv->setText(s("NAZIV"));
        // MatchFixedString compares the whole text regardless of case. A saved field that is not
        // among the columns is added at the end and selected, so that the row can still be edited:
        // with 4 items in the combo it becomes item 4, which is count - 1.
        const int at = db_polje->findText(s("IME_POLJA"), Qt::MatchFixedString);
        if (at < 0 && !s("IME_POLJA").isEmpty()) db_polje->addItem(s("IME_POLJA"));
        db_polje->setCurrentIndex(at < 0 ? db_polje->count() - 1 : at);
        // A row that has both owner columns filled is shown as the workstation's.
        uposteva->setCurrentIndex(s("LASTNIK_POSTAJA").isEmpty() && s("LASTNIK_UPORABNIK").isEmpty() ? 0
                                  : !s("LASTNIK_POSTAJA").isEmpty()                                 ? 1
                                                                                                    : 2);
        const QString tip = s("TIP_FILTRA");
        // An empty or unknown type letter gives -1, which is then shown as item 0, the text
        // filter.
        const int ti = tip.isEmpty() ? -1 : static_cast<int>(kTip.indexOf(tip[0].toUpper()));
        tip_filtra->setCurrentIndex(ti < 0 ? 0 : ti);
        db_opis_od->setText(s("OPIS_OD"));
        // findText gives -1 for a name that is not in the list, and max turns that into the blank
        // item.
        db_sifrant->setCurrentIndex(std::max(0, db_sifrant->findText(s("IME_SIFRANTA_NA_POLJU"), Qt::MatchFixedString)));
        db_text_filter->setPlainText(row->field(QStringLiteral("TEXT_FILTER")).as_string());
        str_od->setText(s("PRIVZETO_STR_OD"));
        str_do->setText(s("PRIVZETO_STR_DO"));
        const db::Field d1 = row->field(QStringLiteral("PRIVZETO_DATUM_OD")), d2 = row->field(QStringLiteral("PRIVZETO_DATUM_DO"));
        // This is a form that date_param reads back on saving. A NULL date is shown as an empty
        // field.
        datum_od->setText(d1.is_null() ? QString() : d1.as_date_time().date().toString(QStringLiteral("dd.MM.yyyy")));
        datum_do->setText(d2.is_null() ? QString() : d2.as_date_time().date().toString(QStringLiteral("dd.MM.yyyy")));
        int_od->setText(QString::number(n("PRIVZETO_INT_OD")));
        int_do->setText(QString::number(n("PRIVZETO_INT_DO")));
        real_od->setText(QString::number(row->field(QStringLiteral("PRIVZETO_REAL_OD")).as_double()).replace(u'.', u','));
        real_do->setText(QString::number(row->field(QStringLiteral("PRIVZETO_REAL_DO")).as_double()).replace(u'.', u','));
        tudi_nic_od->setChecked(n("PRIVZETO_TUDI_NIC_OD") != 0);
        tudi_nic_do->setChecked(n("PRIVZETO_TUDI_NIC_DO") != 0);
        obratni->setChecked(n("OBRATNI_FILTER") != 0);
        text_aktiven->setChecked(n("PRIVZETO_TEXT_FILTER") != 0);
    }
    // Noted while the signals are still blocked, so db_poljeExit reacts only to a change made
    // later.
    prejsnje_polje_ = db_polje->currentText();
    db_polje->blockSignals(false);
}

void Tform_filtri_na_sifrantih_vnos::FormShow() {
    Tvf_prazna::FormShow();
    // The first page has to be in front for db_naziv to take the focus.
    PageControl->setCurrentIndex(0);
    db_sifra->setEnabled(false);
    db_naziv->setFocus();
}

// Sets the type that suits the picked column: an integer column gives 'I', which is index 2 in
// kTip. This replaces a type chosen by hand, so 'B' or 'T' has to be picked after the field. A
// field without a known type, such as a saved one that is not among the columns, leaves the type
// alone.
void Tform_filtri_na_sifrantih_vnos::db_poljeExit() {
    const QString field = db_polje->currentText();
    if (field == prejsnje_polje_) return;
    prejsnje_polje_ = field;
    if (field.isEmpty() || !field_types_.contains(field)) return;
    tip_filtra->setCurrentIndex(static_cast<int>(kTip.indexOf(field_types_.value(field))));
}

// Leaves on the second page only the value fields of the current type, where 'B' shares the
// integer ones. The two tudi_nic boxes and obratni are not touched and stay visible whatever the
// type.
void Tform_filtri_na_sifrantih_vnos::obnovi_tip() {
    const QChar t = preberi_tip();
    const bool text = t == u'C', date = t == u'D', integer = t == u'I' || t == u'B', real = t == u'R', sql = t == u'T';
    auto show = [](QWidget* w, bool on) {
        w->setVisible(on);
        // The label is a widget of its own in a form layout and would stay behind if only the
        // field were hidden. text_aktiven was added without a label, hence the null test.
        if (auto* form = qobject_cast<QFormLayout*>(w->parentWidget()->layout()))
            if (QWidget* label = form->labelForField(w)) label->setVisible(on);
    };
    show(str_od, text), show(str_do, text);
    show(datum_od, date), show(datum_do, date);
    show(int_od, integer), show(int_do, integer);
    show(real_od, real), show(real_do, real);
    show(text_aktiven, sql);
    // The cast gives the conditional a common type, because pointers to QLineEdit and QCheckBox do
    // not convert to each other.
    QWidget* first = text ? str_od : date ? datum_od : integer ? int_od : real ? real_od : static_cast<QWidget*>(text_aktiven);
    first->setFocus();
}

void Tform_filtri_na_sifrantih_vnos::PageControlChange() {
    if (PageControl->currentIndex() == 1) obnovi_tip();
}

QChar Tform_filtri_na_sifrantih_vnos::preberi_tip() const {
    const int i = tip_filtra->currentIndex();
    // No selected item counts as text; the index -1 must not reach kTip.
    return i < 0 ? QChar(u'C') : kTip[i];
}

void Tform_filtri_na_sifrantih_vnos::potrdiClick() {
    // FormCloseQuery takes this mark as the request to check and save, so it has to be set before
    // close().
    preverjam_ = true;
    close();
}

void Tform_filtri_na_sifrantih_vnos::prekiniClick() {
    // With the mark cleared, FormCloseQuery lets the form go without checks and nothing is saved.
    preverjam_ = false;
    close();
}

void Tform_filtri_na_sifrantih_vnos::FormCloseQuery(bool& CanClose) {
    Tvf_prazna::FormCloseQuery(CanClose);
    if (!CanClose || !preverjam_) return;
    // The mark serves one attempt. After a refusal, a later close without potrdiClick is again a
    // plain cancel.
    preverjam_ = false;
    // Closing is refused up front, so each early return below keeps the form open; only the last
    // line allows it.
    CanClose = false;
    const QChar tip = preberi_tip();
    const QString text = db_text_filter->toPlainText().trimmed();
    if (db_naziv->text().trimmed().isEmpty()) return show_error_and_focus(QStringLiteral("Vnesi naziv izpisa"), db_naziv);
    if (db_polje->currentText().trimmed().isEmpty())
        return show_error_and_focus(QStringLiteral("Izberi katero polje filtriram"), db_polje);
    // The condition text is required for 'T' and must be empty for the other types. The loader
    // reads it only from 'T' rows, so under another type it would have no effect.
    if (tip == u'T' && text.isEmpty()) return show_error_and_focus(QStringLiteral("Vnesi text filtra "), db_text_filter);
    if (tip != u'T' && !text.isEmpty())
        return show_error_and_focus(QString::fromUtf8("Pobriši text filtra ali pa spremeni tip filtra "), db_text_filter);
    if (tip == u'T') {
        // A user's SQL condition: one boolean expression the server accepts on the table.
        const QString reason = text_filter_server_error(ime_sifranta, text, tabela_ime_baze(ime_sifranta));
        if (!reason.isEmpty()) return show_error_and_focus(reason, db_text_filter);
    }
    // Only the fields of the chosen type are checked, the same ones that obnovi_tip shows. An
    // empty field is allowed. For type 'I', "12a" in int_od fails toInt and is refused, while
    // whatever stands in datum_od is not looked at.
    const struct {
        QLineEdit* edit;
        bool on;
        int kind;  // 1 date, 2 integer, 3 real
    } checks[] = {{datum_od, tip == u'D', 1}, {datum_do, tip == u'D', 1}, {int_od, tip == u'I' || tip == u'B', 2},
                  {int_do, tip == u'I' || tip == u'B', 2}, {real_od, tip == u'R', 3}, {real_do, tip == u'R', 3}};
    for (const auto& c : checks) {
        const QString v = c.edit->text().trimmed();
        if (!c.on || v.isEmpty()) continue;
        bool ok = true;
        if (c.kind == 1) ok = date_param(v).isValid();
        if (c.kind == 2) v.toInt(&ok);
        if (c.kind == 3) ok = slovenian_number(v).has_value();
        if (!ok) {
            // The page is switched before the message because the change runs obnovi_tip, which
            // focuses the first field of the type; show_error_and_focus then moves the focus to
            // the wrong value.
            PageControl->setCurrentIndex(1);
            return show_error_and_focus("Vrednost \"" + v + "\" ni pravilna!", c.edit);
        }
    }
    if (!ask_confirmation(QStringLiteral("Ali je vnos pravilen?"))) return;
    // A failed save leaves the form open with the input intact.
    if (!zapisi()) return;
    izhod = 0;
    CanClose = true;
}

// Inserts a new row or updates the one with the key sifra. It relies on the checks in
// FormCloseQuery, because here a number that cannot be read quietly becomes 0 and such a date
// becomes an invalid value.
bool Tform_filtri_na_sifrantih_vnos::zapisi() {
    const QChar tip = preberi_tip();
    const int owner = uposteva->currentIndex();
    auto real = [](QLineEdit* e) {
        const std::optional<QString> n = slovenian_number(e->text());
        return n ? QVariant(n->toDouble()) : QVariant(0.0);
    };
    // At most one owner is written, as chosen in uposteva, and the other owner columns are
    // emptied, so a saved row that changes hands keeps nothing of its former owner.
    SqlParams p = {{QStringLiteral("NAZIV"), db_naziv->text().trimmed()},
                   {QStringLiteral("IME_POLJA"), db_polje->currentText().trimmed()},
                   {QStringLiteral("TIP_FILTRA"), QString(tip)},
                   {QStringLiteral("OPIS_OD"), db_opis_od->text().trimmed()},
                   {QStringLiteral("LASTNIK_POSTAJA"), owner == 1 ? filter_station() : QString()},
                   {QStringLiteral("LASTNIK_UPORABNIK"), owner == 2 ? filter_user() : QString()},
                   {QStringLiteral("LASTNIK_ID_UPORABNIK"), owner == 2 ? current_company().user_id : 0},
                   {QStringLiteral("IME_SIFRANTA_NA_POLJU"), db_sifrant->currentText().trimmed()},
                   {QStringLiteral("PRIVZETO_STR_OD"), str_od->text()},
                   {QStringLiteral("PRIVZETO_STR_DO"), str_do->text()},
                   {QStringLiteral("PRIVZETO_DATUM_OD"), date_param(datum_od->text())},
                   {QStringLiteral("PRIVZETO_DATUM_DO"), date_param(datum_do->text())},
                   {QStringLiteral("PRIVZETO_INT_OD"), int_od->text().trimmed().toInt()},
                   {QStringLiteral("PRIVZETO_INT_DO"), int_do->text().trimmed().toInt()},
                   {QStringLiteral("PRIVZETO_REAL_OD"), real(real_od)},
                   {QStringLiteral("PRIVZETO_REAL_DO"), real(real_do)},
                   {QStringLiteral("PRIVZETO_TUDI_NIC_OD"), tudi_nic_od->isChecked() ? 1 : 0},
                   {QStringLiteral("PRIVZETO_TUDI_NIC_DO"), tudi_nic_do->isChecked() ? 1 : 0},
                   {QStringLiteral("OBRATNI_FILTER"), obratni->isChecked() ? 1 : 0},
                   {QStringLiteral("TEXT_FILTER"), db_text_filter->toPlainText().trimmed()},
                   {QStringLiteral("PRIVZETO_TEXT_FILTER"), text_aktiven->isChecked() ? 1 : 0}};
    for (const SqlParam& c : change_params()) p.push_back(c);
    if (nov_vnos) {
        // The list and the program are written only for a new row, so an edit cannot move a filter
        // to another list or program.
        p.push_back({QStringLiteral("IME_SIFRANTA"), ime_sifranta});
        p.push_back({QStringLiteral("IME_PROGRAMA"), filter_program()});
        const int s = insert_filter_row(p);
        if (s < 0) return false;
        sifra = s;
        return true;
    }
    // The SET list is built before SIFRA_ROW is added, so the key is bound for the WHERE clause
    // without being among the columns that are set.
    QStringList sets;
    for (const SqlParam& c : p) sets << c.name + " = :" + c.name;
    p.push_back({QStringLiteral("SIFRA_ROW"), sifra});
    return execute_sql_params("UPDATE FILTRI_NA_SIFRANTIH SET " + sets.join(", ") + " WHERE SIFRA = :SIFRA_ROW", p);
}

}  // namespace zeter
