/*
 * Builds a paged report as a stream: lines of text with printer codes for the plain outputs,
 * encoded grid records for the graphic ones, and typed rows for a sheet beside them. Init comes
 * first; columns are added after it, then group headers and PrintRecord run record by record,
 * EndListing prints the totals, and Finish hands the result to the output once. Vertical space
 * goes through AdvanceLines, which compares page_line_ and page_y_mm_ with the page, starts pages
 * and repeats headings. The columns carry sums by level, fed by the records and cleared by
 * PrintSubtotals.
 */
#include "printing/report/print_report.h"

#include "core/db/dataset.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/files/temp_files.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/identifiers.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/text/date_text.h"
#include "core/text/number_text.h"
#include "core/text/text_helpers.h"
#include "core/ui/messages.h"
#include "printing/report/report_text.h"
#include "printing/sheets/grid_sheets.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zeter {

namespace {

// EndListing and Finish both use this for an empty grid preview. After EndListing shows it,
// Discard sets the target to -1, and Finish then takes its other branch, so the box does not come
// twice.
const QString kNoData = QStringLiteral("Ni podatkov za izpis!");

// Snaps a size to the steps 5, 6, 8, 10, 12, 17 and 20. It takes the next step up, so 14 gives 17,
// and the 0.01 of slack keeps an inexact double on its step. Anything under 4.99, zero included,
// gives 10.
double size_step(double s) {
    if (s < 4.99) return 10;
    if (s <= 5.01) return 5;
    if (s <= 6.01) return 6;
    if (s <= 8.01) return 8;
    if (s <= 10.01) return 10;
    if (s <= 12.01) return 12;
    if (s <= 17.01) return 17;
    return 20;
}

// Looks at the last decimal digit without its sign: 1, 11 and -1 are bold, 0 and 10 are not.
bool is_bold(int style) { return std::abs(style) % 10 >= 1; }

// A line of the text stream holds no line break of its own.
QString one_line(QString text) {
    // Each break character turns into one blank, so CR LF gives two blanks and the text keeps its
    // length for the width sums made from it.
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// Trims, cuts and then fills to the width, so the result lines up in a text line. The width is
// held at 0 or more for the cut because QString::left returns the whole string for a negative
// count. D and R both mean right.
QString align_in(const QString& text, int width, QChar alignment) {
    const QString t = text.trimmed().left(std::max(0, width));
    switch (alignment.toUpper().unicode()) {
    case u'C': return center_text_with(t, u' ', width);
    case u'D':
    case u'R': return pad_left(t, width);
    default: return pad_right(t, width);
    }
}

// Expects the format in capitals. An empty format counts as a date without a time.
bool date_has_date(const QString& format) {
    return format.isEmpty() || format.contains(u'D') || format.contains(QLatin1String("YY"));
}
// An M decides nothing in either test, since it may stand in a date or a time: HH:MM is found by
// its H and MM:SS by its SS.
bool date_has_time(const QString& format) {
    return !format.isEmpty() && (format.contains(u'H') || format.contains(QLatin1String("SS")));
}

// Picks the sheet field's type from the column's format: DD.MM.YYYY gives Date, HH:MM gives Time,
// and both together give Timestamp. A format with neither part falls back to Date, and date_times
// overrides the format altogether.
db::FieldType date_field_type(const ReportColumn& c, bool date_times) {
    const QString f = c.format.toUpper();
    const bool d = date_has_date(f), t = date_has_time(f);
    if (date_times || (d && t)) return db::FieldType::Timestamp;
    if (t) return db::FieldType::Time;
    return db::FieldType::Date;
}

// Gives narrow columns half as much room again, up to 40: a width of 20 becomes 30, and 30 would
// be 45 but stops at 40. From 40 up the width stays.
int sheet_length(int width) { return width < 40 ? std::min(round_even(width * 1.5), 40) : width; }

}  // namespace

// Slot 0 stays unused: AddCell raises cell_count_ before it stores, so the first cell of a line
// goes into slot 1.
PrintReport::PrintReport() { cells_.resize(20); }

PrintReport::~PrintReport() = default;

// ---- start -------------------------------------------------------------------------------

bool PrintReport::Init(int output, bool landscape, const QString& title, const QString& subtitle,
                       int lines_per_record, int lines_per_page, int min_cpi_graphic, bool grid_option) {
    fields_ = PFormFields{};
    // A title of "#" stands for no title. Breaks are taken out here because the text output writes
    // the title as a single line.
    fields_.title = title == QLatin1String("#") ? QString() : one_line(title);
    fields_.subtitle = one_line(subtitle);
    // The title counts when something is left after trimming, but the subtitle is not trimmed, so
    // a subtitle of blanks is enough to switch the page header on.
    fields_.print_page_header = !(fields_.title.trimmed() + fields_.subtitle).isEmpty();
    lines_per_record_ = std::clamp(lines_per_record, 1, 20);
    // Zero means no wish: SetPageLayout then puts in 62 lines.
    lines_per_page_ = std::max(0, lines_per_page);
    // The lower limit that CpiForWidth applies to fitted graphic sizes; a value under 10 is
    // replaced by 12.
    min_cpi_graphic_ = min_cpi_graphic < 10 ? 12 : min_cpi_graphic;
    FreeColumns();
    page_line_ = 0;
    page_y_mm_ = 0;
    record_count_ = 0;
    group_count_.fill(0);
    report_width_ = 0;
    widest_line_ = 0;
    pending_level_ = 0;
    pending_summed_ = pending_right_ = pending_no_subtotals_ = false;
    pending_format_.clear();
    deepest_level_ = 0;
    for (QString& h : group_heading_) h.clear();
    group_heading_style_.fill(0);
    group_heading_cpi_.fill(0);
    listing_ended_ = page_break_forced_ = headings_done_ = false;
    group_columns_to_grid_ = false;
    page_number_ = 0;
    title_lines_.clear();
    extra_spacing = {0, 0};
    output_flags = {false, false};
    sheet_.reset();
    sheet_error_shown_ = false;
    finished_ = false;
    // Gives cpi_ and line_height_mm_ usable values before the output is set up, as the layout and
    // every line count depend on them.
    SetCharsPerInch(0, 10);
    // Values that match no real font, so the next comparison with the current size and style finds
    // a difference and the font is put out.
    applied_cpi_ = 0;
    applied_style_ = -1;
    cells_.assign(20, ReportCell{});
    cell_count_ = 0;
    started_ = false;
    // On failure started_ stays false, and PrintRecord, NewLine, EndListing and Finish then return
    // at once.
    if (!output_.Init(output, landscape, QString(), fields_.title, this, grid_option)) return false;
    started_ = true;
    if (output_.grid_preview) group_columns_to_grid_ = true;
    SetPageLayout(false);
    fields_.totals_label = QStringLiteral("SKUPAJ ");
    if (output_.pdf) {
        output_.SetDocumentInfo({}, {}, {}, {}, encode_date(QDate::currentDate()), 0, 0, fields_.title, {});
        output_.SetPdfInfo(fields_.title, {}, {}, {});
    }
    // Runs last because it derives the flags from the output's kind and, for text files, overrides
    // the page settings made above.
    ApplyOutputKind();
    return true;
}

// The short form: portrait, one line per record and the default page length. The layout number
// goes in as the smallest graphic size, so a value under 10 gives 12. The fixed font is set after
// the long Init has succeeded.
bool PrintReport::Init(int output, int layout, const QString& title, const QString& subtitle, bool fixed_width_font) {
    if (!Init(output, false, title, subtitle, 1, 0, layout, false)) return false;
    output_.fixed_font = fixed_width_font;
    return true;
}

// Brings the flags in line with the output's kind: 8 is HTML, 9 PDF, 10 a spreadsheet, and 6 and
// up are graphic. The graphic flag can be switched on here but not off, because its old value
// takes part.
void PrintReport::ApplyOutputKind() {
    output_.graphic = output_.graphic || output_.kind >= 6 || output_.grid_preview;
    output_.html = output_.kind == 8;
    output_.pdf = output_.kind == 9;
    output_.excel = output_.kind == 10;
    // Remembers the chosen sheet format, so that SetOutputPdf, SetOutputExcel and Finish can go
    // back to it after the kind has been changed.
    if (output_.excel) output_flags = {output_.csv, output_.sheet_format == SpreadsheetFormat::Xlsx};
    // A text file is one unbroken run of lines, so headings, page header, totals and page breaks
    // are switched off together.
    if (text_file_kind()) {
        fields_.repeat_column_headings = false;
        fields_.print_page_header = false;
        fields_.print_totals = false;
        fields_.no_page_breaks = true;
    }
    SetPageLayout(output_.a3_paper);
}

// A name with a slash of either kind is taken as a path and returned unchanged. Otherwise the
// folder is put in front as it stands, with no separator added between them.
QString PrintReport::OutputFileName(const QString& file_name) const {
    // A bare name goes into the general ledger's slot folder, else the local PDF folder.
    if (file_name.contains(u'/') || file_name.contains(u'\\')) return file_name;
    // Here output_.file_name serves as the folder. It is read before the caller overwrites that
    // same field with the result.
    if (current_company().DatotekeImeProg.compare(QLatin1String("TQ"), Qt::CaseInsensitive) == 0 &&
        !output_.file_name.isEmpty())
        return output_.file_name + file_name;
    if (!output_.local_pdf_folder.isEmpty()) return output_.local_pdf_folder + file_name;
    return file_name;
}

// Redirects a started report to a PDF: sets the kind and its flags together, since code elsewhere
// tests either, then works the page out again from the new margins.
void PrintReport::SetOutputPdf(const QString& file_name, bool offer_mail, bool silent) {
    output_.kind = 9;
    output_.graphic = true;
    output_.html = output_.excel = output_.grid_preview = false;
    output_.pdf = true;
    // The sheet settings come back from what ApplyOutputKind remembered, not from their present
    // values.
    output_.csv = output_flags[0];
    output_.sheet_format = output_flags[1] ? SpreadsheetFormat::Xlsx : SpreadsheetFormat::Xls;
    output_.file_name = OutputFileName(file_name);
    output_.mail_pdf = offer_mail;
    output_.silent = silent;
    output_.target = 99;
    output_.code_page = output_.code_page_choice = 0;
    output_.margin_left = output_.margin_right = 7;
    output_.margin_top = output_.margin_bottom = 16;
    SetPageLayout(output_.a3_paper);
}

// Redirects a started report to a spreadsheet file. Unlike the PDF and printer forms it leaves the
// margins as they are.
void PrintReport::SetOutputExcel(const QString& file_name, bool mail, bool silent, bool keep_extension) {
    // Cleared first because Finish joins this flag into output_.csv, which would otherwise switch
    // CSV on again.
    output_flags[0] = false;
    output_.kind = 10;
    output_.graphic = output_.excel = true;
    output_.html = output_.pdf = output_.grid_preview = false;
    output_.csv = false;
    output_.sheet_format = output_flags[1] ? SpreadsheetFormat::Xlsx : SpreadsheetFormat::Xls;
    output_.keep_file_extension = keep_extension;
    output_.file_name = OutputFileName(file_name);
    output_.mail_file = mail;
    output_.silent = silent;
    output_.target = 99;
    output_.code_page = output_.code_page_choice = 0;
    SetPageLayout(output_.a3_paper);
}

void PrintReport::SetOutputPrinter(bool landscape, int preview) {
    // Values from 100 up carry the answer in their last two digits: 100 or 200 mean preview, 101
    // or 250 mean none.
    if (preview > 99) preview = preview % 100 == 0 ? 1 : 0;
    // Kinds up to 7 become the landscape or portrait page; 8 to 10 keep their kind, and the flags
    // below are derived from it.
    if (output_.kind <= 7) output_.kind = landscape ? 7 : 6;
    output_.graphic = true;
    output_.html = output_.kind == 8;
    output_.pdf = output_.kind == 9;
    output_.target = output_.grid_preview ? 0 : 99;
    output_.code_page = output_.code_page_choice = 0;
    output_.margin_left = output_.margin_right = 7;
    output_.margin_top = output_.margin_bottom = 16;
    output_.landscape = output_.landscape_graphic = landscape;
    // Zero or less leaves the earlier preview choice standing.
    if (preview > 0) output_.preview_first = preview;
    // Must follow the change of landscape and margins, as the page size is computed from them. It
    // also takes A3 off.
    SetPageLayout(false);
}

void PrintReport::SetGridPreview(bool on) {
    output_.grid_preview = on;
    // The grid preview switched on after Init groups its rows as the listing does.
    if (on) group_columns_to_grid_ = true;
    // Switching the preview off leaves the report graphic when its kind is 6 or more; a text kind
    // goes back to text lines.
    output_.graphic = output_.kind >= 6 || on;
    SetPageLayout(output_.a3_paper);
}

// The layout corrects what it gets: on a graphic output a side margin under 5 mm becomes 7 mm.
void PrintReport::SetMargins(double left, double right) {
    output_.margin_left = left;
    output_.margin_right = right;
    SetPageLayout(output_.a3_paper);
}

// Marks the report as thrown away. Group headers and EndListing return at once from then on, and
// Finish still runs to release what the report holds.
void PrintReport::Discard() { output_.target = -1; }

// Closes the stream, runs the output and lets go of the report's data. It works once: finished_ is
// set before anything else, so a second call returns false, and later records and lines are
// ignored.
bool PrintReport::Finish() {
    if (!started_ || finished_) return false;
    finished_ = true;
    bool made = false;
    if (fields_.no_page_breaks) output_.CloseStreamOnly();
    else output_.CloseStream();
    // Holds back just one case: a grid preview that was not discarded and has no line on its page.
    // An already discarded preview comes through here, which keeps the warning from being shown
    // again.
    if (!output_.grid_preview || output_.target == -1 || page_line_ > 0) {
        // The remembered flags can switch CSV and XLSX on here but not off; a CSV choice made
        // since then also holds.
        output_.csv = output_flags[0] || output_.csv;
        if (output_flags[1]) output_.sheet_format = SpreadsheetFormat::Xlsx;
        made = output_.Output();
        // After the output has run, because Output still works with the report that Init handed to
        // it.
        FreeColumns();
        fields_.title.clear();
        fields_.subtitle.clear();
        fields_.subtitle2.clear();
        fields_.default_frame.clear();
    } else {
        show_warning(kNoData);
        Discard();
    }
    // What the back-end keeps stays alive with it; the report itself lets go.
    output_.stream.reset();
    output_.sheets.clear();
    output_.owned_files.clear();
    sheet_.reset();
    return made;
}

// Text is dropped when the output has no stream or when nobody reads it, so callers need not test
// for either. The same holds for write_line.
void PrintReport::write(const QString& text) {
    if (output_.stream && !text_unread()) output_.stream->write(text);
}

void PrintReport::write_line(const QString& text) {
    if (output_.stream && !text_unread()) output_.stream->write_line(text);
}

// ---- page layout -------------------------------------------------------------------------

void PrintReport::SetPageLayout(bool a3) {
    output_.a3_paper = a3;
    if (lines_per_page_ == 0) lines_per_page_ = 62;
    // The text output's measure is this line count; the millimetres set next are what the graphic
    // output replaces further down.
    usable_lines_ = lines_per_page_;
    // 62 lines of 4.2 mm make 260.4 mm.
    page_height_mm_ = usable_lines_ * 4.2;
    page_width_mm_ = 196;
    if (!output_.graphic) return;
    const bool landscape = output_.kind == 7 || output_.landscape;
    // Margins too small for the page go back to the defaults: under 5 mm at the sides, under 10 mm
    // at top and bottom.
    if (output_.margin_left < 5) output_.margin_left = 7;
    if (output_.margin_right < 5) output_.margin_right = 7;
    if (output_.margin_top < 10) output_.margin_top = 16;
    if (output_.margin_bottom < 10) output_.margin_bottom = 16;
    const double paper_height = landscape ? 210 : 297;
    const double paper_width = landscape ? 290 : 210;
    // Portrait with margins of 16 and no reserves or header leaves 297 - 32 = 265 mm, and 210 - 14
    // = 196 mm of width. The first page and later pages may have headers of different height, so
    // the result depends on page_number_.
    page_height_mm_ = paper_height - output_.margin_top - output_.margin_bottom - output_.reserve_bottom -
                      output_.reserve_page - (page_number_ <= 1 ? output_.header_height_first : output_.header_height_next);
    page_width_mm_ = paper_width - output_.margin_left - output_.margin_right;
}

// Changes the size and style in the report's state but puts nothing out; ApplyFont does that. The
// line height follows the size, so line counts made after this call use the new height.
void PrintReport::SetCharsPerInch(int weight, double size) {
    fields_.style = weight;
    double c = size_step(size);
    // The text output knows the fixed steps alone, while a graphic page can draw sizes between
    // them: 14 stays 14 here and becomes 17 in text. Within 0.1 of a step the step is used.
    if (output_.graphic && size > 10 && std::abs(size - c) > 0.1) c = size;
    cpi_ = c;
    // 10 characters per inch give lines of 5 mm, 20 give 2.5 mm.
    line_height_mm_ = 25 / (cpi_ / 2);
}

// Puts the current font out: as an empty cell in the graphic stream, since grid records carry the
// size and weight in force, or as a printer code in text. The applied values are noted so that
// AdvanceLines and FlushCells can skip needless changes.
void PrintReport::ApplyFont() {
    if (output_.graphic) GridEmptyCell();
    else write(code_for_font(cpi_, fields_.style));
    applied_cpi_ = cpi_;
    applied_style_ = fields_.style;
}

void PrintReport::SetFont(int weight, double size) {
    SetCharsPerInch(weight, size);
    ApplyFont();
}

// Finds the size at which w characters fit on one line. With take_over false it just answers; with
// true it also sets the size and resets the style to plain.
double PrintReport::CpiForWidth(int w, bool take_over) {
    const bool graphic = output_.graphic;
    const bool graphic_landscape = graphic && (output_.kind == 7 || output_.landscape);
    int t = 0;
    double r = 10;
    if (graphic_landscape) {
        t = 118;
        r = w > 196 ? 20 : w > 161 ? 17 : w > 139 ? 14 : w > 117 ? 12 : 10;
    } else if (output_.landscape && !graphic) {
        t = 132;
        // Text has no 14 step, so the limits differ: up to 131 characters at 10, 157 at 12, 223 at
        // 17, and 20 beyond.
        r = w > 223 ? 20 : w > 157 ? 17 : w > 131 ? 12 : 10;
    } else {
        t = 79;
        // In portrait, 94 to 109 characters take 14 on a graphic page and 17 in text; from 110 to
        // 132 both take 17, and more take 20.
        if (w > 93) r = graphic && w < 110 ? 14 : (w > 132 ? 20 : 17);
        else if (w > 78) r = 12;
        else r = 10;
    }
    if (!take_over) return r;
    SetCharsPerInch(0, r);
    if (graphic) {
        double d = r;
        // From the threshold t on, a graphic page gets the exact size instead of a step: 100
        // characters on 196 mm need 25 * 100 / 196, about 12.76. For 79 characters it would be
        // 10.08, which the usual lower limit of 12 then raises.
        if (w >= t && page_width_mm_ > 0) d = 25.0 * w / page_width_mm_;
        if (d < min_cpi_graphic_) d = min_cpi_graphic_;
        SetCharsPerInch(0, d);
    }
    // The step is returned even when the exact size has been set, so a caller who needs the size
    // in force must read cpi_.
    return r;
}

void PrintReport::FitWidthAndApply(int width) {
    FitWidth(width);
    ApplyFont();
}

// Keeps both measures going, lines for text and millimetres for graphic pages, whichever output is
// in use.
void PrintReport::CountLines(int n) {
    page_line_ += n;
    page_y_mm_ += n * line_height_mm_;
    // 99 lines or more mean the rest of the page. At 20 characters per inch 99 lines are 247.5 mm,
    // less than a portrait page of 265 mm, so the position is pushed to the page's end.
    if (n >= 99 && page_y_mm_ < page_height_mm_) page_y_mm_ = page_height_mm_;
}

// Tells whether n more lines call for a new page. With fresh set, an untouched page counts as due
// too; that is how the first page gets its header. A text file answers yes in that one case.
bool PrintReport::PageBreakDue(int n, bool fresh) const {
    if (text_file_kind()) return fresh && page_line_ == 0;
    if (fresh && page_line_ == 0) return true;
    if (output_.graphic) {
        if (page_y_mm_ >= page_height_mm_) return true;
        if (n <= 1) return false;
        // A block of several lines is tested with one line to spare: 3 lines of 5 mm on a 265 mm
        // page break from 245 mm on. A single line may go on until the page is full.
        return page_y_mm_ + (n + 1) * line_height_mm_ >= page_height_mm_;
    }
    if (page_line_ >= usable_lines_) return true;
    if (n <= 1) return false;
    // The same reserve counted in lines: with 62 usable lines, a block of 3 breaks once 58 are
    // used.
    return page_line_ + n + 1 >= usable_lines_;
}

// Makes room for n lines before they are printed: starts a page when needed, with its header,
// titles and column headings, then counts the lines. A size of 5 or less leaves the font as it is.
void PrintReport::AdvanceLines(int n, bool with_headings, double size, int weight) {
    if (size > 5) SetCharsPerInch(weight, size);
    if (PageBreakDue(n, true)) {
        // A page not yet printed on needs no break before it, so the first page starts without
        // one.
        if (page_line_ > 0) NewPage();
        // A count over 90 was a demand for a new page, not real lines. On the new page it counts
        // as one line, or the page would be full at once.
        if (n > 90) n = 1;
        page_line_ = 0;
        page_y_mm_ = 0;
        ++page_number_;
        // The header height may differ between page 1 and the later pages, so the usable height is
        // worked out again on these two pages alone.
        if (page_number_ <= 2) SetPageLayout(output_.a3_paper);
        if (!output_.graphic && output_.margin_top > 16) {
            // Text has no top margin of its own, so anything over 16 mm becomes blank lines of
            // 4.24 mm: a margin of 33 mm gives 17 / 4.24, rounded to 4 lines.
            const int k = round_even((output_.margin_top - 16) / 4.24);
            for (int i = 0; i < k; ++i) write_line();
            CountLines(k);
        }
        if (fields_.print_page_header) {
            PrintPageHeader();
            bool titled = false;
            if (!fields_.title.isEmpty() || !fields_.subtitle.isEmpty()) {
                PrintReportTitle();
                titled = true;
            }
            // The title leaves the font bold; the title lines and what follows start from plain
            // 10.
            SetFont(0, 10);
            if (!title_lines_.empty()) {
                PrintTitleLines();
                titled = true;
            }
            if (titled) {
                if (output_.graphic) GridEndRows(1);
                else write_line();
                CountLines(1);
            }
        }
        if (with_headings && fields_.repeat_column_headings) PrintColumnHeadings();
    }
    // The header and headings above may have changed the font. The size asked for is put out again
    // before the caller prints in it.
    if (size > 5 && (cpi_ != applied_cpi_ || fields_.style != applied_style_)) SetFont(weight, size);
    // Counted after the page start, which sets the counters to 0; counted earlier, these lines
    // would be lost.
    CountLines(n);
}

void PrintReport::NewPage() {
    // Cells still waiting belong to the page that is ending, so they are put out before the break.
    if (cell_count_ > 0) NewLine(1);
    // Without page breaks the report stays one long page, and the counters are left untouched
    // here.
    if (fields_.no_page_breaks) return;
    if (output_.graphic) GridPageBreak();
    else write(QStringLiteral("\f"));
    page_line_ = 0;
    page_y_mm_ = 0;
}

// Prints three rows: the company name, the date with the page number, and the program tag. Parts
// that are switched off leave their row empty, so the header keeps its height.
void PrintReport::PrintPageHeader() {
    const TPodatkiPodjetja& company = current_company();
    QString name = report_company_name(QString(), true);
    if (name.trimmed().isEmpty()) name = company.naziv;
    const double now = encode_date_time(QDateTime::currentDateTime());
    QString date;
    if (fields_.show_date)
        date = QStringLiteral("Datum: ") + (fields_.show_time ? format_date_hour_minute(now)
                                                              : format_date_time(QStringLiteral("dd.mm.yyyy"), now));
    else if (fields_.show_time)
        date = QStringLiteral("Ura: ") + format_time(false, now);
    const QString tag = program_tag(company.RegKeyName, company.izbran_menu);
    const bool with_page = page_number_ > 0 && fields_.show_page_number;
    const bool with_tag = fields_.show_program_tag && !company.RegKeyName.isEmpty();
    if (output_.graphic) {
        SetFont(1, 10);
        GridCellEndRow(name, u'L', 0, 0, 0, QString(), 0, 0);
        CountLines(1);
        SetFont(0, 12);
        GridCell(date, u'L', 0, 0, 0, QString(), 0, 0);
        // One request serves both right-hand cells. The page number and the tag share the position
        // 10 mm from the right edge; only the text and size change between them.
        GridRecordRequest r;
        r.x = page_width_mm_ - 10;
        r.alignment = u'R';
        if (with_page) {
            r.text = QStringLiteral("Stran: ") + QString::number(page_number_);
            EmitGridRecord(grid_record_kind::kCellEndRow, false, r);
        } else {
            // The date's row is still open, so without a page number it has to be ended here.
            GridEndRows(1);
        }
        if (with_tag) {
            r.text = tag;
            r.cpi = 20;
            EmitGridRecord(grid_record_kind::kCellEndRow, false, r);
        } else {
            GridEndRows(1);
        }
        // Two rows here and one after the company name match the three lines that the text branch
        // counts.
        CountLines(2);
        return;
    }
    write_line(vp::kCpi10 + vp::kBoldOn + one_line(name));
    write_line(with_page ? date + QString(50, u' ') + QStringLiteral("Stran: ") + QString::number(page_number_) : date);
    write_line(with_tag ? QString(67, u' ') + vp::kCpi20 + tag + vp::kCpi10 : QString());
    CountLines(3);
}

void PrintReport::PrintReportTitle() {
    SetCharsPerInch(1, 10);
    if (output_.graphic) {
        ApplyFont();
        GridCellEndRow(fields_.title, u'L', 0, 0, 0, QString(), 0, 0);
    } else {
        // The font code is written inside the line itself, without ApplyFont, so the applied
        // values are noted by hand below.
        write_line(vp::kCpi10Bold + pad_right(one_line(fields_.title), 68));
        applied_cpi_ = cpi_;
        applied_style_ = fields_.style;
    }
    CountLines(1);
    for (const QString* line : {&fields_.subtitle, &fields_.subtitle2}) {
        // An empty subtitle takes no line and is not counted.
        if (line->isEmpty()) continue;
        if (output_.graphic) GridCellEndRow(*line, u'L', 0, 0, 0, QString(), 0, 0);
        else write_line(one_line(*line));
        CountLines(1);
    }
}

// Repeats the title and column headings in the middle of a page. The first NewLine also puts out
// cells that are still waiting.
void PrintReport::PrintHeading() {
    NewLine(1);
    PrintReportTitle();
    NewLine(1);
    PrintColumnHeadings();
}

void PrintReport::AddTitleLine(const QString& text, int size, int weight) {
    // A null text is ignored, while an empty one is accepted; after 30 lines further ones are
    // dropped silently.
    if (text.isNull() || title_lines_.size() >= 30) return;
    title_lines_.push_back({text.trimmed() == QLatin1String(".") ? QString() : one_line(text), size, weight});
}

// The longest line sets one size for the whole block. A line's own size and weight travel with its
// grid record, so they have no effect in the text output.
void PrintReport::PrintTitleLines() {
    if (title_lines_.empty()) return;
    int longest = 0;
    for (const ReportLine& l : title_lines_) longest = std::max(longest, static_cast<int>(l.st.size()));
    if (output_.graphic) FitWidth(longest);
    else write(code_for_line_width(false, longest));
    for (const ReportLine& l : title_lines_) {
        if (l.st.isEmpty()) continue;
        CountLines(1);
        if (output_.graphic) {
            GridCellEndRow(l.st, u'L', 0, 0, 0, QString(), l.cpi, l.tip);
        } else {
            write_line(l.st);
        }
    }
}

// ---- columns -----------------------------------------------------------------------------

bool PrintReport::add_column(std::unique_ptr<ReportColumn> column, int level, bool summed, bool right,
                             const QString& format, bool no_subtotals) {
    if (level > 3) return false;  // a level above 3 leaves the column out
    // A refused column is destroyed on return, because this method owns it, and the report goes on
    // without it. The limits match the 24 slots of the width counters, -3 to 20.
    if (column->line < -3 || column->line > 20) {
        show_error(QString::fromUtf8("Stolpec %1 je v vrstici %2; dovoljene so vrstice od -3 do 20.")
                       .arg(column->caption.trimmed(), QString::number(column->line)));
        return false;
    }
    if (column->width < 0) column->width = 0;
    // Checked when the data set already has fields. Otherwise the missing field comes to light in
    // read_dataset_values, at the first record.
    if (column->dataset && column->dataset->field_count() > 0 && column->dataset->field_index(column->field_name) < 0) {
        show_error(QString::fromUtf8("Stolpec %1: polja %2 ni med podatki izpisa.")
                       .arg(column->caption.trimmed(), column->field_name));
        return false;
    }
    // The settings reach AppendColumn through the pending members, so all of them must be set
    // before the call.
    pending_level_ = level;
    pending_summed_ = summed;
    pending_right_ = right;
    pending_format_ = format;
    pending_no_subtotals_ = no_subtotals;
    AppendColumn(std::move(column));
    return true;
}

void PrintReport::AppendColumn(std::unique_ptr<ReportColumn> c) {
    // Applied first, so that a mark in the caption can still override it.
    if (pending_right_) c->alignment = u'R';
    c->level = pending_level_;
    c->summed = pending_summed_;
    c->format = pending_format_;
    c->no_subtotals = pending_no_subtotals_;
    // A single blank marks a column that has not seen a value yet. CheckGroups recognises the
    // first group by it and prints no subtotals before that group.
    c->group_value.fill(QStringLiteral(" "));
    // A caption may start with its alignment: "#CIme" is centred and shown as "Ime". R and D both
    // mean right, and the mark itself is cut off below.
    const QString prefix = c->caption.left(2).toUpper();
    if (prefix == QLatin1String("#R") || prefix == QLatin1String("#D")) c->alignment = u'R';
    else if (prefix == QLatin1String("#C")) c->alignment = u'C';
    else if (prefix == QLatin1String("#L")) c->alignment = u'L';
    if (prefix.size() == 2 && prefix.at(0) == u'#' && QStringLiteral("RDCL").contains(prefix.at(1))) c->caption.remove(0, 2);
    // Listed captions in a grid preview must differ, so a repeated one gets blanks at its end
    // until no earlier column has it.
    if (output_.grid_preview && c->level == 0) {
        auto taken = [this](const QString& caption) {
            return std::any_of(columns_.begin(), columns_.end(),
                               [&](const auto& o) { return o->level == 0 && o->caption == caption; });
        };
        while (taken(c->caption)) c->caption += u' ';
    }
    // columns_, missing_field_shown_ and lookups_ share one index, so they must grow and be
    // cleared together.
    columns_.push_back(std::move(c));
    missing_field_shown_.push_back(false);
    lookups_.emplace_back();
    // EndListing starts its totals from this level. Negative levels, which mark summed columns, do
    // not lower it.
    deepest_level_ = std::max(deepest_level_, pending_level_);
    pending_level_ = 0;
    pending_summed_ = pending_right_ = false;
}

// Calls Done on the columns while they still exist, then empties the three parallel lists.
// Dropping lookups_ also destroys the prepared lookup queries.
void PrintReport::FreeColumns() {
    for (auto& c : columns_) c->Done();
    columns_.clear();
    missing_field_shown_.clear();
    lookups_.clear();
}

bool PrintReport::AddBooleanColumn(int line, const QString& caption, int width, const bool* variable, int level,
                                   db::Dataset* dataset, const QString& field_name, const QString& frame,
                                   int cell_weight) {
    // A negative level is the caller's way to ask for a sum. The column is then a listed one,
    // since group columns have levels 1 to 3.
    const bool summed = level < 0;
    if (summed) level = -1;
    return add_column(std::make_unique<BooleanColumn>(line, caption, width, variable, dataset, field_name, frame,
                                                      cell_weight),
                      level, summed, false, {}, false);
}

bool PrintReport::AddTextColumn(int line, const QString& caption, int width, const QString* variable, int level,
                                db::Dataset* dataset, const QString& field_name, const QString& frame,
                                int cell_weight, const QString& format) {
    return add_column(
        std::make_unique<TextColumn>(line, caption, width, variable, dataset, field_name, frame, cell_weight), level,
        false, false, format, false);
}

bool PrintReport::AddIntegerColumn(int line, const QString& caption, int width, const int* variable, int level,
                                   db::Dataset* dataset, const QString& field_name, const QString& frame,
                                   int cell_weight, const QString& format) {
    const bool summed = level < 0;
    // The negative level also picks the kind of sum: below -9 it is stored as -1, otherwise as -2.
    // PrintSubtotals prints both as whole numbers.
    if (summed) level = level < -9 ? -1 : -2;
    return add_column(
        std::make_unique<IntegerColumn>(line, caption, width, variable, dataset, field_name, frame, cell_weight), level,
        summed, true, format, false);
}

bool PrintReport::AddDateColumn(int line, const QString& caption, int width, const QDateTime* variable, int level,
                                db::Dataset* dataset, const QString& field_name, const QString& frame,
                                int cell_weight, const QString& date_format) {
    const bool summed = level < 0;
    if (summed) level = -1;
    // The tests for date and time parts look for capitals and for Y, so "dd.mm.llll" is stored as
    // "DD.MM.YYYY".
    QString format = date_format.toUpper();
    format.replace(u'L', u'Y');
    return add_column(
        std::make_unique<DateColumn>(line, caption, width, variable, dataset, field_name, frame, cell_weight), level,
        summed, false, format, false);
}

bool PrintReport::AddNumberColumn(int line, const QString& caption, int width, int decimals, const double* variable,
                                  bool summed, db::Dataset* dataset, const QString& field_name, int level,
                                  const QString& frame, int cell_weight, bool no_subtotals) {
    // A sum replaces the level given, so a summed number is a listed column. PrintSubtotals knows
    // by -3 that the sum needs the column's decimals.
    if (summed) level = -3;
    return add_column(std::make_unique<NumberColumn>(line, caption, width, decimals, variable, dataset, field_name,
                                                     frame, cell_weight),
                      level, summed, true, {}, no_subtotals);
}

// An integer column that also has a name for its code. The name may come from a variable, a field
// of the same data set or a lookup table, and lookup_name tries them in that order.
bool PrintReport::AddIntegerLookupColumn(int line, const QString& caption, int width, const int* variable,
                                         const QString* name_variable, int level, db::Dataset* dataset,
                                         const QString& field_name, const QString& name_field, const QString& frame,
                                         int cell_weight, const QString& format, const QString& lookup_table,
                                         const QString& key_field, const QString& lookup_name_field) {
    const bool summed = level < 0;
    if (summed) level = level < -9 ? -1 : -2;
    return add_column(std::make_unique<IntegerColumn>(line, caption, width, variable, dataset, field_name, frame,
                                                      cell_weight, name_variable, name_field, lookup_table, key_field,
                                                      lookup_name_field),
                      level, summed, true, format, false);
}

// The text form of the same, without a sum and without forced right alignment.
bool PrintReport::AddTextLookupColumn(int line, const QString& caption, int width, const QString* variable,
                                      const QString* name_variable, int level, db::Dataset* dataset,
                                      const QString& field_name, const QString& name_field, const QString& frame,
                                      int cell_weight, const QString& format, const QString& lookup_table,
                                      const QString& key_field, const QString& lookup_name_field) {
    return add_column(std::make_unique<TextColumn>(line, caption, width, variable, dataset, field_name, frame,
                                                   cell_weight, name_variable, name_field, lookup_table, key_field,
                                                   lookup_name_field),
                      level, false, false, format, false);
}

// Adds up the widths of the listed columns line by line; the widest of the record's own lines
// becomes report_width_, to which headings, rules and totals are fitted. Group columns and columns
// of zero width take no part.
int PrintReport::ComputeLineWidths() {
    line_width_.fill(0);
    caption_width_.fill(0);
    std::array<int, 24> count{};
    for (const auto& c : columns_) {
        if (c->level > 0 || c->line < -3 || c->line > lines_per_record_ || c->width <= 0) continue;
        const int n = ++lw(count, c->line);
        lw(caption_width_, c->line) += static_cast<int>(c->caption.trimmed().size());
        // The room between columns must agree with the cells drawn later. Three graphic columns of
        // 10 take 11 + 11 + 12 = 34, and in text 10 + 12 + 12, also 34.
        if (output_.graphic) lw(line_width_, c->line) += c->width + 1 + (n >= 3 ? 1 : 0);
        else lw(line_width_, c->line) += c->width + (n >= 2 ? 2 : 0);
    }
    report_width_ = 0;
    for (int l = 1; l <= lines_per_record_; ++l) report_width_ = std::max(report_width_, lw(line_width_, l));
    if (output_.graphic) SetFramedTable(report_width_ > 0);
    return report_width_;
}

// A column without a frame of its own takes the report's default.
QString PrintReport::column_frame(const ReportColumn& c) const {
    return c.frame.isEmpty() ? fields_.default_frame.toUpper() : c.frame;
}

void PrintReport::PrintColumnHeadings() {
    if (ComputeLineWidths() == 0) return;
    // Finds the topmost caption line. With one line per record and captions down to -1 the
    // headings take 1 - (-1) + 1 = 3 lines.
    int first = 1;
    for (const auto& c : columns_)
        if (c->level <= 0 && c->line >= -3) first = std::min(first, c->line);
    const int heading_lines = lines_per_record_ - first + 1;
    ComputeLineWidths();
    FitWidthAndApply(report_width_);
    const double cpi_before = cpi_;
    const int style_before = fields_.style;
    FitWidth(report_width_);
    if (cpi_ != cpi_before || fields_.style != style_before) ApplyFont();
    CountLines(heading_lines);
    for (int line = first; line <= lines_per_record_; ++line) {
        if (lw(caption_width_, line) <= 0) continue;
        QString letters;
        if (line <= 0 && line == first) letters = QStringLiteral("Z");
        else if (line == 1 && lw(caption_width_, 0) > 0) letters = QStringLiteral("S");
        else if (line > 0) letters = QStringLiteral("ZS");
        QString text;
        int n = 0;
        int used = 0;
        for (const auto& c : columns_) {
            if (c->level > 0 || c->line != line || c->width <= 0) continue;
            ++n;
            const QString frame = normalize_frame(output_.graphic, column_frame(*c), letters);
            if (output_.graphic) {
                const int w = c->width + (n <= 2 ? 1 : 2);
                // Passed on as a growth in per cent, a little less at narrow sizes. At 17 this is
                // 16, and EmitGridRecord draws the caption at 17 / 1.16, about 14.7, and marks the
                // cell to shrink if needed.
                const double v = cpi_ > 22 ? cpi_ - 2 : cpi_ > 19 ? cpi_ - 1.5 : cpi_ > 16 ? cpi_ - 1 : cpi_;
                GridRecordRequest r;
                r.alignment = c->alignment.toUpper();
                r.frame = frame;
                r.width = w;
                r.weight = c->cell_weight;
                r.grow_percent = v;
                r.text = align_in(one_line(c->caption), c->width, c->alignment).left(w);
                EmitGridRecord(grid_record_kind::kCell, true, r);
                used += w;
            } else {
                // Both separators are two characters wide, so a frame does not push the captions
                // away from the values below.
                if (n > 1) text += frame.isEmpty() ? QStringLiteral("  ") : QStringLiteral(" |");
                text += align_in(one_line(c->caption), c->width, c->alignment);
            }
        }
        if (output_.graphic) {
            // A heading line shorter than the widest one is filled with an empty framed cell, so
            // the frame reaches the report's full width.
            if (used < report_width_) {
                GridRecordRequest r;
                r.frame = normalize_frame(true, QString(), letters);
                r.width = report_width_ - used;
                EmitGridRecord(grid_record_kind::kCell, true, r);
            }
            if (line == lines_per_record_ && fields_.record_separator > 0) {
                GridRecordRequest r;
                EmitGridRecord(grid_record_kind::kCellEndRow, true, r);
            } else {
                GridEndRows(1);
            }
        } else {
            write_line(text);
        }
    }
    if (!output_.graphic) {
        // The dashed line under the text headings is not among heading_lines, so it is counted by
        // itself.
        write_line(QString(report_width_, u'-'));
        CountLines(1);
    }
    // Lets print_record_separator leave out a drawn separator directly under the headings.
    headings_done_ = true;
}

// ---- listing -----------------------------------------------------------------------------

void PrintReport::read_dataset_values(bool grouping_only) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        ReportColumn& c = *columns_[i];
        // Group headers are checked before the record is printed and need the columns of levels 1
        // to 3 alone; PrintRecord reads the rest.
        if (!c.dataset || (grouping_only && (c.level < 1 || c.level > 3))) continue;
        // A field that cannot be read is reported once per column, not again with each record.
        if (!c.ReadField() && !missing_field_shown_[i]) {
            missing_field_shown_[i] = true;
            show_error(QString::fromUtf8("Stolpec %1: polja %2 ni med podatki izpisa.")
                           .arg(c.caption.trimmed(), c.field_name));
        }
    }
}

