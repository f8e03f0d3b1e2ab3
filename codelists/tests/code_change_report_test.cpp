// The code-change report: its statement as golden strings, the dialog, the listing of a
// cell, a record and a table through a recording report object, the partner list with
// and without the bank-account log, and the errors.
#include "sifrant_fixture.h"
#include "recording_report.h"

#include "codelists/trace/code_change_report.h"
#include "core/db/query.h"
#include "core/sql/open_helpers.h"
#include "paramdialog/testing/ekran_script.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

namespace zeter::test {
namespace {

// The numbers in the expected "order by" parts are positions in this list: 4 UPORABNIK, 5
// ID_UPORABNIK, 11 KDAJ, 13 INT_SIFRA, 14 INT_SIFRA2, 15 CHR_SIFRA. Moving a column here means
// changing those numbers too.
const QString kColumns = QStringLiteral(
    "select IME_TABELE, IME_POLJA, IME_PROGRAMA, UPORABNIK, ID_UPORABNIK, POSTAJA, OPRAVILO, OPIS, MENU, OPIS2, "
    "KDAJ, DATUM, INT_SIFRA, INT_SIFRA2, CHR_SIFRA, OLD_INT_VAL, NEW_INT_VAL, OLD_CHR_VAL, NEW_CHR_VAL, "
    "OLD_DATE_VAL, NEW_DATE_VAL, OLD_REAL_VAL, NEW_REAL_VAL, OLD_MEMO_VAL, NEW_MEMO_VAL\n from LOGDAT_SIFRANT");

// The input control of the row captioned so: the VNOS_ of its LAB_, or a radio group.
QString row_named(EkranDriver& d, const QString& caption) {
    // Control numbers depend on how the dialog is built, so tests look rows up by caption. A label
    // named LAB_7 leads to VNOS_7; group boxes and check boxes carry their caption themselves and
    // are returned under their own name.
    for (QLabel* l : d.dialog().findChildren<QLabel*>())
        if (l->text() == caption && l->objectName().startsWith("LAB_"))
            return "VNOS_" + l->objectName().mid(4);
    for (QGroupBox* g : d.dialog().findChildren<QGroupBox*>())
        if (g->title() == caption) return g->objectName();
    for (QCheckBox* b : d.dialog().findChildren<QCheckBox*>())
        if (b->text() == caption) return b->objectName();
    // A fatal ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // and an empty name goes back to the caller.
    ADD_FAILURE() << "no row " << caption.toStdString();
    return {};
}

// Adds to the shared fixture a writer for log rows and the optional bank-account log, which a test
// creates when it needs one.
class CodeChangeReport : public SifrantFixture {
protected:
    // One LOGDAT_SIFRANT row; empty texts and zero numbers are stored as null.
    struct Row {
        // The defaults describe one complete event: ANA changed NAZIV of record 5 in TEST_SIF from
        // Pet to Petka. Tests set just what they vary, so the text pair stays filled unless a test
        // clears it.
        QString table = "TEST_SIF", field = "NAZIV", program = "TEST", user = "ANA";
        int user_id = 1;
        // 1 is a new entry, 2 a change and 3 a deletion; log() derives the OPIS text from it.
        int operation = 2;
        // The first ten characters must be the date, because log() cuts DATUM from them.
        QString kdaj = "2026-03-01 10:15:30";
        int code = 5;
        QString chr_code;
        QString old_chr = "Pet", new_chr = "Petka";
        int old_int = 0, new_int = 0;
        QString old_date, new_date;
        double old_real = 0, new_real = 0;
        QString old_memo, new_memo;
    };
    void log(const Row& r) {
        // The test is isNull(), not isEmpty(): a QString never assigned is stored as null, while
        // an assigned "" is stored as ''. Numbers are written as they are, so an unset pair reads
        // 0 and 0.
        const auto text = [](const QString& s) { return s.isNull() ? QString("null") : "'" + s + "'"; };
        // Each arg() call fills the lowest-numbered marks still left, so the calls must follow the
        // order %1 to %21. CHR_SIFRA is %11 and stands before INT_SIFRA2, which is a fixed 0.
        // Reals are written with 17 significant digits so that a double survives the trip through
        // text.
        db_.exec(QString("INSERT INTO LOGDAT_SIFRANT (IME_TABELE, IME_POLJA, IME_PROGRAMA, UPORABNIK, ID_UPORABNIK, "
                         "POSTAJA, OPRAVILO, OPIS, MENU, OPIS2, KDAJ, DATUM, INT_SIFRA, CHR_SIFRA, INT_SIFRA2, "
                         "OLD_INT_VAL, NEW_INT_VAL, OLD_CHR_VAL, NEW_CHR_VAL, OLD_DATE_VAL, NEW_DATE_VAL, "
                         "OLD_REAL_VAL, NEW_REAL_VAL, OLD_MEMO_VAL, NEW_MEMO_VAL) VALUES (%1, %2, %3, %4, %5, "
                         "'PC1', %6, %7, 'Meni', 'opis', '%8', '%9', %10, %11, 0, %12, %13, %14, %15, %16, %17, "
                         "%18, %19, %20, %21)")
                     .arg(text(r.table), text(r.field), text(r.program), text(r.user))
                     .arg(r.user_id)
                     .arg(r.operation)
                     .arg(text(r.operation == 1 ? "Novi vnos" : r.operation == 2 ? "Sprememba" : "Brisanje"))
                     .arg(r.kdaj, r.kdaj.left(10))
                     .arg(r.code)
                     .arg(text(r.chr_code))
                     .arg(r.old_int)
                     .arg(r.new_int)
                     .arg(text(r.old_chr), text(r.new_chr), text(r.old_date), text(r.new_date))
                     .arg(r.old_real, 0, 'g', 17)
                     .arg(r.new_real, 0, 'g', 17)
                     .arg(text(r.old_memo), text(r.new_memo)));
    }
    void make_bank_account_log() {
        // The inserts into this table name no columns and rely on this order. It has no date, real
        // or memo columns, which is why the union below has to supply placeholders for them.
        db_.exec("CREATE TABLE LOGDAT_PARTNER_ZR (IME_POLJA CHAR(30), IME_PROGRAMA CHAR(10), UPORABNIK CHAR(20), "
                 "ID_UPORABNIK INTEGER, POSTAJA CHAR(20), OPRAVILO INTEGER, MENU CHAR(20), TRR CHAR(30), KDAJ "
                 "TIMESTAMP, DATUM TIMESTAMP, SIFRA INTEGER, OLD_INT_VAL INTEGER, NEW_INT_VAL INTEGER, OLD_CHR_VAL "
                 "CHAR(80), NEW_CHR_VAL CHAR(80))");
    }
};

// Needs no database: the statements are built from the filter and compared as text.
TEST(CodeChangeStatement, GoldenStrings) {
    CodeChangeFilter cell;
    cell.table = "TEST_SIF";
    cell.field = "NAZIV";
    cell.program = "TEST";
    // A single record is expressed as equal limits, giving INT_SIFRA>=5 AND INT_SIFRA<=5.
    cell.code_from = cell.code_to = "5";
    // The filters are copied from one another, so a change to cell also reaches record, table,
    // letters and text_list.
    CodeChangeFilter record = cell;
    record.field.clear();
    CodeChangeFilter table = record;
    // With just an upper limit the statement holds INT_SIFRA<=100 and no lower condition;
    // all_programs likewise drops the IME_PROGRAMA condition.
    table.code_from.clear();
    table.code_to = "100";
    table.all_programs = true;
    // The statement writes this date as day, month and year with dots: DATUM>='01.03.2026'.
    table.date_from = encode_date(QDate(2026, 3, 1));
    table.operation = 3;
    table.ordering = 1;
    CodeChangeFilter letters = table;
    // Neither limit is a number, so for an integer-coded list both code conditions are left out
    // and the others stay.
    letters.code_from = "abc";
    letters.code_to = "x";
    CodeChangeFilter partner;
    partner.table = "PARTNER";
    partner.program = "TEST";
    partner.user = "abc";
    partner.user_id = 7;
    partner.code_from = partner.code_to = "40";
    // The ordering is an index. In these cases 0 sorts by time and then user (11, 5, 4), 1 by code
    // and time (13, 14, 11), and 3 by user, code and time (5, 4, 13, 14, 11). A text-coded list
    // has the single code column 15 in place of 13, 14.
    partner.ordering = 3;
    // Copied from record, so the program condition stays; the limits become quoted text compared
    // with CHR_SIFRA.
    CodeChangeFilter text_list = record;
    text_list.table = "TEST_CHR";
    text_list.code_from = text_list.code_to = "X1";
    text_list.ordering = 1;
    CodeChangeFilter text_list_by_user = text_list;
    text_list_by_user.ordering = 3;

    // Both halves of a union need the same number of columns with matching types, so this one
    // fills the 25 positions of kColumns with casts and zeros where the log has nothing. TRR goes
    // in twice, at position 10 in place of OPIS2 and at 15 in place of CHR_SIFRA. The constant
    // PARTNER_ZR at position 1 tells these rows apart.
    const QString bank =
        "\nunion select 'PARTNER_ZR', IME_POLJA, IME_PROGRAMA, UPORABNIK, ID_UPORABNIK, POSTAJA, OPRAVILO, CASE "
        "OPRAVILO WHEN 1 THEN 'Novi vnos' WHEN 2 THEN 'Sprememba' WHEN 3 THEN 'Brisanje' ELSE '' END, MENU, TRR, "
        "KDAJ, DATUM, SIFRA, CAST(0 AS INTEGER), TRR, OLD_INT_VAL, NEW_INT_VAL, OLD_CHR_VAL, NEW_CHR_VAL, CAST(NULL "
        "AS TIMESTAMP), CAST(NULL AS TIMESTAMP), 0.00, 0.00, CAST('' AS BLOB SUB_TYPE 1), CAST('' AS BLOB SUB_TYPE "
        "1) from LOGDAT_PARTNER_ZR";
    const struct {
        const char* name;
        CodeChangeFilter filter;
        QChar type;
        // Adds the second half of the union. Its conditions repeat the user, program and code
        // limits but have no IME_TABELE, and they use SIFRA for the code; the ordering comes once,
        // after both halves.
        bool bank_accounts;
        QString sql;
    } cases[] = {
        {"cell", cell, u'I', false,
         kColumns + " WHERE IME_TABELE='TEST_SIF' AND IME_POLJA='NAZIV' AND IME_PROGRAMA='TEST' AND INT_SIFRA>=5 AND "
                    "INT_SIFRA<=5 order by 11, 5, 4"},
        {"record", record, u'I', false,
         kColumns + " WHERE IME_TABELE='TEST_SIF' AND IME_PROGRAMA='TEST' AND INT_SIFRA>=5 AND INT_SIFRA<=5 order by "
                    "11, 5, 4"},
        {"table", table, u'I', false,
         kColumns + " WHERE IME_TABELE='TEST_SIF' AND DATUM>='01.03.2026' AND OPRAVILO=3 AND INT_SIFRA<=100 order by "
                    "13, 14, 11"},
        {"letters in an integer code", letters, u'I', false,
         kColumns + " WHERE IME_TABELE='TEST_SIF' AND DATUM>='01.03.2026' AND OPRAVILO=3 order by 13, 14, 11"},
        {"partner without the bank-account log", partner, u'I', false,
         kColumns + " WHERE IME_TABELE='PARTNER' AND UPORABNIK='abc' AND ID_UPORABNIK=7 AND IME_PROGRAMA='TEST' AND "
                    "INT_SIFRA>=40 AND INT_SIFRA<=40 order by 5, 4, 13, 14, 11"},
        {"partner with the bank-account log", partner, u'I', true,
         kColumns + " WHERE IME_TABELE='PARTNER' AND UPORABNIK='abc' AND ID_UPORABNIK=7 AND IME_PROGRAMA='TEST' AND "
                    "INT_SIFRA>=40 AND INT_SIFRA<=40" +
             bank + " WHERE UPORABNIK='abc' AND ID_UPORABNIK=7 AND IME_PROGRAMA='TEST' AND SIFRA>=40 AND SIFRA<=40 "
                    "order by 5, 4, 13, 14, 11"},
        {"a text-coded list by code", text_list, u'C', false,
         kColumns + " WHERE IME_TABELE='TEST_CHR' AND IME_PROGRAMA='TEST' AND CHR_SIFRA>='X1' AND CHR_SIFRA<='X1' "
                    "order by 15, 11"},
        {"a text-coded list by user and code", text_list_by_user, u'C', false,
         kColumns + " WHERE IME_TABELE='TEST_CHR' AND IME_PROGRAMA='TEST' AND CHR_SIFRA>='X1' AND CHR_SIFRA<='X1' "
                    "order by 5, 4, 15, 11"},
    };
    // The case name in the message tells which statement differs.
    for (const auto& c : cases)
        EXPECT_EQ(code_change_statement(c.filter, c.type, c.bank_accounts), c.sql) << c.name;

    // A bank-account log row of a partner without any other limit gets no condition.
    CodeChangeFilter bare;
    bare.table = "PARTNER";
    bare.all_programs = true;
    // The last argument asks for the bank-account log's condition, so the table name plays no part
    // in it.
    EXPECT_EQ(code_change_condition(bare, u'I', true), "");
    // A quote in the user's text stays a literal.
    bare.user = "O'Brien";
    EXPECT_EQ(code_change_condition(bare, u'I', true), " WHERE UPORABNIK='O''Brien'");
}

TEST_F(CodeChangeReport, ACellListsOnlyThatFieldOfThatRecord) {
    // Of the three rows logged here just this one, all defaults, should be listed. The second
    // differs in the field and the third in the code.
    log({});
    Row other_field;
    other_field.field = "AKTIVEN";
    other_field.old_int = 1;
    log(other_field);
    Row other_record;
    other_record.code = 2;
    log(other_record);
    // Must exist before the report runs, as it records the listing for the checks below.
    ListingRecorderGuard reports;
    EkranScript script;
    // The step is queued now and played when code_change_report opens its dialog; the script
    // object has to outlive that call.
    script.then([](EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), QString::fromUtf8("Sledljivost podatkov (Šifranti)"));
        const QString table = row_named(d, "Dogodki za tabelo");
        auto* box = qobject_cast<QComboBox*>(d.field(table));
        ASSERT_TRUE(box);
        // The table came from the caller, so the choice is locked and holds just the placeholder
        // and that table.
        EXPECT_FALSE(box->isEnabled());
        EXPECT_EQ(box->count(), 2);
        EXPECT_EQ(box->itemText(0), "(ni izbrano)");
        EXPECT_EQ(box->currentText(), "TEST_SIF");
        EXPECT_EQ(d.text(row_named(d, "Dogodki za polje")), "NAZIV");
        // The one code passed in fills both limits.
        EXPECT_EQ(d.text(row_named(d, QString::fromUtf8("Dogodki od šifre"))), "5");
        EXPECT_EQ(d.text(row_named(d, QString::fromUtf8("Dogodki do šifre"))), "5");
        EXPECT_EQ(d.text(row_named(d, "Uporabnik (prazno=vsi)")), "");
        EXPECT_EQ(d.text(row_named(d, "ID Uporabnika (0=vsi)")), "0");
        EXPECT_FALSE(d.checked(row_named(d, "Dogodki za vse programe")));
        EXPECT_EQ(d.choice(row_named(d, "Vrsta opravila")), 0);
        EXPECT_EQ(d.choice(row_named(d, "Urejenost izpisa")), 0);
        auto* order = d.dialog().findChild<QGroupBox*>(row_named(d, "Urejenost izpisa"));
        ASSERT_TRUE(order);
        QStringList items;
        // children() returns the objects in the order they were added, which gives the choices in
        // index order; the cast skips children that are not buttons, such as a layout.
        for (QObject* o : order->children())
            if (auto* b = qobject_cast<QAbstractButton*>(o)) items << b->text();
        EXPECT_EQ(items, (QStringList{"Datum, ura", QString::fromUtf8("Šifra, datum, ura"), "Uporabnik, datum, ura",
                                      QString::fromUtf8("Uporabnik, šifra, datum, ura")}));
        d.f9();
    });
    // The field is passed in lower case, while the dialog and the title show NAZIV.
    code_change_report("TEST_SIF", "naziv", "5");
    // Shows that the step ran; without this check, its expectations could be skipped unnoticed.
    EXPECT_EQ(script.played(), 1);
    ASSERT_EQ(reports.reports.size(), 1u);
    const RecordedReport& r = reports.reports[0];
    EXPECT_EQ(r.title, QString::fromUtf8("Sledljivost šifrantov - tabela TEST_SIF, polje NAZIV"));
    EXPECT_EQ(r.lines_per_record, 2);
    EXPECT_EQ(r.layout, 12);
    // Equal limits are printed as the single code 5, not as a range.
    EXPECT_EQ(r.title_lines, (QStringList{QString::fromUtf8("Omejitev izpisa po šifri: 5"), ""}));
    ASSERT_EQ(r.records.size(), 1u);
    // A record is two strings, one per printed line, with cells joined by " | ". The second line
    // begins with an empty cell because its first column is a blank filler under ID. Old and new
    // values share a column position, Pet above Petka.
    EXPECT_EQ(r.records[0], (QStringList{"1 | ANA | 01.03.2026 | TEST | 2-Sprememba | 5 | Pet",
                                         " | PC1 | 10:15:30 | Meni | opis | NAZIV | Petka"}));
    EXPECT_EQ(r.record_separator, 2);
    EXPECT_TRUE(r.memo_auto_height);
    EXPECT_TRUE(r.ended);
    EXPECT_TRUE(r.finished);

