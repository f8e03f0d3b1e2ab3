/*
 * Runs SQL through SqlOverDatasets over small in-memory tables and checks both the rows that come
 * back and the changes written into the tables. The fixture registers two tables with one engine;
 * a test then opens a SELECT into a shared result dataset, or executes a change and reads the
 * source table again. Expected values follow from the fixture rows, so a change to those rows
 * moves counts, sums and orders in many tests. Later tests cover what is refused: bad statements,
 * wrong parameters, values a field cannot take and unusable table names, each with its exact
 * message or the start of it.
 */
#include "core/memdata/sql_over_datasets.h"

#include "memdata_fake_query.h"
#include "testsupport/qt_print.h"

#include <gtest/gtest.h>

namespace zeter::memdata {
namespace {

using db::FieldType;

// Walks the whole dataset and so moves its cursor to the end; a caller that reads a single field
// afterwards must first call first(), last() or locate(). NULL is written as the word NULL, which
// keeps it apart from empty text. Other values take their display form, for example 50,5 and
// 05.03.2024. The order of the list is the order the dataset shows, with its active index and
// filter.
QStringList column(MemDataset& ds, const QString& field) {
    QStringList out;
    for (ds.first(); !ds.eof(); ds.next()) out << (ds.field(field).is_null() ? "NULL" : ds.field(field).as_string());
    return out;
}

// Partners and their invoices, as two memory tables of a form.
class MemdataSql : public ::testing::Test {
protected:
    // The rows are chosen for their edge cases: invoice 104 names partner 99, who does not exist,
    // 105 has no date, 102 and 104 have a NULL note while 103 has an empty one, and partners 4 and
    // 5 have no invoice. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        partners.add_field("SIFRA", FieldType::Integer, 0, 0, true);
        partners.add_field("NAZIV", FieldType::VarChar, 40);
        partners.add_field("KRAJ", FieldType::VarChar, 20);
        ASSERT_TRUE(partners.open());
        partners.append_record({1, "Čebelarstvo Kranjc", "Kranj"});
        partners.append_record({2, "Zidarstvo Žagar", "Celje"});
        partners.append_record({3, "Cvetličarna Sonja", "Ljubljana"});
        partners.append_record({4, "Šivilja Dolenc", "Koper"});
        partners.append_record({5, "Dom d.o.o.", "Celje"});

