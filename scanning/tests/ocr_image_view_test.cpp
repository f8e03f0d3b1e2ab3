// Word positions of the shown image: the stored ones when SKEN_NOVE_KNJIZNICE is on and the
// page row has them (no OCR run), else a silent run of the real worker over the image.

#include "core/memdata/mem_dataset.h"
#include "scanning/import/ocr_image_view.h"
#include "scanning/import/scanned_page_store.h"
#include "scanning/ocr/ocr_run.h"
#include "testsupport/parameter_store.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"
#include "testsupport/temp_tmpdir.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

QImage page_with_words() {
    QImage image(1748, 1240, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    p.setFont(QFont(QStringLiteral("Liberation Sans"), 16));
    p.drawText(200, 300, QStringLiteral("Dobavnica"));
    p.drawText(200, 460, QStringLiteral("skladišče"));
    return image;
}

class OcrImageView : public ::testing::Test {
protected:
    OcrImageView() { previous_ = set_ocr_worker_program(QStringLiteral(ZETER_OCR_WORKER)); }
    ~OcrImageView() override { set_ocr_worker_program(previous_); }

    // A page row whose OCRPozicije holds one stored word.
    void stored_row(memdata::MemDataset& row) {
        ASSERT_TRUE(row.add_field(QStringLiteral("OCRPozicije"), db::FieldType::Blob));
        ASSERT_TRUE(row.open());
        QByteArray packet;
        build_positions_dataset(positions_packet({{1, QStringLiteral("Shranjena"), 1, 2, 3, 4}}, 1), 7, 1, packet,
                                false);
        ASSERT_TRUE(row.append_record({stored_positions(packet)}));
    }

    zeter::test::TempTmpdir tmp_;
    zeter::test::TempSettings settings;
    zeter::test::RecordingUiGuard ui;
    zeter::test::SharedParameterStoreGuard shared;
    QString previous_;
};

TEST_F(OcrImageView, StoredPositionsWithTheParameterOnAndNoRunNeeded) {
    memdata::MemDataset row;
    stored_row(row);
    shared->values["SKEN_NOVE_KNJIZNICE"] = true;
    EXPECT_TRUE(scan_new_libraries());
    // No worker: a run would fail.
    set_ocr_worker_program(QDir::temp().filePath("ni-takega-programa"));
    std::vector<OcrWord> words;
    QString error;
    ASSERT_TRUE(ocr_image_view(true, page_with_words(), 7, &row, words, {}, &error)) << error.toStdString();
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].Beseda, "Shranjena");
    EXPECT_EQ(words[0].x, 1);

    // Off (or a row without stored positions): the image is recognised, which fails here.
    shared->values["SKEN_NOVE_KNJIZNICE"] = "N";
    EXPECT_FALSE(scan_new_libraries());
    EXPECT_FALSE(ocr_image_view(true, page_with_words(), 7, &row, words, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(words.empty());
}

TEST_F(OcrImageView, WithoutStoredPositionsTheShownImageIsRecognised) {
    shared->values["SKEN_NOVE_KNJIZNICE"] = "D";
    memdata::MemDataset row;  // a row without the column
    ASSERT_TRUE(row.add_field(QStringLiteral("STRAN"), db::FieldType::Integer));
    ASSERT_TRUE(row.open());
    std::vector<OcrWord> words;
    QString error;
    ASSERT_TRUE(ocr_image_view(true, page_with_words(), 7, &row, words, {}, &error)) << error.toStdString();
    QStringList found;
    for (const OcrWord& w : words) {
        found << w.Beseda;
        EXPECT_GT(w.w, 0);
        EXPECT_GT(w.h, 0);
    }
    EXPECT_TRUE(found.contains("Dobavnica")) << found.join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(ocr_work_folder(true) + "/tempfile.tif"));
}

}  // namespace
}  // namespace zeter::scanning