    QStringList table;
    // Each column is flattened to line, caption, width, kind, source and lookup, so one comparison
    // covers the whole layout. An empty lookup leaves a blank at the end, and the filler's empty
    // caption leaves two blanks after its line number.
    for (const RecordedColumn& c : r.columns)
        table << QString("%1 %2 %3 %4 %5 %6").arg(c.line).arg(c.caption).arg(c.width).arg(c.kind, c.source, c.lookup);
    EXPECT_EQ(table, (QStringList{
                         "1 ID 4 integer ID_UPORABNIK ",
                         "1 Uporabnik 20 text UPORABNIK ",
                         "2  4 text var ",
                         "2 Postaja 20 text POSTAJA ",
                         "1 Datum 10 date KDAJ ",
                         "2 Ura 10 text var ",
                         "1 Program 10 text IME_PROGRAMA ",
                         "2 Menu 10 text MENU ",
                         "1 Opravilo 20 text var ",
                         "2 Dodatni opis 20 text OPIS2 ",
                         QString::fromUtf8("1 Šifra 30 integer lookup INT_SIFRA TEST_SIF.SIFRA.NAZIV"),
                         "2 Ime polja 30 text var ",
                         "1 Stara vrednost 60 text var ",
                         "2 Nova vrednost 60 text var ",
                     }));
}