        // The last argument makes STEV a required field: setting it to NULL is later refused with
        // a message of its own.
        invoices.add_field("STEV", FieldType::Integer, 0, 0, true);
        invoices.add_field("PARTNER", FieldType::Integer);
        invoices.add_field("DATUM", FieldType::Date);
        invoices.add_field("ZNESEK", FieldType::Numeric, 15, 2);
        invoices.add_field("OPOMBA", FieldType::VarChar, 20);
        ASSERT_TRUE(invoices.open());
        invoices.append_record({101, 1, QDate(2024, 3, 5), 100.0, "prva"});
        invoices.append_record({102, 2, QDate(2023, 12, 28), 50.5, QVariant()});
        invoices.append_record({103, 1, QDate(2024, 1, 1), 20.0, ""});
        invoices.append_record({104, 99, QDate(2024, 1, 15), 5.0, QVariant()});
        invoices.append_record({105, 3, QVariant(), 7.25, "brez datuma"});
        sql.add_dataset(partners, "P");
        sql.add_dataset(invoices);  // by its name
    }
    // Reports the engine's error with the statement and returns false. Callers wrap it in
    // ASSERT_TRUE, so that a test stops there instead of reading a result that was not filled.
    bool query(const QString& text) {
        const bool ok = sql.open(text, result);
        if (!ok) ADD_FAILURE() << sql.error().toStdString();
        return ok;
    }
    // Members are destroyed in reverse order of declaration, so the engine goes before the two
    // tables it was given. Keep the tables declared above it.
    MemDataset partners{"mtPartnerji"};
    MemDataset invoices{"RACUNI"};
    SqlOverDatasets sql;
    MemDataset result;
};

// Invoice 104 drops out because an inner join finds no partner 99. Plain columns keep the type,
// size and scale of their source fields, also through the aliases r and p.
TEST_F(MemdataSql, JoinUnderAliasesWithTypedResult) {
    ASSERT_TRUE(query("select r.STEV, p.NAZIV, r.DATUM, r.ZNESEK from RACUNI r join P p on p.SIFRA = r.PARTNER "
                      "where p.KRAJ <> 'Koper' order by r.STEV"));
    EXPECT_EQ(column(result, "STEV"), QStringList({"101", "102", "103", "105"}));
    EXPECT_EQ(column(result, "NAZIV"),
              QStringList({"Čebelarstvo Kranjc", "Zidarstvo Žagar", "Čebelarstvo Kranjc", "Cvetličarna Sonja"}));
    EXPECT_EQ(result.field_def(0).type, FieldType::Integer);
    EXPECT_EQ(result.field_def(1).type, FieldType::VarChar);
    EXPECT_EQ(result.field_def(1).size, 40);
    EXPECT_EQ(result.field_def(2).type, FieldType::Date);
    EXPECT_EQ(result.field_def(3).type, FieldType::Numeric);
    EXPECT_EQ(result.field_def(3).scale, 2);
    result.first();
    EXPECT_EQ(result["DATUM"].value(), QVariant(QDate(2024, 3, 5)));

    // The same dataset under another alias; the old name is then unknown.
    SqlOverDatasets other;
    // The alias replaces the dataset's own name for this engine alone; the fixture's engine still
    // knows the table as RACUNI. The next query writes r2 for R2, so table names match without
    // regard to letter case.
    other.add_dataset(invoices, "R2");
    EXPECT_FALSE(other.open("select * from RACUNI", result));
    EXPECT_EQ(other.error(), "no such table: RACUNI\nselect * from RACUNI");
    ASSERT_TRUE(other.open("select count(*) as N from r2", result));
    result.first();
    EXPECT_EQ(result["N"].as_integer(), 5);
}

// The statement text stays the same for both runs and only the switch differs. With it on, the
// inner join behaves as a left join: invoice 104 appears, with NULL for the partner's name.
TEST_F(MemdataSql, IncludeAllKeepsRowsWithoutAMatch) {
    const QString text = "select r.STEV, p.NAZIV from RACUNI r inner join P p on p.SIFRA = r.PARTNER order by r.STEV";
    ASSERT_TRUE(query(text));
    EXPECT_EQ(column(result, "STEV"), QStringList({"101", "102", "103", "105"}));
    sql.set_include_all(true);
    ASSERT_TRUE(query(text));
    EXPECT_EQ(column(result, "STEV"), QStringList({"101", "102", "103", "104", "105"}));
    ASSERT_TRUE(result.locate("STEV", {104}));
    EXPECT_TRUE(result["NAZIV"].is_null());
}

// Partner 1 has two invoices, 100 and 20, which gives the sum 120 and the count 2. Its notes also
// count as 2, because the empty text of invoice 103 is a value and not NULL.
TEST_F(MemdataSql, AggregatesAndGroupBy) {
    ASSERT_TRUE(query("select PARTNER, count(*) as N, sum(ZNESEK) as SKUPAJ, max(DATUM) as ZADNJI, "
                      "count(OPOMBA) as Z_OPOMBO, avg(ZNESEK) as POVP from RACUNI "
                      "group by PARTNER having count(*) >= 1 order by PARTNER"));
    EXPECT_EQ(column(result, "PARTNER"), QStringList({"1", "2", "3", "99"}));
    EXPECT_EQ(column(result, "N"), QStringList({"2", "1", "1", "1"}));
    EXPECT_EQ(column(result, "SKUPAJ"), QStringList({"120", "50,5", "7,25", "5"}));
    EXPECT_EQ(column(result, "ZADNJI"), QStringList({"05.03.2024", "28.12.2023", "NULL", "15.01.2024"}));
    EXPECT_EQ(column(result, "Z_OPOMBO"), QStringList({"2", "0", "1", "0"}));  // NULLs are not counted
    EXPECT_EQ(result.field_def(result.field_index("N")).type, FieldType::Integer);
    // The sum of a Numeric column comes back as Double: an expression does not carry the declared
    // type and scale of the field under it.
    EXPECT_EQ(result.field_def(result.field_index("SKUPAJ")).type, FieldType::Double);
    // max() of a date column is an expression: its ISO values still make it a date.
    EXPECT_EQ(result.field_def(result.field_index("ZADNJI")).type, FieldType::Date);

    // Amounts stay fractional in arithmetic (5.00 / 2 is 2.5, not 2).
    ASSERT_TRUE(query("select ZNESEK / 2 as POL from RACUNI where STEV = 104"));
    result.first();
    EXPECT_DOUBLE_EQ(result["POL"].as_double(), 2.5);
    // No invoice is above 1000, so both aggregates run over no rows and still give one row of
    // NULLs. Read as an integer, that NULL is 0; a caller who must tell the two apart has to ask
    // is_null().
    ASSERT_TRUE(query("select min(STEV) as S1, max(STEV) as S2 from RACUNI where STEV > 1000"));
    result.first();
    EXPECT_TRUE(result["S1"].is_null());
    EXPECT_EQ(result["S2"].as_integer(), 0);
}

// Invoice 105 has no date: it comes first ascending and last descending, and no comparison below
// counts it except IS NULL.
TEST_F(MemdataSql, DatesOrderAndCompareWithTheCallersFormat) {
    ASSERT_TRUE(query("select STEV from RACUNI order by DATUM"));
    EXPECT_EQ(column(result, "STEV"), QStringList({"105", "102", "103", "104", "101"}));
    ASSERT_TRUE(query("select STEV from RACUNI order by DATUM desc"));
    EXPECT_EQ(column(result, "STEV"), QStringList({"101", "104", "103", "102", "105"}));

    // A date text beside a date column is read as a date, on either side of the operator, in
    // BETWEEN and in IN, with or without leading zeros, and in ISO form too. Compared as plain
    // text, '05.03.2024' could not equal the ISO value the column holds.
    const std::pair<const char*, int> conditions[] = {
        {"DATUM = '05.03.2024'", 1},
        {"DATUM = '5.3.2024'", 1},
        {"'05.03.2024' = DATUM", 1},
        {"DATUM >= '01.01.2024'", 3},
        {"DATUM between '01.01.2024' and '31.01.2024'", 2},
        {"DATUM < '2024-01-01'", 1},
        {"DATUM = #05.03.2024#", 1},
        {"DATUM in ('28.12.2023', '15.01.2024')", 2},
        {"DATUM is null", 1},
        {"strftime('%Y', DATUM) = '2024'", 3},
    };
    // The counts come from four dated invoices: 28.12.2023, 1.1., 15.1. and 5.3.2024. For example,
    // January 2024 by BETWEEN takes in 103 and 104, and its lower bound is included.
    for (const auto& [where, count] : conditions) {
        ASSERT_TRUE(query(QString("select count(*) as N from RACUNI where ") + where));
        result.first();
        EXPECT_EQ(result["N"].as_integer(), count) << where;
    }
    // The format applies to quoted texts and to #...# literals alike. Invoices 103 and 104 fall in
    // the range; 101, dated exactly 5 March, is shut out by the strict upper bound.
    sql.set_date_format("yyyy/MM/dd");
    ASSERT_TRUE(query("select count(*) as N from RACUNI where DATUM >= '2024/01/01' and DATUM < #2024/03/05#"));
    result.first();
    EXPECT_EQ(result["N"].as_integer(), 2);
}

// Values written into the tables and read back as their own types: the ISO texts of
// early years and milliseconds, the text of SQLite's own date functions, and texts long
// enough to leave the short buffers of the text order.
TEST_F(MemdataSql, DatesAndTextsComeBackAsTheyWent) {
    MemDataset t("T");
    t.add_field("ID", FieldType::Integer);
    t.add_field("D", FieldType::Date);
    t.add_field("TS", FieldType::Timestamp);
    t.add_field("U", FieldType::Time);
    t.add_field("N", FieldType::VarChar, 400);
    ASSERT_TRUE(t.open());
    // Both texts share 300 letters and differ in the last one, so their order is decided only at
    // the very end of the comparison. A comparison that cut long texts short would see them as
    // equal.
    const QString long_a = QString(300, 'a') + "b", long_c = QString(300, 'a') + "č";
    t.append_record({1, QDate(999, 12, 31), QDateTime(QDate(999, 12, 31), QTime(23, 59, 59, 999)), QTime(0, 0, 0, 1),
                     long_c});
    t.append_record({2, QDate(2024, 2, 29), QDateTime(QDate(2024, 2, 29), QTime(0, 0)), QTime(23, 59, 59, 999),
                     long_a});
    t.append_record({3, QVariant(), QVariant(), QVariant(), QString(200, 'z')});
    t.append_record({4, QDate(2024, 2, 29), QDateTime(QDate(2024, 2, 29), QTime(0, 0)), QTime(12, 0),
                     QString(200, 'Z')});
    sql.add_dataset(t);
    ASSERT_TRUE(query("select ID, D, TS, U, N from T order by N"));
    EXPECT_EQ(column(result, "ID"), QStringList({"2", "1", "3", "4"}));  // b < č; z before Z
    // column() left the cursor at the end. In the order of N the first row is ID 2, so one step on
    // is ID 1, with the year 999 and the milliseconds, and the next is ID 3, with the NULLs.
    result.first();
    result.next();
    EXPECT_EQ(result["D"].value(), QVariant(QDate(999, 12, 31)));
    EXPECT_EQ(result["TS"].value(), QVariant(QDateTime(QDate(999, 12, 31), QTime(23, 59, 59, 999))));
    EXPECT_EQ(result["U"].value(), QVariant(QTime(0, 0, 0, 1)));
    EXPECT_EQ(result["N"].value(), QVariant(long_c));
    result.next();
    EXPECT_TRUE(result["D"].is_null());
    EXPECT_TRUE(result["TS"].is_null());

    // Rows 2 and 4 both have the date, and a timestamp at midnight equals the plain date. Row 4
    // fails on the time alone: it is exactly 12:00, which is not later than '12:00'.
    ASSERT_TRUE(query("select ID from T where D = '29.02.2024' and TS = D and U > '12:00' order by ID"));
    EXPECT_EQ(column(result, "ID"), QStringList({"2"}));
    // Function results have no declared field type, so the type comes from the form of the text: a
    // bare date gives a Date, and a date with a time gives a Timestamp, even at midnight. 2024 is
    // a leap year, so the day after 29 February is 1 March.
    ASSERT_TRUE(query("select date(TS, '+1 day') as NASLEDNJI, datetime(TS) as CAS from T where ID = 2"));
    result.first();
    EXPECT_EQ(result["NASLEDNJI"].value(), QVariant(QDate(2024, 3, 1)));
    EXPECT_EQ(result["CAS"].value(), QVariant(QDateTime(QDate(2024, 2, 29), QTime(0, 0))));
}

// The three rows lie on both sides of a midnight: 3 is one second before it, 2 exactly on it and 1
// in the afternoon after it. An order that looked at the date alone could not tell 2 from 1.
TEST_F(MemdataSql, TimestampsKeepTheirTimeAndType) {
    MemDataset log("DNEVNIK");
    log.add_field("ID", FieldType::Integer);
    log.add_field("CAS", FieldType::Timestamp);
    log.add_field("URA", FieldType::Time);
    ASSERT_TRUE(log.open());
    log.append_record({1, QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5, 250)), QTime(13, 4)});
    log.append_record({2, QDateTime(QDate(2024, 3, 5), QTime(0, 0)), QTime(7, 30)});
    log.append_record({3, QDateTime(QDate(2024, 3, 4), QTime(23, 59, 59)), QTime(23, 0)});
    sql.add_dataset(log);
    ASSERT_TRUE(query("select ID, CAS, URA from DNEVNIK order by CAS"));
    EXPECT_EQ(column(result, "ID"), QStringList({"3", "2", "1"}));
    EXPECT_EQ(result.field_def(1).type, FieldType::Timestamp);
    EXPECT_EQ(result.field_def(2).type, FieldType::Time);
    result.last();
    EXPECT_EQ(result["CAS"].value(), QVariant(QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5, 250))));
    EXPECT_EQ(result["URA"].value(), QVariant(QTime(13, 4)));

    // A date without a time stands for its midnight, so '=' finds row 2 and '>=' finds rows 1 and
    // 2. '8:00' must be read as a time: as plain text it sorts after '13:04' and '23:00' as well,
    // and the count would be 3 instead of 1.
    const std::pair<const char*, int> conditions[] = {
        {"CAS = '05.03.2024'", 1},  // midnight only
        {"CAS >= '05.03.2024'", 2},
        {"CAS > '05.03.2024 13:00'", 1},
        {"URA < '8:00'", 1},
    };
    for (const auto& [where, count] : conditions) {
        ASSERT_TRUE(query(QString("select count(*) as N from DNEVNIK where ") + where));
        result.first();
        EXPECT_EQ(result["N"].as_integer(), count) << where;
    }
}

