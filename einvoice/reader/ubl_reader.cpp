// Reading UBL Invoice and CreditNote documents. Each aggregate's children are walked
// once for all the names the reader takes from it, with the binding's lookup rules
// (FindBasicValue, FindAggregate, and AggregateAt for repeated aggregates). Reading adds
// nothing to the document.

#include "einvoice/reader/e_invoice_reader.h"

#include "einvoice/binding/ubl_binding.h"
#include "einvoice/reader/reader_input.h"
#include "einvoice/xml/xml_error.h"
#include "einvoice/xml/xml_names.h"
#include "einvoice/xml/xml_text.h"

#include <array>
#include <charconv>
#include <string>
#include <utility>

namespace zeter::einvoice {

namespace {

// The kinds of lookup used in the tables below: one basic value, one aggregate, or repeated
// aggregates. For the repeated ones the nodes go into the vector that the caller passes at the
// same index as the name.
constexpr UblFind B = UblFind::Basic;
constexpr UblFind A = UblFind::Aggregate;
constexpr UblFind All = UblFind::Aggregates;

// 8.5, 9.5 or 13 the reduced rate; 20, 22 or 25 the general rate; 5; 0; -1 any other.
int ubl_vat_slot(double rate) {
    // Takes 13 and 25 in addition to the rates of eslog_vat_slot. The slot numbers must stay the
    // same in both, as both index TvESGlava::Davek.
    for (double r : {8.5, 9.5, 13.0})
        if (same_number(rate, r)) return 0;
    for (double r : {20.0, 22.0, 25.0})
        if (same_number(rate, r)) return 1;
    if (same_number(rate, 5)) return 2;
    // A missing percentage is read as 0 and therefore ends up here too.
    if (same_number(rate, 0)) return 3;
    return -1;
}

bool iequal(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// The value of an element that holds a single text; empty for anything else. A missing
// node answers null children and empty values, and a child element has an empty value,
// so no further tests are needed.
std::string_view raw(pugi::xml_node e) {
    // pugixml can store an element's text in the element itself; a child beside it then means
    // mixed content, which counts as no value. The view returned points into the document, so it
    // must not be kept longer than the document lives.
    if (const char* v = e.value(); *v) return e.first_child() ? std::string_view() : std::string_view(v);
    const pugi::xml_node t = e.first_child();
    // More than one child, such as text followed by an element, is not a single text. If the only
    // child is an element, its own value is empty and so is the result.
    if (t.next_sibling()) return {};
    return t.value();
}

QString text(pugi::xml_node e) { return xml::to_qstring(raw(e)); }

// Accepts a whole 32-bit number with blanks around it: " +12 " gives 12. "12a", an empty text and
// 3000000000 give no value, so that callers can choose their own default.
std::optional<qint32> raw_integer(std::string_view t) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!t.empty() && blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && blank(t.back())) t.remove_suffix(1);
    // std::from_chars accepts neither a leading plus nor leading blanks, so both have to go first.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    qint32 v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // The end pointer is compared as well, because from_chars stops without an error at the first
    // character that is not a digit.
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    return v;
}

// pugixml's null node has an out-of-line constructor; copies of one made once do not.
const pugi::xml_node k_no_node;

template <std::size_t... I>
std::array<pugi::xml_node, sizeof...(I)> no_nodes(std::index_sequence<I...>) {
    // The index pack only sets how many copies are made; its values are discarded.
    return {((void)I, k_no_node)...};
}

// An aggregate (or none) and the children the reader takes from it, found in one walk
// and indexed as its table of wanted names.
template <std::size_t N>
class Found {
public:
    // For a null node nothing is searched and each entry stays a null node, which reads as an
    // empty text. Lookups can therefore be chained through optional aggregates without a test at
    // each level. The vectors in all are indexed like wants, with null where no list is wanted.
    Found(pugi::xml_node node, const UblScope& parent, const UblWants<N>& wants,
          std::vector<pugi::xml_node>* const* all = nullptr, UblMemo* memo = nullptr)
        : scope_(node ? parent.at(node) : UblScope()) {
        if (node) scope_.find(wants, found_.data(), all, memo);
    }
    Found(pugi::xml_node node, const UblScope& parent, const UblWants<N>& wants, UblMemo* memo)
        : Found(node, parent, wants, nullptr, memo) {}
    // For the document root, whose scope is built by the caller instead of being derived from a
    // parent.
    Found(const UblScope& root, const UblWants<N>& wants, std::vector<pugi::xml_node>* const* all)
        : scope_(root) {
        scope_.find(wants, found_.data(), all);
    }

