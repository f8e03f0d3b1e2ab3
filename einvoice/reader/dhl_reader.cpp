// Reading the invoice document of the DHL e-invoicing service by walking its elements.

#include "einvoice/reader/e_invoice_reader.h"

#include "einvoice/reader/reader_input.h"
#include "einvoice/xml/omni_xml.h"
#include "einvoice/xml/xml_error.h"
#include "einvoice/xml/xml_names.h"
#include "einvoice/xml/xml_text.h"

namespace zeter::einvoice {

namespace {

// The trimmed name is what each comparison in this reader uses, so read and named agree on what
// counts as a match.
QString name_of(pugi::xml_node n) { return xml::to_qstring(xml::qualified_name(n)).trimmed(); }

// The node type is tested first because text and comment nodes are siblings of elements too, and
// only an element may match.
bool named(pugi::xml_node n, const char* name) {
    return n.type() == pugi::node_element && name_of(n) == QLatin1String(name);
}

QString text_of(pugi::xml_node n) { return xml::text_content(n); }

// Keeps references only, so the header, the line list, the context and the warnings must outlive
// it; read_dhl makes a temporary for a single read. Elements are matched at fixed depths below the
// root, and those with other names are passed over.
class DhlReader {
public:
    DhlReader(TvESGlava& header, QList<TvESPostavka>& lines, const ReadContext& ctx, QStringList& warnings)
        : h_(header), lines_(lines), ctx_(ctx), warnings_(warnings) {}

    // Makes one pass over the children of the root and stores values as they are met, so a
    // repeated element overwrites the earlier one. Whatever depends on more than one element waits
    // until the loop has ended.
    void read(pugi::xml_node root) {
        // A due date given in days counts from the document date, which may come later.
        qint32 payment_days = 0;
        bool days_given = false;
        for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
            if (e.type() != pugi::node_element) continue;
            const QString name = name_of(e);
            if (name == QLatin1String("ID")) {
                h_.StRacuna = text_of(e);
            } else if (name == QLatin1String("LegalTotal")) {
                for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
                    if (named(c, "TaxInclusiveTotalAmount")) h_.Znesek = dhl_amount(text_of(c));
            } else if (name == QLatin1String("IssueDate")) {
                store_date(h_.DatDokumenta, text_of(e));
            } else if (name == QLatin1String("PaymentMeans")) {
                for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
                    // A readable due date cancels a day count met earlier, while a day count met
                    // later takes over again. A date that cannot be read leaves days_given as it
                    // was, so the count still applies.
                    if (named(c, "PaymentDueDate") && store_date(h_.DatValute, text_of(c))) {
                        days_given = false;
                    } else if (named(c, "PaymentDays")) {
                        payment_days = parse_integer(text_of(c)).value_or(0);
                        days_given = true;
                    }
                }
            } else if (name == QLatin1String("SellerParty")) {
                read_party(e, h_.Posiljatelj);
            } else if (name == QLatin1String("BuyerParty")) {
                read_party(e, h_.Prejemnik);
            } else if (name == QLatin1String("InvoiceLine")) {
                read_line(e);
            }
        }
        // Document date 45000 with 30 payment days gives the due date 45030. Without a document
        // date the sum would be a meaningless small number, so DatValute keeps what it had and a
        // warning is added.
        if (days_given) {
            if (h_.DatDokumenta > 0) h_.DatValute = h_.DatDokumenta + payment_days;
            else warnings_ << QStringLiteral("Rok plačila je v dnevih, dokument pa nima datuma; datum valute ni izračunan.");
        }
        // Both fallbacks need the finished loop, because IssueDate may follow the invoice lines
        // that supply the delivery date. With no document date they stay 0, which means no date.
        if (h_.DatObdobja < 1) h_.DatObdobja = h_.DatDokumenta;
        if (h_.DatOpStoritve < 1) h_.DatOpStoritve = h_.DatDokumenta;
    }

private:
    // Four decimals, as a currency amount.
    double dhl_amount(const QString& text) const {
        // The first argument is a power of ten, so -4 keeps four decimals: 12.34567 becomes
        // 12.3457.
        return round_to_decimals(-4, ctx_.number(text, "TaxInclusiveTotalAmount"));
    }

    // Returns true only when the field was changed. Blank text is passed over silently, other
    // unreadable text adds a warning, and in both cases the field keeps its earlier value.
    bool store_date(TDayNumber& field, const QString& text) const {
        const TDayNumber d = dhl_date(text);
        if (d <= 0) {
            if (!text.trimmed().isEmpty()) warnings_ << QStringLiteral("Datum »%1« ni veljaven.").arg(text.trimmed());
            return false;
        }
        field = d;
        return true;
    }

