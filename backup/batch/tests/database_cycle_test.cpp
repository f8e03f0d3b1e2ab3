// The per-database cycle on real embedded databases of a demo data folder: a reindex
// rebuilds the database and keeps its rows, and every fault (a backup that cannot be read,
// a failing backup or restore, a restore that loses rows, leftovers, a database in use or
// one that cannot be checked) leaves the original under its own name, untouched.
#include "admin/company_register.h"
#include "backup/batch/database_cycle.h"
#include "backup/batch/batch_run.h"
#include "backup/batch/file_connection.h"
#include "backup/batch/row_counts.h"
#include "backup/tests/backup_fixture.h"
#include "core/files/zip_files.h"
#include "core/memdata/mem_dataset.h"
#include "core/system/data_folder_lock.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/startup/core_startup.h"
#include "core/startup/company_databases.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/ui/splash.h"
#include "schema/companies/demo_data_folder.h"
#include "testsupport/child_process.h"
#include "testsupport/file_mode.h"
#include "testsupport/file_text.h"
#include "testsupport/process_watch.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/small_folder.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace zeter {
namespace {

using test::read_text;

using test::file_inode;

// Table T of `rows` rows in a company database, made as the program makes its databases
// (created when missing, under the company's own login).
void fill_named_database(int company, const QString& file_name, int rows) {
    db::Connection c("TEST_POLNI");
    CompanyDatabaseRequest r;
    r.company = company;
    r.file_name = file_name;
    r.create_if_missing = true;
    open_company_database(c, r);
    c.open();
    for (const QString& sql :
         {QString("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40))"),
          QString::fromUtf8("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                            "INSERT INTO T VALUES (:I, 'Čebula ' || :I); I = I + 1; END END")
              .arg(rows)}) {
        db::Query q;
        q.set_connection(&c);
        q.set_sql(sql);
        q.exec_sql();
    }
    c.close();
}

// The reindex's temporaries and the hidden partial files of a folder.
QStringList hidden_or_temporary_names(const QString& folder) {
    QStringList out;
    for (const QString& name : test::folder_entries(folder))
        if (name.startsWith('.') || name.contains("_rdx")) out << name;
    return out;
}

class DatabaseCycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_company_state();
        install_ = dir_.path() + "/merko/";
        const DemoDataResult demo = make_demo_data_folder(install_);
        ASSERT_TRUE(demo.ok) << demo.error.toStdString();
        fill_named_database(1, {}, 1200);
        ASSERT_TRUE(log_.open(install_ + "NapakeRdx.txt", true));
    }
    void TearDown() override {
        log_.close();
        reset_company_state();
    }

    bool run_cycle(const CycleDatabase& db, BatchChoices choices = {}) {
        choices.errors_on_screen = false;
        BatchCycleRun run(choices, install_, log_);
        return run.cycle(db);
    }
    QString log_text() const { return read_text(install_ + "NapakeRdx.txt"); }
    QStringList company_files(int company) const { return test::folder_entries(install_ + QString::number(company)); }

    // gbak of a tools folder that runs the real one and then does `after` ($4 is the
    // backup file of a backup, the last argument the database of a restore).
    void use_gbak(const QString& after_backup, const QString& after_restore) {
        use_gbak_lines("/usr/bin/gbak \"$@\" || exit $?; " + after_backup, after_restore);
    }
    // The same with the whole line of a backup ($3 the database, $4 the backup file).
    void use_gbak_lines(const QString& backup, const QString& after_restore) {
        const QString tools = dir_.path() + "/orodja";
        QDir().mkpath(tools);
        QFile::link("/usr/bin/gfix", tools + "/gfix");
        QFile::remove(tools + "/gbak");
        QFile gbak(tools + "/gbak");
        ASSERT_TRUE(gbak.open(QIODevice::WriteOnly));
        gbak.write(("#!/bin/sh\n"
                    "for last; do :; done\n"
                    "case \"$1\" in\n"
                    "-b) " + backup + " ;;\n"
                    "*) " + after_restore + " ;;\n"
                    "esac\n").toUtf8());
        gbak.close();
        gbak.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(write_setting("Firebird", "MapaOrodij", tools, RegistryRoot::Default, true));
        ASSERT_TRUE(write_setting(QString(), QString::fromUtf8("Način arhiviranja"), 1));
    }

    QTemporaryDir dir_;
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QString install_;
    BatchLog log_;
};

TEST_F(DatabaseCycleTest, ReindexRebuildsTheDatabaseUnderItsNameWithItsRows) {
    const ino_t before = file_inode(install_ + "1/merko.fdb");
    ASSERT_TRUE(run_cycle({u'V', 1, 0})) << log_text().toStdString();
    EXPECT_EQ(log_text(), QString::fromUtf8("Reindeks podat. baze podjetja 1 Uspešno!\n"));
    EXPECT_EQ(test::row_count(install_ + "1/merko.fdb"), 1200);
    EXPECT_NE(file_inode(install_ + "1/merko.fdb"), before);
    // The current year's backup stays; nothing temporary is left, and no report.
    EXPECT_EQ(company_files(1), QStringList({"kopija.mrk", "merko.fdb"}));

    // A past year: its own names, and its backup goes after success.
    fill_named_database(1, "2023_merko.fdb", 40);
    ASSERT_TRUE(run_cycle({u'V', 1, 2023})) << log_text().toStdString();
    EXPECT_TRUE(log_text().endsWith(QString::fromUtf8("Reindeks podat. baze podjetja 1 za leto 2023 Uspešno!\n")));
    EXPECT_EQ(test::row_count(install_ + "1/2023_merko.fdb"), 40);
    EXPECT_EQ(company_files(1), QStringList({"2023_merko.fdb", "kopija.mrk", "merko.fdb"}));

    // The shared database of the data folder, through the same cycle.
    ASSERT_TRUE(run_cycle({u'S', 0, 0})) << log_text().toStdString();
    EXPECT_TRUE(log_text().endsWith(QString::fromUtf8("Reindeks baze SKUPNA Uspešno!\n")));
    EXPECT_FALSE(QFile::exists(install_ + "skupna_rdx.fdb"));
    EXPECT_FALSE(QFile::exists(install_ + "skupna_rdx2.fdb"));
}

