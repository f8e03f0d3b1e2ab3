// The MJ_ domains on a real database: creating the missing ones, defaults for existing
// ones, domains made elsewhere, the advisory lock through the shared parameter, and
// moving columns off system domains.
#include "core/db/query.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "schema/domains.h"
#include "schema/parameter_store.h"
#include "testsupport/company_database.h"
#include "testsupport/fake_clock.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <gtest/gtest.h>

#include <optional>

namespace zeter {
namespace {

class Domains : public ::testing::Test {
protected:
    void SetUp() override {
        defs_.dodaj("T", false, {"A:I"});
        company_.emplace(db_, defs_);
    }
    void TearDown() override { company_.reset(); }
    QString default_of(const QString& domain) {
        return db_.query("SELECT RDB$DEFAULT_SOURCE FROM RDB$FIELDS WHERE RDB$FIELD_NAME = '" + domain + "'")
            ->field(0)
            .as_string();
    }
    qint64 count(const QString& sql) { return db_.query(sql)->field(0).as_integer(); }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
};

TEST_F(Domains, ListedRunCreatesMissingSetsDefaultsAndAdoptsForeignTextDomains) {
    db_.exec("CREATE DOMAIN MJ_INTEGER AS INTEGER");
    db_.exec("CREATE DOMAIN MJ_BOOLEAN AS INTEGER DEFAULT 1");
    db_.exec("CREATE DOMAIN MJ_CHAR_33 AS CHAR(33) CHARACTER SET WIN1250");
    EXPECT_TRUE(preveri_merko_domene(defs_, db_.connection_name(), true));
    EXPECT_EQ(default_of("MJ_INTEGER"), "DEFAULT 0");
    EXPECT_EQ(default_of("MJ_BOOLEAN"), "DEFAULT 1");  // a default of its own stays
    EXPECT_EQ(count("SELECT COUNT(*) FROM RDB$FIELDS WHERE RDB$FIELD_NAME STARTING WITH 'MJ_'"), 61);
    const rec_merko_domene& last = defs_.merko_domene.back();
    EXPECT_EQ(last.naziv, "MJ_CHAR_33");
    EXPECT_EQ(last.tip, u'C');
    EXPECT_EQ(last.dolzina, 33);
    EXPECT_TRUE(last.obstaja);
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(Domains, WithoutAConnectionEachIsLookedUpAndNoDefaultIsSet) {
    db_.exec("CREATE DOMAIN MJ_INTEGER AS INTEGER");
    EXPECT_TRUE(preveri_merko_domene(defs_, {}, false));
    EXPECT_TRUE(default_of("MJ_INTEGER").isEmpty());
    EXPECT_TRUE(merko_domena_v_bazi(defs_, "mj_char_250"));
    EXPECT_TRUE(default_of("MJ_CHAR_250").isEmpty());

    TDatoteke oracle = defs_;
    oracle.driver = u'O';
    EXPECT_FALSE(merko_domena_v_bazi(oracle, "MJ_INTEGER"));
}

class DomainLock : public Domains {
protected:
    void SetUp() override {
        Domains::SetUp();
        current_company().ime_programa = "FAKT";
        db_.exec("CREATE TABLE PARAM (ID_PARAM INTEGER, IME_PROGRAMA CHAR(10), OPIS CHAR(40), TIP CHAR(2), "
                 "VREDNOST CHAR(150))");
        db_.exec("CREATE DOMAIN MJ_INTEGER AS INTEGER");
        ASSERT_TRUE(store_.open(db_.connection_name(), "PARAM", {}, "FAKT"));
    }
    QString lock_value() {
        auto q = db_.query("SELECT VREDNOST FROM PARAM WHERE OPIS = 'PREVERJAM_MERKO_DOMENE'");
        return q->is_empty() ? QString("none") : q->field(0).as_string().trimmed();
    }
    TParameterStore store_;
    test::FakeClockGuard clock_;
};

TEST_F(DomainLock, WaitsForAnotherStationThenTakesAndReleasesTheLock) {
    db_.exec("INSERT INTO PARAM VALUES (1, 'SKUPNI', 'PREVERJAM_MERKO_DOMENE', 'L', '1')");
    EXPECT_TRUE(preveri_merko_domene(defs_, db_.connection_name(), true, &store_));
    EXPECT_EQ(clock_->wait_count(), 60);  // it gave up waiting after a minute
    EXPECT_EQ(lock_value(), "0");
    EXPECT_EQ(default_of("MJ_INTEGER"), "DEFAULT 0");
}

TEST_F(DomainLock, AFreeLockIsTakenWithoutWaiting) {
    EXPECT_TRUE(preveri_merko_domene(defs_, db_.connection_name(), true, &store_));
    EXPECT_EQ(clock_->wait_count(), 0);
    EXPECT_EQ(lock_value(), "0");  // written true, then false
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARAM WHERE IME_PROGRAMA = 'SKUPNI' AND TIP = 'L'"), 1);
}

TEST_F(Domains, SystemDomainColumnsMoveOntoTheSuitesDomains) {
    db_.exec("CREATE TABLE OLD_T (AUTO_ID INTEGER, STEV INTEGER, NAZIV CHAR(20) CHARACTER SET WIN1250, "
             "CENA DOUBLE PRECISION, OPIS BLOB SUB_TYPE 1, KRAJ CHAR(21) CHARACTER SET WIN1250)");
    nastavi_rdb_domain_polja(defs_, db_.connection_name());
    auto source = [&](const char* column) {
        return db_.query(QString("SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'OLD_T' "
                                 "AND RDB$FIELD_NAME = '%1'")
                             .arg(column))
            ->field(0)
            .as_string()
            .trimmed();
    };
    EXPECT_EQ(source("AUTO_ID"), "MJ_AUTOINC");
    EXPECT_EQ(source("STEV"), "MJ_INTEGER");
    EXPECT_EQ(source("NAZIV"), "MJ_CHAR_20");
    EXPECT_EQ(source("CENA"), "MJ_DOUBLE");
    EXPECT_TRUE(source("OPIS").startsWith("RDB$"));  // memos stay
    EXPECT_TRUE(source("KRAJ").startsWith("RDB$"));  // no domain of that length in the list
}

}  // namespace
}  // namespace zeter
