#pragma once
// Tform_kontaktne_osebe_vnos: the entry form of one contact person, bound to the list's
// query. Page "Osnovni podatki" holds the contact's data and the check list of its types,
// page "Ostalo" the internet-ordering data, the free fields and the order number; the
// optional rows are shown by the program parameters. F9 checks the entry (izhod 0 when it
// is accepted, the caller posts); Esc leaves it (izhod 1).

#include "codelists/vp_n_sifrant_vnos.h"

#include <QStringList>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;

namespace zeter {

class TVDBEdit;

class Tform_kontaktne_osebe_vnos : public Tvf_n_sifrant_vnos {
    Q_OBJECT

public:
    explicit Tform_kontaktne_osebe_vnos(QWidget* parent = nullptr);
    ~Tform_kontaktne_osebe_vnos() override;

    db::Query* kos = nullptr;
    db::Dataset* ds_kos = nullptr;
    QString dovoljeni_tipi;

    QTabWidget* pc = nullptr;
    TVDBEdit *db_sifra = nullptr, *db_naziv = nullptr, *db_ime = nullptr, *db_priimek = nullptr, *db_naslov = nullptr,
             *db_posta = nullptr, *db_telefon1 = nullptr, *db_telefon2 = nullptr, *db_fax = nullptr,
             *db_mobitel = nullptr, *db_email = nullptr, *db_delovno_mesto = nullptr, *db_tip = nullptr,
             *db_uporabnik = nullptr, *db_sort_st = nullptr;
    QLabel* l_tip_naziv = nullptr;
    QPlainTextEdit* m_opomba = nullptr;
    QCheckBox* cb_neaktivna = nullptr;
    QListWidget* clb_tipi = nullptr;
    QComboBox* cb_internet_tip = nullptr;
    QCheckBox* cb_dovoli_vse = nullptr;

    // An optional row: its caption's parameter, field, code list (types) and controls.
    struct OptionalRow {
        QString parameter;
        QString field;
        QString code_list;  // empty for the free fields
        QLabel* label = nullptr;
        TVDBEdit* edit = nullptr;
        QLabel* name = nullptr;
        QString caption;
    };
    std::vector<OptionalRow> further_types;  // types 1-4, then the code lists 2-4
    std::vector<OptionalRow> free_fields;    // C1 C2 I1 I2 D1 D2 R1 R2
    QLabel* l_sort_st = nullptr;
    QWidget* internet_rows = nullptr;

    // The suggested code of a new contact of the partner.
    int svetuj_sifra_ko(int partner) const;
    // Binds every data control to the data source.
    void nastavi_ds_na_polja(db::Dataset* data_source);
    // Fills the type check list and ticks the contact's types.
    void napolni_clb_tipi();
    // The codes of the ticked types as TIPI_KONTAKTNIH holds them.
    QString ticked_types() const;
    // The password dialog of the internet user; false when it was cancelled.
    bool vnos_gesla();

    void FormShow() override;
    void FormCloseQuery(bool& CanClose) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply_parameters();
    void show_values();
    bool write_values();
    bool check_entry();
    void show_type_name();
    int partner_code() const;
};

}  // namespace zeter