// Prints one record, or a single line of it when line is above 0; each call counts as a record
// either way. The fields are read first, and the sheet row is filled while the lines are printed
// and appended at the end.
void PrintReport::PrintRecord(int line, int weight, double grow_percent, double raise_percent) {
    if (!started_ || finished_) return;
    read_dataset_values(false);
    const int from = line <= 0 ? 1 : line;
    const int to = line <= 0 ? lines_per_record_ : std::min(line, lines_per_record_);
    // Before count_record, which clears headings_done_, the flag this step tests.
    print_record_separator();
    count_record();
    SheetRows rows = start_sheet_rows();
    for (int i = from; i <= to; ++i) print_record_line(i, to, weight, grow_percent, raise_percent, rows);
    headings_done_ = false;
    append_sheet_rows(std::move(rows));
}

// The separator line before a record (not at the top of a page).
void PrintReport::print_record_separator() {
    const int sep = fields_.record_separator;
    // Kind 1, a blank line, is printed under headings too; the drawn kinds 2 to 4 are left out
    // there.
    if (page_line_ > 0 && (sep == 1 || (sep >= 2 && sep <= 4 && !headings_done_))) {
        const QChar ch = sep == 2 ? u'-' : sep == 3 ? u'=' : sep == 4 ? u'.' : u' ';
        if (output_.graphic) GridRowCell(QString(), u'L', report_width_, ch);
        else write_line(QString(report_width_, ch));
        AdvanceLines(1, true, 0, 0);
    }
}

