/*
 * Runs TDM_Data, a data service over Firebird, and the JSON packets it exchanges, and checks the
 * result texts, the packets and what is left in the tables or folders. The DataModule fixture
 * builds a temporary database per SQL dialect and closes its own connection, so that the service
 * can attach by path; tests reopen that connection to prepare rows or count them afterwards. Text
 * sent to the service goes through enc() and packets come back through parse(), so enc() and
 * settings_for() have to share one key and one session id. The DataPacket tests need no database,
 * ServiceFiles works on temporary folders, and the last test repeats the main calls against a
 * loopback server.
 */
#include "webservices/datamodule/data_packet.h"
#include "webservices/datamodule/dm_data.h"

#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/text/scaled_decimal.h"
#include "testsupport/time_zone.h"
#include "testsupport/fake_clock.h"
#include "testsupport/faults/failing_calls.h"
#include "testsupport/file_bytes.h"
#include "testsupport/firebird_server.h"
#include "testsupport/small_folder.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_tmpdir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <climits>
#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

namespace zeter::webservices {
namespace {

// Set as both session ids in settings_for() and sent with the calls; a call carrying another id is
// expected to answer kWrongSession, or to do nothing where it has no result text.
const QString kDataSession = QStringLiteral("{6F1A2B3C-4D5E-4F60-8A7B-9C0D1E2F3A4B}");
// Used by enc() and by settings_for() as the service's text key. The two have to match, or the
// service would decode names, passwords and SQL into something else.
constexpr std::uint16_t kDataKey = 4711;

// Encodes text the way the service expects its user, password and, for some calls, its SQL.
// PrenesiDataSet and Q_TmpWebExecute take encoded SQL, while Q_TmpNoParam and
// PrenesiArrayOfDataSet take it plain, so look at the call before wrapping an argument.
QString enc(const QString& s) { return encode_service_text(s, kDataKey); }

// Builds settings in which company_folder is both the one permitted company folder and the root
// for new databases. A path elsewhere, such as /tmp/drugje/baza.fdb, is therefore outside and must
// be refused. Leave module_folder empty where a test touches no module files.
ServiceSettings settings_for(const QString& company_folder, const QString& module_folder = {}) {
    ServiceSettings s;
    s.data_session_id = kDataSession;
    s.login_session_id = kDataSession;
    s.text_key = kDataKey;
    s.company_folders = {company_folder};
    s.module_folder = module_folder;
    s.database_root = company_folder;
    // The module word authorises deleting Guard.log in the module folder, the guard word the log
    // at guard_log_path(). GetErrorLogCodesAndTimes computes its codes with delete_code() from
    // these same settings, so no expected code is spelled out anywhere.
    s.delete_word_module = QStringLiteral("BRISIMODUL");
    s.delete_word_guard = QStringLiteral("BRISISTRAZO");
    s.delete_key_factor = 7;
    s.delete_key_offset = 101;
    return s;
}

// Reads a packet that is expected to be good. The function returns a value, so it can use EXPECT
// but not ASSERT: a failure is recorded and the caller goes on with whatever p holds. Check the
// row count before indexing into the result.
DataPacket parse(const QByteArray& text) {
    DataPacket p;
    QString error;
    EXPECT_TRUE(read_packet(text, p, error)) << error.toStdString();
    return p;
}

// The test parameter is the SQL dialect of the database. gtest makes a new fixture object for each
// test, so each one starts from the rows in SetUp() and may change or delete them freely.
class DataModule : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        db_ = std::make_unique<test::TempDatabase>(GetParam());
        // The column named SELECTED is there for the encoding check, which looks for a substring:
        // a column name alone can satisfy it.
        db_->exec("CREATE TABLE PARTNER (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40), SELECTED INTEGER)");
        // The CHECK gives tests a row that the database itself rejects:
        // ShraniPodatkeIsOneTransaction sends KOLICINA -1 to make the second table of a save fail.
        db_->exec("CREATE TABLE POSTAVKA (ID INTEGER NOT NULL PRIMARY KEY, ID_PARTNER INTEGER NOT NULL, "
                  "KOLICINA INTEGER CHECK (KOLICINA > 0))");
        // Left empty and without a key; SifrantSpremenjen uses it for the checksum of a table with
        // no rows.
        db_->exec("CREATE TABLE PROSTO (ID INTEGER)");
        db_->exec("INSERT INTO PARTNER VALUES (1, 'Ana', 0)");
        db_->exec("INSERT INTO PARTNER VALUES (2, 'Bor', 1)");
        db_->connection().close();  // each call attaches on its own
        dm_ = std::make_unique<TDM_Data>(settings_for(db_->folder(), db_->folder()));
    }
    // Returns the first column of the first row, so sql has to yield a row, as COUNT(*) does. It
    // opens the fixture's connection and closes it again, which leaves the database free for the
    // next service call; call it while that connection is closed.
    qint64 count(const QString& sql) {
        db_->connection().open();
        const qint64 n = db_->query(sql)->field(0).as_integer();
        db_->connection().close();
        return n;
    }
    // Fetches through the service with valid session and location, so that a result other than
    // "OK" comes from the statement itself. The packet comes back through the second argument.
    QString read(const QString& sql, QByteArray& packet) {
        QString rez;
        dm_->PrenesiDataSet(db_->path(), enc("SYSDBA"), enc("x"), enc(sql), packet, rez, kDataSession, false, false);
        return rez;
    }
    std::unique_ptr<test::TempDatabase> db_;
    // Declared after db_ and so destroyed before it: the service is gone by the time the temporary
    // database is removed.
    std::unique_ptr<TDM_Data> dm_;
};

// Walks PrenesiDataSet through its refusals: session, decoded text, location, then the database's
// own error. Each case breaks one thing and leaves the rest valid, so the expected prefix shows
// which check answered.
TEST_P(DataModule, PrenesiDataSetChecksSessionEncodingAndLocation) {
    struct Case {
        QString sql;
        QString session;
        bool inside;
        QString expect;  // a prefix of the result
        // -1 marks a call that has to fail and leave the packet empty; 0 or more is the exact
        // number of rows expected.
        int rows;
    };
    const Case cases[] = {
        {"SELECT * FROM PARTNER", "{00000000-0000-0000-0000-000000000000}", true, kWrongSession, -1},
        {"SELECT * FROM PARTNER", "", true, kWrongSession, -1},
        {"EXECUTE PROCEDURE X", kDataSession, true, kBadlyEncoded, -1},
        {"select id, naziv from partner order by id", kDataSession, true, "OK", 2},
        {"SELECT SELECTED FROM PARTNER WHERE SELECTED = 1", kDataSession, true, "OK", 1},
        {"SELECT * FROM NIKJER", kDataSession, true, "WebMerko e008 Napaka pri prenosu DataSet-a! \r\nOpis napake: ", -1},
        {"SELECT * FROM PARTNER", kDataSession, false, "Error OdpriLocalPovezavo: ", -1},
    };
    for (const Case& c : cases) {
        QByteArray packet;
        QString rez;
        // Outside the company folder given to settings_for(). The refusal is reported with the
        // prefix of a failed connection, "Error OdpriLocalPovezavo: ".
        const QString location = c.inside ? db_->path() : QStringLiteral("/tmp/drugje/baza.fdb");
        dm_->PrenesiDataSet(location, enc("SYSDBA"), enc("x"), enc(c.sql), packet, rez, c.session, false, true);
        EXPECT_TRUE(rez.startsWith(c.expect)) << c.sql.toStdString() << " -> " << rez.toStdString();
        if (c.rows >= 0) {
            EXPECT_EQ(parse(packet).rows.size(), static_cast<std::size_t>(c.rows));
        } else {
            EXPECT_TRUE(packet.isEmpty());
        }
    }
    // "SELECTED" alone satisfies the plain substring check.
    EXPECT_TRUE(passes_encoding_check("execute procedure P_SELECTED"));
    // The counterpart of the line above: the same kind of statement with another procedure name is
    // turned down, so it was the name P_SELECTED that let the first one through.
    EXPECT_FALSE(passes_encoding_check("EXECUTE PROCEDURE P_X"));
}

// Checks that a packet carries field names, field types and values. ORDER BY fixes the row order,
// which is what makes rows[1][1] the name of partner 2, "Bor".
TEST_P(DataModule, PacketCarriesFieldsAndTypedValues) {
    QByteArray text;
    ASSERT_EQ(read("SELECT ID, NAZIV FROM PARTNER ORDER BY ID", text), "OK");
    const DataPacket p = parse(text);
    ASSERT_EQ(p.fields.size(), 2u);
    EXPECT_EQ(p.fields[0].name, "ID");
    EXPECT_EQ(p.fields[1].type, db::FieldType::VarChar);
    EXPECT_EQ(p.rows[1][1].toString(), "Bor");
    // Round trip through our writer.
    EXPECT_EQ(parse(write_packet(p)).rows, p.rows);
}

