// Links, documents stored from files, deletes, rollbacks and code followers.

#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/state/company_state.h"
#include "scanning/links/code_followers.h"
#include "scanning/links/document_links.h"
#include "scanning/links/document_lists.h"
#include "scanning/store/document_store.h"
#include "scanning/tests/store_fixture.h"
#include "testsupport/other_program_tables.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

using test::StoreDatabase;

// The barcode is given in lower case and read back in upper case, so later lookups by code depend
// on one stored form. The link, document, page and log row all come from the single
// add_document_link call.
TEST(DocumentLinks, FileLinkStoresDocumentPageAndOneLogRowInOneUnit) {
    StoreDatabase s;
    const QString pdf = s.write_file("račun.pdf", test::make_pdf({"Stran ena", "Stran dve"}));
    DocumentLinkRecord l;
    l.TIP = 3;
    l.STEVILKA = 42;
    l.LETO = 2024;
    l.file_path = pdf;
    // With text extraction on, the words of the PDF land in OCRTEKST. The check below looks for
    // the second page's text, so reading only the first page would fail it.
    l.extract_text = true;
    l.barcode = "x0000017";
    QString error;
    const int id = add_document_link(l, &error);
    ASSERT_GT(id, 0) << error.toStdString();
    auto d = s.db().query("select CRTNA_KODA, SHRANJEN, RAZPOREJEN, STEVILO_STRANI, VEZA_MAPA from DOKUMENT");
    EXPECT_EQ(d->field("CRTNA_KODA").as_string().trimmed(), "X0000017");
    EXPECT_EQ(d->field("SHRANJEN").as_integer(), 1);
    // STEVILO_STRANI counts the stored page rows, one for each file, while PDF_STRANI counts the
    // pages inside the PDF. One file with two PDF pages therefore gives 1 here and 2 below.
    EXPECT_EQ(d->field("STEVILO_STRANI").as_integer(), 1);
    EXPECT_EQ(d->field("VEZA_MAPA").as_string().trimmed(), "TQ");
    auto v = s.db().query("select NAZIV_DATOTEKE, PDF_STRANI, OCRTEKST, VSEBINA from DOKUMENT_VSEBINA");
    EXPECT_EQ(v->field("NAZIV_DATOTEKE").as_string(), "račun.pdf");
    EXPECT_EQ(v->field("PDF_STRANI").as_integer(), 2);
    EXPECT_TRUE(v->field("OCRTEKST").as_string().contains("Stran dve"));
    // Equal sizes show that the file's bytes go in whole, neither cut nor packed.
    EXPECT_EQ(v->field("VSEBINA").as_bytes().size(), QFileInfo(pdf).size());
    EXPECT_EQ(s.count("SKEN_LOGDAT"), 1);
    // Each part of the text ends with its own separator, so the last "; " is part of the expected
    // value.
    EXPECT_EQ(s.scalar("select OPIS2 from SKEN_LOGDAT").toString(), "Tip: 3; Številka: 42; Leto: 2024; ");

    // A second link of the barcode takes the document and stores nothing new.
    l.STEVILKA = 43;
    EXPECT_EQ(add_document_link(l), id);
    EXPECT_EQ(s.count("DOKUMENT"), 1);
    // The document is shared but the links are not merged: numbers 42 and 43 each keep a row
    // pointing at the same ID_DOK.
    EXPECT_EQ(s.count("DOKUMENT_VEZA", "ID_DOK=" + QString::number(id)), 2);
}