TEST_F(DatabaseCycleTest, AnyFaultLeavesTheOriginalUnderItsNameAndTheNextRunSucceeds) {
    struct Fault {
        const char* name;
        QString after_backup;
        QString after_restore;
        const char* logged;
    };
    const std::vector<Fault> faults = {
        {"an unreadable backup", "truncate -s 200 \"$4\"", "exec /usr/bin/gbak \"$@\"",
         "Napaka pri restavriranju podatkov."},
        {"a failing backup", "echo 'ERROR: disk full'; exit 1", "exec /usr/bin/gbak \"$@\"",
         "Napaka pri arhiviranju podatkov."},
        {"a failing restore (a full disk)", ":", "echo 'gbak: ERROR:I/O error during write'; exit 1",
         "Napaka pri restavriranju podatkov."},
        {"a restore that loses rows", ":",
         "/usr/bin/gbak \"$@\" || exit $?; echo 'delete from T where ID < 7; commit;' | "
         "/usr/bin/isql-fb -q -u SYSDBA \"$last\" >/dev/null",
         "Tabela T: 1193 zapisov namesto 1200."},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        // Every attachment (the users check, the backup) advances the header's transaction
        // counters, so the file's digest cannot stay: the original file itself (its inode)
        // comes back with its rows.
        const ino_t before = file_inode(install_ + "1/merko.fdb");
        use_gbak(f.after_backup, f.after_restore);
        ASSERT_TRUE(log_.open(install_ + "NapakeRdx.txt", true));
        EXPECT_FALSE(run_cycle({u'V', 1, 0}));
        EXPECT_TRUE(log_text().contains(QString::fromUtf8(f.logged))) << log_text().toStdString();
        EXPECT_TRUE(log_text().startsWith(QString::fromUtf8("\nReindeks podat. baze podjetja 1 NI uspelo!\n")))
            << log_text().toStdString();
        EXPECT_EQ(file_inode(install_ + "1/merko.fdb"), before);
        EXPECT_EQ(test::row_count(install_ + "1/merko.fdb"), 1200);
        const QStringList files = company_files(1);
        EXPECT_FALSE(files.contains("merko_rdx.fdb")) << files.join(' ').toStdString();
        EXPECT_FALSE(files.contains("merko_rdx2.fdb")) << files.join(' ').toStdString();
        for (const QString& file : files) EXPECT_FALSE(file.endsWith(".fdb") && file != "merko.fdb") << file.toStdString();

        // The next run, with a sound gbak, goes through.
        use_gbak(":", "exec /usr/bin/gbak \"$@\"");
        ASSERT_TRUE(run_cycle({u'V', 1, 0})) << log_text().toStdString();
        EXPECT_EQ(test::row_count(install_ + "1/merko.fdb"), 1200);
    }
}

// The database stays under its name while the new one is built: a program that writes in it
// meanwhile (here while the new one is restored) stops the cycle, and its row stays.
TEST_F(DatabaseCycleTest, AWriteDuringTheReindexKeepsTheOriginalWithIt) {
    const QString database = install_ + "1/merko.fdb";
    const ino_t before = file_inode(database);
    use_gbak(":", "/usr/bin/gbak \"$@\" || exit $?; echo \"insert into T values (90000, 'vmes'); commit;\" | "
                  "/usr/bin/isql-fb -q -u SYSDBA \"$(dirname \"$last\")/merko.fdb\" >/dev/null");
    EXPECT_FALSE(run_cycle({u'V', 1, 0}));
    EXPECT_TRUE(log_text().contains(QString::fromUtf8("Med reindeksom je v bazi delal še drug program")))
        << log_text().toStdString();
    EXPECT_EQ(file_inode(database), before);
    EXPECT_EQ(test::row_count(database), 1201);
    EXPECT_EQ(hidden_or_temporary_names(install_ + "1/"), QStringList());

    use_gbak(":", "exec /usr/bin/gbak \"$@\"");
    ASSERT_TRUE(run_cycle({u'V', 1, 0})) << log_text().toStdString();
    EXPECT_NE(file_inode(database), before);
    EXPECT_EQ(test::row_count(database), 1201);
}

// A program that comes in while the backup is written, writes and goes again before the
// new database is ready: the backup lacks its row, so the old database stays with it.
TEST_F(DatabaseCycleTest, AWriteDuringTheBackupKeepsTheOriginalWithIt) {
    const QString database = install_ + "1/merko.fdb";
    const ino_t before = file_inode(database);
    // The write once the backup file has begun (gbak reads one snapshot from its start).
    use_gbak_lines("/usr/bin/gbak \"$@\" & g=$!; "
                   "while kill -0 $g 2>/dev/null && [ ! -s \"$4\" ]; do sleep 0.01; done; "
                   "echo \"insert into T values (90001, 'med arhivom'); commit;\" | "
                   "/usr/bin/isql-fb -q -u SYSDBA \"$3\" >/dev/null || exit 1; wait $g",
                   "exec /usr/bin/gbak \"$@\"");
    EXPECT_FALSE(run_cycle({u'V', 1, 0}));
    EXPECT_TRUE(log_text().contains(QString::fromUtf8("Med reindeksom je v bazi delal še drug program")))
        << log_text().toStdString();
    EXPECT_EQ(file_inode(database), before);
    EXPECT_EQ(test::row_count(database), 1201);
    EXPECT_EQ(hidden_or_temporary_names(install_ + "1/"), QStringList());

    use_gbak(":", "exec /usr/bin/gbak \"$@\"");
    ASSERT_TRUE(run_cycle({u'V', 1, 0})) << log_text().toStdString();
    EXPECT_NE(file_inode(database), before);
    EXPECT_EQ(test::row_count(database), 1201);
}

TEST_F(DatabaseCycleTest, LeftoverTemporariesStopTheCycleAndStayAsTheyAre) {
    fill_named_database(1, "merko_priloge.fdb", 5);
    struct Leftover {
        QChar kind;
        const char* file;
        const char* item;
    };
    for (const Leftover& l : {Leftover{u'V', "merko_rdx.fdb", "Reindeks podat. baze podjetja 1"},
                              Leftover{u'V', "merko_rdx2.fdb", "Reindeks podat. baze podjetja 1"},
                              Leftover{u'P', "priloge_rdx2.fdb", "Reindeks baze prilog podjetja 1"}}) {
        SCOPED_TRACE(l.file);
        const QString leftover = install_ + "1/" + l.file;
        QFile f(leftover);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("staro");
        f.close();
        const QString database = install_ + (l.kind == u'V' ? "1/merko.fdb" : "1/merko_priloge.fdb");
        const QByteArray before = test::sha256_of(database);
        ASSERT_TRUE(log_.open(install_ + "NapakeRdx.txt", true));
        EXPECT_FALSE(run_cycle({l.kind, 1, 0}));
        EXPECT_EQ(log_text(), QString::fromUtf8("\nDatoteka %1 že obstaja!\nReindeks baze se izvaja v ozadju ali pa "
                                                "zadnji postopek reindeksa ni bil v celoti zaključen.\n"
                                                "%2 NI uspelo (prekinjeno zaradi varnosti podatkov)!\n")
                                  .arg(leftover, l.item));
        EXPECT_EQ(test::sha256_of(database), before);
        EXPECT_EQ(read_text(leftover), "staro");
        QFile::remove(leftover);
    }
}

