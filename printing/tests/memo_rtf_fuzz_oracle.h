#pragma once
// The printing library's own RTF reader (a report memo's RTF as plain text) on any bytes,
// as the printing_rtf fuzz target and its replay test check it: the text overload reads
// an ASCII text as the byte one does, and a text it gives, put in a document and written
// by the program's RTF writer (as the memo fields are stored), reads back to the
// document's text.

#include <QByteArray>
#include <QString>

namespace zeter::test {

struct MemoRtfCheck {
    bool text = false;  // the reader gave a text
    QString fault;      // what went wrong; empty when nothing did
};

MemoRtfCheck check_memo_rtf_input(const QByteArray& rtf);

}  // namespace zeter::test
