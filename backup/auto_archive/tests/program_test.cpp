// The automatic archive as the program zeter runs it from the command line: the ZIP
// files, the log and the exit code; and a run killed at any moment, after which no
// archive of an earlier day is lost and the next run completes the set.
#include "admin/main_form.h"
#include "archive_fixture.h"
#include "core/system/sealed_journal.h"

#include "admin/companies_database.h"
#include "admin/moves/hidden_folder_move.h"
#include "backup/auto_archive/archive_rotation.h"
#include "backup/auto_archive/auto_archive.h"
#include "backup/tests/backup_fixture.h"
#include "core/files/zip_files.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/db/engine_lock_folder.h"
#include "core/paths/ini_values.h"
#include "core/paths/merko_ini.h"
#include "core/startup/company_databases.h"
#include "core/settings/settings.h"
#include "core/system/atomic_file.h"
#include "testsupport/child_process.h"
#include "testsupport/file_bytes.h"
#include "testsupport/other_user_program.h"
#include "testsupport/process_watch.h"
#include "testsupport/recording_ui.h"
#include "testsupport/tree_state.h"
#include "testsupport/smtp_sink.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>
#include <filesystem>
#include <grp.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <map>
#include <random>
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
    // The claim's own reason reaches the log.
    EXPECT_TRUE(log_text().endsWith("\r\nNe morem odpreti ZAVIZ.FDB: Baza " + folder() + "firme.fdb je odprta v programu z "
                                    "drugo mapo zaklepov (FIREBIRD_LOCK), na primer drugega uporabnika sistema; hkrati je "
                                    "ni mogoče odpreti.\r\n"))
        << log_text().toStdString();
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

// Pages of one kind (the byte at a page's start) of a database overwritten by pattern; the
// number of pages changed.
int damage_pages(const QString& path, char kind, const std::function<void(QByteArray&, qsizetype)>& pattern) {
    constexpr qsizetype kPage = 8192;
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return -1;
    QByteArray bytes = f.readAll();
    int changed = 0;
    for (qsizetype page = kPage; page + kPage <= bytes.size(); page += kPage)
        if (bytes[page] == kind) {
            pattern(bytes, page);
            ++changed;
        }
    if (!f.seek(0) || f.write(bytes) != bytes.size()) return -1;
    return changed;
}

// How a bare gbak of the engine ends on the file: "signal N" when the engine crashed.
std::string bare_gbak(const QString& database, const QString& backup) {
    QProcess gbak;
    gbak.setStandardInputFile(QProcess::nullDevice());
    gbak.setProcessChannelMode(QProcess::MergedChannels);
    gbak.start("/usr/bin/gbak", {"-b", "-v", "-limbo", database, backup, "-user", "SYSDBA"});
    if (!gbak.waitForFinished(300000)) return "did not end";
    QFile::remove(backup);
    if (gbak.exitStatus() == QProcess::CrashExit) return "signal";
    return "exit code " + std::to_string(gbak.exitCode());
}

