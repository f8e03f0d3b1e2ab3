// The journals the fuzz runs keep (fuzz/corpus/journals), read as a start reads them after
// a kill. First byte: the journal (0, 1 the moves', 2 the restore's, 3 the transfer's),
// 0x10 the rest is the file as found, else a body sealed here (and then, by the second
// byte from 0x40 on, one byte changed or the file cut). A file is whole only as the exact
// seal of its body; a journal taken reads back the same through its writer; a restore
// journal that is not whole moves nothing.
#include "admin/moves/guarded_moves.h"
#include "admin/moves/move_journal_file.h"
#include "backup/restore_unit.h"
#include "backup/transfer/database_transfer.h"
#include "core/system/sealed_journal.h"
#include "testsupport/file_bytes.h"
#include "testsupport/fuzz_inputs.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

QByteArray journal_file(const QByteArray& body, bool raw, unsigned char how) {
    if (raw) return body;
    QByteArray file = sealed_journal(body);
    if (how < 0x40) return file;
    const qsizetype at = qsizetype(how) * file.size() / 256;
    if (how & 1)
        file.truncate(at);
    else
        file[at] = char(file[at] ^ (how | 1));
    return file;
}

TEST(JournalFuzzInputs, EveryKeptJournalIsWholeOnlyAsItsSealAndAppliedOnlyWhole) {
    QTemporaryDir dir(qEnvironmentVariable("ZETER_TEST_TMP") + "/fuzz-journal-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    int whole = 0, not_whole = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("journals")) {
        if (in.bytes.size() < 2) continue;
        SCOPED_TRACE(in.name.toStdString());
        const auto mode = static_cast<unsigned char>(in.bytes[0]);
        const QByteArray body = in.bytes.mid(2);
        const QByteArray file = journal_file(body, mode & 0x10, static_cast<unsigned char>(in.bytes[1]));
        const QString folder = dir.filePath(in.name) + u'/';
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path =
            folder + (mode % 4 == 2 ? QStringLiteral(".restavriranje.dnevnik") : QStringLiteral("run.journal"));
        test::write_bytes(path, file);
        const JournalRead read = read_sealed_journal(path, 1 << 20);
        if (read.whole()) {
            EXPECT_EQ(sealed_journal(read.body), file);
            ++whole;
        } else {
            ++not_whole;
        }
        switch (mode % 4) {
        case 0:
        case 1: {
            const MoveJournalFile journal = read_move_journal(path);
            const JournalRecovery r = recover_journal(path, {}, {});
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.unproven, !journal.whole);
            EXPECT_EQ(test::file_bytes(path), file);
            if (!journal.whole) break;
            ASSERT_TRUE(write_move_journal(folder + "again", journal.journal, nullptr));
            QJsonObject expected = journal.journal;
            expected.insert(QStringLiteral("format"), 2);
            EXPECT_EQ(read_move_journal(folder + "again").journal, expected);
            break;
        }
        case 2: {
            const RestoreRecovery r = finish_restore_journal(folder);
            EXPECT_TRUE(r.journal);
            if (!read.whole()) {
                EXPECT_FALSE(r.unproven.isEmpty());
                EXPECT_TRUE(r.from_archive.isEmpty());
                EXPECT_EQ(test::file_bytes(path), file);
            }
            break;
        }
        default: {
            const std::optional<QStringList> folders = transfer_journal_folders(path);
            if (!folders) break;
            ASSERT_TRUE(write_transfer_journal(folder + "again", *folders));
            EXPECT_EQ(transfer_journal_folders(folder + "again"), folders);
        }
        }
    }
    EXPECT_GT(whole, 0);
    EXPECT_GT(not_whole, 0);
}

}  // namespace
}  // namespace zeter
