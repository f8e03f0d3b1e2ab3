#include "admin/database_state.h"

#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/db/db_error.h"
#include "core/paths/database_names.h"
#include "core/system/sleep.h"
#include "core/ui/user_interaction.h"

namespace zeter {

namespace {

// The path on the server without its "host:" or "host/port:" part.
QString server_side(const QString& path) {
    const qsizetype colon = path.indexOf(u':');
    // A drive letter ("C:\...") is part of the path.
    return colon > 1 ? path.mid(colon + 1) : path;
}

// The companies database's file name (firme.fdb, or ZAVIZ.FDB in the server data folder)
// replaced by another one.
QString replaced_name(const QString& companies_database, const QString& name) {
    QString path = companies_database;
    for (const QLatin1String file : {QLatin1String("firme.fdb"), QLatin1String("zaviz.fdb")}) {
        const qsizetype at = path.lastIndexOf(file, -1, Qt::CaseInsensitive);
        if (at < 0) continue;
        path.replace(at, file.size(), name);
        break;
    }
    return path;
}

// The server's "I/O error ... open ... No such file or directory".
bool database_file_missing(const db::DbException& e) {
    return e.gds_code() == 335544344L && (e.message().contains(QLatin1String("No such file"), Qt::CaseInsensitive) ||
                                          e.message().contains(QLatin1String("cannot find"), Qt::CaseInsensitive));
}

}  // namespace

int database_online_state(const QString& database_path, TUporabnik login) {
    sleep_ms(200);
    user_interaction().process_events();
    db::Connection c(QStringLiteral("Test-OnLine"));
    define_connection(u'I', login, database_path, c);
    try {
        c.open();
        c.close();
        return kDatabaseOnline;
    } catch (const db::DbException& e) {
        const QString text = e.message().toUpper();
        if ((text.contains(QLatin1String("UNSUPPORTED")) && text.contains(QLatin1String("STRUCTURE"))) ||
            (text.contains(QLatin1String("DATABASE")) && text.contains(QLatin1String("SHUTDOWN"))))
            return kDatabaseShutDown;
        return kDatabaseMissing;
    }
}

QString database_state_name(int state) {
    return state == kDatabaseShutDown ? QStringLiteral("ShutDown")
           : state == kDatabaseOnline ? QStringLiteral("OnLine")
                                      : QStringLiteral("NotExist");
}

CompanyDatabasePaths company_database_paths(const QString& companies_database, int company, int year, bool documents) {
    const TPodatkiPodjetja& cc = current_company();
    const bool past = year >= 1;
    QString data = past ? company_database_path(year, company) : company_database_path(-1, company);
    QString attachments = attachments_database_path(past ? year : -1, company);
    QString docs = !past && documents ? documents_database_path(company) : QString();
    // The core's names may carry the company folder; only the file names count here.
    auto file_of = [](const QString& p) { return p.mid(std::max(p.lastIndexOf(u'/'), p.lastIndexOf(u'\\')) + 1); };
    data = file_of(data);
    attachments = file_of(attachments);
    docs = file_of(docs);
    if (cc.DBPath.isEmpty()) {
        const QString sep = cc.linux || server_side(companies_database).startsWith(u'/') ? QStringLiteral("/") : QStringLiteral("\\");
        const QString prefix = QString::number(company) + sep;
        data = prefix + data;
        attachments = prefix + attachments;
        if (!docs.isEmpty()) docs = prefix + docs;
    }
    return {replaced_name(companies_database, data), replaced_name(companies_database, attachments),
            docs.isEmpty() ? QString() : replaced_name(companies_database, docs)};
}

QString change_database_state(const db::ServiceLogin& login, const CompanyDatabasePaths& paths, DatabaseAction action,
                              const QString& year_text, QString* error) {
    struct Item {
        const char* name;
        QString path;
    };
    std::vector<Item> items = {{"Baza-Podatki", paths.data}, {"Baza-Priloge", paths.attachments}};
    if (!paths.documents.isEmpty()) items.push_back({"Baza-Dokumenti", paths.documents});
    if (action != DatabaseAction::Information) {
        try {
            db::ServiceManager svc(login);
            svc.attach();
            for (const Item& item : items) {
                // A database that does not exist (a company without attachments) has no state
                // to change: the report says NotExist for it, and the others still go.
                try {
                    if (action == DatabaseAction::Online)
                        svc.bring_database_online(server_side(item.path));
                    else
                        svc.shutdown_database(server_side(item.path), 10);
                } catch (const db::DbException& e) {
                    if (!database_file_missing(e)) throw;
                }
            }
        } catch (const db::DbException& e) {
            if (error) *error = e.message();
        }
        // The server may take a moment before the new state shows.
        int state = database_online_state(paths.data);
        if (action == DatabaseAction::Online && state == kDatabaseShutDown) state = database_online_state(paths.data);
        for (int i = 0; action == DatabaseAction::Shutdown && state == kDatabaseOnline && i < 2; ++i)
            state = database_online_state(paths.data);
    }
    QString report;
    for (const Item& item : items)
        report += QStringLiteral("- ") + QLatin1String(item.name) + year_text + QStringLiteral(": ") +
                  database_state_name(database_online_state(item.path)) + QStringLiteral("\r\n");
    return report;
}

}  // namespace zeter
