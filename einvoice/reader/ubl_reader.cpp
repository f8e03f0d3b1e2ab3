// Reading UBL Invoice and CreditNote documents. Each aggregate's children are walked
// once for all the names the reader takes from it, with the binding's lookup rules
// (FindBasicValue, FindAggregate, and AggregateAt for repeated aggregates); in a document
// that declares every namespace on its root, the root and the lines are walked by the
// names met before, to the same answers, and each line is read where the walk of the root
// meets it. The lines of a long document are read on two threads, into the same records
// with the same notes. Reading adds nothing to the document.

#include "einvoice/reader/e_invoice_reader.h"

#include "einvoice/binding/ubl_binding.h"
#include "einvoice/reader/reader_input.h"
#include "einvoice/xml/xml_error.h"
#include "einvoice/xml/xml_names.h"
#include "einvoice/xml/xml_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zeter::einvoice {

namespace {

constexpr UblFind B = UblFind::Basic;
constexpr UblFind A = UblFind::Aggregate;
constexpr UblFind All = UblFind::Aggregates;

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

// Whether a node is null, told by the handle's own pointer, which pugixml leaves in
// reach of a derived class: no call into the library.
bool is_null_node(pugi::xml_node n) {
    struct Handle : pugi::xml_node {
        explicit Handle(pugi::xml_node n) : pugi::xml_node(n) {}
        bool null() const { return !_root; }
    };
    return Handle(n).null();
}

// The text a document is parsed into in place (XmlDocument::in_place_text), where its
// names and values lie: a string there is read a block at a time while the text goes on
// far enough, with no library call. Any other string, and every string of a document
// not parsed in place (an empty text), is read as usual.
class InPlaceText {
public:
    static constexpr std::size_t k_block = 32;

    explicit InPlaceText(std::string_view text)
        : begin_(address(text.data())), size_(text.size()), blocks_(size_ > k_block ? size_ - k_block : 0) {}

    // Whether the n bytes from p lie within the text.
    bool holds(const char* p, std::size_t n) const {
        const std::uintptr_t offset = address(p) - begin_;
        return offset < size_ && size_ - offset >= n;
    }
    // Whether a block from p does.
    bool holds_block(const char* p) const { return address(p) - begin_ < blocks_; }

    std::size_t length(const char* s) const {
#if defined(__SSE2__)
        if (holds_block(s)) {
            const __m128i zero = _mm_setzero_si128();
            const auto nulls = [&](int at) {
                return unsigned(_mm_movemask_epi8(
                    _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at)), zero)));
            };
            if (const unsigned m = nulls(0)) return std::size_t(__builtin_ctz(m));
            if (const unsigned m = nulls(16)) return 16 + std::size_t(__builtin_ctz(m));
        }
#endif
        return std::strlen(s);
    }

    const char* data() const { return reinterpret_cast<const char*>(begin_); }
    std::size_t size() const { return size_; }

private:
    static std::uintptr_t address(const char* p) { return reinterpret_cast<std::uintptr_t>(p); }

    std::uintptr_t begin_;
    std::size_t size_;
    std::size_t blocks_;  // the offsets from which a block lies within the text
};

std::optional<qint32> raw_integer(std::string_view t) {
    // Up to nine digits alone, the usual line number, read as from_chars reads them.
    if (!t.empty() && t.size() <= 9) {
        qint32 v = 0;
        std::size_t i = 0;
        for (; i < t.size() && unsigned(t[i] - '0') < 10u; ++i) v = v * 10 + (t[i] - '0');
        if (i == t.size()) return v;
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!t.empty() && blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && blank(t.back())) t.remove_suffix(1);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    qint32 v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    return v;
}

// A list of one item, allocated at its size; the item is moved in.
template <typename T>
QList<T> list_of_one(T&& item) {
    QList<T> list(1);
    list.first() = std::move(item);
    return list;
}

// pugixml's null node has an out-of-line constructor; copies of one made once do not.
const pugi::xml_node k_no_node;

template <std::size_t... I>
std::array<pugi::xml_node, sizeof...(I)> no_nodes(std::index_sequence<I...>) {
    return {((void)I, k_no_node)...};
}

// An aggregate (or none) and the children the reader takes from it, found in one walk
// and indexed as its table of wanted names.
template <std::size_t N>
class Found {
public:
    Found(pugi::xml_node node, const UblScope& parent, const UblWants<N>& wants,
          std::vector<pugi::xml_node>* const* all = nullptr, UblMemo* memo = nullptr)
        : scope_(node ? parent.at(node) : UblScope()) {
        scope_.find(wants, found_.data(), all, memo);
    }
    Found(pugi::xml_node node, const UblScope& parent, const UblWants<N>& wants, UblMemo* memo)
        : Found(node, parent, wants, nullptr, memo) {}
    Found(const UblScope& root, const UblWants<N>& wants, std::vector<pugi::xml_node>* const* all)
        : scope_(root) {
        scope_.find(wants, found_.data(), all);
    }

