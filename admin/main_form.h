#pragma once
// The main form of zeter, Tform_zeti_v2: the company register of the data folder in a
// grid. Its showing reads merko.ini, applies the MAP setting, opens the companies
// database on its one long-lived connection and loads the companies; closing it closes
// that connection before the program ends. While it lives, its table definitions of the
// companies database are the program's table_definitions(). Its commands (buttons, the
// two drop-down menus and the keys) come from the command table of admin/register.

#include "admin/site_programs.h"

#include <QString>
#include <QWidget>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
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

    QTableView* grid() const { return grid_; }
    DatasetTableModel* model() const { return model_; }
    QMenu* data_menu() const { return data_menu_; }
    QMenu* misc_menu() const { return misc_menu_; }
    QWidget* buttons_panel() const { return pnlButtons_; }
    QWidget* program_panel() const { return sb_prog_; }
    // The command's action and its button (none for a menu item or a key).
    QAction* command_action(const QString& id) const;
    QPushButton* command_button(const QString& id) const;

    // Edits of mtFirme not yet saved; leaving asks before they are dropped.
    bool modified() const { return modified_; }
    void set_modified(bool modified) { modified_ = modified; }
    // The label of the shared-password scheme the companies database switches on; sets
    // current_company's two switches to match.
    void show_shared_password_mode();
    QLabel* shared_password_mode_label() const { return laSkupnaGesla_; }
    // Under the list while the register did not open: why the list is empty.
    QLabel* register_notice() const { return lblRegister_; }
    // Why the companies database cannot take the list now (a sentence), empty when it can.
    QString register_unusable_reason() const;
    // Closes the form and ends the program without any further question.
    void leave(int exit_code = 0);

    // A query over the working copy under the alias ZAVIZ: every column or SIFRA, NAZIV,
    // DAVCNA; numbers from..to (0: no bound), ordered by SIFRA. Unsaved edits count.
    std::unique_ptr<memdata::MemDataset> query_companies(int from, int to, bool all_columns);

    // The program whose version is changed unattended (tempzagon.tmz of a previous run).
    QString MenjajVerzijoProgram;
    // The program table: which programs of the suite are at the site (read from the
    // installation folder on first use).
    SitePrograms& programs();
    void set_programs(const SitePrograms& programs) { programs_ = programs; }

    // The shared-password administrator's login was passed in this run.
    bool OkUserSkupnaGesla = false;
    bool ok_baza_firme = false;
    bool ok_tabela_firme = false;
    QString params_map, params_ip, params_linux_dir;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The work area of the form's monitor becomes monitor_work_area (with monitor_too),
    // and startup_work_area follows it when their left edges differ.
    void follow_work_area(bool monitor_too);
    // Best fit of the columns; NAZIV then takes the grid's width but SIFRA's and 24.
    void fit_columns();
    void build_commands();
    void build_layout();
    void set_caption();
    bool open_company_register();
    void load_company_list(bool read_ini);
    void show_register_notice();
    // main_form_start.cpp: font, skin and position; the seller; the pending version
    // change and the logins (false: the program ends, exit_code_ says how).
    void apply_creation_settings();
    void save_position();
    void show_seller_branding();
    void load_seller_logo();
    bool run_pending_version_change();
    bool run_start_logins();
    // False when the start must end: a move journal that does not prove itself whole.
    bool recover_interrupted_work();

    SitePrograms programs_;
    std::unique_ptr<TDatoteke> table_definitions_;
    std::unique_ptr<memdata::MemDataset> companies_;
    std::unique_ptr<db::Connection> baza_firme_;
    DatasetTableModel* model_ = nullptr;
    QTableView* grid_ = nullptr;
    QLabel* lblFirma_ = nullptr;
    QLabel* laSkupnaGesla_ = nullptr;
    QWidget* sb_prog_ = nullptr;
    QWidget* pnlButtons_ = nullptr;
    QMenu* data_menu_ = nullptr;
    QMenu* misc_menu_ = nullptr;
    QString open_error_;  // why a companies database that is there did not open
    QString server_trouble_;         // our words on its server, when that was the reason
    QLabel* lblRegister_ = nullptr;  // under the list: why it is empty
    int exit_code_ = 0;
    bool terminating_ = false;  // a step of the showing ends the program
    bool modified_ = false;
    bool leaving_ = false;
    bool shown_once_ = false;
};

}  // namespace zeter
