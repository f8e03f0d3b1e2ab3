// The viewer's pages and writes over a real store: page loading by revision, page and
// row, the revision menu, the mail PDF, leaving a manual order and the removal of a
// document left without pages.

#include "core/memdata/mem_dataset.h"
#include "scanning/tests/viewer_fixture.h"
#include "scanning/viewer/document_order.h"
#include "scanning/viewer/document_pages.h"
#include "scanning/viewer/page_rows.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFileInfo>

#include <poppler-qt6.h>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

using test::add_document;
using test::jpeg_bytes;
using test::StoreDatabase;

// Rewinds the dataset itself, so it can be called twice in a row for different fields. It leaves
// the cursor past the last row, and a caller that needs a current row afterwards has to reposition
// it.
QList<int> pages_of(memdata::MemDataset& pages, const char* field = "STRAN") {
    QList<int> out;
    for (pages.first(); !pages.eof(); pages.next()) out << int(pages.field(QString::fromLatin1(field)).as_integer());
    return out;
}

// Barcode X1 has three revisions, documents 1 to 3, with two, three and one page; document 4 has
// no barcode and one PDF page. The expected lists below rest on these uneven counts: page 3 exists
// in document 2 alone, page 2 in documents 1 and 2.
class ViewerPages : public ::testing::Test {
protected:
    void SetUp() override {
        add_document(s, 1, "X1", 1, {{"a.jpg", jpeg_bytes()}, {"b.jpg", jpeg_bytes()}});
        add_document(s, 2, "X1", 2, {{"c.jpg", jpeg_bytes()}, {"d.jpg", jpeg_bytes()}, {"e.jpg", jpeg_bytes()}});
        add_document(s, 3, "X1", 3, {{"f.jpg", jpeg_bytes()}});
        add_document(s, 4, {}, 0, {{"g.pdf", test::make_pdf({"ena"})}});
    }
    zeter::test::TempSettings settings;
    StoreDatabase s;
};

TEST_F(ViewerPages, RevisionPageAndRowFilters) {
    memdata::MemDataset pages;
    struct Case {
        const char* what;
        PageRequest request;
        QList<int> ids;
        QList<int> stran;
    };
    // The request is filled by position: barcode, document id, page, revision, page row, with 0
    // standing for no filter. A bare barcode yields the newest revision, but naming a page lifts
    // that limit, which is why page 2 returns a row from both documents 1 and 2.
    const QList<Case> cases = {
        {"newest revision", {"X1", 0, 0, 0, 0}, {3}, {1}},
        {"revision 2, all pages", {"X1", 0, 0, 2, 0}, {2, 2, 2}, {1, 2, 3}},
        {"page 3 of any revision", {"X1", 0, 3, 0, 0}, {2}, {3}},
        {"page 2 of any revision", {"X1", 0, 2, 0, 0}, {1, 2}, {2, 2}},
        {"unknown barcode falls back to the id", {"NIC", 4, 0, 0, 0}, {4}, {1}},
        {"id alone", {{}, 1, 0, 0, 0}, {1, 1}, {1, 2}},
        {"one page row", {"X1", 0, 0, 0, test::page_auto_id(s, 2, 2)}, {2}, {2}},
    };
    for (const Case& c : cases) {
        QString error;
        ASSERT_TRUE(load_document_pages(pages, c.request, nullptr, &error)) << c.what << error.toStdString();
        EXPECT_EQ(pages_of(pages, "ID_DOK"), c.ids) << c.what;
        EXPECT_EQ(pages_of(pages), c.stran) << c.what;
        EXPECT_GE(pages.field_index("REVIZIJA"), 0);
        EXPECT_GE(pages.field_index("CRTNA_KODA"), 0);
    }
    // A barcode carrying SQL is only a value.
    ASSERT_TRUE(load_document_pages(pages, {"X1' or 1=1 --", 0, 0, 0, 0}, nullptr));
    // No match is not an error: loading succeeds, the rows of the last case are gone, and with id
    // 0 there is no document to fall back to.
    EXPECT_EQ(pages.record_count(), 0);
}

