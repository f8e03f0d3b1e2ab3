#pragma once
// The scan folder editor: the code-list window over SKEN_MAPA that holds the folder table
// while editing, the folder entry form "Mape dokumentov - Vnos" and edit_scan_folder,
// which edits, adds, copies or deletes one folder through them.

#include "codelists/vp_n_sifrant.h"
#include "codelists/vp_n_sifrant_vnos.h"

class QGroupBox;
class QLabel;
class QTabWidget;

namespace zeter {

class TVDBCheckBox;
class TVDBComboBox;
class TVDBEdit;
class TVSifEdit;

namespace scanning {

// Registers the code list "SKEN_MAPA" (integer SIFRA, name NAZIV) with the two windows
// below when it is missing.
void register_scan_folder_code_list();

class Tvf_sken_mapa : public Tvf_n_sifrant {
    Q_OBJECT

public:
    explicit Tvf_sken_mapa(QWidget* parent = nullptr);
};

class Tvf_sken_mapa_vnos : public Tvf_n_sifrant_vnos {
    Q_OBJECT

public:
    explicit Tvf_sken_mapa_vnos(QWidget* parent = nullptr);

    bool OkVnosSm2 = false, OkVnosSm3 = false, OkVnosPar = false, OkVnosArt = false;
    QString naziv_baze_priloge;  // the connection of its checks

    QTabWidget* tabs = nullptr;
    TVDBEdit* db_sifra = nullptr;
    TVDBEdit* db_naziv = nullptr;
    TVSifEdit* db_nadmapa = nullptr;
    TVDBComboBox* cb_program = nullptr;
    QLabel* lb_simbol = nullptr;
    TVSifEdit* db_simbol = nullptr;
    QLabel* lb_vrsta_wyr = nullptr;
    TVDBComboBox* cb_vrsta_wyr = nullptr;
    QLabel* lb_vrsta_qo = nullptr;
    TVDBComboBox* cb_vrsta_qo = nullptr;
    TVDBCheckBox *chk_partner = nullptr, *chk_sm = nullptr, *chk_artikel = nullptr, *chk_sm2 = nullptr,
                 *chk_sm3 = nullptr, *chk_naslovnik = nullptr, *chk_datum_prejema = nullptr,
                 *chk_datum_dok = nullptr, *chk_opis_dok = nullptr;
    QLabel* lb_klasifikacija = nullptr;
    TVSifEdit* db_klasifikacija = nullptr;
    QLabel* lb_vnos_klasifikacije = nullptr;
    TVDBComboBox* cb_vnos_klasifikacije = nullptr;
    TVDBEdit* db_alfa_sifra = nullptr;
    QGroupBox* gb_platforma = nullptr;
    TVDBEdit* db_emerko = nullptr;
    QLabel* lb_ocr = nullptr;
    TVDBComboBox* cb_ocr = nullptr;
    TVDBComboBox* cb_emerko_mail = nullptr;
    TVDBCheckBox* chk_razbij_pdf = nullptr;
    TVDBCheckBox* chk_emerko_potrdi = nullptr;
    QGroupBox* gb_mapa_programa = nullptr;
    TVDBEdit* db_mapa_programa = nullptr;
    TVDBEdit* db_vrsta_dokumenta = nullptr;

    void FormShow() override;
    void FormCloseQuery(bool& CanClose) override;
    // Shows the controls the chosen program, symbol and document kinds allow.
    void update_program_controls();
    // Leaving the program choice: the choice is stored and the symbol and document kinds
    // of other programs are cleared.
    void program_choice_left();

private:
    int program() const;
    bool row_usable(const QString& table) const;
    void set_integer(const QString& field, int value);
};

// Modes: 0 edit the folder, 1 a new subfolder of parent, 2 a copy of the folder as a new
// subfolder of it, 3 delete the folder (the result is then parent). Returns the folder
// code written; 0 when nothing was (cancelled, the folder missing, a failed write).
int edit_scan_folder(int mode, int folder, int parent);

}  // namespace scanning

}  // namespace zeter
