// The XLS writer: a BIFF8 workbook stream in an OLE2 compound file. The globals (fonts,
// formats, cell formats, the sheet list and the shared strings) are known only when the
// last sheet is done, so every sheet is held until close(); an XLS sheet is small (65536
// rows, 256 columns).

#include "printing/files/output_file.h"
#include "printing/sheets/compound_file.h"
#include "printing/sheets/sheet_writer.h"
#include "printing/sheets/sheet_writer_factories.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace zeter {

namespace {

// The most data bytes one BIFF8 record may carry, its 4-byte header not counted. append_sst and
// the merge blocks in build_sheet split their data to stay within it.
constexpr int kMaxRecordData = 8224;
// Cell formats 0 to 14 are the style formats and 15 is the default cell format, so the first entry
// of xfs_ has index 16. build_globals must write exactly 16 formats ahead of xfs_ for this to
// hold.
constexpr int kFirstCellXf = 16;
// Numbers below 164 belong to the built-in formats, so entry i of formats_ is written and
// referenced as 164 + i.
constexpr int kFirstCustomFormat = 164;

// Collects the data of one record. BIFF numbers are little-endian on every platform, so the
// integers are converted before they are appended; each call returns the object so that fields can
// be chained in file order.
class Bytes {
public:
    // Keeps the low 8 bits only; u16 likewise keeps the low 16, so the caller has to bring larger
    // values into range first.
    Bytes& u8(int v) {
        data.append(static_cast<char>(v & 0xFF));
        return *this;
    }
    Bytes& u16(int v) {
        char b[2];
        qToLittleEndian(static_cast<quint16>(v), b);
        data.append(b, 2);
        return *this;
    }
    Bytes& u32(quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        data.append(b, 4);
        return *this;
    }
    // The bits are copied into an integer because the byte order conversion is done on the
    // integer, not on the double.
    Bytes& f64(double v) {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        char b[8];
        qToLittleEndian(bits, b);
        data.append(b, 8);
        return *this;
    }
    Bytes& raw(const QByteArray& b) {
        data.append(b);
        return *this;
    }
    Bytes& raw(const unsigned char* b, int n) {
        data.append(reinterpret_cast<const char*>(b), n);
        return *this;
    }
    QByteArray data;
};

// Such a string can be stored with one byte per character, as the high byte of each UTF-16 unit is
// zero. An empty string counts as fitting.
bool fits_latin1(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x100; });
}

// Writes UTF-16 units without count or terminator; a character outside the basic plane goes out as
// its two surrogates. With wide false the high byte is dropped, so the text must pass fits_latin1
// first.
void append_chars(Bytes& b, const QString& s, bool wide) {
    for (QChar c : s) {
        if (wide)
            b.u16(c.unicode());
        else
            b.u8(c.unicode());
    }
}

// A string with an 8-bit (short) or 16-bit character count, then the option byte.
QByteArray unicode_string(const QString& s, bool short_count) {
    // The count is in characters, not bytes: "Arial" with a short count gives 05, 00 and five
    // letters, 7 bytes in all. A short count has room for at most 255 characters.
    Bytes b;
    const bool wide = !fits_latin1(s);
    if (short_count)
        b.u8(static_cast<int>(s.size()));
    else
        b.u16(static_cast<int>(s.size()));
    b.u8(wide ? 1 : 0);
    append_chars(b, s, wide);
    return b.data;
}

// Appends type, data length and data. The length field has 16 bits and the format allows
// kMaxRecordData, so the caller splits longer data beforehand.
void record(QByteArray& out, int type, const QByteArray& data) {
    Bytes b;
    b.u16(type).u16(static_cast<int>(data.size()));
    out.append(b.data).append(data);
}

// Windows colours of the default palette (indices 8 to 23).
constexpr QRgb kPalette[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
                             0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080};

