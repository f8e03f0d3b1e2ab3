// Deleting a company: its databases and safety archives kept in the folder of deleted
// companies, across file systems too, and never while someone works in its databases,
// on a private loopback Firebird server.
#include "admin/delete/company_delete.h"
#include "admin/files/verified_move.h"
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "admin/server_users.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/settings/settings.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "paramdialog/testing/ekran_script.h"
#include "core/state/table_definitions.h"
#include "core/system/data_folder_lock.h"
#include "schema/companies/named_parameters.h"
#include "schema/companies/register_tables.h"
#include "testsupport/file_bytes.h"
#include "testsupport/firebird_server.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/small_folder.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zeter {
namespace {

using memdata::MemDataset;

using test::file_bytes;
using test::put_file;

// Hidden entries are listed too, so a leftover temporary file would show up in a comparison of
// folder contents. The sort goes by character code, digits before letters, which fixes the order
// that the expected lists have to be written in: 2024_01_2024_a.zip comes before merko.fdb.
QStringList sorted_entries(const QString& folder) {
    QStringList l = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    l.sort();
    return l;
}

// Company 5 is the one deleted in these tests and company 6 the neighbour that has to survive. One
// Firebird server serves the whole suite, while each test gets its own data folder, companies
// database and main form. The deletion under test receives its surroundings through deletion_: the
// register's connection, the form's company list and a callback that stands for saving the
// register. Tests check four places afterwards: the files, the rows of the register, the list in
// memory and the number of saves.
class CompanyDeleteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new test::LoopbackFirebirdServer();
        server_->start();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    // The order of the steps matters. The form does not start without merko.ini, so the folder,
    // the settings, the logins and the companies database all have to be ready before run_showing.
    void SetUp() override {
        reset_company_state();
        // The server and its folder outlive a single test, so the counter gives each test a folder
        // of its own: brisanje1, brisanje2 and so on. Files kept by one test can not be mistaken
        // for those of the next.
        static int n = 0;
        data_ = QString::fromStdString(server_->data_folder().string()) + "/brisanje" + QString::number(++n);
        // mkpath makes the missing parents as well, so this one call makes the data folder, the
        // folder of company 5 and its subfolder.
        ASSERT_TRUE(QDir().mkpath(data_ + "/5/sub"));
        installation_folder() = data_ + "/";
        program_globals().arguments = {};
        // The server sees the data folder under the same path.
        put_file(data_ + "/merko.ini", "[PARAMS]\r\nMAP=" + host().toUtf8() + ":\r\n");
        ASSERT_TRUE(write_setting("Gesla", "default_admin_password", password(), RegistryRoot::Default, true));
        ASSERT_TRUE(write_setting("Gesla", "server_user_password", "Mrk-9fq2", RegistryRoot::Default, true));
        init_database_logins();
        // The user is replaced and not just added: the server keeps its users between the tests,
        // so from the second test on MERKO is already there.
        ASSERT_TRUE(replace_server_user(sysdba(), "MERKO", "Mrk-9fq2"));
        // The program's login makes and so owns the installation's databases.
        {
            // A scratch database that serves as a place to attach to as SYSDBA. The right to
            // create databases is granted for the whole server, not for this file, and an ordinary
            // user needs it before the next block can create firme.fdb as MERKO.
            ASSERT_TRUE(create_database(server_path("priprava.fdb"), "SYSDBA", password()));
            db::Connection c("PRIPRAVA");
            define_connection('I', TUporabnik::Sysdba, server_path("priprava.fdb"), c, "SYSDBA", password());
            c.open();
            execute_sql("grant create database to user MERKO", true, "PRIPRAVA");
            c.close();
        }
        // The companies database of the installation, made once per test (the form
        // upgrades it only once per run).
        {
            ASSERT_TRUE(create_database(server_path("firme.fdb"), "MERKO", "Mrk-9fq2"));
            TDatoteke defs;
            defs.ime_programa = "ZAVIZ";
            defs.ime_baze = "PRIPRAVA_FIRME";
            define_register_tables(defs);
            db::Connection c("PRIPRAVA_FIRME");
            define_connection('I', TUporabnik::Merko, server_path("firme.fdb"), c, "MERKO", "Mrk-9fq2");
            c.open();
            upgrade_register_database_again(defs, "PRIPRAVA_FIRME");
            // Closed before the form starts, so that the register is left to the form's own
            // connection.
            c.close();
        }
        form_ = std::make_unique<Tform_zeti_v2>();
        ASSERT_TRUE(form_->run_showing());
        QString shown;
        // The form's messages are gathered so that a failed start says its reason in the test
        // output.
        for (const auto& m : ui_->messages()) shown += m.text + "\n";
        ASSERT_TRUE(form_->ok_tabela_firme) << shown.toStdString();
        // The SQL of the tests runs over the form's own connection, so count() sees the register
        // just as the deletion leaves it there.
        firme_ = form_->baza_firme()->name();
        // The form has already read its list by now, so the rows added here would not appear in
        // it. That is why the same two companies are also appended to mtFirme below; a company has
        // to be in both places for the checks of the rows and of the list to mean anything.
        execute_sql("insert into ZAVIZ (SIFRA, NAZIV) values (5, 'Pet d.o.o.')", true, firme_);
        execute_sql("insert into ZAVIZ (SIFRA, NAZIV) values (6, 'Šest d.o.o.')", true, firme_);
        execute_sql("insert into FIRME_PODATKI (FIRMA) values (5)", true, firme_);
        form_->mtFirme().append_record({5, "Pet d.o.o."});
        form_->mtFirme().append_record({6, "Šest d.o.o."});

        // Real databases, not dummy files: the tests attach to them to play another workstation,
        // and open them again after they have been moved.
        for (const char* db : {"5/merko.fdb", "5/merko_priloge.fdb"})
            ASSERT_TRUE(create_database(server_path(db), "MERKO", "Mrk-9fq2"));
        // Each file holds its own relative name and the word vsebina, for example "5/podw.zip
        // vsebina", so a file found in the archive folder can be traced back to its source. The
        // zip files are the ones to be kept; opombe.txt and sub/izpis.txt are ordinary files that
        // go away with the folder.
        for (const char* f : {"5/mq_05_d3.zip", "5/mq_05_m12.zip", "5/mq_05_t2.zip", "5/podw.zip", "5/2024_01_2024_a.zip",
                              "5/opombe.txt", "5/sub/izpis.txt"})
            put_file(data_ + "/" + f, QByteArray(f) + " vsebina");
        deletion_.firme_connection = firme_;
        // A pointer into form_, so deletion_ can be used just as long as the form lives.
        deletion_.companies = &form_->mtFirme();
        // Counting the calls shows how far a deletion got: 0 means that it stopped before saving
        // the register. Two tests put a callback that returns false in this place.
        deletion_.save_register = [this] {
            ++saves_;
            return true;
        };
    }
    // The form is released here, ahead of the fixture's other members, so that it is gone before
    // the company state is reset.
    void TearDown() override {
        form_.reset();
        reset_company_state();
    }

