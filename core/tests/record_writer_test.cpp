// The generic insert and update: the statements they write, the rendering by field
// type from the definitions or from the database's metadata, and their errors.
#include "core/db/query.h"
#include "core/sql/record_writer.h"
#include "core/sql/sql_monitor.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"

#include "testsupport/company_database.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <QDate>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Runs each test against a temporary database whose SQL dialect is the test parameter. Table T
// exists both in the definitions and in the database, with the same four columns; the tests
// compare the recorded statements, the stored rows and the messages shown.
class RecordWriter : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        reset_sql_monitor();
        // These definitions are shared by the whole program, so tables left there by an earlier
        // test must go before this one starts.
        scratch_table_definitions().tabele.clear();
        defs_.ime_programa = "FAKT";
        ASSERT_TRUE(defs_.dodaj("T", false, {"SIFRA:I", "NAZIV:C10", "DATUM:D", "ZNESEK:R"}, {"SIFRA"}));
        db_.exec("CREATE TABLE T (SIFRA INTEGER, NAZIV CHAR(10), DATUM DATE, ZNESEK DOUBLE PRECISION)");
        // The monitor has to be active before a test writes, since statements() reads what it
        // recorded.
        sql_monitor_buffer().Aktiviran = true;
    }
    void TearDown() override { reset_sql_monitor(); }
    // Statements run since the last call, without the existence tests of tables.
    QStringList statements() {
        QStringList out;
        for (const auto& e : sql_monitor_buffer().Pos)
            if (!e.SqlText.startsWith("SELECT RDB$RELATION_ID FROM RDB$RELATIONS")) out << e.SqlText;
        // The list and its counter are cleared together, so the next call returns only statements
        // run after this one.
        sql_monitor_buffer().Pos.clear();
        sql_monitor_buffer().MaxPos = 0;
        return out;
    }
    // Taking the texts also empties the recorder, so each check sees only the messages since the
    // last one.
    QStringList messages() { return ui_->take_message_texts(); }

    // The order of these members matters: the company guard at the end uses the database and the
    // definitions, so it is built after them and destroyed before them.
    test::TempDatabase db_{GetParam()};
    TDatoteke defs_;
    test::RecordingUiGuard ui_;
    test::CompanyDatabaseGuard company_{db_, defs_};
};

// Fields left out of the pairs still get a value by type: the integer 0 and the real 0 with eight
// decimals. A date without a value is left out of the statement and stays null.
TEST_P(RecordWriter, InsertWritesEveryDefinedFieldThatHasAValue) {
    dodaj_zapis("T", {"NAZIV", "Test"});
    EXPECT_EQ(statements(), QStringList{"INSERT INTO T (SIFRA,NAZIV,ZNESEK) VALUES (0,'Test',0.00000000)"});
    auto q = db_.query("SELECT SIFRA, NAZIV, DATUM, ZNESEK FROM T");
    ASSERT_EQ(q->record_count(), 1);
    EXPECT_EQ(q->field("SIFRA").as_integer(), 0);
    EXPECT_EQ(q->field("NAZIV").as_string().trimmed(), "Test");
    EXPECT_TRUE(q->field("DATUM").is_null());
    EXPECT_EQ(q->field("ZNESEK").as_double(), 0);
    EXPECT_TRUE(messages().isEmpty());
}

