// Turning the viewer's pages over a real store: the whole PDF and one of its pages, the
// shown image, the refusals, and the rule that enables the commands once attached.

#include "core/db/query.h"
#include "scanning/commands/rotate_pages.h"
#include "scanning/ocr_io/tiff_image.h"
#include "scanning/settings/scanner_settings.h"
#include "scanning/store/store_sql.h"
#include "scanning/tests/viewer_fixture.h"
#include "scanning/viewer/pdf_view.h"
#include "scanning/viewer/viewer_frame.h"
#include "testsupport/temp_settings.h"

#include <QAction>
#include <QBuffer>
#include <QImageReader>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

using test::add_document;
using test::jpeg_bytes;

using test::kWait;

// The /Rotate of every page.
std::vector<int> rotations(const QByteArray& pdf) {
    QPDF doc;
    // QPDF reads straight from the caller's bytes and makes no copy, so pdf has to stay alive as
    // long as doc does.
    doc.processMemoryFile("t.pdf", pdf.constData(), size_t(pdf.size()));
    std::vector<int> r;
    for (QPDFPageObjectHelper& p : QPDFPageDocumentHelper(doc).getAllPages()) {
        // /Rotate may be inherited from the page tree, and getAttribute follows that; a page
        // without the key anywhere counts as 0. The false asks for no private copy of a shared
        // value, as it is only read here.
        QPDFObjectHandle o = p.getAttribute("/Rotate", false);
        r.push_back(o.isInteger() ? int(o.getIntValue()) : 0);
    }
    return r;
}

// Gives each test its own settings, store and host widget. The frame from shown_frame is a local
// of the test body, so it is destroyed before these members, and the store and host outlive it.
class RotatePagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The scanner settings are global to the process, so they go back to their defaults before
        // a frame is built; otherwise a value left by an earlier test would leak in.
        scanner_settings() = TSkenerNastavitve();
        host.resize(1000, 700);
    }
    std::unique_ptr<TfrmSkenOgled2> shown_frame(bool wired = true) {
        auto f = std::make_unique<TfrmSkenOgled2>(&host);
        if (wired) wire_rotate_commands(*f);
        f->resize(1000, 700);
        host.show();
        f->show();
        QString error;
        auto q = store_query("select d.ID_DOK, d.OPOMBA from DOKUMENT d order by d.ID_DOK", {}, {}, &error);
        EXPECT_TRUE(q) << error.toStdString();
        f->PripraviPrikaz(q.get(), {.columns = {"ID_DOK", "OPOMBA"}, .best_fit = true});
        // Runs the event loop until the first document has loaded. Without the wait a test could
        // trigger a command before there is anything to turn.
        EXPECT_TRUE(QTest::qWaitFor([&] { return f->document_loads() >= 1; }, kWait));
        return f;
    }
    // Reads the page back from the database and not from the frame, so a turn that only changed
    // the view would be noticed. A failed query gives an empty array.
    QByteArray stored(int auto_id) {
        QString error;
        auto q = store_query("select VSEBINA from DOKUMENT_VSEBINA where AUTO_ID=?", {{{}, auto_id}}, {}, &error);
        EXPECT_TRUE(q && !q->is_empty()) << error.toStdString();
        return q ? q->field("VSEBINA").as_bytes() : QByteArray();
    }
    zeter::test::TempSettings settings;
    test::StoreDatabase s;
    QWidget host;
};

TEST_F(RotatePagesTest, TurningAllPdfPagesStoresTheDocumentAndKeepsTheShownPage) {
    add_document(s, 1, {}, 0, {{"b.pdf", test::make_pdf({"1", "2", "3", "4", "5"})}});
    const int id = test::page_auto_id(s, 1, 1);
    auto f = shown_frame();
    ASSERT_EQ(f->active_tab_name(), QString("cxTabPDF"));
    QAction* all = f->action("actRotate90All");
    ASSERT_TRUE(all->isEnabled());
    // Pages count from zero here: 3 is the fourth of the five.
    f->pdf_view()->go_to_page(3);
    all->trigger();
    EXPECT_EQ(rotations(stored(id)), std::vector<int>(5, 90));
    // The frame's own row must hold the same bytes as the store after a turn, not those from
    // before it.
    EXPECT_EQ(f->memStrani.field("VSEBINA").as_bytes(), stored(id));
    EXPECT_EQ(f->pdf_view()->page_count(), 5);
    EXPECT_EQ(f->pdf_view()->current_page(), 3);

    // Turns add to the rotation already stored: 90 + 270 + 270 = 630, which is 270 after taking
    // off a full circle.
    f->action("actRotate270All")->trigger();
    f->action("actRotate270All")->trigger();
    EXPECT_EQ(rotations(stored(id)), std::vector<int>(5, 270));

    // One page: the viewer's current one, and the view returns to it.
    f->pdf_view()->go_to_page(1);
    // Only the second page (index 1) changes: 270 + 90 = 360, stored as 0. The turn by 270 below
    // brings it back in line with the others.
    f->action("actRotatePage90")->trigger();
    EXPECT_EQ(rotations(stored(id)), (std::vector<int>{270, 0, 270, 270, 270}));
    EXPECT_EQ(f->pdf_view()->current_page(), 1);
    f->action("actRotatePage270")->trigger();
    EXPECT_EQ(rotations(stored(id)), (std::vector<int>{270, 270, 270, 270, 270}));
    EXPECT_TRUE(s.ui().messages().empty());
}

