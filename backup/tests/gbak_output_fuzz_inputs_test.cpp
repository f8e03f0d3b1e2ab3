// gbak's output and backup headers the fuzz runs keep (fuzz/corpus/gbak_output; first
// byte: 0 a backup's output, 1 a restore's, 2 the start of a backup file), read as a run
// reads them: the lines, their error lines and rows, and the report written from them
// read back to the same rows.
#include "backup/backup_engine.h"
#include "backup/backup_header.h"
#include "backup/restore_verification.h"
#include "testsupport/fuzz_inputs.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

TEST(GbakOutputFuzzInputs, EveryKeptOutputReadsToItsLinesAndRows) {
    QTemporaryDir dir(qEnvironmentVariable("ZETER_TEST_TMP") + "/fuzz-gbak-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    int with_rows = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("gbak_output")) {
        if (in.bytes.isEmpty()) continue;
        SCOPED_TRACE(in.name.toStdString());
        const QByteArray bytes = in.bytes.mid(1);
        const int mode = static_cast<unsigned char>(in.bytes[0]) % 3;
        if (mode == 2) {
            QFile f(dir.filePath("backup.fbk"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
            f.close();
            const std::optional<int> format = backup_format_number(f.fileName());
            if (format) {
                EXPECT_TRUE(bytes.startsWith(QByteArray("\x00\x02\x04", 3)));
            }
            if (format && *format < 256) {
                EXPECT_EQ(is_new_format_backup(f.fileName()), *format >= 9);
            }
            continue;
        }
        BackupOutcome out;
        add_output_lines(out, QString::fromLocal8Bit(bytes), mode == 1);
        for (const QString& line : out.lines) EXPECT_FALSE(line.trimmed().isEmpty() || line.endsWith(u'\r'));
        for (const QString& line : out.error_lines) EXPECT_TRUE(out.lines.contains(line));
        const std::optional<TableRows> written = backup_written_rows(out.lines);
        if (written && !written->isEmpty()) ++with_rows;
        const QString report = dir.filePath("backup.rpt");
        write_backup_report(report, out.lines);
        EXPECT_EQ(backup_report_rows(report), written);
    }
    EXPECT_GT(with_rows, 0);  // a real verbose backup among them
}

}  // namespace
}  // namespace zeter