// A join's fields of one name travel apart in the rows; a change cannot name one of them,
// and says so instead of writing or reading it through the other field.
TEST_P(DataModule, FieldsOfOneNameAreKeptApartOrRefused) {
    QByteArray text;
    ASSERT_EQ(read("SELECT P.ID, P.NAZIV, Q.ID AS NAZIV FROM PARTNER P JOIN PARTNER Q ON Q.ID = P.ID "
                   "ORDER BY P.ID",
                   text),
              "OK");
    DataPacket p = parse(text);
    ASSERT_EQ(p.fields.size(), 3u);
    // Both are called NAZIV, one holding text and the other a number. Rows are JSON arrays, where
    // position tells the two apart; a change is a JSON object keyed by field name, where one key
    // would have to stand for both.
    EXPECT_EQ(p.fields[1].name, p.fields[2].name);
    EXPECT_EQ(parse(write_packet(p)).rows, p.rows);

    // Dropping the rows leaves the ambiguous change as the one thing write_packet() can object to.
    p.rows.clear();
    p.changes.push_back({RowChange::Action::Update, {{"ID", 1}}, {{"NAZIV", "x"}}});
    try {
        write_packet(p);
        ADD_FAILURE() << "a change through a field of two was written";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf("polje NAZIV je v paketu večkrat"), -1) << e.what();
    }
    // Keeps the header exactly as the service wrote it, doubled field included, and replaces
    // everything from "rows" on. This relies on the service writing "fields" before "rows".
    const QByteArray change = text.left(text.indexOf(R"("rows":)")) +
                              R"("rows":[],"changes":[{"action":"update","original":{"ID":1},"values":{"NAZIV":"x"}}]})";
    DataPacket back;
    QString error;
    // The reader has to refuse this as well as the writer, because a client can build such a
    // packet without write_packet().
    EXPECT_FALSE(read_packet(change, back, error)) << change.toStdString();
    EXPECT_EQ(error, QString::fromUtf8("Napaka v podatkovnem paketu: polje NAZIV je v paketu večkrat (stik tabel), zato "
                                       "sprememba ne pove, katero polje spreminja"));
    // A change naming only the field of one name is read.
    const QByteArray by_id = text.left(text.indexOf(R"("rows":)")) +
                             R"("rows":[],"changes":[{"action":"delete","original":{"ID":1}}]})";
    // ID occurs once in the header, so the change is unambiguous even though NAZIV is still
    // doubled there.
    EXPECT_TRUE(read_packet(by_id, back, error)) << error.toStdString();
}

// A NUMERIC of more digits than a double keeps goes out and comes back as stored: the
// change finds its row by the exact value and writes the other row's value exactly.
TEST_P(DataModule, WideNumericsTravelAsStored) {
    if (GetParam() == 1) GTEST_SKIP() << "dialect 1 keeps NUMERIC(18,4) as a double";
    db_->connection().open();
    db_->exec("CREATE TABLE ZNESEK (ID INTEGER NOT NULL PRIMARY KEY, K NUMERIC(18,4))");
    // The two amounts differ in their eighteenth digit. Near 1e14 neighbouring doubles are 1/64
    // apart, so as doubles both would become 100000000000000 and a change could not tell the rows
    // apart.
    db_->exec("INSERT INTO ZNESEK VALUES (1, 99999999999999.9999)");
    db_->exec("INSERT INTO ZNESEK VALUES (2, 99999999999999.9998)");
    db_->connection().close();
    QByteArray text;
    ASSERT_EQ(read("SELECT ID, K FROM ZNESEK ORDER BY ID", text), "OK");
    // The value is sent as a quoted string, since many JSON readers would turn a bare number into
    // a double and lose the last digits.
    EXPECT_NE(text.indexOf(R"([1,"99999999999999.9999"])"), -1) << text.toStdString();
    const DataPacket p = parse(text);
    ASSERT_EQ(p.rows.size(), 2u);
    // numeric_variant takes the unscaled integer and the number of decimals: 999999999999999998
    // with 4 decimals is 99999999999999.9998.
    EXPECT_EQ(p.rows[1][1], numeric_variant(999999999999999998LL, 4));

    DataPacket change;
    change.fields = p.fields;
    // The original values single out row 2 by its exact K, and the new value is row 1's K. If both
    // steps are exact, two rows end up holding 99999999999999.9999, which is the count expected
    // below.
    change.changes.push_back({RowChange::Action::Update, {{"ID", 2}, {"K", p.rows[1][1]}}, {{"K", p.rows[0][1]}}});
    QString rez;
    // The change is written, parsed and written again before it is sent, so the reader of changes
    // has to keep the digits as well as the writer.
    dm_->ShraniDataSet(db_->path(), enc("SYSDBA"), enc("x"), "ZNESEK", write_packet(parse(write_packet(change))), rez,
                       kDataSession);
    EXPECT_EQ(rez, "OK") << rez.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZNESEK WHERE K = 99999999999999.9999"), 2);

    // An outside client's JSON number of more digits than a double holds is stored exactly.
    const QByteArray insert = R"({"format":"zeter.datapacket","version":1,"fields":[{"name":"ID","type":"integer"},)"
                              R"({"name":"K","type":"numeric","size":18,"scale":4}],"changes":[{"action":"insert",)"
                              R"("values":{"ID":3,"K":8176441668080.3268}}]})";
    // As a double this K would turn into about 8176441668080.32715, because doubles of that size
    // are 1/1024 apart, and would be stored as .3271. The count below finds the row if .3268 was
    // kept.
    dm_->ShraniDataSet(db_->path(), enc("SYSDBA"), enc("x"), "ZNESEK", insert, rez, kDataSession);
    EXPECT_EQ(rez, "OK") << rez.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZNESEK WHERE ID = 3 AND K = 8176441668080.3268"), 1);
}

// Large results are written rowset by rowset; the text must be the same as the packet of
// the whole dataset, at every rowset boundary, and a fetch failing midway is an error.
TEST_P(DataModule, LargeResultsStreamRowsetByRowset) {
    db_->connection().open();
    db_->exec("CREATE TABLE VELIKO (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40))");
    // Each name holds a non-ASCII letter, a double quote and a backslash, for example Č "17\, so
    // each row needs escaping in the JSON. There are 4001 rows, one more than twice 2000.
    db_->exec("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 4001) DO BEGIN "
              "INSERT INTO VELIKO VALUES (:I, 'Č \"' || :I || '\\'); I = I + 1; END END");
    // The sizes fall just below, on and just above 2000, and one past 4000, with the empty and the
    // single-row result added. A comma or a row lost or doubled where one rowset ends and the next
    // begins would show here.
    for (const int n : {0, 1, 1999, 2000, 2001, 4001}) {
        SCOPED_TRACE(n);
        const QString sql = QString("SELECT ID, NAZIV FROM VELIKO WHERE ID <= %1 ORDER BY ID").arg(n);
        QByteArray text;
        // The comparison further down leaves the connection open, so it is closed at the start of
        // each pass, before the service attaches.
        db_->connection().close();
        ASSERT_EQ(read(sql, text), "OK");
        db_->connection().open();
        // packet_from_dataset() over the same query on the fixture's own connection gives the
        // reference text, compared byte for byte.
        EXPECT_EQ(text, packet_from_dataset(*db_->query(sql)));
        const DataPacket p = parse(text);
        ASSERT_EQ(p.rows.size(), std::size_t(n));
        for (int i = 0; i < n; ++i) ASSERT_EQ(p.rows[std::size_t(i)][0].toInt(), i + 1);
        // back() on an empty vector is undefined, so the zero-row pass skips this check.
        if (n) {
            EXPECT_EQ(p.rows.back()[1].toString(), QString("Č \"%1\\").arg(n));
        }
    }
    db_->connection().close();
    QByteArray text;
    // The statement itself is valid; the division by zero happens at ID 3000, after many rows have
    // been fetched. The call has to report the error and not answer "OK" with a result cut short.
    const QString rez = read("SELECT ID, 1 / (ID - 3000) FROM VELIKO ORDER BY ID", text);
    EXPECT_TRUE(rez.startsWith("WebMerko e008 Napaka pri prenosu DataSet-a! ")) << rez.toStdString();
}

// Time stamps (the hour the clocks skip in spring among them), dates, numbers and NULLs
// of a query's packet are the same text as the packet of the query read as every
// other reader reads it.
TEST_P(DataModule, PacketOfAQueryIsTheTextOfItsRows) {
    const test::TimeZone zone("Europe/Ljubljana");  // where that hour is skipped
    db_->connection().open();
    db_->exec(
        "CREATE TABLE VRSTE (ID INTEGER NOT NULL PRIMARY KEY, KDAJ TIMESTAMP, DAN DATE, K NUMERIC(15,2), "
        "D DOUBLE PRECISION, S SMALLINT, T CHAR(4))");
    // On this day Ljubljana's clocks go from 02:00 to 03:00, so 02:30 does not exist as local
    // time. The fraction has four digits, one more than the milliseconds a packet carries.
    db_->exec("INSERT INTO VRSTE VALUES (1, '2024-03-31 02:30:00.1234', '2024-03-31', 1.25, 0.1, -7, 'a')");
    db_->exec("INSERT INTO VRSTE VALUES (2, '0999-12-31 23:59:59.9999', '0001-01-01', -0.5, 1e20, 0, 'Čćž')");
    // A row of NULLs in each nullable column, so that the NULL of each type is compared too.
    db_->exec("INSERT INTO VRSTE VALUES (3, NULL, NULL, NULL, NULL, NULL, NULL)");
    const QString sql = "SELECT * FROM VRSTE ORDER BY ID";
    // Taken before the service runs, while the fixture's connection is still open; the service's
    // text then has to equal it byte for byte.
    const QByteArray expected = packet_from_dataset(*db_->query(sql));
    db_->connection().close();
    QByteArray text;
    ASSERT_EQ(read(sql, text), "OK");
    EXPECT_EQ(text, expected);
    EXPECT_NE(text.indexOf(R"("2024-03-31T02:30:00.123")"), -1) << text.toStdString();
    // The fourth digit of the fraction is cut, not rounded: 23:59:59.9999 stays .999, where
    // rounding up would carry the stamp into the year 1000. The year also keeps its leading zero.
    EXPECT_NE(text.indexOf(R"("0999-12-31T23:59:59.999")"), -1) << text.toStdString();
}

