// Reading UBL Invoice and CreditNote documents. Lookups follow the binding's rules
// (FindBasicValue, FindAggregate, and AggregateAt for repeated aggregates); each node's
// children are walked once for all the names read from it. Reading adds nothing to
// the document.

#include "einvoice/reader/e_invoice_reader.h"

#include "einvoice/binding/ubl_binding.h"
#include "einvoice/reader/reader_input.h"
#include "einvoice/xml/xml_error.h"
#include "einvoice/xml/xml_names.h"
#include "einvoice/xml/xml_text.h"

#include <charconv>
#include <string>

namespace zeter::einvoice {

namespace {

// 8.5, 9.5 or 13 the reduced rate; 20, 22 or 25 the general rate; 5; 0; -1 any other.
int ubl_vat_slot(double rate) {
    for (double r : {8.5, 9.5, 13.0})
        if (same_number(rate, r)) return 0;
    for (double r : {20.0, 22.0, 25.0})
        if (same_number(rate, r)) return 1;
    if (same_number(rate, 5)) return 2;
    if (same_number(rate, 0)) return 3;
    return -1;
}

bool iequal(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// The value of an element that holds a single text; empty for anything else.
std::string_view raw_text(pugi::xml_node e) {
    if (!e) return {};
    const pugi::xml_node t = e.first_child();
    if (!t || t.next_sibling() || (t.type() != pugi::node_pcdata && t.type() != pugi::node_cdata)) return {};
    return t.value();
}

std::optional<qint32> raw_integer(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\r' || t.front() == '\n')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n')) t.remove_suffix(1);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    qint32 v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    return v;
}

// Codes repeat from line to line (unit, tax category): the text of the last one is kept,
// so that equal codes share one string.
class RepeatedText {
public:
    QString operator()(std::string_view raw) {
        if (raw != last_raw_) {
            last_raw_.assign(raw.data(), raw.size());
            last_ = xml::to_qstring(raw);
        }
        return last_;
    }

private:
    std::string last_raw_;
    QString last_;
};

// An aggregate of the document, or none, with its children walked once.
class Agg {
public:
    Agg() : children_(pugi::xml_node()) {}
    // A child of an aggregate already walked, which passes on its resolved prefixes.
    Agg(pugi::xml_node node, const Agg& parent) : node_(node), children_(node, &parent.children_) {}
    explicit Agg(pugi::xml_node root) : node_(root), children_(root) {}

    explicit operator bool() const { return bool(node_); }
    pugi::xml_node node() const { return node_; }
    const UblChildren& children() const { return children_; }

    pugi::xml_node basic(std::string_view name) const { return children_.find_basic(name); }
    Agg aggregate(std::string_view name) const { return Agg(children_.find_aggregate(name), *this); }
    std::string_view raw(std::string_view name) const { return raw_text(basic(name)); }
    QString text(std::string_view name) const { return xml::to_qstring(raw(name)); }
    std::string_view raw_attribute(std::string_view name, const char* attr) const {
        return basic(name).attribute(attr).value();
    }

private:
    pugi::xml_node node_;
    UblChildren children_;
};

class UblReader {
public:
    UblReader(TvESGlava& header, QList<TvESPostavka>& lines, const ReadContext& ctx, bool credit_note)
        : h_(header), lines_(lines), ctx_(ctx), credit_note_(credit_note) {}