void PrintReport::count_record() {
    ++record_count_;
    // The counters of the three group levels rise together. PrintSubtotals sets its own level's
    // back to 0 when it prints that level's totals.
    for (int l = 1; l <= 3; ++l) ++group_count_[static_cast<std::size_t>(l)];
    headings_done_ = false;
    // A record has been printed since the last forced break, so the next level 1 total may force
    // one again.
    page_break_forced_ = false;
    fields_.default_frame = fields_.default_frame.toUpper();
}

// The sheet tables made with the first record; the record's rows start with its number.
PrintReport::SheetRows PrintReport::start_sheet_rows() {
    // The tables are built once, from the columns present at this moment, so columns and their
    // order must be settled before the first record.
    if (sheet_output() && !sheet_) BuildGridTables();
    SheetRows rows;
    if (sheet_) {
        // One value per field, null until its column fills it. Place 0 holds the record number in
        // both rows and so ties the two tables together.
        rows.main.assign(sheet_->mt->fields().size(), QVariant());
        rows.main[0] = record_count_;
        if (sheet_->mt2) {
            rows.names.assign(static_cast<std::size_t>(sheet_->mt2->field_count()), QVariant());
            rows.names[0] = record_count_;
        }
    }
    return rows;
}

// One line of the record: its columns' cells (and the grouping columns' sheet cells on the
// first line) and the line's end.
void PrintReport::print_record_line(int line, int last_line, int weight, double grow_percent, double raise_percent,
                                    SheetRows& rows) {
    AdvanceLines(1, true, 0, 0);
    // When this line has filled the page and the record goes on, the line moves to a new page too,
    // so it is not cut off from the lines that follow.
    if (line < last_line && PageBreakDue(1, false)) AdvanceLines(1, true, 0, 0);
    // After the line started: a new page's headings set the size the line is drawn in.
    const double grow = std::max(0.0, grow_percent) + (cpi_ > 15 ? 15 : 0);
    // A negative weight keeps the style in force.
    if (weight >= 0) fields_.style = weight;
    QString text_line;
    int n = 0;
    for (std::size_t k = 0; k < columns_.size(); ++k) {
        ReportColumn& c = *columns_[k];
        // Group columns are not drawn in the listing. They pass through here on the record's first
        // line so that their values reach the sheet.
        const bool grouping = c.level >= 1 && c.level <= 3;
        const bool listed = c.level <= 0 && c.line == line;
        const bool to_grid = grouping && group_columns_to_grid_ && c.line == 1 && line == 1;
        if (!listed && !to_grid) continue;
        // Counts drawn cells alone, because the room before a cell depends on its place in the
        // line.
        if (listed) ++n;
        c.AddToSums();
        const QString text = record_cell_text(c);
        if (sheet_ && c.grid_index > 0) put_in_sheet_rows(c, k, rows);
        if (listed) add_record_cell(c, text, n, grow, raise_percent, text_line);
    }
    // The row end takes one figure for both enlargements: growth of 10 and a raise of 20 per cent
    // give 1.1 * 1.2 - 1, so 32 per cent.
    if (output_.graphic) GridEndRows(1, ((grow / 100 + 1) * (raise_percent / 100 + 1) - 1) * 100);
    else write_line(text_line);
}