    explicit operator bool() const { return bool(scope_.node()); }
    pugi::xml_node operator[](std::size_t i) const { return found_[i]; }
    const UblScope& scope() const { return scope_; }

private:
    UblScope scope_;
    std::array<pugi::xml_node, N> found_ = no_nodes(std::make_index_sequence<N>());
};

// Codes repeat from line to line (unit, tax category): the text of the last one is kept,
// so that equal codes share one string; the usual VAT categories are static texts, whose
// copies share no count.
class RepeatedText {
public:
    const QString& operator()(std::string_view raw_text) {
        if (raw_text != last_raw_) {
            last_raw_.assign(raw_text.data(), raw_text.size());
            last_ = known_category(raw_text);
            if (last_.isNull()) last_ = xml::to_qstring(raw_text);
        }
        return last_;
    }

private:
    static QString known_category(std::string_view code) {
        static const QString codes[] = {QStringLiteral("S"), QStringLiteral("Z"), QStringLiteral("E"),
                                        QStringLiteral("AE"), QStringLiteral("K"), QStringLiteral("G"),
                                        QStringLiteral("O"), QStringLiteral("L"), QStringLiteral("M")};
        for (const QString& c : codes)
            if (c == QLatin1StringView(code.data(), qsizetype(code.size()))) return c;
        return {};
    }

    std::string last_raw_;
    QString last_;
};

constexpr UblWants k_id({{"ID", B}});
constexpr UblWants k_reference({{"ID", B}, {"IssueDate", B}});
constexpr UblWants k_period({{"StartDate", B}, {"EndDate", B}});
constexpr UblWants k_delivery({{"ActualDeliveryDate", B}});
constexpr UblWants k_party_holder({{"Party", A}});
constexpr UblWants k_party({{"PartyTaxScheme", All},     {"EndpointID", B}, {"PartyIdentification", A},
                               {"PartyLegalEntity", A},     {"PartyName", A},  {"PostalAddress", A}});
constexpr UblWants k_tax_scheme({{"CompanyID", B}, {"TaxScheme", A}});
constexpr UblWants k_legal({{"CompanyID", B}, {"RegistrationName", B}});
constexpr UblWants k_name({{"Name", B}});
constexpr UblWants k_address({{"StreetName", B}, {"AdditionalStreetName", B}, {"PostalZone", B}, {"CityName", B}});
constexpr UblWants k_means({{"PaymentID", B}, {"PaymentDueDate", B}, {"PayeeFinancialAccount", A}});
constexpr UblWants k_totals({
    {"TaxExclusiveAmount", B}, {"TaxInclusiveAmount", B}, {"PrepaidAmount", B}, {"PayableAmount", B}});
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

enum Line { L_ID, L_INVOICED, L_CREDITED, L_AMOUNT, L_ITEM, L_PRICE, L_ALLOWANCE, L_TAX, L_DOCUMENT };
constexpr UblWants k_line({{"ID", B},       {"InvoicedQuantity", B}, {"CreditedQuantity", B},
                              {"LineExtensionAmount", B}, {"Item", A}, {"Price", A},
                              {"AllowanceCharge", A},     {"TaxTotal", A}, {"DocumentReference", All}});

// The elements of one line that its fields come from.
struct LineNodes {
    pugi::xml_node line[9];  // by Line
    bool has_item = false, has_allowance = false, has_tax = false, has_subtotal = false, has_subtotal_category = false;
    pugi::xml_node item[6];
    pugi::xml_node sellers_id, buyers_id, standard_id;
    pugi::xml_node item_category[2];
    pugi::xml_node price[3];
    pugi::xml_node allowance[4];
    pugi::xml_node tax[2];
    pugi::xml_node subtotal[2];
    pugi::xml_node subtotal_category[2];
};
using DocumentNodes = std::array<pugi::xml_node, 3>;  // by k_document

// The tables a line is read with, and those of the roots that hold the lines.
enum LineTable {
    T_LINE, T_ITEM, T_ID, T_CATEGORY, T_PRICE, T_ALLOWANCE, T_LINE_TAX, T_LINE_SUBTOTAL, T_DOCUMENT,
    T_INVOICE, T_CREDIT_NOTE, T_COUNT
};
struct TableView {
    const UblWant* wants;
    std::size_t size;
};
template <std::size_t N>
constexpr TableView view(const UblWants<N>& w) {
    return {w.list.data(), N};
}
constexpr TableView k_line_tables[T_COUNT] = {view(k_line),      view(k_item),     view(k_id),
                                              view(k_category),  view(k_price),    view(k_allowance),
                                              view(k_line_tax),  view(k_line_subtotal), view(k_document),
                                              view(k_invoice),   view(k_credit_note)};
// Names are matched by their local part alone.
constexpr bool no_prefixed_names() {
    for (const TableView& t : k_line_tables)
        for (std::size_t i = 0; i < t.size; ++i)
            for (char c : t.wants[i].name)
                if (c == ':') return false;
    return true;
}
static_assert(no_prefixed_names());

