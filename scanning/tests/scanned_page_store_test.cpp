// Scanned pages into the store: new documents with their revisions, further pages, the
// stored names and texts, word positions behind their header, the delivery-note link,
// and a failing page that leaves nothing behind.

#include "core/db/query.h"
#include "core/identity/check_digit.h"
#include "scanning/import/scanned_page_store.h"
#include "scanning/tests/store_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

// Runs scanned pages through store_scanned_page against a test database and reads the resulting
// rows back with SQL. Each test creates its own StoreDatabase, writes its page files there and
// passes true as the fourth argument to begin a document, or false to add a page to the current
// one. The current document is shared state behind last_document_id, so a call that adds a page
// depends on the calls before it. The packet built here carries id 0 and page 1, placeholders that
// the stored positions must not keep.
QByteArray packet_with_word(int x, int y, int w, int h) {
    const QJsonObject word{{"id_dok", 0}, {"stran", 1}, {"Beseda", "račun"}, {"x", x}, {"y", y}, {"w", w}, {"h", h}};
    return QJsonDocument(QJsonObject{{"id_dok", 0}, {"stran", 1}, {"words", QJsonArray{word}}}).toJson();
}

// A packet that is no JSON, or has no words, gives an empty object instead of a crash. Its numbers
// then read as 0, so the callers compare with values other than 0.
QJsonObject first_word(const QByteArray& packet) {
    return QJsonDocument::fromJson(packet).object().value("words").toArray().at(0).toObject();
}

QByteArray blob(test::StoreDatabase& s, const QString& sql) { return s.scalar(sql).toByteArray(); }

TEST(ScannedPageStore, RevisionsPagesNamesAndTexts) {
    test::StoreDatabase s;
    const QDateTime when(QDate(2026, 3, 4), QTime(10, 11, 12));
    const QString page = s.write_file("stran.tif", "TIFF-bytes");
    // Two earlier documents of the code: the new one is revision 3.
    for (int i = 1; i <= 2; ++i) ASSERT_EQ(store_scanned_page(page, "prva", "x1234567", true, when, {}, false, {}, {}, {}), 1) << s.ui().take_message_texts().join("|").toStdString();
    // The code went in with a small x and is found with a capital one: revisions are counted on
    // the upper-case form.
    ASSERT_EQ(s.count("DOKUMENT", "CRTNA_KODA='X1234567'"), 2);
    ASSERT_EQ(store_scanned_page(page, "tretja", "x1234567", true, when, {}, false, "izvor.pdf", {}, {}), 1);
    // Kept because the next two calls pass false and must land on this document as pages 2 and 3;
    // the id is compared again after them.
    const int id = last_document_id();
    EXPECT_EQ(s.scalar("select REVIZIJA from DOKUMENT where ID_DOK=" + QString::number(id)).toInt(), 3);
    // 86 letters and the extension make 90 characters. The stored name is expected with 75 letters
    // and ".tif", 79 in all: the cut is taken from the base name and the extension survives.
    const QString long_name = QString(86, u'a') + ".tif";
    const QString long_file = s.write_file(long_name, "dva");
    // A text of blanks and line ends only is stored as a single space, not as an empty text.
    ASSERT_EQ(store_scanned_page(long_file, "   \r\n", "X1234567", false, when, {}, false, {}, {}, {}), 1);
    // Without a file the page still gets a row, under the fixed name SKEN.TIF. The text has 6 +
    // 7000 = 7006 characters and is cut to 6000; the smiley becomes a question mark while the
    // Slovene letters stay.
    ASSERT_EQ(store_scanned_page({}, QString::fromUtf8("čšž ☺ ") + QString(7000, u'b'), "X1234567", false, when, {},
                                 false, {}, {}, {}),
              1);
    EXPECT_EQ(last_document_id(), id);
    const QString where = " from DOKUMENT_VSEBINA where ID_DOK=" + QString::number(id) + " and STRAN=";
    EXPECT_EQ(s.scalar("select STEVILO_STRANI from DOKUMENT where ID_DOK=" + QString::number(id)).toInt(), 3);
    EXPECT_EQ(s.scalar("select NAZIV_DATOTEKE" + where + "1").toString(), "stran.tif");
    EXPECT_EQ(s.scalar("select NAZIV_IZVORNE_DATOTEKE" + where + "1").toString(), "izvor.pdf");
    EXPECT_EQ(blob(s, "select VSEBINA" + where + "1"), "TIFF-bytes");
    EXPECT_EQ(s.scalar("select NAZIV_DATOTEKE" + where + "2").toString(), QString(75, u'a') + ".tif");
    EXPECT_EQ(s.scalar("select OCRTEKST" + where + "2").toString(), " ");
    EXPECT_EQ(s.scalar("select NAZIV_DATOTEKE" + where + "3").toString(), "SKEN.TIF");
    const QString text = s.scalar("select OCRTEKST" + where + "3").toString();
    EXPECT_EQ(text.size(), 6000);
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("čšž ? b"))) << text.left(10).toStdString();
    // A new document without a code is revision 1; the log has a row per new document.
    ASSERT_EQ(store_scanned_page(page, "", "", true, when, {}, false, {}, {}, {}), 1);
    EXPECT_EQ(s.scalar("select REVIZIJA from DOKUMENT where ID_DOK=" + QString::number(last_document_id())).toInt(), 1);
    // Four documents were begun with stran.tif: two in the loop, revision 3 and the one without a
    // code. The two added pages write no such row.
    EXPECT_EQ(s.count("SKEN_LOGDAT", "OPOMBA='Vnos priloge-Skeniranje: stran.tif' and OPRAVILO='001'"), 4);
    EXPECT_TRUE(s.ui().take_message_texts().isEmpty());
}

