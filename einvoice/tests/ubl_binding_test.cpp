// The UBL binding: roots, lookups by namespace and name, counting, and the changes that
// its write operations make.

#include "einvoice/binding/ubl_binding.h"
#include "einvoice/xml/strict_null_conversion.h"
#include "einvoice/xml/xml_error.h"
#include "einvoice/xml/xml_names.h"
#include "einvoice/tests/test_support.h"

#include <QBuffer>

#include <gtest/gtest.h>


namespace zeter::einvoice {
namespace {

using test::error_of;

// The default declaration has to stay first, because MemoAnswersAsMatchingAnew cuts this text from
// xmlns:cac onwards to get a root without one. With all three in place an unprefixed child of the
// root is in the Invoice-2 namespace, so it counts neither as a basic value nor as an aggregate.
const QByteArray k_ns_decls =
    "xmlns=\"" TEST_UBL_URN "Invoice-2\" "
    "xmlns:cac=\"" TEST_UBL_URN "CommonAggregateComponents-2\" "
    "xmlns:cbc=\"" TEST_UBL_URN "CommonBasicComponents-2\"";

// A namespace written in capitals, which the lookups by name take but the counts do not.
QByteArray upper_case(std::string_view ns) { return QByteArray(ns.data(), qsizetype(ns.size())).toUpper(); }

XmlDocumentPtr doc(const QByteArray& xml) { return parse_xml_bytes(xml); }

// The document is passed on as a temporary and the tests go on using the tree through the returned
// root, so they need that root to keep the document alive. The body is put in unescaped and must
// itself be well-formed XML.
TXMLUBLInvoice ubl_invoice(const QByteArray& body) { return get_ubl_invoice(doc("<Invoice " + k_ns_decls + ">" + body + "</Invoice>")); }

TEST(UblBinding, RootsBindByNamespaceWhateverThePrefix) {
    // Four spellings of one root: with a prefix, in the default namespace, with the namespace in
    // capitals, and with the local name in small letters. Binding has to ignore letter case in
    // both parts.
    const QByteArray bound[] = {
        "<u:Invoice xmlns:u=\"" TEST_UBL_URN "Invoice-2\"/>",
        "<Invoice xmlns=\"" TEST_UBL_URN "Invoice-2\"/>",
        "<Invoice xmlns=\"" + upper_case(TEST_UBL_URN "Invoice-2") + "\"/>",
        "<invoice xmlns=\"" TEST_UBL_URN "Invoice-2\"/>",
    };
    for (const QByteArray& xml : bound) {
        SCOPED_TRACE(xml.constData());
        EXPECT_TRUE(get_ubl_invoice(doc(xml)));
    }
    // Namespace and name must both fit: the right name in no namespace or in a foreign one fails,
    // and so does a UBL root of the other kind.
    const char* refused[] = {
        "<Invoice/>",
        "<Invoice xmlns=\"urn:other\"/>",
        "<CreditNote xmlns=\"" TEST_UBL_URN "CreditNote-2\"/>",
        "<IzdaniRacunEnostavni/>",
    };
    for (const char* xml : refused) {
        SCOPED_TRACE(xml);
        EXPECT_EQ(error_of([&] { get_ubl_invoice(doc(xml)); }), XmlErrorKind::InterfaceCast);
    }
    EXPECT_EQ(error_of([] { get_ubl_credit_note(doc("<IzdaniRacunEnostavni/>")); }), XmlErrorKind::InterfaceCast);
    EXPECT_TRUE(get_ubl_credit_note(doc("<CreditNote xmlns=\"" TEST_UBL_URN "CreditNote-2\"/>")));
}

TEST(UblBinding, LoadersReadStreams) {
    QByteArray xml = "<CreditNote xmlns=\"" TEST_UBL_URN "CreditNote-2\"/>";
    // QBuffer works on the caller's array without copying it, so xml cannot be const and must
    // outlive the buffer.
    QBuffer buffer(&xml);
    buffer.open(QIODevice::ReadOnly);
    // The stream holds a credit note, so this load fails at the cast, after the bytes were read.
    // That order is what makes the next load a check of the rewinding.
    EXPECT_EQ(error_of([&] { load_ubl_invoice(&buffer); }), XmlErrorKind::InterfaceCast);
    EXPECT_TRUE(load_ubl_credit_note(&buffer));  // each load reads the stream from its start
    EXPECT_EQ(error_of([] { load_ubl_document(nullptr); }), XmlErrorKind::Read);
}

TEST(UblBinding, FindLooksOneLevelInTheRightNamespace) {
    // Three children share the local name ID, and the basic one comes last. A lookup that went by
    // name alone would return "aggregate", the text of the first.
    const TXMLUBLInvoice root = ubl_invoice("<cac:ID>aggregate</cac:ID><ID>own namespace of the root</ID>"
                                        "<cbc:ID>basic</cbc:ID><cac:TaxTotal><cac:TaxSubtotal/></cac:TaxTotal>");
    EXPECT_EQ(root.FindBasicValue("ID").NodeValue().value(), "basic");
    EXPECT_EQ(root.FindBasicValue("id").NodeValue().value(), "basic");  // names ignore ASCII case
    // TaxSubtotal is a grandchild of the root, so it is reached only by a second lookup that
    // starts at TaxTotal.
    EXPECT_FALSE(root.FindAggregate("TaxSubtotal"));
    EXPECT_TRUE(root.FindAggregate("TaxTotal").FindAggregate("TaxSubtotal"));
    // A lookup on an empty node gives an empty node instead of failing, which is what lets lookups
    // be chained without a check after each step.
    EXPECT_FALSE(TXMLUBLNode().FindAggregate("TaxTotal"));
}

TEST(UblBinding, CountingMatchesOwnNamespaceExactly) {
    const TXMLUBLInvoice root = ubl_invoice(
        "<cac:InvoiceLine/><cac:InvoiceLine/><cac:InvoiceLine/>"
        "<x:Delivery xmlns:x=\"" + upper_case(TEST_UBL_URN "CommonAggregateComponents-2") + "\"/>"
        "<cac:Party><Contact xmlns=\"\"/></cac:Party>");
    EXPECT_EQ(root.AggregateCount("InvoiceLine"), 3);
    // Indexes run from 0 to 2 for three lines. An index outside that range, negative ones
    // included, gives an empty node and no error.
    EXPECT_FALSE(root.AggregateAt("InvoiceLine", 3));
    EXPECT_FALSE(root.AggregateAt("InvoiceLine", -1));
    EXPECT_EQ(root.AggregateAt("InvoiceLine", 2).node(), root.node().child("cac:InvoiceLine").next_sibling().next_sibling());
    // Found, but not counted: a namespace written in other letter case, and one inherited.
    EXPECT_TRUE(root.FindAggregate("Delivery"));
    EXPECT_EQ(root.AggregateCount("Delivery"), 0);
    const TXMLUBLNode party = root.FindAggregate("Party");
    EXPECT_TRUE(party.FindAggregate("Contact"));
    EXPECT_EQ(party.AggregateCount("Contact"), 0);
}

TEST(UblBinding, OneWalkAnswersAsTheNodesOwnLookups) {
    // The body mixes the cases in which a walk could go wrong: names that differ only in case, one
    // local name in several namespaces, a second prefix for the basic namespace, an undeclared
    // namespace on Contact, and a name with two colons.
    const TXMLUBLInvoice root = ubl_invoice(
        "<cbc:ID>1</cbc:ID><cbc:id>2</cbc:id><cac:InvoiceLine/><Note>x</Note>"
        "<b:Note xmlns:b=\"" TEST_UBL_URN "CommonBasicComponents-2\">y</b:Note>"
        "<x:Delivery xmlns:x=\"" + upper_case(TEST_UBL_URN "CommonAggregateComponents-2") + "\"/>"
        "<cac:Delivery/><cac:Party><Contact xmlns=\"\"/><cbc:Name>n</cbc:Name></cac:Party>"
        "<cbc:InvoiceLine/><cac:cbc:Odd/>");
    // "cbc:ID" and "Odd" ask how a name with colons is cut into prefix and local name. The test
    // does not fix the answer, only that the walk and the single lookups agree on it.
    const char* names[] = {"ID", "id", "Note", "InvoiceLine", "Delivery", "Party", "cbc:ID", "Odd", "Missing"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const UblWant wants[] = {{name, UblFind::Basic}, {name, UblFind::Aggregate}, {name, UblFind::Aggregates},
                                 {name, UblFind::OwnBasic}};
        pugi::xml_node found[4];
        std::vector<pugi::xml_node> counted, notes;
        // The slots run parallel to wants: found takes the first match of each want, and all takes
        // the list to fill with every match. A null entry asks for no list.
        std::vector<pugi::xml_node>* all[4] = {nullptr, nullptr, &counted, &notes};
        UblScope(root.node()).find(wants, 4, found, all);
        EXPECT_EQ(found[0], root.FindBasicValue(name).node());
        EXPECT_EQ(found[1], root.FindAggregate(name).node());
        // Aggregates and AggregateCount are compared with the same walk, so the list, its order
        // and the count cannot drift apart.
        std::vector<pugi::xml_node> expected;
        for (const TXMLUBLNode& n : root.Aggregates(name)) expected.push_back(n.node());
        EXPECT_EQ(counted, expected);
        EXPECT_EQ(int(counted.size()), root.AggregateCount(name));
    }
    // A child's walk takes over the prefixes resolved at its parent.
    UblScope scope(root.node());
    const TXMLUBLNode party = root.FindAggregate("Party");
    const UblWant wants[] = {{"Contact", UblFind::Aggregate}, {"Name", UblFind::Basic}};
    pugi::xml_node found[2];
    // Contact undoes the default namespace and so stands in that of Party, while the cbc prefix of
    // Name is declared on the root. The child's scope must know both to answer as Party's own
    // lookups do.
    scope.at(party.node()).find(wants, 2, found);
    EXPECT_EQ(found[0], party.FindAggregate("Contact").node());
    EXPECT_EQ(found[1], party.FindBasicValue("Name").node());
    // The notes of a root: local name Note, own namespace the basic one.
    const UblWant note[] = {{"note", UblFind::OwnBasic}};
    pugi::xml_node first;
    std::vector<pugi::xml_node> notes;
    std::vector<pugi::xml_node>* all[] = {&notes};
    scope.find(note, 1, &first, all);
    // Only b:Note qualifies, since the plain Note is in the root's Invoice-2 namespace. The check
    // is an ASSERT because the next line reads notes[0].
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_STREQ(notes[0].child_value(), "y");
}

// Alike aggregates walked with one memo answer as if each were matched anew: names that
// differ from the last one at their position (in case too), unprefixed names whose
// namespace is their parent's, and a prefix bound otherwise below the root.
TEST(UblBinding, MemoAnswersAsMatchingAnew) {
    // The first two lines have the same shape, and the later ones each break it differently: other
    // letter case, swapped children, an aggregate ID before the basic one. A memo that trusted the
    // position without comparing names would answer wrongly there.
    const QByteArray lines =
        "<cac:L><cbc:ID>1</cbc:ID><cac:Item/><cbc:Note>a</cbc:Note><cbc:Note>b</cbc:Note></cac:L>"
        "<cac:L><cbc:ID>2</cbc:ID><cac:Item/><cbc:Note>c</cbc:Note></cac:L>"
        "<cac:L><cbc:id>3</cbc:id><cac:item/><cbc:note>d</cbc:note></cac:L>"
        "<cac:L><cac:Item/><cbc:ID>4</cbc:ID><cbc:Note>e</cbc:Note></cac:L>"
        "<cac:L><cac:ID>5</cac:ID><cbc:ID>6</cbc:ID><cbc:Note>f</cbc:Note></cac:L>"
        // Unprefixed names in no namespace stand in their parent's.
        "<cac:L><Item/><ID>7</ID></cac:L><cbc:L><Item/><ID>8</ID></cbc:L>";
    // The first line binds cbc to the aggregate namespace, so its cbc:ID is no basic value and its
    // cbc:Item is an aggregate. In the second line cbc has the root's meaning again, which the
    // memo must not carry over wrongly.
    const QByteArray nested =
        "<cac:L xmlns:cbc=\"" TEST_UBL_URN "CommonAggregateComponents-2\">"
        "<cbc:ID>9</cbc:ID><cbc:Item/></cac:L><cac:L><cbc:ID>10</cbc:ID><cac:Item/></cac:L>";
    for (const QByteArray& body : {lines, lines + nested}) {
        // The root declares no default namespace.
        const XmlDocumentPtr d = doc("<Invoice " + k_ns_decls.mid(k_ns_decls.indexOf("xmlns:cac")) + ">" + body +
                                     "</Invoice>");
        const bool flat = d->namespaces_declared_on_root_only;
        // Only nested declares a namespace below the root. If this failed, one of the two ways of
        // matching would go untested.
        EXPECT_EQ(flat, body == lines);
        const UblScope root(d->document_element(), flat);
        const UblWants wants({{"ID", UblFind::Basic}, {"Item", UblFind::Aggregate}, {"Note", UblFind::OwnBasic}});
        // One memo serves the lines of one document and is made anew for the next body, where the
        // same prefixes can mean other things.
        UblMemo memo;
        int line = 0;
        for (pugi::xml_node l = d->document_element().first_child(); l; l = l.next_sibling(), ++line) {
            SCOPED_TRACE(line);
            pugi::xml_node with[3], without[3];
            std::vector<pugi::xml_node> notes_with, notes_without;
            std::vector<pugi::xml_node>* all_with[3] = {nullptr, nullptr, &notes_with};
            std::vector<pugi::xml_node>* all_without[3] = {nullptr, nullptr, &notes_without};
            // Both calls start from the same scope and differ only in the memo, so a difference in
            // the results comes from the memo.
            root.at(l).find(wants, with, all_with, &memo);
            root.at(l).find(wants, without, all_without);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(with[i], without[i]) << i;
            EXPECT_EQ(notes_with, notes_without);
        }
        // Counting the lines proves that the loop compared something: seven lines in the flat
        // body, and two more with nested.
        EXPECT_EQ(line, body == lines ? 7 : 9);
    }
}

TEST(UblBinding, BasicValueAppendsOnce) {
    const TXMLUBLInvoice root = ubl_invoice("<cbc:ID>1</cbc:ID>");
    // The value is missing, so this call appends it, with the prefix that the root declares for
    // the basic namespace. The second call finds that element again, which leaves two children: ID
    // and Note.
    const TXMLUBLValue note = root.BasicValue("Note");
    EXPECT_STREQ(root.node().last_child().name(), "cbc:Note");
    EXPECT_EQ(root.BasicValue("Note").node(), note.node());
    EXPECT_EQ(std::distance(root.node().begin(), root.node().end()), 2);

    // Without a declaration in scope the new element declares its namespace itself.
    const TXMLUBLInvoice bare = get_ubl_invoice(doc("<Invoice xmlns=\"" TEST_UBL_URN "Invoice-2\"/>"));
    const TXMLUBLValue id = bare.BasicValue("ID");
    EXPECT_EQ(xml::namespace_uri(id.node()), TEST_UBL_URN "CommonBasicComponents-2");
    EXPECT_EQ(bare.FindBasicValue("ID").node(), id.node());
}

TEST(UblBinding, AddAndDeleteAggregates) {
    const TXMLUBLInvoice root = ubl_invoice("<cac:AllowanceCharge><cbc:ID>1</cbc:ID></cac:AllowanceCharge>"
                                        "<cac:AllowanceCharge><cbc:ID>2</cbc:ID></cac:AllowanceCharge>");
    // AddAggregate appends on each call, unlike Aggregate, which returns the first element of that
    // name when there is one.
    root.AddAggregate("Delivery");
    root.AddAggregate("Delivery");
    EXPECT_EQ(root.AggregateCount("Delivery"), 2);
    root.DeleteAggregateAt("AllowanceCharge", 1);
    ASSERT_EQ(root.AggregateCount("AllowanceCharge"), 1);
    EXPECT_EQ(root.AggregateAt("AllowanceCharge", 0).FindBasicValue("ID").Value(), "1");
    // One charge is left, so index 1 is now past the end, and the deletion does nothing and
    // reports no error.
    root.DeleteAggregateAt("AllowanceCharge", 1);
    EXPECT_EQ(root.AggregateCount("AllowanceCharge"), 1);
    EXPECT_EQ(root.Aggregate("Delivery").node(), root.AggregateAt("Delivery", 0).node());
}

TEST(UblBinding, ValuesAndAttributes) {
    const TXMLUBLInvoice root = ubl_invoice("<cbc:Note/><cac:LegalMonetaryTotal><cbc:PayableAmount>12.30</cbc:PayableAmount>"
                                        "</cac:LegalMonetaryTotal><cbc:ID><b>x</b></cbc:ID>");
    const TXMLUBLValue note = root.FindBasicValue("Note");
    EXPECT_FALSE(note.NodeValue().has_value());
    {
        // The braces end the strict scope before the lenient one starts, so the same empty Note is
        // read once under each setting.
        const StrictNullConversionScope strict(true);
        EXPECT_EQ(error_of([&] { note.Value(); }), XmlErrorKind::NullConversion);
    }
    EXPECT_TRUE(note.node().first_child());  // the read left an empty text node
    {
        const StrictNullConversionScope lenient(false);
        EXPECT_EQ(note.Value(), "");
    }
    note.SetValue(QString::fromUtf8("Opomba č"));
    EXPECT_EQ(note.Value(), QString::fromUtf8("Opomba č"));

    const TXMLUBLValue payable = root.FindAggregate("LegalMonetaryTotal").FindBasicValue("PayableAmount");
    // Reading a missing attribute gives an empty text and also adds the attribute to the element,
    // so even a read changes the document.
    EXPECT_EQ(payable.currencyID(), "");
    EXPECT_TRUE(payable.node().attribute("currencyID"));
    payable.SetcurrencyID("EUR");
    EXPECT_EQ(payable.currencyID(), "EUR");
    EXPECT_EQ(payable.Value(), "12.30");
    // The ID holds an element instead of text, which is an error of its own kind and not an empty
    // value.
    EXPECT_EQ(error_of([&] { root.FindBasicValue("ID").Value(); }), XmlErrorKind::TextNode);
}

TEST(UblBinding, TypedRootFieldsAndCollections) {
    const TXMLUBLInvoice root = ubl_invoice("<cbc:IssueDate>2024-03-05</cbc:IssueDate><cac:InvoiceLine><cbc:ID>1</cbc:ID>"
                                        "</cac:InvoiceLine><cac:InvoiceLine><cbc:ID>2</cbc:ID></cac:InvoiceLine>");
    EXPECT_EQ(root.Text("IssueDate"), "2024-03-05");
    {
        const StrictNullConversionScope strict(true);
        EXPECT_EQ(error_of([&] { root.Text("DueDate"); }), XmlErrorKind::NullConversion);  // added empty, then read
    }
    EXPECT_TRUE(root.FindBasicValue("DueDate"));
    root.SetText("ID", "R-1");
    EXPECT_EQ(root.FindBasicValue("ID").Value(), "R-1");
    // The field name is checked against the document kind before use: CreditNoteTypeCode is no
    // invoice field, just as DueDate and InvoiceLine are unknown to the credit note below.
    EXPECT_EQ(error_of([&] { root.Text("CreditNoteTypeCode"); }), XmlErrorKind::UnknownMember);
    EXPECT_TRUE(root.Node("LegalMonetaryTotal"));  // added
    EXPECT_EQ(root.AggregateCount("LegalMonetaryTotal"), 1);

    // The list is a live view: the same object sees the lines put in later. Two lines, one
    // inserted at 0 and one added at the end make four, so index 4 is the first that fails.
    const TXMLUBLNodeList lines = root.List("InvoiceLine");
    EXPECT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines.Item(1).FindBasicValue("ID").Value(), "2");
    const TXMLUBLNode first = lines.Insert(0);
    EXPECT_EQ(lines.Item(0).node(), first.node());
    lines.Add();
    EXPECT_EQ(lines.Count(), 4);
    EXPECT_EQ(error_of([&] { lines.Item(4); }), XmlErrorKind::ListIndex);

