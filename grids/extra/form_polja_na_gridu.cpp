/*
 * Lets a user keep the extra SQL columns defined for one grid: a list of the definitions and, over
 * it, a modal form for a single entry. open_extra_columns decides which kind of grid it was given
 * and opens the list, and the list's FormShow works out the table and the grid keys before it
 * loads anything. The two forms share one query: EditEntry puts its record into append or edit
 * state, the entry form writes the fields while it closes, and EditEntry then posts or cancels. An
 * entry is tested against the dataset of the served grid before it may be saved as active. When
 * the list closes, the settings caches are reloaded.
 */
#include "grids/extra/form_polja_na_gridu.h"

#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/connection_manager.h"
#include "core/db/query.h"
#include "core/lookups/record_copy.h"
#include "core/settings/program_parameters.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/workstation.h"
#include "core/ui/messages.h"
#include "forms/keys/vc_key.h"
#include "forms/mainmenu/main_menu_services.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/extra/extra_columns.h"
#include "grids/handlers/grid_columns.h"
#include "grids/layout/grid_keys.h"
#include "grids/layout/grid_store.h"
#include "grids/menu/settings_list.h"
#include "grids/rules/field_listing.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zeter::grids {

namespace {

// The connection the user's tables live on: the main one, else the default one.
QString user_tables_connection() {
    // Looked up again on each call, so a main connection that appears or goes away later is taken
    // into account.
    db::Connection* c = main_connection();
    return c ? c->name() : default_connection_name();
}

}  // namespace

// The suffix goes first and the cut to 40 characters second; the other way round, a long name
// could keep half a suffix that is no longer recognised.
QString strip_form_suffix(const QString& name) { return strip_copy_suffix(name).left(40); }

// Walks back from the cursor to the start of the word, then forward to its end. In "FROM STRANKE
// s" with the cursor at 7, start goes back to 5 and the result is "STRANKE". A cursor right behind
// a word still finds that word; one with blanks on both sides gives an empty text.
QString word_at_cursor(const QString& text, int cursor) {
    // A cursor outside the text is pulled to its nearest end, which keeps the indexing below in
    // range.
    qsizetype start = std::clamp<qsizetype>(cursor, 0, text.size());
    while (start > 0 && !text[start - 1].isSpace())
        --start;
    if (start >= text.size())
        return {};
    // The test looks at the last character already taken, so the loop stops one past the word and
    // the blank it picked up is removed by trimmed(). At most 41 characters are taken, however
    // long the word is.
    qsizetype length = 1;
    while (start + length < text.size() && length < 41 && !text[start + length - 1].isSpace())
        ++length;
    return text.mid(start, length).trimmed();
}

// ---- the list ---------------------------------------------------------------------------

Tform_polja_na_gridu::Tform_polja_na_gridu(QWidget* parent) : Tvf_prazna(parent) {
    setObjectName(QStringLiteral("form_polja_na_gridu"));
    setWindowTitle(QStringLiteral("Nastavitev dodatnih polj na gridu"));
    // Cut to 20 characters here, the same length that is used when the names are written to a
    // record, so the filter and the stored owner compare equal.
    ime_postaje = station_name().left(20);
    ime_uporabnika = current_company().user.left(20);
    auto* layout = new QVBoxLayout(this);
    l_izklopljeno = new QLabel(QStringLiteral("NASTAVITEV JE IZKLOPLJENA !!!"), this);
    l_izklopljeno->setObjectName(QStringLiteral("l_izklopljeno"));
    l_izklopljeno->setToolTip(QStringLiteral("skupni parameter \"Omogoči nastavitev dodatnih polj na gridu\""));
    l_izklopljeno->hide();
    layout->addWidget(l_izklopljeno);
    grid_dat = make_settings_list_grid(this, layout, model_, [this] { popraviClick(); }, true);
    // The dataset's current record decides the highlighted row, as the commands below work on that
    // record and not on a selection in the view.
    model_.set_row_style_hook([](const db::Dataset& d, int row) {
        RowStyle s;
        if (row == d.position())
            s.background = QColor(Qt::cyan);
        return s;
    });
    auto* buttons = new QHBoxLayout;
    add_list_commands(*this, buttons, {
        {"popravi", QStringLiteral("ENTER popravi"), vk::Return, [this] { popraviClick(); }},
        {"brisi", QStringLiteral("F7 briši"), vk::F7, [this] { brisiClick(); }},
        {"nov_vnos", QStringLiteral("F2 Nov vnos"), vk::F2, [this] { nov_vnosClick(); }},
        {"konec", QStringLiteral("ESC Prekini"), vk::Escape, [this] { konecClick(); }},
    });
    layout->addLayout(buttons);
    resize(900, 480);
}