TEST(ScannedPageStore, PositionsCarryIdPageAndScaleBehindTheirHeader) {
    QByteArray out;
    // The last argument turns on scaling by 0.7, with the fraction dropped: x 1000 gives 700 and w
    // 99 gives 69, from 69.3. Id and page come from the arguments, not from the packet.
    build_positions_dataset(packet_with_word(1000, 501, 99, 10), 42, 3, out, true);
    const QJsonObject w = first_word(out);
    EXPECT_EQ(w.value("x").toInt(), 700);
    EXPECT_EQ(w.value("y").toInt(), 350);  // 350.7 truncated
    EXPECT_EQ(w.value("w").toInt(), 69);
    EXPECT_EQ(w.value("id_dok").toInt(), 42);
    EXPECT_EQ(w.value("stran").toInt(), 3);
    // The variable still holds the previous result, so this also shows that an empty packet clears
    // the output.
    build_positions_dataset({}, 42, 3, out, true);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(positions_of_stored("foreign packet bytes").isEmpty());

    test::StoreDatabase s;
    const QString page = s.write_file("p.tif", "x");
    // The packet says id 0, as the document has no id before it is stored. The store must write
    // the new id into each word, which is checked below.
    ASSERT_EQ(store_scanned_page(page, "t", "", true, QDateTime::currentDateTime(), packet_with_word(1000, 10, 10, 10),
                                 true, {}, {}, {}),
              1);
    const int id = last_document_id();
    const QByteArray stored = blob(s, "select OCRPOZICIJE from DOKUMENT_VSEBINA where ID_DOK=" + QString::number(id));
    // The column holds a header before the JSON, so the bytes must pass through
    // positions_of_stored before they can be parsed.
    const QJsonObject sw = first_word(positions_of_stored(stored));
    EXPECT_EQ(sw.value("x").toInt(), 700);
    EXPECT_EQ(sw.value("id_dok").toInt(), id);
    // Without the optional columns the page is stored all the same.
    s.exec("ALTER TABLE DOKUMENT_VSEBINA DROP OCRPOZICIJE");
    s.exec("ALTER TABLE DOKUMENT_VSEBINA DROP NAZIV_IZVORNE_DATOTEKE");
    EXPECT_EQ(store_scanned_page(page, "t", "", false, QDateTime::currentDateTime(), packet_with_word(1, 1, 1, 1), false,
                                 "izvor", {}, {}),
              1);
    EXPECT_EQ(s.count("DOKUMENT_VSEBINA", "ID_DOK=" + QString::number(id)), 2);
}

