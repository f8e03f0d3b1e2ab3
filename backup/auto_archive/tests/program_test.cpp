// The automatic archive as the program zeter runs it from the command line: the ZIP
// files, the log and the exit code; and a run killed at any moment, after which no
// archive of an earlier day is lost and the next run completes the set.
#include "admin/main_form.h"
#include "archive_fixture.h"
#include "core/system/sealed_journal.h"

#include "admin/companies_database.h"
#include "backup/auto_archive/archive_rotation.h"
#include "backup/auto_archive/auto_archive.h"
#include "backup/tests/backup_fixture.h"
#include "core/files/zip_files.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/paths/ini_values.h"
#include "core/startup/company_databases.h"
#include "core/settings/settings.h"
#include "core/system/atomic_file.h"
#include "testsupport/child_process.h"
#include "testsupport/process_watch.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <map>
#include <set>
#include <thread>

namespace zeter {
namespace {

using test::zip_names;

using test::sha256_of;

class ArchiveProgram : public test::ArchiveFixture {
protected:
    pid_t start(std::vector<std::string> args, const std::vector<std::pair<std::string, std::string>>& env = {}) {
        test::ChildLaunch launch;
        launch.program = ZETER_PROGRAM;
        launch.args = std::move(args);
        launch.env_set = {{"QT_QPA_PLATFORM", "offscreen"},
                          {"MERKO_REGISTRY", settings_.file().toStdString()},
                          {"XDG_RUNTIME_DIR", runtime_.path().toStdString()}};
        launch.env_set.insert(launch.env_set.end(), env.begin(), env.end());
        launch.env_unset = {"DISPLAY", "WAYLAND_DISPLAY"};
        launch.output_file = output_.toStdString();
        launch.working_folder = folder().toStdString();
        return test::spawn_child(launch);
    }
    std::string run(std::vector<std::string> args, const std::vector<std::pair<std::string, std::string>>& env = {}) {
        const pid_t pid = start(std::move(args), env);
        const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(120));
        return status ? test::describe_wait_status(*status) : "still running";
    }
    std::string output() const { return test::read_file_tail(output_.toStdString(), 20000); }