// All the rows carry the default text pair Pet and Petka, so the text pair appears just where the
// integer, date, real and memo pairs hold nothing. The rising kdaj values fix the order of the
// listed rows, as the default ordering is by time.
TEST_F(CodeChangeReport, TheTableOnASheetTakesTheFirstValuePairThatHoldsSomething) {
    Row integers;  // the integer pair wins over the text pair
    integers.field = "AKTIVEN";
    // One value other than zero is enough for the pair to count; the other side is then shown as
    // 0, giving "1 -> 0".
    integers.old_int = 1;
    integers.kdaj = "2026-03-01 08:00:00";
    log(integers);
    Row dates;  // 0/0 integers and a date: the dates, though the texts hold values
    dates.field = "ROK";
    // The time of day is dropped in the listing, which shows 31.01.2026, and the missing new date
    // becomes an empty text.
    dates.old_date = "2026-01-31 13:00:00";
    dates.kdaj = "2026-03-02 08:00:00";
    log(dates);
    Row tiny;  // 0.000001 counts as zero and falls through to the memo pair
    tiny.field = "OPOMBA";
    tiny.old_real = 0.000001;
    tiny.old_memo = "prej";
    tiny.new_memo = "potem";
    tiny.kdaj = "2026-03-03 08:00:00";
    log(tiny);
    Row reals;
    reals.field = "CENA";
    reals.old_real = 2.5;
    // Shown with four decimals, so 1234.56789 becomes 1234,5679. Both reals are padded on the left
    // to 20 characters.
    reals.new_real = 1234.56789;
    reals.kdaj = "2026-03-04 08:00:00";
    log(reals);
    Row other_program;  // listed because every program is asked for
    other_program.program = "DRUGI";
    // Exactly the upper limit typed in below, which shows that the limit is inclusive; the next
    // row, with 101, falls outside.
    other_program.code = 100;
    other_program.kdaj = "2026-03-05 08:00:00";
    log(other_program);
    Row beyond;  // above the to code
    beyond.code = 101;
    log(beyond);
    // With true the report is recorded as one going to a sheet: one line per record in place of
    // two.
    ListingRecorderGuard reports(true);
    EkranScript script;
    script.then([](EkranDriver& d) {
        EXPECT_TRUE(d.field(row_named(d, "Dogodki za tabelo"))->isEnabled() == false);
        EXPECT_EQ(d.dialog().findChildren<QLabel*>().count() > 0, true);
        // No field was passed in, so the dialog must not have a row for it.
        for (QLabel* l : d.dialog().findChildren<QLabel*>()) EXPECT_NE(l->text(), "Dogodki za polje");
        d.set_text(row_named(d, QString::fromUtf8("Dogodki do šifre")), "100");
        // Left unchecked, the list would be held to one program and the row of DRUGI would be
        // missing.
        d.set_check(row_named(d, "Dogodki za vse programe"), true);
        d.f9();
    });
    code_change_report("TEST_SIF", "", "");
    EXPECT_EQ(script.played(), 1);
    ASSERT_EQ(reports.reports.size(), 1u);
    const RecordedReport& r = reports.reports[0];
    EXPECT_EQ(r.title, QString::fromUtf8("Sledljivost šifrantov - tabela TEST_SIF"));
    // The lower limit is empty, so the title line names just the upper one.
    EXPECT_EQ(r.title_lines[0], QString::fromUtf8("Omejitev izpisa po šifri do 100"));
    EXPECT_EQ(r.record_separator, 0);
    for (const RecordedColumn& c : r.columns) EXPECT_EQ(c.line, 1) << c.caption.toStdString();
    // The printed layout has 14 columns; the blank filler that aligned its second line is not
    // needed here.
    EXPECT_EQ(r.columns.size(), 13u);
    EXPECT_EQ(r.columns.back().width, 400);
    QStringList values;
    for (const QStringList& rec : r.records) {
        // Fatal checks on both sizes, because the cells are read by index right after.
        ASSERT_EQ(rec.size(), 1);
        const QStringList cells = rec[0].split(" | ");
        ASSERT_EQ(cells.size(), 13);
        // Cell 10 is the field name, 11 the old value and 12 the new one.
        values << cells[10] + ": " + cells[11] + " -> " + cells[12];
    }
    EXPECT_EQ(values, (QStringList{"AKTIVEN: 1 -> 0", "ROK: 31.01.2026 -> ", "OPOMBA: prej -> potem",
                                   "CENA:               2,5000 ->            1234,5679", "NAZIV: Pet -> Petka"}));
}

