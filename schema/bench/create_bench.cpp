// Creating and upgrading a database from definitions against the same DDL run as a
// script through isql-fb: 200 tables of 20 columns are created, then each gets one new
// column. Both sides run as whole processes, timed the same way from here (process
// start, attachment and, for the creation, the database's creation included), taking
// turns round by round; each side's database is then checked to hold every table and
// every new column. Printed: each side's mean, min and max, and the min / median / max of
// the rounds' ratios (goal: the creation's median at most 1.00, else exit 1); beside the
// clock, the processor time (user and system) of each side. The timed runs go at a
// quarter, half and all of the tables asked for, and print how both ratios grow over them
// (the goal holds at every size).
// Run by hand: build/schema/schema_create_bench [tables] [columns] [rounds] [option]
//   --create-only FILE   create the database FILE from the definitions, and end
//   --upgrade-only FILE  add the new column to every table of FILE, and end
//   --write-script DIR   write DIR/create.sql, the same creation as an isql-fb script
//                        that makes DIR/script.fdb, and end
//   --page-writes        one round, untimed, printing the pages each side wrote to its
//                        database (the engine's counter at the end of each process)
#include "benchsupport/ratio_growth.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/state/table_definitions.h"
#include "core/ui/batch_user_interaction.h"
#include "core/ui/user_interaction.h"
#include "schema/create_tables.h"
#include "schema/domains.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

const char* const kTypes[] = {"C20", "I", "R", "D", "V40", "C80", "N", "B", "M", "C5"};

// Every table has the same columns: their list is built once.
void define(zeter::TDatoteke& defs, int tables, int columns, bool upgraded) {
    QStringList fields{"AUTO_ID:A"};
    for (int c = 1; c < columns; ++c) fields << QString("F%1:%2").arg(c).arg(kTypes[c % 10]);
    if (upgraded) fields << "NOVO:C10";
    const QStringList keys{"AUTO_ID", "F1", "F2,F3"};
    for (int t = 0; t < tables; ++t) defs.dodaj(QString("B_T%1").arg(t, 3, 10, QChar('0')), false, fields, keys);
}

// The statements as an isql script; isql commits each DDL statement by itself.
void write_script(const QString& file, const QString& head, const QStringList& statements) {
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::exit(1);
    QString text = head;
    for (const QString& s : statements) {
        if (s.startsWith("CREATE TRIGGER"))
            text += "SET TERM ^ ;\n" + s + "^\nSET TERM ; ^\n";
        else
            text += (s.endsWith(';') ? s : s + ";") + "\n";
    }
    text += "COMMIT;\n";
    f.write(text.toUtf8());
}

// Processor seconds (user and system) of the children this process has waited for.
double children_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// A whole process, timed from its start to its end, on the clock and in processor time;
// false when it failed.
bool run_timed(const QString& program, const QStringList& args, double* seconds, double* cpu_seconds) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    const double cpu_before = children_cpu_seconds();
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    const bool finished = p.waitForFinished(-1);
    *seconds = t.elapsed() / 1000.0;
    *cpu_seconds = children_cpu_seconds() - cpu_before;
    const QByteArray err = p.readAllStandardError();
    if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !err.isEmpty()) {
        std::fprintf(stderr, "%s: exit %d %s\n", program.toLocal8Bit().constData(), p.exitCode(), err.constData());
        return false;
    }
    return true;
}

bool run_definitions(zeter::TDatoteke& defs, const QString& connection, QStringList* statements) {
    const zeter::KreirajVseResult r = zeter::kreiraj_vse(defs, {}, false, connection);
    if (!r.ok()) std::fprintf(stderr, "%lld tables failed\n", static_cast<long long>(r.failed_tables.size()));
    if (statements) *statements = r.statements;
    return r.ok();
}

std::unique_ptr<zeter::db::Connection> connect(const QString& file, bool create, const QString& name = "BENCH") {
    auto c = std::make_unique<zeter::db::Connection>(name);
    c->definition().driver_name = "FB";
    c->definition().set_param("DATABASE", file);
    c->definition().set_param("SQLDialect", "3");
    c->definition().set_param("CharacterSet", "WIN1250");
    if (create) c->definition().set_param("OpenMode", "Create");
    c->open();
    return c;
}

// Tables of the database, and those that have the upgrade's new column.
struct Shape {
    long long tables = 0;
    long long with_new_column = 0;
};
Shape shape_of(const QString& file) {
    auto c = connect(file, false);
    Shape s;
    zeter::db::Query q;
    q.set_connection_name("BENCH");
    q.set_sql("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$RELATION_NAME STARTING WITH 'B_T'");
    q.open();
    s.tables = q.field(0).as_integer();
    q.set_sql("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'NOVO'");
    q.open();
    s.with_new_column = q.field(0).as_integer();
    q.close();
    c->close();
    return s;
}

