// Partner, bank, scan-label and text helpers; the company-register search against a fake
// register; the VAT groups and column ranges on a real embedded database.
#include "core/partners/information_service.h"
#include "core/partners/partner_checks.h"
#include "core/partners/partner_search.h"
#include "core/partners/partner_tables.h"
#include "core/crypto/scramble_text.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "testsupport/fake_information_service.h"
#include "testsupport/qt_printers.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include "core/db/query.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Checks the partner helpers in two ways. The pure text functions run over tables of inputs and
// expected answers. The register search and the SQL helpers run inside fixtures that first reset
// the process-wide company state. A search takes its login from that state, turns the partner
// buffer into a request for the fake register and writes the company found back into the same
// buffer. The SQL helpers find the temporary database through the table definitions, a global
// pointer to a fixture member that TearDown sets back to null.
TEST(BudgetAccount, Table) {
    const std::pair<const char*, bool> cases[] = {
        {"SI56 0110 0845 0156 488", false},  // treasury accounts
        {"01100-8450156585", false},
        {"01100-0000000033", true},          // SI5601100...: a budget user
        {"SI56011000000000033", true},
        {"0100 0000 0000 051", false},       // SI5601000: not a budget user
        {"05100-0100000086", false},
        {"", false},
    };
    for (const auto& [account, budget] : cases) EXPECT_EQ(is_budget_user_account(account), budget) << account;
}

TEST(EmailList, Table) {
    const std::pair<const char*, bool> cases[] = {
        {"a@b.si, c@d.si", true}, {"a@b.si;c@d.si;", true}, {" ; ", true}, {"", true},
        {"a@b.si, c@d", false},   {"a@b.si, ni naslov", false}, {"a@b.si;x y@d.si", false},
    };
    for (const auto& [list, valid] : cases) EXPECT_EQ(is_valid_email_list(list), valid) << list;
}

TEST(ScanLabel, NormalisesOrReportsTheProblem) {
    struct Case {
        const char* code;
        // True when the input comes without its check digit, so that the function works it out and
        // appends it for an X code.
        bool without_check_digit;
        bool ok;
        // What the code variable holds after the call: the normalised code on success, the message
        // for the user on failure.
        const char* result;
    };
    // The sums in the first rows come from weights 7 down to 2 over six digits: 123456 gives
    // 7+12+15+16+15+12 = 77. The digit is 11 minus the remainder by 11: 111111 sums to 27,
    // remainder 5, digit 6. A V code is filled with zeros to six digits and has no check digit. A
    // bare number becomes an X code here. Without a check digit, X0 and a lone V get the same
    // message as a letter among the digits.
    const Case cases[] = {
        {"x123456", true, true, "X1234560"},   // sum 77, remainder 0
        {"111111", true, true, "X1111116"},    // sum 27, remainder 5
        {"6", true, true, "X0000060"},         // remainder 1: 10 becomes 0
        {"X1111116", false, true, "X1111116"},
        {"1111116", false, true, "X1111116"},
        {"V12", false, true, "V000012"},
        {"v123456", true, true, "V123456"},
        {"V1234567", false, false, "Napačna dolžina kode (največ 7 mest)."},
        {"X12345678", false, false, "Napačna dolžina kode (največ 8 mest)."},
        {"12A", false, false, "Nedovoljeni znaki v kodi."},
        {"X0", true, false, "Nedovoljeni znaki v kodi."},
        {"V", true, false, "Nedovoljeni znaki v kodi."},
        {"X1111115", false, false, "Napačna kontrolna številka."},
        {"", false, false, ""},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row, because the function rewrites its argument.
        QString code = c.code;
        EXPECT_EQ(check_scan_label_code(code, c.without_check_digit), c.ok) << c.code;
        EXPECT_EQ(code, QString(c.result)) << c.code;
    }
    QString v = "12";
    // The third argument names the kind for a code without a letter, in either case: with "v" the
    // 12 becomes V000012.
    EXPECT_TRUE(check_scan_label_code(v, true, "v"));
    EXPECT_EQ(v, "V000012");
}