// Č follows C and Š stands before Z. An order by character code would put Čebelarstvo and Šivilja
// after Zidarstvo, since both letters lie outside ASCII.
TEST_F(MemdataSql, SlovenianTextOrderAndLetterCase) {
    ASSERT_TRUE(query("select NAZIV from P order by NAZIV"));
    EXPECT_EQ(column(result, "NAZIV"), QStringList({"Cvetličarna Sonja", "Čebelarstvo Kranjc", "Dom d.o.o.",
                                                    "Šivilja Dolenc", "Zidarstvo Žagar"}));
    ASSERT_TRUE(query("select upper(NAZIV) as U, lower(KRAJ) as L from P where SIFRA = 4"));
    result.first();
    EXPECT_EQ(result["U"].as_string(), "ŠIVILJA DOLENC");
    EXPECT_EQ(result["L"].as_string(), "koper");
    ASSERT_TRUE(query("select SIFRA from P where upper(NAZIV) like '%ŽAGAR%'"));
    EXPECT_EQ(column(result, "SIFRA"), QStringList({"2"}));
    // Equality stays exact: the collation orders, it does not merge.
    ASSERT_TRUE(query("select count(*) as N from P where NAZIV = 'dom d.o.o.'"));
    result.first();
    EXPECT_EQ(result["N"].as_integer(), 0);
}