    void read_party(pugi::xml_node e, TvESPartner& p) {
        for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
            // The address comparison tells the buyer from the seller, since both go through this
            // method. The buyer's account number goes to the same field as the ID element and the
            // account number on a line, so the last one in document order stays.
            if (named(c, "SellerAssignedAccountID") && &p == &h_.Prejemnik) h_.StRacuna = text_of(c);
            else if (named(c, "Party")) p.Davcna = tax_number(c);
            else if (named(c, "Address")) read_address(c, p);
        }
    }

    // The last CompanyID found, without a scheme word before a colon and without "SI".
    static QString tax_number(pugi::xml_node party) {
        QString result;
        for (pugi::xml_node scheme = party.first_child(); scheme; scheme = scheme.next_sibling()) {
            if (!named(scheme, "PartyTaxScheme")) continue;
            for (pugi::xml_node id = scheme.first_child(); id; id = id.next_sibling()) {
                if (!named(id, "CompanyID")) continue;
                QString t = text_of(id).trimmed();
                // Cuts after the first colon: "VAT:SI12345678" becomes "SI12345678", and then the
                // country prefix is taken off.
                if (const qsizetype colon = t.indexOf(u':'); colon >= 0) t = t.mid(colon + 1).trimmed();
                result = tax_number_without_si(t);
            }
        }
        return result;
    }

    // The name attribute of each Line, compared with case, chooses the field; other kinds are
    // ignored.
    static void read_address(pugi::xml_node address, TvESPartner& p) {
        for (pugi::xml_node line_group = address.first_child(); line_group; line_group = line_group.next_sibling()) {
            if (!named(line_group, "AddressLine")) continue;
            for (pugi::xml_node line = line_group.first_child(); line; line = line.next_sibling()) {
                if (!named(line, "Line")) continue;
                const QString kind = xml::to_qstring(line.attribute("name").value()).trimmed();
                const QString value = text_of(line).trimmed();
                // name1 assigns and name2 appends, so the full name depends on name1 coming first.
                if (kind == QLatin1String("name1")) p.Naziv = value;
                else if (kind == QLatin1String("name2")) p.Naziv += value;
                else if (kind == QLatin1String("address1")) p.Naslov = value;
                else if (kind == QLatin1String("postCode")) p.Posta = value;
            }
        }
    }

    void read_line(pugi::xml_node e) {
        TvESPostavka line;
        // Taken before the line is appended, so the first line gets number 1.
        const qint32 n = qint32(lines_.size()) + 1;
        for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
            if (named(c, "BuyerParty")) {
                for (pugi::xml_node cc = c.first_child(); cc; cc = cc.next_sibling())
                    if (named(cc, "SellerAssignedAccountID")) h_.StRacuna = text_of(cc);
            } else if (named(c, "Delivery")) {
                for (pugi::xml_node cc = c.first_child(); cc; cc = cc.next_sibling())
                    if (named(cc, "ActualDeliveryDateTime")) store_date(h_.DatOpStoritve, text_of(cc));
            } else if (named(c, "Item")) {
                // The number is given only here, so a line without an Item element is still
                // appended but keeps Vrstica 0.
                line.Vrstica = n;
                for (pugi::xml_node cc = c.first_child(); cc; cc = cc.next_sibling())
                    if (named(cc, "Description") || named(cc, "SurchargeDesc")) line.Artikel.Opis1 = text_of(cc);
            } else if (named(c, "InvoicedQuantity")) {
                line.Kolicina = ctx_.number(text_of(c), "InvoicedQuantity");
            } else if (named(c, "LineExtensionAmount2")) {
                line.Vrednost = ctx_.number(text_of(c), "LineExtensionAmount2");
            }
        }
        lines_.append(line);
    }

    TvESGlava& h_;
    QList<TvESPostavka>& lines_;
    const ReadContext& ctx_;
    QStringList& warnings_;
};

}  // namespace

// Works on the bytes that take_input has normalised. Only XmlError is handled here; any other
// exception goes on to the catch blocks of the public ParsajXml methods.
void TvESlog::read_dhl(const Input& in) {
    TOmniXML omni;
    try {
        omni.Document = parse_xml_bytes(in.bytes);
    } catch (const XmlError& e) {
        fail(e.message());
        return;
    }
    // The root is a handle into the document and does not own it, so Document has to live until
    // the read is over.
    omni.Root = omni.Document->document_element();
    // Set before reading, because a failure inside the reader calls fail, which empties the header
    // and puts the flag back to false.
    bufHeader.blnAssigned = true;
    const ReadContext ctx(warnings_);
    try {
        DhlReader(bufHeader, bufPostavka, ctx, warnings_).read(omni.Root);
    } catch (const XmlError& e) {
        fail(e.message());
    }
    omni.Clear();
}

}  // namespace zeter::einvoice
