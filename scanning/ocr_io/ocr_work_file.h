#pragma once
// The files the OCR worker `zeter-ocr` and the program exchange, in our own JSON format
// (Qt Core only: the worker compiles this file too).
//
// Work file: {"format": "zeter-ocr-work", "version": 1, "jobs": n, "timeout_s": s,
//   "positions": "<path of the run's positions file>",
//   "rows": [{"ID_DOK", "INDEKS", "TIFFile", "OCR", "DPI", "VRSTA", "NACIN", "CRTNA_KODA",
//             "NAPAKA"}, ...]}
// The program writes every row with OCR "" and CRTNA_KODA "NO"; the worker writes the
// same rows back in the same order with OCR (the text), CRTNA_KODA (the first bar code,
// empty when none) and NAPAKA (empty, or why the page could not be read).
// Positions file: {"format": "zeter-ocr-positions", "version": 1,
//   "words": [{"stran", "Beseda", "x", "y", "w", "h"}, ...]} in page order.
// Both are written whole to a temporary name and renamed into place.

#include <QString>

#include <vector>

namespace zeter::scanning {

inline constexpr int kOcrProtocolVersion = 1;

struct OcrWorkRow {
    int ID_DOK = 0;
    int INDEKS = 0;
    QString TIFFile;
    QString OCR;
    int DPI = 300;
    int VRSTA = 0;
    int NACIN = 0;
    QString CRTNA_KODA = QStringLiteral("NO");
    QString NAPAKA;
};

struct OcrWork {
    int jobs = 1;
    int timeout_s = 120;
    QString positions;
    std::vector<OcrWorkRow> rows;
};

struct OcrWord {
    int stran = 0;
    QString Beseda;
    int x = 0, y = 0, w = 0, h = 0;
};

// False with the reason; nothing is left under the name when writing failed.
bool write_ocr_work(const QString& path, const OcrWork& work, QString* error);
bool read_ocr_work(const QString& path, OcrWork& work, QString* error);
bool write_ocr_positions(const QString& path, const std::vector<OcrWord>& words, QString* error);
bool read_ocr_positions(const QString& path, std::vector<OcrWord>& words, QString* error);

}  // namespace zeter::scanning