// The cell's text: its value formatted, or the record or group counter it names.
QString PrintReport::record_cell_text(ReportColumn& c) {
    // An unread cell of a dataset's number, date or Boolean needs no text: only texts
    // and the caller's variables have something to take from it.
    const bool text_needed = !text_unread() || grid_sink_ || !c.dataset || c.kind_letter == u'C';
    QString text = text_needed ? c.FormatValue(true, output_.graphic) : QString();
    // These texts are placeholders: the digit at index 5 picks the record number for 0 or the
    // count within group 1 or 2.
    if (text == QLatin1String("$vr$r0") || text == QLatin1String("$vr$r1") || text == QLatin1String("$vr$r2")) {
        const int which = text.at(5).digitValue();
        text = QString::number(which == 0 ? record_count_ : group_count_[static_cast<std::size_t>(which)]);
        // The sheet row takes its text from the column, so the number is stored there as well.
        // Text output then needs padding again, as the length has changed.
        c.text_value = text;
        if (!output_.graphic) text = c.AlignText(text);
    }
    if (c.kind_letter == u'C') text = one_line(text);
    return text;
}

// The column's value in the record's sheet rows: typed by its kind; in the grid preview's
// second table its code and the name looked up for it.
void PrintReport::put_in_sheet_rows(ReportColumn& c, std::size_t index, SheetRows& rows) {
    QVariant v;
    switch (c.kind_letter.unicode()) {
    // Cut at 40 characters, or at the column's width when that is more, and trimmed since a sheet
    // needs no padding.
    case u'C': v = c.text_value.left(c.width < 40 ? 40 : c.width).trimmed(); break;
    case u'B': v = c.bool_value ? 1 : 0; break;
    case u'D':
        // An unset or zero date stays null in the sheet. Otherwise the value is given the type
        // that BuildGridTables chose for the field.
        if (c.date_value.isValid() && encode_date_time(c.date_value) > 0) {
            const db::FieldType t = sheet_->mt->fields()[static_cast<std::size_t>(c.grid_index)].type;
            v = t == db::FieldType::Date   ? QVariant(c.date_value.date())
                : t == db::FieldType::Time ? QVariant(c.date_value.time())
                                           : QVariant(c.date_value);
        }
        break;
    case u'I': v = c.int_value; break;
    // A number that is infinite or not a number goes into the sheet as 0.
    case u'N': v = std::isfinite(c.number_value) ? c.number_value : 0.0; break;
    default: break;
    }
    rows.main[static_cast<std::size_t>(c.grid_index)] = v;
    if (sheet_->mt2 && c.grid2_index > 0 && output_.grid_preview) {
        QVariant code;
        if (c.kind_letter == u'C') code = c.text_value.trimmed();
        else if (c.kind_letter == u'D') code = c.date_value;
        else code = c.int_value;
        // The second table holds pairs: the code stands one place before the name, and grid2_index
        // points at the name. The name is cut to 80 characters, the size of its field.
        rows.names[static_cast<std::size_t>(c.grid2_index - 1)] = code;
        rows.names[static_cast<std::size_t>(c.grid2_index)] = lookup_name(c, index).left(80).trimmed();
    }
}

