#pragma once
// The main form of zeter, Tform_zeti_v2: the company register of the data folder in a
// grid. Its showing reads merko.ini, applies the MAP setting, opens the companies
// database on its one long-lived connection and loads the companies; closing it closes
// that connection before the program ends. While it lives, its table definitions of the
// companies database are the program's table_definitions().

#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QTableView;

namespace zeter {

class DatasetTableModel;
struct TDatoteke;

namespace memdata {
class MemDataset;
}

namespace db {
class Connection;
}

class Tform_zeti_v2 : public QWidget {
    Q_OBJECT
public:
    explicit Tform_zeti_v2(QWidget* parent = nullptr);
    ~Tform_zeti_v2() override;

    // The showing's work: settings, MAP, companies database, company list, GOTOID=.
    // False when the program must end (the reason has been shown); then exit_code says
    // how.
    bool run_showing();
    int exit_code() const { return exit_code_; }

    memdata::MemDataset& mtFirme() { return *companies_; }
    // Moves the grid to a company; false when it is not in the list.
    bool go_to_company(int number);
    // SIFRA of the grid's current row; 0 when the list is empty.
    int selected_company() const;
    db::Connection* baza_firme() const { return baza_firme_.get(); }

    bool ok_baza_firme = false;
    bool ok_tabela_firme = false;
    QString params_map, params_ip, params_linux_dir;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void set_caption();
    bool open_company_register();
    void load_company_list(bool read_ini);

    std::unique_ptr<TDatoteke> table_definitions_;
    std::unique_ptr<memdata::MemDataset> companies_;
    std::unique_ptr<db::Connection> baza_firme_;
    DatasetTableModel* model_ = nullptr;
    QTableView* grid_ = nullptr;
    QLabel* lblFirma_ = nullptr;
    int exit_code_ = 0;
};

}  // namespace zeter