TEST(DocumentLinks, UnreadableFileIsReportedAndNothingStored) {
    StoreDatabase s;
    QString path = s.write_file("zaprt.pdf", "x");
    // Taking away all permissions makes the open fail for an ordinary user. The superuser ignores
    // them, which is why the path is swapped below.
    QFile::setPermissions(path, QFileDevice::Permissions{});
    // A user that reads every file still cannot read this one: it opens, and reading fails.
    if (QFile(path).open(QIODevice::ReadOnly)) path = QStringLiteral("/proc/self/mem");
    DocumentLinkRecord l;
    l.TIP = 1;
    l.file_path = path;
    QString error;
    // A failed link answers -1, while store_files_as_document answers 0 for the same unreadable
    // file, so callers must test the two results differently.
    EXPECT_EQ(add_document_link(l, &error), -1);
    EXPECT_TRUE(error.startsWith("Ne morem odpreti datoteke: " + path + "!"));
    // Counted before the second call, so the one message belongs to add_document_link alone. The
    // user sees it in addition to the text returned in error.
    EXPECT_EQ(s.ui().messages().size(), 1u);
    // Counts cannot be negative, so a sum of 0 proves that each of the three tables is empty.
    EXPECT_EQ(s.count("DOKUMENT") + s.count("DOKUMENT_VEZA") + s.count("SKEN_LOGDAT"), 0);
    EXPECT_EQ(store_files_as_document({path}, 0, {}, {}, 0, &error), 0);
    EXPECT_EQ(s.count("DOKUMENT"), 0);
}

// When the record carries its own links, documents and contents datasets, rows go into those and
// the database stays untouched. The zero counts at the end of the test hold that rule.
TEST(DocumentLinks, MemoryModeUsesTheViewersTables) {
    StoreDatabase s;
    memdata::MemDataset links("VEZE"), docs("DOKUMENTI"), pages("VSEBINA");
    // The three datasets share ID_DOK, the key that ties a link and a page to their document.
    // Fields have to be added before open().
    for (auto* ds : {&links, &docs, &pages}) ds->add_field("ID_DOK", db::FieldType::Integer);
    links.add_field("CRTNA_KODA", db::FieldType::VarChar, 30);
    links.add_field("DATOTEKA", db::FieldType::VarChar, 80);
    docs.add_field("RAZPOREJEN", db::FieldType::Integer);
    pages.add_field("NAZIV_DATOTEKE", db::FieldType::VarChar, 80);
    pages.add_field("VSEBINA", db::FieldType::Blob);
    for (auto* ds : {&links, &docs, &pages}) ASSERT_TRUE(ds->open());
    docs.append();
    // Document 41 is there first so that the identifier given to the next one can be foretold: one
    // past it, 42.
    docs.set_value("ID_DOK", 41);
    docs.post();

    DocumentLinkRecord l;
    l.links = &links;
    l.documents = &docs;
    l.contents = &pages;
    l.barcode = "x1";
    l.file_path = s.write_file("a.txt", "abc");
    EXPECT_EQ(add_document_link(l), kMemoryLinkDocument);  // a barcode: provisional, no document
    EXPECT_EQ(docs.record_count(), 1);

    // Without a barcode the same record now creates a real document at once, so docs grows from
    // one row to two.
    l.barcode.clear();
    // 77 letters and ".txt" make 81 characters, one more than the 80 that DATOTEKA and
    // NAZIV_DATOTEKE hold. The name is cut before the extension: 75 letters and ".txt", 79 in all,
    // so the file's kind can still be told from its name.
    l.file_path = s.write_file(QString(77, 'd') + ".txt", "abcd");
    const int id = add_document_link(l);
    EXPECT_EQ(id, 42);
    EXPECT_EQ(docs.record_count(), 2);
    pages.last();
    EXPECT_EQ(pages.field("NAZIV_DATOTEKE").as_string(), QString(75, 'd') + ".txt");
    EXPECT_EQ(pages.field("VSEBINA").as_bytes(), "abcd");
    EXPECT_EQ(s.count("DOKUMENT") + s.count("DOKUMENT_VEZA") + s.count("SKEN_LOGDAT"), 0);
}

