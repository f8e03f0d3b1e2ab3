// The finder of linked documents: its condition groups as text with bound values, and a
// search over a real store with ledger postings, received invoices and open items.

#include "scanning/finder/find_linked_documents.h"
#include "scanning/finder/linked_documents_query.h"
#include "scanning/tests/store_fixture.h"

#include "core/memdata/mem_dataset.h"
#include "forms/interfaces/document_viewer.h"
#include "scanning/register_scanning.h"

#include <set>

namespace zeter::scanning {
namespace {

// Turns the bound values into text, in their order, so that numbers and strings can be compared in
// one list. The place in the list is the place of the value's question mark in the SQL.
QStringList values_of(const SqlParams& params) {
    QStringList out;
    for (const SqlParam& p : params) out << p.value.toString();
    return out;
}

// The starting point of the query tests: posting 10, which is also the record, in an accounting
// document with the postings 10, 11 and 0. Left unchanged, these facts give exactly one condition
// group.
LinkedDocumentsFacts posting_facts() {
    LinkedDocumentsFacts f;
    f.running_program = "TQ";
    f.posting_id = 10;
    f.record_id = 10;
    f.document_postings = std::vector<qint64>{10, 11, 0};
    return f;
}

// Each case changes the starting facts and names the number of groups expected, counting the
// posting's own group. Text and values are compared for the last group, which is where the
// condition added by the case stands. In the cases with one group and no expected text, the count
// alone is checked: nothing may have been added.
TEST(LinkedDocumentsQuery, GroupsAreWrittenWithTheirValuesBound) {
    struct Case {
        const char* what;
        std::function<void(LinkedDocumentsFacts&)> set;
        int groups;
        QString last_sql;
        QStringList last_values;
    };
    const Case cases[] = {
        {"the posting and its document", [](LinkedDocumentsFacts&) {}, 1,
         " VE.STEVILKA IN (?,?,?)  AND VE.TIP=? AND VE.IME_PROGRAMA=? AND ((VE.CRTNA_KODA <> ' ') OR (VE.ID_DOK <> 0))",
         {"10", "11", "-99999999", "0", "TQ"}},
        {"an opening entry: the posting alone", [](LinkedDocumentsFacts& f) { f.opening = true; }, 1,
         "VE.STEVILKA=? AND VE.TIP=? AND VE.IME_PROGRAMA=? AND ((VE.CRTNA_KODA <> ' ') OR (VE.ID_DOK <> 0))",
         {"10", "0", "TQ"}},
        {"a manual posting", [](LinkedDocumentsFacts& f) {
             // Record and posting differ here, and there is no list of the document's postings.
             // The group then accepts either number, 10 or -4, in place of the IN list.
             f.manual_posting = true;
             f.record_id = -4;
             f.document_postings.reset();
         }, 1, "((VE.STEVILKA=?) OR (VE.STEVILKA=?)) AND VE.TIP=? AND VE.IME_PROGRAMA=? AND ((VE.CRTNA_KODA <> ' ') OR (VE.ID_DOK <> 0))",
         {"10", "-4", "0", "TQ"}},
        {"a received invoice of a foreign book", [](LinkedDocumentsFacts& f) {
             // The kind comes from the document type: "devizna PF" is looked up with TIP 5.
             f.program = "WYRN"; f.number = "55"; f.year = 2024; f.document_type = "devizna PF";
         }, 2, "VE.STEVILKA=? AND VE.LETO=? AND VE.TIP=? AND VE.IME_PROGRAMA=?", {"55", "2024", "5", "WYRN"}},
        {"a payment of a received invoice has no invoice group", [](LinkedDocumentsFacts& f) {
             // The type text contains "PF" as well, and program and number are filled in, so the
             // missing second group is due to the payment type.
             f.program = "WYRN"; f.number = "55"; f.document_type = "Plačilo PF";
         }, 1, {}, {}},
        {"received mail, related invoice, electronic invoice", [](LinkedDocumentsFacts& f) {
             // The last of the four groups is the electronic invoice: its id -1 stands where the
             // number would be, while the year is still that of the invoice, 2024.
             f.program = "eWYR"; f.number = "55"; f.year = 2024; f.document_type = "PF"; f.book_kind = 2;
             f.received_mail = LinkedRecordRef{701, 2024, 2};
             f.related = LinkedRecordRef{9, 2023, 3};
             f.e_invoice_id = -1;
         }, 4, "VE.STEVILKA=? AND VE.LETO=? AND VE.TIP=? AND VE.IME_PROGRAMA=?", {"-1", "2024", "1", "eWYR"}},
        {"an issued invoice", [](LinkedDocumentsFacts& f) {
             // A link counts if it was transferred with one of the document's postings, bound as
             // 10, 11 and -99999999. A link not yet transferred, PRENOS_TQ 0, counts only while
             // the program has no link transferred with posting 10. This gives nine values: four
             // for the invoice, three for the list and two for the inner query.
             f.program = "QO"; f.number = "7"; f.year = 2024; f.document_type = "IF";
         }, 2,
         "VE.STEVILKA=? AND VE.LETO=? AND VE.TIP=? AND ((VE.IME_PROGRAMA=?) or (VE.IME_PROGRAMA='QO')) AND "
         "((VE.PRENOS_TQ IN(?,?,?))OR ((VE.PRENOS_TQ=0) AND NOT EXISTS( SELECT * FROM DOKUMENT_VEZA WHERE "
         "PRENOS_TQ = ? AND IME_PROGRAMA=? )))",
         {"7", "2024", "3", "QO", "10", "11", "-99999999", "10", "QO"}},
        {"a web invoice with its delivery note", [](LinkedDocumentsFacts& f) {
             // One group covers two records, the invoice 3/2025 and its delivery note 8/2025. The
             // kinds and the second program name are written into the text, so five values are
             // bound and not more.
             f.program = "WebQo"; f.number = "3"; f.year = 2025; f.document_type = "IF";
             f.web_delivery_note = LinkedRecordRef{8, 2025, 2};
         }, 2,
         "((VE.STEVILKA=? AND VE.LETO=? AND VE.IME_PROGRAMA=? AND VE.TIP IN (0, 1)) or (VE.STEVILKA=? AND VE.LETO=? "
         "AND VE.IME_PROGRAMA = 'WebQo' AND VE.TIP = 2))",
         {"3", "2025", "WebQo", "8", "2025"}},
        {"school fees 101", [](LinkedDocumentsFacts& f) {
             // The type "101" is bound as STEVILKA2, next to TIP 3. The folder callback would
             // answer "4", but this condition has no folder part.
             f.program = "VEPI"; f.number = "12"; f.year = 2025; f.document_type = "101"; f.program_folders = true;
             f.folder_codes = [](const QString&) { return QString("4"); };
         }, 2, "VE.STEVILKA=? AND VE.LETO=? AND VE.TIP=? AND VE.STEVILKA2=? AND VE.IME_PROGRAMA=?",
         {"12", "2025", "3", "101", "VEPI"}},
        {"compensation", [](LinkedDocumentsFacts& f) { f.compensation = LinkedRecordRef{33, 2024, 1}; }, 2,
         "VE.STEVILKA=? AND VE.LETO=? AND VE.TIP=? AND VE.IME_PROGRAMA=? AND ((VE.CRTNA_KODA <> ' ') OR (VE.ID_DOK <> 0))",
         {"33", "2024", "1", "TQ"}},
        {"barcode", [](LinkedDocumentsFacts& f) { f.barcode = "A'1"; }, 2, "VE.CRTNA_KODA=?", {"A'1"}},
        {"many scans is no barcode", [](LinkedDocumentsFacts& f) { f.barcode = kManyScans; }, 1, {}, {}},
        {"document id", [](LinkedDocumentsFacts& f) { f.document_id = 77; }, 2, "VE.ID_DOK=?", {"77"}},
        {"kind 9001, newest link", [](LinkedDocumentsFacts& f) { f.document_type = "9001"; f.number = "5"; f.year = 2024; },
         2,
         "VE.STEVILKA=? AND VE.LETO=? AND VE.TIP=? AND VE.IME_PROGRAMA=? AND NOT EXISTS (SELECT ID_DOK FROM "
         "DOKUMENT_VEZA VE2 WHERE  VE2.STEVILKA = VE.STEVILKA AND VE2.LETO = VE.LETO AND VE2.TIP = VE.TIP AND "
         "VE2.IME_PROGRAMA = VE.IME_PROGRAMA AND VE2.ID_DOK > VE.ID_DOK)",
         {"5", "2024", "5", "TQ"}},
        {"the other ledger", [](LinkedDocumentsFacts& f) {
             // The facts are reshaped before they are bound: "NIRB" becomes "NIR" and "42-7"
             // becomes 42. The callback answers for "NIR" alone, so the folders 1,2 in the
             // condition prove that it was asked with the shortened name. Folder codes are written
             // into the text and not bound.
             f.program = "NIRB"; f.number = "42-7"; f.year = 2024; f.document_type = "12";
             f.program_folders = true;
             f.folder_codes = [](const QString& p) { return p == "NIR" ? QString("1,2") : QString(); };
         }, 2, "VE.STEVILKA=? AND VE.LETO=? AND VE.TIP=? AND VE.IME_PROGRAMA=? AND  VE.PROG_MAPA in (1,2) ",
         {"42", "2024", "12", "NIR"}},
    };
    for (const Case& c : cases) {
        // Built anew for every case, so a change made by one case does not reach the next.
        LinkedDocumentsFacts f = posting_facts();
        c.set(f);
        const std::vector<BoundSql> groups = linked_document_groups(f);
        // Must stop the test on a wrong count, because back() below needs at least one group; the
        // smallest expected count is 1.
        ASSERT_EQ(int(groups.size()), c.groups) << c.what;
        if (c.groups > 1 || !c.last_sql.isEmpty()) {
            EXPECT_EQ(groups.back().sql, c.last_sql) << c.what;
            EXPECT_EQ(values_of(groups.back().params), c.last_values) << c.what;
        }
        // Checked for every group and not just the last. One value too many or too few would shift
        // all the values behind it once the groups are joined into one query.
        for (const BoundSql& g : groups) EXPECT_EQ(g.sql.count('?'), qsizetype(g.params.size())) << c.what;
    }
}

// Two facts are given text that is itself SQL. It may turn up among the bound values but not in
// the query text, whatever the groups are joined to.
TEST(LinkedDocumentsQuery, TheWholeQueryJoinsTheGroupsAndNeverHoldsAValue) {
    LinkedDocumentsFacts f = posting_facts();
    f.barcode = "X' OR 1=1 --";
    f.program = "QO";
    f.number = "1; DELETE FROM DOKUMENT";
    f.document_type = "IF";
    const BoundSql q = linked_documents_query(f);
    EXPECT_FALSE(q.sql.contains("OR 1=1"));
    EXPECT_FALSE(q.sql.contains("DELETE"));
    EXPECT_TRUE(q.sql.contains(" FROM DOKUMENT_VEZA VE  LEFT JOIN PROGRAM_MAPA SM ON SM.SIFRA = VE.PROG_MAPA WHERE ("));
    // The groups stand in brackets joined by OR, in a fixed order: posting, invoice, barcode. The
    // sorting comes after the last bracket, so it applies to the whole result.
    EXPECT_TRUE(q.sql.contains(")OR (VE.STEVILKA=? AND VE.LETO=? AND VE.TIP=?"));
    EXPECT_TRUE(q.sql.endsWith(")OR (VE.CRTNA_KODA=?) ORDER BY ZAPOREDNA, VRSTNI_RED, VE.ID_DOK"));
    // The same rule as for single groups, now for the joined query: the values are collected in
    // the order of the groups.
    EXPECT_EQ(q.sql.count('?'), qsizetype(q.params.size()));
    EXPECT_EQ(values_of(q.params).front(), "10");
    // The posting group takes the indexes 0 to 4: 10, 11, -99999999, the kind 0 and "TQ". Index 5
    // is therefore the number of the invoice group.
    EXPECT_EQ(values_of(q.params)[5], "-1");  // a number that is none matches nothing
    // Without the folder table the join is left out, but VEZA_MAPA stays as a blank column, so the
    // result keeps the same columns either way.
    f.program_folder_table = false;
    const BoundSql bare = linked_documents_query(f);
    EXPECT_TRUE(bare.sql.contains("VE.IME_PROGRAMA, ' ' AS VEZA_MAPA,"));
    EXPECT_TRUE(bare.sql.contains(" FROM DOKUMENT_VEZA VE  WHERE ("));
}

// Checks both sides of the limit on the IN list, with the same postings and a different record.
TEST(LinkedDocumentsQuery, TooManyPostingsOfADocumentGiveThePostingAlone) {
    LinkedDocumentsFacts f = posting_facts();
    std::vector<qint64> ids;
    // The ids run from 1000 to 2498, so neither 9 nor 10 is among them and both would have to be
    // added to the list.
    for (int i = 0; i < 1499; ++i) ids.push_back(1000 + i);
    f.record_id = 9;
    f.document_postings = ids;  // with the posting and the record 1,501 values: more than Firebird takes
    EXPECT_EQ(values_of(linked_document_groups(f).front().params), (QStringList{"10", "9", "0", "TQ"}));
    // Now the record is the posting itself and counts once: 1,499 and 1 make 1,500, which still
    // fits. The two further parameters are the kind and the program.
    f.record_id = 10;  // 1,500 values
    EXPECT_EQ(linked_document_groups(f).front().params.size(), 1500u + 2u);
}

// A store with ledger postings beside it (one database, as the documents connection).
class LinkedDocumentsSearchTest : public ::testing::Test {
protected:
    // Adds the ledger tables to a store that already has the document tables. They hold what the
    // searches here read: accounts, postings, and compensations with their lines. The order
    // matters for the procedure, which can be created only once the table it selects from exists.
    void SetUp() override {
        store_.exec("CREATE TABLE KONTO (SIFRA VARCHAR(10) NOT NULL PRIMARY KEY, SALDAKONTO INTEGER, VNOS_VEZE INTEGER, "
                    "STRAN_SALDAKONTI INTEGER, DAVCNI_KONTO INTEGER)");
        store_.exec("CREATE TABLE TQ_KNJIZBA (ID_KNJIZBA INTEGER NOT NULL PRIMARY KEY, AUTO_ID INTEGER, KONTO VARCHAR(10), "
                    "PARTNER INTEGER, DEBET NUMERIC(18,4), KREDIT NUMERIC(18,4), SIFRA_VALUTE INTEGER, "
                    "VALUTA_DEBET NUMERIC(18,4), VALUTA_KREDIT NUMERIC(18,4), VEZA VARCHAR(20), LETO_VEZA INTEGER, "
                    "SM INTEGER, POSTAJA VARCHAR(10) DEFAULT '' NOT NULL, DATUM_DOKUMENTA DATE, ROK_PLACILA DATE, "
                    "DOKUMENT VARCHAR(20), VEZA_PROG VARCHAR(10), VEZA_STEVILKA VARCHAR(20), VEZA_LETO INTEGER, "
                    "VEZA_TIP VARCHAR(20), VEZA_VK INTEGER DEFAULT 0, OTVORITEV INTEGER DEFAULT 0, "
                    "ID_PROTIKNJIZBA INTEGER DEFAULT 0, ID_PLACILA INTEGER DEFAULT 0)");
        // Returns all postings that share the DOKUMENT text of the given one, itself included.
        // With 10, 11 and 12 on "D1", a call for 10 gives all three. A posting without a DOKUMENT
        // gives no rows, since NULL equals nothing in the join.
        store_.exec("CREATE PROCEDURE TQ_CELOTNI_DOKUMENT (ID INTEGER) RETURNS (ID_KNJIZBA INTEGER) AS BEGIN "
                    "FOR SELECT K2.ID_KNJIZBA FROM TQ_KNJIZBA K JOIN TQ_KNJIZBA K2 ON K2.DOKUMENT = K.DOKUMENT "
                    "WHERE K.ID_KNJIZBA = :ID ORDER BY K2.ID_KNJIZBA INTO :ID_KNJIZBA DO SUSPEND; END");
        store_.exec("CREATE TABLE TQ_KOMPENZACIJA (STEVILKA INTEGER, LETO INTEGER, STATUS INTEGER)");
        store_.exec("CREATE TABLE TQ_KOMPENZACIJA_POS (STEVILKA INTEGER, LETO INTEGER, ID_KNJIZBA INTEGER, "
                    "KOMPENZIRAM NUMERIC(18,4))");
        // Account 1200 has SALDAKONTO set and 4000 has not. The payment tests use 1200, while
        // other postings get 4000 by default.
        store_.exec("INSERT INTO KONTO VALUES ('1200', 1, 0, 1, 0)");
        store_.exec("INSERT INTO KONTO VALUES ('4000', 0, 0, 1, 0)");
    }
    // Writes one posting. Partner 7, currency 978 and the reference R-1 of 2024 are the same for
    // all of them, so a payment and its invoices differ only in id, document, account and amounts.
    void posting(int id, const QString& document, const QString& konto = "4000", double debet = 0, double kredit = 0,
                 int opening = 0) {
        // Each arg() fills the lowest marker still left, so the calls must follow the numbering:
        // id, account, debit, credit, document, opening. Amounts are written with two decimals and
        // a point, as SQL expects. The texts are put in as they are, so they must not contain an
        // apostrophe.
        store_.exec(QString("INSERT INTO TQ_KNJIZBA (ID_KNJIZBA, AUTO_ID, KONTO, PARTNER, DEBET, KREDIT, SIFRA_VALUTE, "
                            "VALUTA_DEBET, VALUTA_KREDIT, VEZA, LETO_VEZA, SM, DATUM_DOKUMENTA, DOKUMENT, OTVORITEV) "
                            "VALUES (%1, %1, '%2', 7, %3, %4, 978, %3, %4, 'R-1', 2024, 0, '01.03.2024', '%5', %6)")
                        .arg(id).arg(konto).arg(debet, 0, 'f', 2).arg(kredit, 0, 'f', 2).arg(document).arg(opening));
    }
    // Links a document to a record. Without further arguments the year is 0 and the barcode empty,
    // as for links to a ledger posting.
    void link(int id_dok, int tip, const QString& program, qint64 number, int year = 0, const QString& barcode = {}) {
        store_.exec(QString("INSERT INTO DOKUMENT_VEZA (ID_DOK, TIP, IME_PROGRAMA, STEVILKA, LETO, CRTNA_KODA) VALUES "
                            "(%1, %2, '%3', %4, %5, '%6')")
                        .arg(id_dok).arg(tip).arg(program).arg(number).arg(year).arg(barcode));
    }
    // The content row is written only when a file name is given. It uses the document's id as its
    // own key too, so a document gets at most one file here.
    void document(int id_dok, const QString& barcode = {}, const QString& file = {}) {
        store_.exec(QString("INSERT INTO DOKUMENT (ID_DOK, CRTNA_KODA, ZAPOREDNA) VALUES (%1, '%2', 0)").arg(id_dok).arg(barcode));
        if (!file.isEmpty())
            store_.exec(QString("INSERT INTO DOKUMENT_VSEBINA (AUTO_ID, ID_DOK, STRAN, NAZIV_DATOTEKE) VALUES (%1, %1, 1, '%2')")
                            .arg(id_dok).arg(file));
    }
    // Runs a search into the shared table and returns the document ids found. The return value of
    // the search, a document id or -1 on an error, goes out through result when the caller wants
    // it.
    std::set<qint64> found(LinkedDocumentsSearch& s, int* result = nullptr) {
        QString error;
        const int r = find_linked_documents(s, table_, &error);
        EXPECT_GE(r, 0) << error.toStdString();
        if (result) *result = r;
        std::set<qint64> ids;
        int rows = 0;
        // Rows are counted beside the set, because a set would hide a document listed twice.
        for (table_.first(); !table_.eof(); table_.next(), ++rows) ids.insert(table_.field("ID_DOK").as_integer());
        EXPECT_EQ(rows, int(ids.size())) << "duplicates left";
        return ids;
    }

