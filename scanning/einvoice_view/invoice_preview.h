#pragma once
// The tab "Predogled računa": an e-invoice's issuer, recipient, document data, lines and
// free texts in read-only controls.

#include "core/memdata/mem_dataset.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableView;

namespace zeter {
class DatasetTableModel;
}

namespace zeter::scanning {

class TInvoicePreview : public QWidget {
    Q_OBJECT
public:
    explicit TInvoicePreview(QWidget* parent = nullptr);

    // FillInvoicePreview: parses the e-invoice and fills the controls; false when the
    // reader found no header, and then the view is empty (no earlier document stays).
    bool FillInvoicePreview(const QByteArray& xml);
    // Every field, line and text emptied.
    void clear_preview();

    QLineEdit *izdNaziv, *izdNaslov, *izdPosta, *izdDS, *izdTRR, *izdMaticna;
    QLineEdit *preNaziv, *preNaslov, *prePosta, *preDS, *preTRR, *preMaticna;
    QLabel* lblDok;
    QLineEdit *pdStevilka, *pdDatumZapadlosti, *pdSklic, *pdKodaNamena, *pdDatumDok, *pdDatumOS, *pdKraj, *pdZnesek,
        *pdDDV;
    memdata::MemDataset mtbPos;
    QTableView* tvDat;
    QPlainTextEdit *memoAAI, *memoTXD, *memoZZZ;
    QWidget *ResizePanel2, *ResizePanel3, *ResizePanel5;

private:
    DatasetTableModel* model_ = nullptr;
};

}  // namespace zeter::scanning
