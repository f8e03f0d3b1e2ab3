/*
 * Shows the rows of a query in a grid where the user marks several records, and turns the marks
 * into one selection text. NaloziData copies the query into dat_ with a leading IZBRAN column,
 * NastaviStolpce builds the columns and filter boxes, and NastaviIzbiro reads an existing text
 * into marks_; they must run in that order, before the window is shown. The marks live in marks_
 * in key order, while IZBRAN only mirrors them for display. The array record_of_mark_ ties each
 * record to its mark and must be reordered with the rows. Two functions at the end drive it from a
 * statement or a code list.
 */
#include "codelists/izbira_vec_zapisov.h"

#include "codelists/code_list_conditions.h"
#include "codelists/filters/code_list_filters.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/memdata/mem_dataset.h"
#include "core/settings/settings.h"
#include "core/settings/settings_hooks.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/sql/secret_masking.h"
#include "core/state/table_definitions.h"
#include "core/text/text_helpers.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/base/modal_wait.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/binding/field_display.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace zeter {

// The grid's filter row and find filter: a row stays when every column's filter text
// is in that column and the find text is in some column (both without regard to case).
class PickerFilterModel : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // The position in the vector is the model's column number, so the caller must pass one entry
    // per column from 0 on, with an empty text where nothing is filtered. invalidateFilter makes
    // Qt ask filterAcceptsRow again.
    void set_column_filters(std::vector<QString> filters) {
        column_filters_ = std::move(filters);
        invalidateFilter();
    }
    // Trimming makes a text of blanks alone count as no search, so it does not hide rows.
    void set_find_text(const QString& text) {
        find_ = text.trimmed();
        invalidateFilter();
    }
    const QString& find_text() const { return find_; }
    // Tells shown_records whether the proxy may be hiding rows; when it is not, the row mapping
    // can be skipped.
    bool filtering() const {
        return !find_.isEmpty() ||
               std::any_of(column_filters_.begin(), column_filters_.end(), [](const QString& f) { return !f.isEmpty(); });
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const QAbstractItemModel* m = sourceModel();
        for (std::size_t c = 0; c < column_filters_.size(); ++c) {
            if (column_filters_[c].isEmpty()) continue;
            // data() without a role gives the display text, so a filter is compared with what the
            // cell shows and not with the stored value.
            const QString text = m->index(row, static_cast<int>(c), parent).data().toString();
            if (!text.contains(column_filters_[c], Qt::CaseInsensitive)) return false;
        }
        // The column filters have passed by now; without a find text nothing more can reject the
        // row.
        if (find_.isEmpty()) return true;
        for (int c = 0; c < m->columnCount(parent); ++c)
            if (m->index(row, c, parent).data().toString().contains(find_, Qt::CaseInsensitive)) return true;
        return false;
    }

private:
    std::vector<QString> column_filters_;
    QString find_;
};

namespace {

// The mark column that NaloziData puts in front of the source's fields, holding 1 for a marked and
// 0 for an unmarked record.
const QString kIzbran = QStringLiteral("IZBRAN");

// The hook, when one is set, replaces the direct settings call; write_size makes the same choice,
// so both sizes are read from where they were written.
QVariant read_size(const QString& name, int current) {
    if (read_setting_hook)
        return read_setting_hook(QLatin1String(kPickerSettings), name, current, true, RegistryRoot::Default, false);
    return read_setting(QLatin1String(kPickerSettings), name, current, true);
}

void write_size(const QString& name, int value) {
    if (write_setting_hook)
        write_setting_hook(QLatin1String(kPickerSettings), name, value, RegistryRoot::Default, false, true);
    else
        write_setting(QLatin1String(kPickerSettings), name, value, RegistryRoot::Default, false, true);
}

// A splash for runs over more than 1000 records; none otherwise.
std::unique_ptr<TSplash> progress_for(int count, const QString& text) {
    // 1000 records still give no splash, 1001 do. Callers must therefore test the pointer before
    // they call Done.
    if (count <= 1000) return nullptr;
    auto s = std::make_unique<TSplash>();
    s->Init(text);
    return s;
}

}  // namespace

TfIzbiraVecZapisov::TfIzbiraVecZapisov(QWidget* parent) : Tvf_n_prazna_cel(parent) {
    setObjectName(QStringLiteral("fIzbiraVecZapisov"));
    setWindowTitle(QString::fromUtf8("Izbira več zapisov"));
    resize(896, 533);
    build_ui();
}

// The model is a child object, which Qt deletes only in the base destructor, after the members and
// with them dat_ are gone. Detaching it here keeps it from pointing at a destroyed dataset in
// between.
TfIzbiraVecZapisov::~TfIzbiraVecZapisov() {
    if (model_) model_->set_dataset(nullptr);
}

QSortFilterProxyModel* TfIzbiraVecZapisov::proxy() const { return proxy_; }

