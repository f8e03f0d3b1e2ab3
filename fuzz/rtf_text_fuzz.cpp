// The RTF reader on any bytes (clipboard, memo fields): a text it accepts, written by our
// writer, reads back to the same plain text; a refusal leaves the document as it was and
// says why.

#include "fuzz/fuzz_support.h"

#include "forms/richtext/rtf_reader.h"
#include "forms/richtext/rtf_writer.h"

#include <QTextDocument>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray rtf = zeter::fuzz::input_bytes(data, size);
    QTextDocument document;
    document.setPlainText(QStringLiteral("before"));
    QString error;
    if (!zeter::read_rtf(rtf, document, &error)) {
        if (error.isEmpty()) zeter::fuzz::fault("a refusal without its reason");
        if (document.toPlainText() != QLatin1String("before")) zeter::fuzz::fault("a refusal changed the document");
        return 0;
    }
    const QByteArray written = zeter::write_rtf(document);
    QTextDocument again;
    if (!zeter::read_rtf(written, again, &error)) zeter::fuzz::fault("the written text does not read back");
    if (again.toPlainText() != document.toPlainText()) zeter::fuzz::fault("the written text reads back to another text");
    return 0;
}
