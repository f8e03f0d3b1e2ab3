// The XLSX writer on libxlsxwriter in constant-memory mode: a sheet's rows go to a temporary
// file as soon as the next row starts, so memory stays flat however many rows are written.

#include "core/files/temp_files.h"
#include "printing/files/output_file.h"
#include "printing/sheets/sheet_writer.h"
#include "printing/sheets/sheet_writer_factories.h"
#include "printing/sheets/xlsx_number_digits.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <xlsxwriter.h>

#include <iterator>
#include <map>
#include <memory>
#include <vector>

namespace zeter {

namespace {

bool hex_digit(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }

// Whether text holds "_xHHHH_" at i, which a reader takes for an escaped character.
bool escape_at(const QString& text, qsizetype i) {
    return i + 6 < text.size() && text[i] == u'_' && text[i + 1] == u'x' && hex_digit(text[i + 2]) &&
           hex_digit(text[i + 3]) && hex_digit(text[i + 4]) && hex_digit(text[i + 5]) && text[i + 6] == u'_';
}

// A cell's text: a line break in XLSX is LF alone (the library would write a CR as
// "_x000D_", which spreadsheet programs show as it stands), and the "_" of a literal
// "_xHHHH_" is escaped as "_x005F_". The library takes at most 32767 characters, the
// escapes among them: a text that grows past them ends before the character that would
// not fit.
QByteArray cell_text(const QString& text) {
    constexpr qsizetype kMaxChars = 32767;
    // Most texts hold neither: written as they are.
    const auto changed = [&text](qsizetype i) { return text[i] == u'\r' || escape_at(text, i); };
    qsizetype first = 0;
    while (first < text.size() && !changed(first)) ++first;
    if (first == text.size() && text.size() <= kMaxChars) return text.toUtf8();
    QString out;
    out.reserve(text.size());
    qsizetype chars = 0;
    for (qsizetype i = 0; i < text.size();) {
        QStringView piece = QStringView(text).mid(i, 1);
        qsizetype length = 1, step = 1;
        if (text[i] == u'\r') {
            piece = u"\n";
            step = i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
        } else if (escape_at(text, i)) {
            piece = u"_x005F_";
            length = 7;
        } else if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            piece = QStringView(text).mid(i, 2);
            step = 2;
        }
        if (chars + length > kMaxChars) break;
        out += piece;
        chars += length;
        i += step;
    }
    return out.toUtf8();
}

class XlsxSheetWriter final : public SheetWriter {
public:
    explicit XlsxSheetWriter(const QString& file_name) : SheetWriter(SpreadsheetFormat::Xlsx, file_name) {
        // The workbook goes to a work file beside the target and replaces it only complete.
        out_ = std::make_unique<OutputFile>(file_name);
        if (!out_->ok()) {
            fail(out_->error());
            return;
        }
        path_ = QFile::encodeName(out_->work_path());
        const QString tmp = temp_folder();
        tmpdir_ = QFile::encodeName(tmp.isEmpty() ? QStringLiteral("/tmp") : tmp);
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmpdir_.data();
        workbook_ = workbook_new_opt(path_.constData(), &options);
        if (!workbook_) fail(QStringLiteral("Ne morem pripraviti datoteke %1.").arg(file_name));
    }

    ~XlsxSheetWriter() override {
        if (workbook_) lxw_workbook_free(workbook_);
    }

protected:
    bool do_add_sheet(const QString& name) override {
        if (!workbook_) return false;
        flush_merges(-1);
        const QByteArray utf8 = name.toUtf8();
        sheet_ = workbook_add_worksheet(workbook_, utf8.constData());
        if (!sheet_) {
            fail(QStringLiteral("Ne morem dodati delovnega lista \"%1\".").arg(name));
            return false;
        }
        ++sheets_;
        return true;
    }

    void do_column(int col, double width, bool hidden) override {
        lxw_row_col_options options{};
        options.hidden = hidden ? 1 : 0;
        check(worksheet_set_column_opt(sheet_, col, col, width < 0 ? LXW_DEF_COL_WIDTH : width, nullptr, &options));
    }

    void do_row_height(int row, double points) override {
        flush_merges(row);
        check(worksheet_set_row(sheet_, row, points, nullptr));
    }

    void do_freeze_rows(int rows) override { worksheet_freeze_panes(sheet_, rows, 0); }

    void do_text(int row, int col, const QString& text, const CellStyle& style) override {
        flush_merges(row);
        forget_digits(row, col);
        const QByteArray utf8 = cell_text(text);
        if (utf8.isEmpty())
            check(worksheet_write_blank(sheet_, row, col, format(style)));
        else
            check(worksheet_write_string(sheet_, row, col, utf8.constData(), format(style)));
    }

    void do_number(int row, int col, double value, const CellStyle& style) override {
        flush_merges(row);
        check(worksheet_write_number(sheet_, row, col, value, format(style)));
        forget_digits(row, col);
        if (!digits_beyond_sixteen(value).isEmpty()) digits_.push_back({sheets_, row, col, value});
    }