    // Tells whether the aggregate itself exists, not whether any of the wanted children was found
    // in it.
    explicit operator bool() const { return bool(scope_.node()); }
    pugi::xml_node operator[](std::size_t i) const { return found_[i]; }
    const UblScope& scope() const { return scope_; }

private:
    UblScope scope_;
    std::array<pugi::xml_node, N> found_ = no_nodes(std::make_index_sequence<N>());
};

// Codes repeat from line to line (unit, tax category): the text of the last one is kept,
// so that equal codes share one string.
class RepeatedText {
public:
    // Converts only when the code differs from the previous one. Both members start empty, so an
    // empty first code needs no conversion. The reference returned is to the member that the next
    // different code overwrites; callers have to copy the string.
    const QString& operator()(std::string_view raw_text) {
        if (raw_text != last_raw_) {
            last_raw_.assign(raw_text.data(), raw_text.size());
            last_ = xml::to_qstring(raw_text);
        }
        return last_;
    }

private:
    std::string last_raw_;
    QString last_;
};

// The position of a name in its table is the index by which the reader fetches it: in k_address 0
// is StreetName and 3 is CityName. Inserting or moving a name means changing the numbers where the
// table is used.
constexpr UblWants k_id({{"ID", B}});
constexpr UblWants k_reference({{"ID", B}, {"IssueDate", B}});
constexpr UblWants k_period({{"StartDate", B}, {"EndDate", B}});
constexpr UblWants k_delivery({{"ActualDeliveryDate", B}});
constexpr UblWants k_party_holder({{"Party", A}});
// PartyTaxScheme is gathered as a list because read_party chooses among several. It must stay
// first, as the vector for it is passed in slot 0.
constexpr UblWants k_party({{"PartyTaxScheme", All},     {"EndpointID", B}, {"PartyIdentification", A},
                               {"PartyLegalEntity", A},     {"PartyName", A},  {"PostalAddress", A}});
constexpr UblWants k_tax_scheme({{"CompanyID", B}, {"TaxScheme", A}});
constexpr UblWants k_legal({{"CompanyID", B}, {"RegistrationName", B}});
constexpr UblWants k_name({{"Name", B}});
constexpr UblWants k_address({{"StreetName", B}, {"AdditionalStreetName", B}, {"PostalZone", B}, {"CityName", B}});
constexpr UblWants k_means({{"PaymentID", B}, {"PaymentDueDate", B}, {"PayeeFinancialAccount", A}});
constexpr UblWants k_totals({
    {"TaxExclusiveAmount", B}, {"TaxInclusiveAmount", B}, {"PrepaidAmount", B}, {"PayableAmount", B}});
// All subtotals are gathered here, one for each rate, whereas k_line_tax below asks for a single
// one.
constexpr UblWants k_tax_total({{"TaxAmount", B}, {"TaxSubtotal", All}});
constexpr UblWants k_subtotal({{"TaxableAmount", B}, {"TaxAmount", B}, {"TaxCategory", A}});
constexpr UblWants k_category({{"ID", B}, {"Percent", B}});
constexpr UblWants k_item({{"Name", B},
                              {"Description", B},
                              {"SellersItemIdentification", A},
                              {"BuyersItemIdentification", A},
                              {"StandardItemIdentification", A},
                              {"ClassifiedTaxCategory", A}});
constexpr UblWants k_price({{"PriceAmount", B}, {"BaseQuantity", B}, {"AllowanceCharge", A}});
constexpr UblWants k_allowance({
    {"ChargeIndicator", B}, {"MultiplierFactorNumeric", B}, {"BaseAmount", B}, {"Amount", B}});
constexpr UblWants k_line_tax({{"TaxAmount", B}, {"TaxSubtotal", A}});
constexpr UblWants k_line_subtotal({{"TaxableAmount", B}, {"TaxCategory", A}});
constexpr UblWants k_document({{"DocumentTypeCode", B}, {"ID", B}, {"IssueDate", B}});

// Indexes into the table that root_wants builds, so names and enumerators must keep the same order
// and number. Only the last name differs between the two roots.
enum Root {
    R_ID, R_ISSUE, R_TYPE, R_DUE, R_BUYER_REF, R_PERIOD, R_DELIVERY, R_ORDER, R_DESPATCH, R_SUPPLIER, R_CUSTOMER,
    R_MEANS, R_TOTALS, R_TAX, R_NOTE, R_LINE
};
// The two roots are read alike; only their lines are named after them.
constexpr UblWants<16> root_wants(std::string_view line) {
    const UblWant wants[16] = {
        {"ID", B}, {"IssueDate", B}, {"InvoiceTypeCode", B}, {"DueDate", B}, {"BuyerReference", B},
        {"InvoicePeriod", A}, {"Delivery", A}, {"OrderReference", A}, {"DespatchDocumentReference", A},
        {"AccountingSupplierParty", A}, {"AccountingCustomerParty", A}, {"PaymentMeans", A},
        {"LegalMonetaryTotal", A}, {"TaxTotal", A}, {"Note", UblFind::OwnBasic}, {line, All}};
    return UblWants<16>(wants);
}
constexpr UblWants<16> k_invoice = root_wants("InvoiceLine");
constexpr UblWants<16> k_credit_note = root_wants("CreditNoteLine");

// Must follow the order of k_line. Both quantities are looked up on every line, and the reader
// picks the one that suits the kind of document.
enum Line { L_ID, L_INVOICED, L_CREDITED, L_AMOUNT, L_ITEM, L_PRICE, L_ALLOWANCE, L_TAX, L_DOCUMENT };
constexpr UblWants k_line({{"ID", B},       {"InvoicedQuantity", B}, {"CreditedQuantity", B},
                              {"LineExtensionAmount", B}, {"Item", A}, {"Price", A},
                              {"AllowanceCharge", A},     {"TaxTotal", A}, {"DocumentReference", All}});

// Reads one Invoice or CreditNote into a header and a list of lines, both held by reference. The
// header is finished first, defaults included, because lines copy the delivery note from it. The
// reader keeps state from line to line (the last unit, the last tax category and the lookup
// memos), so one instance serves one document and its lines are read one after another.
class UblReader {
public:
    UblReader(TvESGlava& header, QList<TvESPostavka>& lines, const ReadContext& ctx, bool credit_note)
        : h_(header), lines_(lines), ctx_(ctx), credit_note_(credit_note) {}

