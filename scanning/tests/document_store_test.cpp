// The store's tables and its small routines on a real dialect-1 database.

#include "core/db/query.h"
#include "core/state/company_state.h"
#include "scanning/pages/file_kinds.h"
#include "scanning/store/document_store.h"
#include "scanning/store/document_store_ddl.h"
#include "scanning/store/store_sql.h"
#include "scanning/tests/store_fixture.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

using test::StoreDatabase;

// The fixture has already made the store, so the call to create_document_store here is a second
// run. It must succeed and leave the number of tables, generators, triggers and indexes as it was.
TEST(DocumentStoreDdl, CreatesEverythingOnceAndNumbersPagesItself) {
    StoreDatabase s;
    for (const QString& t : document_store_tables()) EXPECT_EQ(s.count(t), 0) << t.toStdString();
    // RDB$SYSTEM_FLAG=0 leaves out Firebird's own objects, so the sum changes only when something
    // is added to the schema.
    const int objects = s.scalar("select count(*) from RDB$RELATIONS where RDB$SYSTEM_FLAG=0").toInt() +
                        s.scalar("select count(*) from RDB$GENERATORS where RDB$SYSTEM_FLAG=0").toInt() +
                        s.scalar("select count(*) from RDB$TRIGGERS where RDB$SYSTEM_FLAG=0").toInt() +
                        s.scalar("select count(*) from RDB$INDICES where RDB$SYSTEM_FLAG=0").toInt();
    QString error;
    ASSERT_TRUE(create_document_store({}, &error)) << error.toStdString();
    EXPECT_EQ(s.scalar("select count(*) from RDB$RELATIONS where RDB$SYSTEM_FLAG=0").toInt() +
                  s.scalar("select count(*) from RDB$GENERATORS where RDB$SYSTEM_FLAG=0").toInt() +
                  s.scalar("select count(*) from RDB$TRIGGERS where RDB$SYSTEM_FLAG=0").toInt() +
                  s.scalar("select count(*) from RDB$INDICES where RDB$SYSTEM_FLAG=0").toInt(),
              objects);
    // Both inserts offer AUTO_ID 1. Two distinct values afterwards prove that the trigger replaces
    // the given number.
    s.exec("insert into DOKUMENT_VSEBINA (AUTO_ID, ID_DOK, STRAN) values (1, 7, 1)");
    s.exec("insert into DOKUMENT_VSEBINA (AUTO_ID, ID_DOK, STRAN) values (1, 7, 2)");
    EXPECT_EQ(s.scalar("select count(distinct AUTO_ID) from DOKUMENT_VSEBINA").toInt(), 2);
    EXPECT_EQ(s.scalar("select MON$SQL_DIALECT from MON$DATABASE").toInt(), 1);
}

TEST(DocumentStoreDdl, IndexesAddedLaterAreMadeInAnOlderStore) {
    StoreDatabase s;
    // The rows exist before the indexes are dropped, so the second run has to build them over a
    // table in use and keep its data.
    s.exec("insert into DOKUMENT (ID_DOK) values (41)");
    s.exec("insert into DOKUMENT_VSEBINA (AUTO_ID, ID_DOK, STRAN) values (1, 41, 1)");
    const QString count = "select count(*) from RDB$INDICES where RDB$INDEX_NAME in "
                          "('DOKUMENT_ID_DOK_DESC', 'DOKUMENT_VSEBINA_STRAN')";
    ASSERT_EQ(s.scalar(count).toInt(), 2);
    s.exec("DROP INDEX DOKUMENT_ID_DOK_DESC");
    s.exec("DROP INDEX DOKUMENT_VSEBINA_STRAN");
    ASSERT_EQ(s.scalar(count).toInt(), 0);
    QString error;
    ASSERT_TRUE(create_document_store({}, &error)) << error.toStdString();
    EXPECT_EQ(s.scalar(count).toInt(), 2);
    EXPECT_EQ(s.count("DOKUMENT"), 1);
    // Firebird marks a descending index with type 1. Checking the name alone would not notice one
    // rebuilt in ascending order.
    EXPECT_EQ(s.scalar("select RDB$INDEX_TYPE from RDB$INDICES where RDB$INDEX_NAME='DOKUMENT_ID_DOK_DESC'").toInt(), 1);
    // The highest identifier is 41, so the next one is 42 and the rebuilt store goes on numbering
    // where it stopped.
    EXPECT_EQ(new_document_id(), 42);
}