    void do_blank(int row, int col, const CellStyle& style) override {
        flush_merges(row);
        forget_digits(row, col);
        // A blank without a format is no cell at all.
        if (lxw_format* f = format(style)) check(worksheet_write_blank(sheet_, row, col, f));
    }

    void do_hyperlink(int row, int col, const QString& target, const QString& text, const CellStyle& style) override {
        flush_merges(row);
        forget_digits(row, col);
        const QByteArray url = target.toUtf8();
        const QByteArray shown = cell_text(text);
        CellStyle link = style;
        lxw_format* f = format(link);
        const lxw_error error =
            worksheet_write_url_opt(sheet_, row, col, url.constData(), f, shown.constData(), nullptr);
        if (error != LXW_NO_ERROR) check(worksheet_write_string(sheet_, row, col, shown.constData(), f));
    }

    void do_sum(int row, int col, int first_row, int first_col, int last_row, int last_col, double cached,
                const CellStyle& style) override {
        flush_merges(row);
        forget_digits(row, col);
        QString area = column_letter(first_col) + QString::number(first_row + 1);
        if (first_row != last_row || first_col != last_col)
            area += QLatin1Char(':') + column_letter(last_col) + QString::number(last_row + 1);
        const QByteArray formula = QStringLiteral("=SUM(%1)").arg(area).toUtf8();
        check(worksheet_write_formula_num(sheet_, row, col, formula.constData(), format(style), cached));
    }

    void do_merge(int first_row, int first_col, int last_row, int last_col, const QString& text,
                  const CellStyle& style) override {
        // In constant-memory mode only the current row takes cells: the text goes in now,
        // the merge itself when the writer reaches the area's last row.
        flush_merges(first_row);
        do_text(first_row, first_col, text, style);
        pending_.push_back({first_row, first_col, last_row, last_col, format(style), cell_text(text)});
        flush_merges(first_row);
    }

    bool do_close() override {
        if (!workbook_) return false;
        flush_merges(-1);
        const lxw_error error = workbook_close(workbook_);
        workbook_ = nullptr;
        if (error != LXW_NO_ERROR) {
            fail(QStringLiteral("Napaka pri zapisu datoteke %1: %2")
                     .arg(file_name(), QString::fromUtf8(lxw_strerror(error))));
            return false;
        }
        if (!ok()) return false;
        if (QString error; !put_number_digits(out_->work_path(), std::move(digits_), error)) {
            fail(error);
            return false;
        }
        if (!out_->publish()) {
            fail(out_->error());
            return false;
        }
        return true;
    }

private:
    struct Merge {
        int first_row, first_col, last_row, last_col;
        lxw_format* format;
        QByteArray text;  // written again into the first cell when it is still current
    };

    void check(lxw_error error) {
        if (error != LXW_NO_ERROR)
            fail(QStringLiteral("Napaka pri zapisu datoteke %1: %2")
                     .arg(file_name(), QString::fromUtf8(lxw_strerror(error))));
    }

    // Merges whose last row is reached (row -1: all of them) are handed to the library;
    // what it writes into rows already done is dropped by constant-memory mode.
    void flush_merges(int row) {
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (row < 0 || row >= it->last_row) {
                const lxw_error error = worksheet_merge_range(sheet_, it->first_row, it->first_col, it->last_row,
                                                              it->last_col, it->text.constData(), it->format);
                if (error != LXW_NO_ERROR && error != LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE) check(error);
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
    }

    lxw_format* format(const CellStyle& style) {
        if (style == CellStyle{}) return nullptr;
        for (auto& [key, f] : formats_)
            if (key == style) return f;
        lxw_format* f = workbook_add_format(workbook_);
        if (!style.number_format.isEmpty()) {
            const QByteArray code = style.number_format.toUtf8();
            format_set_num_format(f, code.constData());
        }
        if (style.bold) format_set_bold(f);
        if (style.wrap) {
            format_set_text_wrap(f);
            format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        }
        if (style.fill) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, *style.fill & 0xFFFFFF);
        }
        formats_.emplace_back(style, f);
        return f;
    }

    // A cell written again: the digits of a number it held before no longer stand. Only the
    // current row is open, so its entries are the last ones.
    void forget_digits(int row, int col) {
        for (auto it = digits_.rbegin(); it != digits_.rend() && it->sheet == sheets_ && it->row == row; ++it)
            if (it->col == col) {
                digits_.erase(std::next(it).base());
                return;
            }
    }

    std::unique_ptr<OutputFile> out_;
    QByteArray path_, tmpdir_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    std::vector<std::pair<CellStyle, lxw_format*>> formats_;
    std::vector<Merge> pending_;
    int sheets_ = 0;
    std::vector<XlsxNumberDigits> digits_;  // the numbers 16 digits do not hold
};

}  // namespace

std::unique_ptr<SheetWriter> create_xlsx_writer(const QString& file_name) {
    return std::make_unique<XlsxSheetWriter>(file_name);
}

}  // namespace zeter
