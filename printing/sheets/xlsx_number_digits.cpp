/*
 * Replaces number texts in the sheet XML of an already closed workbook. digits_beyond_sixteen
 * tells which values need it; put_number_digits sorts the collected cells by sheet, row and
 * column, streams each sheet concerned through copy_with_digits into a temporary file and puts
 * that file in place of the zip entry. The copy looks for one cell at a time and moves only
 * forward, so it depends on that sorting. The archive on disk changes only in the zip_close at the
 * end.
 */
#include "printing/sheets/xlsx_number_digits.h"

#include <QFile>
#include <QTemporaryFile>

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>

namespace zeter {

QByteArray digits_beyond_sixteen(double value) {
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value);
    if (r.ec != std::errc()) return {};
    int significant = 0;
    bool leading = true;
    for (const char* p = text; p < r.ptr && *p != 'e'; ++p) {
        if (*p < '0' || *p > '9') continue;
        if (*p != '0') leading = false;
        if (!leading) ++significant;
    }
    // Trailing zeros of a whole number ("123456789012345680") are no digits of their own.
    const std::string_view shown(text, static_cast<std::size_t>(r.ptr - text));
    if (shown.find_first_of(".e") == std::string_view::npos)
        for (const char* p = r.ptr; p > text && p[-1] == '0'; --p) --significant;
    return significant > 16 ? QByteArray(text, static_cast<qsizetype>(r.ptr - text)) : QByteArray();
}

namespace {

struct ZipCloser {
    // Discarding drops the pending changes, so an early return leaves the workbook as it was.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// `<c r="B7"` of the cell, in out (at least 32 bytes); its length.
qsizetype cell_start(const XlsxNumberDigits& c, char* out) {
    char* p = out;
    for (const char* s = "<c r=\""; *s; ++s) *p++ = *s;
    char letters[4];
    // The letters come out last first and are then reversed: col 27 gives 28, so 'B', then 1, so
    // 'A', which makes AB.
    int n = 0;
    for (int col = c.col + 1; col > 0 && n < 4; col = (col - 1) / 26)
        letters[n++] = static_cast<char>('A' + (col - 1) % 26);
    while (n > 0) *p++ = letters[--n];
    // One byte stays free for the closing quote, without which B7 would also match B70.
    p = std::to_chars(p, out + 31, c.row + 1).ptr;
    *p++ = '"';
    return p - out;
}

// The sheet's XML copied to out with the cells' digits put in; the cells in the sheet's order.
bool copy_with_digits(zip_file_t* in, QFile& out, const std::vector<XlsxNumberDigits>& cells) {
    constexpr qsizetype kTail = 4096;  // more than a cell's tag and value
    QByteArray buf;
    std::size_t next = 0;
    char chunk[1 << 16];
    for (;;) {
        const zip_int64_t n = zip_fread(in, chunk, sizeof chunk);
        if (n < 0) return false;
        buf.append(chunk, static_cast<qsizetype>(n));
        qsizetype from = 0;
        // End of the bytes to write in this round; the tail stays in buf because a cell's start
        // may be cut by the chunk's end.
        qsizetype keep = std::max<qsizetype>(0, buf.size() - kTail);
        while (next < cells.size()) {
            char start[32];
            const QByteArrayView all(buf);
            const qsizetype at = all.indexOf(QByteArrayView(start, cell_start(cells[next], start)), from);
            const qsizetype close = at < 0 ? -1 : all.indexOf('>', at);
            const qsizetype value_end = close < 0 ? -1 : all.indexOf(QByteArrayView("</v>"), close);
            if (value_end < 0) {
                // The cell has begun but its value has not ended: it is held back whole for the
                // next chunk.
                if (at >= 0) keep = std::min(keep, at);
                break;
            }
            // A number cell: no type, its value right after the tag.
            if (all.sliced(close + 1, 3) == QByteArrayView("<v>") &&
                all.sliced(at, close - at).indexOf(QByteArrayView(" t=\"")) < 0) {
                char digits[32];
                const auto r = std::to_chars(digits, digits + sizeof digits, cells[next].value);
                if (out.write(buf.constData() + from, close + 4 - from) < 0 || out.write(digits, r.ptr - digits) < 0)
                    return false;
                // Copying goes on at the closing tag, which skips the old digits.
                from = value_end;
            }
            keep = std::max(keep, from);
            ++next;
        }
        if (n == 0) return out.write(buf.constData() + from, buf.size() - from) == buf.size() - from;
        keep = std::max(keep, from);
        if (out.write(buf.constData() + from, keep - from) < 0) return false;
        buf.remove(0, keep);
    }
}

}  // namespace

bool put_number_digits(const QString& path, std::vector<XlsxNumberDigits> cells, QString& error) {
    if (cells.empty()) return true;
    // The sheet's order; a cell written twice keeps its last digits.
    std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
        return std::tie(a.sheet, a.row, a.col) < std::tie(b.sheet, b.row, b.col);
    });
    std::map<int, std::vector<XlsxNumberDigits>> by_sheet;
    for (const auto& c : cells) {
        auto& list = by_sheet[c.sheet];
        if (!list.empty() && list.back().row == c.row && list.back().col == c.col)
            list.back() = c;
        else
            list.push_back(c);
    }
    const QByteArray file = QFile::encodeName(path);
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(file.constData(), 0, &code));
    // Set before the first failure can return; success clears it.
    error = QStringLiteral("Napaka pri zapisu števil v datoteko %1.").arg(path);
    if (!archive) return false;
    // libzip reads the copies only in zip_close, and a QTemporaryFile deletes its file when
    // destroyed, so they are kept until then.
    std::vector<std::unique_ptr<QTemporaryFile>> copies;
    for (const auto& [sheet, list] : by_sheet) {
        const QByteArray name = "xl/worksheets/sheet" + QByteArray::number(sheet) + ".xml";
        const zip_int64_t index = zip_name_locate(archive.get(), name.constData(), 0);
        if (index < 0) return false;
        auto copy = std::make_unique<QTemporaryFile>(path + QStringLiteral(".sheetXXXXXX"));
        {
            std::unique_ptr<zip_file_t, EntryCloser> in(
                zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
            if (!in || !copy->open() || !copy_with_digits(in.get(), *copy, list) || !copy->flush()) return false;
        }
        const QByteArray copy_name = QFile::encodeName(copy->fileName());
        zip_source_t* source = zip_source_file(archive.get(), copy_name.constData(), 0, -1);
        if (!source) return false;
        // On success the archive owns source; on failure it still has to be freed here.
        if (zip_file_replace(archive.get(), static_cast<zip_uint64_t>(index), source, 0) < 0) {
            zip_source_free(source);
            return false;
        }
        copies.push_back(std::move(copy));
    }
    if (zip_close(archive.get()) < 0) return false;
    // A successful zip_close has freed the archive; after a failed one the deleter still discards
    // it.
    archive.release();
    error.clear();
    return true;
}

}  // namespace zeter
