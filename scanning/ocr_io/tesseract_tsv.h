#pragma once
// tesseract's TSV output of one page: the words with their boxes, and the page text
// with one line per text line (Qt Core only: the OCR worker compiles this file too).

#include "scanning/ocr_io/ocr_work_file.h"

#include <QByteArray>

namespace zeter::scanning {

struct TesseractPage {
    QString text;
    std::vector<OcrWord> words;  // stran as given
};

// Rows of level 5 are words (columns level, page_num, block_num, par_num, line_num,
// word_num, left, top, width, height, conf, text); a new block, paragraph or line starts
// a new line of text. Malformed rows are skipped.
TesseractPage parse_tesseract_tsv(const QByteArray& tsv, int page);

}  // namespace zeter::scanning