// Creates the widgets and connections once, with a model that has no dataset yet. The per-column
// filter boxes are not made here, because they depend on the fields and come with NastaviStolpce.
void TfIzbiraVecZapisov::build_ui() {
    auto* root = new QVBoxLayout(ResizePanel1);
    auto* top = new QHBoxLayout;
    teIskalniNiz = new QLineEdit(ResizePanel1);
    teIskalniNiz->setObjectName(QStringLiteral("teIskalniNiz"));
    teIskalniNiz->setStyleSheet(QStringLiteral("QLineEdit:focus { font-weight: bold; background: rgb(128,255,128); }"));
    lblIskanje = new QLabel(QStringLiteral("Iskanje po kjerkoli"), ResizePanel1);
    lblIskanje->setObjectName(QStringLiteral("lblIskanje"));
    search_group_ = new QButtonGroup(this);
    // The three toggles share an exclusive button group, so checking one releases the others. They
    // take no focus, so a click leaves the keyboard where it was.
    auto make_toggle = [this](const char* name, const QString& text) {
        auto* b = new QToolButton(ResizePanel1);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        search_group_->addButton(b);
        return b;
    };
    btnF1 = make_toggle("btnF1", QStringLiteral("F1 Naziv"));
    btnF3 = make_toggle("btnF3", QString::fromUtf8("F3 Šifra"));
    btnF8 = make_toggle("btnF8", QStringLiteral("F8 Kjerkoli"));
    btnF3->setChecked(true);
    top->addWidget(teIskalniNiz, 1);
    top->addWidget(lblIskanje);
    top->addWidget(btnF1);
    top->addWidget(btnF3);
    top->addWidget(btnF8);
    root->addLayout(top);
    connect(btnF1, &QToolButton::clicked, this, &TfIzbiraVecZapisov::IskanjePoNazivu);
    connect(btnF3, &QToolButton::clicked, this, &TfIzbiraVecZapisov::IskanjePoSifri);
    connect(btnF8, &QToolButton::clicked, this, &TfIzbiraVecZapisov::IskanjeKjerkoli);

    // An empty strip without a layout: place_filter_row finds it by its object name and positions
    // the boxes by hand above their columns.
    auto* filter_panel = new QWidget(ResizePanel1);
    filter_panel->setObjectName(QStringLiteral("filter_row"));
    filter_panel->setFixedHeight(teIskalniNiz->sizeHint().height());
    root->addWidget(filter_panel);

    gDat = new QTableView(ResizePanel1);
    gDat->setObjectName(QStringLiteral("gDat"));
    gDat->setSelectionBehavior(QAbstractItemView::SelectRows);
    gDat->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gDat->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gDat->verticalHeader()->hide();
    gDat->horizontalHeader()->setSectionsMovable(true);
    // The view must not sort by itself. Sortiraj reorders the records in dat_ and record_of_mark_
    // together, and the proxy only filters.
    gDat->setSortingEnabled(false);
    model_ = new DatasetTableModel(nullptr, this);
    model_->set_read_only(true);
    proxy_ = new PickerFilterModel(this);
    proxy_->setSourceModel(model_);
    gDat->setModel(proxy_);
    root->addWidget(gDat, 1);
    footer = new QLabel(ResizePanel1);
    footer->setObjectName(QStringLiteral("footer"));
    root->addWidget(footer);
    // A click on the check column flips that record alone. The index belongs to the proxy, so it
    // is mapped to the source row, which is the record number in dat_.
    connect(gDat, &QTableView::clicked, this, [this](const QModelIndex& at) {
        if (at.column() == 0) flip_record(proxy_->mapToSource(at).row());
    });
    // The header reports the logical column, which stays the same when the user drags columns
    // about, so it can be used as the model's column.
    connect(gDat->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        const int f = model_->field_of_column(column);
        if (f >= 0 && dat_) Sortiraj(dat_->field_def(f).name);
    });
    connect(gDat->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { keep_fixed_columns(); });
    connect(gDat->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { place_filter_row(); });

    auto* group = new QGroupBox(QStringLiteral("Izbrani zapisi"), ResizePanel1);
    m_koda = new QPlainTextEdit(group);
    m_koda->setObjectName(QStringLiteral("m_koda"));
    m_koda->setReadOnly(true);
    m_koda->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont bold = m_koda->font();
    bold.setBold(true);
    m_koda->setFont(bold);
    m_koda->setMaximumHeight(80);
    // Mouse events of a scrolling editor arrive at its viewport, so the filter that catches the
    // double click in eventFilter has to sit there and not on m_koda.
    m_koda->viewport()->installEventFilter(this);
    auto* group_layout = new QVBoxLayout(group);
    group_layout->addWidget(m_koda);
    root->addWidget(group);

    auto* bottom = new QHBoxLayout;
    db_nastej_vse = new QCheckBox(QString::fromUtf8("Naštej &vse izbrane zapise"), ResizePanel1);
    db_nastej_vse->setObjectName(QStringLiteral("db_nastej_vse"));
    db_nastej_vse->setToolTip(QString::fromUtf8(
        "Če vklopljeno naštejejo se vsi izbrani zapisi (ločeni z vejico). Če izklopljeno naštejo se območja "
        "izbranih zapisov (od..do)."));
    // Switching between the full list and ranges changes only how the marks are written, so
    // recomputing the text is enough.
    connect(db_nastej_vse, &QCheckBox::toggled, this, [this] { preracunaj(); });
    bottom->addWidget(db_nastej_vse);
    bottom->addStretch(1);
    auto make = [this, bottom](const char* name, const QString& text) {
        auto* b = new QPushButton(text, ResizePanel1);
        b->setObjectName(QLatin1String(name));
        // Without focus on the buttons, the grid stays the focus widget after a click, and
        // FormKeyDown still takes Space and Enter as marking.
        b->setFocusPolicy(Qt::NoFocus);
        bottom->addWidget(b);
        return b;
    };
    btnIzberi = make("btnIzberi", QStringLiteral("Izberi"));
    btnIzberiVse = make("btnIzberiVse", QStringLiteral("Izberi vse"));
    btnPocisti = make("btnPocisti", QString::fromUtf8("Počisti izbiro"));
    btnObrni = make("btnObrni", QStringLiteral("Obrni izbiro"));
    btnPotrdi = make("btnPotrdi", QStringLiteral("Potrdi"));
    btnPrekini = make("btnPrekini", QStringLiteral("Prekini"));
    root->addLayout(bottom);
    connect(btnIzberi, &QPushButton::clicked, this, &TfIzbiraVecZapisov::Izberi);
    connect(btnIzberiVse, &QPushButton::clicked, this, &TfIzbiraVecZapisov::IzberiVse);
    connect(btnPocisti, &QPushButton::clicked, this, &TfIzbiraVecZapisov::PocistiIzbiro);
    connect(btnObrni, &QPushButton::clicked, this, &TfIzbiraVecZapisov::ObrniIzbiro);
    connect(btnPotrdi, &QPushButton::clicked, this, [this] { Potrdi(); });
    connect(btnPrekini, &QPushButton::clicked, this, &TfIzbiraVecZapisov::Prekini);
    // The window has its own button row, so the inherited panel is hidden; FormShow hides it again
    // after the base class has run.
    if (pnlButtons) pnlButtons->setVisible(false);

    SearchTimer = new QTimer(this);
    SearchTimer->setInterval(800);
    SearchTimer->setSingleShot(true);
    connect(SearchTimer, &QTimer::timeout, this, [this] { apply_search_text(true); });
    // A running timer is not restarted, so the search starts 800 ms after the first change and
    // takes whatever text stands there by then. The filter boxes differ: each change restarts
    // their timer.
    connect(teIskalniNiz, &QLineEdit::textChanged, this, [this] {
        if (!SearchTimer->isActive()) SearchTimer->start();
    });
    // Enter or leaving the box applies the text at once, and without the return to key order that
    // the timer's call makes.
    connect(teIskalniNiz, &QLineEdit::editingFinished, this, [this] { apply_search_text(false); });
    FilterTimer = new QTimer(this);
    FilterTimer->setInterval(800);
    FilterTimer->setSingleShot(true);
    // Runs 800 ms after the last change in a filter box. The filters are collected in the order of
    // filter_row, which is the order of the model's columns.
    connect(FilterTimer, &QTimer::timeout, this, [this] {
        std::vector<QString> filters;
        for (QLineEdit* e : filter_row) filters.push_back(e->text().trimmed());
        proxy_->set_column_filters(std::move(filters));
    });
}