// Without a transaction the statements would be stored one by one: none runs, the
// finish fails with the reason, and nothing is written.
TEST(StoreTransactionUnit, NoTransactionWritesNothingAndSaysWhy) {
    StoreDatabase s;
    TDatoteke& defs = *table_definitions();
    const auto driver = defs.driver;
    // With this driver value the unit cannot start a transaction. The definitions are shared, so
    // the old value is saved and put back before the database is used again.
    defs.driver = 'S';
    // Starting from true means the later check passes only if finish() itself returned false.
    bool finished = true;
    QString error;
    {
        StoreTransaction tr;
        EXPECT_FALSE(tr.ok());
        EXPECT_FALSE(tr.exec("insert into DOKUMENT (ID_DOK) values (41)"));
        // The second statement must be refused as well: a failed start blocks the whole unit, not
        // just its first statement.
        EXPECT_FALSE(tr.exec("insert into DOKUMENT (ID_DOK) values (42)"));
        finished = tr.finish();
        // The text is copied out because the unit ends with this block, and that end must come
        // before the next unit starts.
        error = tr.error();
    }
    defs.driver = driver;
    EXPECT_FALSE(finished);
    EXPECT_TRUE(error.contains(QString::fromUtf8("ni mogoče začeti"))) << error.toStdString();
    EXPECT_EQ(s.count("DOKUMENT"), 0);
    // Its level was ended: the next unit on the connection commits as usual.
    StoreTransaction next;
    EXPECT_TRUE(next.exec("insert into DOKUMENT (ID_DOK) values (43)"));
    EXPECT_TRUE(next.finish()) << next.error().toStdString();
    EXPECT_EQ(s.count("DOKUMENT"), 1);
}

// next_document_id takes the generator's value when it lies from the candidate to ten above it. A
// value behind or further ahead is dropped for the candidate, and the generator is reset.
TEST(DocumentStoreIds, GeneratorWithinTenAheadIsUsedFurtherIsPulledBack) {
    StoreDatabase s;
    EXPECT_EQ(new_document_id(), 1);  // empty table: candidate 1
    s.exec("insert into DOKUMENT (ID_DOK) values (5)");
    struct Case {
        int next_value;  // what GEN_ID(..., 1) gives
        int expected;
    };
    // For candidate 6 the upper limit is 16: 16 is used, 17 is too far and gives 6, 6 is used as
    // it is, and 3 lies behind the table and gives 6.
    for (const Case& c : {Case{16, 16}, Case{17, 6}, Case{6, 6}, Case{3, 6}}) {
        // GEN_ID adds 1 before it returns, so the generator is set one below the value the case
        // wants.
        s.exec("SET GENERATOR GEN_DOKUMENT_ID_DOK TO " + QString::number(c.next_value - 1));
        EXPECT_EQ(next_document_id(6), c.expected) << c.next_value;
    }
    // Pulled back: the next identifier follows the table again.
    s.exec("SET GENERATOR GEN_DOKUMENT_ID_DOK TO 30");
    EXPECT_EQ(next_document_id(6), 6);
    // The candidate is again 6, yet the answer is 7, because the call before left the generator at
    // 6. Without that reset it would go from 31 to 32, be too far once more, and 6 would be given
    // twice.
    EXPECT_EQ(next_document_id(6), 7);
}

TEST(DocumentStoreIds, MissingGeneratorOrTableIsNamed) {
    // With false the fixture makes no store, so there is a plain DOKUMENT table but neither the
    // generator nor the log table.
    StoreDatabase s(false);
    s.exec("CREATE TABLE DOKUMENT (ID_DOK INTEGER NOT NULL)");
    QString error;
    EXPECT_EQ(new_document_id({}, &error), 0);
    EXPECT_TRUE(error.contains("GEN_DOKUMENT_ID_DOK")) << error.toStdString();
    // Cleared so that the next check cannot pass on text left by the first failure.
    error.clear();
    EXPECT_FALSE(write_scan_log({}, "x", 0, 0, "001", {}, 1, {}, 0, {}, &error));
    EXPECT_TRUE(error.contains("SKEN_LOGDAT")) << error.toStdString();
}

