// Moving every database of a demo installation into one hidden data folder: the new
// names, the log, a working installation afterwards that refuses a second run, and a
// failure half-way that leaves every file where it was.
#include "admin/register/tests/register_fixture.h"

#include "admin/company_connections.h"
#include "admin/main_form.h"
#include "admin/files/verified_move.h"
#include "admin/moves/hidden_folder_move.h"
#include "admin/program_globals.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/local_disk.h"
#include "core/paths/merko_ini.h"
#include "core/settings/settings.h"
#include "core/startup/server_logins.h"
#include "core/startup/company_databases.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/data_folder_lock.h"
#include "core/text/win1250.h"
#include "core/ui/splash.h"
#include "paramdialog/testing/ekran_script.h"
#include "schema/companies/named_parameters.h"
#include "testsupport/faults/failing_calls.h"
#include "testsupport/file_bytes.h"
#include "testsupport/program_start/company_folder_start.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter {
namespace {

using test::file_bytes;

// Gives the bare names of the files in a folder, subfolders left out. Hidden files count, so a
// forgotten dot file breaks a comparison too. The order is by character code, capitals before
// small letters, and the lists in the tests must keep it: ARHIV_MERKO.FDB comes before merko.fdb,
// ZAVIZ.FDB before ZAVIZ.bak. A missing folder gives an empty list.
QStringList files_of(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The new name is V, the company number padded to four digits, the year if the file has one, and
// the kind. For company 7, 2019_merko.fdb becomes V0007_2019_PODATKI.FDB. An empty name means that
// the file is no database to be moved.
TEST(HiddenDatabaseName, FollowsTheSchemeAndLeavesOtherFilesOut) {
    struct Case {
        const char* file;
        const char* name;
    };
    // The file names mix small and capital letters on purpose: matching ignores case, while the
    // new name comes out in capitals. A year goes with the data or the attachments database but
    // not with the documents one, so 2019_merko_dokumenti.fdb gets no name.
    const Case cases[] = {
        {"merko.fdb", "V0007_PODATKI.FDB"},       {"MERKO_PRILOGE.FDB", "V0007_PRILOGE.FDB"},
        {"merko_dokumenti.fdb", "V0007_DOKUMENTI.FDB"}, {"2019_merko.fdb", "V0007_2019_PODATKI.FDB"},
        {"2000_MERKO_PRILOGE.FDB", "V0007_2000_PRILOGE.FDB"},
        {"1999_merko.fdb", ""},  // before 2000
        {"ARHIV_MERKO.FDB", ""}, // MERKO at neither place
        {"2019_merko_dokumenti.fdb", ""}, {"merko.zip", ""}, {"merko_stara.fdb", ""}, {"abcd_merko.fdb", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(hidden_database_name(c.file, 7), QString(c.name)) << c.file;
    // The proposal is a sibling of the program folder, not a folder inside it: the closing slash
    // is dropped before DB is added.
    EXPECT_EQ(proposed_hidden_folder("/srv/Programi/Merko/"), "/srv/Programi/MerkoDB");
}

// Checks how the folder is written for the server from three things: the company's map, the Linux
// flag and the Firebird version. Where the map holds a Windows path, the derived value (here just
// x) is not used at all, and the result is built from this computer's name and the folder with
// backslashes.
TEST(HiddenFolderDbpath, TheServersFormOfTheFolder) {
    struct Case {
        QString map;
        bool linux;
        bool firebird5;
        QString derived;
        QString value;
    };
    // Asked at run time because the expected values hold the name of whichever machine runs the
    // test.
    const QString me = computer_name();
    // With the Firebird 5 flag the port becomes 3055: srv/3050: turns into srv/3055:, and a name
    // without a port gets /3055. The last case has another computer in its map, yet the value
    // names this one, since the hidden folder lies here.
    const Case cases[] = {
        {"", false, false, "/d/MerkoDB/", "/d/MerkoDB/"},  // in-process engine
        {"srv:", true, false, "srv:/d/MerkoDB/", "srv:/d/MerkoDB/"},
        {"srv/3050:", true, true, "srv/3050:/d/MerkoDB/", "srv/3055:/d/MerkoDB/"},
        {me + ":C:\\Merko", false, false, "x", me + ":\\d\\MerkoDB\\"},
        {"drugi:C:\\Merko", false, true, "x", me + "/3055:\\d\\MerkoDB\\"},
    };
    for (const Case& c : cases) {
        // The current company is state shared by the whole program, so each case starts from a
        // clean one. The reset after the loop keeps the last case's map and flags from reaching
        // later tests.
        reset_company_state();
        TPodatkiPodjetja& cc = current_company();
        cc.map = c.map;
        cc.linux = c.linux;
        // The versions up to 3 are set in every case, so only the 4 and 5 flags below differ and
        // they alone account for the changed port.
        cc.IBInfo.ver_firebird = cc.IBInfo.ver_fb_15x = cc.IBInfo.ver_fb_20 = cc.IBInfo.ver_fb_21 = cc.IBInfo.ver_fb_25 =
            cc.IBInfo.ver_fb_3x = true;
        cc.IBInfo.ver_fb_4x = cc.IBInfo.ver_fb_5x = c.firebird5;
        EXPECT_EQ(hidden_folder_dbpath(c.derived, "/d/MerkoDB/"), c.value) << c.map.toStdString();
    }
    reset_company_state();
}

// An installation ready to be moved: companies 1 and 2 of the base fixture, company 7 added here,
// an empty hidden folder and a form that has already started once. Tests take a request from
// request(), change what they need, and use expect_nothing_moved() to prove that a refused move
// left the start state.
class HiddenFolderMoveTest : public test::RegisterFixture {
protected:
    void SetUp() override {
        RegisterFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the rest would go on with half a fixture.
        if (HasFatalFailure()) return;
        // A third company, 7, with past years and files that are no databases of it.
        run_sql("insert into ZAVIZ (SIFRA, NAZIV) values (7, 'Sedem d.o.o.')");
        make_database(7, "merko.fdb");
        // The two rows are the mark by which tests recognise company 7's data after a move or a
        // put-back: a count of 2 shows that the right database opens with its contents.
        run_sql("create table RACUNI (ID integer)", 7);
        run_sql("insert into RACUNI values (1)", 7);
        run_sql("insert into RACUNI values (2)", 7);
        make_database(7, "merko_priloge.fdb");
        make_database(7, "2019_merko.fdb");
        // None of these three fits the naming scheme, so a plain move must leave them in the
        // company's folder, and only an adding move takes them along as other files.
        for (const char* f : {"1999_merko.fdb", "ARHIV_MERKO.FDB", "opombe.txt"}) {
            QFile file(folder() + "7/" + f);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(f);
        }
        // Ends with a slash because the tests add file names straight to it.
        hidden_ = folder() + "MerkoDB/";
        ASSERT_TRUE(QDir().mkpath(hidden_));
        form_ = std::make_unique<Tform_zeti_v2>();
        ASSERT_TRUE(form_->run_showing());
        // Closed so that the form does not hold the register while its file is moved. A test that
        // needs this connection has to open it again itself.
        form_->baza_firme()->close();
        // Read only after the form has started, so that anything the start itself writes to the
        // settings does not look like a change made by the move.
        ini_before_ = file_bytes(ini_file());
    }
    // The form goes first, while the folder and databases its connections use are still there;
    // only then does the base fixture clear up.
    void TearDown() override {
        form_.reset();
        RegisterFixture::TearDown();
    }
    // Makes a company database by opening it with create_if_missing, then closes it again so that
    // no connection keeps the file in use when a test moves it.
    static void make_database(int company, const QString& name) {
        db::Connection c("PRIPRAVA_BAZA");
        CompanyDatabaseRequest r;
        r.company = company;
        r.file_name = name;
        r.create_if_missing = true;
        open_company_database(c, r);
        c.open();
        c.close();
    }
    // The plain request: all three companies, with the fixture's own settings file as the one
    // whose DBPATH is rewritten. Built anew on each call, so a mover or another folder set by a
    // test does not carry over to its next request.
    HiddenMoveRequest request() const {
        HiddenMoveRequest r;
        r.hidden_folder = hidden_;
        r.companies = {1, 2, 7};
        r.ini_file = ini_file();
        return r;
    }
    // Compares the installation with what SetUp left. The hidden folder must be completely empty,
    // so a test that put a file there has to remove it before calling this.
    void expect_nothing_moved() {
        EXPECT_EQ(files_of(hidden_), QStringList());
        EXPECT_EQ(files_of(folder() + "7"), QStringList({"1999_merko.fdb", "2019_merko.fdb", "ARHIV_MERKO.FDB", "merko.fdb",
                                                         "merko_priloge.fdb", "opombe.txt"}));
        EXPECT_TRUE(QFileInfo::exists(folder() + "firme.fdb"));
        EXPECT_TRUE(QFileInfo::exists(folder() + "1/merko.fdb"));
        // The settings must be the same byte for byte, not only in their DBPATH.
        EXPECT_EQ(file_bytes(ini_file()), ini_before_);
        // Opens company 7's database at its old place, which shows that the file is still a
        // working database and not just a name.
        EXPECT_EQ(query_value("select count(*) from RACUNI", 7).toInt(), 2);
    }

    // Held by pointer because destroying it and making another is how the tests play a new start
    // of the program.
    std::unique_ptr<Tform_zeti_v2> form_;
    QString hidden_;
    // The settings file as it was before any move.
    QByteArray ini_before_;
};

TEST_F(HiddenFolderMoveTest, ThreeCompaniesGetTheNewNamesAndTheInstallationWorksFromThere) {
    const HiddenMoveResult r = move_databases_to_hidden_folder(request());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.companies, 3);
    // Seven are the register and the shared database, one each for companies 1 and 2, and three
    // for company 7: data, attachments and the year 2019.
    EXPECT_EQ(r.databases, 7);
    EXPECT_EQ(files_of(hidden_), QStringList({"FIRME.FDB", "SKUPNA.FDB", "V0001_PODATKI.FDB", "V0002_PODATKI.FDB",
                                               "V0007_2019_PODATKI.FDB", "V0007_PODATKI.FDB", "V0007_PRILOGE.FDB"}));
    EXPECT_EQ(files_of(folder() + "7"), QStringList({"1999_merko.fdb", "ARHIV_MERKO.FDB", "opombe.txt"}));
    EXPECT_FALSE(QFileInfo::exists(folder() + "firme.fdb"));
    // DBPATH is the last thing that makes the move real: it is what the next start reads to find
    // the databases.
    EXPECT_EQ(read_ini_value(ini_file(), "DBPATH"), hidden_);
    // UTF-8 with LF, as the program's other logs.
    const QByteArray log_bytes = file_bytes(folder() + "PremikBazPodatkov.txt");
    EXPECT_FALSE(log_bytes.contains('\r'));
    EXPECT_TRUE(log_bytes.endsWith('\n'));
    const QString log = QString::fromUtf8(log_bytes);
    // Bytes that are not valid UTF-8 would turn into replacement characters, so the log comes back
    // unchanged only if it was UTF-8 throughout.
    EXPECT_EQ(log.toUtf8(), log_bytes);
    EXPECT_TRUE(log.contains("// Premik podatkovnih baz v skrito mapo (")) << log.toStdString();
    // The range runs from the lowest to the highest number and says nothing of gaps: companies 1,
    // 2 and 7 give 1-7, and only the count tells that there are three.
    EXPECT_TRUE(log.contains("// Nastavitev: Podjetja: 1-7 (Vseh=3);")) << log.toStdString();
    // Leta(1) counts the past years moved, here just 2019; the 1999 file is no database by the
    // naming scheme and is not counted.
    EXPECT_TRUE(log.contains("Podjetje: 007; Prepis: Merko; Priloge; Merko-Leta(1); \n")) << log.toStdString();
    EXPECT_TRUE(log.contains("Podjetje: 001; Prepis: Merko; \n")) << log.toStdString();

    // A new start reads the new settings: the register and the companies open from there.
    form_.reset();
    // Run after the old form is gone and before the new one is made, so that the new form takes
    // its settings from the folder and not from the earlier run.
    test::start_in_company_folder(folder());
    form_ = std::make_unique<Tform_zeti_v2>();
    ASSERT_TRUE(form_->run_showing());
    EXPECT_TRUE(form_->ok_tabela_firme);
    EXPECT_EQ(current_company().DBPath, hidden_);
    EXPECT_TRUE(form_->go_to_company(7));
    // The old files are gone from folder 7, so these two rows can only come from the database in
    // the hidden folder.
    EXPECT_EQ(query_value("select count(*) from RACUNI", 7).toInt(), 2);
    EXPECT_EQ(query_value("select count(*) from ZAVIZ where SIFRA=7").toInt(), 1);
    // The hidden folder is a folder of this machine: what is there exists, what is not does not.
    for (int n : {1, 2, 7}) EXPECT_TRUE(company_database_exists(n, folder())) << n;
    EXPECT_FALSE(company_database_exists(5, folder()));
    EXPECT_TRUE(shared_database_exists("firme.fdb", false));
    EXPECT_FALSE(shared_database_exists("nobene.fdb", false));

    // A second run does nothing and says so.
    ui_->clear_messages();
    // No dialog is scripted here: the DBPATH that already points to the hidden folder is enough
    // for the command to answer with a message and end.
    move_databases_to_hidden_folder_command(*form_);
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Premik podatkovnih baz: je bil že narejen (DBPath=" + hidden_ + ")!");
    EXPECT_EQ(files_of(hidden_).size(), 7);
}

TEST_F(HiddenFolderMoveTest, AServerOlderThanFirebird25IsRefused) {
    // Accepted with the fixture's own version first, so that the refusal below can come only from
    // the flags cleared in between.
    EXPECT_EQ(hidden_move_refusal({1, 2, 7}), QString());
    TPodatkiIBInfo& info = current_company().IBInfo;
    // All the flags from 2.5 up must go: one left standing would still count as a new enough
    // server.
    info.ver_fb_25 = info.ver_fb_3x = info.ver_fb_4x = info.ver_fb_5x = false;
    EXPECT_EQ(hidden_move_refusal({1, 2, 7}), "Premik podatkovnih baz: nameščen mora biti Firebird-2.5 ali novejši!");
}

TEST_F(HiddenFolderMoveTest, TheWebDatabasesLocationsFollowIntoTheHiddenFolder) {
    // Set before the move because the rows it corrects also get this login's user name; the query
    // below finds it in place of X.
    database_login(TUporabnik::Merko) = {"MERKO", "Mrk-9fq2"};
    test::TempDatabase web;
    web.exec("create table UPORABNIK_BAZE_PRAVICE (ID_UPORABNIK integer, ID_BAZE integer, LOKACIJA varchar(200), "
             "NAZIV varchar(80), BAZAUPORABNIK varchar(30), BAZAGESLO varchar(30))");
    // The location says MERKO.FDB while the file on disk is merko.fdb: the row must be recognised
    // all the same.
    web.exec("insert into UPORABNIK_BAZE_PRAVICE values (1, 1, '" + folder() + "7/MERKO.FDB', '(7) Sedem', 'X', 'Y')");
    // Lies outside local_base, so it belongs to another installation. Neither its location nor its
    // user may change, although the company number is also 7.
    web.exec("insert into UPORABNIK_BAZE_PRAVICE values (1, 2, '/drugje/7/MERKO.FDB', '(7) Tuje', 'X', 'Y')");
    HiddenMoveRequest r = request();
    r.web.path = web.path();
    r.web.local_base = folder();
    r.web.user = "SYSDBA";
    const HiddenMoveResult result = move_databases_to_hidden_folder(r);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.web_rows, 1);
    EXPECT_TRUE(hidden_move_summary(result).endsWith("V Web-Merko bazi je bilo popravljenih 1 zapisov lokacij baz.\r\n"));
    db::Query q;
    q.set_connection(&web.connection());
    q.set_sql("select LOKACIJA, BAZAUPORABNIK from UPORABNIK_BAZE_PRAVICE order by ID_BAZE");
    q.open();
    QStringList rows;
    for (q.first(); !q.eof(); q.next()) rows << q.field(0).as_string() + "|" + q.field(1).as_string();
    // Row 1 has the new file name and the new user, row 2 is untouched, which agrees with the
    // count of one corrected row.
    EXPECT_EQ(rows.join("\n").toStdString(), (hidden_ + "V0007_PODATKI.FDB|MERKO\n/drugje/7/MERKO.FDB|X").toStdString());
    // The shared database at its new place knows the new base.
    db::Connection shared("PREVERI_SKUPNA");
    // Opened by its full path in the hidden folder, so the parameter is read from the moved file
    // itself.
    define_connection('I', TUporabnik::Merko, hidden_ + "SKUPNA.FDB", shared, "SYSDBA", "");
    shared.open();
    EXPECT_EQ(read_db_sk_param("WEB_MERKO_V2_LOCAL_BAZA_SN", shared.name()).trimmed().toStdString(), hidden_.toStdString());
    shared.close();
}

// The adding switch and the ZAVIZ database in the hidden folder must agree: adding needs one
// there, a plain move must not find one. Only with adding on does the programs folder matter as
// well.
TEST_F(HiddenFolderMoveTest, AddingEntriesMustFitTheHiddenFolder) {
    const QString programs = folder() + "druga";
    ASSERT_TRUE(QDir().mkpath(programs));
    // Without adding and without ZAVIZ there is nothing to object to, and the empty programs
    // folder is not looked at.
    EXPECT_EQ(adding_entry_error(hidden_, false, {}), QString());
    EXPECT_EQ(adding_entry_error(hidden_, true, programs),
              "Baza ZAVIZ v skriti mapi NE obstaja. Izklopi Dodajanje podjetij v skrito mapo!");
    // From here on the hidden folder has a register, so the same two settings of the switch swap
    // their outcomes. Any register will do, since only its presence is asked for.
    ASSERT_TRUE(QFile::copy(folder() + "firme.fdb", hidden_ + "ZAVIZ.FDB"));
    struct Case {
        bool adding;
        QString programs;
        const char* error;
    };
    // The programs folder must be given, must exist and must differ from the current one: folder()
    // does exist, but is refused because it is the installation's own.
    const Case cases[] = {
        {false, programs, "Baza ZAVIZ v skriti mapi ŽE obstaja. Nastavi Dodajanje podjetij v skrito mapo!"},
        {true, "", "Nastavi (obstoječo) mapo za programe za prepis ostalih datotek!"},
        {true, folder() + "ni", "Nastavi (obstoječo) mapo za programe za prepis ostalih datotek!"},
        {true, folder(), "Dodajenje (prepis) podjetij: Mapa za programe je enaka trenutni programski mapi!"},
        {true, programs, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(adding_entry_error(hidden_, c.adding, c.programs), QString::fromUtf8(c.error));
}

// Sends the same request four times. The first three attempts each meet a different obstacle and
// must leave all files and rows in place; each obstacle is then cleared, so that the last attempt
// goes through and shows that none of the earlier ones left anything behind.
TEST_F(HiddenFolderMoveTest, AddedCompanyJoinsTheOtherInstallationWithItsRowsAndFiles) {
    // The other installation: its register in the hidden folder, with a company of its own
    // and an older row of 7.
    ASSERT_TRUE(QFile::copy(folder() + "firme.fdb", hidden_ + "ZAVIZ.FDB"));
    // Written after the other register was copied, so this user and the values below exist only in
    // this installation and can reach the other one only through the move.
    run_sql("insert into UPORABNIK (FIRMA, NAZIV, WIN_USER, IME_PROGRAMA, GESLO) values (7, 'ana', 'ana', 'MERKO', 'geslo')");
    run_sql("update ZAVIZ set DAVCNA='11111111', GUID='guid-7' where SIFRA=7");
    run_sql("insert into FIRME_PODATKI (FIRMA) values (7)");
    // Opens a connection of its own for each statement and closes it again, so that nothing holds
    // the other register while its file is renamed or the move works on it.
    const auto in_other = [this](const QString& sql) {
        db::Connection other("DRUGI_ZAVIZ");
        define_connection('I', TUporabnik::Merko, hidden_ + "ZAVIZ.FDB", other, "SYSDBA", "");
        other.open();
        execute_sql(sql, true, other.name());
        other.close();
    };
    in_other("update ZAVIZ set NAZIV='Stara sedmica' where SIFRA=7");
    in_other("insert into ZAVIZ (SIFRA, NAZIV) values (9, 'Tuje d.o.o.')");
    // Removes any row that came along with the copied register; the count of 1 at the end then
    // proves that the move brought it.
    in_other("delete from FIRME_PODATKI where FIRMA=7");
    const QString programs = folder() + "druga/";
    ASSERT_TRUE(QDir().mkpath(programs));
    // SetUp closed this connection, and the request below refers to it by name, so it must be open
    // before the move reads company 7's rows through it.
    form_->baza_firme()->open();
    HiddenMoveRequest r = request();
    r.companies = {7};
    r.adding = true;
    r.programs_folder = programs;
    r.firme_connection = form_->baza_firme()->name();

    // A register of the other installation that does not open: all stays in place.
    QFile::rename(hidden_ + "ZAVIZ.FDB", hidden_ + "ZAVIZ.bak");
    // A text file under the register's name: it exists, so the first check is met, but it cannot
    // be opened as a database.
    QFile broken(hidden_ + "ZAVIZ.FDB");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("to ni baza");
    // Closing writes out the buffered text; before that the file on disk could still be empty.
    broken.close();
    HiddenMoveResult result = move_databases_to_hidden_folder(r);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains("ZAVIZ")) << result.error.toStdString();
    EXPECT_EQ(files_of(hidden_), QStringList({"ZAVIZ.FDB", "ZAVIZ.bak"}));
    // Three databases and three other files, the same six that SetUp made.
    EXPECT_EQ(files_of(folder() + "7").size(), 6);
    EXPECT_FALSE(QFileInfo::exists(programs + "7"));
    EXPECT_EQ(query_value("select count(*) from ZAVIZ where SIFRA=7").toInt(), 1);
    QFile::remove(hidden_ + "ZAVIZ.FDB");
    QFile::rename(hidden_ + "ZAVIZ.bak", hidden_ + "ZAVIZ.FDB");

    // The other register has a 7 of its own: refused, and all stays in place.
    result = move_databases_to_hidden_folder(r);
    EXPECT_FALSE(result.ok);
    // The number alone decides: the other row is named Stara sedmica, yet it blocks the move,
    // because two companies cannot share number 7 in one register.
    EXPECT_TRUE(result.error.contains("Podjetje 7 že obstaja v bazi ZAVIZ skrite mape")) << result.error.toStdString();
    EXPECT_EQ(files_of(hidden_), QStringList({"ZAVIZ.FDB"}));
    EXPECT_EQ(files_of(folder() + "7").size(), 6);
    EXPECT_EQ(query_value("select count(*) from ZAVIZ where SIFRA=7").toInt(), 1);
    // Clears the way for the next attempt, which would otherwise stop at the same refusal.
    in_other("delete from ZAVIZ where SIFRA=7");

    // No transaction opens (no table definitions): the rows are not copied one by one.
    TDatoteke* const defs = table_definitions();
    ASSERT_NE(defs, nullptr);
    // Without the definitions no transaction can begin. They are put back right after the call,
    // before anything is checked, because the later steps and the clearing up need them.
    set_table_definitions(nullptr);
    result = move_databases_to_hidden_folder(r);
    set_table_definitions(defs);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QString::fromUtf8("ni mogoče začeti"))) << result.error.toStdString();
    EXPECT_EQ(files_of(hidden_), QStringList({"ZAVIZ.FDB"}));
    EXPECT_EQ(files_of(folder() + "7").size(), 6);
    EXPECT_EQ(query_value("select count(*) from ZAVIZ where SIFRA=7").toInt(), 1);

    result = move_databases_to_hidden_folder(r);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.databases, 3);
    // The three files outside the naming scheme, which go to folder 7 under the new programs
    // folder and not into the hidden one.
    EXPECT_EQ(result.other_files, 3);
    EXPECT_TRUE(hidden_move_summary(result).contains("V nove mape podjetij je bilo premaknjenih 3 ostalih datotek."));
    EXPECT_EQ(files_of(hidden_), QStringList({"V0007_2019_PODATKI.FDB", "V0007_PODATKI.FDB", "V0007_PRILOGE.FDB", "ZAVIZ.FDB"}));
    EXPECT_EQ(files_of(programs + "7"), QStringList({"1999_merko.fdb", "ARHIV_MERKO.FDB", "opombe.txt"}));
    EXPECT_EQ(files_of(folder() + "7"), QStringList());
    // This installation keeps its register and settings, without company 7.
    EXPECT_TRUE(QFileInfo::exists(folder() + "firme.fdb"));
    EXPECT_EQ(file_bytes(ini_file()), ini_before_);
    // The company leaves this register once its rows stand in the other one; company 1 stays, so
    // only the asked-for company was removed.
    EXPECT_EQ(query_value("select count(*) from ZAVIZ where SIFRA=7").toInt(), 0);
    EXPECT_EQ(query_value("select count(*) from ZAVIZ where SIFRA=1").toInt(), 1);
    db::Connection other("DRUGI_ZAVIZ");
    define_connection('I', TUporabnik::Merko, hidden_ + "ZAVIZ.FDB", other, "SYSDBA", "");
    other.open();
    // Returns the first field of the first row, trimmed. A query that fails is reported and gives
    // an empty text, so the comparison fails too instead of reading through a null pointer.
    auto value = [&](const QString& sql) {
        std::unique_ptr<db::Query> q;
        EXPECT_TRUE(odpri_q(sql, q, other.name()));
        return q ? q->field(0).as_string().trimmed() : QString();
    };
    // The name comes from this installation; Stara sedmica would mean that the other register's
    // old row was still there.
    EXPECT_EQ(value("select NAZIV from ZAVIZ where SIFRA=7").toStdString(), "Sedem d.o.o.");
    EXPECT_EQ(value("select count(*) from ZAVIZ where SIFRA=9"), "1");
    EXPECT_EQ(value("select count(*) from UPORABNIK where FIRMA=7 and NAZIV='ana'"), "1");
    // Every column and every row of the company go with it.
    EXPECT_EQ(value("select GESLO from UPORABNIK where FIRMA=7 and NAZIV='ana'"), "geslo");
    EXPECT_EQ(value("select DAVCNA from ZAVIZ where SIFRA=7"), "11111111");
    EXPECT_EQ(value("select GUID from ZAVIZ where SIFRA=7"), "guid-7");
    EXPECT_EQ(value("select count(*) from FIRME_PODATKI where FIRMA=7"), "1");
    other.close();
}