// An archive-restore run (mode 13) killed half-way leaves partial archives (the writer's and
// the ZIP library's), an unpacking folder, a partial backup and restore: the next run that
// holds the data folder removes them all, and nothing else.
TEST_F(DatabaseCycleTest, WhatAKilledArchiveRestoreLeftIsRemovedByTheNextRun) {
    const QString folder = install_ + "1/";
    const QStringList left{".Arh-Merko-Fb30.zip.aB3dE5", ".Arh-Merko-Fb30.zip.aB3dE5.Xy12Zq", ".kopija.mrk.q1w2e3",
                           ".merko.fdb.restore-1a2b", ".unzip-k1ll3d/0", ".unzip-k1ll3d/1"};
    ASSERT_TRUE(QDir().mkpath(folder + ".unzip-k1ll3d"));
    for (const QString& name : left + QStringList{"moj.txt"}) {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        f.write(QByteArray(2048, 'x'));
    }
    BatchChoices c;
    c.mode = BatchMode::ArchiveRestoreNewServer;
    c.version_code = 30;
    c.errors_on_screen = false;
    BatchCycleRun run(c, install_, log_);
    run.holds_data_folder = true;
    ASSERT_TRUE(run.cycle({u'V', 1, 0})) << log_text().toStdString();
    const QStringList files = company_files(1);
    for (const QString& name : left) EXPECT_FALSE(QFileInfo::exists(folder + name)) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + ".unzip-k1ll3d"));
    EXPECT_TRUE(files.contains("moj.txt")) << files.join(' ').toStdString();
    EXPECT_EQ(test::row_count(folder + "merko.fdb"), 1200);
}

TEST_F(DatabaseCycleTest, ADatabaseInUseMissingOrUncheckableIsLoggedAndNotTouched) {
    // Another attachment of this process counts as a user.
    {
        db::Connection other("DRUGI_PROGRAM");
        other.definition().driver_name = "FB";
        other.definition().set_param("DATABASE", install_ + "1/merko.fdb");
        other.definition().set_param("USER_NAME", "SYSDBA");
        other.open();
        const ino_t before = file_inode(install_ + "1/merko.fdb");
        EXPECT_FALSE(run_cycle({u'V', 1, 0}));
        EXPECT_TRUE(log_text().startsWith(QString::fromUtf8(
            "\nReindeks podat. baze podjetja 1 NI uspelo!\nBaza je v uporabi pri 01 uporabnikih:\nUporabnik-Postaja: ")))
            << log_text().toStdString();
        // Never renamed, never backed up: the same file, alone in its folder.
        EXPECT_EQ(file_inode(install_ + "1/merko.fdb"), before);
        EXPECT_EQ(company_files(1), QStringList({"merko.fdb"}));
        other.close();
    }

    // A file that is no database: its use cannot be checked, so it is left alone.
    ASSERT_TRUE(log_.open(install_ + "NapakeRdx.txt", true));
    QFile::remove(install_ + "2/merko.fdb");
    QFile junk(install_ + "2/merko.fdb");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    const QByteArray junk_sum = test::sha256_of(install_ + "2/merko.fdb");
    EXPECT_FALSE(run_cycle({u'V', 2, 0}));
    EXPECT_TRUE(log_text().startsWith(QString::fromUtf8(
        "\nReindeks podat. baze podjetja 2 NI uspelo!\nNe morem preveriti, ali je baza v uporabi: ")))
        << log_text().toStdString();
    EXPECT_EQ(test::sha256_of(install_ + "2/merko.fdb"), junk_sum);
    EXPECT_EQ(company_files(2), QStringList({"merko.fdb"}));

    // A missing current-year database is an error, and nothing is made in its place.
    ASSERT_TRUE(log_.open(install_ + "NapakeRdx.txt", true));
    QDir().mkpath(install_ + "3");
    EXPECT_FALSE(run_cycle({u'V', 3, 0}));
    const QString folder = install_ + "3/";
    EXPECT_EQ(log_text(), "\nNe morem preimenovati datoteke " + folder + "merko.fdb v datoteko " + folder +
                              "merko_rdx.fdb.\nDatoteka " + folder + "merko.fdb ne obstaja!\n");
    EXPECT_TRUE(company_files(3).isEmpty());
    // A missing attachments database is skipped without a line.
    ASSERT_TRUE(log_.open(install_ + "NapakeRdx.txt", true));
    EXPECT_TRUE(run_cycle({u'P', 3, 0}));
    EXPECT_EQ(log_text(), "");
}

// Every mode of the batch run but the reindex, one database each: the ZIP it writes or
// reads, the database it leaves.
TEST_F(DatabaseCycleTest, ArchiveAndRestoreModesWriteAndReadTheirOwnZips) {
    const QString folder = install_ + "1/";
    const auto choices_for = [&](BatchMode mode) {
        BatchChoices c;
        c.mode = mode;
        c.version_code = 30;
        c.alone_file = dir_.path() + "/sam.zip";
        return c;
    };
    // 11: the archive alone, named after the server version.
    ASSERT_TRUE(run_cycle({u'V', 1, 0}, choices_for(BatchMode::ArchiveOldServer))) << log_text().toStdString();
    ASSERT_TRUE(QFile::exists(folder + "Arh-Merko-Fb30.zip"));
    const ino_t database = file_inode(folder + "merko.fdb");
    // 21: into the file chosen.
    ASSERT_TRUE(run_cycle({u'V', 1, 0}, choices_for(BatchMode::ArchiveAlone))) << log_text().toStdString();
    ASSERT_TRUE(QFile::exists(dir_.path() + "/sam.zip"));
    EXPECT_EQ(file_inode(folder + "merko.fdb"), database);

    // 12 and 22: the database replaced by the archive's rows (work done after the archive
    // is gone).
    const auto add_rows = [&] {
        db::Connection c("TEST_VEC");
        CompanyDatabaseRequest r;
        r.company = 1;
        open_company_database(c, r);
        c.open();
        db::Query q;
        q.set_connection(&c);
        q.set_sql("INSERT INTO T VALUES (5000, 'nova')");
        q.exec_sql();
        c.close();
        ASSERT_EQ(test::row_count(folder + "merko.fdb"), 1201);
    };
    for (const BatchMode mode : {BatchMode::RestoreNewServer, BatchMode::RestoreAlone}) {
        SCOPED_TRACE(static_cast<int>(mode));
        add_rows();
        ASSERT_TRUE(run_cycle({u'V', 1, 0}, choices_for(mode))) << log_text().toStdString();
        EXPECT_EQ(test::row_count(folder + "merko.fdb"), 1200);
    }
    // 13: archive and restore in one, the rows kept.
    add_rows();
    ASSERT_TRUE(run_cycle({u'V', 1, 0}, choices_for(BatchMode::ArchiveRestoreNewServer))) << log_text().toStdString();
    EXPECT_EQ(test::row_count(folder + "merko.fdb"), 1201);
    EXPECT_TRUE(log_text().contains(QString::fromUtf8("Uspešno!"))) << log_text().toStdString();

    // 32: only a database that is not there comes from its numbered archive.
    ASSERT_TRUE(QFile::copy(folder + "Arh-Merko-Fb30.zip", folder + "Arh-Merko-001-Fb30.zip"));
    const ino_t kept = file_inode(folder + "merko.fdb");
    ASSERT_TRUE(run_cycle({u'V', 1, 0}, choices_for(BatchMode::RestoreFb50))) << log_text().toStdString();
    EXPECT_EQ(file_inode(folder + "merko.fdb"), kept);
    ASSERT_TRUE(QFile::remove(folder + "merko.fdb"));
    ASSERT_TRUE(run_cycle({u'V', 1, 0}, choices_for(BatchMode::RestoreFb50))) << log_text().toStdString();
    // The archive of mode 13 holds the row added before it.
    EXPECT_EQ(test::row_count(folder + "merko.fdb"), 1201);
}

