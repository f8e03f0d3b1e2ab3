/*
 * Adds up a company's disk use by kind of file. company_database_sizes first counts the databases
 * kept outside the company folder, when a database path is set, either from a folder of server
 * files or by asking the server about one database at a time. It then sorts the files of the
 * company folder by the end of their names into the same sums, so both sources can add to one
 * figure. Rounding and the total come last, when all the sums are complete.
 */
#include "admin/files/company_sizes.h"

#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/paths/database_names.h"
#include "core/paths/folder_slash.h"
#include "core/startup/company_databases.h"
#include "core/state/company_state.h"

#include <QDate>
#include <QFile>

#include <cmath>
#include <filesystem>

namespace zeter {

namespace fs = std::filesystem;

namespace {

fs::path native(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

// The size of a regular file that is no link; 0 for anything else or on an error.
double regular_size(const fs::directory_entry& entry) {
    // The error code overloads keep a vanished or unreadable file from throwing in the middle of a
    // count.
    std::error_code ec;
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) return 0;
    const auto size = entry.file_size(ec);
    return ec ? 0 : static_cast<double>(size);
}

// The link test is needed because is_directory follows links and would accept a link to a folder.
bool real_folder(const fs::directory_entry& entry) {
    std::error_code ec;
    return !entry.is_symlink(ec) && entry.is_directory(ec);
}

// For example, 1572864 bytes with a unit of 1048576 give 1.5; the factor 100 keeps two decimals.
double rounded(double value, double unit) { return std::round(value / unit * 100.0) / 100.0; }

}  // namespace

double folder_size(const QString& folder, bool with_subfolders) {
    double total = 0;
    std::error_code ec;
    if (!with_subfolders) {
        // A folder that cannot be opened sets ec, so the loop does not start and the result is 0.
        // An error while stepping ends the loop with what was added so far.
        fs::directory_iterator it(native(folder), fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) total += regular_size(*it);
        return total;
    }
    // Without the option to follow directory links, the recursive iterator does not descend into
    // them, which also rules out endless loops.
    fs::recursive_directory_iterator it(native(folder), fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) total += regular_size(*it);
    return total;
}

double database_size_on_server(const QString& file_name, int company) {
    // The connection name carries the company number.
    db::Connection c(QStringLiteral("BAZA_DIR_") + QString::number(company));
    double size = 0;
    try {
        CompanyDatabaseRequest r;
        r.company = company;
        r.file_name = file_name;
        open_company_database(c, r);
        c.open();
        db::Query q;
        q.set_connection(&c);
        q.set_sql(QStringLiteral("select MON$DATABASE_NAME, MON$PAGE_SIZE, MON$PAGES FROM MON$DATABASE"));
        q.open();
        // Both factors become doubles before they are multiplied, so a large database cannot
        // overflow an integer product.
        if (!q.is_empty())
            size = static_cast<double>(q.field(QStringLiteral("MON$PAGES")).as_integer()) *
                   static_cast<double>(q.field(QStringLiteral("MON$PAGE_SIZE")).as_integer());
        q.close();
    } catch (const db::DbException&) {
        // A database that does not exist or does not open counts as 0; the caller's probing of
        // many years relies on this.
        size = 0;
    }
    c.close();
    return size;
}

DatabaseSizes company_database_sizes(const QString& data_folder, int company, const QString& server_folder,
                                     double unit) {
    DatabaseSizes s;
    // Without a database path the databases are looked for in the company folder alone.
    if (!current_company().DBPath.isEmpty()) {
        if (!server_folder.isEmpty()) {
            // Company 12 gives the prefix V0012.
            const QString prefix = QStringLiteral("V%1").arg(company, 4, 10, QLatin1Char('0'));
            std::error_code ec;
            for (fs::directory_iterator it(native(server_folder), ec), end; !ec && it != end; it.increment(ec)) {
                const QString name = QFile::decodeName(it->path().filename().string().c_str()).toUpper();
                if (!name.startsWith(prefix)) continue;
                const double size = regular_size(*it);
                bool is_number = false;
                // Position 6 follows the five-character prefix and one separator.
                // V0012_2023_PODATKI.FDB yields 2023 and counts as past; V0012_PODATKI.FDB yields
                // PODA, which is no number, and counts as current.
                const bool past = name.mid(6, 4).toInt(&is_number) >= 1 && is_number;
                if (name.endsWith(QLatin1String("_PODATKI.FDB")))
                    (past ? s.past_data : s.data) += size;
                else if (name.endsWith(QLatin1String("_PRILOGE.FDB")) || name.endsWith(QLatin1String("_DOKUMENTI.FDB")))
                    (past ? s.past_attachments : s.attachments) += size;
            }
        } else {
            s.data = database_size_on_server(company_database_path(-1, company), company);
            s.attachments = database_size_on_server(attachments_database_path(-1, company), company);
            // The documents database and the other years are asked for only when a main or
            // attachments database was found, which saves up to 27 further connection attempts for
            // a company without any.
            if (s.data + s.attachments > 0) {
                s.attachments += database_size_on_server(documents_database_path(company), company);
                const int year = QDate::currentDate().year();
                // In 2025 this asks for the years 2015 to 2027.
                for (int y = year - 10; y <= year + 2; ++y) {
                    if (y <= 2000 || y > 9999) continue;
                    s.past_data += database_size_on_server(company_database_path(y, company), company);
                    s.past_attachments += database_size_on_server(attachments_database_path(y, company), company);
                }
            }
        }
    }
    const QString folder = with_slash(data_folder) + QString::number(company);
    std::error_code ec;
    for (fs::directory_iterator it(native(folder), ec), end; !ec && it != end; it.increment(ec)) {
        // A real subfolder goes whole into one sum, whatever its files are called. A link to a
        // folder falls through to regular_size and adds 0.
        if (real_folder(*it)) {
            s.subfolders += folder_size(QFile::decodeName(it->path().string().c_str()));
            continue;
        }
        const double size = regular_size(*it);
        const QString name = QFile::decodeName(it->path().filename().string().c_str()).toUpper();
        // The order of the tests matters: 2023_MERKO.FDB also ends with MERKO.FDB, so the endings
        // with the underscore must be tried first or past years would count as current.
        if (name.endsWith(QLatin1String("_MERKO.FDB")))
            s.past_data += size;
        else if (name.endsWith(QLatin1String("_MERKO_PRILOGE.FDB")))
            s.past_attachments += size;
        else if (name.endsWith(QLatin1String("MERKO.FDB")))
            s.data += size;
        else if (name.endsWith(QLatin1String("MERKO_PRILOGE.FDB")) || name.endsWith(QLatin1String("MERKO_DOKUMENTI.FDB")))
            s.attachments += size;
        else if (name.endsWith(QLatin1String(".ZIP")))
            s.zip += size;
        else
            s.other += size;
    }
    // A unit of 0 leaves the values in bytes and avoids a division by zero.
    if (unit != 0) {
        for (double* v : {&s.data, &s.attachments, &s.zip, &s.past_data, &s.past_attachments, &s.subfolders, &s.other})
            *v = rounded(*v, unit);
    }
    // The total adds the rounded values, so it agrees with the columns shown beside it.
    s.total = s.data + s.attachments + s.zip + s.past_data + s.past_attachments + s.subfolders + s.other;
    return s;
}

}  // namespace zeter