// The night's archive over a documents database damaged in several ways, one of which
// crashes the engine as it reads the pages: each time only that backup fails; the run
// goes on to its log line, its notice and exit code 1, and the earlier archive stays.
TEST_F(ArchiveProgram, AnEngineCrashOnADamagedDatabaseEndsOnlyThatBackup) {
    set_wish(1, 1);
    ASSERT_TRUE(QFile::copy(company_folder(1) + "merko.fdb", company_folder(1) + "merko_priloge.fdb"));
    add_bulk_rows(1, 30000);
    const QString whole = folder() + "whole.fdb";
    ASSERT_TRUE(QFile::copy(company_folder(1) + "merko.fdb", whole));
    test::LoopbackSmtpServer smtp;
    write_setting(QString(), QStringLiteral("HOST_SMTP"), QStringLiteral("127.0.0.1"));
    write_setting(QString(), QStringLiteral("PORT_SMTP"), smtp.port());
    write_setting(QString(), QStringLiteral("NASLOV_SMTP"), QStringLiteral("zeter@example.com"));
    write_ini_value(folder() + "merko.ini", QStringLiteral("AVTOMATSKI_ARHIV"), QStringLiteral("EMAIL_ARHIV"),
                    QStringLiteral("admin@example.com"));
    struct Pattern {
        const char* name;
        char kind;  // index pages 7, data pages 5, pointer pages 4
        std::function<void(QByteArray&, qsizetype)> overwrite;
    };
    std::mt19937 random(7);
    const auto noise = [&random](QByteArray& b, qsizetype page) {
        for (qsizetype i = page + 32; i < page + 8192; ++i) b[i] = static_cast<char>(random() & 0xFF);
    };
    const auto zeros = [](QByteArray& b, qsizetype page) { std::fill(b.begin() + page, b.begin() + page + 8192, '\0'); };
    const auto ones = [](QByteArray& b, qsizetype page) { std::fill(b.begin() + page + 32, b.begin() + page + 8192, '\xFF'); };
    const std::vector<Pattern> patterns = {{"index pages noise", 7, noise},
                                           {"data pages zeroed", 5, zeros},
                                           {"data pages 0xFF", 5, ones},
                                           {"pointer pages noise", 4, noise}};
    bool crashed_engine = false;
    for (const Pattern& p : patterns) {
        const QString documents = company_folder(1) + "merko_dokumenti.fdb";
        QFile::remove(documents);
        ASSERT_TRUE(QFile::copy(whole, documents)) << p.name;
        ASSERT_GT(damage_pages(documents, p.kind, p.overwrite), 0) << p.name;
        const std::string bare = bare_gbak(documents, folder() + "bare.fbk");
        EXPECT_NE(bare, "exit code 0") << p.name;
        crashed_engine = crashed_engine || bare == "signal";
        // The day before's archive stands; the run may not make it less.
        for (const QString& n : QDir(company_folder(1)).entryList({"mq_*"})) QFile::remove(company_folder(1) + n);
        const QString yesterday = company_folder(1) + daily_archive_name(1, QDate::currentDate().addDays(-1));
        ASSERT_TRUE(write_zip_archive({{whole, "kopija.mrk"}}, yesterday));
        const QByteArray digest = sha256_of(yesterday);
        const qsizetype mails = smtp.messages().size();

        EXPECT_EQ(run({"Arhiv", "1", "1"}), "exit code 1") << p.name << " (bare gbak: " << bare << ")\n" << output();
        const QString log = log_text();
        EXPECT_TRUE(log.contains("Arhiviranje " + company_folder(1) + ":\r\n-napaka pri arhiviranju baze dokumentov (1)"))
            << p.name << "\n" << log.toStdString();
        EXPECT_TRUE(log.trimmed().endsWith("Obvestilo o arhiviranju poslano na admin@example.com")) << p.name << log.toStdString();
        // The error output says it too, with the engine's end where it crashed.
        EXPECT_NE(output().find("Zeter: arhiviranje ni uspelo.\n"), std::string::npos) << p.name << output();
        if (bare == "signal") {
            EXPECT_NE(output().find("Program gbak je končal zaradi signala 11"), std::string::npos) << p.name << output();
        }
        ASSERT_EQ(smtp.messages().size(), mails + 1) << p.name;
        EXPECT_TRUE(smtp.messages().back().body.contains("-napaka pri arhiviranju baze dokumentov")) << p.name;
        EXPECT_EQ(sha256_of(yesterday), digest) << p.name;
        // The data database's backup is whole in the day's archive.
        const QString daily = company_folder(1) + daily_archive_name(1, QDate::currentDate());
        ASSERT_TRUE(extract(daily, "kopija.mrk", folder() + "k.mrk")) << p.name;
        EXPECT_EQ(gbak_restore(folder() + "k.mrk", folder() + "k.fdb"), QString()) << p.name;
        QFile::remove(folder() + "k.fdb");
        for (const QString& n : QDir(company_folder(1)).entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(n.startsWith(".kopija")) << n.toStdString() << " left after " << p.name;
    }
    EXPECT_TRUE(crashed_engine) << "no pattern crashed the engine: the case this test is for did not happen";
}

// A lock folder that anybody but the data's writers could have made is never used: the run
// opens no database in-process, says why on its error output and in the log, ends with 1
// and changes nothing of what the name leads to.
TEST_F(ArchiveProgram, AnUnsafeLockFolderRefusesTheInProcessEngine) {
    set_wish(1, 1);
    const QString victim = runtime_.path() + "/tuja-mapa";
    ASSERT_TRUE(QDir().mkpath(victim));
    ASSERT_EQ(::chmod(QFile::encodeName(victim).constData(), 0700), 0);
    const QString open_to_all = runtime_.path() + "/odprta";
    ASSERT_TRUE(QDir().mkpath(open_to_all));
    ASSERT_EQ(::chmod(QFile::encodeName(open_to_all).constData(), 0777), 0);
    // A folder that its group may write, with a group member's link at the engine's first file.
    const QString group_writes = runtime_.path() + "/skupinska";
    ASSERT_TRUE(QDir().mkpath(group_writes));
    ASSERT_EQ(::chmod(QFile::encodeName(group_writes).constData(), 02770), 0);
    const QString canary = runtime_.path() + "/zrtev";
    ASSERT_TRUE(write_file_atomically(canary, "keep"));
    ASSERT_EQ(::chmod(QFile::encodeName(canary).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(canary, group_writes + "/fb_init"));
    struct Case {
        const char* name;
        std::string given;  // FIREBIRD_LOCK; empty: the data folder's
        bool link;          // the data folder's lock folder is a link to the victim
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"the data folder's lock folder a link", "", true, "ni mapa (povezava ali datoteka)"},
        {"a given folder everybody writes", open_to_all.toStdString(), false, "vanjo lahko piše vsak uporabnik"},
        {"a given folder its group writes", group_writes.toStdString(), false, "vanjo lahko piše skupina"},
    };
    const QString lock = folder() + ".firebird-lock";
    for (const Case& c : cases) {
        QFile::remove(lock);
        if (c.link) {
            ASSERT_TRUE(QFile::link(victim, lock)) << c.name;
        }
        const QString log_before = log_text();
        EXPECT_EQ(run({"Arhiv", "1", "1"}, {{"FIREBIRD_LOCK", c.given}}), "exit code 1") << c.name << output();
        EXPECT_NE(output().find(c.reason), std::string::npos) << c.name << output();
        const QString added = log_text().mid(log_before.size());
        EXPECT_TRUE(added.contains("Ne morem odpreti ZAVIZ.FDB: ") && added.contains(QString::fromUtf8(c.reason)))
            << c.name << added.toStdString();
        EXPECT_TRUE(QDir(victim).isEmpty()) << c.name;
        EXPECT_TRUE(QDir(open_to_all).isEmpty()) << c.name;
        EXPECT_EQ(QFileInfo(victim).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadUser | QFile::WriteUser | QFile::ExeUser)
            << c.name;
        EXPECT_TRUE(QDir(company_folder(1)).entryList({"mq_*"}).isEmpty()) << c.name;
        EXPECT_EQ(test::file_bytes(canary), "keep") << c.name;
        EXPECT_EQ(QFileInfo(canary).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                       QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther)
            << c.name;
    }
    QFile::remove(lock);
    // Made safe, the same run archives.
    EXPECT_EQ(run({"Arhiv", "1", "1"}, {{"FIREBIRD_LOCK", ""}}), "exit code 0") << output();
    EXPECT_TRUE(QFileInfo(lock).isDir());
    EXPECT_FALSE(QFileInfo(lock).isSymLink());
}

// Run by the shared data folder tests as the data folder's owner: holds the database
// ZETER_HOLD_DATABASE open through its own lock folder, says so in ZETER_HOLD_MARK and lets
// go once ZETER_HOLD_RELEASE exists.
TEST(DatabaseHeldByAnotherUser, Holder) {
    const QString database = qEnvironmentVariable("ZETER_HOLD_DATABASE");
    if (database.isEmpty()) GTEST_SKIP() << "a helper of SharingUsersEachKeepALockFolderOfTheirOwn";
    QString why;
    const QString locks = db::data_lock_folder(QFileInfo(database).absolutePath() + "/..", &why);
    ASSERT_FALSE(locks.isEmpty()) << why.toStdString();
    qputenv("FIREBIRD_LOCK", QFile::encodeName(locks));
    db::Connection c(QStringLiteral("DRUGI_UPORABNIK"));
    c.definition().driver_name = QStringLiteral("FB");
    c.definition().set_param(QStringLiteral("DATABASE"), database);
    c.definition().set_param(QStringLiteral("USER_NAME"), QStringLiteral("SYSDBA"));
    c.open();
    ASSERT_TRUE(write_file_atomically(qEnvironmentVariable("ZETER_HOLD_MARK"), "held"));
    const QString release = qEnvironmentVariable("ZETER_HOLD_RELEASE");
    for (int i = 0; i < 1800 && !QFileInfo::exists(release); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    db::Query q;
    q.set_connection(&c);
    q.set_sql(QStringLiteral("select count(*) from T"));
    q.open();
    EXPECT_EQ(q.field(0).as_integer(), 200);
    c.close();
}

// A copy of the test's data folder that several system users share: one group, folders
// 2770 (or 0770), files 0660, owned by a user who is not root; each user with a home folder
// of its own (0700) holding a copy of the settings. Runs the program as any of them.
class SharedDataFolder {
public:
    static constexpr uid_t kOwner = 65534, kMember = 61002, kStranger = 61003, kThird = 61004;
    static constexpr gid_t kGroup = 61000;

    SharedDataFolder(const QString& source, const QString& settings, bool setgid) : dir_("/tmp/zeter-users-XXXXXX") {
        // Every user must reach it: made under /tmp itself, a fresh name.
        if (!dir_.isValid()) return;
        root_ = dir_.path();
        data_ = root_ + "/podatki";
        ::chmod(QFile::encodeName(root_).constData(), 0755);
        const auto [copied, text] =
            sh(QString("cp -a '%1' '%2' && chown -R %3:%4 '%2' && find '%2' -type d -exec chmod %5 {} + "
                       "&& find '%2' -type f -exec chmod 0660 {} + && rm -rf '%2/output.txt' '%2/.firebird-lock'")
                   .arg(source, data_)
                   .arg(kOwner)
                   .arg(kGroup)
                   .arg(setgid ? "2770" : "0770"));
        error_ = copied == 0 ? QString() : text;
        // The build may lie in a folder the users may not enter: they run a copy here.
        program_ = for_users(ZETER_PROGRAM);
        for (const uid_t uid : {uid_t(0), kOwner, kMember, kStranger, kThird}) {
            const QString home = home_of(uid);
            QDir().mkpath(home);
            if (QFileInfo::exists(settings)) QFile::copy(settings, home + "/registry.ini");
            if (sh(QString("chown -R %1 '%2' && chmod 0700 '%2'").arg(uid).arg(home)).first != 0)
                error_ = "no home for a user";
        }
    }
    ~SharedDataFolder() {
        if (const QString own = db::data_lock_folder(data_, nullptr); own.startsWith("/run/"))
            QDir(own).removeRecursively();
        if (!root_.isEmpty()) sh(QString("rm -rf '%1'").arg(root_));
    }
    bool ready() const { return !root_.isEmpty() && error_.isEmpty(); }
    QString error() const { return error_; }
    QString root() const { return root_; }
    QString data() const { return data_; }
    QString home_of(uid_t uid) const { return root_ + "/home-" + QString::number(uid); }
    // The program the users run.
    QString program() const { return program_; }
    // A copy of the program where every user may start it; empty, with why in error(), when there is none.
    QString for_users(const QString& program) {
        QString why;
        const QString copy = test::program_for_other_user(program, root_ + "/program", &why);
        if (copy.isEmpty()) error_ = why;
        return copy;
    }

    static std::pair<int, QString> sh(const QString& script) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start("/bin/sh", {"-c", script});
        if (!p.waitForFinished(300000)) {
            p.kill();
            p.waitForFinished(30000);
        }
        return std::pair{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                         QString::fromLocal8Bit(p.readAll())};
    }
    // A shell command run as the user (root: as it is) with the umask, in the data folder,
    // with the user's home, settings and no lock folder given.
    QString as_user(uid_t uid, mode_t mask, const QString& command) const {
        const QString home = home_of(uid);
        const QString user =
            uid == 0 ? QString() : QString("setpriv --reuid=%1 --regid=%1 --groups=%2 ").arg(uid).arg(kGroup);
        return QString(
                   "cd '%1' && umask %2 && HOME='%3' TMPDIR='%3' XDG_RUNTIME_DIR='%3' MERKO_REGISTRY='%3/registry.ini' "
                   "QT_QPA_PLATFORM=offscreen %4env -u FIREBIRD_LOCK -u FIREBIRD -u DISPLAY -u WAYLAND_DISPLAY %5")
            .arg(data_)
            .arg(QString::number(mask, 8).rightJustified(3, u'0'))
            .arg(home, user, command);
    }
    // The program run as the user: its exit code and output.
    std::pair<int, QString> zeter(uid_t uid, mode_t mask, const QString& args) const {
        const QString out = home_of(0) + "/run.out";
        const int rc = sh(as_user(uid, mask, QString("'%1' %2").arg(program_, args)) + " > '" + out + "' 2>&1").first;
        return {rc, QString::fromUtf8(test::file_bytes(out))};
    }

private:
    QTemporaryDir dir_;
    QString root_;
    QString data_;
    QString error_;
    QString program_;
};

struct stat status_of(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Two system users of one group share a data folder. The owner holds a company's database
// open through a lock folder of its own in its home (the group may write the data folder,
// so none is inside it), which is the owner's alone: another member plants nothing in it,
// nor in a third member's. The other member's night runs where /tmp is a
// folder of its own with an attacker's planted engine lock folder, through a lock folder of
// its own: it is refused that database with the claims' reason while the owner holds it,
// and archives it once the owner has let go; nothing of /tmp is used. A third user,
// outside the group, can neither enter the lock folder nor make anything in it.
TEST_F(ArchiveProgram, SharingUsersEachKeepALockFolderOfTheirOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "other system users and a mount namespace need root";
    set_wish(1, 1);
    SharedDataFolder shared(folder(), settings_.file(), true);
    ASSERT_TRUE(shared.ready()) << shared.error().toStdString();
    const QString data = shared.data();
    const QString root = shared.root();
    const uid_t owner = SharedDataFolder::kOwner, second = SharedDataFolder::kMember;
    const gid_t group = SharedDataFolder::kGroup;
    const QString daily = data + "/1/" + daily_archive_name(1, QDate::currentDate());
    // A third member's night (root does no work in a folder its group may write) keeps its
    // engine's lock files in a folder of its own.
    const uid_t third = SharedDataFolder::kThird;
    const auto [night, night_text] = shared.zeter(third, 022, "Arhiv 1 1");
    EXPECT_EQ(night, 0) << night_text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(data + "/.firebird-lock"));
    const QString thirds_top = shared.home_of(third) + "/.cache/zeter-firebird";
    const QStringList thirds_own = QDir(thirds_top).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(thirds_own.size(), 1) << thirds_own.join(' ').toStdString();
    const QString thirds = thirds_top + "/" + thirds_own.front();
    EXPECT_EQ(status_of(thirds).st_uid, third);
    EXPECT_EQ(status_of(thirds).st_mode & 07777, 0700u);
    QFile::remove(daily);

    // The owner's program holds company 1's data database.
    const QString tests = shared.for_users(QFile::decodeName(std::filesystem::read_symlink("/proc/self/exe").c_str()));
    ASSERT_FALSE(tests.isEmpty()) << shared.error().toStdString();
    test::ChildLaunch holder;
    holder.program = "/usr/bin/setpriv";
    holder.args = {"--reuid=" + std::to_string(owner), "--regid=" + std::to_string(owner),
                   "--groups=" + std::to_string(group), tests.toStdString(),
                   "--gtest_filter=DatabaseHeldByAnotherUser.Holder"};
    const QString owners_home = shared.home_of(owner);
    for (const char* name : {"HOME", "TMPDIR", "ZETER_TEST_TMP", "XDG_RUNTIME_DIR"})
        holder.env_set.emplace_back(name, owners_home.toStdString());
    holder.env_set.emplace_back("ZETER_HOLD_DATABASE", (data + "/1/merko.fdb").toStdString());
    holder.env_set.emplace_back("ZETER_HOLD_MARK", (owners_home + "/held").toStdString());
    holder.env_set.emplace_back("ZETER_HOLD_RELEASE", (owners_home + "/release").toStdString());
    holder.env_unset = {"FIREBIRD_LOCK", "FIREBIRD", "MERKO_REGISTRY"};
    holder.output_file = (root + "/a.out").toStdString();
    const pid_t held = test::spawn_child(holder);
    std::optional<int> ended;
    test::wait_until([&] { return QFileInfo::exists(owners_home + "/held") || (ended = test::wait_child(held, {})); },
                     std::chrono::seconds(120));
    // Whatever the test's end, the holder goes with it.
    bool reaped = ended.has_value();
    const auto let_go = qScopeGuard([&] {
        if (reaped) return;
        write_file_atomically(owners_home + "/release", "go");
        if (!test::wait_child(held, std::chrono::seconds(60))) {
            ::kill(held, SIGKILL);
            test::wait_child(held, std::chrono::seconds(30));
        }
    });
    ASSERT_TRUE(QFileInfo::exists(owners_home + "/held"))
        << test::read_file_tail((root + "/a.out").toStdString(), 8000);
    // The data folder's group may write it: the owner's lock folder is in the owner's home.
    EXPECT_FALSE(QFileInfo::exists(data + "/.firebird-lock"));
    const QStringList owners_ids =
        QDir(owners_home + "/.cache/zeter-firebird").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(owners_ids.size(), 1);
    const QString owners_locks = owners_home + "/.cache/zeter-firebird/" + owners_ids.first();
    const struct stat locks = status_of(owners_locks);
    EXPECT_EQ(locks.st_uid, owner);
    EXPECT_EQ(locks.st_mode & 07777, 0700u);

    // The member plants a link at the engine's first file of every lock folder it can name.
    const QString canary = root + "/zrtev";
    ASSERT_TRUE(write_file_atomically(canary, "root's own"));
    ASSERT_EQ(::chmod(QFile::encodeName(canary).constData(), 0644), 0);
    for (const QString& lock_folder : {owners_locks, thirds}) {
        const auto [planted, plant_text] = SharedDataFolder::sh(
            shared.as_user(second, 022, QString("ln -s '%1' '%2/fb_init'").arg(canary, lock_folder)));
        EXPECT_NE(planted, 0) << lock_folder.toStdString() << plant_text.toStdString();
    }

    // The member's night, in a mount namespace whose /tmp is empty but for an attacker's
    // engine lock folder with a link at the engine's first file.
    const auto members_night = [&] {
        const QString script =
            QString(
                "set -e; mount --make-rprivate /; mount --bind '%1' /mnt; mount -t tmpfs tmpfs /tmp; mkdir -p '%1'; "
                "mount --bind /mnt '%1'; umount /mnt; mkdir -m 0777 /tmp/firebird; ln -s '%2' /tmp/firebird/fb_init; "
                "set +e; %3 > '%1/b.out' 2>&1; echo \\$? > '%1/b.rc'; "
                "ls -A /tmp > '%1/tmp.txt'; ls -A /tmp/firebird > '%1/tmp-firebird.txt'")
                .arg(root, canary, shared.as_user(second, 022, QString("'%1' Arhiv 1 1").arg(shared.program())));
        const auto [namespaced, namespace_text] = SharedDataFolder::sh("unshare -m /bin/sh -c \"" + script + "\"");
        EXPECT_EQ(namespaced, 0) << namespace_text.toStdString();
        const auto text_of = [](const QString& path) { return QString::fromUtf8(test::file_bytes(path)).trimmed(); };
        // Of /tmp the run used nothing: only the bound folder and the attacker's plant are there.
        EXPECT_EQ(text_of(root + "/tmp.txt"), QString("firebird\n") + QFileInfo(root).fileName());
        EXPECT_EQ(text_of(root + "/tmp-firebird.txt"), "fb_init");
        return std::pair{text_of(root + "/b.rc"), text_of(root + "/b.out")};
    };
    const QString log_before = QString::fromUtf8(test::file_bytes(data + "/AvtoArhiv.log"));
    const auto [refused, refused_text] = members_night();
    EXPECT_EQ(refused, "1") << refused_text.toStdString();
    const QString refused_log = QString::fromUtf8(test::file_bytes(data + "/AvtoArhiv.log")).mid(log_before.size());
    EXPECT_TRUE(refused_log.contains("je odprta v programu z drugo mapo zaklepov")) << refused_log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(daily));

    // The stranger reaches neither the data nor the lock folder.
    const auto [reached, reach_text] =
        SharedDataFolder::sh(QString("setpriv --reuid=%1 --regid=%1 --clear-groups /bin/sh -c "
                                     "\"ls '%2' || mkdir '%2/x' || touch '%2/fb_init'\"")
                                 .arg(SharedDataFolder::kStranger)
                                 .arg(owners_locks));
    EXPECT_NE(reached, 0) << reach_text.toStdString();

    ASSERT_TRUE(write_file_atomically(owners_home + "/release", "go"));
    const std::optional<int> status = ended ? ended : test::wait_child(held, std::chrono::seconds(120));
    reaped = status.has_value();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(test::describe_wait_status(*status), "exit code 0")
        << test::read_file_tail((root + "/a.out").toStdString(), 8000);

    // Once the owner has let go, the member's night archives it.
    const auto [archived, archived_text] = members_night();
    EXPECT_EQ(archived, "0") << archived_text.toStdString()
                             << QString::fromUtf8(test::file_bytes(data + "/AvtoArhiv.log")).toStdString();
    EXPECT_EQ(zip_names(daily), QStringList{"kopija.mrk"});
    // Its lock folder is its own, in its home.
    const struct stat own = status_of(shared.home_of(second) + "/.cache/zeter-firebird");
    EXPECT_EQ(own.st_uid, second);
    EXPECT_EQ(own.st_mode & 07777, 0700u);
    const struct stat victim = status_of(canary);
    EXPECT_EQ(victim.st_uid, 0u);
    EXPECT_EQ(victim.st_gid, 0u);
    EXPECT_EQ(victim.st_mode & 07777, 0644u);
    EXPECT_EQ(test::file_bytes(canary), "root's own");
}