// Unlike add_document_link, which reuses the document of a known barcode, storing files under a
// known barcode makes a new document with the next revision.
TEST(DocumentLinks, StoredFilesGetRevisionsPagesAndAReadableName) {
    StoreDatabase s;
    const QString a = s.write_file("报告.pdf", test::make_pdf({"a"}));
    // The name holds an apostrophe and a letter outside ASCII. Reading it back unchanged below
    // shows that quoting and the character set both survive the trip to the database.
    const QString b = s.write_file("d'Or č.xml", "<Invoice/>");
    QString error;
    // The third path does not exist. It comes after two readable files and is passed over: the
    // document is stored with two pages. The second list names b again, which marks that page
    // alone as an e-invoice.
    const int first = store_files_as_document({a, b, s.folder() + "/manjka.tif"}, 0, {b}, "x0000024", 7, &error);
    ASSERT_GT(first, 0) << error.toStdString();
    // The same barcode in other letter case still counts as the same code, so this document
    // becomes revision 2.
    const int second = store_files_as_document({a}, 0, {}, "X0000024", 0, &error);
    ASSERT_GT(second, first);
    auto d = s.db().query("select ID_DOK, CRTNA_KODA, REVIZIJA, STEVILO_STRANI, SIFRA_MAPA, ZAPOREDNA from DOKUMENT "
                          "order by ID_DOK");
    EXPECT_EQ(d->field("CRTNA_KODA").as_string().trimmed(), "X0000024");
    EXPECT_EQ(d->field("REVIZIJA").as_integer(), 1);
    EXPECT_EQ(d->field("STEVILO_STRANI").as_integer(), 2);
    EXPECT_EQ(d->field("SIFRA_MAPA").as_integer(), 7);
    d->next();
    EXPECT_EQ(d->field("REVIZIJA").as_integer(), 2);
    // The cursor is already on the second row, so the first row's ZAPOREDNA is taken from rows()
    // by position: column 5 counted from 0 is the sixth one selected.
    EXPECT_EQ(d->field("ZAPOREDNA").as_integer(), d->rows()[0][5].toInt() + 1);
    auto v = s.db().query("select NAZIV_DATOTEKE, PREJETI_DOK_ID, ERACUN_TIP from DOKUMENT_VSEBINA where ID_DOK=" +
                          QString::number(first) + " order by STRAN");
    // The two Chinese characters have no place in Windows-1250, so each is stored as one question
    // mark. The extension is kept.
    EXPECT_EQ(v->field("NAZIV_DATOTEKE").as_string(), "??.pdf");
    v->next();
    EXPECT_EQ(v->field("NAZIV_DATOTEKE").as_string(), "d'Or č.xml");
    // The value -1 marks the page as an e-invoice that has no received document yet, so
    // PREJETI_DOK_ID is not a row key here.
    EXPECT_EQ(v->field("PREJETI_DOK_ID").as_integer(), -1);
    EXPECT_EQ(v->field("ERACUN_TIP").as_integer(), -1);
    // Appending to the document continues its page numbers.
    EXPECT_EQ(store_files_as_document({b}, first, {}, {}, 0), first);
    // Two pages were stored before, so the appended file becomes page 3. The document's count and
    // the highest STRAN must move together.
    EXPECT_EQ(s.scalar("select STEVILO_STRANI from DOKUMENT where ID_DOK=" + QString::number(first)).toInt(), 3);
    EXPECT_EQ(s.scalar("select max(STRAN) from DOKUMENT_VSEBINA where ID_DOK=" + QString::number(first)).toInt(), 3);
    EXPECT_EQ(store_files_as_document({}, 0, {}, {}, 0), 0);
    // Here the missing file comes first, and the whole call answers 0 although the second file is
    // readable. In the first call of this test the missing file came last and did not stop the
    // storing.
    EXPECT_EQ(store_files_as_document({s.folder() + "/manjka.pdf", a}, 0, {}, {}, 0), 0);
}

