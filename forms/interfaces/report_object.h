#pragma once
// PForm, the report object: every printout of the system is built by one. The caller
// starts it with Init, declares columns, lists records, group headings, free cells and
// lines, ends the listing and finishes it. The printing library registers its factory at
// start-up; libraries below printing reach it through create_report_object(). Beside it,
// the page engine's current printer.
//
// Measures: a position or width of 0 or above is millimetres, below 0 character columns.
// Frame letters: L left, D right, Z top, S bottom, "ALL", "NL", "ND", "NZ", "NS".
// Operations without a body here do nothing in doubles that record only what they need.

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace zeter {

namespace db {
class Dataset;
}

// The fields of a report that callers set after Init and while listing; each takes
// effect from the next operation that reads it. Init puts back these defaults.
struct PFormFields {
    QString title;
    QString subtitle;
    QString subtitle2;      // a third title line
    QString default_frame;  // frame letters of every column without its own
    QString totals_label = QStringLiteral("SKUPAJ ");
    QString mail_address;
    QString mail_text;
    int mail_partner = 0;
    int mail_shop = 0;
    bool mail_send_at_once = false;
    QString sheet_amount_format;   // spreadsheet number formats; empty = the writer's own
    QString sheet_integer_format;
    int style = 0;             // current weight: units digit 1 or more is bold
    int record_separator = 0;  // between records: 0 none, 1 blank, 2 "-", 3 "=", 4 "."
    bool page_per_group = false;
    bool show_date = true;
    bool show_time = false;
    bool show_page_number = true;
    bool show_program_tag = true;
    bool print_totals = true;
    bool repeat_column_headings = true;  // at the top of each page and after group headings
    bool no_page_breaks = false;
    bool print_page_header = true;
    bool memo_cell_auto_height = false;  // grid view: rows grow with long text cells
    bool collect_table_lines = false;    // the report's lines also go to the engine's table view
};

class PForm {
public:
    PForm() = default;
    PForm(const PForm&) = delete;
    PForm& operator=(const PForm&) = delete;
    virtual ~PForm() = default;

    PFormFields& fields() { return fields_; }
    const PFormFields& fields() const { return fields_; }

    // ---- the virtual operations, in their fixed order --------------------------------
    // Hands the finished report to its output. True when the output was made: the report
    // reached its back-end and the back-end printed, wrote or showed it. False after
    // Discard, for an empty grid preview, and when the output failed (the reason was
    // shown); a caller that commits, deletes or reports success after a printout acts on it.
    virtual bool Finish() = 0;
    // Lists the current record: line 0 or below all its lines, else only that line;
    // weight -1 keeps the current one; the percentages enlarge the type and raise the
    // rows on graphic output.
    virtual void PrintRecord(int line = 0, int weight = -1, double grow_percent = 0, double raise_percent = 0) {
        (void)line, (void)weight, (void)grow_percent, (void)raise_percent;
    }
    virtual void PrintPageHeader() {}
    // Closes the page; the next line starts a new one with its headings.
    virtual void NewPage() {}
    virtual void PrintReportTitle() {}
    virtual void PrintHeading() {}
    virtual void PrintColumnHeadings() {}
    virtual void PrintTopLines() {}
    virtual void PrintBottomLines() {}
    virtual void PrintClosingBlock(int weight, double size, double x_offset) { (void)weight, (void)size, (void)x_offset; }

    // ---- starting -----------------------------------------------------------------------
    // Starts a report for the output choice (of TForm_ekran::add_izhod): lines per
    // record, lines per page (0 = 62), the smallest characters per inch of graphic
    // output (below 10 counts as 12); with the grid option, output 100 is the grid
    // preview. False when the report cannot start (the reason was shown).
    virtual bool Init(int output, bool landscape, const QString& title, const QString& subtitle, int lines_per_record,
                      int lines_per_page, int min_cpi_graphic, bool grid_option) {
        (void)landscape, (void)lines_per_record, (void)lines_per_page, (void)grid_option;
        return Init(output, min_cpi_graphic, title, subtitle, false);
    }
    // The common start: portrait, one line per record, 62 lines per page; with the
    // fixed-width font cell texts are not trimmed.
    virtual bool Init(int output, int layout, const QString& title, const QString& subtitle,
                      bool fixed_width_font) = 0;
    // Switches the output to a spreadsheet file (after Init, before the first line); the
    // output value then reads "set by code".
    virtual void SetOutputExcel(const QString& file_name, bool mail, bool silent, bool keep_extension) {
        (void)file_name, (void)mail, (void)silent, (void)keep_extension;
    }
    // Redirects the report to the graphic printer (portrait or landscape); a preview above
    // 0 shows the preview first, above 99 it is read as an output code.
    virtual void SetOutputPrinter(bool landscape, int preview) { (void)landscape, (void)preview; }
    // Redirects the report to a PDF file.
    virtual void SetOutputPdf(const QString& file_name, bool offer_mail, bool silent) {
        (void)file_name, (void)offer_mail, (void)silent;
    }
    // After the graphic printout a PDF copy is made too (1) or not (0).
    virtual void SetGraphicAndPdf(int mode) { (void)mode; }
    // Every level-1 group begins on a new page; may be switched during the listing.
    virtual void SetPagePerGroup(bool on) { fields_.page_per_group = on; }
    virtual bool PagePerGroup() const { return fields_.page_per_group; }
    // The report goes to the grid preview (output code -100) instead of pages.
    virtual void SetGridPreview(bool on) { (void)on; }
    virtual bool GridPreview() const { return false; }
    // The grid preview or a spreadsheet file: outputs whose columns become table fields.
    virtual bool SheetOutput() const { return GridPreview(); }
    // A graphic output (printer, PDF, HTML, grid preview) rather than plain text lines.
    virtual bool GraphicOutput() const { return false; }
    // Left and right margins of graphic pages in mm; the page geometry follows.
    virtual void SetMargins(double left, double right) { (void)left, (void)right; }
    // Date columns of the sheet tables are date-times.
    virtual void SetGridDateTimes(bool on) { (void)on; }
    // Page geometry for A4 (or A3) after the margins changed.
    virtual void SetPageLayout(bool a3 = false) { (void)a3; }
    // Character size (steps 5, 6, 8, 10, 12, 17, 20) and weight; SetFont also writes them.
    virtual void SetCharsPerInch(int weight, double size) { (void)weight, (void)size; }
    virtual void SetFont(int weight, double size) { (void)weight, (void)size; }
    // Report title lines above the listing (at most 30; "." is an empty line).
    virtual void AddTitleLine(const QString& text, int size = 0, int weight = 0) { (void)text, (void)size, (void)weight; }
    virtual void ClearTitleLines() {}

    // ---- columns --------------------------------------------------------------------------
    // A value comes from the dataset's field when a dataset is given (the variable is then
    // null), else from the caller's variable, read at every record. Level 0 prints, 1-3
    // groups, -1 counts, -2 sums integers, -3 sums amounts; above 3 adds nothing. False
    // when the column was not added (a missing field is named in an error).
    virtual bool AddBooleanColumn(int line, const QString& caption, int width, const bool* variable, int level,
                                  db::Dataset* dataset, const QString& field_name, const QString& frame = {},
                                  int cell_weight = 0) {
        (void)line, (void)caption, (void)width, (void)variable, (void)level, (void)dataset, (void)field_name,
            (void)frame, (void)cell_weight;
        return false;
    }
    virtual bool AddTextColumn(int line, const QString& caption, int width, const QString* variable, int level,
                               db::Dataset* dataset, const QString& field_name, const QString& frame = {},
                               int cell_weight = 0, const QString& format = {}) {
        (void)line, (void)caption, (void)width, (void)variable, (void)level, (void)dataset, (void)field_name,
            (void)frame, (void)cell_weight, (void)format;
        return false;
    }
    // Right-aligned; "!n" pads with zeros to n digits.
    virtual bool AddIntegerColumn(int line, const QString& caption, int width, const int* variable, int level,
                                  db::Dataset* dataset, const QString& field_name, const QString& frame = {},
                                  int cell_weight = 0, const QString& format = {}) {
        (void)line, (void)caption, (void)width, (void)variable, (void)level, (void)dataset, (void)field_name,
            (void)frame, (void)cell_weight, (void)format;
        return false;
    }
    virtual bool AddIntegerColumnSimple(int line, const QString& caption, int width, const int* variable, int level,
                                        db::Dataset* dataset, const QString& field_name, const QString& frame = {},
                                        int cell_weight = 0) {
        return AddIntegerColumn(line, caption, width, variable, level, dataset, field_name, frame, cell_weight, {});
    }
    // The date format's L is the year letter; a time format such as "HH:MM" works too.
    virtual bool AddDateColumn(int line, const QString& caption, int width, const QDateTime* variable, int level,
                               db::Dataset* dataset, const QString& field_name, const QString& frame = {},
                               int cell_weight = 0, const QString& date_format = {}) {
        (void)line, (void)caption, (void)width, (void)variable, (void)level, (void)dataset, (void)field_name,
            (void)frame, (void)cell_weight, (void)date_format;
        return false;
    }
    // Right-aligned; summed makes it an amount sum (level -3).
    virtual bool AddNumberColumn(int line, const QString& caption, int width, int decimals, const double* variable,
                                 bool summed, db::Dataset* dataset, const QString& field_name, int level = 0,
                                 const QString& frame = {}, int cell_weight = 0, bool no_subtotals = false) {
        (void)line, (void)caption, (void)width, (void)decimals, (void)variable, (void)summed, (void)dataset,
            (void)field_name, (void)level, (void)frame, (void)cell_weight, (void)no_subtotals;
        return false;
    }
    // Code columns whose names go to the grid preview's second table: from the name
    // variable, the dataset's name field, or the lookup table (key "SIFRA" and name
    // "NAZIV" when empty).
    virtual bool AddIntegerLookupColumn(int line, const QString& caption, int width, const int* variable,
                                        const QString* name_variable, int level, db::Dataset* dataset,
                                        const QString& field_name, const QString& name_field, const QString& frame,
                                        int cell_weight, const QString& format, const QString& lookup_table,
                                        const QString& key_field, const QString& lookup_name_field) {
        (void)line, (void)caption, (void)width, (void)variable, (void)name_variable, (void)level, (void)dataset,
            (void)field_name, (void)name_field, (void)frame, (void)cell_weight, (void)format, (void)lookup_table,
            (void)key_field, (void)lookup_name_field;
        return false;
    }
    virtual bool AddTextLookupColumn(int line, const QString& caption, int width, const QString* variable,
                                     const QString* name_variable, int level, db::Dataset* dataset,
                                     const QString& field_name, const QString& name_field, const QString& frame,
                                     int cell_weight, const QString& format, const QString& lookup_table,
                                     const QString& key_field, const QString& lookup_name_field) {
        (void)line, (void)caption, (void)width, (void)variable, (void)name_variable, (void)level, (void)dataset,
            (void)field_name, (void)name_field, (void)frame, (void)cell_weight, (void)format, (void)lookup_table,
            (void)key_field, (void)lookup_name_field;
        return false;
    }

    // ---- groups -----------------------------------------------------------------------------
    // Before the record that may start a group: the totals of the group that ended and
    // the new heading. Weight -1 is bold for the first text, normal for the others; a
    // size below 5 fits the longest text.
    virtual void PrintGroupHeader1(const QString& text, int weight = -1, double size = 0, const QString& box_text = {},
                                   double box_width = 0, int box_column = -1, int box_digits = 0, int box_lines = 0,
                                   bool box_option = false) {
        (void)weight, (void)size, (void)box_text, (void)box_width, (void)box_column, (void)box_digits,
            (void)box_lines, (void)box_option;
        PrintGroupHeader(1, text);
    }
    virtual void PrintGroupHeader2(const QString& text1, const QString& text2, double size1 = 0, int weight1 = -1,
                                   double size2 = 0, int weight2 = -1) {
        (void)text2, (void)size1, (void)weight1, (void)size2, (void)weight2;
        PrintGroupHeader(1, text1);
    }
    virtual void PrintGroupHeader3(const QString& text1, const QString& text2, const QString& text3,
                                   double size1 = 0, int weight1 = -1, double size2 = 0, int weight2 = -1,
                                   double size3 = 0, int weight3 = -1) {
        (void)text2, (void)text3, (void)size1, (void)weight1, (void)size2, (void)weight2, (void)size3,
            (void)weight3;
        PrintGroupHeader(1, text1);
    }
    // A level-1 heading (PrintGroupHeader1 with the callers' usual arguments).
    virtual void PrintGroupHeader(int level, const QString& text) { PrintLeftLine(text); (void)level; }
    // A level-1 grouping value differs from the remembered one.
    virtual bool GroupChanged() { return false; }
    // The totals of the level (0 = grand totals) as the end of its group prints them.
    virtual void EndGroup(int level) { (void)level; }

    // ---- cells and lines --------------------------------------------------------------------
    // Alignment L, D (or R), C, or "-" for a rule of the rule character; the text position
    // places the text inside a rule cell; a size of 0 keeps the current size and weight.
    virtual void AddCell(QChar alignment, const QString& text, double position, double width, double size,
                         int weight, const QString& frame, double font_size, QChar rule_char, QChar text_position,
                         int shade) {
        (void)alignment, (void)text, (void)position, (void)width, (void)size, (void)weight, (void)frame,
            (void)font_size, (void)rule_char, (void)text_position, (void)shade;
    }
    virtual void AddLeftCell(const QString& text, int weight = 0, double position = 0, double width = 0,
                             double size = 0, const QString& frame = {}, double font_size = 0, int shade = 0) {
        AddCell(u'L', text, position, width, size, weight, frame, font_size, QChar(), u'C', shade);
    }
    virtual void AddRightCell(const QString& text, int weight = 0, double position = 0, double width = 0,
                              double size = 0, const QString& frame = {}, double font_size = 0, int shade = 0) {
        AddCell(u'D', text, position, width, size, weight, frame, font_size, QChar(), u'C', shade);
    }
    virtual void AddRuleCell(QChar rule_char, const QString& text, double position, double width,
                             QChar text_position = u'C', double size = 0, int weight = 0, const QString& frame = {},
                             double font_size = 0) {
        AddCell(u'-', text, position, width, size, weight, frame, font_size, rule_char, text_position, 0);
    }
    // Writes the pending cells as one line.
    virtual void FlushCells() {}
    // Ends the current line (writing pending cells) and moves on count lines.
    virtual void NewLine(int count = 1) { (void)count; }
    // A left-aligned line.
    virtual void PrintLeftLine(const QString& text, int weight, double position = 0, double width = 0,
                               double size = 0, const QString& frame = {}, double font_size = 0, int shade = 0) {
        (void)weight, (void)position, (void)width, (void)size, (void)frame, (void)font_size, (void)shade;
        PrintLeftLine(text);
    }
    virtual void PrintLeftLine(const QString& text) = 0;
    // A rule line; callers usually pass "-", no text, position 0 and width -112 or -140.
    virtual void PrintRule(QChar rule_char, const QString& text, double position, double width,
                           QChar text_position = u'C', double size = 0, int weight = 0, const QString& frame = {}) {
        (void)text, (void)position, (void)width, (void)text_position, (void)size, (void)weight, (void)frame;
        PrintRule(rule_char);
    }
    // A rule of the character across the report.
    virtual void PrintRule(QChar c) { PrintLeftLine(QString(80, c)); }
    // A word-wrapped block from the current line, framed as a whole; when x, y or width
    // is negative, x and width are characters.
    virtual void PrintWrappedText(const QString& text, QChar alignment, double x, double y, double width,
                                  double size = 0, int weight = 0, const QString& frame = {}) {
        (void)text, (void)alignment, (void)x, (void)y, (void)width, (void)size, (void)weight, (void)frame;
    }
    // Graphic output only: a multi-line memo text, and an RTF document from a file.
    virtual void PrintMemoText(const QString& text, QChar alignment, double x, double y, double width,
                               double size = 0, int weight = 0, const QString& frame = {}) {
        (void)text, (void)alignment, (void)x, (void)y, (void)width, (void)size, (void)weight, (void)frame;
    }
    virtual void PrintRtfFile(const QString& file_name, QChar alignment, double x, double y, double width,
                              double size = 0, int weight = 0, const QString& frame = {}) {
        (void)file_name, (void)alignment, (void)x, (void)y, (void)width, (void)size, (void)weight, (void)frame;
    }

    // ---- ending -------------------------------------------------------------------------------
    // Drops the report without output.
    virtual void Discard() {}
    // Totals and footer; an empty grid preview shows "Ni podatkov za izpis!" and is discarded.
    virtual void EndListing() = 0;

protected:
    PFormFields fields_;
};

using ReportObjectFactory = std::function<std::unique_ptr<PForm>()>;
ReportObjectFactory set_report_object_factory(ReportObjectFactory factory);  // returns the previous one
std::unique_ptr<PForm> create_report_object();  // none without a registered engine
bool report_object_available();

// The page engine's current printer: its name, empty for the system's default. Printing
// sets it at start-up and from its printer setup; lower libraries read and set it.
QString current_printer();
void set_current_printer(const QString& name);

}  // namespace zeter