TEST_F(ViewerPages, RevisionMenu) {
    EXPECT_EQ(revision_menu_items("X1").size(), 3);
    EXPECT_EQ(revision_menu_items("x1").size(), 3);
    // The blank after the digit matters, since a bare "1" would also accept an item for revision
    // 10.
    EXPECT_TRUE(revision_menu_items("X1").first().startsWith("1 "));
    EXPECT_TRUE(revision_menu_items("").isEmpty());
    EXPECT_TRUE(revision_menu_items("NIC").isEmpty());
}

TEST_F(ViewerPages, PageWritesAddressTheRow) {
    const int row = test::page_auto_id(s, 2, 2);
    ASSERT_TRUE(store_page_ocr_text(row, "besedilo"));
    EXPECT_EQ(s.count("DOKUMENT_VSEBINA", "OCRTEKST is not null"), 1);
    EXPECT_EQ(s.scalar("select OCRTEKST from DOKUMENT_VSEBINA where ID_DOK=2 and STRAN=2").toString(), "besedilo");
    ASSERT_TRUE(store_page_content(row, QByteArray("novo")));
    EXPECT_EQ(s.count("DOKUMENT_VSEBINA", "ID_DOK=2 and STRAN=2 and VSEBINA is not null"), 1);
    // The new content is four bytes long, so another row of that length in document 2 would show
    // that the write spilled over to its neighbours.
    EXPECT_EQ(s.scalar("select count(*) from DOKUMENT_VSEBINA where ID_DOK=2 and STRAN<>2 and OCTET_LENGTH(VSEBINA)=4").toInt(), 0);
    // A row number that matches nothing is reported as failure and does not pass as an update of
    // zero rows.
    EXPECT_FALSE(store_page_content(999999, QByteArray("x")));
    ASSERT_TRUE(mark_page_acrobat(row));
    EXPECT_EQ(s.count("DOKUMENT_VSEBINA", "ACROBAT=1"), 1);
}

TEST_F(ViewerPages, ManualOrderResetTouchesOnlyMarkedRows) {
    add_document(s, 10, {}, 0, {}, 2, 1);
    add_document(s, 11, {}, 0, {}, 0, 2);
    add_document(s, 12, {}, 0, {}, 3, 3);
    add_document(s, 13, {}, 0, {}, 2, 4);
    memdata::MemDataset list;
    list.add_field("ID_DOK", db::FieldType::Integer);
    list.add_field("RAZPOREJEN", db::FieldType::Integer);
    list.open();
    for (int id : {10, 11, 12, 13})
        list.append_record({id, s.scalar(QString("select RAZPOREJEN from DOKUMENT where ID_DOK=%1").arg(id))});
    // has_manual_order judges the current row, so the cursor has to stand on document 10, whose
    // value 2 counts as a manual order.
    list.first();
    EXPECT_TRUE(has_manual_order(list));
    QString error;
    ASSERT_TRUE(reset_manual_order(list, &error)) << error.toStdString();
    EXPECT_EQ(s.count("DOKUMENT", "ID_DOK in (10,13) and RAZPOREJEN=1"), 2);
    EXPECT_EQ(s.count("DOKUMENT", "ID_DOK=11 and RAZPOREJEN=0"), 1);  // unclassified stays unclassified
    EXPECT_EQ(s.count("DOKUMENT", "ID_DOK=12 and RAZPOREJEN=3"), 1);
    EXPECT_EQ(pages_of(list, "RAZPOREJEN"), (QList<int>{1, 0, 3, 1}));

    // A failing statement changes nothing, in the store or in the list.
    s.exec("update DOKUMENT set RAZPOREJEN=2 where ID_DOK in (10,13)");
    // pages_of has run the cursor past the end. The list is put back to 2 along with the store,
    // because reset_manual_order picks its documents from the list and would otherwise find none
    // and return true.
    list.first();
    for (int i = 0; i < 4; ++i, list.next())
        if (list.field("ID_DOK").as_integer() == 10 || list.field("ID_DOK").as_integer() == 13) {
            list.edit();
            list.set_value("RAZPOREJEN", 2);
            list.post();
        }
    s.exec("create exception E_NO 'refused'");
    // The trigger refuses document 13, which comes after 10 in the list. The update of 10 has
    // already run when the failure occurs, so it must be rolled back.
    s.exec("create trigger DOK_NO for DOKUMENT before update as begin if (new.ID_DOK = 13) then exception E_NO; end");
    EXPECT_FALSE(reset_manual_order(list, &error));
    EXPECT_EQ(s.count("DOKUMENT", "ID_DOK in (10,13) and RAZPOREJEN=2"), 2);
    EXPECT_EQ(pages_of(list, "RAZPOREJEN"), (QList<int>{2, 0, 3, 2}));
}

