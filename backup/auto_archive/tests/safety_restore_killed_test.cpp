// The restore from a safety archive with data and attachments ticked, run by a child
// process and killed at points that show on disk; after each, the program's next start
// leaves both databases from the archive or both as they were, each with all its rows,
// none of the restore's temporaries, and a message that says which: with the databases in
// the company's folder, and in a data folder of their own (DBPATH) as a server keeps them.
#include "archive_fixture.h"

#include "admin/company_register.h"
#include "admin/main_form.h"
#include "admin/moves/hidden_folder_move.h"
#include "admin/program_globals.h"
#include "backup/auto_archive/archive_restore.h"
#include "backup/auto_archive/auto_archive.h"
#include "backup/restore_verification.h"
#include "backup/tests/backup_fixture.h"
#include "core/state/company_state.h"
#include "core/ui/batch_user_interaction.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/child_process.h"
#include "testsupport/process_watch.h"
#include "testsupport/program_start/company_folder_start.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace zeter {
namespace {

const char* const kChildFolder = "ZETER_SAFETY_RESTORE_FOLDER";
const char* const kChildTest = "SafetyRestoreKilledChild.RestoresCompanyOneWithItsAttachments";

// In the names of the table: {D} the data database's file name, {A} the attachments'.

// Where a run is killed: held just before it renames a file onto a name, or just after it
// creates a file of a pattern, and killed there; neither: it runs to its end. `there`: a
// file of the company's or the databases' folder that shows the point was reached.
struct KillPoint {
    const char* what;
    const char* hold_before_rename_to;
    const char* hold_after_creating;
    const char* there;
    bool from_archive;  // what both databases hold afterwards
    const char* told;   // part of what the next start says; empty: it says nothing of a restore
};

const char* const kNothingReplaced = "ni zamenjalo nobene baze";
const char* const kFinished = "je dokončano: baze {D}, {A} so zdaj iz varnostnega arhiva";

const KillPoint kKillPoints[] = {
    {"backups unpacked, not yet in place", "kopija.mrk", nullptr, "zeter-restavriranje-*", false,
     "prekinjenega razpakiranja podjetja 1"},
    {"one backup in place, the next not yet", "kopija_priloge.mrk", nullptr, "zeter-restavriranje-*", false,
     "prekinjenega razpakiranja podjetja 1"},
    {"first restore under way", nullptr, ".{D}.skupaj.restore-*", ".{D}.skupaj.restore-*", false, kNothingReplaced},
    {"first restore complete, not yet under its staged name", "{D}.skupaj", nullptr, ".{D}.skupaj.restore-*", false,
     kNothingReplaced},
    {"second restore under way", nullptr, ".{A}.skupaj.restore-*", ".{A}.skupaj.restore-*", false, kNothingReplaced},
    {"both staged, journal not yet written", ".restavriranje.dnevnik", nullptr, "{A}.skupaj", false, kNothingReplaced},
    {"journal written, nothing renamed", "{D}", nullptr, ".restavriranje.dnevnik", true, kFinished},
    {"first database renamed into place", "{A}", nullptr, "{A}.skupaj", true, kFinished},
    {"not killed", nullptr, nullptr, nullptr, true, ""},
};

constexpr qint64 kArchiveData = 200, kArchiveAttachments = 30, kTodayData = 250, kTodayAttachments = 70;

// Where the company's databases are: its own folder, or a data folder of their own.
enum class Layout { CompanyFolder, DataFolder };

class SafetyRestoreKilled : public test::ArchiveFixture, public ::testing::WithParamInterface<Layout> {
protected:
    void SetUp() override {
        test::ArchiveFixture::SetUp();
        make_company_database(1, "merko_priloge.fdb", kArchiveAttachments);
        set_wish(1, 1);
        ArchiveRequest r;
        r.from = r.to = 1;
        AutoArchiveRun run;
        run.now = [] { return QDateTime(QDate(2026, 3, 16), QTime(2, 0)); };
        ASSERT_TRUE(auto_archive_companies(r, run).ok);
        // Today's work in both databases.
        for (const auto& [name, rows] : {std::pair{"merko.fdb", kTodayData}, std::pair{"merko_priloge.fdb", kTodayAttachments}}) {
            ASSERT_TRUE(QFile::remove(company_folder(1) + name));
            make_company_database(1, name, static_cast<int>(rows));
        }
        if (GetParam() == Layout::DataFolder) {
            // The program's own move puts every database there and names it in DBPATH.
            databases_ = dir_.path() + "/MerkoDB/";
            ASSERT_TRUE(QDir().mkpath(databases_));
            HiddenMoveRequest move;
            move.hidden_folder = databases_;
            move.companies = {1, 2, 3};
            move.ini_file = folder() + "merko.ini";
            const HiddenMoveResult moved = move_databases_to_hidden_folder(move);
            ASSERT_TRUE(moved.ok) << moved.error.toStdString();
            data_ = "V0001_PODATKI.FDB";
            attachments_ = "V0001_PRILOGE.FDB";
            register_ = databases_ + "FIRME.FDB";
        }
        // Kept aside to start every case from.
        ASSERT_TRUE(QDir().mkpath(today_));
        for (const QString& name : {data_, attachments_}) ASSERT_TRUE(QFile::copy(databases_ + name, today_ + name));
    }