    QTemporaryDir runtime_;
    QString output_ = dir_.path() + "/output.txt";
};

TEST_F(ArchiveProgram, ArchivesTheCompaniesThatWantItAndEndsWithZero) {
    set_wish(1, 1);
    set_wish(2, 0);
    set_wish(3, 1);
    EXPECT_EQ(run({"Arhiv", "1", "3"}), "exit code 0") << output();
    const QDate today = QDate::currentDate();
    // Without a window the run says which archive it writes, and no empty line.
    const std::string said = output();
    EXPECT_NE(said.find(("Trenutek, arhiviram podatke ...  / Datoteka za arhiv:  " + company_folder(3) +
                         daily_archive_name(3, today)).toStdString()),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find(" /  / "), std::string::npos) << said;
    for (int n : {1, 3}) {
        const QString zip = company_folder(n) + daily_archive_name(n, today);
        EXPECT_EQ(zip_names(zip), QStringList{"kopija.mrk"}) << zip.toStdString();
        ASSERT_TRUE(extract(zip, "kopija.mrk", folder() + "k.mrk"));
        EXPECT_EQ(gbak_restore(folder() + "k.mrk", folder() + QString("k%1.fdb").arg(n)), QString());
        EXPECT_EQ(test::row_count(folder() + QString("k%1.fdb").arg(n)), 200 * n);
    }
    // The backups are in the archive: nothing of the run but the day's archive stays beside the database.
    for (int n : {1, 3})
        EXPECT_EQ(QDir(company_folder(n)).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  (QStringList{"merko.fdb", daily_archive_name(n, today)}));
    EXPECT_TRUE(QDir(company_folder(2)).entryList({"mq_*"}).isEmpty());
    const QString log = log_text();
    EXPECT_TRUE(log.contains("\tMAP=\r\nArhiviranje " + company_folder(1) + ": Arhiv-OK (Merko-Baza)\r\nArhiviranje " +
                             company_folder(3) + ": Arhiv-OK (Merko-Baza)\r\n"))
        << log.toStdString();

    // A company that fails makes the exit code 1, and the log names it.
    QFile broken(company_folder(3) + "merko.fdb");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("no database");
    broken.close();
    EXPECT_EQ(run({"ArhivRw", "1", "3"}), "exit code 1") << output();
    EXPECT_TRUE(log_text().endsWith("Arhiv-OK (Merko-Baza)\r\nNe morem odpreti 3/merko.fdb\r\n")) << log_text().toStdString();
    // The engine's reason is in the data folder's error log.
    const std::string errors = test::read_file_tail((folder() + "DBErr.log").toStdString(), 4000);
    EXPECT_NE(errors.find("EDatabaseError: I/O error during \"read\" operation for file \"" +
                          (company_folder(3) + "merko.fdb").toStdString()),
              std::string::npos)
        << errors;
}

// A run that cannot open a company's database still puts right what a killed run left in
// its archive folder: the partial archive goes, a rotation half done is undone.
TEST_F(ArchiveProgram, WhatAKilledRunLeftIsPutRightAlsoWhenTheDatabaseDoesNotOpen) {
    set_wish(1, 1);
    const QString target = folder() + "arhivi/";
    ASSERT_TRUE(QDir().mkpath(target));
    const QDate today = QDate::currentDate();
    // A daily archive of yesterday that a killed rotation had moved aside, its journal,
    // the pending new archive and libzip's temporary of it.
    const QString yesterday = daily_archive_name(1, today.addDays(-1));
    const QString moved = target + yesterday + ".old";
    ASSERT_TRUE(write_file_atomically(folder() + "seed.txt", "seed"));
    ASSERT_TRUE(write_zip_archive({{folder() + "seed.txt", "kopija.mrk"}}, moved));
    const QByteArray digest = sha256_of(moved);
    ASSERT_TRUE(write_file_atomically(target + ".mq_01_rotation", sealed_journal((yesterday + "\t" + yesterday + ".old\n").toUtf8())));
    ASSERT_TRUE(write_file_atomically(target + ".mq_01_new.zip", "pending"));
    ASSERT_TRUE(write_file_atomically(target + ".mq_01_new.zip.Ab12Cd", "partial"));
    QFile broken(company_folder(1) + "merko.fdb");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("no database");
    broken.close();

    EXPECT_EQ(run({"Arhiv", target.toStdString(), "1", "1"}), "exit code 1") << output();
    EXPECT_TRUE(log_text().endsWith("Ne morem odpreti 1/merko.fdb\r\n")) << log_text().toStdString();
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList{yesterday})
        << QDir(target).entryList(QDir::Files | QDir::Hidden).join(" ").toStdString();
    EXPECT_EQ(sha256_of(target + yesterday), digest) << "the archive moved aside is back in its place";
}

// The same, its rotation's journal cut or a byte of it changed: the run moves no archive
// back, makes no new one, says so in the log and ends with 1; nothing of the folder changes.
TEST_F(ArchiveProgram, ARotationJournalThatIsNotWholeMovesNoArchive) {
    set_wish(1, 1);
    const QString target = folder() + "arhivi/";
    ASSERT_TRUE(QDir().mkpath(target));
    const QString yesterday = daily_archive_name(1, QDate::currentDate().addDays(-1));
    ASSERT_TRUE(write_file_atomically(folder() + "seed.txt", "seed"));
    ASSERT_TRUE(write_zip_archive({{folder() + "seed.txt", "kopija.mrk"}}, target + yesterday + ".old"));
    const QByteArray whole = sealed_journal((yesterday + "\t" + yesterday + ".old\n").toUtf8());
    QByteArray changed = whole;
    changed[3] = char(changed[3] ^ 0x01);
    for (const QByteArray& bytes : {whole.left(whole.size() - 1), changed}) {
        ASSERT_TRUE(write_file_atomically(target + ".mq_01_rotation", bytes));
        ASSERT_TRUE(write_file_atomically(target + ".mq_01_new.zip", "pending"));
        const QStringList before = QDir(target).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(run({"Arhiv", target.toStdString(), "1", "1"}), "exit code 1") << output();
        EXPECT_TRUE(log_text().contains("ni cel")) << log_text().toStdString();
        EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), before);
        QFile journal(target + ".mq_01_rotation");
        ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
        EXPECT_EQ(journal.readAll(), bytes);
    }
}

