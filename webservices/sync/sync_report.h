#pragma once
// The report of a completed synchronisation run, "Poročilo o spremembah": the changes made
// in the company database above, the changes sent to the cloud below, each a read-only cx
// grid grouped by code list and opened out.

#include "forms/newgen/vf_n_prazna_cel.h"

#include <memory>

class QAbstractItemView;
class QLabel;
class QPushButton;

namespace zeter {
class DatasetTableModel;
namespace memdata {
class MemDataset;
}
}  // namespace zeter

namespace zeter::cloud {

class Tform_emerko_sinhronizacija_sifrantov_porocilo : public Tvf_n_prazna_cel {
    Q_OBJECT

public:
    explicit Tform_emerko_sinhronizacija_sifrantov_porocilo(QWidget* parent = nullptr);
    ~Tform_emerko_sinhronizacija_sifrantov_porocilo() override;

    // Copies the rows of both change tables into mt and mt2.
    void load(memdata::MemDataset& local_changes, memdata::MemDataset& cloud_changes, int database);

    memdata::MemDataset& mt() { return *mt_; }
    memdata::MemDataset& mt2() { return *mt2_; }

    QLabel* l_lokalno = nullptr;
    QLabel* l_emerko = nullptr;
    QAbstractItemView* cxGridDBTableView1 = nullptr;
    QAbstractItemView* cxGridDBTableView2 = nullptr;
    QPushButton* b_prekini = nullptr;

    void FormShow() override;
    void b_prekiniClick();
    void vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers);

private:
    std::unique_ptr<memdata::MemDataset> mt_, mt2_;
    DatasetTableModel* ds_mt = nullptr;
    DatasetTableModel* ds_mt2 = nullptr;
};

// Creates the form over the two tables and shows it modally.
void open_change_report_form(memdata::MemDataset& local_changes, memdata::MemDataset& cloud_changes, int database);

}  // namespace zeter::cloud