// A listed cell: a grid cell of the graphic output, else its text added to the line (the
// n-th of the line, for its spacing).
void PrintReport::add_record_cell(const ReportColumn& c, const QString& text, int n, double grow, double raise_percent,
                                  QString& text_line) {
    if (output_.graphic) {
        if (text_unread() && !grid_sink_) return;  // a cell nobody reads
        GridRecordRequest r;
        r.text = text;
        r.alignment = c.alignment;
        r.frame = column_frame(c);
        // The same width as in ComputeLineWidths and the headings; a change in one place alone
        // would shift the values from their captions.
        r.width = c.width + (n <= 2 ? 1 : 2);
        r.weight = c.cell_weight;
        r.grow_percent = grow;
        r.raise_percent = raise_percent;
        EmitGridRecord(grid_record_kind::kCell, true, r);
    } else if (output_.printer_type == 8) {
        // Printer type 8 writes separated values, each followed by a semicolon and texts in
        // quotes: "abc";12;
        text_line += c.kind_letter == u'C' ? u'"' + text.trimmed() + QStringLiteral("\";") : text.trimmed() + u';';
    } else if (output_.printer_type == 9) {
        // Type 9 joins the cells with nothing between them, relying on the padding the column
        // itself gives.
        text_line += text;
    } else {
        if (n > 1)
            text_line += normalize_frame(false, column_frame(c)).isEmpty() ? QStringLiteral("  ") : QStringLiteral(" |");
        text_line += text;
    }
}

void PrintReport::append_sheet_rows(SheetRows rows) {
    if (!sheet_) return;
    if (output_.grid_preview) {
        // The last field of a preview row is V_SESTEVAM; 1 marks the row as counted in the sums.
        // BuildGridTables must therefore keep it the last field.
        rows.main.back() = 1;
        if (sheet_->mt2) rows.names.back() = 1;
    }
    if (!sheet_->mt->append(std::move(rows.main)) && !sheet_error_shown_) {
        sheet_error_shown_ = true;  // one box per report
        show_error(sheet_->mt->last_error());
    }
    // Done even when the main row was refused, as this table has its own rows.
    if (sheet_->mt2) sheet_->mt2->append_record(QVariantList(rows.names.begin(), rows.names.end()));
}

// Finds the name for a column's code, from the variable, then the data set's field, then the
// lookup table. A blank text, an invalid date or an unknown code gives an empty name.
QString PrintReport::lookup_name(ReportColumn& c, std::size_t index) {
    if (c.name_variable) return *c.name_variable;
    if (!c.name_field.isEmpty() && c.dataset) return c.dataset->field(c.name_field).as_string();
    if (c.lookup_table.isEmpty()) return {};
    QVariant key;
    if (c.kind_letter == u'C') {
        const QString k = c.text_value.trimmed();
        if (k.isEmpty()) return {};
        key = k;
    } else if (c.kind_letter == u'D') {
        if (!c.date_value.isValid()) return {};
        key = c.date_value;
    } else {
        key = c.int_value;
    }
    // The query is built at the column's first lookup and kept, so later records just reopen it
    // with another key.
    std::unique_ptr<db::Query>& q = lookups_[index];
    if (!q) {
        // Table and field names cannot be passed as parameters and go into the SQL text, so they
        // must be plain identifiers; the key itself is passed as a parameter.
        if (!is_sql_identifier(c.lookup_table) || !is_sql_identifier(c.lookup_key_field) ||
            !is_sql_identifier(c.lookup_name_field)) {
            if (!missing_field_shown_[index]) {
                missing_field_shown_[index] = true;
                show_error(QString::fromUtf8("Stolpec %1: šifrant %2 (%3, %4) ni veljavno ime tabele in polj.")
                               .arg(c.caption.trimmed(), c.lookup_table, c.lookup_key_field, c.lookup_name_field));
            }
            return {};
        }
        // A quoted name is matched with its exact case in SQL, so the names are put in capitals
        // here.
        auto quoted = [](const QString& name) { return u'"' + name.toUpper() + u'"'; };
        q = std::make_unique<db::Query>();
        q->set_connection_name(default_connection_name());
        q->set_param_create(true);
        q->set_sql(QStringLiteral("SELECT ") + quoted(c.lookup_name_field) + QStringLiteral(" AS NAZIV FROM ") +
                   quoted(c.lookup_table) + QStringLiteral(" WHERE ") + quoted(c.lookup_key_field) +
                   QStringLiteral("=:KLJUC"));
    }
    try {
        // Closed and cleared first, because the query may still hold the previous record's key.
        q->close();
        q->clear_params();
        q->set_param(QStringLiteral("KLJUC"), key);
        q->open();
        q->first();
        const QString name = q->eof() ? QString() : q->field(QStringLiteral("NAZIV")).as_string();
        q->close();
        return name;
    } catch (const db::DbException& e) {
        // A failing lookup leaves the name empty and the report goes on. The message shares its
        // flag with the other column errors, so a column complains once.
        if (!missing_field_shown_[index]) {
            missing_field_shown_[index] = true;
            show_error(QString::fromUtf8("Stolpec %1: napaka pri branju šifranta %2.\r\n%3")
                           .arg(c.caption.trimmed(), c.lookup_table, e.message()));
        }
        return {};
    }
}

// Makes the sheet's tables from the columns: the main one with a field for each printed value, and
// a second one for codes with names when some column has a name source.
void PrintReport::BuildGridTables() {
    if (sheet_ || !sheet_output()) return;
    // Sets the field order: group columns first, when they go to the grid, then the listed columns
    // line by line in the order they were added.
    std::vector<ReportColumn*> listed;
    if (group_columns_to_grid_)
        for (auto& c : columns_)
            if (c->level >= 1 && c->level <= 3 && c->line == 1) listed.push_back(c.get());
    for (int l = 1; l <= lines_per_record_; ++l)
        for (auto& c : columns_)
            if (c->level <= 0 && c->line == l) listed.push_back(c.get());
    QStringList names;
    for (ReportColumn* c : listed) names << caption_to_field_name(c->caption);
    // Makes field names differ by comparing each with the ones before it: three columns named CENA
    // become CENA, CENA_X and CENA_XX.
    for (int i = 1; i < names.size(); ++i)
        for (int j = 0; j < i; ++j)
            if (names[i] == names[j])
                names[i] += names[i].endsWith(u'X') || names[i].endsWith(u'_') ? QStringLiteral("X") : QStringLiteral("_X");

    auto sheet = std::make_shared<GridSheet>();
    // Field 0 of both tables is the record number. That is why grid_index starts at 1 and 0 can
    // mean a column without a field.
    std::vector<db::FieldDef> f1{{QStringLiteral("XLS_AUTO_ID"), db::FieldType::Integer}};
    std::vector<db::FieldDef> f2{{QStringLiteral("XLS_AUTO_ID"), db::FieldType::Integer}};
    QStringList labels1{QStringLiteral("XLS_AUTO_ID")}, labels2{QStringLiteral("XLS_AUTO_ID")};
    QString align1 = QStringLiteral("R");
    std::vector<int> widths1{0};
    std::vector<QString> index_fields;
    for (int i = 0; i < names.size(); ++i) {
        ReportColumn& c = *listed[static_cast<std::size_t>(i)];
        const int len = sheet_length(c.width);
        db::FieldDef d{names[i], db::FieldType::Unknown, 0};
        switch (c.kind_letter.unicode()) {
        case u'C': d.type = db::FieldType::VarChar; d.size = len; break;
        case u'B':
        case u'I': d.type = db::FieldType::Integer; break;
        case u'D': d.type = date_field_type(c, output_.grid_date_times); break;
        default: d.type = db::FieldType::Double; break;
        }
        // Taken before the push, so it is the index this field is about to get.
        c.grid_index = static_cast<int>(f1.size());
        f1.push_back(d);
        // For a caption in two parts the label is the second part; otherwise the whole caption.
        labels1 << (!c.caption1.isEmpty() && !c.caption2.isEmpty() ? c.caption2 : c.caption);
        align1 += c.alignment == u'C' ? u'C' : (c.alignment == u'R' || c.alignment == u'D') ? u'R' : u'L';
        widths1.push_back(len);
        c.grid2_index = 0;
        // Booleans and decimal numbers get no name, even with a source. The others add two fields,
        // code then name, and the code is indexed.
        if (c.has_name_source() && c.kind_letter != u'B' && c.kind_letter != u'N') {
            db::FieldDef code{QStringLiteral("XSIFX_") + names[i], d.type, d.size};
            f2.push_back(code);
            index_fields.push_back(code.name);
            f2.push_back({QStringLiteral("XNAZX_") + names[i], db::FieldType::VarChar, 80});
            // Points at the name field just added; put_in_sheet_rows finds the code one place
            // before it.
            c.grid2_index = static_cast<int>(f2.size()) - 1;
            // Labels the pair with the number of its main field, as three digits: field 7 gives
            // "007".
            const QString label = QStringLiteral("%1").arg(c.grid_index, 3, 10, QLatin1Char('0'));
            labels2 << label << label;
        }
        TMtxPolja p;
        p.Title = c.caption;
        p.Napis1 = c.caption1;
        p.Napis2 = c.caption2;
        p.TipPolja = c.kind_letter;
        p.FieldName = names[i];
        p.FormatString = c.format;
        p.Sort = c.level;
        p.Len = c.width;
        p.Decimalk = c.decimals;
        p.Sestejem = c.summed;
        p.MtPoljeIdx = c.grid_index;
        p.Mt2PoljeIdx = c.grid2_index;
        p.BrezVmesnihVsot = c.no_subtotals;
        sheet->Polja.push_back(p);
    }
    // Must be worked out before V_SESTEVAM is added below, which would make the second table look
    // needed in every preview.
    const bool with_names = f2.size() > 1;
    if (output_.grid_preview) {
        f1.push_back({QStringLiteral("V_SESTEVAM"), db::FieldType::Integer});
        labels1 << QString::fromUtf8("Upoštevam v vsoti");
        align1 += u'R';
        widths1.push_back(0);
        f2.push_back({QStringLiteral("V_SESTEVAM"), db::FieldType::Integer});
        labels2 << QString::fromUtf8("Upoštevam v vsoti");
    }
    sheet->mt = std::make_shared<SheetRowStore>(f1);
    sheet->mt->labels = labels1;
    sheet->mt->alignments = align1;
    sheet->mt->display_widths = widths1;
    // V_SESTEVAM is a working field of the preview and is marked hidden.
    if (output_.grid_preview) sheet->mt->hidden.back() = true;
    if (with_names) {
        auto mt2 = std::make_shared<memdata::MemDataset>(QStringLiteral("MT2"));
        mt2->set_cut_long_texts(true);
        mt2->set_field_defs(f2);
        for (std::size_t i = 0; i < index_fields.size(); ++i)
            mt2->add_index(QStringLiteral("IDX") + QString::number(i), index_fields[i]);
        mt2->open();
        sheet->mt2 = std::move(mt2);
    }
    // A name given for the sheet is used without a number; one made from the report's title asks
    // for the number to be added.
    if (!output_.sheet_name.isEmpty()) {
        sheet->SheetName = output_.sheet_name.trimmed();
        sheet->AddSheetNum = false;
    } else {
        sheet->SheetName = fields_.title.trimmed();
        sheet->AddSheetNum = true;
    }
    sheet->Format = output_.sheet_format;
    sheet->PogojBarvanjeExcelCelice = output_.grid_colour_conditions;
    output_.sheets.push_back(sheet);
    // Taken after the push, so the first sheet is number 1.
    sheet->XlsxSheetNum = static_cast<int>(output_.sheets.size());
    // The sheet is now shared with output_.sheets. Finish releases both, and whoever else holds it
    // keeps it alive.
    sheet_ = std::move(sheet);
}

