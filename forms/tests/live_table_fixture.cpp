/*
 * Builds a database with one table ART and two attachments to it. open_live hands out a query on
 * the company's connection, while seen and exec_other go through the second attachment, so a
 * change shows there only after it is committed. The driver is set before the company guard takes
 * defs_, and the table exists before the second attachment opens.
 */
#include "live_table_fixture.h"

#include "core/db/connection.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"

namespace zeter::test {

LiveTableTest::LiveTableTest(int rows) {
    transaction_registry().clear();
    defs_.driver = 'I';
    company_.emplace(db_, defs_);
    db_.exec("CREATE TABLE ART (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(30), CENA NUMERIC(15,2), "
             "KOLICINA INTEGER, DATUM DATE, CAS TIMESTAMP, VNOS VARCHAR(20))");
    if (rows > 0) {
        // With rows = 3, row 2 becomes Artikel 2 with CENA 2.50 and KOLICINA 2.
        db_.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                                "INSERT INTO ART (SIFRA, NAZIV, CENA, KOLICINA) VALUES (:I, 'Artikel ' || :I, :I + 0.5, :I); "
                                "I = I + 1; END END")
                     .arg(rows));
    }
    other_ = db_.open_second("BINDING_OTHER");
}

LiveTableTest::~LiveTableTest() {
    // Let go before company_, the reverse of the order in the constructor.
    other_.reset();
    transaction_registry().clear();
    company_.reset();
}

std::unique_ptr<db::Query> LiveTableTest::open_live(const QString& sql, int rowset_size, bool show_errors) {
    OdpriQOptions o;
    o.live = o.find_update_target = true;
    o.rowset_size = rowset_size;
    o.show_errors = show_errors;
    std::unique_ptr<db::Query> q;
    EXPECT_TRUE(odpri_q(sql, q, o)) << q->last_error().toStdString();
    return q;
}

QVariant LiveTableTest::seen(const QString& sql) {
    db::Query q;
    q.set_connection(other_.get());
    q.set_sql(sql);
    q.open();
    return q.is_empty() ? QVariant("<none>") : q.value(0);
}

void LiveTableTest::exec_other(const QString& sql) {
    db::Query q;
    q.set_connection(other_.get());
    q.set_sql(sql);
    q.exec_sql();
}

}  // namespace zeter::test
