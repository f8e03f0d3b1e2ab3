/*
 * Writes short headers to temporary files and checks the format number read from each, whether it
 * counts as new, and when the charset fix applies.
 */
#include "backup/backup_header.h"
#include "backup/database_archiver.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

TEST(BackupHeader, FormatNumberAndTheCharsetFix) {
    QTemporaryDir dir;
    const struct {
        // Built with explicit lengths where the first byte is NUL, which would end a plain C
        // string.
        QByteArray bytes;
        // Two bytes, low one first, from the fourth byte on: 06 01 gives 6 + 1 * 256 = 262.
        int format;  // 0: not a backup
        bool new_format;
    } cases[] = {
        {QByteArray("\x00\x02\x04\x0A\x00\x00\x00\x04", 8), 10, true},
        {QByteArray("\x00\x02\x04\x09\x00\x00\x00", 7), 9, true},
        {QByteArray("\x00\x02\x04\x08\x00\x00\x00", 7), 8, false},
        {QByteArray("\x00\x02\x04\x06\x01\x00\x00", 7), 262, false},
        {QByteArray("\x01\x02\x04\x0A\x00\x00\x00", 7), 0, false},
        {QByteArray("\x00\x02\x04\x0A", 4), 0, false},
        {QByteArray("16 bytes garbage"), 0, false},
        {QByteArray(), 0, false},
    };
    TPodatkiIBInfo fb25;
    fb25.ver_firebird = fb25.ver_fb_25 = true;
    const TPodatkiIBInfo old_server;
    int i = 0;
    for (const auto& c : cases) {
        const QString path = dir.path() + "/" + QString::number(i++) + ".mrk";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Flushes the buffered bytes before the checks read the file by its path.
        f.close();
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EXPECT_EQ(backup_format_number(path).value_or(0), c.format);
        EXPECT_EQ(is_new_format_backup(path), c.new_format);
        EXPECT_EQ(charset_fix_applies(false, fb25, path), !c.new_format);
        // With true the fix applies even to formats 9 and 10.
        EXPECT_TRUE(charset_fix_applies(true, fb25, path));
        EXPECT_FALSE(charset_fix_applies(false, old_server, path));
    }
    EXPECT_FALSE(backup_format_number(dir.path() + "/ni.mrk"));
    // A missing file gets the fix, as an old format does.
    EXPECT_TRUE(charset_fix_applies(false, fb25, dir.path() + "/ni.mrk"));
}

}  // namespace
}  // namespace zeter
