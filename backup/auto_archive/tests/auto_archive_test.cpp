// The automatic archive of a demo data folder in this process: who takes part, the ZIP
// files and their contents, the log lines, the mail, and the failures that must not be
// reported as success.
#include "archive_fixture.h"

#include "admin/batch_operations.h"
#include "backup/auto_archive/archive_rotation.h"
#include "backup/auto_archive/auto_archive.h"
#include "backup/tests/backup_fixture.h"
#include "backup/tests/sink_mail_sender.h"
#include "core/paths/ini_values.h"
#include "core/settings/settings.h"
#include "core/system/system_error_text.h"
#include "core/startup/core_startup.h"
#include "core/system/data_folder_lock.h"
#include "testsupport/file_text.h"
#include "testsupport/small_folder.h"
#include "testsupport/smtp_sink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <cerrno>
#include <functional>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter {
namespace {

using test::zip_names;

using test::row_count;
using test::sha256_of;

class AutoArchive : public test::ArchiveFixture {
protected:
    AutoArchiveResult archive(ArchiveRequest request, const QDateTime& now) {
        AutoArchiveRun run;
        run.now = [now] { return now; };
        return auto_archive_companies(request, run);
    }
    static ArchiveRequest range(int from, int to, bool rewrite = false, const QString& folder = {}) {
        ArchiveRequest r;
        r.folder = folder;
        r.from = from;
        r.to = to;
        r.rewrite = rewrite;
        return r;
    }
    void put_file(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void set_ini(const QString& key, const QString& value) {
        write_ini_value(folder() + "merko.ini", QStringLiteral("AVTOMATSKI_ARHIV"), key, value);
    }
    // Monday 16 March 2026, 02:00.
    const QDateTime monday_{QDate(2026, 3, 16), QTime(2, 0)};
    test::SinkMailSender mail_;  // the notice mail to the loopback server
};

TEST_F(AutoArchive, OnlyCompaniesThatWantItAreArchivedAndTheBackupsRestore) {
    set_wish(1, 1);
    set_wish(2, 0);
    set_wish(3, 1);
    make_company_database(1, "merko_priloge.fdb", 50);
    make_company_database(1, "merko_dokumenti.fdb", 20);

    const AutoArchiveResult r = archive(range(1, 3), monday_);
    EXPECT_TRUE(r.ok) << r.log_text.toStdString();
    EXPECT_EQ(r.archived, (QList<int>{1, 3}));
    EXPECT_TRUE(r.failed.isEmpty());
    // Monday is weekday 2 (Sunday 1).
    EXPECT_EQ(zip_names(company_folder(1) + "mq_01_d2.zip"),
              (QStringList{"kopija.mrk", "kopija_dokumenti.mrk", "kopija_priloge.mrk"}));
    EXPECT_EQ(zip_names(company_folder(3) + "mq_03_d2.zip"), QStringList{"kopija.mrk"});
    EXPECT_FALSE(QFileInfo::exists(company_folder(2) + "mq_02_d2.zip"));
    EXPECT_EQ(file_day(company_folder(1) + "mq_01_d2.zip"), monday_.date());

    // What the ZIP holds is what gbak restores.
    ASSERT_TRUE(extract(company_folder(3) + "mq_03_d2.zip", "kopija.mrk", folder() + "k3.mrk"));
    EXPECT_EQ(gbak_restore(folder() + "k3.mrk", folder() + "k3.fdb"), QString());
    EXPECT_EQ(row_count(folder() + "k3.fdb"), 600);
    ASSERT_TRUE(extract(company_folder(1) + "mq_01_d2.zip", "kopija_priloge.mrk", folder() + "p1.mrk"));
    EXPECT_EQ(gbak_restore(folder() + "p1.mrk", folder() + "p1.fdb"), QString());
    EXPECT_EQ(row_count(folder() + "p1.fdb"), 50);

    const QString expected = "\r\n16.03.2026 02:00:00\tMAP=\r\nArhiviranje " + company_folder(1) +
                             ": Arhiv-OK (Merko, Priloge in Dokumenti)\r\nArhiviranje " + company_folder(3) +
                             ": Arhiv-OK (Merko-Baza)\r\n";
    EXPECT_EQ(log_text(), expected);
    // The backups are in the verified archives; uncompressed they do not stay.
    for (int n : {1, 3})
        for (const char* file : {"kopija.mrk", "kopija_priloge.mrk", "kopija_dokumenti.mrk"})
            EXPECT_FALSE(QFileInfo::exists(company_folder(n) + file)) << n << file;
    // No hidden work file stays behind.
    for (int n : {1, 3})
        for (const QString& name : QDir(company_folder(n)).entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
}

TEST_F(AutoArchive, ASecondRunOnTheSameDayChangesNothingUnlessRewrite) {
    set_wish(1, 1);
    ASSERT_TRUE(archive(range(1, 1), monday_).ok);
    const QString zip = company_folder(1) + "mq_01_d2.zip";
    const QByteArray first = sha256_of(zip);
    const QString log_before = log_text();

    const AutoArchiveResult again = archive(range(1, 1), monday_.addSecs(3600));
    EXPECT_TRUE(again.ok);
    EXPECT_TRUE(again.archived.isEmpty());
    EXPECT_EQ(sha256_of(zip), first);
    EXPECT_TRUE(log_text().endsWith("\tMAP=\r\nArhiviranje " + company_folder(1) + ": Arhiv na ta dan že obstaja!\r\n"));
    EXPECT_TRUE(log_text().startsWith(log_before));

    // Rewrite: written anew, and nothing rotated. Two backups within one second can be the same
    // bytes, so a hard link outside the folder keeps the old file, whose inode the new one cannot have.
    const QString kept = QFileInfo(company_folder(1)).dir().filePath("kept-old.zip");
    ASSERT_EQ(::link(QFile::encodeName(zip).constData(), QFile::encodeName(kept).constData()), 0);
    const AutoArchiveResult rewritten = archive(range(1, 1, true), monday_.addSecs(7200));
    EXPECT_TRUE(rewritten.ok) << rewritten.log_text.toStdString();
    EXPECT_EQ(rewritten.archived, QList<int>{1});
    struct stat new_zip {}, old_zip {};
    ASSERT_EQ(::stat(QFile::encodeName(zip).constData(), &new_zip), 0);
    ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &old_zip), 0);
    EXPECT_NE(new_zip.st_ino, old_zip.st_ino);
    QFile::remove(kept);
    EXPECT_EQ(QDir(company_folder(1)).entryList({"mq_*"}, QDir::Files), QStringList{"mq_01_d2.zip"});
}

TEST_F(AutoArchive, AllCompaniesAndRanges) {
    set_wish(1, 0);
    set_wish(3, 1);
    // Company 2 has no PARAM table: it never takes part, not even with "all".
    struct Case {
        int from, to;
        bool all;
        QList<int> archived;
    };
    const Case cases[] = {
        {0, 0, false, {3}}, {0, 0, true, {1, 3}}, {1, 0, true, {1}}, {0, 2, true, {1}}, {2, 3, true, {3}},
    };
    QDateTime day = monday_;
    for (const Case& c : cases) {
        ArchiveRequest r = range(c.from, c.to);
        r.all_companies = c.all;
        day = day.addDays(1);
        const AutoArchiveResult out = archive(r, day);
        EXPECT_TRUE(out.ok) << out.log_text.toStdString();
        EXPECT_EQ(out.archived, c.archived) << c.from << "-" << c.to << (c.all ? " all" : "");
    }
}

TEST_F(AutoArchive, NobodyTakingPartWritesAndMailsNothing) {
    test::LoopbackSmtpServer smtp;
    write_setting(QString(), QStringLiteral("HOST_SMTP"), QStringLiteral("127.0.0.1"));
    write_setting(QString(), QStringLiteral("PORT_SMTP"), smtp.port());
    set_ini("EMAIL_ARHIV", "admin@example.com");
    const AutoArchiveResult r = archive(range(0, 0), monday_);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.log_text.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder() + "AvtoArhiv.log"));
    EXPECT_TRUE(smtp.messages().empty());
}