// The model lets go of the dataset first, so it cannot reach for the query while the members are
// being destroyed.
Tform_polja_na_gridu::~Tform_polja_na_gridu() { model_.set_dataset(nullptr); }

// Depends on ime_form and ime_grid, which FormShow fills; before that the filter describes no
// grid.
ListFilter Tform_polja_na_gridu::list_filter() const {
    return {ime_form, ime_grid, grid_program_name(), ime_postaje, ime_uporabnika, false};
}

// The order matters: the table name depends on whether a cx view was handed in, and the filter
// needs the keys from served_grid, so refresh() comes last. The caller must therefore set grid or
// gtv before the form is shown.
void Tform_polja_na_gridu::FormShow() {
    Tvf_prazna::FormShow();
    const bool cx = gtv != nullptr;
    table_ = extra_column_table(cx);
    // Starts as false, so a parameter that leaves the value untouched counts as switched off. The
    // switch only affects the title and the label here; the list is loaded either way.
    QVariant on = false;
    get_program_parameter(QStringLiteral("NASTAVITVE_DODATNIH_POLJ_NA_GRIDU"), on);
    if (!on.toBool()) {
        // Keeps the suffix from being added a second time when the form is shown again.
        if (!windowTitle().endsWith(QStringLiteral(" - NASTAVITEV JE IZKLOPLJENA")))
            setWindowTitle(windowTitle() + QStringLiteral(" - NASTAVITEV JE IZKLOPLJENA"));
        l_izklopljeno->show();
    }
    const ServedGrid served = served_grid(grid, gtv);
    ime_form = served.ime_form;
    ime_grid = served.ime_grid;
    data_set = served.data_set;
    refresh();
}

// 0 stands for "no current record": no query yet, an empty list or a position past the end.
int Tform_polja_na_gridu::current_code() const {
    if (!fdat_ || fdat_->is_empty() || fdat_->eof())
        return 0;
    return static_cast<int>(fdat_->field(QStringLiteral("SIFRA")).as_integer());
}

void Tform_polja_na_gridu::refresh(int code) {
    show_settings_list(*this, grid_dat, model_, fdat_, open_settings_list(table_, list_filter()), {}, code);
}

int Tform_polja_na_gridu::next_extra_column_code() const { return next_settings_code(table_); }