TEST_F(HiddenFolderMoveTest, AFailureHalfWayOrAFileInTheWayMovesNothing) {
    HiddenMoveRequest r = request();
    int calls = 0;
    // The first three calls really move their files, so the failure of the fourth leaves something
    // to put back. A mover that failed at once would prove much less.
    r.mover = [&calls](const QString& s, const QString& t, QString* error) {
        if (++calls == 4) {
            *error = "vbrizgana napaka";
            return MoveOutcome::Failed;
        }
        return rename_or_copy(s, t, error);
    };
    HiddenMoveResult result = move_databases_to_hidden_folder(r);
    EXPECT_FALSE(result.ok);
    // No further file is tried after the failure, and the put-back does not go through this mover,
    // or the count would be higher.
    EXPECT_EQ(calls, 4);
    EXPECT_TRUE(result.error.contains("vbrizgana napaka")) << result.error.toStdString();
    expect_nothing_moved();

    // V0007_PODATKI.FDB of another installation stays, and so does all of this one.
    QFile other(hidden_ + "V0007_PODATKI.FDB");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("druga");
    other.close();
    // A fresh request, without the failing mover: this time the only obstacle is the file already
    // standing under the new name.
    result = move_databases_to_hidden_folder(request());
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains("Nova datoteka \"" + hidden_ + "V0007_PODATKI.FDB\" že obstaja!")) << result.error.toStdString();
    EXPECT_TRUE(result.error.contains("Premika datoteke \"" + folder() + "7/merko.fdb\" ne bom naredil!"));
    // The file in the way is neither overwritten nor removed by the refused move.
    EXPECT_EQ(file_bytes(hidden_ + "V0007_PODATKI.FDB"), "druga");
    // Removed by the test itself, since the check below wants the hidden folder empty.
    QFile::remove(hidden_ + "V0007_PODATKI.FDB");
    expect_nothing_moved();
}