TEST_F(AutoArchive, TheNoticeMailCarriesTheLogAndAServerThatIsDownIsAFailure) {
    set_wish(1, 1);
    set_ini("EMAIL_ARHIV", "admin@example.com");
    {
        test::LoopbackSmtpServer smtp;
        write_setting(QString(), QStringLiteral("HOST_SMTP"), QStringLiteral("127.0.0.1"));
        write_setting(QString(), QStringLiteral("PORT_SMTP"), smtp.port());
        write_setting(QString(), QStringLiteral("NASLOV_SMTP"), QStringLiteral("zeter@example.com"));
        const AutoArchiveResult r = archive(range(1, 1), monday_);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_TRUE(r.mail_sent);
        const auto mails = smtp.messages();
        ASSERT_EQ(mails.size(), 1u);
        EXPECT_EQ(mails[0].subject, "Obvestilo o arhiviranju");
        EXPECT_EQ(mails[0].rcpt_tos, QStringList{"admin@example.com"});
        QString body = mails[0].body;
        body.replace("\r\n", "\n");
        EXPECT_EQ(body.trimmed(), QString("MAP=\nArhiviranje " + company_folder(1) + ": Arhiv-OK (Merko-Baza)"));
    }
    // The server is gone: the archive and the log are there, the run says it failed.
    const AutoArchiveResult down = archive(range(1, 1), monday_.addDays(1));
    EXPECT_FALSE(down.ok);
    EXPECT_TRUE(down.log_written);
    EXPECT_FALSE(down.mail_sent);
    EXPECT_EQ(down.archived, QList<int>{1});
    EXPECT_TRUE(down.error.contains("admin@example.com")) << down.error.toStdString();
    // The log, written before the mail, says what became of it and why.
    const QString log = log_text();
    EXPECT_TRUE(log.contains(": Arhiv-OK (Merko-Baza)\r\n  Obvestilo o arhiviranju poslano na admin@example.com\r\n"))
        << log.toStdString();
    const QString failed = "  Obvestila o arhiviranju ni mogoče poslati na admin@example.com: ";
    ASSERT_TRUE(log.contains(failed)) << log.toStdString();
    EXPECT_TRUE(log.endsWith("\r\n")) << log.toStdString();
    const QString reason = log.mid(log.lastIndexOf(failed) + failed.size()).trimmed();
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_TRUE(down.error.endsWith(reason)) << reason.toStdString();
}

