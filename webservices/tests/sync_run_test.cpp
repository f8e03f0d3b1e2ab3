// Synchronisation runs against the stateful loopback fake on real databases of both
// dialects: the later side wins (with the zone shift for the code lists, without it for
// partners), one-sided records cross, batches of 51, partners renumbered through RELACIJE,
// the renewed login, the uploads and their stored dates, and the failures that end a run
// with its box and LOGDAT row while every record stays wholly changed or untouched.
#include "webservices/sync/sync_run.h"
#include "webservices/sync/sync_hash_tables.h"
#include "webservices/sync/sync_steps.h"

#include "codelists/trace/sledljivost_sifrant.h"
#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/settings/settings.h"
#include "core/ui/messages.h"
#include "core/system/clock.h"
#include "testsupport/fake_clock.h"
#include "webservices/cloud/named_values.h"
#include "webservices/sync/sync_packing.h"
#include "webservices/tests/sync_run_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace zeter::cloud {
namespace {

using nlohmann::json;

// Switches on the choices named by member pointers; the rest keep the defaults of SyncChoices.
SyncChoices choose(std::initializer_list<bool SyncChoices::*> fields) {
    SyncChoices c;
    for (auto f : fields) c.*f = true;
    return c;
}

// Used on both the expected and the recorded rows, so a test does not depend on the order in which
// a run reports. Rows alike in list, action, code and field have no fixed order between them.
std::vector<ReportRow> sorted(std::vector<ReportRow> rows) {
    std::sort(rows.begin(), rows.end(), [](const ReportRow& a, const ReportRow& b) {
        return std::tie(a.sifrant, a.akcija, a.sifra, a.polje) < std::tie(b.sifrant, b.akcija, b.sifra, b.polje);
    });
    return rows;
}

class SyncRunTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        f_.emplace(GetParam());
        // Has to come before the tests insert their rows, because they read SYNC_HASH and
        // SYNC_HASH_DATE of those rows before the first run.
        prepare_sync_hash_tables(true, true, true, true, true, true, true, true, true);
    }
    void TearDown() override { f_.reset(); }

    SyncRunFixture& f() { return *f_; }
    // The code goes into the SQL as it is given. That suits the integer codes used here; a text
    // code would have to bring its own quotes.
    QDateTime local_date(const QString& table, const QString& code) {
        return f().date("SELECT SYNC_HASH_DATE FROM " + table + " WHERE SIFRA = " + code);
    }
    QString local_hash(const QString& table, const QString& code) {
        return f().text("SELECT SYNC_HASH FROM " + table + " WHERE SIFRA = " + code);
    }
    // Kind 1 is an added record and kind 2 a changed one. The condition on MENU makes the count
    // show as well that the run set its own menu before it wrote.
    int log_rows(const QString& table, const QString& code, int kind) {
        return static_cast<int>(f().number("SELECT COUNT(*) FROM LOGDAT_SIFRANT WHERE IME_TABELE = '" + table +
                                           "' AND CHR_SIFRA = '" + code + "' AND OPRAVILO = " + QString::number(kind) +
                                           " AND MENU = 'MERKO-API'"));
    }
    QStringList boxes() { return f().ui->take_message_texts(); }

    std::optional<SyncRunFixture> f_;
};

// One run meets each relation of the two sides at once: SM 1 is later on the cloud, 2 is equally
// old, 3 is later here only after the shift, 4 exists only here, 5 has the same hash and 6 exists
// only on the cloud. The local tables, the records on the fake and the report are then checked
// against each other.
TEST_P(SyncRunTest, CodeListsTakeTheLaterSideAndCrossOneSidedRecords) {
    auto& db = f().db();
    for (const char* sql : {"INSERT INTO SM (SIFRA, NAZIV, SM2, SM3, NEAKTIVEN) VALUES (1, 'Ena', 0, 0, 0)",
                            "INSERT INTO SM (SIFRA, NAZIV, SM2, SM3, NEAKTIVEN) VALUES (2, 'Dva', 0, 0, 0)",
                            "INSERT INTO SM (SIFRA, NAZIV, SM2, SM3, NEAKTIVEN) VALUES (3, 'Tri', 0, 0, 0)",
                            "INSERT INTO SM (SIFRA, NAZIV, SM2, SM3, NEAKTIVEN) VALUES (4, 'Samo lokalno', 0, 0, 0)",
                            "INSERT INTO SM (SIFRA, NAZIV, SM2, SM3, NEAKTIVEN) VALUES (5, 'Enako', 0, 0, 0)",
                            "INSERT INTO KONTO (SIFRA, NAZIV, SALDAKONTO, DEVIZNI, DAVCNI_KONTO, S_MESTO, S_MESTO1, S_MESTO2,"
                            " S_MESTO3, VRSTA_KNJIGE, STRAN_SALDAKONTI, STRAN_DOVOLJENO_KNJIZENJE)"
                            " VALUES ('1200', 'Kupci', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0)",
                            "INSERT INTO TIP_PF (SIFRA, NAZIV, KONTO_DEBET, KONTO_KREDIT) VALUES (2, 'Lokalni', '1', '2')"})
        db.exec(sql);
    const auto sm = [](int code, const char* name, int inactive = 0) {
        return json{{"Sifra", code}, {"Naziv", name}, {"SM2", 0}, {"SM3", 0}, {"Neaktiven", inactive}};
    };
    SyncFake& cloud = f().fake;
    // 1: a minute newer after the shift; 2: the same time; 3: newer only without the shift.
    cloud.put("sm", sm(1, "Ena eMerko"), "h1", SyncRunFixture::cloud_date_for(local_date("SM", "1"), 60));
    // Equal dates are decided for the local side, so "Dva" must replace "Dva eMerko" on the cloud.
    cloud.put("sm", sm(2, "Dva eMerko"), "h2", SyncRunFixture::cloud_date_for(local_date("SM", "2"), 0));
    // For a local 10:00 in winter the cloud's text reads 10:30, which is later as it stands. With
    // the hour taken off it is 09:30, so the local record wins.
    cloud.put("sm", sm(3, "Tri eMerko"), "h3", SyncRunFixture::cloud_date_for(local_date("SM", "3"), -1800));
    // The hash is the local one, so the record counts as equal and its date does not matter. Going
    // by the date of 2000 it would have been sent.
    cloud.put("sm", sm(5, "Enako"), local_hash("SM", "5").toStdString(), "2000-01-01T00:00:00.000Z");
    // The name holds the UTF-8 bytes of "č" read as Windows-1250 and encoded again, which the run
    // must turn back. Neaktiven 5 is there to see it stored as 1. The old date does no harm, as
    // the record has no local side to lose against.
    cloud.put("sm", sm(6, "\xC3\x84\xC5\xA4rna", 5), "h6", "2000-01-01T00:00:00.000Z");  // "ÄŤrna"
    cloud.put("konto",
              {{"Sifra", "1200"}, {"Naziv", "Kupci doma"}, {"Saldakonto", 1}, {"Devizni", 0}, {"DavcniKonto", 0},
               {"SMesto", 0}, {"SMesto1", 0}, {"SMesto2", 0}, {"SMesto3", 0}, {"VrstaKnjige", 0},
               {"StranSaldakonti", 0}, {"StranDovoljenoKnjizenje", 0}},
              "k1", "2035-01-01T00:00:00.000Z");
    // Quotes in both the code and the name show that they reach the database intact.
    cloud.put("konto", {{"Sifra", "9999'"}, {"Naziv", "'Narekovaji'"}}, "k2", "2035-01-01T00:00:00.000Z");
    // A record with code 0 is left out, although it is missing here and its date is far ahead.
    cloud.put("tip_pf", {{"Sifra", 0}, {"Naziv", "Nič"}}, "t0", "2035-01-01T00:00:00.000Z");
    cloud.put("tip_pf", {{"Sifra", 1}, {"Naziv", "Prejeti"}, {"KontoDebet", "4000"}, {"KontoKredit", "2200"}}, "t1",
              "2035-01-01T00:00:00.000Z");

    f().run(choose({&SyncChoices::accounts, &SyncChoices::sm, &SyncChoices::tip_pf}));
    EXPECT_EQ(boxes(), QStringList());

    // The cloud's copies written locally, each with its change-log row.
    EXPECT_EQ(f().text("SELECT NAZIV FROM SM WHERE SIFRA = 1"), "Ena eMerko");
    EXPECT_EQ(f().text("SELECT NAZIV FROM SM WHERE SIFRA = 6"), QString::fromUtf8("črna"));
    EXPECT_EQ(f().number("SELECT NEAKTIVEN FROM SM WHERE SIFRA = 6"), 1);
    // The SQL literal must match in the database itself, which a wrongly encoded text would not do
    // even if it read back well.
    EXPECT_EQ(f().number("SELECT COUNT(*) FROM SM WHERE NAZIV = 'črna'"), 1) << "stored as č, found as č";
    EXPECT_EQ(f().text("SELECT NAZIV FROM KONTO WHERE SIFRA = '1200'"), "Kupci doma");
    // The doubled quote in the literal stands for one, so this looks for the code 9999'.
    EXPECT_EQ(f().text("SELECT NAZIV FROM KONTO WHERE SIFRA = '9999'''"), "'Narekovaji'");
    EXPECT_EQ(f().text("SELECT NAZIV FROM TIP_PF WHERE SIFRA = 1"), "Prejeti");
    EXPECT_EQ(f().number("SELECT COUNT(*) FROM TIP_PF WHERE SIFRA = 0"), 0);
    EXPECT_EQ(log_rows("SM", "1", 2), 1);
    EXPECT_EQ(log_rows("SM", "6", 1), 1);
    EXPECT_EQ(log_rows("KONTO", "1200", 2), 1);
    // Only records 1 and 6 were written here. The ones sent to the cloud and the equal one leave
    // no change-log row.
    EXPECT_EQ(f().number("SELECT COUNT(*) FROM LOGDAT_SIFRANT WHERE IME_TABELE = 'SM'"), 2);

    // The local copies sent: equal dates, newer only by the shift, local only.
    const auto sent = cloud.records("sm");
    EXPECT_EQ(sent.at("2").at("Naziv"), "Dva");
    EXPECT_EQ(sent.at("3").at("Naziv"), "Tri");
    EXPECT_EQ(sent.at("4").at("Naziv"), "Samo lokalno");
    // Records 2, 3 and 4 go in a single call. The equal record 5 and those taken from the cloud
    // are not among them.
    EXPECT_EQ(cloud.merge_sizes("SmSync/mergeSmData"), std::vector<std::size_t>{3});
    EXPECT_EQ(cloud.records("tip_pf").at("2").at("Naziv"), "Lokalni");
    // Both needed records, 1 and 6, are fetched with one request.
    EXPECT_EQ(cloud.calls("SmSync/getSmSyncData"), 1);

    ASSERT_EQ(f().reports.size(), 1u);
    const QString c = QString::fromUtf8("črna");
    // On this side the old value is the local text and the new one the cloud's. An added record
    // gets one row with its name, so the accounts of TIP_PF 1 are not listed, and it has no local
    // date.
    EXPECT_EQ(sorted(f().reports[0].local),
              sorted({{"Konto", "Popravljanje", "1200", "NAZIV", "Kupci", "Kupci doma", true, true},
                      {"Konto", "Vnos", "9999'", "NAZIV", "", "'Narekovaji'", false, true},
                      {"SM", "Popravljanje", "1", "NAZIV", "Ena", "Ena eMerko", true, true},
                      {"SM", "Vnos", "6", "NAZIV", "", c, false, true},
                      {"TIP_PF", "Vnos", "1", "NAZIV", "", "Prejeti", false, true}}));
    // Here the direction is turned round: the old value is what the cloud held and the new one
    // what was sent. Records that only existed here have no cloud date.
    EXPECT_EQ(sorted(f().reports[0].cloud),
              sorted({{"SM", "Popravljanje", "2", "NAZIV", "Dva eMerko", "Dva", true, true},
                      {"SM", "Popravljanje", "3", "NAZIV", "Tri eMerko", "Tri", true, true},
                      {"SM", "Vnos", "4", "NAZIV", "", "Samo lokalno", true, false},
                      {"TIP_PF", "Vnos", "2", "NAZIV", "", "Lokalni", true, false}}));
}

