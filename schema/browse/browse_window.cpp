/*
 * Runs SQL typed by the user on a connection of its own and shows rows in a grid. F9 and F8 first
 * check the memo's text, then hand the work to run_, which executes it on a worker, and afterwards
 * report errors, extend the history and write the activity log. The grid model only borrows the
 * query in q_, so it has to be detached before the query is replaced or destroyed. While run_ is
 * running, handlers that would touch the connection or the query return at once, and a requested
 * close is postponed. Changing the database drops the result first, then reopens the connection
 * and rebuilds the table tree.
 */
#include "schema/browse/browse_window.h"

#include "core/db/cancel_operation.h"
#include "core/db/engine_messages.h"
#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/sql/activity_log.h"
#include "core/sql/db_error_log.h"
#include "core/sql/executor.h"
#include "core/sql/live_row_writer.h"
#include "core/sql/open_helpers.h"
#include "core/sql/secret_masking.h"
#include "core/sql/sql_monitor.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/ui/messages.h"
#include "forms/base/modal_wait.h"
#include "forms/binding/header_widths.h"
#include "schema/browse/browse_rules.h"
#include "schema/browse/browse_table_model.h"
#include "schema/browse/database_choice.h"
#include "schema/browse/dataset_output.h"
#include "schema/browse/saved_statements.h"
#include "schema/code_page_dialog.h"
#include "schema/companies/named_parameters.h"
#include "schema/extra_indexes/extra_index_window.h"
#include "schema/maintenance/browser_services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zeter {

namespace {

// The connection's name, not its object, is what most helpers below receive, so the connection
// object and these calls must keep using the same constant.
const QString kConnection = QStringLiteral("baza");
// Marks a table node whose columns have not been read yet; tvExpanding compares the child's text
// with it.
const QString kPlaceholder = QStringLiteral("#child#");

// Without focus a clicked button leaves the cursor in the memo, so the user can go on typing after
// a run. The object name is set so that the widget can be looked up by it.
QPushButton* button(const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// The user tables of the connection, by name.
QStringList user_tables(const QString& connection) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = connection;
    // A failed read is silent here and gives an empty list, which the tree shows as no tables.
    o.show_errors = false;
    QStringList names;
    // The system flag can be NULL for user tables, hence the COALESCE; a view has its definition
    // in RDB$VIEW_BLR, so requiring NULL there leaves views out. TRIM removes the padding of the
    // fixed-length names, which would otherwise get into the tree and the SQL built from it.
    if (!odpri_q(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL ORDER BY 1"),
                 q, o))
        return names;
    for (q->first(); !q->eof(); q->next()) names << q->field(0).as_string();
    return names;
}

// The table's columns in their order; the name goes in as a parameter.
QStringList table_columns(const QString& table, const QString& connection) {
    std::unique_ptr<db::Query> q;
    QStringList columns;
    // On failure the list stays empty and the expanded node simply ends up without children. The
    // name is compared exactly, so it must come in as the catalogue stores it.
    if (!odpri_q_param(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                      "WHERE RDB$RELATION_NAME = :T ORDER BY RDB$FIELD_POSITION"),
                       q, {QStringLiteral("T"), table}, connection))
        return columns;
    for (q->first(); !q->eof(); q->next()) columns << q->field(0).as_string();
    return columns;
}

// A field of a live result that the update table does not hold cannot be written.
bool has_read_only_field(const db::Query& q) {
    // The last part after a dot is the table itself: "S.ORDERS" gives "ORDERS", and a name without
    // a dot stays whole.
    const QString table = q.update_table.section(u'.', -1);
    // One foreign column is enough: in a join of ORDERS with CUSTOMERS where ORDERS is updated,
    // the first CUSTOMERS column makes this true.
    for (int i = 0; i < q.field_count(); ++i)
        if (q.field_def(i).origin_table.compare(table, Qt::CaseInsensitive) != 0) return true;
    return false;
}