TEST_F(RotatePagesTest, TheShownImageIsTurnedInItsOwnFormat) {
    add_document(s, 1, {}, 0, {{"a.jpg", jpeg_bytes(120, 160)}});
    const int id = test::page_auto_id(s, 1, 1);
    auto f = shown_frame();
    ASSERT_EQ(f->active_tab_name(), QString("cxTabStran"));
    f->action("actRotate90All")->trigger();
    QByteArray data = stored(id);
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    // A quarter turn swaps the sides, so 120 x 160 becomes 160 x 120, both in the stored JPEG and
    // in the image on screen.
    EXPECT_EQ(reader.size(), QSize(160, 120));
    EXPECT_EQ(f->shown_image().size(), QSize(160, 120));
    // Left turns the top edge to the left: the top-left corner ends bottom-left.
    f->action("actRotate270All")->trigger();
    EXPECT_EQ(f->shown_image().size(), QSize(120, 160));
    EXPECT_TRUE(s.ui().messages().empty());
}

TEST_F(RotatePagesTest, RefusalsLeaveTheStoredPageAsItWas) {
    // A TIFF of several pages would keep only the shown one.
    const QByteArray tiff = test::tiff_bytes(3);
    add_document(s, 1, {}, 0, {{"scan.tif", tiff}});
    const int id = test::page_auto_id(s, 1, 1);
    auto f = shown_frame();
    s.ui().clear_messages();
    f->action("actRotate90All")->trigger();
    // Compares every byte, so a file written again with the same three pages would fail too.
    EXPECT_EQ(stored(id), tiff);
    EXPECT_EQ(tiff_page_count(stored(id)), 3);
    ASSERT_EQ(s.ui().messages().size(), 1u);
    EXPECT_EQ(s.ui().last_message().text, QString("Slike z več stranmi ni mogoče obrniti!"));

    // A PDF page that does not exist, and a PDF that cannot be read.
    QString error;
    // The index is zero-based and the message counts from one: index 2 of a two-page PDF is
    // reported as page 3.
    EXPECT_TRUE(rotate_pdf_pages(test::make_pdf({"1", "2"}), 2, RotationKind::Right, &error).isEmpty());
    EXPECT_EQ(error, QString("PDF nima strani 3!"));
    error.clear();
    // An index of -1 means all pages. On failure the result is empty and the reason is in error.
    EXPECT_TRUE(rotate_pdf_pages(QByteArray("%PDF-1.4 broken"), -1, RotationKind::Half, &error).isEmpty());
    EXPECT_TRUE(error.startsWith("PDF datoteke ni mogoče prebrati")) << error.toStdString();
    EXPECT_EQ(rotations(rotate_pdf_pages(test::make_pdf({"1", "2"}), -1, RotationKind::Half, &error)),
              (std::vector<int>{180, 180}));
}

TEST_F(RotatePagesTest, TheCommandsStayOffUntilAttached) {
    add_document(s, 1, {}, 0, {{"a.jpg", jpeg_bytes()}});
    auto bare = shown_frame(false);
    for (const char* n : {"actRotate90All", "actRotate270All", "actRotatePage90", "actRotatePage270"})
        EXPECT_FALSE(bare->action(n)->isEnabled()) << n;
    // The unwired frame goes first, so that only one frame at a time lives on the shared host.
    bare.reset();
    auto f = shown_frame();
    EXPECT_TRUE(f->action("actRotate90All")->isEnabled());
    EXPECT_TRUE(f->action("actRotate270All")->isEnabled());
    EXPECT_EQ(f->action("actRotate90All")->text(), QString("Obrni vse strani za 90 stopinj v desno"));
    EXPECT_EQ(f->action("actRotate270All")->text(), QString("Obrni vse strani za 90 stopinj v levo"));
    EXPECT_EQ(f->action("actRotatePage90")->text(), QString("Obrni stran za 90 stopinj v desno"));
    EXPECT_EQ(f->action("actRotatePage270")->text(), QString("Obrni stran za 90 stopinj v levo"));
}

}  // namespace
}  // namespace zeter::scanning