// BrisiPrilogoVeza deletes only when its key matches exactly one row. An empty key, a key with
// several matches and a key with none each answer 0 with a message of their own.
TEST(DocumentLinks, OneLinkIsDeletedOnlyWhenTheKeyIsClear) {
    StoreDatabase s;
    s.exec("insert into DOKUMENT (ID_DOK) values (8)");
    for (int n : {1, 2})
        s.exec("insert into DOKUMENT_VEZA (ID_DOK, CRTNA_KODA, IME_PROGRAMA, TIP, STEVILKA) values (8, 'X9', 'TQ', 3, " +
               QString::number(n) + ")");
    LinkKey none;
    EXPECT_EQ(BrisiPrilogoVeza(none), 0);
    LinkKey by_code;
    by_code.barcode = "x9";
    // Both links carry barcode X9, so the code alone matches two rows and neither is deleted. The
    // lower-case key still finds them.
    EXPECT_EQ(BrisiPrilogoVeza(by_code), 0);
    LinkKey missing;
    missing.barcode = "X10";
    EXPECT_EQ(BrisiPrilogoVeza(missing), 0);
    // The texts come in the order of the three calls above: empty key, several matches, no match.
    EXPECT_EQ(s.ui().take_message_texts(),
              QStringList({"function BrisiPrilogoVeza: Filter ni nastavljen!!!",
                           "Brisanje povezave prilog ni možno, ker obstaja več povezav za podane parametre!",
                           "Povezava na prilogo ne obstaja!"}));
    EXPECT_EQ(s.count("DOKUMENT_VEZA"), 2);
    // Adding program, TIP and number narrows the two matches to the row with STEVILKA 2, which is
    // then deleted.
    LinkKey one = by_code;
    one.program = "TQ";
    one.TIP = 3;
    one.STEVILKA = 2;
    EXPECT_EQ(BrisiPrilogoVeza(one), 1);
    EXPECT_EQ(s.count("DOKUMENT_VEZA"), 1);
    // Four calls were made and one log row with '003' exists, so the three refused calls logged no
    // delete.
    EXPECT_EQ(s.count("SKEN_LOGDAT", "OPRAVILO='003'"), 1);
}

// In delete_document_links a second number of -1 means "whatever it is", while 0 has to match. The
// year has no such meaning at 0: it must equal LETO.
TEST(DocumentLinks, RecordLinksDeleteWithNegativeSecondNumberAndYearZero) {
    StoreDatabase s;
    s.exec("insert into DOKUMENT (ID_DOK) values (8)");
    s.exec("insert into DOKUMENT_VEZA (ID_DOK, IME_PROGRAMA, TIP, STEVILKA, STEVILKA2, LETO) values (8, 'SKUPNI', 101, 5, 3, 0)");
    s.exec("insert into DOKUMENT_VEZA (ID_DOK, IME_PROGRAMA, TIP, STEVILKA, STEVILKA2, LETO) values (8, 'SKUPNI', 101, 5, 0, 2024)");
    // Plain inserts do not go through the classification, so the flags are set by hand. Otherwise
    // the last check could find SHRANJEN 0 without the delete having done anything.
    s.exec("update DOKUMENT set SHRANJEN=1, RAZPOREJEN=1 where ID_DOK=8");
    // One row has second number 3 with year 0, the other 0 with year 2024. Asking for 0 and 0
    // matches neither, and a delete that finds nothing still returns true.
    ASSERT_TRUE(delete_document_links("SKUPNI", 101, 5, 0, {}, 0, 0, true));
    EXPECT_EQ(s.count("DOKUMENT_VEZA"), 2);  // second number 0 is a condition, year 0 too
    // With the second number left open, year 0 picks the row with second number 3. The row of 2024
    // waits for the next call.
    ASSERT_TRUE(delete_document_links("SKUPNI", 101, 5, -1, {}, 0, 0, true));
    EXPECT_EQ(s.count("DOKUMENT_VEZA"), 1);
    ASSERT_TRUE(delete_document_links("SKUPNI", 101, 5, -1, {}, 2024, 0, true));
    EXPECT_EQ(s.count("DOKUMENT_VEZA"), 0);
    // Removing the last link also clears the document's SHRANJEN, so the flag does not outlive the
    // links.
    EXPECT_EQ(s.scalar("select SHRANJEN from DOKUMENT where ID_DOK=8").toInt(), 0);
}

