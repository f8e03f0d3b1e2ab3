/*
 * Shows a modal grid of companies with their sizes, lets the user tick rows and pick a target
 * folder, and hands both to run_partial_transfer. partial_transfer_dialog checks the companies
 * database, finds the hidden folder, reads the last target from the ini, fills the dialog's table
 * mt and runs the dialog. The grid reads mt through two layers, a dataset model and a presentation
 * proxy, and ticks travel back the same way. PrenosPodj carries the count of moved companies out
 * of the dialog; when it is above zero the main form's register is loaded again.
 */
#include "backup/transfer/partial_transfer_form.h"

#include "admin/company_register.h"
#include "admin/data_folder.h"
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "core/db/connection.h"
#include "core/paths/database_names.h"
#include "core/paths/ini_values.h"
#include "core/paths/server_names.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/dialogs/folder_dialogs.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace zeter {

namespace {

const QString kPartialTransferSection = QStringLiteral("PRENOS_PODATKOV");
constexpr int kPrenosColumn = 0;
// Columns from here on hold amounts: Podatki, Podmape, Ostalo and Skupaj are 4 to 7 in the order
// of mt. A change of that order must be carried into this constant, kPrenosColumn and the
// captions.
constexpr int kFirstSizeColumn = 4;

// The grid's presentation of mt: Prenos as a check box, the sizes in MB with "----" for
// none, and the captions. Writes go to the dataset's own model.
class TransferTableView : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // The stored Prenos value is read by EditRole and turned into a check state. Its DisplayRole
    // is blanked so that no text stands beside the box. Sizes are formatted for display alone, so
    // EditRole still gives the plain number.
    QVariant data(const QModelIndex& index, int role) const override {
        if (index.column() == kPrenosColumn) {
            if (role == Qt::CheckStateRole)
                return QIdentityProxyModel::data(index, Qt::EditRole).toBool() ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::DisplayRole) return {};
        }
        if (index.column() >= kFirstSizeColumn && role == Qt::DisplayRole)
            return format_megabytes(QIdentityProxyModel::data(index, Qt::EditRole).toDouble());
        return QIdentityProxyModel::data(index, role);
    }
    // Accepts a tick on the Prenos column and refuses every other write. The check state becomes a
    // bool before it reaches the dataset: Qt::Checked (2) is stored as true, Qt::Unchecked (0) as
    // false.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (index.column() == kPrenosColumn && role == Qt::CheckStateRole)
            return QIdentityProxyModel::setData(index, value.toInt() == Qt::Checked, Qt::EditRole);
        return false;
    }
    // Without ItemIsEditable no cell opens an editor, which leaves the double click free to toggle
    // the row.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = QIdentityProxyModel::flags(index) & ~Qt::ItemIsEditable;
        if (index.column() == kPrenosColumn) f |= Qt::ItemIsUserCheckable;
        return f;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const char* const captions[] = {"Prenos",       "Številka",     "Naziv podjetja", "Direktorij podjetja",
                                               "Podatki (MB)", "Podmape (MB)", "Ostalo (MB)",    "Skupaj (MB)"};
        // The bound 8 must match the number of captions; a section beyond it falls through to the
        // source model.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 8)
            return QString::fromUtf8(captions[section]);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

// An empty folder stays empty, because adding a slash would turn it into the root. "D:/data"
// becomes "D:/data/", while a path already ending in either kind of slash is returned as it is.
QString folder_with_slash(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(u'\\')) folder += u'/';
    return folder;
}

}  // namespace

