#include "forms/richtext/rtf_reader.h"

#include "core/text/windows_code_pages.h"
#include "forms/richtext/rich_text_units.h"
#include "forms/richtext/rtf_text_chars.h"

#include <QColor>
#include <QHash>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <cctype>
#include <climits>
#include <vector>

namespace zeter {

namespace {

constexpr int kMaxDepth = 256;

struct CharState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int half_points = 24;
    int color = 0;  // index into the colour table; 0 = automatic
    int font = -1;  // -1 = the default font
    bool operator==(const CharState&) const = default;
};

struct ParaState {
    Qt::Alignment align = Qt::AlignLeft;
    int left = 0;  // twips
    int right = 0;
    int first = 0;
    bool bullet = false;
};

enum class Dest { Text, Skip, Picture, FontTable, ColorTable, Bullet };

struct Group {
    CharState ch;
    ParaState para;
    Dest dest = Dest::Text;
    int uc = 1;
    bool bullet_seen = false;  // \pnlvlblt inside a \pn group
};

struct Run {
    QString text;
    CharState ch;
};

struct Paragraph {
    ParaState para;
    std::vector<Run> runs;
};

struct Font {
    QString name;
    int charset = -1;
};

const QHash<QByteArray, Dest>& destinations() {
    static const QHash<QByteArray, Dest> table = [] {
        QHash<QByteArray, Dest> t;
        t.insert("fonttbl", Dest::FontTable);
        t.insert("colortbl", Dest::ColorTable);
        t.insert("pn", Dest::Bullet);
        t.insert("pict", Dest::Picture);
        for (const char* w : {"stylesheet", "info", "object", "header", "headerl", "headerr", "headerf", "footer",
                              "footerl", "footerr", "footerf", "footnote", "fldinst", "listtable",
                              "listoverridetable", "pntext", "listtext", "themedata", "colorschememapping",
                              "datastore", "latentstyles", "xmlnstbl", "rsidtbl", "generator", "revtbl", "filetbl",
                              "annotation", "atnid", "atnauthor", "bkmkstart", "bkmkend", "txe", "xe", "tc",
                              "nonshppict", "shppict", "pgdsctbl", "author", "operator", "title", "subject",
                              "keywords", "comment", "doccomm", "mmathPr", "userprops", "ftnsep", "ftnsepc",
                              "aftnsep", "aftnsepc", "pntxta", "pntxtb"})
            t.insert(w, Dest::Skip);
        return t;
    }();
    return table;
}

const QHash<QByteArray, char16_t>& symbols() {
    static const QHash<QByteArray, char16_t> table = {
        {"tab", u'\t'},       {"line", 0x2028},      {"emdash", 0x2014},    {"endash", 0x2013},
        {"bullet", 0x2022},   {"lquote", 0x2018},    {"rquote", 0x2019},    {"ldblquote", 0x201C},
        {"rdblquote", 0x201D}, {"emspace", u' '},    {"enspace", u' '},     {"qmspace", u' '},
        {"cell", u'\t'},
    };
    return table;
}

int code_page_of_charset(int charset, int document_page) {
    return charset == 238 ? 1250 : document_page;
}

class Reader {
public:
    explicit Reader(const QByteArray& in) : in_(in) {}

    bool run(QString* error);
    void apply(QTextDocument& document) const;

private:
    bool fail(const QString& text) {
        error_ = text;
        return false;
    }
    Group& top() { return stack_.back(); }
    bool skipping() const {
        const Dest d = stack_.back().dest;
        return d == Dest::Skip || d == Dest::Picture || d == Dest::Bullet;
    }
    bool control_word(const QByteArray& word, bool has_param, int param);
    void push_byte(char b);
    void push_text(const QString& text);
    void flush_bytes();
    void end_paragraph();
    bool count_picture(qsizetype bytes);

