// The remembered values the fuzz runs keep (fuzz/corpus/remembered_values; first byte:
// 0 a values file, 1 the lines a dialog saves, 2 a dialog key): a file read and written
// again reads back the same, saved lines read back as their values, and a key's file
// stays in the private folder.
#include "paramdialog/model/remembered_values.h"
#include "testsupport/fuzz_inputs.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// The private folder inside the test's own, for as long as the guard lives.
class StateFolder {
public:
    explicit StateFolder(const QString& path)
        : had_(qEnvironmentVariableIsSet("XDG_STATE_HOME")), previous_(qgetenv("XDG_STATE_HOME")) {
        qputenv("XDG_STATE_HOME", QFile::encodeName(path));
    }
    ~StateFolder() {
        if (had_)
            qputenv("XDG_STATE_HOME", previous_);
        else
            qunsetenv("XDG_STATE_HOME");
    }

private:
    bool had_;
    QByteArray previous_;
};

TEST(RememberedFuzzInputs, EveryKeptFileAndLineReadsBackTheSame) {
    QTemporaryDir dir(qEnvironmentVariable("ZETER_TEST_TMP") + "/fuzz-remembered-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    const StateFolder state(dir.filePath("state"));
    const QString layout = remembered_layout({QStringLiteral("VNOS_1:0:"), QStringLiteral("VNOS_2:8:")});
    const QString file = dir.filePath("values.tmp");
    const QString again = dir.filePath("again.tmp");
    int read = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("remembered_values")) {
        if (in.bytes.isEmpty()) continue;
        SCOPED_TRACE(in.name.toStdString());
        const QByteArray bytes = in.bytes.mid(1);
        QMap<QString, QString> expected;
        QStringList lines;
        switch (in.bytes[0] % 3) {
        case 0: {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
            f.close();
            const std::optional<QMap<QString, QString>> values = read_remembered_values(file, layout);
            if (!values) continue;
            ++read;
            for (auto it = values->cbegin(); it != values->cend(); ++it) {
                lines << it.key() + u'=' + it.value();
                if (!it.value().endsWith(u'\r')) expected.insert(it.key(), it.value());
            }
            break;
        }
        case 1:
            for (const QString& line : QString::fromUtf8(bytes).split(u'\n')) {
                const qsizetype eq = line.indexOf(u'=');
                if (eq <= 0) continue;
                lines << line;
                if (!line.contains(QChar(0)) && !line.endsWith(u'\r')) expected.insert(line.left(eq), line.mid(eq + 1));
            }
            break;
        default: {
            const QString key_file = remembered_values_file(QString::fromUtf8(bytes));
            if (!key_file.isEmpty()) {
                EXPECT_EQ(QFileInfo(key_file).absolutePath(), remembered_values_folder());
            }
            continue;
        }
        }
        ASSERT_TRUE(write_remembered_values(again, layout, lines));
        EXPECT_EQ(read_remembered_values(again, layout), expected);
    }
    EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace zeter

namespace zeter {
namespace {

// A saved line that would not read back (a NUL, a line break, a "\r" at its end, no name)
// once made the whole file unreadable, so that the dialog lost every remembered value.
TEST(RememberedValues, ALineThatWouldNotReadBackIsLeftOutAndTheOthersStay) {
    QTemporaryDir dir(qEnvironmentVariable("ZETER_TEST_TMP") + "/remembered-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("values.tmp");
    const QMap<QString, QString> others{{"VNOS_1", "01.02.2026"}, {"VNOS_3", "D"}};
    for (const QString& odd :
         {QStringLiteral("VNOS_2=a") + QChar(0) + u'b', QStringLiteral("VNOS_2=vrstica\nVNOS_3=N"),
          QStringLiteral("VNOS_2=konec\r"), QStringLiteral("VN") + QChar(0) + QStringLiteral("OS_2=x"),
          QStringLiteral("=brez imena"), QStringLiteral("VNOS_2 brez enačaja"),
          QStringLiteral("VNOS_2=") + QChar(0xD800) + QStringLiteral("x")}) {
        SCOPED_TRACE(odd.toStdString());
        ASSERT_TRUE(write_remembered_values(file, "L", {"VNOS_1=01.02.2026", odd, "VNOS_3=D"}));
        EXPECT_EQ(read_remembered_values(file, "L"), others);
    }
}

// A value that would take the file past the reader's bound is left out; the file stays
// readable with the others, and a file just inside the bound is read whole.
TEST(RememberedValues, AValuePastTheReadersBoundIsLeftOutAndTheOthersStay) {
    QTemporaryDir dir(qEnvironmentVariable("ZETER_TEST_TMP") + "/remembered-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("values.tmp");
    constexpr qsizetype kBound = 1 << 20;
    const QString huge = "VNOS_2=" + QString(kBound, u'x');
    ASSERT_TRUE(write_remembered_values(file, "L", {"VNOS_1=a", huge, "VNOS_3=D"}));
    EXPECT_EQ(read_remembered_values(file, "L"), (QMap<QString, QString>{{"VNOS_1", "a"}, {"VNOS_3", "D"}}));
    // The header line "#layout=L\n" (10 bytes) and one line filling the rest exactly.
    const QString exact = "VNOS_2=" + QString(kBound - 10 - 8, u'y');
    ASSERT_TRUE(write_remembered_values(file, "L", {exact, "VNOS_3=D"}));
    EXPECT_EQ(QFileInfo(file).size(), kBound);
    EXPECT_EQ(read_remembered_values(file, "L"), (QMap<QString, QString>{{"VNOS_2", exact.mid(7)}}));
}

}  // namespace
}  // namespace zeter
