#pragma once
// One small interface over the two workbook writers: XLSX (libxlsxwriter in constant-memory
// mode) and XLS (our own BIFF8 writer in an OLE2 compound file). Sheets are added in their
// final order; a sheet's rows are written in increasing order (a row's height before its
// cells). Widths, frozen rows, merged ranges and hyperlinks may be set any time while the
// sheet is the current one. Every failure is kept in last_error(); close() writes the file
// and is false when anything failed. Texts (cells, link texts and targets, sheet names)
// are written by the one rule of export_text (core/text/export_text.h).

#include "core/files/spreadsheet_format.h"

#include <QDate>
#include <QDateTime>
#include <QRgb>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zeter {

struct CellStyle {
    QString number_format;      // empty: General
    bool bold = false;
    bool wrap = false;
    std::optional<QRgb> fill;   // solid background
    bool operator==(const CellStyle&) const = default;
};

class SheetWriter {
public:
    // XLS: at most 65536 rows and 256 columns per sheet; XLSX: 1048576 and 16384.
    static int max_rows(SpreadsheetFormat format);
    static int max_columns(SpreadsheetFormat format);

    virtual ~SheetWriter();
    SheetWriter(const SheetWriter&) = delete;
    SheetWriter& operator=(const SheetWriter&) = delete;

    SpreadsheetFormat format() const { return format_; }
    const QString& file_name() const { return file_name_; }

    // A new sheet, the current one from now on. The name is cut to 31 characters; a name
    // already used, or one holding : \ / ? * [ ], is an error.
    bool add_sheet(const QString& name);
    int sheet_count() const { return sheet_count_; }

    // Width in characters of the default font.
    void set_column_width(int col, double width);
    void set_column_hidden(int col, bool hidden);
    // Height in points; before any cell of the row is written.
    void set_row_height(int row, double points);
    void freeze_rows(int rows);

    void write_text(int row, int col, const QString& text, const CellStyle& style = {});
    void write_number(int row, int col, double value, const CellStyle& style = {});
    // Dates and date-times are stored as day numbers of the 1900 date system; those before
    // 1900, which it has no number for, as texts (dd.MM.yyyy, with hh:mm:ss[.zzz] past midnight).
    void write_date(int row, int col, const QDate& date, const CellStyle& style);
    void write_datetime(int row, int col, const QDateTime& value, const CellStyle& style);
    void write_blank(int row, int col, const CellStyle& style);
    // A hyperlink cell showing text (the target when text is empty).
    void write_hyperlink(int row, int col, const QString& target, const QString& text = {},
                         const CellStyle& style = {});
    // =SUM(first:last) over an area of the current sheet; cached is the value shown until
    // the program recalculates.
    void write_sum(int row, int col, int first_row, int first_col, int last_row, int last_col, double cached,
                   const CellStyle& style = {});
    // Merges an area; its first cell holds text. Called before any row below first_row.
    void merge(int first_row, int first_col, int last_row, int last_col, const QString& text,
               const CellStyle& style = {});

    // Every column of the current sheet gets the width of its longest text written so far
    // (numbers counted as they show), between min_width and max_width characters.
    void best_fit_columns(double min_width = 4, double max_width = 100);
    // The longest text per column of the current sheet, in characters.
    const std::vector<int>& longest_texts() const { return longest_; }

    bool close();
    bool ok() const { return error_.isEmpty(); }
    const QString& last_error() const { return error_; }

    // Excel's day number of a date (1900 date system, with its 29 February 1900).
    static double day_number(const QDate& date);
    static double day_number(const QDateTime& value);
    // "A", "B", ... "IV", ... for a 0-based column.
    static QString column_letter(int col);

protected:
    SheetWriter(SpreadsheetFormat format, const QString& file_name);
    void fail(const QString& error);

    virtual bool do_add_sheet(const QString& name) = 0;
    virtual void do_column(int col, double width, bool hidden) = 0;
    virtual void do_row_height(int row, double points) = 0;
    virtual void do_freeze_rows(int rows) = 0;
    virtual void do_text(int row, int col, const QString& text, const CellStyle& style) = 0;
    virtual void do_number(int row, int col, double value, const CellStyle& style) = 0;
    virtual void do_blank(int row, int col, const CellStyle& style) = 0;
    virtual void do_hyperlink(int row, int col, const QString& target, const QString& text,
                              const CellStyle& style) = 0;
    virtual void do_sum(int row, int col, int first_row, int first_col, int last_row, int last_col,
                        double cached, const CellStyle& style) = 0;
    virtual void do_merge(int first_row, int first_col, int last_row, int last_col, const QString& text,
                          const CellStyle& style) = 0;
    virtual bool do_close() = 0;

private:
    // What the width of a number depends on in its format.
    struct NumberShape {
        explicit NumberShape(const QString& number_format);
        QString format;
        int point = -1, decimals = 0;
        bool date_time = false, grouped = false;
    };
    bool check_cell(int row, int col);
    void note_width(int col, int chars);
    const NumberShape& number_shape(const QString& number_format);
    // The characters the number shows in its format (its text's length, at most 20).
    static int shown_length(double value, const NumberShape& shape);

    SpreadsheetFormat format_;
    QString file_name_;
    QString error_;
    std::vector<QString> sheet_names_;
    int sheet_count_ = 0;
    int last_row_ = -1;
    std::vector<int> longest_;
    std::vector<double> widths_;
    std::vector<bool> hidden_;
    std::vector<NumberShape> shapes_;  // of the formats seen; few, as a workbook has few
    bool closed_ = false;
};

// The writer of format, writing file_name whatever its extension (spreadsheet_format_for
// tells the format a name asks for).
std::unique_ptr<SheetWriter> create_sheet_writer(SpreadsheetFormat format, const QString& file_name);

}  // namespace zeter
