#pragma once
// Tform_barvanje_gridov ("Pogojno barvanje podatkov"): the colouring rules of one grid
// for everybody, this workstation and this user, with new, change, copy, delete, delete
// all and the swap with the rule above; open_colouring_rules is its entry point.

#include "forms/base/vf_prazna.h"
#include "forms/binding/dataset_table_model.h"
#include "grids/rules/settings_tables.h"

#include <QPointer>
#include <QTableView>

#include <memory>

class QLabel;
class QPushButton;

namespace zeter::db {
class Query;
}

namespace zeter::grids {

class CxGridView;

// The form name without a trailing "_" + digits, at most 40 characters.
QString uredi_ime_forme(const QString& name);

class Tform_barvanje_gridov : public Tvf_prazna {
    Q_OBJECT
public:
    explicit Tform_barvanje_gridov(QWidget* parent = nullptr);
    ~Tform_barvanje_gridov() override;

    QPointer<QTableView> grid;
    QPointer<CxGridView> gtv;
    QPointer<QWidget> forma;
    db::Dataset* data_set = nullptr;
    QString ime_form;
    QString ime_grid;
    QString ime_postaje;  // this workstation, 20 characters
    QString ime_uporabnika;  // this user, 20 characters

    db::Query* fdat() const { return fdat_.get(); }
    QTableView* grid_dat = nullptr;
    QLabel* l_status_barvanja = nullptr;
    QLabel* l_status_barvanja_cx = nullptr;
    const SettingsTable& table() const { return table_; }
    ListFilter list_filter() const;

    void FormShow() override;
    void nov_vnosClick();
    void popraviClick();
    void brisiClick();
    void brisi_vseClick();
    void kopirajClick();
    void Zamenjajzzgornjim1Click();
    void l_status_barvanjaClick();
    void konecClick();
    // Reads the list again and goes to the rule of the code (or the last one).
    void refresh(int code = -1);
    int current_code() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_status();
    void open_entry(bool new_rule);

    SettingsTable table_;
    std::unique_ptr<db::Query> fdat_;
    DatasetTableModel model_;
};

// The entry point of the grid menu: a database grid or a cx grid view, else the error
// "Napačen tip objekta za barvanje!".
void open_colouring_rules(QWidget* component);

}  // namespace zeter::grids