// A stamp in an hour the zone skips and a date whose midnight it skips travel as stored
// under each zone: out of a table into a packet, read back, and as a change that finds
// its row by them and writes another such stamp.
TEST_P(DataModule, StampsAndDatesTheZoneSkipsTravelAsStored) {
    struct Zone {
        const char* name;
        const char* stamp;  // in the hour the zone skips
        const char* date;   // a day whose midnight it skips, or any day
        const char* later;  // another stamp the zone skips
    };
    // Ljubljana skips an hour in the small hours. The other two zones skip the hour that starts at
    // midnight, so a plain date has no local midnight there and would go wrong if it were handled
    // as a local date and time.
    const Zone zones[] = {
        {"Europe/Ljubljana", "2024-03-31 02:30:00.000", "2024-03-31", "2023-03-26 02:15:00.000"},
        {"America/Sao_Paulo", "2018-11-04 00:00:00.000", "2018-11-04", "2017-10-15 00:45:00.000"},
        {"America/Santiago", "2024-09-08 00:30:00.000", "2024-09-08", "2023-09-03 00:10:00.000"},
    };
    db_->connection().open();
    db_->exec("CREATE TABLE URE (ID INTEGER NOT NULL PRIMARY KEY, KDAJ TIMESTAMP, DAN DATE)");
    db_->connection().close();
    for (const Zone& z : zones) {
        SCOPED_TRACE(z.name);
        const test::TimeZone zone(z.name);
        db_->connection().open();
        // The table is shared by the passes; emptying it keeps the packet at one row, which the
        // row count further down relies on.
        db_->exec("DELETE FROM URE");
        db_->exec(QString("INSERT INTO URE VALUES (1, '%1', '%2')").arg(z.stamp, z.date));
        const QString sql = "SELECT ID, KDAJ, DAN FROM URE";
        const QByteArray own = packet_from_dataset(*db_->query(sql));
        db_->connection().close();
        QByteArray text;
        ASSERT_EQ(read(sql, text), "OK");
        EXPECT_EQ(text, own);
        // The packet separates date and time by 'T' where SQL uses a space, so the stamp is
        // rewritten before it is searched for.
        const QString stamp = QString::fromLatin1(z.stamp).replace(' ', 'T');
        EXPECT_NE(text.indexOf(stamp.toLatin1()), -1) << text.toStdString();
        DataPacket p;
        QString error;
        ASSERT_TRUE(read_packet(text, p, error)) << error.toStdString();
        ASSERT_EQ(p.rows.size(), 1u);
        // The value is compared by its clock reading, not as an instant, because the stored stamp
        // names no instant in this zone.
        const QDateTime kdaj = p.rows[0][1].toDateTime();
        EXPECT_EQ(kdaj.toString("yyyy-MM-dd HH:mm:ss.zzz"), QString::fromLatin1(z.stamp));
        EXPECT_EQ(p.rows[0][2].toDate(), QDate::fromString(z.date, Qt::ISODate));
        EXPECT_NE(write_packet(p).indexOf(stamp.toLatin1()), -1);

        DataPacket change;
        change.fields = p.fields;
        // The stamp is split by position: characters 0 to 9 are the day, the separator is left
        // out, and the time starts at 11. "2023-03-26 02:15:00.000" gives 2023-03-26 and
        // 02:15:00.000.
        const QDate later_day = QDate::fromString(QString(z.later).left(10), Qt::ISODate);
        const QTime later_time = QTime::fromString(QString(z.later).mid(11), "HH:mm:ss.zzz");
        // Checks the test's own premise. If the zone did not really skip these stamps, for
        // instance because the time zone was not applied, the rest would pass without proving
        // anything.
        ASSERT_FALSE(QDateTime(later_day, later_time).isValid()) << "a stamp the zone skips";
        ASSERT_FALSE(QDateTime(kdaj.date(), kdaj.time(), Qt::LocalTime).isValid()) << "a stamp the zone skips";
        // UTC has no skipped hours, so it can carry this clock reading as a valid QDateTime. The
        // reading is to be stored as it stands, with no conversion from UTC to the local zone.
        const QDateTime later(later_day, later_time, Qt::UTC);
        // KDAJ and DAN are among the original values, so the update finds its row if both still
        // equal what is stored. A shift of an hour or a day on the way would leave the row
        // unmatched and the save refused.
        change.changes.push_back(
            {RowChange::Action::Update, {{"ID", 1}, {"KDAJ", p.rows[0][1]}, {"DAN", p.rows[0][2]}}, {{"KDAJ", later}}});
        QString rez;
        dm_->ShraniDataSet(db_->path(), enc("SYSDBA"), enc("x"), "URE", write_packet(change), rez, kDataSession);
        EXPECT_EQ(rez, "OK") << rez.toStdString();
        // One row with the new stamp and the old date shows that KDAJ was written as given and
        // that DAN was left alone.
        EXPECT_EQ(count(QString("SELECT COUNT(*) FROM URE WHERE KDAJ = '%1' AND DAN = '%2'").arg(z.later, z.date)), 1);
    }
}

namespace {

// Rows given as they are, for the packet writers.
class GivenRows : public db::Dataset {
public:
    // No query runs here: fields and rows are put in directly, and the dataset is marked active as
    // an opened one would be. That lets a test hand the writer values a database column would not
    // return, such as text under an Integer field.
    GivenRows(std::vector<db::FieldDef> fields, std::vector<db::Row> rows) {
        set_fields(std::move(fields));
        mutable_rows() = std::move(rows);
        set_active(true);
    }
};

}  // namespace

// The packet of a dataset, written value by value, is the text the JSON library writes for
// the same rows: escapes, every plane of text, a broken surrogate, numbers of every form,
// moments outside four-digit years, invalid ones, and values of another kind than their field.
TEST(DataPacket, PacketOfADatasetIsTheTextOfTheJsonWriter) {
    using db::FieldType;
    const QDate day(2024, 3, 31);
    // Each pair becomes one column, named F0, F1 and so on, of a single row, so a new case can be
    // added without touching anything below. Several pairs mismatch on purpose, such as "12" under
    // Integer, 1 under Boolean or a date under Timestamp.
    const std::pair<FieldType, QVariant> cases[] = {
        {FieldType::Integer, 0},
        {FieldType::Integer, INT_MIN},
        {FieldType::BigInt, QVariant(qlonglong(INT64_MAX))},
        {FieldType::SmallInt, QVariant::fromValue(short(-3))},
        {FieldType::Integer, QStringLiteral("12")},
        {FieldType::Boolean, true},
        {FieldType::Boolean, false},
        {FieldType::Boolean, 1},
        {FieldType::Double, 1.25},
        {FieldType::Double, 0.1},
        {FieldType::Double, -0.0},
        {FieldType::Double, 1e20},
        {FieldType::Double, 1.5e-7},
        {FieldType::Double, 100.0},
        {FieldType::Double, std::nan("")},
        {FieldType::Float, 3.0f},
        {FieldType::Numeric, 99.99},
        {FieldType::Numeric, numeric_variant(999999999999999998LL, 4)},
        {FieldType::VarChar, QString()},
        {FieldType::VarChar, QStringLiteral("Č \"x\\ / 'y'")},
        {FieldType::VarChar, QString::fromUtf8("\x01\b\f\n\r\t\x1f\x7f")},
        {FieldType::VarChar, QString::fromUtf8("€ ß 😀 中")},
        {FieldType::VarChar, QString(QChar(0xD800)) + u'a'},
        {FieldType::VarChar, u'a' + QString(QChar(0xDC00))},
        {FieldType::Char, QString(u'b') + QChar(0xD83D)},
        {FieldType::TextBlob, QString(300, u'ž')},
        {FieldType::Unknown, 42},
        {FieldType::Date, day},
        {FieldType::Date, QDate(999, 5, 6)},
        {FieldType::Date, QDate(10000, 1, 1)},
        {FieldType::Date, QDate(-5, 1, 1)},
        {FieldType::Date, QDate()},
        {FieldType::Date, QDateTime(day, QTime(1, 2))},
        {FieldType::Time, QTime(0, 0)},
        {FieldType::Time, QTime(23, 59, 59, 999)},
        {FieldType::Time, QTime()},
        {FieldType::Timestamp, QDateTime(day, QTime(2, 30, 0, 123))},
        {FieldType::Timestamp, QDateTime(day, QTime(2, 30, 0, 123), Qt::UTC)},
        {FieldType::Timestamp, QDateTime(day, QTime(23, 0), Qt::OffsetFromUTC, -5 * 3600)},
        {FieldType::Timestamp, QDateTime(QDate(999, 1, 1), QTime(1, 2, 3, 4), Qt::UTC)},
        {FieldType::Timestamp, QDateTime(QDate(12345, 1, 1), QTime(1, 2), Qt::UTC)},
        {FieldType::Timestamp, QDateTime()},
        {FieldType::Timestamp, day},
        {FieldType::Blob, QByteArray("\0\xff z", 4)},
    };
    DataPacket p;
    db::Row values, nulls;
    for (const auto& [type, value] : cases) {
        db::FieldDef f;
        f.name = QStringLiteral("F%1").arg(p.fields.size());
        f.type = type;
        p.fields.push_back(f);
        values.push_back(value);
        nulls.emplace_back();
    }
    // Three rows: the cases, a null for each field, and a row with no values at all, shorter than
    // the list of fields.
    p.rows = {values, nulls, {}};
    // The JSON writer orders the packet's keys by name: its rows end where "version" begins.
    const auto rows_of = [](const QByteArray& text, const char* next_key) {
        // Cuts out the text from "rows" up to next_key, because the two writers put their keys in
        // a different order and whole packets could not be compared. The search for next_key runs
        // from the end, so the cut falls at its last occurrence.
        const qsizetype from = text.indexOf(R"("rows":[)");
        return text.mid(from, text.lastIndexOf(next_key) - from).toStdString();
    };
    GivenRows given(p.fields, p.rows);
    EXPECT_EQ(rows_of(packet_from_dataset(given), R"(,"changes":)"), rows_of(write_packet(p), R"(,"version":)"));
    GivenRows no_rows(p.fields, {});
    p.rows.clear();
    // A dataset without rows still has to write the key with an empty array.
    EXPECT_EQ(rows_of(packet_from_dataset(no_rows), R"(,"changes":)"), R"("rows":[])");
}