    const QByteArray& in_;
    qsizetype pos_ = 0;
    std::vector<Group> stack_;
    QString error_;
    int code_page_ = 1250;
    int default_font_ = 0;
    QHash<int, Font> fonts_;
    int font_entry_ = -1;
    QByteArray font_name_;
    std::vector<QColor> colors_;
    int red_ = -1, green_ = -1, blue_ = -1;
    QByteArray pending_;  // code-page bytes not yet decoded
    int skip_fallback_ = 0;
    qsizetype picture_bytes_ = 0;
    bool ignorable_ = false;  // after \*
    std::vector<Paragraph> paragraphs_{1};
    bool had_par_ = false;
};

void Reader::push_byte(char b) {
    if (skip_fallback_ > 0) {
        --skip_fallback_;
        return;
    }
    const Dest d = top().dest;
    if (d == Dest::FontTable) {
        if (b == ';') {
            if (font_entry_ >= 0)
                fonts_[font_entry_].name = decode_code_page(font_name_, code_page_).trimmed();
            font_name_.clear();
        } else {
            font_name_.append(b);
        }
        return;
    }
    if (d == Dest::ColorTable) {
        if (b == ';') {
            colors_.push_back(red_ < 0 && green_ < 0 && blue_ < 0
                                  ? QColor()
                                  : QColor(qBound(0, red_, 255), qBound(0, green_, 255), qBound(0, blue_, 255)));
            red_ = green_ = blue_ = -1;
        }
        return;
    }
    if (skipping())
        return;
    pending_.append(b);
}

void Reader::flush_bytes() {
    if (pending_.isEmpty())
        return;
    const auto font = fonts_.constFind(top().ch.font < 0 ? default_font_ : top().ch.font);
    const int page = code_page_of_charset(font == fonts_.constEnd() ? -1 : font->charset, code_page_);
    const QString text = decode_code_page(pending_, page);
    pending_.clear();
    push_text(text);
}

void Reader::push_text(const QString& given) {
    if (skipping() || top().dest != Dest::Text || given.isEmpty())
        return;
    QString text = given;
    text.removeIf([](QChar c) { return rtf_drops_character(c.unicode()); });
    if (text.isEmpty())
        return;
    paragraphs_.back().para = top().para;
    auto& runs = paragraphs_.back().runs;
    if (!runs.empty() && runs.back().ch == top().ch)
        runs.back().text += text;
    else
        runs.push_back({text, top().ch});
}

void Reader::end_paragraph() {
    flush_bytes();
    paragraphs_.back().para = top().para;
    paragraphs_.emplace_back();
    had_par_ = true;
}

bool Reader::count_picture(qsizetype bytes) {
    picture_bytes_ += bytes;
    if (picture_bytes_ <= kRtfMaxPictureBytes)
        return true;
    return fail(QStringLiteral("Slika v besedilu RTF je večja od %1 MB.").arg(kRtfMaxPictureBytes / (1024 * 1024)));
}

bool Reader::control_word(const QByteArray& word, bool has_param, int param) {
    Group& g = top();
    const auto dest = destinations().constFind(word);
    if (dest != destinations().constEnd()) {
        g.dest = dest.value();
        if (g.dest == Dest::FontTable)
            font_entry_ = -1;
        ignorable_ = false;
        return true;
    }
    if (ignorable_) {
        // An optional destination we do not know.
        ignorable_ = false;
        g.dest = Dest::Skip;
        return true;
    }
    if (word == "bin") {
        if (!has_param || param < 0 || param > in_.size() - pos_)
            return fail(QStringLiteral("Besedilo RTF je prekratko: manjkajo binarni podatki."));
        if (g.dest == Dest::Picture && !count_picture(param))
            return false;
        pos_ += param;
        return true;
    }
    if (g.dest == Dest::FontTable) {
        if (word == "f" && has_param) {
            font_entry_ = param;
            fonts_[param];
        } else if (word == "fcharset" && has_param && font_entry_ >= 0) {
            fonts_[font_entry_].charset = param;
        }
        return true;
    }
    if (g.dest == Dest::ColorTable) {
        const int v = has_param ? param : 0;
        if (word == "red")
            red_ = v;
        else if (word == "green")
            green_ = v;
        else if (word == "blue")
            blue_ = v;
        return true;
    }
    if (g.dest == Dest::Bullet) {
        if (word == "pnlvlblt")
            g.bullet_seen = true;
        return true;
    }
    if (skipping())
        return true;

    const bool on = !has_param || param != 0;
    CharState& ch = g.ch;
    ParaState& para = g.para;
    if (word == "ansicpg" && has_param) {
        code_page_ = param;
    } else if (word == "deff" && has_param) {
        default_font_ = param;
    } else if (word == "uc" && has_param) {
        g.uc = qMax(0, param);
    } else if (word == "u" && has_param) {
        push_text(QString(QChar(static_cast<char16_t>(param < 0 ? param + 65536 : param))));
        skip_fallback_ = g.uc;
    } else if (word == "b") {
        ch.bold = on;
    } else if (word == "i") {
        ch.italic = on;
    } else if (word == "ul") {
        ch.underline = on;
    } else if (word == "ulnone") {
        ch.underline = false;
    } else if (word == "strike") {
        ch.strike = on;
    } else if (word == "fs" && has_param) {
        ch.half_points = param > 0 ? param : 24;
    } else if (word == "cf" && has_param) {
        ch.color = param;
    } else if (word == "f" && has_param) {
        ch.font = param;
    } else if (word == "plain") {
        ch = CharState();
    } else if (word == "pard") {
        para = ParaState();
    } else if (word == "ql") {
        para.align = Qt::AlignLeft;
    } else if (word == "qc") {
        para.align = Qt::AlignHCenter;
    } else if (word == "qr") {
        para.align = Qt::AlignRight;
    } else if (word == "qj") {
        para.align = Qt::AlignJustify;
    } else if (word == "li" && has_param) {
        para.left = param;
    } else if (word == "ri" && has_param) {
        para.right = param;
    } else if (word == "fi" && has_param) {
        para.first = param;
    } else if (word == "par" || word == "sect" || word == "page" || word == "row") {
        end_paragraph();
    } else if (const auto s = symbols().constFind(word); s != symbols().constEnd()) {
        push_text(QString(QChar(s.value())));
    }
    return true;
}

bool Reader::run(QString* error) {
    const auto finish = [&](bool ok) {
        if (!ok && error)
            *error = error_;
        return ok;
    };
    if (!looks_like_rtf(in_))
        return finish(fail(QStringLiteral("Besedilo ni v zapisu RTF.")));
    const QString unbalanced = QStringLiteral("Besedilo RTF ima neuravnotežene zavite oklepaje.");
    const qsizetype n = in_.size();
    bool closed = false;
    while (pos_ < n) {
        const char c = in_.at(pos_);
        if (closed) {
            // Only blanks and terminating NULs may follow the document.
            if (c == '{' || c == '}')
                return finish(fail(unbalanced));
            ++pos_;
            continue;
        }
        if (c == '\0')
            return finish(fail(QStringLiteral("Besedilo RTF vsebuje znak NUL.")));
        if (c == '{') {
            flush_bytes();
            ++pos_;
            if (stack_.size() >= kMaxDepth)
                return finish(fail(QStringLiteral("Besedilo RTF je pregloboko gnezdeno.")));
            Group g = stack_.empty() ? Group() : top();
            g.bullet_seen = false;
            stack_.push_back(g);
            skip_fallback_ = 0;
            ignorable_ = false;
            continue;
        }
        if (c == '}') {
            flush_bytes();
            ++pos_;
            if (stack_.empty())
                return finish(fail(unbalanced));
            const Group child = top();
            if (child.dest == Dest::FontTable && font_entry_ >= 0 && !font_name_.isEmpty()) {
                fonts_[font_entry_].name = decode_code_page(font_name_, code_page_).trimmed();
                font_name_.clear();
            }
            stack_.pop_back();
            if (stack_.empty())
                closed = true;
            else if (child.dest == Dest::Bullet && child.bullet_seen)
                top().para.bullet = true;
            skip_fallback_ = 0;
            continue;
        }
        if (stack_.empty())
            return finish(fail(QStringLiteral("Besedilo ni v zapisu RTF.")));
        if (c == '\r' || c == '\n') {
            ++pos_;
            continue;
        }
        if (c != '\\') {
            if (top().dest == Dest::Picture && !count_picture(1))
                return finish(false);
            if (top().dest != Dest::Picture)
                push_byte(c);
            ++pos_;
            continue;
        }
        // A control symbol or word.
        ++pos_;
        if (pos_ >= n)
            break;
        const char s = in_.at(pos_);
        if (s == '\'') {
            bool ok = false;
            const int byte = in_.mid(pos_ + 1, 2).toInt(&ok, 16);
            pos_ += 3;
            if (ok)
                push_byte(static_cast<char>(byte));
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(s))) {
            ++pos_;
            flush_bytes();
            if (skip_fallback_ > 0 && s != '*') {
                --skip_fallback_;
                continue;
            }
            switch (s) {
            case '\\':
            case '{':
            case '}':
                push_byte(s);
                break;
            case '*':
                ignorable_ = true;
                break;
            case '~':
                push_text(QString(QChar(0x00A0)));
                break;
            case '_':
                push_text(QString(QChar(0x2011)));
                break;
            case '\r':
            case '\n':
                end_paragraph();
                break;
            default:
                break;  // \- \: \| and the like
            }
            continue;
        }
        const qsizetype start = pos_;
        while (pos_ < n && std::isalpha(static_cast<unsigned char>(in_.at(pos_))) && pos_ - start < 32)
            ++pos_;
        const QByteArray word = in_.mid(start, pos_ - start);
        bool has_param = false;
        qint64 param = 0;
        bool negative = false;
        if (pos_ < n && in_.at(pos_) == '-') {
            negative = true;
            ++pos_;
        }
        const qsizetype digits = pos_;
        while (pos_ < n && std::isdigit(static_cast<unsigned char>(in_.at(pos_))) && pos_ - digits < 10) {
            param = param * 10 + (in_.at(pos_) - '0');
            ++pos_;
        }
        has_param = pos_ > digits;
        if (negative)
            param = -param;
        if (pos_ < n && in_.at(pos_) == ' ')
            ++pos_;
        flush_bytes();
        if (skip_fallback_ > 0) {
            --skip_fallback_;
            continue;
        }
        if (!control_word(word, has_param, static_cast<int>(qBound<qint64>(qint64(INT_MIN), param, qint64(INT_MAX)))))
            return finish(false);
    }
    if (!closed)
        return finish(fail(unbalanced));
    // The paragraph after the last \par holds only what followed it.
    if (had_par_ && paragraphs_.back().runs.empty())
        paragraphs_.pop_back();
    return finish(true);
}