// A note of up to 80 characters fits in OPOMBA and leaves OPIS2 null. At 81 the whole note is
// repeated in OPIS2, so nothing is lost.
TEST(DocumentStoreLog, LongNoteIsRepeatedAndLongTextCut) {
    StoreDatabase s;
    current_company().izbran_menu = "M12";
    ASSERT_TRUE(write_scan_log({}, QString(81, 'a'), 1, 2, "001", {}, 4, "x12", 3, {}));
    ASSERT_TRUE(write_scan_log({}, QString(80, 'b'), 0, 0, "003", "SUB", 4, {}, 0, {}));
    // The long text is one character over the limit of 30000. It uses a letter that takes two
    // bytes in UTF-8, so a cut counted in such bytes would keep only half as many.
    ASSERT_TRUE(write_scan_log("QO", "c", 0, 0, "002", {}, 4, {}, 0, QString(30001, QChar(0x010D))));
    // Sorting by OPRAVILO returns the rows as 001, 002, 003: the note of a's, then the long text,
    // then the note of b's, which was written second.
    auto q = s.db().query("select IME_PROGRAMA, OPOMBA, OPIS2, PODOPRAVILO, CRTNA_KODA, MAPA, SHRANJENO_STRANI, "
                          "UPORABNIK from SKEN_LOGDAT order by OPRAVILO");
    EXPECT_EQ(q->field("OPIS2").as_string(), QString(81, 'a'));
    EXPECT_EQ(q->field("IME_PROGRAMA").as_string(), "TQ");
    // No suboperation was given, so the chosen menu M12 is logged in its place. The row with "SUB"
    // below keeps its own.
    EXPECT_EQ(q->field("PODOPRAVILO").as_string(), "M12");
    EXPECT_EQ(q->field("CRTNA_KODA").as_string(), "X12");
    EXPECT_EQ(q->field("MAPA").as_integer(), 3);
    EXPECT_EQ(q->field("UPORABNIK").as_string().trimmed(), "ANA");
    q->next();
    EXPECT_EQ(q->field("OPIS2").as_string().size(), 30000);
    EXPECT_EQ(q->field("IME_PROGRAMA").as_string(), "QO");
    q->next();
    EXPECT_TRUE(q->field("OPIS2").is_null());
    EXPECT_EQ(q->field("PODOPRAVILO").as_string(), "SUB");
}

TEST(DocumentStoreClassification, FolderAndLinkTexts) {
    StoreDatabase s;
    s.exec("insert into SKEN_MAPA (SIFRA, NAZIV) values (3, 'Računi dobaviteljev')");
    for (int id : {1, 2, 3, 4}) s.exec("insert into DOKUMENT (ID_DOK) values (" + QString::number(id) + ")");
    s.exec("insert into SKEN_POSTA (AUTO_ID, MAPA, ID_DOK) values (1, 5, 1)");  // folder without a name
    s.exec("insert into SKEN_POSTA (AUTO_ID, MAPA, ID_DOK) values (1, 3, 2)");
    s.exec("insert into DOKUMENT_VEZA (ID_DOK, IME_PROGRAMA) values (2, 'WYRN')");
    s.exec("insert into DOKUMENT_VEZA (ID_DOK, IME_PROGRAMA) values (3, 'QO')");
    struct Case {
        int id;
        int result;
        const char* text;
        int shranjen;
    };
    // The result adds 1 for a folder entry and 2 for a link, so document 2 with both gives 3.
    // SHRANJEN follows the link alone, RAZPOREJEN either of them. VEZA_MAPA prefers the folder to
    // the linked program, and a folder without a name shows as its two-digit number, "05".
    for (const Case& c : {Case{1, 1, "05", 0}, Case{2, 3, "Računi dobaviteljev", 1}, Case{3, 2, "QO", 1},
                          Case{4, 0, "", 0}}) {
        EXPECT_EQ(update_document_classification(c.id, {}), c.result) << c.id;
        auto q = s.db().query("select RAZPOREJEN, SHRANJEN, VEZA_MAPA from DOKUMENT where ID_DOK=" + QString::number(c.id));
        EXPECT_EQ(q->field("VEZA_MAPA").as_string().trimmed(), QString::fromUtf8(c.text)) << c.id;
        EXPECT_EQ(q->field("SHRANJEN").as_integer(), c.shranjen) << c.id;
        EXPECT_EQ(q->field("RAZPOREJEN").as_integer(), c.result ? 1 : 0) << c.id;
    }
    // Here the number comes back without the leading zero seen in "05" above.
    EXPECT_EQ(scan_mail_folder_name(1, true), "1");
}

