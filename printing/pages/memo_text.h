#pragma once
// Memos of report pages: RTF read as plain text (no RTF engine: groups, control words and
// destinations are dropped, \'hh read as Windows-1250, \uN as Unicode) and a memo's text
// broken into the lines that fit between x and x + width.

#include <QByteArray>
#include <QString>
#include <QStringList>

class QFontMetricsF;
class QPainter;

namespace zeter {

// True when the text is RTF (begins with "{\rtf", leading blanks allowed).
bool is_rtf_text(const QString& text);

// The plain text of an RTF document: paragraphs and line breaks as '\n', \tab as '\t';
// tables, pictures, fonts, colours, styles and the other destinations give nothing.
// Unbalanced braces and a cut-off document give what was read so far.
QString rtf_to_plain_text(const QByteArray& rtf);
QString rtf_to_plain_text(const QString& rtf);

// The lines of a memo in the font of metrics, each no wider than width (in the metrics'
// units): broken at blanks, a word wider than the line broken between characters; every
// line break of the text ("\r\n", '\r' or '\n') starts a line, an empty paragraph is an
// empty line. A width that is not positive gives one line per paragraph.
QStringList wrap_memo_lines(const QString& text, const QFontMetricsF& metrics, double width);

// The same in the painter's current font, the width in mm on a device with dots_per_mm.
QStringList wrap_memo_lines(const QString& text, const QPainter& painter, double width_mm, double dots_per_mm);

}  // namespace zeter