// Lays each filter box over its column. It runs again whenever a section is resized, since one new
// width shifts the columns after it.
void TfIzbiraVecZapisov::place_filter_row() {
    QWidget* panel = ResizePanel1->findChild<QWidget*>(QStringLiteral("filter_row"));
    if (!panel) return;
    QHeaderView* header = gDat->horizontalHeader();
    for (int c = 0; c < static_cast<int>(filter_row.size()); ++c) {
        QLineEdit* e = filter_row[static_cast<std::size_t>(c)];
        // The section position is relative to the viewport, so the frame's width is added to reach
        // the strip's coordinates.
        const int x = header->sectionViewportPosition(c) + gDat->frameWidth();
        e->setGeometry(x, 0, header->sectionSize(c), panel->height());
        // Column 0 holds the check boxes and gets no visible filter, but its box still exists so
        // that an index in filter_row equals the column number.
        e->setVisible(!header->isSectionHidden(c) && c > 0);
    }
}

// Puts the check column and the key column back in the first two places after the user drags a
// section. If the check column was dropped at place 3, moveSection(3, 0) brings it back.
void TfIzbiraVecZapisov::keep_fixed_columns() {
    // moveSection emits sectionMoved, which calls this method again; the flag ends that inner call
    // at once.
    if (moving_columns_) return;
    moving_columns_ = true;
    QHeaderView* header = gDat->horizontalHeader();
    for (int logical = 0; logical < 2 && logical < header->count(); ++logical)
        if (header->visualIndex(logical) != logical) header->moveSection(header->visualIndex(logical), logical);
    moving_columns_ = false;
}

// ---------------------------------------------------------------------------------
// Data

bool TfIzbiraVecZapisov::NaloziData(std::unique_ptr<db::Query> source) {
    error_.clear();
    if (source) qSource = std::move(source);
    // The model lets go of the dataset before it is destroyed, and stays detached until
    // NastaviStolpce attaches the new one.
    model_->set_dataset(nullptr);
    dat_.reset();
    if (!qSource || !qSource->active()) {
        error_ = QStringLiteral("Podatki za izbiro niso na voljo");
        return false;
    }
    const int key = qSource->field_index(Polje);
    if (Polje.isEmpty() || key < 0) {
        error_ = "V podatkih ni polja " + Polje;
        return false;
    }
    auto d = std::make_unique<memdata::MemDataset>(QStringLiteral("dat"));
    std::vector<db::FieldDef> fields;
    db::FieldDef izbran;
    izbran.name = kIzbran;
    izbran.type = db::FieldType::Integer;
    // IZBRAN is the first field, so each row built below must start with its value, followed by
    // the source's values in their own order.
    fields.push_back(izbran);
    for (const db::FieldDef& f : qSource->field_defs()) {
        db::FieldDef copy;
        copy.name = f.name;
        copy.type = f.type;
        copy.size = f.size;
        copy.scale = f.scale;
        fields.push_back(copy);
    }
    if (!d->set_field_defs(fields) || !d->open()) {
        error_ = d->last_error();
        return false;
    }
    const int count = qSource->record_count();
    std::vector<db::Row> rows;
    rows.reserve(static_cast<std::size_t>(count));
    QStringList keys;
    keys.reserve(count);
    QSet<QString> seen;
    const db::FieldDef& key_def = qSource->field_def(key);
    for (const db::Row& r : qSource->rows()) {
        // The key is the trimmed display text. GetSifraZapisa forms it the same way, so both give
        // the same text for a record.
        const QString k = field_display_text(key_def, r[static_cast<std::size_t>(key)]).trimmed();
        // The first row of a repeated key is kept and the later ones are dropped. Marks are found
        // by key, so two rows with one key could not be told apart.
        if (seen.contains(k)) continue;  // one record per key
        seen.insert(k);
        keys << k;
        db::Row row;
        row.reserve(r.size() + 1);
        // Records start unmarked; NastaviIzbiro sets the marks from the text later.
        row.push_back(0);
        row.insert(row.end(), r.begin(), r.end());
        rows.push_back(std::move(row));
    }
    marks_.set_keys(keys, db::is_integer_type(key_def.type));
    // dat in the key order of the marks.
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<int> mark_of_row(rows.size());
    // For each loaded row, the place of its key in marks_. With keys B, A and the marks in the
    // order A, B this gives 1, 0, and the sort then takes row 1 before row 0.
    for (std::size_t i = 0; i < rows.size(); ++i) mark_of_row[i] = marks_.index_of(keys[static_cast<int>(i)]);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return mark_of_row[a] < mark_of_row[b]; });
    std::vector<db::Row> sorted;
    sorted.reserve(rows.size());
    for (int i : order) sorted.push_back(std::move(rows[static_cast<std::size_t>(i)]));
    // The rows are moved into a dataset that is still local, so a failure here leaves dat_ empty
    // and not half filled.
    if (!d->append_rows(std::move(sorted))) {
        error_ = d->last_error();
        return false;
    }
    dat_ = std::move(d);
    // Despite its name the array is indexed by record and gives the index of its mark. The rows
    // were just put in mark order, so it starts as 0, 1, 2 and so on.
    record_of_mark_.resize(static_cast<std::size_t>(dat_->record_count()));
    std::iota(record_of_mark_.begin(), record_of_mark_.end(), 0);
    dat_->first();
    return true;
}

// The key text of a record, or an empty text when there is no data or the number is out of range.
// Polje must still name the field the data was loaded with, as its index is not checked again.
QString TfIzbiraVecZapisov::GetSifraZapisa(int record) const {
    if (!dat_ || record < 0 || record >= dat_->fetched_count()) return {};
    const int key = dat_->field_index(Polje);
    return field_display_text(dat_->field_def(key), dat_->rows()[static_cast<std::size_t>(record)][static_cast<std::size_t>(key)])
        .trimmed();
}