TEST_P(SyncRunTest, LocalOnlyRowsGoOutInBatchesOf51) {
    for (int i = 1; i <= 120; ++i)
        f().db().exec(QStringLiteral("INSERT INTO SM3 (SIFRA, NAZIV, NEAKTIVEN) VALUES (%1, 'Mesto %1', 0)").arg(i));
    f().run(choose({&SyncChoices::sm3}));
    // 120 rows make two full batches of 51 and a last one with the remaining 18.
    EXPECT_EQ(f().fake.merge_sizes("Sm3Sync/mergeSm3Data"), (std::vector<std::size_t>{51, 51, 18}));
    EXPECT_EQ(f().fake.records("sm3").size(), 120u);
    ASSERT_EQ(f().reports.size(), 1u);
    EXPECT_EQ(f().reports[0].cloud.size(), 120u);
}

// Key 1 has equal items under a different hash and must stay, while key 2 has different items and
// a later date on the cloud and must be taken over whole.
TEST_P(SyncRunTest, DistributionKeysCompareTheirItemsNotTheirHashes) {
    auto& db = f().db();
    db.exec("INSERT INTO DELITEV (SIFRA, OPIS) VALUES (1, 'Tretjine')");
    // The shares carry four decimals here and five on the cloud, 33.3333 against 33.33333. Such a
    // difference must not count as a change.
    db.exec("INSERT INTO DELITEV_POS (SIFRA, SM, SM2, SM3, PROCENT) VALUES (1, 1, 0, 0, 33.3333)");
    db.exec("INSERT INTO DELITEV_POS (SIFRA, SM, SM2, SM3, PROCENT) VALUES (1, 2, 0, 0, 66.6667)");
    db.exec("INSERT INTO DELITEV (SIFRA, OPIS) VALUES (2, 'Polovici')");
    db.exec("INSERT INTO DELITEV_POS (SIFRA, SM, SM2, SM3, PROCENT) VALUES (2, 1, 0, 0, 50)");
    db.exec("INSERT INTO DELITEV_POS (SIFRA, SM, SM2, SM3, PROCENT) VALUES (2, 2, 0, 0, 50)");
    const auto item = [](int sm, double share) {
        return json{{"Sm", sm}, {"Sm2", 0}, {"Sm3", 0}, {"Delez", share}};
    };
    // The same items in another order and one more decimal: equal whatever the hash says.
    f().fake.put("delitev", {{"Sifra", 1}, {"Opis", "Tretjine"}, {"Postavke", {item(2, 66.66667), item(1, 33.33333)}}},
                 "other", "2035-01-01T00:00:00.000Z");
    // Item 1 changes its share, item 2 is gone and item 3 is new, so the items have to be replaced
    // and not just added to.
    f().fake.put("delitev", {{"Sifra", 2}, {"Opis", "Polovici"}, {"Postavke", {item(1, 25), item(3, 75)}}}, "d2",
                 "2035-01-01T00:00:00.000Z");
    f().fake.put("delitev", {{"Sifra", 0}, {"Opis", "Nič"}}, "d0", "2035-01-01T00:00:00.000Z");

    f().run(choose({&SyncChoices::distribution}));
    EXPECT_EQ(boxes(), QStringList());
    EXPECT_EQ(f().number("SELECT COUNT(*) FROM DELITEV_POS WHERE SIFRA = 1"), 2);
    EXPECT_EQ(f().number("SELECT COUNT(*) FROM DELITEV_POS WHERE SIFRA = 2 AND SM = 3 AND PROCENT = 75"), 1);
    // The count shows that the old item for SM 2 was removed and did not stay beside the new ones.
    EXPECT_EQ(f().number("SELECT COUNT(*) FROM DELITEV_POS WHERE SIFRA = 2"), 2);
    EXPECT_EQ(f().number("SELECT COUNT(*) FROM DELITEV WHERE SIFRA = 0"), 0);
    EXPECT_EQ(f().fake.calls("DelitevSync/mergeData"), 0);
    ASSERT_EQ(f().reports.size(), 1u);
    // All items of a key share one row, each written as SM/SM2/SM3/share and parted by "; ". The
    // text of key 2 is the same on both sides and gives no row, and key 1 gives none at all.
    EXPECT_EQ(f().reports[0].local, (std::vector<ReportRow>{{"DELITEV", "Popravljanje", "2", "POSTAVKE",
                                                             "1/0/0/50; 2/0/0/50", "1/0/0/25; 3/0/0/75", true, true}}));
    EXPECT_TRUE(f().reports[0].cloud.empty());
}

