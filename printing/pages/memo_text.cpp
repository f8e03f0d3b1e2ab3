/*
 * Extracts plain text from RTF and breaks text into lines that fit a measured width. The RTF side
 * walks the bytes once with a stack of groups, each knowing whether its content is dropped; plain
 * bytes collect in a buffer that is decoded before other output is added, which keeps the order.
 * The wrapping side makes line breaks uniform, splits at them and wraps each paragraph by itself.
 * The two sides do not call each other: a caller can test with is_rtf_text, convert, and then wrap
 * the result.
 */
#include "printing/pages/memo_text.h"

#include "core/text/win1250.h"

#include <QFontMetricsF>
#include <QPainter>

#include <vector>

namespace zeter {

namespace {

// Plain ASCII ranges, so the result does not depend on the locale or on the sign of char.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Groups whose whole content is no text of the document.
bool skipped_destination(const QByteArray& word) {
    // "fldinst" is listed but not "fldrslt": a field's instruction is dropped while its visible
    // result stays in the text.
    static const char* const kWords[] = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header", "headerl", "headerr", "headerf",
        "footer", "footerl", "footerr", "footerf", "footnote", "listtable", "listoverridetable", "rsidtbl",
        "generator", "xmlnstbl", "themedata", "colorschememapping", "datastore", "latentstyles", "filetbl",
        "revtbl", "pgdsctbl", "fldinst", "bkmkstart", "bkmkend"};
    for (const char* w : kWords)
        if (word == w) return true;
    return false;
}

// Good for one read, since neither the position nor the output is reset. The input is held by
// reference and must outlive the reader.
class RtfReader {
public:
    explicit RtfReader(const QByteArray& rtf) : in_(rtf) {}

    QString read() {
        // A base group lets groups_.back() work even for input without braces.
        groups_.push_back(Group{});
        while (pos_ < in_.size()) {
            const char c = in_[pos_];
            if (c == '{') {
                ++pos_;
                flush_bytes();
                // The copy hands skip and uc down, so groups nested in a dropped one are dropped
                // too, and changes end with the group.
                groups_.push_back(groups_.back());
                groups_.back().first = true;
            } else if (c == '}') {
                ++pos_;
                flush_bytes();
                // The base group stays, so a surplus closing brace does no more than flush.
                if (groups_.size() > 1) groups_.pop_back();
            } else if (c == '\\') {
                ++pos_;
                control();
                // Cleared after control, which needs to see whether its word is the first in the
                // group.
                if (!groups_.empty()) groups_.back().first = false;
            } else {
                ++pos_;
                if (c == '\r' || c == '\n') continue;
                groups_.back().first = false;
                if (skip_fallback()) continue;
                if (!groups_.back().skip) bytes_.append(c);
            }
        }
        // Decodes the last run of bytes before trailing line breaks are cut from the result.
        flush_bytes();
        while (out_.endsWith(u'\n')) out_.chop(1);
        return out_;
    }

private:
    struct Group {
        bool skip = false;
        bool first = true;  // nothing read in the group yet: a destination word may follow
        int uc = 1;         // characters standing in for each \uN
    };

    // After a \uN its stand-in characters are dropped (a \'hh counts as one).
    bool skip_fallback() {
        if (fallback_ <= 0) return false;
        --fallback_;
        return true;
    }

    void text(const QString& s) {
        // Pending bytes stand earlier in the document, so they must go out before s.
        flush_bytes();
        if (!groups_.back().skip) out_ += s;
    }

    void flush_bytes() {
        if (bytes_.isEmpty()) return;
        // No skip test is needed: bytes of dropped groups are not added to the buffer.
        out_ += from_win1250(bytes_);
        bytes_.clear();
    }