// Whether the database holds every table, each with the upgrade's new column; says so
// when it does not.
bool has_shape(const QString& file, int tables) {
    const Shape s = shape_of(file);
    if (s.tables == tables && s.with_new_column == tables) return true;
    std::fprintf(stderr, "%s: %lld tables, %lld with the new column, of %d\n", file.toLocal8Bit().constData(),
                 s.tables, s.with_new_column, tables);
    return false;
}

// The engine's count of pages written to the database since this process attached it.
const char* const kPageWrites = "SELECT MON$PAGE_WRITES FROM MON$IO_STATS WHERE MON$STAT_GROUP = 0";

long long page_writes(const QString& connection) {
    zeter::db::Query q;
    q.set_connection_name(connection);
    q.set_sql(kPageWrites);
    q.open();
    const long long n = q.field(0).as_integer();
    q.close();
    return n;
}

// isql-fb with the counter's query after the script; the count it printed, or -1.
long long isql_page_writes(const QString& script) {
    QFile f(script);
    if (!f.open(QIODevice::Append)) return -1;
    f.write(QByteArray("SELECT MON$PAGE_WRITES AS PAGE_WRITES FROM MON$IO_STATS WHERE MON$STAT_GROUP = 0;\n"));
    f.close();
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start("isql-fb", {"-q", "-user", "SYSDBA", "-i", script});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return -1;
    const QList<QByteArray> words = p.readAllStandardOutput().simplified().split(' ');
    bool ok = false;
    const long long n = words.isEmpty() ? -1 : words.last().toLongLong(&ok);
    return ok ? n : -1;
}

// Our side as its own process; the count it printed, or -1.
long long own_page_writes(const QString& self, const QStringList& args) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(self, args + QStringList{"--count-writes"});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return -1;
    bool ok = false;
    const long long n = p.readAllStandardOutput().trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

struct Figures {
    double total = 0, best = 1e9, worst = 0, cpu = 0;
    std::vector<double> seconds;
    void add(double s, double cpu_seconds) {
        total += s;
        best = std::min(best, s);
        worst = std::max(worst, s);
        cpu += cpu_seconds;
        seconds.push_back(s);
    }
};

// One step (the creation or the upgrade) of both sides in turn, the program's own process
// first when mine_first, then isql-fb running the script.
bool run_pair(bool mine_first, const QString& self, const QStringList& own_args, const QString& script, Figures& mine,
              Figures& isql) {
    for (int side = 0; side < 2; ++side) {
        double t = 0, cpu = 0;
        if ((side == 0) == mine_first) {
            if (!run_timed(self, own_args, &t, &cpu)) return false;
            mine.add(t, cpu);
        } else {
            if (!run_timed("isql-fb", {"-q", "-user", "SYSDBA", "-i", script}, &t, &cpu)) return false;
            isql.add(t, cpu);
        }
    }
    return true;
}

// Min, median and max of the rounds' ratios (mine / script, round by round).
std::array<double, 3> ratio_stats(const Figures& mine, const Figures& script) {
    std::vector<double> r;
    for (std::size_t i = 0; i < mine.seconds.size() && i < script.seconds.size(); ++i)
        r.push_back(mine.seconds[i] / std::max(script.seconds[i], 1e-6));
    std::sort(r.begin(), r.end());
    const std::size_t n = r.size();
    return {r.front(), n % 2 ? r[n / 2] : (r[n / 2 - 1] + r[n / 2]) / 2, r.back()};
}

// The clock's figures with the rounds' ratios, then the processor time alone: the clock
// holds the waits for the disk, which vary from run to run far more than the work of
// either side.
std::array<double, 3> print_row(const char* what, const Figures& mine, const Figures& script, int rounds) {
    const std::array<double, 3> r = ratio_stats(mine, script);
    std::printf("%-22s %8.2fs (%.2f-%.2f) %8.2fs (%.2f-%.2f)  ratio %.3f / %.3f / %.3f\n", what, mine.total / rounds,
                mine.best, mine.worst, script.total / rounds, script.best, script.worst, r[0], r[1], r[2]);
    std::printf("%-22s %8.2fs %20.2fs %13s ratio %.3f (of the sums)\n", "  processor time", mine.cpu / rounds,
                script.cpu / rounds, "", mine.cpu / script.cpu);
    return r;
}

