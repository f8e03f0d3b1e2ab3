// One database of an older on-disk structure carried over ("ArhResFb4", the opening of an
// old companies database): the structure told from the header page, each refusal with its
// message and the old file untouched, and the restore by the installed server, which
// replaces a database only when every table's rows arrived.
#include "backup/old_server/old_database_archive.h"
#include "backup/old_server/old_structure_transfer.h"
#include "backup_fixture.h"
#include "old_server_fixture.h"
#include "testsupport/qt_print.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::row_count;
using test::sha256_of;

class OldDatabaseArchiveTest : public test::OldServerFixture {};

TEST_F(OldDatabaseArchiveTest, TheVersionComesFromTheHeaderPage) {
    const QString file = folder() + "baza.fdb";
    test::make_database(file, 3);
    EXPECT_EQ(database_file_version_code(file), 30);
    struct Case {
        int major, minor, code;
    };
    for (const Case& c : {Case{11, 2, 25}, Case{11, 1, 21}, Case{11, 0, 20}, Case{10, 1, 15}, Case{10, 0, 10},
                          Case{13, 0, 40}, Case{13, 1, 50}, Case{9, 0, 0}}) {
        // The minor number goes to offset 62 below major 12 and to offset 64 from 12 on. The 13.1
        // case comes after 10.0 and 13.0, so offset 62 then holds 0 and offset 64 holds 1; code 50
        // can come only from the newer offset.
        test::set_structure(file, c.major, c.minor);
        EXPECT_EQ(database_file_version_code(file), c.code) << c.major << "." << c.minor;
    }
    QFile text(folder() + "besedilo.fdb");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // Twelve bytes repeated 500 times make 6000, well past the 128 bytes that set_structure
    // handles, so the 0 comes from the content and not from a short file.
    text.write(QByteArray("To ni baza.\n").repeated(500));
    text.close();
    EXPECT_EQ(database_file_version_code(text.fileName()), 0);
    EXPECT_EQ(database_file_version_code(folder() + "ni.fdb"), 0);
}

TEST_F(OldDatabaseArchiveTest, EveryRefusalSaysWhyAndTouchesNothing) {
    make_old_database(folder() + "stara.fdb", 50);
    test::make_database(folder() + "nova3.fdb", 5);
    // Structure 13.1 has code 50, which the refusal shows as FB-5.0. nova3.fdb keeps the header
    // its server wrote, code 30, and is shown as FB-3.0.
    make_old_database(folder() + "nova5.fdb", 5, 13, 1);
    QFile text(folder() + "besedilo.fdb");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray("To ni baza.\n").repeated(500));
    text.close();
    // Taken after the header was rewritten, so the digest at the end compares against the file as
    // the refused calls received it.
    const QByteArray old_digest = sha256_of(folder() + "stara.fdb");

    struct Case {
        const char* old_path;
        const char* new_path;
        QString message;
    };
    // Paths are given relative to the data folder, and the messages show them completed with it.
    // The STARA.FDB row differs from the old name only in case and still counts as the same file.
    // The missing, too new and unreadable databases each have a usable new name, so the old file
    // alone causes those refusals.
    const Case cases[] = {
        {"", "x.fdb", "Stara baza ni nastavljena!"},
        {"stara.fdb", "", "Nova baza ni nastavljena!"},
        {"stara.fdb", "STARA.FDB", "Imeni datotek za staro bazo (" + folder() + "stara.fdb )\r\nin za novo bazo (" +
                                       folder() + "STARA.FDB) sta enaki!"},
        {"manjka.fdb", "x.fdb", "Stara baza (" + folder() + "manjka.fdb) ne obstaja!"},
        {"nova3.fdb", "x.fdb", "Stara baza že v verziji FB-3.0 in arhiv z FB-Embedded-2.5 ni mogoč!"},
        {"nova5.fdb", "x.fdb", "Stara baza že v verziji FB-5.0 in arhiv z FB-Embedded-2.5 ni mogoč!"},
        {"besedilo.fdb", "x.fdb", "Nepoznana verzija stare baze!"},
    };
    for (const Case& c : cases) {
        // Without clearing, messages would pile up over the rows; the count of one and the index 0
        // below both rely on a fresh list.
        ui_->clear_messages();
        EXPECT_FALSE(archive_old_restore_new_database(c.old_path, c.new_path)) << c.old_path;
        ASSERT_EQ(ui_->messages().size(), 1u) << c.old_path;
        EXPECT_EQ(ui_->messages()[0].kind, MessageKind::Warning);
        EXPECT_EQ(ui_->messages()[0].text.trimmed(), c.message);
    }

    // An old structure with no old server configured: it needs that server, and says where
    // its tools are set up.
    ui_->clear_messages();
    EXPECT_FALSE(archive_old_restore_new_database("stara.fdb", "nova.fdb"));
    ASSERT_EQ(ui_->messages().size(), 1u);
    const QString text_shown = ui_->messages()[0].text;
    EXPECT_TRUE(text_shown.startsWith("Stara baza (" + folder() + "stara.fdb)\r\nBaza je v strukturi zapisa Firebird-2.5"))
        << text_shown.toStdString();
    EXPECT_TRUE(text_shown.contains("stari strežnik Firebird-2.5")) << text_shown.toStdString();
    EXPECT_TRUE(text_shown.contains("MapaOrodij_2_5")) << text_shown.toStdString();

    // One digest covers all the calls above. The absent stara.mrk shows that no backup was left
    // behind either, and neither target name was created.
    EXPECT_EQ(sha256_of(folder() + "stara.fdb"), old_digest);
    EXPECT_FALSE(QFile::exists(folder() + "stara.mrk"));
    EXPECT_FALSE(QFile::exists(folder() + "nova.fdb"));
    EXPECT_FALSE(QFile::exists(folder() + "x.fdb"));
}

