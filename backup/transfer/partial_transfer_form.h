#pragma once
// Tvf_delni_prenos_drug_cilj "Delni prenos podatkov na drug cilj": the companies of the
// register with their sizes, ticked for the move, the target folder and the run. The
// work itself is partial_transfer.h's; the opener fills the fields and mt.

#include "backup/transfer/partial_transfer.h"
#include "core/memdata/mem_dataset.h"

#include <QDialog>

class QAction;
class QIdentityProxyModel;
class QLabel;
class QPushButton;
class QTableView;

namespace zeter {

class DatasetTableModel;
class Tform_zeti_v2;

class Tvf_delni_prenos_drug_cilj : public QDialog {
    Q_OBJECT
public:
    explicit Tvf_delni_prenos_drug_cilj(QWidget* parent = nullptr);
    ~Tvf_delni_prenos_drug_cilj() override;

    QString StartMapa;
    QString PrenosMapa;
    QString ShareDbPath;
    QString BazaFirmeCN;
    QString BazaFirmeDB;
    int PrenosPodj = 0;
    memdata::MemDataset mt;

    void actIzbiraMapeExecute();
    void actPrenosExecute();
    // Ticks or clears the current row's Prenos.
    void toggle_current();

    QTableView* grid() const { return grid_; }
    QLabel* laMapa = nullptr;
    QAction* actIzbiraMape = nullptr;
    QAction* actPrenos = nullptr;
    QAction* actPrekini = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_folder();

    DatasetTableModel* model_ = nullptr;
    QIdentityProxyModel* view_model_ = nullptr;
    QTableView* grid_ = nullptr;
};

// "Delni prenos podatkov na drug cilj" of the main form's data menu.
void partial_transfer_dialog(Tform_zeti_v2& form);

}  // namespace zeter
