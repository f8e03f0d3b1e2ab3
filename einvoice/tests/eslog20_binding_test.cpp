// The e-SLOG 2.0 binding: its tables, a document walked through every group, the
// namespace cases, the signature types and the binding's edge cases.

#include "einvoice/binding/eslog20_binding.h"

#include "einvoice/xml/strict_null_conversion.h"
#include "einvoice/xml/xml_error.h"
#include "einvoice/xml/xml_names.h"
#include "einvoice/xml/xml_text.h"
#include "einvoice/tests/test_support.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <set>

namespace zeter::einvoice {
namespace {

using test::error_of;

// Loads e-SLOG 2.0 invoices from byte arrays, then reads and writes them through the schema
// binding, from its tables to a document that contains every group. eslog20_view() returns the
// view of the root, and message() wraps a body and goes straight to M_INVOIC. From a view,
// child(), list(), items(), text() and attribute() lead on by member name. Tests compare values
// and also count elements, because asking for an absent child or text adds it to the document,
// while counting a list does not.
XmlView eslog20_view(const QByteArray& xml) {
    // QBuffer needs a byte array it may write to, hence the copy. Both end with this function, so
    // the returned view must not depend on the stream any more.
    QByteArray copy = xml;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return load_eslog20_invoice(&buffer);
}

// The view of the root is a temporary that is gone when this returns, so the view of M_INVOIC must
// be enough to keep the document alive.
XmlView message(const char* body) {
    return eslog20_view(QByteArray("<Invoice xmlns=\"urn:eslog:2.00\"><M_INVOIC Id=\"data\">") + body + "</M_INVOIC></Invoice>")
        .child("M_INVOIC");
}

// Counts direct children only and leaves out text and comments. It works on the pugixml node and
// not through the binding, so counting cannot itself add an element.
int element_children(const XmlView& v) {
    int n = 0;
    for (pugi::xml_node c = v.node().first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) ++n;
    return n;
}

// The tables are checked against fixed numbers, so a type that is added or lost fails here even if
// the tests that walk a document still pass. The number of views is the sum 2 + 36 + 69 + 42 + 16
// = 165.
TEST(Eslog20Binding, TablesAreComplete) {
    const Schema& schema = eslog20_schema();
    EXPECT_TRUE(schema.problems().isEmpty()) << schema.problems().join('\n').toStdString();
    const test::SchemaCounts counts = test::schema_counts(schema);
    // Root and message 2, segments 36, composites 69, groups 42, signature 16.
    EXPECT_EQ(counts.views, 165);
    EXPECT_EQ(counts.collection_types, 3);
    EXPECT_EQ(counts.lists, 59u);

    // The message: Id, then its 23 children in schema order; Id the only write.
    const TypeDef* m = schema.type("TXMLM_INVOIC");
    // The pointer is followed just below, so a missing message type has to end the test here.
    ASSERT_NE(m, nullptr);
    std::vector<std::string_view> names;
    for (const MemberDef& d : m->members) names.push_back(d.name);
    const std::vector<std::string_view> expected = {
        "Id",     "S_UNH",  "S_BGM",  "S_DTM",  "S_PAI",  "S_ALI",  "S_FTX",  "G_SG1",
        "G_SG2",  "G_SG6",  "G_SG7",  "G_SG8",  "G_SG9",  "G_SG12", "G_SG14", "G_SG16",
        "G_SG24", "G_SG26", "S_UNS",  "S_CNT",  "G_SG50", "G_SG52", "G_SG53", "S_UNT"};
    // Comparing the whole vector checks the order as well as the names.
    EXPECT_EQ(names, expected);
    int writes = 0, repeated = 0;
    for (const MemberDef& d : m->members) {
        // A bool counts as 0 or 1 here, so the sums are the number of members that can be written
        // and of members that repeat. Of the 24 members, one is Id and 17 repeat, which leaves six
        // single ones.
        writes += d.has_write();
        repeated += d.kind == MemberKind::Collection;
    }
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(repeated, 17);

    // Kinds that differ from the plain text/child pattern.
    EXPECT_EQ(schema.type("TXMLSignatureMethodType_ds")->member("HMACOutputLength")->kind, MemberKind::Integer);
    EXPECT_EQ(schema.type("TXMLKeyInfoType_ds")->member("KeyName")->list_class_name(), "TXMLString_List");
    EXPECT_EQ(schema.type("TXMLX509DataType_ds")->member("X509CRL")->list_class_name(), "TXMLBase64BinaryList");
    // Whether a segment repeats belongs to the member of the group and not to the segment: S_FII
    // is single in G_SG8 but a collection in G_SG2, and S_MOA differs in the same way between
    // G_SG27 and G_SG34. Copying a member from one group to another can therefore be wrong.
    EXPECT_EQ(schema.type("TXMLG_SG8")->member("S_FII")->kind, MemberKind::Child);
    EXPECT_EQ(schema.type("TXMLG_SG2")->member("S_FII")->kind, MemberKind::Collection);
    EXPECT_EQ(schema.type("TXMLG_SG27")->member("S_MOA")->kind, MemberKind::Child);
    EXPECT_EQ(schema.type("TXMLG_SG34")->member("S_MOA")->kind, MemberKind::Collection);
}

// Every group once, each with a value of its own below it, and a signature.
const char* const k_full = R"(<?xml version="1.0" encoding="UTF-8"?>
<Invoice xmlns="urn:eslog:2.00"><M_INVOIC Id="data">
<S_UNH><D_0062>1</D_0062><C_S009><D_0065>INVOIC</D_0065></C_S009></S_UNH>
<S_BGM><C_C002><D_1001>380</D_1001></C_C002><C_C106><D_1004>R-1</D_1004></C_C106></S_BGM>
<S_DTM><C_C507><D_2005>137</D_2005><D_2380>2024-03-01</D_2380></C_C507></S_DTM>
<S_PAI><C_C534><D_4461>58</D_4461></C_C534></S_PAI>
<S_ALI><D_3239>SI</D_3239></S_ALI>
<S_FTX><D_4451>GEN</D_4451><C_C108><D_4440>t</D_4440></C_C108></S_FTX>
<G_SG1><S_RFF><C_C506><D_1153>ON</D_1153></C_C506></S_RFF><S_DTM><C_C507><D_2005>171</D_2005></C_C507></S_DTM></G_SG1>
<G_SG2><S_NAD><D_3035>SE</D_3035></S_NAD><S_FII><C_C078><D_3194>TRR</D_3194></C_C078></S_FII>
  <G_SG3><S_RFF><C_C506><D_1153>VA</D_1153></C_C506></S_RFF></G_SG3>
  <G_SG5><S_CTA><D_3139>IC</D_3139></S_CTA><S_COM><C_C076><D_3148>a@b.si</D_3148></C_C076></S_COM></G_SG5></G_SG2>
<G_SG6><S_TAX><D_5283>7</D_5283></S_TAX><S_MOA><C_C516><D_5025>6</D_5025></C_C516></S_MOA></G_SG6>
<G_SG7><S_CUX><C_C504><D_6345>EUR</D_6345></C_C504></S_CUX></G_SG7>
<G_SG8><S_PAT><D_4279>1</D_4279></S_PAT><S_FII><C_C078><D_3194>first</D_3194></C_C078></S_FII></G_SG8>
<G_SG9><S_TDT><D_8051>20</D_8051></S_TDT><G_SG10><S_LOC><D_3227>5</D_3227></S_LOC></G_SG10>
  <G_SG11><S_RFF><C_C506><D_1153>CN</D_1153></C_C506></S_RFF></G_SG11></G_SG9>
<G_SG12><S_TOD><D_4055>6</D_4055></S_TOD><S_LOC><D_3227>1</D_3227></S_LOC></G_SG12>
<G_SG14><S_PAC><D_7224>2</D_7224></S_PAC></G_SG14>
<G_SG16><S_ALC><D_5463>A</D_5463></S_ALC><G_SG18><S_QTY><C_C186><D_6060>1</D_6060></C_C186></S_QTY></G_SG18>
  <G_SG19><S_PCD><C_C501><D_5482>10</D_5482></C_C501></S_PCD></G_SG19><G_SG20><S_MOA><C_C516><D_5004>3</D_5004></C_C516></S_MOA></G_SG20>
  <G_SG21><S_RTE><C_C128><D_5420>2</D_5420></C_C128></S_RTE></G_SG21><G_SG22><S_TAX><D_5305>S</D_5305></S_TAX></G_SG22></G_SG16>
<G_SG24><S_AJT><D_4465>1</D_4465></S_AJT></G_SG24>
<G_SG26><S_LIN><D_1082>1</D_1082><C_C212><D_7140>383</D_7140></C_C212><C_C829><D_5495>1</D_5495></C_C829></S_LIN>
  <S_PIA><C_C212><D_7140>A1</D_7140></C_C212><C_C212_5><D_7140>A5</D_7140></C_C212_5></S_PIA>
  <S_IMD><C_C272><D_7081>x</D_7081></C_C272><C_C273><D_7008>Vijak</D_7008></C_C273></S_IMD>
  <S_MEA><C_C502><D_6313>AAB</D_6313></C_C502><C_C174><D_6314>1</D_6314></C_C174></S_MEA>
  <S_QTY><C_C186><D_6060>2</D_6060></C_C186></S_QTY><S_ALI><D_3239>DE</D_3239></S_ALI>
  <S_DTM><C_C507><D_2005>35</D_2005></C_C507></S_DTM>
  <S_GIN><C_C208><D_7402>G1</D_7402></C_C208><C_C208_3><D_7402>G3</D_7402></C_C208_3></S_GIN>
  <S_QVR><C_C279><D_6064>1</D_6064></C_C279><C_C960><D_4295>AV</D_4295></C_C960></S_QVR>
  <S_FTX><D_4451>ACB</D_4451></S_FTX>
  <G_SG27><S_MOA><C_C516><D_5025>203</D_5025></C_C516></S_MOA></G_SG27>
  <G_SG28><S_PAT><D_4279>3</D_4279></S_PAT><S_PCD><C_C501><D_5482>2</D_5482></C_C501></S_PCD></G_SG28>
  <G_SG29><S_PRI><C_C509><D_5125>AAA</D_5125></C_C509></S_PRI><S_APR><C_C138><D_5394>1</D_5394></C_C138><C_C960><D_4294>why</D_4294></C_C960></S_APR></G_SG29>
  <G_SG30><S_RFF><C_C506><D_1153>AAK</D_1153></C_C506></S_RFF></G_SG30>
  <G_SG31><S_PAC><D_7224>1</D_7224></S_PAC><S_MEA><D_6311>PD</D_6311></S_MEA>
    <G_SG32><S_PCI><D_4233>33E</D_4233><C_C210><D_7102>M1</D_7102><D_7102_10>M10</D_7102_10></C_C210><C_C827><D_7511>BJ</D_7511></C_C827></S_PCI>
      <S_GIN><D_7405>BJ</D_7405></S_GIN></G_SG32></G_SG31>
  <G_SG33><S_LOC><D_3227>7</D_3227></S_LOC><S_QTY><C_C186><D_6060>4</D_6060></C_C186></S_QTY></G_SG33>
  <G_SG34><S_TAX><D_5305>S</D_5305></S_TAX><S_MOA><C_C516><D_5025>124</D_5025></C_C516></S_MOA></G_SG34>
  <G_SG35><S_NAD><D_3035>DP</D_3035></S_NAD><G_SG36><S_RFF><C_C506><D_1153>XA</D_1153></C_C506></S_RFF></G_SG36></G_SG35>
  <G_SG39><S_ALC><D_5463>A</D_5463></S_ALC><G_SG40><S_QTY><C_C186><D_6060>5</D_6060></C_C186></S_QTY></G_SG40>
    <G_SG41><S_PCD><C_C501><D_5482>5</D_5482></C_C501></S_PCD></G_SG41><G_SG42><S_MOA><C_C516><D_5025>204</D_5025></C_C516></S_MOA></G_SG42>
    <G_SG43><S_RTE><D_4405>1</D_4405></S_RTE></G_SG43><G_SG44><S_TAX><D_5283>7</D_5283></S_TAX></G_SG44></G_SG39>
  <G_SG45><S_TDT><D_8051>30</D_8051></S_TDT></G_SG45>
  <G_SG47><S_TOD><D_4055>1</D_4055></S_TOD><S_LOC><D_3227>2</D_3227></S_LOC></G_SG47></G_SG26>
<S_UNS><D_0081>S</D_0081></S_UNS>
<S_CNT><C_C270><D_6069>2</D_6069></C_C270></S_CNT>
<G_SG50><S_MOA><C_C516><D_5025>9</D_5025></C_C516></S_MOA><G_SG51><S_RFF><C_C506><D_1153>PQ</D_1153></C_C506></S_RFF></G_SG51></G_SG50>
<G_SG52><S_TAX><D_5305>S</D_5305></S_TAX><S_MOA><C_C516><D_5025>125</D_5025></C_C516></S_MOA></G_SG52>
<G_SG53><S_ALC><D_5463>C</D_5463></S_ALC><S_ALI><D_3239>SI</D_3239></S_ALI></G_SG53>
<S_UNT><D_0074>40</D_0074></S_UNT>
</M_INVOIC>
<Signature Id="sig">
  <SignedInfo><CanonicalizationMethod Algorithm="c14n"/><SignatureMethod Algorithm="hmac"><HMACOutputLength>160</HMACOutputLength></SignatureMethod>
    <Reference URI="#data"><Transforms><Transform Algorithm="xpath"><XPath>a</XPath><XPath></XPath><XPath>c</XPath></Transform><Transform Algorithm="none"/></Transforms>
      <DigestMethod Algorithm="sha256"/><DigestValue>ZGln</DigestValue></Reference></SignedInfo>
  <SignatureValue Id="v">c2ln</SignatureValue>
  <KeyInfo><KeyName>one</KeyName><KeyName/>
    <X509Data><X509Certificate>Y2VydDE=</X509Certificate><X509IssuerSerial><X509IssuerName>CN=CA</X509IssuerName><X509SerialNumber>7</X509SerialNumber></X509IssuerSerial><X509Certificate>Y2VydDI=</X509Certificate></X509Data>
    <KeyValue><RSAKeyValue><Modulus>bW9k</Modulus><Exponent>AQAB</Exponent></RSAKeyValue></KeyValue></KeyInfo>
  <Object Id="o1" MimeType="text/xml"/>
</Signature></Invoice>)";

// Visits every element of the document that a member reaches, without adding any.
void walk(const XmlView& v, std::set<std::string_view>& types, std::set<std::string>& texts) {
    // The set keeps views of the type names and no copies, so it relies on the schema tables
    // outliving it. The texts are copied, since they come from temporary strings.
    types.insert(v.type().name);
    // A collection type holds its items directly, with no member to name them, as Transforms does.
    // It can have members too, such as Algorithm on a Transform, so the function goes on to the
    // members below and does not return here.
    if (v.type().is_collection_type()) {
        const XmlList items = v.items();
        for (int i = 0; i < items.count(); ++i) {
            // Simple items, such as the XPath texts of a Transform, are plain strings with nothing
            // below them; the others are views and are walked in turn.
            if (items.is_simple()) texts.insert(items.string_item(i).toStdString());
            else walk(items.item(i), types, texts);
        }
    }
    for (const MemberDef& m : v.type().members) {
        switch (m.kind) {
        case MemberKind::Text:
            // Reading an absent text would add an empty element, so its presence is looked up
            // first in a way that changes nothing.
            if (find_member_element(v.node(), m.name)) texts.insert(v.text(m.name).toStdString());
            break;
        case MemberKind::Child:
            // Without this check child() would create each absent element and the walk would go on
            // into it. Types would then be recorded because the schema has them and not because
            // the document does, and the test would prove nothing.
            if (find_member_element(v.node(), m.name)) walk(v.child(m.name), types, texts);
            break;
        case MemberKind::Collection:
            // No check is needed for a collection: when it is absent the list is empty and nothing
            // is added.
            for (const XmlView& item : v.list(m.name).all()) walk(item, types, texts);
            break;
        // Other kinds are passed over, so an integer such as the HMACOutputLength of 160 does not
        // appear among the texts.
        default: break;
        }
    }
}

// One walk collects the types it reached and the texts it read, and the checks then look for names
// and values in the two sets. A group that its parent's table lacks or misnames is never reached
// and is reported by name.
TEST(Eslog20Binding, AFullDocumentIsWalkedThroughEveryGroup) {
    const XmlView root = eslog20_view(k_full);
    std::set<std::string_view> types;
    std::set<std::string> texts;
    walk(root, types, texts);
    // These are all 42 groups of the tables. The name of a type is TXML followed by the name of
    // the element.
    for (const char* group : {"G_SG1", "G_SG2", "G_SG3", "G_SG5", "G_SG6", "G_SG7", "G_SG8", "G_SG9", "G_SG10",
                              "G_SG11", "G_SG12", "G_SG14", "G_SG16", "G_SG18", "G_SG19", "G_SG20", "G_SG21",
                              "G_SG22", "G_SG24", "G_SG26", "G_SG27", "G_SG28", "G_SG29", "G_SG30", "G_SG31",
                              "G_SG32", "G_SG33", "G_SG34", "G_SG35", "G_SG36", "G_SG39", "G_SG40", "G_SG41",
                              "G_SG42", "G_SG43", "G_SG44", "G_SG45", "G_SG47", "G_SG50", "G_SG51", "G_SG52",
                              "G_SG53"})
        EXPECT_TRUE(types.count("TXML" + std::string(group))) << group;
    // Segments, composites and signature types from different branches. Names with a suffix, such
    // as C_C212_5, have a type of their own and are not a repetition of C_C212.
    for (const char* t : {"TXMLS_UNH", "TXMLC_S009", "TXMLS_PAI", "TXMLC_C534", "TXMLS_QVR", "TXMLC_C279",
                          "TXMLC_C960", "TXMLS_APR", "TXMLC_C138", "TXMLS_PCI", "TXMLC_C210", "TXMLC_C827",
                          "TXMLC_C212_5", "TXMLC_C208_3", "TXMLC_C829", "TXMLS_UNS", "TXMLC_C270", "TXMLS_UNT",
                          "TXMLSignatureType_ds", "TXMLTransformsType_ds", "TXMLTransformType_ds",
                          "TXMLX509IssuerSerialType_ds", "TXMLRSAKeyValueType_ds", "TXMLObjectType_ds"})
        EXPECT_TRUE(types.count(t)) << t;
    // A value from the deepest level of each branch.
    for (const char* v : {"R-1", "a@b.si", "first", "CN", "10", "2", "S", "A5", "G3", "why", "M10", "BJ", "XA",
                          "204", "PQ", "40", "ZGln", "CN=CA", "AQAB", "a", "c"})
        EXPECT_TRUE(texts.count(v)) << v;

    // The walk found and added nothing: reading present members changes no document.
    const XmlView again = eslog20_view(k_full);
    // The first view has been walked and the second is a fresh load of the same text, so equal
    // counts show that the walk added no segment or group to the message.
    EXPECT_EQ(element_children(root.child("M_INVOIC")), element_children(again.child("M_INVOIC")));
}

// The root is recognised by its name together with its namespace, whatever the prefix and whatever
// the case of the namespace's letters. Below it the lookup is more lenient: in the third document
// only the root has a prefix, which leaves its children in no namespace, and they are found all
// the same.
TEST(Eslog20Binding, NamespaceCases) {
    const QByteArray defaulted = "<Invoice xmlns=\"urn:eslog:2.00\"><M_INVOIC><S_BGM><C_C106><D_1004>7</D_1004>"
                                 "</C_C106></S_BGM></M_INVOIC></Invoice>";
    const QByteArray prefixed = "<e:Invoice xmlns:e=\"urn:eslog:2.00\"><e:M_INVOIC><e:S_BGM><e:C_C106><e:D_1004>7"
                                "</e:D_1004></e:C_C106></e:S_BGM></e:M_INVOIC></e:Invoice>";
    const QByteArray prefixed_root = "<n0:Invoice xmlns:n0=\"urn:eslog:2.00\"><M_INVOIC><S_BGM><C_C106><D_1004>7"
                                     "</D_1004></C_C106></S_BGM></M_INVOIC></n0:Invoice>";
    const QByteArray other_case = "<Invoice xmlns=\"URN:eSLOG:2.00\"><M_INVOIC><S_BGM><C_C106><D_1004>7</D_1004>"
                                  "</C_C106></S_BGM></M_INVOIC></Invoice>";
    for (const QByteArray& xml : {defaulted, prefixed, prefixed_root, other_case}) {
        SCOPED_TRACE(xml.toStdString());
        const XmlView m = eslog20_view(xml).child("M_INVOIC");
        EXPECT_EQ(m.child("S_BGM").child("C_C106").text("D_1004"), "7");
        // Had the lookup missed S_BGM, child() would have added an empty one and the count would
        // be 2.
        EXPECT_EQ(element_children(m), 1);  // found, not added
    }
    // Four roots that must be refused: one without a namespace, one with the namespace of another
    // version, one whose prefix leads elsewhere although the default namespace is right, and one
    // with the right namespace but another name.
    for (const char* xml : {"<Invoice><M_INVOIC/></Invoice>", "<Invoice xmlns=\"urn:eslog:1.00\"/>",
                            "<x:Invoice xmlns:x=\"urn:other\" xmlns=\"urn:eslog:2.00\"/>",
                            "<IzdaniRacunEnostavni xmlns=\"urn:eslog:2.00\"/>"}) {
        SCOPED_TRACE(xml);
        EXPECT_EQ(error_of([&] { eslog20_view(xml); }), XmlErrorKind::InterfaceCast);
    }
}

// The existing element lies in another namespace and does not match, so the member counts as
// absent and asking for it creates a new element. That is why Id is empty and not "s".
TEST(Eslog20Binding, SignatureInTheSignatureNamespaceIsNotTheMember) {
    const XmlView root = eslog20_view("<Invoice xmlns=\"urn:eslog:2.00\"><M_INVOIC/>"
                              "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"s\"/></Invoice>");
    const XmlView sig = root.child("Signature");
    EXPECT_EQ(sig.attribute("Id"), "");
    // The name without a prefix confirms that the view stands on the new element and not on
    // ds:Signature.
    EXPECT_EQ(std::string(sig.node().name()), "Signature");
    // The three are M_INVOIC, ds:Signature and the Signature just added.
    EXPECT_EQ(element_children(root), 3);  // a new, empty one in the root's namespace

    // The counterpart: a Signature in the root's own namespace is the member, and its Id is read.
    const XmlView plain = eslog20_view("<Invoice xmlns=\"urn:eslog:2.00\"><Signature Id=\"s\"/></Invoice>");
    EXPECT_EQ(plain.child("Signature").attribute("Id"), "s");
}

// No input is not an error. The loader gives a new document with only the root, which can be read
// like any other: everything in it is simply absent.
TEST(Eslog20Binding, EmptyStreamGivesAnEmptyInvoice) {
    const XmlView root = eslog20_view(QByteArray());
    EXPECT_EQ(std::string(root.node().name()), "Invoice");
    EXPECT_EQ(std::string(xml::namespace_uri(root.node())), "urn:eslog:2.00");
    const XmlView m = root.child("M_INVOIC");
    // Each step creates the element it does not find, so a chain of calls never has to be checked
    // for a missing link and ends in an empty text.
    EXPECT_EQ(m.child("S_BGM").child("C_C106").text("D_1004"), "");
    EXPECT_EQ(m.list("G_SG26").count(), 0);
    EXPECT_EQ(std::string(load_eslog20_invoice(nullptr).node().name()), "Invoice");  // no stream: the same
}

// Where the schema allows one element and the document has several, the first is taken and the
// rest are passed over without an error.
TEST(Eslog20Binding, SingleMembersTakeTheFirstAndSuffixedNamesAreTheirOwn) {
    const XmlView m = message(
        "<S_BGM><C_C106><D_1004>first</D_1004></C_C106></S_BGM><S_BGM><C_C106><D_1004>second</D_1004></C_C106></S_BGM>"
        "<S_ALI><D_4183>1</D_4183><D_4183>2</D_4183><D_4183>3</D_4183></S_ALI>"
        "<G_SG7><S_CUX><C_C504><D_6345>EUR</D_6345></C_C504><C_C504><D_6345>USD</D_6345></C_C504></S_CUX></G_SG7>"
        "<G_SG8><S_FII><C_C078><D_3194>A</D_3194></C_C078></S_FII><S_FII><C_C078><D_3194>B</D_3194></C_C078></S_FII></G_SG8>"
        "<G_SG2><S_FII/><S_FII/><S_FII><D_3035>3</D_3035></S_FII></G_SG2>");
    EXPECT_EQ(m.child("S_BGM").child("C_C106").text("D_1004"), "first");
    const XmlView ali = m.list("S_ALI").item(0);
    EXPECT_EQ(ali.text("D_4183"), "1");
    // The second D_4183 of the document does not serve as D_4183_2, which is a separate element
    // name. The text is therefore empty, and reading it adds the element, which the next check
    // finds as the last child.
    EXPECT_EQ(ali.text("D_4183_2"), "");
    EXPECT_EQ(std::string(ali.node().last_child().name()), "D_4183_2");
    const XmlView cux = m.list("G_SG7").item(0).child("S_CUX");
    EXPECT_EQ(cux.child("C_C504").text("D_6345"), "EUR");
    // The same holds for composites: the USD in the second C_C504 is not reached through C_C504_2.
    EXPECT_EQ(cux.child("C_C504_2").text("D_6345"), "");
    EXPECT_EQ(m.list("G_SG8").item(0).child("S_FII").child("C_C078").text("D_3194"), "A");
    const XmlList fii = m.list("G_SG2").item(0).list("S_FII");
    // Empty elements count as items, so the only S_FII with content has index 2.
    EXPECT_EQ(fii.count(), 3);
    EXPECT_EQ(fii.item(2).text("D_3035"), "3");
}

// Shows which accesses change the document. Counting a list leaves it alone, reading through
// child() adds what is missing, and add() appends an item.
TEST(Eslog20Binding, AbsentMembersAndCollections) {
    const XmlView m = message("<S_BGM/>");
    EXPECT_EQ(m.list("G_SG2").count(), 0);
    EXPECT_EQ(m.list("G_SG26").count(), 0);
    EXPECT_EQ(element_children(m), 1);  // counting adds nothing
    EXPECT_EQ(m.child("S_PAI").child("C_C534").text("D_4461"), "");
    EXPECT_EQ(m.child("G_SG24").child("S_AJT").text("D_4465"), "");
    // One S_BGM from the document, and S_PAI and G_SG24 added by the two reads above.
    EXPECT_EQ(element_children(m), 3);
    EXPECT_EQ(std::string(m.node().last_child().name()), "G_SG24");

    // The list is taken while it is empty and used again after each add(). It follows the document
    // and is not a copy made at this point.
    const XmlList sg1 = m.list("G_SG1");
    sg1.add().child("S_RFF").child("C_C506").set_text("D_1153", "ON");
    // An item that is added and never filled still counts.
    sg1.add();
    EXPECT_EQ(sg1.count(), 2);
    EXPECT_EQ(sg1.item(0).child("S_RFF").child("C_C506").text("D_1153"), "ON");
    // The new G_SG1 stands at the very end, after G_SG24, although the schema puts it well before.
    // Elements are appended in the order they are added and not moved to their place in the
    // schema, so code that builds a message has to add them in the right order.
    EXPECT_EQ(sg1.item(1).node(), m.node().last_child());
    // With two items the valid indexes are 0 and 1. The values -1 and 2 lie just outside on either
    // side and must raise an error, not add an item.
    for (int bad : {-1, 2, 100}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(error_of([&] { sg1.item(bad); }), XmlErrorKind::ListIndex);
    }

    const XmlView c106 = m.child("S_BGM").child("C_C106");
    // C_C106 did not exist before the line above, so this also shows that a value can be written
    // into an element that was only just created.
    c106.set_text("D_1004", "R-9");
    EXPECT_EQ(c106.text("D_1004"), "R-9");
    m.set_attribute("Id", "data");
    EXPECT_EQ(m.attribute("Id"), "data");
}

// An element that holds both text and another element has no plain text. Reading is refused rather
// than returning only the "1", and writing is refused too, so the inner element is not lost by
// accident.
TEST(Eslog20Binding, TextOfAnElementWithChildrenIsAnError) {
    const XmlView c106 = message("<S_BGM><C_C106><D_1004>1<x/></D_1004></C_C106></S_BGM>").child("S_BGM").child("C_C106");
    EXPECT_EQ(error_of([&] { c106.text("D_1004"); }), XmlErrorKind::TextNode);
    EXPECT_EQ(error_of([&] { c106.set_text("D_1004", "2"); }), XmlErrorKind::TextNode);
    // A name the table does not have is an error of its own kind. It is not treated as an absent
    // member, so a misspelt name cannot add an element.
    EXPECT_EQ(error_of([&] { c106.text("D_9999"); }), XmlErrorKind::UnknownMember);
}

TEST(Eslog20Binding, SignatureTypes) {
    const XmlView sig = eslog20_view(k_full).child("Signature");
    EXPECT_EQ(sig.attribute("Id"), "sig");
    const XmlView info = sig.child("SignedInfo");
    EXPECT_EQ(info.child("CanonicalizationMethod").attribute("Algorithm"), "c14n");
    const XmlView method = info.child("SignatureMethod");
    EXPECT_EQ(method.integer("HMACOutputLength"), 160);
    const XmlView ref = info.list("Reference").item(0);
    EXPECT_EQ(ref.attribute("URI"), "#data");
    EXPECT_EQ(ref.child("DigestMethod").attribute("Algorithm"), "sha256");
    EXPECT_EQ(ref.text("DigestValue"), "ZGln");
    // Transforms is itself a collection type, so its items are reached with items() and not by
    // naming a member.
    const XmlList transforms = ref.child("Transforms").items();
    ASSERT_EQ(transforms.count(), 2);
    const XmlView t0 = transforms.item(0);
    EXPECT_EQ(t0.attribute("Algorithm"), "xpath");
    // The empty XPath in the middle counts, which is why "c" is found at index 2.
    ASSERT_EQ(t0.items().count(), 3);
    EXPECT_EQ(t0.items().string_item(2), "c");
    EXPECT_EQ(transforms.item(1).items().count(), 0);
    // SignatureValue carries an Id and is therefore a view and not a text member; its content is
    // read from the node.
    EXPECT_EQ(xml::element_text(sig.child("SignatureValue").node()), "c2ln");

    const XmlView key = sig.child("KeyInfo");
    EXPECT_EQ(key.list("KeyName").count(), 2);
    EXPECT_EQ(key.list("X509Data").count(), 1);
    // None of these members is in the document, and each gives an empty list and no error.
    for (const char* empty : {"RetrievalMethod", "PGPData", "SPKIData", "MgmtData"})
        EXPECT_EQ(key.list(empty).count(), 0) << empty;
    const XmlView x509 = key.list("X509Data").item(0);
    // X509IssuerSerial stands between the two certificates. The list gathers elements by name, so
    // others in between neither end it nor shift its indexes.
    EXPECT_EQ(x509.list("X509Certificate").count(), 2);
    EXPECT_EQ(x509.list("X509Certificate").string_item(1), "Y2VydDI=");
    EXPECT_EQ(x509.list("X509IssuerSerial").item(0).text("X509SerialNumber"), "7");
    EXPECT_EQ(key.list("KeyValue").item(0).child("RSAKeyValue").text("Modulus"), "bW9k");
    EXPECT_EQ(sig.list("Object").item(0).attribute("MimeType"), "text/xml");

    // Value items: an empty KeyName is null; text items: an empty XPath is empty.
    set_strict_null_conversion(true);
    // With the strict switch on, a filled item is read as usual; only the empty one below raises
    // the error.
    EXPECT_EQ(key.list("KeyName").string_item(0), "one");
    EXPECT_EQ(error_of([&] { key.list("KeyName").string_item(1); }), XmlErrorKind::NullConversion);
    EXPECT_EQ(t0.items().string_item(1), "");
    {
        // The scope object makes conversion lenient and puts the previous value back when the
        // block ends, so the braces are needed for the check after them.
        const StrictNullConversionScope lenient(false);
        EXPECT_EQ(key.list("KeyName").string_item(1), "");
    }
    EXPECT_TRUE(strict_null_conversion());
}

// The number must be whole and fit into 32 bits with a sign: -2147483649 is one below the smallest
// such value, and 99999999999 is far above the largest. Such texts raise an error and are neither
// cut off nor wrapped round.
TEST(Eslog20Binding, HmacOutputLength) {
    for (const char* bad : {"abc", "99999999999", "1.5", "-2147483649"}) {
        SCOPED_TRACE(bad);
        const XmlView method = eslog20_view(QByteArray("<Invoice xmlns=\"urn:eslog:2.00\"><Signature><SignedInfo>"
                                               "<SignatureMethod><HMACOutputLength>") +
                                    bad + "</HMACOutputLength></SignatureMethod></SignedInfo></Signature></Invoice>")
                                   .child("Signature")
                                   .child("SignedInfo")
                                   .child("SignatureMethod");
        EXPECT_EQ(error_of([&] { method.integer("HMACOutputLength"); }), XmlErrorKind::Conversion);
    }
    const XmlView method = eslog20_view(QByteArray()).child("Signature").child("SignedInfo").child("SignatureMethod");
    // A length that is not given raises another kind of error than one that cannot be read, so a
    // caller can tell the two apart.
    EXPECT_EQ(error_of([&] { method.integer("HMACOutputLength"); }), XmlErrorKind::NullConversion);
    method.set_integer("HMACOutputLength", 160);
    // Reads the element directly, so the written text is confirmed without relying on integer(),
    // which is checked in the next line.
    EXPECT_EQ(xml::element_text(find_member_element(method.node(), "HMACOutputLength")), "160");
    EXPECT_EQ(method.integer("HMACOutputLength"), 160);
}

}  // namespace
}  // namespace zeter::einvoice
