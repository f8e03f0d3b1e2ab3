#pragma once
// The table printout editor: Tform_tiskanje_iz_tabel_vnos ("Natavitev tiskanja iz izbrane
// tabele") with the printout's name and title and its columns chosen from the grid's
// dataset fields, in memory (m_stolpci, m_polja) until the printout is confirmed; and
// Tform_tiskanje_iz_tabel_knjizba_vnos for the settings of one column.

#include "core/memdata/mem_dataset.h"
#include "forms/base/vf_prazna.h"
#include "forms/binding/dataset_table_model.h"
#include "grids/printouts/printout_store.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QTableView;

namespace zeter {
class TVDBComboBox;
}

namespace zeter::grids {

class Tform_tiskanje_iz_tabel;

// Gaps in the subtotal levels closed: levels 2 and 3 alone become 1 and 2, a lone 3 becomes 1.
void uredi_vmesne_vsote(std::vector<PrintoutColumn>& columns);
// More than one of subtotal level, range selection and ordering is set.
bool column_settings_conflict(int vmesna_vsota, int izbira_obmocja, int urejenost);

class Tform_tiskanje_iz_tabel_vnos : public Tvf_prazna {
    Q_OBJECT
public:
    Tform_tiskanje_iz_tabel_vnos(Tform_tiskanje_iz_tabel* parent_forma, bool nov_vnos);
    ~Tform_tiskanje_iz_tabel_vnos() override;

    Tform_tiskanje_iz_tabel* parent_forma;
    bool nov_vnos;
    bool preverjam = false;

    memdata::MemDataset m_stolpci{QStringLiteral("M_STOLPCI")};
    memdata::MemDataset m_polja{QStringLiteral("M_POLJA")};
    QTabWidget* pages = nullptr;
    QLineEdit* sifra = nullptr;
    QLineEdit* naziv = nullptr;
    QLineEdit* naslov_izpisa = nullptr;
    QTableView* grid_stolpci = nullptr;
    QTableView* grid_polja = nullptr;

    void FormShow() override;
    void FormCloseQuery(bool& CanClose) override;
    void pripravi_mem_table();
    void pisi_v_m_stolpci();
    std::vector<PrintoutColumn> columns_of_m_stolpci();
    // False when the printout could not be written (the editor then stays open).
    bool pisi_iz_m_stolpci();

    void dodajClick();
    void brisiClick();
    void gorClick();
    void dolClick();
    void spremeniClick();
    void potrdiClick();
    void prekiniClick();

    // The code written by the last confirmation; 0 when nothing was written.
    int saved_code() const { return saved_code_; }

private:
    void key(QObject*, quint16& k, Qt::KeyboardModifiers);
    void move_column(bool up);

    PrintoutHeader header_;
    DatasetTableModel stolpci_model_;
    DatasetTableModel polja_model_;
    int saved_code_ = 0;
};

class Tform_tiskanje_iz_tabel_knjizba_vnos : public Tvf_prazna {
    Q_OBJECT
public:
    explicit Tform_tiskanje_iz_tabel_knjizba_vnos(Tform_tiskanje_iz_tabel_vnos* parent_forma);

    Tform_tiskanje_iz_tabel_vnos* parent_forma;
    bool preverjam = false;

    QLineEdit* ime_polja = nullptr;
    QLineEdit* opis_stolpca = nullptr;
    QSpinBox* sirina = nullptr;
    QSpinBox* decimalk = nullptr;
    TVDBComboBox* vrstica = nullptr;
    TVDBComboBox* vmesna_vsota = nullptr;
    TVDBComboBox* izbira_obmocja = nullptr;
    TVDBComboBox* sifrant = nullptr;
    TVDBComboBox* urejenost = nullptr;
    TVDBComboBox* izbira_datuma = nullptr;
    QCheckBox* sestevek = nullptr;

    void FormShow() override;
    void poisci_sifrante();
    void potrdiClick();
    void prekiniClick();

private:
    void key(QObject*, quint16& k, Qt::KeyboardModifiers);
};

}  // namespace zeter::grids