TEST(DataPacket, ForeignOrCutShortPacketsAreClearErrors) {
    DataPacket good;
    db::FieldDef f;
    f.name = "ID";
    f.type = db::FieldType::Integer;
    good.fields.push_back(f);
    good.rows.push_back({QVariant(1)});
    const QByteArray text = write_packet(good);
    // The later entries are well-formed JSON that breaks one rule each: an unknown version, text
    // under an integer field, an update that lacks its original values, and an insert into a field
    // the header does not list.
    const QByteArray bad[] = {
        QByteArray(),
        text.left(text.size() / 2),
        QByteArray("\x96\x19\xe0\xbd\x01\x00\x00\x00", 8),  // a binary client-dataset packet
        QByteArray(R"({"format":"zeter.datapacket","version":2,"fields":[]})"),
        QByteArray(R"({"format":"zeter.datapacket","version":1,"fields":[{"name":"ID","type":"integer"}],"rows":[["x"]]})"),
        QByteArray(R"({"format":"zeter.datapacket","version":1,"fields":[{"name":"ID","type":"integer"}],"changes":[{"action":"update","values":{"ID":1}}]})"),
        QByteArray(R"({"format":"zeter.datapacket","version":1,"fields":[{"name":"ID","type":"integer"}],"changes":[{"action":"insert","values":{"NIKJER":1}}]})"),
    };
    for (const QByteArray& b : bad) {
        DataPacket p;
        QString error;
        EXPECT_FALSE(read_packet(b, p, error)) << b.toStdString();
        EXPECT_FALSE(error.isEmpty());
        // A packet that was refused leaves no fields behind, so a caller cannot carry on with a
        // header whose rows or changes were rejected.
        EXPECT_TRUE(p.fields.empty());
    }
}

// Every field of the header and every value is checked for its type, range and length: a
// wrong one is a clear error, never an exception or a changed value.
TEST(DataPacket, FieldsAndValuesOfTheWrongTypeRangeOrLengthAreClearErrors) {
    // Builds a packet of one field and one row with one value. Both arguments are raw JSON, so a
    // text value brings its own quotes, as in R"("x")".
    auto packet = [](const char* field, const char* row) {
        return QByteArray(R"({"format":"zeter.datapacket","version":1,"fields":[)") + field + R"(],"rows":[[)" + row +
               "]]}";
    };
    struct Case {
        const char* field;
        const char* row;
        // A fragment the error has to contain. It names the field, so a client can tell which
        // column was wrong.
        const char* says;
    };
    // Sizes have to be whole numbers from 0 up and in range: 18446744073709551615 is 2^64-1, which
    // would read as -1 if forced into a signed 64-bit integer. A scale of 19 exceeds the size of
    // 18, "required" has to be a JSON true or false, and the integers lie just past the ends of
    // their types or far beyond them.
    const Case bad[] = {
        {R"({"name":"A","type":"varchar","size":"10"})", R"("x")", "velikost polja A"},
        {R"({"name":"A","type":"varchar","size":5.5e24})", R"("x")", "velikost polja A"},
        {R"({"name":"A","type":"varchar","size":-1})", R"("x")", "velikost polja A"},
        {R"({"name":"A","type":"varchar","size":18446744073709551615})", R"("x")", "velikost polja A"},
        {R"({"name":"A","type":"numeric","size":18,"scale":{}})", "1", "decimalk polja A"},
        {R"({"name":"A","type":"numeric","size":18,"scale":19})", "1", "decimalk polja A"},
        {R"({"name":"A","type":"integer","required":1})", "1", "polja A"},
        {R"({"name":"A","type":"integer","required":"true"})", "1", "polja A"},
        {R"({"name":"A","type":"smallint"})", "100000", "vrednost polja A"},
        {R"({"name":"A","type":"smallint"})", "-32769", "vrednost polja A"},
        {R"({"name":"A","type":"integer"})", "2147483648", "vrednost polja A"},
        {R"({"name":"A","type":"bigint"})", "18446744073709551615", "vrednost polja A"},
        {R"({"name":"A","type":"bigint"})", "9223372036854775808", "vrednost polja A"},
        {R"({"name":"A","type":"integer"})", "1.5", "vrednost polja A"},
        {R"({"name":"A","type":"varchar","size":2})", R"("abcdef")", "vrednost polja A"},
        {R"({"name":"A","type":"char","size":1})", R"("ab")", "vrednost polja A"},
        {R"({"name":"A","type":"varchar","size":2})", "12", "vrednost polja A"},
    };
    for (const Case& c : bad) {
        const QByteArray text = packet(c.field, c.row);
        DataPacket p;
        QString error;
        EXPECT_FALSE(read_packet(text, p, error)) << text.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << text.toStdString() << ": " << error.toStdString();
        EXPECT_TRUE(p.fields.empty());
    }
    // The limits themselves are values.
    struct Good {
        const char* field;
        const char* row;
        QVariant value;
    };
    // A size counts characters, not bytes: "čž" fits varchar 2 though it takes four bytes in
    // UTF-8. Without a size, length is not limited. Surplus decimals are rounded:
    // 97.979733747079327271 at scale 2 is 97.98, kept as 9798.
    const Good good[] = {
        {R"({"name":"A","type":"smallint","size":0,"scale":0,"required":true})", "-32768", QVariant(qlonglong(-32768))},
        {R"({"name":"A","type":"integer"})", "2147483647", QVariant(qlonglong(2147483647))},
        {R"({"name":"A","type":"bigint"})", "9223372036854775807", QVariant(qlonglong(INT64_MAX))},
        {R"({"name":"A","type":"bigint"})", "-9223372036854775808", QVariant(qlonglong(INT64_MIN))},
        {R"({"name":"A","type":"varchar","size":2})", R"("čž")", QVariant(QString::fromUtf8("čž"))},
        {R"({"name":"A","type":"varchar"})", R"("abcdef")", QVariant(QStringLiteral("abcdef"))},
        {R"({"name":"A","type":"numeric","size":18,"scale":18})", "0.5", numeric_variant(500000000000000000LL, 18)},
        {R"({"name":"A","type":"numeric","size":18,"scale":18})", "0.1234567890123456785",
         numeric_variant(123456789012345679LL, 18)},
        {R"({"name":"A","type":"numeric","size":18,"scale":2})", "97.979733747079327271", numeric_variant(9798, 2)},
    };
    for (const Good& g : good) {
        const QByteArray text = packet(g.field, g.row);
        DataPacket p;
        QString error;
        ASSERT_TRUE(read_packet(text, p, error)) << text.toStdString() << ": " << error.toStdString();
        ASSERT_EQ(p.rows.size(), 1u);
        EXPECT_EQ(p.rows[0][0], g.value) << text.toStdString();
    }
    // A NUMERIC sent as a JSON number is read from the digits sent, also those a double
    // drops; a DOUBLE gets the nearest double of them.
    {
        QString error;
        const char* field = R"({"name":"K","type":"numeric","size":18,"scale":4})";
        // The expected values are unscaled integers at four decimals, halves rounded away from
        // zero: 1.00005 is 10000.5 units and becomes 10001, -1.00005 becomes -10001.
        // 99999999999999.99995 rounds up to 10^18, which has 19 digits but is accepted, so the
        // limit is what 64 bits hold and not the declared size of 18.
        const std::pair<const char*, QVariant> numbers[] = {
            {"8176441668080.3268", numeric_variant(81764416680803268LL, 4)},
            {"-99999999999999.9999", numeric_variant(-999999999999999999LL, 4)},
            {"8.1764416680803268e12", numeric_variant(81764416680803268LL, 4)},
            {"1234.5678", numeric_variant(12345678, 4)},
            {"0.30000000000000004", numeric_variant(3000, 4)},
            {"12", numeric_variant(120000, 4)},
            {"81764416680803", numeric_variant(817644166808030000LL, 4)},
            {"1e-30", numeric_variant(0, 4)},
            {"1.00005", numeric_variant(10001, 4)},
            {"-1.00005", numeric_variant(-10001, 4)},
            // More digits than 64 bits hold, narrowed to the field's scale on the digits sent.
            {"97.979733747079327271", numeric_variant(979797, 4)},
            {"-97.979763747079327271", numeric_variant(-979798, 4)},
            {"99999999999999.99995", numeric_variant(1'000'000'000'000'000'000LL, 4)},
            {"0.000049999999999999999999", numeric_variant(0, 4)},
            {"9.7979733747079327271e1", numeric_variant(979797, 4)},
            {"0.1e-1000", numeric_variant(0, 4)},
        };
        for (const auto& [number, value] : numbers) {
            const QByteArray text = packet(field, number);
            DataPacket n;
            ASSERT_TRUE(read_packet(text, n, error)) << text.toStdString() << ": " << error.toStdString();
            EXPECT_EQ(n.rows[0][0], value) << text.toStdString();
        }
        // Past 64 bits at the field's scale, and exponents beyond any NUMERIC's (near the
        // bounds of 64 bits, where the exponent's own sums would overflow).
        for (const char* number :
             {"922337203685477.5808", "922337203685477.58075", "1e300", "-1e19", "0.1e-9223372036854775808",
              "0.1e-9223372036854775807", "1e-9223372036854775809", "0.1e-1001", "1.5e-1001"}) {
            // 922337203685477.5808 at four decimals is 9223372036854775808, one more than a signed
            // 64-bit integer holds, and ...58075 rounds up to that same number. An exponent of
            // -1000 still gives zero in the table above, while -1001 is refused even though the
            // value would be just as small.
            const QByteArray text = packet(field, number);
            DataPacket n;
            EXPECT_FALSE(read_packet(text, n, error)) << text.toStdString();
            EXPECT_TRUE(error.contains("vrednost polja K")) << error.toStdString();
        }
        DataPacket d;
        EXPECT_FALSE(read_packet(packet(field, "1e400"), d, error));
        // The digits used for the NUMERIC above, now under a double field. Here the loss is
        // accepted, and the value has to equal what the compiler makes of the same literal.
        ASSERT_TRUE(read_packet(packet(R"({"name":"D","type":"double"})", "8176441668080.3268"), d, error));
        EXPECT_EQ(d.rows[0][0], QVariant(8176441668080.3268));
        // Converted to a double first, this would be exactly 1 and pass as an integer. It has to
        // be judged by the digits sent, which still have a fraction.
        EXPECT_FALSE(read_packet(packet(R"({"name":"I","type":"integer"})", "1.00000000000000000001"), d, error));
    }
    // A change's values are held to the same rules.
    DataPacket p;
    QString error;
    // Three characters for a varchar of size 2, this time inside an insert and not in a row.
    EXPECT_FALSE(read_packet(R"({"format":"zeter.datapacket","version":1,"fields":[{"name":"A","type":"varchar","size":2}],)"
                             R"("changes":[{"action":"insert","values":{"A":"abc"}}]})",
                             p, error));
    EXPECT_FALSE(error.isEmpty());
}