bool same_ascii(std::string_view a, std::string_view b, bool ignore_case) {
    if (a.size() != b.size()) return false;
    if (!ignore_case) return a == b;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// How many wants of each table take a single element, and whether any collects.
struct Kinds {
    std::size_t takes = 0;  // wants of a single element
    bool collects = false;
};
constexpr std::array<Kinds, T_COUNT> kinds_of_tables() {
    std::array<Kinds, T_COUNT> k{};
    for (std::size_t t = 0; t < T_COUNT; ++t)
        for (std::size_t i = 0; i < k_line_tables[t].size; ++i) {
            const UblFind f = k_line_tables[t].wants[i].find;
            if (f == UblFind::Basic || f == UblFind::Aggregate) ++k[t].takes;
            else k[t].collects = true;
        }
    return k;
}
constexpr std::array<Kinds, T_COUNT> k_kinds = kinds_of_tables();

// The root and the lines of a document whose every namespace is declared on its root
// element, where a prefix means one namespace throughout: what a child element answers
// to a table follows from its name alone, and each name met is worked out once. The answers are
// those of UblScope::find. A name whose prefix is bound to no namespace (it takes the
// namespace of the element around it) is not answered, and neither is any name once
// more names than the table holds have been met: the caller then reads the general way.
class FlatLineNames {
public:
    FlatLineNames(pugi::xml_node root, const InPlaceText& text) : root_(root), text_(text) {}

    bool usable() const { return !full_; }

    static constexpr std::uint32_t k_unanswered = ~0u;

    // Takes no child as it is met.
    struct NoneAsMet {
        static constexpr int want = -1;
        void operator()(pugi::xml_node) const {}
    };

    // found[i] gets the first child that wants[i] of the table takes; one that
    // wants[i] collects is also appended to *all[i], or handed to as_met when it is the
    // want that as_met is for. The wants found, as bits, or k_unanswered when a name is
    // not answered (children already handed on stay so).
    // Inlined where it is called, each time for one table.
    template <typename AsMet = NoneAsMet>
    [[gnu::always_inline]] std::uint32_t find(pugi::xml_node parent, LineTable table, pugi::xml_node* found,
                                              std::vector<pugi::xml_node>* const* all = nullptr,
                                              AsMet&& as_met = AsMet()) {
        const Kinds kinds = k_kinds[table];
        std::size_t takes = kinds.takes;
        std::uint32_t got = 0;
        // The name last met at each place among the table's children; past the first
        // places, one for all the rest.
        std::uint8_t* last = last_[table];
        std::uint8_t* const rest = last + k_positions;
        // As in UblScope::find, only a nameless node is tested for the end.
        for (pugi::xml_node c = parent.first_child();; c = c.next_sibling()) {
            const char* text = c.name();
            if (!*text) {
                if (is_null_node(c)) break;
                continue;
            }
            const Name* n = *last && is(text, names_[*last - 1u]) ? &names_[*last - 1u] : name_of(text, *last);
            if (last != rest) ++last;
            if (!n) return k_unanswered;
            const Answer a = n->answer[table];
            switch (a.does) {
            case Does::Nothing: break;
            case Does::Take: {
                const std::uint32_t bit = 1u << a.want;
                if (got & bit) break;
                got |= bit;
                found[a.want] = c;
                if (--takes == 0 && !kinds.collects) return got;
                break;
            }
            case Does::Collect: {
                const std::uint32_t bit = 1u << a.want;
                if (!(got & bit)) found[a.want] = c;
                got |= bit;
                if (a.want == std::remove_reference_t<AsMet>::want) as_met(c);
                else if (all && all[a.want]) all[a.want]->push_back(c);
                break;
            }
            case Does::Unanswered: return k_unanswered;
            }
        }
        return got;
    }

private:
    static constexpr std::size_t k_names = 48;
    static constexpr std::size_t k_positions = 16;

    enum class Does : std::uint8_t { Nothing, Take, Collect, Unanswered };
    struct Answer {
        std::int8_t want;  // the want of the table of that local name, or -1
        Does does;
    };
    struct Name {
        const char* text;  // as it stands in the document
        std::size_t size;
        Answer answer[T_COUNT];
        // A name shorter than a block: its bytes and null, the rest of the block nulls,
        // and a bit for each of them.
        std::uint32_t block_bits;
        alignas(16) char block[InPlaceText::k_block];
    };

    // A name with its null is compared whole where the document's text goes on that far
    // (only the null can differ then): a block at a time where a block does. Elsewhere
    // strncmp stops at the end of the shorter name, and the name must end there too.
    [[gnu::always_inline]] bool is(const char* text, const Name& n) const {
#if defined(__SSE2__)
        if (n.block_bits && text_.holds_block(text)) {
            const auto same = [&](int at) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
                const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(n.block + at));
                return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
            };
            return ((same(0) | same(16) << 16) & n.block_bits) == n.block_bits;
        }
#endif
        if (text_.holds(text, n.size + 1)) return xml::same_bytes(text, n.text, n.size + 1);
        return std::strncmp(text, n.text, n.size) == 0 && text[n.size] == '\0';
    }

    // A name other than the one last met at its place: looked up among those met
    // before, or worked out and added; null once the table is full.
    [[gnu::noinline]] const Name* name_of(const char* text, std::uint8_t& last) {
        for (std::size_t k = 0; k < count_; ++k)
            if (is(text, names_[k])) {
                last = std::uint8_t(k + 1);
                return &names_[k];
            }
        if (count_ == k_names) {
            full_ = true;  // from here on every line is read the general way
            return nullptr;
        }
        Name& n = names_[count_++];
        classify(text, n);
        last = std::uint8_t(count_);
        return &n;
    }

    void classify(const char* text, Name& n) const {
        const std::string_view name(text);
        const std::size_t colon = name.find(':');
        const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
        const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
        n.text = text;
        n.size = name.size();
        n.block_bits = 0;
        std::memset(n.block, 0, sizeof n.block);
        if (n.size < sizeof n.block) {
            std::memcpy(n.block, text, n.size);
            n.block_bits = n.size + 1 == 32 ? ~0u : (1u << (n.size + 1)) - 1;
        }
        const std::string_view uri = xml::resolve_prefix(root_, prefix);
        const UblScope::Ns ns = UblScope::ns_class(uri);
        for (std::size_t t = 0; t < T_COUNT; ++t) {
            n.answer[t] = Answer{-1, Does::Nothing};
            for (std::size_t i = 0; i < k_line_tables[t].size; ++i) {
                const UblWant& w = k_line_tables[t].wants[i];
                if (!same_ascii(local, w.name, w.find != UblFind::Aggregates)) continue;
                n.answer[t].want = std::int8_t(i);
                bool yes = false;
                switch (w.find) {
                case UblFind::Basic: yes = ns == UblScope::Ns::Basic; break;
                case UblFind::Aggregate:
                    yes = ns == UblScope::Ns::Aggregate || ns == UblScope::Ns::AggregateExactly;
                    break;
                case UblFind::Aggregates: yes = ns == UblScope::Ns::AggregateExactly; break;
                case UblFind::OwnBasic: yes = ns == UblScope::Ns::Basic; break;
                }
                const bool single = w.find == UblFind::Basic || w.find == UblFind::Aggregate;
                // A prefix bound to nothing: the namespace is that of the element around.
                n.answer[t].does = uri.empty() ? Does::Unanswered
                                   : !yes      ? Does::Nothing
                                   : single    ? Does::Take
                                               : Does::Collect;
                break;
            }
        }
    }

    pugi::xml_node root_;
    const InPlaceText& text_;
    Name names_[k_names];
    std::size_t count_ = 0;
    bool full_ = false;
    std::uint8_t last_[T_COUNT][k_positions + 1] = {};
};

