/*
 * Runs the browse window of a code list: a live query over one table fills a grid, and its rows
 * are searched, added, copied, edited, deleted, recoded or handed back to a caller. Two datasets
 * can feed the grid, the live table in fdat_ and a read-only result in qdat_; ds_dat_ points at
 * the one shown. A new order, filter or view mode on an open table reads it again through
 * open_table, and locate_code brings the cursor back by the row's code. Saving goes through
 * open_entry and post_row, deleting through actBrisiExecute. choose_from_code_list uses the window
 * as a picker, so table, filter and start row are set before ShowModal and rezultat is read after
 * it.
 */
#include "codelists/vp_n_sifrant.h"

#include "codelists/vp_n_sifrant_vnos.h"
#include "core/db/engine_messages.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/paths/oracle_names.h"
#include "core/settings/program_parameters.h"
#include "core/settings/settings.h"
#include "core/sql/activity_log.h"
#include "core/sql/conditions.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/sql/secret_masking.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/text/sql_literals.h"
#include "core/text/text_helpers.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/base/grid_helpers.h"
#include "forms/base/modal_wait.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/interfaces/param_dialog.h"
#include "schema/code_change_hooks.h"
#include "schema/code_relations.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace zeter {

namespace {

// Quick view: the rows held around the one shown (the grid fetches the window a row lies in).
constexpr int kWindowSize = 200;
// Settings group of the stored quick view switch; the key inside it is RegKeyGridMode, made from
// the form's object name.
const QString kGridi = QStringLiteral("GRIDI");

// The static lives inside the function, so it is built on the first call and can be set from
// another unit's start-up code whatever the order of initialisation. The reference lets
// set_sifrant_trace_factory replace it in place.
SifrantTraceFactory& trace_factory() {
    static SifrantTraceFactory f;
    return f;
}

// Built on first use like trace_factory. Its has_documents and delete_links may be left empty:
// actBrisiExecute tests each before calling it.
PartnerDocuments& partner_documents() {
    static PartnerDocuments d;
    return d;
}

// A field the dataset does not have counts as not integer; position_nearest then passes the typed
// text on as it is.
bool is_integer_field(const db::Dataset& ds, const QString& field) {
    const int i = ds.field_index(field);
    return i >= 0 && db::is_integer_type(ds.field_def(i).type);
}

// A field's value as a parameter text: numbers with a decimal point, dates as the
// program writes them.
QString param_text(const db::Field& f) {
    // QVariant writes numbers without regard to the locale, so the text can be bound as a
    // parameter again; as_string serves the other types.
    if (db::is_float_type(f.type()) || db::is_integer_type(f.type())) return f.value().toString();
    return f.as_string();
}

// A whole number that fits an integer code.
std::optional<qint64> whole_number(const QString& text) {
    // Text that is empty or not wholly a number, such as "12a", gives no value, while " 007 "
    // gives 7. Callers turn the number back into text, so "007" and "7" mean the same code.
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

}  // namespace

// The old factory is moved out before the new one moves in, and the caller gets it back to restore
// later. An empty factory switches the trace off, because SledljivostPodatkovInit tests it first.
SifrantTraceFactory set_sifrant_trace_factory(SifrantTraceFactory factory) {
    SifrantTraceFactory previous = std::move(trace_factory());
    trace_factory() = std::move(factory);
    return previous;
}

// The same exchange as for the trace factory: the replaced set is returned so that the caller can
// put it back.
PartnerDocuments set_partner_documents(PartnerDocuments documents) {
    PartnerDocuments previous = std::move(partner_documents());
    partner_documents() = std::move(documents);
    return previous;
}

// ---------------------------------------------------------------------------------
// Creation

Tvf_n_sifrant::Tvf_n_sifrant(QWidget* parent, const QString& table, const QString& name)
    : Tvf_n_prazna_cel(parent) {
    // The object name has to be set before create_steps, which builds the settings key of quick
    // view from it.
    setObjectName(name);
    build_ui();
    table_name_ = table;
    // Comes last because it reaches set_table, which needs table_name_ as well as the grid and
    // model made by build_ui.
    create_steps();
}

// The model is a child of the window and is destroyed by the QObject base, after the members that
// own the queries are gone. Detaching it here keeps it from holding a pointer to a destroyed
// dataset.
Tvf_n_sifrant::~Tvf_n_sifrant() {
    if (model_) model_->set_dataset(nullptr);
}

// Builds the widgets, the menu actions and their connections; no data is read here. The model
// starts without a dataset and gets one later from show_dataset.
void Tvf_n_sifrant::build_ui() {
    ResizePanel2 = new QWidget(ResizePanel1);
    ResizePanel2->setObjectName(QStringLiteral("ResizePanel2"));
    Label1 = new QLabel(ResizePanel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    auto make_sb = [this](const QString& name, const QString& caption) {
        auto* b = new QToolButton(ResizePanel2);
        b->setObjectName(name);
        b->setText(caption);
        b->setCheckable(true);
        // A click must not take the focus, because vc_keyReturn decides what Enter does by whether
        // st_isci or grid_dat has it. The checked state in turn tells it which search to run.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    sb1 = make_sb(QStringLiteral("sb1"), QStringLiteral("F1"));
    sb2 = make_sb(QStringLiteral("sb2"), QStringLiteral("F3"));
    sb3 = make_sb(QStringLiteral("sb3"), QStringLiteral("Alt-F1"));
    sb4 = make_sb(QStringLiteral("sb4"), QStringLiteral("F4  Napredno iskanje"));
    // The key alone is the caption; the hint says which search it starts.
    sb1->setToolTip(QString::fromUtf8("Iskanje po nazivu (F1)"));
    sb2->setToolTip(QString::fromUtf8("Iskanje po šifri (F3)"));
    sb3->setToolTip(QString::fromUtf8("Iskanje kjerkoli v vrstici (Alt+F1)"));
    search_buttons = new QButtonGroup(this);
    search_buttons->setExclusive(false);  // at most one down, all may be up
    for (QToolButton* b : {sb1, sb2, sb3, sb4}) search_buttons->addButton(b);
    st_isci = new QLineEdit(ResizePanel2);
    st_isci->setObjectName(QStringLiteral("st_isci"));
    btn_help = new QPushButton(QStringLiteral("&Help"), ResizePanel2);
    btn_help->setObjectName(QStringLiteral("btn_help"));
    btn_help->setVisible(false);
    auto* search = new QHBoxLayout(ResizePanel2);
    search->addWidget(Label1);
    search->addWidget(st_isci, 1);
    for (QToolButton* b : {sb1, sb2, sb3, sb4}) search->addWidget(b);
    search->addWidget(btn_help);

    grid_dat = new QTableView(ResizePanel1);
    grid_dat->setObjectName(QStringLiteral("grid_dat"));
    grid_dat->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be selected: in pick mode actUporabiExecute joins their codes into
    // RezultatMultiSelect.
    grid_dat->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_dat->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_dat->horizontalHeader()->setSectionsClickable(true);
    model_ = new DatasetTableModel(nullptr, this);
    // Together with the missing edit triggers this keeps changes out of the cells; a row is edited
    // through its entry form, which also writes the trace.
    model_->set_read_only(true);
    grid_dat->setModel(model_);
    // setModel has just given the view a new selection model, so the link to it can be made only
    // after that call.
    model_->follow_selection(grid_dat->selectionModel());

    ResizePanel3 = new QWidget(ResizePanel1);
    ResizePanel3->setObjectName(QStringLiteral("ResizePanel3"));
    // The key names in these captions are only text. F2, F7 and Esc are dispatched in FormKeyDown
    // and Enter in vc_keyReturn.
    actPopravi = bar().add_action(QStringLiteral("actPopravi"), QStringLiteral("Enter Popravi"), QStringLiteral("Vnosi"));
    actNovVnos = bar().add_action(QStringLiteral("actNovVnos"), QStringLiteral("F2 Nov vnos"), QStringLiteral("Vnosi"));
    actKopirajZapis =
        bar().add_action(QStringLiteral("actKopirajZapis"), QStringLiteral("Alt-F2 Kopiraj"), QStringLiteral("Vnosi"));
    actBrisi = bar().add_action(QStringLiteral("actBrisi"), QStringLiteral("F7 Briši"), QStringLiteral("Vnosi"));
    actUporabi = bar().add_action(QStringLiteral("actUporabi"), QStringLiteral("Uporabi/Sprem."), QStringLiteral("Vnosi"));
    actTiskaj = bar().add_action(QStringLiteral("actTiskaj"), QStringLiteral("F5 Tiskaj"), QStringLiteral("Izpisi"));
    // These two start without a caption: create_steps calls set_grid_mode on both of its paths,
    // and that sets the text for the current mode.
    actVklopiGridMode = bar().add_action(QStringLiteral("actVklopiGridMode"), {}, QStringLiteral("Preglednica"));
    actVklopiGridModeTemp = bar().add_action(QStringLiteral("actVklopiGridModeTemp"), {}, QStringLiteral("Preglednica"));
    actPrikazVsehStolpcev = bar().add_action(QStringLiteral("actPrikazVsehStolpcev"),
                                             QStringLiteral("Vklopi prikaz vseh stolpcev"), QStringLiteral("Preglednica"));
    actKonec = bar().add_action(QStringLiteral("actKonec"), QStringLiteral("Esc Konec"), {});
    auto make_button = [this](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, ResizePanel3);
        b->setObjectName(name);
        return b;
    };
    popravi = make_button(QStringLiteral("popravi"), QStringLiteral("ENTER Popravi"));
    // Most buttons borrow the text of their action, so the two cannot drift apart.
    nov_vnos = make_button(QStringLiteral("nov_vnos"), actNovVnos->text());
    konec = make_button(QStringLiteral("konec"), actKonec->text());
    tiskaj = make_button(QStringLiteral("tiskaj"), actTiskaj->text());
    brisi = make_button(QStringLiteral("brisi"), actBrisi->text());
    uporabi = make_button(QStringLiteral("uporabi"), actUporabi->text());
    auto* buttons = new QHBoxLayout(ResizePanel3);
    for (QPushButton* b : {konec, tiskaj, brisi, nov_vnos, popravi, uporabi}) buttons->addWidget(b);

    auto* layout = new QVBoxLayout(ResizePanel1);
    layout->addWidget(ResizePanel2);
    layout->addWidget(grid_dat, 1);
    layout->addWidget(ResizePanel3);
    layout->addWidget(pnlButtons);
    resize(900, 600);

    connect(sb1, &QToolButton::clicked, this, &Tvf_n_sifrant::sb1Click);
    connect(sb2, &QToolButton::clicked, this, &Tvf_n_sifrant::sb2Click);
    connect(sb3, &QToolButton::clicked, this, &Tvf_n_sifrant::sb3Click);
    connect(sb4, &QToolButton::clicked, this, &Tvf_n_sifrant::sb4Click);
    // Button and menu action lead to the same command. The edit, new, delete and use commands test
    // their button through check_command, so disabling or hiding the button stops the menu entry
    // too.
    connect(popravi, &QPushButton::clicked, this, [this] { actPopraviExecute(); });
    connect(nov_vnos, &QPushButton::clicked, this, [this] { actNovVnosExecute(); });
    connect(brisi, &QPushButton::clicked, this, [this] { actBrisiExecute(); });
    connect(uporabi, &QPushButton::clicked, this, &Tvf_n_sifrant::actUporabiExecute);
    connect(konec, &QPushButton::clicked, this, &Tvf_n_sifrant::actKonecExecute);
    connect(actPopravi, &QAction::triggered, this, [this] { actPopraviExecute(); });
    connect(actNovVnos, &QAction::triggered, this, [this] { actNovVnosExecute(); });
    connect(actKopirajZapis, &QAction::triggered, this, &Tvf_n_sifrant::actKopirajZapisExecute);
    connect(actBrisi, &QAction::triggered, this, [this] { actBrisiExecute(); });
    connect(actUporabi, &QAction::triggered, this, &Tvf_n_sifrant::actUporabiExecute);
    connect(actKonec, &QAction::triggered, this, &Tvf_n_sifrant::actKonecExecute);
    connect(actVklopiGridMode, &QAction::triggered, this, &Tvf_n_sifrant::actVklopiGridModeExecute);
    connect(actVklopiGridModeTemp, &QAction::triggered, this, &Tvf_n_sifrant::actVklopiGridModeTempExecute);
    connect(actPrikazVsehStolpcev, &QAction::triggered, this, &Tvf_n_sifrant::actPrikazVsehStolpcevExecute);
    // The header signal does not carry the modifier keys, so they are read at the moment of the
    // click; tvDatColumnHeaderClick needs them to leave Shift clicks alone.
    connect(grid_dat->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { tvDatColumnHeaderClick(column, QApplication::keyboardModifiers()); });
    // Going through click() means that a disabled button also stops the double click. The double
    // click edits in pick mode too, where plain Enter in the grid would pick.
    connect(grid_dat, &QTableView::doubleClicked, this, [this](const QModelIndex&) { popravi->click(); });
    // Typing into the search box while a result is shown first returns to the table.
    connect(st_isci, &QLineEdit::textEdited, this, [this] {
        // textEdited comes from the user's typing and not from clear(), so select_search_button
        // can empty the box without ending up here. With qdat_aktiven the result is itself the
        // list to choose from, so it stays.
        if (shows_search_result() && !qdat_aktiven) izklopi_qdat_filter();
    });
    vc_key->bind(vk::Return, this, &Tvf_n_sifrant::vc_keyReturn);
    create_filter_actions();
    create_report_actions();
}

// Second half of the creation, run once the widgets exist. The view mode is settled first, while
// no table is open and the switch needs no re-read, then the table is set, then what its
// descriptor and the program parameters add.
void Tvf_n_sifrant::create_steps() {
    // Quick view as stored for this form, else as the grid starts (not in grid mode).
    RegKeyGridMode = (objectName() + "-GridMode").toUpper();
    if (read_setting(kGridi, RegKeyGridMode, 0).toInt() == 1) {
        set_grid_mode(true);
    } else {
        // The default of -1 tells a stored 0 from no entry at all: a stored 0 switches quick view
        // off, while without an entry quick_view_ keeps the value it started with.
        const int stored = read_setting(kGridi, RegKeyGridMode, -1).toInt();
        set_grid_mode(stored == 0 ? false : quick_view_);
    }
    set_table(table_name_);
    if (Maksimizirana) setWindowState(windowState() | Qt::WindowMaximized);
    // Without the regular definitions the ones for attachments are asked; if neither exists, the
    // trace stays off.
    const TDatoteke* defs = table_definitions() ? table_definitions() : attachments_table_definitions();
    SledljivostPodatkov = defs && defs->driver == u'I';
    if (Trec_sifrant* d = descriptor()) {
        urejenost_naziv = d->urejenost_naziv;
        urejenost_ob_vstopu = d->urejenost_ob_vstopu;
    }
    // The button starts hidden and disabled. FormShow turns it on for recoding, vrni_rezultat and
    // vrni_rezultat_izbira for picking a row.
    uporabi->setText(QStringLiteral("&Spremeni šifro"));
    uporabi->setVisible(false);
    uporabi->setEnabled(false);
    QVariant alt_f1;
    get_program_parameter(QStringLiteral("ISKANJE_ALT_F1_SIFRANT"), alt_f1);
    // Only the value 1 makes the search anywhere the opening mode; an invalid QVariant converts to
    // 0 and leaves it off.
    iskanje_AltF1 = alt_f1.toInt() == 1;
}

// Points the window at another table without opening it. Until open_table runs, table_open() is
// false and the grid has no dataset.
void Tvf_n_sifrant::set_table(const QString& table) {
    if (fdat_) fdat_->close();
    // The grid lets go of its dataset before the name, connection and field data of the old table
    // are replaced.
    show_dataset(nullptr);
    table_name_ = qualified_table_name(table.trimmed().toUpper());
    ime_baze.clear();
    // A definition that names a database sends the table there, and ime_baze then holds that name.
    // Otherwise the default connection is used and ime_baze stays empty.
    const trec_datoteka* def = find_table_definition(table_name_);
    connection_ = def && !def->ime_baze.isEmpty() ? def->ime_baze : default_connection_name();
    if (def && !def->ime_baze.isEmpty()) ime_baze = def->ime_baze;
    DodajDataSetPolja = def ? !def->skupna : DodajDataSetPolja;
    // A negative index marks a table without a registered code list. ShowModal refuses to show
    // such a window, and choose_from_code_list stops on it.
    abs_sifrant = code_list_registry().IndexOf(strip_schema(table_name_));
    index_fields_.clear();
    // Labels and hidden fields are kept by field name and belonged to the former table, so callers
    // must set theirs after set_table.
    labels_.clear();
    hidden_.clear();
    if (abs_sifrant < 0) {
        // No form for it: the opener sees nothing chosen, the program goes on.
        show_error("Nepoznano ime šifranta " + table_name_);
        return;
    }
    // The descriptor cannot be null here: it comes from the same registry lookup that has just
    // given a valid index.
    index_fields_ = key_fields_of_code_list(*descriptor());
    update_report_actions();
}

// An empty name or the present connection, compared without case, changes nothing. Otherwise the
// table is closed and left closed, so the caller or FormShow has to open it on the new connection.
void Tvf_n_sifrant::set_connection(const QString& connection) {
    if (connection.isEmpty() || connection.compare(connection_, Qt::CaseInsensitive) == 0) return;
    if (fdat_) fdat_->close();
    show_dataset(nullptr);
    connection_ = connection;
    ime_baze = connection;
}

// Looked up by name at each call, so it follows set_table. The pointer leads into the shared
// registry: what choose_from_code_list writes there as the last code is seen by later windows of
// the same list.
Trec_sifrant* Tvf_n_sifrant::descriptor() const {
    const int i = code_list_registry().IndexOf(strip_schema(table_name_));
    return i < 0 ? nullptr : &code_list_registry().descriptor(i);
}

// On a closed table the filter is just kept for the next opening. On an open one the code is read
// before the table is read again; if the new filter drops that row, the cursor lands on the next
// one in the order, or on the last row when none follows.
void Tvf_n_sifrant::set_table_filter(const QString& filter) {
    filter_ = filter;
    if (table_open()) reopen_keeping(current_code());
}

bool Tvf_n_sifrant::table_open() const { return fdat_ && fdat_->active(); }

// ---------------------------------------------------------------------------------
// The table

bool Tvf_n_sifrant::open_table() {
    // Builds a new live query and swaps it in for the old one. Once the statement has been tried,
    // the old query is given up even if the new one fails, so a caller must not go on with the
    // table after false.
    const Trec_sifrant* d = descriptor();
    if (!d) return false;
    const QString table = strip_schema(table_name_);
    // Names cannot be bound as parameters and go into the statement as text. The table and the
    // order fields therefore have to be plain identifiers, or nothing is opened.
    if (!is_sql_identifier(table)) {
        show_error("Nepoznano ime šifranta " + table_name_);
        return false;
    }
    for (const QString& f : order_fields())
        if (!is_sql_identifier(f)) return false;
    const QString sql = table_statement();
    OdpriQOptions o;
    o.live = true;
    o.connection_name = connection_;
    o.window_size = quick_view_ ? kWindowSize : 0;
    o.update_table = table_name_;
    o.key_fields = d->ime_sifra;
    // A user's filter reads in a read-only transaction; the rows are written as always.
    o.select_only = !sifrant_filter_.isEmpty();
    // The new query is opened in a local variable; until it replaces fdat_ the old table is still
    // there, and shows_search_result can still tell what the grid is showing.
    std::unique_ptr<db::Query> q;
    const bool ok = odpri_q(sql, q, o);
    // A shown search result stays; the grid leaves the old table before it goes.
    const bool on_result = shows_search_result();
    if (!on_result) show_dataset(nullptr);
    fdat_ = std::move(q);
    // After a failed opening the grid is left without a dataset, unless it was showing a search
    // result.
    if (!ok) return false;
    // Behind a search result or a fixed selection the table is renewed without touching the grid;
    // izklopi_qdat_filter shows it later.
    if (!on_result && !qdat_aktiven) show_dataset(fdat_.get());
    return true;
}

// The one place where ds_dat_ and the model change, so the two agree. The dataset is not owned
// here; a null one is allowed and empties the columns.
void Tvf_n_sifrant::show_dataset(db::Dataset* dataset) {
    ds_dat_ = dataset;
    model_->set_dataset(dataset);
    apply_columns();
    if (dataset && dataset->active() && !dataset->eof()) {
        // A dataset that does not yet stand on a row reports a negative position, and the first
        // row is then selected.
        const QModelIndex at = model_->index(dataset->position() < 0 ? 0 : dataset->position(), 0);
        grid_dat->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

// The label is only stored, under the upper-case name. The grid shows it after the next
// apply_columns.
void Tvf_n_sifrant::set_field_label(const QString& field, const QString& label) { labels_[field.toUpper()] = label; }

// Without a label the upper-case field name comes back. choose_from_code_list relies on this to
// see that SIFRA has not been given a label yet.
QString Tvf_n_sifrant::field_label(const QString& field) const {
    return labels_.value(field.toUpper(), field.toUpper());
}

// Stored only, like the labels: a field counts as visible until it is put in hidden_, and
// apply_columns brings the change to the grid.
void Tvf_n_sifrant::set_field_visible(const QString& field, bool visible) {
    if (visible)
        hidden_.remove(field.toUpper());
    else
        hidden_.insert(field.toUpper());
}

bool Tvf_n_sifrant::field_visible(const QString& field) const { return !hidden_.contains(field.toUpper()); }

// Rebuilds the columns from the fields of the shown dataset. It has to run after a change of
// dataset, labels, hidden fields, BooleanPolja or PrikazVsehStolpcev.
void Tvf_n_sifrant::apply_columns() {
    if (!ds_dat_ || ds_dat_->field_count() == 0) {
        model_->set_columns({});
        return;
    }
    std::vector<TableColumn> columns;
    for (const db::FieldDef& f : ds_dat_->field_defs()) {
        if (is_secret_column(f.name)) continue;  // not even with every column shown
        const QString name = f.name.toUpper();
        // FormShow puts a placeholder at index 0 of BooleanPolja, so a real field name is found at
        // 1 or higher. A listed field that is not an integer is still shown as a plain value,
        // since the check box works with 1 and 0.
        const bool boolean = BooleanPolja.indexOf(name) > 0 && db::is_integer_type(f.type);
        TableColumn c = boolean ? TableColumn::check(f.name, field_label(name)) : TableColumn::value(f.name, field_label(name));
        if (boolean) {
            c.checked_value = 1;
            c.unchecked_value = 0;
        }
        // Showing all columns overrides hidden_ without clearing it, so switching back restores
        // the earlier choice.
        c.hidden = !PrikazVsehStolpcev && !field_visible(name);
        columns.push_back(c);
    }
    model_->set_columns(std::move(columns));
    // The view keeps its hidden flags by column number. Those of an earlier set of columns are
    // cleared so that they do not fall on other fields.
    for (int i = 0; i < model_->columnCount(); ++i) grid_dat->setColumnHidden(i, false);
    // New columns reset the view: it goes back to the dataset's row, not to the first.
    const int at = ds_dat_->position();
    if (ds_dat_->active() && at >= 0 && at < model_->rowCount())
        grid_dat->selectionModel()->setCurrentIndex(model_->index(at, 0), QItemSelectionModel::ClearAndSelect |
                                                                              QItemSelectionModel::Rows);
}

// The code of the current row in whichever dataset is shown, trimmed. An empty text stands for no
// dataset, no row or a NULL code, so callers test isEmpty() before they locate with it.
QString Tvf_n_sifrant::current_code() const {
    const Trec_sifrant* d = descriptor();
    if (!d || !ds_dat_ || !ds_dat_->active() || !ds_dat_->current_row()) return {};
    const db::Field f = ds_dat_->field(d->ime_sifra);
    if (!f.exists() || f.is_null()) return {};
    return f.as_string().trimmed();
}

// The code field is added at the end when the order does not have it, so rows that share a name
// still have a fixed order: "NAZIV" with the code field SIFRA becomes NAZIV, SIFRA. The counting
// in locate_code depends on this being the same order as in table_statement.
QStringList Tvf_n_sifrant::order_fields() const {
    QStringList order = index_fields_.split(u';', Qt::SkipEmptyParts);
    const Trec_sifrant* d = descriptor();
    if (d && !d->ime_sifra.isEmpty() && !order.contains(d->ime_sifra, Qt::CaseInsensitive)) order << d->ime_sifra;
    return order;
}

// The statement of the table with its filter, an optional extra condition and the current order.
// position_by_count passes the bounds of a window as the condition.
QString Tvf_n_sifrant::table_statement(const QString& condition) const {
    QString sql = "SELECT * FROM " + table_name_;
    const QString filter = table_condition();
    // Both parts get brackets because either may contain OR, which binds weaker than the AND
    // between them. A part that stands alone needs none.
    if (!condition.isEmpty() && !filter.isEmpty())
        sql += " WHERE (" + condition + ") AND (" + filter + ")";
    else if (!condition.isEmpty() || !filter.isEmpty())
        sql += " WHERE " + (condition.isEmpty() ? filter : condition);
    const QStringList order = order_fields();
    if (!order.isEmpty()) sql += " ORDER BY " + order.join(QStringLiteral(", "));
    return sql;
}

// Puts the table on a row given by two opposite conditions: before matches the rows that sort
// ahead of it, from matches the row and those after it. The count of the first is the zero-based
// row number, so 37 rows before mean row 37. The params list holds name and value by turns.
bool Tvf_n_sifrant::position_by_count(const QString& before, const QString& from, const QStringList& params) {
    if (!fdat_ || !fdat_->active()) return false;
    QString sql = "SELECT COUNT(*) FROM " + table_name_ + " WHERE (" + before + ")";
    // The count must see the same rows as the open table. Without the filter, rows that are not in
    // the grid would be counted and the cursor would land too far down.
    if (const QString f = table_condition(); !f.isEmpty()) sql += " AND (" + f + ")";
    std::unique_ptr<db::Query> count;
    if (!odpri_q_param(sql, count, params, connection_)) return false;
    const int row = static_cast<int>(count->field(0).as_integer());
    // A row held with a screen of rows after it (or the last ones) is shown from the window.
    const int held_end = fdat_->first_held_row() + fdat_->held_count();
    // Example with a window of 200 and rows 100 to 299 held, so held_end is 300: row 240 is taken
    // from memory, since 240 + 50 is below 300, but row 260 is read anew, since 310 is not. Near
    // the end of the table the margin is dropped when nothing more can be fetched.
    const bool held = row >= fdat_->first_held_row() && row < held_end &&
                      (row + fdat_->window_size() / 4 < held_end ||
                       (!fdat_->can_fetch_more() && held_end >= fdat_->known_row_count()));
    if (fdat_->windowed() && !from.isEmpty() && !held) {
        // Quick view: the window is read by key from the row on, the rows before it come
        // when they are shown (a window at a large offset walks every row before it).
        std::vector<std::pair<QString, QVariant>> keys;
        // Turns the flat list into pairs: "V", "15" becomes the key V with the value 15. The step
        // of two and the test on i + 1 leave out a name without a value.
        for (int i = 0; i + 1 < params.size(); i += 2) keys.emplace_back(params[i], params[i + 1]);
        QString window = from;
        // Ordered by more than one field, the server sorts the rows it reads: they end at the
        // value the first field has a window on (read along its index), not at the table's end.
        const QStringList order = order_fields();
        if (order.size() > 1) {
            // Asks for the first order field of one single row, the window_size-th from the target
            // on: with 200 it is ROWS 200 TO 200. When fewer rows are left nothing comes back, and
            // the window stays open towards the end of the table.
            QString sql = "SELECT " + order[0] + " FROM " + table_name_ + " WHERE (" + from + ")";
            if (const QString f = table_condition(); !f.isEmpty()) sql += " AND (" + f + ")";
            sql += QString(" ORDER BY %1 ROWS %2 TO %2").arg(order[0]).arg(fdat_->window_size());
            std::unique_ptr<db::Query> bound;
            if (!odpri_q_param(sql, bound, params, connection_)) return false;
            if (!bound->eof() && !bound->field(0).is_null()) {
                // With <= the rows that share the bound value are kept together. The brackets
                // around from are needed because it is a chain of OR conditions.
                window = "(" + from + ") AND " + order[0] + " <= :PB";
                keys.emplace_back(QStringLiteral("PB"), bound->field(0).value());
            }
        }
        bool moved = false;
        // The keyed read can throw a database error. It is shown here and turned into false, so
        // the caller does not have to catch anything.
        try {
            moved = fdat_->move_to_keyed(row, table_statement(window), keys);
        } catch (const db::DbException& e) {
            show_error(db::engine_error_text(e.message()));
            return false;
        }
        if (!moved) fdat_->last();
    } else if (!fdat_->move_to(row)) {
        // The count can equal the number of rows when the value sought sorts after the whole
        // table: with 500 rows the target would be row 500, and the cursor goes to row 499
        // instead.
        fdat_->last();
    }
    // If a search result is on show, only the position in the table changes and the grid is left
    // as it is.
    if (ds_dat_ == fdat_.get()) {
        model_->reload();
        const QModelIndex at = model_->index(fdat_->position(), 0);
        grid_dat->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // In quick view the row goes to the top, so the rows shown are those of its window.
        grid_dat->scrollTo(at, fdat_->windowed() ? QAbstractItemView::PositionAtTop : QAbstractItemView::EnsureVisible);
    }
    return true;
}

// Moves to the first row whose field is not smaller than the value. With codes 10, 20 and 30 the
// value 15 has one row before it, so the cursor lands on 20. The field has to be the first of the
// current order, or the count would not be a row number.
bool Tvf_n_sifrant::position_nearest(const QString& field, const QString& value) {
    if (!fdat_ || !fdat_->active() || !is_sql_identifier(field)) return false;
    QString v = value;
    if (is_integer_field(*fdat_, field)) {
        // An integer field takes whole numbers only. Other text is refused with a message before
        // it reaches the server, and the cursor does not move.
        const std::optional<qint64> n = whole_number(value);
        if (!n) {
            show_error("Vnešena vrednost \"" + value + "\" ni pravilna številska vrednost!");
            return false;
        }
        v = QString::number(*n);
    }
    // Rows before the nearest one: smaller values and NULLs, which sort first.
    return position_by_count(field + " < :V OR " + field + " IS NULL", field + " >= :V", {QStringLiteral("V"), v});
}

// Moves the table to the row of a code in two steps: the row's order values are read by its code,
// then position_by_count counts the rows that sort before them. True means that the cursor stands
// on that code; after false it may still have moved.
bool Tvf_n_sifrant::locate_code(const QString& code) {
    const Trec_sifrant* d = descriptor();
    if (!d || !fdat_ || !fdat_->active() || code.isEmpty()) return false;
    const QStringList order = order_fields();
    if (order.isEmpty()) return false;
    // The row's values of the order fields, read by its code.
    QString key = code.trimmed();
    // Whole-number codes are brought to their plain form, so "007" is sought as "7" and also
    // matches in the comparisons below.
    if (d->tip_sifre == u'I') {
        const std::optional<qint64> n = whole_number(code);
        if (!n) return false;
        key = QString::number(*n);
    }
    std::unique_ptr<db::Query> row;
    // The table's filter is left out here on purpose of the result: a row outside the filter still
    // yields its place in the order, and the comparison at the end then returns false.
    if (!odpri_q_param("SELECT " + order.join(", ") + " FROM " + table_name_ + " WHERE " + d->ime_sifra + " = :K",
                       row, {QStringLiteral("K"), key}, connection_) ||
        row->eof())
        return false;
    // One parameter per order field, P0, P1 ...; NULLs sort first.
    QStringList params;
    // A NULL gets no parameter, so the numbers may have gaps: with the first field NULL and the
    // second 7 only P1 is passed. The conditions below use IS NULL or IS NOT NULL in such a place.
    for (int i = 0; i < order.size(); ++i)
        if (!row->field(i).is_null()) params << QString("P%1").arg(i) << param_text(row->field(i));
    // In SQL a comparison with NULL is not true, so "the same value" needs IS NULL for an empty
    // field.
    auto equal = [&](int j) {
        return row->field(j).is_null() ? order[j] + " IS NULL" : order[j] + QString(" = :P%1").arg(j);
    };
    // Rows before it in the order: (a < x) or (a = x and b < y) ...; the row and those
    // after it: (a > x) or (a = x and b > y) ... or (a = x and b = y ...).
    QStringList before;
    QStringList from;
    // Example with the order NAZIV, SIFRA and the row "B", 7: before gets (NAZIV < "B" or NULL)
    // and then (NAZIV = "B" and (SIFRA < 7 or NULL)); from gets (NAZIV > "B") and then (NAZIV =
    // "B" and SIFRA > 7). Each round fixes the fields ahead of field i as equal.
    for (int i = 0; i < order.size(); ++i) {
        QStringList same;
        for (int j = 0; j < i; ++j) same << equal(j);
        const QString p = QString(":P%1").arg(i);
        if (!row->field(i).is_null()) {  // nothing sorts before NULL
            before << "(" + (same + QStringList{"(" + order[i] + " < " + p + " OR " + order[i] + " IS NULL)"}).join(" AND ") + ")";
            from << "(" + (same + QStringList{order[i] + " > " + p}).join(" AND ") + ")";
        } else {
            from << "(" + (same + QStringList{order[i] + " IS NOT NULL"}).join(" AND ") + ")";
        }
    }
    // The target row itself, equal in each order field, has to belong to from, or the window read
    // by key would start one row too late.
    QStringList all;
    for (int j = 0; j < order.size(); ++j) all << equal(j);
    from << "(" + all.join(" AND ") + ")";
    QString from_condition = from.join(" OR ");
    // The first field's bound on its own lets the server read its index from the row on.
    if (!row->field(0).is_null()) from_condition = order[0] + " >= :P0 AND (" + from_condition + ")";
    // An empty list would leave empty brackets after WHERE. A condition that is never true counts
    // no rows and gives row 0.
    if (before.isEmpty()) before << QStringLiteral("1=0");
    if (!position_by_count(before.join(" OR "), from_condition, params)) return false;
    const int code_field = fdat_->field_index(d->ime_sifra);
    // The code of a held row as trimmed text; a missing row or code field gives an empty text,
    // which cannot equal the key.
    auto code_of = [&](const db::Row* r) {
        return r && code_field >= 0 ? (*r)[static_cast<std::size_t>(code_field)].toString().trimmed() : QString();
    };
    // Rows of equal order values: the count stands on the first of them; in quick view the
    // row of the code is looked for among the held rows that follow it.
    if (code_of(fdat_->current_row()) != key && fdat_->windowed()) {
        // Row numbers count from the start of the table, while rows() starts at the first held
        // row: with first at 100, row 103 is element 3.
        const int first = fdat_->first_held_row();
        for (int r = fdat_->position() + 1; r < first + fdat_->held_count(); ++r) {
            if (code_of(&fdat_->rows()[static_cast<std::size_t>(r - first)]) != key) continue;
            fdat_->move_to(r);
            if (ds_dat_ == fdat_.get()) {
                const QModelIndex at = model_->index(r, 0);
                grid_dat->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect |
                                                                    QItemSelectionModel::Rows);
                grid_dat->scrollTo(at);
            }
            break;
        }
    }
    // The last word on success: the code under the cursor is compared with the one sought,
    // whatever the steps above reported.
    return fdat_->current_row() && fdat_->field(d->ime_sifra).as_string().trimmed() == key;
}

// True means that the table is open, not that the code was found. An empty code leaves the cursor
// where the opening put it.
bool Tvf_n_sifrant::reopen_keeping(const QString& code) {
    if (!open_table()) return false;
    if (!code.isEmpty()) locate_code(code);
    return true;
}

// Changes the order and reads the table again, keeping the cursor on its code. The same order on
// an open table costs nothing, so callers need not check first.
void Tvf_n_sifrant::set_index_field_names(const QString& fields) {
    if (fields == index_fields_ && table_open()) return;
    // The code is taken only when the table itself is shown; it must be read before the new query
    // replaces the old one.
    const QString code = ds_dat_ == fdat_.get() ? current_code() : QString();
    index_fields_ = fields;
    // Before the first opening, or with a fixed selection, the order is just stored and used by
    // the next open_table.
    if (fdat_ && !qdat_aktiven) reopen_keeping(code);
}

// Reads the table again while keeping the row. Nothing happens while a row is being edited or
// added, since reopening would throw away the values not yet saved.
void Tvf_n_sifrant::OsveziSifrant(bool Nalozi) {
    if (!Nalozi || !fdat_ || !fdat_->active() || fdat_->state() != db::EditState::Browse) return;
    const bool on_table = ds_dat_ == fdat_.get();
    const QString code = on_table ? current_code() : QString();
    if (!open_table()) return;
    if (on_table && !code.isEmpty()) locate_code(code);
}

// ---------------------------------------------------------------------------------
// Showing

void Tvf_n_sifrant::ShowModal() {
    // With an unknown code list the window is not shown at all; rezultat stays empty and the
    // caller sees that nothing was chosen.
    if (abs_sifrant < 0) return;
    show_modal_and_wait(*this);
}

void Tvf_n_sifrant::closeEvent(QCloseEvent* event) {
    // A row still in edit when the window closes is given up before the base class handles the
    // closing.
    if (fdat_ && fdat_->state() != db::EditState::Browse) fdat_->cancel();
    Tvf_n_prazna_cel::closeEvent(event);
}

void Tvf_n_sifrant::FormShow() {
    btn_help->setVisible(false);
    Trec_sifrant* d = descriptor();
    if (!d) return;
    // Comes before the opening, so the first read of the table already sees what the filters set
    // up.
    filters_on_show();
    // choose_from_code_list has opened the table by now and it is not read twice. A fixed
    // selection brings its own rows and does not open the table here.
    if (!qdat_aktiven && !table_open()) open_table();
    Tvf_n_prazna_cel::FormShow();
    const QString table = strip_schema(table_name_);
    Lab1CapSb1 = QStringLiteral("Iskanje po nazivu");
    Lab1CapSb2 = QStringLiteral("Iskanje po šifri");
    // This table searches by surname and by name, so the two captions are replaced before the
    // search buttons below copy them into Label1.
    if (table == QLatin1String("UPORABNIK_PODATKI")) {
        Lab1CapSb1 = QStringLiteral("Iskanje po priimku");
        Lab1CapSb2 = QStringLiteral("Iskanje po nazivu");
    }
    if (table == QLatin1String("ZAVIZ") || table == QLatin1String("UPORABNIK_PODATKI")) sb4->setVisible(false);
    if (!qdat_aktiven) {
        urejenost_naziv = d->urejenost_naziv;
        urejenost_ob_vstopu = d->urejenost_ob_vstopu;
        // The bans are joined with or: the opener can forbid more than the descriptor does, but
        // cannot lift what the descriptor forbids.
        prepoved_dodajanja = prepoved_dodajanja || d->prepoved_dodajanja;
        prepoved_popravljanja = prepoved_popravljanja || d->prepoved_popravljanja;
        prepoved_brisanja = prepoved_brisanja || d->prepoved_brisanja;
        dovoli_spremeni_sifro = d->dovoli_spremeni_sifro;
        // Recoding is offered when the list allows it or the user number is below 0, and not while
        // picking, where the same button returns the row.
        if (!naj_vrnem_rezultat && (dovoli_spremeni_sifro || current_company().user_id < 0)) {
            uporabi->setText(QStringLiteral("&Spremeni šifro"));
            uporabi->setVisible(true);
            uporabi->setEnabled(true);
        }
        const QString keep = current_code();
        // The order on entry is chosen by rank: the one fixed in the descriptor, then the order by
        // name, then the order by code.
        set_index_field_names(!urejenost_ob_vstopu.isEmpty() ? urejenost_ob_vstopu
                              : urejenost_naziv          ? name_key_fields_of_code_list(*d)
                                                         : key_fields_of_code_list(*d));
        if (!keep.isEmpty()) locate_code(keep);
        // The three handlers also set the order of their own search. A list ordered by name
        // therefore ends up ordered by code when iskanje_AltF1 opens it through sb3Click. A fixed
        // order on entry calls none of them and stays as it is.
        if (!urejenost_ob_vstopu.isEmpty())
            Label1->setText("Iskanje po polju \"" + urejenost_ob_vstopu + "\"");
        else if (iskanje_AltF1)
            sb3Click();
        else if (urejenost_naziv)
            sb1Click();
        else
            sb2Click();
        const bool remembered = !d->zadnja_sifra_c.isEmpty() || d->zadnja_sifra_i != 0;
        // A picker with a remembered code keeps the row it was placed on; otherwise the window
        // starts at the first row.
        if (!(naj_vrnem_rezultat && remembered) && fdat_ && fdat_->active()) {
            const QString opener_row = current_code();
            fdat_->first();
            model_->reload();
            (void)opener_row;
            grid_dat->selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::ClearAndSelect |
                                                                                 QItemSelectionModel::Rows);
        }
    }
    // The placeholder takes index 0, so that in apply_columns an index above 0 means that the
    // field was found.
    BooleanPolja = QStringList{QString()};
    if (const trec_datoteka* def = find_table_definition(table))
            for (const trec_polje& p : def->polje)
                if (p.tip == u'B') BooleanPolja << p.ime.toUpper();
    // The columns were made while the table was being opened, before the boolean fields were
    // known; a second pass turns those into check boxes.
    apply_columns();
    if (isVisible()) grid_dat->setFocus();
    if (Maksimizirana) setWindowState(windowState() | Qt::WindowMaximized);
    after_show();
}

void Tvf_n_sifrant::FormActivate() {
    Tvf_n_prazna_cel::FormActivate();
    // The first activation follows the opening, which has just read the table.
    if (!activated_) {
        activated_ = true;
        return;
    }
    // On a return to the window the table is read again to show what has changed meanwhile;
    // OsveziSifrant skips this while a row is in edit.
    OsveziSifrant(true);
}

// Turns the window into a picker: Enter returns the row, Ctrl+Enter edits it. It must be called
// before ShowModal, because FormShow looks at naj_vrnem_rezultat, and once per window, because
// each call adds to the title.
void Tvf_n_sifrant::vrni_rezultat() {
    naj_vrnem_rezultat = true;
    filter_sifra_izbira.clear();
    qdat_aktiven = false;
    popravi->setText(QStringLiteral("Ctrl-ENTER Popravi"));
    uporabi->setText(QStringLiteral("ENTER Uporabi"));
    uporabi->setVisible(true);
    uporabi->setEnabled(true);
    setWindowTitle(windowTitle() + " - IZBIRA");
}

// Picking from a fixed selection. With qdat_aktiven set, FormShow does not open the table or
// change its order, typing does not leave the result, and the entry form opens read-only.
void Tvf_n_sifrant::vrni_rezultat_izbira(const QString& FilterSifra) {
    naj_vrnem_rezultat = true;
    filter_sifra_izbira = FilterSifra;
    qdat_aktiven = true;
    popravi->setText(QStringLiteral("Ctrl-ENTER Pregled"));
    uporabi->setText(QStringLiteral("ENTER Uporabi"));
    uporabi->setVisible(true);
    uporabi->setEnabled(true);
    setWindowTitle(windowTitle() + " - IZBIRA VNOSA");
}

void Tvf_n_sifrant::izklopi_gumbe() {
    // Hiding the buttons is not enough, since the keys do not go through them: FormKeyDown uses
    // this flag to swallow F2 and F5 to F9.
    buttons_off_ = true;
    // The sweep reaches push buttons only. The search buttons are tool buttons and stay, except
    // sb3, which is switched off separately below.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        if (b == popravi || b == uporabi || b == konec || b == btn_help) continue;
        b->setEnabled(false);
        b->setVisible(false);
    }
    sb3->setEnabled(false);
    sb3->setVisible(false);
}

// ---------------------------------------------------------------------------------
// Keys

void Tvf_n_sifrant::FormKeyDown(quint16& key, Qt::KeyboardModifiers shift) {
    const Qt::KeyboardModifiers s = shift_state(shift);
    // A key that is not navigation leaves a shown result first.
    if ((key == 0 || key > 40) && shows_search_result() && !qdat_aktiven && !st_isci->hasFocus() &&
        key != vk::F1 && key != vk::Return)
        izklopi_qdat_filter();
    // The key is set to 0 to mark it as used up, so nothing further reacts to it.
    if (buttons_off_ && (key == vk::F2 || (key >= vk::F5 && key <= vk::F9))) {
        key = 0;
        return;
    }
    switch (key) {
    case vk::F1:
        key = 0;
        // F1 alone searches by name and Alt+F1 anywhere; other combinations with F1 are swallowed
        // without effect.
        if (s == Qt::NoModifier) sb1Click();
        else if (s == Qt::AltModifier) sb3Click();
        return;
    case vk::F2:
        key = 0;
        // Ctrl+F2 is swallowed here; without this test it would fall through to a new entry.
        if (s & Qt::ControlModifier) return;
        nov_vnos->setFocus();
        if (s == Qt::AltModifier)
            actKopirajZapisExecute();
        else
            actNovVnosExecute();
        focus_grid();
        return;
    case vk::F3:
        // With a modifier the key is not this command and goes on to the base form; the same holds
        // for F4 and F7.
        if (s != Qt::NoModifier) break;
        key = 0;
        sb2Click();
        return;
    case vk::F4:
        if (s != Qt::NoModifier) break;
        key = 0;
        sb4Click();
        return;
    case vk::F7:
        if (s != Qt::NoModifier) break;
        key = 0;
        actBrisiExecute();
        focus_grid();
        return;
    case vk::Escape:
        key = 0;
        close();
        return;
    default:
        // Ctrl + a letter or digit: the saved advanced search of that hot key, when one is.
        if (s == Qt::ControlModifier && ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) &&
            napredno_iskanje_tipka(QChar(key))) {
            key = 0;
            return;
        }
        break;
    }
    Tvf_n_prazna_cel::FormKeyDown(key, shift);
}

