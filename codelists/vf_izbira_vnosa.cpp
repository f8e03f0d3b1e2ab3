/*
 * Shows a list of rows in a modal window and hands back up to five column values of the chosen
 * row. choose_row drives it: InitIzbira loads the data and picks the starting row, exec shows the
 * window, and after acceptance value_of reads the current row. data_ points at either the private
 * copy of a given dataset or the opened query, and the grid, the search and the results all work
 * through it. pick_from_query_int and pick_from_query_str wrap this for two values of a fixed
 * type.
 */
#include "codelists/vf_izbira_vnosa.h"

#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/open_helpers.h"
#include "core/sql/secret_masking.h"
#include "core/state/table_definitions.h"
#include "core/ui/messages.h"
#include "forms/binding/dataset_table_model.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace zeter {

namespace {

const QString kNoRows = QStringLiteral("Pod izbranimi pogoji ni zapisov!");

// Values compared as the grid shows them: numbers by value, texts trimmed (partial: the
// field begins with the value).
bool value_matches(const QVariant& field, const QVariant& wanted, bool partial) {
    // A null field matches only a null or unset value, so it is not equal to 0 or to an empty
    // text.
    if (!field.isValid() || field.isNull()) return !wanted.isValid() || wanted.isNull();
    bool a_ok = false, b_ok = false;
    const double a = field.toString().trimmed().toDouble(&a_ok);
    const double b = wanted.toString().trimmed().toDouble(&b_ok);
    // When both sides read as numbers, partial has no effect: "007" matches 7, but 12 does not
    // match 125. For texts a partial search with an empty value matches any field that is not
    // null.
    if (a_ok && b_ok) return a == b;
    const QString f = field.toString().trimmed();
    const QString w = wanted.toString().trimmed();
    return partial ? f.startsWith(w) : f == w;
}

}  // namespace