// Builds the columns as check box, key field, then the remaining fields in dataset order, and
// attaches the model to dat_. Without data it only detaches the model.
void TfIzbiraVecZapisov::NastaviStolpce() {
    if (!dat_) {
        model_->set_dataset(nullptr);
        return;
    }
    std::vector<TableColumn> columns;
    TableColumn check = TableColumn::check(kIzbran, kIzbran);
    check.checked_value = 1;
    check.unchecked_value = 0;
    columns.push_back(check);
    // The key goes first whatever its place in the query, because column 1 is the one
    // keep_fixed_columns holds in place and FormShow focuses.
    QStringList order{Polje};
    for (const db::FieldDef& f : dat_->field_defs())
        if (f.name.compare(kIzbran, Qt::CaseInsensitive) != 0 && f.name.compare(Polje, Qt::CaseInsensitive) != 0)
            order << f.name;
    for (const QString& name : order) {
        const bool boolean = BooleanPolja.contains(name, Qt::CaseInsensitive);
        TableColumn c = boolean ? TableColumn::check(name) : TableColumn::value(name);
        if (boolean) {
            c.checked_value = 1;
            c.unchecked_value = 0;
        }
        const int f = dat_->field_index(name);
        if (f >= 0 && db::is_float_type(dat_->field_def(f).type)) c.decimals = 2;
        c.hidden = is_secret_column(name);  // hidden, so that the captions keep their places
        columns.push_back(c);
    }
    // Captions pair with columns by position, shifted by one for the check column. With {"Koda",
    // "", "Ime"} column 1 is headed Koda, column 2 keeps its own caption and column 3 is headed
    // Ime; surplus captions are ignored.
    for (int i = 0; i < Captions.size() && i + 1 < static_cast<int>(columns.size()); ++i)
        if (!Captions[i].trimmed().isEmpty()) columns[static_cast<std::size_t>(i + 1)].caption = Captions[i];
    model_->set_dataset(dat_.get());
    model_->set_columns(columns);
    fSifraColumnIndex = fSifra2ColumnIndex = fIzbiraColumnIndex = -1;
    // The filter row: one box per column.
    QWidget* panel = ResizePanel1->findChild<QWidget*>(QStringLiteral("filter_row"));
    // The old boxes belong to the previous columns and are deleted outright, so that none stays
    // visible on the panel after a reload.
    for (QLineEdit* e : filter_row) delete e;
    filter_row.clear();
    for (int c = 0; c < model_->columnCount(); ++c) {
        auto* e = new QLineEdit(panel);
        e->setObjectName(QStringLiteral("filter_%1").arg(c));
        e->setStyleSheet(QStringLiteral("QLineEdit { font-weight: bold; background: rgb(128,255,128); }"));
        // start() on a running timer begins the 800 ms anew, so the grid is filtered once typing
        // pauses.
        connect(e, &QLineEdit::textChanged, this, [this] { FilterTimer->start(); });
        filter_row.push_back(e);
    }
    // The new boxes are empty, so filters left from the former columns must go too, or rows would
    // stay hidden without a visible cause.
    proxy_->set_column_filters({});
    place_filter_row();
    // Searching by NAZIV needs that column on show. FormKeyDown tests the same button's visibility
    // before it accepts F1.
    btnF1->setVisible(GetColumnIndex(QStringLiteral("NAZIV")) >= 0);
}