// ---- groups ------------------------------------------------------------------------------

void PrintReport::CheckGroups(int kind, int level, bool& changed, bool& first, bool remember) {
    // Reports whether the group columns of the asked level have changed. kind is the number of
    // levels the caller heads. With remember false the stored values stay, so the question can be
    // repeated.
    changed = false;
    first = false;
    read_dataset_values(true);
    // With one heading, the columns of levels 1 to 3 together make the group. With two, level 2
    // also covers the columns of level 3. With three, each level stands for itself.
    auto takes_part = [kind, level](int l) {
        if (kind == 1) return true;
        if (kind == 2) return level == 1 ? l == 1 : l >= 2;
        if (level == 1) return l == 1;
        if (level == 2) return l == 2;
        return l >= 3;
    };
    for (auto& c : columns_) {
        if (c->line != 1 || c->level < 1 || c->level > 3 || !takes_part(c->level)) continue;
        const QString v = c->FormatValue(true, output_.graphic);
        QString& remembered = c->group_value[static_cast<std::size_t>(c->level)];
        if (v != remembered) {
            changed = true;
            // The blank put in by AppendColumn is still there, so no group has been printed before
            // this one and there is nothing to total.
            first = remembered == QLatin1String(" ");
            if (remember) remembered = v;
        }
    }
    // When an outer group changes, the inner columns take their new values at once. Otherwise the
    // next record would find the inner level changed as well and print the headings a second time.
    if (changed && remember && kind > 1 && level < kind)
        for (auto& c : columns_)
            if (c->line == 1 && c->level > level && c->level <= 3)
                c->group_value[static_cast<std::size_t>(c->level)] = c->FormatValue(true, output_.graphic);
}

bool PrintReport::GroupChanged() {
    bool changed = false, first = false;
    // Asks without remembering, so the group header that follows still sees the change.
    CheckGroups(1, 1, changed, first, false);
    return changed;
}

void PrintReport::print_group_heading(const QString& text, int weight, double size) {
    // A heading may hold several lines: two CR LF pairs make three lines to count.
    const int breaks = static_cast<int>(text.count(QLatin1String("\r\n")));
    // Column headings are not repeated here, because the callers print them after the group
    // heading.
    AdvanceLines(breaks + 1, false, size, weight);
    if (output_.graphic) {
        GridCellEndRow(text, u'L', 0, 0, 0, QString(), 0, 0);
    } else {
        write(code_for_line_width(output_.landscape, static_cast<int>(text.size())) +
              (is_bold(weight) ? vp::kBoldOn : QString()) + text);
        write_line();
    }
}

void PrintReport::PrintGroupHeader1(const QString& text, int weight, double size, const QString&, double, int,
                                    int, int, bool) {
    // Text files get no group headings, and a discarded report needs none.
    if (text_file_kind() || output_.target == -1) return;
    if (weight < 0) weight = 1;
    if (size < 5) size = CpiForWidth(static_cast<int>(text.size()), false);
    bool changed = false, first = false;
    // Remembers the new values, so this is to be called for each record before PrintRecord; it
    // returns without printing while the group stays the same.
    CheckGroups(1, 1, changed, first, true);
    if (!changed) return;
    const int breaks = static_cast<int>(text.count(QLatin1String("\r\n")));
    if (!first) {
        // The old group's totals come before the new heading, while group_heading_ still holds the
        // old text.
        PrintSubtotals(1, true);
        if (!fields_.page_per_group) {
            CountLines(breaks + 1);
            if (output_.graphic) GridEndRows(1);
            else write_line();
        }
    }
    // Keeps a heading from ending up alone at the bottom: two lines, plus the record's lines when
    // the captions are repeated. For one line per record that is 3.
    if (PageBreakDue((fields_.repeat_column_headings ? 1 : 0) * lines_per_record_ + 2, false))
        AdvanceLines(99, false, 0, 0);
    print_group_heading(text, weight, size);
    if (fields_.repeat_column_headings) PrintColumnHeadings();
    // Kept for the label of this group's totals and for PrintGroupHeader, which prints it again
    // above a deeper level.
    group_heading_[1] = text;
    group_heading_style_[1] = weight;
    group_heading_cpi_[1] = size;
}

void PrintReport::PrintGroupHeader2(const QString& text1, const QString& text2, double size1, int weight1,
                                    double size2, int weight2) {
    // A null third text is the sign for two levels.
    PrintGroupHeader3(text1, text2, QString(), size1, weight1, size2, weight2, 0, -1);
}

void PrintReport::PrintGroupHeader3(const QString& text1, const QString& text2, const QString& text3,
                                    double size1, int weight1, double size2, int weight2, double size3,
                                    int weight3) {
    if (text_file_kind() || output_.target == -1) return;
    // Tests for null, not for empty: an empty text still counts as a third heading.
    const int kind = text3.isNull() ? 2 : 3;
    const QString texts[3] = {text1, text2, text3};
    int longest = 0;
    for (int i = 0; i < kind; ++i) longest = std::max(longest, static_cast<int>(texts[i].size()));
    // By default the first heading is bold and the others plain.
    int weights[3] = {weight1 < 0 ? 1 : weight1, weight2 < 0 ? 0 : weight2, weight3 < 0 ? 0 : weight3};
    double sizes[3] = {size1, size2, size3};
    // The longest text decides the size, and the lower headings take it over unless they have one
    // of their own.
    if (sizes[0] < 5) sizes[0] = CpiForWidth(longest, false);
    for (int i = 1; i < 3; ++i)
        if (sizes[i] < 5) sizes[i] = sizes[0];
    int level = 0;
    bool first = false;
    // Looks from the outside in and stops at the first level that changed; CheckGroups has by then
    // brought the inner levels up to date.
    for (int l = 1; l <= kind && level == 0; ++l) {
        bool changed = false;
        CheckGroups(kind, l, changed, first, true);
        if (changed) level = l;
    }
    if (level == 0) return;
    if (!first) {
        // Totals run from the innermost level out to the changed one: with three levels and a
        // change in the first, 3, 2, 1. Just the last of them may force a new page.
        for (int l = kind; l >= level; --l) PrintSubtotals(l, l == level);
        // A new page per group concerns level 1, so a change further in still gets its blank line.
        if (level > 1 || !fields_.page_per_group) {
            CountLines(1);
            if (output_.graphic) GridEndRows(1);
            else write_line();
        }
    }
    if (PageBreakDue((fields_.repeat_column_headings ? 1 : 0) * lines_per_record_ + 2, false))
        AdvanceLines(99, false, 0, 0);
    // The headings of every level are printed again, even when just an inner one changed.
    for (int i = 0; i < kind; ++i) {
        print_group_heading(texts[i], weights[i], sizes[i]);
        group_heading_[static_cast<std::size_t>(i + 1)] = texts[i];
        group_heading_style_[static_cast<std::size_t>(i + 1)] = weights[i];
        group_heading_cpi_[static_cast<std::size_t>(i + 1)] = sizes[i];
    }
    if (fields_.repeat_column_headings) PrintColumnHeadings();
}

void PrintReport::PrintGroupHeader(int level, const QString& text) {
    // The outer headings come from the last ones printed, so a caller gives the text of the
    // changed level alone.
    if (level <= 1) PrintGroupHeader1(text);
    else if (level == 2) PrintGroupHeader2(group_heading_[1], text);
    else PrintGroupHeader3(group_heading_[1], group_heading_[2], text);
}

// Prints and clears the sums of one level: 0 for the whole report, 1 to 3 for the groups. last
// tells that no further level's totals follow, which allows the page break per group.
void PrintReport::PrintSubtotals(int level, bool last) {
    level = std::clamp(level, 0, 3);
    const auto lvl = static_cast<std::size_t>(level);
    // Keeps the grand totals before they are cleared below, whether totals are printed or not.
    if (level == 0)
        for (auto& c : columns_)
            if (c->summed) c->printed_grand_total = c->sums[0];
    if (fields_.print_totals) {
        FitWidth(report_width_);
        // The blank line above the totals is left out when the page is full.
        if (!PageBreakDue(1, false)) {
            AdvanceLines(1, level == 0, 0, 0);
            if (output_.graphic) GridEndRows(1);
            else write_line();
        }
        // Only record lines with a summed column get a totals line.
        std::vector<int> sum_lines;
        for (int l = 1; l <= std::min(lines_per_record_, 99); ++l)
            if (std::any_of(columns_.begin(), columns_.end(),
                            [l](const auto& c) { return c->summed && c->level <= 0 && c->line == l; }))
                sum_lines.push_back(l);
        if (!sum_lines.empty()) {
            // The label and its sum lines stay together: two sum lines are tested as a block of 3.
            if (PageBreakDue(static_cast<int>(sum_lines.size()) + 1, false)) {
                AdvanceLines(99, level == 0, 0, 0);
                ApplyFont();
            }
            QString label;
            if (level >= 1) {
                label = group_heading_[lvl].left(99);
                group_count_[lvl] = 0;
            }
            // The group's own heading follows the word for the total, cut to 99 characters; the
            // grand total has the word alone.
            label = fields_.totals_label + one_line(label);
            CountLines(1);
            if (output_.graphic) {
                GridRecordRequest r;
                r.text = label;
                r.width = report_width_;
                EmitGridRecord(grid_record_kind::kCellEndRow, true, r);
            } else {
                write_line(pad_right_with(label, u'-', report_width_));
            }
            for (int l : sum_lines) {
                QString text;
                int n = 0;
                for (const auto& c : columns_) {
                    if (c->level > 0 || c->line != l) continue;
                    ++n;
                    // The same width as in the records, so the sums stand under their columns.
                    const int w = c->width + (output_.graphic ? (n <= 2 ? 1 : 2) : 0);
                    QString cell;
                    if (c->summed) {
                        const long double s = c->sums[lvl];
                        // Level -3 marks a number column, printed with its decimals. Other sums
                        // are counts or whole numbers and are rounded; a value that is not finite
                        // prints as 0.
                        cell = c->level == -3 ? format_amount_decimals(w, c->decimals,
                                                                       report_amount(static_cast<double>(s), c->decimals))
                                              : QString::number(std::isfinite(static_cast<double>(s))
                                                                    ? static_cast<qint64>(std::nearbyint(static_cast<double>(s)))
                                                                    : 0);
                        cell = align_in(cell, w, c->alignment);
                        c->sums[lvl] = 0;
                    } else {
                        // A column without a sum leaves blanks in its place, or the sums after it
                        // would move to the left.
                        cell = QString(w, u' ');
                    }
                    if (output_.graphic) {
                        GridRecordRequest r;
                        r.text = cell;
                        r.alignment = c->alignment;
                        r.width = w;
                        r.weight = c->cell_weight;
                        EmitGridRecord(grid_record_kind::kCell, true, r);
                    }
                    // The text is collected for graphic output too, because the test below uses it
                    // to decide whether the line is ended and counted.
                    if (n > 1) text += QStringLiteral("  ");
                    text += cell;
                }
                if (!text.trimmed().isEmpty()) {
                    AdvanceLines(1, level == 0, 0, 0);
                    if (output_.graphic) GridEndRows(1);
                    else write_line(text);
                }
            }
        }
    }
    // Also runs when totals are not printed; otherwise the next group would start with this one's
    // sums.
    for (auto& c : columns_)
        if (c->summed) c->sums[lvl] = 0;
    if (level == 1) PrintBottomLines();
    if (last && level == 1 && fields_.page_per_group && !page_break_forced_) {
        if (!listing_ended_) {
            // Pushes both counters past the end of the page, so the next line printed starts a new
            // one. At the end of the listing no group follows, so it is left out.
            page_line_ = 999;
            page_y_mm_ = 999;
        }
        page_break_forced_ = true;
    }
}