void Reader::apply(QTextDocument& document) const {
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    QTextList* list = nullptr;
    bool first = true;
    for (const Paragraph& p : paragraphs_) {
        QTextBlockFormat block;
        block.setAlignment(p.para.align);
        block.setLeftMargin(twips_to_margin(p.para.left));
        block.setRightMargin(twips_to_margin(p.para.right));
        block.setTextIndent(twips_to_margin(p.para.first));
        if (first)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block);
        first = false;
        if (p.para.bullet) {
            if (list)
                list->add(cursor.block());
            else
                list = cursor.createList(QTextListFormat::ListDisc);
        } else {
            list = nullptr;
        }
        for (const Run& r : p.runs) {
            QTextCharFormat f;
            f.setFontWeight(r.ch.bold ? QFont::Bold : QFont::Normal);
            f.setFontItalic(r.ch.italic);
            f.setFontUnderline(r.ch.underline);
            f.setFontStrikeOut(r.ch.strike);
            f.setFontPointSize(r.ch.half_points / 2.0);
            if (r.ch.color > 0 && r.ch.color < static_cast<int>(colors_.size()) &&
                colors_[static_cast<std::size_t>(r.ch.color)].isValid())
                f.setForeground(colors_[static_cast<std::size_t>(r.ch.color)]);
            const auto font = fonts_.constFind(r.ch.font < 0 ? default_font_ : r.ch.font);
            if (font != fonts_.constEnd() && !font->name.isEmpty())
                f.setFontFamilies(QStringList{font->name});
            cursor.insertText(r.text, f);
        }
    }
    cursor.endEditBlock();
}

}  // namespace

QByteArray rtf_bytes_of_text(const QString& text) {
    int page = 1250;
    const qsizetype at = text.indexOf(QLatin1String("\\ansicpg"));
    if (at >= 0 && at < 200)
        page = QStringView(text).mid(at + 8, 5).toString().remove(QRegularExpression("\\D.*$")).toInt();
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    return ascii ? text.toLatin1() : encode_code_page(text, page);
}

bool looks_like_rtf(const QByteArray& bytes) {
    qsizetype i = 0;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes.at(i))))
        ++i;
    return bytes.mid(i, 5) == "{\\rtf";
}

bool read_rtf(const QByteArray& rtf, QTextDocument& document, QString* error) {
    Reader reader(rtf);
    if (!reader.run(error))
        return false;
    reader.apply(document);
    if (error)
        error->clear();
    return true;
}

}  // namespace zeter