// Four rows cover hostile text, an empty date, a hostile date and the marker for an absent value.
TEST_P(RecordWriter, ValuesAreCutQuotedAndDatesTakenAsLiterals) {
    // Names are accepted in either case. The text is cut to the field's ten characters first,
    // giving x'); DELET, and its quote is doubled afterwards, so the cut cannot split a doubled
    // quote. The quotes around the date are not added twice.
    dodaj_zapis("t", {"sifra", 1, "NAZIV", "x'); DELETE FROM T; --", "DATUM", "'01.02.2023'", "ZNESEK", 1234.5678});
    // A date of two quotes counts as no value, and the pair with an empty name is skipped.
    dodaj_zapis("T", {"SIFRA", 2, "NAZIV", "abc", "DATUM", "''", "", "ignored"});
    dodaj_zapis("T", {"SIFRA", 3, "DATUM", "01.02.2023'); DELETE FROM T; --"});
    // The marker leaves NAZIV out of the statement, so it is null in the row; in the row before,
    // where NAZIV was merely not given, a blank is written.
    dodaj_zapis("T", {"SIFRA", 4, "DATUM", "03.04.2024", "NAZIV", absent_value_marker()});
    EXPECT_EQ(statements(), (QStringList{
                                "INSERT INTO T (SIFRA,NAZIV,DATUM,ZNESEK) VALUES (1,'x''); DELET','01.02.2023',1234.56780000)",
                                "INSERT INTO T (SIFRA,NAZIV,ZNESEK) VALUES (2,'abc',0.00000000)",
                                "INSERT INTO T (SIFRA,NAZIV,DATUM,ZNESEK) VALUES (3,' ','01.02.2023''); DELETE FROM T; "
                                "--',0.00000000)",
                                "INSERT INTO T (SIFRA,DATUM,ZNESEK) VALUES (4,'03.04.2024',0.00000000)",
                            }));
    auto q = db_.query("SELECT SIFRA, NAZIV, DATUM FROM T ORDER BY SIFRA");
    ASSERT_EQ(q->record_count(), 3) << "the hostile date is refused by the server, as a literal";
    EXPECT_EQ(q->field("NAZIV").as_string(), "x'); DELET");
    EXPECT_EQ(q->field("DATUM").as_date_time().date(), QDate(2023, 2, 1));
    q->last();
    EXPECT_EQ(q->field("DATUM").as_date_time().date(), QDate(2024, 4, 3));
    EXPECT_TRUE(q->field("NAZIV").is_null());
    const QStringList m = messages();
    ASSERT_EQ(m.size(), 1);  // the server's conversion error of SIFRA 3
}

TEST_P(RecordWriter, BadPairsAreReportedAndWriteNothing) {
    struct Case {
        QString table;
        QVariantList pairs;
        QString message;
    };
    // An odd number of parameters, an unknown field and an unknown table. The odd count repeats
    // the table name as it was typed, while an unknown table is reported in capitals.
    const Case cases[] = {
        {"t", {"SIFRA", 1, "NAZIV"}, QString::fromUtf8("Pri dodajanju v tabelo t mora biti sodo število parametrov!")},
        {"T", {"SIFRA", 1, "BARVA", "x"}, "Nepoznan FIELD BARVA v tabeli T"},
        {"nikjer", {"SIFRA", 1}, "Nepoznana tabela NIKJER !!!"},
        {"T; DROP TABLE T", {"SIFRA", 1}, "Nepoznana tabela T; DROP TABLE T !!!"},
    };
    for (const Case& c : cases) {
        dodaj_zapis(c.table, c.pairs);
        EXPECT_EQ(messages(), QStringList{c.message}) << c.table.toStdString();
    }
    EXPECT_EQ(db_.query("SELECT COUNT(*) FROM T")->field(0).as_integer(), 0);
}

// The number texts cannot be converted and the date comes as a QDate where a string is required.
// Each gives its own message and drops its field, without the default 0 that a field not given
// would get, so NAZIV alone is written.
TEST_P(RecordWriter, FieldErrorsSkipTheFieldButWriteTheRow) {
    dodaj_zapis("T", {"SIFRA", "12abc", "NAZIV", "a", "DATUM", QDate(2024, 1, 1), "ZNESEK", "ni število"});
    EXPECT_EQ(messages(), (QStringList{QString::fromUtf8("Napaka v DODAJ_ZAPIS: SIFRA  -> Vrednost \"12abc\" ni celo število"),
                                       "Pri datumu mora biti podatek v STRING formatu!",
                                       QString::fromUtf8("Napaka v DODAJ_ZAPIS: ZNESEK  -> Vrednost \"ni število\" ni število")}));
    EXPECT_EQ(statements(), QStringList{"INSERT INTO T (NAZIV) VALUES ('a')"});
    EXPECT_EQ(db_.query("SELECT COUNT(*) FROM T")->field(0).as_integer(), 1);
}