    void read(pugi::xml_node root, bool declarations_on_root_only) {
        std::vector<pugi::xml_node> notes, lines;
        // Only the notes and the lines are collected as lists; the entries of the other names stay
        // null and yield a single node each.
        std::vector<pugi::xml_node>* all[16] = {};
        all[R_NOTE] = &notes;
        all[R_LINE] = &lines;
        const Found<16> r(UblScope(root, declarations_on_root_only), credit_note_ ? k_credit_note : k_invoice, all);

        h_.StRacuna = text(r[R_ID]);
        h_.DatDokumenta = date(r[R_ISSUE], "IssueDate");
        if (credit_note_) {
            // A credit note gets a fixed type and its own DueDate is not read; its due date can
            // come only from the payment means further down.
            h_.VrstaRacuna = 381;
        } else {
            const qint32 code = raw_integer(raw(r[R_TYPE])).value_or(0);
            // A type code that is missing, unreadable or 0 becomes 380.
            h_.VrstaRacuna = code != 0 ? code : 380;
            h_.DatValute = date(r[R_DUE], "DueDate");
        }
        // The buyer's reference is kept both as text and as a number, with 0 for one that is not
        // an integer.
        h_.StroskMestoNaziv = text(r[R_BUYER_REF]).trimmed();
        h_.StroskovnoMesto = parse_integer(h_.StroskMestoNaziv).value_or(0);

        const Found<2> period(r[R_PERIOD], r.scope(), k_period);
        h_.DatObdobja = date(period[0], "StartDate");
        h_.DatObdobja2 = date(period[1], "EndDate");
        // The temporary may go at once: a pugixml node is a light handle into the document, which
        // stays alive during the reading.
        h_.DatOpStoritve = date(Found<1>(r[R_DELIVERY], r.scope(), k_delivery)[0], "ActualDeliveryDate");
        if (const Found<2> order(r[R_ORDER], r.scope(), k_reference); order) {
            h_.StNarocila = text(order[0]);
            h_.DatNarocila = date(order[1], "IssueDate");
        }
        if (const Found<2> despatch(r[R_DESPATCH], r.scope(), k_reference); despatch) {
            h_.StDobavnice = text(despatch[0]);
            h_.DatDobavnice = date(despatch[1], "IssueDate");
        }

        read_party(r[R_SUPPLIER], r.scope(), h_.Posiljatelj, true);
        read_party(r[R_CUSTOMER], r.scope(), h_.Prejemnik, false);

        if (const Found<3> means(r[R_MEANS], r.scope(), k_means); means) {
            h_.SklicZaPlacilo = text(means[0]);
            // The invoice's own DueDate goes first; this one only fills the gap.
            if (h_.DatValute == 0) h_.DatValute = date(means[1], "PaymentDueDate");
            h_.Posiljatelj.TRR = text(Found<1>(means[2], means.scope(), k_id)[0]);
        }

        const Found<4> totals(r[R_TOTALS], r.scope(), k_totals);
        h_.ZnesekBrezDDV = amount(totals[0], "TaxExclusiveAmount");
        h_.Znesek = amount(totals[1], "TaxInclusiveAmount");
        h_.Predplacilo = amount(totals[2], "PrepaidAmount");
        h_.ZnZaPlacilo = amount(totals[3], "PayableAmount");
        // Without a tax-inclusive amount the tax-exclusive one stands in, and then a non-zero
        // payable amount replaces either. Inclusive 122.00, prepaid 22.00 and payable 100.00 give
        // Znesek 100.00; with nothing left to pay it remains 122.00.
        if (is_zero_float(h_.Znesek)) h_.Znesek = h_.ZnesekBrezDDV;
        if (!is_zero_float(h_.ZnZaPlacilo)) h_.Znesek = h_.ZnZaPlacilo;

        if (r[R_TAX]) read_tax_total(r[R_TAX], r.scope());

        for (pugi::xml_node note : notes) add_note(xml::text_content(note));

        // Each default builds on the one before, so the order matters. With only a start of 1
        // March the end and the service date also become 1 March; here the end follows the start,
        // not the document date as in the e-SLOG 2.0 reader.
        if (h_.DatObdobja == 0) h_.DatObdobja = h_.DatDokumenta;
        if (h_.DatObdobja2 == 0) h_.DatObdobja2 = h_.DatObdobja;
        if (h_.DatOpStoritve == 0) h_.DatOpStoritve = h_.DatObdobja2;
        // Dated only if there is a delivery note number. This has to be settled before the lines
        // are read, since they take over the header's date.
        if (h_.DatDobavnice == 0 && !h_.StDobavnice.isEmpty()) h_.DatDobavnice = h_.DatOpStoritve;

        lines_.reserve(qsizetype(lines.size()));
        // Each line is filled in place through the reference from emplace_back, which is done with
        // before the next line is added. The position serves as a number for lines without one.
        for (std::size_t i = 0; i < lines.size(); ++i) read_line(lines[i], r.scope(), int(i), lines_.emplace_back());
    }

private:
    double number(pugi::xml_node e, const char* what, double fallback = 0) const {
        return ctx_.number(raw(e), what, fallback);
    }
    double amount(pugi::xml_node e, const char* what) const { return ctx_.amount(raw(e), what); }
    // Cut to the first 10 characters, so that a time zone does not matter.
    TDayNumber date(pugi::xml_node e, const char* what) const {
        // Trimmed before the cut, since leading blanks or line breaks would otherwise use up some
        // of the ten characters: "2024-03-15+01:00" leaves "2024-03-15".
        QString t = text(e).trimmed();
        if (t.isEmpty()) return 0;
        if (t.size() > 10) t.truncate(10);
        return ctx_.date(t, what);
    }

