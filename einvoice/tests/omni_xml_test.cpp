// The TOmniXML holder.

#include "einvoice/xml/omni_xml.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace zeter::einvoice {
namespace {

TEST(OmniXml, NewDocumentInOrder) {
    TOmniXML x;
    // The fifth argument picks the mode: false builds a new document with the first argument as
    // its root name, while true, as in LoadsAFile, takes that argument as a path.
    ASSERT_TRUE(x.CreateNew("POSTEVSE", "1.0", "windows-1250", "", false, ""));
    EXPECT_EQ(x.XML(), "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<POSTEVSE />\n");
    EXPECT_STREQ(x.Root.name(), "POSTEVSE");
    EXPECT_EQ(x.LastPI.type(), pugi::node_declaration);

    TOmniXML all;
    all.CreateNew("r", "1.0", "", "made here", false, "view.xsl");
    EXPECT_EQ(all.XML(), "<?xml version=\"1.0\" encoding=\"\"?>\n<!--made here-->\n"
                         "<?xml-stylesheet type=\"text/xsl\" href=\"view.xsl\"?>\n<r />\n");
    // LastPI is the last instruction written: the declaration in the first document, the
    // stylesheet here. The comment between them does not count.
    EXPECT_STREQ(all.LastPI.name(), "xml-stylesheet");
}

TEST(OmniXml, EmptyAndCleared) {
    TOmniXML x;
    x.CreateNew("", "", "windows-1250", "", false, "");
    ASSERT_TRUE(x.Document);
    EXPECT_FALSE(x.Root);
    EXPECT_FALSE(x.LastPI);
    EXPECT_EQ(x.XML(), "");
    x.Clear();
    EXPECT_FALSE(x.Document);
    TOmniXML nothing;
    nothing.Clear();
    EXPECT_FALSE(nothing.Document);
}

TEST(OmniXml, LoadsAFile) {
    const QString path = qEnvironmentVariable("ZETER_TEST_TMP") + "/omni.xml";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Byte 0x8A is Š in windows-1250; pugixml holds UTF-8, so it must arrive as C5 A0.
    f.write("<?xml version=\"1.0\" encoding=\"windows-1250\"?><POSTEVSE><P n=\"\x8A\"/></POSTEVSE>");
    f.close();
    TOmniXML x;
    ASSERT_TRUE(x.CreateNew(path, "ignored", "", "", true, ""));
    EXPECT_STREQ(x.Root.first_child().attribute("n").value(), "\xC5\xA0");  // Š
    // A failed load must not leave the root of the file loaded before.
    EXPECT_FALSE(x.CreateNew(path + ".missing", "", "", "", true, ""));
    EXPECT_FALSE(x.Root);
}

}  // namespace
}  // namespace zeter::einvoice
