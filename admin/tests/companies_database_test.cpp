// The companies database of another on-disk structure, locked or no database at all,
// and the short local MAP: on real database files made by
// the embedded engine, their header pages rewritten where an older or newer server's
// file is needed.
#include "admin/batch_operations.h"
#include "admin/companies_database.h"
#include "admin/database_structure.h"
#include "admin/main_form.h"
#include "admin/map_setting.h"
#include "admin/program_globals.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/local_disk.h"
#include "core/state/company_state.h"
#include "schema/companies/demo_data_folder.h"
#include "testsupport/file_bytes.h"
#include "testsupport/firebird_server.h"
#include "testsupport/loopback_port.h"
#include "testsupport/program_start/company_folder_start.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace zeter {
namespace {

// A file that can't be opened reads as an empty array, just like an empty file. A check that
// compares two reads therefore proves something only when the file is known to exist and have
// content.
QByteArray read_bytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using test::write_bytes;

// Stores the low byte first, so 0x800B becomes the bytes 0B 80. Both offset and offset + 1 must
// lie inside the page.
void put_word(QByteArray& page, int offset, quint16 value) {
    page[offset] = char(value & 0xFF);
    page[offset + 1] = char(value >> 8);
}

// The header page of a database file made to say another on-disk structure: the minor
// number at 62 as Firebird 2.x keeps it, at 64 from Firebird 3.0 on.
void set_structure(const QString& file, int major, int minor) {
    QByteArray bytes = read_bytes(file);
    // The size check guarantees that the offsets written below exist. Being an ASSERT inside a
    // helper, it returns from this function only: the test is marked failed but runs on with the
    // file unchanged.
    ASSERT_GT(bytes.size(), 8192);
    // The top bit marks the structure as Firebird's own and the rest is the major number: 11 is
    // stored as 0x800B, 13 as 0x800D. Without that bit the file would not pass for a Firebird
    // database.
    put_word(bytes, 18, quint16(0x8000 | major));
    put_word(bytes, major >= 12 ? 64 : 62, quint16(minor));
    write_bytes(file, bytes);
}

// Gives each test its own temporary folder with freshly made demo databases and a settings file,
// so a test may overwrite, cut or delete them freely. The forms under test find that folder
// through process-wide state, which is why the state is cleared on both sides of every test.
class CompaniesDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_company_state();
        program_globals() = {};
        ASSERT_TRUE(make_demo_data_folder(folder()).ok);
        test::start_in_company_folder(folder());
        // Without a restore hook the program takes the path where restoring is not available. A
        // test that wants the restore assigns its own hook after this.
        batch_operations().restore_all_for_new_server = nullptr;
    }
    void TearDown() override {
        // A hook may capture a test's local variables by reference, so it must not outlive the
        // test.
        batch_operations().restore_all_for_new_server = nullptr;
        reset_company_state();
        program_globals() = {};
    }
    QString folder() const { return dir_.path() + "/"; }
    // Returns bare file names without the folder, so callers put folder() in front before reading.
    // An empty list means that nothing was moved aside.
    QStringList old_names(const char* base) const {
        return QDir(dir_.path()).entryList({QString::fromLatin1(base) + "-fb25-*.fdb"}, QDir::Files);
    }

    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QTemporaryDir dir_;
};

// Reads the untouched file first, which must say 12.0, then the same file with other numbers
// written into its header. No engine opens the file here, so only the header reading is tested.
TEST_F(CompaniesDatabaseTest, StructureFromTheHeaderPage) {
    const QString file = folder() + "firme.fdb";
    DatabaseStructure s = read_database_structure(file);
    EXPECT_TRUE(s.firebird);
    EXPECT_EQ(s.major, 12);
    EXPECT_EQ(s.minor, 0);
    EXPECT_EQ(database_structure_name(s), "Firebird-3.0");
    const QByteArray fb3 = read_bytes(file);

    struct Case {
        int major, minor;
        const char* name;
    };
    // The minor number matters as much as the major: 13.0 is Firebird-4.0 while 13.1 is
    // Firebird-5.0, and 11.1 is Firebird-2.1 while 11.2 is Firebird-2.5.
    for (const Case& c : {Case{11, 2, "Firebird-2.5"}, Case{11, 1, "Firebird-2.1"}, Case{13, 1, "Firebird-5.0"},
                          Case{13, 0, "Firebird-4.0"}}) {
        // Each case starts from the original bytes. Otherwise the minor number written at 62 for
        // an 11.x case would still be there in the 13.x cases, which write theirs at 64.
        write_bytes(file, fb3);
        set_structure(file, c.major, c.minor);
        s = read_database_structure(file);
        EXPECT_TRUE(s.firebird) << c.name;
        EXPECT_EQ(s.major, c.major) << c.name;
        EXPECT_EQ(s.minor, c.minor) << c.name;
        EXPECT_EQ(database_structure_name(s), c.name);
    }
    // No database: text, a file shorter than a header, a missing file.
    write_bytes(file, QByteArray("To ni baza.\r\n").repeated(1000));
    // The text is 13,000 bytes long, enough to hold a header, so it counts as readable but not as
    // Firebird. The 40 bytes below end before the minor number's place and count as unreadable.
    EXPECT_TRUE(read_database_structure(file).readable);
    EXPECT_FALSE(read_database_structure(file).firebird);
    write_bytes(file, fb3.left(40));
    EXPECT_FALSE(read_database_structure(file).readable);
    EXPECT_FALSE(read_database_structure(folder() + "ni.fdb").readable);
}