TEST_F(ViewerPages, DocumentWithoutPagesGoesOnlyWhenUnclassified) {
    add_document(s, 20, {}, 0, {});             // no pages, unclassified
    add_document(s, 21, {}, 0, {}, 1);          // no pages, filed
    add_document(s, 22, {}, 0, {});             // no pages, linked
    s.exec("insert into DOKUMENT_VEZA (ID_DOK, IME_PROGRAMA, TIP, STEVILKA) values (22, 'TQ', 3, 1)");
    // Document 1 is kept for its two pages, 21 for its filed state and 22 for its link; 20 has
    // none of these and goes.
    EXPECT_EQ(delete_document_without_pages(1), EmptyDocumentCheck::Kept);
    EXPECT_EQ(delete_document_without_pages(21), EmptyDocumentCheck::Kept);
    EXPECT_EQ(delete_document_without_pages(22), EmptyDocumentCheck::Kept);
    EXPECT_EQ(delete_document_without_pages(20), EmptyDocumentCheck::Deleted);
    EXPECT_EQ(s.count("DOKUMENT", "ID_DOK in (1,21,22)"), 3);
    EXPECT_EQ(s.count("DOKUMENT", "ID_DOK=20"), 0);
    // A query that fails deletes nothing.
    add_document(s, 23, {}, 0, {});
    // With the page table gone the check for pages cannot run, and that has to be told apart from
    // a document that has no pages.
    s.exec("drop table DOKUMENT_VSEBINA");
    QString error;
    EXPECT_EQ(delete_document_without_pages(23, &error), EmptyDocumentCheck::Failed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(s.count("DOKUMENT", "ID_DOK=23"), 1);
}

TEST_F(ViewerPages, MailPdfOfJpegTiffAndPdf) {
    const QString jpg = s.write_file("a.jpg", jpeg_bytes(400, 300));
    const QString tif = s.write_file("b.tif", test::tiff_bytes(2));
    const QString pdf = s.write_file("c.pdf", test::make_pdf({"1", "2", "3"}));
    QString path;
    // One JPEG page, two TIFF pages and three PDF pages make the six counted below. The missing
    // fourth source is skipped without failing the build.
    ASSERT_TRUE(build_mail_pdf({{jpg, {}}, {{}, tif}, {pdf, {}}, {s.folder() + "/missing.jpg", {}}}, false, path));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.startsWith(QDir(s.folder()).absolutePath()) == false);
    auto doc = Poppler::Document::load(path);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->numPages(), 6);
    for (int i = 0; i < 6; ++i) {
        const QSizeF size = doc->page(i)->pageSizeF();
        // Poppler gives sizes in points, and 595 by 842 is upright A4, so the small picture is
        // also placed on a full page and does not set its own page size.
        EXPECT_NEAR(size.width(), 595, 2);
        EXPECT_NEAR(size.height(), 842, 2);
    }
    QString second;
    ASSERT_TRUE(build_mail_pdf({{jpg, {}}, {pdf, {}}}, true, second));
    EXPECT_NE(second, path);
    EXPECT_EQ(Poppler::Document::load(second)->numPages(), 1);
    QString none;
    EXPECT_FALSE(build_mail_pdf({{s.folder() + "/missing.jpg", {}}}, false, none));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(s.ui().take_message_texts().isEmpty());
    QFile::remove(path);
    QFile::remove(second);
}

}  // namespace
}  // namespace zeter::scanning
