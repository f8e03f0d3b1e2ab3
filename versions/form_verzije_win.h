#pragma once
// Tform_verzije_win "Menjava verzije": logs in to the version service, shows the normal
// and the beta versions of the suite's programs, and on F9 replaces the ticked programs
// of the installation folder (the current folder). A running program is set aside under
// its "-rename.exe" name first; programs other workstations run are reported and nothing
// is downloaded in that run. One run at a time: the commands are off while it runs.

#include "core/memdata/mem_dataset.h"
#include "forms/base/vf_prazna_cel.h"
#include "versions/kso_client.h"

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;

namespace zeter {
class DatasetTableModel;
}

namespace zeter::versions {

// One program set aside in a run.
struct TListProg {
    QString ImeExe;     // Prog.exe, as the folder spells it
    QString ImeExeRen;  // Prog-rename.exe
};

class Tform_verzije_win : public Tvf_prazna_cel {
    Q_OBJECT

public:
    explicit Tform_verzije_win(QWidget* parent = nullptr);
    ~Tform_verzije_win() override;

    void FormShow() override;
    void FormClose() override;

    // Logs in and loads the list; clears OKOdpriFormo on every failure.
    void preglej_dostop();
    void OznaciProgramZaAvtoZamenjavo(const QString& AProg);
    void AutomaticDownload() { btnDownloadClick(); }
    void btnDownloadClick();
    void btnOznaciVseClick();
    void cxCBOznaciInstaliraneClick();
    void cxPageVerzijeChange();
    void bcx_IzhodClick();
    // Shows the window modally until it closes.
    int ShowModal();

    QString uporabnik;
    QString geslo;
    bool oznaceno = false;
    bool AutomaticInstallCloseForm = false;
    bool OKOdpriFormo = true;
    // Whether the last run replaced a program and left no failure.
    bool last_run_replaced = false;
    QString last_failures;
    QString last_run_folder;  // the client's private folder of the last run
    bool running() const { return running_; }

    memdata::MemDataset CDS_Programi{QStringLiteral("CDS_Programi")};
    std::unique_ptr<TKSO> version_service_client;
    SoapClientOptions HTTPRIOZeter;
    // The connections to the companies and shared databases (Process, PostajaIme,
    // PostajaIp, TimeStamp); by default collect_register_db_attachments.
    std::function<void(memdata::MemDataset&)> collect_connections;

    QTabWidget* cxPageVerzije = nullptr;
    QTableView* GridVerzije = nullptr;
    QTableView* GridVerzijeBeta = nullptr;
    QLabel* lblBeta = nullptr;
    QPushButton* btnOznaciVse = nullptr;
    QCheckBox* cxCBOznaciInstalirane = nullptr;
    QPushButton* btnDownload = nullptr;
    QPushButton* bcx_Izhod = nullptr;
    DatasetTableModel* DS_Programi = nullptr;

    // Model columns of the two views.
    enum Column { ColNaziv, ColDatum, ColDatumBeta, ColVelikost, ColNamesti, ColNamestiBeta };

    void FormKeyDown(quint16& key, Qt::KeyboardModifiers shift) override;

private:
    void vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers);
    void toggle_current();
    void remove_duplicates();
    void set_commands_enabled(bool on);
    QTableView* active_grid() const;
    QString mark_of_tab() const;
    bool running_ = false;
};

// "Ni na voljo" for an empty date or one before 31.12.1899.
bool version_date_available(const QVariant& date);

}  // namespace zeter::versions
