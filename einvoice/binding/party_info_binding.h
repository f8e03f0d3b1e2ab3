#pragma once
// The GS1 PartyInfo 3.3 message binding, for building new messages only: the root
// party_info:partyInfoMessage with its Standard Business Document Header (prefix "sbdh")
// and the party elements, which stand in no namespace. A writer fills a message by
// reading members (which makes their elements) and writing their texts; elements come
// out in the order of its calls. The types are data, in party_info_types.cpp.

#include "einvoice/binding/xml_view.h"

namespace zeter::einvoice {

inline constexpr std::string_view k_party_info_namespace = "urn:gs1:ecom:party_info:xsd:3";
inline constexpr std::string_view k_sbdh_namespace =
    "http://www.unece.org/cefact/namespaces/StandardBusinessDocumentHeader";

const Schema& party_info_schema();

// A new document holding only its root (TXMLPartyInfoMessageType), which declares the
// prefixes "party_info" and "sbdh". The document lives as long as a view of it.
XmlView new_party_info_message();

}  // namespace zeter::einvoice
