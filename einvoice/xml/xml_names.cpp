#include "einvoice/xml/xml_names.h"

#include <string>

namespace zeter::einvoice::xml {

namespace {
constexpr std::string_view k_xml_namespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view k_xmlns = "xmlns";

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
}  // namespace

std::string_view qualified_name(pugi::xml_node node) { return node.name(); }

std::string_view prefix_of(std::string_view qualified) {
    const auto colon = qualified.find(':');
    return colon == std::string_view::npos ? std::string_view{} : qualified.substr(0, colon);
}

std::string_view resolve_prefix(pugi::xml_node element, std::string_view prefix) {
    if (prefix == "xml") return k_xml_namespace;
    for (pugi::xml_node n = element; n && n.type() == pugi::node_element; n = n.parent()) {
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view name = a.name();
            if (name.size() < k_xmlns.size() || name.substr(0, k_xmlns.size()) != k_xmlns) continue;
            if (prefix.empty() ? name.size() == k_xmlns.size()
                               : name.size() == k_xmlns.size() + 1 + prefix.size() &&
                                     name[k_xmlns.size()] == ':' &&
                                     name.substr(k_xmlns.size() + 1) == prefix)
                return a.value();
        }
    }
    return {};
}

std::string_view namespace_uri(pugi::xml_node element) {
    return resolve_prefix(element, prefix_of(qualified_name(element)));
}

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

bool name_matches(pugi::xml_node element, std::string_view name, bool ignore_case) {
    const std::string_view qualified = qualified_name(element);
    const std::string_view local = local_name(qualified);
    if (ignore_case)
        return equals_ignoring_ascii_case(local, name) || equals_ignoring_ascii_case(qualified, name);
    return local == name || qualified == name;
}

pugi::xml_attribute attribute_or_added(pugi::xml_node element, std::string_view name) {
    const std::string key(name);
    pugi::xml_attribute a = element.attribute(key.c_str());
    if (!a) a = element.append_attribute(key.c_str());
    return a;
}

}  // namespace zeter::einvoice::xml