// Enter depends on the focus: in the search box it searches, in the grid it picks or edits the
// row, and elsewhere it does what the shared key handling does.
void Tvf_n_sifrant::vc_keyReturn(QObject*, quint16& key, Qt::KeyboardModifiers shift) {
    key = 0;
    const Trec_sifrant* d = descriptor();
    if (!d) return;
    // Leaving the result first moves the table to the row that was current in it, so the pick or
    // edit below works on the same code.
    if (shows_search_result() && !qdat_aktiven && !st_isci->hasFocus()) izklopi_qdat_filter();
    if (st_isci->hasFocus()) {
        QString text = st_isci->text();
        if (!qdat_aktiven) {
            // Two slashes start a search anywhere from any search mode: "//abc" looks for "abc",
            // as vklopi_qdat_filter cuts the slashes off.
            if (text.startsWith(QLatin1String("//"))) {
                text = text.trimmed();
                Label1->setText(QStringLiteral("Iskanje kjerkoli"));
                // Has to be read before the buttons are released below: the result is then sorted
                // first by the field of the search that was active, for example by name when sb1
                // was down.
                pred_sql_order = sb1->isChecked() ? d->ime_naziv + "," : sb2->isChecked() ? d->ime_sifra + "," : QString();
                for (QToolButton* b : {sb1, sb2, sb4}) b->setChecked(false);
                sb3->setChecked(true);
                iskanje_AltF1 = true;
            }
            if (sb3->isChecked()) {
                vklopi_qdat_filter(false);
            } else {
                const QStringList order = index_fields_.split(u';', Qt::SkipEmptyParts);
                // The table is ordered by its index fields, so the nearest row can be found for
                // the first of them only.
                if (!order.isEmpty()) position_nearest(order.first(), text);
            }
        } else if (qdat_ && qdat_->active()) {
            const QStringList order = index_fields_.split(u';', Qt::SkipEmptyParts);
            const QString field = order.isEmpty() ? d->ime_sifra : order.first();
            // In a fixed selection no statement is run: the rows are walked from the first one
            // until a value begins with the text, in either case. Without a match the walk ends
            // behind the last row.
            for (qdat_->first(); !qdat_->eof(); qdat_->next())
                if (qdat_->field(field).as_string().startsWith(text, Qt::CaseInsensitive)) break;
            model_->reload();
        }
        // With the focus in the grid the next Enter acts on the row that was found.
        if (isVisible()) grid_dat->setFocus();
        return;
    }
    if (!grid_dat->hasFocus()) {
        quint16 k = vk::Return;
        FormServices::vc_keyReturn(this, k, shift);
        return;
    }
    // In pick mode plain Enter picks and Ctrl+Enter edits; outside it both edit. The commands are
    // started by clicking the buttons, so a disabled button also stops the key.
    if (!(shift_state(shift) & Qt::ControlModifier) && naj_vrnem_rezultat) {
        uporabi->click();
    } else {
        popravi->setFocus();
        popravi->click();
    }
}

