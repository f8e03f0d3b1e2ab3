/*
 * Turns Tesseract's TSV output into plain text and a list of word boxes for one page. Word rows
 * are gathered into a line until the line key changes, then joined with spaces.
 */
#include "scanning/ocr_io/tesseract_tsv.h"

#include <QList>

namespace zeter::scanning {

TesseractPage parse_tesseract_tsv(const QByteArray& tsv, int page) {
    TesseractPage out;
    QString line_key;
    QStringList line;
    QStringList lines;
    const QList<QByteArray> rows = tsv.split('\n');
    for (const QByteArray& raw : rows) {
        const QList<QByteArray> c = raw.split('\t');
        if (c.size() < 12) continue;
        bool ok = false;
        if (c[0].toInt(&ok) != 5 || !ok) continue;  // the heading and the layout rows
        QString word = QString::fromUtf8(c[11]).trimmed();
        if (word.isEmpty()) continue;
        // Block, paragraph and line number together, as line numbers start again in each
        // paragraph: "1.2.1" differs from "1.1.1".
        const QString key = QString::fromLatin1(c[2] + '.' + c[3] + '.' + c[4]);
        if (key != line_key && !line.isEmpty()) {
            lines << line.join(u' ');
            line.clear();
        }
        line_key = key;
        line << word;
        bool box_ok = true;
        int box[4];
        for (int i = 0; i < 4; ++i) {
            bool b = false;
            box[i] = c[6 + i].toInt(&b);
            box_ok = box_ok && b;
        }
        // A word whose box does not parse stays in the text but gets no position.
        if (box_ok) out.words.push_back({page, word, box[0], box[1], box[2], box[3]});
    }
    // No key change follows the last line, so it is added here.
    if (!line.isEmpty()) lines << line.join(u' ');
    out.text = lines.join(u'\n');
    return out;
}

}  // namespace zeter::scanning
