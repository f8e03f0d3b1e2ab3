// External documents: how each kind of link is shown, the button panel's colours, the
// external image's zoom and the list's structure; the panel that shows them.

#include "scanning/external/external_documents.h"
#include "scanning/external/external_documents_panel.h"

#include "core/memdata/mem_dataset.h"
#include "core/system/open_with_program.h"
#include "scanning/ocr_io/tiff_image.h"
#include "scanning/viewer/pdf_view.h"
#include "scanning/viewer/viewer_frame.h"

#include <QDateTime>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

TEST(ExternalDocuments, EachLinkGetsItsDisplay) {
    // The cases also fix which rule goes first: a blank link shows nothing even with the browser
    // switch on, the switch then beats the file type, and a missing file becomes an address
    // despite its ".pdf". The case of the extension doesn't matter.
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
        // The colour depends on the link being blank or not; neither the view nor the file's
        // existence changes it.
        EXPECT_EQ(d.buttons, QString(c.link).trimmed().isEmpty() ? QColor(0xEE, 0xCC, 0xAA) : QColor(0xAA, 0xDD, 0xAA))
            << c.link;
    }
    // One step is 10 either way, and 10 is the floor: a further step down would give 0 and an
    // image without size.
    EXPECT_EQ(external_image_zoom(100, true), 110);
    EXPECT_EQ(external_image_zoom(100, false), 90);
    EXPECT_EQ(external_image_zoom(10, false), 10);

    memdata::MemDataset memExt;
    ASSERT_TRUE(make_external_list(memExt));
    // Values go in by column position: time, link, description. The appended record is then the
    // current one, so the field reads back without moving.
    ASSERT_TRUE(memExt.append_record({QDateTime(QDate(2026, 3, 5), QTime(9, 0)), "https://example.com/a", "Opis"}));
    EXPECT_EQ(memExt.field("URL").as_string(), "https://example.com/a");
}