// ---------------------------------------------------------------------------------
// Search modes

void Tvf_n_sifrant::select_search_button(QToolButton* on, const QString& caption, bool anywhere) {
    // Presses one search button, releases the others and empties the box. iskanje_AltF1 keeps the
    // mode, so izklopi_qdat_filter can restore the right button after a result.
    Label1->setText(caption);
    for (QToolButton* b : {sb1, sb2, sb3, sb4}) b->setChecked(b == on);
    iskanje_AltF1 = anywhere;
    st_isci->clear();
    if (isVisible()) st_isci->setFocus();
}

void Tvf_n_sifrant::order_for_search(const QString& key_fields, const QString& first_order_field) {
    // For the table the order is changed and the row kept. A fixed selection has to be asked for
    // again, sorted first by the given field; if that fails, the rows on show stay.
    if (!qdat_aktiven) {
        if (ds_dat_ != fdat_.get()) show_dataset(fdat_.get());
        set_index_field_names(key_fields);
    } else if (!sql_select.isEmpty()) {
        std::unique_ptr<db::Query> q;
        if (odpri_q(sql_select + " order by " + first_order_field + "," + sql_order, q, connection_)) {
            qdat_ = std::move(q);
            show_dataset(qdat_.get());
            nastavi_qdat_polja_labele(false);
        }
    }
}

