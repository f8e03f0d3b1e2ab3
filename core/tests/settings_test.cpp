/*
 * Exercises the settings code against a temporary store: how a section name becomes a
 * registry-style key, how values of each kind are written and read back, deletion, binary data,
 * printer slots, change records, hooks and failing stores. Tests often write through one function
 * and read through another, which shows that both reach the same key. Most run on a fixture that
 * swaps process-wide state (table definitions, error box, Qt message handler, change logger) and
 * puts it back afterwards. The date conversion and shared-parameter tests work without the
 * fixture, and the latter restores what it changes by itself.
 */
#include "core/settings/settings.h"

#include "core/settings/date_time_double.h"
#include "core/settings/setting_change_log.h"
#include "core/settings/settings_error_box.h"
#include "core/settings/settings_hooks.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/registration/registration_points.h"
#include "core/settings/program_parameters.h"
#include "testsupport/parameter_store.h"
#include "testsupport/qt_print.h"
#include "testsupport/temp_settings.h"

#include "settings_recorders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace zeter {
namespace {

using test::g_boxes;
using test::g_warnings;
using test::record_box;
using test::record_message;

// Gives each test its own store and clean recorders. The state it installs is global to the
// process, so whatever SetUp replaces has to be undone in TearDown, or the next test would run
// with pointers into a destroyed fixture.
class SettingsTest : public ::testing::Test {
protected:
    // Recorders are emptied before they are installed, so tests can check absolute counts such as
    // g_boxes.size() == 4. Both installers return what was there before, which TearDown needs.
    void SetUp() override {
        reset_company_state();
        defs_.ime_programa = "ZAVIZ";
        // Passes the address of a member, not a copy: SectionsMapToTheirKeys later clears the
        // program name in defs_ and expects the settings code to notice.
        set_table_definitions(&defs_);
        g_boxes.clear();
        g_warnings.clear();
        previous_box_ = set_settings_error_box(&record_box);
        previous_handler_ = qInstallMessageHandler(&record_message);
        setting_change_logger = {};
    }
    // GoogleTest runs this even after a failed ASSERT in the test body, so the globals are put
    // back on that path too.
    void TearDown() override {
        qInstallMessageHandler(previous_handler_);
        set_settings_error_box(previous_box_);
        // defs_ dies with the fixture, so the global pointer must not outlive it.
        set_table_definitions(nullptr);
        // A test's logger may capture local variables by reference, as
        // WriteWithLogFlagCallsTheLoggerOnChangesOnly does; dropping it here keeps later writes
        // from calling into a finished test.
        setting_change_logger = {};
    }

