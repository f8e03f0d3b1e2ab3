// Copying the users of company databases of 50 users each into the register's UPORABNIK
// (the shared user base) against the bare Firebird client doing the same reads and
// inserts: per company an attachment, the select of its users, and in one transaction the
// delete and the inserts through one prepared statement, at 50, 100 and 200 companies.
// The two take turns, each first in every other round; after each side the register must
// hold every company's users with the same names and Windows users. Printed: how the
// ratio grows over the sizes (goal: the median at most 1.5 at every size, else exit 1).
// Run by hand: QT_QPA_PLATFORM=offscreen build/users/users_user_base_bench [rounds] [companies]
#include "admin/company_connections.h"
#include "admin/program_globals.h"
#include "benchsupport/firebird/bare_database.h"
#include "benchsupport/ratio_growth.h"
#include "core/db/connection.h"
#include "core/sql/executor.h"
#include "core/startup/company_databases.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/ui/batch_user_interaction.h"
#include "core/ui/user_interaction.h"
#include "schema/companies/demo_data_folder.h"
#include "schema/companies/register_tables.h"
#include "users/shared/shared_user_base.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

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

// The process's processor time in seconds (the in-process engine's threads included).
double processor_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

double copy_round(int companies, const QString& conn, double& processor) {
    QElapsedTimer t;
    t.start();
    const double p0 = processor_seconds();
    for (int n = 1; n <= companies; ++n)
        if (zeter::copy_one_company_users(n, conn) != 1) return -1;
    processor = processor_seconds() - p0;
    return t.elapsed() / 1000.0;
}

double bare_round(int companies, const QString& folder, bench::BareDatabase& firme, double& processor) {
    QElapsedTimer t;
    t.start();
    const double p0 = processor_seconds();
    std::vector<std::string> users;
    for (int n = 1; n <= companies; ++n) {
        const std::string number = std::to_string(n);
        bench::BareDatabase company((folder + QString::number(n) + "/merko.fdb").toStdString());
        users.clear();
        company.fetch("select NAZIV, IME_PROGRAMA, WIN_USER from UPORABNIK order by NAZIV", {},
                      [&](const bench::BareRow& r) {
                          for (int i = 0; i < 3; ++i) users.emplace_back(r.is_null(i) ? std::string_view() : r.text(i));
                      });
        firme.begin();
        firme.execute("delete from UPORABNIK where FIRMA=?", {number});
        for (std::size_t u = 0; u < users.size(); u += 3)
            firme.execute("insert into UPORABNIK (FIRMA, NAZIV, IME_PROGRAMA, WIN_USER) values (?, ?, ?, ?)",
                          {number, users[u], users[u + 1], users[u + 2]});
        firme.commit();
    }
    processor = processor_seconds() - p0;
    return t.elapsed() / 1000.0;
}

// The register's copied users: how many, and the sum of their names' and Windows users' lengths.
std::pair<long long, long long> copied(bench::BareDatabase& firme) {
    std::pair<long long, long long> seen;
    firme.fetch("select count(*), sum(char_length(NAZIV) + char_length(WIN_USER)) from UPORABNIK where FIRMA>0", {},
                [&](const bench::BareRow& r) {
                    seen = {r.integer(0), r.is_null(1) ? 0 : r.integer(1)};
                });
    return seen;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zeter::set_user_interaction(std::make_unique<zeter::BatchUserInteraction>([](const QString&) {}));
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    const int largest = argc > 2 ? std::max(4, QString::fromLocal8Bit(argv[2]).toInt()) : 200;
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
    // The register's tables as the main window defines them: with them the copy runs
    // each company in one transaction, as it does in the program.
    zeter::TDatoteke defs;
    defs.ime_programa = QStringLiteral("ZAVIZ");
    defs.ime_baze = firme->name();
    zeter::define_register_tables(defs);
    zeter::set_table_definitions(&defs);
    // One company database is made; the others are copies of its file.
    QFile::remove(folder + "1/merko.fdb");
    if (!make_company(1)) {
        std::fprintf(stderr, "company 1 not made\n");
        return 1;
    }
    for (int n = 2; n <= largest; ++n) {
        const QString target = folder + QString::number(n) + "/merko.fdb";
        QDir().mkpath(folder + QString::number(n));
        QFile::remove(target);
        if (!QFile::copy(folder + "1/merko.fdb", target)) {
            std::fprintf(stderr, "company %d not made\n", n);
            return 1;
        }
    }
    for (int n = 3; n <= largest; ++n)
        zeter::execute_sql_params(QStringLiteral("insert into ZAVIZ (SIFRA, NAZIV) values (:S, :N)"),
                                  {{QStringLiteral("S"), n}, {QStringLiteral("N"), QStringLiteral("Podjetje %1").arg(n)}},
                                  firme->name(), false);
    // Each side replaces the users the other copied before it.
    bench::BareDatabase bare_firme(firme->definition().param("DATABASE").toStdString());
    bench::RatioGrowth growth("shared user base copy / bare client", "companies");
    for (const int companies : {largest / 4, largest / 2, largest}) {
        std::vector<double> copies, bares, ratios, copy_processor, bare_processor;
        for (int r = 0; r < rounds; ++r) {
            double copy = 0, bare = 0, copy_cpu = 0, bare_cpu = 0;
            std::pair<long long, long long> by_copy, by_bare;
            const auto run_copy = [&] {
                copy = copy_round(companies, firme->name(), copy_cpu);
                by_copy = copied(bare_firme);
            };
            const auto run_bare = [&] {
                bare = bare_round(companies, folder, bare_firme, bare_cpu);
                by_bare = copied(bare_firme);
            };
            if (r % 2 == 0) {
                run_copy();
                run_bare();
            } else {
                run_bare();
                run_copy();
            }
            if (copy < 0 || by_copy.first != static_cast<long long>(companies) * kUsers || by_copy != by_bare) {
                std::fprintf(stderr, "%d companies, round %d: %lld users copied, %lld by the bare client\n", companies,
                             r + 1, by_copy.first, by_bare.first);
                return 1;
            }
            copies.push_back(copy);
            bares.push_back(bare);
            copy_processor.push_back(copy_cpu);
            bare_processor.push_back(bare_cpu);
            ratios.push_back(copy / std::max(bare, 0.001));
        }
        growth.add(companies, ratios);
        std::printf(
            "%d companies of %d users: copy %.3f s, bare client %.3f s; processor %.3f s and %.3f s "
            "(medians)\n",
            companies, kUsers, bench::spread_of(copies).median, bench::spread_of(bares).median,
            bench::spread_of(copy_processor).median, bench::spread_of(bare_processor).median);
        std::fflush(stdout);
    }
    growth.print(stdout);
    zeter::set_table_definitions(nullptr);
    firme->close();
    return growth.worst_median() <= 1.5 ? 0 : 1;
}