// Killed once every file moved and its journal said so, the journal then cut at every
// length or any byte of it changed: the start applies none of it, makes no new register
// beside the one in the hidden folder, says what stands where and ends. Whole again, the
// journal lets the next start undo the move (its settings had not committed), and so does
// the journal an earlier version wrote, whole by its JSON.
TEST_F(HiddenFolderMoveTest, AJournalThatIsNotWholeIsNeverAppliedAndNoRegisterIsMade) {
    // A type of its own, so that EXPECT_THROW accepts only the hook's exception and not an error
    // of the move.
    struct Killed {};
    // Throws at the point where all files stand at their new places but the settings are not yet
    // written. The exception leaves the move without its usual put-back, so the disk looks as
    // after a killed process.
    set_move_kill_hook([](const QString& point) {
        if (point == QLatin1String("moved")) throw Killed{};
    });
    EXPECT_THROW(move_databases_to_hidden_folder(request()), Killed);
    // Taken away at once, so that the starts below run without being stopped at the same point.
    set_move_kill_hook({});
    const QString journal = folder() + ".premik_baz.journal";
    const QByteArray whole = file_bytes(journal);
    ASSERT_FALSE(whole.isEmpty());
    const QStringList hidden_files = files_of(hidden_);
    ASSERT_TRUE(hidden_files.contains("FIRME.FDB")) << hidden_files.join(' ').toStdString();
    ASSERT_FALSE(QFileInfo::exists(folder() + "firme.fdb"));
    const QByteArray ini = file_bytes(ini_file());

    // Puts the given bytes in place of the journal, starts the program and expects the start to
    // refuse. It then checks that nothing on disk has changed, the damaged journal included, so
    // each call finds the same state as the one before.
    const auto start_with = [&](const QByteArray& bytes, const std::string& what) {
        SCOPED_TRACE(what);
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
        f.close();
        form_.reset();
        ui_->clear_messages();
        form_ = std::make_unique<Tform_zeti_v2>();
        EXPECT_FALSE(form_->run_showing());
        const QString shown = ui_->take_message_texts().join('\n');
        EXPECT_TRUE(shown.contains("ni cel")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("V podatkovni mapi " + folder() + " ni baze podjetij")) << shown.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder() + "firme.fdb"));
        EXPECT_EQ(files_of(hidden_), hidden_files);
        // The journal has to stay as it is: it is the only record of where the files came from.
        EXPECT_EQ(file_bytes(journal), bytes);
        EXPECT_EQ(file_bytes(ini_file()), ini);
    };
    // Every length near both ends, each 37th between, to keep the number of starts down. With 1000
    // bytes it takes 0 to 64 one by one, then 101, 138 and so on to 878, where fewer than 128
    // bytes are left, and from there each length up to 999. The full length is left out, as that
    // journal is whole.
    for (qsizetype length = 0; length < whole.size(); length += length < 64 || whole.size() - length < 128 ? 1 : 37)
        start_with(whole.left(length), "cut to " + std::to_string(length));
    for (qsizetype at = 0; at < whole.size(); at += at < 32 || whole.size() - at < 96 ? 1 : 53) {
        QByteArray changed = whole;
        // Flips a single bit, so the byte is sure to differ and the length stays the same: a check
        // of the length alone would not notice.
        changed[at] = char(changed[at] ^ 0x04);
        start_with(changed, "byte " + std::to_string(at) + " changed");
    }
    // If any damaged journal was obeyed, the files no longer stand as the rest of the test
    // expects, and its failures would only mislead.
    if (HasFailure()) return;

    // The same journal as an earlier version wrote it, without its end line: whole by its
    // JSON, it is taken.
    QJsonObject earlier =
        QJsonDocument::fromJson(whole.left(whole.lastIndexOf("\n#zeter-dnevnik-konec "))).object();
    // A cut at the wrong place would give no valid JSON and so an empty object; this stops the
    // test before such a journal is written.
    ASSERT_TRUE(earlier.contains("moves"));
    // Taken out together with the end line, so that nothing but its JSON is left to tell that the
    // journal is whole.
    earlier.remove("format");
    QFile f(journal);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(earlier).toJson());
    f.close();
    form_.reset();
    ui_->clear_messages();
    test::start_in_company_folder(folder());
    form_ = std::make_unique<Tform_zeti_v2>();
    ASSERT_TRUE(form_->run_showing());
    // The journal goes once the move has been undone, so a later start does not undo it again.
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_TRUE(form_->ok_tabela_firme);
    // Closes the register as SetUp does, before the state is compared.
    form_->baza_firme()->close();
    expect_nothing_moved();
}

