#pragma once
// The report text stream's in-line codes and the small text conventions of report
// columns and captions: frame letters, substring formats and the company name of page
// headers (range captions are core's). Positions count characters of a QString.

#include "core/text/range_caption.h"

#include <QString>

#include <array>

namespace zeter {

// "#$vp" and two characters: one code per printer sequence, in the order of the printer
// code record (pff, p_a, pe, pf, p0, p1, p4, p5, p24, p25, p32, p33, p36, pw1, pw0, ph1,
// ph0, pp1, pd4i, pd6i, pd0i, p6li, p8li).
namespace vp {
inline const QString kFormFeed = QStringLiteral("#$vpff");
inline const QString kAt = QStringLiteral("#$vp_a");
inline const QString kBoldOn = QStringLiteral("#$vp_e");
inline const QString kBoldOff = QStringLiteral("#$vp_f");
inline const QString kCpi10 = QStringLiteral("#$vp_0");
inline const QString kCpi12 = QStringLiteral("#$vp_1");
inline const QString kCpi17 = QStringLiteral("#$vp_4");
inline const QString kCpi20 = QStringLiteral("#$vp_5");
inline const QString kCpi10Bold = QStringLiteral("#$vp24");
inline const QString kCpi12Bold = QStringLiteral("#$vp25");
inline const QString kCpi5 = QStringLiteral("#$vp32");
inline const QString kCpi6 = QStringLiteral("#$vp33");
inline const QString kCpi8 = QStringLiteral("#$vp36");
inline const QString kDoubleWidthOn = QStringLiteral("#$vpw1");
inline const QString kDoubleWidthOff = QStringLiteral("#$vpw0");
inline const QString kDoubleHeightOn = QStringLiteral("#$vph1");
inline const QString kDoubleHeightOff = QStringLiteral("#$vph0");
inline const QString kPicture = QStringLiteral("#$vpp1");
inline const QString kPage4 = QStringLiteral("#$vpd4");
inline const QString kPage6 = QStringLiteral("#$vpd6");
inline const QString kPage12 = QStringLiteral("#$vpd0");
inline const QString kLines6 = QStringLiteral("#$vp6l");
inline const QString kLines8 = QStringLiteral("#$vp8l");
}  // namespace vp

// All 23 codes in record order.
const std::array<QString, 23>& report_codes();

// The size code of a text-stream line of that many characters.
QString code_for_line_width(bool landscape, int width);
// The size and weight code of a character size (rounded half to even) and a weight
// (bold when the units digit is 1 or more); empty for sizes without a code.
QString code_for_font(double cpi, int style);

// Canonical frame letters in the order L, D, Z, S ("LDZS" is "ALL"); on text output only
// L and D survive. The second letters add Z and S only when the first are empty.
QString normalize_frame(bool graphic, const QString& first, const QString& second = {});

// A part of the trimmed text: by characters from the start (start > 0) or the end
// (start < 0), or by words (start 0); a negative count ends at the position.
QString take_text_part(int start, int count, const QString& text);
// A text column's "!S<start>[,<count>]" format applied to the value.
QString apply_substring_format(const QString& format, const QString& value);


// The company name of page headers; never throws, empty on any failure.
QString report_company_name(const QString& program_code, bool with_year);

// The program tag of a page header: "(" key name "-" menu code ")", or "(" key name ")"
// while no menu item is chosen (the administration program has none).
QString program_tag(const QString& key_name, const QString& menu_code);

// Real to integer with halves to the even neighbour, as the report rounds everywhere.
int round_even(double x);

}  // namespace zeter