class UblReader {
public:
    // The lines are read with a context of their own, whose notes the caller puts after
    // those of the header.
    UblReader(TvESGlava& header, QList<TvESPostavka>& lines, const ReadContext& ctx, const ReadContext& line_ctx,
              bool credit_note, const XmlDocument& doc)
        : h_(header), lines_(lines), ctx_(&ctx), header_ctx_(ctx), line_ctx_(line_ctx), credit_note_(credit_note),
          doc_(doc), text_(doc.in_place_text) {}

    void read(pugi::xml_node root, bool declarations_on_root_only) {
        std::vector<pugi::xml_node> notes, lines;
        std::vector<pugi::xml_node>* all[16] = {};
        all[R_NOTE] = &notes;
        all[R_LINE] = &lines;
        std::optional<FlatLineNames> flat;
        if (declarations_on_root_only) flat.emplace(root, text_);
        // In a flat document each line is read where the walk of the root meets it, while
        // its elements are still in the cache; otherwise the lines are collected and read
        // after the header.
        bool lines_read = false;
        ctx_ = &line_ctx_;
        const Root r = find_root(root, declarations_on_root_only, flat ? &*flat : nullptr, all, lines_read);
        ctx_ = &header_ctx_;

        h_.StRacuna = text(r[R_ID]);
        h_.DatDokumenta = date(r[R_ISSUE], "IssueDate");
        if (credit_note_) {
            h_.VrstaRacuna = 381;
        } else {
            const qint32 code = raw_integer(raw(r[R_TYPE])).value_or(0);
            h_.VrstaRacuna = code != 0 ? code : 380;
            h_.DatValute = date(r[R_DUE], "DueDate");
        }
        h_.StroskMestoNaziv = text(r[R_BUYER_REF]).trimmed();
        h_.StroskovnoMesto = parse_integer(h_.StroskMestoNaziv).value_or(0);

        const Found<2> period(r[R_PERIOD], r.scope(), k_period);
        h_.DatObdobja = date(period[0], "StartDate");
        h_.DatObdobja2 = date(period[1], "EndDate");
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
            if (h_.DatValute == 0) h_.DatValute = date(means[1], "PaymentDueDate");
            h_.Posiljatelj.TRR = text(Found<1>(means[2], means.scope(), k_id)[0]);
        }

