/*
 * Lays out a listing record by record and sends it to a printer stream, a file, a spreadsheet or a
 * grid preview, as the flags in output_ decide. The output and page geometry are settled first,
 * then the columns are added, and then each PrintRecord goes through the protected steps that
 * count the record, build its lines and collect its sheet rows. The column objects hold, format
 * and sum the values, while this class decides where the texts go. Page position, group counters,
 * current font and pending cells are shared state, so the printing methods depend on the order in
 * which they are called.
 */
#pragma once
// The report object of the system: the engine behind PForm. It keeps the columns,
// counters, page geometry, the current character size and the pending cells of the
// current line, and writes either the report text stream with its in-line codes or, on
// graphic output, grid record requests to its sink. Callers that need their own page
// header derive from it and override the virtual operations.

#include "forms/interfaces/report_object.h"
#include "printing/report/grid_preview_hooks.h"
#include "printing/report/grid_record.h"
#include "printing/report/output_part.h"
#include "printing/report/report_column.h"

#include <QVariant>

#include <array>
#include <memory>
#include <vector>

namespace zeter {

namespace db {
// A forward declaration is enough because lookups_ holds only pointers. The destructor of
// PrintReport is therefore declared here and defined where Query is a complete type, which
// unique_ptr needs in order to delete it.
class Query;
}

// One entry of title_lines_. An entry carries its own size and weight numbers, so title lines can
// differ from each other and from the body of the report.
struct ReportLine {
    QString st;
    int cpi = 0;
    int tip = 0;
};

// One pending piece of a line, kept in cells_ until the line is flushed. The starting p_cpi of 10
// equals the starting cpi_ of the report, so a default cell has the same size as a report whose
// size was not changed.
struct ReportCell {
    bool v_mm = true;
    QChar tip = u'L';
    QString st;
    double pozicija = 0;
    double sirina = 0;
    double p_cpi = 10;
    int p_tip = 0;
    QString okvir;
    double fontsize = 0;
    QChar znak_crta;
    QChar lega_st = u'C';
    double zac_mm = 0, kon_mm = 0, len_mm = 0;
    int TabShade = 0;
};

// Columns and lookup statements are owned through vectors of unique_ptr, so a report object cannot
// be copied. Pass it by reference or pointer.
class PrintReport : public PForm {
public:
    PrintReport();
    ~PrintReport() override;

    // ---- virtual operations (PForm's order) ----
    bool Finish() override;
    void PrintRecord(int line = 0, int weight = -1, double grow_percent = 0, double raise_percent = 0) override;
    void PrintPageHeader() override;
    void PrintReportTitle() override;
    void PrintHeading() override;
    void PrintColumnHeadings() override;
    // This hook and the two below do nothing here, so a plain report gets no extra lines from
    // them. A derived report overrides just the ones it needs.
    void PrintTopLines() override {}
    void PrintBottomLines() override {}
    void PrintClosingBlock(int, double, double) override {}

    // ---- start and output ----
    bool Init(int output, bool landscape, const QString& title, const QString& subtitle, int lines_per_record,
              int lines_per_page, int min_cpi_graphic, bool grid_option) override;
    bool Init(int output, int layout, const QString& title, const QString& subtitle, bool fixed_width_font) override;
    // After the output part's kind, printer type or graphic flag changed (a loaded slot,
    // a caller's switch): the text-file rules and the page geometry follow.
    void ApplyOutputKind();
    void SetOutputExcel(const QString& file_name, bool mail, bool silent, bool keep_extension) override;
    void SetOutputPrinter(bool landscape, int preview) override;
    void SetOutputPdf(const QString& file_name, bool offer_mail, bool silent) override;
    // The file of SetOutputPdf and SetOutputExcel: a bare name goes into the slot's folder.
    QString OutputFileName(const QString& file_name) const;
    // Only stores the mode. No geometry or text-file rule is recalculated by this call.
    void SetGraphicAndPdf(int mode) override { output_.graphic_and_pdf = mode; }
    void SetGridPreview(bool on) override;
    bool GridPreview() const override { return output_.grid_preview; }
    bool SheetOutput() const override { return sheet_output(); }
    bool GraphicOutput() const override { return output_.graphic; }
    void SetMargins(double left, double right) override;
    void SetGridDateTimes(bool on) override { output_.grid_date_times = on; }
    void Discard() override;

    // Gives direct write access to the output part. A change of its kind, printer type or graphic
    // flag through this reference recalculates nothing by itself, so ApplyOutputKind has to follow
    // it.
    OTiskal& output() { return output_; }
    const OTiskal& output() const { return output_; }
    // An observer of the grid records written on graphic output (a recorder in tests).
    void set_grid_sink(std::shared_ptr<GridRecordSink> sink) { grid_sink_ = std::move(sink); }

