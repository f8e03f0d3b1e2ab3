// Renaming an old installation's databases to ".fdb": every kind of database is renamed,
// DBEXT becomes "fdb" only when all went well, and a rename that cannot be done is logged
// without touching either file.
#include "backup/batch/rename_to_fdb.h"
#include "core/state/company_state.h"
#include "testsupport/file_text.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::read_text;

// Each test gets its own temporary installation: the ini file, two databases at the top and two
// company folders. Every database file holds its own original path as content, so a test can tell
// after a rename which file's bytes it is looking at.
class RenameToFdbTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The company state outlives a single test, so it is reset both here and in TearDown.
        reset_company_state();
        // The slash belongs to the folder, because every path in the tests is made by plain
        // concatenation, such as folder_ + "1/merko.fdb".
        folder_ = dir_.path() + "/";
        put("merko.ini", "[PARAMS]\r\nDriverName=FIREBIRD\r\nDBEXT=gdb\r\n");
        for (const char* f : {"firme.gdb", "skupna.gdb", "1/merko.gdb", "1/merko_priloge.gdb", "1/merko_dokumenti.gdb",
                              "1/2023_merko.gdb", "1/2023_merko_priloge.gdb", "1/kopija.mrk", "2/merko.gdb"})
            put(f, f);
    }
    void TearDown() override { reset_company_state(); }
    // Creates the parent folder when needed, so writing "1/merko.gdb" is what makes company folder
    // 1. An existing file is truncated, which lets a test replace merko.ini or plant a file at a
    // rename's target.
    void put(const QString& file, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(folder_ + file).path());
        QFile f(folder_ + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    RenameOutcome rename(bool unattended) {
        RenameOptions o;
        o.installation_folder = folder_;
        o.unattended = unattended;
        return rename_databases_to_fdb(o);
    }
    // Sorted by name and without folders, so a whole folder can be compared with an exact list and
    // an unexpected extra file fails the test too.
    QStringList files(const QString& sub) const {
        return QDir(folder_ + sub).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir dir_;
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QString folder_;
};

TEST_F(RenameToFdbTest, EveryKindIsRenamedAndTheExtensionWritten) {
    const RenameOutcome r = rename(true);
    EXPECT_TRUE(r.ok) << read_text(r.log_path).toStdString();
    // The log file is there even when nothing failed; it is just empty, as checked below.
    EXPECT_EQ(files(""), QStringList({"NapakeRnm.txt", "firme.fdb", "merko.ini", "skupna.fdb"}));
    // kopija.mrk keeps its name: only the .gdb files of a company folder are renamed.
    EXPECT_EQ(files("1"), QStringList({"2023_merko.fdb", "2023_merko_priloge.fdb", "kopija.mrk", "merko.fdb",
                                       "merko_dokumenti.fdb", "merko_priloge.fdb"}));
    EXPECT_EQ(files("2"), QStringList({"merko.fdb"}));
    // The old path as content shows that the file was moved, not made anew.
    EXPECT_EQ(read_text(folder_ + "1/merko_priloge.fdb"), "1/merko_priloge.gdb");
    EXPECT_TRUE(read_text(folder_ + "merko.ini").contains("DBEXT=fdb"));
    EXPECT_EQ(read_text(r.log_path), "");
    // Again: nothing left to rename is no failure.
    EXPECT_TRUE(rename(true).ok);
}

TEST_F(RenameToFdbTest, AnyFailedRenameKeepsTheExtensionAndBothFiles) {
    // Two different failures: company 2 already has a file under the target name, and company 3 is
    // a folder without a database.
    put("2/merko.fdb", "novejša");
    QDir().mkpath(folder_ + "3");
    const RenameOutcome r = rename(true);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(read_text(folder_ + "merko.ini").contains("DBEXT=gdb"));
    EXPECT_EQ(read_text(folder_ + "2/merko.gdb"), "2/merko.gdb");
    EXPECT_EQ(read_text(folder_ + "2/merko.fdb"), QString::fromUtf8("novejša"));
    // The whole log is compared, so the order of companies, the reason for each failure and the
    // blank lines are all fixed here.
    EXPECT_EQ(read_text(r.log_path),
              "\nNe morem preimenovati datoteke " + folder_ + "2/merko.gdb\nv datoteko " + folder_ +
                  "2/merko.fdb (datoteka " + folder_ + "2/merko.fdb že obstaja).\n\n" +
                  "\nNe morem preimenovati datoteke " + folder_ + "3/merko.gdb\nv datoteko " + folder_ +
                  "3/merko.fdb (datoteka ne obstaja).\n\n");
    // The other companies were renamed all the same.
    EXPECT_TRUE(QFile::exists(folder_ + "1/merko.fdb"));

    // The data folder of a server (DBPATH): refused before anything.
    put("merko.ini", "[PARAMS]\r\nDBPATH=/srv/baze\r\n");
    // Drops the earlier messages, so that the last one can only come from the refused run.
    ui_->clear_messages();
    const RenameOutcome refused = rename(false);
    EXPECT_FALSE(refused.ran);
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_EQ(ui_->last_message().text.trimmed(), QString::fromUtf8("Preimenovanje podatkovnih baz ni možno (Ini-Params-DbPath)!"));
}

TEST_F(RenameToFdbTest, TheMenusRunAsksFirstAndANoTouchesNothing) {
    const RenameOutcome no = rename(false);  // the default answer is No
    EXPECT_FALSE(no.ran);
    // One message means the question was all the user saw; its "(2)" counts the company folders 1
    // and 2.
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->last_message().caption, QString::fromUtf8("Preimenovanje v končnico FDB (Rename)"));
    EXPECT_TRUE(ui_->last_message().text.startsWith(
        QString::fromUtf8("Preimenujem podatkovne baze vseh podjetij (2) v končnico FDB?")))
        << ui_->last_message().text.toStdString();
    // NapakeRnm.txt is missing from the list: a declined run does not even create the log.
    EXPECT_EQ(files(""), QStringList({"firme.gdb", "merko.ini", "skupna.gdb"}));
    EXPECT_EQ(files("2"), QStringList({"merko.gdb"}));
    ui_->answer_next(true);
    EXPECT_TRUE(rename(false).ok);
    EXPECT_EQ(files("2"), QStringList({"merko.fdb"}));
}

TEST_F(RenameToFdbTest, AFailedCompaniesDatabaseStopsAnInteractiveRun) {
    // A file already under the target name makes the rename of firme.gdb fail.
    put("firme.fdb", "že tu");
    ui_->answer_next(true);
    const RenameOutcome r = rename(false);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(read_text(r.log_path).contains("Preimenovanja nisem naredil, ker ne morem preimenovati datoteke \"" +
                                               folder_ + "firme.gdb\""));
    // The interactive run ended before it reached the company folders.
    EXPECT_TRUE(QFile::exists(folder_ + "1/merko.gdb"));
    // Unattended the run goes on with the companies.
    EXPECT_FALSE(rename(true).ok);
    EXPECT_TRUE(QFile::exists(folder_ + "1/merko.fdb"));
    // Company 1 was renamed, yet the failure of firme.gdb alone is enough to keep the old
    // extension.
    EXPECT_TRUE(read_text(folder_ + "merko.ini").contains("DBEXT=gdb"));
}

}  // namespace
}  // namespace zeter