// The cancel at each point of a database's cycle, in each kind of cycle: confirmed at the
// database's start (its window text), or as its backup or its restore starts, or with the
// question still open there. The step under way ends; no further step of the database
// begins: no archive, no restore, the database under its one name as it was (the same
// file with its rows), nothing of it in the folder but what the step under way wrote, and
// the log says it stopped (at the start, nothing of the database at all).
TEST_F(DatabaseCycleTest, ACancelAtEachPointOfEachCycleBeginsNoFurtherStep) {
    const QString folder = install_ + "1/";
    enum class Point { Start, Backup, Restore };
    enum class Answer { Confirmed, QuestionOpen };
    struct Case {
        const char* name;
        BatchMode mode;
        Point point;
        Answer answer;
        QStringList written;  // what the steps before the cancel leave (an archive by its pattern)
    };
    const QStringList none;
    const QStringList backup{"kopija.mrk"};
    const QStringList backup_and_archive{"Arh-*.zip", "kopija.mrk"};
    const Case cases[] = {
        {"archive, at the start", BatchMode::ArchiveOldServer, Point::Start, Answer::Confirmed, none},
        {"archive, at the backup", BatchMode::ArchiveOldServer, Point::Backup, Answer::Confirmed, backup},
        {"archive, the question open at the backup", BatchMode::ArchiveOldServer, Point::Backup, Answer::QuestionOpen,
         backup},
        {"archive alone, at the backup", BatchMode::ArchiveAlone, Point::Backup, Answer::Confirmed, backup},
        {"archive-restore, at the start", BatchMode::ArchiveRestoreNewServer, Point::Start, Answer::Confirmed, none},
        {"archive-restore, at the backup", BatchMode::ArchiveRestoreNewServer, Point::Backup, Answer::Confirmed,
         backup},
        {"archive-restore, the question open at the start", BatchMode::ArchiveRestoreNewServer, Point::Start,
         Answer::QuestionOpen, none},
        {"restore, at the start", BatchMode::RestoreNewServer, Point::Start, Answer::Confirmed, none},
        {"reindex, at the start", BatchMode::ReindexCompany, Point::Start, Answer::Confirmed, none},
        {"reindex, at the backup", BatchMode::ReindexCompany, Point::Backup, Answer::Confirmed, backup},
        {"reindex, at the restore", BatchMode::ReindexCompany, Point::Restore, Answer::Confirmed, backup_and_archive},
        {"reindex, the question open at the backup", BatchMode::ReindexCompany, Point::Backup, Answer::QuestionOpen,
         backup},
        {"reindex, the question open at the restore", BatchMode::ReindexCompany, Point::Restore, Answer::QuestionOpen,
         backup_and_archive},
        {"renaming reindex, at the backup", BatchMode::RenameByRestore, Point::Backup, Answer::Confirmed, backup},
    };
    const QString alone = dir_.path() + "/sam.zip";
    const auto choices_for = [&](BatchMode mode) {
        BatchChoices c;
        c.mode = mode;
        c.version_code = 30;
        c.alone_file = alone;
        c.zip = true;
        c.errors_on_screen = false;
        return c;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (const QString& name : QDir(folder).entryList({"Arh-*.zip", "kopija*"})) QFile::remove(folder + name);
        QFile::remove(alone);
        // A restore reads the archive of its own naming.
        if (k.mode == BatchMode::RestoreNewServer) {
            ASSERT_TRUE(run_cycle({u'V', 1, 0}, choices_for(BatchMode::ArchiveOldServer))) << log_text().toStdString();
            QFile::remove(folder + "kopija.mrk");
        }
        log_.close();
        ASSERT_TRUE(log_.open(install_ + "NapakeRdx.txt", true));
        const QStringList before = company_files(1);
        const ino_t database = file_inode(folder + "merko.fdb");

        TSplash splash;
        splash.Init("Cikel", true);
        const QString item = cycle_item_text({u'V', 1, 0}, k.mode);
        const QString at = k.point == Point::Start    ? item
                           : k.point == Point::Backup ? QString("arhiviram podatke")
                                                      : QString("restavriram podatke");
        bool reached = false;
        ui_->click_cancel_when([&] {
            const QString text = ui_->last_splash().text2;
            if (reached || !(k.point == Point::Start ? text == at : text.contains(at))) return false;
            reached = true;
            // The question stays open: whatever runs now runs inside its wait.
            if (k.answer == Answer::QuestionOpen) splash.Asking = true;
            return k.answer == Answer::Confirmed;
        });
        BatchCycleRun run(choices_for(k.mode), install_, log_);
        run.splash = &splash;
        run.archiver().spl = &splash;
        EXPECT_FALSE(run.cycle({u'V', 1, 0}));
        splash.Asking = false;
        splash.Done();
        log_.close();
        ASSERT_TRUE(reached) << "the point was not reached";

        EXPECT_EQ(file_inode(folder + "merko.fdb"), database);
        EXPECT_EQ(test::row_count(folder + "merko.fdb"), 1200);
        EXPECT_FALSE(QFile::exists(alone));
        QStringList added;
        for (const QString& name : company_files(1))
            if (!before.contains(name)) added << (name.startsWith("Arh-") ? QString("Arh-*.zip") : name);
        EXPECT_EQ(added, k.written) << added.join(' ').toStdString();
        const QString log = log_text();
        if (k.point == Point::Start)
            EXPECT_FALSE(log.contains(item)) << log.toStdString();
        else
            EXPECT_TRUE(log.contains("Prekinjeno: " + item + " - baza je ostala nespremenjena.")) << log.toStdString();
    }
}

qint64 rounded(qint64 bytes) { return (bytes + 4095) / 4096 * 4096; }

