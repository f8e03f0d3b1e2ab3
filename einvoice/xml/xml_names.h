#pragma once
// Names and namespaces of elements in a pugixml tree. pugixml keeps qualified names
// only; these helpers resolve prefixes against the xmlns declarations in scope, so that
// the bindings can match elements by namespace URI whatever prefix a document uses.

#include <QString>

#include <pugixml.hpp>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace zeter::einvoice::xml {

std::string_view qualified_name(pugi::xml_node node);
inline std::string_view local_name(std::string_view qualified) {
    for (std::size_t i = 0; i < qualified.size(); ++i)
        if (qualified[i] == ':') return qualified.substr(i + 1);
    return qualified;
}
std::string_view prefix_of(std::string_view qualified);
inline std::string_view local_name(pugi::xml_node node) { return local_name(qualified_name(node)); }

// The URI bound to the prefix (empty: the default namespace) at the element, or empty.
std::string_view resolve_prefix(pugi::xml_node element, std::string_view prefix);
// The element's own namespace URI: the one its prefix, or the default, is bound to.
std::string_view namespace_uri(pugi::xml_node element);
// The own namespace, or where that is empty, that of the nearest ancestor that has one.
std::string_view effective_namespace(pugi::xml_node element);

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Equal bytes, for names of a few dozen characters: a word at a time, the last word
// overlapping the one before it, with no library call. Both hold at least n bytes.
[[gnu::always_inline]] inline bool same_bytes(const char* a, const char* b, std::size_t n) {
    if (n >= 8) {
        std::uint64_t x, y;
        for (std::size_t i = 0; i + 8 < n; i += 8) {
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) return false;
        }
        std::memcpy(&x, a + n - 8, 8);
        std::memcpy(&y, b + n - 8, 8);
        return x == y;
    }
    if (n >= 4) {
        std::uint32_t x, y, u, v;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        std::memcpy(&u, a + n - 4, 4);
        std::memcpy(&v, b + n - 4, 4);
        return x == y && u == v;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// True when the element's qualified or local name equals the name.
bool name_matches(pugi::xml_node element, std::string_view name, bool ignore_case = false);

// The element's attribute of that name, appended empty when it has none.
pugi::xml_attribute attribute_or_added(pugi::xml_node element, std::string_view name);

// UTF-8 to a QString, exactly as QString::fromUtf8 converts it; the one- to three-byte
// forms are decoded here straight into a string of their size, anything else by Qt.
QString to_qstring(std::string_view text);
// The same decoding into out, which has room for text.size() characters: the number of
// characters written, or -1 for text that has other forms (left to Qt).
qsizetype decode_utf8_bmp(std::string_view text, char16_t* out);

}  // namespace zeter::einvoice::xml
