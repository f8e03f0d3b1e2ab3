#pragma once
// Tvf_dodatni_index "Dodatni index": the table's own indexes above, its extra indexes
// below, with adding, deleting and F9 to store them and rebuild the indexes. The work is
// in ExtraIndexEditor; this is its window.

#include "forms/base/vf_prazna.h"
#include "schema/extra_indexes/extra_index_editor.h"

#include <memory>

class QGroupBox;
class QPushButton;
class QTableView;

namespace zeter::memdata {
class MemDataset;
}

namespace zeter {

class DatasetTableModel;
struct TDatoteke;

class Tvf_dodatni_index : public Tvf_prazna {
    Q_OBJECT

public:
    Tvf_dodatni_index(TDatoteke& defs, const QString& connection, const QString& table, QWidget* parent = nullptr);
    ~Tvf_dodatni_index() override;

    void FormShow() override;
    void FormClose() override;

    void b_noviClick();
    void b_brisiClick();
    void b_potrdiClick();
    void b_prekiniClick();
    void vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers);

    ExtraIndexEditor& editor() { return editor_; }
    memdata::MemDataset& m_index() { return *m_index_; }
    memdata::MemDataset& m_index_dodatni() { return *m_index_dodatni_; }

    QTableView* g_index = nullptr;
    QTableView* g_index_dodatni = nullptr;
    QPushButton* b_prekini = nullptr;
    QPushButton* b_novi = nullptr;
    QPushButton* b_brisi = nullptr;
    QPushButton* b_potrdi = nullptr;

private:
    void show_rows();

    ExtraIndexEditor editor_;
    std::unique_ptr<memdata::MemDataset> m_index_;
    std::unique_ptr<memdata::MemDataset> m_index_dodatni_;
    DatasetTableModel* index_model_ = nullptr;
    DatasetTableModel* extra_model_ = nullptr;
    bool loaded_ = false;
    bool confirmed_ = false;
};

// Opens the editor of the table's extra indexes on the connection, modally; a database
// without DODATNI_INDEKSI gets a warning instead.
void open_extra_indexes(const QString& table, const QString& connection, TDatoteke* defs = nullptr);

}  // namespace zeter