TEST_F(OldDatabaseArchiveTest, TheOldDatabaseIsRestoredByTheInstalledServer) {
    install_old_gbak();
    make_old_database(folder() + "stara.fdb", 1300);
    const QByteArray old_digest = sha256_of(folder() + "stara.fdb");
    // Proves that the rewritten header really shuts this server out. The 1300 rows found later can
    // therefore have come only through the old gbak, which reads the untouched copy.
    ASSERT_EQ(row_count(folder() + "stara.fdb"), -1);  // this server cannot open it

    ASSERT_TRUE(archive_old_restore_new_database("stara.fdb", "nova.fdb")) << ui_->last_message().text.toStdString();
    EXPECT_EQ(row_count(folder() + "nova.fdb"), 1300);
    EXPECT_EQ(database_file_version_code(folder() + "nova.fdb"), 30);
    EXPECT_EQ(sha256_of(folder() + "stara.fdb"), old_digest);
    // The backup takes the old database's base name with the extension .mrk and stays in the
    // folder after a successful restore.
    EXPECT_TRUE(QFile::exists(folder() + "stara.mrk"));
    ASSERT_EQ(ui_->messages().size(), 1u);
    const test::RecordedMessage& box = ui_->messages()[0];
    EXPECT_EQ(box.kind, MessageKind::Information);
    EXPECT_EQ(box.caption, "Arhiv (Embedded-FB-2.5) / Restore (FB-3.0)");
    EXPECT_EQ(box.text, "Arhiviranje stare baze " + folder() + "stara.fdb je bilo uspešno.\r\n\r\nRestore v novo bazo " +
                            folder() + "nova.fdb je bilo uspešno!");

    // The shared database is rebuilt in its own place when no new path is given.
    make_old_database(folder() + "skupna.fdb", 40);
    ui_->clear_messages();
    // Here old and new are one file: the structure code must change from 25 to 30 under the same
    // name with all 40 rows kept.
    ASSERT_TRUE(archive_old_restore_new_database(folder() + "skupna.fdb", ""));
    EXPECT_EQ(row_count(folder() + "skupna.fdb"), 40);
    EXPECT_EQ(database_file_version_code(folder() + "skupna.fdb"), 30);
    // Nothing of the restore is left beside it.
    for (const QString& name : test::folder_entries(folder()))
        EXPECT_FALSE(name.contains(".novo-") || name.contains(".restore-")) << name.toStdString();
}