    void read_tax_total(pugi::xml_node node, const UblScope& parent) {
        std::vector<pugi::xml_node> subtotals;
        std::vector<pugi::xml_node>* all[2] = {nullptr, &subtotals};
        const Found<2> tax(node, parent, k_tax_total, all);
        // The total tax is the amount stated in the document, not the sum of the subtotals below.
        h_.ZnesekDDV = amount(tax[0], "TaxAmount");
        for (pugi::xml_node s : subtotals) {
            const Found<3> sub(s, tax.scope(), k_subtotal);
            const Found<2> category(sub[2], sub.scope(), k_category);
            const int slot = ubl_vat_slot(number(category[1], "Percent"));
            // A subtotal at an unlisted rate is left out of the groups, though its tax is still
            // part of the total above.
            if (slot < 0) continue;
            TvESDavek& d = h_.Davek[std::size_t(slot)];
            // Each sum is rounded to the cent again, so that adding does not drift.
            d.Osnova = round_amount(d.Osnova + amount(sub[0], "TaxableAmount"));
            d.DDV = round_amount(d.DDV + amount(sub[1], "TaxAmount"));
            // Subtotals that share a slot leave the category of the last one: two at 0 %, first E
            // and then AE, add up in slot 3 under AE.
            d.Kategorija = text(category[0]);
        }
    }

