/*
 * Cuts fixed-column report records into fields and draws them as cells, memos, shapes, bar codes
 * and pictures on a page engine. The parse functions fill a RecBuf, and the draw functions turn it
 * into engine calls, with separate paths for FastReport, HTML and the remaining output. Cells of
 * one row depend on each other through InterpreterState: cell_x moves on by each cell's width, and
 * row_extra records that the row was already made taller. Records must therefore be drawn in
 * report order. A font size reduced to fit a cell is put back after its text is printed.
 */
#include "printing/pages/grid_records.h"

#include "core/files/private_temp.h"
#include "printing/pages/memo_text.h"
#include "printing/pages/merko_frx_report.h"
#include "printing/pages/page_engine.h"
#include "printing/pages/report_interpreter.h"
#include "printing/pages/shape_style.h"
#include "printing/report/output_part.h"
#include "printing/report/picture_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace zeter {

namespace {

// Columns count from 1. A record that ends early gives a short or empty field, not an error.
QString field(const QString& rest, int from, int length) { return rest.mid(from - 1, length); }

TabJustify justify_of(QChar a) {
    if (a == u'C') return TabJustify::Center;
    if (a == u'R' || a == u'D') return TabJustify::Right;
    // Also taken for a missing letter, which arrives here as a null character.
    return TabJustify::Left;
}

double rule_pen_width(QChar c) {
    if (c == u'#') return -4;
    if (c == u'*') return -3;
    if (c == u'=') return -2;
    return -1;
}

// The style bits one by one, then the characters per inch with the current bold, then the
// point size when above 5.
void apply_common_font(const OTiskal& output, PageEngine& engine, const RecBuf& r) {
    if (engine.FontFixedPitch()) set_base_font(output, engine, false);
    // The bits add up: 5 is bold and underlined. parse_cell_record keeps the value within 0 to 15.
    const bool bold = r.tip_pisave & 1, italic = r.tip_pisave & 2, underline = r.tip_pisave & 4,
               strike = r.tip_pisave & 8;
    if (engine.Bold() != bold) engine.SetBold(bold);
    if (engine.Italic() != italic) engine.SetItalic(italic);
    if (engine.Underline() != underline) engine.SetUnderline(underline);
    if (engine.Strikeout() != strike) engine.SetStrikeout(strike);
    // Must follow SetBold, because the size for the characters per inch is chosen with the bold
    // state now in force.
    set_cpi_font(output, engine, engine.Bold(), r.pisava);
    // An explicit size overrides the one just set from the characters per inch, so it has to come
    // last.
    if (r.fontsize > 5) {
        engine.SetFontSize(r.fontsize);
        engine.AdjustLine();
    }
}

// Explicit side widths from the frame letters padded to three characters.
void frame_sides(const QString& frame, double& left, double& right, double& top, double& bottom) {
    // The padding makes f[0] and f[1] readable even for an empty frame.
    const QString f = frame.leftJustified(3, u' ');
    left = right = top = bottom = kNoSide;
    // A or N first means all four sides, and N then drops the side named by the second letter:
    // "ND" leaves left, top and bottom. Other frames list the sides to draw, so "LZ" is left and
    // top.
    if (f[0] == u'A' || f[0] == u'N') {
        left = right = top = bottom = kThinSide;
        if (f[0] == u'N') {
            switch (f[1].unicode()) {
            case u'D': right = kNoSide; break;
            case u'L': left = kNoSide; break;
            case u'S': bottom = kNoSide; break;
            case u'Z': top = kNoSide; break;
            default: break;
            }
        }
        return;
    }
    if (f.contains(u'L')) left = kThinSide;
    if (f.contains(u'D')) right = kThinSide;
    if (f.contains(u'Z')) top = kThinSide;
    if (f.contains(u'S')) bottom = kThinSide;
}

// Draws a horizontal rule across the cell, interrupted by the text if there is one. The parts left
// and right of the text are separate lines, so the rule never runs through the letters.
void rule_cell(PageEngine& engine, const RecBuf& r, double x, double width) {
    // Below the baseline on Rave, half a line below the top of the line on FastReport.
    const double y = engine.AsFrx() ? engine.Y() + engine.LineHeight() / 2 : engine.Y() - 0.65;
    engine.SetPen(Qt::black, Qt::SolidLine, rule_pen_width(r.znak_crta));
    if (r.besedilo.isEmpty()) {
        engine.MoveTo(x, y);
        engine.LineTo(x + width, y);
        return;
    }
    // The extra 1 is split into half a unit of air on each side of the text, which is printed at
    // text_x + 0.5. Example: a text of 19 in a width of 50 takes 20; centred, it leaves 15 on both
    // sides, left-aligned 0 and 30, otherwise 30 and 0.
    const double text_w = engine.TextWidth(r.besedilo) + 1;
    double left = width - text_w, right = 0;
    if (r.poravnava == u'C') {
        left = (width - text_w) / 2;
        right = width - text_w - left;
    } else if (r.poravnava == u'L') {
        left = 0;
        right = width - text_w;
    }
    if (left > 0.001) {
        engine.MoveTo(x, y);
        engine.LineTo(x + left, y);
    }
    // A text wider than the cell makes left negative; it then starts at the cell's x and no rule
    // is drawn beside it.
    const double text_x = x + std::max(0.0, left);
    engine.PrintLeft(r.besedilo, text_x + 0.5);
    if (right > 0.001) {
        engine.MoveTo(text_x + text_w, y);
        engine.LineTo(x + width, y);
    }
    engine.SetPen(Qt::black, Qt::SolidLine, -1);
}

// Prints the text in a tab cell, in one of three ways: HTML as it is, a too wide text in a
// shrinking or boxed cell through PrintTab, and the rest through Tab with explicit sides. Each
// call replaces the engine's tabs with this single one.
void boxed_cell(const OTiskal& output, PageEngine& engine, const RecBuf& r, double x, double width, bool html) {
    const int bits = frame_letters_to_box_lines(r.okvir);
    // A shade or a left or right line makes the cell's edge visible, so a text too wide for it is
    // treated like one in a shrinking cell.
    const bool boxed = r.TabShade != 0 || (bits & (box_line::kLeft | box_line::kRight));
    const TabJustify j = justify_of(r.poravnava);
    const double margin = output.framed_table || !r.okvir.isEmpty() ? 5 : (j == TabJustify::Left ? 1 : 3);
    engine.ClearTabs();
    if (html) {
        // A cell with no width of its own arrives from draw_cell_record as 0.1 wide and so takes
        // the second form even when it has a frame.
        if (!r.okvir.isEmpty() && width > 0.11) engine.SetTab(0, j, width, 5, bits, r.TabShade);
        else engine.SetTab(x, j, width, margin, bits, r.TabShade);
        engine.PrintTab(r.besedilo);
        return;
    }
    engine.SetTab(x, j, width, margin, bits, r.TabShade);
    const bool too_wide = engine.TextWiderThan(r.besedilo, width);
    if (too_wide && (output.cell_shrink || boxed)) {
        // An allowance below 1 turns shrinking off here, and the text is printed at its present
        // size.
        if (output.shrink_allowance < 1) {
            engine.PrintTab(r.besedilo);
        } else {
            const double saved = shrink_font_to_fit(engine, r.besedilo, width);
            engine.PrintTab(r.besedilo);
            // Without this the next text would be printed and measured in the reduced size.
            engine.SetFontSize(saved);
        }
        return;
    }
    double left, right, top, bottom;
    frame_sides(r.okvir, left, right, top, bottom);
    // A too wide text gets here only from a cell that is neither boxed nor marked for shrinking; a
    // positive allowance shrinks it all the same.
    if (output.shrink_allowance > 0 && too_wide) {
        const double saved = shrink_font_to_fit(engine, r.besedilo, width);
        engine.Tab(r.besedilo, left, right, top, bottom);
        engine.SetFontSize(saved);
    } else {
        engine.Tab(r.besedilo, left, right, top, bottom);
    }
}

// At the cell's x, 0.7 line heights above Y; the engine fits the narrow bar to the cell.
// FastReport: any other kind is EAN-13, an empty text is drawn too, the code fills the
// cell's width and the narrow bar is the wide-bar ratio's affair.
void draw_bar_code(PageEngine& engine, const RecBuf& r, double x, double width) {
    BarCodeRequest q;
    const bool frx = engine.AsFrx() != nullptr;
    switch (r.bar_koda_vrsta) {
    case 0: q.kind = BarCodeKind::Ean13; break;
    case 1: q.kind = BarCodeKind::Code39; break;
    case 2: q.kind = BarCodeKind::Code128; break;
    default:
        if (!frx) return;
        q.kind = BarCodeKind::Ean13;
    }
    if (r.besedilo.isEmpty() && !frx) return;
    // Kept because the code is placed relative to Y, and the cells that follow must find the row
    // where it was.
    const double saved_y = engine.Y();
    const double lh = engine.LineHeight();
    q.text = r.besedilo;
    q.x = x;
    q.top = saved_y - 0.7 * lh;
    // The height counts lines, at least one. Example: Y 100, line height 5 and 3 lines put the top
    // at 96.5 and make the bars 15 high.
    q.bar_height = lh * std::max(1.0, r.bar_koda_visina);
    q.readable_text = r.koda_print_text;
    // FastReport gets the record's ratio unchanged, zero included; elsewhere a missing or negative
    // ratio becomes 3.
    q.wide_factor = frx ? r.koda_wide_factor : r.koda_wide_factor > 0 ? r.koda_wide_factor : 3;
    q.bar_width = r.koda_bar_width > 0 ? r.koda_bar_width : 0.25;
    q.cell_width = width;
    engine.PrintBarCode(q);
    engine.SetY(saved_y);
}

bool inside_private_temp(const QString& file) {
    // Canonical paths resolve links and "..", so a path that only looks as if it lay in the folder
    // does not match. They are empty when the folder or file does not exist, which counts as
    // outside.
    const QString folder = QFileInfo(private_temp_folder()).canonicalFilePath();
    const QString path = QFileInfo(file).canonicalFilePath();
    if (folder.isEmpty() || path.isEmpty()) return false;
    // The added slash keeps a neighbour whose name merely begins like the folder's from matching.
    return path.startsWith(folder + u'/') && QFileInfo(path).isFile();
}

}  // namespace

