/*
 * Runs pdftotext on a single page and picks the page size and the words with their boxes out of
 * its HTML output by regular expressions.
 */
#include "testsupport/pdf_words.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTextDocument>

namespace zeter::test {

// size must not be null. It is cleared first, so after a failed run it holds an invalid size
// instead of the caller's old value.
std::vector<PdfWord> pdf_page_words(const QString& pdf, int page, QSizeF* size) {
    *size = QSizeF();
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    const QString n = QString::number(page);
    // The same number as first and last page limits the output to that page; the final dash sends
    // it to standard output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), n, QStringLiteral("-l"), n, pdf,
                                          QStringLiteral("-")});
    // The bound only guards against a tool that never ends.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpression page_size(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\""));
    if (const QRegularExpressionMatch s = page_size.match(html); s.hasMatch())
        *size = QSizeF(s.captured(1).toDouble(), s.captured(2).toDouble());
    const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<PdfWord> out;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The captured text is still HTML, so an entity such as &amp; has to be turned back into
        // its character.
        QTextDocument unescape;
        unescape.setHtml(m.captured(5));
        out.push_back({unescape.toPlainText(), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                                      QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return out;
}

}  // namespace zeter::test
