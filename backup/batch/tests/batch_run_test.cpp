// A batch run over a range of companies of a demo data folder and its dialogs: every
// database of companies 1 to 3 is rebuilt with the same rows and logged, the log keeps the
// Part's texts, and the dialogs refuse wrong entries.
#include "admin/company_register.h"
#include "backup/batch/batch_dialog.h"
#include "backup/batch/batch_run.h"
#include "backup/tests/backup_fixture.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/settings/settings.h"
#include "core/startup/company_databases.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/ui/splash.h"
#include "paramdialog/testing/ekran_script.h"
#include "schema/companies/demo_data_folder.h"
#include "testsupport/file_text.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QLabel>
#include <QCheckBox>
#include <QRegularExpression>
#include <functional>
#include <map>
#include <tuple>

#include <sys/stat.h>
#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::read_text;

// Table T of `rows` rows in a company database, made as the program makes its databases.
void fill_database(int company, const QString& file_name, int rows) {
    db::Connection c("TEST_POLNI");
    CompanyDatabaseRequest r;
    r.company = company;
    r.file_name = file_name;
    r.create_if_missing = true;
    open_company_database(c, r);
    c.open();
    for (const QString& sql : {QString("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)"),
                               QString("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                                       "INSERT INTO T VALUES (:I); I = I + 1; END END")
                                   .arg(rows)}) {
        db::Query q;
        q.set_connection(&c);
        q.set_sql(sql);
        q.exec_sql();
    }
    c.close();
}

class BatchRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_company_state();
        install_ = dir_.path() + "/merko/";
        const DemoDataResult demo = make_demo_data_folder(install_);
        ASSERT_TRUE(demo.ok) << demo.error.toStdString();
        ASSERT_TRUE(QFile::remove(install_ + "1/merko.fdb"));
        ASSERT_TRUE(QFile::remove(install_ + "2/merko.fdb"));
        ASSERT_TRUE(QDir().mkpath(install_ + "3"));
        for (int n : {1, 2, 3}) fill_database(n, {}, 100 * n);
        fill_database(2, "merko_priloge.fdb", 7);
        define_company_table(companies_);
        companies_.append_record({1, "Demo d.o.o."});
        companies_.append_record({2, QString::fromUtf8("Vzorec s.p.")});
        companies_.append_record({3, "Tretje"});
        companies_.append_record({4, ""});
    }
    void TearDown() override { reset_company_state(); }

    QTemporaryDir dir_;
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QString install_;
    memdata::MemDataset companies_{"mtFirme"};
};

TEST_F(BatchRunTest, ReindexOfCompaniesOneToThreeLogsEachWithItsRows) {
    BatchChoices c;
    c.mode = BatchMode::ReindexAll;
    c.from = 1;
    c.to = 3;
    c.zip = true;
    c.shared_db = true;
    c.errors_on_screen = false;
    const BatchRunResult r = run_batch(c, install_, companies_, nullptr);
    ASSERT_TRUE(r.opened);
    EXPECT_FALSE(r.errors);
    EXPECT_EQ(r.log_path, install_ + "NapakeArhRes.txt");
    const QStringList lines = read_text(r.log_path).split('\n');
    ASSERT_GE(lines.size(), 12) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], "//" + QString(80, '-'));
    EXPECT_TRUE(lines[1].startsWith("// Reindeks podatkov vseh podjetij (")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "// Nastavitev: Podjetja: 1-3;  Baze: Skupna; Merko; Priloge; ");
    EXPECT_EQ(lines.mid(4, 8),
              QStringList({QString::fromUtf8("Reindeks baze SKUPNA Uspešno!"),
                           QString::fromUtf8("Reindeks podat. baze podjetja 1 Uspešno!"),
                           QString::fromUtf8("Reindeks podat. baze podjetja 2 Uspešno!"),
                           QString::fromUtf8("Reindeks baze prilog podjetja 2 Uspešno!"),
                           QString::fromUtf8("Reindeks podat. baze podjetja 3 Uspešno!"), "",
                           QString::fromUtf8("Pri Reindeksu podatkov podjetij ni bilo javljenih napak."), ""}))
        << lines.join('\n').toStdString();
    for (int n : {1, 2, 3}) {
        SCOPED_TRACE(n);
        const QString folder = install_ + QString::number(n) + "/";
        EXPECT_EQ(test::row_count(folder + "merko.fdb"), 100 * n);
        // A stamped ZIP of each backup: Arh-Merko-00n-YYYYMMDD-HHmmss-FbXy.zip.
        const QStringList zips = QDir(folder).entryList({"Arh-Merko-00" + QString::number(n) + "-*.zip"});
        EXPECT_EQ(zips.size(), 1) << test::folder_entries(folder).join(' ').toStdString();
    }
    EXPECT_EQ(test::row_count(install_ + "2/merko_priloge.fdb"), 7);
    // The extension of the installation is written.
    EXPECT_TRUE(read_text(install_ + "merko.ini").contains("DBEXT=fdb"));

    // A second run appends to the log; with the clear box it starts afresh.
    c.shared_db = false;
    c.from = c.to = 3;
    ASSERT_FALSE(run_batch(c, install_, companies_, nullptr).errors);
    EXPECT_EQ(read_text(r.log_path).count("// Reindeks podatkov vseh podjetij ("), 2);
    c.clear_log = true;
    ASSERT_FALSE(run_batch(c, install_, companies_, nullptr).errors);
    EXPECT_EQ(read_text(r.log_path).count("// Reindeks podatkov vseh podjetij ("), 1);
}