// A change whose second item cannot be written leaves the key as it was: its text, its
// old items and no change-log row; the run ends with the box and the LOGDAT row.
TEST_P(SyncRunTest, AFailedItemRollsBackTheWholeKey) {
    auto& db = f().db();
    db.exec("INSERT INTO DELITEV (SIFRA, OPIS) VALUES (2, 'Polovici')");
    db.exec("INSERT INTO DELITEV_POS (SIFRA, SM, SM2, SM3, PROCENT) VALUES (2, 1, 0, 0, 50)");
    db.exec("INSERT INTO DELITEV_POS (SIFRA, SM, SM2, SM3, PROCENT) VALUES (2, 2, 0, 0, 50)");
    // The same item twice: the first can be stored, and the second breaks the unique index on
    // DELITEV_POS. By then the key's own change is already under way.
    const json twice = {{"Sm", 4}, {"Sm2", 0}, {"Sm3", 0}, {"Delez", 50}};
    f().fake.put("delitev", {{"Sifra", 2}, {"Opis", "Podvojeno"}, {"Postavke", {twice, twice}}}, "d2",
                 "2035-01-01T00:00:00.000Z");
    f().run(choose({&SyncChoices::distribution}));
    EXPECT_EQ(f().text("SELECT OPIS FROM DELITEV WHERE SIFRA = 2"), "Polovici");
    EXPECT_EQ(f().number("SELECT COUNT(*) FROM DELITEV_POS WHERE SIFRA = 2 AND SM IN (1, 2)"), 2);
    // Together with the line before, this shows that both old items are back and that the first
    // new one did not stay.
    EXPECT_EQ(f().number("SELECT COUNT(*) FROM DELITEV_POS"), 2);
    // The trace writes through the executor and so inside the run's transaction. A row left here
    // would mean that the log and the data can part.
    EXPECT_EQ(f().number("SELECT COUNT(*) FROM LOGDAT_SIFRANT"), 0);
    EXPECT_TRUE(f().reports.empty());
    const QStringList texts = boxes();
    ASSERT_FALSE(texts.isEmpty());
    // The last box is the one that matters, as others may come before it.
    EXPECT_TRUE(texts.back().startsWith("EDatabaseError - ")) << texts.back().toStdString();
    EXPECT_EQ(f().number("SELECT COUNT(*) FROM LOGDAT WHERE OPRAVILO = '1E' AND OPIS = 'Napaka - 1E'"), 1);
}

// A server kind without explicit transactions would store the key and its items apart:
// the key stays as it was, and the run ends with the reason in its box.
TEST_P(SyncRunTest, AChangeThatGetsNoTransactionLeavesTheKey) {
    auto& db = f().db();
    db.exec("INSERT INTO DELITEV (SIFRA, OPIS) VALUES (2, 'Polovici')");
    db.exec("INSERT INTO DELITEV_POS (SIFRA, SM, SM2, SM3, PROCENT) VALUES (2, 1, 0, 0, 50)");
    db.exec("INSERT INTO DELITEV_POS (SIFRA, SM, SM2, SM3, PROCENT) VALUES (2, 2, 0, 0, 50)");
    // The change itself is valid and could be stored, so only the lack of a transaction can stop
    // it.
    f().fake.put("delitev",
                 {{"Sifra", 2}, {"Opis", "Cela"}, {"Postavke", {{{"Sm", 3}, {"Sm2", 0}, {"Sm3", 0}, {"Delez", 100}}}}},
                 "d2", "2035-01-01T00:00:00.000Z");
    TDatoteke* defs = table_definitions();
    ASSERT_NE(defs, nullptr);
    const auto driver = defs->driver;
    // The driver is changed only for the length of the run and put back before the checks, because
    // the fixture's database is still the same Firebird one.
    defs->driver = 'S';
    f().run(choose({&SyncChoices::distribution}));
    defs->driver = driver;
    EXPECT_EQ(f().text("SELECT OPIS FROM DELITEV WHERE SIFRA = 2"), "Polovici");
    EXPECT_EQ(f().number("SELECT COUNT(*) FROM DELITEV_POS WHERE SIFRA = 2 AND SM IN (1, 2)"), 2);
    // No item of the new version may be left behind: the two old ones are all there is.
    EXPECT_EQ(f().number("SELECT COUNT(*) FROM DELITEV_POS"), 2);
    EXPECT_EQ(f().number("SELECT COUNT(*) FROM LOGDAT_SIFRANT"), 0);
    EXPECT_TRUE(f().reports.empty());
    // (The run's own log row cannot be written for that server kind; its box follows.)
    const QString texts = boxes().join('|');
    EXPECT_TRUE(texts.contains(QString::fromUtf8("ni mogoče začeti"))) << texts.toStdString();
}

TEST_P(SyncRunTest, A500OnTheThirdMergeEndsTheRunWithTheBoxAndTheLogRow) {
    // This change from the cloud is complete before the SM3 step fails, so the test can see that
    // it is kept.
    f().db().exec("INSERT INTO SM (SIFRA, NAZIV, SM2, SM3, NEAKTIVEN) VALUES (1, 'Ena', 0, 0, 0)");
    f().fake.put("sm", {{"Sifra", 1}, {"Naziv", "Ena eMerko"}}, "h1", "2035-01-01T00:00:00.000Z");
    for (int i = 1; i <= 120; ++i)
        f().db().exec(QStringLiteral("INSERT INTO SM3 (SIFRA, NAZIV, NEAKTIVEN) VALUES (%1, 'Mesto %1', 0)").arg(i));
    // The failure is set for the third call of this one path. The first two batches get through
    // and the last one, with 18 rows, does not.
    f().fake.fail("Sm3Sync/mergeSm3Data", 3, 500, "Notranja napaka");
    f().run(choose({&SyncChoices::show_report_always, &SyncChoices::sm, &SyncChoices::sm3}));

    EXPECT_TRUE(f().reports.empty()) << "no report after a failure, even when always asked";
    const QStringList texts = boxes();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith("CloudCallError - Napaka pri klicu strežnika: (500")) << texts[0].toStdString();
    // The details are in a text blob, which is cast to VARCHAR to be read as an ordinary string.
    auto log = f().db().query("SELECT CAST(OPIS2 AS VARCHAR(8000)) FROM LOGDAT WHERE OPRAVILO = '1E' AND PODOPRAVILO = '007'"
                              " AND OPIS = 'Napaka - 1E'");
    ASSERT_FALSE(log->eof());
    const QString second = log->field(0).as_string();
    EXPECT_TRUE(second.startsWith("CloudCallError - Napaka pri klicu strežnika: (500")) << second.toStdString();
    // The log row has to say where the run had logged in and which call failed, so that the
    // failure can be traced later.
    EXPECT_TRUE(second.contains("Prijava na " + f().fake.base())) << second.toStdString();
    EXPECT_TRUE(second.contains("Resource := Sm3Sync/mergeSm3Data")) << second.toStdString();
    // The details contain the calls of the run, but neither the login token nor the password may
    // get into the database with them.
    EXPECT_FALSE(second.contains("tok-SYNC-RUN"));
    EXPECT_FALSE(second.contains("sync-GESLO-77"));
    // What was done before the failure stays, each record whole.
    EXPECT_EQ(f().text("SELECT NAZIV FROM SM WHERE SIFRA = 1"), "Ena eMerko");
    // The two accepted batches of 51 remain on the cloud; nothing is taken back there after the
    // failure.
    EXPECT_EQ(f().fake.records("sm3").size(), 102u);
}

