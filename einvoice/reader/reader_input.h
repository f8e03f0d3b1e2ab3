#pragma once
// What TvESlog knows about one input while it detects and reads it (private to the
// reader's sources).

#include "einvoice/reader/e_invoice_reader.h"
#include "einvoice/reader/conversions.h"
#include "einvoice/xml/xml_document.h"

#include <QStringList>

namespace zeter::einvoice {

namespace detail {

struct ReaderInput {
    QByteArray bytes;        // as read, with a byte-order mark added where one was missing
    QByteArray marker_text;  // the text in an ASCII-compatible form, for the format markers;
                             // may point into bytes
    // The UBL parse, shared by detection and the reader, and why it failed.
    bool ubl_parsed = false;
    std::shared_ptr<XmlDocument> ubl_document;
    QString ubl_error;
};

// Parses the bytes as a UBL document, once; a failure is kept in ubl_error.
void parse_ubl_once(ReaderInput& in);

}  // namespace detail

// Conversions that note what they had to skip: an empty text is "not given"; a text
// that does not convert gives the default and a warning.
class ReadContext {
public:
    explicit ReadContext(QStringList& warnings) : warnings_(warnings) {}

    double number(const QString& text, const char* what, double fallback = 0) const;
    double number(std::string_view utf8, const char* what, double fallback = 0) const {
        if (const auto v = parse_decimal(utf8)) return *v;
        return not_a_number(utf8, what, fallback);
    }
    // Rounded as round_amount rounds it; a number of whole hundredths is that already.
    double amount(std::string_view utf8, const char* what) const {
        bool whole_hundredths = false;
        if (const auto v = parse_decimal(utf8, whole_hundredths)) return whole_hundredths ? *v : round_amount(*v);
        return round_amount(not_a_number(utf8, what, 0));
    }
    // The number, and whether round_price would give it back unchanged.
    double number(std::string_view utf8, const char* what, double fallback, bool& whole_hundredths) const {
        if (const auto v = parse_decimal(utf8, whole_hundredths)) return *v;
        return not_a_number(utf8, what, fallback);
    }
    double amount(const QString& text, const char* what) const { return round_amount(number(text, what)); }
    double price(const QString& text, const char* what) const { return round_price(number(text, what)); }
    TDayNumber date(const QString& text, const char* what) const;  // an ISO date
    // A date as the parser reads it (0 for none).
    TDayNumber date(const QString& text, const char* what, TDayNumber (*parse)(const QString&)) const;
    // Forgets the notes made so far, for a reading that is done again.
    void drop_notes() const { warnings_.clear(); }
    // Adds notes made with another context.
    void add_notes(const QStringList& notes) const { warnings_ += notes; }

private:
    // The fallback for a text that parse_decimal does not read: blanks give it quietly.
    double not_a_number(std::string_view utf8, const char* what, double fallback) const;

    QStringList& warnings_;
};

// A code read as an integer; the fallback for a text that is none.
inline qint32 integer_or(const QString& text, qint32 fallback) { return parse_integer(text).value_or(fallback); }

// The e-SLOG rate group of a VAT rate (TvESGlava::Davek): 8.5 or 9.5 the reduced rate,
// 20 or 22 the general rate, 5 and 0; -1 for any other.
inline int eslog_vat_slot(double rate) {
    if (same_number(rate, 8.5) || same_number(rate, 9.5)) return 0;
    if (same_number(rate, 20) || same_number(rate, 22)) return 1;
    if (same_number(rate, 5)) return 2;
    if (same_number(rate, 0)) return 3;
    return -1;
}

}  // namespace zeter::einvoice
