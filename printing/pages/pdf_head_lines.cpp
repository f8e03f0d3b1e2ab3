/*
 * Splices comment lines into the bytes of a finished PDF and corrects the byte positions that the
 * splice shifts. The lines are built first; then the insertion point, the last startxref and the
 * table it points to are located in the input. A copy is rewritten from there: table entries, then
 * the startxref number, then the head. A structure that does not fit yields an empty array, while
 * a record without values hands the input back unchanged.
 */
#include "printing/pages/pdf_head_lines.h"

#include <utility>

namespace zeter {

namespace {

// Keeps only a pointer to the value, so the QString must outlive the pair; the fields of i do so
// for the whole loop below.
std::pair<const char*, const QString*> entry(const char* key, const QString& value) { return {key, &value}; }

// Where the line that starts at from ends, its line end included; -1 without one.
qsizetype line_end(const QByteArray& data, qsizetype from) {
    for (qsizetype i = from; i < data.size(); ++i) {
        if (data[i] == '\n') return i + 1;
        // CR LF counts as one line end, otherwise its LF would look like an empty line of its own.
        if (data[i] == '\r') return i + 1 < data.size() && data[i + 1] == '\n' ? i + 2 : i + 1;
    }
    return -1;
}

}  // namespace

bool has_document_info(const PrintedDocumentInfo& i) {
    for (const QString* v : {&i.ProgramName, &i.DocumentType, &i.ID_Company, &i.ID_Employee, &i.DocumentDate,
                             &i.DocumentPeriod, &i.DocumentTitle, &i.DocumentSubject})
        if (!v->isEmpty()) return true;
    return false;
}

QByteArray with_document_info_lines(const QByteArray& pdf, const PrintedDocumentInfo& i) {
    if (!has_document_info(i)) return pdf;
    QByteArray head;
    for (const auto& [key, value] :
         {entry("ProgramName", i.ProgramName), entry("DocumentType", i.DocumentType), entry("ID_Company", i.ID_Company),
          entry("ID_Employee", i.ID_Employee), entry("DocumentDate", i.DocumentDate),
          entry("DocumentPeriod", i.DocumentPeriod), entry("DocumentTitle", i.DocumentTitle),
          entry("DocumentSubject", i.DocumentSubject)}) {
        if (value->isEmpty()) continue;
        QString v = *value;
        v.replace(u'\r', u' ').replace(u'\n', u' ');  // one comment line each
        head += '%' + QByteArray(key) + '=' + v.toUtf8() + '\n';
    }
    head += '\n';

    if (!pdf.startsWith("%PDF-")) return {};
    qsizetype at = line_end(pdf, 0);
    if (at < 0) return {};
    if (at < pdf.size() && pdf[at] == '%') at = line_end(pdf, at);
    if (at < 0) return {};

    // The last startxref names the cross-reference table.
    const qsizetype sx = pdf.lastIndexOf("startxref");
    if (sx < 0) return {};
    qsizetype p = line_end(pdf, sx);
    if (p < 0) return {};
    qsizetype q = p;
    while (q < pdf.size() && pdf[q] >= '0' && pdf[q] <= '9') ++q;
    bool ok = false;
    const qint64 xref = pdf.mid(p, q - p).toLongLong(&ok);
    // The table must lie behind the insertion point, because its position is raised by delta. A
    // cross-reference stream starts with an object number instead of "xref" and is turned away
    // here.
    if (!ok || xref < at || xref >= sx || !pdf.mid(xref, 4).startsWith("xref")) return {};

    const qint64 delta = head.size();
    QByteArray out = pdf;
    // The subsections: "first count", then count entries of 20 bytes "oooooooooo ggggg n".
    qsizetype pos = line_end(out, xref);
    while (pos > 0 && pos < sx) {
        const qsizetype e = line_end(out, pos);
        if (e < 0) return {};
        const QList<QByteArray> parts = out.mid(pos, e - pos).trimmed().split(' ');
        if (parts.size() != 2) break;  // "trailer"
        const int count = parts[1].toInt(&ok);
        if (!ok || count < 0) return {};
        pos = e;
        for (int n = 0; n < count; ++n, pos += 20) {
            if (pos + 20 > out.size()) return {};
            // Free entries ('f') hold an object number in the first field, not a byte offset, so
            // they stay as they are.
            if (out[pos + 17] != 'n') continue;
            const qint64 offset = out.mid(pos, 10).toLongLong(&ok);
            if (!ok) return {};
            // With a head of 40 bytes "0000000015" becomes "0000000055". The ten digits keep their
            // width, so pos, sx, p and q remain right.
            out.replace(pos, 10, QByteArray::number(offset + delta).rightJustified(10, '0'));
        }
    }
    // This number may gain a digit (990 + 40 = 1030), so it is replaced after the table walk; at
    // lies before it and is not affected.
    out.replace(p, q - p, QByteArray::number(xref + delta));
    out.insert(at, head);
    return out;
}

}  // namespace zeter