// The night's archive while the main form is open: its register and a company's data
// database stay open in this process, as the form holds them, and the run beside them
// archives and leaves them usable.
TEST_F(ArchiveProgram, ArchivesWhileTheMainFormHoldsTheRegister) {
    set_wish(1, 1);
    set_wish(2, 1);
    const CompaniesDatabase held = open_companies_database({});
    ASSERT_TRUE(held.connection && held.connection->connected()) << held.error.toStdString();
    db::Connection company(QStringLiteral("TEST_DRZI_PODJETJE"));
    CompanyDatabaseRequest r;
    r.company = 1;
    open_company_database(company, r);
    company.open();

    EXPECT_EQ(run({"Arhiv", "1", "2"}), "exit code 0") << output() << log_text().toStdString();
    for (int n : {1, 2})
        EXPECT_EQ(zip_names(company_folder(n) + daily_archive_name(n, QDate::currentDate())), QStringList{"kopija.mrk"}) << n;
    // A program of another lock folder (another system user's) would not see this one's
    // locks: it is refused the databases held here, and changes nothing.
    const QString other_locks = runtime_.path() + "/drugi-zaklepi";
    ASSERT_TRUE(QDir().mkpath(other_locks));
    const QByteArray zip_before = sha256_of(company_folder(1) + daily_archive_name(1, QDate::currentDate()));
    EXPECT_EQ(run({"ArhivRw", "1", "2"}, {{"FIREBIRD_LOCK", other_locks.toStdString()}}), "exit code 1") << output();
    EXPECT_TRUE(log_text().endsWith("\r\nNe morem odpreti ZAVIZ.FDB\r\n")) << log_text().toStdString();
    EXPECT_NE(test::read_file_tail((folder() + "DBErr.log").toStdString(), 4000).find("z drugo mapo zaklepov"),
              std::string::npos);
    EXPECT_EQ(sha256_of(company_folder(1) + daily_archive_name(1, QDate::currentDate())), zip_before);
    for (db::Connection* c : {held.connection.get(), &company}) {
        db::Query q;
        q.set_connection(c);
        q.set_sql(QStringLiteral("select count(*) from RDB$RELATIONS"));
        q.open();
        EXPECT_GT(q.value(0).toInt(), 0) << c->name().toStdString();
    }
    company.close();
    held.connection->close();
}