// The whole journal of a killed move that another user owns, or that others may write, is
// not obeyed: the start says whose it is or who may write it, and ends with nothing moved.
// Its own user's again, the next start undoes the move.
TEST_F(HiddenFolderMoveTest, AJournalOfAnotherUserOrThatOthersMayWriteIsNotObeyed) {
    struct Killed {};
    set_move_kill_hook([](const QString& point) {
        if (point == QLatin1String("moved")) throw Killed{};
    });
    EXPECT_THROW(move_databases_to_hidden_folder(request()), Killed);
    set_move_kill_hook({});
    const QString journal = folder() + ".premik_baz.journal";
    const QByteArray whole = file_bytes(journal);
    ASSERT_FALSE(whole.isEmpty());
    const QStringList hidden_files = files_of(hidden_);
    const QByteArray ini = file_bytes(ini_file());
    // Sets the owner and the mode of the journal through an open descriptor; the group id of -1
    // leaves the group as it is. The contents are not touched, so a refusal can only be due to
    // whose file it is and who may write it.
    const auto give = [&](uid_t owner, mode_t mode) {
        const int fd = ::open(QFile::encodeName(journal).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::fchown(fd, owner, gid_t(-1)), 0);
        EXPECT_EQ(::fchmod(fd, mode), 0);
        ::close(fd);
    };
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
        const char* told;
    };
    // Each case has one thing wrong: the first has a strict mode but a foreign owner, the second
    // the right owner but a mode that lets the group write.
    const Case cases[] = {{"another user's", 65534, 0600, "je od uporabnika nobody"},
                          {"this user's, the group may write it", ::geteuid(), 0660, "lahko pišejo tudi drugi"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only root may give a file away, so any other user runs just the second case. The line is
        // printed and the loop goes on, because GTEST_SKIP would leave the whole test.
        if (c.owner != ::geteuid() && ::geteuid() != 0) {
            std::cout << "[ skipped  ] " << c.what << " (giving a file to another user needs root)\n";
            continue;
        }
        give(c.owner, c.mode);
        form_.reset();
        ui_->clear_messages();
        form_ = std::make_unique<Tform_zeti_v2>();
        EXPECT_FALSE(form_->run_showing());
        const QString shown = test::unwrapped(ui_->take_message_texts().join('\n'));
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.told))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(journal)) << shown.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder() + "firme.fdb"));
        EXPECT_EQ(files_of(hidden_), hidden_files);
        EXPECT_EQ(file_bytes(journal), whole);
        EXPECT_EQ(file_bytes(ini_file()), ini);
    }
    // Both owner and mode are put right, whichever case ran last, and the same bytes that were
    // refused above are now obeyed.
    give(::geteuid(), 0600);
    form_.reset();
    ui_->clear_messages();
    test::start_in_company_folder(folder());
    form_ = std::make_unique<Tform_zeti_v2>();
    ASSERT_TRUE(form_->run_showing());
    EXPECT_FALSE(QFileInfo::exists(journal));
    form_->baza_firme()->close();
    expect_nothing_moved();
}