// The button and caption change first, then the order. set_index_field_names keeps the current
// code, so the cursor stays on its row while the sorting changes around it.
void Tvf_n_sifrant::sb1Click() {
    select_search_button(sb1, Lab1CapSb1, false);
    if (const Trec_sifrant* d = descriptor()) order_for_search(name_key_fields_of_code_list(*d), d->ime_naziv);
}

void Tvf_n_sifrant::sb2Click() {
    select_search_button(sb2, Lab1CapSb2, false);
    if (const Trec_sifrant* d = descriptor()) order_for_search(key_fields_of_code_list(*d), d->ime_sifra);
}

// Only prepares the search anywhere: the table is shown in code order, and the search itself runs
// on Enter.
void Tvf_n_sifrant::sb3Click() {
    select_search_button(sb3, QStringLiteral("Iskanje kjerkoli"), true);
    const Trec_sifrant* d = descriptor();
    if (!d || qdat_aktiven) return;
    if (ds_dat_ != fdat_.get()) show_dataset(fdat_.get());
    set_index_field_names(key_fields_of_code_list(*d));
}

void Tvf_n_sifrant::sb4Click() {
    const QString table = strip_schema(table_name_);
    if (table == QLatin1String("ZAVIZ") || table == QLatin1String("UPORABNIK_PODATKI")) {
        // The click has already pressed the checkable button, so for these two tables, which have
        // no advanced search here, it is released again.
        sb4->setChecked(false);
        return;
    }
    // The null character means that no hot key was used, unlike the call for Ctrl and a letter or
    // digit in FormKeyDown.
    napredno_iskanje(QChar());
}