        const Found<4> totals(r[R_TOTALS], r.scope(), k_totals);
        h_.ZnesekBrezDDV = amount(totals[0], "TaxExclusiveAmount");
        h_.Znesek = amount(totals[1], "TaxInclusiveAmount");
        h_.Predplacilo = amount(totals[2], "PrepaidAmount");
        h_.ZnZaPlacilo = amount(totals[3], "PayableAmount");
        if (is_zero_float(h_.Znesek)) h_.Znesek = h_.ZnesekBrezDDV;
        if (!is_zero_float(h_.ZnZaPlacilo)) h_.Znesek = h_.ZnZaPlacilo;

        if (r[R_TAX]) read_tax_total(r[R_TAX], r.scope());

        for (pugi::xml_node note : notes) add_note(xml::text_content(note));

        if (h_.DatObdobja == 0) h_.DatObdobja = h_.DatDokumenta;
        if (h_.DatObdobja2 == 0) h_.DatObdobja2 = h_.DatObdobja;
        if (h_.DatOpStoritve == 0) h_.DatOpStoritve = h_.DatObdobja2;
        if (h_.DatDobavnice == 0 && !h_.StDobavnice.isEmpty()) h_.DatDobavnice = h_.DatOpStoritve;

        if (!lines_read) {
            ctx_ = &line_ctx_;
            lines_.reserve(qsizetype(lines.size()));
            for (pugi::xml_node line : lines) read_line(line, r.scope(), flat ? &*flat : nullptr);
            ctx_ = &header_ctx_;
        }
        // A line without its own delivery note has the document's.
        if (!h_.StDobavnice.isEmpty() || h_.DatDobavnice != 0)
            for (TvESPostavka& e : lines_) {
                if (e.StDobavnice.isEmpty()) e.StDobavnice = h_.StDobavnice;
                if (e.DatDobavnice == 0) e.DatDobavnice = h_.DatDobavnice;
            }
    }

