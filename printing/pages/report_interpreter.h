#pragma once
// The report page interpreter: reads the report text file back line by line and draws
// every text line and grid record on a page engine. One run per report and engine; the
// run writes page_info, cell_shrink and framed_table into the output part.

#include <QString>

#include <stdexcept>

namespace zeter {

class PageEngine;
class TMerkoFrxReport;
struct OTiskal;

// The report text file cannot be opened or read; the message names the file.
class ReportFileError : public std::runtime_error {
public:
    explicit ReportFileError(const QString& message) : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
};

// State of one run, kept across all lines of the file.
struct InterpreterState {
    double left_margin = 0;
    double top = 0;
    double bottom_reserve = 0;
    double cell_x = 0;         // from the left margin: where the next cell of the row begins
    double row_extra = 0;      // extra height of the current row
    QChar last_alignment;
    bool last_line_ff = false;  // the last line of the file is interpreted and holds a form feed
};

// Draws the whole report file on the engine; throws ReportFileError.
void print_report_rave(OTiskal& output, PageEngine& engine, const QString& report_file);

// The same run on the FastReport drawing class: its first page is made first, Y is the
// top of the line, and the points where FastReport differs are drawn its way.
void build_report_frx(OTiskal& output, TMerkoFrxReport& report, const QString& report_file);

// One line of the report (without its line end); on the FastReport class the same
// dispatch with its differences.
void interpret_report_line_frx(OTiskal& output, TMerkoFrxReport& report, InterpreterState& state,
                               const QString& line);
void interpret_report_line(OTiskal& output, PageEngine& engine, InterpreterState& state, const QString& line);

// A piece of a text line with its in-line printer codes.
void print_coded_text(OTiskal& output, PageEngine& engine, InterpreterState& state, QString text);

// Font of a number of characters per inch (117 / cpi pt, 120 / cpi with fixed_font,
// 100 / cpi on HTML; on FastReport rounded to whole points), with bold as given.
void set_cpi_font(const OTiskal& output, PageEngine& engine, bool bold, double cpi);

// "Courier New" at the current size when fixed (or fixed_font), else the proportional
// base font ("Arial" 12 pt, charset 238); the line height follows.
void set_base_font(const OTiskal& output, PageEngine& engine, bool fixed);

// A new page made by the interpreter (page breaks, form feeds, memos): the page number
// grows and the position goes to the left margin and the top.
void interpreter_new_page(OTiskal& output, PageEngine& engine, const InterpreterState& state);

}  // namespace zeter
