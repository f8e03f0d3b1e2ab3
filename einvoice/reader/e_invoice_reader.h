#pragma once
// TvESlog reads one incoming e-invoice from a stream into plain records: e-SLOG 1.x,
// e-SLOG 2.0, UBL 2.1 Invoice and CreditNote, and the DHL invoice document. It only
// reads: no XML is written, no schema validated, no signature checked.
//
// Use: create one per document, call ParsajXml, test bufHeader.blnAssigned. Nothing
// leaves ParsajXml as an exception; when a document cannot be read, the buffers are
// empty, blnAssigned is false and error_text() says why, ready to be shown. Values
// that the reader had to skip (an unreadable amount or date) are listed in warnings().

#include "einvoice/reader/e_invoice_records.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;
class QObject;

namespace zeter::einvoice {

class XmlView;
struct Schema;
class ReadContext;

namespace detail {
struct ReaderInput;
}

class TvESlog {
public:
    // The owner is not used; it stands for the component owner of the caller's code.
    explicit TvESlog(QObject* AOwner = nullptr);
    ~TvESlog();
    TvESlog(const TvESlog&) = delete;
    TvESlog& operator=(const TvESlog&) = delete;

    // The format read by the last ParsajXml: 0 none, 1 e-SLOG 1.x, 2 e-SLOG 2.0 or DHL, 3 UBL.
    qint32 XmlSlog = 0;
    // When true, format detection turns away a stream that is a PDF file.
    bool FPredalZzi = false;
    TvESOvojnica bufOvojnica;
    TvESGlava bufHeader;
    QList<TvESPostavka> bufPostavka;

    // Empties bufHeader and bufPostavka; leaves bufOvojnica, XmlSlog and FPredalZzi.
    void EmptyBuffers();

    // Reads the e-invoice in the stream. Never throws.
    void ParsajXml(QIODevice* AXmlDat);
    void ParsajXml(const QByteArray& xml);

    // 0 not recognised, 1 e-SLOG 1.x, 2 e-SLOG 2.0, 3 UBL, and with ATestDHL 21 and 22
    // for the two kinds of DHL document. Never throws.
    qint32 VerzijaeRacuna(QIODevice* AXmlDat, bool ATestDHL);

    // The format readers; callers go through ParsajXml. Never throw.
    void ParsajXml20(QIODevice* AXmlDat);
    void ParsajXmlUBL(QIODevice* AXmlDat);
    void ParsajXmlDHL(QIODevice* AXmlDat);

    // The Slovenian name of a unit of measure code (case ignored), or the empty text.
    static QString UnitOfMeasureName(const QString& code);

    // Why the last read failed (empty after a successful one).
    const QString& error_text() const { return error_text_; }
    // Values the last read could not convert and left at their defaults.
    const QStringList& warnings() const { return warnings_; }

private:
    using Input = detail::ReaderInput;
    bool read_input(QIODevice* stream, Input& in);
    bool take_input(const QByteArray& bytes, Input& in);
    void read_detected(Input& in);
    qint32 detect(Input& in, bool test_dhl);
    void read_eslog1(const Input& in);
    void read_eslog20(const Input& in);
    // Loads the input's bytes as an e-SLOG document of the schema and reads it
    // leniently; any error ends the read through fail().
    void read_eslog(const Input& in, const Schema& schema,
                    const std::function<void(const XmlView& root, const ReadContext& ctx)>& read);
    void read_ubl(Input& in);
    void read_dhl(const Input& in);
    void fail(const QString& reason);

    QString error_text_;
    QStringList warnings_;
};

// True when the text looks like one of the readable e-invoices; with the PDF test, a
// text with "%PDF-1" among its first nine characters is not one.
bool is_e_invoice_text(const QString& text, bool pdf_test);

}  // namespace zeter::einvoice