// Partners follow rules of their own: codes that are too long are renumbered together with the
// rows that refer to them, records without a name are neither taken nor sent, and the dates are
// compared without the zone shift.
TEST_P(SyncRunTest, PartnersRenumberTouchAndKeepTheirNames) {
    auto& db = f().db();
    // New codes are looked for from 1000 on. Partners 1000 and 1001 exist, so 123456789 becomes
    // 1002.
    f().parameters->values["PAR_PARTNER_SIFRA_OD"] = "1000";
    db.exec("CREATE TABLE DOK (ID INTEGER, PARTNER INTEGER)");
    // The row says that DOK.PARTNER holds a code from PARTNER.SIFRA, so the renumbering has to
    // change DOK too.
    db.exec("INSERT INTO RELACIJE VALUES ('PARTNER', 'SIFRA', 'DOK', 'PARTNER', '', 'dokument')");
    // The last statement gives the local rows the country and tax values that partner 40 needs to
    // be equal to its cloud record, which names the country 705 and leaves the tax flag out.
    for (const char* sql : {"INSERT INTO DOK VALUES (1, 123456789)",
                            "INSERT INTO PARTNER (SIFRA, NAZIV, DAVCNA) VALUES (123456789, 'Devetmestni', 'SI9')",
                            "INSERT INTO PARTNER (SIFRA, NAZIV) VALUES (1000, 'Prvi')",
                            "INSERT INTO PARTNER (SIFRA, NAZIV) VALUES (1001, 'Drugi')",
                            "INSERT INTO PARTNER (SIFRA, NAZIV) VALUES (30, '')",
                            "INSERT INTO PARTNER (SIFRA, NAZIV) VALUES (40, 'Enak')",
                            "INSERT INTO PARTNER (SIFRA, NAZIV) VALUES (41, 'Lokalni')",
                            "INSERT INTO PARTNER (SIFRA, NAZIV) VALUES (42, 'Lokalno 42')",
                            "UPDATE PARTNER SET DAVCNI_ZAVEZANEC = 0, DRZAVA = 705"})
        db.exec(sql);
    const auto partner = [](int code, const char* name) {
        return json{{"Sifra", code}, {"Naziv", name}, {"Drzava", 705}};
    };
    SyncFake& cloud = f().fake;
    cloud.put("partner", partner(5, "Oblak pet"), "p5", "2000-01-01T00:00:00.000Z");
    cloud.put("partner", partner(7, ""), "p7", "2000-01-01T00:00:00.000Z");
    // The hash differs from the local one and the fields do not. The partner is equal in content,
    // so it must not go out with the merge.
    cloud.put("partner", partner(40, "Enak"), "p40", "2000-01-01T00:00:00.000Z");
    // The cloud is later here but its name is only blanks, which must not overwrite "Lokalni".
    cloud.put("partner", partner(41, "  "), "p41", "2035-01-01T00:00:00.000Z");
    // Later only by less than the zone's offset: partners take it without a shift.
    const QDateTime d42 = local_date("PARTNER", "42");
    // Half an hour later on the cloud. With an offset of an hour taken off, as for the code lists,
    // the local side would look later and win.
    cloud.put("partner", partner(42, "Oblak 42"), "p42", SyncRunFixture::iso(d42.addSecs(1800)));

    // Half an hour passes while the rows come: the step logs in once more, then not again.
    test::FakeClockGuard clock;
    // The clock jumps 21 minutes when the partner data arrives, past the twenty whole minutes
    // after which the login is renewed. With the login at the start this makes two.
    cloud.tamper_data([&](const std::string& list, json&) {
        if (list == "partner") clock->advance(21 * 60 * 1000);
    });
    f().run(choose({&SyncChoices::partners}));
    EXPECT_EQ(boxes(), QStringList());
    EXPECT_EQ(cloud.logins(), 2);

    EXPECT_EQ(f().text("SELECT NAZIV FROM PARTNER WHERE SIFRA = 5"), "Oblak pet");
    EXPECT_EQ(f().number("SELECT COUNT(*) FROM PARTNER WHERE SIFRA = 7"), 0);
    EXPECT_EQ(f().text("SELECT NAZIV FROM PARTNER WHERE SIFRA = 41"), "Lokalni");
    EXPECT_EQ(f().text("SELECT NAZIV FROM PARTNER WHERE SIFRA = 42"), "Oblak 42");
    EXPECT_EQ(f().number("SELECT COUNT(*) FROM PARTNER WHERE SIFRA = 123456789"), 0);
    EXPECT_EQ(f().text("SELECT NAZIV FROM PARTNER WHERE SIFRA = 1002"), "Devetmestni");
    // The document follows its partner from 123456789 to 1002.
    EXPECT_EQ(f().number("SELECT PARTNER FROM DOK WHERE ID = 1"), 1002);
    EXPECT_EQ(log_rows("PARTNER", "5", 1), 1);
    EXPECT_EQ(log_rows("PARTNER", "42", 2), 1);
    // Nothing was written for the two records with a blank name, so the change log must not
    // mention them.
    EXPECT_EQ(f().number("SELECT COUNT(*) FROM LOGDAT_SIFRANT WHERE CHR_SIFRA IN ('7', '41')"), 0);

    const auto records = cloud.records("partner");
    for (const char* code : {"1000", "1001", "1002"}) EXPECT_TRUE(records.count(code)) << code;
    // The renumbered partner reaches the cloud under its new code with its other fields intact.
    EXPECT_EQ(records.at("1002").at("Davcna"), "SI9");
    EXPECT_FALSE(records.count("30")) << "a partner without a name is never sent";
    EXPECT_EQ(records.at("40").at("Naziv"), "Enak");
    EXPECT_EQ(cloud.merge_sizes("PartnerSync/mergePartnerData"), std::vector<std::size_t>{3})
        << "the equal partner is touched, not sent";

    ASSERT_EQ(f().reports.size(), 1u);
    // The nameless partners 7 and 41 are missing from the report, just as they were left out of
    // the data.
    EXPECT_EQ(sorted(f().reports[0].local),
              sorted({{"Partner", "Vnos", "5", "NAZIV", "", "Oblak pet", false, true},
                      {"Partner", "Popravljanje", "42", "NAZIV", "Lokalno 42", "Oblak 42", true, true}}));
    // A renumbered partner shows both its old and its new code, "123456789-1002", so that it can
    // still be recognised.
    EXPECT_EQ(sorted(f().reports[0].cloud),
              sorted({{"Partner", "Vnos", "1000", "NAZIV", "", "Prvi", true, false},
                      {"Partner", "Vnos", "1001", "NAZIV", "", "Drugi", true, false},
                      {"Partner", "Vnos", "123456789-1002", "NAZIV", "", "Devetmestni", true, false}}));
}

// No partner table (406) or no SM code list (404) on the cloud: that step alone is skipped.
TEST_P(SyncRunTest, NoPartnerTableOnTheCloudSkipsOnlyThePartners) {
    // Each of the three lists has a row that would be sent, so a count of zero comes from the
    // skipped step and not from an empty table.
    f().db().exec("INSERT INTO PARTNER (SIFRA, NAZIV) VALUES (1, 'Prvi')");
    f().db().exec("INSERT INTO SM (SIFRA, NAZIV, SM2, SM3, NEAKTIVEN) VALUES (1, 'Ena', 0, 0, 0)");
    f().db().exec("INSERT INTO SM2 (SIFRA, NAZIV, SM1, NEAKTIVEN) VALUES (1, 'Ena', 0, 0)");
    f().fake.partner_table = false;
    f().fake.sm_found = false;
    f().run(choose({&SyncChoices::partners, &SyncChoices::sm, &SyncChoices::sm2}));
    EXPECT_EQ(boxes(), QStringList());
    // The step ends before it asks for data, so no partner call beyond the first question is made.
    EXPECT_EQ(f().fake.calls("PartnerSync/getPartnerSyncData"), 0);
    EXPECT_EQ(f().fake.calls("PartnerSync/mergePartnerData"), 0);
    EXPECT_EQ(f().fake.calls("SmSync/getSmSyncData"), 0);
    EXPECT_EQ(f().fake.calls("SmSync/mergeSmData"), 0);
    EXPECT_EQ(f().fake.records("sm2").size(), 1u);
    ASSERT_EQ(f().reports.size(), 1u);
    // The one row belongs to SM2. The skipped lists add nothing to the report and raise no box.
    EXPECT_EQ(f().reports[0].cloud.size(), 1u);
}