    test::StoreDatabase store_;
    memdata::MemDataset table_;
};

// Follows posting 10 to its whole document D1, the postings 10, 11 and 12. Document 100 hangs on
// 11 and 12 and must appear once, 102 hangs on 10. Document 101 belongs to D9 and 103 to another
// program, so both stay out.
TEST_F(LinkedDocumentsSearchTest, APostingFindsTheDocumentsOfItsWholeDocumentOnce) {
    for (int id : {10, 11, 12}) posting(id, "D1");
    posting(13, "D9");
    for (int d : {100, 101, 102, 103}) document(d);
    link(100, 0, "TQ", 11);
    link(100, 0, "TQ", 12);  // the same document twice
    link(101, 0, "TQ", 13);  // another accounting document
    link(102, 0, "TQ", 10);
    link(103, 0, "QO", 10);  // another program's record
    LinkedDocumentsSearch s;
    s.record_id = 10;
    s.posting_link = true;
    int result = 0;
    EXPECT_EQ(found(s, &result), (std::set<qint64>{100, 102}));
    // The value returned is the id of a document, here the lower of the two found.
    EXPECT_EQ(result, 100);
    // The search also writes back into its request: the currency is read from the posting.
    EXPECT_EQ(s.currency, 978);
    for (const char* column : {"ID_DOK", "CRTNA_KODA", "OPIS", "ZAPOREDNA", "DATOTEKA", "VEZA_MAPA", "BRISANA", "DATUM_MAPA"})
        EXPECT_GE(table_.field_index(column), 0) << column;
    // The table comes back with its columns built by the search and with an index already active.
    EXPECT_EQ(table_.active_index(), "I0");

    // An opening entry: the posting alone.
    store_.exec("UPDATE TQ_KNJIZBA SET OTVORITEV = 1 WHERE ID_KNJIZBA = 10");
    // Uses the same request and the same table again, so it shows as well that a new search
    // replaces the old rows: 100 must be gone.
    EXPECT_EQ(found(s), (std::set<qint64>{102}));
}

// Posting 10 is in two compensations, 33 with status 2 and 34 with status 1. Only 33 counts as
// confirmed, which gives document 600. Document 602 has the same number 33 but the year 2023, so
// the year must match too.
TEST_F(LinkedDocumentsSearchTest, ACompensationAddsItsDocumentsWhenConfirmed) {
    posting(10, "D1");
    store_.exec("INSERT INTO TQ_KOMPENZACIJA VALUES (33, 2024, 2)");
    store_.exec("INSERT INTO TQ_KOMPENZACIJA VALUES (34, 2024, 1)");  // not confirmed
    store_.exec("INSERT INTO TQ_KOMPENZACIJA_POS VALUES (33, 2024, 10, 50)");
    store_.exec("INSERT INTO TQ_KOMPENZACIJA_POS VALUES (34, 2024, 10, 50)");
    for (int d : {600, 601, 602}) document(d);
    link(600, 1, "TQ", 33, 2024);
    link(601, 1, "TQ", 34, 2024);
    link(602, 1, "TQ", 33, 2023);
    LinkedDocumentsSearch s;
    s.record_id = 10;
    // The posting has no links of its own, so without the compensation switch the result is empty,
    // which is no error.
    EXPECT_EQ(found(s), std::set<qint64>{});
    s.compensation = true;
    EXPECT_EQ(found(s), (std::set<qint64>{600}));
}

TEST_F(LinkedDocumentsSearchTest, ADocumentOfTwoThousandPostingsIsSearchedByThePostingOnly) {
    // Firebird inserts the 2,000 postings inside one statement, with the ids 5000 to 6999 and all
    // on one document.
    store_.exec("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 2000) DO BEGIN "
                "INSERT INTO TQ_KNJIZBA (ID_KNJIZBA, AUTO_ID, KONTO, DOKUMENT) VALUES (5000 + :I, 5000 + :I, '4000', 'VELIK'); "
                "I = I + 1; END END");
    document(1);
    document(2);
    link(1, 0, "TQ", 5000);
    link(2, 0, "TQ", 5001);
    LinkedDocumentsSearch s;
    s.record_id = 5000;
    // 2,000 ids are above the 1,500 an IN list takes, so the search falls back to posting 5000
    // alone. Document 2 hangs on 5001 and would be found if the whole document were searched.
    EXPECT_EQ(found(s), (std::set<qint64>{1}));
}

// Documents 200 and 201 have no link at all and are found through the barcode they carry
// themselves; 202 comes in through the posting.
TEST_F(LinkedDocumentsSearchTest, BarcodesAddTheirDocumentsButManyScansAddsNone) {
    posting(10, "D1");
    document(200, "BC-1");
    document(201, "BC-1");
    document(202);
    link(0, 0, "TQ", 10, 0, "BC-2");  // a link by barcode whose document is unknown: ID_DOK 0, removed
    link(202, 0, "TQ", 10);
    LinkedDocumentsSearch s;
    s.record_id = 10;
    s.barcode = "BC-1";
    int result = 0;
    EXPECT_EQ(found(s, &result), (std::set<qint64>{200, 201, 202}));
    EXPECT_EQ(result, 201);  // the barcode's newest
    // This value stands for several scans and is not a code to look up, so what remains is the
    // posting's own document.
    s.barcode = kManyScans;
    EXPECT_EQ(found(s, &result), (std::set<qint64>{202}));
    EXPECT_EQ(result, 202);
}

// No posting is involved; the search starts from invoice 55 of 2024. Document 300 is linked to the
// invoice itself, 301 to its first received mail, 701. Document 302 hangs on the later mail 702
// and 303 on the invoice 55 of another year, so neither belongs to the result.
TEST_F(LinkedDocumentsSearchTest, AReceivedInvoiceFindsItsFirstReceivedMailAndItsLinks) {
    store_.exec("CREATE TABLE WYR_POSILJKA_TIP (SIFRA INTEGER, TIP INTEGER)");
    store_.exec("CREATE TABLE WYR_PREJETA_POSTA (STEVILKA INTEGER, LETO INTEGER, TIP INTEGER, PF_STEVILKA INTEGER, "
                "PF_LETO INTEGER, PF_ID INTEGER)");
    // The mails below carry the type 4, and this row gives that type its kind, 1.
    store_.exec("INSERT INTO WYR_POSILJKA_TIP VALUES (4, 1)");
    for (int n : {701, 702, 703}) store_.exec(QString("INSERT INTO WYR_PREJETA_POSTA VALUES (%1, 2024, 4, 55, 2024, 0)").arg(n));
    for (int d : {300, 301, 302, 303}) document(d);
    link(300, 1, "WYRN", 55, 2024);
    link(301, 2, "WYRN", 701, 2024);
    link(302, 2, "WYRN", 702, 2024);
    link(303, 1, "WYRN", 55, 2023);
    LinkedDocumentsSearch s;
    s.program = "WYRN";
    s.number = "55";
    s.year = 2024;
    s.document_type = "PF";
    EXPECT_EQ(found(s), (std::set<qint64>{300, 301}));
}

// Documents 400 and 401 have the same file name, and the one with the higher id stays. Document
// 402 has another name and is not touched.
TEST_F(LinkedDocumentsSearchTest, IssuedInvoicesKeepOneDocumentPerFileName) {
    document(400, {}, "racun 7.pdf");
    document(401, {}, "racun 7.pdf");
    document(402, {}, "dobavnica.pdf");
    for (int d : {400, 401, 402}) link(d, 3, "QO", 7, 2024);
    LinkedDocumentsSearch s;
    // The links are stored under "QO", so the search has to bring "QOX" to that name to find them.
    s.program = "QOX";
    s.number = "7";
    s.year = 2024;
    s.document_type = "IF";
    EXPECT_EQ(found(s), (std::set<qint64>{401, 402}));
}

// The payment's credit of 100 equals the debits of 60 and 40 on the same account, partner and
// reference. That is how the two invoices count as closed by it, although they are separate
// accounting documents.
TEST_F(LinkedDocumentsSearchTest, APaymentFindsTheDocumentsOfTheInvoicesItClosed) {
    posting(20, "IZP", "1200", 0, 100);  // the payment
    posting(21, "R1", "1200", 60, 0);    // two invoices it paid
    posting(22, "R2", "1200", 40, 0);
    for (int d : {500, 501, 502}) document(d);
    link(500, 0, "TQ", 20);
    link(501, 0, "TQ", 21);
    link(502, 0, "TQ", 22);
    link(501, 0, "TQ", 22);  // one document on both invoices: once
    LinkedDocumentsSearch s;
    s.record_id = 20;
    s.posting_link = true;
    // With the posting link alone the payment gives just its own document; the invoices come in
    // with the next switch.
    EXPECT_EQ(found(s), (std::set<qint64>{500}));
    s.open_items = true;
    EXPECT_EQ(found(s), (std::set<qint64>{500, 501, 502}));
}

TEST_F(LinkedDocumentsSearchTest, TheViewerPointLoadsLinkedDocuments) {
    // Registration puts the search behind the viewer's global entry point, and the calls below go
    // through that point and not to the finder directly.
    register_scanning();
    ASSERT_TRUE(static_cast<bool>(document_viewer().load_linked_documents));
    posting(20, "IZP", "1200", 0, 100);
    posting(21, "R1", "1200", 100, 0);
    document(700);
    document(701);
    link(700, 0, "TQ", 20);
    link(701, 0, "TQ", 21);
    LinkedDocumentsRequest r;
    r.record_id = 20;
    r.posting_link = true;
    memdata::MemDataset table;
    ASSERT_TRUE(document_viewer().load_linked_documents(r, table));
    std::set<qint64> ids;
    for (table.first(); !table.eof(); table.next()) ids.insert(table.field("ID_DOK").as_integer());
    EXPECT_EQ(ids, (std::set<qint64>{700, 701}));  // the invoice the payment closed too

    // The procedure reads from the table, so Firebird would refuse to drop the table first.
    store_.exec("DROP PROCEDURE TQ_CELOTNI_DOKUMENT");
    store_.exec("DROP TABLE TQ_KNJIZBA");
    // Cleared, so that the single message counted below must come from the failing call.
    store_.ui().clear_messages();
    // Through this point a failure reaches the caller as false, and the user as one error message.
    EXPECT_FALSE(document_viewer().load_linked_documents(r, table));
    ASSERT_EQ(store_.ui().messages().size(), 1u);
    EXPECT_EQ(store_.ui().last_message().kind, MessageKind::Error);
    // The entry point is global and outlives the test, so it is emptied again for the tests that
    // follow.
    document_viewer().load_linked_documents = {};
}

// A failed search must be distinguishable from one that finds nothing: it returns -1 with an error
// text and leaves the result table closed, not open and empty.
TEST_F(LinkedDocumentsSearchTest, AMissingLedgerTableIsAnError) {
    store_.exec("DROP PROCEDURE TQ_CELOTNI_DOKUMENT");
    store_.exec("DROP TABLE TQ_KNJIZBA");
    LinkedDocumentsSearch s;
    s.record_id = 10;
    s.posting_link = true;
    QString error;
    EXPECT_EQ(find_linked_documents(s, table_, &error), -1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(table_.active());
}

}  // namespace
}  // namespace zeter::scanning