TEST(DocumentLinks, DeleteKeepsFiledDocumentsUnlessForced) {
    StoreDatabase s;
    s.exec("insert into DOKUMENT (ID_DOK) values (8)");
    // The page refers to received document 77, which makes the forced delete go on into the tables
    // of received documents.
    s.exec("insert into DOKUMENT_VSEBINA (AUTO_ID, ID_DOK, PREJETI_DOK_ID) values (1, 8, 77)");
    s.exec("insert into SKEN_POSTA (AUTO_ID, MAPA, ID_DOK) values (1, 4, 8)");
    zeter::test::create_other_program_tables(s.db(), {"PREJETI_DOK", "PREJETI_DOK_DATOTEKA"});
    s.exec("insert into PREJETI_DOK (ID) values (77)");
    // The SKEN_POSTA entry counts as filing, so the unforced delete keeps the document, still
    // returns true, and sets RAZPOREJEN to 1. A caller cannot read true as "deleted".
    ASSERT_TRUE(delete_document(8, false));
    EXPECT_EQ(s.count("DOKUMENT"), 1);
    EXPECT_EQ(s.scalar("select RAZPOREJEN from DOKUMENT").toInt(), 1);
    // PREJETI_DOK_POSTAVKA is missing: the store's rows are gone, the failure is reported.
    QString error;
    // False does not mean that nothing happened: the store's own rows are already gone when the
    // received document's tables fail. A caller that repeats the delete will no longer find the
    // document.
    EXPECT_FALSE(delete_document(8, true, &error));
    EXPECT_TRUE(error.contains("PREJETI_DOK_POSTAVKA")) << error.toStdString();
    EXPECT_EQ(s.count("DOKUMENT") + s.count("DOKUMENT_VSEBINA"), 0);
    // The received document's row remains, so that part of the delete takes no partial effect.
    EXPECT_EQ(s.count("PREJETI_DOK"), 1);
}

// A forced delete of a filed and linked document leaves no row that points at it; the
// other document's rows and the store's log stay.
TEST(DocumentLinks, ForcedDeleteLeavesNoRowPointingAtTheDocument) {
    StoreDatabase s;
    for (int id : {8, 9}) {
        const QString n = QString::number(id);
        s.exec("insert into DOKUMENT (ID_DOK) values (" + n + ")");
        s.exec("insert into DOKUMENT_VSEBINA (AUTO_ID, ID_DOK) values (" + n + ", " + n + ")");
        s.exec("insert into SKEN_POSTA (AUTO_ID, MAPA, ID_DOK) values (" + n + ", 4, " + n + ")");
        // Appending "0" gives keys 80 and 90, so each document has a second folder entry. A delete
        // that removes only one entry per document would leave a row behind.
        s.exec("insert into SKEN_POSTA (AUTO_ID, MAPA, ID_DOK) values (" + n + "0, 5, " + n + ")");
    }
    s.exec("insert into DOKUMENT_VEZA (ID_DOK, IME_PROGRAMA, TIP, STEVILKA) values (8, 'TQ', 3, 1)");
    s.exec("insert into DOKUMENT_VEZA (ID_DOK, IME_PROGRAMA, TIP, STEVILKA) values (9, 'TQ', 3, 2)");
    QString error;
    ASSERT_TRUE(delete_document(8, true, &error)) << error.toStdString();
    for (const QString table : {"DOKUMENT", "DOKUMENT_VSEBINA", "SKEN_POSTA", "DOKUMENT_VEZA"}) {
        EXPECT_EQ(s.count(table, "ID_DOK=8"), 0) << table.toStdString();
        EXPECT_GE(s.count(table, "ID_DOK=9"), 1) << table.toStdString();
    }
    // Document 9 has the same shape as document 8. Both of its folder entries must remain, which
    // guards against a delete with too wide a condition.
    EXPECT_EQ(s.count("SKEN_POSTA", "ID_DOK=9"), 2);
    EXPECT_EQ(s.count("SKEN_LOGDAT", "ID_DOK=8"), 2);
}