// The parts below build on each other: the stored dates and the uploads counted by the fake carry
// over from run to run. A new case has to leave the dates as the next one expects them.
TEST_P(SyncRunTest, UploadsFollowTheNewestDateAndStoreItOnlyAfterASend) {
    auto& db = f().db();
    db.exec("INSERT INTO VRSTA_KNJIGE_P (SIFRA, NAZIV, UVOZ, POPRAVEK) VALUES (1, 'Domača', 0, 7.5)");
    db.exec("INSERT INTO SIMBOL (SIFRA, NAZIV) VALUES (3, 'Račun')");
    const SyncChoices uploads = choose({&SyncChoices::book_kinds, &SyncChoices::symbols});

    f().run(uploads);
    std::vector<json> sent = f().fake.uploads();
    // Each choice makes a call of its own, first the book kinds and then the symbols.
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(sent[0].size(), 1u) << "an empty table is not sent";
    const json& kinds = sent[0][0];
    EXPECT_EQ(kinds["tableName"], "VRSTA_KNJIGE_P");
    EXPECT_EQ(kinds["rowBatchSize"], 100);
    EXPECT_EQ(kinds["tableColumns"][0]["columnName"], "SIFRA");
    EXPECT_EQ(kinds["tableColumns"][0]["isPrimaryKey"], true);
    EXPECT_EQ(kinds["tableColumns"][1]["columnType"], "STRING");
    // POPRAVEK is column 6 counted from zero. Its 7.5 goes out as the text "7.50", and the row
    // values follow the order of the columns.
    EXPECT_EQ(kinds["tableColumns"][6]["columnType"], "DECIMAL");
    EXPECT_EQ(kinds["tableRows"][0]["rowValues"][6], "7.50");
    EXPECT_EQ(kinds["tableRows"][0]["rowValues"][1], "Domača");
    EXPECT_EQ(sent[1][0]["tableName"], "SIMBOL");
    EXPECT_EQ(sent[1][0]["tableColumns"].size(), 2u) << "only the columns the table has";
    const QDateTime newest = f().date("SELECT MAX(SYNC_HASH_DATE) FROM VRSTA_KNJIGE_P");
    // What is stored is the newest date found in the table and not the time of the run, so a
    // change made while the run goes on is still newer next time.
    EXPECT_EQ(named_value_get_datetime("SYNC_HASH_DATE_VK_P", false, {}), newest);
    EXPECT_TRUE(named_value_get_datetime("SYNC_HASH_DATE_SIMBOL", false, {}).isValid());
    // The group table was empty and was not sent, so it gets no date either.
    EXPECT_FALSE(named_value_get_datetime("SYNC_HASH_DATE_S_VK_P", false, {}).isValid());
    ASSERT_EQ(f().reports.size(), 1u);
    // One row stands for both tables of the book kinds, as they go out together.
    EXPECT_EQ(f().reports[0].cloud,
              (std::vector<ReportRow>{{"VRSTA_KNJIGE_P / SKUPINA_VRSTA_KNJIGE_P", "MergeData", "", "", "", "", false, false},
                                      {"SIMBOL", "MergeData", "", "", "", "", false, false}}));

    // Nothing newer: nothing sent, nothing reported.
    f().run(uploads);
    // The fake counts since the start of the test, so an unchanged 2 means that the second run
    // sent nothing.
    EXPECT_EQ(f().fake.uploads().size(), 2u);
    EXPECT_EQ(f().reports.size(), 1u);

    // A change within a second of the stored date is not one; over a second is.
    const struct {
        // At 500 ms and at exactly 1000 ms the row still counts as sent; only a difference above a
        // second, here 2500 ms, sends the table again.
        int stored_before_newest_ms;
        bool sent;
    } cases[] = {{500, false}, {1000, false}, {2500, true}};
    for (const auto& c : cases) {
        const std::size_t before = f().fake.uploads().size();
        // The stored date is moved back and the row left alone, which sets the difference exactly.
        named_value_set_datetime("SYNC_HASH_DATE_VK_P", false, newest.addMSecs(-c.stored_before_newest_ms));
        f().run(choose({&SyncChoices::book_kinds}));
        EXPECT_EQ(f().fake.uploads().size(), before + (c.sent ? 1 : 0)) << c.stored_before_newest_ms;
        // Puts the date back so that the next case does not begin with something to send.
        named_value_set_datetime("SYNC_HASH_DATE_VK_P", false, newest);
    }

    // A group alone changed: both tables go.
    db.exec("INSERT INTO SKUPINA_VRSTA_KNJIGE_P (SIFRA, NAZIV, DOVOLJENE_SIFRE, SIFRA_DAVEK) VALUES (1, 'Skupina', '1', 0)");
    f().run(choose({&SyncChoices::book_kinds}));
    sent = f().fake.uploads();
    // The book kinds themselves have nothing new and go along as the first table.
    ASSERT_EQ(sent.back().size(), 2u);
    EXPECT_EQ(sent.back()[1]["tableName"], "SKUPINA_VRSTA_KNJIGE_P");
    const QDateTime group_date = named_value_get_datetime("SYNC_HASH_DATE_S_VK_P", false, {});
    EXPECT_TRUE(group_date.isValid());

    // A failed send shows its line and stores nothing: the next run sends again.
    db.exec("UPDATE SKUPINA_VRSTA_KNJIGE_P SET NAZIV = 'Druga'");
    // The update may fall within a second of the last stored date and would then not count as a
    // change. Ten seconds back make it one for certain.
    const QDateTime stored = group_date.addSecs(-10);
    named_value_set_datetime("SYNC_HASH_DATE_S_VK_P", false, stored);
    // The failing call is given by its number since the start, so the next one is the number made
    // so far plus one.
    f().fake.fail("MerkoAdmin/mergeData", f().fake.calls("MerkoAdmin/mergeData") + 1, 500, "ne");
    const std::size_t reports = f().reports.size();
    f().run(choose({&SyncChoices::book_kinds}));
    const QStringList texts = boxes();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.back().startsWith("Prišlo je do napake pri sinhronizaciji : CloudCallError")) << texts.back().toStdString();
    // The date is stored only after a successful send. Storing it earlier would lose the change
    // for good, because the next run would find nothing newer.
    EXPECT_EQ(named_value_get_datetime("SYNC_HASH_DATE_S_VK_P", false, {}), stored);
    EXPECT_EQ(f().reports.size(), reports) << "the run went on, with no MergeData row";
    const std::size_t count = f().fake.uploads().size();
    f().run(choose({&SyncChoices::book_kinds}));
    EXPECT_EQ(f().fake.uploads().size(), count + 1);

    // Without a cloud user nothing is prepared or sent, and no date is stored.
    db.exec("UPDATE SIMBOL SET NAZIV = 'Dobropis'");
    // Ten seconds back again, so that the symbols would be due and only the missing user can hold
    // them up.
    const QDateTime symbol_date =
        named_value_get_datetime("SYNC_HASH_DATE_SIMBOL", false, {}).addSecs(-10);
    named_value_set_datetime("SYNC_HASH_DATE_SIMBOL", false, symbol_date);
    f().parameters->values["E_MERKO_UPORABNIK"] = "";
    const std::size_t before = f().fake.uploads().size();
    f().run(choose({&SyncChoices::symbols}));
    EXPECT_EQ(f().fake.uploads().size(), before);
    EXPECT_EQ(named_value_get_datetime("SYNC_HASH_DATE_SIMBOL", false, {}), symbol_date);
    QString error;
    // Asked directly, the builder answers true without a user, whereas it answers false after a
    // table was added.
    EXPECT_TRUE(add_dataset_to_merge_data(*db.query("SELECT SIFRA, NAZIV FROM SIMBOL"), "SIMBOL", error));
}