constexpr double kCreateGoal = 1.00;  // the creation's median ratio

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Progress lines would only slow the run down.
    zeter::set_user_interaction(std::make_unique<zeter::BatchUserInteraction>([](const QString&) {}));
    QStringList args = app.arguments().mid(1);
    auto take_option = [&](const char* name, QString* value) {
        const int i = args.indexOf(name);
        if (i < 0) return true;
        if (i + 1 >= args.size()) return false;
        *value = args.at(i + 1);
        args.remove(i, 2);
        return true;
    };
    const bool count_writes = args.removeAll("--count-writes") > 0;
    const bool page_writes_round = args.removeAll("--page-writes") > 0;
    QString create_file, upgrade_file, script_dir;
    if (!take_option("--create-only", &create_file) || !take_option("--upgrade-only", &upgrade_file) ||
        !take_option("--write-script", &script_dir)) {
        std::fprintf(stderr, "the option needs a file or folder\n");
        return 2;
    }
    const int tables_asked = args.size() > 0 ? args.at(0).toInt() : 200;
    const int columns = args.size() > 1 ? args.at(1).toInt() : 20;
    const int rounds = args.size() > 2 ? args.at(2).toInt() : 5;
    if (tables_asked <= 0 || columns <= 1 || rounds <= 0) {
        std::fprintf(stderr, "usage: schema_create_bench [tables] [columns > 1] [rounds] "
                             "[--create-only FILE | --upgrade-only FILE | --write-script DIR | --page-writes]\n");
        return 2;
    }
    const bool own_side = !create_file.isEmpty() || !upgrade_file.isEmpty();
    // The timed runs get the lock folder from here; a run of one side by hand makes its own.
    std::optional<QTemporaryDir> dir;
    if (!own_side || qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) dir.emplace();
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
        QDir().mkpath(dir->path() + "/lock");
        qputenv("FIREBIRD_LOCK", (dir->path() + "/lock").toLocal8Bit());
    }

    // The program's side, one process each: it defines its tables once, as the program does.
    if (own_side) {
        const bool create = !create_file.isEmpty();
        zeter::TDatoteke list;
        list.ime_baze = "BENCH";
        define(list, tables_asked, columns, !create);
        auto c = connect(create ? create_file : upgrade_file, create);
        // A second attachment keeps the database open while the run reconnects, so
        // that the counter covers the whole run.
        std::unique_ptr<zeter::db::Connection> watch;
        if (count_writes) watch = connect(create ? create_file : upgrade_file, false, "WATCH");
        zeter::set_table_definitions(&list);
        const bool ok = run_definitions(list, "BENCH", nullptr);
        zeter::set_table_definitions(nullptr);
        c->close();
        if (ok && watch) std::printf("%lld\n", page_writes("WATCH"));
        return ok ? 0 : 1;
    }

    bench::RatioGrowth create_growth("create, definitions / isql script", "tables");
    bench::RatioGrowth upgrade_growth("upgrade, definitions / isql script", "tables");
    // A script or a count of page writes is of the size asked for alone.
    const bool one_size = !script_dir.isEmpty() || page_writes_round;
    const std::vector<int> all_sizes =
        one_size ? std::vector<int>{tables_asked}
                 : std::vector<int>{std::max(1, tables_asked / 4), std::max(1, tables_asked / 2), tables_asked};
    double worst_create = 0;
    for (const int tables : all_sizes) {
        zeter::TDatoteke defs, wider;
        defs.ime_baze = wider.ime_baze = "BENCH";
        define(defs, tables, columns, false);
        define(wider, tables, columns, true);

        // The statements both sides run, from a database of their own (not timed).
        QStringList created, upgraded;
        {
            auto c = connect(dir->path() + QString("/statements%1.fdb").arg(tables), true);
            zeter::set_table_definitions(&defs);
            if (!run_definitions(defs, "BENCH", &created)) return 1;
            zeter::set_table_definitions(&wider);
            if (!run_definitions(wider, "BENCH", &upgraded)) return 1;
            zeter::set_table_definitions(nullptr);
            c->close();
        }
        QStringList domains;
        for (const zeter::rec_merko_domene& d : defs.merko_domene)
            domains << zeter::create_domain_sql(d.tip, d.dolzina, true);
        auto create_script = [&](const QString& script, const QString& database) {
            write_script(script,
                         "SET SQL DIALECT 3;\nCREATE DATABASE '" + database +
                             "' USER 'SYSDBA' PAGE_SIZE 8192 "
                             "DEFAULT CHARACTER SET WIN1250;\n",
                         domains + created);
        };
        if (!script_dir.isEmpty()) {
            const QString folder = QDir(script_dir).absolutePath();
            create_script(folder + "/create.sql", folder + "/script.fdb");
            return 0;
        }

        const QString self = QCoreApplication::applicationFilePath();
        const QStringList sizes{QString::number(tables), QString::number(columns)};
        if (page_writes_round) {
            const QString mine = dir->path() + "/definitions.fdb", script_db = dir->path() + "/script.fdb";
            create_script(dir->path() + "/create.sql", script_db);
            write_script(dir->path() + "/upgrade.sql", "CONNECT '" + script_db + "' USER 'SYSDBA';\n", upgraded);
            const long long create_mine = own_page_writes(self, sizes + QStringList{"--create-only", mine});
            const long long create_isql = isql_page_writes(dir->path() + "/create.sql");
            const long long upgrade_mine = own_page_writes(self, sizes + QStringList{"--upgrade-only", mine});
            const long long upgrade_isql = isql_page_writes(dir->path() + "/upgrade.sql");
            if (!has_shape(mine, tables) || !has_shape(script_db, tables)) return 1;
            if (create_mine < 0 || create_isql < 0 || upgrade_mine < 0 || upgrade_isql < 0) {
                std::fprintf(stderr, "a side did not print its page writes\n");
                return 1;
            }
            std::printf("%d tables x %d columns, pages written   definitions   isql script\n", tables, columns);
            std::printf("create              %12lld %13lld\n", create_mine, create_isql);
            std::printf("upgrade (+1 column) %12lld %13lld\n", upgrade_mine, upgrade_isql);
            return 0;
        }
        Figures create_mine, create_script_t, upgrade_mine, upgrade_script_t;
        for (int r = 0; r < rounds; ++r) {
            const QString round = QString("%1-%2").arg(tables).arg(r);
            const QString mine = dir->path() + "/definitions" + round + ".fdb";
            const QString script_db = dir->path() + "/script" + round + ".fdb";
            const QString create_sql = dir->path() + "/create" + round + ".sql";
            const QString upgrade_sql = dir->path() + "/upgrade" + round + ".sql";
            create_script(create_sql, script_db);
            write_script(upgrade_sql, "CONNECT '" + script_db + "' USER 'SYSDBA';\n", upgraded);
            // Turns: the side that goes first changes every round.
            const bool mine_first = r % 2 == 0;
            if (!run_pair(mine_first, self, sizes + QStringList{"--create-only", mine}, create_sql, create_mine,
                          create_script_t) ||
                !run_pair(mine_first, self, sizes + QStringList{"--upgrade-only", mine}, upgrade_sql, upgrade_mine,
                          upgrade_script_t))
                return 1;
            // Both sides must have made every table and added every column.
            if (!has_shape(mine, tables) || !has_shape(script_db, tables)) return 1;
            std::printf("round %d: create %.2f s / %.2f s ratio %.3f, upgrade %.2f s / %.2f s ratio %.3f\n", r + 1,
                        create_mine.seconds.back(), create_script_t.seconds.back(),
                        create_mine.seconds.back() / create_script_t.seconds.back(), upgrade_mine.seconds.back(),
                        upgrade_script_t.seconds.back(), upgrade_mine.seconds.back() / upgrade_script_t.seconds.back());
            std::fflush(stdout);
        }

        std::printf("%d tables x %d columns: %lld statements to create, %lld to upgrade; %d rounds, whole processes\n",
                    tables, columns, static_cast<long long>(domains.size() + created.size()),
                    static_cast<long long>(upgraded.size()), rounds);
        std::printf("%-22s %26s %26s  %s\n", "", "definitions (min-max)", "isql script (min-max)",
                    "ratio min / median / max");
        const std::array<double, 3> create = print_row("create", create_mine, create_script_t, rounds);
        print_row("upgrade (+1 column)", upgrade_mine, upgrade_script_t, rounds);
        worst_create = std::max(worst_create, create[1]);
        std::vector<double> create_ratios, upgrade_ratios;
        for (std::size_t i = 0; i < create_mine.seconds.size(); ++i) {
            create_ratios.push_back(create_mine.seconds[i] / create_script_t.seconds[i]);
            upgrade_ratios.push_back(upgrade_mine.seconds[i] / upgrade_script_t.seconds[i]);
        }
        create_growth.add(tables, create_ratios);
        upgrade_growth.add(tables, upgrade_ratios);
    }
    create_growth.print(stdout);
    upgrade_growth.print(stdout);
    std::printf("goal: the creation's median ratio at most %.2f at every size\n", kCreateGoal);
    if (worst_create > kCreateGoal) {
        std::fprintf(stderr, "goal missed: the creation's median ratio %.3f is above %.2f\n", worst_create,
                     kCreateGoal);
        return 1;
    }
    return 0;
}
