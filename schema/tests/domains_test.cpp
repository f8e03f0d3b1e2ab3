// The MJ_ domains on a real database: creating the missing ones, defaults for existing
// ones, domains made elsewhere, the advisory lock through the shared parameter, and
// moving columns off system domains.
#include "core/db/query.h"
#include "core/sql/sql_monitor.h"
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

#include <map>
#include <optional>
#include <vector>

namespace zeter {
namespace {

// Runs the domain functions against a fresh temporary database for each test and reads the result
// back from Firebird's system tables. Tests prepare domains or tables with plain SQL, call
// preveri_merko_domene or nastavi_rdb_domain_polja, then compare RDB$FIELDS, RDB$RELATION_FIELDS
// and the list in defs_, which the check itself updates. SetUp fills defs_ before the company
// guard takes it together with db_, and TearDown drops that guard while both still exist.
// DomainLock builds on the same fixture and adds a parameter table and a fake clock, so the wait
// for the lock can be counted.
class Domains : public ::testing::Test {
protected:
    void SetUp() override {
        defs_.dodaj("T", false, {"A:I"});
        company_.emplace(db_, defs_);
    }
    void TearDown() override { company_.reset(); }
    // Returns the whole default clause as the database keeps it, such as "DEFAULT 0", and an empty
    // text for a domain that has no default. The name goes into the literal as it stands, so pass
    // it in upper case, the way the catalogue stores it.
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
    // Length 33 is not among the listed lengths, so this domain stands for one made elsewhere: the
    // run has to read its type and length from the database and append it to defs_.merko_domene.
    db_.exec("CREATE DOMAIN MJ_CHAR_33 AS CHAR(33) CHARACTER SET WIN1250");
    EXPECT_TRUE(preveri_merko_domene(defs_, db_.connection_name(), true));
    EXPECT_EQ(default_of("MJ_INTEGER"), "DEFAULT 0");
    EXPECT_EQ(default_of("MJ_BOOLEAN"), "DEFAULT 1");  // a default of its own stays
    // The three domains made above are part of the 61, so the run itself creates the other 58.
    EXPECT_EQ(count("SELECT COUNT(*) FROM RDB$FIELDS WHERE RDB$FIELD_NAME STARTING WITH 'MJ_'"), 61);
    const rec_merko_domene& last = defs_.merko_domene.back();
    EXPECT_EQ(last.naziv, "MJ_CHAR_33");
    EXPECT_EQ(last.tip, u'C');
    EXPECT_EQ(last.dolzina, 33);
    EXPECT_TRUE(last.obstaja);
    EXPECT_TRUE(ui_->messages().empty());
}

// A new database has none: the one list read says so, and no domain is asked after it.
TEST_F(Domains, ANewDatabaseIsAskedForItsDomainsOnce) {
    reset_sql_monitor();
    sql_monitor_buffer().Aktiviran = true;
    // Counts recorded statements that contain the text. A match adds 1 however often the text
    // occurs within that one statement.
    auto statements = [](const QString& part) {
        int n = 0;
        for (const SqlMonitorEntry& e : sql_monitor_entries()) n += e.SqlText.contains(part, Qt::CaseInsensitive);
        return n;
    };
    // Taken before the call, because the check can append foreign domains to this list and the
    // expected number of CREATE statements would move with it.
    const int all = int(defs_.merko_domene.size());
    // With a single listed domain, one read for the whole list and one read per domain would both
    // count 1, and the test could not tell them apart.
    ASSERT_GT(all, 1);
    ASSERT_TRUE(preveri_merko_domene(defs_, db_.connection_name(), true));
    EXPECT_EQ(statements("FROM RDB$FIELDS"), 1);
    EXPECT_EQ(statements("CREATE DOMAIN"), all);
    for (const rec_merko_domene& d : defs_.merko_domene) EXPECT_TRUE(d.obstaja) << d.naziv.toStdString();

    // Listed now: again one read, nothing made.
    sql_monitor_empty();
    ASSERT_TRUE(preveri_merko_domene(defs_, db_.connection_name(), true));
    EXPECT_EQ(statements("FROM RDB$FIELDS"), 1);
    EXPECT_EQ(statements("CREATE DOMAIN"), 0);
    // The monitor is shared state outside the fixture, so recording is switched off here, before
    // the test's own catalogue query.
    sql_monitor_buffer().Aktiviran = false;
    EXPECT_EQ(count("SELECT COUNT(*) FROM RDB$FIELDS WHERE RDB$FIELD_NAME STARTING WITH 'MJ_'"), all);
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(Domains, WithoutAConnectionEachIsLookedUpAndNoDefaultIsSet) {
    db_.exec("CREATE DOMAIN MJ_INTEGER AS INTEGER");
    // With an empty connection name and false the call still succeeds, but MJ_INTEGER keeps its
    // missing default, unlike in the run with a connection, which gives it DEFAULT 0.
    EXPECT_TRUE(preveri_merko_domene(defs_, {}, false));
    EXPECT_TRUE(default_of("MJ_INTEGER").isEmpty());
    // The name is given in lower case and still matches the domain stored as MJ_CHAR_250.
    EXPECT_TRUE(merko_domena_v_bazi(defs_, "mj_char_250"));
    EXPECT_TRUE(default_of("MJ_CHAR_250").isEmpty());

    // The copy differs from defs_ in its driver alone. MJ_INTEGER does exist in the connected
    // database, so the false answer comes from the driver.
    TDatoteke oracle = defs_;
    oracle.driver = u'O';
    EXPECT_FALSE(merko_domena_v_bazi(oracle, "MJ_INTEGER"));
}

// Adds what the lock needs: the PARAM table, a parameter store opened for program FAKT, and a
// clock that counts waits. MJ_INTEGER is made without a default, so a default found afterwards
// proves that the check did its work under the lock.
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
    // Gives "none" when the lock row does not exist, which keeps a lock that was never written
    // apart from a released one, "0". The trim removes the padding of CHAR(150).
    QString lock_value() {
        auto q = db_.query("SELECT VREDNOST FROM PARAM WHERE OPIS = 'PREVERJAM_MERKO_DOMENE'");
        return q->is_empty() ? QString("none") : q->field(0).as_string().trimmed();
    }
    TParameterStore store_;
    test::FakeClockGuard clock_;
};

TEST_F(DomainLock, WaitsForAnotherStationThenTakesAndReleasesTheLock) {
    // The lock is already held with '1' and nothing in the test releases it, so the wait has to
    // run to its limit. The check then goes on regardless, sets the default and leaves '0' behind.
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
    // The store was opened for FAKT, yet the lock row belongs to SKUPNI, which lets programs share
    // it. One row after two writes shows that the release updates the row instead of inserting
    // another.
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARAM WHERE IME_PROGRAMA = 'SKUPNI' AND TIP = 'L'"), 1);
}

// Names the domain a column rests on. Firebird gives a column declared with a plain type a
// generated domain whose name starts with RDB$, so that prefix means the column has not moved.
// Table and column must be in upper case.
QString field_source(test::TempDatabase& db, const QString& table, const QString& column) {
    return db.query("SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '" + table +
                    "' AND RDB$FIELD_NAME = '" + column + "'")
        ->field(0)
        .as_string()
        .trimmed();
}

TEST_F(Domains, SystemDomainColumnsMoveOntoTheSuitesDomains) {
    db_.exec("CREATE TABLE OLD_T (AUTO_ID INTEGER, STEV INTEGER, NAZIV CHAR(20) CHARACTER SET WIN1250, "
             "CENA DOUBLE PRECISION, OPIS BLOB SUB_TYPE 1, KRAJ CHAR(21) CHARACTER SET WIN1250)");
    // No MJ_ domain exists yet in this database, so the call has to provide the ones it moves
    // columns to. It returns the columns left behind, written as "TABLE.COLUMN: reason".
    const QStringList kept = nastavi_rdb_domain_polja(defs_, db_.connection_name());
    auto source = [&](const char* column) { return field_source(db_, "OLD_T", column); };
    // AUTO_ID and STEV are both INTEGER but end on different domains, so the type alone does not
    // decide.
    EXPECT_EQ(source("AUTO_ID"), "MJ_AUTOINC");
    EXPECT_EQ(source("STEV"), "MJ_INTEGER");
    EXPECT_EQ(source("NAZIV"), "MJ_CHAR_20");
    EXPECT_EQ(source("CENA"), "MJ_DOUBLE");
    EXPECT_TRUE(source("OPIS").startsWith("RDB$"));  // memos stay
    EXPECT_TRUE(source("KRAJ").startsWith("RDB$"));  // no domain of that length in the list
    EXPECT_TRUE(kept.contains("OLD_T.KRAJ: ni domene")) << kept.join("; ").toStdString();
}

// Which column kinds move: only those the domain holds without changing a value.
TEST_F(Domains, OnlyColumnsOfTheSameTypeScaleLengthAndAFittingCodePageMove) {
    struct Kind {
        const char* column;
        const char* type;
        const char* value;  // a literal the column keeps through the move
        const char* domain; // the domain it ends on; nullptr: stays on its own type
    };
    // NUMERIC(9,2) keeps 12.34 as the integer 1234 with a scale, so an unscaled domain would
    // change the value. C_UTF and C_WIN have the same length of 20 and differ in character set
    // alone, which decides that one stays and the other moves.
    const std::vector<Kind> kinds{
        {"N92", "NUMERIC(9,2)", "12.34", nullptr},
        {"D94", "DECIMAL(9,4)", "1.2345", nullptr},
        {"N152", "NUMERIC(15,2)", "123456789.12", nullptr},
        {"C_UTF", "CHAR(20) CHARACTER SET UTF8", "_UTF8 x'D08BD0B8D180D0B8D0BBD0B8D186D0B0'", nullptr},
        {"V_UTF", "VARCHAR(20) CHARACTER SET UTF8", "_UTF8 x'D096D0B0D180D0BAD0BE'", nullptr},
        {"C_NONE", "CHAR(15) CHARACTER SET NONE", "'abc'", "MJ_CHAR_15"},
        {"C_WIN", "CHAR(20) CHARACTER SET WIN1250", "'Čžš'", "MJ_CHAR_20"},
        {"MEMO", "BLOB SUB_TYPE 1", "'dolgo besedilo'", nullptr},
        {"CELO", "INTEGER", "7", "MJ_INTEGER"},
    };
    QString columns, values;
    for (const Kind& k : kinds) {
        // Both lists grow in the same loop and so keep the same order. The INSERT names no columns
        // and depends on that.
        columns += QString(columns.isEmpty() ? "" : ", ") + k.column + " " + k.type;
        values += QString(values.isEmpty() ? "" : ", ") + k.value;
    }
    db_.exec("CREATE TABLE KINDS (" + columns + ")");
    db_.exec("INSERT INTO KINDS VALUES (" + values + ")");
    // The stored bytes, read without a transliteration to the connection's code page.
    auto as_text = [&](const char* column) {
        // 80 bytes hold the widest column here, 20 UTF8 characters of up to 4 bytes. The trim
        // removes CHAR padding, so a value compares equal whatever its padding.
        return db_.query(QString("SELECT CAST(%1 AS VARCHAR(80) CHARACTER SET OCTETS) FROM KINDS").arg(column))
            ->field(0)
            .as_bytes()
            .trimmed();
    };
    std::map<QString, QByteArray> before;
    // Must be read before the move, as these are the values the columns are compared with
    // afterwards.
    for (const Kind& k : kinds) before[k.column] = as_text(k.column);

    const QStringList kept = nastavi_rdb_domain_polja(defs_, db_.connection_name());
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.column);
        const QString source = field_source(db_, "KINDS", k.column);
        if (k.domain)
            EXPECT_EQ(source, k.domain);
        else
            EXPECT_TRUE(source.startsWith("RDB$")) << source.toStdString();
        EXPECT_EQ(as_text(k.column), before[k.column]);
    }
    // Three different reasons are checked: N92 has decimals, C_UTF has a length in the list but
    // another character set, and V_UTF is a VARCHAR, for which the list has no domain.
    EXPECT_TRUE(kept.contains("KINDS.N92: decimalna mesta")) << kept.join("; ").toStdString();
    EXPECT_TRUE(kept.contains("KINDS.C_UTF: nabor znakov")) << kept.join("; ").toStdString();
    EXPECT_TRUE(kept.contains("KINDS.V_UTF: ni domene")) << kept.join("; ").toStdString();
    // Fixed values as well, since comparing before with after would also pass if both reads were
    // wrong in the same way.
    EXPECT_EQ(as_text("N92"), "12.34");
    EXPECT_EQ(as_text("C_UTF"), QString::fromUtf8("Ћирилица").toUtf8());
    EXPECT_EQ(count("SELECT COUNT(*) FROM KINDS WHERE C_UTF = _UTF8 x'D08BD0B8D180D0B8D0BBD0B8D186D0B0'"), 1);  // still valid text
}

}  // namespace
}  // namespace zeter