    static QString password() { return QString::fromStdString(server_->sysdba_password()); }
    static QString host() { return "127.0.0.1/" + QString::number(server_->port()); }
    static db::ServiceLogin sysdba() { return {host(), "SYSDBA", password()}; }
    QString server_path(const QString& relative) const { return host() + ":" + data_ + "/" + relative; }
    // Plays another workstation in the database under the program's own login. The attachment
    // lasts as long as the returned pointer, so the block in which a test holds it is the time
    // when the deletion has to refuse.
    std::unique_ptr<db::Connection> attach_remote(const QString& relative) const {
        auto c = std::make_unique<db::Connection>("DRUGA_POSTAJA");
        define_connection('I', TUporabnik::Merko, server_path(relative), *c, "MERKO", "Mrk-9fq2");
        c->open();
        return c;
    }
    // Gives -1 when the query does not open, so a failed query can not pass for the expected count
    // of 0.
    int count(const QString& sql) const {
        std::unique_ptr<db::Query> q;
        EXPECT_TRUE(odpri_q(sql, q, firme_));
        return q ? static_cast<int>(q->field(0).as_integer()) : -1;
    }
    bool in_list(int n) const { return form_->mtFirme().locate("SIFRA", {n}); }
    // F9 in the dialog, Yes to the question.
    bool delete_five(test::EkranScript& script) {
        script.then([](test::EkranDriver& d) { d.f9(); });
        ui_->answer_next(true);
        return delete_company_with_data(deletion_, 5, "Pet d.o.o.");
    }

    // The settings and the recording of messages are declared before form_, so they are
    // constructed earlier and destroyed later than the form that works with them.
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QString data_;
    QString firme_;
    std::unique_ptr<Tform_zeti_v2> form_;
    CompanyDeletion deletion_;
    int saves_ = 0;
    static test::LoopbackFirebirdServer* server_;
};

test::LoopbackFirebirdServer* CompanyDeleteTest::server_ = nullptr;

TEST_F(CompanyDeleteTest, AnotherServerUsersAttachmentRefusesTheDelete) {
    // A past year restored by SYSDBA: the program's user does not see who else is in it.
    ASSERT_TRUE(create_database(server_path("5/2019_merko.fdb"), "SYSDBA", password()));
    ASSERT_TRUE(replace_server_user(sysdba(), "DRUGI", "Drg-4kx7"));
    // Stays open during the deletion. The login given at the end is DRUGI, and the warning has to
    // name that user although the program itself works as MERKO.
    db::Connection other("DRUGI_UPORABNIK");
    define_connection('I', TUporabnik::Merko, server_path("5/2019_merko.fdb"), other, "DRUGI", "Drg-4kx7");
    other.open();
    test::EkranScript script;
    EXPECT_FALSE(delete_five(script));
    const QString warning = ui_->last_message().text;
    EXPECT_TRUE(warning.contains("ne morem brisati")) << warning.toStdString();
    EXPECT_TRUE(warning.contains("- DRUGI")) << warning.toStdString();
    EXPECT_TRUE(QFileInfo::exists(data_ + "/5/2019_merko.fdb"));
    // The folder of deleted companies was not even made, so the refusal came before the first
    // change on disk.
    EXPECT_FALSE(QFileInfo::exists(data_ + "/arhivf7"));
    EXPECT_EQ(count("select count(*) from ZAVIZ where SIFRA=5"), 1);
    other.close();
}

// Another long operation holds the data folder (an archive of another program): the
// deletion waits a while, then touches nothing and says which operation runs.
TEST_F(CompanyDeleteTest, RefusedWhileAnotherOperationHoldsTheDataFolder) {
    // The lock is held by this object until the end of the test, so the deletion meets it during
    // the whole of its wait.
    DataFolderLock archive;
    // An empty text is the result of a lock that was taken. The name of the operation given here
    // is the one that the refusal must repeat.
    ASSERT_EQ(archive.take(data_, "arhiviranje", 0), QString());
    test::EkranScript script;
    EXPECT_FALSE(delete_five(script));
    // Without the box's breaks: a long temporary folder moves them.
    const QString refused = test::unwrapped(ui_->last_message().text);
    EXPECT_TRUE(refused.contains("že poteka v drugem programu arhiviranje")) << refused.toStdString();
    EXPECT_TRUE(QFileInfo::exists(data_ + "/5/merko.fdb"));
    EXPECT_FALSE(QFileInfo::exists(data_ + "/arhivf7"));
    EXPECT_EQ(count("select count(*) from ZAVIZ where SIFRA=5"), 1);
    EXPECT_TRUE(in_list(5));
    // No save was tried, so the register was left alone as well as the files.
    EXPECT_EQ(saves_, 0);
}

