#pragma once
// Tform_nastavitev_grida ("Nastavitev grida"): the columns of one grid (a database grid
// or a cx grid view) as rows of field, caption, width and visibility, edited row by row,
// applied to the grid with F9, which then asks in which slot the layout is kept
// (nastavi; 0 = none).

#include "forms/base/vf_prazna.h"
#include "grids/handlers/grid_columns.h"

#include <QPointer>
#include <QTableView>

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;

namespace zeter::grids {

class CxGridView;

class Tform_nastavitev_grida : public Tvf_prazna {
    Q_OBJECT
public:
    explicit Tform_nastavitev_grida(QWidget* parent = nullptr);
    ~Tform_nastavitev_grida() override;

    void set_db_grid(QTableView* grid);
    void set_cx_view(CxGridView* view);

    QPointer<QTableView> g;
    QPointer<CxGridView> gtv;
    int tr_vrsta = 1;
    int nastavi = 0;
    std::array<QString, 13> ime_gridov;  // 1-12
    int trenutna_nastavitev = 0;
    std::vector<def_col_rec> def_col;
    QString PrepovedanaPolja;
    bool SplosnaPrepovedNabavnihPolj = false;

    QTableWidget* sgrid = nullptr;
    QLineEdit* st = nullptr;
    QComboBox* polje = nullptr;
    QLineEdit* opis = nullptr;
    QLineEdit* sirina = nullptr;
    QCheckBox* viden = nullptr;
    QLineEdit* filter = nullptr;

    void FormShow() override;
    void sgridSelectCell(int row);        // row: 1 = the first data row
    void Button1Click();                  // F7 Briši stolpec
    void Button2Click();                  // F5 Potrdi vrstico
    void Button3Click();                  // ESC Prekliči nastavitev
    void Button4Click();                  // F9 Shrani nastavitev
    void Button5Click();                  // F6 Vrini stolpec
    void Button6Click() { nastavi_default(); }  // F8 Privzeta nastavitev
    void Button7Click();                  // Briši skrite stolpce
    void BitBtn1Click();                  // GOR
    void BitBtn2Click();                  // DOL
    void filterChange() { obnovi_combobox(0); }
    void nastavi_default();
    // 1: every field and the filter cleared; 0: the fields that hold the filter's text.
    void obnovi_combobox(int mode);
    // The slot to keep the layout in (from 1), 0 on Esc.
    int IzberiKam();

    // The rows as the grid list: field, caption, width, "viden"/"skrit".
    int row_count() const;
    QStringList row(int r) const;  // r from 1

private:
    void set_row(int r, const QString& number, const QString& field, const QString& caption, const QString& width,
                 const QString& visibility);
    void delete_row(int r);
    void swap_rows(int a, int b);
    QStringList all_fields() const;
    void key(QObject*, quint16& k, Qt::KeyboardModifiers);

    bool shown_once_ = false;
};

}  // namespace zeter::grids
