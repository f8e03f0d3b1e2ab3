/*
 * Shows a table's existing and extra indexes in two read-only grids and lets the user add, delete
 * and confirm extra ones. The editor object holds the real data; the two memory datasets are
 * copies for display, refilled by show_rows after each change. Loading happens when the window is
 * shown and marks the stored rows, so closing without a confirmation must give them back.
 * open_extra_indexes is the entry point and runs the window modally.
 */
#include "schema/extra_indexes/extra_index_window.h"

#include "core/memdata/mem_dataset.h"
#include "core/registration/registration_points.h"
#include "core/sql/open_helpers.h"
#include "core/state/table_definitions.h"
#include "core/ui/messages.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/interfaces/param_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace zeter {

namespace {

// The field order is a contract with show_rows, which fills rows by position, and with the
// captions in the constructor. Although the second field of the own table is called IME_TABELE, it
// receives the index name.
std::unique_ptr<memdata::MemDataset> index_table(bool own) {
    auto m = std::make_unique<memdata::MemDataset>(own ? QStringLiteral("m_index") : QStringLiteral("m_index_dodatni"));
    m->add_field(QStringLiteral("ZS"), db::FieldType::Integer);
    if (own) m->add_field(QStringLiteral("IME_TABELE"), db::FieldType::VarChar, 63);
    for (int i = 1; i <= 7; ++i) m->add_field("POLJE" + QString::number(i), db::FieldType::VarChar, 63);
    m->add_field(QStringLiteral("SORTIRANJE"), db::FieldType::Integer);
    if (own) m->add_field(QStringLiteral("KLJUC"), db::FieldType::Integer);
    else m->add_field(QStringLiteral("OPIS"), db::FieldType::VarChar, 4000);
    m->open();
    return m;
}

// The grid's columns under their captions rather than the field names.
class CaptionedModel : public DatasetTableModel {
public:
    // Captions are matched to the dataset's fields by position, so the list must follow the field
    // order of index_table.
    CaptionedModel(db::Dataset* dataset, QStringList captions, QObject* parent)
        : DatasetTableModel(dataset, parent), captions_(std::move(captions)) {
        set_read_only(true);
    }
    // A check mark column (KLJUC) shows a tick instead of its number.
    void set_check_column(int column) { check_column_ = column; }
    // The check column gives its value as a check state and returns nothing for display, otherwise
    // the 0 or 1 would appear beside the tick. Other roles and columns go to the base model.
    QVariant data(const QModelIndex& index, int role) const override {
        if (index.column() == check_column_) {
            if (role == Qt::CheckStateRole)
                return DatasetTableModel::data(index, Qt::DisplayRole).toInt() != 0 ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::DisplayRole) return {};
        }
        return DatasetTableModel::data(index, role);
    }
    // Columns beyond the caption list keep the base model's heading.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < captions_.size())
            return captions_.at(section);
        return DatasetTableModel::headerData(section, orientation, role);
    }

private:
    QStringList captions_;
    int check_column_ = -1;
};

// The view is created without a parent; the layout it is put into later gives it one, and with
// that an owner.
QTableView* grid(DatasetTableModel* model) {
    auto* view = new QTableView;
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->horizontalHeader()->setStretchLastSection(true);
    // setModel gives the view a new selection model, so this line must come after it.
    model->follow_selection(view->selectionModel());
    return view;
}

}  // namespace

