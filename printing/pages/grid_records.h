#pragma once
// The grid records of the report text file: their fixed-width fields and how each is
// drawn on the page engine. Field positions count from 1 in the rest of the line after
// the six-character code; a field that does not read as a number counts as 0.

#include <QChar>
#include <QString>

namespace zeter {

class PageEngine;
struct OTiskal;
struct InterpreterState;

struct RecBuf {
    double x = 0, y = 0, dolzina = 0, pisava = 0, ex_k_visina = 0, fontsize = 0;
    int tip_pisave = 0;
    QChar poravnava;
    QString okvir;
    QChar znak_crta;  // null = no line character
    bool shrink = false;
    QString besedilo;
    // bar code
    int bar_koda_vrsta = 0;
    double bar_koda_visina = 0;
    bool koda_print_text = false;
    double koda_bar_width = 0, koda_wide_factor = 0;
    // graphics
    double x2 = 0, y2 = 0;
    int LineWidth = 0, PenStyle = 0, BrushStyle = 0;
    long long PenColor = 0, BrushColor = 0;
    int TabShade = 0;
};

// A number of the record's rest (from and length count from 1); 0 when malformed.
double record_number(const QString& rest, int from, int length);
long long record_integer(const QString& rest, int from, int length);

constexpr int kCellMinimum = 50;     // the rest must be longer for a cell or bar code
constexpr int kMemoMinimum = 40;
constexpr int kGraphicMinimum = 65;

// The cell layout ("#$vg01" to "#$vg10"); bar_code reads the bar-code fields.
RecBuf parse_cell_record(const QString& rest, bool bar_code, bool memo);
RecBuf parse_graphic_record(const QString& rest);

// "NL" 14, "ND" 13, "NZ" 11, "NS" 7, "ALL" 15, else the sum of L 1, D 2, Z 4, S 8.
int frame_letters_to_box_lines(const QString& frame);

// Lowers the font in half points (at most five steps, never below the limit of 0.7 x
// the size rounded, within 2 to 5 points) until the text fits; returns the saved size.
double shrink_font_to_fit(PageEngine& engine, const QString& text, double width);

// Cells (with their page control done by the caller), bar codes, memos, graphics,
// pictures and the framed-table switch. code is the record's six characters.
void draw_cell_record(OTiskal& output, PageEngine& engine, InterpreterState& state, const QString& code,
                      const QString& rest);
void draw_memo_record(OTiskal& output, PageEngine& engine, InterpreterState& state, bool rtf_file,
                      const QString& rest);
void draw_graphic_record(PageEngine& engine, const QString& code, const QString& rest);
void draw_picture_record(PageEngine& engine, InterpreterState& state, bool delete_after, const QString& rest);
void framed_table_record(OTiskal& output, const QString& rest);

}  // namespace zeter