// The members of a data folder's group, its owner among them, each with another umask, in
// a folder with setgid or without: each runs the night archive in turn, and every run
// takes the folder's lock, archives, ends with 0 and writes its line in the log.
TEST_F(ArchiveProgram, MembersOfTheDataGroupArchiveInTurnWhateverTheirUmask) {
    if (::geteuid() != 0) GTEST_SKIP() << "other system users need root";
    set_wish(1, 1);
    struct Member {
        uid_t uid;
        mode_t mask;
    };
    struct Case {
        const char* name;
        bool setgid;
        std::vector<Member> members;
    };
    const std::vector<Case> cases = {
        {"setgid, a member with umask 077 and the owner with 022",
         true,
         {{SharedDataFolder::kMember, 077}, {SharedDataFolder::kOwner, 022}}},
        {"no setgid, the owner with umask 077 and a member with 022",
         false,
         {{SharedDataFolder::kOwner, 077}, {SharedDataFolder::kMember, 022}}},
        {"setgid, two members with umask 022 and 077",
         true,
         {{SharedDataFolder::kMember, 022}, {SharedDataFolder::kThird, 077}}},
    };
    constexpr int kTurns = 10;
    for (const Case& c : cases) {
        SharedDataFolder shared(folder(), settings_.file(), c.setgid);
        ASSERT_TRUE(shared.ready()) << c.name << shared.error().toStdString();
        int lines = 0;
        for (int turn = 0; turn < kTurns; ++turn)
            for (const Member& m : c.members) {
                const auto [rc, text] = shared.zeter(m.uid, m.mask, "ArhivRw 1 1");
                const QString log = QString::fromUtf8(test::file_bytes(shared.data() + "/AvtoArhiv.log"));
                EXPECT_EQ(rc, 0) << c.name << ", user " << m.uid << ", turn " << turn << ": " << text.toStdString()
                                 << log.right(2000).toStdString();
                EXPECT_EQ(log.count("\tMAP="), ++lines) << c.name << ", user " << m.uid << ", turn " << turn;
            }
        for (const QString& name : {QString(".AvtoArhiv.lock"), QString("AvtoArhiv.log")}) {
            const struct stat st = status_of(shared.data() + "/" + name);
            EXPECT_EQ(st.st_gid, SharedDataFolder::kGroup) << c.name << " " << name.toStdString();
            EXPECT_EQ(st.st_mode & 0060, 0060u) << c.name << " " << name.toStdString();
        }
    }
}