// When one delete fails the unit rolls back: the document keeps its pages, folder entry and link.
TEST(DocumentLinks, FailedForcedDeleteKeepsEveryRow) {
    StoreDatabase s;
    s.exec("insert into DOKUMENT (ID_DOK) values (8)");
    s.exec("insert into DOKUMENT_VSEBINA (AUTO_ID, ID_DOK) values (1, 8)");
    s.exec("insert into SKEN_POSTA (AUTO_ID, MAPA, ID_DOK) values (1, 4, 8)");
    s.exec("insert into DOKUMENT_VEZA (ID_DOK, IME_PROGRAMA, TIP, STEVILKA) values (8, 'TQ', 3, 1)");
    // Firebird needs the exception to exist before a trigger can name it, so these two statements
    // cannot change places.
    s.exec("create exception NE_BRISI 'zaklenjeno'");
    // The trigger refuses each delete from SKEN_POSTA. Whatever the unit deleted before reaching
    // that table has to come back with the rollback.
    s.exec("create trigger SKEN_POSTA_BD for SKEN_POSTA active before delete as begin exception NE_BRISI; end");
    QString error;
    EXPECT_FALSE(delete_document(8, true, &error));
    // The exception's name arrives in the error text, which shows that the delete stopped at the
    // trigger and not for some other reason.
    EXPECT_TRUE(error.contains("NE_BRISI")) << error.toStdString();
    for (const QString table : {"DOKUMENT", "DOKUMENT_VSEBINA", "SKEN_POSTA", "DOKUMENT_VEZA"})
        EXPECT_EQ(s.count(table, "ID_DOK=8"), 1) << table.toStdString();
}

TEST(DocumentLinks, RollbacksRemoveTheEditsRows) {
    StoreDatabase s;
    DocumentLinkRecord l;
    l.TIP = 4;
    l.STEVILKA = 9;
    // The marker ties the new link to an unfinished edit, and rollback_temporary_links later finds
    // the rows to remove by it.
    l.edit_marker = "EDIT1";
    l.file_path = s.write_file("a.txt", "a");
    const int id = add_document_link(l);
    ASSERT_GT(id, 0);
    // The document gets the marker as well, so the rollback is expected to take the document along
    // with its link.
    s.exec("update DOKUMENT set TMP_FLAG='EDIT1' where ID_DOK=" + QString::number(id));
    // Document 90 belongs to another edit. The rollback of EDIT1 must leave it and its folder
    // entry for the second rollback.
    s.exec("insert into DOKUMENT (ID_DOK, TMP_FLAG, RAZPOREJEN) values (90, 'EDIT2', 1)");
    s.exec("insert into SKEN_POSTA (AUTO_ID, MAPA, ID_DOK, TMP_FLAG) values (1, 4, 90, 'EDIT2')");
    ASSERT_TRUE(rollback_temporary_links("EDIT1", false, 0, 0, 0, 0, 0));
    EXPECT_EQ(s.count("DOKUMENT_VEZA"), 0);
    EXPECT_EQ(s.count("DOKUMENT", "ID_DOK=" + QString::number(id)), 0);
    // The result is the number of folder entries removed. Document 90 itself stays, but having
    // lost its only entry it falls back to RAZPOREJEN 0.
    EXPECT_EQ(rollback_temporary_scan_mail("EDIT2", true), 1);
    EXPECT_EQ(s.count("SKEN_POSTA"), 0);
    EXPECT_EQ(s.scalar("select RAZPOREJEN from DOKUMENT where ID_DOK=90").toInt(), 0);
    EXPECT_EQ(rollback_temporary_scan_mail({}, true), 0);
}