// The column of a field, compared without regard to case, or -1 when the field is empty, missing
// or hidden in the grid. The searches use -1 to fall back to another kind of search.
int TfIzbiraVecZapisov::GetColumnIndex(const QString& field) const {
    if (field.isEmpty() || !dat_) return -1;
    for (int c = 0; c < model_->columnCount(); ++c) {
        const int f = model_->field_of_column(c);
        if (f >= 0 && !gDat->isColumnHidden(c) && dat_->field_def(f).name.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

// Copies the marks from marks_ into the IZBRAN column and makes the model show them. The marks are
// the source; IZBRAN is not read back into them.
void TfIzbiraVecZapisov::OsveziOznake() {
    if (!dat_) return;
    const int izbran = dat_->field_index(kIzbran);
    // Rewriting every row costs as much as loading them: only when a mark moved.
    bool changed = false;
    for (std::size_t r = 0; r < dat_->rows().size() && !changed; ++r)
        changed = (dat_->rows()[r][static_cast<std::size_t>(izbran)].toInt() != 0) != marks_.marked(record_of_mark_[r]);
    if (!changed) {
        // The model is reloaded even when no mark differs, because a sort may have moved the rows.
        model_->reload();
        return;
    }
    std::vector<std::optional<db::Row>> rows;
    rows.reserve(dat_->rows().size());
    for (std::size_t r = 0; r < dat_->rows().size(); ++r) {
        db::Row row = dat_->rows()[r];
        row[static_cast<std::size_t>(izbran)] = marks_.marked(record_of_mark_[r]) ? 1 : 0;
        rows.emplace_back(std::move(row));
    }
    // The current record is remembered by number and set again after the rows have been replaced.
    const int at = dat_->position();
    dat_->apply_changes(std::move(rows), {});
    if (at >= 0) dat_->move_to(at);
    model_->reload();
}

// Replaces the marks by those the text names, and remembers the first marked record for FormShow
// to focus. With no records it stops after clearing, before the text and the count are recomputed.
void TfIzbiraVecZapisov::NastaviIzbiro(const QString& text, bool remove_blanks) {
    marks_.clear_marks();
    fIzbranRecordIndex = -1;
    if (!dat_ || dat_->fetched_count() == 0) return;
    marks_.read(text, remove_blanks);
    // Walks the records in their present order and not the marks, so the index found is the
    // topmost marked row of the dataset.
    for (std::size_t r = 0; r < record_of_mark_.size(); ++r)
        if (marks_.marked(record_of_mark_[r]) && !GetSifraZapisa(static_cast<int>(r)).isEmpty()) {
            fIzbranRecordIndex = static_cast<int>(r);
            break;
        }
    OsveziOznake();
    preracunaj();
}

// Recomputes the count, fIzbira and the two displays from marks_. Methods that change marks must
// end with it, since the caller of the window reads fIzbira as the result.
void TfIzbiraVecZapisov::preracunaj() {
    stevilo_izbranih = marks_.marked_count();
    fIzbira = dat_ && dat_->fetched_count() > 0
                  ? marks_.text(db_nastej_vse->isChecked(), ImeTabele.compare(QLatin1String("KONTO"), Qt::CaseInsensitive) == 0)
                  : QString();
    // The box shows a form of the text made for display, while fIzbira keeps the whole; a double
    // click in the box shows the whole one.
    m_koda->setPlainText(shown_selection_text(fIzbira));
    footer->setText(QLocale(QLocale::Slovenian).toString(stevilo_izbranih));
}

// Reloads the data from the window's own query and marks the records Koda names. The directions in
// fSortMap are forgotten because the fresh data comes in key order.
void TfIzbiraVecZapisov::OsveziData(const QString& Koda) {
    model_->set_dataset(nullptr);
    fSortMap.clear();
    if (qSource) {
        try {
            if (!refresh_keep_position(*qSource)) error_ = qSource->last_error();
        } catch (const db::DbException& e) {
            error_ = e.message();
        }
    }
    NaloziData(nullptr);
    NastaviStolpce();
    NastaviIzbiro(Koda, true);
    // With nothing to mark, the text goes into the search box, where the user can still see it.
    if (!dat_ || dat_->fetched_count() == 0) teIskalniNiz->setText(Koda);
}

// ---------------------------------------------------------------------------------
// Marking

std::vector<int> TfIzbiraVecZapisov::shown_records() const {
    std::vector<int> out;
    if (!dat_) return out;
    if (!proxy_->filtering()) {
        out.resize(static_cast<std::size_t>(dat_->fetched_count()));
        std::iota(out.begin(), out.end(), 0);
        return out;
    }
    out.reserve(static_cast<std::size_t>(proxy_->rowCount()));
    for (int r = 0; r < proxy_->rowCount(); ++r) out.push_back(proxy_->mapToSource(proxy_->index(r, 0)).row());
    return out;
}

std::vector<int> TfIzbiraVecZapisov::selected_records() const {
    std::vector<int> out;
    for (const QModelIndex& i : gDat->selectionModel()->selectedRows()) out.push_back(proxy_->mapToSource(i).row());
    // The selection model gives rows in no promised order, so they are sorted into record order.
    std::sort(out.begin(), out.end());
    return out;
}

// Mode 0 clears the marks, 1 sets them and 2 flips each one. It changes only marks_; the caller
// has to refresh the grid and the text, as run_marking does.
void TfIzbiraVecZapisov::set_marks(const std::vector<int>& records, int mode) {
    for (int r : records) {
        const int m = record_of_mark_[static_cast<std::size_t>(r)];
        marks_.set_marked(m, mode == 2 ? !marks_.marked(m) : mode == 1);
    }
}

void TfIzbiraVecZapisov::run_marking(const std::vector<int>& records, int mode, const QString& progress_text) {
    std::unique_ptr<TSplash> splash = progress_for(static_cast<int>(records.size()), progress_text);
    set_marks(records, mode);
    // The selected rows have been dealt with. Left selected, they would also limit the next
    // mark-all, clear or invert to themselves.
    gDat->clearSelection();
    OsveziOznake();
    preracunaj();
    if (splash) splash->Done();
}

// Flips one record and writes only its own row, so a single click does not cost the full rewrite
// of OsveziOznake. Numbers out of range are ignored, including the -1 of an invalid index.
void TfIzbiraVecZapisov::flip_record(int record) {
    if (!dat_ || record < 0 || record >= dat_->fetched_count()) return;
    const int m = record_of_mark_[static_cast<std::size_t>(record)];
    marks_.set_marked(m, !marks_.marked(m));
    dat_->move_to(record);
    if (dat_->edit()) {
        dat_->set_value(kIzbran, marks_.marked(m) ? 1 : 0);
        dat_->post();
    }
    preracunaj();
}

// With two or more rows selected it marks or clears them together; with fewer it flips the current
// row, which need not be selected.
void TfIzbiraVecZapisov::Izberi() {
    if (!dat_) return;
    const std::vector<int> selected = selected_records();
    if (selected.size() < 2) {
        const QModelIndex at = proxy_->mapToSource(gDat->currentIndex());
        if (at.isValid()) flip_record(at.row());
        gDat->clearSelection();
        return;
    }
    int on = 0;
    for (int r : selected) on += marks_.marked(record_of_mark_[static_cast<std::size_t>(r)]) ? 1 : 0;
    // The group is cleared only if it is wholly marked. With 2 of 3 rows marked the first press
    // marks the third, and the next press clears the three.
    const int mode = on == static_cast<int>(selected.size()) ? 0 : 1;
    run_marking(selected, mode,
                QString::fromUtf8("... izbiram %1 zapisov ....").arg(selected.size()));
}

// Marks the selected rows if there are at least two, otherwise the rows the filter leaves. Marks
// on hidden rows stay as they are, so selections made under several filters add up.
void TfIzbiraVecZapisov::IzberiVse() {
    if (!dat_) return;
    std::vector<int> selected = selected_records();
    const bool rows = selected.size() >= 2;
    const std::vector<int> records = rows ? selected : shown_records();
    const int count = rows ? static_cast<int>(selected.size()) : dat_->fetched_count();
    run_marking(records, 1, QString::fromUtf8("... izbiram %1 zapisov ....").arg(count));
}

// Unlike marking, clearing does not follow the filter: a mark left on a hidden row would still
// appear in the selection text. Two or more selected rows restrict it to themselves.
void TfIzbiraVecZapisov::PocistiIzbiro() {
    if (!dat_) return;
    std::vector<int> selected = selected_records();
    if (selected.size() < 2) {
        selected.resize(static_cast<std::size_t>(dat_->fetched_count()));
        std::iota(selected.begin(), selected.end(), 0);  // also the rows the filter hides
    }
    run_marking(selected, 0, QString::fromUtf8("... čistim izbiro %1 zapisov ....").arg(selected.size()));
}

void TfIzbiraVecZapisov::ObrniIzbiro() {
    if (!dat_) return;
    std::vector<int> selected = selected_records();
    const bool rows = selected.size() >= 2;
    const std::vector<int> records = rows ? selected : shown_records();
    const int count = rows ? static_cast<int>(selected.size()) : dat_->fetched_count();
    // Mode 2 flips each record by itself, so a mixed group stays mixed: marked, unmarked, marked
    // becomes unmarked, marked, unmarked.
    run_marking(records, 2, QString::fromUtf8("... pregledujem %1 zapisov ....").arg(count));
}

// ---------------------------------------------------------------------------------
// Sorting and searching

void TfIzbiraVecZapisov::sort_by_key() {
    if (!dat_) return;
    // Already in key order (as loaded): nothing to rewrite.
    if (std::is_sorted(record_of_mark_.begin(), record_of_mark_.end())) return;
    // Back into the marks' key order: the one order reading and writing a text use.
    std::vector<int> order(record_of_mark_.size());
    std::iota(order.begin(), order.end(), 0);
    // With record_of_mark_ 2, 0, 1 the order becomes 1, 2, 0: record 1 carries mark 0 and so comes
    // first. The new map is then 0, 1, 2.
    std::sort(order.begin(), order.end(), [this](int a, int b) {
        return record_of_mark_[static_cast<std::size_t>(a)] < record_of_mark_[static_cast<std::size_t>(b)];
    });
    std::vector<std::optional<db::Row>> rows;
    rows.reserve(order.size());
    std::vector<int> new_map(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        rows.emplace_back(dat_->rows()[static_cast<std::size_t>(order[i])]);
        new_map[i] = record_of_mark_[static_cast<std::size_t>(order[i])];
    }
    dat_->apply_changes(std::move(rows), {});
    // The map is replaced together with the rows. If only one of them changed, marks would show on
    // other records.
    record_of_mark_ = std::move(new_map);
}

// Sorts the records by a field, ascending at first and in the other direction on each further call
// for that field. Fields without a visible column are ignored.
void TfIzbiraVecZapisov::Sortiraj(const QString& field) {
    const int column = GetColumnIndex(field);
    if (column < 0 || !dat_) return;
    gDat->setFocus();
    const Qt::SortOrder dir = fSortMap.contains(field) && fSortMap.value(field) == Qt::AscendingOrder
                                  ? Qt::DescendingOrder
                                  : Qt::AscendingOrder;
    // The direction is remembered per field, so sorting by another field in between does not reset
    // it. The search methods remove their entry first to get an ascending sort.
    fSortMap[field] = dir;
    std::unique_ptr<TSplash> splash;
    if (!NoSplash) {
        splash = std::make_unique<TSplash>();
        splash->Init(QStringLiteral("Obdelava podatkov"));
        splash->SetText(QStringLiteral("Sortiram"));
    }
    if (field.compare(Polje, Qt::CaseInsensitive) == 0) {
        sort_by_key();
        // Descending key order is the ascending one reversed. Rows and map are reversed alike, so
        // each record keeps its mark.
        if (dir == Qt::DescendingOrder) {
            std::vector<std::optional<db::Row>> rows(dat_->rows().rbegin(), dat_->rows().rend());
            dat_->apply_changes(std::move(rows), {});
            std::reverse(record_of_mark_.begin(), record_of_mark_.end());
        }
    } else {
        // Sort the rows with their marks' indexes kept beside them.
        const int izbran = dat_->field_index(kIzbran);
        std::vector<std::optional<db::Row>> tagged;
        for (std::size_t r = 0; r < dat_->rows().size(); ++r) {
            db::Row row = dat_->rows()[r];
            // IZBRAN serves as the carrier here: it holds the mark's index during the sort, so
            // each row takes it along. If the sort puts the rows with marks 2, 0, 1 in that order,
            // reading the column back gives the new map.
            row[static_cast<std::size_t>(izbran)] = record_of_mark_[r];
            tagged.emplace_back(std::move(row));
        }
        dat_->apply_changes(std::move(tagged), {});
        dat_->sort_on(field, dir == Qt::DescendingOrder);
        for (std::size_t r = 0; r < dat_->rows().size(); ++r)
            record_of_mark_[r] = dat_->rows()[r][static_cast<std::size_t>(izbran)].toInt();
    }
    OsveziOznake();
    preracunaj();
    if (splash) splash->Done();
    // After a sort the cursor goes to the column's filter box, ready for typing. The check column
    // is left out because its box is hidden.
    if (column > 0 && column < static_cast<int>(filter_row.size())) filter_row[static_cast<std::size_t>(column)]->setFocus();
}

// Sorts by NAZIV, or goes over to the key when that column is not on show.
void TfIzbiraVecZapisov::IskanjePoNazivu() {
    if (GetColumnIndex(QStringLiteral("NAZIV")) < 0) {
        IskanjePoSifri();
        return;
    }
    lblIskanje->setText(QStringLiteral("Iskanje po naziv"));
    btnF1->setChecked(true);
    fSortMap.remove(QStringLiteral("NAZIV"));
    Sortiraj(QStringLiteral("NAZIV"));
}

void TfIzbiraVecZapisov::IskanjePoSifri() {
    if (GetColumnIndex(Polje) < 0) {
        IskanjeKjerkoli();
        return;
    }
    lblIskanje->setText("Iskanje po " + Polje);
    btnF3->setChecked(true);
    // Forgetting the last direction makes this call sort ascending and not toggle. Potrdi and
    // FormShow rely on that to get key order.
    fSortMap.remove(Polje);
    Sortiraj(Polje);
}

// Changes only the label, the button and the focus and leaves the order alone. The find text is
// looked for in each column whichever of the three buttons is down.
void TfIzbiraVecZapisov::IskanjeKjerkoli() {
    lblIskanje->setText(QStringLiteral("Iskanje po kjerkoli"));
    btnF8->setChecked(true);
    teIskalniNiz->setFocus();
}

// Applies the find text now and stops the timer, so the same text is not applied a second time.
// Only the timer's own call asks for the return to key order.
void TfIzbiraVecZapisov::apply_search_text(bool sort) {
    SearchTimer->stop();
    proxy_->set_find_text(teIskalniNiz->text());
    if (sort && dat_) {
        sort_by_key();
        // Records that the grid is now in ascending key order, so the next click on the key's
        // header turns it to descending.
        fSortMap[Polje] = Qt::AscendingOrder;
        OsveziOznake();
    }
}

// ---------------------------------------------------------------------------------
// Confirming, showing, keys

bool TfIzbiraVecZapisov::Potrdi() {
    if (!db_nastej_vse->isChecked()) {
        fSortMap.clear();
        IskanjePoSifri();
    }
    preracunaj();
    // The separators named in the message also divide keys in the text, so a marked key containing
    // one would be read back as something else.
    const QStringList bad = marks_.unnameable_marked();
    if (!bad.isEmpty()) {
        show_error(QString::fromUtf8("Šifre \"") + bad.first() +
                   QString::fromUtf8("\" ni mogoče zapisati v izbiro: znaki \"+\", \"-\", \",\" in \"..\" ločijo "
                                     "šifre. Odznačite jo."));
        return false;
    }
    // Must be set before close, because FormClose turns it into izhod = 0, the value
    // choose_many_from_query takes as confirmed.
    preverjam = true;
    close();
    return true;
}

void TfIzbiraVecZapisov::Prekini() {
    preverjam = false;
    close();
}

void TfIzbiraVecZapisov::ShowModal() {
    // The result starts as cancelled, so closing the window in any way other than Potrdi counts as
    // no choice.
    izhod = 1;
    preverjam = false;
    show_modal_and_wait(*this);
}

void TfIzbiraVecZapisov::FormShow() {
    Tvf_n_prazna_cel::FormShow();
    if (pnlButtons) pnlButtons->setVisible(false);
    izhod = 1;
    preverjam = false;
    resize(read_size(QStringLiteral("Sirina"), width()).toInt(), read_size(QStringLiteral("Visina"), height()).toInt());
    const bool empty = !dat_ || dat_->fetched_count() == 0;
    // With no records and a text in the search box, which the callers put there from the old
    // selection, the search starts on that text. Otherwise the grid opens sorted by key.
    if (empty && !teIskalniNiz->text().isEmpty()) {
        IskanjeKjerkoli();
        apply_search_text(false);
    } else {
        IskanjePoSifri();
    }
    keep_fixed_columns();
    if (BestFit) gDat->resizeColumnsToContents();
    int focus = fIzbranRecordIndex;
    // A marked record has priority; FocusLast matters only when none is marked.
    if (focus < 0 && FocusLast && dat_ && dat_->fetched_count() > 0) focus = dat_->fetched_count() - 1;
    if (focus >= 0 && dat_) {
        // The record may have moved with the key sort: look it up by its mark.
        const QModelIndex at = proxy_->mapFromSource(model_->index(focus, 1));
        // NoUpdate moves the current cell without selecting its row, so the first Space or Enter
        // flips just that record.
        gDat->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
        gDat->scrollTo(at);
    }
    // The sort above may have put the focus in a filter box; the window is to open with the
    // keyboard in the grid.
    gDat->setFocus();
}

void TfIzbiraVecZapisov::FormClose() {
    Tvf_n_prazna_cel::FormClose();
    if (preverjam) izhod = 0;
    // The size is stored after a cancel as well as after a confirmation, and FormShow reads it the
    // next time.
    write_size(QStringLiteral("Sirina"), width());
    write_size(QStringLiteral("Visina"), height());
}

bool TfIzbiraVecZapisov::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_koda->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Puts the whole selection text in place of the displayed form. The next preracunaj
        // replaces it again.
        m_koda->setPlainText(fIzbira);
        QApplication::restoreOverrideCursor();
        // Returning true ends the event here, so the editor does not also select the word under
        // the mouse.
        return true;
    }
    return Tvf_n_prazna_cel::eventFilter(watched, event);
}

// Function keys count only without Shift, Ctrl and Alt, whereas Escape and Enter work with them
// too. A key dealt with is set to 0 in the caller's variable; the rest goes to the base class.
void TfIzbiraVecZapisov::FormKeyDown(quint16& key, Qt::KeyboardModifiers shift) {
    const bool plain = (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::NoModifier;
    // Space marks in the grid like Enter; the search and filter boxes keep their blanks.
    if (key == vk::Space && QApplication::focusWidget() == gDat) key = vk::Return;
    if (plain) {
        switch (key) {
        case vk::F1: key = 0; if (btnF1->isVisible()) IskanjePoNazivu(); return;
        case vk::F3: key = 0; IskanjePoSifri(); return;
        case vk::F4: key = 0; IzberiVse(); return;
        case vk::F5: key = 0; PocistiIzbiro(); return;
        case vk::F6: key = 0; ObrniIzbiro(); return;
        case vk::F8: key = 0; IskanjeKjerkoli(); return;
        case vk::F9: key = 0; Potrdi(); return;
        default: break;
        }
    }
    if (key == vk::Escape) {
        key = 0;
        Prekini();
        return;
    }
    if (key == vk::Return) {
        QWidget* focus = QApplication::focusWidget();
        if (focus == teIskalniNiz) {
            key = 0;
            // Applies the text without waiting for the timer, then moves to the grid, so that a
            // second Enter already marks a record.
            apply_search_text(false);
            gDat->setFocus();
            return;
        }
        if (focus == gDat) {
            key = 0;
            Izberi();
            return;
        }
    }
    Tvf_n_prazna_cel::FormKeyDown(key, shift);
}

// ---------------------------------------------------------------------------------

QString unique_form_name(const QString& name, const QString& table) {
    auto taken = [](const QString& n) {
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == n) return true;
        return false;
    };
    const QString plain = name + "_" + table;
    if (!taken(plain)) return plain;
    for (int i = 1;; ++i) {
        const QString n = name + "_" + QString::number(i) + "_" + table;
        if (!taken(n)) return n;
    }
}

void split_text_to_list(const QString& text, QStringList& list, QChar separator, bool allow_duplicates,
                        bool clear_first) {
    split_to_list_upper(list, text, allow_duplicates, clear_first, separator);
}

QString join_list_to_text(const QStringList& list, QChar separator, bool quote) {
    return join_list(list, separator, quote);
}

namespace {

// The first word after FROM, at most 30 characters long, so "SELECT * FROM KONTO WHERE A=1" gives
// KONTO. A statement with a JOIN, or whose FROM has no blank on both sides, gives an empty name.
QString table_of_statement(const QString& sql) {
    const QString upper = sql.toUpper();
    const qsizetype from = upper.indexOf(QLatin1String(" FROM "));
    if (from < 0 || upper.contains(QLatin1String("JOIN "))) return {};
    // The position was found in the upper-case copy but the name is cut from the original, so it
    // keeps its case. Six is the length of FROM with its two blanks.
    const QString after = sql.mid(from + 6, 30).trimmed();
    return after.section(u' ', 0, 0);
}

QStringList split_boolean_fields(const QString& text) {
    QStringList out;
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[,;]")))) {
        const QString p = part.trimmed();
        // An empty part ends the list and is not skipped: "a; b,,c" gives A and B only.
        if (p.isEmpty()) break;
        out << p.toUpper();
    }
    return out;
}

// Opens a statement without showing messages; the reason for a failure goes to error, for the
// caller to pass on. An empty connection name means the default connection.
bool open_source(const QString& sql, const QString& connection, std::unique_ptr<db::Query>& q, QString& error) {
    OdpriQOptions o;
    o.connection_name = connection.isEmpty() ? default_connection_name() : connection;
    o.show_errors = false;
    o.select_only = true;
    try {
        if (!odpri_q(sql, q, o)) {
            // The query object may be missing after a failure, or may hold no text, so a general
            // message stands in.
            error = q && !q->last_error().isEmpty() ? q->last_error() : QStringLiteral("Napaka pri branju podatkov");
            return false;
        }
        // Called for its effect inside the try: if counting the records throws, that becomes an
        // error text here and does not surface later in the window.
        q->record_count();
    } catch (const db::DbException& e) {
        error = e.message();
        return false;
    }
    return true;
}

}  // namespace

