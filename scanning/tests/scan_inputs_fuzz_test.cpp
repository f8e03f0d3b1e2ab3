// The OCR worker's files and tesseract's pages that the fuzz runs keep
// (fuzz/corpus/scan_inputs; first byte: 1 a work file, 2 a positions file, 3 a TSV page,
// 0 a drop), replayed as the target reads them: an accepted file written again reads
// back the same; a refused one says why.
#include "scanning/ocr_io/ocr_work_file.h"
#include "scanning/ocr_io/tesseract_tsv.h"
#include "testsupport/fuzz_inputs.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

TEST(ScanFuzzInputs, EveryKeptWorkerFileReadsBackAsWrittenOrIsRefusedWithItsReason) {
    QTemporaryDir dir(qEnvironmentVariable("ZETER_TEST_TMP") + "/fuzz-scan-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("scan_inputs")) {
        if (in.bytes.isEmpty()) continue;
        SCOPED_TRACE(in.name.toStdString());
        const int kind = static_cast<unsigned char>(in.bytes[0]) % 4;
        const QByteArray body = in.bytes.mid(1);
        if (kind == 3) {
            EXPECT_LE(qsizetype(parse_tesseract_tsv(body, 1).words.size()), body.count('\n') + 1);
            continue;
        }
        if (kind == 0) continue;  // the drop needs the target's file system stand-in
        QFile f(dir.filePath("in.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
        f.close();
        QString error;
        if (kind == 1) {
            OcrWork work, again;
            if (!read_ocr_work(f.fileName(), work, &error)) {
                EXPECT_FALSE(error.isEmpty());
                continue;
            }
            ASSERT_TRUE(write_ocr_work(dir.filePath("again.json"), work, &error)) << error.toStdString();
            ASSERT_TRUE(read_ocr_work(dir.filePath("again.json"), again, &error)) << error.toStdString();
            ASSERT_EQ(again.rows.size(), work.rows.size());
            for (std::size_t i = 0; i < work.rows.size(); ++i) EXPECT_EQ(again.rows[i].OCR, work.rows[i].OCR);
        } else {
            std::vector<OcrWord> words, again;
            if (!read_ocr_positions(f.fileName(), words, &error)) {
                EXPECT_FALSE(error.isEmpty());
                continue;
            }
            ASSERT_TRUE(write_ocr_positions(dir.filePath("again.json"), words, &error)) << error.toStdString();
            ASSERT_TRUE(read_ocr_positions(dir.filePath("again.json"), again, &error)) << error.toStdString();
            ASSERT_EQ(again.size(), words.size());
        }
    }
}

}  // namespace
}  // namespace zeter::scanning
