/*
 * Reads the MON$ATTACHMENTS table of one Firebird database after another into a single in-memory
 * list. The two collectors at the end choose the databases, create the list and call
 * collect_company_database_attachments for each, which defines the connection and its login. From
 * there collect_database_attachments runs the query and appends row by row through
 * add_attachment_row. The functions for a single database only append, so create_attachment_list
 * has to run before them. A database that fails does not stop a run: its error text goes into the
 * summary and the next one follows.
 */
#include "admin/attachments/attachment_list.h"

#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/database_names.h"
#include "core/startup/company_databases.h"
#include "core/startup/server_logins.h"
#include "core/system/workstation.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "core/ui/user_interaction.h"

#include <QFileInfo>

#include <algorithm>

namespace zeter {

using memdata::MemDataset;

namespace {

// A missing column gives an empty text instead of an error. The rows come from "select *", and the
// set of MON$ columns differs between server versions.
QString text_of(const db::Dataset& row, const char* field) {
    const db::Field f = row.field(QString::fromLatin1(field));
    return f.exists() ? f.as_string().trimmed() : QString();
}

// A missing column reads as 0, which the test of MON$SYSTEM_FLAG in collect_database_attachments
// relies on.
qint64 number_of(const db::Dataset& row, const char* field) {
    const db::Field f = row.field(QString::fromLatin1(field));
    return f.exists() ? f.as_integer() : 0;
}

// A server's "I/O error ... open ... No such file or directory": there is nothing to be in.
bool database_missing(const db::DbException& e) {
    // Only the message text tells a missing database from other failures. A message worded
    // differently does not match and the database then counts as Unknown, never as free of users.
    return e.message().contains(QLatin1String("No such file"), Qt::CaseInsensitive) ||
           e.message().contains(QLatin1String("The system cannot find"), Qt::CaseInsensitive);
}

// The destructor takes the busy cursor back on every way out of the collectors, an exception
// included.
struct BusyCursor {
    BusyCursor() { user_interaction().set_busy_cursor(true); }
    ~BusyCursor() { user_interaction().set_busy_cursor(false); }
};

}  // namespace

void create_attachment_list(MemDataset& list) {
    list.close();
    list.clear_field_defs();
    list.add_field(QStringLiteral("ZapStev"), db::FieldType::Integer);
    list.add_field(QStringLiteral("Podjetje"), db::FieldType::VarChar, 40);
    list.add_field(QStringLiteral("AttachId"), db::FieldType::Integer);
    list.add_field(QStringLiteral("StatId"), db::FieldType::Integer);
    list.add_field(QStringLiteral("State"), db::FieldType::Integer);
    list.add_field(QStringLiteral("FbUser"), db::FieldType::VarChar, 20);
    list.add_field(QStringLiteral("PostajaIp"), db::FieldType::VarChar, 40);
    list.add_field(QStringLiteral("PostajaIme"), db::FieldType::VarChar, 20);
    list.add_field(QStringLiteral("TimeStamp"), db::FieldType::VarChar, 20);
    list.add_field(QStringLiteral("Process"), db::FieldType::VarChar, 80);
    list.add_field(QStringLiteral("AttachName"), db::FieldType::VarChar, 80);
    // Sorts by company, then station name, then address; report_company_attachments activates this
    // index by its name.
    list.add_index(memdata::IndexDef{QStringLiteral("IDX1"), QStringLiteral("ZapStev;PostajaIme;PostajaIp"), false,
                                     true, false});
    // Process and attachment names on the server can be longer than the 80 characters defined
    // above, so cutting is switched on before the list opens.
    list.set_cut_long_texts(true);
    list.open();
}

void add_attachment_row(MemDataset& list, const db::Dataset& row, int company, const QString& company_name) {
    const QString address = text_of(row, "MON$REMOTE_ADDRESS");
    // For TCPv6 the name comes from the server's own column; otherwise it is looked up from the
    // address without its port, so a suffix "/51234" is dropped for the lookup but stays in
    // PostajaIp. A connection without an address keeps an empty station name.
    QString host;
    if (text_of(row, "MON$REMOTE_PROTOCOL").compare(QLatin1String("TCPv6"), Qt::CaseInsensitive) == 0)
        host = text_of(row, "MON$REMOTE_HOST");
    else if (!address.isEmpty())
        host = host_name_by_address(address.section(u'/', 0, 0));  // Firebird 3 adds "/port"
    list.append();
    list.clear_values();
    list.set_value(QStringLiteral("ZapStev"), company);
    list.set_value(QStringLiteral("Podjetje"), company_name);
    list.set_value(QStringLiteral("AttachId"), number_of(row, "MON$ATTACHMENT_ID"));
    list.set_value(QStringLiteral("StatId"), number_of(row, "MON$STAT_ID"));
    list.set_value(QStringLiteral("State"), number_of(row, "MON$STATE"));
    list.set_value(QStringLiteral("FbUser"), text_of(row, "MON$USER"));
    list.set_value(QStringLiteral("PostajaIp"), address);
    list.set_value(QStringLiteral("PostajaIme"), host);
    list.set_value(QStringLiteral("TimeStamp"), text_of(row, "MON$TIMESTAMP"));
    list.set_value(QStringLiteral("Process"), text_of(row, "MON$REMOTE_PROCESS"));
    list.set_value(QStringLiteral("AttachName"), text_of(row, "MON$ATTACHMENT_NAME"));
    list.post();
}

// The result starts as None, and each early return either keeps that or sets Unknown with a
// reason. If the query fails half-way, the rows already appended stay in the list and in
// check.rows although the result is Unknown.
AttachmentCheck collect_database_attachments(db::Connection& c, MemDataset& list, int company,
                                             const QString& company_name) {
    AttachmentCheck check;
    const QString path = c.definition().param(QStringLiteral("DATABASE"));
    // Only a path without a server part can be tested on this machine's disk. One with a server
    // goes on to the open, where database_missing recognises the absent file from the error.
    if (!db::Connection::path_has_server(path) && !QFileInfo::exists(path)) return check;
    try {
        c.open();
        db::Query monitoring;
        monitoring.set_connection(&c);
        // RDB$RELATIONS is asked first, so that a database without the monitoring table is
        // reported as too old and not with a plain SQL error from the select below.
        monitoring.set_sql(QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME='MON$ATTACHMENTS'"));
        monitoring.open();
        const bool has_monitoring = !monitoring.is_empty();
        monitoring.close();
        if (!has_monitoring) {
            c.close();
            check.result = UsersCheck::Unknown;
            check.too_old = true;
            check.error = QStringLiteral("Baza nima tabele MON$ATTACHMENTS.");
            return check;
        }
        db::Query q;
        q.set_connection(&c);
        // The server's own workers are no users; their flag exists from Firebird 3 on.
        q.set_sql(QStringLiteral("select * from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                 "order by MON$ATTACHMENT_ID"));
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            // Naming this column in the statement would make it fail on servers that lack it.
            // Tested here, a missing flag reads as 0 and the row is kept.
            if (number_of(q, "MON$SYSTEM_FLAG") != 0) continue;
            add_attachment_row(list, q, company, company_name);
            ++check.rows;
        }
        q.close();
        c.close();
    } catch (const db::DbException& e) {
        // The failure may have come before or after the open. Both queries are already destroyed
        // here, since they live inside the try block.
        c.close();
        if (database_missing(e)) return check;
        check.result = UsersCheck::Unknown;
        check.error = e.message();
        return check;
    }
    check.result = check.rows > 0 ? UsersCheck::Found : UsersCheck::None;
    return check;
}

// The connection is named by the number, for example BAZA_DIR_12 for company 12 and BAZA_DIR_0 for
// the register's databases. The SYSDBA login goes into the definition after open_company_database
// and before collect_database_attachments opens the connection, so that the monitoring query runs
// with it. An exception while the database is being located gives Unknown with no rows.
AttachmentCheck collect_company_database_attachments(int company, const QString& company_name,
                                                     const QString& file_name, MemDataset& list) {
    db::Connection c(QStringLiteral("BAZA_DIR_") + QString::number(company));
    try {
        CompanyDatabaseRequest r;
        r.company = company;
        r.file_name = file_name;
        open_company_database(c, r);
    } catch (const db::DbException& e) {
        return {UsersCheck::Unknown, 0, e.message()};
    }
    use_sysdba_login(c.definition());
    return collect_database_attachments(c, list, company, company_name);
}

AttachmentSummary collect_company_attachments(const db::Dataset& companies, QChar kind, MemDataset& list, int from,
                                              int to, bool show_progress) {
    create_attachment_list(list);
    AttachmentSummary summary;
    const int number_col = companies.field_index(QStringLiteral("SIFRA"));
    const int name_col = companies.field_index(QStringLiteral("NAZIV"));
    // Without both columns no company can be identified, so the list stays empty and examined
    // stays 0.
    if (number_col < 0 || name_col < 0) return summary;
    const bool attachments = kind.toUpper() == u'P';

    struct Company {
        int number;
        QString name;
    };
    // The companies are gathered first because the progress window needs their number before the
    // loop and the run goes in order of company number, whatever the order of the dataset.
    std::vector<Company> todo;
    for (const db::Row& row : companies.rows()) {
        const int n = row[static_cast<std::size_t>(number_col)].toInt();
        const QString name = row[static_cast<std::size_t>(name_col)].toString().trimmed();
        // A bound of 0 is not applied: from 5 and to 0 takes company 5 and all above it, from 0
        // and to 9 takes 1 to 9.
        if (n <= 0 || name.isEmpty() || (from > 0 && n < from) || (to > 0 && n > to)) continue;
        todo.push_back({n, name});
    }
    std::sort(todo.begin(), todo.end(), [](const Company& a, const Company& b) { return a.number < b.number; });

    BusyCursor busy;
    TSplash spl;
    if (show_progress) {
        spl.Init(QStringLiteral("Trenutek..."));
        spl.SetText(QStringLiteral("Pregled podjetij..."), true);
        spl.AllowCancel(QStringLiteral("&Prekinitev"));
        spl.StepProgress(static_cast<int>(todo.size()), {.reset = true});
    }
    for (const Company& company : todo) {
        if (show_progress) {
            spl.StepProgress(0, {.step = true});
            spl.SetText(QStringLiteral("Pregled podjetja: (%1) %2...").arg(company.number).arg(company.name));
            // Cancelling is noticed only between two companies, so a database being read is
            // finished first. When it is seen at the third company, examined is 2 and the rows of
            // those two stay in the list.
            if (spl.Cancelled) {
                summary.cancelled = true;
                break;
            }
        }
        const QString file = attachments ? attachments_database_path(-1, company.number)
                                         : company_database_path(-1, company.number);
        const AttachmentCheck check = collect_company_database_attachments(company.number, company.name, file, list);
        ++summary.examined;
        summary.rows += check.rows;
        // Only Unknown is listed. A company whose database file does not exist comes back as None
        // and counts as examined.
        if (check.result == UsersCheck::Unknown)
            summary.unchecked << QStringLiteral("(%1) %2: %3").arg(company.number).arg(company.name, check.error);
    }
    spl.Done();
    return summary;
}

AttachmentSummary collect_register_db_attachments(QChar kind, MemDataset& list) {
    create_attachment_list(list);
    AttachmentSummary summary;
    const QChar k = kind.toUpper();
    // The label fills the Podjetje column and starts the line in unchecked, while shown is used
    // only in the warnings. These rows carry company number 0.
    struct Target {
        QString file;
        QString label;
        QString shown;  // the database's name in a warning
    };
    std::vector<Target> targets;
    // Every kind but "F" includes the shared database.
    if (k == u'F' || k == u'*')
        targets.push_back({QStringLiteral("firme.fdb"), QStringLiteral("ZAVIZ"), QStringLiteral("Firme.Fdb")});
    if (k != u'F') targets.push_back({QStringLiteral("skupna.fdb"), QStringLiteral("SKUPNA"), QStringLiteral("Skupna.Fdb")});
    BusyCursor busy;
    for (const Target& t : targets) {
        const AttachmentCheck check =
            collect_company_database_attachments(0, t.label, database_file_name(t.file, 0, 0), list);
        ++summary.examined;
        summary.rows += check.rows;
        // The warning does not end the loop: with kind '*' the shared database is still examined
        // after the companies database has failed.
        if (check.result == UsersCheck::Unknown) {
            summary.unchecked << t.label + QStringLiteral(": ") + check.error;
            if (check.too_old)
                show_warning(QStringLiteral("Verzija baze ") + t.shown + QStringLiteral(" starejša od FB-2.1!"));
            else
                show_warning(QStringLiteral("Ne morem odpreti baze ") + t.shown + QStringLiteral("!\r\n") + check.error);
        }
    }
    return summary;
}

}  // namespace zeter