TEST_F(OldDatabaseArchiveTest, AFailureLeavesTheOldDatabaseAsItWas) {
    // after_backup is shell text run once the real backup has succeeded. With "exit 3" the backup
    // file is complete, so only the exit status tells of the failure.
    struct Fault {
        const char* name;
        QString after_backup;
        const char* told;
    };
    // A backup that fails, and one whose rows do not all arrive in the restore (the old
    // gbak says it wrote more rows of T than the backup holds).
    const Fault faults[] = {
        {"backup", "exit 3", "Arhiviranje stare baze %1 ni bilo uspešno!"},
        {"rows", "echo 'gbak:writing data for table T'; echo 'gbak:   999 records written'",
         "Restore v novo bazo %1 ni bilo uspešno!"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        // Each pass writes the script anew and rebuilds both the database and its untouched copy,
        // so no pass depends on what the one before left.
        install_old_gbak(f.after_backup);
        make_old_database(folder() + "skupna.fdb", 60);
        const QByteArray before = sha256_of(folder() + "skupna.fdb");
        ui_->clear_messages();
        EXPECT_FALSE(archive_old_restore_new_database("skupna.fdb", ""));
        EXPECT_EQ(sha256_of(folder() + "skupna.fdb"), before);
        ASSERT_EQ(ui_->messages().size(), 1u);
        // The shown text may be broken into lines, so it is unwrapped before the search; a long
        // folder path could otherwise split the expected sentence.
        EXPECT_TRUE(test::unwrapped(ui_->messages()[0].text).contains(QString::fromUtf8(f.told).arg(folder() + "skupna.fdb")))
            << ui_->messages()[0].text.toStdString();
        // A failure names no version after "Restore", so the caption ends in a space; the success
        // caption has "(FB-3.0)" there.
        EXPECT_EQ(ui_->messages()[0].caption, "Arhiv (Embedded-FB-2.5) / Restore ");
        for (const QString& name : test::folder_entries(folder()))
            EXPECT_FALSE(name.contains(".novo-") || name.contains(".restore-")) << name.toStdString();
    }
    // Reads the message of the last pass, since the list is cleared only at the start of a pass.
    // The "rows" fault must therefore stay last in the table. The real backup wrote 60 rows and
    // the added lines claim 999, which is the figure the restore is held to.
    EXPECT_TRUE(ui_->messages()[0].text.contains("Tabela T: 60 zapisov namesto 999.")) << ui_->messages()[0].text.toStdString();
}

// A table line opens an entry and the count line after it fills it in. The name runs to the end of
// the line, so "Mixed Case" stays whole, and the differing indents do not matter.
TEST(BackupRowCounts, FromTheLinesOfAVerboseBackup) {
    const QStringList lines{"gbak:readied database /x.fdb for backup", "gbak:    writing data for table ZAVIZ",
                            "gbak:   1200 records written",          "gbak:    writing data for table Mixed Case",
                            "gbak:0 records written",                "gbak:    writing data for table PRAZNA",
                            "gbak:writing index RDB$PRIMARY1"};
    const QMap<QString, qint64> rows = backup_row_counts(lines);
    EXPECT_EQ(rows.value("ZAVIZ"), 1200);
    EXPECT_EQ(rows.value("Mixed Case"), 0);
    // Asks for the key itself, because value() would return 0 for a table that is missing as well.
    // The size of 3 shows that the database and index lines add no entries.
    EXPECT_TRUE(rows.contains("PRAZNA"));
    EXPECT_EQ(rows.size(), 3);
}

}  // namespace
}  // namespace zeter