// The packets answer the statements by position. An empty statement keeps its place with an empty
// packet, so packets[2] still belongs to the third statement; an empty list of statements is a
// success with no packets.
TEST_P(DataModule, PrenesiArrayOfDataSetKeepsEmptySlots) {
    QList<QByteArray> packets;
    QString rez;
    dm_->PrenesiArrayOfDataSet(db_->path(), enc("SYSDBA"), enc("x"), {}, packets, rez, kDataSession);
    EXPECT_EQ(rez, "OK");
    EXPECT_TRUE(packets.isEmpty());
    dm_->PrenesiArrayOfDataSet(db_->path(), enc("SYSDBA"), enc("x"),
                               {"SELECT * FROM PARTNER", "", "SELECT * FROM POSTAVKA"}, packets, rez, kDataSession);
    EXPECT_EQ(rez, "OK");
    ASSERT_EQ(packets.size(), 3);
    EXPECT_EQ(parse(packets[0]).rows.size(), 2u);
    EXPECT_TRUE(packets[1].isEmpty());
    EXPECT_EQ(parse(packets[2]).rows.size(), 0u);
    // The second statement fails. The first packet stays filled, the third is left empty, and the
    // list still has a place for each statement. A caller therefore has to look at rez, because a
    // filled packet does not mean that the whole call succeeded.
    dm_->PrenesiArrayOfDataSet(db_->path(), enc("SYSDBA"), enc("x"), {"SELECT * FROM PARTNER", "SELECT * FROM NIKJER", "SELECT * FROM PROSTO"},
                               packets, rez, kDataSession);
    EXPECT_TRUE(rez.startsWith("WebMerko e010 Napaka pri pridobivanju dataset-ov! \r\nOpis napake: "));
    EXPECT_FALSE(packets[0].isEmpty());
    EXPECT_TRUE(packets[2].isEmpty());
}

TEST_P(DataModule, StatementsRunCreateTriggerWithColonsAndReportFailures) {
    QString rez;
    // The trigger body contains semicolons, so the statement has to reach the server whole and not
    // be split at them.
    dm_->Q_TmpWebExecute(db_->path(), enc("SYSDBA"), enc("x"),
                         enc("CREATE TRIGGER PARTNER_BI FOR PARTNER BEFORE INSERT AS BEGIN "
                             "NEW.NAZIV = UPPER(NEW.NAZIV); IF (NEW.SELECTED IS NULL) THEN NEW.SELECTED = 5; END"),
                         rez, kDataSession);
    ASSERT_EQ(rez, "OK");
    // The name is in lower case and SELECTED is left out, so both effects of the trigger can be
    // seen: the row has to come back as 'CENO' with 5.
    dm_->Q_TmpWebExecute(db_->path(), enc("SYSDBA"), enc("x"), enc("INSERT INTO PARTNER (ID, NAZIV) VALUES (3, 'ceno')"),
                         rez, kDataSession);
    ASSERT_EQ(rez, "OK");
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARTNER WHERE NAZIV = 'CENO' AND SELECTED = 5"), 1);
    // This call takes its SQL plain, unlike Q_TmpWebExecute above.
    dm_->Q_TmpNoParam(db_->path(), enc("SYSDBA"), enc("x"), "DELETE FROM PARTNER WHERE ID = 3", rez, kDataSession);
    EXPECT_EQ(rez, "OK");
    dm_->Q_TmpNoParam(db_->path(), enc("SYSDBA"), enc("x"), "DELETE FROM NIKJER", rez, kDataSession);
    EXPECT_TRUE(rez.startsWith("WebMerko e009 Napaka pri izvajanju SQL ukaza! \r\nOpis napake: "));
    // The statement would empty the table. The two rows counted afterwards show that the wrong
    // session stopped it before it ran, not just that an error was returned.
    dm_->Q_TmpWebExecute(db_->path(), enc("SYSDBA"), enc("x"), enc("DELETE FROM PARTNER"), rez, "napak");
    EXPECT_EQ(rez, kWrongSession);
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARTNER"), 2);
}

// One insert, one update and one delete that fit the rows made by SetUp(). They can be applied
// once: afterwards ID 10 exists, partner 1 is no longer named 'Ana' and partner 2 is gone, so a
// second save has to fail. Tests below use that.
DataPacket partner_changes() {
    DataPacket p;
    for (const char* n : {"ID", "NAZIV"}) {
        db::FieldDef f;
        f.name = n;
        f.type = QByteArray(n) == "ID" ? db::FieldType::Integer : db::FieldType::VarChar;
        p.fields.push_back(f);
    }
    p.changes.push_back({RowChange::Action::Insert, {}, {{"ID", 10}, {"NAZIV", "Cvet"}}});
    p.changes.push_back({RowChange::Action::Update, {{"ID", 1}, {"NAZIV", "Ana"}}, {{"NAZIV", "Ana d.o.o."}}});
    p.changes.push_back({RowChange::Action::Delete, {{"ID", 2}}, {}});
    return p;
}