// The refusal and the successful deletion run in the same folder one after the other. This also
// shows that a refused deletion leaves nothing behind, such as a lock or a half moved file, that
// would stop the next try.
TEST_F(CompanyDeleteTest, RefusedWhileAnotherWorkstationUsesItThenKeptInTheArchiveFolder) {
    {
        // The other workstation is in the attachments database and not in merko.fdb, so a check of
        // the main database alone would not be enough to pass.
        auto other = attach_remote("5/merko_priloge.fdb");
        test::EkranScript script;
        EXPECT_FALSE(delete_five(script));
        // One played step means that the dialog did open and took F9; the refusal came after it
        // and not in its place.
        EXPECT_EQ(script.played(), 1);
        const QString warning = ui_->last_message().text;
        EXPECT_TRUE(warning.contains("ne morem brisati")) << warning.toStdString();
        EXPECT_TRUE(warning.contains("MERKO")) << warning.toStdString();
        EXPECT_TRUE(warning.contains("127.0.0.1")) << warning.toStdString();
        // Nothing touched.
        EXPECT_EQ(sorted_entries(data_ + "/5"), QStringList({"2024_01_2024_a.zip", "merko.fdb", "merko_priloge.fdb",
                                                             "mq_05_d3.zip", "mq_05_m12.zip", "mq_05_t2.zip",
                                                             "opombe.txt", "podw.zip", "sub"}));
        EXPECT_FALSE(QFileInfo::exists(data_ + "/arhivf7"));
        EXPECT_EQ(count("select count(*) from ZAVIZ where SIFRA=5"), 1);
        EXPECT_TRUE(in_list(5));
        EXPECT_EQ(saves_, 0);
    }

    test::EkranScript script;
    // The block above has ended and the other workstation's connection with it, so the same call
    // now goes through.
    EXPECT_TRUE(delete_five(script));
    const QString archive = data_ + "/arhivf7/5";
    // Every safety archive of the company, whatever its kind.
    EXPECT_EQ(sorted_entries(archive), QStringList({"2024_01_2024_a.zip", "merko.fdb", "merko_priloge.fdb",
                                                    "mq_05_d3.zip", "mq_05_m12.zip", "mq_05_t2.zip", "podw.zip"}));
    // The content is compared and not just the name: podw.zip has to hold "5/podw.zip vsebina", as
    // SetUp wrote it.
    for (const char* f : {"mq_05_d3.zip", "mq_05_m12.zip", "mq_05_t2.zip", "podw.zip"}) {
        QFile kept(archive + "/" + f);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << f;
        EXPECT_EQ(kept.readAll(), QByteArray("5/") + f + " vsebina") << f;
    }
    EXPECT_GT(QFileInfo(archive + "/merko_priloge.fdb").size(), 0);
    // The whole company folder is gone, together with opombe.txt and the subfolder, which the list
    // above shows were not kept.
    EXPECT_FALSE(QFileInfo::exists(data_ + "/5"));
    // Company 5 has to vanish from both tables, while the row of company 6 stays. A delete without
    // the right condition would fail on the latter.
    EXPECT_EQ(count("select count(*) from ZAVIZ where SIFRA=5"), 0);
    EXPECT_EQ(count("select count(*) from FIRME_PODATKI where FIRMA=5"), 0);
    EXPECT_EQ(count("select count(*) from ZAVIZ where SIFRA=6"), 1);
    // The deletion leaves exactly one entry in the log of archives, under the name of the command.
    EXPECT_EQ(count("select count(*) from LOGDAT_ARHIV where FIRMA=5 and OPRAVILO='Brisanje podjetja (F7)'"), 1);
    EXPECT_FALSE(in_list(5));
    EXPECT_TRUE(in_list(6));
    EXPECT_EQ(saves_, 1);
    // The kept database still opens.
    auto kept = std::make_unique<db::Connection>("ARHIV_F7");
    define_connection('I', TUporabnik::Merko, server_path("arhivf7/5/merko.fdb"), *kept, "MERKO", "Mrk-9fq2");
    EXPECT_NO_THROW(kept->open());
}