Tvf_izbira_vnosa::Tvf_izbira_vnosa(QWidget* parent) : Tvf_prazna(parent) {
    setObjectName(QStringLiteral("vf_izbira_vnosa"));
    setWindowTitle(QStringLiteral("IZBIRA VNOSA"));
    resize(884, 663);
    position().switches().FPosGledeNaMenu = true;
    position().set_ShraniPozicijoFormClose(false);  // placed by its own code at every showing

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnl_opis"));
    la_opis = new QLabel(QStringLiteral("Izberite enega od zapisov in z Enter potrdite vnos"), top);
    la_opis->setObjectName(QStringLiteral("la_opis"));
    auto* top_layout = new QHBoxLayout(top);
    top_layout->addWidget(la_opis);

    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    // The model starts without data; InitIzbira attaches the dataset once it has been loaded and
    // checked.
    model_ = new DatasetTableModel(nullptr, this);
    model_->set_read_only(true);
    DBGrid1->setModel(model_);
    // Must come after setModel, because the view gets a new selection model there.
    model_->follow_selection(DBGrid1->selectionModel());
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] {
        // A double click counts as Enter, and does nothing when the confirm button is hidden for a
        // list that is only looked at.
        if (btnPotrdi->isVisible()) btnPotrdiClick();
    });

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("pnl_gumbi"));
    auto make = [bottom](const char* name, const QString& text) {
        auto* b = new QPushButton(text, bottom);
        b->setObjectName(QLatin1String(name));
        // The buttons take no focus, so clicking one leaves the keyboard with the grid.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    btnPotrdi = make("btnPotrdi", QStringLiteral("ENTER  Izberi"));
    btnDodaj = make("btnDodaj", QStringLiteral("F2  Dodaj zapis"));
    btnPopravi = make("btnPopravi", QStringLiteral("F3 Popravi zapis"));
    btnIzpisi = make("btnIzpisi", QString::fromUtf8("F5  Izpiši dokument"));
    btnIzhod = make("btnIzhod", QStringLiteral("Esc  Izhod"));
    auto* bottom_layout = new QHBoxLayout(bottom);
    bottom_layout->setSpacing(6);
    for (QPushButton* b : {btnPotrdi, btnDodaj, btnPopravi, btnIzpisi}) bottom_layout->addWidget(b);
    bottom_layout->addStretch(1);
    bottom_layout->addWidget(btnIzhod);
    connect(btnPotrdi, &QPushButton::clicked, this, &Tvf_izbira_vnosa::btnPotrdiClick);
    connect(btnIzpisi, &QPushButton::clicked, this, &Tvf_izbira_vnosa::btnIzpisiClick);
    connect(btnIzhod, &QPushButton::clicked, this, &Tvf_izbira_vnosa::btnIzhodClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(bottom);

    vc_key->bind(vk::Return, this, &Tvf_izbira_vnosa::vc_keyReturnIzbira);
    vc_key->bind(vk::F5, this, &Tvf_izbira_vnosa::vc_keyF5);
    vc_key->bind(vk::Escape, this, &Tvf_izbira_vnosa::vc_keyEscape);
}

// The model is a child object and is deleted after the members of this class, the datasets among
// them. Detaching it first keeps it from pointing at data that is already gone.
Tvf_izbira_vnosa::~Tvf_izbira_vnosa() { model_->set_dataset(nullptr); }

int Tvf_izbira_vnosa::row_count() const { return data_ && data_->active() ? data_->record_count() : 0; }

// Gives an unset value for an empty name, an unknown field, a null or a missing current row.
// Otherwise the value is taken from the row as stored, with its own type and not as text.
QVariant Tvf_izbira_vnosa::value_of(const QString& field) const {
    if (field.isEmpty() || !data_ || !data_->current_row()) return {};
    const db::Field f = data_->field(field);
    if (!f.exists() || f.is_null()) return {};
    const db::Row& row = *data_->current_row();
    return row[static_cast<std::size_t>(f.index())];
}

std::array<QVariant, 5> Tvf_izbira_vnosa::current_values() const {
    return {value_of(polje_v1), value_of(polje_v2), value_of(polje_v3), value_of(polje_v4), value_of(polje_v5)};
}

// The dataset is moved as well as the grid selection, because value_of reads the dataset's current
// row and not the highlighted one.
void Tvf_izbira_vnosa::show_row(int row) {
    if (!data_ || row < 0) return;
    data_->move_to(row);
    model_->reload();
    DBGrid1->selectionModel()->setCurrentIndex(model_->index(row, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Selects the first row in which all the fields match. An unknown field name gives false without a
// search, and values must hold an entry for each field.
bool Tvf_izbira_vnosa::locate(const QStringList& fields, const QVariantList& values, bool partial) {
    std::vector<int> cols;
    for (const QString& f : fields) {
        const int c = data_->field_index(f);
        if (c < 0) return false;
        cols.push_back(c);
    }
    const std::vector<db::Row>& rows = data_->rows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        bool all = true;
        for (std::size_t i = 0; i < cols.size() && all; ++i)
            all = value_matches(rows[r][static_cast<std::size_t>(cols[i])], values[static_cast<int>(i)], partial);
        if (all) {
            show_row(static_cast<int>(r));
            return true;
        }
    }
    return false;
}

// False means that error_ holds the reason. An empty result is not an error and returns true, so
// the caller has to ask row_count before showing the window.
bool Tvf_izbira_vnosa::InitIzbira(const ChooseRowOptions& o) {
    error_.clear();
    if (!o.NewCaption.isEmpty()) setWindowTitle(o.NewCaption.toUpper());
    if (!o.DodatniOpisForme.trimmed().isEmpty()) setToolTip(o.DodatniOpisForme);
    fsirina = o.sirina;
    fvisina = o.visina;
    // The model lets go of the old dataset before that is replaced or reset below.
    model_->set_dataset(nullptr);
    if (o.DataSet) {
        // The list works on its own copy, so moving through it does not move the caller's dataset.
        memdat_ = std::make_unique<memdata::MemDataset>(QStringLiteral("memdat"));
        if (!memdat_->copy_from(*o.DataSet)) {
            error_ = memdat_->last_error();
            return false;
        }
        data_ = memdat_.get();
    } else {
        QString connection = o.ime_baze;
        if (connection.isEmpty()) connection = default_connection_name();
        OdpriQOptions q;
        q.connection_name = connection;
        q.show_errors = false;
        q.select_only = true;
        try {
            if (!odpri_q(o.SqlStr, qdat_, q)) {
                // The query may be missing or have no message after a failure, so a general text
                // stands in and error_ is not left empty.
                error_ = qdat_ && !qdat_->last_error().isEmpty() ? qdat_->last_error()
                                                                 : QStringLiteral("Napaka pri branju podatkov");
                qdat_.reset();
                return false;
            }
            // The count itself is not needed here. The call is inside the try so that a database
            // exception it raises ends up in error_ like a failed opening.
            qdat_->record_count();
        } catch (const db::DbException& e) {
            error_ = e.message();
            qdat_.reset();
            return false;
        }
        data_ = qdat_.get();
    }
    // The result columns are checked before anything is shown. Otherwise a misspelt name would
    // only appear as an unset value after the user had chosen.
    for (const QString& name : {o.ime_v1, o.ime_v2, o.ime_v3, o.ime_v4, o.ime_v5}) {
        if (!name.isEmpty() && data_->field_index(name) < 0) {
            error_ = "V podatkih ni polja " + name;
            return false;
        }
    }
    std::vector<TableColumn> columns;
    // Limited to 0 to 4 places: a request for 7 gives 4, and -1 gives 0. It is applied to
    // floating-point columns only.
    const int decimals = std::clamp(o.stevilo_decimalnih_mest, 0, 4);
    for (int i = 0; i < data_->field_count(); ++i) {
        const db::FieldDef& def = data_->field_def(i);
        QString caption = i < o.nazivi_stolpcev.size() ? o.nazivi_stolpcev[i] : QString();
        // Without a caption the field name is shown with blanks for underscores: DATUM_VNOSA
        // becomes DATUM VNOSA.
        if (caption.isEmpty()) caption = QString(def.name).replace(u'_', u' ');
        TableColumn c = TableColumn::value(def.name, caption);
        // A width of 0 or less hides the column. Columns beyond the end of the width list stay
        // visible.
        if (i < static_cast<int>(o.sirine_stolpcev.size())) c.hidden = o.sirine_stolpcev[static_cast<std::size_t>(i)] <= 0;
        if (is_secret_column(def.name)) c.hidden = true;  // keeps the column numbers of the widths
        if (db::is_float_type(def.type)) c.decimals = decimals;
        columns.push_back(c);
    }
    model_->set_dataset(data_);
    model_->set_columns(columns);
    // Widths are given in characters: 10 at an average of 7 pixels gives 10 * 7 + 8 = 78 pixels.
    // Entries beyond the last field are ignored.
    for (int i = 0; i < static_cast<int>(o.sirine_stolpcev.size()) && i < data_->field_count(); ++i)
        if (o.sirine_stolpcev[static_cast<std::size_t>(i)] > 0)
            DBGrid1->setColumnWidth(i, o.sirine_stolpcev[static_cast<std::size_t>(i)] *
                                           DBGrid1->fontMetrics().averageCharWidth() + 8);
    const int rows = data_->record_count();
    if (rows == 0) {
        if (o.obvestilo_ni_zapisov) show_info(kNoRows);
    } else {
        // The starting row is sought in steps: both values with the partial match if ALocateV2 is
        // set, then the first value alone and exact, and at last the first or last row as
        // na_prvi_zapis says.
        bool found = false;
        if (!o.ime_v1.isEmpty() && !o.ime_v2.isEmpty() && o.ALocateV2)
            found = locate({o.ime_v1, o.ime_v2}, {o.vrni_v1, o.vrni_v2}, true);
        if (!found && !o.ime_v1.isEmpty()) found = locate({o.ime_v1}, {o.vrni_v1}, false);
        if (!found) show_row(o.na_prvi_zapis ? 0 : rows - 1);
    }
    // The options are copied into members because FormShow and the button handlers run later,
    // without access to them.
    polje_v1 = o.ime_v1;
    polje_v2 = o.ime_v2;
    polje_v3 = o.ime_v3;
    polje_v4 = o.ime_v4;
    polje_v5 = o.ime_v5;
    cpt_opis = o.c_opis;
    cpt_potrdi = o.c_potrdi;
    cpt_izpisi = o.c_izpisi;
    cpt_izhod = o.c_izhod;
    ProcIzpisi = o.proc_izp;
    ProcIzberi = o.OnIzberi;
    BrezPotrdiIzbiro = o.brez_izbire;
    PotrdiIzhod = o.PotrdiZapiranje;
    setWindowState(o.win_state);
    return true;
}

void Tvf_izbira_vnosa::FormShow() {
    Tvf_prazna::FormShow();
    // Empty captions leave the constructor's texts in place. The key name is put in front here, so
    // callers pass the action's name alone.
    if (!cpt_opis.isEmpty()) la_opis->setText(cpt_opis);
    if (!cpt_potrdi.isEmpty()) btnPotrdi->setText("Enter  " + cpt_potrdi);
    if (!cpt_izpisi.isEmpty()) btnIzpisi->setText("F5  " + cpt_izpisi);
    if (!cpt_izhod.isEmpty()) btnIzhod->setText("Esc  " + cpt_izhod);
    // Without a print procedure the button is hidden, and btnIzpisiClick then ignores F5 as well.
    btnIzpisi->setVisible(static_cast<bool>(ProcIzpisi));
    btnDodaj->setVisible(false);
    btnPopravi->setVisible(false);
    if (OkApplyBestFit) DBGrid1->resizeColumnsToContents();
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // A requested size of 0 or less means the current size. The result is kept 50 pixels smaller
    // than the work area: 1400 asked on a width of 1366 gives 1316.
    int w = fsirina > 0 ? fsirina : width();
    int h = fvisina > 0 ? fvisina : height();
    w = std::min(w, work.width() - 50);
    h = std::min(h, work.height() - 50);
    resize(w, h);
    // Puts the frame 50 pixels from the right and bottom edges. QRect::right() is the last pixel
    // inside, hence the + 1: for a width of 1920 and a frame of 884, 1919 - 50 - 884 + 1 = 986,
    // and 986 + 884 = 1870.
    move(work.right() - 50 - frameGeometry().width() + 1, work.bottom() - 50 - frameGeometry().height() + 1);
    // Hiding the button is what turns choosing off: Enter and the double click both test whether
    // it is visible.
    if (BrezPotrdiIzbiro) {
        la_opis->parentWidget()->setVisible(false);
        btnPotrdi->setVisible(false);
    }
    DBGrid1->setFocus();
}

void Tvf_izbira_vnosa::FormClose() {
    Tvf_prazna::FormClose();
    // The tooltip holds DodatniOpisForme from InitIzbira, so ShraniGridOnClose is called only for
    // lists that were given that text.
    if (!toolTip().trimmed().isEmpty()) ShraniGridOnClose(DBGrid1);
}

// With a callback the window is not accepted here; the callback receives the window and the five
// values and can close it itself. Without one, accepting ends exec in choose_row.
void Tvf_izbira_vnosa::btnPotrdiClick() {
    if (ProcIzberi) {
        const std::array<QVariant, 5> v = current_values();
        ProcIzberi(*this, v[0], v[1], v[2], v[3], v[4]);
        return;
    }
    accept();
}

void Tvf_izbira_vnosa::btnIzpisiClick() {
    // F5 arrives here through the key binding as well as the button, so visibility is tested
    // again.
    if (!btnIzpisi->isVisible() || !ProcIzpisi) return;
    const std::array<QVariant, 5> v = current_values();
    ProcIzpisi(v[0], v[1], v[2], v[3], v[4]);
}

void Tvf_izbira_vnosa::btnIzhodClick() {
    // Escape and the exit button share this path, so the question, when switched on, is asked for
    // both.
    if (PotrdiIzhod && !ask_confirmation(QStringLiteral("Ali zaprem okno?"))) return;
    reject();
}

// The key is set to 0 when Enter confirms the row. When choosing is turned off it goes unchanged
// to the inherited handler.
void Tvf_izbira_vnosa::vc_keyReturnIzbira(QObject* sender, quint16& key, Qt::KeyboardModifiers shift) {
    if (btnPotrdi->isVisible()) {
        key = 0;
        btnPotrdiClick();
        return;
    }
    vc_keyReturn(sender, key, shift);
}

void Tvf_izbira_vnosa::vc_keyF5(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    btnIzpisiClick();
}

void Tvf_izbira_vnosa::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    btnIzhodClick();
}

// ---------------------------------------------------------------------------------

ChooseRowResult choose_row(ChooseRowOptions& o) {
    ChooseRowResult result;
    Tvf_izbira_vnosa dialog;
    if (!dialog.InitIzbira(o)) {
        result.error = dialog.error();
        return result;
    }
    // An empty list is not shown. Both this and a cancelled window return ok false with no error
    // text, which sets them apart from a failed load.
    if (dialog.row_count() == 0) return result;
    if (dialog.exec() != QDialog::Accepted) return result;
    result.ok = true;
    // Each column name is paired with the option that receives its value, by address, so the
    // results are written straight into the caller's o.
    const std::array<std::pair<const QString*, QVariant*>, 5> out = {{{&o.ime_v1, &o.vrni_v1},
                                                                      {&o.ime_v2, &o.vrni_v2},
                                                                      {&o.ime_v3, &o.vrni_v3},
                                                                      {&o.ime_v4, &o.vrni_v4},
                                                                      {&o.ime_v5, &o.vrni_v5}}};
    // Runs only after acceptance and only for named columns, so a cancelled choice leaves the
    // starting values as they were.
    for (const auto& [name, value] : out)
        if (!name->isEmpty()) *value = dialog.value_of(*name);
    return result;
}

ChooseRowResult choose_row_default_widths(ChooseRowOptions& o) {
    // Clears the list in the caller's options too. With no widths no column is hidden by width,
    // though secret columns still are.
    o.sirine_stolpcev.clear();
    return choose_row(o);
}

namespace {

// The starting values are not set here: both callers fill vrni_v1 and vrni_v2 afterwards. Names
// three to five stay as ChooseRowOptions sets them up.
ChooseRowOptions row_options(const PickFromQueryOptions& p) {
    ChooseRowOptions o;
    o.NewCaption = p.NewCaption;
    o.SqlStr = p.SqlStr;
    o.ime_v1 = p.ime_v1;
    o.ime_v2 = p.ime_v2;
    o.nazivi_stolpcev = p.nazivi_stolpcev;
    o.sirina = p.sirina;
    o.visina = p.visina;
    o.c_opis = p.c_opis;
    o.c_potrdi = p.c_potrdi;
    o.c_izpisi = p.c_izpisi;
    o.c_izhod = p.c_izhod;
    o.proc_izp = p.proc_izp;
    o.win_state = p.win_state;
    o.ime_baze = p.ime_baze;
    o.obvestilo_ni_zapisov = p.obvestilo_ni_zapisov;
    o.brez_izbire = p.brez_izbire;
    o.stevilo_decimalnih_mest = 2;
    o.na_prvi_zapis = p.na_prvi_zapis;
    o.DataSet = p.DataSet;
    o.DodatniOpisForme = p.DodatniOpisForme;
    o.OnIzberi = p.OnIzberi;
    o.PotrdiZapiranje = p.PotrdiZapiranje;
    o.ALocateV2 = p.ALocateV2;
    return o;
}

// Goes through text, so a number stored as a string is read too. Null, "12.5" and other texts that
// are not whole numbers give 0.
int as_int(const QVariant& v) {
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : 0;
}

}  // namespace

// v1 and v2 work in both directions: they seek the starting row and receive the choice. With v1 =
// 7 the list opens on the first row whose ime_v1 equals 7. They change only when a row was
// accepted and the column was named.
ChooseRowResult pick_from_query_int(const PickFromQueryOptions& p, int& v1, int& v2) {
    ChooseRowOptions o = row_options(p);
    o.vrni_v1 = v1;
    o.vrni_v2 = v2;
    const ChooseRowResult r = choose_row_default_widths(o);
    if (r.ok) {
        if (!p.ime_v1.isEmpty()) v1 = as_int(o.vrni_v1);
        if (!p.ime_v2.isEmpty()) v2 = as_int(o.vrni_v2);
    }
    return r;
}

ChooseRowResult pick_from_query_str(const PickFromQueryOptions& p, QString& v1, QString& v2) {
    ChooseRowOptions o = row_options(p);
    o.vrni_v1 = v1;
    o.vrni_v2 = v2;
    const ChooseRowResult r = choose_row_default_widths(o);
    if (r.ok) {
        // Outer blanks are removed, so padded database texts come back without them, and a null
        // gives an empty string.
        if (!p.ime_v1.isEmpty()) v1 = o.vrni_v1.toString().trimmed();
        if (!p.ime_v2.isEmpty()) v2 = o.vrni_v2.toString().trimmed();
    }
    return r;
}

}  // namespace zeter