    void control() {
        if (pos_ >= in_.size()) return;
        const char c = in_[pos_];
        Group& g = groups_.back();
        if (!is_letter(c)) {
            ++pos_;
            switch (c) {
            case '\'': {
                const QByteArray hex = in_.mid(pos_, 2);
                bool ok = false;
                const int value = hex.toInt(&ok, 16);
                // If two hex digits do not follow, only the quote is consumed and the rest is read
                // as ordinary text.
                if (ok && hex.size() == 2) {
                    pos_ += 2;
                    if (skip_fallback()) return;
                    if (!g.skip) bytes_.append(char(value));
                }
                return;
            }
            case '*':
                // This marks a destination that a reader may ignore; here its whole group is
                // dropped, known word or not.
                if (g.first) g.skip = true;
                return;
            case '~': text(QString(QChar(0x00A0))); return;
            case '_': text(QStringLiteral("-")); return;
            case '-': return;  // optional hyphen
            case '\r':
            // A backslash before a line end counts as a paragraph break, like \par.
            case '\n': text(QStringLiteral("\n")); return;
            default:  // \\ \{ \} and other symbols stand for themselves
                if (skip_fallback()) return;
                text(QString(QLatin1Char(c)));
                return;
            }
        }
        const qsizetype start = pos_;
        while (pos_ < in_.size() && is_letter(in_[pos_])) ++pos_;
        const QByteArray word = in_.mid(start, pos_ - start);
        bool has_number = false;
        long long number = 0;
        const qsizetype num_start = pos_;
        if (pos_ < in_.size() && (in_[pos_] == '-' || is_digit(in_[pos_]))) {
            ++pos_;
            while (pos_ < in_.size() && is_digit(in_[pos_]) && pos_ - num_start < 12) ++pos_;
            // The number is at most 12 characters with its sign, so it fits a long long. A lone
            // "-" fails to convert and leaves has_number false.
            number = in_.mid(num_start, pos_ - num_start).toLongLong(&has_number);
        }
        // One blank merely ends the control word; a second one is text.
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;

        if (g.first && skipped_destination(word)) {
            g.skip = true;
            return;
        }
        if (word == "bin") {  // binary data of the given length
            flush_bytes();
            // Jumping over the data keeps braces and backslashes in it from being read as RTF; the
            // jump stops at the end of the input.
            if (has_number && number > 0) pos_ = std::min<qsizetype>(in_.size(), pos_ + number);
            return;
        }
        if (word == "uc") {
            g.uc = has_number && number >= 0 ? int(number) : 1;
            return;
        }
        if (word == "u" && has_number) {
            const char16_t code = char16_t(number < 0 ? number + 65536 : number);
            text(QString(QChar(code)));
            fallback_ = g.uc;
            return;
        }
        if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") {
            text(QStringLiteral("\n"));
        } else if (word == "tab" || word == "cell") {
            text(QStringLiteral("\t"));
        } else if (word == "emdash") {
            text(QString(QChar(0x2014)));
        } else if (word == "endash") {
            text(QString(QChar(0x2013)));
        } else if (word == "bullet") {
            text(QString(QChar(0x2022)));
        } else if (word == "lquote") {
            text(QString(QChar(0x2018)));
        } else if (word == "rquote") {
            text(QString(QChar(0x2019)));
        } else if (word == "ldblquote") {
            text(QString(QChar(0x201C)));
        } else if (word == "rdblquote") {
            text(QString(QChar(0x201D)));
        }
    }

    const QByteArray& in_;
    qsizetype pos_ = 0;
    std::vector<Group> groups_;
    QByteArray bytes_;
    QString out_;
    int fallback_ = 0;
};

// Breaks one paragraph into lines of at most width.
void wrap_paragraph(const QString& paragraph, const QFontMetricsF& metrics, double width, QStringList& lines) {
    const auto fits = [&](const QString& s) { return metrics.horizontalAdvance(s) <= width; };
    // Written as a negation so that a NaN width also leaves the paragraph unwrapped. An empty
    // paragraph fits and yields an empty line, which keeps blank lines.
    if (!(width > 0) || fits(paragraph)) {
        lines << paragraph;
        return;
    }
    const auto push = [&](QString s) {
        while (s.endsWith(u' ')) s.chop(1);
        lines << s;
    };
    QString line;
    qsizetype i = 0;
    const qsizetype n = paragraph.size();
    while (i < n) {
        // The next word with the blanks before it.
        qsizetype j = i;
        while (j < n && paragraph[j] == u' ') ++j;
        while (j < n && paragraph[j] != u' ') ++j;
        const QString piece = paragraph.mid(i, j - i);
        i = j;
        // With room for 10 characters of a fixed-pitch font, "alpha beta gamma" comes in pieces
        // "alpha", " beta" and " gamma"; the first two fill the line exactly and "gamma" starts
        // the next.
        if (fits(line + piece)) {
            line += piece;
            continue;
        }
        if (!line.trimmed().isEmpty()) push(line);  // the word starts the next line
        line = piece;
        while (line.startsWith(u' ')) line.remove(0, 1);
        // A word wider than a line: as many characters as fit, at least one.
        while (!line.isEmpty() && !fits(line)) {
            // Starting at 1 guarantees progress even when a single character is wider than the
            // line.
            qsizetype k = 1;
            while (k < line.size() && fits(line.left(k + 1))) ++k;
            // The remainder stays in line, so the following words can still join it.
            lines << line.left(k);
            line.remove(0, k);
        }
    }
    if (!line.trimmed().isEmpty()) push(line);
}

}  // namespace

// Whitespace before the opening brace is tolerated.
bool is_rtf_text(const QString& text) { return text.trimmed().startsWith(QLatin1String("{\\rtf")); }

QString rtf_to_plain_text(const QByteArray& rtf) { return RtfReader(rtf).read(); }

QString rtf_to_plain_text(const QString& rtf) {
    // Characters outside ASCII in an RTF text stand for themselves: read them back as the
    // code page the reader uses.
    return rtf_to_plain_text(to_win1250(rtf));
}

QStringList wrap_memo_lines(const QString& text, const QFontMetricsF& metrics, double width) {
    QString normal = text;
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Runs after the pair is replaced, so "\r\n" counts as one break. Tabs become blanks because
    // wrap_paragraph separates words at blanks only.
    normal.replace(u'\r', u'\n');
    normal.replace(u'\t', u' ');
    QStringList lines;
    for (const QString& paragraph : normal.split(u'\n')) wrap_paragraph(paragraph, metrics, width, lines);
    return lines;
}

QStringList wrap_memo_lines(const QString& text, const QPainter& painter, double width_mm, double dots_per_mm) {
    // Metrics for the painter's device measure in its dots, so the width is converted to dots too:
    // 50 mm at 8 dots per mm is 400.
    return wrap_memo_lines(text, QFontMetricsF(painter.font(), painter.device()), width_mm * dots_per_mm);
}

}  // namespace zeter
