// The scanned documents' outside inputs, by the first byte: the formats of another
// program's drop (parted by NUL: number, name, bytes), the OCR worker's work file and
// positions file (an accepted file written again reads back the same), and tesseract's TSV.

#include "fuzz/fuzz_support.h"

#include "scanning/drop/drop_parser.h"
#include "scanning/ocr_io/ocr_work_file.h"
#include "scanning/ocr_io/tesseract_tsv.h"

#include <QFileInfo>

namespace {

using namespace zeter;
using namespace zeter::scanning;

void check_drop(const QByteArray& input) {
    QList<DropFormat> formats;
    for (const QByteArray& part : input.split('\0')) {
        if (formats.size() >= 8) break;
        DropFormat f;
        f.number = part.isEmpty() ? 0 : static_cast<unsigned char>(part[0]);
        // For a part of byte 5 followed by "pdf|abc", the bar is at 4, so the name is "pdf" and
        // the data "abc". Without a bar the name is empty and the data is all that follows the
        // first byte.
        const qsizetype bar = part.indexOf('|');
        f.name = QString::fromUtf8(bar < 0 ? QByteArray() : part.mid(1, bar - 1));
        // The top bit of the number byte marks a format offered without data: 0x85 becomes number
        // 5 with its data left empty. It must be tested before the mask below clears it.
        if (!(f.number & 0x80)) f.data = part.mid(bar < 0 ? 1 : bar + 1);
        f.number &= 0x7f;
        formats << f;
    }
    QStringList stored;
    DropFileSystem fs;
    // Looks at the ending only and never at the disk, so the result depends on the input alone.
    fs.file_exists = [](const QString& path) { return path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive); };
    fs.store_contents = [&stored](const QString& name, const QByteArray& bytes, QString*) {
        const QString path = fuzz::write_scratch_file(QStringLiteral("drop.bin"), bytes);
        stored << name;
        return path;
    };
    const DropOutcome out = parse_dropped_formats(formats, fs);
    if (!out.file.isEmpty() && !out.error.isEmpty()) fuzz::fault("a drop gave a file and an error");
    // The parser can only get a path from the two callbacks' rules: one that ends in .pdf, or the
    // one scratch file that store_contents writes.
    if (!out.file.isEmpty() && !out.file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) &&
        out.file != fuzz::scratch_folder() + QStringLiteral("/drop.bin"))
        fuzz::fault("a drop gave a file that neither exists nor was written");
}

// The order of rows counts, and the size check keeps b[i] in range. A field not listed in the
// comparison would not be noticed if it changed.
bool same_rows(const std::vector<OcrWorkRow>& a, const std::vector<OcrWorkRow>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const OcrWorkRow &x = a[i], &y = b[i];
        if (x.ID_DOK != y.ID_DOK || x.INDEKS != y.INDEKS || x.TIFFile != y.TIFFile || x.OCR != y.OCR || x.DPI != y.DPI ||
            x.VRSTA != y.VRSTA || x.NACIN != y.NACIN || x.CRTNA_KODA != y.CRTNA_KODA || x.NAPAKA != y.NAPAKA)
            return false;
    }
    return true;
}

void check_work(const QByteArray& input) {
    const QString path = fuzz::write_scratch_file(QStringLiteral("work.json"), input);
    OcrWork work;
    QString error;
    if (!read_ocr_work(path, work, &error)) {
        if (error.isEmpty()) fuzz::fault("a refused work file without its reason");
        return;
    }
    const QString again_path = fuzz::scratch_folder() + QStringLiteral("/work2.json");
    // The writer may refuse work that the reader took; the round trip is then simply not tested.
    if (!write_ocr_work(again_path, work, &error)) return;
    OcrWork again;
    if (!read_ocr_work(again_path, again, &error)) fuzz::fault("a written work file does not read back");
    if (again.jobs != work.jobs || again.timeout_s != work.timeout_s || again.positions != work.positions ||
        !same_rows(again.rows, work.rows))
        fuzz::fault("a written work file reads back to other work");
}

void check_positions(const QByteArray& input) {
    const QString path = fuzz::write_scratch_file(QStringLiteral("positions.json"), input);
    std::vector<OcrWord> words;
    QString error;
    if (!read_ocr_positions(path, words, &error)) {
        if (error.isEmpty()) fuzz::fault("a refused positions file without its reason");
        return;
    }
    const QString again_path = fuzz::scratch_folder() + QStringLiteral("/positions2.json");
    if (!write_ocr_positions(again_path, words, &error)) return;
    std::vector<OcrWord> again;
    if (!read_ocr_positions(again_path, again, &error) || again.size() != words.size())
        fuzz::fault("a written positions file does not read back");
    // Safe to index both lists because the sizes were found equal above; the text, x and stran of
    // each word are compared.
    for (std::size_t i = 0; i < words.size(); ++i)
        if (again[i].Beseda != words[i].Beseda || again[i].x != words[i].x || again[i].stran != words[i].stran)
            fuzz::fault("a written positions file reads back to other words");
}

// Each row can give at most one word, and rows number one more than the line breaks: "a\nb" has
// one break and two rows, so at most two words.
void check_tsv(const QByteArray& input, int page) {
    const TesseractPage p = parse_tesseract_tsv(input, page);
    if (static_cast<qsizetype>(p.words.size()) > input.count('\n') + 1) fuzz::fault("more words than rows");
}

}  // namespace

// The first byte modulo 4 picks the check, and an empty input has no such byte.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray input = zeter::fuzz::input_bytes(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0: check_drop(input); break;
    case 1: check_work(input); break;
    case 2: check_positions(input); break;
    // The bits above the selector become the page number, 0 to 63: byte 11 gives 11 % 4 = 3, this
    // case, and page 11 >> 2 = 2.
    default: check_tsv(input, data[0] >> 2); break;
    }
    return 0;
}