SifrantSearch Tvf_n_sifrant::nastavi_sql_select_order(const QString& sif, bool isci_obstoj, bool napredno) {
    SifrantSearch s;
    const Trec_sifrant* d = descriptor();
    if (!d) return s;
    // The search names the columns of the table, so a table that was closed meanwhile is opened
    // first.
    if (fdat_ && !fdat_->active()) open_table();
    QStringList columns;
    if (db::Dataset* shown = ds_dat_ ? ds_dat_ : fdat_.get())
        for (const db::FieldDef& f : shown->field_defs()) columns << f.name;
    // With no known fields the statement asks for all columns instead of an empty list.
    if (columns.isEmpty()) columns << QStringLiteral("*");
    // The prefix is required: inside the class the bare name would mean this method and not the
    // free function.
    s = zeter::nastavi_sql_select_order(*d, table_name_, columns, sif, isci_obstoj, table_condition(), napredno);
    // The two parts are kept so that order_for_search and a header click can run the same search
    // again in another order.
    sql_select = s.sql_select;
    sql_order = s.sql_order;
    // An advanced search starts without a leading sort field left from an earlier search;
    // vklopi_qdat_filter reads pred_sql_order only after this call.
    if (napredno) pred_sql_order.clear();
    return s;
}

void Tvf_n_sifrant::nastavi_qdat_polja_labele(bool brisi_stolpce) {
    (void)brisi_stolpce;
    apply_columns();
}

// The first test is needed because without any dataset both pointers are null and would compare as
// equal.
bool Tvf_n_sifrant::shows_search_result() const { return ds_dat_ && ds_dat_ == qdat_.get(); }

