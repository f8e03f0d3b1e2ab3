// Code-list and key lookups, the document-number test and the country code, against a
// real database; record copying and clearing on in-memory datasets.
#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/lookups/lookups.h"
#include "core/lookups/record_copy.h"
#include "core/memdata/mem_dataset.h"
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

// Fixture for the lookups: every test starts with the same table definitions, code-list registry
// and freshly filled database. The three describe different things, and the tests rely on the
// gaps: ARTIKEL and DRZAVA are in the database but not in defs_, and NEZNAN and NIKJER are
// nowhere.
class Lookups : public ::testing::Test {
protected:
    void SetUp() override {
        defs_.ime_programa = "FAKT";
        // Keys are numbered from 0 in this list. Keys 0 and 1 are usable. Key 2, with six fields,
        // and key 3, which begins with a blank field, are there to be refused in
        // KeysOfTheDefinitions.
        ASSERT_TRUE(defs_.dodaj("DOKUMENT", false, {"LETO:I", "STEVILKA:V10", "DATUM:D", "ID:I"},
                                {"LETO,STEVILKA", "DATUM", "ID,LETO,STEVILKA,DATUM,ID,LETO", " ,LETO"}));
        ASSERT_TRUE(defs_.dodaj("PARTNER", false, {"SIFRA:I", "NAZIV:V40"}, {"SIFRA"}));
        code_list_registry().clear();
        // PARTNER keeps the defaults, under which its codes are looked up as integers. ARTIKEL
        // below has text codes of at most 6 characters.
        code_list_registry()["PARTNER"] = Trec_sifrant{};
        Trec_sifrant artikel;
        artikel.tip_sifre = 'C';
        artikel.max_dolzina = 6;
        code_list_registry()["ARTIKEL"] = artikel;

        db_.exec("CREATE TABLE PARTNER (SIFRA INTEGER, NAZIV VARCHAR(40), DAVCNA VARCHAR(10), PODRUZNICA INTEGER)");
        // The numbers at the end of these index names are the key numbers that
        // code_list_name_by_key is given: 1 seeks by DAVCNA, 2 by SIFRA and PODRUZNICA together.
        db_.exec("CREATE INDEX PARTNER1 ON PARTNER (DAVCNA)");
        db_.exec("CREATE INDEX PARTNER2 ON PARTNER (SIFRA, PODRUZNICA)");
        db_.exec("INSERT INTO PARTNER VALUES (0, 'Nula', NULL, 0)");
        db_.exec("INSERT INTO PARTNER VALUES (1, 'Prvi', 'SI111', 1)");
        // Code 1 occurs twice, so only the second field of PARTNER2 tells the two rows apart.
        db_.exec("INSERT INTO PARTNER VALUES (1, 'Prvi podruznica', 'SI112', 2)");
        db_.exec("INSERT INTO PARTNER VALUES (2, 'Zelo dolgo ime podjetja', 'SI222', 1)");
        db_.exec("CREATE TABLE ARTIKEL (SIFRA CHAR(6), NAZIV VARCHAR(40))");
        db_.exec("INSERT INTO ARTIKEL VALUES ('ABCDEF', 'Vijak')");
        // The doubled quote is SQL's way of writing one, so the stored code is A'B.
        db_.exec("INSERT INTO ARTIKEL VALUES ('A''B', 'Z apostrofom')");
        db_.exec("CREATE TABLE DRZAVA (SIFRA INTEGER, KRATICA VARCHAR(3), NAZIV VARCHAR(40))");
        db_.exec("INSERT INTO DRZAVA VALUES (276, 'DE', 'Nemcija')");
        db_.exec("INSERT INTO DRZAVA VALUES (191, 'HR', 'Hrvaska')");
        db_.exec("CREATE TABLE DOKUMENT (LETO INTEGER, STEVILKA VARCHAR(10), DATUM DATE, ID INTEGER)");
        // With dots the day comes first: this is 1 February 2023, the QDate(2023, 2, 1) sought
        // later.
        db_.exec("INSERT INTO DOKUMENT VALUES (2023, '15', '01.02.2023', 1)");
    }
    // The registry outlives the fixture, so entries left here, remembered fields included, would
    // reach the next test.
    void TearDown() override { code_list_registry().clear(); }
    // Takes the messages away as it reads them, so each check sees only those shown since the
    // previous one.
    QStringList messages() { return ui_->take_message_texts(); }

    // The order of these members matters: company_ is built from db_ and defs_, so it must be
    // constructed after them and destroyed before them.
    test::TempDatabase db_;
    TDatoteke defs_;
    test::RecordingUiGuard ui_;
    test::CompanyDatabaseGuard company_{db_, defs_};
};