// The documents database is damaged: the run fails and says why, and the week's set of
// earlier archives rotates on as every night: the week-old daily file moves to its weekly
// place, that one to its monthly place (where the Part's rotation lets a year-old monthly
// file go), and each is there under its rotated name and restores.
TEST_F(ArchiveProgram, ADamagedDocumentsDatabaseCostsNoEarlierArchive) {
    set_wish(1, 1);
    // Attachments and documents databases of the data database's owner.
    for (const char* name : {"merko_priloge.fdb", "merko_dokumenti.fdb"})
        ASSERT_TRUE(QFile::copy(company_folder(1) + "merko.fdb", company_folder(1) + name)) << name;
    QProcess gbak;
    gbak.setStandardInputFile(QProcess::nullDevice());
    gbak.setProcessChannelMode(QProcess::MergedChannels);
    gbak.start("gbak", {"-b", company_folder(1) + "merko.fdb", folder() + "seed.mrk", "-user", "SYSDBA"});
    ASSERT_TRUE(gbak.waitForFinished(120000) && gbak.exitCode() == 0) << gbak.readAll().toStdString();
    // Seven dailies, last week's weekly file and the monthly file of that one's month: nine.
    const QDate today = QDate::currentDate();
    const QDate weekly_day = today.addDays(-42);
    const QString replaced = monthly_archive_name(1, weekly_day);
    std::vector<std::pair<QString, QDate>> seeds;
    for (int back = 7; back >= 1; --back) seeds.emplace_back(daily_archive_name(1, today.addDays(-back)), today.addDays(-back));
    seeds.emplace_back(weekly_archive_name(1, today.addDays(-7)), weekly_day);
    seeds.emplace_back(replaced, weekly_day.addYears(-1));
    std::map<QString, QByteArray> digest;  // the name each archive must have afterwards
    QByteArray year_old;
    for (const auto& [name, day] : seeds) {
        ASSERT_TRUE(write_file_atomically(folder() + "oznaka.txt", name.toUtf8()));
        const QString path = company_folder(1) + name;
        ASSERT_TRUE(write_zip_archive({{folder() + "seed.mrk", "kopija.mrk"}, {folder() + "oznaka.txt", "oznaka.txt"}}, path));
        ASSERT_TRUE(set_file_time(path, QDateTime(day, QTime(3, 0))));
        QString after = name;
        if (name == daily_archive_name(1, today.addDays(-7))) after = weekly_archive_name(1, today.addDays(-7));
        if (name == weekly_archive_name(1, today.addDays(-7))) after = replaced;
        if (day == weekly_day.addYears(-1))
            year_old = sha256_of(path);
        else
            digest[after] = sha256_of(path);
    }
    ASSERT_EQ(digest.size(), 8u);
    // Bytes flipped in the documents database's rows: the data pages (type 5) of its own
    // table (relation 128 or above, at offset 20).
    QFile documents(company_folder(1) + "merko_dokumenti.fdb");
    ASSERT_TRUE(documents.open(QIODevice::ReadWrite));
    QByteArray pages = documents.readAll();
    int damaged = 0;
    for (qsizetype page = 8192; page + 8192 <= pages.size(); page += 8192) {
        const auto relation = static_cast<unsigned char>(pages[page + 20]) | static_cast<unsigned char>(pages[page + 21]) << 8;
        if (pages[page] != 5 || relation < 128) continue;
        for (qsizetype i = page + 64; i < page + 8192; i += 5) pages[i] = static_cast<char>(pages[i] ^ 0x5A);
        ++damaged;
    }
    ASSERT_GT(damaged, 0);
    ASSERT_TRUE(documents.seek(0));
    ASSERT_EQ(documents.write(pages), pages.size());
    documents.close();

    EXPECT_EQ(run({"Arhiv", "1", "1"}), "exit code 1") << output();
    EXPECT_TRUE(log_text().contains("Arhiviranje " + company_folder(1) + ":\r\n-napaka pri arhiviranju baze dokumentov (1)"))
        << log_text().toStdString();
    const QString daily = company_folder(1) + daily_archive_name(1, today);
    EXPECT_EQ(file_day(daily), today);
    EXPECT_EQ(zip_names(daily), (QStringList{"kopija.mrk", "kopija_priloge.mrk"}));
    int restored = 0;
    for (const auto& [name, sha] : digest) {
        const QString path = company_folder(1) + name;
        EXPECT_EQ(sha256_of(path), sha) << name.toStdString() << " is not the archive it should be";
        ASSERT_TRUE(extract(path, "kopija.mrk", folder() + "k.mrk")) << name.toStdString();
        const QString db = folder() + QString("k%1.fdb").arg(++restored);
        EXPECT_EQ(gbak_restore(folder() + "k.mrk", db), QString()) << name.toStdString();
        EXPECT_EQ(test::row_count(db), 200) << name.toStdString();
    }
    const QStringList now_there = QDir(company_folder(1)).entryList({"mq_*"}, QDir::Files);
    EXPECT_EQ(now_there.size(), 9) << now_there.join(' ').toStdString();
    for (const QString& name : now_there) EXPECT_NE(sha256_of(company_folder(1) + name), year_old) << name.toStdString();
}

// Files of a folder whose names start with prefix and end in six more characters (the
// atomic writers' temporaries), with their sizes.
std::map<QString, qint64> temporaries(const QString& folder, const QString& prefix) {
    std::map<QString, qint64> found;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        if (f.fileName().startsWith(prefix) && f.fileName().size() == prefix.size() + 6) found[f.fileName()] = f.size();
    return found;
}

// Processes whose command line holds text (a gbak started for one test's folder).
std::vector<pid_t> processes_naming(const QString& text) {
    std::vector<pid_t> found;
    const QByteArray needle = QFile::encodeName(text);
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number || pid == ::getpid()) continue;
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (!cmdline.open(QIODevice::ReadOnly)) continue;
        QByteArray args = cmdline.readAll();
        if (args.isEmpty()) continue;  // a zombie
        args.replace('\0', ' ');
        if (args.contains(needle)) found.push_back(pid);
    }
    return found;
}

using test::child_named;
using test::process_ended;
using test::wait_until;