TEST_F(DatabaseCycleTest, AZipThatCannotBeWrittenKeepsThePreviousArchive) {
    BatchChoices c;
    c.mode = BatchMode::ArchiveOldServer;
    c.version_code = 30;
    const QString folder = install_ + "1/";
    {
        // Rows that hardly compress, so that the ZIP is several pages long.
        db::Connection con("TEST_VEC");
        CompanyDatabaseRequest r;
        r.company = 1;
        open_company_database(con, r);
        con.open();
        for (const char* sql : {"CREATE TABLE R (B VARCHAR(36))",
                                "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 3000) DO BEGIN "
                                "INSERT INTO R VALUES (UUID_TO_CHAR(GEN_UUID())); I = I + 1; END END"}) {
            db::Query q;
            q.set_connection(&con);
            q.set_sql(sql);
            q.exec_sql();
        }
        con.close();
    }
    ASSERT_TRUE(run_cycle({u'V', 1, 0}, c)) << log_text().toStdString();
    const qint64 zip_size = QFileInfo(folder + "Arh-Merko-Fb30.zip").size();
    const qint64 backup_size = QFileInfo(folder + "kopija.mrk").size();
    ASSERT_GT(zip_size, 3 * 4096);

    // The company folder on a file system with room for the next backup, not for a second
    // ZIP beside the first.
    const QString saved = dir_.path() + "/shranjeno";
    ASSERT_TRUE(QDir(folder).rename(folder, saved));
    qint64 used = 0;
    for (const char* name : {"merko.fdb", "Arh-Merko-Fb30.zip"}) used += rounded(QFileInfo(saved + "/" + name).size());
    const test::SmallFolder small(folder, used + rounded(backup_size) + 4096);
    if (!small.mounted()) GTEST_SKIP() << "no file system of our own can be mounted here";
    for (const char* name : {"merko.fdb", "Arh-Merko-Fb30.zip"})
        ASSERT_TRUE(QFile::copy(saved + "/" + name, folder + name)) << name;
    const QByteArray before = test::sha256_of(folder + "Arh-Merko-Fb30.zip");

    ASSERT_TRUE(log_.open(install_ + "NapakeArhRes.txt", true));
    EXPECT_FALSE(run_cycle({u'V', 1, 0}, c));
    EXPECT_TRUE(read_text(install_ + "NapakeArhRes.txt").contains("Napaka pri zipanju podatkov."))
        << read_text(install_ + "NapakeArhRes.txt").toStdString();
    EXPECT_EQ(test::sha256_of(folder + "Arh-Merko-Fb30.zip"), before);
    for (const QString& name : company_files(1)) EXPECT_FALSE(name.startsWith(".Arh")) << name.toStdString();
}

TEST_F(DatabaseCycleTest, ADamagedArchiveNeverReplacesTheDatabase) {
    const QString folder = install_ + "1/";
    QStringList written;
    const QString source = test::make_backup_of_rows(dir_.path(), 20000, &written);
    ASSERT_FALSE(source.isEmpty());
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    const QString zip_folder = dir_.path() + "/zip";
    QDir().mkpath(zip_folder);
    BatchChoices c;
    c.mode = BatchMode::RestoreAlone;
    c.alone_file = zip_folder + "/arhiv.zip";

    int named = 0;
    for (const test::InvertedBytes& d : test::backup_damages()) {
        SCOPED_TRACE(testing::Message() << "at " << d.at);
        QFile b(zip_folder + "/kopija.mrk");
        ASSERT_TRUE(b.open(QIODevice::WriteOnly | QIODevice::Truncate));
        b.write(test::with_inverted_bytes(good, d));
        b.close();
        QFile::remove(c.alone_file);
        ASSERT_TRUE(zip_files(zip_folder + "/kopija.mrk", c.alone_file));
        const ino_t before = file_inode(folder + "merko.fdb");
        const qint64 rows = test::row_count(folder + "merko.fdb");
        ASSERT_TRUE(log_.open(install_ + "NapakeArhRes.txt", true));
        if (run_cycle({u'V', 1, 0}, c)) {
            EXPECT_EQ(test::row_count(folder + "merko.fdb"), 20000);
            continue;
        }
        EXPECT_EQ(file_inode(folder + "merko.fdb"), before);
        EXPECT_EQ(test::row_count(folder + "merko.fdb"), rows);
        const QString log = read_text(install_ + "NapakeArhRes.txt");
        EXPECT_TRUE(log.contains("Napaka pri restavriranju podatkov.")) << log.toStdString();
        if (log.contains("tabela T") || log.contains("Tabela T") || log.contains("\"T\".")) ++named;
    }
    EXPECT_GT(named, 0);
    // A ZIP that is itself damaged (cut short, or no ZIP at all) is a clear error too.
    ASSERT_TRUE(QFile::copy(source, zip_folder + "/kopija.mrk") || QFile::exists(zip_folder + "/kopija.mrk"));
    QFile::remove(c.alone_file);
    ASSERT_TRUE(zip_files(zip_folder + "/kopija.mrk", c.alone_file));
    QFile whole(c.alone_file);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray zip_bytes = whole.readAll();
    whole.close();
    for (const QByteArray& broken : {zip_bytes.left(zip_bytes.size() / 2), QByteArray("PK\x03\x04 nic")}) {
        QFile z(c.alone_file);
        ASSERT_TRUE(z.open(QIODevice::WriteOnly | QIODevice::Truncate));
        z.write(broken);
        z.close();
        const ino_t before = file_inode(folder + "merko.fdb");
        const qint64 rows = test::row_count(folder + "merko.fdb");
        ASSERT_TRUE(log_.open(install_ + "NapakeArhRes.txt", true));
        EXPECT_FALSE(run_cycle({u'V', 1, 0}, c));
        EXPECT_TRUE(read_text(install_ + "NapakeArhRes.txt").contains("Napaka pri odzipanju podatkov."))
            << read_text(install_ + "NapakeArhRes.txt").toStdString();
        EXPECT_EQ(file_inode(folder + "merko.fdb"), before);
        EXPECT_EQ(test::row_count(folder + "merko.fdb"), rows);
    }
    // The undamaged backup restores.
    QFile::remove(c.alone_file);
    QFile::remove(zip_folder + "/kopija.mrk");
    ASSERT_TRUE(QFile::copy(source, zip_folder + "/kopija.mrk"));
    ASSERT_TRUE(zip_files(zip_folder + "/kopija.mrk", c.alone_file));
    ASSERT_TRUE(run_cycle({u'V', 1, 0}, c)) << log_text().toStdString();
    EXPECT_EQ(test::row_count(folder + "merko.fdb"), 20000);
}