// Both databases get structure 11.2, older than the engine's 12.0. The form must rename them, make
// a new register, call the restore hook and then end instead of going on to the company list.
TEST_F(CompaniesDatabaseTest, OldStructureIsMovedAsideAndTheRegisterMadeAnew) {
    set_structure(folder() + "firme.fdb", 11, 2);
    set_structure(folder() + "skupna.fdb", 11, 2);
    const QByteArray old_firme = read_bytes(folder() + "firme.fdb");
    const QByteArray old_skupna = read_bytes(folder() + "skupna.fdb");
    QStringList restores;
    batch_operations().restore_all_for_new_server = [&](Tform_zeti_v2&, const QString& letters) {
        restores << letters;
        return true;
    };
    {
        // The inner block destroys the form before the files are examined, so nothing it held open
        // can affect the checks.
        Tform_zeti_v2 form;
        // The hook reports success, yet the run still ends with false and exit code 1.
        EXPECT_FALSE(form.run_showing());
        EXPECT_EQ(form.exit_code(), 1);
    }
    // Comparing the whole list also proves that the hook ran exactly once, with both letters in a
    // single call.
    EXPECT_EQ(restores, QStringList{"FS"});
    // Both old databases kept byte for byte under their new names; a new, empty register.
    ASSERT_EQ(old_names("firme").size(), 1);
    ASSERT_EQ(old_names("skupna").size(), 1);
    EXPECT_EQ(read_bytes(folder() + old_names("firme")[0]), old_firme);
    EXPECT_EQ(read_bytes(folder() + old_names("skupna")[0]), old_skupna);
    EXPECT_EQ(read_database_structure(folder() + "firme.fdb").major, 12);
    // Only the register is made anew; the shared database stays absent under its old name.
    EXPECT_FALSE(QFile::exists(folder() + "skupna.fdb"));
    ASSERT_EQ(ui_->messages().size(), 1u);
    const test::RecordedMessage& box = ui_->messages()[0];
    EXPECT_EQ(box.kind, MessageKind::Information);
    // For a name firme-fb25-X.fdb, mid(5) drops "firme" and chopped(4) drops ".fdb", leaving
    // -FB25-X in capitals. The text below uses it for both files, so they must be renamed with the
    // same suffix.
    const QString suffix = old_names("firme")[0].mid(5).chopped(4).toUpper();
    EXPECT_TRUE(box.text.startsWith("FIREBIRD-3.0 - POZOR!\r\n\r\nBaza ZAVIZ.FDB in SKUPNA.FDB je v strukturi zapisa "
                                    "Firebird-2.5 in je ni mogoče odpreti z novim Firebird-3.0.\r\n"
                                    "Baza je bila preimenovana v FIRME" + suffix + ".FDB in SKUPNA" + suffix + ".FDB."))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("Restavriranje vseh podjetij (Nov FB) za restavriranje Firme-Fb25 in Skupna-Fb25."));
}

// With the shared database removed, the message must speak of one database only. The register is
// still moved aside before the second message, a warning, says that the restore is not available.
TEST_F(CompaniesDatabaseTest, OldStructureWithoutTheRestoreSaysSoAndEnds) {
    QFile::remove(folder() + "skupna.fdb");
    set_structure(folder() + "firme.fdb", 11, 2);
    Tform_zeti_v2 form;
    EXPECT_FALSE(form.run_showing());
    EXPECT_EQ(old_names("firme").size(), 1);
    ASSERT_EQ(ui_->messages().size(), 2u);
    EXPECT_TRUE(ui_->messages()[0].text.contains("Baza ZAVIZ.FDB je v strukturi")) << ui_->messages()[0].text.toStdString();
    EXPECT_TRUE(ui_->messages()[0].text.contains("preimenovana v FIRME-FB25-"));
    EXPECT_EQ(ui_->messages()[1].kind, MessageKind::Warning);
    EXPECT_TRUE(ui_->messages()[1].text.contains("ni na voljo")) << ui_->messages()[1].text.toStdString();
}