// Runs the whole choice in one call. The text in izbira sets the initial marks and is overwritten
// only if the user confirms; after a cancel or an error it stays as it was.
ChooseManyResult choose_many_from_query(QString& izbira, const ChooseManyOptions& o) {
    ChooseManyResult result;
    if (o.Polje.isEmpty() || o.Sql.isEmpty()) return result;
    TSplash spl;
    spl.Init(QStringLiteral("Podatki za izbiro"));
    std::unique_ptr<db::Query> q;
    if (!open_source(o.Sql, o.ImeBaze, q, result.error)) {
        spl.Done();
        return result;
    }
    // The key field is checked before the window is built, so a wrong name costs no loading and
    // comes back as an error text.
    if (q->field_index(o.Polje) < 0) {
        spl.Done();
        result.error = "V podatkih ni polja " + o.Polje;
        return result;
    }
    TfIzbiraVecZapisov picker;
    picker.ImeTabele = table_of_statement(o.Sql);
    if (!picker.ImeTabele.isEmpty()) picker.setObjectName(unique_form_name(picker.objectName(), picker.ImeTabele));
    picker.Polje = o.Polje;
    picker.PreverjamOperatorje = o.PreverjamOperatorje;
    picker.SumPolje = o.SumPolje;
    picker.SumCaption = o.SumCaption;
    picker.Moznosti = o.Moznosti;
    picker.BestFit = o.BestFit;
    picker.FocusLast = o.FocusLast;
    if (!o.Caption.trimmed().isEmpty()) picker.setWindowTitle(o.Caption);
    picker.BooleanPolja = split_boolean_fields(o.BooleanPolja);
    spl.SetText(QStringLiteral("... nalagam podatke ..."));
    if (!picker.NaloziData(std::move(q))) {
        spl.Done();
        result.error = picker.error();
        return result;
    }
    spl.SetText(QStringLiteral("... prikazujem podatke ..."));
    picker.NastaviStolpce();
    spl.SetText(QStringLiteral("... izbiram podatke ..."));
    picker.NastaviIzbiro(izbira, o.OdstraniPresledke);
    spl.SetText(QStringLiteral("... prikazujem okno ..."));
    if (o.NastejVse) {
        // Checking the box fires its toggled signal, which rewrites the text as a full list. It is
        // then disabled so the user cannot go back to ranges.
        picker.db_nastej_vse->setChecked(true);
        picker.db_nastej_vse->setEnabled(false);
    }
    // The splash has to be gone before the modal window opens, since ShowModal returns only when
    // the user has finished.
    spl.Done();
    if (!picker.dat() || picker.dat()->fetched_count() == 0) picker.teIskalniNiz->setText(izbira);
    picker.ShowModal();
    if (picker.izhod == 0) {
        result.result = 1;
        izbira = picker.fIzbira;
    }
    return result;
}

