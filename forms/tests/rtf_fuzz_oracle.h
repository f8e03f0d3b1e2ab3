#pragma once
// The RTF reader on any bytes (clipboard, memo fields), as the rtf_text fuzz target and
// its replay test check it: a text it accepts, written by our writer, reads back to the
// same plain text; a refusal leaves the document as it was and says why.

#include <QByteArray>
#include <QString>

namespace zeter::test {

struct RtfCheck {
    bool read = false;  // the reader took the text
    QString fault;      // what went wrong; empty when nothing did
};

RtfCheck check_rtf_input(const QByteArray& rtf);

}  // namespace zeter::test