// Structure 13.1 is newer than the engine can open. Unlike an older one, the file is neither
// renamed nor replaced, and the run ends after a single warning.
TEST_F(CompaniesDatabaseTest, NewerStructureIsLeftAloneWithAClearMessage) {
    set_structure(folder() + "firme.fdb", 13, 1);
    const QByteArray before = read_bytes(folder() + "firme.fdb");
    Tform_zeti_v2 form;
    EXPECT_FALSE(form.run_showing());
    EXPECT_EQ(form.exit_code(), 1);
    EXPECT_EQ(read_bytes(folder() + "firme.fdb"), before);
    EXPECT_TRUE(old_names("firme").isEmpty());
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->messages()[0].kind, MessageKind::Warning);
    EXPECT_TRUE(ui_->messages()[0].text.startsWith("Baza ZAVIZ.FDB je v strukturi zapisa Firebird-5.0 in je ni mogoče "
                                                   "odpreti"))
        << ui_->messages()[0].text.toStdString();
    // The engine's text names the file: where the box breaks it depends on the path.
    EXPECT_TRUE(test::unwrapped(ui_->messages()[0].text).contains("found 13.1"))
        << ui_->messages()[0].text.toStdString();
}

TEST_F(CompaniesDatabaseTest, AFileThatIsNoDatabaseIsKeptAndTheListComesFromTheSettingsFile) {
    const QByteArray garbage = QByteArray("Ni baza podjetij.\r\n").repeated(2000);
    write_bytes(folder() + "firme.fdb", garbage);
    QFile ini(folder() + "merko.ini");
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("[PODJETJA]\r\n4=Iz nastavitev\r\n");
    // Closing writes the buffered lines to disk before the form reads the settings.
    ini.close();
    Tform_zeti_v2 form;
    // Unlike a foreign structure, a file that is no database does not end the program: the run
    // succeeds with ok_tabela_firme false, and company 4 can be chosen from the section added
    // above.
    ASSERT_TRUE(form.run_showing());
    EXPECT_EQ(read_bytes(folder() + "firme.fdb"), garbage);
    EXPECT_TRUE(old_names("firme").isEmpty());
    EXPECT_FALSE(form.ok_tabela_firme);
    EXPECT_TRUE(form.go_to_company(4));
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->messages()[0].text.startsWith("Napaka v ZAVIZ.FDB - Baze ni mogoče odpreti.\r\nOpis napake: "))
        << ui_->messages()[0].text.toStdString();
    EXPECT_TRUE(ui_->messages()[0].text.contains("not a valid database")) << ui_->messages()[0].text.toStdString();
}