// The end time is taken inside this call, so it has to follow the run directly; a message box
// shown in between would be counted as execution time.
void monitor_run(const QString& kind, const QString& sql, const QDateTime& start) {
    auto& mon = sql_monitor_buffer();
    if (mon.Aktiviran && (mon.ZapisVsehDogodkov || mon.ZapisQry))
        sql_monitor_add(kind, sql, kConnection, start, QDateTime::currentDateTime());
}

}  // namespace

// Builds the widgets, lays them out, wires them and only then opens the connection, because a
// failed open already needs the tree and the F3 button to show its state. Most widgets are created
// without a parent and get one when the splitters and layouts take them in.
Tvf_browse::Tvf_browse(QWidget* parent) : Tvf_n_prazna_cel(parent) {
    setObjectName(QStringLiteral("vf_browse"));
    setWindowTitle(QStringLiteral("SQL POIZVEDBE"));
    setWindowModality(Qt::ApplicationModal);

    l_filter = new QLabel(QStringLiteral("Filter tabel"));
    FilterTabele = new QLineEdit;
    FilterTabele->setObjectName(QStringLiteral("FilterTabele"));
    FilterTabele->setToolTip(QStringLiteral("Filtrira zgornje tabele \n"
                                            "npr. ENOTA - vse tabele, ki vsebujejo tekst  ENOTA \n"
                                            "ali   QO_   ENOTA - vse tabele, ki vsebujejo tekst QO_ in ENOTA "));
    tv = new QTreeWidget;
    tv->setObjectName(QStringLiteral("tv"));
    tv->setHeaderHidden(true);
    tv->setContextMenuPolicy(Qt::CustomContextMenu);
    pu_tv = new QMenu(this);
    Izdelajslectfromtabela1 = pu_tv->addAction(QStringLiteral("Izdelaj select * from tabela"));
    mi_dodaj_prosti_indeks = pu_tv->addAction(QStringLiteral("Dodaj prosti indeks"));
    mi_transakcije = pu_tv->addAction(QStringLiteral("Odprte transakcije"));

    sql = new QPlainTextEdit;
    sql->setObjectName(QStringLiteral("sql"));
    zgodovina = new QComboBox;
    zgodovina->setObjectName(QStringLiteral("zgodovina"));

    Rezultat = button(QStringLiteral("Rezultat"), QStringLiteral("F9  SQL z rezultatom"));
    brez = button(QStringLiteral("brez"), QStringLiteral("F8  SQL brez rezult."));
    cbVZivo = new QCheckBox(QStringLiteral("V živo"));
    Izvoz = button(QStringLiteral("Izvoz"), QStringLiteral("F4  Izvoz v datoteko"));
    Izpis = button(QStringLiteral("Izpis"), QStringLiteral("F5 Izpis na tiskalnik"));
    sprememba_cp = button(QStringLiteral("sprememba_cp"), QStringLiteral("F6 Sprememba CP"));
    sb_f1 = button(QStringLiteral("sb_f1"), QStringLiteral("F1 SQL stavki-šifrant"));
    btnBaza = button(QStringLiteral("btnBaza"), QStringLiteral("F3 Izbira baze"));
    sb_decimalke = button(QStringLiteral("sb_decimalke"), QStringLiteral("Zneski - decimalke"));
    cbRazsiri = new QCheckBox(QStringLiteral("Prilagodi stolpce"));
    cbVRazsiri = new QCheckBox(QStringLiteral("Prilagodi vrstice"));
    sestavi = button(QStringLiteral("sestavi"), QStringLiteral("Razno (Združi dve polji)"));
    pu_razno = new QMenu(this);
    SestaviDvePolji = pu_razno->addAction(QStringLiteral("Sestavi dve polji v tabeli"));
    ServisPreverjamVerzijo = pu_razno->addAction(QStringLiteral("Servis Preverjam-Verzijo=1"));
    sestavi->setMenu(pu_razno);
    Konec = button(QStringLiteral("Konec"), QStringLiteral("ESC Konec"));

    DBGrid1 = new QTableView;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    model_ = new BrowseTableModel(nullptr, this);
    // The grid is editable only after a live run has passed the checks in run_query; close_result
    // returns it to this state.
    model_->set_read_only(true);
    model_->set_show_errors(false);  // the live writer shows its refusals
    DBGrid1->setModel(model_);
    // This has to come after setModel, which gives the view a new selection model; one fetched
    // earlier would no longer be the grid's.
    model_->follow_selection(DBGrid1->selectionModel());

    // Left: the filter and the tree; right: the memo, the history and the buttons.
    auto* left = new QWidget;
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->addWidget(l_filter);
    left_layout->addWidget(FilterTabele);
    left_layout->addWidget(tv, 1);
    auto* right = new QWidget;
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    right_layout->addWidget(sql, 4);
    right_layout->addWidget(zgodovina);
    auto* row1 = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{Rezultat, brez, cbVZivo, Izvoz, Izpis, sprememba_cp, sb_f1})
        row1->addWidget(w);
    row1->addStretch();
    auto* row2 = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{btnBaza, sb_decimalke, cbRazsiri, cbVRazsiri, sestavi})
        row2->addWidget(w);
    row2->addStretch();
    row2->addWidget(Konec);
    right_layout->addLayout(row1);
    right_layout->addLayout(row2);
    auto* top = new QSplitter(Qt::Horizontal);
    top->addWidget(left);
    top->addWidget(right);
    top->setStretchFactor(1, 3);
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(top);
    split->addWidget(DBGrid1);
    split->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(ResizePanel1);
    layout->addWidget(split);
    resize(1100, 750);

    connect(Rezultat, &QPushButton::clicked, this, &Tvf_browse::RezultatClick);
    connect(brez, &QPushButton::clicked, this, &Tvf_browse::brezClick);
    connect(btnBaza, &QPushButton::clicked, this, &Tvf_browse::btnBazaClick);
    connect(zgodovina, &QComboBox::activated, this, &Tvf_browse::zgodovinaClick);
    // Every change of the filter text rebuilds the tree from TabeleList, without a new read from
    // the database.
    connect(FilterTabele, &QLineEdit::textChanged, this, &Tvf_browse::NapolniTabele);
    connect(tv, &QTreeWidget::itemExpanded, this, &Tvf_browse::tvExpanding);
    connect(tv, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pu_tv->exec(tv->viewport()->mapToGlobal(at)); });
    connect(cbRazsiri, &QCheckBox::toggled, this, &Tvf_browse::cbRazsiriClick);
    connect(cbVRazsiri, &QCheckBox::toggled, this, &Tvf_browse::cbVRazsiriClick);
    connect(sb_decimalke, &QPushButton::clicked, this, &Tvf_browse::sb_decimalkeClick);
    connect(sb_f1, &QPushButton::clicked, this, &Tvf_browse::sb_f1Click);
    connect(Izvoz, &QPushButton::clicked, this, &Tvf_browse::IzvozClick);
    connect(Izpis, &QPushButton::clicked, this, &Tvf_browse::IzpisClick);
    connect(sprememba_cp, &QPushButton::clicked, this, &Tvf_browse::sprememba_cpClick);
    connect(Izdelajslectfromtabela1, &QAction::triggered, this, &Tvf_browse::Izdelajslectfromtabela1Click);
    connect(mi_dodaj_prosti_indeks, &QAction::triggered, this, &Tvf_browse::mi_dodaj_prosti_indeksClick);
    connect(mi_transakcije, &QAction::triggered, this, &Tvf_browse::mi_transakcijeClick);
    connect(SestaviDvePolji, &QAction::triggered, this, [this] {
        if (!busy()) SestaviDvePoljiClick(kConnection);
    });
    connect(ServisPreverjamVerzijo, &QAction::triggered, this, [this] {
        if (busy()) return;
        // The service hands its statement back through this callback, which puts it in the memo
        // and runs it like a typed one, so the F9 checks and the history apply to it too.
        ServisPreverjamVerzijoClick(kConnection, [this](const QString& text) {
            sql->setPlainText(text);
            RezultatClick();
        });
    });
    connect(Konec, &QPushButton::clicked, this, &Tvf_browse::KonecClick);
    vc_key->bind(vk::Escape, this, &Tvf_browse::vc_keyEscape);
    vc_key->bind(vk::F1, this, &Tvf_browse::vc_keyF1);
    vc_key->bind(vk::F3, this, &Tvf_browse::vc_keyF3);
    vc_key->bind(vk::F4, this, &Tvf_browse::vc_keyF4);
    vc_key->bind(vk::F5, this, &Tvf_browse::vc_keyF5);
    vc_key->bind(vk::F8, this, &Tvf_browse::vc_keyF8);
    vc_key->bind(vk::F9, this, &Tvf_browse::vc_keyF9);

    // Creation: the own connection on the main connection's database.
    Map = current_company().map;
    // The object is created even without a main connection, so baza_ is not null later on; whether
    // it is open is a separate question that connected() answers.
    baza_ = std::make_unique<db::Connection>(kConnection);
    if (db::Connection* main = main_connection()) {
        baza_->definition() = main->definition();
        // The definition is copied whole, so the login prompt has to be switched off after the
        // copy, not before it.
        baza_->definition().login_prompt = false;
        try {
            baza_->open();
        } catch (const db::DbException& e) {
            // The failure does not stop the window from opening: it comes up without tables, and
            // F3 can still choose another database.
            show_error("Neuspešna povezava na bazo!\r\n" + db::engine_error_text(e.message()));
        }
    }
    init_server_name = baza_->definition().param(QStringLiteral("DATABASE"));
    if (connected()) {
        read_table_list();
        NapolniTabele();
        set_path_caption(init_server_name);
    } else {
        not_connected();
    }
    const TPodatkiIBInfo& info = current_company().IBInfo;
    // The entry's query reads the MON$ monitoring tables, which Firebird has had since 2.1, so it
    // is hidden when none of these version flags is set.
    mi_transakcije->setVisible(info.ver_fb_21 || info.ver_fb_25 || info.ver_fb_3x || info.ver_fb_4x ||
                               info.ver_fb_5x);
}

