#pragma once
// Tform_tiskanje_iz_tabel ("Tiskanje iz izbrane tabele"): the user-defined printouts of
// one grid for this program, workstation and user, with new, edit, delete, copy, print,
// the default printout made from the grid's visible columns and the clearing of the
// remembered ranges; open_table_printout is its entry point.

#include "forms/base/vf_prazna.h"
#include "forms/binding/dataset_table_model.h"
#include "grids/printouts/printout_store.h"

#include <QPointer>
#include <QTableView>

#include <memory>

namespace zeter::db {
class Query;
}

namespace zeter::grids {

class CxGridView;

class Tform_tiskanje_iz_tabel : public Tvf_prazna {
    Q_OBJECT
public:
    explicit Tform_tiskanje_iz_tabel(QWidget* parent = nullptr);
    ~Tform_tiskanje_iz_tabel() override;

    QPointer<QTableView> grid;
    QPointer<CxGridView> gtv;
    QPointer<QWidget> forma;
    db::Dataset* data_set = nullptr;
    QString ime_form;
    QString ime_grid;
    QString tekst1;
    QString tekst2;
    FieldBan ban;

    QTableView* grid_dat = nullptr;
    db::Query* fdat() const { return fdat_.get(); }
    PrintoutFilter filter() const;
    // The grid's dataset fields with the caption of the column that shows them.
    QString caption_of_field(const QString& field) const;

    void FormShow() override;
    void prvi_izpis();
    void nov_vnosClick();
    void popraviClick();
    void brisiClick();
    void kopirajClick();
    void tiskajClick();
    void izdelaj_iz_preglednice_Click();
    void brisi_izbire_obmocja_Click();
    void konecClick();
    void refresh(int code = -1);
    int current_code() const;

private:
    void open_editor(bool new_printout);
    std::vector<GridColumnRef> visible_columns() const;

    std::unique_ptr<db::Query> fdat_;
    DatasetTableModel model_;
};

// A database grid or a cx grid view, else "Napačen tip objekta za tiskanje iz tabele!".
void open_table_printout(QWidget* component, const QString& tekst1, const QString& tekst2);

}  // namespace zeter::grids