TEST_F(AutoArchive, FailedAndAbsentAttachmentsAreToldApart) {
    set_wish(1, 1);
    set_wish(3, 1);
    // Company 1: an attachments database that is no database; company 3: none at all.
    put_file(company_folder(1) + "merko_priloge.fdb", QByteArray(65536, 'x'));
    const AutoArchiveResult r = archive(range(1, 3), monday_);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failed, QList<int>{1});
    EXPECT_TRUE(r.log_text.contains("Arhiviranje " + company_folder(1) + ":\r\n-napaka pri arhiviranju baze prilog (1)"))
        << r.log_text.toStdString();
    EXPECT_FALSE(r.log_text.contains(company_folder(1) + ": Arhiv-OK"));
    EXPECT_TRUE(r.log_text.contains("Arhiviranje " + company_folder(3) + ": Arhiv-OK (Merko-Baza)"));
    // The data backup of company 1 is still archived.
    EXPECT_EQ(zip_names(company_folder(1) + "mq_01_d2.zip"), QStringList{"kopija.mrk"});
}

TEST_F(AutoArchive, BadInputGivesAClearLineAndLosesNothing) {
    set_wish(1, 1);
    set_wish(3, 1);
    // Company 3's data database does not open; company 1's archive cannot be written.
    put_file(company_folder(3) + "merko.fdb", "no database");
    const QString target = folder() + "cilj";
    ASSERT_TRUE(QDir().mkpath(target + "/.mq_01_new.zip"));
    put_file(target + "/mq_01_d2.zip", "old archive");
    set_file_time(target + "/mq_01_d2.zip", monday_.addDays(-7));

    const AutoArchiveResult r = archive(range(1, 3, false, target), monday_);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failed, (QList<int>{1, 3}));
    EXPECT_TRUE(r.log_text.contains("\r\n-napaka pri arhiviranju podatkovne baze (n5-napaka pri zipanju) (1)"))
        << r.log_text.toStdString();
    EXPECT_TRUE(r.log_text.contains("\r\nNe morem odpreti 3/merko.fdb"));
    // The old archive is where it was.
    QFile old(target + "/mq_01_d2.zip");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old archive");
    EXPECT_FALSE(QFileInfo::exists(target + "/mq_01_t3.zip"));

    // A log that cannot be written is a failure too.
    ASSERT_TRUE(QFile::remove(folder() + "AvtoArhiv.log"));
    ASSERT_TRUE(QDir().mkpath(folder() + "AvtoArhiv.log"));
    QDir(target).rmdir(".mq_01_new.zip");
    const AutoArchiveResult no_log = archive(range(1, 1), monday_);
    EXPECT_FALSE(no_log.ok);
    EXPECT_FALSE(no_log.log_written);
    EXPECT_TRUE(no_log.error.contains("AvtoArhiv.log"));
}

