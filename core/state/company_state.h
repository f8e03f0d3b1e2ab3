/*
 * Declares the shared records through which start-up, logins and database opening pass their
 * results to each other. core_startup fills folders, program date, work areas and switches;
 * init_server_login may change the driver name; open_company_database reads map, driver and DBPath
 * and writes back the login kind and server folders. The accessors return references to the one
 * instance of each record, so writing through them changes the state for the whole program.
 */
#pragma once
// The running program's state: which program, folders, server and paths, the selected
// company and user. One global record, read nearly everywhere.

#include <QByteArray>
#include <QDateTime>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace zeter {

// Login kinds of database connections.
enum class TUporabnik : std::uint8_t { Sysdba = 0, Merko = 1 };

// Both fields are empty until init_database_logins has run; the Merko password is set again
// whenever a company database is requested.
struct DatabaseLogin {
    QString user;
    QString password;
};

// Server information of the current database.
struct TPodatkiIBInfo {
    QString Version;
    QString ServerName;
    QString UserName;
    int BaseLevel = 0;
    int major_version = 0;
    int minor_version = 0;
    bool zapis_v_cash = false;
    bool ver_firebird = false;
    bool ver_fb_15x = false;
    bool ver_fb_152 = false;
    bool ver_fb_153 = false;
    bool ver_fb_154 = false;
    bool ver_fb_20 = false;
    bool ver_fb_21 = false;
    bool ver_fb_25 = false;
    bool ver_fb_3x = false;
    bool ver_fb_4x = false;
    bool ver_fb_5x = false;
    bool ver_novell_nw = false;
    int SweepInterval = 0;
    QString nls_lang;
    QString nls_charset;
    int DBSQLDialect = 1;
    QString ErrMsg;
};

struct KsoLogin {
    QString Uporabnik;
    QString Geslo;
    bool Blokada_TRR = false;
};

struct TPodatkiPodjetja {
    QChar driver = QChar('I');  // 'I' Firebird/InterBase, 'O' Oracle, 'S' local tables
    // Set by open_company_database to the login it used: Sysdba for the program name "PANU" with
    // driver 'I', otherwise Merko.
    TUporabnik ib_user = TUporabnik::Sysdba;
    bool ip_povezava = false;
    bool linux = false;
    // Start-up gives this and the next two fields the same folder, with '/' at the end.
    QString exe_dir;
    QString direktorij;
    QString data_dir;
    // Apart from the driver letter, this name decides the Merko password: "INTRBASE" and "ORACLE"
    // lead to the legacy one, and "INTRBASE" may become "FIREBIRD" after a trial login.
    QString driver_name;
    QString dbExt;
    // When set, it replaces the folder worked out from the map, and existence is tested by
    // connecting instead of looking at the file.
    QString DBPath;
    // Second database folder, used for past years. It takes effect in open_company_database only
    // along with DBPath and a past year in the record or the request.
    QString DBPath2;
    // Folder of the first shared database defined, after DBPath has been applied. It is filled
    // once and then kept until the state is reset.
    QString ServerPath;
    // Filled like ServerPath but before DBPath is applied, so the two differ when DBPath points
    // elsewhere.
    QString ServerSharedPath;
    bool LockNoWait = false;
    QString ShareDBPath;
    QString HostName;
    QString HostIp;
    // Put in front of the database path for the server; for Oracle it is passed to the connection
    // as it stands. Empty means that the files are local.
    QString map;
    QString map_priloge;
    // Decides the path behind the map: 1 and 2 add the company folder, 3 only the file name, other
    // values the program folder too.
    int map_tip = 0;
    int map_tip_priloge = 0;
    int podatki_leto = 0;
    int status_podatki_leto = 0;
    // This machine's name for the place the map stands for, used to look for the file and create
    // its folder.
    QString map_dir;
    QString map_dir_priloge;
    QString local_exe_dir;
    QString server_exe_dir;
    bool samo_eno_podjetje = false;
    bool program_skeniranje = false;
    bool program_skeniranje_lt = false;
    bool racunovodski_servis = false;
    int izbrano_podjetje = 0;
    int podjetje_priloge = 0;
    QString podjetje_priloge_naziv;
    int sortiranje = 0;
    QString naziv;
    QString davcna;
    QString naziv_za_izpise;
    QString appl_title;
    QString ime_programa;
    QString ver_programa;
    // Becomes part of the companies connection's name when that has a suffix.
    QString RegKeyName;
    QString DatotekeImeProg;
    QString EPosta;
    int tip_menujev = 0;
    int zg_rob_za_form_prazna_cel = 0;
    int user_id = 0;
    QString user;
    QString geslo;
    QString user_priimek;
    QString user_ime;
    QString menuji;
    QString menuji_opombe;
    QString izbran_menu;
    QString izbran_menu_naziv;
    QString priloge_mape;
    QString priloge_opombe;
    int stevilka_dodatni_menu = 0;
    int DodMenuOdRacStevilka = 0;
    int DodMenuDoRacStevilka = 0;
    QString NazivDodatniMenu;
    // Modification date of the program file; invalid when start-up did not find the file.
    QDateTime datum_programa;
    QDateTime server_datum;
    QString postaja;
    bool skupna_baza_uporabnikov = false;
    bool skupna_gesla_uporabnikov = false;
    bool skupna_gesla_v3 = false;
    TPodatkiIBInfo IBInfo;
    KsoLogin KSO;
    QByteArray MsSplLogo;
    bool blokada_nastavitve_gridov = false;
    int barvanje_gridov = 0;
    int barvanje_gridov_cx = 0;
    QString dxSkin;
    QString dxKind;
    QString dxSkinStari;
    bool UporabljajSkinPovsod = false;
    bool WinThemes = false;
    int InThreadArhiv = 0;
    int ThreadArhivCount = 0;
    int InThreadEEvidenca = 0;
    int ThreadGbxCount = 0;
    bool InTecajThread = false;
    bool InObrestiThread = false;
    bool InPreveriVerzijoThread = false;
    bool DomainUser = false;
    bool eMerko_zacasni_izklop = false;
};

TPodatkiPodjetja& current_company();

// One user name and password per login kind.
std::array<DatabaseLogin, 2>& database_logins();
// The reference is to the stored login itself, so assigning to its password changes what later
// connections use.
DatabaseLogin& database_login(TUporabnik kind);

// Work areas of the monitors (left, top, right, bottom), set at start-up.
struct WorkAreas {
    QRect monitor_work_area;
    QRect startup_work_area;
    QRect second_monitor_work_area;
    QRect third_monitor_work_area;
};
WorkAreas& work_areas();

// Command-line switches recorded at start-up.
struct CommandSwitches {
    bool sysdba_switch = false;
    bool sql_trace_on = false;
    // Recorded together with sql_trace_on, never without it.
    bool open_trace_on = false;
    bool archive_report_switch = false;
    bool restore_report_switch = false;
};
CommandSwitches& command_switches();

// Resets every global of this header to its start value (tests, start-up).
void reset_company_state();

}  // namespace zeter
