#pragma once
// Tvf_browse "SQL POIZVEDBE": the administrator's console on any database of the
// installation. Its own connection "baza" (a copy of the main connection's, re-pointed
// by F3), the tables as a tree with a filter and their columns read on expansion, F9
// queries into the grid (editable for one run with "V živo"), F8 statements without a
// result, the protected-table check, the history of the window and the saved
// statements. Queries and statements run on a worker thread so that the progress
// window's cancel stops them on the server.

#include "forms/newgen/vf_n_prazna_cel.h"
#include "schema/browse/cancellable_run.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace zeter::db {
class Connection;
class Query;
}  // namespace zeter::db

namespace zeter {

class BrowseTableModel;

class Tvf_browse : public Tvf_n_prazna_cel {
    Q_OBJECT

public:
    explicit Tvf_browse(QWidget* parent = nullptr);
    ~Tvf_browse() override;

    void FormShow() override;
    // While a statement runs the console asks it to stop and closes once it has ended.
    void FormCloseQuery(bool& CanClose) override;
    void FormClose() override;
    void NastaviPolja() override;
    // The widest a column grows to its texts without "Prilagodi stolpce": 40 average characters.
    int natural_column_bound() const;

    // The protected-table check of the memo's text; a refusal is shown.
    bool kontrola_sql_text();
    void NapolniTabele();
    bool connected() const;

    void RezultatClick();
    void brezClick();
    void btnBazaClick();
    void zgodovinaClick(int index);
    void tvExpanding(QTreeWidgetItem* item);
    void cbRazsiriClick();
    void cbVRazsiriClick();
    void sb_decimalkeClick();
    void sb_f1Click();
    void IzvozClick();
    void IzpisClick();
    void sprememba_cpClick();
    void Izdelajslectfromtabela1Click();
    void mi_dodaj_prosti_indeksClick();
    void mi_transakcijeClick();
    void KonecClick();

    // Connects "baza" to the path, with the typed user and password when both are
    // given, else the main connection's; a failure is shown.
    bool connect_browser_database(const QString& path);
    // The tables of the connected database.
    void read_table_list();

    // The query of the last run (none before the first).
    db::Query* q() const { return q_.get(); }
    db::Connection& baza() const { return *baza_; }
    BrowseTableModel* model() const { return model_; }
    // Stops the query or statement under way (a timer or another window can call it).
    void cancel_running() { run_.cancel(); }

    // Form fields.
    int zneski_decimalke = 0;
    QString Map;
    QString uporabnik;
    QString geslo;
    QString init_server_name;
    QStringList TabeleList;
    int sifra_sql_stavka = 0;
    bool Maksimizirana = false;
    // The file-open dialog of F3 ("Baza za shranitev"); empty: the system's own.
    std::function<bool(QString& file)> DataDialog;

    QLabel* l_filter = nullptr;
    QLineEdit* FilterTabele = nullptr;
    QTreeWidget* tv = nullptr;
    QMenu* pu_tv = nullptr;
    QAction* Izdelajslectfromtabela1 = nullptr;
    QAction* mi_dodaj_prosti_indeks = nullptr;
    QAction* mi_transakcije = nullptr;
    QPlainTextEdit* sql = nullptr;
    QComboBox* zgodovina = nullptr;
    QPushButton* Rezultat = nullptr;
    QPushButton* brez = nullptr;
    QCheckBox* cbVZivo = nullptr;
    QPushButton* Izvoz = nullptr;
    QPushButton* Izpis = nullptr;
    QPushButton* sprememba_cp = nullptr;
    QPushButton* sb_f1 = nullptr;
    QPushButton* btnBaza = nullptr;
    QPushButton* sb_decimalke = nullptr;
    QCheckBox* cbRazsiri = nullptr;
    QCheckBox* cbVRazsiri = nullptr;
    QPushButton* sestavi = nullptr;
    QMenu* pu_razno = nullptr;
    QAction* SestaviDvePolji = nullptr;
    QAction* ServisPreverjamVerzijo = nullptr;
    QPushButton* Konec = nullptr;
    QTableView* DBGrid1 = nullptr;

    void vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyF1(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyF3(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyF4(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyF5(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyF8(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers);

private:
    void close_result();
    void add_history(const QString& text);
    void set_path_caption(const QString& path);
    void not_connected();
    QString selected_table() const;
    // Runs the memo's query into the grid (F9 and the open transactions).
    void run_query(const QString& text);
    // While the worker runs only its cancel works: every other command is refused.
    bool busy() const { return run_.running(); }
    // A close asked for during a run, done once the run has ended.
    void close_when_run_ended();
    bool close_after_run_ = false;

    std::unique_ptr<db::Connection> baza_;
    std::unique_ptr<db::Query> q_;
    BrowseTableModel* model_ = nullptr;
    CancellableRun run_;
};

// The console over the main connection's database, shown modally until it closes.
void open_browse(bool maximised = true);

}  // namespace zeter