TEST_P(DataModule, ShraniDataSetAppliesChangesOrRefusesThemAll) {
    QString rez;
    dm_->ShraniDataSet(db_->path(), enc("SYSDBA"), enc("x"), "PARTNER", write_packet(partner_changes()), rez, kDataSession);
    EXPECT_EQ(rez, "OK");
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARTNER WHERE (ID = 10 AND NAZIV = 'Cvet') OR NAZIV = 'Ana d.o.o.'"), 2);
    // Two rows at the start, one added and one removed; together with the count above, this shows
    // that partner 2 was the one deleted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARTNER"), 2);

    // The same update again finds no row as it was: refused, and the insert before it undone.
    DataPacket again;
    again.fields = partner_changes().fields;
    again.changes.push_back({RowChange::Action::Insert, {}, {{"ID", 11}, {"NAZIV", "Dren"}}});
    again.changes.push_back({RowChange::Action::Update, {{"ID", 1}, {"NAZIV", "Ana"}}, {{"NAZIV", "X"}}});
    dm_->ShraniDataSet(db_->path(), enc("SYSDBA"), enc("x"), "PARTNER", write_packet(again), rez, kDataSession);
    // The message speaks of another user, because the update looks for ID 1 with the name 'Ana'
    // while the row now holds 'Ana d.o.o.'.
    EXPECT_TRUE(rez.contains("drug uporabnik")) << rez.toStdString();
    // The text of the failure can also be read from the object after the call.
    EXPECT_EQ(dm_->error_shrani(), rez);
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARTNER WHERE ID = 11"), 0);

    // A semicolon, a space and even a properly quoted name are refused: the table name has to be a
    // plain identifier.
    for (const QString& table : {QStringLiteral("PARTNER; DROP TABLE POSTAVKA"), QStringLiteral("A B"),
                                 QStringLiteral("\"PARTNER\"")}) {
        dm_->ShraniDataSet(db_->path(), enc("SYSDBA"), enc("x"), table, write_packet(partner_changes()), rez, kDataSession);
        EXPECT_TRUE(rez.startsWith("Neveljavno ime tabele")) << rez.toStdString();
    }
    dm_->ShraniDataSet(db_->path(), enc("SYSDBA"), enc("x"), "PARTNER", "<xml/>", rez, kDataSession);
    EXPECT_TRUE(rez.startsWith("WebMerko e016 Napaka pri shranjevanju DataSet-a! \r\nOpis napake: "));
    // ID 10 is there from the first save, so the insert at the head of these changes breaks the
    // primary key. The wording of that error is the database's, hence the alternatives accepted
    // below.
    dm_->ShraniDataSetBLOB(db_->path(), enc("SYSDBA"), enc("x"), "PARTNER", write_packet(partner_changes()), rez, kDataSession);
    EXPECT_TRUE(rez.contains("PRIMARY") || rez.contains("unique") || rez.contains("violation")) << rez.toStdString();
    // This query would itself fail if POSTAVKA had been dropped, so it also checks that the table
    // name refused above did no harm.
    EXPECT_EQ(count("SELECT COUNT(*) FROM POSTAVKA"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARTNER"), 2);
}

TEST_P(DataModule, ShraniPodatkeIsOneTransaction) {
    bool saved = false;
    QString opis = "poslano";
    // A table name that is empty or just blanks means that nothing is to be saved in that place.
    // With four of them the call succeeds and leaves opis as it was passed in.
    dm_->ShraniPodatke(kDataSession, db_->path(), enc("SYSDBA"), enc("x"), " ", "", "", "  ", {}, {}, {}, {}, saved, opis);
    EXPECT_TRUE(saved);
    EXPECT_EQ(opis, "poslano");

    DataPacket master = partner_changes();
    DataPacket detail;
    for (const char* n : {"ID", "ID_PARTNER", "KOLICINA"}) {
        db::FieldDef f;
        f.name = n;
        f.type = db::FieldType::Integer;
        detail.fields.push_back(f);
    }
    detail.changes.push_back({RowChange::Action::Insert, {}, {{"ID", 1}, {"ID_PARTNER", 10}, {"KOLICINA", 3}}});
    // A negative KOLICINA breaks the CHECK on POSTAVKA. By then the changes to PARTNER and the
    // first detail row have been applied, so the failure has something to undo.
    detail.changes.push_back({RowChange::Action::Insert, {}, {{"ID", 2}, {"ID_PARTNER", 10}, {"KOLICINA", -1}}});
    DataPacket free1;
    db::FieldDef f;
    f.name = "ID";
    f.type = db::FieldType::Integer;
    free1.fields.push_back(f);
    free1.changes.push_back({RowChange::Action::Insert, {}, {{"ID", 99}}});
    dm_->ShraniPodatke(kDataSession, db_->path(), enc("SYSDBA"), enc("x"), "PARTNER", "POSTAVKA", "PROSTO", "",
                       write_packet(master), write_packet(detail), write_packet(free1), {}, saved, opis);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(opis.startsWith("Shranjevanje tabele POSTAVKA ni uspešno!\r\nOpis napake: ")) << opis.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARTNER WHERE ID = 10"), 0);
    // The update of partner 1 was undone along with the insert of partner 10, and PROSTO, which
    // comes after the failing table, received nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARTNER WHERE NAZIV = 'Ana'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM POSTAVKA"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM PROSTO"), 0);

    // Without the failing row the same packets have to succeed. This also proves the undo was
    // complete: a leftover partner 10 would break the primary key, and a changed name would keep
    // the update from finding its row.
    detail.changes.pop_back();
    dm_->ShraniPodatke(kDataSession, db_->path(), enc("SYSDBA"), enc("x"), "PARTNER", "POSTAVKA", "PROSTO", "",
                       write_packet(master), write_packet(detail), write_packet(free1), {}, saved, opis);
    EXPECT_TRUE(saved);
    // One detail row and one row in PROSTO.
    EXPECT_EQ(count("SELECT COUNT(*) FROM POSTAVKA") + count("SELECT COUNT(*) FROM PROSTO"), 2);

    dm_->ShraniPodatke("{napak}", db_->path(), enc("SYSDBA"), enc("x"), "PARTNER", "", "", "", {}, {}, {}, {}, saved, opis);
    EXPECT_FALSE(saved);
    EXPECT_EQ(opis, kWrongSession);
}

// Creates a database for a numbered company under a folder. Folder, number and location have to
// agree with each other and lie under the configured root, and a file that is already there is
// reported, not replaced.
TEST_P(DataModule, KreirajBazoOnlyInsideTheRootAndNeverOverAnExistingOne) {
    const QString root = db_->folder();
    QString rez;
    // The test does not make the folder 0042, so the call has to.
    const QString target = root + "/0042/merko.fdb";
    dm_->KreirajBazo(root, "0042", target, enc("SYSDBA"), enc("x"), rez);
    ASSERT_EQ(rez, "OK");
    {
        // A connection of its own, since the fixture's belongs to another file. Its name carries
        // the dialect, which keeps it distinct between the two runs.
        db::Connection c("KREIRANA_" + QString::number(GetParam()));
        c.definition().driver_name = "FB";
        c.definition().set_param("DATABASE", target);
        c.open();
        db::Query q;
        q.set_connection(&c);
        // MON$DATABASE and RDB$DATABASE hold one row each, so joining them without a condition
        // gives one row. TRIM takes off the blanks that pad the system table's CHAR column.
        q.set_sql("SELECT MON$PAGE_SIZE, MON$SQL_DIALECT, TRIM(RDB$CHARACTER_SET_NAME) FROM MON$DATABASE, RDB$DATABASE");
        q.open();
        EXPECT_EQ(q.field(0).as_integer(), 4096);
        // A created database has dialect 1 in both runs, whatever the dialect of the fixture's own
        // database.
        EXPECT_EQ(q.field(1).as_integer(), 1);
        EXPECT_EQ(q.field(2).as_string(), "WIN1250");
        q.close();
        c.close();
    }
    const QFileInfo before(target);
    dm_->KreirajBazo(root, "0042", target, enc("SYSDBA"), enc("x"), rez);
    EXPECT_EQ(rez, "Baza merko.fdb že obstaja na imeniku " + root);
    EXPECT_EQ(QFileInfo(target).lastModified(), before.lastModified());
    struct Bad {
        QString folder, number, location;
    };
    // In order: a number that climbs out of the folder, a number that is not just digits, a folder
    // outside the root, and a good folder and number with a location that lies elsewhere.
    const Bad bad[] = {{root, "../x", root + "/x.fdb"}, {root, "12a", root + "/12a/merko.fdb"},
                       {"/tmp", "7", "/tmp/7/merko.fdb"}, {root, "7", "/tmp/7/merko.fdb"}};
    for (const Bad& b : bad) {
        dm_->KreirajBazo(b.folder, b.number, b.location, enc("SYSDBA"), enc("x"), rez);
        EXPECT_TRUE(rez.startsWith("Napaka v proceduri KreirajBazo na imeniku ")) << rez.toStdString();
        // A refusal also has to leave no file behind at the requested location.
        EXPECT_FALSE(QFileInfo::exists(b.location));
    }
}

// The integer is passed in and out: the caller brings the checksum it last saw and gets the
// current one back, with the flag telling whether the two differed.
TEST_P(DataModule, SifrantSpremenjenMatchesZlibCrc) {
    int local = 0;
    bool changed = true;
    QString napaka;
    // An empty table has the checksum 0, which equals the 0 passed in. The flag starts as true, so
    // finding it false shows that the call really set it.
    dm_->SifrantSpremenjen(db_->path(), enc("SYSDBA"), enc("x"), local, "PROSTO", "ID", "", changed, napaka);
    EXPECT_EQ(napaka, "OK");
    EXPECT_EQ(local, 0);
    EXPECT_FALSE(changed);

    local = 0;
    // The checksum runs over the texts of ID and NAZIV joined together, row after row in order of
    // ID.
    dm_->SifrantSpremenjen(db_->path(), enc("SYSDBA"), enc("x"), local, "PARTNER", "ID", "NAZIV", changed, napaka);
    EXPECT_TRUE(changed);
    // Rows "1Ana", "2Bor" as UTF-16LE through the CRC-32 table without zlib's pre- and
    // post-inversion, chained from 0.
    QProcess py;
    // zlib.crc32 inverts its start value and its result. XOR with M cancels both inversions, so c
    // carries the bare table state from one row to the next. The last line turns an unsigned
    // result of 2^31 or more into the negative number a 32-bit int holds.
    py.start("python3", {"-c", "import zlib\nc=0\nM=0xFFFFFFFF\nfor t in ['1Ana','2Bor']: c=zlib.crc32(t.encode('utf-16-le'),c^M)^M\n"
                                "print(c - (1<<32) if c >= (1<<31) else c)"});
    ASSERT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(local, py.readAllStandardOutput().trimmed().toInt());
    const int first = local;
    // The checksum from the previous call goes back in and nothing has changed in between, so the
    // flag has to be false and the value stay the same.
    dm_->SifrantSpremenjen(db_->path(), enc("SYSDBA"), enc("x"), local, "PARTNER", "ID", "NAZIV", changed, napaka);
    EXPECT_FALSE(changed);
    EXPECT_EQ(local, first);

    dm_->SifrantSpremenjen(db_->path(), enc("SYSDBA"), enc("x"), local, "PARTNER; DROP TABLE X", "ID", "", changed, napaka);
    EXPECT_TRUE(napaka.startsWith("Neveljavno ime")) << napaka.toStdString();
    EXPECT_EQ(local, first);
    // A well-formed name of a table that does not exist is thrown as a ServiceFault, while a
    // malformed name, as above, comes back as text in napaka. Callers have to handle both.
    EXPECT_THROW(dm_->SifrantSpremenjen(db_->path(), enc("SYSDBA"), enc("x"), local, "NIKJER", "ID", "", changed, napaka),
                 ServiceFault);
}

// Checks the XML description of a database against fbstat, which reads the header of the database
// file by itself and so serves as an independent source.
TEST_P(DataModule, PridobiIBInfoAgreesWithFbstat) {
    QString xml, rez;
    dm_->PridobiIBInfo(db_->path(), enc("SYSDBA"), enc("x"), xml, rez);
    ASSERT_EQ(rez, "OK");
    // Returns the text of the first element with exactly this tag, or "?" where there is none. A
    // tag with attributes, such as <UserNames Count="1">, does not match and is checked by plain
    // search.
    auto element = [&](const QString& name) {
        const auto m = QRegularExpression("<" + name + ">([^<]*)</" + name + ">").match(xml);
        return m.hasMatch() ? m.captured(1) : QString("?");
    };
    EXPECT_TRUE(xml.startsWith("<data PropFormat=\"node\">")) << xml.toStdString();
    // The fixture's own connection is closed at this point, so the service's connection is the one
    // user listed.
    EXPECT_TRUE(xml.contains("<UserNames Count=\"1\">")) << xml.toStdString();
    EXPECT_EQ(element("l0"), "SYSDBA");
    EXPECT_EQ(element("DBSQLDialect"), QString::number(GetParam()));
    EXPECT_LT(xml.indexOf("<Allocation>"), xml.indexOf("<BaseLevel>"));
    EXPECT_LT(xml.indexOf("<UpdateCount"), xml.indexOf("<ReadOnly>"));

    QProcess fbstat;
    fbstat.start("fbstat", {"-h", db_->path()});
    ASSERT_TRUE(fbstat.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(fbstat.readAllStandardOutput());
    // Finds a label at the start of a line in fbstat's output and takes the number after it. The
    // colon is optional because the labels are printed with and without one.
    auto stat = [&](const QString& label) {
        const auto m = QRegularExpression("\\n\\s*" + label + ":?\\s+([0-9.]+)").match(out);
        return m.hasMatch() ? m.captured(1) : QString("?");
    };
    EXPECT_EQ(element("PageSize"), stat("Page size")) << out.toStdString();
    EXPECT_EQ(element("ODSMajorVersion") + "." + element("ODSMinorVersion"), stat("ODS version"));
    EXPECT_EQ(element("DBSQLDialect"), stat("Database dialect"));
    // fbstat names forced writes among the attributes when they are on and leaves them out when
    // they are off, so the presence of the words is compared with the flag.
    EXPECT_EQ(element("ForcedWrites") == "1", out.contains("force write"));

    dm_->PridobiIBInfo(db_->folder() + "/nikjer.fdb", enc("SYSDBA"), enc("x"), xml, rez);
    EXPECT_TRUE(rez.startsWith("Napaka pri klicu PridobiIBInfo. Tehnični opis: "));
}

// Each TEST_P above runs under dialect 1 and under dialect 3. A new one has to hold in both, or
// skip one as WideNumericsTravelAsStored does.
INSTANTIATE_TEST_SUITE_P(Dialects, DataModule, ::testing::Values(1, 3));

// For the calls that work on files: dir_ stands for the company folder and module_ for the module
// folder, each a temporary folder that is removed with the fixture. No database is created, so
// these tests run once and not per dialect.
class ServiceFiles : public ::testing::Test {
protected:
    // The guard log lives in the user's shared temporary folder: this test's own, so that
    // other test processes writing theirs at the same time are not read here.
    test::TempTmpdir tmpdir_;
    // Removes any guard log first, because the tests look at its last line and at whether it
    // exists.
    void SetUp() override {
        QFile::remove(guard_log_path());
        dm_ = std::make_unique<TDM_Data>(settings_for(dir_.path(), module_.path()));
    }
    void TearDown() override { QFile::remove(guard_log_path()); }
    // Returns nothing both for an empty file and for one that cannot be opened; where the
    // difference matters, the tests ask QFile::exists().
    static QByteArray file(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir_{test::private_temp_root() + "/ws-XXXXXX"};
    QTemporaryDir module_{test::private_temp_root() + "/mod-XXXXXX"};
    std::unique_ptr<TDM_Data> dm_;
};

TEST_F(ServiceFiles, GetErrorLogCodesAndTimes) {
    // The codes' times are judged against the clock, which moves only when told here.
    test::FakeClockGuard clock;
    // The module folder has its own log, separate from the one write_guard_log() adds to. The two
    // come back as separate rows: the module's first, the guard's second.
    QFile g(module_.path() + "/Guard.log");
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("modul\r\n");
    g.close();
    write_guard_log("prva");
    QByteArray data;
    // Without a code the call just reads and deletes nothing.
    dm_->GetErrorLog(data, {}, zeter::clock().local_now());
    DataPacket p = parse(data);
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.rows[0][0].toByteArray(), "modul\r\n");
    EXPECT_TRUE(p.rows[1][0].toByteArray().endsWith(" - prva\r\n"));

    const ServiceSettings s = settings_for(dir_.path(), module_.path());
    // The code is computed for this very time and so is right for it. Its age of three seconds is
    // the one reason left to refuse it.
    const QDateTime old = zeter::clock().local_now().addSecs(-3);
    data.clear();
    dm_->GetErrorLog(data, delete_code(s.delete_word_guard, old, s), old);
    // A refused code returns no logs at all; the reason is written to the guard log instead.
    EXPECT_TRUE(data.isEmpty());
    EXPECT_TRUE(file(guard_log_path()).endsWith(" - DeleteLog Timeout!\r\n"));

    dm_->GetErrorLog(data, "napacna", zeter::clock().local_now());
    EXPECT_TRUE(data.isEmpty());
    EXPECT_TRUE(file(guard_log_path()).endsWith(" - DeleteLog wrong code!\r\n"));

    const QDateTime now = zeter::clock().local_now();
    // The module word deletes Guard.log in the module folder and leaves the guard log alone. The
    // packet keeps both rows, with the deleted log as an empty value, so a reader can still go by
    // position.
    dm_->GetErrorLog(data, delete_code(s.delete_word_module, now, s), now);
    p = parse(data);
    EXPECT_FALSE(QFile::exists(module_.path() + "/Guard.log"));
    EXPECT_TRUE(p.rows[0][0].toByteArray().isEmpty());
    EXPECT_FALSE(p.rows[1][0].toByteArray().isEmpty());
    dm_->GetErrorLog(data, delete_code(s.delete_word_guard, now, s), now);
    EXPECT_FALSE(QFile::exists(guard_log_path()));
}

TEST_F(ServiceFiles, VersionsAndNoOps) {
    QString v;
    dm_->GetDLLVersion(v);
    EXPECT_EQ(v, "Ni podatka!");
    // An empty file is enough to get a version, so the answer is not read from the file's
    // contents. It has the form dd.dd.dddd dd:dd:dd.
    QFile f(module_.path() + "/merko_data.dll");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    dm_->GetDLLVersion(v);
    EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$").match(v).hasMatch()) << v.toStdString();
    double version = 0;
    dm_->GetRealDllVersion(version);
    EXPECT_EQ(version, 2.0);
    // A marker value: RestartIIS and UpdateDlls are expected to leave the result text as they
    // found it.
    QString rez = "poslano";
    dm_->RestartIIS("x", QDateTime::currentDateTime(), rez);
    dm_->UpdateDlls("x", QDateTime::currentDateTime(), rez);
    EXPECT_EQ(rez, "poslano");
}

TEST_F(ServiceFiles, PreberiShraniDatotekoStaysInItsFolder) {
    DataPacket p;
    db::FieldDef f;
    f.name = "DATOTEKA";
    f.type = db::FieldType::Blob;
    p.fields.push_back(f);
    // The length is given because of the zero byte: 7 characters, the zero and 6 more make 14.
    // Without it the text would end at the zero, and the test would miss a file that is cut there.
    p.rows.push_back({QVariant(QByteArray("vsebina\0z nulo", 14))});
    QByteArray packet = write_packet(p);
    // With 1 as third argument the file is written from the packet; with 0, as below, it is read
    // into it.
    dm_->PreberiShraniDatoteko("nova.txt", packet, 1, kDataSession);
    EXPECT_EQ(file(module_.path() + "/nova.txt"), QByteArray("vsebina\0z nulo", 14));
    QByteArray back;
    dm_->PreberiShraniDatoteko("nova.txt", back, 0, kDataSession);
    EXPECT_EQ(parse(back).rows.at(0).at(0).toByteArray(), QByteArray("vsebina\0z nulo", 14));

    {
        QFile outside(dir_.path() + "/zunaj.txt");
        ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
        outside.write("zunaj");
    }
    // The link has a plain name and sits in the right folder but leads to a file outside it, so
    // checking the name alone would not catch it.
    ASSERT_TRUE(QFile::link(dir_.path() + "/zunaj.txt", module_.path() + "/povezava.txt"));
    // A parent folder, an absolute path, a subfolder and the link. Each is tried for writing and
    // then for reading, and both have to do nothing without throwing.
    for (const QString& name : {QStringLiteral("../x"), dir_.path() + "/y", QStringLiteral("a/b"), QStringLiteral("povezava.txt")}) {
        QByteArray data = packet;
        dm_->PreberiShraniDatoteko(name, data, 1, kDataSession);
        data.clear();
        dm_->PreberiShraniDatoteko(name, data, 0, kDataSession);
        EXPECT_TRUE(data.isEmpty()) << name.toStdString();
    }
    EXPECT_EQ(file(dir_.path() + "/zunaj.txt"), "zunaj");
    EXPECT_FALSE(QFile::exists(dir_.path() + "/y"));
    back.clear();
    // A wrong session is ignored in the same quiet way, although the file exists and could be
    // read.
    dm_->PreberiShraniDatoteko("nova.txt", back, 0, "{napak}");
    EXPECT_TRUE(back.isEmpty());
    // A permitted name with no file behind it is a fault, unlike the refused names above, which
    // just leave the packet empty.
    EXPECT_THROW(dm_->PreberiShraniDatoteko("manjka.txt", back, 0, kDataSession), ServiceFault);
}

// A file the disk does not take (its sync fails) is a fault; the earlier file stays.
TEST_F(ServiceFiles, PreberiShraniDatotekoTheDiskDoesNotTakeKeepsTheEarlierFile) {
    DataPacket p;
    db::FieldDef f;
    f.name = "DATOTEKA";
    f.type = db::FieldType::Blob;
    p.fields.push_back(f);
    p.rows.push_back({QVariant(QByteArray("prej"))});
    QByteArray packet = write_packet(p);
    dm_->PreberiShraniDatoteko("nova.txt", packet, 1, kDataSession);
    p.rows.front() = {QVariant(QByteArray("novo"))};
    packet = write_packet(p);
    {
        // The scope ends the injected failures before the folder is inspected below.
        test::FailingCalls calls;
        calls.fail_sync("*", EIO);
        EXPECT_THROW(dm_->PreberiShraniDatoteko("nova.txt", packet, 1, kDataSession), ServiceFault);
        // Shows that a sync was really attempted and failed. Otherwise the fault could have come
        // from somewhere else, and the test would say nothing about syncing.
        EXPECT_GT(calls.failures(), 0);
    }
    EXPECT_EQ(file(module_.path() + "/nova.txt"), QByteArray("prej"));
    // Besides the old contents, no temporary file with a similar name may stay behind;
    // QDir::Hidden includes names that begin with a dot.
    EXPECT_EQ(QDir(module_.path()).entryList({"*nova*"}, QDir::Files | QDir::Hidden), QStringList{"nova.txt"});
}

// A file larger than the disk's room (the disk takes part of the one large write and says
// no error) is a fault told as a full disk; the earlier file stays whole. Run in a child
// that sees a small file system of its own over the module folder.
TEST_F(ServiceFiles, PreberiShraniDatotekoOntoAFullDiskKeepsTheEarlierFile) {
    DataPacket p;
    db::FieldDef f;
    f.name = "DATOTEKA";
    f.type = db::FieldType::Blob;
    p.fields.push_back(f);
    p.rows.push_back({QVariant(QByteArray("prej"))});
    const QByteArray first = write_packet(p);
    // 3 MiB of data for a folder of 4 MiB, of which the filler below takes another 3 MiB.
    p.rows.front() = {QVariant(QByteArray(3 << 20, 'n'))};
    const QByteArray large = write_packet(p);
    const QString small = dir_.path() + "/majhen";
    const QString report = dir_.path() + "/porocilo.txt";
    // The child's exit code tells what happened: 0 means the report was written, 1 that it could
    // not be, and 2 that the filler did not fit. A negative code means that the small file system
    // could not be made, which skips the test.
    const int code = test::run_with_small_folder(small, 4 << 20, [&] {
        // The fixture's dm_ works on module_, so the child makes a service whose module folder is
        // the small one.
        TDM_Data dm(settings_for(dir_.path(), small));
        QByteArray packet = first;
        dm.PreberiShraniDatoteko("nova.txt", packet, 1, kDataSession);
        QFile filler(small + "/polnilo");  // leaves 1 MiB free
        if (!filler.open(QIODevice::WriteOnly) || filler.write(QByteArray(3 << 20, 'p')) != (3 << 20) ||
            !filler.flush())
            return 2;
        filler.close();
        // Stays in the report if no fault is thrown, so that a save wrongly taken for a success
        // can be recognised in the parent.
        QString told = "(ni napake)";
        try {
            packet = large;
            dm.PreberiShraniDatoteko("nova.txt", packet, 1, kDataSession);
        } catch (const ServiceFault& e) {
            told = e.text();
        }
        // The checks run in the parent, so the child passes on its findings as three lines: the
        // fault's text, the contents of the file and the names in the folder. The report lies
        // outside the small folder, which has no room left.
        const QByteArray text = (told + "\n" + QString::fromUtf8(test::file_bytes(small + "/nova.txt")) + "\n" +
                                 QDir(small).entryList(QDir::Files | QDir::Hidden).join('|'))
                                    .toUtf8();
        QFile r(report);
        return r.open(QIODevice::WriteOnly) && r.write(text) == text.size() ? 0 : 1;
    });
    if (code < 0) GTEST_SKIP() << "no file system of our own can be made here";
    ASSERT_EQ(code, 0);
    const QStringList lines = QString::fromUtf8(test::file_bytes(report)).split('\n');
    // Also requires the fault's text to be a single line, because a line break in it would shift
    // the lines that follow.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].contains("nova.txt") && lines[0].contains("na disku ni več prostora"))
        << lines[0].toStdString();
    // EXPECT_TRUE and not EXPECT_EQ, so that a failure prints the size and not megabytes of file
    // contents.
    EXPECT_TRUE(lines[1] == "prej") << "the file holds " << lines[1].size() << " bytes";
    // The names come sorted, and a leftover temporary file would show up as a third one.
    EXPECT_EQ(lines[2], "nova.txt|polnilo");
}

TEST(DataModuleServer, RunsOverALoopbackServer) {
    // The same calls over the network protocol: here the location is a server address with the
    // path inside it, and the password has to be the server's real one.
    test::LoopbackFirebirdServer server;
    ASSERT_NO_THROW(server.start());
    const QString folder = QString::fromStdString(server.data_folder().string());
    ServiceSettings s = settings_for(folder);
    TDM_Data dm(s);
    // The folder "7" has to match the number given to KreirajBazo below, which checks location,
    // folder and number against each other.
    const QString location = QString::fromStdString(server.address((server.data_folder() / "7" / "merko.fdb").string()));
    const QString pass = QString::fromStdString(server.sysdba_password());
    QString rez;
    dm.KreirajBazo(folder, "7", location, enc("SYSDBA"), enc(pass), rez);
    ASSERT_EQ(rez, "OK");
    dm.Q_TmpWebExecute(location, enc("SYSDBA"), enc(pass), enc("CREATE TABLE T (ID INTEGER, S VARCHAR(20))"), rez, kDataSession);
    ASSERT_EQ(rez, "OK");
    // The letter š has to survive the way into the database and back; the fetch below compares it
    // as text.
    dm.Q_TmpNoParam(location, enc("SYSDBA"), enc(pass), "INSERT INTO T VALUES (1, 'šola')", rez, kDataSession);
    ASSERT_EQ(rez, "OK");
    QByteArray packet;
    dm.PrenesiDataSet(location, enc("SYSDBA"), enc(pass), enc("SELECT S FROM T"), packet, rez, kDataSession, false, false);
    ASSERT_EQ(rez, "OK");
    EXPECT_EQ(parse(packet).rows.at(0).at(0).toString(), "šola");
    // A wrong password against a running server. The answer begins like other connection failures
    // and ends with the type of the exception.
    dm.TestirajKonekcijo(location, enc("SYSDBA"), enc("narobe"), rez, kDataSession);
    EXPECT_TRUE(rez.startsWith("Error OdpriLocalPovezavo: ")) << rez.toStdString();
    EXPECT_TRUE(rez.endsWith(", vrsta napake: DbException"));
}

}  // namespace
}  // namespace zeter::webservices
