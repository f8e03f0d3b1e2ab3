#pragma once
// Tform_barvanje_gridov_vnos ("Vnos nastavitve barvanja podatkov"): one colouring rule of
// the list form's table: fields and operators from lists, colours from the colour
// dialog, the owner, the checks in order, the change stamp and, for a new rule, the next
// code; page "Navodila" explains formulas.

#include "forms/base/vf_prazna.h"

#include <QPointer>
#include <QStringList>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace zeter::grids {

class Tform_barvanje_gridov;

// The guide page's lines.
const QStringList& colour_rule_guide_lines();

class Tform_barvanje_gridov_vnos : public Tvf_prazna {
    Q_OBJECT
public:
    explicit Tform_barvanje_gridov_vnos(Tform_barvanje_gridov* parent_forma, bool nov_vnos);
    ~Tform_barvanje_gridov_vnos() override;

    Tform_barvanje_gridov* parent_forma;
    bool nov_vnos;

    QTabWidget* pages = nullptr;
    QLineEdit* sifra = nullptr;
    QLineEdit* naziv = nullptr;
    QComboBox* polje_pobarvaj = nullptr;
    QComboBox* polje_1 = nullptr;
    QComboBox* operator_1 = nullptr;
    QComboBox* polje_2 = nullptr;
    QComboBox* operator_2 = nullptr;
    QComboBox* polje_3 = nullptr;
    QComboBox* operator_3 = nullptr;
    QComboBox* polje_4 = nullptr;
    std::array<QPlainTextEdit*, 4> formula{};
    QPushButton* barva_podlage = nullptr;
    QPushButton* barva_teksta = nullptr;
    QLabel* vzorec = nullptr;
    std::array<QRadioButton*, 3> lastnik{};  // everybody, workstation, user
    int text_colour = 0;        // BGR
    int background_colour = 0;  // BGR

    void FormShow() override;
    void FormCloseQuery(bool& CanClose) override;
    void potrdiClick();
    void prekiniClick();
    void barva_podlageClick();
    void barva_tekstaClick();
    void pomoc_izbira_polja(QPlainTextEdit* memo);
    void preberi_polja();
    void nastavi_barve_gumbov();
    // The sorted field names of the grid's dataset (50 characters each).
    QStringList field_names() const;

private:
    void key(QObject*, quint16& k, Qt::KeyboardModifiers);
    // The controls into the edited record.
    void write_record();
    bool preverjam_ = false;
    bool shown_ = false;
};

}  // namespace zeter::grids
