// Building PartyInfo messages: element names, prefixes, namespaces and order, checked on
// the saved text.

#include "einvoice/binding/party_info_binding.h"

#include "einvoice/xml/strict_null_conversion.h"
#include "einvoice/xml/xml_error.h"
#include "einvoice/xml/xml_names.h"
#include "einvoice/xml/xml_text.h"
#include "einvoice/tests/test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zeter::einvoice {
namespace {

using test::error_of;

// Saves the whole document a view belongs to, whichever element the view stands on. Raw format
// adds no indentation or line breaks, so the expected texts can be compared character by
// character, and the stream gets pugixml's default UTF-8.
std::string saved(const XmlView& v) {
    std::ostringstream out;
    v.document()->dom.save(out, "", pugi::format_raw);
    return out.str();
}

// Left open after the last attribute, so that a test can close it as an empty root, close it
// before children, or put more attributes after it.
const std::string k_root_open = "<party_info:partyInfoMessage xmlns:party_info=\"urn:gs1:ecom:party_info:xsd:3\" "
                                "xmlns:sbdh=\"http://www.unece.org/cefact/namespaces/StandardBusinessDocumentHeader\"";

TEST(PartyInfoBinding, TablesAreComplete) {
    const Schema& schema = party_info_schema();
    EXPECT_TRUE(schema.problems().isEmpty()) << schema.problems().join('\n').toStdString();
    const test::SchemaCounts counts = test::schema_counts(schema);
    // schema_counts puts types without members among the views too, so 43 includes the 11 of the
    // next line and 32 views have members. A type added to or dropped from the tables changes
    // these numbers.
    EXPECT_EQ(counts.views, 43);
    EXPECT_EQ(counts.without_members, 11);
    EXPECT_EQ(counts.collection_types, 3);
    EXPECT_EQ(counts.lists, 12u);  // 11 collections and the list of simple items
    // A derived type offers its base's members first.
    const TypeDef* party = schema.type("TXMLPartyInfoType");
    EXPECT_EQ(party->members.front().name, "creationDateTime");
    EXPECT_EQ(party->members.back().name, "partyInfo");
    EXPECT_EQ(schema.type("TXMLTransactionalPartyType_ecom_common")->members.front().name, "gln");
}

TEST(PartyInfoBinding, NewMessageHoldsOnlyItsRoot) {
    const XmlView root = new_party_info_message();
    EXPECT_EQ(saved(root), "<?xml version=\"1.0\"?>" + k_root_open + "/>");
}

TEST(PartyInfoBinding, HeaderAndPartiesTakeTheirPrefixes) {
    const XmlView root = new_party_info_message();
    // child() adds the element when it is not there yet, so even asking for a view changes the
    // document; list() alone adds nothing until add() or insert().
    const XmlView header = root.child("StandardBusinessDocumentHeader");
    EXPECT_EQ(std::string(header.node().name()), "sbdh:StandardBusinessDocumentHeader");
    EXPECT_EQ(root.child("StandardBusinessDocumentHeader").node(), header.node());  // found again, not added
    EXPECT_EQ(std::string(xml::namespace_uri(header.node())), k_sbdh_namespace);
    header.set_text("HeaderVersion", "1.0");
    const XmlView sender = header.list("Sender").add();
    sender.child("Identifier").set_attribute("Authority", "GS1");
    // add() makes a new element at each call, unlike child(): the two calls here give two parties,
    // and the first, which is never filled, is saved as an empty element.
    root.list("party").add();
    root.list("party").add().set_text("creationDateTime", "2024-03-01T10:00:00");
    EXPECT_EQ(root.list("party").count(), 2);
    EXPECT_EQ(root.list("party").item(1).text("creationDateTime"), "2024-03-01T10:00:00");
    EXPECT_EQ(saved(root), "<?xml version=\"1.0\"?>" + k_root_open +
                               "><sbdh:StandardBusinessDocumentHeader><sbdh:HeaderVersion>1.0</sbdh:HeaderVersion>"
                               "<sbdh:Sender><sbdh:Identifier Authority=\"GS1\"/></sbdh:Sender>"
                               "</sbdh:StandardBusinessDocumentHeader><party/><party>"
                               "<creationDateTime>2024-03-01T10:00:00</creationDateTime></party>"
                               "</party_info:partyInfoMessage>");
}

// The call sequence of the partner synchronisation, saved and parsed back.
TEST(PartyInfoBinding, TheWritersCallSequence) {
    const XmlView root = new_party_info_message();
    // The first child of the document is the XML declaration. The attribute is only written into
    // it: saved() gives UTF-8 whatever it says.
    root.document()->dom.first_child().append_attribute("encoding").set_value("UTF-8");
    root.node().append_attribute("xmlns:xsi").set_value("http://www.w3.org/2001/XMLSchema-instance");
    root.node().append_attribute("xsi:schemaLocation").set_value("urn:gs1:ecom:party_info:xsd:3 PartyInfo.xsd");

    const XmlView header = root.child("StandardBusinessDocumentHeader");
    header.set_text("HeaderVersion", "1.0");
    const XmlView sender = header.list("Sender").add();
    sender.child("Identifier").set_attribute("Authority", "GS1");
    // Identifier carries both an attribute and a text of its own. The second child() call finds
    // the element the first one made, so both end up on it; the Receiver's Identifier below gets
    // the attribute alone and is saved without text.
    xml::set_element_text(sender.child("Identifier").node(), "3830000000001");
    const XmlView contact = sender.list("ContactInformation").add();
    contact.set_text("Contact", "Ana Novak");
    contact.set_text("EmailAddress", "ana@primer.si");
    contact.set_text("TelephoneNumber", "+386 1 000 00 00");
    const XmlView receiver = header.list("Receiver").add();
    receiver.child("Identifier").set_attribute("Authority", "GS1");
    receiver.list("ContactInformation").add().set_text("Contact", "Prejemnik");
    const XmlView id = header.child("DocumentIdentification");
    // Elements stand in the order they are first asked for, and the binding does not rearrange
    // them: here Standard comes before Type, while TypedMembersAndTheirTexts sets Type first and
    // finds it saved first. A writer must therefore make its calls in the order the format wants.
    id.set_text("Standard", "GS1");
    id.set_text("TypeVersion", "3.3");
    id.set_text("InstanceIdentifier", "42");
    id.set_text("Type", "PartyInfo");
    id.set_text("CreationDateAndTime", "2024-03-01T10:00:00");

    const XmlView party = root.list("party").add();
    party.set_text("creationDateTime", "2024-03-01T10:00:00");
    party.set_text("documentStatusCode", "ORIGINAL");
    party.set_text("documentActionCode", "ADD");
    const XmlView ident = party.child("partyInfoIdentification");
    ident.set_text("entityIdentification", "P-7");
    ident.child("contentOwner").set_text("gln", "3830000000002");
    const XmlView info = party.child("partyInfo");
    info.list("contact").add().set_text("personName", "Janez Kranjc");
    const XmlView org = info.child("organisationDetails");
    org.set_text("organisationName", "Podjetje d.o.o.");
    const XmlView address = org.child("officialAddress");
    address.set_text("city", "Ljubljana");
    // countryCode is reached with child() and its text is set on the node, unlike the plain text
    // members around it. The element is added at this point, so it falls between city and
    // postalCode.
    xml::set_element_text(address.child("countryCode").node(), "SI");
    address.set_text("postalCode", "1000");
    address.set_text("streetAddressOne", "Glavna cesta 1");
    const XmlView geo = address.child("geographicalCoordinates");
    geo.set_text("latitude", "46.05");
    geo.set_text("longitude", "14.51");
    const XmlView legal = org.list("legalRegistration").add();
    legal.set_text("legalRegistrationNumber", "1234567000");
    xml::set_element_text(legal.child("legalRegistrationType").node(), "MATICNA");
    legal.set_text("legalRegistrationAdditionalInformation", "Okrožno sodišče");

    const std::string text = saved(root);
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + k_root_open +
        " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"urn:gs1:ecom:party_info:xsd:3 PartyInfo.xsd\">"
        "<sbdh:StandardBusinessDocumentHeader><sbdh:HeaderVersion>1.0</sbdh:HeaderVersion>"
        "<sbdh:Sender><sbdh:Identifier Authority=\"GS1\">3830000000001</sbdh:Identifier>"
        "<sbdh:ContactInformation><sbdh:Contact>Ana Novak</sbdh:Contact>"
        "<sbdh:EmailAddress>ana@primer.si</sbdh:EmailAddress>"
        "<sbdh:TelephoneNumber>+386 1 000 00 00</sbdh:TelephoneNumber></sbdh:ContactInformation></sbdh:Sender>"
        "<sbdh:Receiver><sbdh:Identifier Authority=\"GS1\"/><sbdh:ContactInformation>"
        "<sbdh:Contact>Prejemnik</sbdh:Contact></sbdh:ContactInformation></sbdh:Receiver>"
        "<sbdh:DocumentIdentification><sbdh:Standard>GS1</sbdh:Standard><sbdh:TypeVersion>3.3</sbdh:TypeVersion>"
        "<sbdh:InstanceIdentifier>42</sbdh:InstanceIdentifier><sbdh:Type>PartyInfo</sbdh:Type>"
        "<sbdh:CreationDateAndTime>2024-03-01T10:00:00</sbdh:CreationDateAndTime></sbdh:DocumentIdentification>"
        "</sbdh:StandardBusinessDocumentHeader>"
        "<party><creationDateTime>2024-03-01T10:00:00</creationDateTime>"
        "<documentStatusCode>ORIGINAL</documentStatusCode><documentActionCode>ADD</documentActionCode>"
        "<partyInfoIdentification><entityIdentification>P-7</entityIdentification>"
        "<contentOwner><gln>3830000000002</gln></contentOwner></partyInfoIdentification>"
        "<partyInfo><contact><personName>Janez Kranjc</personName></contact>"
        "<organisationDetails><organisationName>Podjetje d.o.o.</organisationName>"
        "<officialAddress><city>Ljubljana</city><countryCode>SI</countryCode><postalCode>1000</postalCode>"
        "<streetAddressOne>Glavna cesta 1</streetAddressOne><geographicalCoordinates><latitude>46.05</latitude>"
        "<longitude>14.51</longitude></geographicalCoordinates></officialAddress>"
        "<legalRegistration><legalRegistrationNumber>1234567000</legalRegistrationNumber>"
        "<legalRegistrationType>MATICNA</legalRegistrationType>"
        "<legalRegistrationAdditionalInformation>Okrožno sodišče</legalRegistrationAdditionalInformation>"
        "</legalRegistration></organisationDetails></partyInfo></party></party_info:partyInfoMessage>";
    EXPECT_EQ(text, expected);

    // Parsed back by another reader of XML, the namespaces are those of the format.
    pugi::xml_document back;
    ASSERT_TRUE(back.load_string(text.c_str()));
    const pugi::xml_node r = back.document_element();
    EXPECT_EQ(std::string(xml::namespace_uri(r)), k_party_info_namespace);
    const pugi::xml_node h = r.first_child();
    EXPECT_EQ(std::string(xml::namespace_uri(h)), k_sbdh_namespace);
    EXPECT_EQ(std::string(xml::namespace_uri(h.child("sbdh:Sender").child("sbdh:Identifier"))), k_sbdh_namespace);
    // The root declares namespaces only with prefixes and no default one, so unprefixed elements
    // such as party and partyInfo are in no namespace, though the root above them is in the
    // party_info one.
    EXPECT_EQ(std::string(xml::namespace_uri(r.child("party").child("partyInfo"))), "");
}

TEST(PartyInfoBinding, TypedMembersAndTheirTexts) {
    const XmlView root = new_party_info_message();
    const XmlView header = root.child("StandardBusinessDocumentHeader");
    const XmlView id = header.child("DocumentIdentification");
    id.set_text("Type", "PartyInfo");
    id.set_text("Standard", "GS1");
    id.set_boolean("MultipleType", true);
    EXPECT_TRUE(id.boolean("MultipleType"));
    // Setting a member again replaces its text: the saved text below has one MultipleType, with
    // false.
    id.set_boolean("MultipleType", false);
    EXPECT_FALSE(id.boolean("MultipleType"));
    const XmlView manifest = header.child("Manifest");
    manifest.set_integer("NumberOfItems", 3);
    const XmlView party = root.list("party").add();
    // Above the largest signed 32-bit value, 2147483647, so a detour through a signed integer
    // would show here.
    party.set_unsigned("revisionNumber", 4000000000u);
    EXPECT_EQ(party.unsigned_integer("revisionNumber"), 4000000000u);
    const std::string text = saved(root);
    EXPECT_NE(text.find("<sbdh:Type>PartyInfo</sbdh:Type><sbdh:Standard>GS1</sbdh:Standard>"
                        "<sbdh:MultipleType>false</sbdh:MultipleType>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<sbdh:NumberOfItems>3</sbdh:NumberOfItems>"), std::string::npos);
    EXPECT_NE(text.find("<revisionNumber>4000000000</revisionNumber>"), std::string::npos);

    // Values that are not of the member's kind, and null under the strict switch.
    for (const char* bad : {"yes", "TRUE", "2"}) {
        // The bad text goes straight into the element, past set_boolean, much as it would arrive
        // in a parsed document; the getter is what refuses it. Upper case TRUE is no boolean
        // either.
        xml::set_element_text(find_member_element(id.node(), "MultipleType"), QString::fromLatin1(bad));
        EXPECT_EQ(error_of([&] { id.boolean("MultipleType"); }), XmlErrorKind::Conversion) << bad;
    }
    // One below the range, one above it (4294967296 is 2 to the 32nd, the largest value being
    // 4294967295), a whole number written as a decimal, and no number at all.
    for (const char* bad : {"-1", "4294967296", "1.0", "x"}) {
        xml::set_element_text(find_member_element(party.node(), "revisionNumber"), QString::fromLatin1(bad));
        EXPECT_EQ(error_of([&] { party.unsigned_integer("revisionNumber"); }), XmlErrorKind::Conversion) << bad;
    }
    set_strict_null_conversion(true);
    const XmlView other = root.list("party").add();
    // The new party has no revisionNumber element. With the strict switch on, reading it is an
    // error of its own kind, apart from the Conversion error of a wrong text.
    EXPECT_EQ(error_of([&] { other.unsigned_integer("revisionNumber"); }), XmlErrorKind::NullConversion);
    // BusinessScope is itself a collection, so its entries come from items(); ScopeInformation is
    // a list of plain strings inside one entry, filled and read with add_string and string_item
    // instead of views.
    const XmlList scope_info = header.child("BusinessScope").items().add().list("ScopeInformation");
    scope_info.add_string("");
    EXPECT_EQ(error_of([&] { scope_info.string_item(0); }), XmlErrorKind::NullConversion);
}

TEST(PartyInfoBinding, CollectionsAreSeparateAndTextIntoChildrenIsRefused) {
    const XmlView root = new_party_info_message();
    const XmlView contact = root.list("party").add().child("partyInfo").list("contact").add();
    contact.list("communicationChannel").add().set_text("communicationValue", "01 000 00 00");
    EXPECT_EQ(contact.list("communicationChannel").count(), 1);
    // Both lists lie directly under contact and are told apart by element name, so an item added
    // to one must not count in the other.
    EXPECT_EQ(contact.list("afterHoursCommunicationChannel").count(), 0);
    // This list has no item yet, and its place 0 is the front of the parent: the new element goes
    // before the communicationChannel added earlier, not after it.
    contact.list("afterHoursCommunicationChannel").insert(0).set_text("communicationValue", "041 000 000");
    EXPECT_EQ(std::string(contact.node().first_child().name()), "afterHoursCommunicationChannel");

    // The header has children now: it holds no text of its own.
    const XmlView header = root.child("StandardBusinessDocumentHeader");
    header.set_text("HeaderVersion", "1.0");
    EXPECT_EQ(error_of([&] { xml::set_element_text(header.node(), "x"); }), XmlErrorKind::TextNode);
    // child() finds the partyInfo made at the top of the test and adds an address to it;
    // geographicalCoordinates then makes that address an element with children, refused like the
    // header.
    const XmlView address = root.list("party").item(0).child("partyInfo").child("address");
    address.child("geographicalCoordinates").set_text("latitude", "1");
    EXPECT_EQ(error_of([&] { xml::set_element_text(address.node(), "x"); }), XmlErrorKind::TextNode);
    // There is one party, so index 5 is past the end; it throws instead of adding an item or
    // giving an empty view.
    EXPECT_EQ(error_of([&] { root.list("party").item(5); }), XmlErrorKind::ListIndex);
}

}  // namespace
}  // namespace zeter::einvoice