// The panel: every kind of link in its view, the focused row on its own or only when
// asked, the default program for web addresses, the image zoom by the mouse, and the
// views emptied; in the viewer frame it stays hidden with the switches as they are.
class ExternalPanelTest : public ::testing::Test {
protected:
    // Swaps the desktop opener for one that records the address and reports success, so no program
    // starts during the tests. The files are written here, one for each kind of view.
    ExternalPanelTest() {
        previous_opener_ = set_desktop_opener([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
        // The 40 by 20 size is checked again in the panel, which shows that the picture was really
        // decoded.
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(QColor(30, 200, 30));
        EXPECT_TRUE(image.save(file("slika.jpg")));
        EXPECT_TRUE(write_jpeg_tiff(image, file("stran.tif"), 200, 90));
        {
            // The inner block matters: the painter is destroyed before the writer, which completes
            // the PDF before a test opens it. No new page is started, so the document has one
            // page.
            QPdfWriter pdf(file("racun.pdf"));
            QPainter painter(&pdf);
            painter.drawText(100, 100, "Račun");
        }
        QFile text(file("opis.txt"));
        EXPECT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("Opis dokumenta");
    }
    // The recording opener holds a pointer to this fixture, so the earlier one is put back before
    // the members are destroyed.
    ~ExternalPanelTest() override { set_desktop_opener(std::move(previous_opener_)); }
    QString file(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    // Addresses handed to the opener, in the order of the calls.
    QStringList opened;

private:
    DesktopOpener previous_opener_;
};

TEST_F(ExternalPanelTest, EachLinkShowsInItsViewAndWebAddressesGoToTheDefaultProgram) {
    ExternalDocumentsPanel panel;
    panel.resize(600, 500);
    panel.show();
    const QDateTime when(QDate(2026, 3, 5), QTime(9, 0));
    // Rows 0 to 5 in this order: JPEG, TIFF, PDF, text, web address, missing file. The row numbers
    // further down refer to it.
    for (const QString& link : {file("slika.jpg"), file("stran.tif"), file("racun.pdf"), file("opis.txt"),
                                QString("https://example.com/dokument?id=7"), file("ni.pdf")})
        ASSERT_TRUE(panel.memExt.append_record({when, link, "Opis"}));
    // Called after the records are in; it makes the panel take up the list, set ExternalDocIsEmpty
    // and show the first row.
    panel.list_filled();
    EXPECT_FALSE(panel.ExternalDocIsEmpty);
    // Not on demand: the first row shows at once, and every row the focus moves to.
    EXPECT_EQ(panel.shown_view(), ExternalView::Image);
    EXPECT_EQ(panel.shown_image().size(), QSize(40, 20));
    EXPECT_EQ(panel.buttons_colour(), QColor(0xAA, 0xDD, 0xAA));
    // Left goes up and right goes down by 10: 100 to 110, then 110, 100, 90.
    panel.ExtDocImgMouseDown(Qt::LeftButton);
    EXPECT_EQ(panel.image_zoom(), 110);
    panel.ExtDocImgMouseDown(Qt::RightButton);
    panel.ExtDocImgMouseDown(Qt::RightButton);
    EXPECT_EQ(panel.image_zoom(), 90);

    struct Case {
        int row;
        ExternalView view;
        int flags;
    } cases[] = {{1, ExternalView::Image, 0}, {2, ExternalView::Pdf, 0}, {3, ExternalView::File, 14},
                 {4, ExternalView::Address, 6}, {5, ExternalView::Address, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Moving the current index is what a user does with the arrow keys; no separate call asks
        // the panel to show the row.
        panel.grid()->setCurrentIndex(panel.grid()->model()->index(c.row, 0));
        EXPECT_EQ(panel.shown_view(), c.view);
        EXPECT_EQ(panel.navigation_flags(), c.flags);
    }
    // An assertion, since the pointer is used right below and stays null until a PDF is shown.
    ASSERT_NE(panel.pdf_view(), nullptr) << "made when the first PDF shows";
    // The loop ended on row 5, so the focus goes back to the PDF and then to the text to look at
    // their contents.
    panel.grid()->setCurrentIndex(panel.grid()->model()->index(2, 0));
    EXPECT_EQ(panel.pdf_view()->page_count(), 1);
    panel.grid()->setCurrentIndex(panel.grid()->model()->index(3, 0));
    EXPECT_TRUE(panel.browser()->toPlainText().contains("Opis dokumenta"));
    // Rows 4 and 5 both show as an address, but the missing file isn't handed to the opener, so
    // there is one entry.
    EXPECT_EQ(opened, QStringList{"https://example.com/dokument?id=7"});
    panel.grid()->setCurrentIndex(panel.grid()->model()->index(5, 0));
    EXPECT_EQ(panel.message(), "Dokument " + file("ni.pdf") + " ne obstaja.");

    // Empties the views as well as hiding them: picture and text must be gone, and the buttons
    // take the colour of a blank link.
    panel.ExternalDocIzklop();
    EXPECT_EQ(panel.shown_view(), ExternalView::None);
    EXPECT_TRUE(panel.shown_image().isNull());
    EXPECT_TRUE(panel.browser()->toPlainText().isEmpty());
    EXPECT_EQ(panel.buttons_colour(), QColor(0xEE, 0xCC, 0xAA));
}

TEST_F(ExternalPanelTest, OnDemandAndTheDefaultProgramSwitches) {
    ExternalDocumentsPanel panel;
    // Set before list_filled, which would otherwise show the first row at once.
    panel.IsExternalOnDemand = true;
    for (const QString& link : {file("slika.jpg"), file("opis.txt")})
        ASSERT_TRUE(panel.memExt.append_record({QDateTime(QDate(2026, 4, 1), QTime(8, 0)), link, "Opis"}));
    panel.list_filled();
    EXPECT_EQ(panel.shown_view(), ExternalView::None) << "on demand nothing shows by itself";
    panel.grid()->setCurrentIndex(panel.grid()->model()->index(1, 0));
    EXPECT_EQ(panel.shown_view(), ExternalView::None);
    // Return on the grid is the request. The focus is on row 1, the text file, so the file view
    // appears.
    QTest::keyClick(panel.grid(), Qt::Key_Return);
    EXPECT_EQ(panel.shown_view(), ExternalView::File);

    // With the default program every link goes there, an existing file as a file URL.
    panel.IsExternalWebBrowser = true;
    panel.ExternalDocNavigate(file("slika.jpg"));
    EXPECT_EQ(panel.shown_view(), ExternalView::DefaultProgram);
    EXPECT_EQ(opened, QStringList{QUrl::fromLocalFile(file("slika.jpg")).toString()});
    // The focus is still on row 1, so opis.txt is what goes to the opener and becomes the second
    // entry.
    panel.ExternalDocNavigate("  ");
    EXPECT_EQ(panel.shown_view(), ExternalView::DefaultProgram) << "a blank link is the focused row";
    EXPECT_EQ(opened.size(), 2);

    // An empty list: nothing is shown.
    panel.memExt.close();
    // Closing drops the structure along with the records, so the columns are made anew before the
    // panel reads the empty list.
    ASSERT_TRUE(make_external_list(panel.memExt));
    panel.list_filled();
    EXPECT_TRUE(panel.ExternalDocIsEmpty);
    EXPECT_EQ(panel.shown_view(), ExternalView::None);
}

TEST_F(ExternalPanelTest, TheViewerFrameKeepsThePanelHiddenWithItsSwitchesOff) {
    TfrmSkenOgled2 frame;
    frame.resize(900, 600);
    frame.show();
    ASSERT_NE(frame.external_panel(), nullptr);
    // All switches start off, so a host that sets none gets the viewer without the panel.
    EXPECT_FALSE(frame.IsExternalDoc || frame.IsExternalOnDemand || frame.IsExternalWebBrowser ||
                 frame.IsMixMerkoExternal || frame.EMerkoPriloge || frame.EMerkoOsvezi);
    EXPECT_FALSE(frame.external_panel()->isVisible());
    // A refresh on its own must not bring the panel up while the switches are off.
    frame.RefreshExternalPanel();
    EXPECT_FALSE(frame.external_panel()->isVisible());
    // A host that mixes the external list with the attachments gets it over the pages.
    frame.IsExternalDoc = true;
    frame.IsMixMerkoExternal = true;
    // Set on the frame, not on the panel; the refresh has to pass it on, which is checked below.
    frame.IsExternalOnDemand = true;
    frame.RefreshExternalPanel();
    EXPECT_TRUE(frame.external_panel()->isVisible());
    EXPECT_TRUE(frame.external_panel()->IsExternalOnDemand);
    // Visible isn't enough: the panel must also have been given room in the frame.
    EXPECT_GT(frame.external_panel()->width(), 0);
    // IsExternalDoc stays on here, so turning off the mixing is enough to hide the panel at the
    // next refresh.
    frame.IsMixMerkoExternal = false;
    frame.RefreshExternalPanel();
    EXPECT_FALSE(frame.external_panel()->isVisible());
}

}  // namespace
}  // namespace zeter::scanning