Tvf_dodatni_index::Tvf_dodatni_index(TDatoteke& defs, const QString& connection, const QString& table, QWidget* parent)
    : Tvf_prazna(parent),
      editor_(defs, connection, table),
      m_index_(index_table(true)),
      m_index_dodatni_(index_table(false)) {
    setObjectName(QStringLiteral("vf_dodatni_index"));
    setWindowTitle(QStringLiteral("Dodatni index"));
    QStringList fields;
    for (int i = 1; i <= 7; ++i) fields << "Polje" + QString::number(i);
    auto* own_model = new CaptionedModel(
        m_index_.get(), QStringList{"Zs", "Ime"} + fields + QStringList{"Sortiranje", QStringLiteral("Ključ")}, this);
    // Counted from 0: ZS is 0, the name 1, POLJE1 to POLJE7 are 2 to 8, SORTIRANJE is 9 and KLJUC
    // is 10. A field added before KLJUC in index_table moves this number.
    own_model->set_check_column(10);
    index_model_ = own_model;
    extra_model_ = new CaptionedModel(m_index_dodatni_.get(), QStringList{"Zs"} + fields + QStringList{"Sortiranje", "Opis"},
                                      this);
    g_index = grid(index_model_);
    g_index->setObjectName(QStringLiteral("g_index"));
    g_index_dodatni = grid(extra_model_);
    g_index_dodatni->setObjectName(QStringLiteral("g_index_dodatni"));

    auto* own = new QGroupBox(QStringLiteral(" Obstoječi index "));
    (new QVBoxLayout(own))->addWidget(g_index);
    auto* extra = new QGroupBox(QStringLiteral(" Dodatni index "));
    (new QVBoxLayout(extra))->addWidget(g_index_dodatni);

    b_prekini = new QPushButton(QStringLiteral("ESC Prekini"));
    b_novi = new QPushButton(QStringLiteral("Dodaj index"));
    b_brisi = new QPushButton(QStringLiteral("Briši index"));
    b_potrdi = new QPushButton(QStringLiteral("F9 potrdi"));
    auto* pa_bottom = new QHBoxLayout;
    pa_bottom->addWidget(b_prekini);
    pa_bottom->addStretch();
    pa_bottom->addWidget(b_novi);
    pa_bottom->addWidget(b_brisi);
    pa_bottom->addWidget(b_potrdi);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(own, 1);
    layout->addWidget(extra, 1);
    layout->addLayout(pa_bottom);
    resize(900, 560);

    connect(b_prekini, &QPushButton::clicked, this, &Tvf_dodatni_index::b_prekiniClick);
    connect(b_novi, &QPushButton::clicked, this, &Tvf_dodatni_index::b_noviClick);
    connect(b_brisi, &QPushButton::clicked, this, &Tvf_dodatni_index::b_brisiClick);
    connect(b_potrdi, &QPushButton::clicked, this, &Tvf_dodatni_index::b_potrdiClick);
    // The keys lead to the same handlers as the buttons, so both ways behave alike.
    vc_key->bind(vk::F9, this, &Tvf_dodatni_index::vc_keyF9);
    vc_key->bind(vk::Escape, this, &Tvf_dodatni_index::vc_keyEscape);
}

Tvf_dodatni_index::~Tvf_dodatni_index() = default;

// Being shown again while loaded must not load again: the rows marked by the first load no longer
// have STATUS 1, so the second would miss them and the user's changes would be lost. After a
// failed load loaded_ stays false and the next showing tries again.
void Tvf_dodatni_index::FormShow() {
    Tvf_prazna::FormShow();
    if (loaded_) return;
    loaded_ = editor_.load();
    show_rows();
}

void Tvf_dodatni_index::FormClose() {
    Tvf_prazna::FormClose();
    // Any close without F9 gives the held rows back.
    if (loaded_ && !confirmed_) editor_.cancel();
    loaded_ = false;
}

// Rebuilds both datasets from the editor's lists in the same order, so a row's position in the
// extra grid is also its index in extra(). b_brisiClick depends on this.
void Tvf_dodatni_index::show_rows() {
    std::vector<db::Row> own;
    for (const ExtraIndexRow& r : editor_.own()) {
        db::Row row{r.zs, r.name};
        for (const QString& f : r.fields) row.push_back(f);
        row.push_back(r.sortiranje);
        row.push_back(r.kljuc ? 1 : 0);
        own.push_back(row);
    }
    // Emptied first, because append_rows would otherwise add to the rows of the previous call.
    m_index_->empty_table();
    m_index_->append_rows(std::move(own));
    std::vector<db::Row> extra;
    for (const ExtraIndexRow& r : editor_.extra()) {
        db::Row row{r.zs};
        for (const QString& f : r.fields) row.push_back(f);
        row.push_back(r.sortiranje);
        row.push_back(r.opis);
        extra.push_back(row);
    }
    m_index_dodatni_->empty_table();
    m_index_dodatni_->append_rows(std::move(extra));
    // The datasets are filled behind the models' backs, so each model has to be told to read its
    // rows again.
    index_model_->reload();
    extra_model_->reload();
}