TEST(DocumentStoreClassification, BarcodeLinksFollowTheNewestRevision) {
    StoreDatabase s;
    s.exec("insert into DOKUMENT (ID_DOK, CRTNA_KODA, REVIZIJA) values (10, 'X0000017', 1)");
    s.exec("insert into DOKUMENT (ID_DOK, CRTNA_KODA, REVIZIJA) values (11, 'X0000017', 2)");
    s.exec("insert into DOKUMENT_VEZA (ID_DOK, CRTNA_KODA, IME_PROGRAMA) values (10, 'X0000017', 'TQ')");
    s.exec("insert into DOKUMENT_VEZA (ID_DOK, CRTNA_KODA, IME_PROGRAMA) values (11, 'X0000017', 'TQ')");
    // Both revisions have a link for the same program and barcode. After classifying revision 2 a
    // single link is left, on document 11, so the older revision does not keep a double. The
    // result 2 means linked but in no folder.
    EXPECT_EQ(classify_document(11, "x0000017"), 2);
    EXPECT_EQ(s.count("DOKUMENT_VEZA"), 1);
    EXPECT_EQ(s.count("DOKUMENT_VEZA", "ID_DOK=11"), 1);
}

TEST(DocumentStoreFiles, KindsAndNames) {
    struct Case {
        const char* name;
        int kind;
    };
    // Letter case does not matter, a page mark such as "@1" after the extension is ignored, and
    // the extension must match whole, so ".pdfx" is unknown. A dot in a folder name is no
    // extension: "mapa.pdf/noext" gives 0.
    for (const Case& c : {Case{"scan.pdf", 9}, Case{"SCAN.PDF", 9}, Case{"scan.pdfx", 0}, Case{"a.TIF@1", 2},
                          Case{"a.tiff", 2}, Case{"a.jpeg", 1}, Case{"  ", 0}, Case{"", 0}, Case{"a.Xml", 3},
                          Case{"a.htm", 4}, Case{"a.rtf", 5}, Case{"a.bmp", 6}, Case{"a.gif", 7}, Case{"a.png", 8},
                          Case{"a.txt", 10}, Case{"mapa.pdf/noext", 0}})
        EXPECT_EQ(document_file_kind(QString::fromUtf8(c.name)), c.kind) << c.name;
    EXPECT_TRUE(is_pdf_file("scan.pdf"));
    EXPECT_FALSE(is_pdf_file("scan.pdfx"));
    const QString long_name = QString(77, 'a') + ".pdf";  // 81 characters
    EXPECT_EQ(document_file_name(long_name), QString(75, 'a') + ".pdf");
    // Exactly 80 characters still fit and stay as they are. One more, as above, and the result is
    // 79.
    EXPECT_EQ(document_file_name(QString(76, 'a') + ".pdf"), QString(76, 'a') + ".pdf");
    EXPECT_EQ(win1250_text("报告 č.pdf"), "?? č.pdf");
}

TEST(DocumentStoreFiles, DeleteByMaskKeepsFoldersAndLinkTargets) {
    QTemporaryDir dir, outside;
    for (const char* n : {"a.tif", "b.tif", "c.pdf", "noext"}) {
        QFile f(dir.filePath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFile target(outside.filePath("keep.tif"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.close();
    // The link's name matches the mask, so the link goes, but the file it points to in the other
    // folder must remain.
    ASSERT_TRUE(QFile::link(target.fileName(), dir.filePath("link.tif")));
    // A folder whose name matches the mask checks that only files are deleted.
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub.tif"));
    delete_files_by_mask(dir.path(), "*.tif");
    // QDir::System also lists links whose target is gone, so a leftover link.tif would show up
    // here even if the target had been deleted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).join(','), "c.pdf,noext");
    EXPECT_TRUE(QFileInfo::exists(target.fileName()));
    EXPECT_TRUE(QFileInfo(dir.filePath("sub.tif")).isDir());
    // An empty mask means every file, including "noext", which has no extension.
    delete_files_by_mask(dir.path(), {});
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace
}  // namespace zeter::scanning