// Runs the search and shows its rows in place of the table. False leaves the table on show:
// nothing was typed, the statement could not be made or opened, or no row was found.
bool Tvf_n_sifrant::vklopi_qdat_filter(bool napredno) {
    QString text = napredno ? QStringLiteral("0") : st_isci->text().trimmed();
    if (text.startsWith(QLatin1String("//"))) text = text.mid(2).trimmed();
    if (text.isEmpty()) return false;
    // An earlier result is left first, so a search that finds nothing ends on the table and not on
    // old rows.
    if (shows_search_result()) izklopi_qdat_filter();
    const SifrantSearch s = nastavi_sql_select_order(text, true, napredno);
    // Only separators: no statement, the table stays.
    if (!s.valid()) return false;
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = connection_;
    // A result is for viewing only; a row chosen for editing is looked up in the live table, as
    // actPopraviExecute does.
    o.select_only = true;
    if (!odpri_q(s.statement(pred_sql_order), q, o)) return false;
    if (q->is_empty()) {
        if (napredno)
            show_info(QStringLiteral("Napredno iskanje ni obrodilo sadov...\r\nPopravite pogoj in poizkusite ponovno..."));
        return false;
    }
    // qdat_ is replaced only here, after the new result is known to have rows.
    qdat_ = std::move(q);
    show_dataset(qdat_.get());
    nastavi_qdat_polja_labele(false);
    grid_dat->selectionModel()->setCurrentIndex(model_->index(0, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

// Shows the rows of a ready statement. It returns -1 when the statement does not open and 0 when
// it has no rows, both with the grid unchanged, else the number of rows.
int Tvf_n_sifrant::show_search_statement(const QString& statement) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = connection_;
    o.select_only = true;
    if (!odpri_q(statement, q, o)) return -1;
    const int rows = q->record_count();
    if (rows == 0) return 0;
    // The grid must let go of the old result first, because the next line destroys it.
    if (shows_search_result()) show_dataset(nullptr);
    qdat_ = std::move(q);
    qdat_->first();
    show_dataset(qdat_.get());
    nastavi_qdat_polja_labele(false);
    return rows;
}

void Tvf_n_sifrant::izklopi_qdat_filter() {
    if (!shows_search_result()) return;
    const Trec_sifrant* d = descriptor();
    // Must be read while the result is still shown, since current_code looks at ds_dat_; it is
    // then used to find the same row in the table.
    const QString code = current_code();
    // qdat_ is not freed here, just no longer shown; the next search replaces it.
    show_dataset(fdat_.get());
    if (d) {
        const QString keep_index = key_fields_of_code_list(*d);
        // The table goes back to code order after a result. If it has that order already, the
        // reading is saved.
        if (index_fields_ != keep_index) {
            index_fields_ = keep_index;
            open_table();
        }
        if (!code.isEmpty()) locate_code(code);
    }
    // Restores the search button and caption of the mode that was active; without the search
    // anywhere this is the search by code.
    if (iskanje_AltF1) {
        for (QToolButton* b : {sb1, sb2, sb4}) b->setChecked(false);
        sb3->setChecked(true);
        Label1->setText(QStringLiteral("Iskanje kjerkoli"));
    } else {
        for (QToolButton* b : {sb1, sb3, sb4}) b->setChecked(false);
        sb2->setChecked(true);
        Label1->setText(Lab1CapSb2);
    }
}

void Tvf_n_sifrant::tvDatColumnHeaderClick(int column, Qt::KeyboardModifiers modifiers) {
    // A Shift click on the header leaves the order, the search mode and the caption alone.
    if (modifiers & Qt::ShiftModifier) return;
    const Trec_sifrant* d = descriptor();
    if (!d || !ds_dat_) return;
    const int field = model_->field_of_column(column);
    if (field < 0) return;
    const db::FieldDef& def = ds_dat_->field_def(field);
    // Long text and binary fields are not offered as an order.
    if (def.type == db::FieldType::Blob || def.type == db::FieldType::TextBlob) return;
    if (!sb4->isChecked())
        for (QToolButton* b : {sb1, sb2, sb3, sb4}) b->setChecked(false);
    Label1->setText("Iskanje po polju \"" + model_->headerData(column, Qt::Horizontal).toString() + "\"");
    // A result is sorted by running its statement again with the clicked field in front: a click
    // on NAZIV puts "NAZIV," ahead of the usual sql_order. The field stays in pred_sql_order for
    // the next search. If the statement fails, the old rows stay.
    if (shows_search_result() && !sql_select.isEmpty()) {
        pred_sql_order = def.name + ",";
        std::unique_ptr<db::Query> q;
        OdpriQOptions o;
        o.connection_name = connection_;
        o.select_only = true;
        if (odpri_q(sql_select + " order by " + pred_sql_order + sql_order, q, o)) {
            qdat_ = std::move(q);
            show_dataset(qdat_.get());
        }
        return;
    }
    set_index_field_names(column_key_fields_of_code_list(*d, def.name));
}

// ---------------------------------------------------------------------------------
// Quick view

void Tvf_n_sifrant::caption_grid_mode_actions(bool on) {
    // The caption names what the next click does, not the present state: with quick view on it
    // offers to switch it off.
    actVklopiGridMode->setText(on ? QStringLiteral("Izklopi hitri pregled") : QStringLiteral("Vklopi hitri pregled"));
    actVklopiGridModeTemp->setText(on ? QStringLiteral("Izklopi hitri pregled - začasno")
                                      : QStringLiteral("Vklopi hitri pregled - začasno"));
}

void Tvf_n_sifrant::set_grid_mode(bool on) {
    quick_view_ = on;
    if (on)
        grid_mode_on(grid_dat);
    else
        grid_mode_off(grid_dat);
    caption_grid_mode_actions(on);
    // The window size is given to the query when it opens, so an open table has to be read again
    // to change mode. During creation no table is open and nothing is read.
    if (table_open() && !qdat_aktiven) reopen_keeping(ds_dat_ == fdat_.get() ? current_code() : QString());
}

// Switches quick view on and stores the choice, so the next window with this object name starts in
// it.
void Tvf_n_sifrant::VklopiHitriPregled() {
    set_grid_mode(true);
    write_setting(kGridi, RegKeyGridMode, 1);
}

void Tvf_n_sifrant::IzklopiHitriPregled() {
    set_grid_mode(false);
    // Out of grid mode the rows are all there again: the record counts the base form
    // keeps for the grid are shown again.
    grids().show_record_counts_again(grid_dat);
    write_setting(kGridi, RegKeyGridMode, 0);
}

void Tvf_n_sifrant::actVklopiGridModeExecute() {
    // The stored choice decides, not what is on screen. With 0 stored and quick view switched on
    // temporarily, a click stores 1 and keeps it on. Without an entry the current state is
    // reversed.
    const int stored = read_setting(kGridi, RegKeyGridMode, -1).toInt();
    if (stored == 0)
        VklopiHitriPregled();
    else if (stored == 1)
        IzklopiHitriPregled();
    else if (quick_view_)
        IzklopiHitriPregled();
    else
        VklopiHitriPregled();
}

void Tvf_n_sifrant::actVklopiGridModeTempExecute() {
    const bool on = !quick_view_;
    // set_grid_mode changes both captions, but the permanent command follows the stored value,
    // which does not change here, so its old text is put back.
    const QString keep = actVklopiGridMode->text();
    set_grid_mode(on);
    actVklopiGridMode->setText(keep);
}

void Tvf_n_sifrant::actPrikazVsehStolpcevExecute() {
    PrikazVsehStolpcev = !PrikazVsehStolpcev;
    actPrikazVsehStolpcev->setText(PrikazVsehStolpcev ? QStringLiteral("Izklopi prikaz vseh stolpcev")
                                                      : QStringLiteral("Vklopi prikaz vseh stolpcev"));
    apply_columns();
}

// ---------------------------------------------------------------------------------
// Record commands

bool Tvf_n_sifrant::check_command(QPushButton* button) const {
    // isVisibleTo asks whether the button would show if the window did, so commands also work
    // before the window is on screen, while a button hidden on its own blocks its command.
    return !splash_open() && button->isEnabled() && button->isVisibleTo(const_cast<Tvf_n_sifrant*>(this));
}

bool Tvf_n_sifrant::banned(bool own_ban, const QString& message) const {
    // prepovej_spremembe forbids all three kinds of change at once, own_ban just the one at hand.
    // True means refused, and the user has already seen the message.
    if (!prepovej_spremembe && !own_ban) return false;
    show_warning(message);
    return true;
}

void Tvf_n_sifrant::focus_grid() {
    if (isVisible()) grid_dat->setFocus();
}

CodeListFormClass Tvf_n_sifrant::entry_form_class() const {
    // A class set on this window goes before the registered one. The result may be empty;
    // open_sifrant_vnos then reports that no form was opened.
    if (SifrantVnosForma) return SifrantVnosForma;
    const Trec_sifrant* d = descriptor();
    return d ? code_list_registry().entry_form_of(*d) : CodeListFormClass{};
}

// Suggests the highest code plus one: with 1204 as the highest it gives 1205. With od and do_ the
// highest is looked for within that range. A query that cannot be opened gives 1.
int suggest_new_code(const QString& table, const QString& code_field, const QString& connection, int od, int do_,
                     bool filtered) {
    // dodaj_pogoj adds the conditions together with their keyword, so the text is joined straight
    // after the table name; left empty, the whole table is searched.
    QString where;
    if (od > 0 || do_ > 0) {
        dodaj_pogoj(u'I', code_field + ">=#", od, where);
        dodaj_pogoj(u'I', code_field + "<#", do_, where);
        dodaj_pogoj(u'I', code_field + "<#", 1000000000, where);
    } else if (filtered) {
        dodaj_pogoj(u'I', code_field + "<#", 1000000000, where);
    }
    std::unique_ptr<db::Query> q;
    if (!odpri_q("SELECT MAX(" + code_field + ") AS SIFRA FROM " + table + where, q, connection)) return 1;
    // Counted in 64 bits, so adding one cannot overflow before the limits below bring the value
    // into the range of int.
    qint64 next = q->field(0).as_integer() + 1;
    // Raises the suggestion to the lower limit: with od 1000 a computed 1 becomes 1000.
    if (od > 0 && next < od) next = od;
    if (next > 999999999) next = 999999999;
    return static_cast<int>(next);
}

int Tvf_n_sifrant::SvetujNovoSifroZapisa() {
    // 0 means no suggestion, and actNovVnosExecute then leaves the code as the new row got it.
    if (!novi_vnos_ponudi_sifro) return 0;
    const Trec_sifrant* d = descriptor();
    if (!d) return 1;
    // The last row of the table ordered by code is its highest code: the same query.
    return suggest_new_code(table_name_, d->ime_sifra, connection_, SvetujNovoSifroOdSifre, SvetujNovoSifroDoSifre,
                            !table_condition().isEmpty());
}

// Sets the entry that actBrisiExecute writes to the activity log. If log_opravilo is empty by
// then, that method fills in the menu and a text of its own.
void Tvf_n_sifrant::nastavi_log_dat(const QString& opravilo, const QString& podopravilo, const QString& opis) {
    log_opravilo = opravilo;
    log_podopravilo = podopravilo;
    log_opis = opis;
}

// Records the key and the old values of the current row, so it has to run before the user changes
// anything. trace_ready_ becomes true only at the end; without it the saving and deleting go on
// with no trace.
void Tvf_n_sifrant::SledljivostPodatkovInit() {
    trace_ready_ = false;
    if (!SledljivostPodatkov || !trace_factory() || !fdat_) return;
    // The trace object is made once and used again for later rows; Init sets it up anew each time.
    if (!Sledljivost) Sledljivost = trace_factory()();
    if (!Sledljivost) return;
    Sledljivost->Init(table_name_, connection_, abs_sifrant);
    Sledljivost->ReadKey(*fdat_);
    Sledljivost->ReadOldRecord(*fdat_);
    trace_ready_ = true;
    const Trec_sifrant* d = descriptor();
    SledljivostPredDsPost = d && d->tip_sifre == u'D';
}

bool Tvf_n_sifrant::SledljivostPodatkovPost(int Kaj, bool PredPost, bool BrisiLogirajVse) {
    // Having no trace counts as success, so callers can treat false as a real failure to write it.
    if (!trace_ready_ || !Sledljivost) return true;
    // For a new row the key read at the start was not final, so it is read again together with the
    // code being saved.
    if (Kaj == 1) {
        Sledljivost->ReadKey(*fdat_);
        Sledljivost->SetCode(shranil_zapis_sifra);
    }
    Sledljivost->ReadNewRecord(*fdat_);
    const bool ok = Sledljivost->LogChanges(Kaj, PredPost, BrisiLogirajVse);
    // Ends the trace of this row, written or not; the next one has to begin with
    // SledljivostPodatkovInit.
    Sledljivost->Done();
    trace_ready_ = false;
    return ok;
}

// Shows the entry form over a row that the caller has already put in edit or append, and repeats
// it until it is left or saved. opened stays false when there is no form class or the widget is of
// another kind.
EntryFormOutcome open_sifrant_vnos(const EntryFormOpening& o) {
    EntryFormOutcome out;
    if (!o.form_class) return out;
    // The smart pointer deletes the form when this function ends, although it also has a parent;
    // Qt then takes it out of the owner's children.
    std::unique_ptr<QWidget> widget(o.form_class.create(o.owner));
    auto* form = qobject_cast<Tvf_n_sifrant_vnos*>(widget.get());
    if (!form) return out;
    out.opened = true;
    set_form_data_source(o.dataset, form);
    // A parent that the form has set for itself is kept.
    if (!form->parent_forma) form->parent_forma = o.parent_forma;
    if (o.nov_vnos) {
        form->nov_vnos = true;
        form->novi_vnos_je_kopiranje = o.novi_vnos_je_kopiranje;
        form->kopiranje_stara_sifra = o.kopiranje_stara_sifra;
    }
    form->fdat = o.fdat;
    form->cdfdat = o.cdfdat;
    form->ds_dat = o.dataset;
    form->table_name = o.table_name;
    form->nastavi_vrednosti();
    form->prikazi_opis();
    if (o.read_only) {
        form->potrdi->setVisible(false);
        form->potrdi->setEnabled(false);
    }
    // Runs after the form has been filled and before the user sees it; open_entry uses this moment
    // to start the trace.
    if (o.before_show) o.before_show(*form);
    while (true) {
        // Reset before each showing, so a form closed without a decision does not count as
        // confirmed. Only 0 leads to saving.
        form->izhod = -1;
        form->exec();
        out.izhod = form->izhod;
        out.akcija_po_forma_vnos = form->akcija_po_forma_vnos;
        if (form->izhod != 0 || !o.save || o.save(*form)) break;
        // Not saved (the reason was shown): the user's values are still there.
    }
    return out;
}

bool Tvf_n_sifrant::post_row(Tvf_n_sifrant_vnos*, int kind) {
    const Trec_sifrant* d = descriptor();
    // Kept before the save, because open_entry uses it to find the row again after the table has
    // been read anew.
    shranil_zapis_sifra = fdat_->field(d->ime_sifra).as_string().trimmed();
    if (!trace_ready_ || !Sledljivost) return fdat_->post();  // the live query showed the server's text
    // The trace is taken from the edited row and written first; the record and its trace
    // rows commit together or not at all. A refused save keeps the trace for the next try.
    db::Connection* connection = fdat_->connection();
    if (QString why; !start_unit_transaction(connection, &why)) {
        show_error(why);
        return false;
    }
    // A new row has its final key only now; the values at the start of the trace were those of the
    // empty row.
    if (kind == 1) {
        Sledljivost->ReadKey(*fdat_);
        Sledljivost->SetCode(shranil_zapis_sifra);
    }
    Sledljivost->ReadNewRecord(*fdat_);
    QString error;
    // The order matters: if the trace is refused, the row is not posted at all, and either failure
    // undoes both.
    if (!Sledljivost->LogChanges(kind, true, true) || !fdat_->post()) {
        rollback_transaction(connection, &error);
        return false;
    }
    if (!commit_transaction(connection, false, &error)) return false;
    // The trace is closed only after a successful commit, so a repeated save can still compare
    // with the old values.
    Sledljivost->Done();
    trace_ready_ = false;
    return true;
}

bool Tvf_n_sifrant::open_entry(bool new_record, const QString& copied_code) {
    // Expects fdat_ to be in edit or append already. The form works on that row, post_row saves
    // it, and a form left without saving cancels it here. True means saved.
    const CodeListFormClass cls = entry_form_class();
    EntryFormOpening o;
    o.form_class = cls;
    o.owner = this;
    o.dataset = fdat_.get();
    o.fdat = fdat_.get();
    o.table_name = table_name_;
    o.parent_forma = parent_forma ? parent_forma : this;
    o.nov_vnos = new_record;
    o.novi_vnos_je_kopiranje = new_record && novi_vnos_je_kopiranje && !copied_code.isEmpty();
    o.kopiranje_stara_sifra = copied_code;
    // In a fixed selection or with in-memory data an existing row is shown for viewing only.
    o.read_only = !new_record && (qdat_aktiven || memdat_aktiven);
    o.before_show = [this](Tvf_n_sifrant_vnos&) { SledljivostPodatkovInit(); };
    // The kind tells the trace a new row, 1, from a changed one, 2. It returns false on a refused
    // save, and the form is then shown again with the user's values.
    o.save = [this, new_record](Tvf_n_sifrant_vnos& f) { return post_row(&f, new_record ? 1 : 2); };
    const EntryFormOutcome out = open_sifrant_vnos(o);
    if (!out.opened) {
        show_error("Šifrant " + strip_schema(table_name_) + " nima vnosne forme!");
        return false;
    }
    if (out.izhod != 0) {
        // The edit is taken back first, then the open trace is ended with kind 0, and the
        // remembered code is cleared so that it does not pass for a saved one.
        fdat_->cancel();
        SledljivostPodatkovPost(0, false, true);
        shranil_zapis = false;
        shranil_zapis_sifra.clear();
        model_->reload();
        return false;
    }
    shranil_zapis = true;
    const QString code = shranil_zapis_sifra;
    // The table is read again because the saved row may have a new place in the order; the code
    // then finds it there.
    OsveziSifrant(true);
    if (!code.isEmpty()) locate_code(code);
    // Tells actPopraviExecute which row to edit next.
    last_akcija_ = out.akcija_po_forma_vnos;
    return true;
}

void Tvf_n_sifrant::actKopirajZapisExecute() {
    // A copy is a new entry with this flag set; it must be cleared afterwards, since
    // actNovVnosExecute may return early without doing so.
    novi_vnos_je_kopiranje = true;
    actNovVnosExecute();
    novi_vnos_je_kopiranje = false;
}

void Tvf_n_sifrant::actNovVnosExecute() {
    if (!check_command(nov_vnos)) return;
    if (banned(prepoved_dodajanja, QStringLiteral("Prepoved dodajanja zapisov!"))) return;
    // New rows go into the table, so a result is left first. The cursor moves to the same code,
    // which is why the copied code can be read afterwards.
    izklopi_qdat_filter();
    current_company().izbran_menu = menu_oznaka();
    const Trec_sifrant* d = descriptor();
    if (!d || !fdat_ || !fdat_->active()) return;
    QString copied = novi_vnos_je_kopiranje ? current_code() : QString();
    int suggested = 0;
    if (d->tip_sifre == u'I') {
        // The code is suggested with the table ordered by code; an order fixed for entry is put
        // back afterwards.
        if (index_fields_ != d->ime_sifra) set_index_field_names(d->ime_sifra);
        if (novi_vnos_ponudi_sifro) {
            // For partners the range of suggested codes comes from the program parameters. Text
            // that is not a number becomes 0, which sets no limit on that side of the test in
            // suggest_new_code.
            if (strip_schema(table_name_) == QLatin1String("PARTNER")) {
                QVariant od, do_;
                get_program_parameter(QStringLiteral("PAR_PARTNER_SIFRA_OD"), od);
                get_program_parameter(QStringLiteral("PAR_PARTNER_SIFRA_DO"), do_);
                SvetujNovoSifroOdSifre = od.toString().toInt();
                SvetujNovoSifroDoSifre = do_.toString().toInt();
            }
            suggested = SvetujNovoSifroZapisa();
        }
        if (!d->urejenost_ob_vstopu.isEmpty()) set_index_field_names(d->urejenost_ob_vstopu);
    }
    // From here on the ways out have to commit as well: the failed append below and the normal end
    // both do.
    if (VnosPopraviStartTr) start_transaction(nullptr);
    // The values of the copied row, read before the new row is appended.
    std::unique_ptr<db::Query> source;
    if (!copied.isEmpty()) {
        QString where;
        // The code is passed in its own type: 'I' as a number, otherwise as text.
        dodaj_pogoj(d->tip_sifre == u'I' ? u'I' : u'C', d->ime_sifra + "=#",
                    d->tip_sifre == u'I' ? QVariant(copied.toLongLong()) : QVariant(copied), where);
        if (const QString f = table_condition(); !f.isEmpty()) where += " and (" + f + ")";
        // If the row cannot be read, for instance because the filter excludes it, the entry goes
        // on with an empty row.
        if (!odpri_q("select * from " + table_name_ + where, source, connection_) || source->eof()) source.reset();
    }
    if (!fdat_->append()) {
        show_error(fdat_->last_error());
        if (VnosPopraviStartTr) commit_transaction(nullptr);
        return;
    }
    // A new row starts with empty text and zeros instead of NULLs; fields of other types, such as
    // dates, stay NULL.
    for (int i = 0; i < fdat_->field_count(); ++i) {
        const db::FieldType t = fdat_->field_def(i).type;
        fdat_->set_value(i, db::is_text_type(t) ? QVariant(QString()) : db::is_integer_type(t) || db::is_float_type(t) ? QVariant(0) : QVariant());
    }
    if (source) {
        // Fields are matched by name. The code is left out, so the copy does not start with the
        // code of its source.
        for (int i = 0; i < source->field_count(); ++i) {
            const QString name = source->field_def(i).name.toUpper();
            if (name == d->ime_sifra.toUpper() || fdat_->field_index(name) < 0) continue;
            fdat_->set_value(name, source->value(i));
        }
    }
    // Comes after the copying and the default values, which would otherwise overwrite the
    // suggestion.
    if (suggested > 0) fdat_->set_value(d->ime_sifra, suggested);
    model_->reload();
    open_entry(true, copied);
    if (VnosPopraviStartTr) commit_transaction(nullptr);
    novi_vnos_je_kopiranje = false;
    focus_grid();
}

void Tvf_n_sifrant::actPopraviExecute() {
    if (!check_command(popravi)) return;
    if (banned(prepoved_popravljanja, QStringLiteral("Prepoved popravljanja zapisov!"))) return;
    const Trec_sifrant* d = descriptor();
    if (!d) return;
    // Both are read before the result is left, because that changes which dataset is shown.
    const bool on_result = shows_search_result();
    QString code = current_code();
    if (!on_result) izklopi_qdat_filter();
    current_company().izbran_menu = menu_oznaka();
    if (!ds_dat_ || !ds_dat_->active() || ds_dat_->is_empty()) {
        show_error(QStringLiteral("Šifrant je prazen"));
        return;
    }
    if (code.isEmpty()) {
        show_error(QStringLiteral("Izbran ni noben zapis"));
        return;
    }
    if (on_result) {
        // The result is a read-only view: the table's row is shown, not changed.
        izklopi_qdat_filter();
        locate_code(code);
    }
    // Edits one row and, after a save, the row the form asked for: 'd' next, 'e' last, 'h' first,
    // 'u' previous. Another answer, or leaving the form without saving, ends the loop.
    while (true) {
        // The row is read again, so the user starts from its present values and not from those in
        // the grid.
        fdat_->refresh_record();
        if (VnosPopraviStartTr) start_transaction(nullptr);
        bool editing = fdat_->edit();
        QString reason = fdat_->last_error();
        // Up to three more attempts, each on a freshly read table. The last reason is kept for the
        // message.
        for (int attempt = 0; !editing && attempt < 3; ++attempt) {
            reopen_keeping(code);
            editing = fdat_->edit();
            if (!editing) reason = fdat_->last_error();
        }
        if (!editing) {
            if (VnosPopraviStartTr) commit_transaction(nullptr);
            show_error("Zapisa ni mogoče popraviti:\r\n" + reason);
            return;
        }
        last_akcija_ = QChar();
        const bool saved = open_entry(false, {});
        if (VnosPopraviStartTr) commit_transaction(nullptr);
        if (!saved) break;
        popravljal_zapis = true;
        const QChar a = last_akcija_;
        if (a == u'd')
            fdat_->next();
        else if (a == u'e')
            fdat_->last();
        else if (a == u'h')
            fdat_->first();
        else if (a == u'u')
            fdat_->prior();
        else
            break;
        // Going forward from the last row would leave no row to edit, so the last one is taken
        // again.
        if (fdat_->eof()) fdat_->last();
        model_->reload();
        // The code has to follow the cursor, because the attempts above locate the row by it if
        // the next edit is refused.
        code = current_code();
        grid_dat->selectionModel()->setCurrentIndex(model_->index(fdat_->position(), 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    focus_grid();
}

void Tvf_n_sifrant::actBrisiExecute() {
    if (!check_command(brisi)) return;
    if (banned(prepoved_brisanja, QStringLiteral("Prepoved brisanja zapisov!"))) return;
    // Cleared at the start, so after a refusal or failure the opener does not see the code of an
    // earlier deletion.
    brisan_zapis = false;
    brisan_zapis_sifra.clear();
    const Trec_sifrant* d = descriptor();
    if (!d) return;
    izklopi_qdat_filter();
    const QString code = current_code();
    if (!fdat_ || !fdat_->active() || fdat_->is_empty() || !fdat_->current_row()) {
        show_error(QStringLiteral("Ni podatkov za brisanje!"));
        return;
    }
    const QString table = strip_schema(table_name_);
    // A row with code 0 or an empty code skips the check for use elsewhere; it can be deleted
    // without it.
    const bool empty_code = d->tip_sifre == u'I' ? code == QLatin1String("0") : code.isEmpty();
    if (!empty_code && !code_delete_allowed(windowTitle(), table, d->ime_sifra, connection_, true, true, code)) return;
    const bool partner = table == QLatin1String("PARTNER");
    // The test is skipped when no such function was set; a partner with documents is refused
    // before the user is asked to confirm.
    if (partner && partner_documents().has_documents && partner_documents().has_documents(code)) {
        show_warning(QStringLiteral("Za tega partnerja obstajajo skenirani dokumenti. Brisanje ni mogoče!"));
        return;
    }
    if (!ask_confirmation(QStringLiteral("Ali zares pobrišem označeni zapis?"))) return;
    // Trace, linked rows, bank accounts and the row: all or nothing. Without a transaction
    // nothing is deleted, here or on the platform.
    db::Connection* connection = fdat_->connection();
    QString error;
    if (!start_unit_transaction(connection, &error)) {
        show_error(error);
        return;
    }
    // The platform's copy goes first: a refusal there keeps the partner here.
    if (partner && code_change_hooks().cloud_delete_partner &&
        !code_change_hooks().cloud_delete_partner(code.toLongLong())) {
        rollback_transaction(connection);
        show_error(QStringLiteral("Brisanje se ni izvedlo!"));
        return;
    }

    // Kept in the type of the code field, as it is bound to a parameter in the delete from
    // PARTNER_ZR.
    const QVariant key = d->tip_sifre == u'I' ? QVariant(code.toLongLong()) : QVariant(code);
    SledljivostPodatkovInit();
    // From here error carries the state: the steps run one after another while it is empty, and
    // the first failure skips the rest and leads to the rollback.
    if (!SledljivostPodatkovPost(3, false, true)) error = QStringLiteral("Sledi brisanja ni mogoče zapisati.");
    // Linked rows are removed only when the window was told to; mode 'D' asks for deletion by the
    // old code.
    if (error.isEmpty() && brisi_zapise_po_relacijah) {
        CodeRelationsOutcome outcome;
        CodeRelationsRequest r;
        r.mode = u'D';
        r.caption = windowTitle();
        r.table = table;
        r.key1 = d->ime_sifra;
        r.old1 = code;
        r.database = connection_;
        code_relations_apply(r, &outcome);
        if (outcome.failed) error = outcome.error;
    }
    if (error.isEmpty() && partner && table_exists(QStringLiteral("PARTNER_ZR"), connection_)) {
        SqlResult result;
        if (!execute_sql_params("delete from PARTNER_ZR where SIFRA = ?", {{QString(), key}}, connection_, false, 0,
                                &result))
            error = result.error;
    }
    bool shown = false;  // the live query reports its own failures
    // The row itself goes last, after what hangs on it.
    if (error.isEmpty() && !fdat_->delete_record()) {
        error = fdat_->last_error();
        shown = true;
    }
    if (error.isEmpty()) {
        // A commit that fails without a message still has to count as a failure, so a text is put
        // in its place.
        if (!commit_transaction(connection, false, &error) && error.isEmpty()) error = QStringLiteral("COMMIT");
    } else {
        // The message of the rollback is dropped, since the user should see the error that caused
        // it.
        QString ignored;
        rollback_transaction(connection, &ignored);
    }
    if (!error.isEmpty()) {
        if (!shown) show_error(error);
        // The table is read again to show what the database holds after the rollback.
        OsveziSifrant(true);
        return;
    }
    // Set only after the commit, so the opener can rely on the row being gone.
    brisan_zapis = true;
    brisan_zapis_sifra = code;
    // Links to scanned documents live in another database: only after the commit.
    if (partner && partner_documents().delete_links) {
        QString links_error;
        if (!partner_documents().delete_links(code, &links_error))
            show_error("Povezav na skenirane dokumente ni bilo mogoče pobrisati:\r\n" + links_error);
    }
    if (log_opravilo.isEmpty()) {
        log_opravilo = current_company().izbran_menu;
        log_podopravilo = QStringLiteral("003");
        log_opis = windowTitle() + "-Brisanje";
    }
    log_activity(log_opravilo, log_podopravilo, code, log_opis, QString(), QString());
    // The same row number now belongs to the row that followed. After deleting the last of ten
    // rows, number 9 no longer exists and the cursor goes to the new last one.
    const int row = fdat_->position();
    open_table();
    if (fdat_ && fdat_->active() && !fdat_->move_to(row)) fdat_->last();
    model_->reload();
    focus_grid();
}

// The trimmed codes of the selected rows in the order in which the selection model gives them,
// which need not be the order of the grid.
QStringList Tvf_n_sifrant::selected_codes() const {
    QStringList codes;
    const Trec_sifrant* d = descriptor();
    if (!d || !ds_dat_) return codes;
    const int field = ds_dat_->field_index(d->ime_sifra);
    if (field < 0) return codes;
    const QModelIndexList rows = grid_dat->selectionModel()->selectedRows();
    for (const QModelIndex& r : rows)
        if (r.row() < static_cast<int>(ds_dat_->rows().size()))
            codes << ds_dat_->rows()[static_cast<std::size_t>(r.row())][static_cast<std::size_t>(field)].toString().trimmed();
    return codes;
}

void Tvf_n_sifrant::actUporabiExecute() {
    if (!check_command(uporabi)) return;
    // Cleared on each call, so a new code of 0 means that no numeric code was changed.
    presifracija_stara_sifra_int = 0;
    presifracija_nova_sifra_int = 0;
    const QString code = current_code();
    const Trec_sifrant* d = descriptor();
    if (!d) return;
    if (naj_vrnem_rezultat) {
        const QStringList codes = selected_codes();
        // Filled only when more than one row is selected; a single choice is in rezultat alone, so
        // callers can tell the two apart.
        RezultatMultiSelect = codes.size() > 1 ? codes.join(LociloMultiSelect) : QString();
        rezultat = code;
        close();
        return;
    }
    // From here the button recodes. This works for whole-number and text codes, and needs a row
    // with a code.
    if ((d->tip_sifre != u'I' && d->tip_sifre != u'C') || code.isEmpty()) return;
    const QString caption = windowTitle();
    std::unique_ptr<TForm_ekran> dialog = create_param_dialog(caption + " - Spreminjanje šifre");
    if (!dialog) return;
    dialog->dodaj_text("V šifrantu " + caption + " in vseh relacijsko vezanih tabelah");
    dialog->dodaj_text("bom prenesel podatke iz stare šifre " + sql_quote(code) + " na novo izbrano šifro.");
    dialog->dodaj_text(QStringLiteral(" "));
    dialog->dodaj_text(QStringLiteral("Če je šifra nastavljena nekje v parametrih programa ali nastavitvah za "
                                      "uporabnika v geslih, "));
    dialog->dodaj_text(QStringLiteral("se nastavitev ne bo spremenila v novo šifro! Te nastavitve je treba "
                                      "spremeniti ročno! "));
    dialog->dodaj_text(QStringLiteral(" "));
    // The dialog writes its input straight into these two variables, so they must outlive it;
    // their addresses also tell javi_napako which field to mark.
    int new_int = 0;
    QString new_text;
    const bool integer = d->tip_sifre == u'I';
    if (integer) {
        presifracija_stara_sifra_int = code.toInt();
        dialog->add_integer(QStringLiteral("Nova šifra"), new_int, 0);
    } else {
        dialog->add_edit(QStringLiteral("Nova šifra"), new_text, QString(), d->max_dolzina);
    }
    while (true) {
        // The answer 2 leaves without a change.
        if (dialog->ShowModal() == 2) return;
        // 0 or blank text does not count as a code; the dialog marks the field and is shown again.
        if (integer ? new_int != 0 : !new_text.trimmed().isEmpty()) break;
        dialog->javi_napako(QStringLiteral("Vnesi novo šifro!"), integer ? static_cast<const void*>(&new_int)
                                                                         : static_cast<const void*>(&new_text));
    }
    QString target;
    if (integer) {
        target = QString::number(new_int);
    } else {
        target = new_text.trimmed();
        if (d->velike_crke) target = target.toUpper();
        // Text codes are brought to the form the list prescribes: with velike_crke and a
        // min_dolzina of 4 the input "7a" becomes "007A".
        target = pad_left_with(target, u'0', d->min_dolzina);
    }
    const int result = code_change_single(caption, strip_schema(table_name_), d->ime_sifra, code, target, true,
                                          spemeni_sifro_kaj_ce_obstaja, true, connection_,
                                          d->ime_naziv.isEmpty() ? QStringLiteral("NAZIV") : d->ime_naziv);
    if (result > 0 && integer) presifracija_nova_sifra_int = new_int;
    // Read again after a failure too, so the grid shows the state in the database; only after
    // success is the new code sought.
    OsveziSifrant(true);
    if (result > 0) locate_code(target);
}

// ---------------------------------------------------------------------------------

void choose_from_code_list(const QString& naziv, QVariant& sifra, int& sifra2, const QStringList& polja,
                           const QString& ime_baze, const QString& filter, bool prepovej_spremembe) {
    (void)sifra2;
    // Opens a code list for choosing one row. sifra gives the code to start on and receives the
    // chosen one; it stays as it was when nothing is chosen.
    Trec_sifrant* d = find_code_list(strip_schema(naziv));
    if (!d) {
        show_error("Šifrant " + naziv + " ne obstaja!");
        return;
    }
    const CodeListFormClass cls = code_list_registry().browse_form_of(*d);
    if (!cls) {
        show_error("Šifrant " + naziv + " ne obstaja!");
        return;
    }
    // The form has no parent, so the pointer owns it and closes its life at the end of this
    // function; a widget of another kind is deleted without being shown.
    std::unique_ptr<QWidget> widget(cls.create(nullptr));
    auto* form = qobject_cast<Tvf_n_sifrant*>(widget.get());
    if (!form) return;
    form->prepovej_spremembe = prepovej_spremembe;
    form->parent_forma = form;
    form->tiskaj->setVisible(false);
    form->pnlButtons->setVisible(false);
    if (form->table_name() != qualified_table_name(strip_schema(naziv).toUpper()) ||
        (!ime_baze.isEmpty() && ime_baze.compare(form->connection_name(), Qt::CaseInsensitive) != 0)) {
        form->set_table(strip_schema(naziv));
    }
    if (form->abs_sifrant < 0) return;
    // Set before the opening, so the table is read once and with the filter in place.
    form->set_table_filter(filter);
    if (!form->open_table()) return;
    // From two names on, the list shows the code, the name and the fields named by the caller; a
    // shorter list leaves the columns as they are. The names are compared exactly as the dataset
    // writes them.
    if (polja.size() >= 2) {
        for (const db::FieldDef& f : form->fdat()->field_defs()) {
            const QString name = f.name.toUpper();
            // A label equal to the field name means that none was set, so a label given by the
            // form itself is not replaced.
            if (form->field_label(name) == QLatin1String("SIFRA")) form->set_field_label(name, QStringLiteral("ŠIFRA"));
            form->set_field_visible(name, name == QLatin1String("SIFRA") || name == QLatin1String("NAZIV") ||
                                              polja.contains(f.name));
        }
        form->apply_columns();
    }
    // The caller's own code goes first. Without one, the last chosen code is used if the list is
    // set to repeat it; otherwise start stays empty.
    QString start;
    if (d->tip_sifre == u'I') {
        const int code = sifra.toInt();
        if (code != 0)
            start = QString::number(code);
        else if (d->ponavljaj_zadnjo_sifro && d->zadnja_sifra_i != 0)
            start = QString::number(d->zadnja_sifra_i);
    } else {
        const QString code = sifra.toString();
        if (!code.isEmpty()) {
            start = code;
            // A given text code is remembered when there is no earlier one, and FormShow then
            // leaves the cursor on its row instead of going to the first.
            if (d->zadnja_sifra_c.isEmpty()) d->zadnja_sifra_c = code;
        } else if (d->ponavljaj_zadnjo_sifro && !d->zadnja_sifra_c.isEmpty()) {
            start = d->zadnja_sifra_c;
        }
    }
    // The row is located before the window turns into a picker and is shown; FormShow carries the
    // code over its own change of order.
    if (!start.isEmpty()) form->locate_code(start);
    form->vrni_rezultat();
    form->ShowModal();
    // rezultat is filled by the use command only, so closing the window in another way leaves
    // sifra and the remembered code alone.
    if (!form->rezultat.isEmpty()) {
        if (d->tip_sifre == u'I') {
            d->zadnja_sifra_i = form->rezultat.toInt();
            sifra = d->zadnja_sifra_i;
        } else {
            d->zadnja_sifra_c = form->rezultat;
            sifra = form->rezultat;
        }
    }
}

}  // namespace zeter