// A reindex killed between its renames leaves the original as merko_rdx.fdb and an empty
// merko.fdb (and perhaps a part of the new one): the next run puts the original back and
// goes on; a cycle that is still running (its empty file locked) is left alone.
TEST_F(DatabaseCycleTest, TheNextRunPutsBackWhatAKilledReindexLeft) {
    const QString folder = install_ + "1/";
    for (const bool partial_copy : {false, true}) {
        SCOPED_TRACE(partial_copy ? "killed in the restore" : "killed in the backup");
        ASSERT_TRUE(QFile::rename(folder + "merko.fdb", folder + "merko_rdx.fdb"));
        QFile empty(folder + "merko.fdb");
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        empty.close();
        if (partial_copy) {
            QFile part(folder + "merko_rdx2.fdb");
            ASSERT_TRUE(part.open(QIODevice::WriteOnly));
            part.write(QByteArray(8192, 'x'));
            part.close();
        }
        ASSERT_TRUE(log_.open(install_ + "NapakeRdx.txt", true));
        ASSERT_TRUE(run_cycle({u'V', 1, 0})) << log_text().toStdString();
        EXPECT_TRUE(log_text().startsWith("Prekinjen reindeks: datoteka " + folder + "merko_rdx.fdb je vrnjena v datoteko " +
                                          folder + "merko.fdb."))
            << log_text().toStdString();
        EXPECT_EQ(test::row_count(folder + "merko.fdb"), 1200);
        EXPECT_FALSE(QFile::exists(folder + "merko_rdx.fdb"));
        EXPECT_FALSE(QFile::exists(folder + "merko_rdx2.fdb"));
    }

    // A cycle at work holds the lock of its empty file: the guard stops, nothing moves.
    ASSERT_TRUE(QFile::rename(folder + "merko.fdb", folder + "merko_rdx.fdb"));
    const int held = ::open(QFile::encodeName(folder + "merko.fdb").constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ASSERT_TRUE(log_.open(install_ + "NapakeRdx.txt", true));
    EXPECT_FALSE(run_cycle({u'V', 1, 0}));
    EXPECT_TRUE(log_text().contains(QString::fromUtf8("že obstaja!"))) << log_text().toStdString();
    EXPECT_TRUE(QFile::exists(folder + "merko_rdx.fdb"));
    EXPECT_EQ(QFileInfo(folder + "merko.fdb").size(), 0);
    ::close(held);
    // Released (the cycle died): the next run recovers.
    ASSERT_TRUE(run_cycle({u'V', 1, 0})) << log_text().toStdString();
    EXPECT_EQ(test::row_count(folder + "merko.fdb"), 1200);
}

// The first temporary is a killed reindex's journal: one that is a link, or another
// user's, is not acted on. The run stops at it and every name stays as it is.
TEST_F(DatabaseCycleTest, AFirstTemporaryThatIsALinkOrAnotherUsersIsNotActedOn) {
    const QString folder = install_ + "1/";
    const QString kept = dir_.path() + "/merko.fdb";
    struct Case {
        const char* what;
        bool link;
        const char* told;
    };
    const Case cases[] = {{"a link to the database elsewhere", true, "simbolna povezava"},
                          {"another user's", false, "je od uporabnika nobody"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.link && ::geteuid() != 0) {
            std::cout << "[ skipped  ] " << c.what << " (giving a file to another user needs root)\n";
            continue;
        }
        // As a kill leaves it: the original under the first temporary, the name empty.
        ASSERT_TRUE(QFile::rename(folder + "merko.fdb", kept));
        if (c.link) {
            ASSERT_TRUE(QFile::link(kept, folder + "merko_rdx.fdb"));
        } else {
            ASSERT_TRUE(QFile::rename(kept, folder + "merko_rdx.fdb"));
            const int fd = ::open(QFile::encodeName(folder + "merko_rdx.fdb").constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
            ::close(fd);
        }
        QFile empty(folder + "merko.fdb");
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        empty.close();
        const QStringList before = company_files(1);
        ASSERT_TRUE(log_.open(install_ + "NapakeRdx.txt", true));
        EXPECT_FALSE(run_cycle({u'V', 1, 0}));
        EXPECT_TRUE(log_text().contains(QString::fromUtf8(c.told))) << log_text().toStdString();
        EXPECT_EQ(company_files(1), before);
        EXPECT_EQ(QFileInfo(folder + "merko.fdb").size(), 0);
        EXPECT_FALSE(QFileInfo(folder + "merko.fdb").isSymLink());
        EXPECT_EQ(QFileInfo(folder + "merko_rdx.fdb").isSymLink(), c.link);
        // Put back for the next case.
        ASSERT_TRUE(QFile::remove(folder + "merko.fdb"));
        if (c.link)
            ASSERT_TRUE(QFile::remove(folder + "merko_rdx.fdb") && QFile::rename(kept, folder + "merko.fdb"));
        else
            ASSERT_TRUE(QFile::rename(folder + "merko_rdx.fdb", folder + "merko.fdb"));
    }
    EXPECT_EQ(test::row_count(folder + "merko.fdb"), 1200);
}

// Under umask 022 the batch archive of the attachments, its backup and the reports asked for
// are no wider than the database: with its group when the database has one, else the owner's alone.
TEST_F(DatabaseCycleTest, ArchivesAndReportsAreNoWiderThanTheDatabase) {
    const QString folder = install_ + "1/";
    fill_named_database(1, "merko_priloge.fdb", 30);
    record_command_switches({"ARHREPORT", "RESREPORT"});
    BatchChoices c;
    c.version_code = 30;
    for (const mode_t database_mode : {mode_t(0660), mode_t(0600)}) {
        SCOPED_TRACE(database_mode);
        ASSERT_EQ(::chmod(QFile::encodeName(folder + "merko_priloge.fdb").constData(), database_mode), 0);
        const mode_t previous = ::umask(022);
        c.mode = BatchMode::ArchiveOldServer;
        const bool archived = run_cycle({u'P', 1, 0}, c);
        c.mode = BatchMode::RestoreNewServer;
        const bool restored = archived && run_cycle({u'P', 1, 0}, c);
        ::umask(previous);
        ASSERT_TRUE(restored) << log_text().toStdString();
        EXPECT_EQ(test::row_count(folder + "merko_priloge.fdb"), 30);
        const mode_t expected = database_mode == 0660 ? 0640 : 0600;
        for (const char* name : {"Arh-Priloge-Fb30.zip", "kopija_priloge.mrk", "kopija_priloge.rpt", "restavriraj.rpt"}) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(folder + name).constData(), &st), 0) << name;
            EXPECT_EQ(st.st_mode & 07777, expected) << name;
        }
    }
}

// The rebuilt database takes the old one's place no wider than it was, whatever the umask.
TEST_F(DatabaseCycleTest, TheRebuiltDatabaseIsNoWiderThanTheOneItReplaces) {
    const QString database = install_ + "1/merko.fdb";
    for (const mode_t database_mode : {mode_t(0600), mode_t(0640)}) {
        SCOPED_TRACE(database_mode);
        ASSERT_EQ(::chmod(QFile::encodeName(database).constData(), database_mode), 0);
        const mode_t previous = ::umask(0);
        const bool rebuilt = run_cycle({u'V', 1, 0});
        ::umask(previous);
        ASSERT_TRUE(rebuilt) << log_text().toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(database).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, database_mode);
    }
}