    // ---- page layout ----
    void SetPageLayout(bool a3 = false) override;
    void SetCharsPerInch(int weight, double size) override;
    void ApplyFont();
    void SetFont(int weight, double size) override;
    // The factor 8 / 200 is 0.04, which takes an inch as 25 mm. At 10 characters per inch this
    // gives 0.4 characters per mm, or 2.5 mm for each character; at 12 it gives 0.48. cpi_ is a
    // double, so the division keeps its fraction.
    double CharsPerMm() const { return cpi_ * 8 / 200; }
    // Returns the size found for the width. With take_over set the report also adopts it, which is
    // what FitWidth relies on, since it drops the returned value.
    double CpiForWidth(int width, bool take_over);
    void FitWidth(int width) { CpiForWidth(width, true); }
    void FitWidthAndApply(int width);
    void CountLines(int n);
    // Only answers the question: the method is const, so neither the page position nor the page
    // number moves. The caller has to start the new page itself.
    bool PageBreakDue(int n, bool fresh_page_counts) const;
    void AdvanceLines(int n, bool with_headings, double size, int weight);
    void NewPage() override;
    void AddTitleLine(const QString& text, int size = 0, int weight = 0) override;
    void PrintTitleLines();
    void ClearTitleLines() override { title_lines_.clear(); }

    // ---- columns ----
    bool AddBooleanColumn(int line, const QString& caption, int width, const bool* variable, int level,
                          db::Dataset* dataset, const QString& field_name, const QString& frame = {},
                          int cell_weight = 0) override;
    // The column classes keep the pointer to the variable, not a copy of its value, and read it
    // again at formatting and summing. The variable must therefore live as long as the column.
    // When a dataset is given the field is the source and the variable is not read.
    bool AddTextColumn(int line, const QString& caption, int width, const QString* variable, int level,
                       db::Dataset* dataset, const QString& field_name, const QString& frame = {}, int cell_weight = 0,
                       const QString& format = {}) override;
    bool AddIntegerColumn(int line, const QString& caption, int width, const int* variable, int level,
                          db::Dataset* dataset, const QString& field_name, const QString& frame = {},
                          int cell_weight = 0, const QString& format = {}) override;
    bool AddDateColumn(int line, const QString& caption, int width, const QDateTime* variable, int level,
                       db::Dataset* dataset, const QString& field_name, const QString& frame = {}, int cell_weight = 0,
                       const QString& date_format = {}) override;
    bool AddNumberColumn(int line, const QString& caption, int width, int decimals, const double* variable,
                         bool summed, db::Dataset* dataset, const QString& field_name, int level = 0,
                         const QString& frame = {}, int cell_weight = 0, bool no_subtotals = false) override;
    // The last three arguments name the table where a code's name is looked up. With a table given
    // but the key or name field left blank, the column falls back to SIFRA and NAZIV.
    bool AddIntegerLookupColumn(int line, const QString& caption, int width, const int* variable,
                                const QString* name_variable, int level, db::Dataset* dataset,
                                const QString& field_name, const QString& name_field, const QString& frame,
                                int cell_weight, const QString& format, const QString& lookup_table,
                                const QString& key_field, const QString& lookup_name_field) override;
    bool AddTextLookupColumn(int line, const QString& caption, int width, const QString* variable,
                             const QString* name_variable, int level, db::Dataset* dataset, const QString& field_name,
                             const QString& name_field, const QString& frame, int cell_weight, const QString& format,
                             const QString& lookup_table, const QString& key_field,
                             const QString& lookup_name_field) override;
    // Takes the pending total attributes over and appends the column.
    void AppendColumn(std::unique_ptr<ReportColumn> column);
    int ComputeLineWidths();
    // The report stays the owner of the columns. Pointers taken from this vector must not be kept
    // beyond FreeColumns or the life of the report.
    const std::vector<std::unique_ptr<ReportColumn>>& columns() const { return columns_; }
    void FreeColumns();

    // ---- listing and groups ----
    bool GroupChanged() override;
    void CheckGroups(int kind, int level, bool& changed, bool& first, bool remember);
    void PrintGroupHeader1(const QString& text, int weight = -1, double size = 0, const QString& box_text = {},
                           double box_width = 0, int box_column = -1, int box_digits = 0, int box_lines = 0,
                           bool box_option = false) override;
    void PrintGroupHeader2(const QString& text1, const QString& text2, double size1 = 0, int weight1 = -1,
                           double size2 = 0, int weight2 = -1) override;
    void PrintGroupHeader3(const QString& text1, const QString& text2, const QString& text3, double size1 = 0,
                           int weight1 = -1, double size2 = 0, int weight2 = -1, double size3 = 0,
                           int weight3 = -1) override;
    void PrintGroupHeader(int level, const QString& text) override;
    // Closing a group is the same as printing its subtotals with the last flag set, so a derived
    // report that changes this override also takes over the subtotals of that level.
    void EndGroup(int level) override { PrintSubtotals(level, true); }
    void PrintSubtotals(int level, bool last);
    void EndListing() override;
    void BuildGridTables();