// The settings file's DBPATH cannot be written once the databases have moved: every database
// goes back, and the refusal gives the write's own reason.
TEST_F(HiddenFolderMoveTest, ASettingsWriteThatFailsTellsItsReasonAndMovesNothing) {
    HiddenMoveResult refused;
    {
        // Lives only in this block, so the checks after it run with working system calls again.
        test::FailingCalls full;
        // The settings are written by renaming a finished file over merko.ini; failing that rename
        // with a full disk hits the move after the databases have gone.
        full.fail_rename("merko.ini", ENOSPC);
        refused = move_databases_to_hidden_folder(request());
        // Shows that the planned failure was really met; otherwise the refusal could have some
        // other cause.
        EXPECT_GT(full.failures(), 0);
    }
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.startsWith("Ne morem zapisati parametrov v \"" + ini_file() + "\"!\r\n"))
        << refused.error.toStdString();
    EXPECT_TRUE(refused.error.contains("na disku ni več prostora")) << refused.error.toStdString();
    expect_nothing_moved();
}

// Another long operation on the data folder (an archive) holds its lock: the move waits a
// while for it, then moves nothing and says which operation runs; once it has ended the
// move goes.
TEST_F(HiddenFolderMoveTest, WhileAnotherOperationHoldsTheDataFolderNothingMoves) {
    {
        // The block ends the lock's life and so releases it, which is what lets the second move
        // below go ahead.
        DataFolderLock archive;
        // An empty text means that the lock was taken; otherwise it would say why not.
        ASSERT_EQ(archive.take(folder(), "arhiviranje", 0), QString());
        const HiddenMoveResult refused = move_databases_to_hidden_folder(request());
        EXPECT_FALSE(refused.ok);
        // The process number is the test's own, because the test itself holds the lock under the
        // name arhiviranje.
        EXPECT_TRUE(refused.error.contains("že poteka v drugem programu arhiviranje (proces " + QString::number(::getpid()) +
                                           ")"))
            << refused.error.toStdString();
        expect_nothing_moved();
    }
    const HiddenMoveResult moved = move_databases_to_hidden_folder(request());
    EXPECT_TRUE(moved.ok) << moved.error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(hidden_ + "V0007_PODATKI.FDB"));
}

