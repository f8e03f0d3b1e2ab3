/*
 * Converts UTF-8 names and values to QString and answers questions about element names and their
 * namespaces. Conversion first tries a fast decoder for characters of up to three bytes and leaves
 * the rest to Qt. Namespaces are looked up afresh on each call by walking from the element towards
 * the root. The string views returned for names and URIs point into the document's memory or to a
 * constant, so they must not outlive the document or a change to it.
 */
#include "einvoice/xml/xml_names.h"

#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zeter::einvoice::xml {

namespace {
// The prefix "xml" is bound to this URI by the XML namespaces standard and needs no declaration.
constexpr std::string_view k_xml_namespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view k_xmlns = "xmlns";

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
}  // namespace

std::string_view qualified_name(pugi::xml_node node) { return node.name(); }

// Needs room for one character per input byte in out and writes no closing null. Returns the
// number of characters, or -1 for a four-byte form or malformed input, when out may already be
// partly filled and has to be discarded.
qsizetype decode_utf8_bmp(std::string_view text, char16_t* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    char16_t* const begin = out;
    while (p < end) {
#if defined(__SSE2__)
        // ASCII sixteen bytes at a time: widened whole, kept up to the first other byte.
        // The output never runs ahead of the input, so as many characters as bytes are
        // left fit.
        while (end - p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
            // Each set bit marks a byte of 0x80 or more, so the lowest one gives the length of the
            // ASCII run. If the first such byte is at 5, five characters are kept, and the wrongly
            // widened ones after them are overwritten later.
            const unsigned high = unsigned(_mm_movemask_epi8(bytes));
            const unsigned ascii = high ? unsigned(__builtin_ctz(high)) : 16u;
            p += ascii;
            out += ascii;
            if (high) break;
        }
        // Then eight, for the short texts that most are.
        if (end - p >= 8) {
            // Eight characters are stored even if fewer are kept; they fit because at least eight
            // input bytes are left.
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
            const unsigned high = unsigned(_mm_movemask_epi8(bytes)) & 0xFFu;
            const unsigned ascii = high ? unsigned(__builtin_ctz(high)) : 8u;
            p += ascii;
            out += ascii;
        }
        // Fewer than eight bytes left: their ASCII one by one, without the tests above.
        if (end - p < 8)
            while (p != end && *p < 0x80) *out++ = char16_t(*p++);
        if (p == end) break;
#endif
        // Decodes one character, then returns to the fast paths. C5 BE gives (0x05 << 6) | 0x3E =
        // 0x17E. Lead bytes C0 and C1 are left out because they could only start overlong forms.
        const unsigned c = *p;
        if (c < 0x80) {
            *out++ = char16_t(c);
            ++p;
        } else if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            *out++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 &&
                   (c != 0xE0 || p[1] >= 0xA0) && (c != 0xED || p[1] < 0xA0)) {
            *out++ = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            // The condition above also turns away overlong forms after E0 and surrogates after ED.
            // E2 82 AC passes and gives 0x20AC.
            p += 3;
        } else {
            return -1;
        }
    }
    return out - begin;
}

QString to_qstring(std::string_view text) {
    const auto n = static_cast<qsizetype>(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // Empty (null or not) and a byte-order mark at the start are Qt's to handle.
    if (n == 0 || (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)) return QString::fromUtf8(text.data(), n);
    // One character per byte is the most that can be needed; "č" takes two bytes, so the string is
    // shortened by one afterwards.
    QString s(n, Qt::Uninitialized);
    const qsizetype size = decode_utf8_bmp(text, reinterpret_cast<char16_t*>(s.data()));
    // Four-byte forms and malformed input: Qt's replacement rules.
    if (size < 0) return QString::fromUtf8(text.data(), n);
    // Most texts are ASCII, one character a byte: then the string has its size already.
    if (size != n) s.truncate(size);
    return s;
}

// "cbc:ID" gives "cbc"; a name without a colon gives an empty prefix, which resolve_prefix takes
// as the default namespace.
std::string_view prefix_of(std::string_view qualified) {
    const auto colon = qualified.find(':');
    return colon == std::string_view::npos ? std::string_view{} : qualified.substr(0, colon);
}

std::string_view resolve_prefix(pugi::xml_node element, std::string_view prefix) {
    if (prefix == "xml") return k_xml_namespace;
    // Goes from the element outwards, so the nearest declaration wins over one further up.
    for (pugi::xml_node n = element; n && n.type() == pugi::node_element; n = n.parent()) {
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view name = a.name();
            if (name.size() < k_xmlns.size() || name.substr(0, k_xmlns.size()) != k_xmlns) continue;
            // An empty prefix matches only the bare "xmlns". For "cbc" the name must have 5 + 1 +
            // 3 = 9 characters, with the colon at index 5.
            if (prefix.empty() ? name.size() == k_xmlns.size()
                               : name.size() == k_xmlns.size() + 1 + prefix.size() &&
                                     name[k_xmlns.size()] == ':' &&
                                     name.substr(k_xmlns.size() + 1) == prefix)
                return a.value();
        }
    }
    // Looks the same to callers as a declaration with an empty value, since both give an empty
    // view.
    return {};
}

std::string_view namespace_uri(pugi::xml_node element) {
    return resolve_prefix(element, prefix_of(qualified_name(element)));
}

// An element without a namespace of its own takes that of its nearest ancestor that has one: in
// <p:a xmlns:p="u"><b/></p:a> the result for b is "u", where namespace_uri gives nothing.
std::string_view effective_namespace(pugi::xml_node element) {
    for (pugi::xml_node n = element; n && n.type() == pugi::node_element; n = n.parent()) {
        const std::string_view uri = namespace_uri(n);
        if (!uri.empty()) return uri;
    }
    return {};
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// The name may be given with or without its prefix. Given without one, it matches the element
// whatever prefix the document uses, and the namespace is not compared.
bool name_matches(pugi::xml_node element, std::string_view name, bool ignore_case) {
    const std::string_view qualified = qualified_name(element);
    const std::string_view local = local_name(qualified);
    if (ignore_case)
        return equals_ignoring_ascii_case(local, name) || equals_ignoring_ascii_case(qualified, name);
    return local == name || qualified == name;
}

pugi::xml_attribute attribute_or_added(pugi::xml_node element, std::string_view name) {
    // pugixml needs a null-terminated name, which a string view does not promise.
    const std::string key(name);
    pugi::xml_attribute a = element.attribute(key.c_str());
    // A newly added attribute has an empty value until the caller sets one.
    if (!a) a = element.append_attribute(key.c_str());
    return a;
}

}  // namespace zeter::einvoice::xml