// A character the database cannot hold is replaced, stored and shown as it is stored,
// instead of failing the run.
TEST_P(SyncRunTest, ACharacterOutsideWindows1250IsReplacedAndShown) {
    // The snowman has no place in Windows-1250 and "č" has one, so only the first may turn into
    // "?".
    f().fake.put("sm3", {{"Sifra", 8}, {"Naziv", "Sneg \u2603 \u010d"}}, "h8", "2000-01-01T00:00:00.000Z");
    f().run(choose({&SyncChoices::sm3}));
    EXPECT_EQ(boxes(), QStringList());
    EXPECT_EQ(f().text("SELECT NAZIV FROM SM3 WHERE SIFRA = 8"), QString::fromUtf8("Sneg ? č"));
    ASSERT_EQ(f().reports.size(), 1u);
    // The report takes the text as it was stored and not as the cloud sent it, so both show the
    // same "?".
    EXPECT_EQ(f().reports[0].local,
              (std::vector<ReportRow>{{"SM3", "Vnos", "8", "NAZIV", "", QString::fromUtf8("Sneg ? č"), false, true}}));
}

// A partner whose code cannot be changed (a table that follows the code refuses the new
// one) is neither sent nor reported; the others go on.
TEST_P(SyncRunTest, AFailedCodeChangeSkipsOnlyThatPartner) {
    auto& db = f().db();
    // With partner 3 as the highest ordinary code the new one would be 4, which this table
    // refuses. The change of the code then fails in DOK2 and not in PARTNER.
    db.exec("CREATE TABLE DOK2 (ID INTEGER, PARTNER INTEGER CHECK (PARTNER <> 4))");
    db.exec("INSERT INTO DOK2 VALUES (1, 123456789)");
    db.exec("INSERT INTO RELACIJE VALUES ('PARTNER', 'SIFRA', 'DOK2', 'PARTNER', '', 'dokument')");
    db.exec("INSERT INTO PARTNER (SIFRA, NAZIV) VALUES (123456789, 'Devetmestni')");
    db.exec("INSERT INTO PARTNER (SIFRA, NAZIV) VALUES (3, 'Tretji')");
    f().run(choose({&SyncChoices::partners}));
    EXPECT_EQ(f().number("SELECT COUNT(*) FROM PARTNER WHERE SIFRA = 123456789"), 1);
    // The partner and the row that refers to it keep the old code together.
    EXPECT_EQ(f().number("SELECT PARTNER FROM DOK2"), 123456789);
    const auto records = f().fake.records("partner");
    // The partner that kept its long code is not sent under it either.
    EXPECT_EQ(records.size(), 1u);
    EXPECT_TRUE(records.count("3"));
    ASSERT_EQ(f().reports.size(), 1u);
    EXPECT_EQ(f().reports[0].cloud, (std::vector<ReportRow>{{"Partner", "Vnos", "3", "NAZIV", "", "Tretji", true, false}}));
}

// With the code lists' own change-log writer (not the fixture's, which writes whatever it
// is given): a record the cloud adds leaves its name row, one the cloud changes its field
// rows.
TEST_P(SyncRunTest, TheProgramsWriterTracesWhatTheCloudAddsAndChanges) {
    // From here on the program's own writer does the tracing. The fixture's destructor clears the
    // factory, so nothing has to be put back here.
    install_code_list_trace();
    // The entry is added only if it is missing and later removed only if it was added here, so the
    // registry ends as it was found.
    const bool registered = code_list_registry().IndexOf("SM") >= 0;
    if (!registered) code_list_registry().dodaj("SM", {}, {}, "SIFRA", "NAZIV", u'I', 0, 0);
    f().db().exec("INSERT INTO SM (SIFRA, NAZIV, SM2, SM3, NEAKTIVEN) VALUES (1, 'Ena', 0, 0, 0)");
    SyncFake& cloud = f().fake;
    const auto sm = [](int code, const char* name) {
        return json{{"Sifra", code}, {"Naziv", name}, {"SM2", 0}, {"SM3", 0}, {"Neaktiven", 0}};
    };
    cloud.put("sm", sm(1, "Ena eMerko"), "h1", SyncRunFixture::cloud_date_for(local_date("SM", "1"), 60));
    cloud.put("sm", sm(6, "Šest"), "h6", "2000-01-01T00:00:00.000Z");
    f().run(choose({&SyncChoices::sm}));
    EXPECT_EQ(boxes(), QStringList());
    // Comes before the ASSERT below, which would leave the test on a failure and with it the extra
    // entry.
    if (!registered) code_list_registry().erase("SM");
    ASSERT_EQ(f().text("SELECT NAZIV FROM SM WHERE SIFRA = 6"), QString::fromUtf8("Šest"));
    // This writer keeps an integer code in INT_SIFRA, so log_rows(), which looks in CHR_SIFRA,
    // cannot be used here.
    EXPECT_EQ(f().number("SELECT COUNT(*) FROM LOGDAT_SIFRANT WHERE IME_TABELE = 'SM' AND INT_SIFRA = 6 AND "
                         "OPRAVILO = 1 AND IME_POLJA = 'NAZIV' AND MENU = 'MERKO-API'"),
              1);
    EXPECT_EQ(f().text("SELECT NEW_CHR_VAL FROM LOGDAT_SIFRANT WHERE IME_TABELE = 'SM' AND INT_SIFRA = 6"),
              QString::fromUtf8("Šest"));
    // Old and new value are joined in SQL to be checked in one go. Both columns are CHAR and have
    // to be trimmed first.
    EXPECT_EQ(f().text("SELECT TRIM(OLD_CHR_VAL) || '>' || TRIM(NEW_CHR_VAL) FROM LOGDAT_SIFRANT WHERE IME_TABELE = 'SM' AND "
                       "INT_SIFRA = 1 AND OPRAVILO = 2 AND IME_POLJA = 'NAZIV'"),
              "Ena>Ena eMerko");
}

// Each TEST_P above runs once in SQL dialect 1 and once in dialect 3.
INSTANTIATE_TEST_SUITE_P(Dialects, SyncRunTest, ::testing::Values(1, 3));