// When a number or code changes in a record, links and mail rows that hold it must change too. The
// functions return how many rows moved, 0 when there was nothing to do and -1 on failure.
TEST(CodeFollowers, EveryMatchingLinkAndMailRowMoves) {
    StoreDatabase s;
    for (int i = 0; i < 10; ++i)
        s.exec("insert into DOKUMENT_VEZA (ID_DOK, IME_PROGRAMA, TIP, STEVILKA) values (" + QString::number(i) +
               ", 'SKUPNI', 101, 5)");
    // Same TIP and number under another program: this link must stay at 5, so the count of rows at
    // 6 is 10 and not 11.
    s.exec("insert into DOKUMENT_VEZA (ID_DOK, IME_PROGRAMA, TIP, STEVILKA) values (99, 'QO', 101, 5)");
    EXPECT_EQ(change_document_link_number("SKUPNI", 101, 5, 6), 10);
    EXPECT_EQ(s.count("DOKUMENT_VEZA", "STEVILKA=6"), 10);
    // Old number 0 moves nothing. The single log row checked next belongs to the first call, so
    // ten moved links share one entry and this call adds none.
    EXPECT_EQ(change_document_link_number("SKUPNI", 101, 0, 6), 0);
    EXPECT_EQ(s.count("SKEN_LOGDAT"), 1);
    EXPECT_TRUE(s.scalar("select OPOMBA from SKEN_LOGDAT").toString().endsWith(": 10"));

    s.exec("insert into DOKUMENT_VEZA (IME_PROGRAMA, TIP, CSTEVILKA, ARTIKEL) values ('QO', 2, 'A''1', 'A''1')");
    s.exec("insert into DOKUMENT_VEZA (IME_PROGRAMA, TIP, CSTEVILKA, ARTIKEL) values ('QO', 3, 'A''1', 'A''1')");
    // Old and new values are passed as finished SQL literals, with outer quotes and doubled inner
    // ones: 'A''1' stands for A'1. For TIP 2 ARTIKEL changes together with CSTEVILKA.
    EXPECT_EQ(change_document_link_text_number("QO", 2, "'A''1'", "'B č'"), 1);
    // For TIP 3 only CSTEVILKA follows, and ARTIKEL keeps the old code. The two counts below tell
    // the rows apart by that.
    EXPECT_EQ(change_document_link_text_number("QO", 3, "'A''1'", "'B č'"), 1);
    EXPECT_EQ(s.count("DOKUMENT_VEZA", "CSTEVILKA='B č' and ARTIKEL='B č'"), 1);
    EXPECT_EQ(s.count("DOKUMENT_VEZA", "CSTEVILKA='B č' and ARTIKEL='A''1'"), 1);

    s.exec("insert into SKEN_POSTA (AUTO_ID, PARTNER, KLASIFIKACIJA) values (1, 5, 'K1')");
    EXPECT_EQ(change_scan_mail_number_field("PARTNER", 5, 6), 1);
    EXPECT_EQ(change_scan_mail_text_field("KLASIFIKACIJA", "'K1'", "'报2'"), 1);
    EXPECT_EQ(s.scalar("select KLASIFIKACIJA from SKEN_POSTA").toString().trimmed(), "?2");
    QString error;
    // The first argument has to be one column name. This text holds a further assignment, so the
    // call fails with -1 and a reason, and PARTNER stays at 6.
    EXPECT_EQ(change_scan_mail_number_field("MAPA=0, PARTNER", 6, 7, &error), -1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(s.scalar("select PARTNER from SKEN_POSTA").toInt(), 6);
}

TEST(DocumentLists, FolderAndPartnerPostLists) {
    StoreDatabase s;
    s.exec("insert into DOKUMENT (ID_DOK, CRTNA_KODA, RAZPOREJEN, IME_PROGRAMA) values (1, 'X1', 0, 'TQ')");
    s.exec("insert into DOKUMENT (ID_DOK, CRTNA_KODA, RAZPOREJEN, IME_PROGRAMA) values (2, '', 0, 'TQ')");
    s.exec("insert into DOKUMENT (ID_DOK, RAZPOREJEN, IME_PROGRAMA) values (3, 1, 'TQ')");
    s.exec("insert into DOKUMENT (ID_DOK, RAZPOREJEN, IME_PROGRAMA) values (4, 0, 'QUNTO')");
    // The second page posted first: the list names the first page, the lowest e-document.
    s.exec("insert into DOKUMENT_VSEBINA (AUTO_ID, ID_DOK, STRAN, NAZIV_DATOTEKE, PREJETI_DOK_ID) values (1, 1, 2, 'b.pdf', 9)");
    // Both pages are inserted with AUTO_ID 1, which works because the store's trigger numbers page
    // rows itself.
    s.exec("insert into DOKUMENT_VSEBINA (AUTO_ID, ID_DOK, STRAN, NAZIV_DATOTEKE, PREJETI_DOK_ID) values (1, 1, 1, 'a.pdf', 5)");
    db::Query q;
    QString error;
    ASSERT_TRUE(query_folder_documents_all(q, {2}, &error)) << error.toStdString();
    // Of the four documents only 1 is left: 2 is on the exclusion list, 3 is already filed, and 4
    // belongs to QUNTO.
    EXPECT_EQ(q.record_count(), 1);
    q.first();
    EXPECT_EQ(q.field("OPIS").as_string().trimmed(), "X1");
    EXPECT_EQ(q.field("DATOTEKA").as_string(), "a.pdf");
    EXPECT_EQ(q.field("PREJETI_DOK_ID").as_integer(), 5);
    // The text is that of the latest list query, so it must be read before the next query replaces
    // it.
    EXPECT_TRUE(last_document_list_sql().contains("D.ID_DOK not in (2)"));
    ASSERT_TRUE(query_folder_documents_all(q, {}, &error));
    EXPECT_EQ(q.record_count(), 2);
    // A document without a program is not payroll's: other programs list it too.
    s.exec("insert into DOKUMENT (ID_DOK, RAZPOREJEN, ZAPOREDNA) values (5, 0, 1)");
    ASSERT_TRUE(query_folder_documents_all(q, {}, &error)) << error.toStdString();
    ASSERT_EQ(q.record_count(), 3);
    q.last();
    EXPECT_EQ(q.field("ID_DOK").as_integer(), 5);
    // Document 5 has no pages, so there is no received document to name and the field reads as 0.
    EXPECT_EQ(q.field("PREJETI_DOK_ID").as_integer(), 0);
    current_company().ime_programa = "QUNTO";
    ASSERT_TRUE(query_folder_documents_all(q, {}, &error)) << error.toStdString();
    // Under QUNTO its own document 4 joins the others, giving 1, 2, 4 and 5. The program in the
    // company state is set back right after, because later calls read the same state.
    EXPECT_EQ(q.record_count(), 4);
    current_company().ime_programa = "TQ";

    zeter::test::create_other_program_tables(s.db(), {"WYR_PREJETA_POSTA"});
    ASSERT_TRUE(query_partner_post_documents(q, 44, 1, true, &error)) << error.toStdString();
    EXPECT_EQ(q.record_count(), 0);
    s.exec("insert into WYR_PREJETA_POSTA (TIP, PARTNER, STEVILKA, LETO) values (1, 44, 7, 2024)");
    // The link meets the post row through number 7 and year 2024. Their TIP values differ: type 1
    // in the post table goes with type 2 on the link. Document 3 is listed although it is already
    // filed.
    s.exec("insert into DOKUMENT_VEZA (ID_DOK, IME_PROGRAMA, TIP, STEVILKA, LETO) values (3, 'WYRN', 2, 7, 2024)");
    ASSERT_TRUE(query_partner_post_documents(q, 44, 1, false, &error)) << error.toStdString();
    EXPECT_EQ(q.record_count(), 1);
    EXPECT_EQ(document_list_program_kind("QUNTO"), 4);
    EXPECT_EQ(document_list_program_kind("CUQY"), 5);
    EXPECT_EQ(document_list_program_kind("WYRN"), 2);
    // A program without a kind of its own gives 0.
    EXPECT_EQ(document_list_program_kind("ZETER"), 0);
}

}  // namespace
}  // namespace zeter::scanning