void PrintReport::EndListing() {
    if (!started_ || finished_ || listing_ended_ || output_.target == -1) return;
    // Discarding here makes the later Finish go through without a second warning.
    if (output_.grid_preview && page_line_ == 0) {
        show_warning(kNoData);
        Discard();
        return;
    }
    // Set before the totals, so that the level 1 totals do not force another page.
    listing_ended_ = true;
    // From the deepest group level in use down to 0: with two levels 2, 1 and then the grand
    // total.
    for (int level = deepest_level_; level >= 0; --level) PrintSubtotals(level, true);
}

// ---- cells and lines ---------------------------------------------------------------------

void PrintReport::AddCell(QChar alignment, const QString& text_in, double position, double width, double size,
                          int weight, const QString& frame, double font_size, QChar rule_char, QChar text_position,
                          int shade) {
    // A size of 0 keeps the current font, and the weight is then ignored as well.
    if (size != 0) SetCharsPerInch(weight, size);
    const double c = CharsPerMm();
    const QChar tip = alignment.toUpper();
    // In the fixed font leading blanks are part of the layout, so they are kept.
    const QString text = output_.fixed_font ? one_line(text_in) : one_line(text_in).trimmed();
    ++cell_count_;
    if (static_cast<int>(cells_.size()) <= cell_count_) cells_.resize(cells_.size() + 10);
    ReportCell& cell = cells_[static_cast<std::size_t>(cell_count_)];
    cell = ReportCell{};
    // Zero or positive numbers are millimetres. If the position or the width is negative, both are
    // characters, and their signs are dropped below.
    cell.v_mm = position > -0.001 && width > -0.001;
    cell.tip = tip;
    cell.st = text;
    cell.pozicija = std::abs(position);
    cell.sirina = std::abs(width);
    cell.p_cpi = cpi_;
    cell.p_tip = fields_.style;
    cell.okvir = frame;
    cell.fontsize = font_size;
    cell.znak_crta = rule_char;
    cell.lega_st = text_position.toUpper();
    cell.TabShade = shade;
    // Without a given width the cell is as wide as its text.
    double v = text.size() / c;
    if (cell.sirina > 0.001) v = cell.v_mm ? cell.sirina : cell.sirina / c;
    const bool right = tip == u'D' || tip == u'R';
    // Character positions count from 1, so a left cell at -11 starts after 10 characters. A right
    // cell's position is its end, so nothing is subtracted there.
    double a = cell.v_mm ? cell.pozicija : (right ? cell.pozicija / c : (cell.pozicija - 1) / c);
    if (cell.pozicija < 0.012) a = 0;
    // A position of 0 means right after the previous cell. A value from 0.01 up to 0.012 means the
    // left edge instead, even with cells before it.
    if (cell.pozicija < 0.01 && cell_count_ > 1) {
        const double previous_end = cells_[static_cast<std::size_t>(cell_count_ - 1)].kon_mm;
        a = tip == u'C' ? previous_end + v / 2 : right ? previous_end + v : previous_end;
    }
    // The position is the middle, the end or the start of the cell by its alignment: 100 with a
    // width of 40 gives 80 to 120 centred, 60 to 100 right, 100 to 140 left.
    cell.zac_mm = tip == u'C' ? a - v / 2 : right ? a - v : a;
    if (cell.zac_mm < -0.001) cell.zac_mm = 0;
    // For a rule in millimetres the width is the place where it ends, not its length: 20 and 190
    // draw from 20 to 190.
    cell.kon_mm = tip == u'-' && cell.v_mm && cell.sirina > 0.001 ? v : cell.zac_mm + v;
    cell.len_mm = cell.kon_mm - cell.zac_mm;
}

// Turns the waiting cells into one line: sorts them from left to right, fills gaps, cuts overlaps,
// then puts them out and empties the list.
void PrintReport::FlushCells() {
    const int n = cell_count_;
    std::vector<ReportCell> line(cells_.begin() + 1, cells_.begin() + 1 + n);
    // A stable sort, so cells with the same start stay in the order they were added.
    std::stable_sort(line.begin(), line.end(), [](const ReportCell& a, const ReportCell& b) { return a.zac_mm < b.zac_mm; });
    auto filler = [](double from, double to, const ReportCell& like) {
        ReportCell f;
        f.tip = u'L';
        f.v_mm = true;
        f.zac_mm = from;
        f.kon_mm = to;
        f.len_mm = to - from;
        f.sirina = to - from;
        f.p_cpi = like.p_cpi;
        f.p_tip = like.p_tip;
        return f;
    };
    if (!line.empty() && line.front().zac_mm >= 0.1) line.insert(line.begin(), filler(0, line.front().zac_mm, line.front()));
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        ReportCell& cur = line[i];
        const ReportCell& next = line[i + 1];
        if (next.zac_mm > cur.kon_mm + 0.1) {
            // The insertion makes cur and next invalid, so neither may be used after it. The extra
            // step passes over the filler.
            line.insert(line.begin() + static_cast<std::ptrdiff_t>(i) + 1, filler(cur.kon_mm, next.zac_mm, next));
            ++i;
        } else if (next.zac_mm < cur.kon_mm - 0.1) {
            // An overlap is resolved in favour of the later cell: 0 to 50 followed by 40 to 80
            // becomes 0 to 40.
            cur.kon_mm = next.zac_mm;
            cur.len_mm = cur.kon_mm - cur.zac_mm;
        }
    }
    if (line.size() >= 2) {
        ReportCell& last = line.back();
        // A last left cell without a width of its own gets the rest of the page, so its text has
        // room beyond its estimated width.
        if (last.sirina <= 0.001 && last.tip == u'L' && page_width_mm_ - last.kon_mm > 0.01) {
            last.kon_mm = page_width_mm_;
            last.len_mm = last.kon_mm - last.zac_mm;
        }
    }
    QString text;
    for (const ReportCell& cell : line) {
        if (cell.p_cpi != cpi_ || cell.p_tip != fields_.style || cell.p_cpi != applied_cpi_ || cell.p_tip != applied_style_) {
            if (output_.graphic) {
                SetFont(cell.p_tip, cell.p_cpi);
            } else {
                SetCharsPerInch(cell.p_tip, cell.p_cpi);
                // In text the code must stand inside the line before its cell. ApplyFont would
                // write it ahead of the whole line, so the applied values are noted here instead.
                text += code_for_font(cpi_, fields_.style);
                applied_cpi_ = cpi_;
                applied_style_ = fields_.style;
            }
        }
        if (output_.graphic) {
            GridRecordRequest r;
            r.shade = cell.TabShade;
            r.font_size = cell.fontsize;
            r.frame = cell.okvir;
            r.text = cell.st;
            r.x = cell.zac_mm;
            r.width = cell.len_mm;
            if (cell.tip == u'-') {
                r.line_char = cell.znak_crta;
                // For a rule the alignment says where its text stands, centred unless given.
                r.alignment = cell.lega_st.isNull() ? QChar(u'C') : cell.lega_st;
            } else {
                r.alignment = cell.tip;
            }
            EmitGridRecord(grid_record_kind::kCell, false, r);
            continue;
        }
        // Back from millimetres to whole characters; the cell's text is cut and padded to this
        // count.
        const int u = std::max(0, round_even(CharsPerMm() * cell.len_mm));
        const QString t = (output_.fixed_font ? cell.st : cell.st.trimmed()).left(u);
        if (cell.tip == u'-') {
            const QChar rc = cell.znak_crta.isNull() ? QChar(u'-') : cell.znak_crta;
            const QChar pos = cell.lega_st;
            text += pos == u'D' || pos == u'R' ? pad_left_with(t, rc, u)
                    : pos == u'L'              ? pad_right_with(t, rc, u)
                                               : center_text_with(t, rc, u);
        } else if (cell.tip == u'C') {
            text += center_text_with(t, u' ', u);
        } else if (cell.tip == u'D' || cell.tip == u'R') {
            text += pad_left(t, u);
        } else {
            text += pad_right(t, u);
        }
    }
    if (output_.graphic) GridEndRows(1);
    else write_line(text);
    cell_count_ = 0;
}

// Ends the current line and adds count - 1 empty ones. Calls before Init or after Finish do
// nothing.
void PrintReport::NewLine(int count) {
    if (!started_ || finished_) return;
    if (count < 1) count = 1;
    bool pre_advanced = false;
    // At the top of a page the header and headings must come out before the waiting cells, so the
    // first line is counted in advance.
    if (page_line_ == 0) {
        AdvanceLines(1, true, cpi_, fields_.style);
        pre_advanced = true;
    }
    int ends = count;
    if (cell_count_ > 0) {
        FlushCells();
        // FlushCells has already ended one row.
        --ends;
    }
    if (ends > 0) {
        if (output_.graphic) GridEndRows(ends);
        else
            for (int i = 0; i < ends; ++i) write_line();
    }
    // The line counted in advance is not counted twice: a count of 2 at the top of a page advances
    // by 1 here.
    const int advance = count - (pre_advanced ? 1 : 0);
    if (advance > 0) AdvanceLines(advance, true, cpi_, fields_.style);
}

void PrintReport::PrintLeftLine(const QString& text, int weight, double position, double width, double size,
                                const QString& frame, double font_size, int shade) {
    // A whole line of text on a page: the characters get narrower until it fits the page,
    // as a report with columns fits its widest line; the page never cuts it.
    if (std::abs(position) < 0.001 && std::abs(width) < 0.001 && size == 0) {
        const int chars = static_cast<int>(output_.fixed_font ? one_line(text).size() : one_line(text).trimmed().size());
        // PrintRule takes this width for a report without columns.
        widest_line_ = std::max(widest_line_, chars);
        if (output_.graphic && page_width_mm_ > 0 && chars / CharsPerMm() > page_width_mm_ + 0.01) FitWidth(chars);
        // On a page a cell's text is drawn without its leading blanks: a line of columns in
        // the fixed font starts its cell after them, so its columns stay under the captions.
        const QString line = one_line(text);
        qsizetype blanks = 0;
        while (blanks < line.size() && line.at(blanks) == u' ') ++blanks;
        if (output_.graphic && output_.fixed_font && blanks > 0 && blanks < line.size()) {
            // The position counts characters from 1, so 4 leading blanks give -5 and the cell
            // starts after 4 characters.
            AddLeftCell(line.mid(blanks), weight, -double(blanks + 1), 0, 0, frame, font_size, shade);
            NewLine(1);
            return;
        }
    }
    AddLeftCell(text, weight, position, width, size, frame, font_size, shade);
    NewLine(1);
}

void PrintReport::PrintLeftLine(const QString& text) { PrintLeftLine(text, 0, 0, 0, 0, QString(), 0, 0); }

void PrintReport::PrintRule(QChar rule_char, const QString& text, double position, double width, QChar text_position,
                            double size, int weight, const QString& frame) {
    if (output_.graphic && text.isEmpty() && std::abs(position) <= 1) {
        // A plain rule is drawn closer to the text above: with lines of 5 mm it moves up about 1.9
        // mm before and 0.7 mm after. The page counters still take a full line for it.
        GridMove(0, -line_height_mm_ / 2.6);
        AddRuleCell(rule_char, text, position, width, text_position, size, weight, frame, 0);
        NewLine(1);
        GridMove(0, -line_height_mm_ / 7);
        return;
    }
    AddRuleCell(rule_char, text, position, width, text_position, size, weight, frame, 0);
    NewLine(1);
}

