/*
 * Builds the in-memory table of companies and fills it from one of two sources, the settings file
 * or the ZAVIZ table, and carries the connection settings into the program-wide current_company.
 * define_company_table has to run before either loader, because both add rows to fields and an
 * index that already exist. The number range is then worked out from whatever rows the table
 * holds.
 */
#include "admin/company_register.h"

#include "admin/program_globals.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/ini_values.h"
#include "core/paths/merko_ini.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/paths/folder_slash.h"
#include "schema/companies/company_register_row.h"

#include <QFile>

namespace zeter {

// Looks at each row, so the rows may stand in any order: 7, 3, 12 gives first 3 and last 12. A
// table without the number column gives 0 and 0, like an empty one.
CompanyRange register_company_range(const memdata::MemDataset& companies) {
    CompanyRange range;
    const int number_col = companies.field_index(QString(kCompanyNumberColumn));
    if (number_col < 0) return range;
    for (const db::Row& row : companies.rows()) {
        const int n = row[static_cast<std::size_t>(number_col)].toInt();
        if (n <= 0) continue;
        // 0 in first means that no number was found yet; skipping numbers below 1 keeps that mark
        // unambiguous.
        if (range.first == 0 || n < range.first) range.first = n;
        if (n > range.last) range.last = n;
    }
    return range;
}

using memdata::MemDataset;
using memdata::CopyOptions;

namespace {

// The result is trimmed, so a value of blanks only counts as empty in the callers' checks.
QString params(const QString& ini, const char* key, const QString& default_value = {}) {
    QString value;
    return ini_value_read_write(ini, kIniRead, QString::fromLatin1(key), value, QStringLiteral("PARAMS"), default_value)
        .trimmed();
}

}  // namespace

RegisterSettings read_ini_settings(const QString& ini) {
    RegisterSettings s;
    s.driver = params(ini, "DriverName", QStringLiteral("FIREBIRD"));
    s.ip = params(ini, "IP");
    s.map = params(ini, "MAP");
    s.dbpath = params(ini, "DBPATH");
    s.dbpath2 = params(ini, "DBPATH2");
    s.linux_dir = params(ini, "LINUXDIR");
    TPodatkiPodjetja& cc = current_company();
    cc.driver = u'I';
    cc.driver_name = s.driver.toUpper();
    cc.exe_dir = installation_folder();
    cc.dbExt = params(ini, "DBEXT", QStringLiteral("fdb"));
    cc.DBPath = s.dbpath;
    // With an empty DBPATH the server paths and ShareDBPath keep the values they had before the
    // call.
    if (!cc.DBPath.isEmpty()) {
        cc.DBPath = with_server_separator(cc.DBPath);
        cc.ServerPath = cc.DBPath;
        cc.ShareDBPath = params(ini, "SHAREDBPATH");
        cc.DBPath2 = with_server_separator(s.dbpath2);
    }
    return s;
}

void define_company_table(MemDataset& t) {
    // Closing and clearing first lets the table be defined again without doubled fields.
    t.close();
    t.clear_field_defs();
    for (const CompanyRegisterColumn& c : company_register_columns())
        if (c.type != db::FieldType::Unknown) t.add_field(QString(c.name), c.type, c.size);
    t.add_index(QStringLiteral("IdxSifra"), QString(kCompanyNumberColumn));
    t.open();
    t.set_active_index(QStringLiteral("IdxSifra"));
}

// Adds to the rows already there, unlike the ZAVIZ loader, which empties the table first. An
// oversized or unreadable file gives 0 without an error text.
int load_companies_from_ini(const QString& ini, MemDataset& t, QStringList* errors) {
    QFile f(ini);
    if (f.size() > kMaxIniSize || !f.open(QIODevice::ReadOnly)) return 0;
    const QString text = decode_ini_bytes(f.readAll());
    bool in_section = false;
    int added = 0;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // A heading without its closing bracket ends the section too.
            in_section = close > 0 && line.mid(1, close - 1).trimmed().compare(u"PODJETJA", Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!in_section || eq < 0) continue;
        const QString key = line.left(eq).trimmed().toString();
        // Text that is no number converts to 0 and so fails the same range check as 0 or 5001.
        const int number = key.toInt();
        if (number < 1 || number > 5000) {
            if (errors) *errors << QStringLiteral("MERKO.INI - Napačna št. podjetja \"") + key + QStringLiteral("\"!");
            continue;
        }
        if (t.append_record({number, ini_line_value(line.mid(eq + 1))})) ++added;
    }
    return added;
}

bool load_companies_from_zaviz(const QString& connection_name, MemDataset& t) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = connection_name;
    o.show_errors = false;
    if (!odpri_q(QStringLiteral("select * from ZAVIZ where SIFRA>=1 and SIFRA<=5000 order by SIFRA"), q, o)) return false;
    // Emptied only once the query has opened, so a failed query leaves the earlier rows in place.
    t.empty_table();
    CopyOptions copy;
    copy.structure = false;
    copy.append = true;
    const bool ok = t.copy_from(*q, copy);
    t.set_active_index(QStringLiteral("IdxSifra"));
    return ok;
}

}  // namespace zeter
