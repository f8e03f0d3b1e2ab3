// The page editor on a real store: PDF pages reordered and deleted through libqpdf and
// read back by poppler, image rows renumbered, refused and failed changes.

#include "core/db/query.h"
#include "scanning/editor/page_editor_document.h"
#include "scanning/editor/pdf_reorder.h"
#include "scanning/editor/vp_skeniranje_edit_pages.h"
#include "scanning/store/store_sql.h"
#include "scanning/tests/store_fixture.h"

#include <QAction>
#include <QBuffer>
#include <QPainter>

#include <poppler-qt6.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace zeter::scanning {
namespace {

using test::pdf_texts;

// Runs the page editor against a test store: a test inserts a document and its content rows, shows
// the form, moves or deletes pages, then reads the tables back. A document held as one PDF row is
// edited in PDF mode, where a change rewrites the stored bytes; a document of image rows is edited
// by renumbering STRAN. Messages and confirmations go through the store fixture's ui(), which
// tests fill with answers beforehand and inspect afterwards. The last two tests need no store:
// they check the drop position in the thumbnail list and the PDF page selection directly.
QByteArray png(QColor colour) {
    QImage image(60, 80, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return bytes;
}

// The same password is set as user and owner password, so the result cannot be opened without it.
// The buffer exists only after write(), and its bytes are copied into the returned array because
// the writer's buffer is released on return.
QByteArray encrypted(const QByteArray& pdf, const char* password) {
    QPDF q;
    q.processMemoryFile("x.pdf", pdf.constData(), size_t(pdf.size()));
    QPDFWriter w(q);
    w.setOutputMemory();
    w.setR6EncryptionParameters(password, password, true, true, true, true, true, true, qpdf_r3p_full, true);
    w.write();
    auto buffer = w.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

class PageEditorTest : public ::testing::Test {
protected:
    // Tests choose AUTO_ID themselves, so they know a row's key without reading it back. The
    // counter runs across all documents of one test and starts at 1 again in the next, with a new
    // fixture.
    int next_auto_ = 1;
    // The callers pass the number of content rows as pages: a PDF of three pages in one row is
    // inserted with 1.
    void document(int id_dok, int pages) {
        store_.exec(QString("INSERT INTO DOKUMENT (ID_DOK, STEVILO_STRANI) VALUES (%1, %2)").arg(id_dok).arg(pages));
    }
    // Returns the AUTO_ID even when the insert fails; the failure is recorded and the test goes
    // on. Image rows keep pdf_pages at 0.
    int row(int id_dok, int stran, const QString& name, const QByteArray& bytes, int pdf_pages = 0) {
        const int auto_id = next_auto_++;
        QString e;
        EXPECT_TRUE(store_exec("INSERT INTO DOKUMENT_VSEBINA (AUTO_ID, ID_DOK, STRAN, NAZIV_DATOTEKE, VSEBINA, PDF_STRANI) "
                               "VALUES (?, ?, ?, ?, ?, ?)",
                               {{{}, auto_id}, {{}, id_dok}, {{}, stran}, {{}, name}, {{}, bytes}, {{}, pdf_pages}}, {}, &e))
            << e.toStdString();
        return auto_id;
    }
    // An empty result stands for a failed query as well as for a missing row.
    QByteArray stored_pdf(int auto_id) {
        auto q = store_query("SELECT VSEBINA FROM DOKUMENT_VSEBINA WHERE AUTO_ID=?", {{{}, auto_id}});
        return q && !q->is_empty() ? q->field(0).value().toByteArray() : QByteArray();
    }
    // Each entry is "AUTO_ID:STRAN" in page order, so "5:1" means that row 5 is now page 1. One
    // comparison thus covers both the order and the numbering without gaps.
    QStringList pages_of(int id_dok) {
        QStringList out;
        auto q = store_query("SELECT AUTO_ID, STRAN FROM DOKUMENT_VSEBINA WHERE ID_DOK=? ORDER BY STRAN", {{{}, id_dok}});
        for (q->first(); !q->eof(); q->next()) out << q->field(0).as_string() + ":" + q->field(1).as_string();
        return out;
    }

    test::StoreDatabase store_;
};

TEST_F(PageEditorTest, APdfDraggedToThreeOneTwoReadsBackInThatOrder) {
    document(1, 1);
    const int auto_id = row(1, 1, "racun.pdf", test::make_pdf({"Prva", "Druga", "Tretja"}), 3);
    Tvf_skeniranje_edit_pages form;
    // IdDok has to be set before FormShow, which loads the document it names.
    form.IdDok = 1;
    form.FormShow();
    ASSERT_TRUE(form.document().pdf_mode());
    ASSERT_EQ(form.thumbs()->count(), 3);
    EXPECT_EQ(form.document().identifiers(), (std::vector<qint64>{1, 2, 3}));
    EXPECT_EQ(form.thumbs()->item(2)->text(), "3");

    form.move_page(2, 0);  // the third thumbnail dropped before the first
    EXPECT_EQ(pdf_texts(stored_pdf(auto_id)), (QStringList{"Tretja", "Prva", "Druga"}));
    // The order is written in the page numbers of the PDF as loaded, not in current positions. The
    // thumbnail's user data carries the same number, so the first item now holds 3.
    EXPECT_EQ(form.document().stored_order(), "3;1;2;");
    EXPECT_EQ(form.thumbs()->item(0)->data(Qt::UserRole).toLongLong(), 3);
    EXPECT_TRUE(form.PremikStrani());
    EXPECT_FALSE(form.BrisanjeStrani());

    form.resize(1000, 800);
    const QImage shot = form.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // The picture is kept only when the environment variable names a folder; otherwise the grab
    // just has to succeed.
    if (const QString folder = qEnvironmentVariable("ZETER_SCREENSHOTS"); !folder.isEmpty())
        shot.save(folder + "/urejanje_strani.png");

    // The target is a gap counted before the page is taken out, so 3 means behind the last of
    // three. Applying 1, 2, 3 to the bytes stored by the first move would leave Tretja first; the
    // expected texts need the order applied to the loaded PDF.
    form.move_page(0, 3);  // and to the end: 1, 2, 3 from the loaded PDF
    EXPECT_EQ(pdf_texts(stored_pdf(auto_id)), (QStringList{"Prva", "Druga", "Tretja"}));
}

TEST_F(PageEditorTest, DeletingAPdfPageStoresTheRestAndSetsTheFlag) {
    document(2, 1);
    const int auto_id = row(2, 1, "a.pdf", test::make_pdf({"1", "2", "3", "4", "5"}), 5);
    test::StoreDatabase* s = &store_;
    Tvf_skeniranje_edit_pages form;
    form.IdDok = 2;
    form.FormShow();
    // Rows count from 0 and the question to the user from 1: row 1 is page 2.
    form.thumbs()->setCurrentRow(1);
    // The answer must be queued first, because the question is asked inside the action.
    s->ui().answer_next(true);
    form.actBrisiStranExecute();
    EXPECT_TRUE(s->ui().messages().back().text.contains("Ali zares zbrišem trenutno prikazano stran 2?"));
    EXPECT_EQ(pdf_texts(stored_pdf(auto_id)), (QStringList{"1", "3", "4", "5"}));
    EXPECT_EQ(s->scalar(QString("SELECT PDF_STRANI FROM DOKUMENT_VSEBINA WHERE AUTO_ID=%1").arg(auto_id)).toInt(), 4);
    EXPECT_TRUE(form.BrisanjeStrani());
    // With row 1 deleted, the selection moves to the page before it.
    EXPECT_EQ(form.thumbs()->currentRow(), 0);
    EXPECT_EQ(s->count("SKEN_LOGDAT", "OPOMBA like 'Brisanje PDF strani: Stran: 2, IdDok: 2%' and OPRAVILO='003' and ID_DOK=2"), 1);

    // Answered No: nothing changes.
    s->ui().answer_next(false);
    form.actBrisiStranExecute();
    EXPECT_EQ(pdf_texts(stored_pdf(auto_id)).size(), 4);
}

TEST_F(PageEditorTest, ImageRowsAreRenumberedAndTheOnlyPageStays) {
    document(3, 5);
    std::vector<int> ids;
    for (int i = 1; i <= 5; ++i) ids.push_back(row(3, i, QString("stran%1.png").arg(i), png(QColor(i * 40, 0, 0))));
    Tvf_skeniranje_edit_pages form;
    form.IdDok = 3;
    form.FormShow();
    ASSERT_FALSE(form.document().pdf_mode());
    ASSERT_EQ(form.thumbs()->count(), 5);
    form.thumbs()->setCurrentRow(1);
    store_.ui().answer_next(true);
    form.actBrisiStranExecute();
    // The second row is gone and those behind it close the gap: pages 3, 4 and 5 become 2, 3 and
    // 4, while their AUTO_IDs stay.
    EXPECT_EQ(pages_of(3), (QStringList{QString("%1:1").arg(ids[0]), QString("%1:2").arg(ids[2]),
                                        QString("%1:3").arg(ids[3]), QString("%1:4").arg(ids[4])}));
    EXPECT_EQ(store_.scalar("SELECT STEVILO_STRANI FROM DOKUMENT WHERE ID_DOK=3").toInt(), 4);
    EXPECT_TRUE(form.BrisanjeStrani());

    // Position 3 is the last of the four remaining pages, the row first stored as page 5. Moved to
    // the front, it pushes the others back by one.
    form.move_page(3, 0);
    EXPECT_EQ(pages_of(3), (QStringList{QString("%1:1").arg(ids[4]), QString("%1:2").arg(ids[0]),
                                        QString("%1:3").arg(ids[2]), QString("%1:4").arg(ids[3])}));

    document(4, 1);
    row(4, 1, "edina.png", png(Qt::blue));
    Tvf_skeniranje_edit_pages single;
    single.IdDok = 4;
    single.FormShow();
    // The rule is kept twice: the action is disabled, and the document itself refuses the deletion
    // when called directly.
    EXPECT_FALSE(single.delete_action()->isEnabled());
    QString error;
    EXPECT_FALSE(single.document().delete_page(0, &error));
    EXPECT_EQ(store_.count("DOKUMENT_VSEBINA", "ID_DOK=4"), 1);
}

TEST_F(PageEditorTest, AFailedStoreIsReportedAndTheStoredOrderShown) {
    document(5, 1);
    const int auto_id = row(5, 1, "b.pdf", test::make_pdf({"A", "B", "C"}), 3);
    Tvf_skeniranje_edit_pages form;
    form.IdDok = 5;
    form.FormShow();
    // The row disappears after the form has loaded it, so the move finds nothing to update.
    store_.exec(QString("DELETE FROM DOKUMENT_VSEBINA WHERE AUTO_ID=%1").arg(auto_id));  // another workstation
    // Clearing the messages here lets the count below cover the move alone.
    store_.ui().clear_messages();
    form.move_page(0, 3);
    ASSERT_EQ(store_.ui().messages().size(), 1u);
    EXPECT_TRUE(store_.ui().last_message().text.contains("ne obstaja"));
    // After the failed store the document returns to the order it had before the move, and the
    // moved flag stays unset.
    EXPECT_EQ(form.document().stored_order(), "1;2;3;");
    EXPECT_FALSE(form.PremikStrani());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(form.thumbs()->item(i)->data(Qt::UserRole).toLongLong(), i + 1);

    // Image mode: a renumbering that fails halfway leaves every page as it was.
    document(6, 3);
    std::vector<int> ids;
    for (int i = 1; i <= 3; ++i) ids.push_back(row(6, i, "s.png", png(Qt::green)));
    Tvf_skeniranje_edit_pages images;
    images.IdDok = 6;
    images.FormShow();
    const QStringList before = pages_of(6);
    // The missing row is the very page being moved, so the renumbering cannot be completed.
    store_.exec(QString("DELETE FROM DOKUMENT_VSEBINA WHERE AUTO_ID=%1").arg(ids[2]));
    images.move_page(2, 0);
    // The two surviving rows must still be pages 1 and 2; a partly kept renumbering would show
    // them as 2 and 3.
    EXPECT_EQ(pages_of(6), before.mid(0, 2));
    // For image rows the identifiers are AUTO_IDs. The deleted row is still listed, since the
    // document keeps the order it loaded.
    EXPECT_EQ(images.document().identifiers(), (std::vector<qint64>{ids[0], ids[1], ids[2]}));
}

TEST_F(PageEditorTest, OtherFilesShowTheirExtensionAndLockedPdfsAskForThePassword) {
    document(7, 2);
    row(7, 1, "pogodba.docx", "PK\3\4");
    row(7, 2, "slika.png", png(Qt::white));
    PageEditorDocument doc;
    QString error;
    ASSERT_TRUE(doc.load(7, {}, &error));
    ASSERT_EQ(doc.pages().size(), 2u);
    const QImage& sub = doc.pages()[0].image;
    // Samples every second pixel and leaves out ten columns at either side, so a frame drawn there
    // is not counted as writing.
    int dark = 0;
    for (int y = 0; y < sub.height(); y += 2)
        for (int x = 10; x < sub.width() - 10; x += 2) dark += qGray(sub.pixel(x, y)) < 100;
    EXPECT_GT(dark, 20);  // ".docx" written across it

    document(8, 1);
    const int auto_id = row(8, 1, "zaklenjen.pdf", encrypted(test::make_pdf({"X", "Y"}), "skrito"), 2);
    PageEditorDocument cancelled;
    // A callback that returns no password means the user gave up: the load fails and no pages are
    // left behind.
    EXPECT_FALSE(cancelled.load(8, [](bool) { return std::nullopt; }, &error));
    EXPECT_TRUE(cancelled.pages().empty());
    PageEditorDocument opened;
    int asked = 0;
    std::vector<bool> refused;
    // The callback is asked again until the password fits; here the first answer is wrong and the
    // second right.
    ASSERT_TRUE(opened.load(8, [&](bool wrong) -> std::optional<QString> {
        refused.push_back(wrong);
        return ++asked == 1 ? "narobe" : "skrito";
    }, &error));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(refused, std::vector<bool>({false, true}));  // the second ask says the first was wrong
    ASSERT_EQ(opened.pages().size(), 2u);
    ASSERT_TRUE(opened.store_order({2, 1}, &error)) << error.toStdString();
    // After the reorder the rewritten file must open with the same password and still have both
    // pages.
    std::unique_ptr<Poppler::Document> stored = Poppler::Document::loadFromData(stored_pdf(auto_id), "skrito", "skrito");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->numPages(), 2);
}

TEST(PageThumbs, TheInsertPositionFollowsThePointerAndHalfAThumbnail) {
    PageThumbList list;
    list.resize(260, 1200);
    for (int i = 0; i < 3; ++i) {
        QPixmap p(200, 250);
        p.fill(Qt::white);
        list.addItem(new QListWidgetItem(QIcon(p), QString::number(i + 1)));
    }
    // The list is shown before its item rectangles are read, so that they come from a finished
    // layout.
    list.show();
    const QRect first = list.visualItemRect(list.item(0));
    const QRect second = list.visualItemRect(list.item(1));
    const QRect last = list.visualItemRect(list.item(2));
    ASSERT_LT(first.bottom(), second.top() + 1);
    // Three thumbnails have four insert positions, 0 to 3, the same counting that move_page takes
    // as its target.
    EXPECT_EQ(list.insert_position_at(QPoint(20, first.top())), 0);
    EXPECT_EQ(list.insert_position_at(QPoint(20, second.top())), 1);
    EXPECT_EQ(list.insert_position_at(QPoint(20, last.bottom())), 3);  // below the last one: at the end
    EXPECT_EQ(list.insert_position(), -1);  // no drag in progress
}

TEST(PdfWithPages, RefusesMissingPagesAndDamagedFiles) {
    QString error;
    // Page numbers start at 1, so page 2 of a one-page file does not exist. An empty result is the
    // sign of failure, also for an empty page list.
    EXPECT_TRUE(pdf_with_pages(test::make_pdf({"a"}), {2}, {}, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(pdf_with_pages("not a pdf", {1}, {}, &error).isEmpty());
    EXPECT_TRUE(pdf_with_pages(test::make_pdf({"a"}), {}, {}, &error).isEmpty());
    EXPECT_EQ(pdf_texts(pdf_with_pages(test::make_pdf({"a", "b"}), {2, 1}, {}, &error)), (QStringList{"b", "a"}));
}

}  // namespace
}  // namespace zeter::scanning