TEST_F(CodeChangeReport, PartnerAddsTheBankAccountLogWithTheSameUserText) {
    // Its presence decides whether the partner report includes the bank accounts, so it is created
    // before the report is called.
    make_bank_account_log();
    Row lower;
    lower.table = "PARTNER";
    lower.user = "abc";
    lower.code = 40;
    log(lower);
    // Differs from the first row in the letter case of the user alone, so it shows up if the
    // comparison ever ignores case.
    Row upper = lower;  // the log compares exactly: ABC is another user
    upper.user = "ABC";
    log(upper);
    // The old and new texts are empty on purpose. For a new entry the report shows the account
    // number itself as the new value.
    db_.exec("INSERT INTO LOGDAT_PARTNER_ZR VALUES ('TRR', 'TEST', 'abc', 1, 'PC2', 1, 'Partnerji', "
             "'SI56 0000 0000 0000 040', '2026-03-02 09:00:00', '2026-03-02', 40, 0, 0, '', '')");
    // A deletion is the mirror case: the account number is shown as the old value and the new one
    // stays empty.
    db_.exec("INSERT INTO LOGDAT_PARTNER_ZR VALUES ('TRR', 'TEST', 'abc', 1, 'PC2', 3, 'Partnerji', "
             "'SI56 0000 0000 0000 041', '2026-03-03 09:00:00', '2026-03-03', 40, 0, 0, '', '')");
    // Matches on code and program but belongs to ABC, so the user condition must hold in the
    // second half of the union too.
    db_.exec("INSERT INTO LOGDAT_PARTNER_ZR VALUES ('TRR', 'TEST', 'ABC', 1, 'PC2', 1, 'Partnerji', "
             "'SI56 9999', '2026-03-04 09:00:00', '2026-03-04', 40, 0, 0, '', '')");
    ListingRecorderGuard reports(true);
    EkranScript script;
    script.then([](EkranDriver& d) {
        d.set_text(row_named(d, "Uporabnik (prazno=vsi)"), "abc");
        d.f9();
    });
    code_change_report("PARTNER", "", "40");
    ASSERT_EQ(reports.reports.size(), 1u);
    const RecordedReport& r = reports.reports[0];
    QStringList rows;
    for (const QStringList& rec : r.records) {
        const QStringList cells = rec[0].split(" | ");
        // The cells are user, operation, additional description, field, old and new value. For a
        // bank-account row the additional description is the account number, and the field name
        // gets the suffix (Partner-ZR).
        rows << cells[1] + " " + cells[7] + " " + cells[8] + " " + cells[10] + ": " + cells[11] + " -> " + cells[12];
    }
    EXPECT_EQ(rows, (QStringList{
                        "abc 2-Sprememba opis NAZIV: Pet -> Petka",
                        "abc 1-Novi vnos SI56 0000 0000 0000 040 TRR (Partner-ZR):  -> SI56 0000 0000 0000 040",
                        "abc 3-Brisanje SI56 0000 0000 0000 041 TRR (Partner-ZR): SI56 0000 0000 0000 041 -> ",
                    }));
    // The column changes its caption because it now carries account numbers as well as
    // descriptions.
    EXPECT_EQ(r.columns[8].caption, "Dodatni opis / TRR");

    // Without the bank-account log the partner list reads its own log alone.
    db_.exec("DROP TABLE LOGDAT_PARTNER_ZR");
    // The same script object takes further steps; this one is played by the second report.
    script.then([](EkranDriver& d) {
        d.set_text(row_named(d, "Uporabnik (prazno=vsi)"), "abc");
        d.f9();
    });
    // Cleared so that the check at the end concerns the second report alone: a missing log must
    // not cause a message.
    ui_->clear_messages();
    code_change_report("PARTNER", "", "40");
    ASSERT_EQ(reports.reports.size(), 2u);
    // Of the first three rows just the change by abc remains.
    EXPECT_EQ(reports.reports[1].records.size(), 1u);
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(CodeChangeReport, ErrorsAndTheTableChoice) {
    ListingRecorderGuard reports;
    EkranScript script;
    // The message names NI_TAKE without the part before the dot. The unknown name is refused
    // before a dialog opens, so no step is queued and none may be played.
    code_change_report("SCHEMA.NI_TAKE", "", "");
    EXPECT_EQ(script.played(), 0);
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->messages()[0].text.trimmed(), QString::fromUtf8("Šifrant-Nepoznano ime tabele NI_TAKE!"));
    EXPECT_TRUE(reports.reports.empty());

    // Without a table the list holds every code list, sorted; confirming "(ni izbrano)"
    // asks for a table and shows the dialog again.
    ui_->clear_messages();
    // This TEST_SIF row must stay out of the final listing, which is for TEST_CHR.
    log({});
    Row chr;
    chr.table = "TEST_CHR";
    chr.chr_code = "X1";
    log(chr);
    QStringList items;
    // The first step collects the list and confirms the placeholder; the second needs that list to
    // find its index, so their order matters. items is captured by reference and outlives both
    // steps.
    script.then([&items](EkranDriver& d) {
        auto* box = qobject_cast<QComboBox*>(d.field(row_named(d, "Dogodki za tabelo")));
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isEnabled());
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        d.f9();
    });
    script.then([&items](EkranDriver& d) {
        auto* box = qobject_cast<QComboBox*>(d.field(row_named(d, "Dogodki za tabelo")));
        // The position includes the placeholder at index 0, because items was read from the whole
        // box.
        d.set_choice(row_named(d, "Dogodki za tabelo"), int(items.indexOf("TEST_CHR")));
        (void)box;
        d.f9();
    });
    code_change_report("", "", "");
    // Two steps played means the dialog came back after the refused confirmation.
    EXPECT_EQ(script.played(), 2);
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items[0], "(ni izbrano)");
    // The placeholder stays first whatever its text, so just the names after it are compared with
    // a sorted copy.
    QStringList sorted = items.mid(1);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(items.mid(1), sorted);
    EXPECT_TRUE(items.contains("TEST_SIF"));
    EXPECT_TRUE(ui_->take_message_texts().contains("Izberi tabelo!"));
    ASSERT_EQ(reports.reports.size(), 1u);
    ASSERT_EQ(reports.reports[0].records.size(), 1u);
    EXPECT_EQ(reports.reports[0].title, QString::fromUtf8("Sledljivost šifrantov - tabela TEST_CHR"));
    // A text-coded list looks its names up by text, where the TEST_SIF report has "integer lookup"
    // in the same column.
    EXPECT_EQ(reports.reports[0].columns[10].kind, "text lookup");
    EXPECT_EQ(reports.reports[0].columns[10].lookup, "TEST_CHR.SIFRA.NAZIV");

    // Cancel prints nothing; no matching row ends with the report's empty text.
    script.then([](EkranDriver& d) { d.esc(); });
    code_change_report("TEST_SIF", "", "");
    // Still the one report from before, so Esc did not even start a listing.
    EXPECT_EQ(reports.reports.size(), 1u);
    script.then([](EkranDriver& d) {
        d.set_text(row_named(d, QString::fromUtf8("Dogodki od šifre")), "900");
        d.f9();
    });
    code_change_report("TEST_SIF", "", "");
    // A listing without rows is still started, unlike a cancelled one, so the count rises to 2 and
    // the report carries the text for an empty result.
    ASSERT_EQ(reports.reports.size(), 2u);
    EXPECT_TRUE(reports.reports[1].records.empty());
    EXPECT_EQ(reports.reports[1].empty_text, QString::fromUtf8("Ni podatkov za izpis!"));
}

}  // namespace
}  // namespace zeter::test