// Runs one entry from start to end on the list's own query. The record stays in append or edit
// state while the entry form is open, and every path after that either posts or cancels it.
void Tform_polja_na_gridu::EditEntry(bool nov) {
    if (!fdat_ || (!nov && fdat_->is_empty()))
        return;
    if (nov) {
        // A code of 0 or less means none could be obtained; leaving before append() keeps the
        // query out of insert state.
        const int code = next_extra_column_code();
        if (code <= 0)
            return;
        fdat_->append();
        // The key fields are set after the clearing, which would otherwise wipe them. The entry
        // form also reads SIFRA from this record to show it.
        clear_record_fields(*fdat_);
        fdat_->set_value(QStringLiteral("SIFRA"), code);
        fdat_->set_value(QStringLiteral("IME_PROGRAMA"), grid_program_name());
        fdat_->set_value(QStringLiteral("FORM"), ime_form);
        fdat_->set_value(QStringLiteral("GRID"), ime_grid);
    } else {
        fdat_->edit();
    }
    bool save = false;
    {
        // The answer is copied out because the form ends with this block, before the record is
        // posted.
        Tform_polja_na_gridu_vnos entry(this, nov);
        entry.exec();
        save = entry.shrani_vnos;
    }
    if (!save) {
        fdat_->cancel();
        // Reopens the list after a cancelled entry.
        refresh();
        return;
    }
    // The stamp of who changed the record, when and where; it is set only once the entry form has
    // accepted the input.
    fdat_->set_value(QStringLiteral("SPR_UPORABNIK"), ime_uporabnika.left(20));
    fdat_->set_value(QStringLiteral("SPR_ID_UPORABNIK"), current_company().user_id);
    fdat_->set_value(QStringLiteral("SPR_KDAJ"), QDateTime::currentDateTime());
    fdat_->set_value(QStringLiteral("SPR_POSTAJA"), ime_postaje.left(20));
    // Taken while the edited record is still the current one, so that refresh can be given its
    // code after the list is reopened.
    const int code = current_code();
    if (!fdat_->post()) {
        fdat_->cancel();  // the refusal was shown
        return;
    }
    refresh(code);
}

void Tform_polja_na_gridu::popraviClick() { EditEntry(false); }

// The question is asked only when there is a record to delete. The row is removed by its code
// through the settings table, not through the open query, so the list has to be reloaded
// afterwards.
void Tform_polja_na_gridu::brisiClick() {
    if (!fdat_ || fdat_->is_empty() || !ask_confirmation(QStringLiteral("Ali res pobrišem zapis ???")))
        return;
    delete_settings_rows(table_, {current_code()}, {fdat_->field(QStringLiteral("FORM")).as_string().trimmed()},
                         {QStringLiteral("Brisanje dodatnih polj v gridu ")});
    refresh();
}

// ---- the entry form -------------------------------------------------------------------

