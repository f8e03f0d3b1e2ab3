// The conventions of the table-driven bindings, on the e-SLOG 1.x binding.

#include "einvoice/binding/eslog1_binding.h"
#include "einvoice/binding/eslog_loader.h"
#include "einvoice/xml/strict_null_conversion.h"
#include "einvoice/xml/xml_error.h"
#include "einvoice/xml/xml_names.h"
#include "einvoice/tests/test_support.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <limits>

namespace zeter::einvoice {
namespace {

using test::error_of;

// The buffer and its bytes are gone when this returns, so the loader must have read everything it
// needs by then; the returned view cannot lean on the stream. The copy is needed because QBuffer
// takes a pointer to a non-const array.
XmlView eslog1_view(const QByteArray& xml) {
    QByteArray copy = xml;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return load_eslog1_invoice(&buffer);
}

// Returns the view of Racun alone. The root view is a temporary that dies here, so a child view
// has to keep the document usable without it.
XmlView racun(const char* body) {
    return eslog1_view(QByteArray("<IzdaniRacunEnostavni><Racun>") + body + "</Racun></IzdaniRacunEnostavni>").child("Racun");
}

// Reading an absent member appends an element for it, so the name of the last child shows whether
// a read has changed the document.
std::string last_child_name(const XmlView& v) { return v.node().last_child().name(); }

TEST(Eslog1Binding, TablesAreComplete) {
    const Schema& schema = eslog1_schema();
    EXPECT_TRUE(schema.problems().isEmpty()) << schema.problems().join('\n').toStdString();
    const test::SchemaCounts counts = test::schema_counts(schema);
    // These totals are pinned to the tables: adding or removing a type or a list means changing
    // the numbers here too.
    EXPECT_EQ(counts.views, 46);
    EXPECT_EQ(counts.collection_types, 1);
    EXPECT_EQ(counts.lists, 34u);
    // The same member name can be read-only in one type and writable in another. The Writes test
    // below relies on this difference.
    EXPECT_FALSE(schema.type("TXMLGlavaRacuna")->member("StroskovnoMesto")->has_write());
    EXPECT_TRUE(schema.type("TXMLPostavkeRacuna")->member("StroskovnoMesto")->has_write());
}

TEST(Eslog1Binding, ProblemsOfABrokenTableAreNamed) {
    // One fault of each kind: a child of an undefined type, a member given twice, a collection
    // whose item type is undefined, and a text member inside a collection type. Building the
    // schema does not fail; the faults are gathered and reported by problems().
    const Schema broken("broken", "R", {}, "TR",
                        {{"TR", "R", {child("A", "TMissing"), text("B"), text("B")}},
                         collection_type("TC", "C", "I", "TNone", {text("NotAnAttribute")})});
    const QString problems = broken.problems().join('\n');
    EXPECT_TRUE(problems.contains("TMissing"));
    EXPECT_TRUE(problems.contains("TR.B is defined twice"));
    EXPECT_TRUE(problems.contains("TNone"));
    EXPECT_TRUE(problems.contains("NotAnAttribute"));
}

TEST(Eslog1Binding, AbsentTextMemberReadsEmptyAndIsAppended) {
    const XmlView glava = racun("<GlavaRacuna><StevilkaRacuna>1</StevilkaRacuna></GlavaRacuna>").list("GlavaRacuna").item(0);
    // This read has a side effect: it returns an empty string and adds the missing element to the
    // document.
    EXPECT_EQ(glava.text("StroskovnoMesto"), "");
    EXPECT_EQ(last_child_name(glava), "StroskovnoMesto");
    EXPECT_EQ(glava.text("StroskovnoMesto"), "");  // found now: no second one
    EXPECT_EQ(std::distance(glava.node().begin(), glava.node().end()), 2);
}

TEST(Eslog1Binding, EmptyValuesAreNullUnderTheStrictSwitch) {
    const XmlView r = racun("<PostavkeRacuna><Postavka><IdentifikacijaArtikla><StevilkaArtikla/>"
                            "</IdentifikacijaArtikla></Postavka></PostavkeRacuna>"
                            "<GlavaRacuna><VrstaRacuna/></GlavaRacuna><Lokacije><NazivLokacije/></Lokacije>");
    // The views are taken once, before either scope begins. The same views first give errors and
    // then empty values, so the switch is looked at when a value is read and not when a view is
    // made.
    const XmlView postavka = r.list("PostavkeRacuna").item(0).child("Postavka");
    const XmlView id = postavka.child("IdentifikacijaArtikla");
    const XmlList kinds = r.list("GlavaRacuna").item(0).list("VrstaRacuna");
    const XmlList places = r.list("Lokacije").item(0).list("NazivLokacije");
    {
        // The block ends the strict scope before the lenient one starts. Inside it a missing
        // element and an empty one are treated alike, as null, and value_or_null is the way to ask
        // without an error.
        const StrictNullConversionScope strict(true);
        EXPECT_EQ(error_of([&] { postavka.integer("StevilkaVrstice"); }), XmlErrorKind::NullConversion);
        EXPECT_EQ(error_of([&] { id.value("StevilkaArtikla"); }), XmlErrorKind::NullConversion);
        EXPECT_EQ(error_of([&] { kinds.string_item(0); }), XmlErrorKind::NullConversion);
        EXPECT_FALSE(id.value_or_null("StevilkaArtikla").has_value());
        EXPECT_EQ(places.string_item(0), "");  // the lists of Lokacije are null-tolerant
    }
    const StrictNullConversionScope lenient(false);
    EXPECT_EQ(postavka.integer("StevilkaVrstice"), 0);
    EXPECT_EQ(last_child_name(postavka), "StevilkaVrstice");  // left behind, empty
    EXPECT_EQ(id.value("StevilkaArtikla"), "");
    EXPECT_EQ(kinds.string_item(0), "");
}

TEST(Eslog1Binding, StrictSwitchScopeRestoresOnEveryExit) {
    // Strict is set by hand first, so the check after the catch has a known value to find. The
    // scope lives inside the try block: unwinding destroys it before the handler is entered.
    set_strict_null_conversion(true);
    try {
        const StrictNullConversionScope lenient(false);
        EXPECT_FALSE(strict_null_conversion());
        throw std::runtime_error("out");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(strict_null_conversion());
}

TEST(Eslog1Binding, NumbersThatAreNotNumbersAreConversionErrors) {
    const XmlView r = racun("<PostavkeRacuna><Postavka><StevilkaVrstice>1.5</StevilkaVrstice></Postavka></PostavkeRacuna>"
                            "<PlacilniPogoji><SkupniOdstotki><Odstotek>2,5</Odstotek></SkupniOdstotki></PlacilniPogoji>"
                            "<PlacilniPogoji><SkupniOdstotki><Odstotek>abc</Odstotek></SkupniOdstotki></PlacilniPogoji>");
    // A fraction is not cut down to 1; an integer member takes whole numbers only.
    EXPECT_EQ(error_of([&] { r.list("PostavkeRacuna").item(0).child("Postavka").integer("StevilkaVrstice"); }),
              XmlErrorKind::Conversion);
    // A decimal comma is accepted when reading a real, while set_real writes a point, as the
    // Writes test shows.
    EXPECT_FLOAT_EQ(r.list("PlacilniPogoji").item(0).child("SkupniOdstotki").real("Odstotek"), 2.5f);
    EXPECT_EQ(error_of([&] { r.list("PlacilniPogoji").item(1).child("SkupniOdstotki").real("Odstotek"); }),
              XmlErrorKind::Conversion);
}

TEST(Eslog1Binding, CollectionsAreLiveViewsInDocumentOrder) {
    const XmlView r = racun("<GlavaRacuna><StevilkaRacuna>a</StevilkaRacuna><StevilkaRacuna>b</StevilkaRacuna>"
                            "</GlavaRacuna><GlavaRacuna/><GlavaRacuna/>"
                            "<PostavkeRacuna/><PostavkeRacuna/><PovzetekZneskovRacuna/><PostavkeRacuna><Postavka>"
                            "<StevilkaVrstice>3</StevilkaVrstice></Postavka></PostavkeRacuna>");
    // This list object is kept through the changes below, and its count follows them without being
    // fetched again.
    const XmlList headers = r.list("GlavaRacuna");
    EXPECT_EQ(headers.count(), 3);
    EXPECT_EQ(headers.item(0).list("StevilkaRacuna").count(), 2);
    EXPECT_EQ(headers.item(0).list("StevilkaRacuna").string_item(1), "b");
    // Members of a list need not stand side by side: PovzetekZneskovRacuna lies between the second
    // and the third.
    EXPECT_EQ(r.list("PostavkeRacuna").count(), 3);
    EXPECT_EQ(r.list("PostavkeRacuna").item(2).child("Postavka").integer("StevilkaVrstice"), 3);

    // add() appends at the very end of the parent, here after the last PostavkeRacuna and not next
    // to the other headers.
    const XmlView added = headers.add();
    EXPECT_EQ(headers.count(), 4);
    EXPECT_EQ(added.node(), r.node().last_child());
    // insert(0) puts the new element in front of the current first header, which is also the first
    // child of Racun.
    const XmlView first = headers.insert(0);
    EXPECT_EQ(first.node(), r.node().first_child());
    EXPECT_EQ(headers.item(0).node(), first.node());
    EXPECT_EQ(headers.count(), 5);
    // With five headers the valid indexes are 0 to 4, so an index equal to the count is already an
    // error.
    EXPECT_EQ(error_of([&] { headers.item(5); }), XmlErrorKind::ListIndex);
    EXPECT_EQ(error_of([&] { headers.item(-1); }), XmlErrorKind::ListIndex);
    // This takes away the header inserted above, so item 0 is again the one that holds "a" and
    // "b".
    headers.remove(0);
    EXPECT_EQ(headers.count(), 4);

    const XmlList numbers = headers.item(0).list("StevilkaRacuna");
    // The list goes from a, b to a, between, b, and so "b" moves from index 1 to 2.
    numbers.insert_string(1, "between");
    EXPECT_EQ(numbers.string_item(1), "between");
    EXPECT_EQ(numbers.string_item(2), "b");
}

TEST(Eslog1Binding, PrefixedMemberMatchesOnlyItsPrefix) {
    const XmlView root = eslog1_view("<IzdaniRacunEnostavni xmlns:x=\"http://www.w3.org/2000/09/xmldsig#\">"
                              "<x:Signature>s</x:Signature></IzdaniRacunEnostavni>");
    // A member named with a prefix is compared by the written name. The prefix x is bound to the
    // signature namespace and still does not match, so a new ds:Signature is appended.
    EXPECT_EQ(root.text("ds:Signature"), "");
    EXPECT_EQ(last_child_name(root), "ds:Signature");
    const XmlView signed_root = eslog1_view("<IzdaniRacunEnostavni><ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\">"
                                     "<ds:SignedInfo/></ds:Signature></IzdaniRacunEnostavni>");
    // Here the name matches, but the element holds another element and cannot be read as plain
    // text.
    EXPECT_EQ(error_of([&] { signed_root.text("ds:Signature"); }), XmlErrorKind::TextNode);
}

TEST(Eslog1Binding, AttributeMembers) {
    const XmlView r = racun("<ReferencniDokumenti><VrstaDokumenta>ON</VrstaDokumenta></ReferencniDokumenti>"
                            "<ReferencniDokumenti VrstaDokumenta=\"AAK\"/>");
    const XmlView as_child = r.list("ReferencniDokumenti").item(0);
    // A child element of the same name is not mistaken for the attribute. As with text members,
    // the read returns an empty string and creates the missing attribute.
    EXPECT_EQ(as_child.attribute("VrstaDokumenta"), "");
    EXPECT_TRUE(as_child.node().attribute("VrstaDokumenta"));
    EXPECT_EQ(r.list("ReferencniDokumenti").item(1).attribute("VrstaDokumenta"), "AAK");
    r.set_attribute("Id", "data");
    EXPECT_STREQ(r.node().attribute("Id").value(), "data");
}

TEST(Eslog1Binding, Writes) {
    const XmlView r = racun("<PostavkeRacuna><Postavka/><StroskovnoMesto><x/></StroskovnoMesto></PostavkeRacuna>"
                            "<GlavaRacuna/><PlacilniPogoji/>");
    const XmlView line = r.list("PostavkeRacuna").item(0);
    // StevilkaVrstice does not exist yet; the write creates it.
    line.child("Postavka").set_integer("StevilkaVrstice", -12);
    EXPECT_EQ(line.child("Postavka").integer("StevilkaVrstice"), -12);
    const XmlView percent = r.list("PlacilniPogoji").item(0).child("SkupniOdstotki");
    percent.set_real("Odstotek", 2.5f);
    EXPECT_STREQ(percent.node().child("Odstotek").child_value(), "2.5");
    percent.set_real("Odstotek", std::numeric_limits<float>::quiet_NaN());
    EXPECT_STREQ(percent.node().child("Odstotek").child_value(), "NaN");
    // An element that has child elements is refused as a target, so the write cannot silently
    // replace its content.
    EXPECT_EQ(error_of([&] { line.set_text("StroskovnoMesto", "7"); }), XmlErrorKind::TextNode);
    const XmlView header = r.list("GlavaRacuna").item(0);
    // Writing a read-only member gives the same error kind as a name that is not in the table at
    // all.
    EXPECT_EQ(error_of([&] { header.set_text("StroskovnoMesto", "7"); }), XmlErrorKind::UnknownMember);
    EXPECT_EQ(error_of([&] { header.text("NoSuchMember"); }), XmlErrorKind::UnknownMember);
    EXPECT_EQ(error_of([&] { header.text("VrstaRacuna"); }), XmlErrorKind::UnknownMember);  // a list, not text
}

TEST(Eslog1Binding, RootIsMatchedByNameAlone) {
    const XmlView in_namespace = eslog1_view("<x:IzdaniRacunEnostavni xmlns:x=\"urn:anything\"><x:Racun Id=\"n\"/>"
                                      "</x:IzdaniRacunEnostavni>");
    // The root is accepted in any namespace, and its children are then looked for in the namespace
    // of their owner. Racun is therefore found under the prefix x although the table has no prefix
    // for it.
    const XmlView racun_view = in_namespace.child("Racun");
    EXPECT_EQ(racun_view.attribute("Id"), "n");
    // New elements take the owner's prefix and so its namespace.
    EXPECT_EQ(racun_view.list("GlavaRacuna").count(), 0);
    // A list with nothing in it can still create its first element, because the element name comes
    // from the table.
    racun_view.list("GlavaRacuna").add();
    EXPECT_EQ(last_child_name(racun_view), "x:GlavaRacuna");
    EXPECT_EQ(xml::namespace_uri(racun_view.node().last_child()), "urn:anything");

    const XmlView defaulted = eslog1_view("<IzdaniRacunEnostavni xmlns=\"urn:e\"><Racun Id=\"d\"/></IzdaniRacunEnostavni>");
    EXPECT_EQ(defaulted.child("Racun").attribute("Id"), "d");

    // A wrong root is refused by the loader itself, before any view exists.
    EXPECT_EQ(error_of([] { eslog1_view("<Invoice/>"); }), XmlErrorKind::InterfaceCast);
}

TEST(Eslog1Binding, ChildOfAnotherNamespaceIsNotTheMember) {
    const XmlView root = eslog1_view("<IzdaniRacunEnostavni xmlns=\"urn:e\"><Racun xmlns=\"urn:other\" Id=\"o\"/>"
                              "</IzdaniRacunEnostavni>");
    EXPECT_EQ(root.child("Racun").attribute("Id"), "");  // a new Racun was added
    // The foreign Racun stays in place beside the new one, which makes two children. Had it been
    // matched, the Id above would have read "o".
    EXPECT_EQ(std::distance(root.node().begin(), root.node().end()), 2);
}

TEST(Eslog1Binding, CollectionType) {
    const XmlView root = eslog1_view("<IzdaniRacunEnostavni><Predstavitve><Predstavitev Id=\"p1\"/><Druga/>"
                              "<Predstavitev Id=\"p2\"/></Predstavitve></IzdaniRacunEnostavni>");
    // The view of a collection type hands out its repeated elements directly through items().
    // Druga is skipped, so index 1 is the third child. The root is not such a type, and asking it
    // for items() is an error.
    const XmlList items = root.child("Predstavitve").items();
    ASSERT_EQ(items.count(), 2);
    EXPECT_EQ(items.item(1).attribute("Id"), "p2");
    EXPECT_EQ(error_of([&] { root.items(); }), XmlErrorKind::UnknownMember);
}

TEST(Eslog1Binding, EmptyStreamGivesAnEmptyRoot) {
    // A stream with no bytes and one with only a UTF-8 byte order mark are treated alike: the
    // loader makes up an empty root, and members can be read from it as usual. A null stream gives
    // the same root.
    for (const QByteArray& xml : {QByteArray(), QByteArray("\xEF\xBB\xBF")}) {
        const XmlView root = eslog1_view(xml);
        EXPECT_STREQ(root.node().name(), "IzdaniRacunEnostavni");
        EXPECT_EQ(root.child("Racun").list("PostavkeRacuna").count(), 0);
        EXPECT_EQ(root.text("ds:Signature"), "");
    }
    EXPECT_STREQ(load_eslog1_invoice(nullptr).node().name(), "IzdaniRacunEnostavni");
}

TEST(EslogLoader, TextRepairs) {
    // The first case is a UTF-8 byte order mark misread as Windows-1250, removed only at the
    // start. Up to 8 characters before the XML declaration are dropped, 9 are kept, and the
    // declaration is matched by case. The two letter repairs change the first occurrence only. The
    // literal with \x0C is split because the following b would otherwise count as a hex digit.
    struct Case {
        QString in, out;
    } cases[] = {
        {QString::fromUtf8("ď»ż<a/>ď»ż"), QString::fromUtf8("<a/>ď»ż")},
        {"1234<?xml version=\"1.0\"?><a/>", "<?xml version=\"1.0\"?><a/>"},
        {"12345678<?xml version=\"1.0\"?>", "<?xml version=\"1.0\"?>"},
        {"123456789<?xml version=\"1.0\"?>", "123456789<?xml version=\"1.0\"?>"},
        {"<?xml version=\"1.0\"?>", "<?xml version=\"1.0\"?>"},
        {"x<?XML version=\"1.0\"?>", "x<?XML version=\"1.0\"?>"},
        {QString("aD\x0C" "bD\x0C"), QString::fromUtf8("aČbD\x0C")},
        {QString("D\x0D\nD\x0D\n"), QString::fromUtf8("č\nD\x0D\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        QString text = c.in;
        // The repair works in place, so it gets a copy and the case keeps its input.
        repair_eslog_text(text);
        EXPECT_EQ(text, c.out);
    }
}

}  // namespace
}  // namespace zeter::einvoice
