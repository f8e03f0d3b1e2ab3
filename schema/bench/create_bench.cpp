// Creating and upgrading a database from definitions against the same DDL run as a
// script through isql-fb: 200 tables of 20 columns are created, then each gets one new
// column. Run by hand: build/schema/schema_create_bench [tables] [columns] [option]
//   --create-only        only create the database from the definitions (to be timed
//                        from outside against the script)
//   --write-script DIR   write DIR/create.sql, the same creation as an isql-fb script
//                        that makes DIR/script.fdb, and end
#include "core/db/connection.h"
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

#include <cstdio>
#include <cstdlib>

namespace {

const char* const kTypes[] = {"C20", "I", "R", "D", "V40", "C80", "N", "B", "M", "C5"};

void define(zeter::TDatoteke& defs, int tables, int columns, bool upgraded) {
    for (int t = 0; t < tables; ++t) {
        QStringList fields{"AUTO_ID:A"};
        for (int c = 1; c < columns; ++c) fields << QString("F%1:%2").arg(c).arg(kTypes[c % 10]);
        if (upgraded) fields << "NOVO:C10";
        defs.dodaj(QString("B_T%1").arg(t, 3, 10, QChar('0')), false, fields, {"AUTO_ID", "F1", "F2,F3"});
    }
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

double run_isql(const QString& script) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start("isql-fb", {"-q", "-user", "SYSDBA", "-i", script});
    p.waitForFinished(-1);
    const double s = t.elapsed() / 1000.0;
    const QByteArray err = p.readAllStandardError();
    if (p.exitCode() != 0 || !err.isEmpty()) std::fprintf(stderr, "isql-fb: %s\n", err.constData());
    return s;
}

double create_run(const QString& connection, zeter::TDatoteke& defs, QStringList* statements) {
    QElapsedTimer t;
    t.start();
    const zeter::KreirajVseResult r = zeter::kreiraj_vse(defs, {}, false, connection);
    const double s = t.elapsed() / 1000.0;
    if (!r.ok()) std::fprintf(stderr, "%lld tables failed\n", static_cast<long long>(r.failed_tables.size()));
    *statements = r.statements;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Progress lines would only slow the run down.
    zeter::set_user_interaction(std::make_unique<zeter::BatchUserInteraction>([](const QString&) {}));
    QStringList args = app.arguments().mid(1);
    const bool create_only = args.removeAll("--create-only") > 0;
    QString script_dir;
    if (const int i = args.indexOf("--write-script"); i >= 0) {
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "--write-script needs a folder\n");
            return 2;
        }
        script_dir = args.at(i + 1);
        args.remove(i, 2);
    }
    const int tables = args.size() > 0 ? args.at(0).toInt() : 200;
    const int columns = args.size() > 1 ? args.at(1).toInt() : 20;
    if (tables <= 0 || columns <= 1) {
        std::fprintf(stderr, "usage: schema_create_bench [tables] [columns > 1] [--create-only | --write-script DIR]\n");
        return 2;
    }
    QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
        QDir().mkpath(dir.path() + "/lock");
        qputenv("FIREBIRD_LOCK", (dir.path() + "/lock").toLocal8Bit());
    }
    const QString path = dir.path() + "/defs.fdb";
    zeter::db::Connection c("BENCH");
    c.definition().driver_name = "FB";
    c.definition().set_param("DATABASE", path);
    c.definition().set_param("SQLDialect", "3");
    c.definition().set_param("CharacterSet", "WIN1250");
    c.definition().set_param("OpenMode", "Create");
    c.open();

    zeter::TDatoteke defs;
    defs.ime_baze = "BENCH";
    define(defs, tables, columns, false);
    zeter::set_table_definitions(&defs);
    QStringList created, upgraded;
    const double t_create = create_run("BENCH", defs, &created);
    QStringList domains;
    for (const zeter::rec_merko_domene& d : defs.merko_domene) domains << zeter::create_domain_sql(d.tip, d.dolzina, true);
    auto create_script = [&](const QString& folder) {
        write_script(folder + "/create.sql",
                     "SET SQL DIALECT 3;\nCREATE DATABASE '" + folder + "/script.fdb' USER 'SYSDBA' PAGE_SIZE 8192 "
                     "DEFAULT CHARACTER SET WIN1250;\n",
                     domains + created);
    };
    if (create_only) {
        c.close();
        std::printf("create %.2fs\n", t_create);
        return 0;
    }
    if (!script_dir.isEmpty()) {
        c.close();
        create_script(QDir(script_dir).absolutePath());
        return 0;
    }
    zeter::TDatoteke wider;
    wider.ime_baze = "BENCH";
    define(wider, tables, columns, true);
    zeter::set_table_definitions(&wider);
    const double t_upgrade = create_run("BENCH", wider, &upgraded);
    c.close();

    // The same DDL, domains first, as isql scripts on a database of their own.
    create_script(dir.path());
    write_script(dir.path() + "/upgrade.sql", "CONNECT '" + dir.path() + "/script.fdb' USER 'SYSDBA';\n", upgraded);
    const double s_create = run_isql(dir.path() + "/create.sql");
    const double s_upgrade = run_isql(dir.path() + "/upgrade.sql");

    std::printf("%d tables x %d columns: %lld statements to create, %lld to upgrade\n", tables, columns,
                static_cast<long long>(domains.size() + created.size()), static_cast<long long>(upgraded.size()));
    std::printf("%-22s %12s %12s\n", "", "definitions", "isql script");
    std::printf("%-22s %11.2fs %11.2fs\n", "create", t_create, s_create);
    std::printf("%-22s %11.2fs %11.2fs\n", "upgrade (+1 column)", t_upgrade, s_upgrade);
    return 0;
}
