/*
 * Checks how the definitions of the backup copies are kept in kopija.xml: what is written, what is
 * read back, and which folder the file belongs in. The reading and writing tests share a fixture
 * with a temporary folder and a recorder of the messages shown; they go from a list in memory to
 * the file's bytes and back, or from prepared bytes to a list. Files that cannot be read or
 * written must leave the caller's list, or what lies on the disk, as it was. The place tests work
 * without the fixture and set up their own folders, one of them through the program's global
 * state, which it resets before and after.
 */
#include "backup/copies/copy_definitions.h"
#include "admin/program_globals.h"
#include "core/state/company_state.h"
#include "testsupport/recording_ui.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

class CopyDefinitionsTest : public ::testing::Test {
protected:
    // EXPECT stands here because ASSERT works only in functions returning void. The QFile closes
    // on return, so the bytes are on disk before the caller uses the path.
    QString put(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    // A file that cannot be opened gives the same empty array as an empty file, so comparisons
    // need a non-empty expectation to prove that it exists.
    static QByteArray bytes_of(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    test::RecordingUiGuard ui_;
    QTemporaryDir dir_;
};

// The arguments follow the order of the elements in the file, the braces the order of the record's
// fields: out comes before sub there, and temp comes second. Most are plain strings, so two of
// them swapped would still compile.
rec_postavka item(int n, const QString& name, const QString& zip, int temp, const QString& folder, const QString& sub,
                  const QString& in, const QString& out) {
    return {n, temp, name, zip, folder, in, out, sub};
}

// Slot 0 is an empty record and the items start at 1. The first two share number 1: one copy with
// two folders. The texts carry "&", "<", ">" and a non-ASCII letter, and the second item has empty
// masks, so escaping, encoding and empty fields are all exercised.
rec_kopije three_items() {
    return {{},
            item(1, "Plače", "/arhiv/R&D/place.zip", 1, "/data/R&D", "DA", "*.dbf;*.txt;", "$*.*;"),
            item(1, "Plače", "/arhiv/R&D/place.zip", 1, "/data/<skupno>", "NE", "", ""),
            item(2, "Vse", "/arhiv/vse.zip", 0, "/data", "NE", "*.*;", "*.zip;*.arj;")};
}

TEST_F(CopyDefinitionsTest, AThreeItemFileReadsAndWritesByteIdentical) {
    const QString path = dir_.filePath("kopija.xml");
    ASSERT_TRUE(write_backup_copies(three_items(), path));
    const QByteArray written = bytes_of(path);
    // The literal is split before the "e" of "Plače" because a hex escape takes every hex digit
    // that follows, and "e" is one.
    const QByteArray expected =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n"
        "<KOPIJA>\n"
        "  <ZAPOREDNA>1</ZAPOREDNA>\n"
        "  <IME_KOPIJE>Pla\xC4\x8D" "e</IME_KOPIJE>\n"
        "  <ZIP_DATOTEKA>/arhiv/R&amp;D/place.zip</ZIP_DATOTEKA>\n"
        "  <V_ZACASEN_DIR>1</V_ZACASEN_DIR>\n"
        "  <DIREKTORIJ>/data/R&amp;D</DIREKTORIJ>\n"
        "  <PODDIREKTORIJ>DA</PODDIREKTORIJ>\n"
        "  <VKLJUCENE>*.dbf;*.txt;</VKLJUCENE>\n"
        "  <IZKLJUCENE>$*.*;</IZKLJUCENE>\n"
        "  <ZAPOREDNA>1</ZAPOREDNA>\n";
    // The first item is compared byte for byte, up to the number that opens the second; the later
    // items are sampled below.
    ASSERT_TRUE(written.startsWith(expected)) << written.constData();
    EXPECT_TRUE(written.contains("<DIREKTORIJ>/data/&lt;skupno&gt;</DIREKTORIJ>")) << written.constData();
    EXPECT_TRUE(written.endsWith("  <IZKLJUCENE>*.zip;*.arj;</IZKLJUCENE>\n</KOPIJA>\n")) << written.constData();
    // Four records in memory give three numbers in the file: the empty slot 0 is not written.
    EXPECT_EQ(written.count("<ZAPOREDNA>"), 3);

    rec_kopije list;
    ASSERT_EQ(read_backup_copies(list, path), DefinitionsRead::Read);
    // The equality covers slot 0 too, so the reader has to put the empty record back in front.
    EXPECT_EQ(list, three_items());
    ASSERT_TRUE(write_backup_copies(list, path));
    EXPECT_EQ(bytes_of(path), written);
    EXPECT_TRUE(ui_->messages().empty());
}

// As another writer formats it: CR LF, tabs, self-closed empty elements, any root name.
TEST_F(CopyDefinitionsTest, AFileOfAnotherFormattingReadsTheSame) {
    // The second item has its empty masks in both forms, self-closed and as an open and close
    // pair; both must read as an empty string.
    const QString path = put("kopija.xml",
                             "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<ROOT>\r\n"
                             "\t<ZAPOREDNA>1</ZAPOREDNA>\r\n\t<IME_KOPIJE>Pla\xC4\x8D" "e</IME_KOPIJE>\r\n"
                             "\t<ZIP_DATOTEKA>/arhiv/R&amp;D/place.zip</ZIP_DATOTEKA>\r\n\t<V_ZACASEN_DIR>1</V_ZACASEN_DIR>\r\n"
                             "\t<DIREKTORIJ>/data/R&amp;D</DIREKTORIJ>\r\n\t<PODDIREKTORIJ>DA</PODDIREKTORIJ>\r\n"
                             "\t<VKLJUCENE>*.dbf;*.txt;</VKLJUCENE>\r\n\t<IZKLJUCENE>$*.*;</IZKLJUCENE>\r\n"
                             "\t<ZAPOREDNA>1</ZAPOREDNA>\r\n\t<IME_KOPIJE>Pla\xC4\x8D" "e</IME_KOPIJE>\r\n"
                             "\t<ZIP_DATOTEKA>/arhiv/R&amp;D/place.zip</ZIP_DATOTEKA>\r\n\t<V_ZACASEN_DIR>1</V_ZACASEN_DIR>\r\n"
                             "\t<DIREKTORIJ>/data/&lt;skupno&gt;</DIREKTORIJ>\r\n\t<PODDIREKTORIJ>NE</PODDIREKTORIJ>\r\n"
                             "\t<VKLJUCENE/>\r\n\t<IZKLJUCENE></IZKLJUCENE>\r\n"
                             "\t<ZAPOREDNA>2</ZAPOREDNA>\r\n\t<IME_KOPIJE>Vse</IME_KOPIJE>\r\n"
                             "\t<ZIP_DATOTEKA>/arhiv/vse.zip</ZIP_DATOTEKA>\r\n\t<V_ZACASEN_DIR>0</V_ZACASEN_DIR>\r\n"
                             "\t<DIREKTORIJ>/data</DIREKTORIJ>\r\n\t<PODDIREKTORIJ>NE</PODDIREKTORIJ>\r\n"
                             "\t<VKLJUCENE>*.*;</VKLJUCENE>\r\n\t<IZKLJUCENE>*.zip;*.arj;</IZKLJUCENE>\r\n</ROOT>\r\n");
    rec_kopije list;
    ASSERT_EQ(read_backup_copies(list, path), DefinitionsRead::Read);
    EXPECT_EQ(list, three_items());
}

// Each ZAPOREDNA starts an item: a group without IZKLJUCENE leaves that field empty and
// the later items keep their own values.
TEST_F(CopyDefinitionsTest, AMissingElementLeavesOnlyItsOwnFieldEmpty) {
    // Were the values gathered by element name and matched by position, the "*.exe;" of item 2
    // would slide up to item 1. Item 2 in turn has no VKLJUCENE, and its V_ZACASEN_DIR holds a
    // word.
    const QString path = put("kopija.xml",
                             "<?xml version=\"1.0\"?><KOPIJA>"
                             "<ZAPOREDNA>1</ZAPOREDNA><IME_KOPIJE>A</IME_KOPIJE><DIREKTORIJ>/a</DIREKTORIJ>"
                             "<VKLJUCENE>*.txt;</VKLJUCENE>"
                             "<ZAPOREDNA>2</ZAPOREDNA><IME_KOPIJE>B</IME_KOPIJE><V_ZACASEN_DIR>da</V_ZACASEN_DIR>"
                             "<DIREKTORIJ>/b</DIREKTORIJ><IZKLJUCENE>*.exe;</IZKLJUCENE>"
                             "<ZAPOREDNA>3</ZAPOREDNA><IME_KOPIJE>C</IME_KOPIJE><DIREKTORIJ>/c</DIREKTORIJ>"
                             "<IZKLJUCENE>*.zip;</IZKLJUCENE></KOPIJA>");
    rec_kopije list;
    ASSERT_EQ(read_backup_copies(list, path), DefinitionsRead::Read);
    // Three items and the empty slot 0.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], rec_postavka{});
    EXPECT_EQ(list[1].izkljucene, "");
    EXPECT_EQ(list[1].vkljucene, "*.txt;");
    EXPECT_EQ(list[2].izkljucene, "*.exe;");
    EXPECT_EQ(list[2].vkljucene, "");
    EXPECT_EQ(list[2].v_zacasen_dir, 0) << "text that is not a number";
    EXPECT_EQ(list[3].izkljucene, "*.zip;");
    EXPECT_EQ(list[3].direktorij, "/c");
}

TEST_F(CopyDefinitionsTest, FilesThatCannotBeReadLeaveTheListAndSayWhy) {
    // The second case opens with a valid item, so one bad number refuses the whole file, not just
    // its own item. It is reported as an error, while faults of the XML itself come as
    // information.
    const struct {
        const char* name;
        QByteArray bytes;
        MessageKind kind;
        const char* says;
    } cases[] = {
        {"malformed", "<KOPIJA><ZAPOREDNA>1</ZAPOREDNA><IME_KOPIJE>x</KOPIJA>", MessageKind::Information, "Napaka v datoteki"},
        {"not a number", "<KOPIJA><ZAPOREDNA>1</ZAPOREDNA><ZAPOREDNA>abc</ZAPOREDNA></KOPIJA>", MessageKind::Error,
         "ZAPOREDNA \"abc\" ni celo število"},
        {"doctype", "<!DOCTYPE KOPIJA [<!ENTITY x \"y\">]><KOPIJA><ZAPOREDNA>1</ZAPOREDNA></KOPIJA>",
         MessageKind::Information, "DOCTYPE"},
    };
    for (const auto& c : cases) {
        const QString path = put("kopija.xml", c.bytes);
        // The list starts filled: a reader that cleared it before parsing would be caught by the
        // comparison below.
        rec_kopije list = three_items();
        QString error;
        // The recorder lives through all the cases; without this the count of one message would
        // include those of earlier cases.
        ui_->clear_messages();
        EXPECT_EQ(read_backup_copies(list, path, &error), DefinitionsRead::Failed) << c.name;
        EXPECT_EQ(list, three_items()) << c.name;
        ASSERT_EQ(ui_->messages().size(), 1u) << c.name;
        EXPECT_EQ(ui_->last_message().kind, c.kind) << c.name;
        for (const QString& text : {ui_->last_message().text, error}) {
            EXPECT_TRUE(text.contains(path)) << c.name << ": " << text.toStdString();
            // The box breaks its long lines, and a long temporary folder moves the break.
            EXPECT_TRUE(test::unwrapped(text).contains(QString::fromUtf8(c.says)))
                << c.name << ": " << text.toStdString();
        }
    }

    rec_kopije list = three_items();
    ui_->clear_messages();
    // A missing file is an ordinary state with its own result: no message, and the list is kept.
    // The error argument may be left out.
    EXPECT_EQ(read_backup_copies(list, dir_.filePath("ni.xml")), DefinitionsRead::Missing);
    EXPECT_EQ(list, three_items());
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(CopyDefinitionsTest, AFileThatCannotBeWrittenStaysAsItWas) {
    // A plain file standing where a folder is needed makes the write fail even for root, whom
    // permission bits would not stop.
    const QString blocker = put("datoteka", "ni mapa");
    QString error;
    EXPECT_FALSE(write_backup_copies(three_items(), blocker + "/kopija.xml", &error));
    EXPECT_TRUE(error.contains(blocker + "/kopija.xml")) << error.toStdString();
    EXPECT_EQ(bytes_of(blocker), "ni mapa");
    // Hidden files are listed as well, so a temporary file left by the failed write would show up
    // here.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"datoteka"});
}

}  // namespace
}  // namespace zeter

namespace zeter {
namespace {

TEST(CopyDefinitionsPlace, BesideTheProgramElseInTheDataFolder) {
    QTemporaryDir program, data;
    // A writable program folder without the file: it is written there.
    EXPECT_EQ(backup_definitions_path(program.path(), data.path()), program.filePath("kopija.xml"));
    // A folder nobody may write (procfs refuses root too): the data folder's file.
    EXPECT_EQ(backup_definitions_path("/proc", data.path()), data.filePath("kopija.xml"));
    // A read-only program folder that holds one keeps it first.
    const QString sealed = program.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(sealed));
    QFile held(sealed + "/kopija.xml");
    ASSERT_TRUE(held.open(QIODevice::WriteOnly));
    held.close();
    // The write permission goes only after the file has been made, since creating it needs a
    // writable folder.
    ASSERT_TRUE(QFile::setPermissions(sealed, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    EXPECT_EQ(backup_definitions_path(sealed, data.path()), sealed + "/kopija.xml");
    // Given back so that the temporary folder can delete its contents when the test ends.
    ASSERT_TRUE(QFile::setPermissions(sealed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // No data folder known: beside the program, as before.
    EXPECT_EQ(backup_definitions_path("/proc", QString()), "/proc/kopija.xml");
}

// The program's own folder is the program globals' one where they name it (a test's own
// folder), not the executable's.
TEST(CopyDefinitionsPlace, TheProgramFolderOfTheProgramGlobals) {
    QTemporaryDir program, data;
    reset_company_state();
    // The data folder differs from the program folder, so a fall back to it would show in the
    // path.
    current_company().direktorij = data.path() + "/";
    program_globals().program_folder = program.path() + "/";
    // Compared as files, not as text, so the slash at the end of the folder's name makes no
    // difference.
    EXPECT_EQ(QFileInfo(backup_definitions_path()), QFileInfo(program.filePath("kopija.xml")));
    // The globals outlive the test; left set, they would point later tests at a folder already
    // deleted.
    program_globals() = {};
    reset_company_state();
}

}  // namespace
}  // namespace zeter