private:
    // The root's children that the reader takes, and the scope for looking below them.
    struct Root {
        UblScope scope_;
        std::array<pugi::xml_node, 16> found_;
        pugi::xml_node operator[](std::size_t i) const { return found_[i]; }
        const UblScope& scope() const { return scope_; }
    };
    // The lines met in the walk of a flat root, read as they are met.
    struct LinesAsMet {
        static constexpr int want = R_LINE;
        UblReader& reader;
        const UblScope& root;
        FlatLineNames& flat;
        void operator()(pugi::xml_node line) const { reader.read_line(line, root, &flat); }
    };
    // Reads the lines too when the flat walk answers (lines_read); a walk that does not
    // answer leaves the lines to be collected by the general one.
    Root find_root(pugi::xml_node root, bool flat_scope, FlatLineNames* flat, std::vector<pugi::xml_node>* const* all,
                   bool& lines_read) {
        Root r{UblScope(root, flat_scope), no_nodes(std::make_index_sequence<16>())};
        const LineTable table = credit_note_ ? T_CREDIT_NOTE : T_INVOICE;
        if (flat &&
            flat->find(root, table, r.found_.data(), all, LinesAsMet{*this, r.scope(), *flat}) !=
                FlatLineNames::k_unanswered) {
            lines_read = true;
            return r;
        }
        // What the walk read is dropped, the notes on it too.
        lines_.clear();
        line_ctx_.drop_notes();
        for (std::size_t i = 0; i < 16; ++i)
            if (all[i]) all[i]->clear();
        r.found_ = no_nodes(std::make_index_sequence<16>());
        r.scope_.find(credit_note_ ? k_credit_note : k_invoice, r.found_.data(), all);
        return r;
    }

    // The value of an element that holds a single text; empty for anything else. A
    // missing node answers null children and empty values, and a child element has an
    // empty value, so no further tests are needed.
    [[gnu::always_inline]] std::string_view raw(pugi::xml_node e) const {
        if (const char* v = e.value(); *v)
            return is_null_node(e.first_child()) ? std::string_view(v, text_.length(v)) : std::string_view();
        const pugi::xml_node t = e.first_child();
        if (t.next_sibling()) return {};
        return t.value();
    }
    QString text(pugi::xml_node e) const { return xml::to_qstring(raw(e)); }

    double number(pugi::xml_node e, const char* what, double fallback = 0) const {
        return ctx_->number(raw(e), what, fallback);
    }
    double amount(pugi::xml_node e, const char* what) const { return ctx_->amount(raw(e), what); }
    // Cut to the first 10 characters, so that a time zone does not matter.
    TDayNumber date(pugi::xml_node e, const char* what) const {
        QString t = text(e).trimmed();
        if (t.isEmpty()) return 0;
        if (t.size() > 10) t.truncate(10);
        return ctx_->date(t, what);
    }

    void read_tax_total(pugi::xml_node node, const UblScope& parent) {
        std::vector<pugi::xml_node> subtotals;
        std::vector<pugi::xml_node>* all[2] = {nullptr, &subtotals};
        const Found<2> tax(node, parent, k_tax_total, all);
        h_.ZnesekDDV = amount(tax[0], "TaxAmount");
        for (pugi::xml_node s : subtotals) {
            const Found<3> sub(s, tax.scope(), k_subtotal);
            const Found<2> category(sub[2], sub.scope(), k_category);
            const int slot = ubl_vat_slot(number(category[1], "Percent"));
            if (slot < 0) continue;
            TvESDavek& d = h_.Davek[std::size_t(slot)];
            // Each sum is rounded to the cent again, so that adding does not drift.
            d.Osnova = round_amount(d.Osnova + amount(sub[0], "TaxableAmount"));
            d.DDV = round_amount(d.DDV + amount(sub[1], "TaxAmount"));
            d.Kategorija = text(category[0]);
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

    void read_party(pugi::xml_node holder, const UblScope& parent, TvESPartner& out, bool supplier) const {
        if (!holder) return;
        const Found<1> a(holder, parent, k_party_holder);
        if (!a[0]) return;
        std::vector<pugi::xml_node> schemes;
        std::vector<pugi::xml_node>* all[6] = {&schemes};
        const Found<6> p(a[0], a.scope(), k_party, all);

        QString vat_id;
        for (pugi::xml_node s : schemes) {
            const Found<2> scheme(s, p.scope(), k_tax_scheme);
            const QString company_id = text(scheme[0]);
            if (vat_id.isEmpty()) vat_id = company_id;
            const QString kind = text(Found<1>(scheme[1], scheme.scope(), k_id)[0]).trimmed();
            if (iequal(kind, "VAT") && !company_id.isEmpty()) {
                vat_id = company_id;
                break;
            }
        }
        const QString identification = text(Found<1>(p[2], p.scope(), k_id)[0]);
        if (vat_id.isEmpty()) vat_id = text(p[1]);
        if (vat_id.isEmpty()) vat_id = identification;

        const Found<2> legal(p[3], p.scope(), k_legal);
        QString registration = text(legal[0]);
        if (registration.isEmpty()) registration = identification;
        QString name = text(Found<1>(p[4], p.scope(), k_name)[0]);
        if (name.isEmpty()) name = text(legal[1]);
        const Found<4> address(p[5], p.scope(), k_address);
        QString street = text(address[0]);
        if (const QString more = text(address[1]); !more.isEmpty()) street = (street + u' ' + more).trimmed();

        out.Davcna = tax_number_ubl(vat_id);
        if (supplier) out.Ident = vat_id;
        out.Maticna = registration;
        out.Naziv = name;
        out.Naslov = street;
        out.Posta = (text(address[2]) + u' ' + text(address[3])).trimmed();
    }

    // The percentage of an allowance. Amount and base amount together say it exactly.
    // Otherwise the factor: EN 16931 documents write the percentage there ("10" for
    // 10 %), others the fraction ("0.1"); a factor above 1 is taken as a percentage.
    double discount_percent(const pugi::xml_node (&allowance)[4]) const {
        const double base = number(allowance[2], "BaseAmount");
        if (!text(allowance[3]).trimmed().isEmpty() && !is_zero_float(base))
            return round_amount(number(allowance[3], "Amount") / base * 100);
        const double factor = number(allowance[1], "MultiplierFactorNumeric");
        if (compare_floats(3, factor, 1)) return round_amount(factor);
        return round_amount(factor * 100);
    }

    // The elements of a line, by the binding's lookups.
    void find_line(pugi::xml_node node, const UblScope& parent, LineNodes& n) {
        documents_.clear();
        document_fields_.clear();
        std::vector<pugi::xml_node>* all[9] = {};
        all[L_DOCUMENT] = &documents_;
        const Found<9> l(node, parent, k_line, all, &memo_.line);
        for (std::size_t i = 0; i < 9; ++i) n.line[i] = l[i];

        if (const Found<6> item(l[L_ITEM], l.scope(), k_item, &memo_.item); item) {
            n.has_item = true;
            for (std::size_t i = 0; i < 6; ++i) n.item[i] = item[i];
            n.sellers_id = Found<1>(item[2], item.scope(), k_id, &memo_.sellers)[0];
            n.buyers_id = Found<1>(item[3], item.scope(), k_id, &memo_.buyers)[0];
            n.standard_id = Found<1>(item[4], item.scope(), k_id, &memo_.standard)[0];
            const Found<2> category(item[5], item.scope(), k_category, &memo_.item_category);
            n.item_category[0] = category[0];
            n.item_category[1] = category[1];
        }

        const Found<3> price(l[L_PRICE], l.scope(), k_price, &memo_.price);
        for (std::size_t i = 0; i < 3; ++i) n.price[i] = price[i];

        // The line's own allowance, or else its price's.
        const bool own = bool(l[L_ALLOWANCE]);
        const Found<4> allowance(own ? l[L_ALLOWANCE] : price[2], own ? l.scope() : price.scope(), k_allowance,
                                 &memo_.allowance);
        n.has_allowance = bool(allowance);
        for (std::size_t i = 0; i < 4; ++i) n.allowance[i] = allowance[i];

        if (const Found<2> total(l[L_TAX], l.scope(), k_line_tax, &memo_.tax); total) {
            n.has_tax = true;
            n.tax[0] = total[0];
            n.tax[1] = total[1];
            if (const Found<2> sub(total[1], total.scope(), k_line_subtotal, &memo_.subtotal); sub) {
                n.has_subtotal = true;
                n.subtotal[0] = sub[0];
                n.subtotal[1] = sub[1];
                if (const Found<2> category(sub[1], sub.scope(), k_category, &memo_.subtotal_category); category) {
                    n.has_subtotal_category = true;
                    n.subtotal_category[0] = category[0];
                    n.subtotal_category[1] = category[1];
                }
            }
        }

        for (pugi::xml_node d : documents_) {
            const Found<3> ref(d, l.scope(), k_document, &memo_.document);
            document_fields_.push_back({ref[0], ref[1], ref[2]});
        }
    }

    // The same elements, by the names of a flat document; false when a name there does
    // not answer alone.
    bool find_line_flat(pugi::xml_node node, FlatLineNames& names, LineNodes& n) {
        constexpr std::uint32_t no = FlatLineNames::k_unanswered;
        documents_.clear();
        document_fields_.clear();
        std::vector<pugi::xml_node>* all[9] = {};
        all[L_DOCUMENT] = &documents_;
        const std::uint32_t line = names.find(node, T_LINE, n.line, all);
        if (line == no) return false;
        const auto has = [](std::uint32_t bits, int i) { return (bits >> i) & 1u; };
        if ((n.has_item = has(line, L_ITEM))) {
            const std::uint32_t item = names.find(n.line[L_ITEM], T_ITEM, n.item);
            if (item == no) return false;
            if (has(item, 2) && names.find(n.item[2], T_ID, &n.sellers_id) == no) return false;
            if (has(item, 3) && names.find(n.item[3], T_ID, &n.buyers_id) == no) return false;
            if (has(item, 4) && names.find(n.item[4], T_ID, &n.standard_id) == no) return false;
            if (has(item, 5) && names.find(n.item[5], T_CATEGORY, n.item_category) == no) return false;
        }
        std::uint32_t price = 0;
        if (has(line, L_PRICE) && (price = names.find(n.line[L_PRICE], T_PRICE, n.price)) == no) return false;
        // The line's own allowance, or else its price's.
        const bool own = has(line, L_ALLOWANCE);
        if ((n.has_allowance = own || has(price, 2)) &&
            names.find(own ? n.line[L_ALLOWANCE] : n.price[2], T_ALLOWANCE, n.allowance) == no)
            return false;
        if ((n.has_tax = has(line, L_TAX))) {
            const std::uint32_t tax = names.find(n.line[L_TAX], T_LINE_TAX, n.tax);
            if (tax == no) return false;
            if ((n.has_subtotal = has(tax, 1))) {
                const std::uint32_t sub = names.find(n.tax[1], T_LINE_SUBTOTAL, n.subtotal);
                if (sub == no) return false;
                if ((n.has_subtotal_category = has(sub, 1)) &&
                    names.find(n.subtotal[1], T_CATEGORY, n.subtotal_category) == no)
                    return false;
            }
        }
        for (pugi::xml_node d : documents_) {
            DocumentNodes& ref = document_fields_.emplace_back(no_nodes(std::make_index_sequence<3>()));
            if (names.find(d, T_DOCUMENT, ref.data()) == no) return false;
        }
        return true;
    }

    // Finds the elements of the next line and reads it into a new record.
    void read_line(pugi::xml_node line, const UblScope& root, FlatLineNames* flat) {
        if (lines_.isEmpty()) first_line_at_ = line.name();
        const int index = int(lines_.size());
        if (index == 1) reserve_lines(line);
        read_line(line, root, flat, index, lines_.emplace_back());
    }

    // Finds the elements of the line of that index and reads them into e.
    void read_line(pugi::xml_node line, const UblScope& root, FlatLineNames* flat, int index, TvESPostavka& e) {
        static const LineNodes k_no_line_nodes;
        LineNodes& nodes = line_nodes_;
        bool found = false;
        if (flat && flat->usable()) {
            nodes = k_no_line_nodes;
            found = find_line_flat(line, *flat, nodes);
        }
        if (!found) {
            nodes = k_no_line_nodes;
            find_line(line, root, nodes);
        }
        read_line(nodes, index, e);
    }

    // Room for the lines that the rest of the text holds if they are as long as the
    // first, so that the list need not grow a step at a time; at most as much memory as
    // the text takes, whatever the rest of the text is.
    void reserve_lines(pugi::xml_node second) {
        const char* const first_at = first_line_at_;
        const char* const second_at = second.name();
        if (!text_.holds(first_at, 1) || !text_.holds(second_at, 1) || second_at <= first_at) return;
        const std::size_t rest = text_.size() - std::size_t(second_at - text_.data());
        const std::size_t expected = 2 + rest / std::size_t(second_at - first_at);
        lines_.reserve(qsizetype(std::min(expected, text_.size() / sizeof(TvESPostavka))));
    }

    void read_line(const LineNodes& n, int index, TvESPostavka& e) {
        e.Vrstica = raw_integer(raw(n.line[L_ID])).value_or(index + 1);
        const pugi::xml_node quantity = n.line[credit_note_ ? L_CREDITED : L_INVOICED];
        e.Kolicina = number(quantity, credit_note_ ? "CreditedQuantity" : "InvoicedQuantity");
        const std::string_view unit = quantity.attribute("unitCode").value();
        if (unit != last_unit_) {
            last_unit_.assign(unit.data(), unit.size());
            const QString* known = detail::known_unit_code(unit);
            last_unit_code_ = known ? *known : xml::to_qstring(unit);
            last_unit_name_ = TvESlog::UnitOfMeasureName(last_unit_code_);
        }
        e.OrgEnota = last_unit_code_;
        e.Enota = last_unit_name_;
        e.Vrednost = amount(n.line[L_AMOUNT], "LineExtensionAmount");

        if (n.has_item) {
            e.Artikel.Opis1 = text(n.item[0]);
            e.Artikel.Opis2 = text(n.item[1]);
            if (e.Artikel.Opis1.isEmpty()) e.Artikel.Opis1 = e.Artikel.Opis2;
            e.OpisArtikla =
                list_of_one(TvESOpisArtikla{e.Artikel.Opis1, e.Artikel.Opis2});
            e.Artikel.Sifra = text(n.sellers_id);
            if (e.Artikel.Sifra.isEmpty()) e.Artikel.Sifra = text(n.buyers_id);
            if (QString ean = text(n.standard_id); !ean.isEmpty()) {
                e.EANKoda = list_of_one(std::move(ean));
            }
            e.DDV.Kategorija = line_category_(raw(n.item_category[0]));
            e.DDV.Procent = number(n.item_category[1], "Percent");
        }

        bool price_rounded = false;  // as round_price would leave it
        e.Cena = ctx_->number(raw(n.price[0]), "PriceAmount", 0, price_rounded);
        const double base_quantity = number(n.price[1], "BaseQuantity", 1);
        if (base_quantity != 1 && !is_zero_float(base_quantity) && !same_number(base_quantity, 1)) {
            e.Cena /= base_quantity;
            price_rounded = false;
        }
        if (!price_rounded) e.Cena = round_price(e.Cena);

        if (n.has_allowance) {
            const QString indicator = text(n.allowance[0]).trimmed();
            if (iequal(indicator, "false") || indicator == QLatin1String("0")) e.Rabat = discount_percent(n.allowance);
        }

        double rate = e.DDV.Procent;
        double base = e.Vrednost;
        double tax = round_amount(base * rate / 100);
        if (n.has_tax) {
            if (!raw(n.tax[0]).empty()) tax = amount(n.tax[0], "TaxAmount");
            if (n.has_subtotal) {
                if (!raw(n.subtotal[0]).empty()) base = amount(n.subtotal[0], "TaxableAmount");
                if (n.has_subtotal_category) {
                    if (QString id = text(n.subtotal_category[0]); !id.isEmpty()) e.DDV.Kategorija = std::move(id);
                    if (!raw(n.subtotal_category[1]).empty()) rate = number(n.subtotal_category[1], "Percent");
                }
            }
        }
        e.DDV.Procent = rate;
        e.DDV.Osnova = base;
        e.DDV.Znesek = tax;

        // A reference of type 130 wins, else the first one.
        for (const DocumentNodes& ref : document_fields_) {
            const bool is_130 = iequal(text(ref[0]), "130");
            if (!is_130 && !e.StDobavnice.isEmpty()) continue;
            e.StDobavnice = text(ref[1]);
            e.DatDobavnice = date(ref[2], "IssueDate");
            if (is_130) break;
        }
    }

    TvESGlava& h_;
    QList<TvESPostavka>& lines_;
    const ReadContext* ctx_;  // the header's or the lines'
    const ReadContext& header_ctx_;
    const ReadContext& line_ctx_;
    bool credit_note_;
    const XmlDocument& doc_;
    const InPlaceText text_;
    std::string last_unit_;
    QString last_unit_code_;
    QString last_unit_name_;
    RepeatedText line_category_;
    // The delivery references of the line being read, and their elements.
    std::vector<pugi::xml_node> documents_;
    std::vector<DocumentNodes> document_fields_;
    LineNodes line_nodes_;  // those of the line being read
    const char* first_line_at_ = nullptr;  // the name of the first line in the text
    // One memo for each place where the lines' aggregates are looked into.
    struct {
        UblMemo line, item, sellers, buyers, standard, item_category, price, allowance, tax, subtotal,
            subtotal_category, document;
    } memo_;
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
        QStringList line_warnings;
        const ReadContext line_ctx(line_warnings);
        UblReader(bufHeader, bufPostavka, ctx, line_ctx, credit_note, *in.ubl_document)
            .read(root, in.ubl_document->namespaces_declared_on_root_only);
        warnings_ += line_warnings;
        bufHeader.blnAssigned = true;
    } catch (const XmlError& e) {
        fail(e.message());
    } catch (const std::exception& e) {
        fail(QStringLiteral("Napaka pri branju e-računa: %1").arg(QString::fromUtf8(e.what())));
    }
}

}  // namespace zeter::einvoice