    void read(pugi::xml_node root) {
        const Agg r(root);
        h_.StRacuna = r.text("ID");
        h_.DatDokumenta = date(r, "IssueDate");
        if (credit_note_) {
            h_.VrstaRacuna = 381;
        } else {
            const qint32 code = parse_integer(r.text("InvoiceTypeCode")).value_or(0);
            h_.VrstaRacuna = code != 0 ? code : 380;
            h_.DatValute = date(r, "DueDate");
        }
        h_.StroskMestoNaziv = r.text("BuyerReference").trimmed();
        h_.StroskovnoMesto = parse_integer(h_.StroskMestoNaziv).value_or(0);

        const Agg period = r.aggregate("InvoicePeriod");
        h_.DatObdobja = date(period, "StartDate");
        h_.DatObdobja2 = date(period, "EndDate");
        h_.DatOpStoritve = date(r.aggregate("Delivery"), "ActualDeliveryDate");
        if (const Agg order = r.aggregate("OrderReference")) {
            h_.StNarocila = order.text("ID");
            h_.DatNarocila = date(order, "IssueDate");
        }
        if (const Agg despatch = r.aggregate("DespatchDocumentReference")) {
            h_.StDobavnice = despatch.text("ID");
            h_.DatDobavnice = date(despatch, "IssueDate");
        }

        read_party(r.aggregate("AccountingSupplierParty"), h_.Posiljatelj, true);
        read_party(r.aggregate("AccountingCustomerParty"), h_.Prejemnik, false);

        if (const Agg means = r.aggregate("PaymentMeans")) {
            h_.SklicZaPlacilo = means.text("PaymentID");
            if (h_.DatValute == 0) h_.DatValute = date(means, "PaymentDueDate");
            h_.Posiljatelj.TRR = means.aggregate("PayeeFinancialAccount").text("ID");
        }

        const Agg totals = r.aggregate("LegalMonetaryTotal");
        h_.ZnesekBrezDDV = amount(totals, "TaxExclusiveAmount");
        h_.Znesek = amount(totals, "TaxInclusiveAmount");
        h_.Predplacilo = amount(totals, "PrepaidAmount");
        h_.ZnZaPlacilo = amount(totals, "PayableAmount");
        if (is_zero(h_.Znesek)) h_.Znesek = h_.ZnesekBrezDDV;
        if (!is_zero(h_.ZnZaPlacilo)) h_.Znesek = h_.ZnZaPlacilo;

        if (const Agg tax = r.aggregate("TaxTotal")) read_tax_total(tax);

        for (pugi::xml_node note : r.children().own_basic("Note")) add_note(xml::text_content(note));

        if (h_.DatObdobja == 0) h_.DatObdobja = h_.DatDokumenta;
        if (h_.DatObdobja2 == 0) h_.DatObdobja2 = h_.DatObdobja;
        if (h_.DatOpStoritve == 0) h_.DatOpStoritve = h_.DatObdobja2;
        if (h_.DatDobavnice == 0 && !h_.StDobavnice.isEmpty()) h_.DatDobavnice = h_.DatOpStoritve;

        const std::vector<pugi::xml_node> lines = r.children().aggregates(credit_note_ ? "CreditNoteLine" : "InvoiceLine");
        lines_.reserve(qsizetype(lines.size()));
        for (std::size_t i = 0; i < lines.size(); ++i) read_line(Agg(lines[i], r), int(i), lines_.emplace_back());
    }

private:
    double number(const Agg& n, std::string_view name, double fallback = 0) const {
        return ctx_.number(n.raw(name), name.data(), fallback);
    }
    double amount(const Agg& n, std::string_view name) const { return round_amount(number(n, name)); }
    TDayNumber date(const Agg& n, std::string_view name) const {
        QString t = n.text(name).trimmed();
        if (t.isEmpty()) return 0;
        if (t.size() > 10) t.truncate(10);
        return ctx_.date(t, name.data());
    }

    void read_tax_total(const Agg& tax) {
        h_.ZnesekDDV = amount(tax, "TaxAmount");
        for (pugi::xml_node node : tax.children().aggregates("TaxSubtotal")) {
            const Agg sub(node, tax);
            const Agg category = sub.aggregate("TaxCategory");
            const int slot = ubl_vat_slot(number(category, "Percent"));
            if (slot < 0) continue;
            TvESDavek& d = h_.Davek[std::size_t(slot)];
            // Each sum is rounded to the cent again, so that adding does not drift.
            d.Osnova = round_amount(d.Osnova + amount(sub, "TaxableAmount"));
            d.DDV = round_amount(d.DDV + amount(sub, "TaxAmount"));
            d.Kategorija = category.text("ID");
        }
    }