// Each bad answer ends the run with a clear box, no report and nothing changed locally.
TEST(SyncRunBadInput, EveryBadAnswerEndsTheRunAndChangesNothing) {
    // The list is packed the way the service packs it, so it unpacks well and only the repeated
    // code 1 is wrong.
    const std::string bad_info =
        json{{"smList", pack_list_text(R"([{"Sifra":1,"Hash":"a"},{"Sifra":1,"Hash":"b"}])").toStdString()}}.dump();
    // Each case prepares the fake and names a part of the text that the last box must contain.
    // Most answers come with status 200, so it is their content that the run has to refuse.
    const struct {
        const char* name;
        std::function<void(SyncFake&)> arrange;
        const char* box;
    } cases[] = {
        {"duplicate codes", [&](SyncFake& s) { s.fail("SmSync/getSmSyncInfo", 1, 200, bad_info); }, "večkrat"},
        {"garbage Base64", [](SyncFake& s) { s.fail("SmSync/getSmSyncInfo", 1, 200, R"({"smList":"@@@@"})"); },
         "Base64"},
        {"not JSON", [](SyncFake& s) { s.fail("SmSync/getSmSyncInfo", 1, 200, "<html>"); }, "JSON"},
        {"a code that is no number",
         [](SyncFake& s) {
             // A well-formed entry whose code is the text "x1" gets past the unpacking and the
             // JSON, and stops only where the code is read as a number.
             s.fail("SmSync/getSmSyncInfo", 1, 200,
                    json{{"smList", pack_list_text(R"([{"Sifra":"x1","Hash":"a"}])").toStdString()}}.dump());
         },
         "\"Sifra\" ni število"},
        {"500 on data", [](SyncFake& s) { s.fail("SmSync/getSmSyncData", 1, 500, "napaka"); }, "(500"},
        {"fewer rows", [](SyncFake& s) { s.tamper_data([](const std::string&, json& rows) { rows.erase(rows.begin()); }); },
         "zapisov namesto"},
        {"more rows",
         [](SyncFake& s) { s.tamper_data([](const std::string&, json& rows) { rows.push_back(rows[0]); }); },
         "zapisov namesto"},
        {"a code not asked for",
         [](SyncFake& s) { s.tamper_data([](const std::string&, json& rows) { rows[0]["Sifra"] = 77; }); },
         "nisem zahteval"},
        {"no apiKey", [](SyncFake& s) { s.fail("Avtentikacija", 1, 200, "{}"); }, "Napaka pri prijavi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a fresh database and fake, so a failure arranged for one cannot reach
        // the next.
        SyncRunFixture f(3);
        prepare_sync_hash_tables(false, false, true, false, false, false, false, false, false);
        f.db().exec("INSERT INTO SM (SIFRA, NAZIV, SM2, SM3, NEAKTIVEN) VALUES (1, 'Ena', 0, 0, 0)");
        f.fake.put("sm", {{"Sifra", 1}, {"Naziv", "Ena eMerko"}}, "h1", "2035-01-01T00:00:00.000Z");
        // The cloud offers one changed and one new record. Were an answer taken only in part,
        // either the name of record 1 or the number of rows would show it.
        f.fake.put("sm", {{"Sifra", 2}, {"Naziv", "Dva eMerko"}}, "h2", "2035-01-01T00:00:00.000Z");
        c.arrange(f.fake);
        f.run(choose({&SyncChoices::show_report_always, &SyncChoices::sm}));
        const QStringList texts = f.ui->take_message_texts();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_TRUE(texts.back().contains(QString::fromUtf8(c.box))) << texts.back().toStdString();
        EXPECT_TRUE(f.reports.empty());
        EXPECT_EQ(f.text("SELECT NAZIV FROM SM WHERE SIFRA = 1"), "Ena");
        // Even where one of the rows was good, as with an answer that is a row short, nothing is
        // written: the answer is checked as a whole first.
        EXPECT_EQ(f.number("SELECT COUNT(*) FROM SM"), 1);
        EXPECT_EQ(f.fake.calls("SmSync/mergeSmData"), 0);
    }
}

// A clock that moves on at every look, so that the progress window processes events (and
// the recorded cancel click lands) at every row.
class TickingClock : public test::FakeClock {
public:
    qint64 now_ms() override {
        // Each look moves the time by 100 ms, so the code that asks how long ago it last did
        // something sees time pass without any waiting.
        advance(100);
        return FakeClock::now_ms();
    }
};

// A table whose preparation was cancelled in the middle is not sent and keeps its stored
// date; the next run sends it whole.
TEST_P(SyncRunTest, ATablePreparedInPartIsNotSent) {
    auto& db = f().db();
    for (int i = 1; i <= 10; ++i)
        db.exec(QStringLiteral("INSERT INTO SIMBOL (SIFRA, NAZIV) VALUES (%1, 'Simbol %1')").arg(i));
    // The earlier clock is kept, because set_clock() replaces the one in use for everyone.
    std::unique_ptr<Clock> previous = set_clock(std::make_unique<TickingClock>());
    f().ui->click_cancel_on_events(true, 4);
    f().run(choose({&SyncChoices::symbols}));
    // The ordinary clock has to be back before the second run, which should go through
    // undisturbed.
    set_clock(std::move(previous));
    EXPECT_EQ(f().fake.uploads().size(), 0u) << "the rows taken before the cancel stay here";
    // Without a stored date the table still counts as unsent, and that is what makes the next run
    // take it again.
    EXPECT_FALSE(named_value_get_datetime("SYNC_HASH_DATE_SIMBOL", false, {}).isValid());
    EXPECT_TRUE(f().reports.empty());

    f().run(choose({&SyncChoices::symbols}));
    const std::vector<json> sent = f().fake.uploads();
    ASSERT_EQ(sent.size(), 1u);
    // All ten rows arrive once, so nothing prepared in the cancelled run was added to them or left
    // out.
    EXPECT_EQ(sent[0][0]["tableRows"].size(), 10u);
    EXPECT_TRUE(named_value_get_datetime("SYNC_HASH_DATE_SIMBOL", false, {}).isValid());
}

// A partner changed here later than on the cloud but without a local name is not sent,
// so the report does not list it as sent.
TEST_P(SyncRunTest, APartnerWithoutALocalNameIsNeitherSentNorReported) {
    // Both partners differ from the cloud in NAZIV2 and are later here than its date of 2000. Only
    // the empty name sets 50 apart from 51.
    auto& db = f().db();
    db.exec("INSERT INTO PARTNER (SIFRA, NAZIV, NAZIV2) VALUES (50, '', 'Drugo ime')");
    db.exec("INSERT INTO PARTNER (SIFRA, NAZIV, NAZIV2) VALUES (51, 'Ime', 'Drugo ime')");
    for (int code : {50, 51})
        f().fake.put("partner", {{"Sifra", code}, {"Naziv", "Oblak"}, {"Naziv2", "Staro"}}, "p",
                     "2000-01-01T00:00:00.000Z");
    f().run(choose({&SyncChoices::partners}));
    EXPECT_EQ(boxes(), QStringList());
    EXPECT_EQ(f().fake.records("partner").at("50").at("Naziv"), "Oblak") << "not sent";
    EXPECT_EQ(f().fake.records("partner").at("51").at("Naziv"), "Ime");
    ASSERT_EQ(f().reports.size(), 1u);
    for (const ReportRow& r : f().reports[0].cloud) EXPECT_NE(r.sifra, "50") << r.polje.toStdString();
    // Makes sure the loop above had rows to look at; with an empty report it would pass without
    // checking anything.
    EXPECT_FALSE(f().reports[0].cloud.empty());
}

// Without an address of the synchronisation service the run says what to set, and
// prepares, changes and sends nothing.
TEST(SyncRunBadInput, WithoutAnAddressNothingIsSent) {
    SyncRunFixture f(3);
    // Blanks the address that the fixture had set.
    write_setting(QString(), QStringLiteral("SYNC_EMERKO_URL"), QString(), RegistryRoot::CurrentUser);
    EXPECT_TRUE(sync_base_address().isEmpty()) << "no outside host is built in";
    f.run(choose({&SyncChoices::show_report_always, &SyncChoices::partners, &SyncChoices::symbols}));
    const QStringList texts = f.ui->take_message_texts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].contains("SYNC_EMERKO_URL")) << texts[0].toStdString();
    EXPECT_TRUE(f.fake.paths().empty());
    EXPECT_TRUE(f.reports.empty());
    // The system table lists the columns of all tables. No SYNC_HASH among them shows that the run
    // stopped before it prepared the tables, not merely before it called the service.
    EXPECT_EQ(f.number("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'SYNC_HASH'"), 0);

    // The second setting is used when the first is empty, and the run then gets through. With no
    // list chosen it only logs in, and the report appears because it is asked for in any case.
    write_setting(QString(), QStringLiteral("SYNC_EMERKO_DEFAULT_URL"), f.fake.base(), RegistryRoot::CurrentUser);
    f.run(choose({&SyncChoices::show_report_always}));
    EXPECT_EQ(f.fake.logins(), 1);
    EXPECT_EQ(f.reports.size(), 1u);
}