TEST_F(AutoArchive, ZipFilesInAGivenTargetFolderAreRotatedToo) {
    set_wish(1, 1);
    const QString target = folder() + "cilj";
    ASSERT_TRUE(QDir().mkpath(target));
    // Last Monday's daily archive (the 9th) becomes weekly number (9 + 6) div 7 = 2.
    ASSERT_TRUE(archive(range(1, 1, false, target), monday_.addDays(-7)).ok);
    const QByteArray last_week = sha256_of(target + "/mq_01_d2.zip");
    const AutoArchiveResult r = archive(range(1, 1, false, target), monday_);
    EXPECT_TRUE(r.ok) << r.log_text.toStdString();
    EXPECT_EQ(QDir(target).entryList({"mq_*"}, QDir::Files), (QStringList{"mq_01_d2.zip", "mq_01_t2.zip"}));
    EXPECT_EQ(sha256_of(target + "/mq_01_t2.zip"), last_week);
    EXPECT_TRUE(QDir(company_folder(1)).entryList({"mq_*"}, QDir::Files).isEmpty());
}

// An archive that lacks the attachments it should hold is published with what it holds,
// after the rotation: the week-old daily file moves on to its weekly place first. A rewrite
// keeps the day's archive rather than put an incomplete one in its place.
TEST_F(AutoArchive, AnIncompleteArchiveRotatesTheSetOnAndARewriteKeepsTheDaysArchive) {
    set_wish(1, 1);
    const QString target = folder() + "cilj/";
    ASSERT_TRUE(QDir().mkpath(target));
    // Monday the 9th, its weekly file (number 2) from February and that one's monthly file.
    struct Seed {
        QString name;
        QDateTime when;
    };
    const std::vector<Seed> seeds = {{"mq_01_d2.zip", monday_.addDays(-7)},
                                     {"mq_01_t2.zip", QDateTime(QDate(2026, 2, 9), QTime(2, 0))},
                                     {"mq_01_m2.zip", QDateTime(QDate(2025, 2, 9), QTime(2, 0))}};
    for (const Seed& seed : seeds) {
        put_file(target + seed.name, seed.name.toUtf8());
        ASSERT_TRUE(set_file_time(target + seed.name, seed.when));
    }
    put_file(company_folder(1) + "merko_priloge.fdb", QByteArray(65536, 'x'));

    const AutoArchiveResult r = archive(range(1, 1, false, target), monday_);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.log_text.contains("-napaka pri arhiviranju baze prilog (1)")) << r.log_text.toStdString();
    EXPECT_EQ(zip_names(target + "mq_01_d2.zip"), QStringList{"kopija.mrk"});
    EXPECT_EQ(file_day(target + "mq_01_d2.zip"), monday_.date());
    for (const auto& [name, was] : std::vector<std::pair<const char*, QByteArray>>{{"mq_01_t2.zip", "mq_01_d2.zip"},
                                                                                   {"mq_01_m2.zip", "mq_01_t2.zip"}}) {
        QFile f(target + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(f.readAll(), was) << name;
    }
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"mq_01_d2.zip", "mq_01_m2.zip", "mq_01_t2.zip"}));

    // A complete archive of the day, then a rewrite whose attachments fail: it stays.
    ASSERT_TRUE(QFile::remove(company_folder(1) + "merko_priloge.fdb"));
    make_company_database(1, "merko_priloge.fdb", 50);
    ASSERT_TRUE(archive(range(1, 1, true, target), monday_).ok);
    const QByteArray complete = sha256_of(target + "mq_01_d2.zip");
    ASSERT_EQ(zip_names(target + "mq_01_d2.zip"), (QStringList{"kopija.mrk", "kopija_priloge.mrk"}));
    put_file(company_folder(1) + "merko_priloge.fdb", QByteArray(65536, 'x'));
    const AutoArchiveResult again = archive(range(1, 1, true, target), monday_);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.failed, QList<int>{1});
    EXPECT_TRUE(again.archived.isEmpty());
    EXPECT_TRUE(again.log_text.contains("Arhiv " + target + "mq_01_d2.zip ostane, kakršen je bil: novi ni popoln."))
        << again.log_text.toStdString();
    EXPECT_EQ(sha256_of(target + "mq_01_d2.zip"), complete);
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"mq_01_d2.zip", "mq_01_m2.zip", "mq_01_t2.zip"}));
}