TEST(ScrambleText, RoundTripsWithinItsLimits) {
    for (bool encode : {false, true}) {
        const QString text = QStringLiteral("Proxy geslo čšž ČŠŽ !\"#$%&'()*+,-./0123456789");
        const QString scrambled = scramble_text(text, encode);
        EXPECT_NE(scrambled, text);
        EXPECT_EQ(unscramble_text(scrambled, encode), text);
        // Empty text stays empty in both modes.
        EXPECT_EQ(scramble_text({}, encode), QString());
    }
    // With encoding, three bytes become four letters, so 186 bytes give 248, and the three breaks
    // of two characters each make 254. One byte more needs 63 groups, 252 letters and 258 with the
    // breaks, and no longer comes back whole.
    const QString enc186 = QString(186, u'a');
    EXPECT_EQ(scramble_text(enc186, true).size(), 254);  // 248 letters and three line breaks
    EXPECT_EQ(unscramble_text(scramble_text(enc186, true), true), enc186);
    EXPECT_NE(unscramble_text(scramble_text(QString(187, u'a'), true), true), QString(187, u'a'));
    const QString plain255 = QString(255, u'ž');
    EXPECT_EQ(unscramble_text(scramble_text(plain255, false), false), plain255);
    // Without encoding the limit is 255 characters; the 256th is dropped without any error.
    EXPECT_EQ(unscramble_text(scramble_text(plain255 + "x", false), false), plain255);
    // Every byte value comes back, the undefined ones of Windows-1250 included.
    QString bytes;
    for (int b = 1; b < 256; ++b) bytes += QChar(b < 0x80 ? b : 0);
    EXPECT_EQ(unscramble_text(scramble_text(bytes.remove(QChar(0)), true), true), bytes);
}

TEST(CenterText, ExtraBlankGoesRight) {
    // Width 7 leaves five blanks for two letters: two go left, three right. A width below the
    // text's length returns the text uncut.
    EXPECT_EQ(center_text("ab", 7), "  ab   ");
    EXPECT_EQ(center_text("ab", 6), "  ab  ");
    EXPECT_EQ(center_text("ab", 1), "ab");
}

// Runs fetch_partner_data against a fake register that knows one company. The members are built
// before SetUp runs, so the setting written there already goes to the temporary settings. A test
// picks the login by setting KSO or user_id of the current company.
class PartnerSearch : public ::testing::Test {
protected:
    void SetUp() override {
        reset_company_state();
        current_company().user_id = 5;
        current_company().naziv = "Moje podjetje d.o.o.";
        current_company().davcna = "12345679";
        current_company().izbrano_podjetje = 3;
        defs.ime_programa = "ZAVIZ";
        set_table_definitions(&defs);
        fake->companies = {{"87654325", "1234567000", "051000100000086", "Partner d.d."}};
        fake->access_value = 42;
        // The password that the search without a program user is expected to send.
        ASSERT_TRUE(write_setting("Gesla", "builtin_service_password", "VGRAJENO", RegistryRoot::Default, true));
    }
    // The definitions are a member of the fixture, so the global pointer is cleared before they
    // are destroyed.
    void TearDown() override { set_table_definitions(nullptr); }
    test::TempSettings settings;
    test::RecordingUiGuard ui;
    test::FakeInformationServiceGuard fake;
    TDatoteke defs;
};

TEST_F(PartnerSearch, FindsByVatIdWithTheUsersLogin) {
    current_company().KSO = {"uporabnik", "geslo", false};
    BufPartner p;
    // The lower-case country prefix is accepted, and the tax number without it ends up in Davcna.
    p.IdZaDDV = "si87654325";
    // The flags are positional, so the expectations on the request below also guard their order:
    // swapping two that differ would show there.
    EXPECT_TRUE(fetch_partner_data(p, true, true, true, false, true, false, false));
    EXPECT_EQ(p.PolniNaziv, "Partner d.d.");
    EXPECT_EQ(p.Davcna, "87654325");
    EXPECT_EQ(kso_last_access(), 42);
    ASSERT_EQ(fake->requests.size(), 1u);
    const KsoSearchRequest& r = fake->requests.front();
    EXPECT_EQ(r.user, "uporabnik");
    EXPECT_EQ(r.password, "geslo");
    EXPECT_EQ(r.program_name, "ZAVIZ");
    // The description ends with the company's number, its name with blanks turned into
    // underscores, and its tax number, each closed by a semicolon.
    EXPECT_TRUE(r.caller_description.endsWith(";3;Moje_podjetje_d.o.o.;12345679;")) << r.caller_description.toStdString();
    EXPECT_FALSE(r.show_notices);
    EXPECT_TRUE(r.return_business_units);
    EXPECT_TRUE(r.several_shops);
    EXPECT_FALSE(r.return_all_accounts);
    EXPECT_FALSE(r.upper_case);
    // Each client made for the search is also given back.
    EXPECT_EQ(fake->clients_created, fake->clients_destroyed);
    ASSERT_EQ(ui->splashes().size(), 1u);
    EXPECT_EQ(ui->last_splash().text, "Iskanje partnerja...");
    EXPECT_FALSE(ui->last_splash().open);
}

