/*
 * Stores the company register in a fixed order: the database table first, then the company
 * folders, then the list in the settings file. A refused database write ends the run, so folders
 * and settings file stay untouched; a folder that cannot be made does not stop it. The steps share
 * one filtered, sorted list taken at the start and do not go back to the working copy. Failures
 * come back as text through an optional pointer.
 */
#include "admin/register/register_save.h"

#include "admin/register/archive_log.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/ini_values.h"
#include "core/paths/merko_ini.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/db/connection_manager.h"
#include "core/ui/splash.h"
#include "schema/companies/company_register_row.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <set>

namespace zeter {

namespace {

using CompanyRow = CompanyRegisterRow;

// The ascending numbers set the order of the database writes, the progress texts and the entries
// of the settings file.
std::vector<CompanyRow> rows_to_save(memdata::MemDataset& t) {
    std::vector<CompanyRow> rows = company_register_rows(t);
    std::erase_if(rows, [](const CompanyRow& r) { return r.name.isEmpty(); });
    std::sort(rows.begin(), rows.end(), [](const CompanyRow& a, const CompanyRow& b) { return a.number < b.number; });
    return rows;
}

// The splash may be null; the save then runs without showing progress.
void progress(TSplash* splash, const QString& text) {
    if (splash) splash->SetText(text, true);
}

// Compares the rows with the numbers already stored: a known number is updated, a new one inserted
// and logged. A stored company that is absent from the rows is left as it is, so this never
// removes one from the list.
bool save_into_zaviz(const std::vector<CompanyRow>& rows, const QString& connection, TSplash* splash, QString* error) {
    std::set<int> stored;
    {
        // The query lives only in this block and is gone before the transaction starts; just the
        // numbers are kept.
        std::unique_ptr<db::Query> q;
        OdpriQOptions o;
        o.connection_name = connection;
        o.show_errors = false;
        if (!odpri_q(QStringLiteral("select SIFRA, NAZIV from ZAVIZ order by SIFRA"), q, o)) {
            if (error) *error = QStringLiteral("Tabele ZAVIZ ni mogoče prebrati.");
            return false;
        }
        for (q->first(); !q->eof(); q->next()) stored.insert(q->field(QStringLiteral("SIFRA")).value().toInt());
    }
    db::Connection* c = db::find_connection(connection);
    QString failure;
    // Without a transaction each company would be stored alone: none is.
    if (!start_unit_transaction(c, &failure)) {
        if (error) *error = QStringLiteral("Podjetij ni mogoče zapisati v ZAVIZ: ") + failure;
        return false;
    }
    for (const CompanyRow& r : rows) {
        progress(splash, QStringLiteral("Zapisujem podjetja: %1...").arg(r.number));
        const SqlParams params = company_register_params(r);
        SqlResult result;
        bool ok = true;
        if (stored.count(r.number)) {
            ok = execute_sql_params(company_register_update_sql(), params, connection, false, 0, &result);
        } else {
            // The number was not in the list read above, so this normally deletes nothing; it
            // clears a row that turned up since, which the insert would otherwise meet. New
            // numbers are not added to the stored set, so a second row with the same number comes
            // here too and replaces the first.
            ok = execute_sql_params(QStringLiteral("delete from ZAVIZ where SIFRA=:SIFRA"),
                                    {{QStringLiteral("SIFRA"), r.number}}, connection, false, 0, &result) &&
                 execute_sql_params(company_register_insert_sql(), params, connection, false, 0, &result);
            ArchiveLogEntry log;
            log.company = r.number;
            log.task = QStringLiteral("Dodajanje podjetja (F2)");
            log.text = QStringLiteral("Dodajanje podjetja (%1) ").arg(r.number) + r.name;
            log.with_data = log.with_attachments = true;
            // The log row belongs to the addition: when it cannot be written, the company is not
            // stored either.
            if (ok && !write_archive_log(connection, log, &failure)) ok = false;
        }
        if (!ok) {
            // A failed log has put its own reason here; otherwise the statement's error is taken.
            // The text added next makes the string non-empty in every case, and the check after
            // the loop relies on that to roll back.
            if (failure.isEmpty()) failure = result.error;
            failure = QStringLiteral("Podjetja %1 ni mogoče zapisati v ZAVIZ: ").arg(r.number) + failure;
            break;
        }
    }
    if (!failure.isEmpty()) {
        rollback_transaction(c);
        if (error) *error = failure;
        return false;
    }
    QString commit_error;
    if (!commit_transaction(c, false, &commit_error)) {
        if (error) *error = QStringLiteral("Podjetij ni mogoče zapisati v ZAVIZ: ") + commit_error;
        return false;
    }
    return true;
}

}  // namespace

// A file that cannot be opened counts as having no section. Trimming removes the carriage return
// and inner blanks, so "[ podjetja ]" matches PODJETJA, while a header followed by other text on
// its line does not.
bool ini_has_section(const QString& ini_file, const QString& section) {
    QFile f(ini_file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QString text = decode_ini_bytes(f.readAll());
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']') &&
            line.mid(1, line.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool save_company_register(memdata::MemDataset& companies, const RegisterSaveRequest& request, TSplash* splash,
                           QString* error) {
    progress(splash, QStringLiteral("Zapisujem podjetja..."));
    const std::vector<CompanyRow> rows = rows_to_save(companies);
    if (request.to_database && !save_into_zaviz(rows, request.connection_name, splash, error)) return false;
    for (const CompanyRow& r : rows) {
        const QString folder = request.data_folder + QString::number(r.number);
        if (!QFileInfo(folder).isDir()) QDir().mkpath(folder);  // errors ignored
    }
    // The settings file: its old list goes, a new one is written only where the run keeps it.
    try {
        const bool has_section = ini_has_section(request.ini_file, QStringLiteral("PODJETJA"));
        // With neither condition true the file is not written at all. An existing section with
        // to_ini off is replaced by an empty list.
        if (request.to_ini || has_section) {
            progress(splash, QStringLiteral("Zapisujem INI datoteko..."));
            std::vector<std::pair<QString, QString>> entries;
            if (request.to_ini)
                for (const CompanyRow& r : rows) entries.emplace_back(QString::number(r.number), r.name);
            replace_ini_section(request.ini_file, QStringLiteral("PODJETJA"), entries);
        }
    } catch (const IniFileError& e) {
        if (error) *error = ini_write_failure_text(request.ini_file, e);
        return false;
    }
    return true;
}

}  // namespace zeter