    void add_note(const QString& note) {
        const QString t = note.trimmed();
        if (t.isEmpty()) return;
        TvESBesedilo b;
        b.VrstaBesedila = QStringLiteral("GEN");
        b.Tekst[0] = t;
        h_.PoljubnoBesedilo.append(b);
        if (iequal(t.left(6), "OPOMIN")) h_.UjpTip = 5;
        else if (iequal(t.left(25), "IOP_IZPIS ODPRTIH POSTAVK")) h_.UjpTip = 2;
    }

    void read_party(const Agg& a, TvESPartner& out, bool supplier) const {
        if (!a) return;
        const Agg p = a.aggregate("Party");
        if (!p) return;
        QString vat_id;
        for (pugi::xml_node node : p.children().aggregates("PartyTaxScheme")) {
            const Agg scheme(node, p);
            const QString company_id = scheme.text("CompanyID");
            if (vat_id.isEmpty()) vat_id = company_id;
            if (iequal(scheme.aggregate("TaxScheme").text("ID").trimmed(), "VAT") && !company_id.isEmpty()) {
                vat_id = company_id;
                break;
            }
        }
        const Agg identification = p.aggregate("PartyIdentification");
        if (vat_id.isEmpty()) vat_id = p.text("EndpointID");
        if (vat_id.isEmpty()) vat_id = identification.text("ID");

        const Agg legal = p.aggregate("PartyLegalEntity");
        QString registration = legal.text("CompanyID");
        if (registration.isEmpty()) registration = identification.text("ID");
        QString name = p.aggregate("PartyName").text("Name");
        if (name.isEmpty()) name = legal.text("RegistrationName");
        const Agg address = p.aggregate("PostalAddress");
        QString street = address.text("StreetName");
        if (const QString more = address.text("AdditionalStreetName"); !more.isEmpty())
            street = (street + u' ' + more).trimmed();

        out.Davcna = tax_number_ubl(vat_id);
        if (supplier) out.Ident = vat_id;
        out.Maticna = registration;
        out.Naziv = name;
        out.Naslov = street;
        out.Posta = (address.text("PostalZone") + u' ' + address.text("CityName")).trimmed();
    }

