#pragma once
// Helpers shared by the e-invoice tests.

#include "einvoice/binding/binding_schema.h"
#include "einvoice/reader/e_invoice_reader.h"
#include "einvoice/xml/xml_error.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstddef>
#include <functional>

// The head of UBL schema namespaces in the test documents: the shape the binding
// recognises, with a family of its own (the public examples carry the real one).
#define TEST_UBL_URN "urn:oasis:names:tc:ubl:schema:xsd:"

// Skips the rest of a test of the public examples where they are not there.
#define SKIP_WITHOUT_UBL_SAMPLES()                                                        \
    if (const QString missing_ = ::zeter::einvoice::test::ubl_samples_missing(); !missing_.isEmpty()) \
    GTEST_SKIP() << missing_.toStdString()

namespace zeter::einvoice::test {

// The project's own test documents (tests/documents), and one of them; a missing one is
// a test failure and gives no bytes.
QString documents_folder();
QByteArray document(const char* file_name);

// The folder of the public UBL examples beside the project (the build's ZETER_SHARED_DIR);
// ZETER_UBL_SAMPLES in the environment names another one. They are extra cases: where the
// folder is not there, the tests that read them are skipped with the reason.
QString ubl_samples_folder();
// Empty when the examples are there, else why they are left out.
QString ubl_samples_missing();
// One of those examples; a missing one is a test failure and gives no bytes.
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

// The XmlError the call throws, and its kind; a test failure when it throws none.
XmlError xml_error_of(const std::function<void()>& f);
inline XmlErrorKind error_of(const std::function<void()>& f) { return xml_error_of(f).kind(); }

// What a binding's tables hold: its view types (those without members apart), its
// collection types, and the distinct list classes of its collection and string members.
struct SchemaCounts {
    int views = 0;
    int without_members = 0;
    int collection_types = 0;
    std::size_t lists = 0;
};
SchemaCounts schema_counts(const Schema& schema);

}  // namespace zeter::einvoice::test