    // Declared first and therefore destroyed last. Its file() and folder() let the failure tests
    // put obstacles where the store should be.
    test::TempSettings store_;
    // Supplies the program name, ZAVIZ, that forms part of the key of program sections.
    TDatoteke defs_;
    SettingsErrorBox previous_box_ = nullptr;
    QtMessageHandler previous_handler_ = nullptr;
};

// A section normally lies below the program name, and the independent flag leaves that name out:
// GRIDI becomes Merko\ZAVIZ\GRIDI or Merko\GRIDI. Printer sections ignore the flag and are
// upper-cased, user sections take the user name, and the "baza" subsection is replaced by the
// company number, here 12.
TEST_F(SettingsTest, SectionsMapToTheirKeys) {
    current_company().user = "ANA";
    current_company().izbrano_podjetje = 12;
    struct Case {
        const char* section;
        bool independent;
        const char* key;
    };
    const Case cases[] = {
        {"", false, "\\SOFTWARE\\Merko"},
        {"tiskalnik3", false, "\\SOFTWARE\\Merko\\TISKALNIK3"},
        {"Tiskalnik3", true, "\\SOFTWARE\\Merko\\TISKALNIK3"},
        {"GRIDI", false, "\\SOFTWARE\\Merko\\ZAVIZ\\GRIDI"},
        {"GRIDI", true, "\\SOFTWARE\\Merko\\GRIDI"},
        {"uporabniki", false, "\\SOFTWARE\\Merko\\Uporabniki\\ANA"},
        {"uporabniki\\baza", false, "\\SOFTWARE\\Merko\\Uporabniki\\ANA\\12"},
        {"Skeniranje\\Profil", true, "\\SOFTWARE\\Merko\\Skeniranje\\Profil"},
        {"\\RAZNO\\", true, "\\SOFTWARE\\Merko\\RAZNO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        const SettingsKey key = settings_key_path(c.section, c.independent);
        // QString compares with case, so this also pins the spelling, such as TISKALNIK3 from
        // "tiskalnik3".
        EXPECT_EQ(key.path, QString(c.key));
        // No root was passed, so the default has to resolve to the current user's tree.
        EXPECT_EQ(key.root, RegistryRoot::CurrentUser);
    }
    EXPECT_EQ(settings_key_path("GRIDI", false, RegistryRoot::LocalMachine).root, RegistryRoot::LocalMachine);

    // A program section without a program name has no key: read gives the default and a
    // write is refused rather than landing in a shared section.
    defs_.ime_programa.clear();
    EXPECT_FALSE(settings_key_path("GRIDI").valid());
    EXPECT_TRUE(settings_key_path("GRIDI", true).valid());
    EXPECT_FALSE(write_setting("GRIDI", "x", 1));
    EXPECT_EQ(read_setting("GRIDI", "x", 7).toInt(), 7);
}

// Writes 10 and 20 under the same section and value name; only the independent flag differs. If
// both led to one key, the second write would replace the 10.
TEST_F(SettingsTest, ProgramAndIndependentSectionsAreSeparateKeys) {
    ASSERT_TRUE(write_setting("GRIDI", "Sirina", 10));
    ASSERT_TRUE(write_setting("GRIDI", "Sirina", 20, RegistryRoot::Default, true));
    EXPECT_EQ(read_setting("GRIDI", "Sirina", 0).toInt(), 10);
    // Argument order differs between the two functions: read_setting has the empty-text flag
    // before the root, write_setting has the root straight after the value.
    EXPECT_EQ(read_setting("GRIDI", "Sirina", 0, false, RegistryRoot::Default, true).toInt(), 20);
    // Registry names do not depend on case.
    EXPECT_EQ(read_setting("gridi", "SIRINA", 0).toInt(), 10);
    EXPECT_TRUE(setting_exists("Gridi", "sirina"));
    // Roots are separate trees.
    EXPECT_EQ(read_setting("GRIDI", "Sirina", 0, false, RegistryRoot::LocalMachine).toInt(), 0);
}

// The kind of the default decides how a stored value is read, and small integer kinds come back as
// int: a uchar 200 read with a uchar default is still QMetaType::Int. A float is widened to
// double, so 1.1f returns as the double nearest to that float, not as 1.1.
TEST_F(SettingsTest, TypedValuesRoundTripByKind) {
    const QDateTime stamp(QDate(2023, 5, 6), QTime(13, 45, 12, 345));
    struct Case {
        const char* name;
        QVariant written;
        QVariant default_value;
        QMetaType::Type read_type;
        QVariant expected;
    };
    // The name column also serves as the value name, so it must stay unique for the rows not to
    // overwrite one another.
    const Case cases[] = {
        {"int", 42, 0, QMetaType::Int, 42},
        {"negative int", -7, 0, QMetaType::Int, -7},
        {"int extremes", std::numeric_limits<int>::min(), 0, QMetaType::Int, std::numeric_limits<int>::min()},
        {"byte", QVariant::fromValue<uchar>(200), QVariant::fromValue<uchar>(0), QMetaType::Int, 200},
        {"signed byte", QVariant::fromValue<signed char>(-100), 0, QMetaType::Int, -100},
        {"short", QVariant::fromValue<short>(-5), 0, QMetaType::Int, -5},
        {"ushort", QVariant::fromValue<ushort>(65535), 0, QMetaType::Int, 65535},
        {"int64 in range", QVariant::fromValue<qint64>(123456), QVariant::fromValue<qint64>(0), QMetaType::Int,
         123456},
        {"double", 3.141592653589793, 0.0, QMetaType::Double, 3.141592653589793},
        {"tiny double", 1e-300, 0.0, QMetaType::Double, 1e-300},
        {"huge double", std::numeric_limits<double>::max(), 0.0, QMetaType::Double,
         std::numeric_limits<double>::max()},
        {"float", 1.1f, 0.0, QMetaType::Double, static_cast<double>(1.1f)},
        {"date-time", stamp, QDateTime(), QMetaType::QDateTime, stamp},
        {"last millisecond", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)), QDateTime(),
         QMetaType::QDateTime, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999))},
        {"before 1899", QDateTime(QDate(1850, 3, 1), QTime(6, 30)), QDateTime(), QMetaType::QDateTime,
         QDateTime(QDate(1850, 3, 1), QTime(6, 30))},
        {"date", QDate(2024, 2, 29), QDate(), QMetaType::QDate, QDate(2024, 2, 29)},
        {"time", QTime(7, 8, 9, 10), QTime(), QMetaType::QTime, QTime(7, 8, 9, 10)},
        {"slovenian text", QString("Čačke Šž Ž đ ć"), QString(), QMetaType::QString, QString("Čačke Šž Ž đ ć")},
        {"syntax characters", QString("  a=b%41;[x]\n#\t\\ "), QString(), QMetaType::QString,
         QString("  a=b%41;[x]\n#\t\\ ")},
        {"empty text", QString(""), QString("x"), QMetaType::QString, QString("")},
        {"char", QChar(u'Ž'), QString(), QMetaType::QString, QString("Ž")},
        {"true", true, false, QMetaType::Bool, true},
        {"false", false, true, QMetaType::Bool, false},
        // Booleans and integers share the DWORD type, as in the registry.
        {"bool read as int", true, 0, QMetaType::Int, 1},
        {"int read as bool", 5, false, QMetaType::Bool, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_setting("TIPI", c.name, c.written));
        const QVariant read = read_setting("TIPI", c.name, c.default_value);
        // Checked apart from the value because QVariant compares numbers across types: an int 42
        // and a double 42.0 would pass the next line alike.
        EXPECT_EQ(read.typeId(), static_cast<int>(c.read_type));
        EXPECT_EQ(read, c.expected);
    }
    // Bit-exact doubles, the sign of zero and NaN included.
    for (const double d : {-0.0, std::nan(""), -std::numeric_limits<double>::infinity()}) {
        ASSERT_TRUE(write_setting("TIPI", "exact", d));
        const double back = read_setting("TIPI", "exact", 1.0).toDouble();
        // Compares bytes because == cannot do it: -0.0 equals 0.0, and NaN is unequal even to
        // itself.
        EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0) << d;
    }
    // A read that met an unexpected stored type would have warned and might still have returned a
    // default equal to the expected value; this rules that out.
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join('\n').toStdString();
}

