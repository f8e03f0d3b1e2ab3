#include "schema/companies/demo_data_folder.h"

#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/server/server_info.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/startup/company_databases.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/atomic_file.h"
#include "schema/companies/register_tables.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace zeter {

namespace {

struct DemoCompany {
    int number;
    const char* name;
    const char* tax_number;
};

const DemoCompany kCompanies[] = {{1, "Demo d.o.o.", "12345678"}, {2, "Vzorec s.p.", "87654321"}};

QByteArray demo_ini() {
    QByteArray text = "[PARAMS]\r\nDriverName=FIREBIRD\r\nDBEXT=fdb\r\n\r\n[PODJETJA]\r\n";
    for (const DemoCompany& c : kCompanies) text += QByteArray::number(c.number) + "=" + c.name + "\r\n";
    return text;
}

// Opens (and creates when missing) one database of the folder under a connection name.
std::unique_ptr<db::Connection> open_database(const QString& name, int company, const QString& file) {
    auto c = std::make_unique<db::Connection>(name);
    CompanyDatabaseRequest r;
    r.company = company;
    r.file_name = file;
    r.create_if_missing = true;
    open_company_database(*c, r);
    c->open();
    return c;
}

bool company_row_exists(int number, const QString& connection) {
    std::unique_ptr<db::Query> q;
    return odpri_q_param(QStringLiteral("select SIFRA from ZAVIZ where SIFRA=:SIFRA"), q,
                         {QStringLiteral("SIFRA"), QString::number(number)}, connection) &&
           !q->is_empty();
}

}  // namespace

DemoDataResult make_demo_data_folder(const QString& folder_arg) {
    DemoDataResult result;
    const QString folder = QDir(folder_arg).absolutePath() + "/";
    if (!QDir().mkpath(folder)) {
        result.error = "Mape " + folder + " ni mogoče ustvariti.";
        return result;
    }
    TPodatkiPodjetja& cc = current_company();
    cc.exe_dir = cc.data_dir = cc.direktorij = folder;
    cc.driver = u'I';
    cc.linux = true;
    cc.dbExt = QStringLiteral("fdb");
    cc.map.clear();
    cc.DBPath.clear();
    init_database_logins();

    const QString ini = folder + "merko.ini";
    if (!QFileInfo::exists(ini)) {
        AtomicFile f(ini);
        if (!f.write(demo_ini()) || !f.commit()) {
            result.error = "Datoteke " + ini + " ni mogoče zapisati.";
            return result;
        }
        result.created << ini;
    }

    auto note_new = [&](const QString& path) {
        if (!QFileInfo::exists(path)) result.created << path;
    };
    try {
        note_new(folder + "firme.fdb");
        auto firme = open_database(QStringLiteral("DEMO_FIRME"), 0, QStringLiteral("firme.fdb"));
        refresh_company_server_info(firme.get(), false);
        TDatoteke defs;
        defs.ime_programa = QStringLiteral("ZAVIZ");
        defs.ime_baze = firme->name();
        define_register_tables(defs);
        const RegisterUpgradeResult up = upgrade_register_database_again(defs, firme->name());
        if (!up.failed_tables.isEmpty()) {
            result.error = "Tabel ni mogoče kreirati: " + up.failed_tables.join(", ");
            return result;
        }
        for (const DemoCompany& c : kCompanies) {
            if (company_row_exists(c.number, firme->name())) continue;
            if (!execute_sql_params(QStringLiteral("insert into ZAVIZ (SIFRA, NAZIV, NEAKTIVNA, SINH, DAVCNA) "
                                                   "values (:SIFRA, :NAZIV, 0, 0, :DAVCNA)"),
                                    {{QStringLiteral("SIFRA"), c.number},
                                     {QStringLiteral("NAZIV"), QString::fromUtf8(c.name)},
                                     {QStringLiteral("DAVCNA"), QString::fromUtf8(c.tax_number)}},
                                    firme->name())) {
                result.error = "Podjetja " + QString::number(c.number) + " ni mogoče vpisati v ZAVIZ.";
                return result;
            }
            result.created << "ZAVIZ " + QString::number(c.number);
        }
        firme->close();

        note_new(folder + "skupna.fdb");
        auto shared = open_database(QStringLiteral("DEMO_SKUPNA"), 0, QStringLiteral("skupna.fdb"));
        TDatoteke shared_defs;
        shared_defs.ime_programa = QStringLiteral("ZAVIZ");
        shared_defs.ime_baze = shared->name();
        define_shared_tables(shared_defs);
        RegisterUpgradeResult shared_up;
        create_register_table({}, shared_defs, shared->name(), &shared_up);
        if (!shared_up.failed_tables.isEmpty()) {
            result.error = "Tabel ni mogoče kreirati: " + shared_up.failed_tables.join(", ");
            return result;
        }
        shared->close();

        for (const DemoCompany& c : kCompanies) {
            note_new(folder + QString::number(c.number) + "/merko.fdb");
            open_database("DEMO_PODJETJE_" + QString::number(c.number), c.number, {})->close();
        }
    } catch (const db::DbException& e) {
        result.error = e.message();
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace zeter