// The companies and the shared database hold the users' password hashes, a company's data
// database its users' and contacts' passwords: their backups and archives, which stay in the
// data and company folders, are the owner's alone whatever the database's mode.
TEST_F(DatabaseCycleTest, BackupsOfTheUserDatabasesAreTheOwnersAlone) {
    BatchChoices c;
    c.version_code = 30;
    c.mode = BatchMode::ArchiveOldServer;
    for (const CycleDatabase& db : {CycleDatabase{u'F', 0, 0}, CycleDatabase{u'S', 0, 0}, CycleDatabase{u'V', 1, 0}}) {
        const CycleNames n = cycle_names(db, install_);
        SCOPED_TRACE(n.database_name.toStdString());
        ASSERT_TRUE(QFileInfo::exists(n.database_folder + n.database_name));
        ASSERT_EQ(::chmod(QFile::encodeName(n.database_folder + n.database_name).constData(), 0660), 0);
        const mode_t previous = ::umask(022);
        const bool archived = run_cycle(db, c);
        ::umask(previous);
        ASSERT_TRUE(archived) << log_text().toStdString();
        const QString zip = cycle_zip_name(db, n.zip_word, ZipNaming::Plain, "Fb30");
        for (const QString& name : {n.backup_file, zip}) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(n.company_folder + name).constData(), &st), 0) << name.toStdString();
            EXPECT_EQ(st.st_mode & 07777, mode_t(0600)) << name.toStdString();
        }
    }
}

// A batch run and the safety archive work in the same folders: while another run holds the
// data folder, a batch run touches nothing and says why.
TEST_F(DatabaseCycleTest, ABatchRunWaitsForTheRunThatHoldsTheDataFolder) {
    RunLock other;
    ASSERT_TRUE(other.acquire(data_folder_lock_path(install_), 0)) << other.error().toStdString();
    BatchChoices c;
    c.mode = BatchMode::ReindexCompany;
    c.data = true;
    c.errors_on_screen = false;
    c.from = c.to = 1;
    memdata::MemDataset companies{"mtFirme"};
    define_company_table(companies);
    companies.append_record({1, QString("Demo")});
    const ino_t before = file_inode(install_ + "1/merko.fdb");
    const BatchRunResult busy = run_batch(c, install_, companies, nullptr);
    EXPECT_TRUE(busy.busy);
    EXPECT_FALSE(busy.opened);
    EXPECT_EQ(file_inode(install_ + "1/merko.fdb"), before);
    ASSERT_FALSE(ui_->messages().empty());
    // Read without the box's line breaks.
    const QString told = QString(ui_->last_message().text).replace("\r\n", " ").replace('\n', ' ');
    EXPECT_TRUE(told.contains(QString::fromUtf8("že poteka"))) << told.toStdString();
    other.release();
    const BatchRunResult done = run_batch(c, install_, companies, nullptr);
    EXPECT_TRUE(done.opened);
    EXPECT_FALSE(done.errors) << read_text(done.log_path).toStdString();
    EXPECT_NE(file_inode(install_ + "1/merko.fdb"), before);
}

const char* const kReindexChild = "ZETER_REINDEX_CHILD";

// The child of the kill test: one reindex of company 1's data database in the folder given.
TEST(DatabaseCycleKill, ChildReindexes) {
    const char* folder = std::getenv(kReindexChild);
    if (!folder) GTEST_SKIP() << "runs only as the child of AReindexKilledAtEachRenamePointIsRecovered";
    test::TempSettings settings;
    test::RecordingUiGuard ui;
    reset_company_state();
    const QString install = QString::fromLocal8Bit(folder);
    ASSERT_TRUE(make_demo_data_folder(install).ok);
    BatchLog log;
    ASSERT_TRUE(log.open(install + "NapakeRdx.txt", true));
    BatchChoices choices;
    choices.errors_on_screen = false;
    BatchCycleRun run(choices, install, log);
    EXPECT_TRUE(run.cycle({u'V', 1, 0}));
}

bool has_entry(const QString& folder, const std::function<bool(const QFileInfo&)>& wanted) {
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (wanted(f)) return true;
    return false;
}

// A real reindex process killed at each of its steps, the step found from its files: the
// name holds the whole database at every kill, and the next run, or the program's start,
// removes what it left.
TEST_F(DatabaseCycleTest, AReindexKilledAtEachRenamePointIsRecovered) {
    const QString folder = install_ + "1/";
    {
        // Large enough that each step lasts a while.
        db::Connection c("TEST_VELIKA");
        CompanyDatabaseRequest r;
        r.company = 1;
        open_company_database(c, r);
        c.open();
        for (const char* sql : {"CREATE TABLE V (ID INTEGER NOT NULL PRIMARY KEY, B VARCHAR(36))",
                                "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 300000) DO BEGIN "
                                "INSERT INTO V VALUES (:I, UUID_TO_CHAR(GEN_UUID())); I = I + 1; END END"}) {
            db::Query q;
            q.set_connection(&c);
            q.set_sql(sql);
            q.exec_sql();
        }
        c.close();
    }
    QString why;
    const auto before = database_row_counts(1, "merko.fdb", {}, &why);
    ASSERT_TRUE(before.has_value()) << why.toStdString();
    const auto exists = [&](const QString& name) { return QFileInfo::exists(folder + name); };
    struct Point {
        const char* name;
        std::function<bool()> reached;
    };
    ino_t original = 0;
    const auto rebuilt = [&] { return exists("merko_rdx.fdb") && test::file_inode(folder + "merko.fdb") != original; };
    const std::vector<Point> points = {
        {"the old database kept by a second name", [&] { return exists("merko_rdx.fdb"); }},
        {"the backup being written", [&] {
             return exists("merko_rdx.fdb") && has_entry(folder, [](const QFileInfo& f) {
                        return f.fileName().startsWith(".kopija.mrk.") && f.size() > 0;
                    });
         }},
        {"the new database being restored", [&] {
             return has_entry(folder, [](const QFileInfo& f) {
                 return f.fileName().startsWith(".merko_rdx2.fdb.restore-") && f.size() > 0;
             });
         }},
        {"the new database under its name", rebuilt},
    };
    int index = 0;
    for (const Point& point : points) {
        SCOPED_TRACE(point.name);
        const bool at_start = index++ % 2 == 1;
        original = test::file_inode(folder + "merko.fdb");
        test::ChildLaunch child;
        child.program = QFile::symLinkTarget("/proc/self/exe").toStdString();
        child.args = {"--gtest_filter=DatabaseCycleKill.ChildReindexes"};
        child.env_set = {{kReindexChild, install_.toStdString()}};
        child.output_file = (dir_.path() + "/otrok.txt").toStdString();
        const pid_t pid = test::spawn_child(child);
        const bool reached = test::wait_until([&] { return point.reached() || test::process_ended(pid); },
                                              std::chrono::seconds(180)) &&
                             point.reached();
        ::kill(pid, SIGKILL);
        ASSERT_TRUE(test::wait_child(pid, std::chrono::seconds(60)).has_value());
        ASSERT_TRUE(reached) << test::read_file_tail(child.output_file, 8000);
        // Before anything puts it right, the name holds a whole database.
        const auto killed = database_row_counts(1, "merko.fdb", {}, &why);
        ASSERT_TRUE(killed.has_value()) << why.toStdString();
        EXPECT_EQ(*killed, *before);

        if (at_start) {
            // The program's start: before any database opens.
            EXPECT_GT(recover_interrupted_reindexes(install_), 0);
            EXPECT_TRUE(read_text(install_ + "NapakeRdx.txt").contains("Prekinjen reindeks"))
                << read_text(install_ + "NapakeRdx.txt").toStdString();
        } else {
            ASSERT_TRUE(log_.open(install_ + "NapakeRdx.txt", true));
            BatchChoices c;
            c.errors_on_screen = false;
            BatchCycleRun run(c, install_, log_);
            run.holds_data_folder = true;
            EXPECT_TRUE(run.cycle({u'V', 1, 0})) << log_text().toStdString();
            EXPECT_TRUE(log_text().contains("Prekinjen reindeks")) << log_text().toStdString();
        }
        const auto after = database_row_counts(1, "merko.fdb", {}, &why);
        ASSERT_TRUE(after.has_value()) << why.toStdString();
        EXPECT_EQ(*after, *before);
        EXPECT_EQ(hidden_or_temporary_names(folder), QStringList()) << company_files(1).join(' ').toStdString();
    }
}