    void read_line(const Agg& l, int index, TvESPostavka& e) {
        e.Vrstica = raw_integer(l.raw("ID")).value_or(index + 1);
        const std::string_view quantity = credit_note_ ? "CreditedQuantity" : "InvoicedQuantity";
        e.Kolicina = number(l, quantity);
        const std::string_view unit = l.raw_attribute(quantity, "unitCode");
        if (unit != last_unit_) {
            last_unit_.assign(unit.data(), unit.size());
            last_unit_code_ = xml::to_qstring(unit);
            last_unit_name_ = TvESlog::UnitOfMeasureName(last_unit_code_);
        }
        e.OrgEnota = last_unit_code_;
        e.Enota = last_unit_name_;
        e.Vrednost = amount(l, "LineExtensionAmount");

        if (const Agg item = l.aggregate("Item")) {
            e.Artikel.Opis1 = item.text("Name");
            e.Artikel.Opis2 = item.text("Description");
            if (e.Artikel.Opis1.isEmpty()) e.Artikel.Opis1 = e.Artikel.Opis2;
            e.OpisArtikla.append({e.Artikel.Opis1, e.Artikel.Opis2});
            e.Artikel.Sifra = item.aggregate("SellersItemIdentification").text("ID");
            if (e.Artikel.Sifra.isEmpty()) e.Artikel.Sifra = item.aggregate("BuyersItemIdentification").text("ID");
            if (const QString ean = item.aggregate("StandardItemIdentification").text("ID"); !ean.isEmpty())
                e.EANKoda = {ean};
            const Agg category = item.aggregate("ClassifiedTaxCategory");
            e.DDV.Kategorija = line_category_(category.raw("ID"));
            e.DDV.Procent = number(category, "Percent");
        }

        const Agg price = l.aggregate("Price");
        e.Cena = number(price, "PriceAmount");
        const double base_quantity = number(price, "BaseQuantity", 1);
        if (!is_zero(base_quantity) && !same_number(base_quantity, 1)) e.Cena /= base_quantity;
        e.Cena = round_price(e.Cena);

        Agg allowance = l.aggregate("AllowanceCharge");
        if (!allowance) allowance = price.aggregate("AllowanceCharge");
        if (allowance) {
            const QString indicator = allowance.text("ChargeIndicator").trimmed();
            if (iequal(indicator, "false") || indicator == QLatin1String("0")) {
                const double factor = number(allowance, "MultiplierFactorNumeric");
                if (is_zero(factor)) {
                    const double base = number(allowance, "BaseAmount");
                    if (!is_zero(base)) e.Rabat = round_amount(number(allowance, "Amount") / base * 100);
                } else {
                    e.Rabat = round_amount(factor * 100);
                }
            }
        }

        double rate = e.DDV.Procent;
        double base = e.Vrednost;
        double tax = round_amount(base * rate / 100);
        if (const Agg total = l.aggregate("TaxTotal")) {
            if (!total.raw("TaxAmount").empty()) tax = amount(total, "TaxAmount");
            if (const Agg sub = total.aggregate("TaxSubtotal")) {
                if (!sub.raw("TaxableAmount").empty()) base = amount(sub, "TaxableAmount");
                if (const Agg category = sub.aggregate("TaxCategory")) {
                    if (const QString id = category.text("ID"); !id.isEmpty()) e.DDV.Kategorija = id;
                    if (!category.raw("Percent").empty()) rate = number(category, "Percent");
                }
            }
        }
        e.DDV.Procent = rate;
        e.DDV.Osnova = base;
        e.DDV.Znesek = tax;

        // A reference of type 130 wins, else the first one.
        for (pugi::xml_node node : l.children().aggregates("DocumentReference")) {
            const Agg ref(node, l);
            const bool is_130 = iequal(ref.text("DocumentTypeCode"), "130");
            if (!is_130 && !e.StDobavnice.isEmpty()) continue;
            e.StDobavnice = ref.text("ID");
            e.DatDobavnice = date(ref, "IssueDate");
            if (is_130) break;
        }
        if (e.StDobavnice.isEmpty()) e.StDobavnice = h_.StDobavnice;
        if (e.DatDobavnice == 0) e.DatDobavnice = h_.DatDobavnice;
    }

    TvESGlava& h_;
    QList<TvESPostavka>& lines_;
    const ReadContext& ctx_;
    bool credit_note_;
    std::string last_unit_;
    QString last_unit_code_;
    QString last_unit_name_;
    RepeatedText line_category_;
};

}  // namespace

void TvESlog::read_ubl(Input& in) {
    EmptyBuffers();
    try {
        detail::parse_ubl_once(in);
        pugi::xml_node root;
        bool credit_note = false;
        if (in.ubl_document) {
            try {
                root = get_ubl_invoice(in.ubl_document).node();
            } catch (const XmlError&) {
                try {
                    root = get_ubl_credit_note(in.ubl_document).node();
                    credit_note = true;
                } catch (const XmlError&) {
                }
            }
        }
        if (!root) {
            fail(in.ubl_error.isEmpty() ? QStringLiteral("Dokument ni UBL 2.1 Invoice ali CreditNote.") : in.ubl_error);
            return;
        }
        const ReadContext ctx(warnings_);
        UblReader(bufHeader, bufPostavka, ctx, credit_note).read(root);
        bufHeader.blnAssigned = true;
    } catch (const XmlError& e) {
        fail(e.message());
    } catch (const std::exception& e) {
        fail(QStringLiteral("Napaka pri branju e-računa: %1").arg(QString::fromUtf8(e.what())));
    }
}

}  // namespace zeter::einvoice