// A company whose archive takes measurable time, and the set of archives earlier days
// left in a target folder.
class KilledArchive : public ArchiveProgram {
protected:
    void SetUp() override {
        ArchiveProgram::SetUp();
        if (HasFatalFailure()) return;
        set_wish(1, 1);
        add_bulk_rows(1, 120000);
        ASSERT_TRUE(QDir().mkpath(target_));
    }
    struct Seed {
        QString name;
        QDate day;
    };
    std::vector<Seed> seeds() const {
        return {{daily_archive_name(1, week_ago_), week_ago_},
                {weekly_archive_name(1, week_ago_), weekly_day_},
                {monthly_archive_name(1, weekly_day_), today_.addDays(-400)},
                {daily_archive_name(1, today_.addDays(-1)), today_.addDays(-1)}};
    }
    void seed() {
        seeded_.clear();
        for (const QString& n : QDir(target_).entryList(QDir::Files | QDir::Hidden)) QFile::remove(target_ + n);
        for (const Seed& s : seeds()) {
            const QString source = folder() + "seed.mrk";
            ASSERT_TRUE(write_file_atomically(source, s.name.toUtf8() + QByteArray(200000, 's')));
            ASSERT_TRUE(write_zip_archive({{source, "kopija.mrk"}}, target_ + s.name));
            ASSERT_TRUE(set_file_time(target_ + s.name, QDateTime(s.day, QTime(3, 0))));
            seeded_[sha256_of(target_ + s.name)] = s.name;
        }
    }
    // No archive of an earlier day is lost: each is there under some name, yesterday's
    // unchanged; only a published new set has let the oldest monthly file go.
    void expect_nothing_lost(const std::string& at) {
        std::set<QByteArray> present;
        for (const QString& n : QDir(target_).entryList(QDir::Files | QDir::Hidden)) present.insert(sha256_of(target_ + n));
        const bool published = file_day(target_ + daily_archive_name(1, today_)) == today_;
        for (const auto& [digest, name] : seeded_) {
            if (published && name == monthly_archive_name(1, weekly_day_)) continue;
            EXPECT_TRUE(present.count(digest)) << name.toStdString() << " lost when killed at " << at;
        }
        EXPECT_TRUE(seeded_[sha256_of(target_ + daily_archive_name(1, today_.addDays(-1)))] ==
                    daily_archive_name(1, today_.addDays(-1)))
            << at;
    }
    // After the next run: the complete rotated set, no partial file, no gbak of ours.
    void expect_next_run_completes(const std::string& at) {
        EXPECT_EQ(run({"Arhiv", target_.toStdString(), "1", "1"}), "exit code 0")
            << at << output() << "\nlog: " << test::read_file_tail(auto_archive_log_path().toStdString(), 4000)
            << "\nerrors: " << test::read_file_tail((folder() + "DBErr.log").toStdString(), 4000);
        QStringList expected = {daily_archive_name(1, today_), daily_archive_name(1, today_.addDays(-1)),
                                weekly_archive_name(1, week_ago_), monthly_archive_name(1, weekly_day_)};
        expected.sort();
        EXPECT_EQ(QDir(target_).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected) << at;
        EXPECT_EQ(seeded_[sha256_of(target_ + weekly_archive_name(1, week_ago_))], daily_archive_name(1, week_ago_)) << at;
        EXPECT_EQ(seeded_[sha256_of(target_ + monthly_archive_name(1, weekly_day_))], weekly_archive_name(1, week_ago_)) << at;
        EXPECT_EQ(zip_names(target_ + daily_archive_name(1, today_)), QStringList{"kopija.mrk"}) << at;
        for (const QString& n : QDir(company_folder(1)).entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(n.startsWith(".kopija")) << n.toStdString() << " left after a kill at " << at;
        // A gbak the kill took with it may still be on its way out on a busy machine.
        EXPECT_TRUE(wait_until([&] { return processes_naming(company_folder(1)).empty(); }, std::chrono::seconds(30))) << at;
    }

    const QString target_ = folder() + "arhivi/";
    const QDate today_ = QDate::currentDate();
    const QDate week_ago_ = today_.addDays(-7);
    const QDate weekly_day_ = week_ago_.addDays(-35);
    std::map<QByteArray, QString> seeded_;  // digest -> name
};

// The archive's end record is in place: the writer is checking what it wrote.
bool zip_directory_written(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 22 || !f.seek(f.size() - 22)) return false;
    return f.read(4) == QByteArray("PK\x05\x06", 4);
}

