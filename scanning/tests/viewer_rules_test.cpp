// The viewer's rules that need no window: simple PDF text, preview names, the command
// table, toolbar masks, the classification bar, page commands, link buffers, image
// readers and writers by file name.

#include "scanning/viewer/document_order.h"
#include "scanning/viewer/image_pages.h"
#include "scanning/viewer/preview_content.h"
#include "scanning/viewer/search_words.h"
#include "scanning/viewer/viewer_actions.h"
#include "scanning/viewer/viewer_toolbar.h"
#include "testsupport/temp_settings.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

// The text is rebuilt from drawing lines: the second number before Td is the height on the page,
// and the bracketed part before Tj is the text drawn there.
TEST(SimplePdfText, ParsesLineByLineContent) {
    struct Case {
        const char* what;
        QStringList lines;
        QString text;
    };
    // Runs of one letter are glued together, while two-letter runs at the same height are
    // separated by a blank. A changed height gives a line break, an escaped bracket loses its
    // backslash, and a first line of %PDF-1.4 yields empty text.
    const QList<Case> cases = {
        {"single letters join", {"%PDF-1.3", "BT", "10 700 Td", "(A)Tj", "(B)Tj", "(C)Tj", "ET"}, "ABC"},
        {"two-letter runs get a blank", {"%PDF-1.3", "10 700 Td", "(AB)Tj", "(CD)Tj"}, "AB CD"},
        {"escaped bracket", {"%PDF-1.3", "10 700 Td", "(x\\)y)Tj"}, "x)y"},
        {"new y starts a line", {"%PDF-1.3", "10 700 Td", "(Prva)Tj", "10 680 Td", "(Druga)Tj"}, "Prva\nDruga"},
        {"other version", {"%PDF-1.4", "10 700 Td", "(ABC)Tj"}, ""},
        {"no lines", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(extract_simple_pdf_text(c.lines), c.text) << c.what;
    // Each of the 2000 entries gets its own height and so its own line. Seven letters per line
    // plus the breaks between them make 15999 characters, well above the 6000 at which the result
    // is cut.
    QStringList many = {"%PDF-1.3"};
    for (int i = 0; i < 2000; ++i) many << QStringLiteral("10 %1 Td").arg(i + 1) << QStringLiteral("(Vrstica)Tj");
    EXPECT_EQ(extract_simple_pdf_text(many).size(), 6000);
}

TEST(SimplePdfText, MissingFileGivesNothing) {
    EXPECT_TRUE(pdf_text_of_file(QStringLiteral("/nonexistent/x.pdf")).isEmpty());
}

TEST(PreviewFiles, PrivateUniqueNamesFromSanitisedExtensions) {
    const QString a = preview_file_name(QStringLiteral("pdf"));
    const QString b = preview_file_name(QStringLiteral("pdf"));
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NE(a, b);
    const QFileInfo info(a);
    EXPECT_TRUE(info.fileName().startsWith(QLatin1String("Prw")));
    EXPECT_TRUE(info.fileName().endsWith(QLatin1String("Preview.PDF")));
    // The digits merely hold the place of seven characters: 3 + 7 + 7 + 4 gives a file name of 21
    // characters.
    EXPECT_EQ(info.fileName().size(), QStringLiteral("Prw1234567Preview.PDF").size());
    EXPECT_EQ(info.absolutePath(), preview_folder());
    EXPECT_EQ(QFileInfo(preview_folder()).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
    // Separators, an empty or overlong extension, a blank and a non-ASCII letter all end in BIN.
    // Checking the folder as well catches an extension such as ../../etc leading out of it.
    for (const char* odd : {"../../etc", "a/b", "a\\b", "", "toolongextension", "ex e", "ü"}) {
        const QString path = preview_file_name(QString::fromUtf8(odd));
        EXPECT_EQ(QFileInfo(path).absolutePath(), preview_folder()) << odd;
        EXPECT_TRUE(path.endsWith(QLatin1String("Preview.BIN"))) << odd << " " << path.toStdString();
    }
}

// The extension is shown in capitals whatever its case in the name; a name without a dot has no
// extension to report and gives empty text.
TEST(PreviewFiles, NoPreviewText) {
    EXPECT_EQ(no_preview_text(QStringLiteral("data.zip")), QStringLiteral("Ni predogleda za to vrsto datotek! (*.ZIP)"));
    EXPECT_EQ(no_preview_text(QStringLiteral("C:\\mapa\\x.Bin")), QStringLiteral("Ni predogleda za to vrsto datotek! (*.BIN)"));
    EXPECT_TRUE(no_preview_text(QStringLiteral("brez")).isEmpty());
}

TEST(ViewerActions, EveryCommandOnceLaterOnesNotHandledHere) {
    // Serves twice: a name already in the set exposes a duplicate, and the finished set then
    // answers whether each listed command exists.
    QSet<QString> names;
    for (const ViewerActionDef& d : viewer_action_table()) {
        EXPECT_FALSE(names.contains(QString::fromLatin1(d.name))) << d.name;
        names.insert(QString::fromLatin1(d.name));
    }
    for (const char* n : {"actDocPrev", "actDocNext", "actDocMoveUp", "actDocMoveDown", "actBrisiUrejenost",
                          "actBrisiNerazDok", "actBrisanjeVeze", "actBrisiDokument", "actBrisanjePdfStrani",
                          "actBrisanjeRevizije", "actCompressFile", "actShraniNaDisk", "actShellExe", "actPdf",
                          "actVticnik", "actDodajVMapo", "actUrediStrani", "actIzberiDat", "actNerazvrscene",
                          "actPoveziBAR", "actDodajIdDok", "actNazaj", "actNaprej", "actIzberi", "actIzklopiRaz",
                          "actPoveziPrevDok", "actPrint", "actSendMail", "actRotate90All", "actRotate270All",
                          "actRotatePage90", "actRotatePage270", "actZoomIn", "actZoomOut", "actFitPage",
                          "actFitWidth", "actPrvaStran", "actPrejsnjaStran", "actNaslednjaStran", "actZadnjaStran",
                          "actPDFNaslednja", "actPDFPrejsnja", "actShowOCR", "actShowTextInTif", "actMrkERac",
                          "actMailPrint", "actObracanje", "actDodajDat", "actUrediChk", "actPomikDokUpDown",
                          "actOstalo"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(n))) << n;
    // Commands of documents, links and pages are carried out beside the frame.
    for (const char* n : {"actBrisiDokument", "actIzberi", "actPrint", "actSendMail", "actRotatePage90", "actShellExe",
                          "actCompressFile", "actMrkERac"})
        EXPECT_FALSE(find_viewer_action(QString::fromLatin1(n))->handled_here) << n;
    EXPECT_EQ(find_viewer_action(QStringLiteral("actIzberi"))->shortcut, QStringLiteral("F12"));
    EXPECT_EQ(find_viewer_action(QStringLiteral("actPoveziPrevDok"))->shortcut, QStringLiteral("Ctrl+F12"));
    EXPECT_TRUE(find_viewer_action(QStringLiteral("actNazaj"))->hidden_at_start);
}

TEST(ViewerToolbar, MasksGiveGroups) {
    struct Case {
        int mask;
        bool panel;
        bool print, rotate, add, edit, updown;
    };
    // Bits 1 and 4 together take away printing and adding files, and bit 8 takes away page
    // editing, as the panel argument does even with mask 0. Bit 16 works the other way round:
    // setting it shows the move commands, so mask 31 leaves these alone.
    for (const Case& c : {Case{0, false, true, true, true, true, false}, Case{16, false, true, true, true, true, true},
                          Case{1 | 4, false, false, true, false, true, false}, Case{8, false, true, true, true, false, false},
                          Case{0, true, true, true, true, false, false}, Case{31, false, false, false, false, false, true}}) {
        const ToolbarGroups g = toolbar_groups(c.mask, c.panel);
        EXPECT_EQ(g.print_mail, c.print) << c.mask;
        EXPECT_EQ(g.rotate_eslog, c.rotate) << c.mask;
        EXPECT_EQ(g.add_file, c.add) << c.mask;
        EXPECT_EQ(g.edit_pages, c.edit) << c.mask;
        EXPECT_EQ(g.move_up_down, c.updown) << c.mask;
    }
    EXPECT_EQ(toggled_toolbar_mask(0, 16), 16);
    // Toggling flips one bit and leaves the others: 17 is 16 + 1, so taking out 16 leaves 1.
    EXPECT_EQ(toggled_toolbar_mask(17, 16), 1);
    zeter::test::TempSettings settings;
    EXPECT_EQ(read_toolbar_mask(), 0);
    ASSERT_TRUE(write_toolbar_mask(18));
    EXPECT_EQ(read_toolbar_mask(), 18);
}

TEST(ViewerToolbar, PageCommandsByTab) {
    // The lookup goes through at(), which needs the command to be present, so one missing from the
    // result cannot pass as disabled.
    auto state = [](const PageCommands& c, const char* n) { return c.states.at(QString::fromLatin1(n)).enabled; };
    const PageCommands pdf = page_commands(PageTab::Pdf, true, QStringLiteral("PDF"), false, false);
    EXPECT_TRUE(state(pdf, "actFitPage"));
    EXPECT_FALSE(state(pdf, "actPdf"));
    EXPECT_FALSE(state(pdf, "actCompressFile"));
    // The web tab is asked twice with the same flags, so the differences come from the file type
    // alone: PDF enables actVticnik and blocks actCompressFile, XML does the reverse, and the
    // caption offers to switch Acrobat Reader off for the PDF but on for the XML.
    const PageCommands web_pdf = page_commands(PageTab::Web, true, QStringLiteral("PDF"), true, false);
    EXPECT_TRUE(state(web_pdf, "actVticnik"));
    EXPECT_FALSE(state(web_pdf, "actCompressFile"));
    EXPECT_EQ(web_pdf.acrobat_caption, QStringLiteral("Ne prikazuj z AcrobatReader-jem"));
    const PageCommands web_xml = page_commands(PageTab::Web, true, QStringLiteral("XML"), true, false);
    EXPECT_FALSE(state(web_xml, "actVticnik"));
    EXPECT_TRUE(state(web_xml, "actCompressFile"));
    EXPECT_EQ(web_xml.acrobat_caption, QStringLiteral("Prikaži z AcrobatReader-jem"));
    const PageCommands none = page_commands(PageTab::NoPreview, true, {}, false, true);
    for (const char* n : {"actPrint", "actMrkERac", "actShowOCR", "actShraniNaDisk", "actSendMail"})
        EXPECT_FALSE(state(none, n)) << n;
    EXPECT_TRUE(state(none, "actShellExe"));
    const PageCommands other = page_commands(PageTab::Other, false, {}, false, false);
    // Here the command is hidden and not just disabled, so visible is tested in place of enabled.
    EXPECT_FALSE(other.states.at(QStringLiteral("actZoomIn")).visible);
}

TEST(ClassificationBar, StatesColoursAndButtons) {
    ClassificationBarInput idle;
    const ClassificationBar b0 = classification_bar(idle);
    EXPECT_EQ(b0.colour, QColor(255, 128, 64));
    EXPECT_EQ(b0.height, 16);
    EXPECT_TRUE(b0.add_file_shown);

    ClassificationBarInput own;
    own.kaj = 2;
    const ClassificationBar b2 = classification_bar(own);
    EXPECT_EQ(b2.colour, QColor(170, 221, 170));
    EXPECT_EQ(b2.height, 16);
    for (const BarButton& b : b2.buttons) EXPECT_FALSE(b.shown) << b.action.toStdString();

    ClassificationBarInput unclassified;
    unclassified.kaj = 1;
    const ClassificationBar b1 = classification_bar(unclassified);
    EXPECT_EQ(b1.height, 29);
    // Stops the test if the count differs, because the lines below index up to the fifth button.
    ASSERT_EQ(b1.buttons.size(), 5u);
    EXPECT_EQ(b1.buttons[0].left, 4);
    // Buttons sit side by side from 4, the first three 90 wide with gaps of 3, which puts the next
    // ones at 97, 190 and 283.
    EXPECT_EQ(b1.buttons[1].left, 4 + 90 + 3);
    EXPECT_EQ(b1.buttons[2].left, b1.buttons[1].left + 90 + 3);
    EXPECT_GE(b1.buttons[2].left, b1.buttons[1].left);
    EXPECT_EQ(b1.buttons[3].left, b1.buttons[2].left + 90 + 3);
    EXPECT_EQ(b1.buttons[3].width, 110);
    EXPECT_FALSE(b1.buttons[4].shown);
    EXPECT_EQ(b1.off_caption, QStringLiteral("Izklopi razvrščanje"));

    // The key name goes in front of the caption, and the button grows from 110 to 130 with it.
    unclassified.key_izklopi = QStringLiteral("ESC");
    const ClassificationBar esc = classification_bar(unclassified);
    EXPECT_EQ(esc.buttons[3].width, 130);
    EXPECT_EQ(esc.off_caption, QStringLiteral("ESC Izklopi razvrščanje"));
}

TEST(LinkBuffers, RemovalSwapsInTheLast) {
    struct Case {
        int remove;
        QList<int> left;
    };
    // Removing 5 moves the last entry 9 into its place and gives 9, 7, so the order is not
    // preserved. Removing 9 overwrites it with itself before the list is shortened, and 4 is not
    // found and changes nothing.
    for (const Case& c : {Case{5, {9, 7}}, Case{7, {5, 9}}, Case{9, {5, 7}}, Case{4, {5, 7, 9}}}) {
        QList<int> buffer = {5, 7, 9};
        add_to_id_buffer(buffer, c.remove, true);
        EXPECT_EQ(buffer, c.left) << c.remove;
    }
    QList<int> buffer = {5};
    add_to_id_buffer(buffer, 5, false);
    // Adding does not look for an existing entry, so the same document can be in the buffer twice.
    EXPECT_EQ(buffer, (QList<int>{5, 5}));
}

TEST(DocumentOrder, RememberedSortAndMoves) {
    EXPECT_EQ(parse_remembered_sort(QStringLiteral("DATUM_URA;DESC")).field, QStringLiteral("DATUM_URA"));
    EXPECT_TRUE(parse_remembered_sort(QStringLiteral("DATUM_URA;DESC")).descending);
    EXPECT_FALSE(parse_remembered_sort(QStringLiteral("OPIS")).descending);
    EXPECT_TRUE(parse_remembered_sort({}).field.isEmpty());
    // ID_DOK cannot break its own ties, so it is paired with ZAPOREDNA, where another column is
    // paired with ID_DOK.
    EXPECT_EQ(header_click_index(QStringLiteral("ID_DOK")), QStringLiteral("ID_DOK;ZAPOREDNA"));
    EXPECT_EQ(header_click_index(QStringLiteral("OPIS")), QStringLiteral("OPIS;ID_DOK"));
    // A step of 0 counts as 1. Step 10 from index 3 would reach 13 and is held at the last index
    // 4, while a start on the last row gives -1.
    EXPECT_EQ(next_document_index(0, 5, 0), 1);
    EXPECT_EQ(next_document_index(3, 5, 10), 4);
    EXPECT_EQ(next_document_index(4, 5, 1), -1);
    // Going back is held in the same way: 3 - 10 would be -7 and becomes 0, while a start at 0 has
    // nowhere to go and gives -1.
    EXPECT_EQ(previous_document_index(0, 1), -1);
    EXPECT_EQ(previous_document_index(3, 10), 0);
}

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, format);
    return bytes;
}

TEST(ImagePages, ReaderByName) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QByteArray jpeg = encoded(image, "JPEG");
    const QByteArray png = encoded(image, "PNG");
    struct Case {
        const char* name;
        QByteArray data;
        bool ok;
        bool error;
    };
    // There are three outcomes: a picture, an error text, or neither. A JPEG under a .tif name
    // still loads, PNG data under .pcx is an error, and the extension .abc gives no picture and no
    // error even though its data is a good JPEG.
    for (const Case& c : {Case{"scan.jpg", jpeg, true, false}, Case{"a JPEG named.tif", jpeg, true, false},
                          Case{"TIFanywhere.jpg", jpeg, true, false}, Case{"p.png", png, true, false},
                          Case{"p.pcx", png, false, true}, Case{"broken.jpg", QByteArray("not an image"), false, true},
                          Case{"empty.tif", QByteArray(), false, true}, Case{"other.abc", jpeg, false, false}}) {
        const PageImage r = load_page_image(c.data, QString::fromLatin1(c.name));
        EXPECT_EQ(r.ok, c.ok) << c.name;
        EXPECT_EQ(!r.error.isEmpty(), c.error) << c.name;
        if (c.error) {
            EXPECT_TRUE(r.error.startsWith(
                QStringLiteral("Napačen format datoteke v funkciji NaloziImageEnDokument. Opis napake: ")))
                << c.name;
        }
        if (c.ok) {
            EXPECT_EQ(r.image.size(), QSize(40, 30)) << c.name;
        }
    }
}