// A MAP naming this machine where no server answers: the box keeps its own text and the
// engine's, and says below it which file at which address, and that this machine's
// server does not run; the empty list says why under it.
TEST_F(CompaniesDatabaseTest, AServerThatDoesNotAnswerIsToldInTheBoxAndUnderTheList) {
    const int port = test::closed_loopback_port();
    ASSERT_GT(port, 0);
    QFile ini(folder() + "merko.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(ini.readAll());
    ini.close();
    text.replace(QRegularExpression("(?m)^MAP=.*$"), QString());
    text.replace("[PARAMS]", QString("[PARAMS]\r\nMAP=127.0.0.1/%1:").arg(port));
    if (!text.contains("MAP=")) text = QString("[PARAMS]\r\nMAP=127.0.0.1/%1:\r\n").arg(port) + text;
    write_bytes(folder() + "merko.ini", text.toUtf8());
    Tform_zeti_v2 form;
    // The streamed part is evaluated only when the assertion fails, so taking the messages there
    // does not empty the list checked below.
    ASSERT_TRUE(form.run_showing()) << ui_->take_message_texts().join("|").toStdString();
    EXPECT_FALSE(form.ok_tabela_firme);
    ASSERT_EQ(ui_->messages().size(), 1u);
    const QString box = ui_->messages()[0].text;
    EXPECT_TRUE(box.startsWith("Napaka v ZAVIZ.FDB - Baze ni mogoče odpreti.\r\nOpis napake: ")) << box.toStdString();
    EXPECT_TRUE(box.contains("Unable to complete network request")) << box.toStdString();
    const QString said = QString(
                             "Podatkovni strežnik na naslovu 127.0.0.1 (vrata %1) se ne odziva, zato baze firme.fdb "
                             "ni mogoče odpreti.")
                             .arg(port);
    // The box's long lines come wrapped.
    const QString joined = QString(box).replace(QRegularExpression("\\s*\\n\\s*"), " ");
    EXPECT_TRUE(joined.contains(said)) << box.toStdString();
    EXPECT_TRUE(joined.contains("je na tem računalniku nameščen, a ne teče")) << box.toStdString();
    // A widget counts as visible only once its window is shown, so the form must be shown before
    // the notice is checked.
    form.show();
    ASSERT_TRUE(form.register_notice());
    EXPECT_TRUE(form.register_notice()->isVisible());
    EXPECT_TRUE(form.register_notice()->text().startsWith("Seznam podjetij je prazen"))
        << form.register_notice()->text().toStdString();
    EXPECT_TRUE(form.register_notice()->text().contains(said)) << form.register_notice()->text().toStdString();
}

TEST(CompaniesDatabaseLocked, ADatabaseHeldByAServerIsToldAndNotTouched) {
    test::TempSettings settings;
    test::RecordingUiGuard ui;
    test::LoopbackFirebirdServer server;
    server.start();
    reset_company_state();
    program_globals() = {};
    // The folder lies under the server's data folder, and the path ends in a slash because file
    // names are appended to it directly.
    const QString data = QString::fromStdString(server.data_folder().string()) + "/zaklenjeno/";
    ASSERT_TRUE(make_demo_data_folder(data).ok);
    test::start_in_company_folder(data);
    const QByteArray before = read_bytes(data + "firme.fdb");
    {
        // Another station works on the register through the server.
        db::Connection other("DRUGA_POSTAJA");
        define_connection('I', TUporabnik::Sysdba,
                          QString::fromStdString(server.address((data + "firme.fdb").toStdString())), other, "SYSDBA",
                          QString::fromStdString(server.sysdba_password()));
        // The other station must be connected before the form runs and stay so until the checks on
        // it are done; this open connection is what keeps the form from opening the register.
        other.open();
        Tform_zeti_v2 form;
        ASSERT_TRUE(form.run_showing());
        EXPECT_FALSE(form.ok_tabela_firme);
        ASSERT_EQ(ui->messages().size(), 1u);
        EXPECT_TRUE(ui->messages()[0].text.startsWith("Napaka v ZAVIZ.FDB - Baze ni mogoče odpreti.\r\nOpis napake: "))
            << ui->messages()[0].text.toStdString();
        other.close();
    }
    EXPECT_EQ(QDir(data).entryList({"firme-fb25-*"}).size(), 0);
    EXPECT_EQ(read_database_structure(data + "firme.fdb").major, 12);
    // Only the size is compared, since the other station's own connection may change bytes in the
    // file.
    EXPECT_EQ(read_bytes(data + "firme.fdb").size(), before.size());
    reset_company_state();
    program_globals() = {};
}

// Works on path text: the merko folder is never created. A map is shortened only if it names this
// computer and its path is the data folder or one above it; all others come back unchanged,
// including an empty one.
TEST(ShortLocalMap, ServerAndDriveOfADataFolderOnThisComputer) {
    reset_company_state();
    QTemporaryDir dir;
    const QString data = dir.path() + "/merko/";
    struct Case {
        QString map;
        QString out;
    };
    const QString me = computer_name();
    const Case cases[] = {
        // This computer's server over a path holding the data folder: the server and the
        // path's drive (a path of this system has none).
        {me + ":" + dir.path() + "/merko", me + ":"},
        {me + ":" + dir.path(), me + ":"},
        // A path that does not hold the data folder, another computer's server, no server.
        {me + ":/drugje/merko", me + ":/drugje/merko"},
        {"drugi-streznik:" + dir.path() + "/merko", "drugi-streznik:" + dir.path() + "/merko"},
        {"", ""},
        {"x:", "x:"},
    };
    for (const Case& c : cases) EXPECT_EQ(shorten_local_map(c.map, data), c.out) << c.map.toStdString();
    // The shortened map is only returned: the current company's own map is still empty after all
    // the calls.
    EXPECT_EQ(current_company().map, QString());
}

}  // namespace
}  // namespace zeter