// Finds the nearest palette colour by squared RGB distance; on a tie the lower index wins. Pure
// red matches entry 2 and returns 10. The result lies between 8 and 23, so it never collides with
// the 0 that means no fill in XfKey.
int palette_index(QRgb colour) {
    int best = 0;
    long best_distance = -1;
    for (int i = 0; i < static_cast<int>(std::size(kPalette)); ++i) {
        const long dr = qRed(colour) - qRed(kPalette[i]), dg = qGreen(colour) - qGreen(kPalette[i]),
                   db = qBlue(colour) - qBlue(kPalette[i]);
        const long distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return 8 + best;
}

// The properties that make two cell formats different. The default value stands for the plain
// format, which xf() maps to index 15 without storing it.
struct XfKey {
    int font = 0;
    int format = 0;
    bool wrap = false;
    int fill = 0;  // palette index, 0 none
    bool operator==(const XfKey&) const = default;
};

// One sheet as it is collected: cells and links are held as finished bytes, the rest as values
// that build_sheet turns into records.
struct SheetData {
    QString name;
    // A row's cell records back to back in column order; a cell written left of the
    // last one (rare) moves the row into the ordered map.
    struct Row {
        int index = 0;
        int height_twips = 0;  // 0: default
        QByteArray cells;
        // Both stay -1 for a row that has a height but no cells.
        int first_col = -1, last_col = -1;
        std::map<int, QByteArray> unordered;
    };
    std::vector<Row> rows;
    std::map<int, std::pair<double, bool>> columns;  // width, hidden
    std::vector<std::array<int, 4>> merges;          // first row, last row, first col, last col
    std::vector<QByteArray> links;                   // HLINK record data
    int frozen = 0;
    // The used column range over all rows, -1 while the sheet has no cell; build_sheet writes it
    // into the DIMENSIONS record.
    int min_col = -1, max_col = -1;

    // Only the last row is compared, so rows must come in ascending order: going back to an
    // earlier index would add a second entry for it. The reference is valid only until the next
    // row is added, since the vector may move its elements.
    Row& row(int index) {
        if (rows.empty() || rows.back().index != index) {
            rows.push_back({});
            rows.back().index = index;
        }
        return rows.back();
    }
};

// The do_ methods turn each call into record bytes for the sheet added last, and register strings,
// number formats and cell formats on the way. The indices they get are final at once, because the
// tables only grow at the end; do_close then writes the tables ahead of the sheets.
class XlsSheetWriter final : public SheetWriter {
public:
    explicit XlsSheetWriter(const QString& file_name) : SheetWriter(SpreadsheetFormat::Xls, file_name) {}

protected:
    // From here on all calls go to this sheet; an earlier one can't be reached again, so each
    // sheet must be finished before the next is added.
    bool do_add_sheet(const QString& name) override {
        sheets_.push_back({});
        sheets_.back().name = name;
        return true;
    }

    void do_column(int col, double width, bool hidden) override { sheet().columns[col] = {width, hidden}; }

    void do_row_height(int row, double points) override {
        // Heights are stored in twentieths of a point: 12.75 points become 255. The lower limit of
        // 1 matters because 0 means default height in Row.
        sheet().row(row).height_twips = std::clamp(static_cast<int>(std::lround(points * 20)), 1, 8192);
    }

    void do_freeze_rows(int rows) override { sheet().frozen = rows; }

    void do_text(int row, int col, const QString& text, const CellStyle& style) override {
        if (text.isEmpty()) {
            // An empty text never enters the shared strings; the cell keeps only its format, if it
            // has one.
            do_blank(row, col, style);
            return;
        }
        Bytes b;
        // The LABELSST record holds the string's index in the shared table rather than the text,
        // so the order of strings_ must not change afterwards.
        b.u16(row).u16(col).u16(xf(style)).u32(static_cast<quint32>(shared_string(text)));
        put_cell(row, col, 0x00FD, b.data);
    }

    void do_number(int row, int col, double value, const CellStyle& style) override {
        Bytes b;
        b.u16(row).u16(col).u16(xf(style)).f64(value);
        put_cell(row, col, 0x0203, b.data);
    }

    void do_blank(int row, int col, const CellStyle& style) override {
        const int index = xf(style);
        if (index == 15) return;  // a blank without a format is no cell at all
        Bytes b;
        b.u16(row).u16(col).u16(index);
        put_cell(row, col, 0x0201, b.data);
    }

    void do_hyperlink(int row, int col, const QString& target, const QString& text, const CellStyle& style) override {
        // The visible text is an ordinary cell; the link is a separate record laid over the same
        // position, which build_sheet writes after all cells.
        do_text(row, col, text, style);
        static const unsigned char link_class[16] = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                                     0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
        static const unsigned char url_moniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                                      0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
        Bytes b;
        // The linked range is given as first row, last row, first column, last column, here a
        // single cell.
        b.u16(row).u16(row).u16(col).u16(col);
        b.raw(link_class, 16);
        b.u32(2);
        b.u32(0x17);  // moniker, absolute, display name given by the site, display name
        // Shortens only the display name inside the link record; the cell above still gets the
        // whole text.
        const QString shown = text.left(1000);
        // This length counts characters including the terminating zero, while the length of the
        // address below counts bytes: a target of 10 characters gives (10 + 1) * 2 = 22.
        b.u32(static_cast<quint32>(shown.size() + 1));
        append_chars(b, shown, true);
        b.u16(0);
        b.raw(url_moniker, 16);
        b.u32(static_cast<quint32>((target.size() + 1) * 2));
        append_chars(b, target, true);
        b.u16(0);
        sheet().links.push_back(b.data);
    }

    void do_sum(int row, int col, int first_row, int first_col, int last_row, int last_col, double cached,
                const CellStyle& style) override {
        Bytes rgce;
        // An area reference token: both rows, then both columns. The two top bits 0xC000 mark row
        // and column as relative, so the formula reads A1:A9 without dollar signs and adapts when
        // it is copied.
        rgce.u8(0x25).u16(first_row).u16(last_row).u16(first_col | 0xC000).u16(last_col | 0xC000);
        rgce.u8(0x42).u8(1).u16(4);  // SUM with one argument
        Bytes b;
        // The cached result is what a program shows until it calculates the formula itself; option
        // bit 0 asks for recalculation.
        b.u16(row).u16(col).u16(xf(style)).f64(cached).u16(0x0001).u32(0);
        // The formula's tokens follow their byte length, here 9 for the area and 4 for the
        // function, 13 in all.
        b.u16(static_cast<int>(rgce.data.size())).raw(rgce.data);
        put_cell(row, col, 0x0006, b.data);
    }

    void do_merge(int first_row, int first_col, int last_row, int last_col, const QString& text,
                  const CellStyle& style) override {
        // Only the top left cell gets text and format; the other cells of the range are not
        // written here. The range is recorded even when the text is empty and no cell results.
        do_text(first_row, first_col, text, style);
        sheet().merges.push_back({first_row, last_row, first_col, last_col});
    }

    bool do_close() override {
        // A workbook with a failed step is not written: the old file of the name stays.
        if (!ok()) return false;
        // Offsets are first collected relative to the start of the first sheet, since the globals
        // stand before all sheets in the stream. With globals of 3000 bytes, a sheet at 500 ends
        // up at 3500.
        QByteArray globals = build_globals();
        QByteArray sheets;
        std::vector<quint32> offsets;
        for (std::size_t i = 0; i < sheets_.size(); ++i) {
            offsets.push_back(static_cast<quint32>(sheets.size()));
            sheets.append(build_sheet(sheets_[i], i == 0));
        }
        // The sheet list holds each sheet's offset in the stream: patched now that the
        // size of the globals is known.
        for (std::size_t i = 0; i < sheets_.size(); ++i)
            qToLittleEndian(static_cast<quint32>(globals.size()) + offsets[i], globals.data() + boundsheet_at_[i] + 4);
        const QByteArray file = compound_file_with_stream(QStringLiteral("Workbook"), globals + sheets);
        QString error;
        if (!write_output_file(file_name(), file, &error)) {
            fail(error);
            return false;
        }
        return true;
    }

private:
    SheetData& sheet() { return sheets_.back(); }

    // Files one finished cell record under its row. Records written from left to right are simply
    // appended, which needs no map; the first cell that breaks the order, or repeats the last
    // column, moves the whole row into the map. There a second write to a column replaces the
    // first.
    void put_cell(int row, int col, int type, const QByteArray& data) {
        SheetData& s = sheet();
        QByteArray bytes;
        record(bytes, type, data);
        SheetData::Row& r = s.row(row);
        if (r.unordered.empty() && col > r.last_col) {
            r.cells.append(bytes);
        } else {
            if (r.unordered.empty()) {
                // Split the records written so far by their column (offset 6 of a cell record).
                for (qsizetype at = 0; at + 4 <= r.cells.size();) {
                    const int length = qFromLittleEndian<quint16>(r.cells.constData() + at + 2);
                    const int c = qFromLittleEndian<quint16>(r.cells.constData() + at + 6);
                    r.unordered[c] = r.cells.mid(at, 4 + length);
                    at += 4 + length;
                }
                // A row uses either cells or unordered, never both. build_sheet relies on this
                // when it writes one after the other.
                r.cells.clear();
            }
            r.unordered[col] = bytes;
        }
        // -1 has to be replaced rather than compared, or the minimum would stay at -1.
        r.first_col = r.first_col < 0 ? col : std::min(r.first_col, col);
        r.last_col = std::max(r.last_col, col);
        s.min_col = s.min_col < 0 ? col : std::min(s.min_col, col);
        s.max_col = std::max(s.max_col, col);
    }

    // Returns the index of the text and adds it when new. Every call counts as a use, because the
    // table's header holds the number of references as well as of different strings: "a", "b", "a"
    // gives 3 uses and 2 strings.
    int shared_string(const QString& text) {
        ++string_uses_;
        const auto it = string_index_.constFind(text);
        if (it != string_index_.constEnd()) return it.value();
        const int index = static_cast<int>(strings_.size());
        strings_.push_back(text);
        string_index_.insert(text, index);
        return index;
    }

    // Empty and "General" in any case are the built-in format 0. Any other code is compared
    // exactly and added once, so the first custom code gets 164 and the second 165.
    int number_format(const QString& code) {
        if (code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) return 0;
        for (std::size_t i = 0; i < formats_.size(); ++i)
            if (formats_[i] == code) return kFirstCustomFormat + static_cast<int>(i);
        formats_.push_back(code);
        return kFirstCustomFormat + static_cast<int>(formats_.size()) - 1;
    }

    // Finds or adds the cell format for a style and returns its index in the file. Cells with the
    // same look share one entry.
    int xf(const CellStyle& style) {
        XfKey key;
        // The bold font is the fifth record written, yet its number is 5, as the numbering leaves
        // out 4.
        key.font = style.bold ? 5 : 0;
        key.format = number_format(style.number_format);
        key.wrap = style.wrap;
        key.fill = style.fill ? palette_index(*style.fill) : 0;
        if (key == XfKey{}) return 15;
        for (std::size_t i = 0; i < xfs_.size(); ++i)
            if (xfs_[i] == key) return kFirstCellXf + static_cast<int>(i);
        // The format limits the number of cell formats to about four thousand. After fail() the
        // returned 15 only lets the calls continue, since do_close writes no workbook with a
        // failed step.
        if (kFirstCellXf + xfs_.size() >= 4000) {
            fail(QStringLiteral("Preveč različnih oblik celic."));
            return 15;
        }
        xfs_.push_back(key);
        return kFirstCellXf + static_cast<int>(xfs_.size()) - 1;
    }

    // Builds the 20 bytes of one XF record, for a style format or a cell format. Both kinds share
    // the index space, so build_globals decides the numbering by the order in which it writes
    // them.
    static QByteArray xf_record(const XfKey& key, bool style_xf) {
        Bytes b;
        b.u16(key.font).u16(key.format);
        b.u16(style_xf ? 0xFFF5 : 0x0001);
        b.u8((key.wrap ? 0x08 : 0x00) | (key.wrap ? 0x00 : 0x20));  // wrapped text at the top, else bottom
        b.u8(0);
        b.u8(0);
        // These bits tell which groups the cell format sets itself instead of taking them from its
        // parent style: number format, font, alignment, pattern.
        int used = 0;
        if (!style_xf) {
            if (key.format) used |= 0x04;
            if (key.font) used |= 0x08;
            if (key.wrap) used |= 0x10;
            if (key.fill) used |= 0x40;
        } else {
            used = 0xF4;
        }
        b.u8(used);
        b.u32(0);
        b.u32(key.fill ? 0x04000000u : 0u);  // solid pattern
        // The low 7 bits are the pattern colour and the next 7 the background, 0x41 for the
        // system's window background. Red, index 10, gives 0x0A | 0x2080 = 0x208A; without fill
        // both are system colours, 0x20C0.
        b.u16(key.fill ? (key.fill | (0x41 << 7)) : 0x20C0);
        return b.data;
    }

    // Writes the workbook part of the stream. It must run after the last cell is collected, since
    // it lists all fonts, formats and strings, and it leaves the sheet offsets open for do_close.
    QByteArray build_globals() {
        QByteArray out;
        record(out, 0x0809, Bytes().u16(0x0600).u16(0x0005).u16(0x0DBB).u16(0x07CC).u32(0).u32(0x06).data);
        // Code page 1200 is UTF-16, the text encoding of BIFF8.
        record(out, 0x0042, Bytes().u16(1200).data);
        record(out, 0x003D,
               Bytes().u16(0).u16(0).u16(0x4000).u16(0x2000).u16(0x0038).u16(0).u16(0).u16(1).u16(0x0258).data);
        // 0 selects the date system that starts in 1900; date cells are plain numbers and depend
        // on it.
        record(out, 0x0022, Bytes().u16(0).data);
        // Fonts 0 to 3 plain (index 4 does not exist), 5 bold.
        for (int i = 0; i < 5; ++i) {
            Bytes f;
            // The height 200 is 10 points in twips, the weight 700 is bold and 400 normal. 0xEE is
            // the East European character set.
            f.u16(200).u16(0).u16(0x7FFF).u16(i == 4 ? 700 : 400).u16(0).u8(0).u8(0).u8(0xEE).u8(0);
            f.raw(unicode_string(QStringLiteral("Arial"), true));
            record(out, 0x0031, f.data);
        }
        for (std::size_t i = 0; i < formats_.size(); ++i) {
            Bytes f;
            f.u16(kFirstCustomFormat + static_cast<int>(i)).raw(unicode_string(formats_[i], false));
            record(out, 0x041E, f.data);
        }
        // Fifteen style formats take indices 0 to 14 and the default cell format takes 15, the
        // index that xf(), the columns and the rows refer to.
        for (int i = 0; i < 15; ++i) record(out, 0x00E0, xf_record({}, true));
        record(out, 0x00E0, xf_record({}, false));
        for (const XfKey& key : xfs_) record(out, 0x00E0, xf_record(key, false));
        // Declares the built-in style Normal on style format 0.
        record(out, 0x0293, Bytes().u16(0x8000).u8(0).u8(0xFF).data);
        boundsheet_at_.clear();
        for (const SheetData& s : sheets_) {
            // Remembers where the record starts, in the order of sheets_, so that do_close can
            // find the offset field.
            boundsheet_at_.push_back(out.size());
            Bytes b;
            b.u32(0).u16(0).raw(unicode_string(s.name, true));
            record(out, 0x0085, b.data);
        }
        append_sst(out);
        record(out, 0x000A, {});
        return out;
    }

    // The shared strings, split into CONTINUE records at 8224 bytes; a string's characters
    // never split inside one, and a continued string repeats its option byte.
    void append_sst(QByteArray& out) {
        std::vector<QByteArray> records;
        QByteArray current =
            Bytes().u32(static_cast<quint32>(string_uses_)).u32(static_cast<quint32>(strings_.size())).data;
        auto next_record = [&] {
            records.push_back(current);
            current.clear();
        };
        for (const QString& s : strings_) {
            const bool wide = !fits_latin1(s);
            const int char_bytes = wide ? 2 : 1;
            // The count, the option byte and at least one character must stand in the same record;
            // otherwise the string starts in a new one.
            if (current.size() + 3 + char_bytes > kMaxRecordData) next_record();
            current.append(Bytes().u16(static_cast<int>(s.size())).u8(wide ? 1 : 0).data);
            qsizetype done = 0;
            while (done < s.size()) {
                // Rounds down to whole characters, so a wide string may leave one byte of the
                // record unused. A Latin string of 10000 characters at the start of the table
                // finds 8 + 3 bytes taken, puts 8213 characters here and the remaining 1787 into a
                // CONTINUE record.
                qsizetype room = (kMaxRecordData - current.size()) / char_bytes;
                if (room <= 0) {
                    next_record();
                    current.append(static_cast<char>(wide ? 1 : 0));
                    room = (kMaxRecordData - 1) / char_bytes;
                }
                const qsizetype n = std::min(room, s.size() - done);
                Bytes chars;
                append_chars(chars, s.mid(done, n), wide);
                current.append(chars.data);
                done += n;
            }
        }
        records.push_back(current);
        for (std::size_t i = 0; i < records.size(); ++i) record(out, i == 0 ? 0x00FC : 0x003C, records[i]);
    }

    // Writes one sheet's records in the order the format expects: columns, dimensions, rows with
    // cells, window, merges, links. Each sheet is a substream with its own BOF and EOF.
    static QByteArray build_sheet(const SheetData& s, bool first) {
        QByteArray out;
        record(out, 0x0809, Bytes().u16(0x0600).u16(0x0010).u16(0x0DBB).u16(0x07CC).u32(0).u32(0x06).data);
        for (const auto& [col, width] : s.columns) {
            // Widths are in 1/256 of a character: 10.5 becomes 2688. A negative width means the
            // default of 8 characters plus 182/256 of padding, 2230.
            const int units = width.first < 0 ? 8 * 256 + 182
                                              : std::clamp(static_cast<int>(std::lround(width.first * 256)), 0, 0xFFFF);
            record(out, 0x007D, Bytes().u16(col).u16(col).u16(units).u16(15).u16(width.second ? 1 : 0).u16(0).data);
        }
        // The dimensions name the first used row and column and the ones after the last used.
        // Front and back are enough for the rows because these come in ascending order; an empty
        // sheet gives zeros.
        const int first_row = s.rows.empty() ? 0 : s.rows.front().index;
        const int last_row = s.rows.empty() ? 0 : s.rows.back().index + 1;
        record(out, 0x0200,
               Bytes()
                   .u32(static_cast<quint32>(first_row))
                   .u32(static_cast<quint32>(last_row))
                   .u16(std::max(0, s.min_col))
                   .u16(s.max_col + 1)
                   .u16(0)
                   .data);
        // Rows in blocks of 32: the block's ROW records, then its cells.
        for (std::size_t i = 0; i < s.rows.size();) {
            std::size_t end = i;
            // Blocks go by row number, not by count, since rows may be missing: rows 5 and 31
            // share block 0, row 32 opens block 1.
            const int block = s.rows[i].index / 32;
            while (end < s.rows.size() && s.rows[end].index / 32 == block) ++end;
            for (std::size_t r = i; r < end; ++r) {
                const SheetData::Row& row = s.rows[r];
                const int min_col = row.first_col < 0 ? 0 : row.first_col;
                const int max_col = row.last_col < 0 ? 0 : row.last_col + 1;
                // Bit 0x8000 marks the default height, 255 twips. A height set by the caller goes
                // without it, and option bit 0x0040 below tells that it was set by hand, so that
                // it isn't fitted automatically.
                const int height = row.height_twips ? row.height_twips : (0x8000 | 255);
                record(out, 0x0208,
                       Bytes()
                           .u16(row.index)
                           .u16(min_col)
                           .u16(max_col)
                           .u16(height)
                           .u16(0)
                           .u16(0)
                           .u16(row.height_twips ? 0x0140 : 0x0100)
                           .u16(0x000F)
                           .data);
            }
            for (std::size_t r = i; r < end; ++r) {
                out.append(s.rows[r].cells);
                for (const auto& [col, cell] : s.rows[r].unordered) out.append(cell);
            }
            i = end;
        }
        int flags = 0x00B6;
        // Only the first sheet is selected and shown when the workbook opens.
        if (first) flags |= 0x0600;
        if (s.frozen > 0) flags |= 0x0108;
        record(out, 0x023E, Bytes().u16(flags).u16(0).u16(0).u16(0x40).u16(0).u16(0).u16(0).u16(0).u16(0).data);
        // The pane splits below the frozen rows: with 2 frozen rows the lower pane starts at row
        // index 2, and pane 2, the bottom left, is the active one. The frozen bits in the window
        // flags are needed too, or it would be read as an ordinary split.
        if (s.frozen > 0) record(out, 0x0041, Bytes().u16(0).u16(s.frozen).u16(s.frozen).u16(0).u16(2).data);
        // A record takes up to 1026 ranges: 2 + 1026 * 8 = 8210 bytes, within the record limit.
        // More ranges go into further records of the same type.
        for (std::size_t i = 0; i < s.merges.size(); i += 1026) {
            const std::size_t n = std::min<std::size_t>(1026, s.merges.size() - i);
            Bytes b;
            b.u16(static_cast<int>(n));
            for (std::size_t k = i; k < i + n; ++k)
                b.u16(s.merges[k][0]).u16(s.merges[k][1]).u16(s.merges[k][2]).u16(s.merges[k][3]);
            record(out, 0x00E5, b.data);
        }
        for (const QByteArray& link : s.links) record(out, 0x01B8, link);
        record(out, 0x000A, {});
        return out;
    }

    std::vector<SheetData> sheets_;
    std::vector<QString> strings_;
    QHash<QString, int> string_index_;
    qint64 string_uses_ = 0;
    std::vector<QString> formats_;
    std::vector<XfKey> xfs_;
    // One position per sheet in the globals, filled by build_globals and used by do_close.
    std::vector<qsizetype> boundsheet_at_;
};

}  // namespace

std::unique_ptr<SheetWriter> create_xls_writer(const QString& file_name) {
    return std::make_unique<XlsSheetWriter>(file_name);
}

}  // namespace zeter