// Invoices 102 and 104 have a NULL note and 103 an empty one. coalesce() replaces the first two
// and leaves the third empty, and IS NULL counts 2, so the difference holds on the way in and on
// the way out.
TEST_F(MemdataSql, NullsStayNullsAndEmptyTextStaysText) {
    ASSERT_TRUE(query("select STEV, OPOMBA, DATUM, coalesce(OPOMBA, '-') as O2 from RACUNI order by STEV"));
    EXPECT_EQ(column(result, "OPOMBA"), QStringList({"prva", "NULL", "", "NULL", "brez datuma"}));
    EXPECT_EQ(column(result, "O2"), QStringList({"prva", "-", "", "-", "brez datuma"}));
    EXPECT_EQ(column(result, "DATUM").last(), "NULL");
    ASSERT_TRUE(query("select count(*) as N from RACUNI where OPOMBA is null"));
    result.first();
    EXPECT_EQ(result["N"].as_integer(), 2);
    // A column made of NULL alone has no field and no value to take a type from, yet the query
    // must still open and give a NULL.
    ASSERT_TRUE(query("select NULL as NIC, 1 as ENA from RACUNI where STEV = 101"));
    result.first();
    EXPECT_TRUE(result["NIC"].is_null());
}

TEST_F(MemdataSql, EveryFieldTypeRoundTrips) {
    MemDataset all("VSE");
    all.add_field("B", FieldType::Boolean);
    all.add_field("S", FieldType::SmallInt);
    all.add_field("BI", FieldType::BigInt);
    all.add_field("F", FieldType::Float);
    all.add_field("D", FieldType::Double);
    all.add_field("C", FieldType::Char, 5);
    all.add_field("M", FieldType::TextBlob);
    all.add_field("BL", FieldType::Blob);
    ASSERT_TRUE(all.open());
    // The values go to the edges of their types: an integer beyond 32 bits, text with both kinds
    // of quotes, a line break, and bytes with a zero in front. The explicit length 2 is needed,
    // because a length taken from the C string would stop at that zero.
    ASSERT_TRUE(all.append_record({true, -7, qlonglong(1) << 50, 0.5, 1e-9, "čš'\"", "dolgo\nbesedilo",
                                   QByteArray("\0\xff", 2)}));
    // A record shorter than the field list is accepted and the remaining fields are NULL, which
    // the check on S at the end relies on.
    ASSERT_TRUE(all.append_record({false}));
    sql.add_dataset(all);
    ASSERT_TRUE(query("select * from VSE"));
    ASSERT_EQ(result.field_count(), all.field_count());
    all.first();
    result.first();
    for (int c = 0; c < all.field_count(); ++c) {
        EXPECT_EQ(result.field_def(c).type, all.field_def(c).type) << c;
        EXPECT_EQ(result.field(c).value(), all.field(c).value()) << c;
    }
    EXPECT_EQ(result.field_def(5).size, 5);
    result.next();
    EXPECT_FALSE(result["B"].as_boolean());
    EXPECT_TRUE(result["S"].is_null());
}