    QString named(const char* text) const {
        return QString::fromUtf8(text).replace("{D}", data_).replace("{A}", attachments_);
    }

    // Before each case: today's databases, the archive, nothing of an earlier case.
    void start_case() {
        for (const QString& f : {company_folder(1), databases_}) {
            for (const QString& entry : test::folder_entries(f)) {
                const QString path = f + entry;
                if (entry.startsWith("mq_") || (f == databases_ && f != company_folder(1) && !entry.startsWith('.') &&
                                                !entry.startsWith("V0001_")))
                    continue;
                if (QFileInfo(path).isDir())
                    ASSERT_TRUE(QDir(path).removeRecursively()) << entry.toStdString();
                else
                    ASSERT_TRUE(QFile::remove(path)) << entry.toStdString();
            }
        }
        for (const QString& name : {data_, attachments_}) ASSERT_TRUE(QFile::copy(today_ + name, databases_ + name));
    }

    test::ChildLaunch launch(const std::string& program, std::vector<std::string> args, const QString& output) const {
        test::ChildLaunch l;
        l.program = program;
        l.args = std::move(args);
        l.env_set = {{"QT_QPA_PLATFORM", "offscreen"},
                     {"MERKO_REGISTRY", settings_.file().toStdString()},
                     {"XDG_RUNTIME_DIR", runtime_.path().toStdString()}};
        l.env_unset = {"DISPLAY", "WAYLAND_DISPLAY", kChildFolder};
        l.output_file = output.toStdString();
        l.working_folder = folder().toStdString();
        return l;
    }

    bool appeared(const char* pattern) const {
        for (const QString& f : {company_folder(1), databases_})
            if (!QDir(f).entryList({named(pattern)}, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
                return true;
        return false;
    }

    // The restore in a child, killed at the point; its status.
    std::string run_restore_killed_at(const KillPoint& p, const QString& output) {
        const QString mark = dir_.path() + "/held";
        QFile::remove(mark);
        test::ChildLaunch l = launch(QFile::symLinkTarget("/proc/self/exe").toStdString(),
                                     {std::string("--gtest_filter=") + kChildTest}, output);
        std::erase(l.env_unset, std::string(kChildFolder));
        l.env_set.emplace_back(kChildFolder, folder().toStdString());
        const bool held = p.hold_before_rename_to || p.hold_after_creating;
        if (held) {
            l.env_set.emplace_back("LD_PRELOAD", ZETER_RENAME_HOLD);
#if defined(__SANITIZE_ADDRESS__)
            // The hold library comes before the sanitizer's runtime in the preload order.
            const char* asan = std::getenv("ASAN_OPTIONS");
            l.env_set.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
#endif
            l.env_set.emplace_back("ZETER_HOLD_MARK", mark.toStdString());
        }
        if (p.hold_before_rename_to) l.env_set.emplace_back("ZETER_HOLD_RENAME_TO", named(p.hold_before_rename_to).toStdString());
        if (p.hold_after_creating) l.env_set.emplace_back("ZETER_HOLD_CREATED", named(p.hold_after_creating).toStdString());
        const pid_t pid = test::spawn_child(l);
        const bool reached = test::wait_until([&] { return held ? QFile::exists(mark) : test::process_ended(pid); },
                                              std::chrono::seconds(180));
        // The point, as the folder shows it at the kill.
        const bool shown = !p.there || appeared(p.there);
        if (held) ::kill(pid, SIGKILL);
        const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(60));
        if (!status) ::kill(pid, SIGKILL);
        if (!reached) return "the point was not reached";
        if (!shown) return std::string("no ") + p.there + " at the point";
        return status ? test::describe_wait_status(*status) : "did not end";
    }

    // The program's next start, ended by a close request once it holds the companies
    // database (its recovery comes before it opens that); its exit status.
    std::string next_start(const QString& output) {
        const pid_t pid = test::spawn_child(launch(ZETER_PROGRAM, {"GOTOID=1"}, output));
        const bool opened = test::wait_until(
            [&] { return test::process_ended(pid) || database_file_held(register_); }, std::chrono::seconds(120));
        ::kill(pid, opened ? SIGTERM : SIGKILL);
        const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(60));
        if (!status) ::kill(pid, SIGKILL);
        return status ? test::describe_wait_status(*status) : "did not end";
    }