TEST(ScannedPageStore, DeliveryNoteCodeLinksToAnExistingNoteOnly) {
    test::StoreDatabase s;
    const QString digits = "2400123";
    // A delivery-note code is D, two digits of the year, five of the number and a check digit:
    // 2400123 stands for note 123 of 2024.
    const QString code = "D" + digits + QString::number(modulo11_check_digit(digits));
    // The check digit is computed here too, so this code is well formed and fails to link only
    // because note 999 does not exist.
    const QString other = "D2400999" + QString::number(modulo11_check_digit(QStringLiteral("2400999")));
    const QString page = s.write_file("dob.tif", "x");
    // Without the table: stored, no link, nothing said.
    ASSERT_EQ(store_scanned_page(page, "", code, true, QDateTime::currentDateTime(), {}, false, {}, {}, {}), 1);
    EXPECT_EQ(s.count("DOKUMENT_VEZA"), 0);
    // Created after the first call, so the same code is tried both without the table and, further
    // down, with it.
    s.exec("CREATE TABLE QO_DOBAVNICA (LETO INTEGER, STEVILKA INTEGER)");
    s.exec("INSERT INTO QO_DOBAVNICA (LETO, STEVILKA) VALUES (2024, 123)");
    ASSERT_EQ(store_scanned_page(page, "", other, true, QDateTime::currentDateTime(), {}, false, {}, {}, {}), 1);
    EXPECT_EQ(s.count("DOKUMENT_VEZA"), 0);
    ASSERT_EQ(store_scanned_page(page, "", code, true, QDateTime::currentDateTime(), {}, false, {}, {}, "T1"), 1);
    const int id = last_document_id();
    auto q = s.db().query("select * from DOKUMENT_VEZA");
    // Stops the test before the field reads below when no link row was written.
    ASSERT_FALSE(q->is_empty());
    EXPECT_EQ(q->field("ID_DOK").as_integer(), id);
    EXPECT_EQ(q->field("IME_PROGRAMA").as_string(), "QO");
    EXPECT_EQ(q->field("TIP").as_integer(), 5);
    EXPECT_EQ(q->field("PROG_MAPA").as_integer(), 5);
    EXPECT_EQ(q->field("LETO").as_integer(), 2024);
    EXPECT_EQ(q->field("STEVILKA2").as_integer(), 1);
    EXPECT_EQ(q->field("CSTEVILKA").as_string(), "00123");
    EXPECT_EQ(q->field("TMP_FLAG").as_string(), "T1");
    // Linking also marks the document itself, not just the link table.
    EXPECT_EQ(s.scalar("select RAZPOREJEN from DOKUMENT where ID_DOK=" + QString::number(id)).toInt(), 1);
    // A further page of the document makes no second link.
    ASSERT_EQ(store_scanned_page(page, "", code, false, QDateTime::currentDateTime(), {}, false, {}, {}, {}), 1);
    EXPECT_EQ(s.count("DOKUMENT_VEZA"), 1);
}

TEST(ScannedPageStore, AFailingPageLeavesNothingAndSaysWhy) {
    test::StoreDatabase s;
    const QString page = s.write_file("slaba.tif", "x");
    s.exec("CREATE EXCEPTION E_STRAN 'stran zavrnjena'");
    // The trigger refuses page rows only; DOKUMENT and SKEN_LOGDAT would still accept theirs.
    // Finding both empty after the call shows that a failed page takes its document and log row
    // with it.
    s.exec("CREATE TRIGGER T_STRAN FOR DOKUMENT_VSEBINA BEFORE INSERT AS BEGIN EXCEPTION E_STRAN; END");
    // The id lives outside the database object and may be left from an earlier test. Starting from
    // 0 lets the check below prove that a failed call does not publish the id of a document that
    // was not kept.
    set_last_document_id(0);
    EXPECT_EQ(store_scanned_page(page, "t", "", true, QDateTime::currentDateTime(), {}, false, {}, {}, {}), 0);
    EXPECT_EQ(s.count("DOKUMENT"), 0);
    EXPECT_EQ(s.count("SKEN_LOGDAT"), 0) << s.scalar("select OPOMBA || ' ' || OPRAVILO || ' ' || ID_DOK from SKEN_LOGDAT").toString().toStdString();
    EXPECT_EQ(last_document_id(), 0);
    const QStringList shown = s.ui().take_message_texts();
    // Must be an ASSERT: shown[0] below would read past the end of an empty list.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Napaka pri zapisovanju skena " + page + " v bazo!")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("stran zavrnjena")) << shown[0].toStdString();
    // With an error variable nothing is shown: the caller passes it on.
    QString error;
    EXPECT_EQ(store_scanned_page(page, "t", "", true, QDateTime::currentDateTime(), {}, false, {}, {}, {}, &error), 0);
    EXPECT_TRUE(error.contains("Opis napake: "));
    EXPECT_TRUE(s.ui().take_message_texts().isEmpty());
    // A file that cannot be read is a failure too, not an empty page.
    EXPECT_EQ(store_scanned_page(s.folder() + "/ni.tif", "t", "", true, QDateTime::currentDateTime(), {}, false, {}, {},
                                 {}, &error),
              0);
    EXPECT_EQ(s.count("DOKUMENT"), 0);
}

}  // namespace
}  // namespace zeter::scanning