// The filter hides partners 2 and 5, both from Celje, so the postcode 3000 finds no match although
// the town table has it. The engine sees what the dataset shows, not all that it stores.
TEST_F(MemdataSql, InputsAreTheVisibleRowsOfAnyDataset) {
    // A server query is fetched to its end; a filtered memory table gives only what it shows.
    testing_memdata::FakeQuery kraji({{"KRAJ", FieldType::VarChar, 20}, {"POSTA", FieldType::Integer}},
                                     {{"Kranj", 4000}, {"Celje", 3000}, {"Ljubljana", 1000}, {"Koper", 6000}});
    sql.add_dataset(kraji, "KRAJI");
    const int kraj = partners.field_index("KRAJ");
    // A filter gets the raw row, which is indexed by position, so the field's index is looked up
    // once beforehand.
    partners.set_filter([kraj](const db::Row& r) { return r[kraj].toString() != "Celje"; });
    ASSERT_TRUE(query("select p.SIFRA, k.POSTA from P p join KRAJI k on k.KRAJ = p.KRAJ order by k.POSTA"));
    EXPECT_EQ(column(result, "POSTA"), QStringList({"1000", "4000", "6000"}));

    // A pending edit is posted before the rows are read.
    partners.first();
    // The edit is left without a post() on purpose. Opening the query has to post it, which shows
    // in the new name and in the dataset being back in Browse.
    ASSERT_TRUE(partners.edit());
    ASSERT_TRUE(partners.set_value("NAZIV", "Novo ime"));
    ASSERT_TRUE(query("select NAZIV from P where SIFRA = 1"));
    EXPECT_EQ(column(result, "NAZIV"), QStringList({"Novo ime"}));
    EXPECT_EQ(partners.state(), EditState::Browse);
}

// The name holds a quote, a bracket and a whole DROP statement. It has to come back letter for
// letter, with table P still there for the query that follows.
TEST_F(MemdataSql, ValuesNeverBecomeSql) {
    partners.append_record({6, "x'); drop table P; --", "O'Brien"});
    ASSERT_TRUE(query("select NAZIV, KRAJ from P where SIFRA = 6"));
    result.first();
    EXPECT_EQ(result["NAZIV"].as_string(), "x'); drop table P; --");
    EXPECT_EQ(result["KRAJ"].as_string(), "O'Brien");
    // Two result columns of the same name would make a lookup by name ambiguous, so the second
    // gets a suffix: SIFRA, then SIFRA_1.
    ASSERT_TRUE(query("select SIFRA, p.SIFRA from P p where SIFRA = 1"));
    EXPECT_EQ(result.field_def(0).name, "SIFRA");
    EXPECT_EQ(result.field_def(1).name, "SIFRA_1");
}