// Held just before it publishes the day's archive (a file of its own): a second run waits
// a while, then ends with 1 and names the archive that runs; a start of the program
// recovers nothing and says which operation runs; let go, the first run ends whole.
TEST_F(KilledArchive, AHeldArchiveIsNamedToASecondRunAndAStartAndEndsWhole) {
    const QString mark = dir_.path() + "/zadrzan", release = dir_.path() + "/naprej";
    const std::vector<std::pair<std::string, std::string>> hold = {
        {"LD_PRELOAD", ZETER_RENAME_HOLD},
        {"ZETER_HOLD_MARK", mark.toStdString()},
        {"ZETER_HOLD_RELEASE", release.toStdString()},
        {"ZETER_HOLD_RENAME_TO", daily_archive_name(1, today_).toStdString()}};
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the hold library comes before the sanitizer's runtime";
#endif
    const pid_t first = start({"Arhiv", "1", "1"}, hold);
    ASSERT_TRUE(wait_until([&] { return QFileInfo::exists(mark) || test::process_ended(first); })) << output();
    ASSERT_TRUE(QFileInfo::exists(mark)) << output();
    const std::string held_by = "že poteka v drugem programu arhiviranje (proces " + std::to_string(first) + ")";

    EXPECT_EQ(run({"Arhiv", "1", "1"}), "exit code 1") << output();
    EXPECT_NE(output().find(held_by), std::string::npos) << output();
    ui_->clear_messages();
    {
        Tform_zeti_v2 form;
        ASSERT_TRUE(form.run_showing());
    }
    const QString told = ui_->take_message_texts().join('\n');
    EXPECT_TRUE(told.contains(QString::fromStdString(held_by))) << told.toStdString();

    QFile(release).open(QIODevice::WriteOnly);
    const std::optional<int> status = test::wait_child(first, std::chrono::seconds(120));
    if (!status) ::kill(first, SIGKILL);
    ASSERT_TRUE(status.has_value()) << output();
    EXPECT_EQ(test::describe_wait_status(*status), "exit code 0") << output();
    EXPECT_EQ(zip_names(company_folder(1) + daily_archive_name(1, today_)), QStringList{"kopija.mrk"});
    const QString log = log_text();
    EXPECT_EQ(log.count("Arhiv-OK (Merko-Baza)"), 1) << log.toStdString();
    EXPECT_EQ(log.count(QString::fromStdString(held_by)), 1) << log.toStdString();
}

TEST_F(KilledArchive, AKilledRunLosesNoEarlierArchiveAndTheNextRunLeavesNoPartialFile) {
    // How large the backup is: the points below must be far enough apart to land in.
    EXPECT_EQ(run({"Arhiv", "1", "1"}), "exit code 0") << output();
    // As the day's archive holds it: the uncompressed backup does not stay.
    const QString made = company_folder(1) + daily_archive_name(1, today_);
    ASSERT_TRUE(extract(made, "kopija.mrk", folder() + "velikost.mrk"));
    const qint64 backup_size = QFileInfo(folder() + "velikost.mrk").size();
    QFile::remove(folder() + "velikost.mrk");
    ASSERT_GT(backup_size, 16 << 20) << "too small a company to kill its archive";
    for (const QString& n : QDir(company_folder(1)).entryList({"mq_*"})) QFile::remove(company_folder(1) + n);

    const QString company = company_folder(1);
    // Kill points, found from the run's own files.
    struct Point {
        const char* name;
        int mode;         // "Način arhiviranja"
        bool must_land;   // a phase long enough that the run is still there
        std::function<bool()> reached;
    };
    auto backup_at = [&](qint64 size) {
        return [=] {
            for (const auto& [name, bytes] : temporaries(company, ".kopija.mrk."))
                if (bytes > size) return true;
            return false;
        };
    };
    // The embedded engine makes a database's lock table in the lock folder as it opens it;
    // a run killed there leaves a table that the next run's open must get past.
    const QDir locks(QString::fromLocal8Bit(qgetenv("FIREBIRD_LOCK")));
    QStringList tables_before;
    auto lock_table_made = [&] {
        for (const QString& name : locks.entryList({"fb_lock_*"}, QDir::Files))
            if (!tables_before.contains(name)) return true;
        return false;
    };
    const std::vector<Point> points = {
        {"lock table made", 0, false, lock_table_made},
        {"gbak writing", 1, true, backup_at(0)},
        {"gbak half way", 1, true, backup_at(backup_size / 2)},
        {"services backup writing", 0, true, backup_at(0)},
        {"services backup half way", 0, true, backup_at(backup_size / 2)},
        {"backup published", 0, false, [&] { return QFileInfo::exists(company + "kopija.mrk"); }},
        // The archive is written in its place from the first backup on; its directory last.
        {"zip writing", 0, true, [&] { return QFileInfo(target_ + ".mq_01_new.zip").size() > 0; }},
        {"zip written, checked", 0, false, [&] { return zip_directory_written(target_ + ".mq_01_new.zip"); }},
        {"rotation journal", 0, false, [&] { return QFileInfo::exists(target_ + ".mq_01_rotation"); }},
        {"new daily archive", 0, false,
         [&] { return file_day(target_ + daily_archive_name(1, today_)) == today_; }},
    };
    // A watcher that a busy machine keeps from running may see a phase only once it has
    // passed: a point that must land is tried again then, a fresh run each time.
    constexpr int kAttempts = 5;
    for (const Point& p : points) {
        bool killed = false;
        for (int attempt = 1; attempt <= kAttempts && !killed; ++attempt) {
            const std::string at = std::string(p.name) + " (attempt " + std::to_string(attempt) + ")";
            ASSERT_TRUE(write_setting(QString(), QString::fromUtf8("Način arhiviranja"), p.mode));
            seed();
            QFile::remove(company + "kopija.mrk");
            tables_before = locks.entryList({"fb_lock_*"}, QDir::Files);
            const pid_t pid = start({"Arhiv", target_.toStdString(), "1", "1"});
            bool ended = false;
            ASSERT_TRUE(wait_until([&] {
                if (p.reached()) return true;
                ended = test::wait_child(pid, std::chrono::milliseconds(0)).has_value();
                return ended;
            }, std::chrono::seconds(120)))
                << at;
            if (!ended) {
                ::kill(pid, SIGKILL);
                const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(30));
                ASSERT_TRUE(status.has_value()) << at;
                killed = WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
            }
            expect_nothing_lost(at);
            expect_next_run_completes(at);
            if (!p.must_land) break;
        }
        if (p.must_land) {
            EXPECT_TRUE(killed) << p.name << ": each of " << kAttempts << " runs ended before the kill";
        }
    }
}

