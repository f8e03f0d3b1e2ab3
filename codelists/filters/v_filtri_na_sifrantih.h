#pragma once
// The saved filters of one code list (FILTRI_NA_SIFRANTIH): the list with its delete
// commands and the two switch settings (for everybody, the workstation or the user),
// and the entry form of one saved filter. Leaving the list with its end command loads
// the saved filters into the registry. Rows are read by parameters and written by
// single statements; the number of a new row is computed in its INSERT.

#include "forms/base/vf_prazna.h"

#include <QMap>
#include <QVariant>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace zeter {

namespace db {
class Query;
}
class DatasetTableModel;

class Tform_filtri_na_sifrantih : public Tvf_prazna {
    Q_OBJECT

public:
    explicit Tform_filtri_na_sifrantih(QWidget* parent = nullptr);
    ~Tform_filtri_na_sifrantih() override;

    QString ime_sifranta;
    QPushButton *filter_ob_vstopu = nullptr, *filter_na_query = nullptr, *popravi = nullptr, *brisi = nullptr,
                *konec = nullptr, *nov_vnos = nullptr, *brisi_vse = nullptr;
    QTableView* grid_dat = nullptr;

    // The listed rows (switch-setting rows are not listed); reopened after changes.
    db::Query* fdat() const { return fdat_.get(); }
    bool osvezi();

    void FormShow() override;
    void nov_vnosClick();
    void popraviClick();
    void brisiClick();
    void brisi_vseClick();
    void konecClick();
    // tip 0: "FILTER_OB_VSTOPU", 1: "FILTER_NA_QUERY".
    void posebne_nastavitve(int tip);

private:
    bool delete_rows(const std::vector<int>& sifre, const QStringList& polja);

    std::unique_ptr<db::Query> fdat_;
    DatasetTableModel* model_ = nullptr;
};

class Tform_filtri_na_sifrantih_vnos : public Tvf_prazna {
    Q_OBJECT

public:
    explicit Tform_filtri_na_sifrantih_vnos(QWidget* parent = nullptr);

    Tform_filtri_na_sifrantih* parent_forma = nullptr;
    bool nov_vnos = false;
    // The edited row's number (existing rows) and code list.
    int sifra = 0;
    QString ime_sifranta;

    QTabWidget* PageControl = nullptr;
    QLineEdit *db_sifra = nullptr, *db_naziv = nullptr, *db_opis_od = nullptr;
    QComboBox *db_polje = nullptr, *uposteva = nullptr, *tip_filtra = nullptr, *db_sifrant = nullptr;
    QPlainTextEdit* db_text_filter = nullptr;
    QLineEdit *str_od = nullptr, *str_do = nullptr, *datum_od = nullptr, *datum_do = nullptr, *int_od = nullptr,
              *int_do = nullptr, *real_od = nullptr, *real_do = nullptr;
    QCheckBox *tudi_nic_od = nullptr, *tudi_nic_do = nullptr, *obratni = nullptr, *text_aktiven = nullptr;
    QPushButton *potrdi = nullptr, *prekini = nullptr;
    int izhod = -1;

    // Fills the form from the row (nov_vnos false) or empty; call before showing.
    void preberi_polja(const db::Query* row);
    void FormShow() override;
    void FormCloseQuery(bool& CanClose) override;
    void potrdiClick();
    void prekiniClick();
    void PageControlChange();
    // The type choice from the chosen field's data type.
    void db_poljeExit();

private:
    void obnovi_tip();
    QChar preberi_tip() const;
    bool zapisi();

    bool preverjam_ = false;
    QString prejsnje_polje_;
    QMap<QString, QChar> field_types_;
};

}  // namespace zeter
