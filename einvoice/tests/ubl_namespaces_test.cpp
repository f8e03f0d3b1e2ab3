// The UBL schema namespaces recognised by their shape, the real ones of the project's
// documents and of the public examples included, and the namespaces of added elements made in a document's family.

#include "einvoice/binding/ubl_namespaces.h"
#include "einvoice/tests/test_support.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>

namespace zeter::einvoice {
namespace {

// Exactly one segment, whatever its text, may stand between "urn:oasis:names:" and
// ":ubl:schema:xsd:", and the ending has to be a complete known name with its version. "x"
// therefore passes in place of "tc", while "Invoice-3" and "Invoice-2x" give None.
TEST(UblNamespaces, AreRecognisedByTheirShape) {
    struct Case {
        const char* uri;
        // The rows with a broken shape set this, so that their None comes from the shape and not
        // from the case of a letter.
        bool ignore_case;
        UblSchema schema;
    };
    const Case cases[] = {
        {TEST_UBL_URN "Invoice-2", false, UblSchema::Invoice},
        {TEST_UBL_URN "CreditNote-2", false, UblSchema::CreditNote},
        {TEST_UBL_URN "CommonBasicComponents-2", false, UblSchema::Basic},
        {TEST_UBL_URN "CommonAggregateComponents-2", false, UblSchema::Aggregate},
        {"urn:oasis:names:x:ubl:schema:xsd:Invoice-2", false, UblSchema::Invoice},
        {"URN:OASIS:NAMES:TC:UBL:SCHEMA:XSD:INVOICE-2", true, UblSchema::Invoice},
        {"URN:OASIS:NAMES:TC:UBL:SCHEMA:XSD:INVOICE-2", false, UblSchema::None},
        {"urn:oasis:names:tc:ubl:schema:xsd:invoice-2", false, UblSchema::None},
        {"urn:oasis:names::ubl:schema:xsd:Invoice-2", true, UblSchema::None},       // no family
        {"urn:oasis:names:a:b:ubl:schema:xsd:Invoice-2", true, UblSchema::None},    // two segments
        {"urn:oasis:names:tc:ubl:schema:xsd:Invoice-3", true, UblSchema::None},
        {"urn:oasis:names:tc:ubl:schema:xsd:Invoice-2x", true, UblSchema::None},
        {"urn:oasis:names:tc:ubl:schema:xsd:", true, UblSchema::None},
        {"urn:oasis:names:tc:ubl:schema:Invoice-2", true, UblSchema::None},
        {"", true, UblSchema::None},
        {"urn:oasis:names:tc", true, UblSchema::None},
    };
    // The address is added to the message because a failed comparison of two schemas would not
    // tell which row it came from.
    for (const Case& c : cases) EXPECT_EQ(ubl_schema_of(c.uri, c.ignore_case), c.schema) << c.uri;
}

struct Sample {
    const char* file;
    // Used twice: as the expected schema of the root's namespace and as the one searched for in
    // the raw text.
    UblSchema root;
};

// The root's namespace is recognised, found in the text, and the components' namespaces
// the document declares on its root are the ones made from it.
void expect_namespaces_of(const QByteArray& bytes, const Sample& s) {
    // A failed ASSERT below leaves only this function, so the caller's loop goes on to the next
    // document; the trace tells which file a failure belongs to.
    SCOPED_TRACE(s.file);
    ASSERT_FALSE(bytes.isEmpty());
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(bytes.constData(), std::size_t(bytes.size())));
    const pugi::xml_node root = doc.document_element();
    const std::string name = root.name();
    // "ubl:Invoice" gives the prefix "ubl" and so the attribute "xmlns:ubl"; a plain "Invoice"
    // gives an empty prefix and the attribute "xmlns".
    const std::string prefix = name.find(':') == std::string::npos ? "" : name.substr(0, name.find(':'));
    // Only the root's own attributes are looked at. A missing declaration gives an empty string,
    // which is no UBL namespace, so the next expectation fails rather than the test crashing.
    const std::string ns = root.attribute((prefix.empty() ? "xmlns" : "xmlns:" + prefix).c_str()).value();
    EXPECT_EQ(ubl_schema_of(ns, false), s.root);
    EXPECT_TRUE(contains_ubl_namespace(bytes, s.root));
    // Values are compared and prefixes ignored, so a document may call its components what it
    // likes. The expected value is made from the root's own namespace, hence a component namespace
    // with another family segment does not count.
    const auto declared = [&](UblSchema component) {
        for (const pugi::xml_attribute& a : root.attributes())
            if (std::string(a.value()) == ubl_namespace_like(ns, component)) return true;
        return false;
    };
    EXPECT_TRUE(declared(UblSchema::Basic));
    EXPECT_TRUE(declared(UblSchema::Aggregate));
}

TEST(UblNamespaces, OfTheProjectsDocumentsAreRecognisedAndKeepTheirFamily) {
    const Sample documents[] = {
        {"racun_stopnje.xml", UblSchema::Invoice},
        {"dobropis.xml", UblSchema::CreditNote},
        {"racun_predpone.xml", UblSchema::Invoice},
    };
    for (const Sample& s : documents) expect_namespaces_of(test::document(s.file), s);
}

TEST(UblPublicExamples, NamespacesAreRecognisedAndKeepTheirFamily) {
    // This has to stay ahead of the first call of ubl_sample, which needs the sample files.
    SKIP_WITHOUT_UBL_SAMPLES();
    const Sample samples[] = {
        {"ubl-tc434-example1.xml", UblSchema::Invoice},   {"ubl-tc434-example2.xml", UblSchema::Invoice},
        {"ubl-tc434-example3.xml", UblSchema::Invoice},   {"ubl-tc434-example4.xml", UblSchema::Invoice},
        {"ubl-tc434-creditnote1.xml", UblSchema::CreditNote}, {"guide-example1.xml", UblSchema::Invoice},
    };
    for (const Sample& s : samples) expect_namespaces_of(test::ubl_sample(s.file), s);
}

// The search works on plain text, without parsing XML: the bare address is found with no element
// or quotes around it. An address cut off at its start, such as
// "names:tc:ubl:schema:xsd:Invoice-2", is not found although its ending is right.
TEST(UblNamespaces, AreFoundInTextOnlyWhole) {
    struct Case {
        const char* text;
        UblSchema schema;
        bool found;
    };
    const Case cases[] = {
        {"<Invoice xmlns=\"" TEST_UBL_URN "Invoice-2\">", UblSchema::Invoice, true},
        {"<Invoice xmlns='" TEST_UBL_URN "Invoice-2'>", UblSchema::Invoice, true},
        {"<Invoice xmlns=\"" TEST_UBL_URN "Invoice-2\">", UblSchema::CreditNote, false},
        {"<Invoice xmlns=\"urn:oasis:names::ubl:schema:xsd:Invoice-2\">", UblSchema::Invoice, false},
        {"<Invoice xmlns=\"names:tc:ubl:schema:xsd:Invoice-2\">", UblSchema::Invoice, false},
        {":ubl:schema:xsd:Invoice-2", UblSchema::Invoice, false},
        {"urn:oasis:names:tc:ubl:schema:xsd:Invoice-2", UblSchema::Invoice, true},
        // A near miss first, the real one after it.
        {"x:ubl:schema:xsd:Invoice-2 " TEST_UBL_URN "Invoice-2", UblSchema::Invoice, true},
    };
    for (const Case& c : cases) EXPECT_EQ(contains_ubl_namespace(QByteArrayView(c.text), c.schema), c.found) << c.text;
    // An address that is not of the UBL shape has no family to pass on, so the result is empty
    // instead of a namespace made up from nothing.
    EXPECT_EQ(ubl_namespace_like("http://example.com/Invoice-2", UblSchema::Basic), "");
}

}  // namespace
}  // namespace zeter::einvoice