// The attachments' backup fails while the data backup is still being compressed, and that
// compression fails too (the target folder is full): both are logged, nothing is published
// and nothing is left behind; last week's archive stays as it was.
TEST_F(AutoArchive, ABackupFailingBesideAFailedCompressionPublishesNothing) {
    set_wish(1, 1);
    add_bulk_rows(1, 3000);
    put_file(company_folder(1) + "merko_priloge.fdb", QByteArray(65536, 'x'));
    const QString target = folder() + "cilj/";
    const test::SmallFolder small(target, 64 * 1024);
    if (!small.mounted()) GTEST_SKIP() << "no file system of our own can be mounted here";
    put_file(target + "mq_01_d2.zip", "last week");
    ASSERT_TRUE(set_file_time(target + "mq_01_d2.zip", monday_.addDays(-7)));

    const AutoArchiveResult r = archive(range(1, 1, false, target), monday_);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failed, QList<int>{1});
    EXPECT_TRUE(r.archived.isEmpty());
    EXPECT_TRUE(r.log_text.contains("-napaka pri arhiviranju podatkovne baze (n5-napaka pri zipanju) (1)"))
        << r.log_text.toStdString();
    EXPECT_FALSE(r.log_text.contains("Arhiv-OK"));
    // The reasons of both: the compression's full disk and the attachments' backup.
    EXPECT_TRUE(r.log_text.contains(system_error_text(ENOSPC))) << r.log_text.toStdString();
    const QStringList lines = r.log_text.split("\r\n");
    EXPECT_GE(lines.filter(QRegularExpression("^  \\S")).size(), 2) << r.log_text.toStdString();
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"mq_01_d2.zip"});
    // Without an archive the day's data backup is its only copy: it stays.
    EXPECT_TRUE(QFileInfo::exists(company_folder(1) + "kopija.mrk"));
    QFile old(target + "mq_01_d2.zip");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "last week");
}

// The data disk fills while the data backup is written beside the database: the log keeps
// its lines and names the full disk, what it had free and what the backup needed.
TEST_F(AutoArchive, ABackupOntoAFullDataDiskNamesTheDisk) {
    set_wish(1, 1);
    add_bulk_rows(1, 3000);
    const QString data = company_folder(1) + "merko.fdb", aside = folder() + "merko.fdb.drugje";
    ASSERT_TRUE(QFile::rename(data, aside));
    const qint64 size = QFileInfo(aside).size();
    const test::SmallFolder small(company_folder(1), size + 128 * 1024);
    if (!small.mounted()) GTEST_SKIP() << "no file system of our own can be mounted here";
    ASSERT_TRUE(QFile::copy(aside, data));
    const AutoArchiveResult r = archive(range(1, 1), monday_);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.log_text.contains("-napaka pri arhiviranju podatkovne baze (n2-")) << r.log_text.toStdString();
    EXPECT_TRUE(r.log_text.contains("Disk mape " + QDir::cleanPath(company_folder(1)) + " je poln: prostih je "))
        << r.log_text.toStdString();
    EXPECT_TRUE(r.log_text.contains(QStringLiteral(", potrebnih do %1 KiB.").arg((size + 1023) / 1024)))
        << r.log_text.toStdString();
    // Nothing of the backup stays on the full disk.
    for (const QString& n : QDir(company_folder(1)).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(n.startsWith(".kopija")) << n.toStdString();
}

