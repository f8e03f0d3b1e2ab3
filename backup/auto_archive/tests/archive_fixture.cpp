/*
 * Builds the data folder on which the archive tests run and gives them helpers to change its
 * databases and to look into the results. SetUp makes the demo folder, adds the third company and
 * its rows, closes each connection and only then starts the program state in that folder. The
 * database helpers open a short-lived connection, address it by name in the SQL calls and close it
 * again.
 */
#include "archive_fixture.h"

#include "admin/program_globals.h"
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/startup/company_databases.h"
#include "core/state/company_state.h"
#include "schema/companies/demo_data_folder.h"
#include "testsupport/program_start/company_folder_start.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <zip.h>

namespace zeter::test {

namespace {

// An empty file name leaves the choice of database to open_company_database, which gives the
// company's data database. The connection name depends on the company alone, so two connections of
// one company would share it.
std::unique_ptr<db::Connection> open_in(int company, const QString& file, bool create) {
    auto c = std::make_unique<db::Connection>(QStringLiteral("TEST_ARHIV_%1").arg(company));
    CompanyDatabaseRequest r;
    r.company = company;
    r.file_name = file;
    r.create_if_missing = create;
    open_company_database(*c, r);
    c->open();
    return c;
}

// The loop runs inside the server as one statement, with IDs from 1 to rows. Its inner semicolons
// must reach the server, hence the call that keeps them.
void fill(db::Connection& c, int rows) {
    execute_sql(QStringLiteral("create table T (ID integer not null primary key, NAME varchar(60))"), true, c.name());
    execute_sql_keep_semicolon(QStringLiteral("execute block as declare i integer = 1; begin "
                                              "while (i <= %1) do begin insert into T (ID, NAME) values (:i, 'Vrstica čšž ' || :i); "
                                              "i = i + 1; end end")
                                   .arg(rows),
                               true, c.name());
}

}  // namespace

void ArchiveFixture::SetUp() {
    reset_company_state();
    const DemoDataResult demo = make_demo_data_folder(folder());
    ASSERT_TRUE(demo.ok) << demo.error.toStdString();
    {
        auto firme = open_in(0, QStringLiteral("firme.fdb"), false);
        ASSERT_TRUE(execute_sql_params(QStringLiteral("insert into ZAVIZ (SIFRA, NAZIV, NEAKTIVNA, SINH) values (3, 'Tretja d.d.', 0, 0)"), {},
                                       firme->name()));
        firme->close();
    }
    // Companies 1, 2 and 3 get 200, 400 and 600 rows, so a row count tells whose data a restored
    // database holds.
    for (int n : {1, 2, 3}) {
        auto c = open_in(n, {}, true);
        fill(*c, 200 * n);
        c->close();
    }
    test::start_in_company_folder(folder());
}

void ArchiveFixture::TearDown() {
    reset_company_state();
    program_globals() = {};
}

// Can be called repeatedly for one company: PARAM is created only when missing, and the old wish
// is deleted before the new one is inserted, so one row remains.
void ArchiveFixture::set_wish(int company, int value) {
    auto c = open_in(company, {}, false);
    std::unique_ptr<db::Query> q;
    db::Query check;
    check.set_connection(c.get());
    check.set_sql(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'PARAM'"));
    check.open();
    const bool has_table = check.value(0).toInt() > 0;
    check.close();
    if (!has_table)
        execute_sql(QStringLiteral("create table PARAM (IME_PROGRAMA varchar(10), OPIS varchar(40), TIP varchar(2), VREDNOST varchar(150))"),
                    true, c->name());
    execute_sql(QStringLiteral("delete from PARAM where OPIS = 'VARNOSTNI_ARHIV'"), true, c->name());
    ASSERT_TRUE(execute_sql_params(QStringLiteral("insert into PARAM (IME_PROGRAMA, OPIS, TIP, VREDNOST) values ('SKUPNI', 'VARNOSTNI_ARHIV', 'I', :V)"),
                                   {{QStringLiteral("V"), QString::number(value)}}, c->name()));
    c->close();
}

void ArchiveFixture::make_company_database(int company, const QString& file, int rows) {
    auto c = open_in(company, file, true);
    fill(*c, rows);
    c->close();
}

// Five random UUIDs of 36 characters fill the 180 of TXT exactly. Table B is created here, so a
// second call for the same company would find it already there.
void ArchiveFixture::add_bulk_rows(int company, int rows) {
    auto c = open_in(company, {}, false);
    execute_sql(QStringLiteral("create table B (ID integer not null primary key, TXT varchar(180))"), true, c->name());
    execute_sql_keep_semicolon(
        QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                       "insert into B (ID, TXT) values (:i, uuid_to_char(gen_uuid()) || uuid_to_char(gen_uuid()) || "
                       "uuid_to_char(gen_uuid()) || uuid_to_char(gen_uuid()) || uuid_to_char(gen_uuid())); "
                       "i = i + 1; end end")
            .arg(rows),
        true, c->name());
    c->close();
}

// The output file is opened only once the entry is found, so a missing entry leaves an existing
// file alone. A failure while copying can leave a partial file behind.
bool ArchiveFixture::extract(const QString& zip, const QString& entry, const QString& file) {
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(zip).constData(), ZIP_RDONLY, &code);
    if (!z) return false;
    zip_file_t* f = zip_fopen(z, entry.toUtf8().constData(), 0);
    bool ok = f != nullptr;
    QFile out(file);
    if (ok) ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    char buffer[65536];
    zip_int64_t n = 0;
    while (ok && (n = zip_fread(f, buffer, sizeof buffer)) > 0) ok = out.write(buffer, n) == n;
    // A read error ends the loop with ok still true, so it has to be turned into a failure here.
    if (n < 0) ok = false;
    if (f) zip_fclose(f);
    // Closes the archive without writing anything back; the entry's handle has to be closed before
    // it.
    zip_discard(z);
    return ok;
}

// An empty result means success. Standard input is the null device, so a prompt cannot wait for an
// answer, and the merged channels put gbak's error output into the returned text.
QString ArchiveFixture::gbak_restore(const QString& backup, const QString& database) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("gbak"), {QStringLiteral("-c"), backup, database, QStringLiteral("-user"), QStringLiteral("SYSDBA")});
    // Also false when gbak could not be started, not only after the two minutes.
    if (!p.waitForFinished(120000)) return QStringLiteral("gbak did not end");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return QString::fromLocal8Bit(p.readAll());
    return {};
}

QString ArchiveFixture::log_text() const {
    QFile f(folder() + "AvtoArhiv.log");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace zeter::test
