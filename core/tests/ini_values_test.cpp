#include "core/paths/ini_values.h"
#include "core/paths/merko_ini.h"
#include "testsupport/qt_print.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace zeter {
namespace {

class IniValuesTest : public ::testing::Test {
protected:
    QByteArray bytes() const {
        QFile f(file_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void put(const QByteArray& b) {
        QFile f(file_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b);
    }
    QTemporaryDir dir_;
    QString file_ = dir_.path() + "/merko.ini";
};

TEST_F(IniValuesTest, ReadingAMissingKeyWritesANonEmptyDefault) {
    put("[Params]\r\nMAP=SRV:\r\n");
    QString v;
    EXPECT_EQ(ini_value_read_write(file_, kIniRead, "DBEXT", v, "params", "fdb"), "fdb");
    EXPECT_EQ(v, "fdb");
    EXPECT_EQ(bytes(), QByteArray("[Params]\r\nMAP=SRV:\r\nDBEXT=fdb\r\n"));
    // An empty default returns empty and writes nothing.
    EXPECT_EQ(ini_value_read_write(file_, kIniRead, "LINUXDIR", v, "params", ""), "");
    EXPECT_EQ(bytes(), QByteArray("[Params]\r\nMAP=SRV:\r\nDBEXT=fdb\r\n"));
    // An empty stored value takes the default too.
    put("[PARAMS]\nDBEXT=\n");
    EXPECT_EQ(ini_value_read_write(file_, kIniRead, "dbext", v, "PARAMS", "fdb"), "fdb");
    EXPECT_EQ(bytes(), QByteArray("[PARAMS]\ndbext=fdb\n"));
    // A stored value wins and nothing is written.
    EXPECT_EQ(ini_value_read_write(file_, kIniRead, "DBEXT", v, "PARAMS", "gdb"), "fdb");
    EXPECT_EQ(bytes(), QByteArray("[PARAMS]\ndbext=fdb\n"));
}

TEST_F(IniValuesTest, WritingKeepsTheRestOfTheFileAndItsCodePage) {
    // Windows-1250 bytes: "Čž" in a comment and a value of another section.
    const QByteArray original = "; Nastavitve \xC8\x9E\r\n[PODJETJA]\r\n1=Podjetje \xC8\r\n\r\n[PARAMS]\r\nIP=1.2.3.4\r\n";
    put(original);
    QString v;
    ini_value_read_write(file_, kIniWrite, "MAP", v, "params", QString::fromUtf8("SRV:/data/šola"));
    EXPECT_EQ(v, QString::fromUtf8("SRV:/data/šola"));
    EXPECT_EQ(bytes(), original + "MAP=SRV:/data/\x9Aola\r\n");
    ini_value_read_write(file_, kIniWrite, "map", v, "PARAMS", "X:");
    EXPECT_EQ(bytes(), original + "map=X:\r\n");
    // A new section goes at the end; the reader finds every value back.
    ini_value_read_write(file_, kIniWrite, "URA", v, "Avtomatski_Arhiv", "22");
    EXPECT_EQ(read_ini_value(file_, "URA", "AVTOMATSKI_ARHIV"), "22");
    EXPECT_EQ(read_ini_value(file_, "1", "PODJETJA"), QString::fromUtf8("Podjetje Č"));
    // A UTF-8 file stays UTF-8.
    put("\xEF\xBB\xBF[PARAMS]\nNAZIV=\xC4\x8C\n");
    ini_value_read_write(file_, kIniWrite, "MAP", v, "PARAMS", QString::fromUtf8("ž:"));
    EXPECT_EQ(bytes(), QByteArray("\xEF\xBB\xBF[PARAMS]\nNAZIV=\xC4\x8C\nMAP=\xC5\xBE:\n"));
    // Other modes do nothing.
    v = "keep";
    EXPECT_EQ(ini_value_read_write(file_, 2, "MAP", v, "PARAMS", "other"), "keep");
    EXPECT_EQ(read_ini_value(file_, "MAP"), QString::fromUtf8("ž:"));
    // A last line without a line break keeps having none.
    put("[PARAMS]\r\nMAP=SRV:");
    ini_value_read_write(file_, kIniWrite, "map", v, "PARAMS", "X:");
    EXPECT_EQ(bytes(), QByteArray("[PARAMS]\r\nmap=X:"));
    ini_value_read_write(file_, kIniWrite, "DBEXT", v, "PARAMS", "fdb");
    EXPECT_EQ(bytes(), QByteArray("[PARAMS]\r\nmap=X:\r\nDBEXT=fdb"));
}

TEST_F(IniValuesTest, BadInputLeavesTheFileAsItWas) {
    const QByteArray original = "[PARAMS]\r\nMAP=SRV:\r\n";
    put(original);
    QString v;
    // A line break would add keys of its own; a character the file's code page lacks
    // would be written as "?".
    EXPECT_THROW(ini_value_read_write(file_, kIniWrite, "MAP", v, "PARAMS", "a\r\n[X]\r\nb=c"), IniFileError);
    EXPECT_THROW(ini_value_read_write(file_, kIniWrite, "MAP", v, "PARAMS", QString::fromUtf8("日本")), IniFileError);
    EXPECT_EQ(bytes(), original);
    // A missing file is created.
    const QString fresh = dir_.path() + "/novi.ini";
    EXPECT_EQ(ini_value_read_write(fresh, kIniRead, "DBEXT", v, "params", "fdb"), "fdb");
    EXPECT_EQ(read_ini_value(fresh, "DBEXT"), "fdb");
    // An unreadable file is never replaced by one holding only the new key.
    ASSERT_EQ(::chmod(QFile::encodeName(file_).constData(), 0), 0);
    if (QFile(file_).open(QIODevice::ReadOnly)) GTEST_SKIP() << "running as root";
    EXPECT_THROW(ini_value_read_write(file_, kIniRead, "DBEXT", v, "PARAMS", "fdb"), IniFileError);
    ::chmod(QFile::encodeName(file_).constData(), 0600);
    EXPECT_EQ(bytes(), original);
}

// What the program writes reads back as it was given, through each writer; values as the
// other programs write them (unquoted, or quoted with blanks) read as before.
TEST_F(IniValuesTest, EveryValueReadsBackAsWritten) {
    const QString values[] = {
        "/srv/zeter ", " /srv/zeter", "\"quoted\"", "'x'", "plain", "", " ", "\"", "\"\"", "''",
        "a \"b\" c", "\"left", "right'", "'mixed\"", "\t/srv/tab\t", "\" both \"", "x=y;z", "ščž",
    };
    for (const QString& value : values) {
        put("[PARAMS]\r\nMAP=SRV:\r\n");
        write_ini_value(file_, "PARAMS", "DBPATH", value);
        EXPECT_EQ(read_ini_value(file_, "DBPATH"), value) << value.toStdString() << " as " << bytes().toStdString();
        EXPECT_EQ(read_ini_value(file_, "MAP"), "SRV:");
        QString v;
        ini_value_read_write(file_, kIniWrite, "MAP", v, "params", value);
        EXPECT_EQ(read_ini_value(file_, "MAP"), value) << value.toStdString();
        replace_ini_section(file_, "PODJETJA", {{"1", value}, {"2", "Drugo"}});
        EXPECT_EQ(read_ini_value(file_, "1", "PODJETJA"), value) << value.toStdString();
        EXPECT_EQ(read_ini_value(file_, "2", "PODJETJA"), "Drugo");
    }
    // An ordinary value is written as it stands.
    put("[PARAMS]\r\n");
    write_ini_value(file_, "PARAMS", "DBPATH", "/srv/zeter");
    EXPECT_EQ(bytes(), QByteArray("[PARAMS]\r\nDBPATH=/srv/zeter\r\n"));
    write_ini_value(file_, "PARAMS", "DBPATH", "/srv/zeter ");
    EXPECT_EQ(bytes(), QByteArray("[PARAMS]\r\nDBPATH=\"/srv/zeter \"\r\n"));
    // Files of the other programs: blanks around a value and one pair of quotes go.
    put("[PARAMS]\r\nA = /srv/a  \r\nB=\"/srv/b \"\r\nC='c'\r\nD=\"d\r\n");
    EXPECT_EQ(read_ini_value(file_, "A"), "/srv/a");
    EXPECT_EQ(read_ini_value(file_, "B"), "/srv/b ");
    EXPECT_EQ(read_ini_value(file_, "C"), "c");
    EXPECT_EQ(read_ini_value(file_, "D"), "\"d");
}

// A section may stand twice (a hand-edited file); the reader finds a key in either, so a
// deleted key goes from both and a written one reads back, the other keys kept.
TEST_F(IniValuesTest, ASectionStandingTwiceLosesADeletedKeyFromBoth) {
    const QByteArray twice = "[Other]\r\nMaza=0\r\n[PARAMS]\r\nX=1\r\n[other]\r\nMAP=no\r\nMAP=two\r\nB=2\r\n";
    put(twice);
    EXPECT_EQ(read_ini_value(file_, "MAP", "Other"), "no");
    write_ini_value(file_, "Other", " MAP ", "yes");
    EXPECT_EQ(read_ini_value(file_, "MAP", "Other"), "yes");
    delete_ini_value(file_, "Other", " MAP ");
    EXPECT_EQ(read_ini_value(file_, "MAP", "Other"), "");
    EXPECT_EQ(bytes(), QByteArray("[Other]\r\nMaza=0\r\n[PARAMS]\r\nX=1\r\n[other]\r\nB=2\r\n"));
    EXPECT_EQ(read_ini_value(file_, "B", "Other"), "2");
    EXPECT_EQ(read_ini_value(file_, "X"), "1");
}

// The company list replaced in a file holding it twice: a company of the second copy
// would still be read (and the reader's first line of a key is in either copy).
TEST_F(IniValuesTest, ASectionStandingTwiceIsReplacedInBoth) {
    const QByteArray twice =
        "[PODJETJA]\r\n1=Prvo\r\n2=Drugo\r\n\r\n[PARAMS]\r\nX=1\r\n\r\n[podjetja]\r\n2=Staro\r\n3=Tretje\r\n"
        "\r\n[Other]\r\nB=2\r\n";
    put(twice);
    replace_ini_section(file_, "Podjetja", {{"1", "Novo"}});
    EXPECT_EQ(bytes(), QByteArray("[PODJETJA]\r\n1=Novo\r\n\r\n[PARAMS]\r\nX=1\r\n\r\n[Other]\r\nB=2\r\n"));
    for (const char* gone : {"2", "3"}) EXPECT_EQ(read_ini_value(file_, gone, "PODJETJA"), "") << gone;
    // No entries: both copies go with their headings, the other sections stay.
    put(twice);
    replace_ini_section(file_, "PODJETJA", {});
    EXPECT_EQ(bytes(), QByteArray("[PARAMS]\r\nX=1\r\n\r\n[Other]\r\nB=2\r\n"));
}

// Each refused change says what it was: a deletion that the file's code page cannot hold
// is no "write", and a file the reader would refuse as too large is never written.
TEST_F(IniValuesTest, ARefusedChangeSaysWhatItWasAndTheFileStays) {
    // "\xCD\x99" reads as UTF-8 once the no-break space of the other line is gone.
    const QByteArray deletable = "[PARAMS]\r\nA=\xCD\x99\r\nMAP=\xA0\r\n";
    const QByteArray section = "[PARAMS]\r\nA=\xCD\x99\r\n[PODJETJA]\r\n1=\xA0\r\n";
    const QByteArray plain = "[PARAMS]\r\nMAP=SRV:\r\n";
    const QString big(kMaxIniSize, u'x');
    struct Case {
        const char* name;
        QByteArray file;
        std::function<void()> change;
        const char* says;
    } cases[] = {
        {"deletion", deletable, [&] { delete_ini_value(file_, "PARAMS", "MAP"); },
         "Ključa MAP ni mogoče izbrisati iz datoteke "},
        {"section", section, [&] { replace_ini_section(file_, "PODJETJA", {}); },
         "Razdelka PODJETJA ni mogoče zapisati v datoteko "},
        {"value", plain, [&] { write_ini_value(file_, "PARAMS", "MAP", QString::fromUtf8("日本")); },
         "Vrednosti ključa MAP ni mogoče zapisati v kodni strani datoteke "},
        {"too large value", plain, [&] { write_ini_value(file_, "PARAMS", "NOVO", big); },
         "datoteka bi bila prevelika."},
        {"too large section", plain,
         [&] {
             replace_ini_section(file_, "NOVO", {{"1", big}});
         },
         "datoteka bi bila prevelika."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.file);
        try {
            c.change();
            ADD_FAILURE() << "not refused";
        } catch (const IniFileError& e) {
            EXPECT_TRUE(QString::fromStdString(e.what()).contains(QString::fromUtf8(c.says))) << e.what();
            EXPECT_TRUE(QString::fromStdString(e.what()).contains(file_)) << e.what();
        }
        EXPECT_EQ(bytes(), c.file);
    }
    // Just inside the bound: written, and read back.
    put("[PARAMS]\r\n");
    const QString fits(kMaxIniSize - QByteArray("[PARAMS]\r\nNOVO=\r\n").size(), u'x');
    write_ini_value(file_, "PARAMS", "NOVO", fits);
    EXPECT_EQ(read_ini_value(file_, "NOVO"), fits);
}

TEST_F(IniValuesTest, AWriteWhoseBytesWouldReadAsUtf8IsRefusedAndTheFileStays) {
    // The key's no-break space is the file's one byte that is no UTF-8; the value's
    // "\xCD\x99" (code page 1250 for two letters) is UTF-8 for another one.
    const QByteArray file = "[PARAMS]\r\nMAP\xA0=a\r\n";
    put(file);
    EXPECT_THROW(write_ini_value(file_, "PARAMS", "MAP", QString::fromUtf8("\xC3\x8D\xE2\x84\xA2")), IniFileError);
    EXPECT_EQ(bytes(), file);
    write_ini_value(file_, "PARAMS", "MAP", QString::fromUtf8("\xC4\x8D"));  // "č" alone reads back
    EXPECT_EQ(read_ini_value(file_, "MAP"), QString::fromUtf8("\xC4\x8D"));
    // A deletion that would leave only such bytes: refused, A keeps its two letters.
    const QByteArray two = "[PARAMS]\r\nA=\xCD\x99\r\nMAP=\xA0\r\n";
    put(two);
    EXPECT_THROW(delete_ini_value(file_, "PARAMS", "MAP"), IniFileError);
    EXPECT_EQ(bytes(), two);
    EXPECT_EQ(read_ini_value(file_, "A"), QString::fromUtf8("\xC3\x8D\xE2\x84\xA2"));
}

}  // namespace
}  // namespace zeter