// The archive disk needs room for the new archive and nothing more beside the earlier
// archives of the rotation: with those four present, a disk of the archive's own size and
// a few pages takes the run; a few pages short, the run fails with the full disk's reason
// and every earlier archive stays as it was.
TEST_F(AutoArchive, TheArchiveDiskNeedsOnlyTheArchivesOwnRoom) {
    set_wish(1, 1);
    add_bulk_rows(1, 3000);
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    const auto pages = [page](qint64 bytes) { return (bytes + page - 1) / page; };
    const QString probe = folder() + "poskus/";
    ASSERT_TRUE(QDir().mkpath(probe));
    ASSERT_TRUE(archive(range(1, 1, false, probe), monday_).ok);
    const qint64 need = pages(QFileInfo(probe + "mq_01_d2.zip").size());
    ASSERT_GT(need, 8);
    // Last Monday's daily archive, a weekly one from February, the monthly one it replaces
    // and Tuesday's daily one: 5 pages each.
    const QByteArray earlier(5 * page - 100, 'e');
    const auto put_earlier = [&](const QString& target) {
        put_file(target + "mq_01_d2.zip", earlier);
        put_file(target + "mq_01_t2.zip", earlier);
        put_file(target + "mq_01_m2.zip", earlier);
        put_file(target + "mq_01_d3.zip", earlier);
        EXPECT_TRUE(set_file_time(target + "mq_01_d2.zip", monday_.addDays(-7)));
        EXPECT_TRUE(set_file_time(target + "mq_01_t2.zip", monday_.addDays(-30)));
        EXPECT_TRUE(set_file_time(target + "mq_01_m2.zip", monday_.addDays(-400)));
        EXPECT_TRUE(set_file_time(target + "mq_01_d3.zip", monday_.addDays(-6)));
    };
    const qint64 held = 4 * 5;
    {
        const QString target = folder() + "prostor/";
        const test::SmallFolder disk(target, (need + held + 3) * page);
        if (!disk.mounted()) GTEST_SKIP() << "no file system of our own can be mounted here (not root)";
        put_earlier(target);
        const AutoArchiveResult r = archive(range(1, 1, false, target), monday_.addSecs(60));
        EXPECT_TRUE(r.ok) << r.log_text.toStdString();
        EXPECT_EQ(zip_names(target + "mq_01_d2.zip"), QStringList{"kopija.mrk"});
        EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  (QStringList{"mq_01_d2.zip", "mq_01_d3.zip", "mq_01_m2.zip", "mq_01_t2.zip"}));
        EXPECT_EQ(file_day(target + "mq_01_t2.zip"), monday_.date().addDays(-7));
    }
    {
        const QString target = folder() + "tesno/";
        const test::SmallFolder disk(target, (need + held - 3) * page);
        ASSERT_TRUE(disk.mounted());
        put_earlier(target);
        const AutoArchiveResult r = archive(range(1, 1, false, target), monday_.addSecs(120));
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.log_text.contains("(n5-napaka pri zipanju) (1)")) << r.log_text.toStdString();
        EXPECT_TRUE(r.log_text.contains(system_error_text(ENOSPC))) << r.log_text.toStdString();
        EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  (QStringList{"mq_01_d2.zip", "mq_01_d3.zip", "mq_01_m2.zip", "mq_01_t2.zip"}));
        for (const char* name : {"mq_01_d2.zip", "mq_01_t2.zip", "mq_01_m2.zip", "mq_01_d3.zip"}) {
            QFile f(target + name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), earlier) << name;
        }
        EXPECT_EQ(file_day(target + "mq_01_d2.zip"), monday_.date().addDays(-7));
    }
}