TEST_F(PartnerSearch, WithoutAProgramUserTheDefaultAccountIsUsed) {
    current_company().user_id = -1;
    BufPartner p;
    // A bank account of 15 digits is enough to search by, with no tax number set.
    p.Trr = {{"051000100000086"}};
    // With the flags left at their defaults no splash appears.
    EXPECT_TRUE(fetch_partner_data(p));
    ASSERT_EQ(fake->requests.size(), 1u);
    EXPECT_EQ(fake->requests.front().user, "IGJYQ257");
    EXPECT_EQ(fake->requests.front().password, "VGRAJENO");
    EXPECT_TRUE(ui->splashes().empty());
}

TEST_F(PartnerSearch, StopsWithoutLoginOrWithTooLittleToSearchBy) {
    BufPartner p;
    p.Davcna = "87654325";
    // User 5 has no service login of his own. The search then stops; it does not fall back to the
    // default account, which is used for user_id -1.
    EXPECT_FALSE(fetch_partner_data(p));  // no service login
    EXPECT_EQ(fake->login_dialogs, 0);
    fake->login_dialog_user = "iz dialoga";
    fake->login_dialog_password = "g";
    // With the last flag on, the login dialog supplies the missing login and the search goes on
    // with it.
    EXPECT_TRUE(fetch_partner_data(p, false, true, false, false, false, false, true));
    EXPECT_EQ(fake->login_dialogs, 1);
    EXPECT_EQ(fake->requests.back().user, "iz dialoga");

    // The number of requests tells the two kinds of false apart: nothing sent because the data is
    // too short, or sent and not found.
    const std::size_t before = fake->requests.size();
    BufPartner little;
    little.Maticna = "123456";
    little.Trr = {{"05100-01000000"}};  // 14 characters
    little.Sifra = 1234567;  // becomes a 7-digit tax number: still too short
    EXPECT_FALSE(fetch_partner_data(little));
    // The buffer is changed even though the search is refused.
    EXPECT_EQ(little.Davcna, "1234567");
    EXPECT_EQ(fake->requests.size(), before);

    BufPartner unknown;
    unknown.Davcna = "11111111";
    EXPECT_FALSE(fetch_partner_data(unknown));
    EXPECT_EQ(fake->requests.size(), before + 1);
}

TEST_F(PartnerSearch, WithoutARegisteredClientTheSearchSaysItIsNotAvailable) {
    current_company().KSO = {"uporabnik", "geslo", false};
    // Registering empty hooks returns the previous ones, which the end of the test puts back. The
    // checks between are EXPECTs, so a failing one does not skip that step.
    const InformationServiceHooks installed = set_information_service({});
    BufPartner p;
    p.Davcna = "87654325";
    EXPECT_FALSE(fetch_partner_data(p));
    // Taking the texts also empties the list, so the check after the silent call sees new boxes
    // only.
    EXPECT_EQ(ui->take_message_texts(), QStringList{"Funkcija ni na voljo."});
    EXPECT_FALSE(fetch_partner_data(p, false, true));  // silent: no box
    EXPECT_TRUE(ui->messages().empty());
    set_information_service(installed);
}

// Runs the SQL helpers on a temporary database. Its connection name is put into the table
// definitions, which is how calls without a connection name reach it.
class PartnerTables : public ::testing::Test {
protected:
    void SetUp() override {
        reset_company_state();
        defs.ime_baze = db.connection_name();
        set_table_definitions(&defs);
        // The widths matter: the tests pass a name longer than 100 and an identifier longer than
        // 20 characters.
        db.exec("CREATE TABLE PARTNER_SKUPINA_DDV (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(100), "
                "NAZIV2 VARCHAR(100), NASLOV VARCHAR(100), POSTA VARCHAR(100), IDENT VARCHAR(20), OPOMBA VARCHAR(10))");
    }
    void TearDown() override { set_table_definitions(nullptr); }
    test::RecordingUiGuard ui;
    test::TempDatabase db;
    TDatoteke defs;
};