// The source rows must be read in full before the target is refilled, since they are the same
// object. Afterwards partners has the query's two fields and two rows in place of its own three
// and five.
TEST_F(MemdataSql, TheResultMayBeOneOfTheInputs) {
    SqlOverDatasets self;
    self.add_dataset(partners, "P");
    ASSERT_TRUE(self.open("select SIFRA, KRAJ from P where KRAJ = 'Celje' order by SIFRA desc", partners))
        << self.error().toStdString();
    EXPECT_EQ(column(partners, "SIFRA"), QStringList({"5", "2"}));
    EXPECT_EQ(partners.field_count(), 2);
}

TEST_F(MemdataSql, ExecuteWritesChangesBack) {
    // The active index shows whether written rows are sorted again. Amounts become 1000 for 101
    // and 200 for 103, so the order turns to 5, 7.25, 50.5, 200, 1000.
    ASSERT_TRUE(invoices.add_index("IX_ZNESEK", "ZNESEK"));
    ASSERT_TRUE(invoices.set_active_index("IX_ZNESEK"));
    ASSERT_TRUE(sql.execute("update RACUNI set ZNESEK = ZNESEK * 10, DATUM = '01.02.2024' where PARTNER = 1"))
        << sql.error().toStdString();
    EXPECT_EQ(sql.rows_affected(), 2);
    ASSERT_TRUE(invoices.locate("STEV", {101}));
    EXPECT_DOUBLE_EQ(invoices["ZNESEK"].as_double(), 1000.0);
    EXPECT_EQ(invoices["DATUM"].value(), QVariant(QDate(2024, 2, 1)));  // a date again, not text
    EXPECT_EQ(column(invoices, "STEV"), QStringList({"104", "105", "102", "103", "101"}));  // index order

    // Deletes invoice 104 alone, whose partner 99 is not in P. One table is changed while another
    // is read in the same statement.
    ASSERT_TRUE(sql.execute("delete from RACUNI where PARTNER not in (select SIFRA from P)"));
    EXPECT_EQ(sql.rows_affected(), 1);
    EXPECT_EQ(column(invoices, "STEV"), QStringList({"105", "102", "103", "101"}));

    // The insert leaves out OPOMBA, which may stay empty. The amount 1.5 is the smallest, so the
    // new row must land at position 0 of the index and not at the end.
    ASSERT_TRUE(sql.execute("insert into RACUNI (STEV, PARTNER, DATUM, ZNESEK) values (106, 5, #10.04.2024#, 1.5)"));
    EXPECT_EQ(invoices.record_count(), 5);
    ASSERT_TRUE(invoices.locate("STEV", {106}));
    EXPECT_EQ(invoices["DATUM"].value(), QVariant(QDate(2024, 4, 10)));
    EXPECT_EQ(invoices.position(), 0);  // smallest amount first

    // The partners were only read.
    EXPECT_EQ(partners.record_count(), 5);
}

// A DELETE without WHERE reaches just the two visible invoices of partner 1. When the filter is
// lifted, the hidden rows 102, 104 and 105 must be there in their old order; a write-back that
// replaced the whole table with the visible rows would lose them.
TEST_F(MemdataSql, ExecuteOnAFilteredTableLeavesHiddenRows) {
    const int partner = invoices.field_index("PARTNER");
    invoices.set_filter([partner](const db::Row& r) { return r[partner].toInt() == 1; });
    ASSERT_TRUE(sql.execute("delete from RACUNI"));
    EXPECT_EQ(sql.rows_affected(), 2);
    EXPECT_TRUE(invoices.is_empty());
    invoices.set_filter({});
    EXPECT_EQ(column(invoices, "STEV"), QStringList({"102", "104", "105"}));
}

// Position 20 is first parked at -20. Without that step the second update would leave two rows at
// 20 and the third could not tell them apart. P2 goes 20, -20, 30 and P3 goes 30, 20. Each
// statement must see what the one before it wrote back.
TEST_F(MemdataSql, SwappingPositionsInThreeUpdates) {
    MemDataset cols("COLS");
    cols.add_field("ZS", FieldType::Integer);
    cols.add_field("POLJE", FieldType::VarChar, 30);
    cols.add_index("IX", "ZS");
    cols.set_active_index("IX");
    ASSERT_TRUE(cols.open());
    for (int i = 1; i <= 3; ++i) cols.append_record({i * 10, QString("P%1").arg(i)});
    SqlOverDatasets x;
    x.add_dataset(cols, "MT");
    ASSERT_TRUE(x.execute("update MT set ZS = -20 where ZS = 20"));
    ASSERT_TRUE(x.execute("update MT set ZS = 20 where ZS = 30"));
    ASSERT_TRUE(x.execute("update MT set ZS = 30 where ZS = -20"));
    EXPECT_EQ(column(cols, "POLJE"), QStringList({"P1", "P3", "P2"}));
}