    // Stores a note as a GEN text with only its first part filled; blank notes are dropped. A note
    // that begins with one of the two phrases also sets the document type, and a later match
    // replaces an earlier one.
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

    void read_party(pugi::xml_node holder, const UblScope& parent, TvESPartner& out, bool supplier) const {
        if (!holder) return;
        const Found<1> a(holder, parent, k_party_holder);
        // Without a Party the record is left as it was, not filled with blanks.
        if (!a[0]) return;
        std::vector<pugi::xml_node> schemes;
        // Only slot 0, PartyTaxScheme, gets a vector; the others are null.
        std::vector<pugi::xml_node>* all[6] = {&schemes};
        const Found<6> p(a[0], a.scope(), k_party, all);

        QString vat_id;
        for (pugi::xml_node s : schemes) {
            const Found<2> scheme(s, p.scope(), k_tax_scheme);
            const QString company_id = text(scheme[0]);
            // Keeps the first number found in case no scheme is marked VAT. The first VAT scheme
            // with a number then replaces it and ends the search: after a scheme "TAX" with
            // 12345678, a "VAT" one with SI12345678 wins.
            if (vat_id.isEmpty()) vat_id = company_id;
            const QString kind = text(Found<1>(scheme[1], scheme.scope(), k_id)[0]).trimmed();
            if (iequal(kind, "VAT") && !company_id.isEmpty()) {
                vat_id = company_id;
                break;
            }
        }
        const QString identification = text(Found<1>(p[2], p.scope(), k_id)[0]);
        // Without a number in the tax schemes the EndpointID is tried and then the party
        // identification, which also stands in for a missing registration number below.
        if (vat_id.isEmpty()) vat_id = text(p[1]);
        if (vat_id.isEmpty()) vat_id = identification;

        const Found<2> legal(p[3], p.scope(), k_legal);
        QString registration = text(legal[0]);
        if (registration.isEmpty()) registration = identification;
        QString name = text(Found<1>(p[4], p.scope(), k_name)[0]);
        // PartyName goes before the registered name.
        if (name.isEmpty()) name = text(legal[1]);
        const Found<4> address(p[5], p.scope(), k_address);
        QString street = text(address[0]);
        // The trim removes the blank left in front when only the additional street name is given.
        if (const QString more = text(address[1]); !more.isEmpty()) street = (street + u' ' + more).trimmed();

        out.Davcna = tax_number_ubl(vat_id);
        // Ident is filled for the supplier only; for the customer the number reaches Davcna alone.
        if (supplier) out.Ident = vat_id;
        out.Maticna = registration;
        out.Naziv = name;
        out.Naslov = street;
        out.Posta = (text(address[2]) + u' ' + text(address[3])).trimmed();
    }

    // The percentage of an allowance. Amount and base amount together say it exactly.
    // Otherwise the factor: EN 16931 documents write the percentage there ("10" for
    // 10 %), others the fraction ("0.1"); a factor above 1 is taken as a percentage.
    double discount_percent(const Found<4>& allowance) const {
        const double base = number(allowance[2], "BaseAmount");
        // Requires an amount that is written down and a base other than zero, which also rules out
        // dividing by zero. An amount of 5 on a base of 200 gives 2.5.
        if (!text(allowance[3]).trimmed().isEmpty() && !is_zero_float(base))
            return round_amount(number(allowance[3], "Amount") / base * 100);
        // A missing factor reads as 0 and gives a discount of 0.
        const double factor = number(allowance[1], "MultiplierFactorNumeric");
        if (compare_floats(3, factor, 1)) return round_amount(factor);
        return round_amount(factor * 100);
    }