namespace {

// The writer's plain form "[-]digits[.digits]" read directly (an integer over a power of
// ten rounds as the text itself does); anything else goes to the full conversion.
bool plain_decimal(QStringView t, double* value) {
    // Example: "-12.50" collects the mantissa 1250 with 2 decimals and gives -1250 / 100 = -12.5.
    // On false, *value is not written and the caller converts the text itself.
    qsizetype i = 0;
    const bool negative = !t.isEmpty() && t[0] == u'-';
    if (negative) ++i;
    long long mantissa = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c == u'.' && !point && digits > 0) {
            point = true;
        } else if (c >= u'0' && c <= u'9') {
            // Up to 15 digits the mantissa and the power of ten are both exact doubles, so the
            // single division is the only rounding. Leading zeros count as digits too.
            if (++digits > 15) return false;
            mantissa = mantissa * 10 + (c - u'0');
            if (point) ++decimals;
        } else {
            return false;
        }
    }
    // A lone sign, an empty field and a trailing point as in "5." are left to the full conversion.
    if (digits == 0 || (point && decimals == 0)) return false;
    static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double v = static_cast<double>(mantissa) / kPowers[decimals];
    *value = negative ? -v : v;
    return true;
}

}  // namespace

// Reads a number from 1-based columns. Blank or malformed fields give 0, so callers cannot tell
// them from a written zero.
double record_number(const QString& rest, int from, int length) {
    const QStringView t = QStringView(rest).mid(from - 1, length).trimmed();
    double v = 0;
    if (plain_decimal(t, &v)) return v;
    bool ok = false;
    v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

// A field with a fraction is no integer to toLongLong: "12.0" gives 0, as do a blank field and a
// number out of range.
long long record_integer(const QString& rest, int from, int length) {
    bool ok = false;
    const long long v = QStringView(rest).mid(from - 1, length).trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// Columns 1 to 29 mean the same for every cell; from column 30 to 51 a bar code reads its own
// fields in place of rule, shrink, height, font size and shade. The text starts at column 52.
RecBuf parse_cell_record(const QString& rest, bool bar_code, bool memo) {
    RecBuf r;
    r.x = record_number(rest, 1, 6);
    r.y = record_number(rest, 7, 6);
    r.dolzina = record_number(rest, 13, 6);
    r.pisava = record_number(rest, 19, 5);
    // Clamped before the cast, so a stray number such as 99 becomes 15, with all four styles on.
    r.tip_pisave = static_cast<int>(std::clamp<long long>(record_integer(rest, 24, 2), 0, 15));
    const QString a = field(rest, 26, 1);
    r.poravnava = a.isEmpty() ? QChar() : a[0].toUpper();
    r.okvir = field(rest, 27, 3).trimmed().toUpper();
    const QString line = field(rest, 30, 1);
    const QString flag = field(rest, 31, 1);
    if (bar_code) {
        // Anything but a digit gives -1, which draw_bar_code skips, or draws as EAN-13 on
        // FastReport.
        r.bar_koda_vrsta = line.isEmpty() || !line[0].isDigit() ? -1 : line[0].digitValue();
        r.koda_print_text = !(flag.isEmpty() || flag == u' ' || flag == u'0' || flag.toUpper() == u'N');
        // A readable text takes one line out of the stated height: 4 lines leave 3 for the bars.
        // The result may reach 0 or less, which draw_bar_code raises to one line.
        r.bar_koda_visina = record_number(rest, 32, 5) - (r.koda_print_text ? 1 : 0);
        r.koda_bar_width = record_number(rest, 42, 5);
        r.koda_wide_factor = record_number(rest, 47, 5);
    } else {
        // A missing or NUL character gives a null znak_crta, which draw_cell_record takes for an
        // ordinary cell; other characters select a rule.
        r.znak_crta = line.isEmpty() || line[0].isNull() ? QChar() : line[0];
        r.shrink = flag == u'1';
        r.ex_k_visina = record_number(rest, 32, 5);
        r.fontsize = record_number(rest, 37, 5);
        r.TabShade = clamp_shade(static_cast<double>(record_integer(rest, 42, 5)));
    }
    r.besedilo = rest.mid(51);
    // A memo keeps its leading and trailing spaces; a cell is aligned by its text alone.
    if (!memo) r.besedilo = r.besedilo.trimmed();
    r.besedilo.replace(QStringLiteral("#$vp_a"), QStringLiteral("@"));
    return r;
}

RecBuf parse_graphic_record(const QString& rest) {
    RecBuf r;
    r.x = record_number(rest, 1, 6);
    r.y = record_number(rest, 7, 6);
    r.x2 = record_number(rest, 13, 6);
    r.y2 = record_number(rest, 19, 6);
    // Negative widths are allowed through, as SetPen is given them elsewhere here too.
    r.LineWidth = static_cast<int>(std::clamp<long long>(record_integer(rest, 25, 6), -100, 100));
    r.PenColor = record_integer(rest, 31, 12);
    r.PenStyle = static_cast<int>(record_integer(rest, 43, 6));
    r.BrushColor = record_integer(rest, 49, 12);
    r.BrushStyle = static_cast<int>(record_integer(rest, 61, 6));
    return r;
}

int frame_letters_to_box_lines(const QString& frame) {
    const QString f = frame.trimmed().toUpper();
    // The exact forms must be tested before the letters are searched, or "NL" and "ALL" would both
    // read as a left line only. Each N form is 15 less one bit: 14 lacks 1, 13 lacks 2, 11 lacks 4
    // and 7 lacks 8.
    if (f == u"NL") return 14;
    if (f == u"ND") return 13;
    if (f == u"NZ") return 11;
    if (f == u"NS") return 7;
    if (f == u"ALL") return 15;
    int bits = 0;
    if (f.contains(u'L')) bits |= box_line::kLeft;
    if (f.contains(u'D')) bits |= box_line::kRight;
    if (f.contains(u'Z')) bits |= box_line::kTop;
    if (f.contains(u'S')) bits |= box_line::kBottom;
    return bits;
}

// Lowers the engine's font by half points until the text fits, and returns the former size, which
// the caller must set again. At most five steps are made, so a size of 10 stops at 7.5 even if the
// text is still too wide.
double shrink_font_to_fit(PageEngine& engine, const QString& text, double width) {
    const double saved = engine.FontSize();
    // The lower limit is 0.7 of the size, rounded and held within 2 to 5: size 10 gives 5, size 6
    // gives 4.
    const double limit = std::clamp(std::nearbyint(0.7 * saved), 2.0, 5.0);
    double size = saved;
    for (int step = 0; step < 5 && engine.TextWidth(text) > width && size >= limit; ++step) {
        size -= 0.5;
        engine.SetFontSize(std::max(size, limit));
    }
    if (size < limit) engine.SetFontSize(limit);
    return saved;
}

void draw_cell_record(OTiskal& output, PageEngine& engine, InterpreterState& state, const QString& code,
                      const QString& rest) {
    const bool bar_code = code == u"#$vg10";
    // A record too short to hold a text is skipped whole, without moving cell_x.
    if (rest.size() <= kCellMinimum) return;
    RecBuf r = parse_cell_record(rest, bar_code, false);
    if (!bar_code) output.cell_shrink = r.shrink;
    // The font must be set before any width is measured, since TextWidth depends on it.
    apply_common_font(output, engine, r);
    double width = std::max(0.0, r.dolzina);
    double x = r.x;
    const bool html = engine.IsHtml();

    if (html && !bar_code) {
        // HTML cells grow to 1.2 times the text's width: a text of 20 in a cell of 15 makes it 24
        // wide.
        const double text_w = r.besedilo.isEmpty() ? 0 : engine.TextWidth(r.besedilo) * 1.2;
        if (text_w > width) width = text_w;
        if (x == 0) x = state.cell_x;
        if (width > 0) {
            // In HTML a centred cell's x is its middle and a right-aligned cell's x its right
            // edge: x 50 and width 20 start at 40 or 30.
            if (r.poravnava == u'C') x -= width / 2;
            else if (r.poravnava == u'R' || r.poravnava == u'D') x -= width;
        }
        x = std::max(x, state.cell_x);
        // HTML cells follow one another, so an empty cell fills the gap up to x. The maximum above
        // keeps x from going back over cells already written.
        if (x > state.cell_x) {
            engine.ClearTabs();
            engine.SetTab(state.cell_x, TabJustify::Left, x - state.cell_x, 2, 0, 0);
            engine.PrintTab(QString());
            state.cell_x = x;
        }
        state.cell_x += width;
        // Keeps the width from being 0, so that an HTML text takes the cell path below and not the
        // free placement.
        width = std::max(width, 0.1);
    } else {
        if (x == 0) x = state.cell_x;
        // The margin is added only to the local x; cell_x stays without it, or it would be added
        // again for each following cell.
        x += state.left_margin;
        state.cell_x += width;
        // The first tall cell moves the row down once: line height 5 and factor 2 set row_extra to
        // 10 and lower Y by 5. Later cells find row_extra at 1 or more and leave Y alone.
        if (r.ex_k_visina > 1.01 && state.row_extra < 1) {
            state.row_extra = engine.LineHeight() * r.ex_k_visina;
            engine.SetY(engine.Y() + state.row_extra - engine.LineHeight());
        }
    }
    // An explicit y overrides the row's position; values outside 0.1 to 900 count as not given.
    if (r.y > 0.1 && r.y < 900) engine.SetY(r.y);

    if (bar_code) {
        draw_bar_code(engine, r, x, width);
        return;
    }
    if (width != 0) {
        if (r.znak_crta == u'_') {
            engine.ClearTabs();
            engine.SetTab(x, justify_of(r.poravnava), width, 5, box_line::kBottom, r.TabShade);
            engine.PrintTab(r.besedilo);
            state.last_alignment = QChar();
        } else if (!r.znak_crta.isNull()) {
            if (html) {
                engine.ClearTabs();
                engine.SetTab(x, justify_of(r.poravnava), width, 1, 0, 0);
                engine.PrintTab(r.besedilo);
            } else {
                rule_cell(engine, r, x, width);
            }
            state.last_alignment = QChar();
        } else {
            boxed_cell(output, engine, r, x, width, html);
            state.last_alignment = r.poravnava;
        }
        return;
    }
    // Without a width there is no cell: x itself is the anchor that the text is centred on, ends
    // at or starts from.
    if (r.poravnava == u'C') engine.PrintCenter(r.besedilo, x);
    else if (r.poravnava == u'R' || r.poravnava == u'D') engine.PrintRight(r.besedilo, x);
    else engine.PrintLeft(r.besedilo, x);
    state.last_alignment = r.poravnava;
}

void draw_memo_record(OTiskal& output, PageEngine& engine, InterpreterState& state, bool rtf_file,
                      const QString& rest) {
    if (rest.size() <= kMemoMinimum) return;
    RecBuf r = parse_cell_record(rest, false, true);
    const double x = r.x + state.left_margin;
    if (r.y > 0.1 && r.y < 900) {
        engine.SetY(r.y);
        engine.NewLine();
    }
    apply_common_font(output, engine, r);
    QString text = r.besedilo;
    if (TMerkoFrxReport* frx = engine.AsFrx()) {
        // One memo object on the current page; the page break comes after it. A memo that
        // fits moves the position below it, as the printed lines of Rave do, so that the
        // next line does not overwrite it.
        const int pages = frx->PagesMade();
        const double top = engine.Y();
        if (rtf_file || is_rtf_text(text)) frx->PrintMemoRtf(text, x, top, r.dolzina, 0);
        else frx->PrintMemoTxt(text, x, top, r.dolzina, 0);
        // An unchanged page count means no break followed, so the last object on the page is the
        // memo just placed. Its height comes in screen units: 37.7953 is 10 mm.
        if (frx->PagesMade() == pages) engine.SetY(top + frx->ReportPage()->objects.back().box.height() / kFrxUnitsPerMm);
        return;
    }
    if (rtf_file) {
        // Here the record's text names the file. If it cannot be opened or read to the end,
        // nothing is printed.
        QFile f(text.trimmed());
        if (!f.open(QIODevice::ReadOnly)) return;
        const QByteArray bytes = f.readAll();
        if (f.error() != QFile::NoError) return;
        text = rtf_to_plain_text(bytes);
    } else if (is_rtf_text(text)) {
        text = rtf_to_plain_text(text);
    }
    // Wrapping uses the font set above and must come first, because the number of lines decides
    // about the page break.
    const QStringList lines = engine.WrapMemo(text, x, x + std::max(0.0, r.dolzina));
    if (engine.IsHtml()) {
        for (const QString& l : lines) {
            engine.PrintLeft(l, x);
            engine.NewLine();
        }
        return;
    }
    const int left = engine.LinesLeft();
    // Starts a new page when the memo does not fit in the lines left, or when the space left is
    // below the reserve: 3 lines of 5 are 15, too little for a reserve of 20.
    if (lines.size() > left || engine.LineHeight() * left < state.bottom_reserve)
        interpreter_new_page(output, engine, state);
    for (const QString& l : lines) {
        // A memo longer than a whole page breaks again between its lines.
        if (engine.LinesLeft() < 1) interpreter_new_page(output, engine, state);
        engine.PrintLeft(l, x);
        engine.NewLine();
    }
}

void draw_graphic_record(PageEngine& engine, const QString& code, const QString& rest) {
    if (rest.size() <= kGraphicMinimum) return;
    const RecBuf r = parse_graphic_record(rest);
    const double lh = engine.LineHeight();
    double x1 = r.x, y1 = r.y, x2 = r.x2, y2 = r.y2;
    // No y means relative to the current line. With Y 100 and line height 5, "#$vg16" spans 96 to
    // 101; for the other codes y2 is a distance below Y.
    if (r.y < 0.1) {
        if (code == u"#$vg16") {
            y1 = engine.Y() - 0.8 * lh;
            y2 = engine.Y() + 0.2 * lh;
        } else {
            y1 = engine.Y();
            y2 = engine.Y() + r.y2;
        }
    }
    engine.SetPen(windows_colour(r.PenColor), windows_pen_style(r.PenStyle), r.LineWidth);
    if (code == u"#$vg11") {
        engine.MoveTo(x1, y1);
        engine.LineTo(x2, y2);
    } else {
        engine.SetBrush(windows_colour(r.BrushColor), windows_brush_style(r.BrushStyle));
        if (code == u"#$vg12") engine.Rectangle(x1, y1, x2, y2);
        else engine.Ellipse(x1, y1, x2, y2);
        // Filling is switched off again so that shapes and boxes drawn later are not painted with
        // this record's brush.
        engine.SetBrush(Qt::white, Qt::NoBrush);
    }
    engine.SetPen(Qt::black, Qt::SolidLine, -1);
}

void draw_picture_record(PageEngine& engine, InterpreterState& state, bool delete_after, const QString& rest) {
    const double fx = record_number(rest, 1, 6), fy = record_number(rest, 7, 6);
    const double fw = std::max(0.0, record_number(rest, 13, 6)), fh = std::max(0.0, record_number(rest, 19, 6));
    const QString file = rest.mid(24).trimmed();
    const double lh = engine.LineHeight();
    double x1 = fx, y1 = fy, x2 = 0, y2 = 0;
    // Both x and y at zero put the picture in the row: it takes the next cell position, and its
    // height counts lines. With Y 100, line height 5 and height 4 it reaches from 96.5 to 116.5.
    const bool in_row = std::abs(fx) < 0.00001 && std::abs(fy) < 0.00001;
    if (in_row) {
        x1 = state.cell_x;
        // Moves on before the file is looked at, so a missing picture still leaves its place in
        // the row.
        state.cell_x += fw;
        x2 = x1 + fw;
        y1 = engine.Y() - 0.7 * lh;
        y2 = y1 + lh * fh;
    }
    const bool exists = !file.isEmpty() && QFileInfo(file).isFile();
    QImage picture;
    if (exists && load_picture_as_bitmap(picture, file) && !picture.isNull()) {
        // A missing width or height is worked out from the other one by the picture's proportions,
        // so this needs the loaded picture.
        if (fw == 0) {
            const double h = in_row ? y2 - y1 : fh;
            y2 = y1 + h;
            x2 = x1 + PageEngine::CalcGraphicWidth(h, picture);
        } else if (fh == 0) {
            x2 = x1 + fw;
            y2 = y1 + PageEngine::CalcGraphicHeight(fw, picture);
        } else if (!in_row) {
            // With both numbers given outside a row, they are the opposite corner, not a size.
            x2 = fw;
            y2 = fh;
        }
        engine.PrintBitmapRect(x1 + state.left_margin, y1, x2 + state.left_margin, y2, picture);
    }
    // Only the report's own temporary pictures are removed, never a file named by report data.
    if (delete_after && exists && inside_private_temp(file)) QFile::remove(file);
}

void framed_table_record(OTiskal& output, const QString& rest) {
    // Reads the width columns of the record: a value above 0.001 turns the setting on, zero or
    // blank turns it off. boxed_cell then gives cells without a frame the wider margin too.
    output.framed_table = record_number(rest, 13, 6) > 0.001;
}

}  // namespace zeter