void PrintReport::PrintRule(QChar c) {
    // As wide as the report: its columns, else its widest line, within the page.
    int chars = report_width_ > 0 ? report_width_ : widest_line_ > 0 ? widest_line_ : 80;
    // The small addition keeps an exact product from being rounded down by one character.
    if (output_.graphic && page_width_mm_ > 0)
        chars = std::min(chars, static_cast<int>(std::floor(page_width_mm_ * CharsPerMm() + 1e-6)));
    if (output_.graphic && output_.fixed_font && cpi_ > 0) {
        // The fixed font draws a character 1/cpi inch wide, a little wider than the report's
        // column: the rule spans the text as drawn, within the page.
        double mm = chars * 25.4 / cpi_;
        if (page_width_mm_ > 0) mm = std::min(mm, page_width_mm_);
        PrintRule(c, QString(), 0, mm, u'C', 0, 0, QString());
        return;
    }
    // The negative width says that the number is in characters.
    PrintRule(c, QString(), 0, -chars, u'C', 0, 0, QString());
}

// Breaks the text by measuring it in a fixed font, so the result does not depend on a printer.
// Wraps at words, or inside one that is too long by itself.
QStringList PrintReport::WrapText(const QString& text, double width_mm) const {
    // The font stays the same size, so a narrower print size is expressed as more room: 190 mm at
    // 10 gives about 712 pixels, at 20 twice that. Odd styles get a little less.
    const double pixels = width_mm * cpi_ / ((fields_.style % 2 != 0) ? 2.82 : 2.67);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(16);  // 12 points at 96 dots per inch
    QStringList out;
    for (const QString& hard : text.split(QStringLiteral("\r\n"))) {
        if (hard.isEmpty()) {
            out << QString();
            continue;
        }
        QTextLayout layout(hard, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            // The line's length is known once its width is set, so this must come before the text
            // is cut out.
            l.setLineWidth(std::max(1.0, pixels));
            out << hard.mid(l.textStart(), l.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return out;
}

void PrintReport::PrintWrappedText(const QString& text_in, QChar, double x, double y, double width, double size,
                                   int weight, const QString& frame) {
    const double c = CharsPerMm();
    // One negative number means that the position and width are in characters; they are converted
    // with the size in force before the new one is set.
    if (x < 0 || y < 0 || width < 0) {
        x = std::abs(x) / c;
        width = std::abs(width) / c;
    }
    if (size > 0) cpi_ = size;
    if (weight > 0) fields_.style = weight;
    QString text = text_in;
    const qsizetype crlf = text.indexOf(QLatin1String("\r\n"));
    const qsizetype lf = text.indexOf(u'\n');
    // A lone LF found first means the breaks are of the other kind. They are all turned into CR
    // LF, and the doubled CR this gives where a pair already stood is reduced again.
    if (lf >= 0 && (crlf < 0 || lf < crlf)) {
        text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
        if (crlf >= 0) text.replace(QLatin1String("\r\r"), QLatin1String("\r"));
    }
    QStringList lines = WrapText(text, width);
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty()) lines.removeLast();
    const int n = static_cast<int>(lines.size());
    for (int i = 0; i < n; ++i) {
        // The lines may run over several pages; NewPage and NewLine bring the next page's header
        // before the text goes on.
        if (PageBreakDue(1, false)) {
            NewPage();
            NewLine(1);
        }
        QString f = normalize_frame(true, frame);
        if (n > 1 && f == QLatin1String("ALL")) {
            // The frame is shared out over the lines so that it looks like one box: no bottom on
            // the first, no top on the last, just the sides between.
            f = i == 0 ? QStringLiteral("NS") : i == n - 1 ? QStringLiteral("NZ") : QStringLiteral("LD");
        } else {
            if (i > 0) f.remove(u'Z');
            if (i < n - 1) f.remove(u'S');
        }
        PrintLeftLine(lines[i], 0, x, width, 0, normalize_frame(output_.graphic, f), 0, 0);
    }
}

void PrintReport::PrintMemoText(const QString& text, QChar alignment, double x, double y, double width, double size,
                                int weight, const QString& frame) {
    if (!output_.graphic) return;
    // RTF is recognised by its opening characters and takes the way over a file, because the RTF
    // record holds a file name.
    if (text.left(5) == QLatin1String("{\\rtf")) {
        auto file = OwnedTempFile::create(text.toUtf8());
        if (!file) {
            show_error(QString::fromUtf8("Začasne datoteke za besedilo RTF ni mogoče narediti."));
            return;
        }
        // The stream holds just the path, so the file must live until the output has been made;
        // Finish lets it go.
        output_.owned_files.push_back(file);
        PrintRtfFile(file->path(), alignment, x, y, width, size, weight, frame);
        return;
    }
    if (size > 0) cpi_ = size;
    if (weight > 0) fields_.style = weight;
    // One negative number switches all three to characters.
    const bool in_characters = x < 0 || y < 0 || width < 0;
    if (in_characters) {
        x = std::abs(x);
        y = std::abs(y);
        width = std::abs(width);
    }
    bool first = true;
    for (const QString& piece : text.split(QStringLiteral("\r\n"))) {
        GridRecordRequest r;
        r.frame = frame;
        r.alignment = alignment;
        r.text = piece;
        r.width = width;
        // The distance from above applies to the first piece; the others follow directly.
        r.y = first ? y : 0;
        r.x = x;
        EmitGridRecord(grid_record_kind::kMemo, in_characters, r);
        first = false;
    }
}

void PrintReport::PrintRtfFile(const QString& file_name, QChar alignment, double x, double y, double width,
                               double size, int weight, const QString& frame) {
    if (!output_.graphic) return;
    if (size > 0) cpi_ = size;
    if (weight > 0) fields_.style = weight;
    const bool in_characters = x < 0 || y < 0 || width < 0;
    if (in_characters) {
        x = std::abs(x);
        y = std::abs(y);
        width = std::abs(width);
    }
    // A file that is not there prints nothing and gives no message.
    if (!QFileInfo(file_name).isFile()) return;
    GridRecordRequest r;
    r.frame = frame;
    r.alignment = alignment;
    r.text = file_name;
    r.width = width;
    r.y = y;
    r.x = x;
    EmitGridRecord(grid_record_kind::kRtf, in_characters, r);
}

// ---- grid records ------------------------------------------------------------------------

void PrintReport::EmitGridRecord(int kind, bool in_characters, GridRecordRequest request) {
    // Only a row end moves the page; nothing else of an unread record is kept.
    if (text_unread() && !grid_sink_ && kind != grid_record_kind::kCellEndRow) return;
    GridRecord rec;
    rec.kind = kind;
    // Records are kept in millimetres, so positions and widths in characters are converted with
    // the current size.
    if (in_characters) {
        const double c = CharsPerMm();
        request.x /= c;
        request.y /= c;
        request.width /= c;
    }
    // Frames use D for the right edge, so an R is accepted and stored as D.
    request.frame = request.frame.toUpper().replace(u'R', u'D');
    rec.shrink = output_.cell_shrink;
    // Percentages become factors: growth of 25 gives 1.25, and a size of 12 is then drawn at 9.6
    // characters per inch.
    const double grow = (extra_spacing[0] + std::max(0.0, request.grow_percent)) / 100 + 1;
    const double raise = (extra_spacing[1] + std::max(0.0, request.raise_percent)) / 100 + 1;
    rec.cpi = cpi_ / grow;
    rec.weight = request.weight >= 1 ? request.weight : fields_.style;
    // Larger characters may no longer fit their cell, so it is allowed to shrink them.
    if (grow > 1.01) rec.shrink = true;
    // CountLines has the plain line, so just the excess is added here: 1.2 times 1.5 makes 1.8,
    // which is 0.8 of a line more.
    if (kind == grid_record_kind::kCellEndRow)
        page_y_mm_ += ((grow > 1.01 ? grow : 1) * (raise > 1.01 ? raise : 1) - 1) * line_height_mm_;
    // Bar codes reuse fields of the record: the line character carries the kind, the shrink flag
    // the readable text, and the row factor the height.
    if (kind == grid_record_kind::kBarCode) {
        request.line_char = number_to_char_checked(request.bar_kind);
        rec.shrink = request.readable_text != 0;
        rec.row_factor = request.bar_height;
    } else if (kind == grid_record_kind::kPicture) {
        rec.row_factor = request.bar_height;
    } else {
        rec.row_factor = raise;
    }
    // An explicit size or style wins over the values worked out above.
    if (request.cpi > 0) rec.cpi = request.cpi;
    if (request.style >= 1 && request.style <= 3) rec.weight = request.style;
    request.alignment = request.alignment.toUpper();
    rec.request = std::move(request);
    if (!text_unread()) {
        // The buffer is a member that is emptied and filled again with each record.
        record_line_.resize(0);
        append_grid_record(rec, record_line_);
        write_line(record_line_);
    }
    if (grid_sink_) grid_sink_->record(rec);
}

void PrintReport::GridRowCell(const QString& text, QChar alignment, double width, QChar line_char) {
    GridRecordRequest r;
    r.text = text;
    r.alignment = alignment;
    r.width = width;
    r.line_char = line_char;
    EmitGridRecord(grid_record_kind::kCellEndRow, true, r);
}

void PrintReport::GridCell(const QString& text, QChar alignment, double x, double y, double width,
                           const QString& frame, double cpi, int weight_style) {
    GridRecordRequest r;
    r.text = text;
    r.alignment = alignment;
    r.x = x;
    r.y = y;
    r.width = width;
    r.frame = frame;
    r.cpi = cpi;
    // Outside 1 to 3 the style stays unset, and the record takes the report's current one.
    if (weight_style >= 1 && weight_style <= 3) r.style = weight_style;
    EmitGridRecord(grid_record_kind::kCell, true, r);
}

void PrintReport::GridCellEndRow(const QString& text, QChar alignment, double x, double y, double width,
                                 const QString& frame, double cpi, int weight_style) {
    GridRecordRequest r;
    r.text = text;
    r.alignment = alignment;
    r.x = x;
    r.y = y;
    r.width = width;
    r.frame = frame;
    r.cpi = cpi;
    if (weight_style >= 1 && weight_style <= 3) r.style = weight_style;
    EmitGridRecord(grid_record_kind::kCellEndRow, true, r);
}

void PrintReport::GridMove(double dx, double dy) {
    GridRecordRequest r;
    r.x = dx;
    r.y = dy;
    EmitGridRecord(grid_record_kind::kMove, false, r);
}

void PrintReport::GridEmptyCell() { EmitGridRecord(grid_record_kind::kCell, false, GridRecordRequest{}); }

void PrintReport::SetFramedTable(bool on) {
    // The record is written on a change alone, so ComputeLineWidths may call this with each
    // heading.
    if (on == output_.framed_table) return;
    output_.framed_table = on;
    GridRecordRequest r;
    r.width = on ? 1 : 0;
    EmitGridRecord(grid_record_kind::kFramedTable, false, r);
}

// Ends at least one row, even for a count of 0. The plain height is left to CountLines; only the
// extra part moves the page here.
void PrintReport::GridEndRows(int count, double extra_percent) {
    do {
        write_line(grid_record_code(grid_record_kind::kCellEndRow));
        if (grid_sink_) grid_sink_->row_end();
        const double factor = (std::max(0.0, extra_percent) / 100 + 1) *
                              (extra_spacing[0] / 100 + 1 + extra_spacing[1] / 100);
        if (factor > 1.01) page_y_mm_ += (factor - 1) * line_height_mm_;
        --count;
    } while (count > 0);
}

void PrintReport::GridPageBreak() {
    write_line(grid_record_code(grid_record_kind::kCellPageBreak));
    if (grid_sink_) grid_sink_->page_break();
}

}  // namespace zeter