const char* const kReindexAllChild = "ZETER_REINDEX_ALL_CHILD";

// The child of the next test: a batch reindex of every company (mode 3) over company 1 with
// the shared and the companies database, in the folder given.
TEST(DatabaseCycleKill, ChildReindexesAll) {
    const char* folder = std::getenv(kReindexAllChild);
    if (!folder) GTEST_SKIP() << "runs only as the child of AReindexOfAllKilledAtEachDatabaseLeavesEveryNameWhole";
    test::TempSettings settings;
    test::RecordingUiGuard ui;
    reset_company_state();
    const QString install = QString::fromLocal8Bit(folder);
    ASSERT_TRUE(make_demo_data_folder(install).ok);
    BatchChoices c;
    c.mode = BatchMode::ReindexAll;
    c.data = c.attachments = c.companies_db = c.shared_db = true;
    c.errors_on_screen = false;
    c.from = c.to = 1;
    memdata::MemDataset companies{"mtFirme"};
    define_company_table(companies);
    companies.append_record({1, QString("Demo")});
    const BatchRunResult done = run_batch(c, install, companies, nullptr);
    EXPECT_FALSE(done.errors) << read_text(done.log_path).toStdString();
}

// Table V of `rows` rows in a database of the data folder (company 0) or of a company.
void add_large_table(int company, const QString& file_name, int rows) {
    db::Connection c("TEST_VELIKA");
    define_file_connection(c, company, file_name);
    c.open();
    for (const QString& sql : {QString("CREATE TABLE V (ID INTEGER NOT NULL PRIMARY KEY, B VARCHAR(36))"),
                               QString("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                                       "INSERT INTO V VALUES (:I, UUID_TO_CHAR(GEN_UUID())); I = I + 1; END END")
                                   .arg(rows)}) {
        db::Query q;
        q.set_connection(&c);
        q.set_sql(sql);
        q.exec_sql();
    }
    c.close();
}

// A batch reindex of all companies killed while each of its databases is rebuilt, the moment
// found from the files that appear: at every kill each database's name holds it whole, with
// all its rows, and the program's start removes what the kill left.
TEST_F(DatabaseCycleTest, AReindexOfAllKilledAtEachDatabaseLeavesEveryNameWhole) {
    struct Named {
        int company;
        CycleNames names;
    };
    std::vector<Named> databases;
    for (const CycleDatabase& db : {CycleDatabase{u'S', 0, 0}, CycleDatabase{u'F', 0, 0}, CycleDatabase{u'V', 1, 0}})
        databases.push_back({db.company, cycle_names(db, install_)});
    // Large enough that each step lasts a while.
    add_large_table(0, databases[0].names.database_name, 150000);
    add_large_table(0, databases[1].names.database_name, 150000);
    add_large_table(1, databases[2].names.database_name, 150000);
    QString why;
    std::vector<QMap<QString, qint64>> before;
    for (const Named& d : databases) {
        const auto rows = database_row_counts(d.company, d.names.database_name, {}, &why);
        ASSERT_TRUE(rows.has_value()) << why.toStdString();
        before.push_back(*rows);
    }
    const auto in_folder = [](const CycleNames& n, const QString& prefix) {
        return has_entry(n.database_folder, [&](const QFileInfo& f) { return f.fileName().startsWith(prefix) && f.size() > 0; });
    };
    const auto kept = [](const CycleNames& n) { return QFileInfo::exists(n.database_folder + n.first_temporary); };
    ino_t original = 0;
    struct Point {
        const char* name;
        std::function<bool()> reached;
    };
    const CycleNames& shared = databases[0].names;
    const CycleNames& register_db = databases[1].names;
    const CycleNames& data = databases[2].names;
    const std::vector<Point> points = {
        {"the shared database being restored",
         [&] { return kept(shared) && in_folder(shared, u'.' + shared.second_temporary + ".restore-"); }},
        {"the companies database being backed up",
         [&] { return kept(register_db) && in_folder(register_db, u'.' + register_db.backup_file + '.'); }},
        {"the data database being restored",
         [&] { return kept(data) && in_folder(data, u'.' + data.second_temporary + ".restore-"); }},
        {"the new data database under its name",
         [&] { return kept(data) && test::file_inode(data.database_folder + data.database_name) != original; }},
    };
    for (const Point& point : points) {
        SCOPED_TRACE(point.name);
        original = test::file_inode(data.database_folder + data.database_name);
        test::ChildLaunch child;
        child.program = QFile::symLinkTarget("/proc/self/exe").toStdString();
        child.args = {"--gtest_filter=DatabaseCycleKill.ChildReindexesAll"};
        child.env_set = {{kReindexAllChild, install_.toStdString()}};
        child.output_file = (dir_.path() + "/otrok_vse.txt").toStdString();
        const pid_t pid = test::spawn_child(child);
        const bool reached = test::wait_until([&] { return point.reached() || test::process_ended(pid); },
                                              std::chrono::seconds(240)) &&
                             point.reached();
        ::kill(pid, SIGKILL);
        ASSERT_TRUE(test::wait_child(pid, std::chrono::seconds(60)).has_value());
        ASSERT_TRUE(reached) << test::read_file_tail(child.output_file, 8000);
        for (std::size_t i = 0; i < databases.size(); ++i) {
            SCOPED_TRACE(databases[i].names.database_name.toStdString());
            const auto rows = database_row_counts(databases[i].company, databases[i].names.database_name, {}, &why);
            ASSERT_TRUE(rows.has_value()) << why.toStdString();
            EXPECT_EQ(*rows, before[i]);
        }
        // The program's start.
        EXPECT_GT(recover_interrupted_reindexes(install_), 0);
        for (const Named& d : databases) {
            EXPECT_FALSE(kept(d.names)) << d.names.first_temporary.toStdString();
            EXPECT_FALSE(QFileInfo::exists(d.names.database_folder + d.names.second_temporary));
        }
        EXPECT_EQ(hidden_or_temporary_names(install_ + "1/"), QStringList()) << company_files(1).join(' ').toStdString();
    }
}

}  // namespace
}  // namespace zeter