// Prepares a picker for a registered code list and hands it over without showing it. An unknown
// list only gives a message and leaves picker and error untouched; later failures still hand over
// a window, with the reason in error.
void open_multi_select_for_code_list(const MultiSelectForCodeListOptions& o,
                                     std::unique_ptr<TfIzbiraVecZapisov>& picker, QString* error) {
    const QString name = o.ImeSifranta.toUpper().trimmed();
    const Trec_sifrant* d = find_code_list(name);
    if (!d) {
        show_error("Nepoznan sifrant \"" + o.ImeSifranta + "\"!");
        return;
    }
    QString fields = o.Polja.isEmpty() ? QStringLiteral("*") : o.Polja.join(QStringLiteral(", "));
    QStringList captions = o.Captions, booleans = o.BoolPolja;
    // The list's own fields bring their captions and boolean fields along, because captions pair
    // with columns by position and would not fit another field list.
    if (o.Polja.isEmpty() && !d->IVParams.Fields.isEmpty()) {
        fields = d->IVParams.Fields.join(QStringLiteral(", "));
        captions = d->IVParams.Captions;
        booleans = d->IVParams.BoolPolja;
    }
    // The users' SQL conditions among the filters are checked on the table first.
    QString refused;
    const QString filter = checked_filter_condition(*d, true, o.ImeSifranta.trimmed(), o.ImeBaze, &refused);
    // A refused filter is reported, but the window is still prepared with the condition that was
    // returned.
    if (!refused.isEmpty()) show_error(unusable_filter_message(refused));
    const QString extra = o.DodatniPogoj.trimmed();
    // Parentheses keep an OR inside either part from mixing with the AND: A=1 OR B=2 joined with
    // C=3 becomes (A=1 OR B=2) AND (C=3).
    QString condition = !filter.isEmpty() && !extra.isEmpty() ? "(" + filter + ") AND (" + extra + ") "
                        : !filter.isEmpty()                   ? filter
                                                              : extra;
    const QString sql = "SELECT " + fields + " FROM " + o.ImeSifranta.trimmed() +
                        (condition.isEmpty() ? QString() : " WHERE " + condition);
    auto p = std::make_unique<TfIzbiraVecZapisov>();
    if (!o.ImeKomponente.isEmpty()) p->setObjectName(o.ImeKomponente);
    p->ImeTabele = o.ImeSifranta;
    p->setObjectName(unique_form_name(p->objectName(), p->ImeTabele));
    p->Polje = o.Polje.isEmpty() ? d->ime_sifra : o.Polje;
    QString failure;
    std::unique_ptr<db::Query> q;
    // The statement is opened only if the name passes this check, because the name is put into it
    // as plain text.
    if (!is_sql_table_name(o.ImeSifranta.trimmed())) {
        failure = "Nepoznan sifrant \"" + o.ImeSifranta + "\"!";
    } else if (open_source(sql, o.ImeBaze, q, failure) && q->field_index(p->Polje) < 0) {
        failure = "V podatkih ni polja " + p->Polje;
    } else if (failure.isEmpty()) {
        p->PreverjamOperatorje = o.PreverjamOperatorje;
        p->SumPolje = o.SumPolje;
        p->SumCaption = o.SumCaption;
        p->Moznosti = o.Moznosti;
        if (!o.Caption.trimmed().isEmpty()) p->setWindowTitle(o.Caption);
        p->Captions = captions;
        for (const QString& b : booleans) p->BooleanPolja << b.toUpper();
        p->NoSplash = true;
        // After a failed load the next two calls still work: without dat_ they detach the model
        // and clear the marks.
        if (!p->NaloziData(std::move(q))) failure = p->error();
        p->NastaviStolpce();
        p->NastaviIzbiro(o.Koda, true);
        if (o.NastejVse) {
            p->db_nastej_vse->setChecked(true);
            p->db_nastej_vse->setEnabled(false);
        }
        if (!p->dat() || p->dat()->fetched_count() == 0) p->teIskalniNiz->setText(o.Koda);
    }
    if (error) *error = failure;
    // Ownership passes to the caller, and a picker it already held is destroyed by the assignment.
    picker = std::move(p);
}

}  // namespace zeter