// Collects up to seven columns, a direction and a description, and hands them to the editor.
// Nothing is stored in the database at this point; that waits for b_potrdiClick.
void Tvf_dodatni_index::b_noviClick() {
    std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Vnos indexa"));
    if (!dialog) {
        show_error(point_unavailable("param_dialog"));
        return;
    }
    // Each column picker offers the table's columns after a blank item (no column; the
    // dialog shows no empty item, and the editor trims the choice).
    QString items = QStringLiteral(" ");
    // The items form one string separated by character 8. For columns A and B it holds a blank, A
    // and B.
    for (const QString& column : editor_.columns()) items += QChar(8) + column;
    QString fields[7];
    int sortiranje = 0;
    QStringList opis;
    for (int i = 0; i < 7; ++i)
        dialog->add_combobox_str2("Polje " + QString::number(i + 1), items, fields[i], QStringLiteral(" "));
    dialog->add_radiogroup(QStringLiteral("Sortiranje"), {QStringLiteral("naraščajoče"), QStringLiteral("padajoče")},
                           sortiranje, 0);
    dialog->add_memo(QStringLiteral("Opis"), opis);
    // Captures the array by reference, so each call sees the picks as they are at that moment,
    // both in the check and after the dialog has closed.
    auto chosen = [&] { return QStringList(std::begin(fields), std::end(fields)); };
    // The check runs with the same values that add receives below. Any selection other than 1
    // counts as ascending.
    dialog->set_confirm_check([&] { return editor_.check_new(chosen(), sortiranje == 1 ? 1 : 0); });
    if (dialog->ShowModal() == kModalCancel) return;
    editor_.add(chosen(), sortiranje == 1 ? 1 : 0, opis.join(u'\n'));
    show_rows();
    // The editor appends new rows at the end, so the last row is the one just added.
    m_index_dodatni_->last();
}

// Takes the row out of the editor's list only; the stored row stays until the change is confirmed,
// and cancelling keeps it.
void Tvf_dodatni_index::b_brisiClick() {
    if (editor_.extra().empty() || m_index_dodatni_->is_empty()) return;
    // The position is read before the question is asked, so the row deleted is the one selected
    // when the button was pressed.
    const int row = m_index_dodatni_->position();
    if (!ask_confirmation(QStringLiteral("Ali brišem izbrani index?"))) return;
    editor_.remove(row);
    show_rows();
}

void Tvf_dodatni_index::b_potrdiClick() {
    // A failure (shown) keeps the window and the stored rows as they are.
    if (!editor_.confirm()) return;
    // Has to be set before accept closes the window, since FormClose would otherwise call cancel.
    confirmed_ = true;
    accept();
}

// Restoring the rows is left to FormClose, which covers the other ways of closing as well.
void Tvf_dodatni_index::b_prekiniClick() { reject(); }

void Tvf_dodatni_index::vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    b_potrdiClick();
}

void Tvf_dodatni_index::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    b_prekiniClick();
}

// The presence of DODATNI_INDEKSI is checked first because both loading and confirming need it. A
// missing table ends in a warning and no window.
void open_extra_indexes(const QString& table, const QString& connection, TDatoteke* defs) {
    if (!table_exists(QStringLiteral("DODATNI_INDEKSI"), connection)) {
        show_warning(QStringLiteral("Tabela DODATNI_INDEKSI v tej bazi ne obstaja!"));
        return;
    }
    // Declared before the form so that it is destroyed after it: the editor inside the form keeps
    // a reference to the definitions.
    TDatoteke scratch;
    // Takes the caller's definitions first, then the program's, and an empty set as the last
    // resort. The choice also decides the program name under which extra rows are looked up, and
    // whether confirm finds the table and rebuilds its indexes.
    TDatoteke* list = defs ? defs : table_definitions();
    if (!list) list = &scratch;
    Tvf_dodatni_index form(*list, connection, table);
    form.exec();
}

}  // namespace zeter