TEST_F(HiddenFolderMoveTest, AHiddenFolderOnAnotherFileSystemGetsCopiesThatOpen) {
    QTemporaryDir shm("/dev/shm/zeter-skrita-XXXXXX");
    ASSERT_TRUE(shm.isValid());
    struct stat a {}, b {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &a), 0);
    ASSERT_EQ(::stat(QFile::encodeName(shm.path()).constData(), &b), 0);
    // On one file system a plain rename would do and no copy would be made, so the test would
    // prove nothing.
    if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the data folder's file system here";
    HiddenMoveRequest r = request();
    // Given without a closing slash, unlike hidden_: the move has to cope with both.
    r.hidden_folder = shm.path();
    const HiddenMoveResult result = move_databases_to_hidden_folder(r);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(files_of(shm.path()).size(), 7);
    // The original goes only with a copy made, and it must go, or the company would have two
    // databases.
    EXPECT_FALSE(QFileInfo::exists(folder() + "7/merko.fdb"));
    db::Connection c("PREVERI_SKRITO");
    // Set by hand since no new start reads the settings here; with it the database is opened under
    // its new name in the other file system.
    current_company().DBPath = shm.path() + "/";
    CompanyDatabaseRequest req;
    req.company = 7;
    open_company_database(c, req);
    c.open();
    c.close();
}