TEST(DateTimeDouble, DayCountsOfTheSuite) {
    struct Case {
        double days;
        QDateTime at;
    };
    const Case cases[] = {
        {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {2.75, QDateTime(QDate(1900, 1, 1), QTime(18, 0))},
        {45052.5, QDateTime(QDate(2023, 5, 6), QTime(12, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {2958465.0, QDateTime(QDate(9999, 12, 31), QTime(0, 0))},
    };
    // Exact equality both ways is possible because these fractions are sums of powers of two.
    for (const auto& c : cases) {
        EXPECT_EQ(date_time_to_double(c.at), c.days) << c.days;
        EXPECT_EQ(date_time_from_double(c.days), c.at) << c.days;
    }
    // The value is about 1e-11 of a day short of midnight, under a microsecond. Rounding to
    // milliseconds must carry into the next date instead of giving 24:00 or 23:59:59.999 on 6 May.
    EXPECT_EQ(date_time_from_double(45052.99999999999), QDateTime(QDate(2023, 5, 7), QTime(0, 0)));
    // Numbers too large for a date, and NaN, give an invalid date-time that callers can test for.
    EXPECT_FALSE(date_time_from_double(1e300).isValid());
    EXPECT_FALSE(date_time_from_double(std::nan("")).isValid());
}

// The number is stored as an ordinary double and only fails when it is read as a date-time, so the
// write succeeds and the read falls back to the default with a single warning.
TEST_F(SettingsTest, StoredDayCountOutOfRangeGivesTheDefault) {
    ASSERT_TRUE(write_setting("", "d", 1e300));
    const QDateTime fallback(QDate(2000, 1, 1), QTime(0, 0));
    EXPECT_EQ(read_setting("", "d", fallback).toDateTime(), fallback);
    EXPECT_EQ(g_warnings.size(), 1);
}

// All names are written before any is read. Should two names collapse into one, the later index
// would show up under the earlier name: if "" and "@" were the same, "" would read 1 instead of 0.
// The pair "@" and "%40" catches an escape scheme that forgets to escape the percent sign itself.
TEST_F(SettingsTest, AwkwardNamesStayDistinct) {
    const QStringList names = {"", "@", "=", "%40", " spaced ", "Font Name", "Č", "[x]", ";x", "#x", "a\\b"};
    for (int i = 0; i < names.size(); ++i)
        ASSERT_TRUE(write_setting("", names[i], i));
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(read_setting("", names[i], -1).toInt(), i) << names[i].toStdString();
    // Key names with syntax characters too.
    ASSERT_TRUE(write_setting("Sekcija ]%[ ", "v", 1, RegistryRoot::Default, true));
    EXPECT_EQ(read_setting("Sekcija ]%[ ", "v", 0, false, RegistryRoot::Default, true).toInt(), 1);
}

// A missing value and an empty one are different: only the first gives the default, unless the
// fourth argument of read_setting asks for empty texts to be replaced as well.
TEST_F(SettingsTest, MissingValuesAndEmptyTexts) {
    EXPECT_EQ(read_setting("RAZNO", "nic", QString("privzeto")).toString(), "privzeto");
    // A null QString is stored as an empty text; it does not delete or skip the value.
    ASSERT_TRUE(write_setting("RAZNO", "prazno", QString()));
    EXPECT_EQ(read_setting("RAZNO", "prazno", QString("privzeto")).toString(), "");
    EXPECT_EQ(read_setting("RAZNO", "prazno", QString("privzeto"), true).toString(), "privzeto");
    // The flag touches texts only.
    ASSERT_TRUE(write_setting("RAZNO", "nula", 0));
    EXPECT_EQ(read_setting("RAZNO", "nula", 5, true).toInt(), 0);
}

// A read never converts between text, number and binary; it returns the default and leaves one
// warning per mismatch.
TEST_F(SettingsTest, StoredTypeOtherThanAskedGivesDefaultAndWarning) {
    ASSERT_TRUE(write_setting("RAZNO", "besedilo", QString("abc")));
    ASSERT_TRUE(write_setting("RAZNO", "stevilo", 5));
    // Three bytes cannot hold a double, so the read with a 2.5 default has to reject the value by
    // its length and not fill up the rest.
    ASSERT_TRUE(write_setting_binary("RAZNO", "kratko", QByteArray("\1\2\3", 3)));
    EXPECT_EQ(read_setting("RAZNO", "besedilo", 9).toInt(), 9);
    EXPECT_EQ(read_setting("RAZNO", "stevilo", QString("x")).toString(), "x");
    EXPECT_EQ(read_setting("RAZNO", "kratko", 2.5).toDouble(), 2.5);
    EXPECT_EQ(g_warnings.size(), 3);
    // The first warning belongs to the first read and names its value. value(0) yields an empty
    // string on an empty list, so a missing warning fails the check without stopping the program.
    EXPECT_TRUE(g_warnings.value(0).contains("besedilo")) << g_warnings.value(0).toStdString();
}

// Unsupported kinds are refused by the return value alone, and nothing is left in the store. The
// two families of functions differ in what they accept, which the second half shows on one key.
TEST_F(SettingsTest, KindsThatAreNotStored) {
    // Unsigned 32-bit, null, byte arrays and integers beyond 32 bits: nothing written.
    EXPECT_FALSE(write_setting("RAZNO", "uint", 5u));
    EXPECT_FALSE(write_setting("RAZNO", "null", QVariant()));
    EXPECT_FALSE(write_setting("RAZNO", "bytes", QByteArray("x")));
    // 2^40 does not fit in 32 bits. Compare the "int64 in range" case above, where the same type
    // is accepted because its value fits.
    EXPECT_FALSE(write_setting("RAZNO", "big", QVariant::fromValue<qint64>(1LL << 40)));
    EXPECT_FALSE(write_setting("RAZNO", "nodate", QDateTime()));
    for (const char* name : {"uint", "null", "bytes", "big", "nodate"})
        EXPECT_FALSE(setting_exists("RAZNO", name)) << name;
    // Error boxes are for a store that fails, not for a value of the wrong kind.
    EXPECT_TRUE(g_boxes.empty());
    // A default of such a kind comes back unread.
    ASSERT_TRUE(write_setting("RAZNO", "n", 3));
    // The stored 3 is ignored: an unsigned default cannot select a stored kind here, so 7u comes
    // straight back.
    EXPECT_EQ(read_setting("RAZNO", "n", 7u).toUInt(), 7u);

    // The registry-value writer takes unsigned 32-bit integers but no booleans.
    const QString key = "\\SOFTWARE\\Merko\\ZAVIZ\\FORME\\Tvf_test";
    EXPECT_TRUE(write_registry_value(key, "Left", 4000000000u));
    // The 32 bits are kept and read as signed: 4000000000 - 4294967296 = -294967296.
    EXPECT_EQ(read_registry_value(key, "Left", 0).toInt(), static_cast<qint32>(4000000000u));
    // An unsigned default does lead to a read here, unlike in read_setting, but the result is
    // still a signed int.
    EXPECT_EQ(read_registry_value(key, "Left", 0u).typeId(), static_cast<int>(QMetaType::Int));
    EXPECT_FALSE(write_registry_value(key, "Zastavica", true));
    EXPECT_EQ(read_registry_value(key, "Zastavica", QString("ni")).toString(), "ni");
    // Its reader returns float and boolean defaults unread.
    EXPECT_TRUE(write_registry_value(key, "Faktor", 1.25));
    EXPECT_EQ(read_registry_value(key, "Faktor", 0.0).toDouble(), 1.25);
    EXPECT_EQ(read_registry_value(key, "Faktor", 2.0f).toFloat(), 2.0f);
    // Written without the leading backslash and read with it below; both forms must lead to the
    // same key.
    EXPECT_TRUE(write_registry_value("SOFTWARE\\Merko\\ZAVIZ\\FORME\\Tvf_test", "Naziv", QString("Šifrant")));
    EXPECT_EQ(read_registry_value(key, "Naziv", QString()).toString(), "Šifrant");
    // The whole key path and the section scheme meet on the same key.
    EXPECT_EQ(read_setting("FORME\\Tvf_test", "Naziv", QString()).toString(), "Šifrant");
}

// An empty value name stands for the whole key when deleting, yet setting_exists answers false for
// it. The same rules are then checked with full key paths.
TEST_F(SettingsTest, ExistsAndDelete) {
    ASSERT_TRUE(write_setting("GRIDI", "a", 1));
    ASSERT_TRUE(write_setting("GRIDI\\Stolpci", "b", 2));
    // A neighbour whose name begins with GRIDI, there to catch a delete that matches keys by plain
    // prefix instead of stopping at the backslash.
    ASSERT_TRUE(write_setting("GRIDI2", "c", 3));
    EXPECT_FALSE(setting_exists("GRIDI", ""));  // even though the key exists
    EXPECT_TRUE(setting_exists("GRIDI", "a"));
    EXPECT_FALSE(setting_exists("GRIDI", "x"));

    EXPECT_TRUE(delete_setting("GRIDI", "a"));
    EXPECT_FALSE(setting_exists("GRIDI", "a"));
    EXPECT_TRUE(delete_setting("GRIDI", "ni"));  // a missing value is no error

    // The value was deleted above; it is written again so that deleting the whole key has a direct
    // value to remove as well as a subkey.
    ASSERT_TRUE(write_setting("GRIDI", "a", 1));
    EXPECT_TRUE(delete_setting("GRIDI", ""));  // the key with its subkeys ...
    EXPECT_FALSE(setting_exists("GRIDI", "a"));
    EXPECT_FALSE(setting_exists("GRIDI\\Stolpci", "b"));
    EXPECT_TRUE(setting_exists("GRIDI2", "c"));  // ... but not a key that merely starts alike

    const QString key = "\\SOFTWARE\\Merko\\ZAVIZ\\FORME";
    ASSERT_TRUE(write_registry_value(key + "\\Tvf_a", "Top", 5));
    ASSERT_TRUE(write_registry_value(key + "\\Tvf_b", "Top", 6));
    EXPECT_TRUE(delete_registry_value(key + "\\Tvf_a", "Top"));
    EXPECT_EQ(read_registry_value(key + "\\Tvf_a", "Top", -1).toInt(), -1);
    // FORME was given no values of its own, only subkeys, and deleting it still has to take Tvf_b
    // along.
    EXPECT_TRUE(delete_registry_value(key, ""));
    EXPECT_EQ(read_registry_value(key + "\\Tvf_b", "Top", -1).toInt(), -1);
    EXPECT_TRUE(g_boxes.empty());
}

// Relies on nothing having been written before in this test, so the settings file does not exist
// yet. A delete that finds nothing must report success without creating an empty file as a side
// effect.
TEST_F(SettingsTest, DeletingFromAMissingKeyLeavesTheStoreAlone) {
    EXPECT_TRUE(delete_registry_value("\\SOFTWARE\\Merko\\NI", "x"));
    EXPECT_TRUE(delete_registry_value("\\SOFTWARE\\Merko\\NI", ""));
    EXPECT_TRUE(delete_setting("NI", "x"));
    EXPECT_FALSE(QFile::exists(store_.file()));
}

// The buffer form of read_setting_binary uses its size argument both ways: capacity going in,
// stored length coming out, while the return value is the number of bytes copied.
TEST_F(SettingsTest, BinaryValues) {
    // Multiplying by 7 and cutting to a byte runs through all 256 values within the first 256
    // positions, so zero bytes, line ends and separators all have to survive storage.
    QByteArray data(1000, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(write_setting_binary("PFORM", "Postavitev", data.constData(), static_cast<int>(data.size())));
    EXPECT_EQ(read_setting_binary("PFORM", "Postavitev"), data);

    std::vector<char> buffer(2000, 'x');
    int size = 2000;
    EXPECT_EQ(read_setting_binary("PFORM", "Postavitev", buffer.data(), size), 1000);
    EXPECT_EQ(size, 1000);
    EXPECT_EQ(QByteArray(buffer.data(), 1000), data);

    // Too small a buffer: nothing copied, the size needed reported.
    std::vector<char> small(10, 'x');
    size = 10;
    // A return of 0 with a size of 1000 means "too small", so the caller can allocate that much
    // and ask again.
    EXPECT_EQ(read_setting_binary("PFORM", "Postavitev", small.data(), size), 0);
    EXPECT_EQ(size, 1000);
    EXPECT_EQ(std::string(small.data(), 10), std::string(10, 'x'));

    // Must be set again: the call above left 1000 in it, which would claim far more room than the
    // ten bytes of small.
    size = 10;
    EXPECT_EQ(read_setting_binary("PFORM", "ni", small.data(), size), 0);
    // Size 0 is what sets a missing value apart from a buffer that is too small, since both return
    // 0.
    EXPECT_EQ(size, 0);

    ASSERT_TRUE(write_setting_binary("PFORM", "prazno", QByteArray()));
    // An empty binary value reads the same as a missing one, so only setting_exists can tell them
    // apart.
    EXPECT_TRUE(setting_exists("PFORM", "prazno"));
    EXPECT_TRUE(read_setting_binary("PFORM", "prazno").isEmpty());
}

// The second argument is the preferred slot. It wins if it is on the wanted port, otherwise the
// lowest matching slot is returned, and 0 if there is none. After the setup, slots 2 and 5 are on
// port 3 and the other seven on port 1.
TEST_F(SettingsTest, PrinterSlotForPort) {
    for (int slot = 1; slot <= 9; ++slot)
        ASSERT_TRUE(write_setting(QString("TISKALNIK%1").arg(slot), "VRATA", 1));
    // Lower case on purpose: it must change the key written as TISKALNIK2 above, not add a second
    // one.
    ASSERT_TRUE(write_setting("tiskalnik2", "VRATA", 3));
    ASSERT_TRUE(write_setting("tiskalnik5", "VRATA", 3));
    EXPECT_EQ(printer_slot_for_port(7, 0), 0);
    EXPECT_EQ(printer_slot_for_port(3, 5), 5);
    // Slot 7 exists but is on port 1, so the search starts over and finds slot 2.
    EXPECT_EQ(printer_slot_for_port(3, 7), 2);
    EXPECT_EQ(printer_slot_for_port(3, 0), 2);
    EXPECT_EQ(printer_slot_for_port(1, 12), 1);  // no slot 12: the first slot on the port

    // A slot without "VRATA" counts as port 1.
    delete_setting("TISKALNIK1", "VRATA");
    // If slot 1 were skipped for lack of a value, the answer would be 3, the next slot on port 1.
    EXPECT_EQ(printer_slot_for_port(1, 0), 1);
}

// The code joins old and new value as "S:old; N:new", with decimal commas, D or N for booleans,
// Null for no value and dates without their time. The second description is filled only once the
// code exceeds 20 characters, which is why the dates row, 26 characters long, has one.
TEST_F(SettingsTest, ChangeRecordTexts) {
    struct Case {
        const char* what;
        QVariant old_value;
        QVariant new_value;
        const char* code;
        const char* description2;
    };
    const Case cases[] = {
        {"texts", QString("ANA"), QString("MIHA"), "S:ANA; N:MIHA", ""},
        {"new value", QVariant(), QString("ANA"), "S:Null; N:ANA", ""},
        {"integers", 5, 12, "S:5; N:12", ""},
        {"floats", 1.5, 1e-5, "S:1,5; N:1E-5", ""},
        {"large float", 2.5e20, 0.25, "S:2,5E20; N:0,25", ""},
        {"booleans", true, false, "S:D; N:N", ""},
        {"dates", QDateTime(QDate(2023, 5, 6), QTime(13, 0)), QDate(2024, 1, 2),
         "S:06.05.2023; N:02.01.2024", "S:06.05.2023; N:02.01.2024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = setting_change_record("VERZIJE_USER", c.old_value, c.new_value);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->task, "006");
        EXPECT_EQ(r->sub_task, "002");
        EXPECT_EQ(r->code, QString(c.code));
        EXPECT_EQ(r->description, "VERZIJE_USER (Register)");
        EXPECT_EQ(r->description2, QString(c.description2));
    }
    // Lengths around the limits of the second description: 20 | 21, 99 | 100.
    auto code_of_length = [](int n) { return setting_change_record("x", QString(n - 6, u'o'), QString("")); };
    // The helper builds a code of exactly n characters: n - 6 letters plus the six of "S:", "; "
    // and "N:", the new value being empty.
    EXPECT_TRUE(code_of_length(20)->description2.isEmpty());
    EXPECT_EQ(code_of_length(21)->description2, code_of_length(21)->code);
    EXPECT_EQ(code_of_length(99)->description2, code_of_length(99)->code);
    // From 100 characters on, the second description breaks the line between the old and the new
    // part instead of repeating the code.
    EXPECT_EQ(code_of_length(100)->description2, "S:" + QString(94, u'o') + ";\r\nN:");

    // Equal values give no record at all, and equality goes by value, so the int 1 and the double
    // 1.0 count as unchanged.
    EXPECT_FALSE(setting_change_record("x", QString("ANA"), QString("ANA")).has_value());
    EXPECT_FALSE(setting_change_record("x", 1, 1.0).has_value());
    EXPECT_EQ(setting_log_text(QByteArray("x")), "Null");
}

// The first write is made without a logger but still stores ANA, which then appears as the old
// value in the first logged record.
TEST_F(SettingsTest, WriteWithLogFlagCallsTheLoggerOnChangesOnly) {
    // Without a logger nothing happens.
    ASSERT_TRUE(write_setting("", "VERZIJE_USER", QString("ANA"), RegistryRoot::Default, false, true));

    QStringList logged;
    // Captures logged by reference, so it may only be called while this test body runs; TearDown
    // removes it.
    setting_change_logger = [&](const QString& task, const QString& sub, const QString& code, const QString& d1,
                                const QString& d2) { logged << task + "|" + sub + "|" + code + "|" + d1 + "|" + d2; };
    ASSERT_TRUE(write_setting("", "VERZIJE_USER", QString("MIHA"), RegistryRoot::Default, false, true));
    ASSERT_TRUE(write_setting("", "VERZIJE_USER", QString("MIHA"), RegistryRoot::Default, false, true));
    // Changes the value with the log flag off, so a logger called on every change would be caught
    // by the count below.
    ASSERT_TRUE(write_setting("", "VERZIJE_USER", QString("JURE"), RegistryRoot::Default, false, false));
    ASSERT_TRUE(write_setting("", "NOVA", 4, RegistryRoot::Default, false, true));
    // Four writes, two records: the repeated MIHA is no change and JURE was written without the
    // flag. ASSERT stops here because the next lines index the list.
    ASSERT_EQ(logged.size(), 2);
    EXPECT_EQ(logged[0], "006|002|S:ANA; N:MIHA|VERZIJE_USER (Register)|");
    EXPECT_EQ(logged[1], "006|002|S:Null; N:4|NOVA (Register)|");
}

// The hooks are cleared first; otherwise values left from an earlier installation would let the
// checks pass without install_settings_hooks doing anything.
TEST_F(SettingsTest, HooksAreInstalledAtStartUp) {
    read_setting_hook = nullptr;
    write_setting_hook = nullptr;
    install_settings_hooks();
    ASSERT_NE(read_setting_hook, nullptr);
    ASSERT_NE(write_setting_hook, nullptr);
    // All arguments are spelled out because a call through a hook has no default arguments to fall
    // back on.
    EXPECT_TRUE(write_setting_hook("RAZNO", "kljuka", 11, RegistryRoot::Default, true, false));
    EXPECT_EQ(read_setting("RAZNO", "kljuka", 0, false, RegistryRoot::Default, true).toInt(), 11);
    EXPECT_EQ(read_setting_hook("RAZNO", "kljuka", 0, false, RegistryRoot::Default, true).toInt(), 11);
}

// Five calls but four boxes: the read falls back to its default quietly, while writes and deletes
// each report their failure. The boxes are checked in call order, the last one carrying the text
// for deletion.
TEST_F(SettingsTest, StoreThatCannotBeWrittenShowsTheErrorBoxes) {
    // The settings file is a folder: nothing can be read or written there.
    ASSERT_TRUE(QDir().mkpath(store_.file()));
    EXPECT_EQ(read_setting("", "Font Name", QString("Arial")).toString(), "Arial");
    EXPECT_FALSE(write_setting("", "Font Name", QString("Times")));
    EXPECT_FALSE(write_setting_binary("", "b", QByteArray("x")));
    EXPECT_FALSE(write_registry_value("\\SOFTWARE\\Merko", "r", 1));
    EXPECT_FALSE(delete_setting("", "Font Name"));
    ASSERT_EQ(g_boxes.size(), 4u);
    EXPECT_EQ(g_boxes[0].text, "Napaka pri zapisu v REGISTER!");
    EXPECT_EQ(g_boxes[0].caption, "Napaka");
    EXPECT_EQ(g_boxes[1].text, "Napaka pri zapisu v REGISTER!");
    EXPECT_EQ(g_boxes[2].text, "Napaka pri zapisu v REGISTER!");
    EXPECT_EQ(g_boxes[3].text, "Napaka pri brisanju REGISTRA!");
    // The failed writes must not have replaced the folder with a file.
    EXPECT_TRUE(QFileInfo(store_.file()).isDir());
}

// An ordinary file stands where the path needs a folder, so creating the folders below it fails
// whatever the user's rights are.
TEST_F(SettingsTest, FolderThatCannotBeCreated) {
    QFile blocker(store_.folder() + "/datoteka");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Changed after SetUp, so the settings code has to pick up the path from the environment again
    // for the next two calls to meet the obstacle.
    qputenv("MERKO_REGISTRY", QFile::encodeName(blocker.fileName() + "/Merko/registry.ini"));
    EXPECT_EQ(read_setting("", "x", 3).toInt(), 3);
    EXPECT_FALSE(write_setting("", "x", 4));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "Napaka pri zapisu v REGISTER!");
}

// The shared database's parameters are a slot of their own beside the program's: a store
// installed there answers, the program's store is not asked, and without one (or closed)
// the caller's default stays and nothing is written.
TEST(SharedParameters, ASlotOfItsOwnBesideTheProgramParameters) {
    // Looks the slot up by name among the registration points. A missing entry is reported as a
    // failure of its own, so the returned false cannot pass for "enrolled but empty".
    auto point_filled = [] {
        for (const RegistrationPointState& p : registration_points())
            if (p.name == "shared_parameters") return p.filled;
        ADD_FAILURE() << "shared_parameters is not enrolled";
        return false;
    };
    reset_company_state();
    current_company().ime_programa = "FAKT";
    test::ParameterStoreGuard program;
    // The same name gets a different value in each store, so every answer shows which store it
    // came from.
    program->values["SKUPNA_GESLA"] = "program";
    EXPECT_EQ(shared_parameters(), nullptr);
    EXPECT_FALSE(point_filled());
    EXPECT_EQ(shared_parameter_text("SKUPNA_GESLA", "privzeto"), "privzeto");
    // With no shared store the write is refused, and the next check shows that it was not passed
    // on to the program's store.
    EXPECT_FALSE(set_shared_parameter("SKUPNA_GESLA", "x"));
    EXPECT_TRUE(program->written.isEmpty());

    auto store = std::make_unique<test::FakeParameterStore>();
    // Kept because ownership moves into the slot below. The pointer is good only as long as the
    // store stays installed.
    test::FakeParameterStore* shared = store.get();
    shared->values["SKUPNA_GESLA"] = "skupna";
    std::unique_ptr<ProgramParameterStore> previous = set_shared_parameters(std::move(store));
    EXPECT_TRUE(point_filled());
    EXPECT_EQ(shared_parameter_text("SKUPNA_GESLA", "privzeto"), "skupna");
    EXPECT_EQ(shared_parameter_text("NI_GA", "privzeto"), "privzeto");
    EXPECT_EQ(program_parameter_text("SKUPNA_GESLA", "privzeto"), "program");
    EXPECT_TRUE(set_shared_parameter("SKUPNA_GESLA", "novo"));
    EXPECT_EQ(shared->written.value("SKUPNA_GESLA").toString(), "novo");
    EXPECT_TRUE(program->written.isEmpty());
    // A closed store counts as none: reads give the default and writes are refused, so "novo" is
    // still the last value written.
    shared->open = false;
    EXPECT_EQ(shared_parameter_text("SKUPNA_GESLA", "privzeto"), "privzeto");
    EXPECT_FALSE(set_shared_parameter("SKUPNA_GESLA", "zaprto"));
    EXPECT_EQ(shared->written.value("SKUPNA_GESLA").toString(), "novo");
    // Puts back the former store. The fake one is returned and destroyed at the end of this
    // statement, so shared must not be used after it.
    set_shared_parameters(std::move(previous));
    reset_company_state();
}

}  // namespace
}  // namespace zeter
