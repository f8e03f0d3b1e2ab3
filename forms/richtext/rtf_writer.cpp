#include "forms/richtext/rtf_writer.h"

#include "core/text/windows_code_pages.h"
#include "forms/richtext/rich_text_units.h"
#include "forms/richtext/rtf_text_chars.h"

#include <QColor>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <vector>

namespace zeter {

namespace {

QString family_of(const QTextCharFormat& f, const QTextDocument& doc) {
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    return doc.defaultFont().family();
}

void append_text(QByteArray& out, const QString& text, int code_page) {
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out.append('\\').append(static_cast<char>(c));
        } else if (c == u'\t') {
            out.append("\\tab ");
        } else if (c == QChar::LineSeparator || c == u'\n') {
            out.append("\\line ");
        } else if (c == 0x00A0) {
            out.append("\\~");
        } else if (c >= 0x20 && c < 0x7F) {
            out.append(static_cast<char>(c));
        } else if (rtf_drops_character(c)) {
            continue;  // controls and embedded objects have no text
        } else if (const unsigned char b = code_page == 65001 ? 0 : code_page_byte(c, code_page); b != 0) {
            out.append("\\'").append(QByteArray::number(b, 16).rightJustified(2, '0'));
        } else {
            out.append("\\u").append(QByteArray::number(static_cast<qint16>(c))).append('?');
        }
    }
}

}  // namespace

QByteArray write_rtf(const QTextDocument& document, int code_page) {
    if (code_page != 1252 && code_page != 65001)
        code_page = 1250;
    QStringList fonts{document.defaultFont().family()};
    std::vector<QColor> colors;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            const QString family = family_of(f, document);
            if (!fonts.contains(family))
                fonts.append(family);
            if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush) {
                const QColor c = f.foreground().color();
                if (std::find(colors.begin(), colors.end(), c) == colors.end())
                    colors.push_back(c);
            }
        }
    }

    QByteArray out = "{\\rtf1\\ansi\\ansicpg" + QByteArray::number(code_page) + "\\deff0\\uc1{\\fonttbl";
    const QByteArray charset = code_page == 1250 ? "238" : "0";
    for (qsizetype i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset" + charset + ' ';
        append_text(out, fonts.at(i), code_page);
        out += ";}";
    }
    out += "}\r\n{\\colortbl ;";
    for (const QColor& c : colors)
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
               QByteArray::number(c.blue()) + ';';
    out += "}\r\n\\viewkind4";

    const qreal default_points = document.defaultFont().pointSizeF() > 0 ? document.defaultFont().pointSizeF() : 12;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        const Qt::Alignment align = bf.alignment() & Qt::AlignHorizontal_Mask;
        out += "\\pard";
        if (b.textList())
            out += "{\\pntext\\f0\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent0{\\pntxtb\\'B7}}";
        if (align & Qt::AlignHCenter)
            out += "\\qc";
        else if (align & Qt::AlignJustify)
            out += "\\qj";
        else if (align & (Qt::AlignRight | Qt::AlignTrailing))
            out += "\\qr";
        else
            out += "\\ql";
        out += "\\li" + QByteArray::number(margin_to_twips(bf.leftMargin())) + "\\ri" +
               QByteArray::number(margin_to_twips(bf.rightMargin())) + "\\fi" +
               QByteArray::number(margin_to_twips(bf.textIndent()));
        out += ' ';
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            const qreal points = f.fontPointSize() > 0 ? f.fontPointSize() : default_points;
            out += "{\\f" + QByteArray::number(fonts.indexOf(family_of(f, document))) + "\\fs" +
                   QByteArray::number(qRound(points * 2));
            if (f.fontWeight() >= QFont::DemiBold)
                out += "\\b";
            if (f.fontItalic())
                out += "\\i";
            if (f.fontUnderline())
                out += "\\ul";
            if (f.fontStrikeOut())
                out += "\\strike";
            if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush) {
                const auto c = std::find(colors.begin(), colors.end(), f.foreground().color());
                out += "\\cf" + QByteArray::number(c - colors.begin() + 1);
            }
            out += ' ';
            append_text(out, fragment.text(), code_page);
            out += '}';
        }
        out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}

}  // namespace zeter