// A hidden folder that refuses the write test: nothing moves and the form keeps working
// on its companies database.
TEST_F(HiddenFolderMoveTest, ARefusedMoveLeavesTheCompaniesDatabaseOpen) {
    // Stored in capitals while the dialog below gets small letters: the comparison ignores case.
    ASSERT_TRUE(write_setting("Gesla", "admin_password_1", "SKRIVNO", RegistryRoot::Default, true));
    form_.reset();
    form_ = std::make_unique<Tform_zeti_v2>();
    ASSERT_TRUE(form_->run_showing());
    // The test copy's name is taken by a folder: the write test fails for any user.
    ASSERT_TRUE(QDir().mkpath(hidden_ + "OldMerkoIni.txt/x"));
    // A copy for the script to capture by value, so that it does not depend on the fixture object.
    const QString hidden = hidden_;
    test::EkranScript script;
    script.then([hidden](test::EkranDriver& d) {
        d.set_text("VNOS_15", hidden);
        d.set_text("VNOS_17", "skrivno");
        d.f9();
    });
    // The answer to the confirmation is laid ready beforehand, as the command does not return
    // until it has finished.
    ui_->answer_next(true);
    move_databases_to_hidden_folder_command(*form_);
    EXPECT_EQ(script.played(), 1);
    EXPECT_TRUE(ui_->last_message().text.contains("zaščitena proti pisanju")) << ui_->last_message().text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder() + "firme.fdb"));
    ASSERT_NE(form_->baza_firme(), nullptr);
    // The new form was not closed as in SetUp, so its register was open before the command and
    // must be open again after the refusal.
    EXPECT_TRUE(form_->baza_firme()->connected());
    EXPECT_EQ(query_value("select count(*) from ZAVIZ where SIFRA=7").toInt(), 1);
}