// A member's move on the shared data folder of the README (or on a user's own files), and
// what root's or another user's night run does afterwards. Root works only in a folder
// that root alone may write, with a merko.ini and a settings file of root's own that no
// one else may write; every user only with a settings file of its own that no one else may
// write. A refused run ends with 1, says why on its error output (the folder or file, its
// owner, group and mode, and the remedy) and leaves the whole data folder and the settings
// file as they were: no lock, no log, no lock folder. Made safe, the same runs archive.
TEST_F(ArchiveProgram, ARunRefusesAFolderOrFileSomeoneElseMayChangeBeforeItTouchesAnything) {
    if (::geteuid() != 0) GTEST_SKIP() << "other system users need root";
    set_wish(1, 1);
    // Every user's home gets a copy of these settings.
    ASSERT_TRUE(write_setting(QString(), QStringLiteral("ZADNJI_TEST"), 1));
    const uid_t member = SharedDataFolder::kMember;
    const QString group = [] {
        const struct group* g = ::getgrgid(SharedDataFolder::kGroup);
        return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(SharedDataFolder::kGroup);
    }();
    // Set-up as root: {D} the data folder, {H} the running user's home with its
    // registry.ini, {M} the member, {O} the data folder's owner, {G} the group.
    const QString root_only = "chown 0:0 {D} && chmod 0755 {D} && chown 0:0 {D}/merko.ini && chmod 0644 {D}/merko.ini";
    struct Case {
        const char* move;
        uid_t runs_as;
        QString setup;
        QStringList says;                 // empty: the run archives
        const char* words = "Arhiv 1 1";  // empty: the windowed start (its box, without a screen on the error output)
    };
    const QString remedy = "crontab -u UPORABNIK -e";
    const std::vector<Case> cases = {
        {"the README's shared folder, a member's 2770: root's night",
         0,
         "",
         {"Podatkovna mapa {D}/ (lastnik nobody, skupina " + group + ", način 2770) je od uporabnika nobody", remedy,
          "User="}},
        {"the README's shared folder: root's windowed start",
         0,
         "",
         {"Napaka: Podatkovna mapa {D}/ (lastnik nobody, skupina " + group + ", način 2770)", remedy},
         ""},
        {"root's own data folder that its group may write (2770)",
         0,
         "chown 0 {D}",
         {"Podatkovna mapa {D}/ (lastnik root, skupina " + group + ", način 2770) vanjo lahko piše skupina", remedy}},
        {"a member's merko.ini in root's own folder",
         0,
         "chown 0:0 {D} && chmod 0755 {D} && chmod 0644 {D}/merko.ini && chown {M} {D}/merko.ini",
         {"Datoteka {D}/merko.ini (lastnik {M}, skupina " + group + ", način 0644) je od uporabnika {M}", remedy}},
        {"root's merko.ini that its group may write",
         0,
         root_only + " && chgrp {G} {D}/merko.ini && chmod 0664 {D}/merko.ini",
         {"Datoteka {D}/merko.ini (lastnik root, skupina " + group + ", način 0664) vanjo lahko piše skupina"}},
        {"a member's settings file at root's MERKO_REGISTRY",
         0,
         root_only + " && chown {M} {H}/registry.ini",
         {"Nastavitvena datoteka {H}/registry.ini (lastnik {M}, skupina root, način 0600)",
          "je od uporabnika {M}, program pa teče kot root"}},
        {"root's settings file that its group may write",
         0,
         root_only + " && chgrp {G} {H}/registry.ini && chmod 0660 {H}/registry.ini",
         {"Nastavitveno datoteko {H}/registry.ini (lastnik root, skupina " + group +
          ", način 0660) lahko pišejo tudi drugi"}},
        {"root's settings folder that its group may write",
         0,
         root_only + " && chgrp {G} {H} && chmod 2770 {H}",
         {"Mapa {H} nastavitvene datoteke registry.ini (lastnik root, skupina " + group +
          ", način 2770) jo lahko pišejo tudi drugi uporabniki"}},
        {"the owner's settings file at a member's MERKO_REGISTRY",
         member,
         "chown {O} {H}/registry.ini",
         {"Nastavitvena datoteka {H}/registry.ini (lastnik nobody",
          "je od uporabnika nobody, program pa teče kot {M}"}},
        {"a member's own settings file that its group may write",
         member,
         "chgrp {G} {H}/registry.ini && chmod 0660 {H}/registry.ini",
         {"Nastavitveno datoteko {H}/registry.ini (lastnik {M}, skupina " + group +
          ", način 0660) lahko pišejo tudi drugi"}},
        {"a member's run on the shared folder", member, "", {}},
        {"root on a folder root alone may write",
         0,
         "chown -R 0:0 {D} && find {D} -type d -exec chmod 0755 {} + && find {D} -type f -exec chmod 0644 {} +",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        SharedDataFolder shared(folder(), settings_.file(), true);
        ASSERT_TRUE(shared.ready()) << shared.error().toStdString();
        const QString home = shared.home_of(c.runs_as);
        const auto named = [&](QString text) {
            return text.replace("{D}", shared.data())
                .replace("{H}", home)
                .replace("{M}", QString::number(member))
                .replace("{O}", QString::number(SharedDataFolder::kOwner))
                .replace("{G}", QString::number(SharedDataFolder::kGroup));
        };
        if (!c.setup.isEmpty()) {
            const auto [rc, text] = SharedDataFolder::sh(named(c.setup));
            ASSERT_EQ(rc, 0) << text.toStdString();
        }
        const std::map<QString, QString> before = test::tree_state(shared.data());
        const struct stat settings_before = status_of(home + "/registry.ini");
        const QByteArray settings_bytes = test::file_bytes(home + "/registry.ini");
        // A start that is not refused may wait in its main form: ended after a while.
        const QString out = shared.root() + "/run.out";
        const int rc =
            SharedDataFolder::sh(
                shared.as_user(c.runs_as, 022,
                               QString("timeout -s KILL 120 '%1' %2").arg(QString(ZETER_PROGRAM), QString(c.words))) +
                " > '" + out + "' 2>&1")
                .first;
        const QString said = QString::fromUtf8(test::file_bytes(out));
        const QString daily = shared.data() + "/1/" + daily_archive_name(1, QDate::currentDate());
        if (c.says.isEmpty()) {
            EXPECT_EQ(rc, 0) << said.toStdString();
            EXPECT_EQ(zip_names(daily), QStringList{"kopija.mrk"});
            continue;
        }
        EXPECT_EQ(rc, 1) << said.toStdString();
        for (const QString& text : c.says)
            EXPECT_TRUE(said.contains(named(text))) << named(text).toStdString() << "\n" << said.toStdString();
        EXPECT_EQ(test::tree_state(shared.data()), before);
        const struct stat settings_after = status_of(home + "/registry.ini");
        EXPECT_EQ(settings_after.st_mode, settings_before.st_mode);
        EXPECT_EQ(settings_after.st_uid, settings_before.st_uid);
        EXPECT_EQ(settings_after.st_gid, settings_before.st_gid);
        EXPECT_EQ(test::file_bytes(home + "/registry.ini"), settings_bytes);
        EXPECT_FALSE(QFileInfo::exists(home + "/registry.ini.lock"));
    }
}

// A path setting (DBPATH, as the program's own move writes it) that puts the databases
// outside the company folders: the archive's log line and the run's output name the
// database files it backed up, so that a changed setting is seen.
TEST_F(ArchiveProgram, DatabasesOutsideTheCompanyFolderAreNamedInTheLogAndTheOutput) {
    set_wish(1, 1);
    const QString databases = dir_.path() + "/MerkoDB/";
    ASSERT_TRUE(QDir().mkpath(databases));
    HiddenMoveRequest move;
    move.hidden_folder = databases;
    move.companies = {1, 2, 3};
    move.ini_file = folder() + "merko.ini";
    const HiddenMoveResult moved = move_databases_to_hidden_folder(move);
    ASSERT_TRUE(moved.ok) << moved.error.toStdString();
    ASSERT_EQ(read_ini_value(folder() + "merko.ini", "DBPATH"), databases);
    EXPECT_EQ(run({"Arhiv", "1", "1"}), "exit code 0") << output();
    const QString named = " iz baz zunaj mape podjetja: " + databases + "V0001_PODATKI.FDB";
    EXPECT_TRUE(log_text().contains("Arhiviranje " + company_folder(1) + ": Arhiv-OK (Merko-Baza)" + named + "\r\n"))
        << log_text().toStdString();
    EXPECT_NE(output().find(("Arhiviranje " + company_folder(1) + ":" + named).toStdString()), std::string::npos)
        << output();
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
    const QString told = test::unwrapped(ui_->take_message_texts().join('\n'));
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

// A backup's child that stops making progress (here: gbak held for good just after it
// made the documents' backup, as an engine stuck in a damaged file) is ended at half the
// run's no-progress limit: only that database's backup fails, and the run goes on to its
// log and exit code 1 before the limit would end the whole run. Nothing of it stays behind.
TEST_F(ArchiveProgram, ABackupThatStopsMakingProgressEndsOnlyThatBackup) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the hold library comes before the sanitizer's runtime";
#endif
    set_wish(1, 1);
    for (const char* name : {"merko_priloge.fdb", "merko_dokumenti.fdb"})
        ASSERT_TRUE(QFile::copy(company_folder(1) + "merko.fdb", company_folder(1) + name)) << name;
    ASSERT_TRUE(write_setting(QString(), QStringLiteral("CAS_BREZ_NAPREDKA"), 40));
    const QString held = dir_.path() + "/gbak_zadrzan";
    const pid_t pid = start({"Arhiv", "1", "1"}, {{"LD_PRELOAD", ZETER_RENAME_HOLD},
                                                  {"ZETER_HOLD_CREATED", ".kopija_dokumenti.mrk.*"},
                                                  {"ZETER_HOLD_CREATED_IN", "gbak"},
                                                  {"ZETER_HOLD_MARK", held.toStdString()}});
    // The run's end is the event: whatever the machine's load, it comes only by the child's limit.
    const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(600));
    if (!status) ::kill(pid, SIGKILL);
    ASSERT_TRUE(status.has_value()) << output();
    EXPECT_TRUE(QFileInfo::exists(held)) << "the documents' backup was not held\n" << output();
    EXPECT_EQ(test::describe_wait_status(*status), "exit code 1") << output();
    const QString log = log_text();
    EXPECT_TRUE(log.contains("Arhiviranje " + company_folder(1) + ":\r\n-napaka pri arhiviranju baze dokumentov (1)"))
        << log.toStdString();
    EXPECT_EQ(log.indexOf("brez napredka"), -1) << log.toStdString();
    EXPECT_EQ(zip_names(company_folder(1) + daily_archive_name(1, QDate::currentDate())),
              (QStringList{"kopija.mrk", "kopija_priloge.mrk"}));
    const QString documents = company_folder(1) + "merko_dokumenti.fdb";
    EXPECT_TRUE(wait_until([&] { return processes_naming(documents).empty(); }, std::chrono::seconds(30)));
    for (const QString& n : QDir(company_folder(1)).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(n.startsWith(".kopija")) << n.toStdString();
}

}  // namespace
}  // namespace zeter