    // ---- cells and lines ----
    void AddCell(QChar alignment, const QString& text, double position, double width, double size, int weight,
                 const QString& frame, double font_size, QChar rule_char, QChar text_position, int shade) override;
    void FlushCells() override;
    void NewLine(int count = 1) override;
    void PrintLeftLine(const QString& text, int weight, double position = 0, double width = 0, double size = 0,
                       const QString& frame = {}, double font_size = 0, int shade = 0) override;
    void PrintLeftLine(const QString& text) override;
    void PrintRule(QChar rule_char, const QString& text, double position, double width, QChar text_position = u'C',
                   double size = 0, int weight = 0, const QString& frame = {}) override;
    void PrintRule(QChar c) override;
    void PrintWrappedText(const QString& text, QChar alignment, double x, double y, double width, double size = 0,
                          int weight = 0, const QString& frame = {}) override;
    void PrintMemoText(const QString& text, QChar alignment, double x, double y, double width, double size = 0,
                       int weight = 0, const QString& frame = {}) override;
    void PrintRtfFile(const QString& file_name, QChar alignment, double x, double y, double width, double size = 0,
                      int weight = 0, const QString& frame = {}) override;
    // The lines a word-wrapped text takes at that width in mm (the current size decides
    // the pixel width).
    QStringList WrapText(const QString& text, double width_mm) const;

    // ---- grid records ----
    void EmitGridRecord(int kind, bool in_characters, GridRecordRequest request);
    void GridRowCell(const QString& text, QChar alignment, double width, QChar line_char);
    void GridCell(const QString& text, QChar alignment, double x, double y, double width, const QString& frame,
                  double cpi, int weight_style);
    void GridCellEndRow(const QString& text, QChar alignment, double x, double y, double width, const QString& frame,
                        double cpi, int weight_style);
    void GridMove(double dx, double dy);
    void GridEmptyCell();
    void SetFramedTable(bool on);
    void GridEndRows(int count, double extra_percent = 0);
    void GridPageBreak();

    // ---- state the tests and the output library read ----
    int lines_per_record() const { return lines_per_record_; }
    int lines_per_page() const { return lines_per_page_; }
    int usable_lines() const { return usable_lines_; }
    int min_cpi_graphic() const { return min_cpi_graphic_; }
    double page_height_mm() const { return page_height_mm_; }
    double page_width_mm() const { return page_width_mm_; }
    double cpi() const { return cpi_; }
    double line_height_mm() const { return line_height_mm_; }
    int page_number() const { return page_number_; }
    int page_line() const { return page_line_; }
    double page_y_mm() const { return page_y_mm_; }
    int record_count() const { return record_count_; }
    // The level must be 0 to 3, as there are four counters and the index is not checked. A
    // negative level would turn into a very large index.
    int group_count(int level) const { return group_count_[static_cast<std::size_t>(level)]; }
    int report_width() const { return report_width_; }
    int deepest_level() const { return deepest_level_; }
    const std::vector<ReportLine>& title_lines() const { return title_lines_; }
    const std::vector<ReportCell>& cells() const { return cells_; }
    int cell_count() const { return cell_count_; }
    bool group_columns_to_grid() const { return group_columns_to_grid_; }
    std::array<double, 2> extra_spacing{0, 0};
    std::array<bool, 2> output_flags{false, false};
    // The grid preview's options and hooks, and its levels while it is open.
    GridPreviewOptions grid_preview;
    GridPreviewHooks grid_hooks;
    // A plain pointer to levels that belong to someone else. It is null by default, so test it
    // before use.
    std::vector<GridLevel>* grid_levels = nullptr;

protected:
    // Printer types from 7 up count as text files. A new type number must be placed on the right
    // side of this limit.
    bool text_file_kind() const { return output_.printer_type >= 7; }
    // Both the preview and the spreadsheet are filled from sheet rows. The next test differs when
    // both flags are set: sheet_output is true, yet text_unread is false, so the report text is
    // still written beside the sheets.
    bool sheet_output() const { return output_.grid_preview || output_.excel; }
    // A spreadsheet slot reads only the sheets: its report text is not written.
    bool text_unread() const { return output_.excel && !output_.grid_preview; }
    void write(const QString& text);
    void write_line(const QString& text = {});
    // Frame letters reach this point already trimmed and in upper case, because the column's
    // constructor normalises them.
    QString column_frame(const ReportColumn& c) const;
    bool add_column(std::unique_ptr<ReportColumn> column, int level, bool summed, bool right, const QString& format,
                    bool no_subtotals);
    // A column bound to a dataset formats and sums the value it stored last, and formatting does
    // not fetch it again. The values must therefore be read after the dataset moves and before the
    // record is printed or added to totals.
    void read_dataset_values(bool grouping_only);
    void fill_sheet_rows();
    // The steps of PrintRecord. A record's rows of the sheet tables (the second one holds
    // codes and their names) are filled cell by cell and appended at its end.
    struct SheetRows {
        std::vector<QVariant> main;
        std::vector<QVariant> names;
    };
    void print_record_separator();
    void count_record();
    SheetRows start_sheet_rows();
    // The rows come in by reference, so the several lines of one record collect their cells in the
    // same pair of sheet rows.
    void print_record_line(int line, int last_line, int weight, double grow_percent, double raise_percent,
                           SheetRows& rows);
    // Takes the column as non-const because FormatValue stores the fetched value in the column
    // while it builds the text.
    QString record_cell_text(ReportColumn& c);
    void put_in_sheet_rows(ReportColumn& c, std::size_t index, SheetRows& rows);
    void add_record_cell(const ReportColumn& c, const QString& text, int n, double grow, double raise_percent,
                         QString& text_line);
    // Takes the rows by value, so the caller can move a finished record in and has to start the
    // next record with fresh rows.
    void append_sheet_rows(SheetRows rows);
    // The index is the column's place in the report; the prepared statements in lookups_ are also
    // kept one per column.
    QString lookup_name(ReportColumn& c, std::size_t index);
    void print_group_heading(const QString& text, int weight, double size);

