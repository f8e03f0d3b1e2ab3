/*
 * Checks one input by a full trip: the bytes are read into a document, written out and read again,
 * and the two plain texts are compared. The first fault found is returned as text.
 */
#include "forms/tests/rtf_fuzz_oracle.h"

#include "forms/richtext/rtf_reader.h"
#include "forms/richtext/rtf_writer.h"

#include <QTextDocument>

namespace zeter::test {

RtfCheck check_rtf_input(const QByteArray& rtf) {
    RtfCheck check;
    QTextDocument document;
    // Known content, so a refused read that touched the document shows.
    document.setPlainText(QStringLiteral("before"));
    QString error;
    if (!read_rtf(rtf, document, &error)) {
        if (error.isEmpty())
            check.fault = QStringLiteral("a refusal without its reason");
        else if (document.toPlainText() != QLatin1String("before"))
            check.fault = QStringLiteral("a refusal changed the document");
        return check;
    }
    // Set before the second read, so it stays true even if the round trip fails.
    check.read = true;
    QTextDocument again;
    if (!read_rtf(write_rtf(document), again, &error))
        check.fault = QStringLiteral("the written text does not read back: ") + error;
    else if (again.toPlainText() != document.toPlainText())
        check.fault = QStringLiteral("the written text reads back to another text");
    return check;
}

}  // namespace zeter::test