TEST_F(CompanyDeleteTest, WorkingFolderOnAnotherFileSystemGetsVerifiedCopies) {
    QTemporaryDir shm("/dev/shm/zeter-f7-XXXXXX");
    ASSERT_TRUE(shm.isValid());
    // The device numbers tell whether the two folders lie on different file systems. On the same
    // one a plain rename would do and the copying would not be tested at all, so the test is
    // skipped then.
    struct stat a {}, b {};
    ASSERT_EQ(::stat(QFile::encodeName(data_).constData(), &a), 0);
    ASSERT_EQ(::stat(QFile::encodeName(shm.path()).constData(), &b), 0);
    if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the data folder's file system here";
    // This setting moves the folder of deleted companies: arhivf7 is now expected under the
    // working folder and no longer under the data folder.
    write_db_param("DELOVNI_DIREKTORIJ", shm.path(), firme_);
    // The company has a folder of its own in the working folder too. The deletion has to remove
    // that one as well, which the last check covers.
    put_file(shm.path() + "/5/lokalno.txt", "delovna mapa podjetja");
    // Taken now, because after a successful deletion the source file is no longer there to compare
    // with.
    const qint64 size = QFileInfo(data_ + "/5/merko.fdb").size();
    test::EkranScript script;
    EXPECT_TRUE(delete_five(script));
    // The user check attaches to the database, so its header may change; the copy is whole.
    EXPECT_EQ(QFileInfo(shm.path() + "/arhivf7/5/merko.fdb").size(), size);
    db::Connection kept("ARHIV_F7");
    // The path carries no host, unlike the ones from server_path, so this attachment does not go
    // through the loopback server.
    define_connection('I', TUporabnik::Sysdba, shm.path() + "/arhivf7/5/merko.fdb", kept);
    EXPECT_NO_THROW(kept.open());
    kept.close();
    EXPECT_EQ(file_bytes(shm.path() + "/arhivf7/5/mq_05_d3.zip"), "5/mq_05_d3.zip vsebina");
    EXPECT_FALSE(QFileInfo::exists(data_ + "/5"));
    EXPECT_FALSE(QFileInfo::exists(shm.path() + "/5"));
}