// A gbak that dies of a signal is a failure that names the signal and how far gbak came;
// a program killed while its gbak runs takes that gbak with it.
TEST_F(KilledArchive, AKilledGbakIsNamedAndDiesWithItsProgram) {
    ASSERT_TRUE(write_setting(QString(), QString::fromUtf8("Način arhiviranja"), 1));
    const QString company = company_folder(1);
    auto gbak_under_way = [&](pid_t pid, pid_t& gbak) {
        return wait_until([&] {
            if (test::wait_child(pid, std::chrono::milliseconds(0)).has_value()) return true;
            gbak = child_named(pid, "gbak");
            if (gbak == 0) return false;
            for (const auto& [name, bytes] : temporaries(company, ".kopija.mrk."))
                if (bytes > (1 << 20)) return true;
            return false;
        }, std::chrono::seconds(120));
    };

    pid_t pid = start({"Arhiv", "1", "1"});
    pid_t gbak = 0;
    ASSERT_TRUE(gbak_under_way(pid, gbak));
    ASSERT_NE(gbak, 0) << output();
    ::kill(gbak, SIGKILL);
    const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(120));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(test::describe_wait_status(*status), "exit code 1") << output();
    const QString log = log_text();
    EXPECT_TRUE(log.contains("Program gbak je končal zaradi signala 9 (")) << log.toStdString();
    EXPECT_TRUE(log.contains("Zadnje vrstice: gbak:")) << log.toStdString();
    EXPECT_TRUE(temporaries(company, ".kopija.mrk.").empty());
    EXPECT_FALSE(QFileInfo::exists(company + daily_archive_name(1, today_)));

    // A stopped gbak would wait for ever; killing its program must end it.
    pid = start({"Arhiv", "1", "1"});
    gbak = 0;
    ASSERT_TRUE(gbak_under_way(pid, gbak));
    ASSERT_NE(gbak, 0) << output();
    ::kill(gbak, SIGSTOP);
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(test::wait_child(pid, std::chrono::seconds(30)).has_value());
    const bool gbak_ended = wait_until([&] { return process_ended(gbak); }, std::chrono::seconds(30));
    if (!gbak_ended) ::kill(gbak, SIGKILL);
    EXPECT_TRUE(gbak_ended) << "gbak " << gbak << " outlived its program";
    // The next run removes the partial backup the kill left.
    EXPECT_EQ(run({"Arhiv", "1", "1"}), "exit code 0") << output();
    for (const QString& n : QDir(company).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(n.startsWith(".kopija")) << n.toStdString();
}