// With two extensions in the name, the last one decides the format.
TEST(ImagePages, SaveWritesOnceWithTheFinalExtension) {
    QImage image(50, 40, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QByteArray jpg = save_image_to_stream(image, QStringLiteral("a.tif.jpg"));
    ASSERT_GE(jpg.size(), 4);
    EXPECT_EQ(jpg.left(2), QByteArray("\xFF\xD8", 2));
    EXPECT_EQ(jpg.right(2), QByteArray("\xFF\xD9", 2));
    // The explicit length keeps the zero byte in the signature, where a plain C string would be
    // cut off. Not finding it shows that no TIFF was written into the stream along with the JPEG.
    EXPECT_EQ(jpg.indexOf(QByteArray("II*\0", 4)), -1);
    const QByteArray tif = save_image_to_stream(image, QStringLiteral("a.jpg.tif"));
    ASSERT_GE(tif.size(), 4);
    // TIFF allows either byte order, II for little-endian and MM for big-endian, and the encoder's
    // choice is left open.
    EXPECT_TRUE(tif.startsWith(QByteArray("II*\0", 4)) || tif.startsWith(QByteArray("MM\0*", 4)));
    EXPECT_EQ(load_page_image(tif, QStringLiteral("a.tif")).image.size(), QSize(50, 40));
    // An unknown extension writes nothing and does not fall back to a default format.
    EXPECT_TRUE(save_image_to_stream(image, QStringLiteral("a.xyz")).isEmpty());
}

}  // namespace
}  // namespace zeter::scanning

namespace zeter::scanning {
namespace {

TEST(SearchWords, SplitAndLikeCondition) {
    EXPECT_EQ(split_search_words("račun + dobava"), (QStringList{"račun", "dobava"}));
    // Empty pieces from a leading or doubled plus are dropped, so no search word is ever blank
    // here.
    EXPECT_EQ(split_search_words("  +a++b  "), (QStringList{"a", "b"}));
    EXPECT_TRUE(split_search_words(" + ").isEmpty());
    QString c;
    // The flag joins the terms with or when true and with and when false. Each term carries its
    // operator in front, the first one included, so the result can follow an existing condition.
    build_like_condition("račun + dobava", "V.OCRTEKST", true, c);
    EXPECT_EQ(c, QString(" or V.OCRTEKST like '%račun%' or V.OCRTEKST like '%dobava%'"));
    // The quote is doubled so that it stays inside the SQL literal. The variable still holds the
    // earlier condition, which has to be replaced and not extended.
    build_like_condition("O'Brien x", "T", false, c);
    EXPECT_EQ(c, QString(" and T like '%O''Brien%' and T like '%x%'"));
    build_like_condition("", "T", false, c);
    EXPECT_TRUE(c.isEmpty());
}

}  // namespace
}  // namespace zeter::scanning