// A kept-databases folder without room for the database: the delete says why and loses
// nothing; no part of a copy is left there.
TEST_F(CompanyDeleteTest, AFullKeptDatabasesFolderLosesNothing) {
    const QString work = data_ + "/mala";
    const qint64 size = QFileInfo(data_ + "/5/merko.fdb").size();
    // The target below holds 64 KiB. A database that fits into it would be copied without trouble
    // and the test would prove nothing, so its size is checked first.
    ASSERT_GT(size, 64 * 1024);
    const test::SmallFolder small(work, 64 * 1024);
    // Mounting needs rights that the account running the tests may not have.
    if (!small.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    write_db_param("DELOVNI_DIREKTORIJ", work, firme_);
    test::EkranScript script;
    EXPECT_FALSE(delete_five(script));
    EXPECT_EQ(ui_->last_message().kind, MessageKind::Error);
    EXPECT_TRUE(ui_->last_message().text.contains("ArhivF7")) << ui_->last_message().text.toStdString();
    // The source is still whole. It may be removed only after its copy has been completed, and
    // here the copy can not be.
    EXPECT_EQ(QFileInfo(data_ + "/5/merko.fdb").size(), size);
    EXPECT_TRUE(QFileInfo::exists(data_ + "/5/sub/izpis.txt"));
    EXPECT_EQ(count("select count(*) from ZAVIZ where SIFRA=5"), 1);
    EXPECT_TRUE(in_list(5));
    QStringList left;
    // Subfolders and hidden files are searched too, since a part of a copy could lie under a
    // temporary name. The filter below looks for merko.fdb anywhere in the path, so a name with
    // something added before or after it is caught as well.
    QDirIterator it(work, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) left << it.next();
    EXPECT_TRUE(left.filter("merko.fdb").isEmpty()) << left.join("|").toStdString();
}

TEST_F(CompanyDeleteTest, ArchiveFolderThatCannotBeMadeLosesNothing) {
    // A plain file stands where the company's archive folder should be made. This stops the making
    // of the folder even for root, which access rights on a folder would not.
    put_file(data_ + "/arhivf7/5", "ni mapa");
    test::EkranScript script;
    EXPECT_FALSE(delete_five(script));
    EXPECT_EQ(ui_->last_message().kind, MessageKind::Error);
    EXPECT_TRUE(QFileInfo::exists(data_ + "/5/merko.fdb"));
    EXPECT_TRUE(QFileInfo::exists(data_ + "/5/sub/izpis.txt"));
    EXPECT_EQ(count("select count(*) from ZAVIZ where SIFRA=5"), 1);
    EXPECT_TRUE(in_list(5));
}

// Goes through the ways out in turn: Esc in the dialog, then F9 with No to the question, and last
// the removal from the list, which leaves the data in place.
TEST_F(CompanyDeleteTest, CancelledOrRemovedFromTheListOnly) {
    {
        test::EkranScript script;
        script.then([](test::EkranDriver& d) { d.esc(); });
        EXPECT_FALSE(delete_company_with_data(deletion_, 5, "Pet d.o.o."));
        // Answers the question that follows F9. The first call ended with Esc and needed no
        // answer.
        ui_->answer_next(false);
        script.then([](test::EkranDriver& d) { d.f9(); });
        EXPECT_FALSE(delete_company_with_data(deletion_, 5, "Pet d.o.o."));
        // Both steps were played, so the dialog opened in each of the two calls.
        EXPECT_EQ(script.played(), 2);
        EXPECT_TRUE(in_list(5));
    }
    auto other = attach_remote("5/merko.fdb");  // the data stay, so users do not matter
    ui_->answer_next(true);
    EXPECT_TRUE(remove_company_from_list(deletion_, 5, "Pet d.o.o."));
    // The whole text is compared because it has to tell the user that the data are not deleted.
    // The question is also the last message, so no warning about the attached workstation came
    // after it.
    EXPECT_EQ(ui_->last_message().text.trimmed(),
              "Ali zares iz seznama pobrišem podjetje (5) Pet d.o.o. (brez brisanja podatkov)?");
    EXPECT_EQ(count("select count(*) from ZAVIZ where SIFRA=5"), 0);
    EXPECT_EQ(count("select count(*) from FIRME_PODATKI where FIRMA=5"), 0);
    EXPECT_TRUE(QFileInfo::exists(data_ + "/5/merko.fdb"));
    EXPECT_FALSE(in_list(5));
    // One save in all: the two cancelled calls above did not reach the register.
    EXPECT_EQ(saves_, 1);
}

TEST_F(CompanyDeleteTest, HiddenDataFolderDropsTheDatabasesOnTheServerAndKeepsTheArchives) {
    ASSERT_TRUE(QDir().mkpath(data_ + "/baze"));
    // With DBPath set, the company's databases are looked for on the server under names with a
    // four digit number: company 5 has V0005_PODATKI.FDB and V0005_PRILOGE.FDB. Company 6 has its
    // database in the same folder, and that one must survive the drop.
    current_company().DBPath = server_path("baze/");
    for (const char* db : {"baze/V0005_PODATKI.FDB", "baze/V0005_PRILOGE.FDB", "baze/V0006_PODATKI.FDB"})
        ASSERT_TRUE(create_database(server_path(db), "MERKO", "Mrk-9fq2"));
    // A file with the ending mrk joins the archives, because in this mode it has to be kept as
    // well.
    put_file(data_ + "/5/kopija.mrk", "kopija");
    {
        // The user check has to cover the databases on the server too, not just those in the
        // company folder.
        auto other = attach_remote("baze/V0005_PODATKI.FDB");
        test::EkranScript script;
        EXPECT_FALSE(delete_five(script));
        EXPECT_TRUE(ui_->last_message().text.contains("MERKO")) << ui_->last_message().text.toStdString();
        EXPECT_TRUE(QFileInfo::exists(data_ + "/baze/V0005_PODATKI.FDB"));
        EXPECT_TRUE(QFileInfo::exists(data_ + "/5/kopija.mrk"));
    }
    test::EkranScript script;
    EXPECT_TRUE(delete_five(script));
    // Dropped and not moved: the list of kept files below has no V0005 database in it. What
    // remains of them is in the archives, which is why more kinds of archives are kept here.
    EXPECT_FALSE(QFileInfo::exists(data_ + "/baze/V0005_PODATKI.FDB"));
    EXPECT_FALSE(QFileInfo::exists(data_ + "/baze/V0005_PRILOGE.FDB"));
    EXPECT_TRUE(QFileInfo::exists(data_ + "/baze/V0006_PODATKI.FDB"));
    // Every archive is kept, the weekly ones too; the databases of the company folder as well.
    EXPECT_EQ(sorted_entries(data_ + "/arhivf7/5"),
              QStringList({"2024_01_2024_a.zip", "kopija.mrk", "merko.fdb", "merko_priloge.fdb", "mq_05_d3.zip",
                           "mq_05_m12.zip", "mq_05_t2.zip", "podw.zip"}));
    EXPECT_FALSE(QFileInfo::exists(data_ + "/5"));
}

// A rename within one file system keeps the inode number, so equal numbers mean the very same
// file, whatever its name, while a new database of equal size and content gets another. When stat
// fails the result is 0; callers have to rule that out, or two missing files would compare as
// equal.
ino_t inode_of(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// A second deletion of the same number never replaces the databases kept from the first:
// they stay, the new ones go into a dated subfolder.
TEST_F(CompanyDeleteTest, ASecondDeletionOfTheNumberKeepsTheFirstOnesDatabases) {
    const ino_t first = inode_of(data_ + "/5/merko.fdb");
    ASSERT_NE(first, ino_t(0));
    {
        test::EkranScript script;
        ASSERT_TRUE(delete_five(script));
    }
    // The kept database is the original file, renamed into the archive folder and not copied
    // there.
    ASSERT_EQ(inode_of(data_ + "/arhivf7/5/merko.fdb"), first);
    // Company 5 anew, with a database of its own.
    ASSERT_TRUE(QDir().mkpath(data_ + "/5"));
    ASSERT_TRUE(create_database(server_path("5/merko.fdb"), "MERKO", "Mrk-9fq2"));
    // The same name with another content, so that it can be told later which of the two deletions
    // a kept archive comes from.
    put_file(data_ + "/5/mq_05_d3.zip", "drugi");
    // The first deletion took company 5 out of the register and out of the list, so both have to
    // be filled again.
    execute_sql("insert into ZAVIZ (SIFRA, NAZIV) values (5, 'Pet d.o.o.')", true, firme_);
    form_->mtFirme().append_record({5, "Pet d.o.o."});
    const ino_t second = inode_of(data_ + "/5/merko.fdb");
    test::EkranScript script;
    ASSERT_TRUE(delete_five(script)) << ui_->last_message().text.toStdString();
    // The database of the first deletion is still in its place, and the archive with the same name
    // below has kept its old content.
    EXPECT_EQ(inode_of(data_ + "/arhivf7/5/merko.fdb"), first);
    EXPECT_EQ(file_bytes(data_ + "/arhivf7/5/mq_05_d3.zip"), "5/mq_05_d3.zip vsebina");
    const QStringList dated = QDir(data_ + "/arhivf7/5").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Subfolders of the company folder are not kept, so the one folder found here can be none
    // other than the one made for the second deletion.
    ASSERT_EQ(dated.size(), 1);
    EXPECT_EQ(inode_of(data_ + "/arhivf7/5/" + dated[0] + "/merko.fdb"), second);
    EXPECT_EQ(file_bytes(data_ + "/arhivf7/5/" + dated[0] + "/mq_05_d3.zip"), "drugi");
    EXPECT_FALSE(QFileInfo::exists(data_ + "/5"));
}

// A step that fails after the files moved (here the register cannot be saved) puts
// everything back: the folder with its files, the rows, the list; and says so.
TEST_F(CompanyDeleteTest, AFailedStepPutsEverythingBack) {
    // The save comes after the files were moved and the rows deleted, so its failure makes the
    // deletion take back all of its work.
    deletion_.save_register = [this] {
        ++saves_;
        return false;
    };
    const QStringList before = sorted_entries(data_ + "/5");
    test::EkranScript script;
    EXPECT_FALSE(delete_five(script));
    EXPECT_EQ(ui_->last_message().kind, MessageKind::Error);
    EXPECT_TRUE(ui_->last_message().text.contains("ni bilo mogoče pobrisati")) << ui_->last_message().text.toStdString();
    // The save was reached once. Without this check an early refusal would look the same, since
    // that leaves everything in place too.
    EXPECT_EQ(saves_, 1);
    EXPECT_EQ(sorted_entries(data_ + "/5"), before);
    EXPECT_EQ(file_bytes(data_ + "/5/sub/izpis.txt"), "5/sub/izpis.txt vsebina");
    // The archive folder itself may remain, as long as there are no files in it. A folder that
    // does not exist also gives an empty list.
    EXPECT_TRUE(QDir(data_ + "/arhivf7/5").entryList(QDir::Files).isEmpty());
    EXPECT_EQ(count("select count(*) from ZAVIZ where SIFRA=5"), 1);
    EXPECT_EQ(count("select count(*) from FIRME_PODATKI where FIRMA=5"), 1);
    EXPECT_TRUE(in_list(5));
    // No working folder of the deletion may stay beside the company folders.
    EXPECT_FALSE(QFileInfo::exists(data_ + "/.brisanje_5"));
    // Alt+F7 the same.
    ui_->answer_next(true);
    // Removing from the list moves no files, but its rows have to come back in the same way when
    // the save fails.
    EXPECT_FALSE(remove_company_from_list(deletion_, 5, "Pet d.o.o."));
    EXPECT_EQ(ui_->last_message().kind, MessageKind::Error);
    EXPECT_EQ(count("select count(*) from ZAVIZ where SIFRA=5"), 1);
    EXPECT_TRUE(in_list(5));
}

// Without the register's table definitions no transaction opens: the rows would go one by
// one and the failed save after them could not put them back. Both deletions refuse first.
TEST_F(CompanyDeleteTest, ADeletionThatGetsNoTransactionPutsEverythingBack) {
    deletion_.save_register = [this] {
        ++saves_;
        return false;
    };
    // The pointer is kept so that the definitions can be put back before the register is checked
    // at the end. The checks up to that point are of the EXPECT kind: a failed ASSERT would leave
    // the test early and the definitions would stay unset.
    TDatoteke* const defs = table_definitions();
    ASSERT_NE(defs, nullptr);
    set_table_definitions(nullptr);
    const QStringList before = sorted_entries(data_ + "/5");
    test::EkranScript script;
    EXPECT_FALSE(delete_five(script));
    EXPECT_TRUE(ui_->last_message().text.contains(QString::fromUtf8("ni mogoče začeti")))
        << ui_->last_message().text.toStdString();
    ui_->answer_next(true);
    EXPECT_FALSE(remove_company_from_list(deletion_, 5, "Pet d.o.o."));
    EXPECT_TRUE(ui_->last_message().text.contains(QString::fromUtf8("ni mogoče začeti")))
        << ui_->last_message().text.toStdString();
    set_table_definitions(defs);
    // This is the difference from the test before: the failing save is not called at all, because
    // both commands stop before the first change.
    EXPECT_EQ(saves_, 0);
    EXPECT_EQ(sorted_entries(data_ + "/5"), before);
    EXPECT_TRUE(QDir(data_ + "/arhivf7/5").entryList(QDir::Files).isEmpty());
    EXPECT_EQ(count("select count(*) from ZAVIZ where SIFRA=5"), 1);
    EXPECT_EQ(count("select count(*) from FIRME_PODATKI where FIRMA=5"), 1);
    EXPECT_TRUE(in_list(5));
}

// A working folder inside the company folder would take the kept databases with it.
TEST_F(CompanyDeleteTest, AnArchiveFolderInsideTheCompanyFolderIsRefused) {
    // Tried with the company folder itself and with a folder deeper in it. For the first one the
    // databases would be kept in 5/arhivf7/5 and be removed together with folder 5.
    for (const QString& working : {data_ + "/5", data_ + "/5/sub"}) {
        write_db_param("DELOVNI_DIREKTORIJ", working, firme_);
        // Read anew in each round, after the working folder has been set, so that the comparison
        // shows what the deletion alone did.
        const QStringList before = sorted_entries(data_ + "/5");
        test::EkranScript script;
        EXPECT_FALSE(delete_five(script)) << working.toStdString();
        EXPECT_EQ(ui_->last_message().kind, MessageKind::Error);
        EXPECT_TRUE(test::unwrapped(ui_->last_message().text).contains("je v mapi podjetja"))
            << ui_->last_message().text.toStdString();
        EXPECT_EQ(sorted_entries(data_ + "/5"), before);
        EXPECT_EQ(count("select count(*) from ZAVIZ where SIFRA=5"), 1);
        EXPECT_TRUE(in_list(5));
    }
}

// Databases that the program's login may not drop (made by SYSDBA) are dropped with the
// SYSDBA login; a database that stays keeps the company in the register.
TEST_F(CompanyDeleteTest, HiddenDataFolderDropsWithTheSysdbaLoginOrKeepsTheCompany) {
    ASSERT_TRUE(QDir().mkpath(data_ + "/baze"));
    current_company().DBPath = server_path("baze/");
    // SYSDBA owns these two databases, so the drop under the program's login is refused by the
    // server and a second try is needed. The case where the drop fails altogether is in the next
    // test.
    for (const char* db : {"baze/V0005_PODATKI.FDB", "baze/V0005_PRILOGE.FDB"})
        ASSERT_TRUE(create_database(server_path(db), "SYSDBA", password()));
    test::EkranScript script;
    EXPECT_TRUE(delete_five(script)) << ui_->last_message().text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(data_ + "/baze/V0005_PODATKI.FDB"));
    EXPECT_FALSE(QFileInfo::exists(data_ + "/baze/V0005_PRILOGE.FDB"));
    EXPECT_EQ(count("select count(*) from ZAVIZ where SIFRA=5"), 0);
}

// A database the server cannot drop (an immutable file: not even root may delete it)
// keeps the company: the row, the list and the kept archives stay, and the command says why.
TEST_F(CompanyDeleteTest, AFailedDropKeepsTheCompanyAndSaysWhy) {
    ASSERT_TRUE(QDir().mkpath(data_ + "/baze"));
    current_company().DBPath = server_path("baze/");
    for (const char* db : {"baze/V0005_PODATKI.FDB", "baze/V0005_PRILOGE.FDB"})
        ASSERT_TRUE(create_database(server_path(db), "MERKO", "Mrk-9fq2"));
    const QString locked = data_ + "/baze/V0005_PRILOGE.FDB";
    // Setting the flag needs root and a file system that knows it; without either the server could
    // drop the file and there would be nothing to test.
    if (QProcess::execute("chattr", {"+i", locked}) != 0) GTEST_SKIP() << "chattr +i is not available here";
    // Takes the flag off again on every way out of the test, a failed ASSERT included. The file
    // could otherwise not be removed when the server's folder is cleared.
    struct Unlock {
        QString file;
        ~Unlock() { QProcess::execute("chattr", {"-i", file}); }
    } unlock{locked};
    const QStringList before = sorted_entries(data_ + "/5");
    test::EkranScript script;
    // Refused by the drop, or already by the check that cannot attach to it for writing.
    EXPECT_FALSE(delete_five(script));
    // The message has to name the database in question, so the user knows which one stands in the
    // way.
    EXPECT_TRUE(ui_->last_message().text.contains("V0005_PRILOGE.FDB")) << ui_->last_message().text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(locked));
    EXPECT_EQ(count("select count(*) from ZAVIZ where SIFRA=5"), 1);
    EXPECT_TRUE(in_list(5));
    EXPECT_EQ(sorted_entries(data_ + "/5"), before);
}

