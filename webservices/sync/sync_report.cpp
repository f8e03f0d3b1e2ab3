/*
 * Shows the changes of a run in two read-only grids, one above the other. The constructor builds
 * two empty in-memory tables, a model over each and a grid over each model. load() then copies the
 * caller's rows in and reloads the models, and FormShow() opens the groups once there are rows to
 * open. open_change_report_form() goes through these steps in that order.
 */
#include "webservices/sync/sync_report.h"

#include "core/memdata/mem_dataset.h"
#include "forms/base/modal_wait.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/interfaces/grid_outputs.h"
#include "webservices/cloud/cloud_hooks.h"
#include "webservices/sync/change_table.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace zeter::cloud {

namespace {

// The order here is the order of the grid columns. A name that change_table_columns() does not
// have is left out without a message.
const char* const kShownFields[] = {"SIFRANT",       "AKCIJA",     "SIFRA",      "POLJE",
                                    "STARA_VREDNOST", "NOVA_VREDNOST", "LOKALNO_DT", "EMERKO_DT"};

// The label is made without a parent; adding it to the layout of ResizePanel1 gives it one.
QLabel* strip_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setContentsMargins(4, 4, 4, 4);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

}  // namespace

Tform_emerko_sinhronizacija_sifrantov_porocilo::Tform_emerko_sinhronizacija_sifrantov_porocilo(QWidget* parent)
    : Tvf_n_prazna_cel(parent) {
    // Set before the grids are made, because make_grid passes objectName() on as the form name in
    // the grid settings.
    setObjectName(QStringLiteral("form_emerko_sinhronizacija_sifrantov_porocilo"));
    setWindowTitle(QStringLiteral("Poročilo o spremembah"));
    setWindowModality(Qt::ApplicationModal);

    // The form keeps tables of its own, so after load() it no longer depends on the caller's.
    mt_ = create_change_table();
    mt_->set_name(QStringLiteral("mt"));
    mt2_ = create_change_table();
    mt2_->set_name(QStringLiteral("mt2"));

    std::vector<TableColumn> columns;
    // The outer loop runs over the shown names, so their order decides and not that of the change
    // table; the label comes from the table's own column description.
    for (const char* name : kShownFields)
        for (const ChangeColumn& c : change_table_columns())
            if (qstrcmp(c.name, name) == 0) columns.push_back(TableColumn::value(QString::fromLatin1(name), c.label));

    // The model is returned through the reference argument and the view as the result. The model
    // reads the table by pointer, so the table must outlive it.
    const auto make_grid = [&](DatasetTableModel*& model, memdata::MemDataset& table, const QString& name) {
        model = new DatasetTableModel(&table, this);
        model->set_read_only(true);
        model->set_columns(columns);
        GridViewSettings settings;
        settings.form_name = objectName();
        settings.grid_name = name;
        settings.group_by = {QStringLiteral("SIFRANT")};
        QAbstractItemView* view = create_grid_view(ResizePanel1, model, settings);
        if (!view) {
            // Without the grid library the rows are still shown, flat.
            auto* tree = new QTreeView(ResizePanel1);
            tree->setRootIsDecorated(false);
            tree->setModel(model);
            tree->setObjectName(name);
            view = tree;
        }
        // Applies to the library's grid and to the plain tree alike, in addition to the read-only
        // model.
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        return view;
    };
    cxGridDBTableView1 = make_grid(ds_mt, *mt_, QStringLiteral("cxGridDBTableView1"));
    cxGridDBTableView2 = make_grid(ds_mt2, *mt2_, QStringLiteral("cxGridDBTableView2"));
    // The upper grid keeps 260 pixels; the lower one is added with stretch 1 and takes up the rest
    // when the window is resized.
    cxGridDBTableView1->setFixedHeight(260);

    l_lokalno = strip_label(QStringLiteral("Spremembe na lokalni bazi:"));
    l_emerko = strip_label(QStringLiteral("Spremembe na eMerko:"));
    b_prekini = new QPushButton(QStringLiteral("ESC Prekini"));
    b_prekini->setObjectName(QStringLiteral("b_prekini"));

    auto* layout = new QVBoxLayout(ResizePanel1);
    layout->addWidget(l_lokalno);
    layout->addWidget(cxGridDBTableView1);
    layout->addWidget(l_emerko);
    layout->addWidget(cxGridDBTableView2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(b_prekini);
    layout->addLayout(buttons);
    resize(1000, 700);

    connect(b_prekini, &QPushButton::clicked, this, &Tform_emerko_sinhronizacija_sifrantov_porocilo::b_prekiniClick);
    // Escape and the button both end in close().
    vc_key->bind(vk::Escape, this, &Tform_emerko_sinhronizacija_sifrantov_porocilo::vc_keyEscape);
}

// Without these deletes the views and models would go only with the base class, as its child
// objects, and by then the members mt_ and mt2_ are already destroyed. Views go first, then the
// models they show, and the tables last.
Tform_emerko_sinhronizacija_sifrantov_porocilo::~Tform_emerko_sinhronizacija_sifrantov_porocilo() {
    // The models go before their tables.
    delete cxGridDBTableView1;
    delete cxGridDBTableView2;
    delete ds_mt;
    delete ds_mt2;
}

void Tform_emerko_sinhronizacija_sifrantov_porocilo::load(memdata::MemDataset& local_changes,
                                                          memdata::MemDataset& cloud_changes, int database) {
    // Built from the fixed text each time, so that a second load() does not add another caption to
    // the title.
    setWindowTitle(QStringLiteral("Poročilo o spremembah") + cloud_database_caption(database));
    memdata::CopyOptions rows_only;
    // Only rows are copied: the columns were fixed by create_change_table(), and the models were
    // set up over them.
    rows_only.structure = false;
    mt_->empty_table();
    mt2_->empty_table();
    mt_->copy_from(local_changes, rows_only);
    mt2_->copy_from(cloud_changes, rows_only);
    // The models are told to reload only after both tables are filled.
    ds_mt->reload();
    ds_mt2->reload();
}

void Tform_emerko_sinhronizacija_sifrantov_porocilo::FormShow() {
    Tvf_n_prazna_cel::FormShow();
    // Done at show time because the rows arrive after the constructor. A view that is not a
    // QTreeView is passed over.
    for (QAbstractItemView* view : {cxGridDBTableView1, cxGridDBTableView2})
        if (auto* tree = qobject_cast<QTreeView*>(view)) tree->expandAll();
    // The panel comes from the base form and may be null; this form has its own button row.
    if (pnlButtons) pnlButtons->hide();
}

void Tform_emerko_sinhronizacija_sifrantov_porocilo::b_prekiniClick() { close(); }

void Tform_emerko_sinhronizacija_sifrantov_porocilo::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    close();
}

void open_change_report_form(memdata::MemDataset& local_changes, memdata::MemDataset& cloud_changes, int database) {
    // The form lives on the stack, so it and its copies of the rows are gone when the function
    // returns.
    Tform_emerko_sinhronizacija_sifrantov_porocilo form;
    form.load(local_changes, cloud_changes, database);
    show_modal_and_wait(form);
}

}  // namespace zeter::cloud
