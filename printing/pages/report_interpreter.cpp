/*
 * Turns a report text file into drawing calls on a PageEngine. run_report sets margins, font and
 * page count, then reads one line ahead through ReportLineReader and passes each line to
 * interpret_report_line. That function looks at the first six characters and chooses between the
 * grid record functions and print_text_line, whose text goes through print_coded_text for in-line
 * codes. FastReport runs take the same path, with AsFrx and IsHtml selecting the differences.
 * InterpreterState carries the position in the row and the margins from line to line; the page
 * number is kept in output.page_info.
 */
#include "printing/pages/report_interpreter.h"

#include "core/ui/splash.h"
#include "forms/mainmenu/main_menu_services.h"
#include "printing/pages/grid_records.h"
#include "printing/pages/merko_frx_report.h"
#include "printing/pages/page_engine.h"
#include "printing/report/output_part.h"

#include <QApplication>
#include <QFile>
#include <QStringDecoder>
#include <QWidget>

#include <cmath>
#include <optional>

namespace zeter {

namespace {

constexpr QChar kFormFeed = QChar(12);

QString read_error(const QString& file) {
    return QString::fromUtf8("Datoteke izpisa \"%1\" ni mogoče prebrati.").arg(file);
}

// The report text file line by line: a line ends at CR LF, LF or a lone CR.
class ReportLineReader {
public:
    explicit ReportLineReader(const QString& path) : path_(path), file_(path) {}
    void open() {
        if (!file_.open(QIODevice::ReadOnly)) throw ReportFileError(read_error(path_));
    }
    // Returns the next line without its line end, or nullopt after the last one. More of the file
    // is read only when the buffer holds no complete line from pos_ on.
    std::optional<QString> next() {
        for (;;) {
            for (qsizetype i = pos_; i < buffer_.size(); ++i) {
                const QChar c = buffer_[i];
                if (c != u'\r' && c != u'\n') continue;
                if (c == u'\r' && i + 1 == buffer_.size() && !eof_) break;  // a LF may follow
                QString line = buffer_.mid(pos_, i - pos_);
                pos_ = i + 1;
                if (c == u'\r' && pos_ < buffer_.size() && buffer_[pos_] == u'\n') ++pos_;
                return line;
            }
            // A last line without a line end is still delivered, while a line end at the very end
            // of the file adds no extra empty line.
            if (eof_) {
                if (pos_ >= buffer_.size()) return std::nullopt;
                QString line = buffer_.mid(pos_);
                pos_ = buffer_.size();
                return line;
            }
            fill();
        }
    }

private:
    // Drops the lines already handed out and appends the next chunk, so the buffer holds little
    // more than the unfinished line and one chunk. pos_ goes back to 0 together with the removal.
    void fill() {
        buffer_.remove(0, pos_);
        pos_ = 0;
        char chunk[65536];
        const qint64 n = file_.read(chunk, sizeof chunk);
        if (n < 0) throw ReportFileError(read_error(path_));
        if (n == 0) {
            eof_ = true;
            buffer_ += decoder_(QByteArrayView());
            return;
        }
        buffer_ += decoder_(QByteArrayView(chunk, n));
    }

