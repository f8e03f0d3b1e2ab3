#pragma once
// Helpers shared by the e-invoice tests.

#include "einvoice/reader/e_invoice_reader.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace zeter::einvoice::test {

// One of the public UBL examples beside the project.
QByteArray ubl_sample(const char* file_name);

// A date of the records as a QDate (invalid for 0).
inline QDate date(double day) { return date_of(day); }

// Reads the document with a fresh reader.
struct Read {
    explicit Read(const QByteArray& xml, bool pdf_switch = false);
    TvESlog reader;
    const TvESGlava& h() const { return reader.bufHeader; }
    const QList<TvESPostavka>& lines() const { return reader.bufPostavka; }
};

// Windows-1250 bytes of a text.
QByteArray cp1250(const QString& text);

}  // namespace zeter::einvoice::test