// Builds the dialog over an mt that is defined but still without rows; the caller fills it before
// exec. The order matters: mt gets its columns before the model is put on it, and the grid gets
// its model before its selection model is used, since setModel installs a new one.
Tvf_delni_prenos_drug_cilj::Tvf_delni_prenos_drug_cilj(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Delni prenos podatkov na drug cilj"));
    define_transfer_table(mt);
    model_ = new DatasetTableModel(&mt, this);
    model_->set_auto_post(true);
    view_model_ = new TransferTableView(this);
    view_model_->setSourceModel(model_);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setModel(view_model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    model_->follow_selection(grid_->selectionModel());
    grid_->installEventFilter(this);
    connect(grid_, &QTableView::doubleClicked, this, [this](const QModelIndex&) { toggle_current(); });

    laMapa = new QLabel(this);
    laMapa->setObjectName(QStringLiteral("laMapa"));
    actIzbiraMape = new QAction(QStringLiteral("Izbira mape"), this);
    actIzbiraMape->setObjectName(QStringLiteral("actIzbiraMape"));
    actPrenos = new QAction(QStringLiteral("Prenos podatkov na drug cilj"), this);
    actPrenos->setObjectName(QStringLiteral("actPrenos"));
    actPrekini = new QAction(QStringLiteral("Esc Izhod"), this);
    actPrekini->setObjectName(QStringLiteral("actPrekini"));
    actPrekini->setShortcut(Qt::Key_Escape);
    // A shortcut works once its action belongs to a widget; the button made below merely triggers
    // the action and would not bring Esc with it.
    addAction(actPrekini);
    connect(actIzbiraMape, &QAction::triggered, this, &Tvf_delni_prenos_drug_cilj::actIzbiraMapeExecute);
    connect(actPrenos, &QAction::triggered, this, &Tvf_delni_prenos_drug_cilj::actPrenosExecute);
    connect(actPrekini, &QAction::triggered, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    for (QAction* a : {actIzbiraMape, actPrenos, actPrekini}) {
        auto* b = new QPushButton(a->text(), this);
        b->setObjectName(QStringLiteral("b_") + a->objectName());
        // Push buttons in a QDialog are auto-default, so Enter in the grid could otherwise press
        // one of them.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(laMapa);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    resize(900, 500);
}

Tvf_delni_prenos_drug_cilj::~Tvf_delni_prenos_drug_cilj() = default;

void Tvf_delni_prenos_drug_cilj::show_folder() {
    laMapa->setText(QStringLiteral("Mapa za prenos: ") +
                    (PrenosMapa.isEmpty() ? QStringLiteral("(mapa ni izbrana)") : PrenosMapa));
}

// The rows came into mt after the model was built, so the model is reloaded here, before the first
// row is selected and the columns are sized to their contents.
void Tvf_delni_prenos_drug_cilj::showEvent(QShowEvent* event) {
    show_folder();
    model_->reload();
    if (view_model_->rowCount() > 0) grid_->selectRow(0);
    grid_->resizeColumnsToContents();
    grid_->setFocus();
    QDialog::showEvent(event);
}

// Space in the grid ticks the row, as a click on its box does.
bool Tvf_delni_prenos_drug_cilj::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        toggle_current();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Flips the tick of the current row, whichever of its cells is current, by going to the Prenos
// cell of that row. Writing through the proxy takes the same path as a click on the box: a checked
// row reads 2, is written as Unchecked and ends as false in mt.
void Tvf_delni_prenos_drug_cilj::toggle_current() {
    const QModelIndex current = grid_->currentIndex();
    if (!current.isValid()) return;
    const QModelIndex cell = view_model_->index(current.row(), kPrenosColumn);
    const bool on = view_model_->data(cell, Qt::CheckStateRole).toInt() == Qt::Checked;
    view_model_->setData(cell, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

void Tvf_delni_prenos_drug_cilj::actIzbiraMapeExecute() {
    QString folder = PrenosMapa;
    if (!select_folder(this, QStringLiteral("Izbira mape"), folder)) return;
    PrenosMapa = folder;
    show_folder();
    // A path that is not an existing folder stays chosen for this dialog but is not remembered in
    // the ini.
    if (!QFileInfo(folder).isDir()) return;
    QString stored;
    try {
        ini_value_read_write(folder_with_slash(StartMapa) + QStringLiteral("merko.ini"), kIniWrite,
                             QStringLiteral("DELNI_PRENOS"), stored, kPartialTransferSection, folder);
    } catch (const IniFileError& e) {
        // A failed save costs just the remembered value; PrenosMapa keeps the new choice.
        show_error(QString::fromUtf8(e.what()));
    }
}

void Tvf_delni_prenos_drug_cilj::actPrenosExecute() {
    // Posts a pending change of the current row first, so that the run sees the last tick in mt.
    model_->post();
    const PartialTransferOutcome out =
        run_partial_transfer({StartMapa, PrenosMapa, ShareDbPath, BazaFirmeCN, BazaFirmeDB}, mt);
    // Added up rather than assigned, because the dialog stays open after a run that did not go
    // ahead and the user may start another.
    PrenosPodj += out.moved;
    model_->reload();
    if (out.ran) accept();
}

void partial_transfer_dialog(Tform_zeti_v2& form) {
    const TPodatkiPodjetja& cc = current_company();
    if (!form.baza_firme() || !form.baza_firme()->connected()) {
        show_error(QStringLiteral("Baza podjetij ni odprta: delni prenos podatkov ni mogoč."));
        return;
    }
    QString share_db_path;
    if (!cc.DBPath.isEmpty()) {
        // The own hidden data folder, where the companies database stands.
        share_db_path = target_data_folder(installation_folder(), database_file_name(QStringLiteral("firme.fdb"), 0, 0),
                                           cc.map, false, cc.ShareDBPath, cc.DBPath);
        // Past this point an empty path means that the databases are in company folders, so a
        // hidden folder that was not found must end here and not be passed on.
        if (share_db_path.isEmpty()) {
            show_warning(hidden_folder_transfer_warning());
            return;
        }
    }
    const QString ini = settings_ini_path();
    QString last;
    try {
        ini_value_read_write(ini, kIniRead, QStringLiteral("DELNI_PRENOS"), last, kPartialTransferSection, QString());
    } catch (const IniFileError& e) {
        show_error(QString::fromUtf8(e.what()));
        return;
    }
    Tvf_delni_prenos_drug_cilj dialog(&form);
    dialog.StartMapa = installation_folder();
    dialog.PrenosMapa = last;
    dialog.ShareDbPath = share_db_path;
    dialog.BazaFirmeCN = form.baza_firme()->name();
    dialog.BazaFirmeDB = form.baza_firme()->definition().param(QStringLiteral("DATABASE"));
    {
        // The block ends the life of the company list and the splash before the modal dialog
        // opens. Without a list the dialog is not shown at all.
        std::unique_ptr<memdata::MemDataset> companies = form.query_companies(0, 0, false);
        if (!companies) return;
        TSplash splash;
        splash.Init(QStringLiteral("Trenutek..."));
        splash.SetText(QStringLiteral("Pregled podatkov..."), true);
        fill_transfer_table(dialog.mt, *companies, installation_folder(), share_db_path, &splash);
        splash.Done();
    }
    dialog.exec();
    // Tests the count and not the result of exec. With nothing moved the register is unchanged and
    // needs no reload.
    if (dialog.PrenosPodj <= 0) return;
    QString stored;
    try {
        ini_value_read_write(ini, kIniWrite, QStringLiteral("DELNI_PRENOS"), stored, kPartialTransferSection,
                             folder_with_slash(dialog.PrenosMapa));
    } catch (const IniFileError& e) {
        // No return here: the companies have already left the register, so the main form must be
        // refreshed even when the folder could not be saved.
        show_error(QString::fromUtf8(e.what()));
    }
    // The table is refilled first, then the model over it is reloaded, and then table and grid are
    // both set to the first row, as the row that was current may have been moved away.
    load_companies_from_zaviz(form.baza_firme()->name(), form.mtFirme());
    form.model()->reload();
    form.mtFirme().first();
    form.grid()->selectRow(0);
    form.grid()->setFocus();
}

}  // namespace zeter