// The journal of the rotation cannot be written although the archive could: the log gives
// the system's reason, and the earlier archives stay as they were.
TEST_F(AutoArchive, AJournalThatCannotBeWrittenIsLoggedWithItsCause) {
    set_wish(1, 1);
    const QString target = folder() + "cilj/";
    ASSERT_TRUE(QDir().mkpath(target + ".mq_01_rotation/x"));
    put_file(target + "mq_01_d2.zip", "last week");
    ASSERT_TRUE(set_file_time(target + "mq_01_d2.zip", monday_.addDays(-7)));
    const AutoArchiveResult r = archive(range(1, 1, false, target), monday_);
    EXPECT_FALSE(r.ok);
    const QString expected = target + ".mq_01_rotation ni mogoče zapisati: " + system_error_text(EISDIR);
    EXPECT_TRUE(r.log_text.contains(expected)) << r.log_text.toStdString();
    QFile old(target + "mq_01_d2.zip");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "last week");
    EXPECT_FALSE(QFileInfo::exists(target + ".mq_01_new.zip"));
}

// Backups, the reports asked for and archives are no wider than the database, whatever the umask:
// the owner's, with the database's group reading only when it may read the database.
TEST_F(AutoArchive, BackupsAndArchivesAreNoWiderThanTheDatabase) {
    record_command_switches({"ARHREPORT"});
    set_wish(1, 1);
    set_wish(3, 1);
    const QString data1 = company_folder(1) + "merko.fdb";
    const QString data3 = company_folder(3) + "merko.fdb";
    ASSERT_EQ(::chmod(QFile::encodeName(data1).constData(), 0660), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(data3).constData(), 0600), 0);
    // A backup left wide open by an earlier version does not keep its mode.
    put_file(company_folder(3) + "kopija.mrk", "old");
    ASSERT_EQ(::chmod(QFile::encodeName(company_folder(3) + "kopija.mrk").constData(), 0644), 0);
    const mode_t previous = ::umask(022);
    const AutoArchiveResult r = archive(range(1, 3), monday_);
    ::umask(previous);
    ASSERT_TRUE(r.ok) << r.log_text.toStdString();
    auto mode_of = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st.st_mode & 07777;
    };
    struct stat db1 {};
    ASSERT_EQ(::stat(QFile::encodeName(data1).constData(), &db1), 0);
    for (const char* file : {"kopija.rpt", "mq_01_d2.zip"}) {
        EXPECT_EQ(mode_of(company_folder(1) + file), 0640u) << file;
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(company_folder(1) + file).constData(), &st), 0);
        EXPECT_EQ(st.st_gid, db1.st_gid) << file;
    }
    for (const char* file : {"kopija.rpt", "mq_03_d2.zip"}) EXPECT_EQ(mode_of(company_folder(3) + file), 0600u) << file;
    // The entries unpack with the database's own mode, not world-readable and writable.
    const auto entry_modes = [](const QString& zip) {
        QProcess p;
        p.start("zipinfo", {zip});
        EXPECT_TRUE(p.waitForFinished(60000));
        QStringList modes;
        for (const QString& line : QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n'))
            if (line.endsWith(".mrk")) modes << line.section(' ', 0, 0) + ' ' + line.section(' ', -1);
        return modes;
    };
    EXPECT_EQ(entry_modes(company_folder(1) + "mq_01_d2.zip"), QStringList{"-rw-r----- kopija.mrk"});
    EXPECT_EQ(entry_modes(company_folder(3) + "mq_03_d2.zip"), QStringList{"-rw------- kopija.mrk"});
}