    const TXMLUBLCreditNote credit = get_ubl_credit_note(
        doc("<CreditNote xmlns=\"" TEST_UBL_URN "CreditNote-2\"/>"));
    EXPECT_EQ(error_of([&] { credit.Text("DueDate"); }), XmlErrorKind::UnknownMember);
    EXPECT_EQ(credit.List("CreditNoteLine").Count(), 0);
    EXPECT_EQ(error_of([&] { credit.List("InvoiceLine"); }), XmlErrorKind::UnknownMember);
}

TEST(UblBinding, NameTablesTypeChildren) {
    EXPECT_EQ(ubl_basic_names().size(), 74u);
    EXPECT_EQ(ubl_aggregate_names().size(), 51u);
    // The same local name is a value in the basic namespace and a node in the aggregate one. A
    // name missing from the tables, or in another namespace, is plain.
    const TXMLUBLInvoice root = ubl_invoice("<cbc:OrderLineReference/><cac:OrderLineReference/><cac:Unlisted/><Other/>");
    pugi::xml_node c = root.node().first_child();
    EXPECT_EQ(ubl_child_kind(c), UblChildKind::Value);
    // The assignment inside the macro moves c by one sibling only, because EXPECT_EQ evaluates its
    // arguments once.
    EXPECT_EQ(ubl_child_kind(c = c.next_sibling()), UblChildKind::Node);
    EXPECT_EQ(ubl_child_kind(c = c.next_sibling()), UblChildKind::Plain);
    EXPECT_EQ(ubl_child_kind(c.next_sibling()), UblChildKind::Plain);
}

}  // namespace
}  // namespace zeter::einvoice
