// Copying the users of 200 company databases of 50 users each into the register's
// UPORABNIK (the shared user base) against a bare loop of the same reads and inserts: per
// company a connection, the select of its users, and in one transaction the delete and
// the inserts through one prepared statement. The two take turns; the best of each is
// compared. Exit code 1 when the copy takes more than 1.5 times the bare loop.
// Run by hand: QT_QPA_PLATFORM=offscreen build/users/users_user_base_bench [rounds]
#include "admin/company_connections.h"
#include "admin/program_globals.h"
#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/startup/company_databases.h"
#include "core/state/company_state.h"
#include "core/ui/batch_user_interaction.h"
#include "core/ui/user_interaction.h"
#include "schema/companies/demo_data_folder.h"
#include "users/shared/shared_user_base.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kCompanies = 200;
constexpr int kUsers = 50;

bool make_company(int n) {
    std::unique_ptr<zeter::db::Connection> c;
    zeter::connect_company_database(n, c, true, u'M');
    if (!c || !c->connected()) return false;
    const bool ok =
        zeter::execute_sql_params(QStringLiteral("create table UPORABNIK (AUTO_ID integer, NAZIV varchar(20), "
                                                 "IME_PROGRAMA varchar(10), GESLO varchar(100), WIN_USER varchar(40))"),
                                  {}, c->name()) &&
        zeter::execute_sql_params(QStringLiteral("execute block as declare u integer = 1; begin while (u <= %1) do "
                                                 "begin insert into UPORABNIK (NAZIV, IME_PROGRAMA, WIN_USER) values "
                                                 "('USER' || lpad(:u, 3, '0'), 'QO', 'W' || :u); u = u + 1; end end")
                                      .arg(kUsers),
                                  {}, c->name());
    zeter::disconnect_company_database(c);
    return ok;
}

double copy_round(const QString& conn) {
    QElapsedTimer t;
    t.start();
    for (int n = 1; n <= kCompanies; ++n)
        if (zeter::copy_one_company_users(n, conn) != 1) return -1;
    return t.elapsed() / 1000.0;
}

double bare_round(const QString& conn) {
    using namespace zeter;
    QElapsedTimer t;
    t.start();
    db::Connection* firme = db::find_connection(conn);
    for (int n = 1; n <= kCompanies; ++n) {
        std::unique_ptr<db::Connection> c;
        connect_company_database(n, c, false, u'M');
        std::unique_ptr<db::Query> users;
        if (!odpri_q(QStringLiteral("select NAZIV, IME_PROGRAMA, WIN_USER from UPORABNIK order by NAZIV"), users,
                     c->name()))
            return -1;
        start_transaction(firme);
        execute_sql_params(QStringLiteral("delete from UPORABNIK where FIRMA=:FIRMA"), {{QStringLiteral("FIRMA"), n}},
                           conn);
        db::Query insert;
        const QString sql = QStringLiteral("insert into UPORABNIK (FIRMA, NAZIV, IME_PROGRAMA, WIN_USER) values "
                                           "(:FIRMA, :NAZIV, :IME_PROGRAMA, :WIN_USER)");
        for (users->first(); !users->eof(); users->next())
            execute_sql_params(insert, sql,
                               {{QStringLiteral("FIRMA"), n},
                                {QStringLiteral("NAZIV"), users->field(QStringLiteral("NAZIV")).as_string()},
                                {QStringLiteral("IME_PROGRAMA"), users->field(QStringLiteral("IME_PROGRAMA")).as_string()},
                                {QStringLiteral("WIN_USER"), users->field(QStringLiteral("WIN_USER")).as_string()}},
                               conn, true, 0, nullptr);
        if (!commit_transaction(firme)) return -1;
        disconnect_company_database(c);
    }
    return t.elapsed() / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zeter::set_user_interaction(std::make_unique<zeter::BatchUserInteraction>([](const QString&) {}));
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
        QDir().mkpath(dir.path() + "/lock");
        qputenv("FIREBIRD_LOCK", (dir.path() + "/lock").toLocal8Bit());
    }
    const QString folder = dir.path() + "/";
    if (!zeter::make_demo_data_folder(folder).ok) {
        std::fprintf(stderr, "no demo folder\n");
        return 1;
    }
    zeter::installation_folder() = folder;
    std::unique_ptr<zeter::db::Connection> firme = zeter::open_firme_connection(false, QStringLiteral("_BENCH"));
    if (!firme || !firme->connected()) {
        std::fprintf(stderr, "no companies database\n");
        return 1;
    }
    // One company database is made; the others are copies of its file.
    QFile::remove(folder + "1/merko.fdb");
    if (!make_company(1)) {
        std::fprintf(stderr, "company 1 not made\n");
        return 1;
    }
    for (int n = 2; n <= kCompanies; ++n) {
        const QString target = folder + QString::number(n) + "/merko.fdb";
        QDir().mkpath(folder + QString::number(n));
        QFile::remove(target);
        if (!QFile::copy(folder + "1/merko.fdb", target)) {
            std::fprintf(stderr, "company %d not made\n", n);
            return 1;
        }
    }
    for (int n = 3; n <= kCompanies; ++n)
        zeter::execute_sql_params(QStringLiteral("insert into ZAVIZ (SIFRA, NAZIV) values (:S, :N)"),
                                  {{QStringLiteral("S"), n}, {QStringLiteral("N"), QStringLiteral("Podjetje %1").arg(n)}},
                                  firme->name(), false);
    double best_copy = 1e9, best_bare = 1e9;
    for (int r = 0; r < rounds; ++r) {
        const double copy = copy_round(firme->name());
        const double bare = bare_round(firme->name());
        if (copy < 0 || bare < 0) {
            std::fprintf(stderr, "round %d failed\n", r + 1);
            return 1;
        }
        best_copy = std::min(best_copy, copy);
        best_bare = std::min(best_bare, bare);
    }
    const double ratio = best_copy / std::max(best_bare, 0.001);
    std::printf("%d companies of %d users: copy %.3f s, bare loop %.3f s, ratio %.2f\n", kCompanies, kUsers,
                best_copy, best_bare, ratio);
    firme->close();
    return ratio <= 1.5 ? 0 : 1;
}