// A run removes what killed runs left of its own naming in the folders it writes, and
// nothing else; a run that finds the data folder's lock taken waits, then gives up and
// touches nothing.
TEST_F(AutoArchive, LeftoversOfKilledRunsGoOnlyWhenTheRunHoldsTheLock) {
    set_wish(1, 1);
    const QString target = folder() + "cilj/";
    ASSERT_TRUE(QDir().mkpath(target));
    const QStringList ours_in_company = {".kopija.mrk.Ab12Cd", ".kopija_priloge.mrk.x0Y1z2", ".kopija.rpt.QWErty"};
    const QStringList ours_in_target = {".mq_01_new.zip.a1B2c3", "..mq_01_rotation.zz9900", ".mq_01_new.zip"};
    const QStringList others_in_company = {".kopija.mrk.keep", "kopija.mrk.Ab12Cd", ".kopija.mrk.Ab12Cd7", ".merko.fdb.Ab12Cd"};
    const QStringList others_in_target = {".mq_02_new.zip.a1B2c3", "notes.txt"};
    for (const QString& n : ours_in_company + others_in_company) put_file(company_folder(1) + n, "x");
    for (const QString& n : ours_in_target + others_in_target) put_file(target + n, "x");
    ASSERT_TRUE(QDir().mkpath(company_folder(1) + ".kopija.mrk.dir123"));

    {
        RunLock other;
        ASSERT_TRUE(other.acquire(folder() + ".AvtoArhiv.lock", 0)) << other.error().toStdString();
        const AutoArchiveResult busy = archive(range(1, 1, false, target), monday_);
        EXPECT_FALSE(busy.ok);
        EXPECT_TRUE(busy.error.contains("že poteka")) << busy.error.toStdString();
        EXPECT_TRUE(busy.archived.isEmpty());
        EXPECT_TRUE(log_text().contains(busy.error)) << log_text().toStdString();
        for (const QString& n : ours_in_company) EXPECT_TRUE(QFileInfo::exists(company_folder(1) + n)) << n.toStdString();
        for (const QString& n : ours_in_target) EXPECT_TRUE(QFileInfo::exists(target + n)) << n.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target + "mq_01_d2.zip"));
    }

    const AutoArchiveResult r = archive(range(1, 1, false, target), monday_);
    EXPECT_TRUE(r.ok) << r.log_text.toStdString();
    EXPECT_EQ(r.archived, QList<int>{1});
    for (const QString& n : ours_in_company) EXPECT_FALSE(QFileInfo::exists(company_folder(1) + n)) << n.toStdString();
    for (const QString& n : ours_in_target) EXPECT_FALSE(QFileInfo::exists(target + n)) << n.toStdString();
    for (const QString& n : others_in_company) EXPECT_TRUE(QFileInfo::exists(company_folder(1) + n)) << n.toStdString();
    for (const QString& n : others_in_target) EXPECT_TRUE(QFileInfo::exists(target + n)) << n.toStdString();
    EXPECT_TRUE(QFileInfo(company_folder(1) + ".kopija.mrk.dir123").isDir());
}

// A lock that is no plain file (a FIFO another user made, a link) stops the run at once
// with its reason in the log: it never archives without the data folder's guard.
TEST_F(AutoArchive, ALockThatIsNoPlainFileStopsTheRunWithItsReason) {
    set_wish(1, 1);
    const QString lock = folder() + ".AvtoArhiv.lock";
    const QString other = folder() + "druga.txt";
    put_file(other, "druga");
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"ni navadna datoteka", [&] { return ::mkfifo(QFile::encodeName(lock).constData(), 0666) == 0; }},
        {"simbolna povezava", [&] { return QFile::link(other, lock); }},
    };
    for (const auto& [reason, plant] : cases) {
        SCOPED_TRACE(reason);
        ASSERT_TRUE(plant());
        const AutoArchiveResult r = archive(range(1, 1, false), monday_);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(reason))) << r.error.toStdString();
        EXPECT_TRUE(r.archived.isEmpty());
        EXPECT_TRUE(log_text().contains(r.error)) << log_text().toStdString();
        EXPECT_FALSE(QFileInfo::exists(company_folder(1) + "mq_01_d2.zip"));
        EXPECT_EQ(test::read_text(other), "druga");
        ASSERT_TRUE(QFile::remove(lock));
    }
}

}  // namespace
}  // namespace zeter