// Clicks the cancel of the progress window once the service holds the call.
class CancelWhenStalled : public test::RecordingUserInteraction {
public:
    // Only a reference to the flag is kept, so the flag has to outlive this object.
    explicit CancelWhenStalled(const std::atomic<bool>& stalled) : stalled_(stalled) {}
    void process_events() override {
        // The click is set up once, in the first round of events after the fake has begun to hold
        // the call. It comes before the base call, so it is in place when that round is handled.
        if (stalled_ && !armed_) {
            armed_ = true;
            click_cancel_on_events(true);
        }
        RecordingUserInteraction::process_events();
    }

private:
    const std::atomic<bool>& stalled_;
    bool armed_ = false;
};

// A stalled service: the run's progress window offers its cancel while the call waits,
// and the cancel ends the call and the run (its box, no report) at once.
TEST(SyncRunBadInput, ACancelEndsAStalledCallAndTheRun) {
    SyncRunFixture f(3);
    prepare_sync_hash_tables(false, false, true, false, false, false, false, false, false);
    std::atomic<bool> stalled = false;
    // The shared future can be copied into the handler, which std::function requires of what it
    // stores.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    f.fake.before_answer = [&stalled, released](const std::string& path) {
        // Other calls, the login among them, are answered at once. Only the question for the list
        // of records is held.
        if (path != "SmSync/getSmSyncInfo") return;
        // The flag goes up before the wait, otherwise the cancel would not come and the run would
        // go on waiting.
        stalled = true;
        released.wait();
    };
    auto recorder = std::make_unique<CancelWhenStalled>(stalled);
    // The reference is taken before the guard gets the object, and it can be used only while the
    // guard lives.
    CancelWhenStalled& ui = *recorder;
    {
        // For this block the boxes go to this recorder in place of the fixture's.
        test::RecordingUiGuard guard(std::move(recorder));
        f.run(choose({&SyncChoices::show_report_always, &SyncChoices::sm}));
        // The held answer is let go only now. The run has already returned, so it did not wait for
        // it.
        release.set_value();
        const QStringList texts = ui.take_message_texts();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_TRUE(texts.back().contains("Prenos je bil prekinjen.")) << texts.back().toStdString();
    }
    EXPECT_TRUE(f.reports.empty());
    EXPECT_EQ(f.fake.calls("SmSync/getSmSyncData"), 0);
}

// A service that answers every call slowly: the run waits for each answer and ends with
// the same result as against a prompt one (the cloud's change written, the local one
// sent, the report shown), without a box.
TEST(SyncRunBadInput, ASlowServiceStillGivesTheRunsResult) {
    SyncRunFixture f(3);
    prepare_sync_hash_tables(false, false, true, false, false, false, false, false, false);
    // Record 1 is to come from the cloud and record 4 to go there, so the run needs a data call
    // and a merge call as well.
    f.db().exec("INSERT INTO SM (SIFRA, NAZIV, SM2, SM3, NEAKTIVEN) VALUES (1, 'Ena', 0, 0, 0)");
    f.db().exec("INSERT INTO SM (SIFRA, NAZIV, SM2, SM3, NEAKTIVEN) VALUES (4, 'Samo lokalno', 0, 0, 0)");
    f.fake.put("sm", {{"Sifra", 1}, {"Naziv", "Ena eMerko"}, {"SM2", 0}, {"SM3", 0}, {"Neaktiven", 0}}, "h1",
               "2035-01-01T00:00:00.000Z");
    // Counted in the fake's handler and read by the test, hence atomic.
    std::atomic<int> delayed = 0;
    f.fake.before_answer = [&delayed](const std::string&) {
        // At 700 ms for each of at least four calls the run takes 2.8 seconds or more.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        ++delayed;
    };
    f.run(choose({&SyncChoices::show_report_always, &SyncChoices::sm}));
    EXPECT_EQ(f.ui->take_message_texts(), QStringList());
    EXPECT_GE(delayed.load(), 4);  // login, info, data, merge
    EXPECT_EQ(f.text("SELECT NAZIV FROM SM WHERE SIFRA = 1"), "Ena eMerko");
    EXPECT_EQ(f.fake.records("sm").at("4").at("Naziv"), "Samo lokalno");
    ASSERT_EQ(f.reports.size(), 1u);
    EXPECT_EQ(f.reports[0].local.size(), 1u);
    EXPECT_EQ(f.reports[0].cloud.size(), 1u);
}

TEST(SyncRunBadInput, ATransportFailureAtLoginShowsTheLoginBox) {
    SyncRunFixture f(3);
    // Nothing is expected to listen on this loopback port, so the login fails before any answer
    // exists.
    write_setting(QString(), QStringLiteral("SYNC_EMERKO_URL"), QStringLiteral("https://127.0.0.1:1/api/v1"),
                  RegistryRoot::CurrentUser);
    f.run(choose({&SyncChoices::show_report_always}));
    // The box says only that the login failed and leaves out the reason of the transport.
    EXPECT_EQ(f.ui->take_message_texts(), QStringList{"Napaka pri prijavi na eMerko!"});
    EXPECT_TRUE(f.reports.empty());
}

TEST(SyncRunEntry, ASecondDatabaseGetsARunOfItsOwn) {
    SyncRunFixture f(3);
    // No choice: only the login, and a report only when always asked.
    synchronise_code_lists_with_cloud(false, false, false, false, false, false, false, false, false, false);
    EXPECT_EQ(f.fake.logins(), 1);
    EXPECT_TRUE(f.reports.empty());

    // The number of a second database turns one call into two runs, each with its own login: one
    // login before and two now make three.
    f.parameters->values["E_MERKO_ST_BAZE2"] = "2";
    synchronise_code_lists_with_cloud(true, false, false, false, false, false, false, false, false, false);
    EXPECT_EQ(f.fake.logins(), 3);
    ASSERT_EQ(f.reports.size(), 2u);
    // The first run carries the number 0 and the second the number from the parameter, in this
    // order.
    EXPECT_EQ(f.reports[0].database, 0);
    EXPECT_EQ(f.reports[1].database, 2);

    // The second login fails: the first run's report stays the only one.
    f.fake.fail("Avtentikacija", 5, 401, "{}");
    synchronise_code_lists_with_cloud(true, false, false, false, false, false, false, false, false, false);
    // Two reports from before and one from the run that still got through.
    EXPECT_EQ(f.reports.size(), 3u);
    EXPECT_FALSE(cloud_sync_allowed());
}

TEST(SyncRenewLogin, RenewsAfterTwentyWholeMinutesOnly) {
    SyncRunFixture f(3);
    test::FakeClockGuard clock;
    // The run is put together by hand, without its usual login, so the logins counted below are
    // renewals only.
    SyncRun run({}, 0);
    run.client = std::make_unique<TSynceMerkoAPIClient>(f.fake.base());
    run.client->ca_file = f.fake.ca_file();
    // Pretends that the login took place just now.
    run.login_ms = clock->now_ms();
    // Only whole minutes count, and more than twenty of them are needed. At 20:59 nothing happens,
    // and two seconds later, at 21:01, the login is renewed and the count starts afresh. Twenty
    // minutes after that it is still good, and 60001 ms more bring the second renewal.
    const struct {
        qint64 advance_ms;
        int logins;
    } steps[] = {{20 * 60 * 1000 + 59 * 1000, 0}, {2 * 1000, 1}, {20 * 60 * 1000, 1}, {60 * 1000 + 1, 2}};
    for (const auto& s : steps) {
        clock->advance(s.advance_ms);
        // The answer is true both when the login is still good and when it was renewed.
        EXPECT_TRUE(renew_sync_login_if_stale(run));
        EXPECT_EQ(f.fake.logins(), s.logins) << s.advance_ms;
    }
    // Two renewals were made, so the third login is the one that is refused.
    f.fake.fail("Avtentikacija", 3, 401, "{}");
    clock->advance(21 * 60 * 1000);
    EXPECT_FALSE(renew_sync_login_if_stale(run));
    // Besides the false result the run itself remembers that its login is gone.
    EXPECT_TRUE(run.login_lost);
}

}  // namespace
}  // namespace zeter::cloud