// A recorder that clicks the progress window's cancel once the files show that the first
// company's data database has been copied, and then lets the waiting copy go on.
class CancelOnceCopied : public test::RecordingUserInteraction {
public:
    explicit CancelOnceCopied(QString copied) : copied_(std::move(copied)) {}
    // Runs whenever the window handles its events. The flag is set only after the base call has
    // delivered the click; set earlier, it could let the copy end before the cancel arrived.
    // Afterwards the flag also keeps the cancel from being clicked again.
    void process_events() override {
        if (!clicked && QFileInfo::exists(copied_)) {
            click_cancel_on_events(true);
            test::RecordingUserInteraction::process_events();
            clicked = true;
            return;
        }
        test::RecordingUserInteraction::process_events();
    }
    // Atomic because the copying thread reads it while the window's thread writes it.
    std::atomic<bool> clicked{false};

private:
    QString copied_;
};

// Across file systems each file is copied on a thread of its own while the progress window
// names the company and stays alive; its cancel, clicked while a copy is under way, puts
// back everything that moved.
TEST_F(HiddenFolderMoveTest, TheProgressWindowNamesEachCompanyAndItsCancelPutsBackWhatMoved) {
    auto recorder = std::make_unique<CancelOnceCopied>(hidden_ + "V0001_PODATKI.FDB");
    // The guard takes over the recorder, so a plain pointer is kept for reading it. It is good
    // only as long as the guard lives.
    CancelOnceCopied* ui = recorder.get();
    test::RecordingUiGuard guard(std::move(recorder));
    HiddenMoveRequest r = request();
    r.names = {{1, "Demo d.o.o."}, {2, "Vzorec s.p."}, {7, "Sedem d.o.o."}};
    bool waited = false;
    // Copies and reports Copied even though both folders may lie on one file system, so the move
    // follows the path for a foreign file system on any machine.
    r.mover = [&](const QString& s, const QString& t, QString* error) {
        if (!copy_file_verified(s, t, error)) return MoveOutcome::Failed;
        if (t.endsWith("V0001_PODATKI.FDB")) {
            // The copy is done; it ends only once the window has been clicked meanwhile.
            QElapsedTimer bound;
            // A limit of a minute: if the cancel never comes, the copy still ends, waited stays
            // false and the test fails instead of hanging.
            bound.start();
            while (!ui->clicked && bound.elapsed() < 60000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            waited = ui->clicked;
        }
        return MoveOutcome::Copied;
    };
    HiddenMoveResult result;
    {
        // The request holds only the address of this window, so it must outlive the move; the
        // request is not used again after the block.
        TSplash spl;
        spl.Init("Trenutek...", true);
        r.splash = &spl;
        result = move_databases_to_hidden_folder(r);
        spl.Done();
    }
    EXPECT_TRUE(waited);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains("vse baze so ostale na svojih mestih")) << result.error.toStdString();
    EXPECT_TRUE(result.error.contains(QString::fromUtf8(kMovesCancelled))) << result.error.toStdString();
    expect_nothing_moved();
    // With everything back in its place there is nothing left for a next start to undo.
    EXPECT_FALSE(QFileInfo::exists(folder() + ".premik_baz.journal"));
    const QStringList texts = ui->last_splash().texts2;
    EXPECT_TRUE(texts.contains("Premik baz podjetja: (1) Demo d.o.o....")) << texts.join("|").toStdString();
    // Company 2 is never named: the cancel took hold after the first company's copy, before the
    // next company began.
    EXPECT_FALSE(texts.contains("Premik baz podjetja: (2) Vzorec s.p....")) << texts.join("|").toStdString();
}

TEST_F(HiddenFolderMoveTest, TheDialogWantsAnExistingFolderAndTheAdminPassword) {
    ASSERT_TRUE(write_setting("Gesla", "admin_password_1", "SKRIVNO", RegistryRoot::Default, true));
    form_.reset();
    form_ = std::make_unique<Tform_zeti_v2>();
    ASSERT_TRUE(form_->run_showing());
    const QString hidden = hidden_;
    const QString missing = folder() + "ni";
    test::EkranScript script;
    // Three rounds of the same dialog: a missing folder, a wrong password, then good entries. Each
    // refusal brings the dialog back, so each step fills in the next round.
    script.then([missing](test::EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), "Premik podatkovnih baz v skrito mapo (Admin)");
        d.set_text("VNOS_15", missing);
        d.set_text("VNOS_17", "skrivno");
        d.f9();
    });
    script.then([hidden](test::EkranDriver& d) {
        d.set_text("VNOS_15", hidden);
        d.set_text("VNOS_17", "napačno");
        d.f9();
    });
    // Only the password is typed again, as the folder from the round before stays in its field.
    // The spaces around the password are meant to be there: they are ignored, as is the case of
    // the letters.
    script.then([](test::EkranDriver& d) {
        d.set_text("VNOS_17", " skrivno ");
        d.f9();
    });
    ui_->answer_next(true);
    move_databases_to_hidden_folder_command(*form_);
    EXPECT_EQ(script.played(), 3);
    const QStringList shown = ui_->take_message_texts();
    // At least three, not exactly: other messages may come between the two refusals and the
    // closing one, which is why that one is looked for at the end.
    ASSERT_GE(shown.size(), 3) << shown.join("|").toStdString();
    EXPECT_EQ(shown[0], "Nova (skrita) podatkovna mapa ne obstaja!");
    EXPECT_EQ(shown[1], "Vnešeno geslo uporabnika Admin ni pravilno!");
    EXPECT_TRUE(shown.last().startsWith("Premik podatkovnih baz v skrito mapo je zaključen.")) << shown.join("|").toStdString();
    EXPECT_TRUE(QFileInfo::exists(hidden_ + "V0007_PODATKI.FDB"));
}

}  // namespace
}  // namespace zeter