// One run at a time per data folder: of two runs started together one archives, the
// other waits a while for it, then ends with 1 and says why.
TEST_F(KilledArchive, TwoRunsStartedTogetherArchiveOnce) {
    const pid_t first = start({"ArhivRw", target_.toStdString(), "1", "1"});
    const pid_t second = start({"ArhivRw", target_.toStdString(), "1", "1"});
    // The holder of the lock, from the system's lock table; it is stopped until the other
    // has given up.
    const QString lock_file = folder() + ".AvtoArhiv.lock";
    pid_t holder = 0;
    ASSERT_TRUE(wait_until([&] {
        struct stat st {};
        if (::stat(QFile::encodeName(lock_file).constData(), &st) != 0) return false;
        QFile locks("/proc/locks");
        if (!locks.open(QIODevice::ReadOnly)) return false;
        for (const QByteArray& line : locks.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() < 6 || f[1] != "FLOCK") continue;
            if (f[5].split(':').value(2).toULongLong() != st.st_ino) continue;
            const pid_t pid = f[4].toInt();
            if (pid == first || pid == second) holder = pid;
        }
        return holder != 0;
    })) << output();
    const pid_t waiting = holder == first ? second : first;
    ::kill(holder, SIGSTOP);
    const std::optional<int> gave_up = test::wait_child(waiting, std::chrono::seconds(120));
    ::kill(holder, SIGCONT);
    ASSERT_TRUE(gave_up.has_value());
    EXPECT_EQ(test::describe_wait_status(*gave_up), "exit code 1") << output();
    const std::optional<int> archived = test::wait_child(holder, std::chrono::seconds(120));
    ASSERT_TRUE(archived.has_value());
    EXPECT_EQ(test::describe_wait_status(*archived), "exit code 0") << output();
    EXPECT_NE(output().find("že poteka v drugem programu"), std::string::npos) << output();

    EXPECT_EQ(QDir(target_).entryList(QDir::Files | QDir::Hidden), QStringList{daily_archive_name(1, today_)});
    EXPECT_EQ(zip_names(target_ + daily_archive_name(1, today_)), QStringList{"kopija.mrk"});
    ASSERT_TRUE(extract(target_ + daily_archive_name(1, today_), "kopija.mrk", folder() + "k.mrk"));
    EXPECT_EQ(gbak_restore(folder() + "k.mrk", folder() + "k.fdb"), QString());
    const QString log = log_text();
    EXPECT_EQ(log.count("Arhiv-OK (Merko-Baza)"), 1) << log.toStdString();
    EXPECT_EQ(log.count("že poteka v drugem programu"), 1) << log.toStdString();
}

TEST_F(ArchiveProgram, TheTrayScheduleArchivesOnceItsTimeHasPassed) {
    set_wish(1, 1);
    auto set = [&](const char* key, const char* value) {
        write_ini_value(folder() + "merko.ini", "AVTOMATSKI_ARHIV", key, value);
    };
    // A time that cannot be: a clear error and exit code 1.
    set("OB_URI", "25");
    set("OB_MIN", "75");
    EXPECT_EQ(run({"ST_ARHIV"}), "exit code 1");
    EXPECT_NE(output().find("OB_URI=25, OB_MIN=75"), std::string::npos) << output();

    // 00:00 has passed today and no archive was made: the first tick makes it.
    set("OB_URI", "0");
    set("OB_MIN", "0");
    const QString zip = company_folder(1) + daily_archive_name(1, QDate::currentDate());
    const pid_t pid = start({"ST_ARHIV"});
    // The tick has done its work once the day is recorded; the program then stays in the tray.
    auto recorded_day = [&] {
        QString day;
        ini_value_read_write(folder() + "merko.ini", kIniRead, "OB_DATUM", day, "AVTOMATSKI_ARHIV", QString());
        return day;
    };
    const QString today = QDate::currentDate().toString("dd.MM.yyyy");
    EXPECT_TRUE(wait_until([&] {
        return (QFileInfo::exists(zip) && recorded_day() == today && log_text().contains("Arhiv-OK")) ||
               test::wait_child(pid, std::chrono::milliseconds(0)).has_value();
    }, std::chrono::seconds(120)));
    const bool still_running = !test::wait_child(pid, std::chrono::milliseconds(0)).has_value();
    ::kill(pid, SIGTERM);
    const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(30));
    if (!status) ::kill(pid, SIGKILL);
    EXPECT_TRUE(still_running) << output();
    EXPECT_EQ(zip_names(zip), QStringList{"kopija.mrk"}) << output();
    EXPECT_EQ(recorded_day(), today);
}

}  // namespace
}  // namespace zeter
