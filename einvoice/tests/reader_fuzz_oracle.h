#pragma once
// The e-invoice reader on any bytes, as the einvoice_reader fuzz target and its replay
// test check it: a document is read or refused with its reason, never thrown out of the
// reader; the format detection (with and without the PDF switch) runs on it too and
// recognises every document the reader read.

#include <QByteArray>
#include <QString>

namespace zeter::einvoice::test {

struct ReaderCheck {
    bool read = false;  // the reader took the document
    QString fault;      // what went wrong; empty when nothing did
};

ReaderCheck check_reader_input(const QByteArray& input);

}  // namespace zeter::einvoice::test