TEST_P(RecordWriter, UpdateAndInsertOrUpdate) {
    db_.exec("INSERT INTO T VALUES (1, 'Staro', '01.01.2020', 1)");
    // An update writes only the given fields and adds no defaults. The empty date is skipped, so
    // the stored one of 2020 stays.
    popravi_zapis("T", {"NAZIV", "Novo", "DATUM", "''", "ZNESEK", 5}, "SIFRA=1");
    EXPECT_EQ(statements(), QStringList{"UPDATE T SET NAZIV = 'Novo', ZNESEK = 5.00000000  where SIFRA=1"});
    auto q = db_.query("SELECT NAZIV, DATUM, ZNESEK FROM T WHERE SIFRA = 1");
    EXPECT_EQ(q->field("NAZIV").as_string().trimmed(), "Novo");
    EXPECT_EQ(q->field("DATUM").as_date_time().date(), QDate(2020, 1, 1));
    EXPECT_EQ(q->field("ZNESEK").as_double(), 5);

    // A select decides what follows: no row with SIFRA 5 exists yet, so the record is inserted,
    // with defaults for the fields not given.
    insert_or_update_record("T", {"SIFRA", 5, "NAZIV", "Peti"}, "SIFRA=5");
    EXPECT_EQ(statements(), (QStringList{"select SIFRA from T  where SIFRA=5",
                                         "INSERT INTO T (SIFRA,NAZIV,ZNESEK) VALUES (5,'Peti',0.00000000)"}));
    // Now the row exists and is updated. A condition that already starts with WHERE is used as it
    // stands, while the one above had the word put before it.
    insert_or_update_record("T", {"SIFRA", 5, "NAZIV", "Peti'2"}, " WHERE SIFRA=5");
    EXPECT_EQ(statements(), (QStringList{"select SIFRA from T  WHERE SIFRA=5",
                                         "UPDATE T SET SIFRA = 5, NAZIV = 'Peti''2'  WHERE SIFRA=5"}));
    // Without a condition there is nothing to look up, so the record is inserted with no select
    // before it.
    insert_or_update_record("T", {"SIFRA", 6}, "");
    EXPECT_EQ(statements(), QStringList{"INSERT INTO T (SIFRA,NAZIV,ZNESEK) VALUES (6,' ',0.00000000)"});
    EXPECT_EQ(db_.query("SELECT COUNT(*) FROM T")->field(0).as_integer(), 3);
    EXPECT_TRUE(messages().isEmpty());

    // Five calls that must fail, each with one message: an odd count, an unknown table, no fields,
    // an unknown field and an unknown table again.
    popravi_zapis("T", {"NAZIV"}, "SIFRA=1");
    popravi_zapis("NIKJER", {"NAZIV", "x"}, "SIFRA=1");
    insert_or_update_record("T", {}, "SIFRA=1");
    insert_or_update_record("T", {"NAZIV FROM T; --", "x"}, "SIFRA=1");
    insert_or_update_record("NIKJER", {"SIFRA", 1}, "SIFRA=1");
    EXPECT_EQ(messages(), (QStringList{QString::fromUtf8("Pri popravljanju tabele T mora biti sodo število parametrov!"),
                                       "Nepoznana tabela NIKJER !!!",
                                       "Pri popravljanju tabele T polja niso definirana!",
                                       "Nepoznan FIELD NAZIV FROM T; -- v tabeli T", "Nepoznana tabela NIKJER !!!"}));
    EXPECT_FALSE(statements().join(' ').contains("UPDATE"));
}

TEST_P(RecordWriter, PartnerCodesOfTheLedgerProgramAreChecked) {
    EXPECT_TRUE(check_partner_code_length({"SIFRA", 99999999, "NAZIV", "Mali"}));
    EXPECT_TRUE(messages().isEmpty());
    // The code has nine digits, one over the limit of eight. The second SIFRA would pass, so the
    // refusal shows that the first one is checked.
    EXPECT_FALSE(check_partner_code_length({"SIFRA", 123456789, "NAZIV", "Veliki", "SIFRA", 1}));
    EXPECT_EQ(messages(),
              QStringList{QString::fromUtf8("Dolžina šifre partnerja daljša od 8 mest: (123456789) Veliki- partner se ni dodal!")});
    ASSERT_TRUE(defs_.dodaj("PARTNER", false, {"SIFRA:I", "NAZIV:V40"}));
    db_.exec("CREATE TABLE PARTNER (SIFRA INTEGER, NAZIV VARCHAR(40))");
    // With this key set, dodaj_zapis applies the length check to the partner table itself: the
    // first insert is refused with a message and the second, with eight digits, is written.
    current_company().RegKeyName = "TQV";
    dodaj_zapis("partner", {"SIFRA", 123456789, "NAZIV", "Veliki"});
    dodaj_zapis("partner", {"SIFRA", 12345678, "NAZIV", "Dober"});
    EXPECT_EQ(messages().size(), 1);
    EXPECT_EQ(db_.query("SELECT COUNT(*) FROM PARTNER")->field(0).as_integer(), 1);
}

// Runs each test of the fixture twice, in SQL dialect 1 and in dialect 3.
INSTANTIATE_TEST_SUITE_P(Dialects, RecordWriter, ::testing::Values(1, 3));