TEST_F(Lookups, CodeListNameOfIntegerAndTextCodes) {
    struct Case {
        const char* list;
        QVariant code;
        int width;
        bool marks;
        const char* expected;
    };
    const Case cases[] = {
        {"PARTNER", 2, 0, false, "Zelo dolgo ime podjetja"},
        {"MERKO7.PARTNER", "2", 10, false, "Zelo dolgo"},
        {"PARTNER", 0, 10, true, "???"},        // code 0: the mark, not widened
        {"PARTNER", 99, 6, true, "???   "},
        {"PARTNER", 99, 0, false, ""},
        {"PARTNER", "2 OR 1=1", 0, true, "???"},  // no number: nothing is looked up
        {"ARTIKEL", "ABCDEFGH", 10, false, "Vijak     "},  // cut to the longest code first
        {"ARTIKEL", "A'B", 0, true, "Z apostrofom"},
        {"ARTIKEL", "X'; DELETE FROM ARTIKEL; --", 0, true, "???"},
        {"ARTIKEL", "", 4, true, "???"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(code_list_name(c.list, c.code, c.width, c.marks), QString(c.expected))
            << c.list << " " << c.code.toString().toStdString();
    // A code that is not found, or is no number, is silent; only an unknown list or a bad field
    // name below brings a message.
    EXPECT_TRUE(messages().isEmpty());

    EXPECT_EQ(code_list_name("NEZNAN", 1, 5, true), "???  ");
    EXPECT_EQ(messages(), QStringList{QString::fromUtf8("Nepoznano ime šifranta NEZNAN")});
    // The name of the field to read is checked too: anything other than a plain name gives the
    // mark and a message, even though code 1 exists.
    EXPECT_EQ(code_list_name("PARTNER", 1, 0, true, "", "NAZIV FROM PARTNER; --"), "???");
    EXPECT_EQ(messages(), QStringList{"Neveljavno ime polja: NAZIV FROM PARTNER; --"});
}

TEST_F(Lookups, RememberedFieldsServeLaterLookups) {
    // The last argument stores the given fields in the registry entry, so the next call, which
    // names no field, reads DAVCNA instead of the default name field.
    EXPECT_EQ(code_list_name("PARTNER", 2, 0, false, "", "DAVCNA", "SIFRA", true), "SI222");
    EXPECT_EQ(code_list_name("PARTNER", 2), "SI222");
    EXPECT_EQ(code_list_registry()["PARTNER"].ime_naziv, "DAVCNA");
    // A field named in the call wins over the remembered one. Without the last argument it is not
    // stored, so DAVCNA stays in the registry.
    EXPECT_EQ(code_list_name("PARTNER", 2, 0, false, "", "NAZIV"), "Zelo dolgo ime podjetja");
    EXPECT_EQ(code_list_registry()["PARTNER"].ime_naziv, "DAVCNA");
}

TEST_F(Lookups, TableValueByKey) {
    EXPECT_EQ(table_value_by_key("PARTNER", 2, "DAVCNA", "SIFRA"), "SI222");
    EXPECT_EQ(table_value_by_key("PARTNER", 0, "NAZIV", "SIFRA", true), "???");   // an integer 0: no lookup
    EXPECT_EQ(table_value_by_key("PARTNER", 0.0, "NAZIV", "SIFRA", true), "Nula");  // a double 0 is looked up
    EXPECT_EQ(table_value_by_key("PARTNER", "", "NAZIV", "SIFRA", true), "???");
    // The closing "C" says that the key is text. ARTIKEL has no entry in defs_, so the lookup does
    // not depend on one.
    EXPECT_EQ(table_value_by_key("ARTIKEL", "ABCDEF", "NAZIV", "SIFRA", false, "", "C"), "Vijak");
    // The whole text is compared as one value, quotes included. If it became part of the
    // condition, '1'='1' would match a row and give a name instead of the mark.
    EXPECT_EQ(table_value_by_key("ARTIKEL", "x' OR '1'='1", "NAZIV", "SIFRA", true, "", "C"), "???");
    EXPECT_EQ(table_value_by_key("PARTNER", "2; DROP", "NAZIV", "SIFRA", true), "???");
    EXPECT_TRUE(messages().isEmpty());
    // A table that does not exist is reported, while the missing and unusable keys above were
    // silent.
    EXPECT_EQ(table_value_by_key("NIKJER", 1, "NAZIV", "SIFRA", true), "???");
    EXPECT_EQ(messages(), QStringList{"Nepoznano ime tabele NIKJER"});
}

TEST_F(Lookups, CodeListNameByKeyNumber) {
    // Key 0 seeks by the code itself and needs no numbered index; higher numbers pick PARTNER1 and
    // PARTNER2. The arguments after the list are the first and second key value, the width and the
    // marks.
    EXPECT_EQ(code_list_name_by_key(0, "PARTNER", 2), "Zelo dolgo ime podjetja");
    EXPECT_EQ(code_list_name_by_key(1, "PARTNER", "SI112"), "Prvi podruznica");
    EXPECT_EQ(code_list_name_by_key(2, "PARTNER", 1, 2), "Prvi podruznica");
    // Code 1 has rows with PODRUZNICA 1 and 2 but none with 3, so both values must match in the
    // same row.
    EXPECT_EQ(code_list_name_by_key(2, "PARTNER", 1, 3, 0, true), "???");
    EXPECT_EQ(code_list_name_by_key(1, "PARTNER", "x' OR '1'='1", {}, 5, true), "???  ");
    EXPECT_EQ(code_list_name_by_key(7, "PARTNER", 1, {}, 0, true), "???");  // no such index
    EXPECT_EQ(code_list_name_by_key(0, "PARTNER", 2, {}, 4), "Zelo");
    EXPECT_EQ(messages(), QStringList{});
    EXPECT_EQ(code_list_name_by_key(0, "NEZNAN", 2, {}, 4, true), "??? ");
    EXPECT_EQ(messages(), QStringList{QString::fromUtf8("Nepoznano ime šifranta NEZNAN")});
}

// A NUMERIC key of more digits than a double keeps is sought by its stored value.
TEST_F(Lookups, WideNumericKeyFindsItsOwnRow) {
    // The list must be registered first, or the lookup would end with the unknown-list message.
    code_list_registry()["ZNESEK"] = Trec_sifrant{};
    db_.exec("CREATE TABLE ZNESEK (K NUMERIC(18,4), NAZIV VARCHAR(20))");
    db_.exec("CREATE INDEX ZNESEK1 ON ZNESEK (K)");
    db_.exec("INSERT INTO ZNESEK VALUES (99999999999999.9999, 'prvi')");
    // The two keys differ only in the 18th digit. Near 10^14 neighbouring doubles are 1/64 apart,
    // so both values would round to 100000000000000 and a key passed through a double could not
    // tell the rows apart.
    db_.exec("INSERT INTO ZNESEK VALUES (99999999999999.9998, 'drugi')");
    // The key is taken as the database layer returns it, because a C++ literal would already be
    // rounded to a double.
    auto q = db_.query("SELECT K FROM ZNESEK WHERE NAZIV = 'drugi'");
    EXPECT_EQ(code_list_name_by_key(1, "ZNESEK", q->field(0).value(), {}, 0, true), "drugi");
    EXPECT_EQ(messages(), QStringList{});
}

TEST_F(Lookups, KeysOfTheDefinitions) {
    // Here the number picks a key from the list in defs_, so 0 means LETO,STEVILKA and the values
    // are given in that order.
    EXPECT_TRUE(key_exists(0, "DOKUMENT", {2023, "15"}));
    EXPECT_FALSE(key_exists(0, "DOKUMENT", {2023, "16"}));
    EXPECT_FALSE(key_exists(0, "DOKUMENT", {2023, "15' OR '1'='1"}));
    EXPECT_TRUE(key_exists(1, "DOKUMENT", {QDate(2023, 2, 1)}));
    EXPECT_FALSE(key_exists(1, "DOKUMENT", {0}));           // a zero date matches no row
    EXPECT_FALSE(key_exists(1, "DOKUMENT", {"31.02.2023"}));  // nor one that is no date
    EXPECT_TRUE(record_exists_by_key(1, "PARTNER"));
    // The table name is given in lower case, and no message may follow: the answer is a plain "no
    // such row".
    EXPECT_FALSE(record_exists_by_key(99, "partner"));
    EXPECT_TRUE(messages().isEmpty());

    // Each of these calls fails for its own reason, and the messages come in the order of the
    // calls: there is no key 5, key 3 has a blank field, key 2 has too many fields, and NIKJER is
    // not defined.
    EXPECT_FALSE(key_exists(5, "DOKUMENT", {1}));
    EXPECT_FALSE(key_exists(3, "DOKUMENT", {1}));
    EXPECT_FALSE(key_exists(2, "DOKUMENT", {1}));
    EXPECT_FALSE(key_exists(0, "NIKJER", {1}));
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // the macro's arguments.
    EXPECT_EQ(messages(), (QStringList{QString::fromUtf8("Ključ DOKUMENT5 ne obstaja!"), "Kljuc DOKUMENT0 ni definiran!",
                                       QString::fromUtf8("Kljuc DOKUMENT0 je sestavljen iz preveč polj!"),
                                       "Nepoznano ime datoteke NIKJER !"}));
}

TEST_F(Lookups, DocumentNumbers) {
    EXPECT_TRUE(document_number_exists("15", 2023, "DOKUMENT"));
    // Number 15 exists only in 2023, so the year is part of the test.
    EXPECT_FALSE(document_number_exists("15", 2024, "DOKUMENT"));
    EXPECT_FALSE(document_number_exists("15' OR '1'='1", 2023, "DOKUMENT"));
    // An empty number, a zero year or an empty table name simply means "does not exist", with no
    // message.
    EXPECT_FALSE(document_number_exists("", 2023, "DOKUMENT"));
    EXPECT_FALSE(document_number_exists("15", 0, "DOKUMENT"));
    EXPECT_FALSE(document_number_exists("15", 2023, ""));
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_FALSE(document_number_exists("15", 2023, "NIKJER"));
    // The last two arguments name the fields for the number and the year. Each must be a field of
    // the table, so the text with "OR (1=1" is reported as a missing field and never reaches a
    // condition.
    EXPECT_FALSE(document_number_exists("15", 2023, "DOKUMENT", "", "ST"));
    EXPECT_FALSE(document_number_exists("15", 2023, "DOKUMENT", "", "STEVILKA", "LETO) OR (1=1"));
    EXPECT_EQ(messages(), (QStringList{"Tabela NIKJER ne obstaja!", "V tabeli DOKUMENT ne obstaja polje ST!",
                                       "V tabeli DOKUMENT ne obstaja polje LETO) OR (1=1!"}));
}

TEST_F(Lookups, CountryCodes) {
    EXPECT_EQ(country_code_by_abbreviation("DE"), 276);
    // DRZAVA has no row with 705, so this is the fixed answer for an unknown abbreviation, not a
    // value read from the table.
    EXPECT_EQ(country_code_by_abbreviation("XX"), 705);
    EXPECT_EQ(country_code_by_abbreviation("HR' OR '1'='1"), 705);
    EXPECT_TRUE(messages().isEmpty());
}

// ---- datasets ---------------------------------------------------------------------------

class RecordCopy : public ::testing::Test {
protected:
    // The two structures differ on purpose: KOLICINA is Integer in the source and Double in the
    // target, AKTIVEN exists only in the target, and the source's OPOMBA is Null. The copying
    // tests turn on these three fields.
    void SetUp() override {
        source_.add_field("AUTO_ID", db::FieldType::Integer);
        source_.add_field("NAZIV", db::FieldType::VarChar, 20);
        source_.add_field("ZNESEK", db::FieldType::Double);
        source_.add_field("DATUM", db::FieldType::Date);
        source_.add_field("OPOMBA", db::FieldType::VarChar, 10);
        source_.add_field("KOLICINA", db::FieldType::Integer);
        ASSERT_TRUE(source_.open());
        ASSERT_TRUE(source_.append_record({7, "Vir", 12.5, QDate(2024, 3, 5), QVariant(), 3}));
        target_.add_field("AUTO_ID", db::FieldType::Integer);
        target_.add_field("NAZIV", db::FieldType::VarChar, 20);
        target_.add_field("ZNESEK", db::FieldType::Double);
        target_.add_field("DATUM", db::FieldType::Date);
        target_.add_field("OPOMBA", db::FieldType::VarChar, 10);
        target_.add_field("KOLICINA", db::FieldType::Double);
        target_.add_field("AKTIVEN", db::FieldType::Boolean);
        ASSERT_TRUE(target_.open());
    }
    // Reads the target's current record, or the pending one while it is being edited.
    QVariant t(const char* name) const { return target_.field(name).value(); }

    memdata::MemDataset source_{"VIR"};
    memdata::MemDataset target_{"CILJ"};
    test::RecordingUiGuard ui_;
};

TEST_F(RecordCopy, MissingOrClosedDatasetsCopyNothing) {
    memdata::MemDataset closed;
    // The source is checked before the target, and each call stops at its first fault, so four
    // calls give exactly four messages.
    copy_record(nullptr, &target_);
    copy_record(&closed, &target_);
    copy_record(&source_, nullptr);
    copy_record(&source_, &closed);
    ASSERT_EQ(ui_->messages().size(), 4u);
    EXPECT_EQ(ui_->messages()[0].text.trimmed(), "Vir za kopiranje ni definiran!");
    EXPECT_EQ(ui_->messages()[1].text.trimmed(), "Vir za kopiranje ni aktiven!");
    EXPECT_EQ(ui_->messages()[2].text.trimmed(), "Cilj za kopiranje ni definiran!");
    EXPECT_EQ(ui_->messages()[3].text.trimmed(), "Cilj za kopiranje ni aktiven!");
    EXPECT_EQ(target_.record_count(), 0);
}

TEST_F(RecordCopy, BrowseTargetGetsANewClearedRecordWithoutAutoIdOrNulls) {
    copy_record(&source_, &target_, false, true);
    ASSERT_EQ(target_.record_count(), 1);
    EXPECT_EQ(target_.state(), memdata::EditState::Browse);
    EXPECT_EQ(t("AUTO_ID").toInt(), 0);          // cleared, not copied
    EXPECT_EQ(t("NAZIV").toString(), "Vir");
    EXPECT_EQ(t("ZNESEK").toDouble(), 12.5);
    EXPECT_EQ(t("DATUM").toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(t("OPOMBA").toString(), "");       // the Null is not copied over the cleared text
    EXPECT_EQ(t("KOLICINA").toDouble(), 3);
    EXPECT_EQ(t("AKTIVEN").toBool(), false);

    // With the last three flags set as well, AUTO_ID and Nulls are copied, and fields of different
    // types are passed over: the 3 in KOLICINA goes from Integer to Double in the first call but
    // not in this one.
    copy_record(&source_, &target_, false, true, true, true, true);
    ASSERT_EQ(target_.record_count(), 2);
    target_.last();
    EXPECT_EQ(t("AUTO_ID").toInt(), 7);
    EXPECT_FALSE(t("OPOMBA").isValid());        // copied Null
    EXPECT_EQ(t("KOLICINA").toDouble(), 0);     // types differ: left as cleared
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(RecordCopy, TargetInInsertStateReceivesTheValues) {
    ASSERT_TRUE(target_.append());
    ASSERT_TRUE(target_.set_value("NAZIV", "Staro"));
    // A target already in Insert state gets the values in its open record, over "Staro". The
    // record is left unposted, so the caller must post it.
    copy_record(&source_, &target_);
    EXPECT_EQ(target_.state(), memdata::EditState::Insert);
    ASSERT_TRUE(target_.post());
    EXPECT_EQ(target_.record_count(), 1);
    EXPECT_EQ(t("NAZIV").toString(), "Vir");

    ASSERT_TRUE(target_.edit());
    copy_record(&source_, &target_, true, true);  // the pending edit is posted, a new record taken
    EXPECT_EQ(target_.record_count(), 2);
}

TEST_F(RecordCopy, ClearingAndAppendingAndSmallHelpers) {
    ASSERT_TRUE(target_.append_record({5, "x", 2.5, QDate(2024, 1, 1), "o", 4.0, true}));
    // Clearing opens the record for editing by itself, which is why post() succeeds with no edit()
    // before it.
    clear_record_fields(target_);
    ASSERT_TRUE(target_.post());
    EXPECT_EQ(t("AUTO_ID").toInt(), 0);
    EXPECT_EQ(t("NAZIV").toString(), "");
    EXPECT_EQ(t("ZNESEK").toDouble(), 0);
    EXPECT_EQ(t("DATUM").toDate(), QDate(2024, 1, 1));  // dates stay
    EXPECT_EQ(t("AKTIVEN").toBool(), false);

    // The new record also gets empty texts, but its date is Null because there is no earlier date
    // to keep. It stays in Insert state for the caller to fill and post.
    append_empty_record(target_);
    EXPECT_EQ(target_.state(), memdata::EditState::Insert);
    EXPECT_EQ(t("NAZIV").toString(), "");
    EXPECT_FALSE(t("DATUM").isValid());

    // Zero counts as "no value" just like a negative number; only numbers above 0 come back as
    // they are.
    EXPECT_FALSE(positive_or_null(0).isValid());
    EXPECT_FALSE(positive_or_null(-3).isValid());
    EXPECT_EQ(positive_or_null(0.5).toDouble(), 0.5);

    test::TempDatabase db;
    auto c = db.open_second("ZAPRI_ME");
    // Closing empties the caller's own handle and also takes the name out of the connection
    // manager, so a later search by name finds nothing.
    close_connection(c);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(db::find_connection("ZAPRI_ME"), nullptr);
}

}  // namespace
}  // namespace zeter