// The order of the lists is compared too, so a change in the way the files are collected fails
// here even when the same files are found. MERKO_PRILOGE.FDB in capitals shows that the case of a
// name does not matter.
TEST(CompanyDeleteFiles, KeptFilesAndTheArchiveFolder) {
    reset_company_state();
    QTemporaryDir dir;
    for (const char* f : {"merko.fdb", "2023_merko.fdb", "MERKO_PRILOGE.FDB", "mq_123_d1.zip", "mq_12_d1.zip",
                          "mq_123_t1.zip", "mq_123_m4.zip", "mq_12_t5.zip", "podw.zip", "2024_007_2024_x.zip",
                          "kopija.mrk", "drugo.zip"})
        put_file(dir.path() + "/" + f, "x");
    // Every kind of the company's safety archives; another company's stay.
    EXPECT_EQ(files_to_keep(dir.path(), 123, false),
              QStringList({"merko.fdb", "MERKO_PRILOGE.FDB", "2023_merko.fdb", "2024_007_2024_x.zip", "mq_123_d1.zip",
                           "mq_123_t1.zip", "mq_123_m4.zip", "podw.zip"}));
    // With the last argument true the number in the name no longer decides: the archives mq_12 are
    // kept for company 123 too, and so are kopija.mrk and drugo.zip. With false those four stay
    // out.
    EXPECT_EQ(files_to_keep(dir.path(), 123, true),
              QStringList({"merko.fdb", "MERKO_PRILOGE.FDB", "2023_merko.fdb", "2024_007_2024_x.zip", "kopija.mrk",
                           "drugo.zip", "mq_123_d1.zip", "mq_123_m4.zip", "mq_123_t1.zip", "mq_12_d1.zip", "mq_12_t5.zip",
                           "podw.zip"}));
    // The working folder is used when it exists. When it is missing or empty the data folder takes
    // its place, and a missing slash is added: "/podatki" with company 7 gives
    // /podatki/arhivf7/7/.
    EXPECT_EQ(deleted_companies_folder(dir.path(), "/podatki/", 7), dir.path() + "/arhivf7/7/");
    EXPECT_EQ(deleted_companies_folder(dir.path() + "/ni", "/podatki/", 7), "/podatki/arhivf7/7/");
    EXPECT_EQ(deleted_companies_folder("", "/podatki", 7), "/podatki/arhivf7/7/");
    reset_company_state();
}