// Tables no definition lists: the columns come from the metadata once.
class RecordWriterMetadata : public RecordWriter {};

TEST_P(RecordWriterMetadata, TypesFromTheFirebirdSystemTables) {
    // A column declared through a domain checks that the type is found behind the domain's name.
    db_.exec("CREATE DOMAIN MJ_TIME AS TIMESTAMP");
    db_.exec("CREATE TABLE M (ID INTEGER, SI SMALLINT, BI BIGINT, N NUMERIC(9,2), D DECIMAL(18,4), "
             "DBL DOUBLE PRECISION, F FLOAT, C CHAR(5), V VARCHAR(10), DT DATE, TS TIMESTAMP, MJ MJ_TIME, TM TIME, "
             "MEMO BLOB SUB_TYPE 1, BL BLOB SUB_TYPE 0, B BOOLEAN)");
    // SI, DBL, BL and B are not given, to show what the writer does with them.
    const QVariantList pairs{"ID", 1, "BI", 5000000000LL, "N", 12.34, "D", 5.6789, "F", 1.5, "C", "abcdefgh",
                             "V", "x", "DT", "'01.02.2023'", "TS", "'24.12.2024 13:04:05'", "MJ", "'24.12.2024 08:00:00'",
                             "TM", "'12:30:00'", "MEMO", "dolgo besedilo"};
    dodaj_zapis("m", pairs, 1, 0, db_.connection_name());
    const QStringList first = messages();
    ASSERT_EQ(first.size(), 1);
    // The message about the BOOLEAN column comes although no value was given for it, since the
    // columns are read from the metadata as a whole.
    EXPECT_TRUE(first[0].startsWith("Nepoznan tip polja (23)\r\nIme polja: B\r\nDefiniran kot: RDB$"))
        << first[0].toStdString();
    QStringList st = statements();
    ASSERT_EQ(st.size(), 2);  // the metadata, the insert
    EXPECT_TRUE(st[0].contains("RDB$RELATION_FIELDS"));
    // The numbers not given are written as 0, the five-character field is cut to abcde, and the
    // binary blob and the BOOLEAN column are left out.
    EXPECT_EQ(st[1],
              "INSERT INTO M (ID,SI,BI,N,D,DBL,F,C,V,DT,TS,MJ,TM,MEMO) VALUES (1,0,5000000000,12.34000000,5.67890000,"
              "0.00000000,1.50000000,'abcde','x','01.02.2023','24.12.2024 13:04:05','24.12.2024 08:00:00','12:30:00',"
              "'dolgo besedilo')");

    QVariantList second = pairs;
    // Position 1 holds the value that follows the name ID, so only the key changes.
    second[1] = 2;
    // Asked for as M after m the first time; the columns already read are found under either case,
    // and the unknown type is not reported again.
    dodaj_zapis("M", second, 1, 0, db_.connection_name());
    st = statements();
    EXPECT_EQ(st.size(), 1) << "the second insert reads no metadata";
    EXPECT_FALSE(st.join(' ').contains("RDB$RELATION_FIELDS"));
    EXPECT_TRUE(messages().isEmpty());

    auto q = db_.query("SELECT BI, N, D, C, TS, MJ, TM, MEMO FROM M WHERE ID = 1");
    EXPECT_EQ(q->field("BI").as_integer(), 5000000000LL);
    EXPECT_DOUBLE_EQ(q->field("N").as_double(), 12.34);
    EXPECT_DOUBLE_EQ(q->field("D").as_double(), 5.6789);
    EXPECT_EQ(q->field("C").as_string(), "abcde");
    EXPECT_EQ(q->field("TS").as_date_time(), QDateTime(QDate(2024, 12, 24), QTime(13, 4, 5)));
    // The time column is read back as a date and time, so only its time part is compared.
    EXPECT_EQ(q->field("TM").as_date_time().time(), QTime(12, 30));
    EXPECT_EQ(q->field("MEMO").as_string(), "dolgo besedilo");
    EXPECT_EQ(db_.query("SELECT COUNT(*) FROM M")->field(0).as_integer(), 2);
}

// Dialect 3 alone, because in dialect 1 DATE means a timestamp and large exact numbers are stored
// as doubles, so the metadata would give other types.
INSTANTIATE_TEST_SUITE_P(Dialect3, RecordWriterMetadata, ::testing::Values(3));

}  // namespace
}  // namespace zeter