    QTemporaryDir runtime_;
    QString today_ = dir_.path() + "/today/";
    QString databases_ = company_folder(1);
    QString data_ = "merko.fdb";
    QString attachments_ = "merko_priloge.fdb";
    QString register_ = folder() + "firme.fdb";
};

TEST_P(SafetyRestoreKilled, EitherBothFromTheArchiveOrBothAsTheyWere) {
    int n = 0;
    for (const KillPoint& p : kKillPoints) {
        SCOPED_TRACE(p.what);
        start_case();
        const QString restore_output = dir_.path() + QString("/restore%1.txt").arg(++n);
        const QString start_output = dir_.path() + QString("/start%1.txt").arg(n);
        const std::string killed = run_restore_killed_at(p, restore_output);
        const std::string said_by_restore = test::read_file_tail(restore_output.toStdString(), 6000);
        EXPECT_EQ(killed, p.there ? "signal 9 (Killed)" : "exit code 0") << said_by_restore;

        EXPECT_EQ(next_start(start_output), "exit code 0") << test::read_file_tail(start_output.toStdString(), 6000);
        const QString said = QString::fromStdString(test::read_file_tail(start_output.toStdString(), 20000));
        if (*p.told) {
            EXPECT_TRUE(said.contains(named(p.told))) << said.toStdString();
        } else {
            EXPECT_FALSE(said.contains("restavriranj")) << said.toStdString();
        }

        const qint64 data = test::row_count(databases_ + data_);
        const qint64 attachments = test::row_count(databases_ + attachments_);
        EXPECT_EQ(data, p.from_archive ? kArchiveData : kTodayData);
        EXPECT_EQ(attachments, p.from_archive ? kArchiveAttachments : kTodayAttachments);
        const QStringList left = test::folder_entries(company_folder(1)) + test::folder_entries(databases_);
        for (const char* part : {".unzip-", ".restore-", ".skupaj", ".restavriranje.", "zeter-restavriranje-", "kopija"})
            EXPECT_TRUE(left.filter(part).isEmpty()) << part << ": " << left.join(' ').toStdString();
    }
}

// Killed once its journal was written, the journal then cut to half its length or one byte
// of it changed: the program's next start applies none of it and says what stands where;
// today's databases stay, the restored ones wait under their staged names. Whole again,
// the next start finishes the restore.
TEST_P(SafetyRestoreKilled, AJournalThatIsNotWholeIsAppliedInNoPart) {
    start_case();
    const KillPoint& point = kKillPoints[6];
    ASSERT_STREQ(point.there, ".restavriranje.dnevnik");
    const QString restore_output = dir_.path() + "/restore.txt";
    ASSERT_EQ(run_restore_killed_at(point, restore_output), "signal 9 (Killed)")
        << test::read_file_tail(restore_output.toStdString(), 6000);
    const QString journal = databases_ + ".restavriranje.dnevnik";
    QFile f(journal);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    f.close();
    QByteArray changed = whole;
    changed[changed.size() / 3] = char(changed[changed.size() / 3] ^ 0x01);
    int n = 0;
    for (const QByteArray& bytes : {whole.left(whole.size() / 2), changed}) {
        SCOPED_TRACE(++n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        const QString output = dir_.path() + QString("/start%1.txt").arg(n);
        EXPECT_EQ(next_start(output), "exit code 0") << test::read_file_tail(output.toStdString(), 6000);
        const QString said = QString::fromStdString(test::read_file_tail(output.toStdString(), 20000));
        EXPECT_TRUE(said.contains("ni cel")) << said.toStdString();
        EXPECT_TRUE(said.contains(named("baza {D} je kot pred restavriranjem"))) << said.toStdString();
        EXPECT_FALSE(said.contains("dokončano")) << said.toStdString();
        EXPECT_EQ(test::row_count(databases_ + data_), kTodayData);
        EXPECT_EQ(test::row_count(databases_ + attachments_), kTodayAttachments);
        EXPECT_EQ(test::row_count(databases_ + data_ + ".skupaj"), kArchiveData);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes);
        f.close();
    }
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(whole);
    f.close();
    const QString output = dir_.path() + "/start-whole.txt";
    EXPECT_EQ(next_start(output), "exit code 0") << test::read_file_tail(output.toStdString(), 6000);
    const QString said = QString::fromStdString(test::read_file_tail(output.toStdString(), 20000));
    EXPECT_TRUE(said.contains(named(kFinished))) << said.toStdString();
    EXPECT_EQ(test::row_count(databases_ + data_), kArchiveData);
    EXPECT_EQ(test::row_count(databases_ + attachments_), kArchiveAttachments);
    const QStringList left = test::folder_entries(company_folder(1)) + test::folder_entries(databases_);
    for (const char* part : {".unzip-", ".restore-", ".skupaj", ".restavriranje.", "zeter-restavriranje-", "kopija"})
        EXPECT_TRUE(left.filter(part).isEmpty()) << part << ": " << left.join(' ').toStdString();
}

// Held once its journal is written, nothing renamed yet (a file of its own): a start of
// the program meanwhile finishes nothing and says which operation runs; let go, the
// restore ends with both databases from the archive and nothing left behind.
TEST_P(SafetyRestoreKilled, AStartLeavesAHeldRestoreAloneAndItEndsWhole) {
    start_case();
    const QString mark = dir_.path() + "/held", release = dir_.path() + "/naprej";
    QFile::remove(mark);
    const QString output = dir_.path() + "/held-restore.txt";
    test::ChildLaunch l =
        launch(QFile::symLinkTarget("/proc/self/exe").toStdString(), {std::string("--gtest_filter=") + kChildTest}, output);
    std::erase(l.env_unset, std::string(kChildFolder));
    l.env_set.emplace_back(kChildFolder, folder().toStdString());
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the hold library comes before the sanitizer's runtime";
#endif
    l.env_set.emplace_back("LD_PRELOAD", ZETER_RENAME_HOLD);
    l.env_set.emplace_back("ZETER_HOLD_MARK", mark.toStdString());
    l.env_set.emplace_back("ZETER_HOLD_RELEASE", release.toStdString());
    l.env_set.emplace_back("ZETER_HOLD_RENAME_TO", named("{D}").toStdString());
    const pid_t pid = test::spawn_child(l);
    ASSERT_TRUE(test::wait_until([&] { return QFileInfo::exists(mark) || test::process_ended(pid); }, std::chrono::seconds(180)) &&
                QFileInfo::exists(mark))
        << test::read_file_tail(output.toStdString(), 6000);
    ASSERT_TRUE(appeared(".restavriranje.dnevnik"));

    ui_->clear_messages();
    {
        Tform_zeti_v2 form;
        ASSERT_TRUE(form.run_showing());
    }
    const QString told = test::unwrapped(ui_->take_message_texts().join('\n'));
    EXPECT_TRUE(told.contains("že poteka v drugem programu restavriranje podjetja 1 iz varnostnega arhiva (proces " +
                              QString::number(pid) + ")"))
        << told.toStdString();
    EXPECT_TRUE(appeared(".restavriranje.dnevnik"));
    EXPECT_EQ(test::row_count(databases_ + data_), kTodayData);

    QFile(release).open(QIODevice::WriteOnly);
    const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(120));
    if (!status) ::kill(pid, SIGKILL);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(test::describe_wait_status(*status), "exit code 0") << test::read_file_tail(output.toStdString(), 6000);
    EXPECT_EQ(test::row_count(databases_ + data_), kArchiveData);
    EXPECT_EQ(test::row_count(databases_ + attachments_), kArchiveAttachments);
    const QStringList left = test::folder_entries(company_folder(1)) + test::folder_entries(databases_);
    for (const char* part : {".unzip-", ".restore-", ".skupaj", ".restavriranje.", "zeter-restavriranje-", "kopija"})
        EXPECT_TRUE(left.filter(part).isEmpty()) << part << ": " << left.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Layouts, SafetyRestoreKilled, ::testing::Values(Layout::CompanyFolder, Layout::DataFolder),
                         [](const ::testing::TestParamInfo<Layout>& i) {
                             return i.param == Layout::CompanyFolder ? "CompanyFolder" : "DataFolder";
                         });

// The child's side: the program's own restore of company 1 from its daily archive, data
// and attachments ticked, as the administrator runs it (its messages on the error output).
TEST(SafetyRestoreKilledChild, RestoresCompanyOneWithItsAttachments) {
    const QString folder = qEnvironmentVariable(kChildFolder);
    if (folder.isEmpty()) GTEST_SKIP() << "runs only as the child of SafetyRestoreKilled";
    test::start_in_company_folder(folder);
    read_ini_settings(folder + "merko.ini");
    set_user_interaction(std::make_unique<BatchUserInteraction>());
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        for (QCheckBox* box : d.dialog().findChildren<QCheckBox*>())
            if (box->text().startsWith("Dnevni arhiv") || box->text() == "Restavrira se tudi baza Merko-Priloge")
                d.set_check(box->objectName(), true);
        d.f9();
    });
    EXPECT_EQ(restore_from_safety_archive(1), SafetyRestore::Restored);
}

}  // namespace
}  // namespace zeter
