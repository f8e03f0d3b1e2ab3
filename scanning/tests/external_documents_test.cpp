// External documents: how each kind of link is shown, the button panel's colours, the
// external image's zoom and the list's structure.

#include "scanning/external/external_documents.h"

#include "core/memdata/mem_dataset.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

TEST(ExternalDocuments, EachLinkGetsItsDisplay) {
    struct Case {
        const char* link;
        bool web_browser;
        bool existing;
        ExternalView view;
        int flags;
    };
    const Case cases[] = {
        {"", false, false, ExternalView::None, 0},
        {"   ", true, false, ExternalView::None, 0},
        {"/srv/skeni/racun.pdf", true, true, ExternalView::DefaultProgram, 0},
        {"/srv/skeni/racun.PDF", false, true, ExternalView::Pdf, 0},
        {"/srv/skeni/stran.tif", false, true, ExternalView::Image, 0},
        {"/srv/skeni/slika.jpg", false, true, ExternalView::Image, 0},
        {"/srv/skeni/opis.txt", false, true, ExternalView::File, 14},
        {"/srv/skeni/ni.pdf", false, false, ExternalView::Address, 6},
        {"https://example.com/dokument", false, false, ExternalView::Address, 6},
    };
    for (const Case& c : cases) {
        const ExternalLinkDisplay d = external_link_display(c.link, c.web_browser, c.existing);
        EXPECT_EQ(d.view, c.view) << c.link;
        EXPECT_EQ(d.navigation_flags, c.flags) << c.link;
        EXPECT_EQ(d.buttons, QString(c.link).trimmed().isEmpty() ? QColor(0xEE, 0xCC, 0xAA) : QColor(0xAA, 0xDD, 0xAA))
            << c.link;
    }
    EXPECT_EQ(external_image_zoom(100, true), 110);
    EXPECT_EQ(external_image_zoom(100, false), 90);
    EXPECT_EQ(external_image_zoom(10, false), 10);

    memdata::MemDataset memExt;
    ASSERT_TRUE(make_external_list(memExt));
    ASSERT_TRUE(memExt.append_record({QDateTime(QDate(2026, 3, 5), QTime(9, 0)), "https://example.com/a", "Opis"}));
    EXPECT_EQ(memExt.field("URL").as_string(), "https://example.com/a");
}

}  // namespace
}  // namespace zeter::scanning