struct FileState {
    ino_t inode = 0;
    qint64 modified_ns = 0;
    bool operator==(const FileState&) const = default;
};

std::map<QString, FileState> folder_state(const QString& folder) {
    std::map<QString, FileState> out;
    for (const QString& name : test::folder_entries(folder)) {
        struct stat st {};
        if (::stat(QFile::encodeName(folder + name).constData(), &st) != 0) continue;
        out[name] = {st.st_ino, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    return out;
}

// A company of three databases reindexed with its archives; the cancel confirmed during the
// data database, or once it is done: nothing is written after the answer (no file new or
// changed but the data database's own header), what the step under way began is put back,
// no further database begins, and the log says which databases were done.
TEST_F(BatchRunTest, ACancelConfirmedStartsNoFurtherStepNorDatabase) {
    const QString folder = install_ + "2/";
    fill_database(2, "merko_dokumenti.fdb", 5);
    struct Case {
        const char* name;
        bool data_done;
    };
    for (const Case& k : {Case{"during the data database", false}, Case{"after the data database", true}}) {
        SCOPED_TRACE(k.name);
        for (const QString& zip : QDir(folder).entryList({"Arh-*.zip"})) QFile::remove(folder + zip);
        QFile::remove(folder + "kopija.mrk");
        const std::map<QString, FileState> before = folder_state(folder);
        // The folder as the answer finds it.
        std::map<QString, FileState> at_answer;
        ui_->click_cancel_when([&] {
            const bool now = k.data_done ? folder_state(folder)["merko.fdb"].inode != before.at("merko.fdb").inode
                                         : QFileInfo::exists(folder + "kopija.mrk");
            if (now) at_answer = folder_state(folder);
            return now;
        });

        BatchChoices c;
        c.mode = BatchMode::ReindexCompany;
        c.from = c.to = 2;
        c.zip = true;
        c.data = c.attachments = c.documents = true;
        c.errors_on_screen = false;
        TSplash splash;
        splash.Init(QStringLiteral("Reindeks"), true);
        const BatchRunResult r = run_batch(c, install_, companies_, &splash);
        splash.Done();
        ASSERT_FALSE(at_answer.empty()) << "no cancel was played";
        EXPECT_TRUE(r.cancelled);
        const std::map<QString, FileState> after = folder_state(folder);
        for (const auto& [name, state] : after) {
            SCOPED_TRACE(name.toStdString());
            ASSERT_TRUE(at_answer.count(name)) << "written after the answer";
            if (name != "merko.fdb") {
                EXPECT_EQ(state, at_answer.at(name));
            }
        }
        EXPECT_EQ(after.at("merko_priloge.fdb").inode, before.at("merko_priloge.fdb").inode);
        EXPECT_EQ(after.at("merko_dokumenti.fdb"), before.at("merko_dokumenti.fdb"));
        EXPECT_EQ(after.at("merko.fdb").inode == before.at("merko.fdb").inode, !k.data_done);
        EXPECT_EQ(test::row_count(folder + "merko.fdb"), 200);
        EXPECT_EQ(test::row_count(folder + "merko_priloge.fdb"), 7);
        const QString log = read_text(r.log_path);
        EXPECT_EQ(log.contains(QString::fromUtf8("Reindeks podat. baze podjetja 2 Uspešno!")), k.data_done)
            << log.toStdString();
        EXPECT_FALSE(log.contains("prilog")) << log.toStdString();
        EXPECT_TRUE(log.contains("Postopek je bil prekinjen.")) << log.toStdString();
    }
}

// The closing box of a run shows once its progress window is gone, so that the box is the
// top window (a close request closes it): a reindex of one company and the archive of the
// shared database alone.
TEST_F(BatchRunTest, TheClosingBoxShowsOverNoProgressWindow) {
    BatchChoices reindex;
    reindex.mode = BatchMode::ReindexCompany;
    reindex.from = reindex.to = 3;
    reindex.data = true;
    BatchChoices alone;
    alone.mode = BatchMode::ArchiveAlone;
    alone.shared_db = true;
    alone.alone_file = dir_.path() + "/Arh-Skupna.zip";
    for (BatchChoices c : {reindex, alone}) {
        SCOPED_TRACE(batch_title(c).toStdString());
        c.errors_on_screen = true;
        ui_->clear_messages();
        TSplash splash;
        splash.Init(QStringLiteral("Trenutek..."));
        splash.AllowCancel();
        const BatchRunResult r = run_batch(c, install_, companies_, &splash);
        splash.Done();
        ASSERT_FALSE(r.errors) << read_text(r.log_path).toStdString();
        ASSERT_FALSE(ui_->messages().empty());
        const test::RecordedMessage& box = ui_->last_message();
        EXPECT_TRUE(box.text.contains(batch_no_errors_line(c))) << box.text.toStdString();
        EXPECT_EQ(box.open_progress_windows, 0);
    }
}

// The bar moves within one database as its backup and restore write their tables: a
// company of two databases, the data one of several tables, shows shares strictly between
// the data database's start (0) and its end (50 %), never goes back, and ends full; by the
// services and by gbak.
TEST_F(BatchRunTest, TheBarMovesWithTheTablesOfOneDatabase) {
    const QString folder = install_ + "2/";
    test::add_tables(folder + "merko.fdb", 6, 40);
    struct Case {
        const char* name;
        BatchMode mode;
        int engine;  // "Način arhiviranja": 0 the services, 1 gbak
    };
    for (const Case& k : {Case{"reindex", BatchMode::ReindexCompany, 0},
                          Case{"archive and restore", BatchMode::ArchiveRestoreSysdba, 0},
                          Case{"reindex by gbak", BatchMode::ReindexCompany, 1}}) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(write_setting(QString(), QString::fromUtf8("Način arhiviranja"), k.engine));
        BatchChoices c;
        c.mode = k.mode;
        c.from = c.to = 2;
        c.data = c.attachments = true;
        c.documents = false;
        c.errors_on_screen = false;
        TSplash splash;
        splash.Init(QStringLiteral("Reindeks"), true);
        const BatchRunResult r = run_batch(c, install_, companies_, &splash);
        splash.Done();
        ASSERT_FALSE(r.errors) << read_text(r.log_path).toStdString();
        const std::vector<int>& bar = ui_->last_splash().bar_positions[0];
        ASSERT_FALSE(bar.empty());
        int within = 0;
        for (std::size_t i = 0; i < bar.size(); ++i) {
            if (i > 0) {
                EXPECT_GE(bar[i], bar[i - 1]) << testing::PrintToString(bar);
            }
            if (bar[i] > 0 && bar[i] < 50) ++within;
        }
        EXPECT_GE(within, 3) << testing::PrintToString(bar);
        EXPECT_EQ(bar.back(), 100);
        EXPECT_EQ(test::row_count(folder + "merko.fdb"), 200);
    }
}

TEST_F(BatchRunTest, AFailedDatabaseIsLoggedAndTheRunGoesOn) {
    QFile leftover(install_ + "2/merko_rdx.fdb");
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    BatchChoices c;
    c.mode = BatchMode::ArchiveRestoreSysdba;
    c.from = 1;
    c.to = 3;
    c.attachments = false;
    c.errors_on_screen = true;
    const BatchRunResult r = run_batch(c, install_, companies_, nullptr);
    EXPECT_TRUE(r.errors);
    EXPECT_EQ(r.log_path, install_ + "NapakeRdx.txt");
    const QString log = read_text(r.log_path);
    EXPECT_TRUE(log.contains(QString::fromUtf8("Reindeks podat. baze podjetja 2 NI uspelo (prekinjeno zaradi "
                                               "varnosti podatkov)!\n")))
        << log.toStdString();
    // The item after a failed one is preceded by an empty line.
    EXPECT_TRUE(log.contains(QString::fromUtf8("!\n\nReindeks podat. baze podjetja 3 Uspešno!\n"))) << log.toStdString();
    EXPECT_FALSE(log.contains("ni bilo javljenih napak"));
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(BatchRunTest, TheDialogsRefuseWrongEntries) {
    ASSERT_TRUE(write_setting("Gesla", "admin_password_1", "SKRITO-7", RegistryRoot::Default, true));
    BatchDialogContext ctx;
    ctx.installation_folder = install_;
    ctx.company = 2;
    BatchChoices c;
    {
        // Every company: the range, then the Admin password, each refused with its text.
        test::EkranScript script;
        QStringList shown;
        script.then([](test::EkranDriver& d) {
                  d.set_text("VNOS_4", "5");
                  d.set_text("VNOS_5", "3");
                  d.f9();
              })
            .then([&](test::EkranDriver& d) {
                shown << ui_->last_message().text;
                d.set_text("VNOS_5", "0");
                d.f9();
            })
            .then([&](test::EkranDriver& d) {
                shown << ui_->last_message().text;
                d.esc();
            });
        EXPECT_FALSE(ask_batch_choices(BatchMode::ArchiveRestoreNewServer, ctx, c));
        EXPECT_EQ(shown, QStringList({QString::fromUtf8("Prva številka podjetja večja od druge!"),
                                      QString::fromUtf8("Vnesite geslo uporabnika Admin!")}));
    }
    EXPECT_EQ(check_admin_password("napak"), QString::fromUtf8("Vnešeno geslo uporabnika Admin ni pravilno!"));
    EXPECT_EQ(check_admin_password(" skrito-7 "), QString());
    EXPECT_EQ(check_range(3, 0, true), QString());
    EXPECT_EQ(check_range(3, 0, false), QString::fromUtf8("Prva številka podjetja večja od druge!"));
}

// One company's reindex shows the structure of each of its databases that opens, and the
// character-set fix is offered on for a data database of Firebird 2.x's structure only.
TEST_F(BatchRunTest, OneCompanysDialogShowsItsDatabasesStructures) {
    BatchDialogContext ctx;
    ctx.installation_folder = install_;
    ctx.company = 2;
    ctx.company_name = QString::fromUtf8("Vzorec s.p.");
    ctx.server_code = 30;
    QStringList texts;
    bool fix_shown = false, fix_on = true;
    test::EkranScript script;
    script.then([&](test::EkranDriver& d) {
        for (QLabel* l : d.dialog().findChildren<QLabel*>()) texts << l->text();
        for (QCheckBox* b : d.dialog().findChildren<QCheckBox*>())
            if (b->text() == "Popravi kodno tabelo (FixFssCharSet)") {
                fix_shown = true;
                fix_on = b->isChecked();
            }
        d.esc();
    });
    BatchChoices c;
    EXPECT_FALSE(ask_batch_choices(BatchMode::ReindexCompany, ctx, c));
    EXPECT_EQ(script.played(), 1);
    EXPECT_EQ(texts.filter(QRegularExpression("^Struktura zapisa baze Merko: 12\\.\\d")).size(), 1) << texts.join(" | ").toStdString();
    EXPECT_EQ(texts.filter(QRegularExpression("^Struktura zapisa baze Priloge: 12\\.\\d")).size(), 1) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.filter("Struktura zapisa baze Dokumenti").isEmpty());  // company 2 has none
    EXPECT_TRUE(fix_shown);
    EXPECT_FALSE(fix_on);

    TPodatkiIBInfo info;
    for (const auto& [major, minor, on] : std::vector<std::tuple<int, int, bool>>{
             {11, 0, true}, {11, 1, true}, {11, 2, false}, {12, 0, false}, {10, 1, false}}) {
        info.major_version = major;
        info.minor_version = minor;
        EXPECT_EQ(fix_charset_by_default(info), on) << major << "." << minor;
    }
}

TEST_F(BatchRunTest, ACompanyWithoutDatabasesIsToldInItsThreeLines) {
    // Company 4 has no database; with a long name the warning is longer than a box's line.
    BatchDialogContext ctx;
    ctx.installation_folder = install_;
    ctx.company = 4;
    ctx.company_name = QString::fromUtf8("Četrto podjetje z zelo dolgim imenom za preizkus prelomov vrstic d.o.o.");
    BatchChoices c;
    EXPECT_FALSE(ask_batch_choices(BatchMode::ReindexCompany, ctx, c));
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->last_message().text.trimmed().split("\r\n"),
              QStringList({"Reindeks podjetja: (4) " + ctx.company_name,
                           QString::fromUtf8("Reindex podatkovne baze ni možno, ker je podatkovna baza za to podjetje"),
                           QString::fromUtf8("v novejši verziji FB ali pa še ne obstaja (neuspel priklop na bazo)!")}));
}

}  // namespace
}  // namespace zeter
