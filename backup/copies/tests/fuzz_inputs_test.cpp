// The definition files the fuzz runs keep (fuzz/corpus/copy_definitions), replayed as the
// target reads them: a refused file leaves the list as it was; an accepted one, written
// by the program's writer, reads back to the same list.
#include "backup/copies/copy_definitions.h"
#include "testsupport/fuzz_inputs.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

TEST(CopyDefinitionsFuzzInputs, EveryKeptFileReadsBackAsWrittenOrLeavesTheList) {
    QTemporaryDir dir(qEnvironmentVariable("ZETER_TEST_TMP") + "/fuzz-copies-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    int read = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("copy_definitions")) {
        SCOPED_TRACE(in.name.toStdString());
        rec_kopije list(2);
        list[1].ime_kopije = "prej";
        const rec_kopije before = list;
        QString error;
        if (read_backup_copies(list, write_file(dir, "kopija.xml", in.bytes), &error) != DefinitionsRead::Read) {
            EXPECT_EQ(list, before);
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        ++read;
        rec_kopije again;
        ASSERT_EQ(read_backup_copies(again, write_file(dir, "again.xml", backup_copies_xml(list)), &error),
                  DefinitionsRead::Read);
        EXPECT_EQ(again, list);
    }
    EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace zeter