TEST_F(MemdataSql, WriteBackIsCheckedAndAllOrNothing) {
    // PK is an index that refuses duplicate keys; the third statement depends on it, as it would
    // give all five invoices the number 101.
    ASSERT_TRUE(invoices.add_index({"PK", "STEV", false, false, true}));
    const std::pair<const char*, const char*> refused[] = {
        {"update RACUNI set OPOMBA = 'to je veliko predolga opomba'",
         "RACUNI: Besedilo za polje OPOMBA je predolgo: dolžina 28, največ 20"},
        {"update RACUNI set STEV = NULL where STEV = 101", "RACUNI: Polje STEV mora imeti vrednost"},
        {"update RACUNI set STEV = 101", "RACUNI: Podvojen ključ (101) v indeksu PK"},
        {"update RACUNI set DATUM = 'včeraj'", "RACUNI: Neveljavna vrednost \"včeraj\" za polje DATUM"},
        {"insert into RACUNI (STEV, PARTNER) values ('sto', 1)", "RACUNI: Neveljavna vrednost \"sto\" za polje STEV"},
    };
    // Each refusal must leave the table untouched, also when a statement covers many rows, because
    // the next case starts from the same five invoices. error_message() is the bare message with
    // the table's name in front; error() adds the statement on a new line.
    for (const auto& [statement, message] : refused) {
        EXPECT_FALSE(sql.execute(statement)) << statement;
        EXPECT_EQ(sql.error_message().toStdString(), message);
        EXPECT_EQ(sql.error(), QString(message) + "\n" + statement);
        EXPECT_EQ(column(invoices, "STEV"), QStringList({"101", "102", "103", "104", "105"}));
        EXPECT_EQ(column(invoices, "OPOMBA"), QStringList({"prva", "NULL", "", "NULL", "brez datuma"}));
    }
    // Only memory tables can take a change.
    testing_memdata::FakeQuery q({{"A", FieldType::Integer}}, {{1}});
    // A query dataset may be read but not written. The statement is refused with a message that
    // names the table by its alias, and the row stays.
    sql.add_dataset(q, "Q");
    EXPECT_FALSE(sql.execute("delete from Q"));
    EXPECT_EQ(sql.error_message(), "Tabele Q ni mogoče spreminjati: ni tabela v pomnilniku");
    EXPECT_EQ(q.record_count(), 1);
}

// Dated from 10 January on are 101 and 104, and only 104 has a NULL note. A null QVariant is bound
// as NULL, so "is ?" works as IS NULL.
TEST_F(MemdataSql, PositionalParametersAreBoundInOrder) {
    // Texts with quotes, dates against the date columns, NULL for IS, and writes.
    ASSERT_TRUE(sql.open("select STEV from RACUNI where DATUM >= ? and OPOMBA is ? order by STEV", result,
                         {QDate(2024, 1, 10), QVariant()}));
    EXPECT_EQ(result.record_count(), 1);
    EXPECT_EQ(result.field("STEV").as_integer(), 104);
    // The first parameter would make the condition true for all partners if it were pasted into
    // the text. Bound as a value it equals no name, so just the partner from Koper is found.
    ASSERT_TRUE(sql.open("select SIFRA from P where NAZIV = ? or KRAJ = ?", result, {"x' or '1'='1", "Koper"}));
    EXPECT_EQ(result.record_count(), 1);
    EXPECT_EQ(result.field("SIFRA").as_integer(), 4);
    ASSERT_TRUE(sql.execute("update RACUNI set OPOMBA = ? where STEV = ?", {"O'Brien 100%", 102}));
    EXPECT_EQ(sql.rows_affected(), 1);
    ASSERT_TRUE(invoices.locate("STEV", {102}));
    EXPECT_EQ(invoices.field("OPOMBA").as_string(), "O'Brien 100%");
    // The count must match; named parameters stay refused.
    EXPECT_FALSE(sql.open("select * from P where SIFRA = ?", result, {}));
    EXPECT_EQ(sql.error_message(), "Število parametrov (0) ne ustreza stavku (1)");
    EXPECT_FALSE(sql.open("select * from P", result, {1}));
    EXPECT_FALSE(sql.open("select * from P where SIFRA = :s", result, {1}));
    EXPECT_EQ(sql.error_message(), "SQL stavek vsebuje parametre (:s), ki tu niso podprti");
}