    // Fills one line in stages: values from the item first, then those from the line's own tax
    // total where it states them, and at the end the header's delivery note where the line has
    // none.
    void read_line(pugi::xml_node node, const UblScope& parent, int index, TvESPostavka& e) {
        std::vector<pugi::xml_node> documents;
        std::vector<pugi::xml_node>* all[9] = {};
        all[L_DOCUMENT] = &documents;
        const Found<9> l(node, parent, k_line, all, &memo_.line);

        // A line identifier that is not an integer, such as "A1", is replaced by the position
        // counted from 1, so the third line gets 3.
        e.Vrstica = raw_integer(raw(l[L_ID])).value_or(index + 1);
        const pugi::xml_node quantity = l[credit_note_ ? L_CREDITED : L_INVOICED];
        e.Kolicina = number(quantity, credit_note_ ? "CreditedQuantity" : "InvoicedQuantity");
        const std::string_view unit = quantity.attribute("unitCode").value();
        // The unit is converted and its name looked up only when the code changes. All three
        // members start empty, so lines without a unit at the start get an empty code and name
        // without a lookup.
        if (unit != last_unit_) {
            last_unit_.assign(unit.data(), unit.size());
            last_unit_code_ = xml::to_qstring(unit);
            last_unit_name_ = TvESlog::UnitOfMeasureName(last_unit_code_);
        }
        e.OrgEnota = last_unit_code_;
        e.Enota = last_unit_name_;
        e.Vrednost = amount(l[L_AMOUNT], "LineExtensionAmount");

        if (const Found<6> item(l[L_ITEM], l.scope(), k_item, &memo_.item); item) {
            e.Artikel.Opis1 = text(item[0]);
            e.Artikel.Opis2 = text(item[1]);
            // Without a name the description serves for both. This must come before the record
            // below is built from the two fields.
            if (e.Artikel.Opis1.isEmpty()) e.Artikel.Opis1 = e.Artikel.Opis2;
            // Lists of one: allocated at their size, without the growth rule of an append.
            e.OpisArtikla.reserve(1);
            e.OpisArtikla.emplace_back(TvESOpisArtikla{e.Artikel.Opis1, e.Artikel.Opis2});
            e.Artikel.Sifra = text(Found<1>(item[2], item.scope(), k_id, &memo_.sellers)[0]);
            // The buyer's code is used only when the seller gives none.
            if (e.Artikel.Sifra.isEmpty()) e.Artikel.Sifra = text(Found<1>(item[3], item.scope(), k_id, &memo_.buyers)[0]);
            if (QString ean = text(Found<1>(item[4], item.scope(), k_id, &memo_.standard)[0]); !ean.isEmpty()) {
                e.EANKoda.reserve(1);
                e.EANKoda.emplace_back(std::move(ean));
            }
            // Provisional values: the line's tax total further down may replace both the category
            // and the rate.
            const Found<2> category(item[5], item.scope(), k_category, &memo_.item_category);
            e.DDV.Kategorija = line_category_(raw(category[0]));
            e.DDV.Procent = number(category[1], "Percent");
        }

        const Found<3> price(l[L_PRICE], l.scope(), k_price, &memo_.price);
        bool price_rounded = false;  // as round_price would leave it
        // The flag reports a price in whole hundredths, for which the rounding below can be
        // skipped.
        e.Cena = ctx_.number(raw(price[0]), "PriceAmount", 0, price_rounded);
        // The price may apply to more than one unit: 250 for a base quantity of 100 gives 2.50
        // each. A missing base quantity counts as 1, and zero is passed over so that nothing is
        // divided by it.
        const double base_quantity = number(price[1], "BaseQuantity", 1);
        if (!is_zero_float(base_quantity) && !same_number(base_quantity, 1)) {
            e.Cena /= base_quantity;
            // The quotient can have more decimals than the price had, so it has to be rounded
            // whatever the flag said.
            price_rounded = false;
        }
        if (!price_rounded) e.Cena = round_price(e.Cena);

        // The line's own allowance, or else its price's.
        const bool own = bool(l[L_ALLOWANCE]);
        // Node and scope are chosen by the same flag, because a child has to be looked up in the
        // scope of the aggregate that holds it.
        const Found<4> allowance(own ? l[L_ALLOWANCE] : price[2], own ? l.scope() : price.scope(), k_allowance,
                                 &memo_.allowance);
        if (allowance) {
            const QString indicator = text(allowance[0]).trimmed();
            // Only an allowance gives a discount. A charge ("true") or a missing indicator leaves
            // Rabat unchanged.
            if (iequal(indicator, "false") || indicator == QLatin1String("0")) e.Rabat = discount_percent(allowance);
        }

        double rate = e.DDV.Procent;
        double base = e.Vrednost;
        // The tax in case the document states none for the line: 200.00 at 22 gives 44.00.
        double tax = round_amount(base * rate / 100);
        if (const Found<2> total(l[L_TAX], l.scope(), k_line_tax, &memo_.tax); total) {
            // Tests for a written text and not for a value, so that a stated 0 replaces the
            // calculated tax while a missing amount does not. The base and the rate below are
            // handled the same way.
            if (!raw(total[0]).empty()) tax = amount(total[0], "TaxAmount");
            if (const Found<2> sub(total[1], total.scope(), k_line_subtotal, &memo_.subtotal); sub) {
                if (!raw(sub[0]).empty()) base = amount(sub[0], "TaxableAmount");
                if (const Found<2> category(sub[1], sub.scope(), k_category, &memo_.subtotal_category); category) {
                    if (const QString id = text(category[0]); !id.isEmpty()) e.DDV.Kategorija = id;
                    if (!raw(category[1]).empty()) rate = number(category[1], "Percent");
                }
            }
        }
        e.DDV.Procent = rate;
        e.DDV.Osnova = base;
        e.DDV.Znesek = tax;

        // A reference of type 130 wins, else the first one.
        for (pugi::xml_node d : documents) {
            const Found<3> ref(d, l.scope(), k_document, &memo_.document);
            const bool is_130 = iequal(text(ref[0]), "130");
            // Once a number is stored only a type 130 may replace it. A reference with an empty
            // number does not block the next one.
            if (!is_130 && !e.StDobavnice.isEmpty()) continue;
            e.StDobavnice = text(ref[1]);
            e.DatDobavnice = date(ref[2], "IssueDate");
            if (is_130) break;
        }
        // Number and date fall back to the header separately, each only when the line has not set
        // it.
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
    // One memo for each place where the lines' aggregates are looked into.
    struct {
        UblMemo line, item, sellers, buyers, standard, item_category, price, allowance, tax, subtotal,
            subtotal_category, document;
    } memo_;
};

}  // namespace

void TvESlog::read_ubl(Input& in) {
    // Comes first because the reader relies on a fresh header: the VAT groups are added to, and
    // the due date is taken from the payment means only while it is 0.
    EmptyBuffers();
    try {
        // Detection may have parsed the same input already; its document or its error is then used
        // again.
        detail::parse_ubl_once(in);
        pugi::xml_node root;
        bool credit_note = false;
        if (in.ubl_document) {
            try {
                // An XmlError here only means that the root is not an Invoice, so CreditNote is
                // tried next. If that fails too, root stays null and the test below reports it.
                // The flag is set only after the second call has succeeded.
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
            // The parser's own message is preferred; the general one is for a document that was
            // parsed but has neither root.
            fail(in.ubl_error.isEmpty() ? QStringLiteral("Dokument ni UBL 2.1 Invoice ali CreditNote.") : in.ubl_error);
            return;
        }
        const ReadContext ctx(warnings_);
        UblReader(bufHeader, bufPostavka, ctx, credit_note).read(root, in.ubl_document->namespaces_declared_on_root_only);
        // Reached only when the whole document was read; an exception on the way ends in one of
        // the handlers below instead.
        bufHeader.blnAssigned = true;
    } catch (const XmlError& e) {
        fail(e.message());
    } catch (const std::exception& e) {
        fail(QStringLiteral("Napaka pri branju e-računa: %1").arg(QString::fromUtf8(e.what())));
    }
}

}  // namespace zeter::einvoice