    OTiskal output_;
    // Ownership is shared, so the caller can keep its own pointer to the sink and read the
    // collected records after the report is gone.
    std::shared_ptr<GridRecordSink> grid_sink_;
    int lines_per_record_ = 1;
    int lines_per_page_ = 62;
    int usable_lines_ = 62;
    int min_cpi_graphic_ = 12;
    // The starting height equals the 62 lines of lines_per_page_ at 4.2 mm each. The starting
    // width of 196 mm holds 78 whole characters at 10 per inch (196 * 0.4 = 78.4).
    double page_height_mm_ = 260.4;
    double page_width_mm_ = 196;
    std::vector<std::unique_ptr<ReportColumn>> columns_;
    // The position on the page is held twice, in lines here and in millimetres in the next field.
    int page_line_ = 0;
    double page_y_mm_ = 0;
    int record_count_ = 0;
    std::array<int, 4> group_count_{0, 0, 0, 0};
    int report_width_ = 0;
    // The widest whole line of text so far, in characters: the width of a rule in a
    // report without columns.
    int widest_line_ = 0;
    // The five pending values match the last five parameters of add_column. They wait here until
    // AppendColumn takes them over, so they have to be set before that call.
    int pending_level_ = 0;
    bool pending_summed_ = false;
    bool pending_right_ = false;
    QString pending_format_;
    bool pending_no_subtotals_ = false;
    int deepest_level_ = 0;
    // Three parallel arrays with the group level as the common index: the heading text, its style
    // and its size. They have four entries, like group_count_, so a level must stay within 0 to 3
    // here too.
    std::array<QString, 4> group_heading_;
    std::array<int, 4> group_heading_style_{0, 0, 0, 0};
    std::array<double, 4> group_heading_cpi_{0, 0, 0, 0};
    bool listing_ended_ = false;
    bool page_break_forced_ = false;
    bool headings_done_ = false;
    bool group_columns_to_grid_ = false;
    double cpi_ = 10;
    // Starts at 0 while cpi_ starts at 10, and applied_style_ starts at -1, so at first the
    // applied font differs from the chosen one.
    double applied_cpi_ = 0;
    int applied_style_ = -1;
    double line_height_mm_ = 5;
    int cell_count_ = 0;
    std::vector<ReportCell> cells_;
    int page_number_ = 0;
    std::array<int, 24> line_width_{};     // lines -3..20
    std::array<int, 24> caption_width_{};  // lines -3..20
    std::vector<ReportLine> title_lines_;
    bool started_ = false;
    bool finished_ = false;
    std::shared_ptr<GridSheet> sheet_;
    bool sheet_error_shown_ = false;
    std::vector<std::unique_ptr<db::Query>> lookups_;  // one prepared statement per column
    std::vector<bool> missing_field_shown_;
    QString record_line_;  // the grid record being written, its buffer reused

    static int& lw(std::array<int, 24>& a, int line) { return a[static_cast<std::size_t>(line + 3)]; }
};

}  // namespace zeter