TEST_F(MemdataSql, BadStatementsGiveTheErrorText) {
    // Gives the result a field before the first failure, so that the check for zero fields in the
    // loop proves the old layout was cleared.
    result.add_field("STARO", FieldType::Integer);
    // open() takes a single SELECT: a DELETE is refused here although execute() allows it. A date
    // that does not exist, such as 31 February, is an error rather than a day moved into March,
    // and a text of nothing but a comment and a semicolon counts as empty.
    const std::pair<const char*, const char*> cases[] = {
        {"select * form P", "near \"form\": syntax error"},
        {"select NIMA from P", "no such column: NIMA"},
        {"select * from NEZNANA", "no such table: NEZNANA"},
        {"select * from P; delete from P", "Dovoljen je samo en SQL stavek"},
        {"select * from P where SIFRA = :sifra", "SQL stavek vsebuje parametre (:sifra), ki tu niso podprti"},
        {"delete from P", "Stavek ni dovoljen (dovoljen je samo SELECT): not authorized"},
        {"select * from P where DATUM = #31.02.2024#", "Neveljaven datum #31.02.2024#"},
        {"  -- samo opomba\n ;", "Prazen SQL stavek"},
    };
    for (const auto& [statement, message] : cases) {
        EXPECT_FALSE(sql.open(statement, result)) << statement;
        EXPECT_EQ(sql.error_message().toStdString(), message) << statement;
        EXPECT_TRUE(sql.error().endsWith(QString("\n") + statement)) << sql.error().toStdString();
        EXPECT_FALSE(result.active());
        EXPECT_EQ(result.field_count(), 0);  // a failed query leaves a result without fields
    }
    // execute() allows changes to rows but not to the structure, the connection or the
    // transaction. Only the start of the message is compared, and the partners must all be there
    // afterwards.
    const char* refused[] = {"drop table P", "attach database '/tmp/x.db' as x", "pragma table_info(P)",
                             "create table Y (A)", "begin"};
    for (const char* statement : refused) {
        EXPECT_FALSE(sql.execute(statement)) << statement;
        EXPECT_TRUE(sql.error_message().startsWith("Stavek ni dovoljen (dovoljeni so SELECT, INSERT, UPDATE in DELETE)"))
            << sql.error_message().toStdString();
    }
    EXPECT_EQ(partners.record_count(), 5);
}

TEST_F(MemdataSql, AliasesMustBePlainNamesAndCountsMustAgree) {
    // The refused names contain a space, a semicolon, a leading digit, a dash, quotes, SQLite's
    // reserved sqlite_ prefix or a letter outside ASCII. add_dataset() itself reports nothing: the
    // error comes from open(), even for a statement that uses no table.
    const char* bad[] = {"A B", "X;DROP TABLE P", "1A", "a-b", "\"Q\"", "sqlite_master", "Čaj"};
    for (const char* alias : bad) {
        SqlOverDatasets x;
        x.add_dataset(partners, alias);
        EXPECT_FALSE(x.open("select 1", result)) << alias;
        EXPECT_TRUE(x.error_message().startsWith(QString("Neveljavno ime tabele (alias) \"%1\"").arg(alias)))
            << x.error_message().toStdString();
    }
    SqlOverDatasets dup;
    dup.add_dataset(partners, "T");
    // T and t are the same name to SQLite, so they clash although the texts differ. The message
    // gives the second one as it was written.
    dup.add_dataset(invoices, "t");
    EXPECT_FALSE(dup.open("select 1", result));
    EXPECT_EQ(dup.error_message(), "Ime tabele (alias) t je podvojeno");

    MemDataset nameless;
    nameless.add_field("A", FieldType::Integer);
    nameless.open();
    SqlOverDatasets anon;
    // With neither an alias nor a name of its own, the table can be reported only by its place in
    // the list, counted from 1.
    anon.add_dataset(nameless);
    EXPECT_FALSE(anon.open("select 1", result));
    EXPECT_EQ(anon.error_message(), "Tabela št. 1 nima imena (alias)");

    SqlOverDatasets lists;
    // Here the mismatch is reported at once by set_datasets(), not by a later open(). An empty
    // alias list is no mismatch: it means the datasets' own names.
    EXPECT_FALSE(lists.set_datasets({&partners, &invoices}, {"P"}));
    EXPECT_EQ(lists.error_message(), "Neujemanje števila DataSet-ov in Alias-ov");
    ASSERT_TRUE(lists.set_datasets({&partners, &invoices}, {}));  // their own names
    // A join without a condition pairs each of the 5 partners with each of the 5 invoices, which
    // gives 25.
    ASSERT_TRUE(lists.open("select count(*) as N from mtPartnerji, RACUNI", result)) << lists.error().toStdString();
    result.first();
    EXPECT_EQ(result["N"].as_integer(), 25);
    // An underscore, a dollar sign and digits after the first letter are allowed, and such a name
    // works in the statement without quotes.
    ASSERT_TRUE(lists.set_datasets({&partners, &invoices}, {"A_1", "B$2"}));
    EXPECT_TRUE(lists.open("select * from A_1 join B$2 on B$2.PARTNER = A_1.SIFRA", result)) << lists.error().toStdString();
}

}  // namespace
}  // namespace zeter::memdata