// The model is a child object of the window and is deleted by the base destructor, after the
// members q_ and baza_ are gone. Clearing its dataset here keeps it from holding a pointer to a
// destroyed query in between.
Tvf_browse::~Tvf_browse() {
    // The grid lets go of the query before it and the connection go.
    model_->set_dataset(nullptr);
    q_.reset();
}

bool Tvf_browse::connected() const { return baza_ && baza_->connected(); }

void Tvf_browse::FormShow() {
    Tvf_n_prazna_cel::FormShow();
    // The flag is read at this moment, so a caller has to set it before the window is shown, as
    // open_browse does.
    if (Maksimizirana) setWindowState(windowState() | Qt::WindowMaximized);
}

void Tvf_browse::FormCloseQuery(bool& CanClose) {
    if (busy()) {
        // The worker is inside the result's query: it is asked to stop, and the window
        // closes when the run has ended.
        close_after_run_ = true;
        run_.cancel();
        CanClose = false;
        return;
    }
    Tvf_n_prazna_cel::FormCloseQuery(CanClose);
}

// The close is queued because the callers still use the query, the grid and the history after this
// call; it runs once they have returned to the event loop. Clearing the flag first makes one
// request cause one close.
void Tvf_browse::close_when_run_ended() {
    if (!close_after_run_) return;
    close_after_run_ = false;
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

void Tvf_browse::FormClose() {
    Tvf_n_prazna_cel::FormClose();
    close_result();
    TabeleList.clear();
}

void Tvf_browse::read_table_list() { TabeleList = user_tables(kConnection); }

void Tvf_browse::NapolniTabele() {
    tv->clear();
    for (const QString& name : filter_tables(TabeleList, FilterTabele->text())) {
        auto* item = new QTreeWidgetItem(tv, {name});
        // The child gives the node its expand arrow, while the columns are read only when the user
        // opens it; a long table list thus costs no query per table.
        new QTreeWidgetItem(item, {kPlaceholder});
    }
}

void Tvf_browse::tvExpanding(QTreeWidgetItem* item) {
    // During a run the placeholder stays in place, so collapsing the node and opening it again
    // afterwards still reads the columns.
    if (busy()) return;
    // Once the placeholder is gone the columns count as read, and further expansions do not query
    // again.
    if (!item || item->childCount() == 0 || item->child(0)->text(0) != kPlaceholder) return;
    // takeChild passes ownership to the caller, so the node has to be deleted here.
    delete item->takeChild(0);
    for (const QString& column : table_columns(item->text(0), kConnection)) new QTreeWidgetItem(item, {column});
}

// Climbs to the top-level node, so a selected column gives its table; with nothing selected the
// result is empty.
QString Tvf_browse::selected_table() const {
    QTreeWidgetItem* item = tv->currentItem();
    if (!item) return {};
    while (item->parent()) item = item->parent();
    return item->text(0);
}

void Tvf_browse::set_path_caption(const QString& path) { btnBaza->setText("F3 \"" + path + "\""); }

void Tvf_browse::not_connected() {
    // The list is emptied along with the tree, otherwise the next change of the filter would bring
    // the old tables back.
    TabeleList.clear();
    tv->clear();
    btnBaza->setText(QStringLiteral("F3 \"Ni povezave\""));
}

bool Tvf_browse::kontrola_sql_text() {
    db::Connection* main = main_connection();
    // The setting is read through the main connection, so the database chosen with F3 does not
    // decide who the administrator is. Without a main connection the name stays empty, which
    // stands for nobody.
    const QString admin =
        main ? read_db_param(QStringLiteral("SQL_ADMIN_UPORABNIK"), main->name()).trimmed() : QString();
    if (protected_sql_allowed(sql->toPlainText(), admin, current_company().user)) return true;
    show_warning(QStringLiteral("Nad izbrano tabelo so razen SELECT prepovedani vsi ostali sql ukazi!"));
    return false;
}

void Tvf_browse::close_result() {
    // The model is detached before the query closes, so the grid does not read from a closed
    // result. The query object itself stays in q_, and its inactive state is what makes export and
    // print do nothing afterwards.
    model_->set_dataset(nullptr);
    // The grid's columns go with the result: a layout loaded for it does not carry over to
    // the next result's fields.
    model_->set_columns({});
    model_->set_read_only(true);
    if (q_) q_->close();
}

// The newest statement goes on top and repeated ones are listed again. Selecting it from code does
// not emit activated, so the memo keeps the user's text with its line breaks.
void Tvf_browse::add_history(const QString& text) {
    const QString line = one_line_sql(text);
    if (line.trimmed().isEmpty()) return;
    zgodovina->insertItem(0, line);
    zgodovina->setCurrentIndex(0);
}

void Tvf_browse::zgodovinaClick(int index) {
    if (busy()) return;
    if (index >= 0) sql->setPlainText(zgodovina->itemText(index));
}

void Tvf_browse::NastaviPolja() {
    // The grid's columns follow the result's fields (the model's header): no column is
    // narrower than its caption, or than its texts up to a bound (a long text does not
    // make a column wider than the window); "Prilagodi stolpce" fits them to the texts.
    DBGrid1->horizontalHeader()->reset();
    if (cbRazsiri->isChecked()) DBGrid1->resizeColumnsToContents();
    fit_columns_to_contents(DBGrid1, natural_column_bound());
}

int Tvf_browse::natural_column_bound() const {
    // With an average character width of 7 pixels the bound is 280 pixels, and it follows the
    // grid's font.
    return 40 * QFontMetrics(DBGrid1->font()).averageCharWidth();
}

// Starts a query from the memo after checking, in turn, that nothing runs, that the connection is
// open and that the text begins as F9 requires. These refusals leave the old result in the grid; a
// refusal by the protected-table check comes after close_result and leaves it empty.
void Tvf_browse::RezultatClick() {
    if (run_.running()) return;
    if (!connected()) {
        show_error(QStringLiteral("Niste povezani na bazo!"));
        return;
    }
    const QString text = sql->toPlainText();
    if (!is_query_text(text)) {
        show_info(QStringLiteral("Pri F9-SQL z rezultatom se mora\r\nSQL stavek začeti z besedo SELECT!"));
        return;
    }
    close_result();
    if (!kontrola_sql_text()) return;
    run_query(text);
}

// Opens the text as a new query and binds it to the grid only on success. The history, the
// activity log and the reset of the live box follow whether the run succeeded, failed or was
// cancelled.
void Tvf_browse::run_query(const QString& text) {
    const bool live = cbVZivo->isChecked();
    // The assignment below destroys the previous query, so the model has to let go of it first.
    model_->set_dataset(nullptr);
    q_ = std::make_unique<db::Query>();
    q_->set_connection_name(kConnection);
    q_->set_rowset_size(200);
    QString live_table;
    if (live) {
        // The live settings have to be in place before the query opens. For "SELECT * FROM
        // S.ORDERS" the update table is ORDERS; a text without "FROM " gives no table, and no
        // update target is set.
        make_live(*q_, true);
        live_table = live_update_table(text);
        if (!live_table.isEmpty()) set_update_target(*q_, text, kConnection, live_table, QString());
    }
    q_->set_sql(text);
    const QString log_text = live ? QStringLiteral("SQL poizvedba (v živo)") : QStringLiteral("SQL poizvedba");

    QString error;
    const QDateTime start = QDateTime::currentDateTime();
    db::Query* query = q_.get();
    // The lambda holds the raw query pointer and a reference to a local, so both must outlive the
    // worker; the busy checks keep other commands from replacing q_ meanwhile. The database
    // exception is caught on the worker and travels back as text, and an empty text means success.
    run_.run(
        *baza_,
        [query, &error] {
            try {
                query->open();
            } catch (const db::DbException& e) {
                error = e.message();
            }
        },
        QStringLiteral("Izvajam SQL poizvedbo"));
    close_when_run_ended();
    monitor_run(QStringLiteral("Odpri-Q"), text, start);

    if (error.isEmpty()) {
        // Live mode is only a wish up to here: a missing key or a column from another table turns
        // the whole result read-only, with a warning, and the rows are still shown.
        bool editable = live;
        if (live && !live_table.isEmpty() && q_->key_fields.isEmpty()) {
            // Without a primary or unique index a row cannot be told from an equal one.
            editable = false;
            q_->request_live = false;
            show_warning("Tabela " + live_table + " nima primarnega ali enoličnega indeksa: podatki so samo za branje.");
        } else if (live && !q_->update_table.isEmpty() && has_read_only_field(*q_)) {
            editable = false;
            q_->request_live = false;
            show_warning(QStringLiteral("Določena polja so ReadOnly!"));
        }
        model_->set_read_only(!editable);
        model_->set_dataset(q_.get());
        // Stepping on from 0 gives 2, so each new result starts with two decimals and the button's
        // caption agrees. The click handler does nothing while busy, so this works only after the
        // run has ended.
        zneski_decimalke = 0;
        sb_decimalkeClick();
    } else if (run_.cancelled() && db::is_cancelled_message(error)) {
        // Both conditions are needed: a cancel may arrive just as the statement fails for another
        // reason, and that error must still be shown.
        show_info(QStringLiteral("Izvajanje SQL poizvedbe je prekinjeno."));
    } else {
        // The masking comes before both the log and the message box, so neither gets the unmasked
        // text.
        const QString message = mask_secret_message(error, text);
        log_connection_error(db::DbException::class_name(), message);
        show_error(db::engine_error_text(message));
    }
    // Unticking the box emits toggled, and cbRazsiriClick then calls NastaviPolja itself; the
    // direct call covers the box that was already clear. Either way the columns are laid out once,
    // without the full fit to contents.
    if (cbRazsiri->isChecked()) cbRazsiri->setChecked(false);
    else NastaviPolja();
    add_history(text);
    // Editing has to be asked for anew before each run, so a later query does not open writable by
    // accident.
    cbVZivo->setChecked(false);
    log_activity(QStringLiteral("740"), QStringLiteral("002"), QString(), log_text, logged_statement_text(text, false),
                 QString());
}

// Runs the memo's text without a result set. Only SELECT is turned away, so a text beginning with
// EXECUTE is accepted by both F8 and F9.
void Tvf_browse::brezClick() {
    if (run_.running()) return;
    if (!connected()) {
        show_error(QStringLiteral("Niste povezani na bazo!"));
        return;
    }
    const QString text = sql->toPlainText();
    if (begins_with_select(text)) {
        show_info(QStringLiteral("Pri F8-SQL brez rezultata na začetku\r\nSQL stavka ne sme biti beseda SELECT!"));
        return;
    }
    // The old result goes before the remaining checks, so an empty memo or a refused statement
    // also leaves the grid empty.
    close_result();
    if (text.trimmed().isEmpty()) {
        show_error(QStringLiteral("Vnesi SQL"));
        return;
    }
    if (!kontrola_sql_text()) return;

    QString error;
    // The statement's error comes back in the local string, which is read only after run has
    // returned; text and error are captured by reference for that reason.
    run_.run(
        *baza_,
        [&text, &error] { execute_sql_ex(text, false, kConnection, true, 0, &error); },
        QStringLiteral("Izvajam SQL stavek"));
    close_when_run_ended();
    if (run_.cancelled() && db::is_cancelled_message(error))
        show_info(QStringLiteral("Izvajanje SQL stavka je prekinjeno."));
    else if (!error.isEmpty())
        show_error(db::engine_error_text(mask_secret_message(error, text)));
    add_history(text);
    cbVZivo->setChecked(false);
    // The label depends on DELETE occurring in the text in any case; other statements, such as
    // INSERT or ALTER, are logged as "SQL Popravek".
    const QString what =
        text.toUpper().contains(QLatin1String("DELETE")) ? QStringLiteral("SQL Brisanje") : QStringLiteral("SQL Popravek");
    log_activity(QStringLiteral("740"), QStringLiteral("001"), QString(), what, logged_statement_text(text, true),
                 QString());
}

void Tvf_browse::cbRazsiriClick() {
    if (busy()) return;
    if (cbRazsiri->isChecked()) {
        if (q_ && q_->active()) {
            DBGrid1->resizeColumnsToContents();
            // Fitting to the texts alone could cut off a caption, so the headers are fitted
            // second.
            fit_columns_to_headers(DBGrid1);
        }
    } else {
        NastaviPolja();
    }
}

void Tvf_browse::cbVRazsiriClick() {
    if (busy()) return;
    DBGrid1->verticalHeader()->setSectionResizeMode(cbVRazsiri->isChecked() ? QHeaderView::ResizeToContents
                                                                             : QHeaderView::Interactive);
}

void Tvf_browse::sb_decimalkeClick() {
    if (busy()) return;
    // Three clicks go round once: 2 becomes 4, then 0, then 2 again. The caption is set from the
    // new value and names the step that the next click will make.
    zneski_decimalke = next_decimals(zneski_decimalke);
    sb_decimalke->setText(decimals_caption(zneski_decimalke));
    model_->set_decimals(zneski_decimalke);
}

void Tvf_browse::sb_f1Click() {
    if (busy()) return;
    // With a path containing PRILOGE.FDB, in any case, the saved statements come from the main
    // connection instead of the console's own; without a main connection the name passed is empty.
    const QString text = pick_saved_statement(this, baza_->definition().param(QStringLiteral("DATABASE")).toUpper().contains(
                                                        QLatin1String("PRILOGE.FDB"))
                                                        ? (main_connection() ? main_connection()->name() : QString())
                                                        : kConnection);
    // A null string means nothing was picked and keeps the memo; a statement that is empty but not
    // null would replace it.
    if (text.isNull()) return;
    sql->setPlainText(text);
    sql->setFocus();
}

void Tvf_browse::IzvozClick() {
    if (busy()) return;
    // q_ is null before the first run and inactive after close_result; both cases end here without
    // a message.
    if (!q_ || !q_->active()) return;
    export_dataset_dialog(*q_);
}

void Tvf_browse::IzpisClick() {
    if (busy()) return;
    if (!q_ || !q_->active()) return;
    print_dataset_fields(*q_, QStringLiteral("Izpis podatkov"));
}

void Tvf_browse::sprememba_cpClick() {
    if (busy()) return;
    table_code_page_dialog(baza_.get());
}

void Tvf_browse::Izdelajslectfromtabela1Click() {
    if (busy()) return;
    if (QTreeWidgetItem* item = tv->currentItem()) sql->setPlainText("SELECT * FROM " + item->text(0));
}

void Tvf_browse::mi_dodaj_prosti_indeksClick() {
    if (busy()) return;
    const QString table = selected_table();
    if (!table.isEmpty()) open_extra_indexes(table, kConnection);
}

void Tvf_browse::mi_transakcijeClick() {
    if (run_.running()) return;
    // The join gives one row per transaction: an attachment with three open transactions appears
    // three times. The text replaces the memo and runs as an ordinary F9 query.
    sql->setPlainText(QStringLiteral("SELECT ma.* \nFROM MON$ATTACHMENTS ma \njoin MON$TRANSACTIONS mt \n"
                                     "on ma.MON$ATTACHMENT_ID = mt.MON$ATTACHMENT_ID"));
    RezultatClick();
}

void Tvf_browse::btnBazaClick() {
    if (run_.running()) return;
    BrowseDatabaseChoice choice{Map, uporabnik, geslo, DataDialog};
    const QString path = choose_browser_database(choice, init_server_name,
                                                 [this](const QString& p) { return connect_browser_database(p); });
    // The choices are taken back even after a cancel, so the next F3 starts from what was last
    // entered.
    Map = choice.map;
    uporabnik = choice.user;
    geslo = choice.password;
    if (path.isNull()) {
        // Cancelled: the old connection is gone only when a connect was tried.
        if (!connected()) not_connected();
        return;
    }
    if (!connected()) {
        show_error(QStringLiteral("Neuspešna povezava na bazo!"));
        not_connected();
        return;
    }
    // The list has to be fresh before the filter is cleared, because clearing a filled filter
    // rebuilds the tree at once. An already empty filter emits no signal, hence the explicit
    // NapolniTabele as well.
    read_table_list();
    FilterTabele->clear();
    NapolniTabele();
    set_path_caption(path);
}

bool Tvf_browse::connect_browser_database(const QString& path) {
    // The result and its query go before the connection closes, since the query works on it.
    close_result();
    q_.reset();
    db::Connection* main = main_connection();
    QString user = uporabnik, password = geslo;
    // The typed login counts only as a pair: a user without a password falls back to both values
    // of the main connection, so the two are not mixed.
    if (user.isEmpty() || password.isEmpty()) {
        user = main ? main->definition().param(QStringLiteral("USER_NAME")) : QString();
        password = main ? main->definition().param(QStringLiteral("PASSWORD")) : QString();
    }
    baza_->close();
    // Starting again from the main definition drops what an earlier choice had set; the prompt,
    // path and login therefore have to be written after the copy.
    if (main) baza_->definition() = main->definition();
    baza_->definition().login_prompt = false;
    baza_->definition().set_param(QStringLiteral("DATABASE"), path);
    baza_->definition().set_param(QStringLiteral("USER_NAME"), user);
    baza_->definition().set_param(QStringLiteral("PASSWORD"), password);
    try {
        baza_->open();
        return true;
    } catch (const db::DbException& e) {
        // The previous connection is already closed at this point and is not restored, so after a
        // failure the console stays unconnected until another attempt succeeds.
        show_error("Neuspešna povezava na bazo!\r\n" + db::engine_error_text(mask_secret_message(e.message(), QString())));
        return false;
    }
}

void Tvf_browse::KonecClick() { close(); }

// The key handlers go through the button's click, so a key does the same as the mouse, and a
// disabled button ignores its key too.
void Tvf_browse::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    Konec->click();
}
void Tvf_browse::vc_keyF1(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    sb_f1->click();
}
void Tvf_browse::vc_keyF3(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    btnBaza->click();
}
void Tvf_browse::vc_keyF4(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    Izvoz->click();
}
void Tvf_browse::vc_keyF5(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    Izpis->click();
}
void Tvf_browse::vc_keyF8(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    brez->click();
}
void Tvf_browse::vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    Rezultat->click();
}

void open_browse(bool maximised) {
    // The window lives on the stack for the length of the modal wait, so its query and connection
    // are destroyed when this function returns.
    Tvf_browse form;
    form.Maksimizirana = maximised;
    show_modal_and_wait(form);
}

}  // namespace zeter