TEST_F(PartnerTables, VatGroupIsFoundOrAddedWithTheNextCode) {
    // Without an identifier nothing is added: the next call still gets code 1.
    EXPECT_EQ(find_or_add_vat_group("", "x", "", "", ""), 0);
    EXPECT_EQ(find_or_add_vat_group("SI12345679", QString(120, u'N'), "Cesta 1", "1000 Ljubljana", ""), 1);
    // The identifier alone decides. The group found keeps its old name, as the row read below
    // shows.
    EXPECT_EQ(find_or_add_vat_group("SI12345679", "drugo ime", "", "", ""), 1);
    db.exec("INSERT INTO PARTNER_SKUPINA_DDV (SIFRA, IDENT) VALUES (10, 'X')");
    // The next code is the highest plus one, 10 + 1, and not the number of rows plus one. The
    // apostrophe must survive the SQL, and the identifier is cut to 20 characters: 12 up to the
    // blank and the digits 12345678.
    EXPECT_EQ(find_or_add_vat_group(QStringLiteral("O'Brien čšž 123456789012345"), "Ž", "", "", "drugi"), 11);

    db::Query q;
    q.set_connection_name(db.connection_name());
    q.set_sql("SELECT * FROM PARTNER_SKUPINA_DDV ORDER BY SIFRA");
    q.open();
    EXPECT_EQ(q.field("NAZIV").as_string(), QString(100, u'N'));
    EXPECT_EQ(q.field("POSTA").as_string(), "1000 Ljubljana");
    EXPECT_EQ(q.field("NAZIV2").as_string(), "");
    // The insert leaves out OPOMBA, so the column stays null.
    EXPECT_TRUE(q.field("OPOMBA").is_null());
    q.last();
    EXPECT_EQ(q.field("IDENT").as_string(), QStringLiteral("O'Brien čšž 12345678"));
    EXPECT_EQ(q.field("NAZIV2").as_string(), "drugi");
    EXPECT_TRUE(ui->messages().empty());
}

TEST_F(PartnerTables, VatGroupInsertShowsInTheTrace) {
    command_switches().sql_trace_on = true;
    const QString old_dir = QDir::currentPath();
    // The trace file is written to the current folder, so the test moves into its own. Folder and
    // switch belong to the whole process and are restored before the first ASSERT that could leave
    // the test.
    QDir::setCurrent(db.folder());
    EXPECT_EQ(find_or_add_vat_group("SI12345679", "Ime", "", "", ""), 1);
    QDir::setCurrent(old_dir);
    command_switches().sql_trace_on = false;
    QFile trace(db.folder() + "/SqlScript.txt");
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    EXPECT_TRUE(trace.readAll().contains("INSERT INTO PARTNER_SKUPINA_DDV (SIFRA, NAZIV, NAZIV2, NASLOV, POSTA, IDENT)"));
}

TEST_F(PartnerTables, ColumnMinMaxWithAndWithoutWhere) {
    // Starting from -1 shows that the call itself sets both to 0 for an empty table, which counts
    // as success.
    int lo = -1, hi = -1;
    EXPECT_TRUE(column_min_max("PARTNER_SKUPINA_DDV", "SIFRA", lo, hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    db.exec("INSERT INTO PARTNER_SKUPINA_DDV (SIFRA) VALUES (5)");
    db.exec("INSERT INTO PARTNER_SKUPINA_DDV (SIFRA) VALUES (12)");
    db.exec("INSERT INTO PARTNER_SKUPINA_DDV (SIFRA) VALUES (30)");
    // The condition may come with or without the word WHERE and with blanks around it. Of 5, 12
    // and 30 the first condition leaves 12 and 30, the second 5 and 12.
    EXPECT_TRUE(column_min_max("PARTNER_SKUPINA_DDV", "SIFRA", lo, hi, db.connection_name(), "SIFRA > 10"));
    EXPECT_EQ(lo, 12);
    EXPECT_EQ(hi, 30);
    EXPECT_TRUE(column_min_max("PARTNER_SKUPINA_DDV", "SIFRA", lo, hi, {}, " WHERE SIFRA < 20 "));
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(hi, 12);
    // A table name with a semicolon is refused without a message and the results go to 0; an
    // unknown table instead fails in the database, which shows its error.
    EXPECT_FALSE(column_min_max("PARTNER_SKUPINA_DDV; DROP", "SIFRA", lo, hi));
    EXPECT_EQ(hi, 0);
    EXPECT_TRUE(ui->messages().empty());
    EXPECT_FALSE(column_min_max("NI_TABELE", "SIFRA", lo, hi));
    EXPECT_EQ(ui->messages().size(), 1u);  // the database error is shown
}

}  // namespace
}  // namespace zeter