    QString path_;
    QFile file_;
    // Keeps its state between calls, so a UTF-8 character cut in two by the chunk border is
    // completed with the next read.
    QStringDecoder decoder_{QStringDecoder::Utf8};
    QString buffer_;
    qsizetype pos_ = 0;
    bool eof_ = false;
};

// Calling an empty std::function would throw, so a procedure that is not set is skipped.
void call(const std::function<void(PageEngine&)>& proc, PageEngine& engine) {
    if (proc) proc(engine);
}

// Characters 1 to 8 and 9 to 16 are the two numbers; mid counts from 0, so mid(16) starts at the
// 17th character.
void apply_report_info(OTiskal& output, const QString& rest) {
    output.page_info.Sifra = static_cast<int>(record_integer(rest, 1, 8));
    output.page_info.Leto = static_cast<int>(record_integer(rest, 9, 8));
    output.page_info.StrSifra = rest.mid(16).trimmed();
}

// Puts the next cell back at the left margin. On HTML every grid row is a table of its own, so one
// table is closed and the next opened around the line change.
void row_end(PageEngine& engine, InterpreterState& state) {
    state.cell_x = 0;
    state.last_alignment = QChar();
    if (engine.IsHtml()) {
        engine.PrintData(QStringLiteral("</table>"));
        engine.NewLine();
        engine.PrintData(QStringLiteral("<table>"));
    } else {
        engine.NewLine();
    }
    state.row_extra = 0;
}

// Ends the page with its footer and starts the next with its header. The order matters: the footer
// runs while PageCount still has the number of the finished page, the header after it has grown.
void page_break(OTiskal& output, PageEngine& engine, InterpreterState& state) {
    if (state.last_line_ff) return;
    state.cell_x = 0;
    state.last_alignment = QChar();
    if (engine.IsHtml()) {
        engine.NewLine();
        engine.NewPara();
    }
    // A run starts at 1, so 0 comes from a "#$vgsp" record. The page then closes with
    // closing_footer_proc, and the following one, now number 1, gets the first-page header.
    if (output.page_info.PageCount == 0) call(output.closing_footer_proc, engine);
    else call(output.page_footer_proc, engine);
    engine.NewPage();
    ++output.page_info.PageCount;
    engine.GotoXY(state.left_margin, state.top);
    if (output.page_info.PageCount == 1) {
        if (output.first_page_header_proc) {
            output.first_page_header_proc(engine);
            // The body starts at a fixed distance below the top, wherever the header procedure
            // left the position. Without a header it starts at the top itself.
            engine.SetY(state.top + output.header_height_first);
        }
    } else if (output.page_header_proc) {
        output.page_header_proc(engine);
        engine.SetY(state.top + output.header_height_next);
    }
    state.row_extra = 0;
    // The footer and header procedures draw on the same engine and may leave another font behind.
    set_base_font(output, engine, false);
    engine.AdjustLine();
}

// Splits the line at form feeds: "a", form feed, "b" prints a, makes a page and prints b there. In
// the last line of the file the form feeds are dropped and the pieces follow one another on the
// same page.
void print_text_line(OTiskal& output, PageEngine& engine, InterpreterState& state, const QString& line) {
    engine.SetX(state.left_margin);
    if (!engine.FontFixedPitch()) set_base_font(output, engine, true);
    qsizetype from = 0;
    for (;;) {
        const qsizetype ff = line.indexOf(kFormFeed, from);
        if (ff < 0) break;
        print_coded_text(output, engine, state, line.mid(from, ff - from));
        if (!state.last_line_ff) {
            interpreter_new_page(output, engine, state);
            if (engine.AsFrx()) engine.AdjustLine();
        }
        from = ff + 1;
    }
    print_coded_text(output, engine, state, line.mid(from));
    engine.NewLine();
    if (engine.IsHtml()) engine.NewPara();
}

}  // namespace

// Adjusts the line only when weight or size really changes. A cpi of 10 gives 11.7 pt, or 12 pt
// with fixed_font, or 10 pt on HTML. A cpi near 0, negative or not finite leaves the size alone
// and sets just the weight.
void set_cpi_font(const OTiskal& output, PageEngine& engine, bool bold, double cpi) {
    bool changed = false;
    if (engine.Bold() != bold) {
        engine.SetBold(bold);
        changed = true;
    }
    if (cpi > 0.01 && std::isfinite(cpi)) {
        const double size = (engine.IsHtml() ? 100.0 : output.fixed_font ? 120.0 : 117.0) / cpi;
        if (std::abs(engine.FontSize() - size) > 0.001) {
            // FastReport takes whole points; the comparison above stays with the exact size.
            engine.SetFontSize(engine.AsFrx() ? frx_font_points(size) : size);
            changed = true;
        }
    }
    if (changed) engine.AdjustLine();
}

void set_base_font(const OTiskal& output, PageEngine& engine, bool fixed) {
    // The size is not touched in this branch, so one chosen by set_cpi_font survives; the
    // proportional branch below sets it anew.
    if (fixed || output.fixed_font) {
        engine.SetFontName(QStringLiteral("Courier New"));
        engine.SetFontFixedPitch(true);
    } else {
        // While the main menu is the active window its font family and size are taken, so the base
        // font depends on what is active at the moment of the call.
        const QWidget* menu = QApplication::activeWindow();
        if (menu && is_main_menu_form(menu)) {
            engine.SetFontName(menu->font().family());
            // pointSizeF is -1 for a font whose size was given in pixels; 12 stands in then.
            engine.SetFontSize(menu->font().pointSizeF() > 0 ? menu->font().pointSizeF() : 12);
        } else {
            engine.SetFontName(QStringLiteral("Arial"));
            engine.SetFontSize(12);
        }
        engine.SetFontCharset(238);
        engine.SetFontFixedPitch(false);
    }
    engine.AdjustLine();
}

// Unlike page_break this draws neither footer nor header.
void interpreter_new_page(OTiskal& output, PageEngine& engine, const InterpreterState& state) {
    engine.NewPage();
    ++output.page_info.PageCount;
    engine.GotoXY(state.left_margin, state.top);
}

// Works from the left: prints what stands before a code, cuts both off and acts on the code, until
// no "#$vp" is left. A code is this prefix and two more characters, so "ab#$vp_ecd" prints ab,
// turns bold on and prints cd.
void print_coded_text(OTiskal& output, PageEngine& engine, InterpreterState& state, QString text) {
    for (;;) {
        const qsizetype at = text.indexOf(QStringLiteral("#$vp"));
        if (at < 0) break;
        if (at > 0) engine.Print(text.left(at));
        const QString code = text.mid(at, 6);
        // Removes code.size() and not 6 characters, since a code at the end of the text can be
        // shorter. Such a code, like an unknown one, vanishes without effect.
        text.remove(0, at + code.size());
        const QStringView c = QStringView(code).mid(4);
        if (c == u"_e") {
            if (!engine.Bold()) engine.SetBold(true);
        } else if (c == u"_f") {
            if (engine.Bold()) engine.SetBold(false);
        } else if (c == u"_0") {
            set_cpi_font(output, engine, false, 10);
        } else if (c == u"_1") {
            set_cpi_font(output, engine, false, 12);
        } else if (c == u"_4") {
            set_cpi_font(output, engine, false, 17);
        } else if (c == u"_5") {
            set_cpi_font(output, engine, false, 20);
        } else if (c == u"24") {
            set_cpi_font(output, engine, true, 10);
        } else if (c == u"25") {
            set_cpi_font(output, engine, true, 12);
        } else if (c == u"32") {
            set_cpi_font(output, engine, false, 5);
        } else if (c == u"33") {
            set_cpi_font(output, engine, false, 6);
        } else if (c == u"36") {
            set_cpi_font(output, engine, false, 8.5);
        } else if (c == u"w1" || c == u"h1") {
            // Width and height codes both act on the one font size, so w1 followed by h1 turns 12
            // pt into 48 pt, and it takes both w0 and h0 to get back.
            engine.SetFontSize(engine.FontSize() * 2);
            engine.AdjustLine();
        } else if (c == u"w0" || c == u"h0") {
            engine.SetFontSize(engine.FontSize() / 2);
            engine.AdjustLine();
        } else if (c == u"6l" || c == u"8l") {
            engine.SetLineHeightMethod(LineHeightMethod::LinesPerInch);
            engine.SetLinesPerInch(c == u"6l" ? 6 : 8);
            if (!engine.AsFrx()) engine.AdjustLine();  // FastReport: at the next font change
        } else if (c == u"ff") {
            interpreter_new_page(output, engine, state);
        } else if (c == u"_a") {
            engine.Print(QStringLiteral("@"));
        } else if (c == u"p1") {
            // Everything after this code is the picture record, so the text is cleared to keep it
            // from being printed.
            draw_picture_record(engine, state, false, text);
            text.clear();
        }
    }
    if (!text.isEmpty()) engine.Print(text);
}

// Dispatches on characters 5 and 6 of a line that starts with "#$vg"; a line with another start is
// text.
void interpret_report_line(OTiskal& output, PageEngine& engine, InterpreterState& state, const QString& line) {
    const QString code = line.left(6);
    const QString rest = line.mid(6);
    if (!code.startsWith(QStringLiteral("#$vg"))) {
        print_text_line(output, engine, state, line);
        return;
    }
    const QStringView k = QStringView(code).mid(4);
    if (k == u"01") {
        draw_cell_record(output, engine, state, code, rest);
    } else if (k == u"02") {
        // The closing records 02, 03, 08 and 09 can carry a last cell themselves. It has to be
        // drawn before the row or page ends, as cell_x is reset there.
        if (!rest.isEmpty()) draw_cell_record(output, engine, state, code, rest);
        row_end(engine, state);
    } else if (k == u"03") {
        if (!rest.isEmpty()) draw_cell_record(output, engine, state, code, rest);
        page_break(output, engine, state);
    } else if (k == u"08" || k == u"09") {
        if (!rest.isEmpty()) draw_cell_record(output, engine, state, code, rest);
        if (!state.last_line_ff)
            engine.SetOrientation(k == u"08" ? QPageLayout::Portrait : QPageLayout::Landscape);
    } else if (k == u"10") {
        draw_cell_record(output, engine, state, code, rest);
    } else if (k == u"05" || k == u"07") {
        draw_memo_record(output, engine, state, k == u"07", rest);
    } else if (k == u"04" || k == u"06") {
        draw_picture_record(engine, state, k == u"06", rest);
    } else if (k == u"11" || k == u"12" || k == u"16") {
        draw_graphic_record(engine, code, rest);
    } else if (k == u"14") {
        // A move relative to the current position: characters 1 to 6 go across, 7 to 12 down.
        engine.GotoXY(engine.X() + record_number(rest, 1, 6), engine.Y() + record_number(rest, 7, 6));
    } else if (k == u"15") {
        framed_table_record(output, rest);
    } else if (k == u"li") {
        // Rounded before the test, so 5.6 counts as 6, while 0.4 becomes 0 and leaves the line
        // height as it was.
        const double lpi = std::round(record_number(rest, 1, 6));
        if (lpi >= 1) {
            engine.SetLineHeightMethod(LineHeightMethod::LinesPerInch);
            engine.SetLinesPerInch(lpi);
            if (!engine.AsFrx()) engine.AdjustLine();
        }
    } else if (k == u"sp") {
        // Sets the number of the current page; the next page adds 1, so after a 4 here it is page
        // 5.
        output.page_info.PageCount = static_cast<int>(record_integer(rest, 1, 6));
    } else if (k == u"si") {
        apply_report_info(output, rest);
    } else {
        // A "#$vg" line with an unknown code is printed as text, code included.
        print_text_line(output, engine, state, line);
    }
}

namespace {

// One run of a report; with frx the FastReport run: its margins, line-height method and
// first page are made before the file is read.
void run_report(OTiskal& output, PageEngine& engine, const QString& report_file, TMerkoFrxReport* frx) {
    // Being local, the splash goes away at the end of the run, also when a ReportFileError leaves
    // it early.
    std::optional<TSplash> splash;
    if ((output.html || output.pdf) && !output.quiet) {
        splash.emplace();
        splash->Init(QStringLiteral("Izpis v ") + (output.html ? QStringLiteral("HTML") : QStringLiteral("PDF")) +
                     QStringLiteral(" obliki"));
        splash->SetText(QStringLiteral("Pripravljanje izpisa ..."), true);
    }

    InterpreterState state;
    output.framed_table = false;
    state.left_margin = output.margin_left;
    state.top = output.margin_top;
    state.bottom_reserve = output.margin_bottom + output.reserve_bottom;
    engine.SetMargins(state.left_margin, state.top);
    if (frx) {
        frx->RobSpodaj = state.bottom_reserve;
        frx->LineHeightMethod = TLineHeightMethodFrx::lhmFontFrx;
        set_base_font(output, engine, false);
        frx->NewPage();
    }
    engine.GotoXY(state.left_margin, state.top);
    // The same output part can be run repeatedly, as the preview does for each repaint, so
    // numbering starts over here.
    output.page_info = PrintPageInfo{};
    output.page_info.PageCount = 1;

    ReportLineReader reader(report_file);
    reader.open();
    std::optional<QString> line = reader.next();
    // Thrown for a file without any characters; a file with a single line end holds one empty line
    // and passes.
    if (!line) throw ReportFileError(QString::fromUtf8("Datoteka izpisa \"%1\" je prazna.").arg(report_file));
    // Read ahead of the loop so that the first-page header already finds these values; the loop
    // later interprets the same line again with the same outcome.
    if (line->startsWith(QStringLiteral("#$vgsi"))) apply_report_info(output, line->mid(6));

    if (output.first_page_header_proc) {
        output.first_page_header_proc(engine);
        engine.SetY(state.top + output.header_height_first);
    }
    // The header procedure may have left styles switched on; the body begins without them.
    engine.SetBold(false);
    engine.SetItalic(false);
    engine.SetUnderline(false);
    engine.SetStrikeout(false);
    set_base_font(output, engine, false);
    engine.AdjustLine();

    while (line) {
        std::optional<QString> following = reader.next();
        // Known only because the following line has been read already. It keeps a form feed or
        // page record in the last line from adding another page at the end.
        state.last_line_ff = !following && line->contains(kFormFeed);
        interpret_report_line(output, engine, state, *line);
        line = std::move(following);
    }

    // The last page ends with the closing footer in place of the page footer; without a closing
    // procedure it gets no footer here.
    if (output.closing_footer_proc) {
        // With 3 lines of height 5 left, a footer of 20 does not fit (20 > 15): the page gets its
        // normal footer and the closing one moves to a new page.
        if (output.footer_height > engine.LineHeight() * engine.LinesLeft()) {
            call(output.page_footer_proc, engine);
            engine.NewPage();
            engine.GotoXY(state.left_margin, state.top);
            if (output.page_header_proc) {
                output.page_header_proc(engine);
                engine.SetY(state.top + output.header_height_next);
            }
            set_base_font(output, engine, false);
        }
        output.closing_footer_proc(engine);
    }
}

}  // namespace

void print_report_rave(OTiskal& output, PageEngine& engine, const QString& report_file) {
    run_report(output, engine, report_file, nullptr);
}

void build_report_frx(OTiskal& output, TMerkoFrxReport& report, const QString& report_file) {
    // The report goes in twice: as the engine to draw on and as the class whose FastReport
    // settings are made before the first line.
    run_report(output, report, report_file, &report);
}

void interpret_report_line_frx(OTiskal& output, TMerkoFrxReport& report, InterpreterState& state,
                               const QString& line) {
    interpret_report_line(output, report, state, line);
}

}  // namespace zeter