Tform_polja_na_gridu_vnos::Tform_polja_na_gridu_vnos(Tform_polja_na_gridu* parent, bool nov)
    : Tvf_prazna(parent), parent_forma(parent), nov_vnos(nov) {
    setObjectName(QStringLiteral("form_polja_na_gridu_vnos"));
    setWindowTitle(QStringLiteral("Vnos dodatnega polja na gridu"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    sifra = new QLineEdit(this);
    sifra->setObjectName(QStringLiteral("SIFRA"));
    // The code is assigned by the list and is only displayed; owner_record_exists reads it back
    // from this field.
    sifra->setEnabled(false);
    sifra->setMaximumWidth(80);
    naziv = new QLineEdit(this);
    naziv->setObjectName(QStringLiteral("NAZIV"));
    naziv->setMaxLength(100);
    form->addRow(QStringLiteral("Šifra "), sifra);
    form->addRow(QStringLiteral("Naziv oz. opis "), naziv);
    auto* owners = new QGroupBox(QStringLiteral("Nastavitev se upošteva "), this);
    owners->setObjectName(QStringLiteral("lastnik"));
    auto* owners_layout = new QVBoxLayout(owners);
    // The position is the meaning: 0 everybody, 1 this workstation, 2 this user. owner(), FormShow
    // and FormCloseQuery all rely on this order; the captions are set in FormShow, when the names
    // are known.
    for (std::size_t i = 0; i < 3; ++i) {
        lastnik[i] = new QRadioButton(owners);
        owners_layout->addWidget(lastnik[i]);
    }
    form->addRow(owners);
    st_decimalk = new QComboBox(this);
    st_decimalk->setObjectName(QStringLiteral("ST_DECIMALK"));
    // The item's index is itself the number of decimals that is stored, so the order must stay 0
    // to 4.
    st_decimalk->addItems({QStringLiteral("0 decimalk"), QStringLiteral("1 decimalka"), QStringLiteral("2 decimalki"),
                           QStringLiteral("3 decimalke"), QStringLiteral("4 decimalke")});
    form->addRow(QStringLiteral(" Število decimalk "), st_decimalk);
    neaktiven = new QCheckBox(QStringLiteral("Neaktiven"), this);
    neaktiven->setObjectName(QStringLiteral("NEAKTIVEN"));
    form->addRow(neaktiven);
    sql = new QPlainTextEdit(this);
    sql->setObjectName(QStringLiteral("SQL"));
    sql->setLineWrapMode(QPlainTextEdit::NoWrap);
    sql->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sql->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    form->addRow(QStringLiteral(" SQL poizvedba "), sql);
    layout->addLayout(form, 1);
    auto* buttons = new QHBoxLayout;
    auto button = [&](const QString& name, const QString& text, void (Tform_polja_na_gridu_vnos::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        // Without this, Enter in one of the line edits could press a button of the dialog.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    button(QStringLiteral("shrani"), QStringLiteral("F9 Shrani"), &Tform_polja_na_gridu_vnos::shraniClick);
    button(QStringLiteral("prekini"), QStringLiteral("ESC Prekini"), &Tform_polja_na_gridu_vnos::prekiniClick);
    button(QStringLiteral("polja_tabele"), QStringLiteral("Polja tabele, na kateri je kurzor"),
           &Tform_polja_na_gridu_vnos::polja_tabeleClick);
    layout->addLayout(buttons);
    vc_key->bind(vk::F9, this, &Tform_polja_na_gridu_vnos::key);
    vc_key->bind(vk::Escape, this, &Tform_polja_na_gridu_vnos::key);
    resize(760, 560);
}

Tform_polja_na_gridu_vnos::~Tform_polja_na_gridu_vnos() = default;

// The key is copied before k is cleared, since the comparisons still need it.
void Tform_polja_na_gridu_vnos::key(QObject*, quint16& k, Qt::KeyboardModifiers) {
    const int pressed = k;
    k = 0;
    if (pressed == vk::F9)
        shraniClick();
    else if (pressed == vk::Escape)
        prekiniClick();
}

// Falls back to 0, everybody, when neither the workstation nor the user button is checked.
int Tform_polja_na_gridu_vnos::owner() const {
    return lastnik[1]->isChecked() ? 1 : lastnik[2]->isChecked() ? 2 : 0;
}

// Fills the controls from the list's current record, on the first show only; a later show would
// otherwise overwrite what the user has typed.
void Tform_polja_na_gridu_vnos::FormShow() {
    Tvf_prazna::FormShow();
    if (shown_)
        return;
    shown_ = true;
    naziv->setFocus();
    const QString station = parent_forma ? parent_forma->ime_postaje : QString();
    const QString user = parent_forma ? parent_forma->ime_uporabnika : QString();
    lastnik[0]->setText(QStringLiteral("Za vse računalnike"));
    lastnik[1]->setText(QStringLiteral("Za moj računalnik (") + station.left(20) + u')');
    lastnik[2]->setText(QStringLiteral("Za trenutnega uporabnika (") + QString::number(current_company().user_id) +
                        u' ' + user.left(20) + u')');
    db::Query* d = parent_forma ? parent_forma->fdat() : nullptr;
    if (!d)
        return;
    sifra->setText(d->field(QStringLiteral("SIFRA")).as_string());
    // A new record has nothing to load but its code, so the defaults are set instead: active, for
    // everybody, 2 decimals.
    if (nov_vnos) {
        neaktiven->setChecked(false);
        lastnik[0]->setChecked(true);
        st_decimalk->setCurrentIndex(2);
        return;
    }
    naziv->setText(d->field(QStringLiteral("NAZIV")).as_string().trimmed());
    sql->setPlainText(d->field(QStringLiteral("SQL")).as_string());
    // The owner is not stored as a type but follows from which name is filled. If both were
    // filled, the workstation would win; with neither, the entry is everybody's.
    const bool by_station = !d->field(QStringLiteral("LASTNIK_POSTAJA")).as_string().trimmed().isEmpty();
    const bool by_user = !d->field(QStringLiteral("LASTNIK_UPORABNIK")).as_string().trimmed().isEmpty();
    lastnik[by_station ? 1 : by_user ? 2 : 0]->setChecked(true);
    neaktiven->setChecked(d->field(QStringLiteral("NEAKTIVEN")).as_integer() != 0);
    const int decimals = static_cast<int>(d->field(QStringLiteral("ST_DECIMALK")).as_integer());
    // A stored value outside 0 to 4 has no item in the list, so 7, for example, is shown as 2
    // decimals.
    st_decimalk->setCurrentIndex(decimals >= 0 && decimals <= 4 ? decimals : 2);
}

// The flag has to be set before close(), because FormCloseQuery reads it to tell a save from a
// plain close.
void Tform_polja_na_gridu_vnos::shraniClick() {
    shrani_vnos = true;
    close();
}

void Tform_polja_na_gridu_vnos::prekiniClick() {
    shrani_vnos = false;
    close();
}

// The namespace is spelled out to reach the free function; the bare name would find this member
// and hide the other.
bool Tform_polja_na_gridu_vnos::owner_record_exists() const {
    return grids::owner_record_exists(parent_forma->table(), parent_forma->list_filter(), owner(),
                                      current_company().user_id, sifra->text().toInt());
}

// Does the actual saving work of the form: copies the controls into the record, validates them and
// allows the close only when everything has passed. The record is not posted here; EditEntry does
// that when it finds shrani_vnos set.
void Tform_polja_na_gridu_vnos::FormCloseQuery(bool& CanClose) {
    Tvf_prazna::FormCloseQuery(CanClose);
    db::Query* d = parent_forma ? parent_forma->fdat() : nullptr;
    if (!CanClose || !shrani_vnos || !d)
        return;  // Esc and the window's close box: the list cancels the edit
    // Refused until proven otherwise, so each early return below keeps the form open.
    CanClose = false;
    const QString station = parent_forma->ime_postaje.left(20);
    const QString user = parent_forma->ime_uporabnika.left(20);
    const int o = owner();
    // Exactly one owner is stored: for o = 1 the workstation is filled, the user name is empty and
    // the id is 0. This clears the previous owner when the choice has changed.
    d->set_value(QStringLiteral("LASTNIK_POSTAJA"), o == 1 ? station : QString());
    d->set_value(QStringLiteral("LASTNIK_UPORABNIK"), o == 2 ? user : QString());
    d->set_value(QStringLiteral("LASTNIK_ID_UPORABNIK"), o == 2 ? current_company().user_id : 0);
    d->set_value(QStringLiteral("ST_DECIMALK"), st_decimalk->currentIndex());
    d->set_value(QStringLiteral("NEAKTIVEN"), neaktiven->isChecked() ? 1 : 0);
    d->set_value(QStringLiteral("NAZIV"), naziv->text());
    d->set_value(QStringLiteral("SQL"), sql->toPlainText());
    // Withdrawn during the checks. If one of them fails and the user then closes the window by its
    // box, the entry counts as cancelled and not as saved. The values already written go with the
    // cancelled edit, or are overwritten at the next save.
    shrani_vnos = false;
    if (naziv->text().trimmed().isEmpty()) {
        show_error_and_focus(QStringLiteral("Vnesi naziv!"), naziv);
        return;
    }
    if (sql->toPlainText().trimmed().isEmpty()) {
        show_error_and_focus(QStringLiteral("Vnesi SQL poizvedbo!"), sql);
        return;
    }
    if (owner_record_exists()) {
        show_error_and_focus(QStringLiteral("Zapis za izbrani tip že obstaja!"), lastnik[static_cast<std::size_t>(o)]);
        return;
    }
    // Without a dataset the query cannot be checked, so it is treated like one that failed and can
    // only be saved as inactive.
    QString result = QStringLiteral("NOK");
    if (parent_forma->data_set) {
        QStringList params;
        // Check mode makes no columns; only the verdict is used and the parameter names are
        // dropped.
        result = parse_extra_column_sql(*parent_forma->data_set, sql->toPlainText(), params, ExtraSqlMode::Check,
                                        st_decimalk->currentIndex());
    }
    if (result != u"OK") {
        if (!ask_confirmation(QStringLiteral("Napaka v SQL poizvedbi!\r\n\r\nAli shranim kot neaktiven vnos?")))
            return;
        neaktiven->setChecked(true);
        // The field was already written from the check box above, so changing the box alone would
        // not reach the record.
        d->set_value(QStringLiteral("NEAKTIVEN"), 1);
    } else if (!ask_confirmation(QStringLiteral("Ali je vnos pravilen?"))) {
        return;
    }
    shrani_vnos = true;
    CanClose = true;
}

// The word the text cursor stands on is taken as a table name; no selection is needed.
void Tform_polja_na_gridu_vnos::polja_tabeleClick() {
    prikazi_polja(word_at_cursor(sql->toPlainText(), sql->textCursor().position()));
}

void Tform_polja_na_gridu_vnos::prikazi_polja(const QString& table_word) {
    // Upper case before both the lookup and the quoting: a quoted name is compared exactly, while
    // names created without quotes are stored in upper case.
    const QString table = table_word.trimmed().toUpper();
    const QString connection = user_tables_connection();
    // Only a table the database lists, and then as an identifier: the word is the user's.
    if (!is_sql_identifier(table) || !table_exists(table, connection)) {
        show_info(QStringLiteral("Tabela ") + table_word + QStringLiteral(" ne obstaja !!! "));
        return;
    }
    const TDatoteke* defs = table_definitions();
    const bool oracle = defs && defs->driver == QLatin1Char('O');
    db::Connection* c = db::find_connection(connection);
    // From dialect 3 on, double quotes mark an identifier; in lower dialects they would mark a
    // string, so there the name goes in bare. "stranke" thus becomes "STRANKE" with or without the
    // quotes.
    const QString name = c && c->sql_dialect() >= 3 ? u'"' + table + u'"' : table;
    OdpriQOptions options;
    options.connection_name = connection;
    options.select_only = true;
    std::unique_ptr<db::Query> q;
    // Only the fields are of interest, so as little data as possible is read: no row on Oracle,
    // which has no FIRST clause, and at most one elsewhere.
    const QString select = oracle ? QStringLiteral("SELECT * FROM %1 WHERE 0=1").arg(name)
                                  : QStringLiteral("SELECT FIRST 1 * FROM %1").arg(name);
    if (!odpri_q(select, q, options))
        return;
    q->first();
    show_field_listing(this, QStringLiteral("Polje tabele ") + table, QStringLiteral("Polje tabele ") + table,
                       QString(), *q);
}

// Accepts a cx view or a table view whose model is a dataset model. Anything else, a null
// component included, gets the error message and no form.
void open_extra_columns(QWidget* component) {
    auto* view = qobject_cast<CxGridView*>(component);
    auto* table = view ? nullptr : qobject_cast<QTableView*>(component);
    if (!view && (!table || !dataset_model(table))) {
        show_error(QStringLiteral("Napačen tip objekta za dodatna polja!"));
        return;
    }
    {
        Tform_polja_na_gridu form(component ? component->window() : nullptr);
        // Exactly one of the two is set, and the list's FormShow takes its table and keys from
        // that.
        form.grid = table;
        form.gtv = view;
        form.exec();
    }
    // Runs after the list form is gone, so the active window is no longer that form. Both calls
    // use the same number, 7 for a cx view and 3 for a table view; the second call is made
    // whichever window is active.
    if (is_main_menu_form(QApplication::activeWindow()))
        reload_settings_cache(QApplication::activeWindow(), view ? 7 : 3);
    reload_grid_settings_cache(view ? 7 : 3);
}

}  // namespace zeter::grids