TEST(VerifiedMove, AcrossFileSystemsAndFailures) {
    QTemporaryDir here;
    QTemporaryDir shm("/dev/shm/zeter-move-XXXXXX");
    ASSERT_TRUE(shm.isValid());
    // The 17 bytes over 3 MiB make the last block of a copy a partial one, which an error in the
    // reading loop would lose.
    QByteArray big(3 * 1024 * 1024 + 17, 'a');
    // Changes a byte at every 4099th place, to 0, 83, 166 and so on, so blocks that were repeated
    // or swapped in the copy would not compare as equal.
    for (int i = 0; i < big.size(); i += 4099) big[i] = char(i % 251);
    put_file(here.path() + "/baza.fdb", big);
    // An older file already lies at the target. This move replaces it, unlike
    // move_file_keeping_target in the next test.
    put_file(shm.path() + "/baza.fdb", "stara");
    QString error;
    ASSERT_TRUE(move_file_verified(here.path() + "/baza.fdb", shm.path() + "/baza.fdb", &error)) << error.toStdString();
    EXPECT_EQ(file_bytes(shm.path() + "/baza.fdb"), big);
    EXPECT_FALSE(QFileInfo::exists(here.path() + "/baza.fdb"));
    EXPECT_EQ(QDir(shm.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"baza.fdb"});  // no temporaries

    put_file(here.path() + "/ostane.fdb", "ostane");
    // The target's folder does not exist, so the copy can not be made. The source has to stay,
    // since it is still the sole copy.
    EXPECT_FALSE(move_file_verified(here.path() + "/ostane.fdb", shm.path() + "/ni/ostane.fdb", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(file_bytes(here.path() + "/ostane.fdb"), "ostane");
    EXPECT_FALSE(move_file_verified(here.path() + "/ni.fdb", shm.path() + "/ni.fdb", &error));
}

// A move that keeps the target never replaces a file already there, by a rename on the
// same file system or by a copy across: the move fails, both files stay as they were.
TEST(VerifiedMove, AFileAlreadyAtTheTargetStaysAndTheSourceToo) {
    QTemporaryDir here;
    QTemporaryDir shm("/dev/shm/zeter-move-XXXXXX");
    ASSERT_TRUE(shm.isValid());
    ASSERT_TRUE(QDir(here.path()).mkpath("cilj"));
    // The first folder is reached by a rename and the one in /dev/shm by a copy, and both have to
    // behave alike. The source file is written anew in each round because the move at the end of a
    // round takes it away.
    for (const QString& folder : {here.path() + "/cilj", shm.path()}) {
        SCOPED_TRACE(folder.toStdString());
        put_file(here.path() + "/baza.fdb", "nova");
        put_file(folder + "/baza.fdb", "stara");
        QString error;
        EXPECT_FALSE(move_file_keeping_target(here.path() + "/baza.fdb", folder + "/baza.fdb", &error));
        EXPECT_EQ(error, "Datoteka " + folder + "/baza.fdb že obstaja.");
        EXPECT_EQ(file_bytes(folder + "/baza.fdb"), "stara");
        EXPECT_EQ(file_bytes(here.path() + "/baza.fdb"), "nova");
        // Nothing but the old file is there, hidden files included, so a refused move leaves no
        // temporary copy.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"baza.fdb"});
        // With the target gone the same move is made.
        ASSERT_TRUE(QFile::remove(folder + "/baza.fdb"));
        ASSERT_TRUE(move_file_keeping_target(here.path() + "/baza.fdb", folder + "/baza.fdb", &error))
            << error.toStdString();
        EXPECT_EQ(file_bytes(folder + "/baza.fdb"), "nova");
        EXPECT_FALSE(QFileInfo::exists(here.path() + "/baza.fdb"));
    }
}

TEST(CompanyDeleteRights, SharedUserBaseNeedsTheDeletingRight) {
    reset_company_state();
    test::TempSettings settings;
    QTemporaryDir dir;
    installation_folder() = dir.path() + "/";
    current_company().exe_dir = installation_folder();
    current_company().driver = u'I';
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/4"));
    const QString db = dir.path() + "/4/merko.fdb";
    init_database_logins();
    ASSERT_TRUE(create_database(db, "SYSDBA", "masterkey"));
    // The company's own user table, readable by the program's login.
    db::Connection c("PRIPRAVA");
    define_connection('I', TUporabnik::Sysdba, db, c);
    c.open();
    execute_sql("create table UPORABNIK (NAZIV varchar(20), MENUJI varchar(200))", true, "PRIPRAVA");
    execute_sql("insert into UPORABNIK values ('ANA', '+A+P')", true, "PRIPRAVA");
    execute_sql("insert into UPORABNIK values ('BOR', '+A')", true, "PRIPRAVA");
    execute_sql("grant select on UPORABNIK to public", true, "PRIPRAVA");
    c.close();

    // ANA has +P among her menus and may delete, BOR has just +A and may not. CENE is not in the
    // table: refused with the shared user base on, but allowed with user_id -1 or with the shared
    // base off, where the table does not decide. The apostrophe in o'brien must not break the
    // query: the result is an unknown user, not an error.
    struct Case {
        const char* user;
        int user_id;
        bool shared_base;
        DeleteRight right;
    } cases[] = {
        {"ANA", 3, true, DeleteRight::Allowed},   {"BOR", 3, true, DeleteRight::NoRight},
        {"CENE", 3, true, DeleteRight::NoSuchUser}, {"CENE", -1, true, DeleteRight::Allowed},
        {"CENE", 3, false, DeleteRight::Allowed},  {"o'brien", 3, true, DeleteRight::NoSuchUser},
    };
    for (const Case& k : cases) {
        current_company().user = k.user;
        current_company().user_id = k.user_id;
        current_company().skupna_baza_uporabnikov = k.shared_base;
        // Company 4 is the one whose folder and user table were made above.
        EXPECT_EQ(company_delete_right(4), k.right) << k.user << " " << k.user_id;
    }
    reset_company_state();
}

}  // namespace
}  // namespace zeter
