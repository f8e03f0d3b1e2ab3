#pragma once
// Opening the companies database on the main form's long-lived connection: created
// when it is missing, reached on the newer server's port when it is of Firebird 4.0 or
// 5.0, moved aside and made anew when it is of Firebird 2.x on this newer server, and
// told with the server's reason when the file is there but does not open (locked, or
// no database at all).

#include <QString>
#include <QStringList>

#include <memory>

namespace zeter {

namespace db {
class Connection;
}

struct CompaniesDatabase {
    std::unique_ptr<db::Connection> connection;
    bool exists = false;     // ok_baza_firme: the database is there (it may still lack its tables)
    bool terminate = false;  // a message was shown and the program ends
    // A Firebird 2.x database was moved aside and a new, empty one made: the restore of
    // every company for the new server follows. shared_renamed: skupna.fdb went too.
    bool recreated = false;
    bool shared_renamed = false;
    QString error;  // the server's text when the database is there but did not open
    QString server_trouble;  // our words on a server that did not answer or refused the login
};

// The companies database of current_company's settings (MAP applied). arguments: the
// command line ("ArhResFb4" first archives an old database with the embedded server).
CompaniesDatabase open_companies_database(const QStringList& arguments);

// The name a database of an old structure is moved to: the file with its extension
// replaced by the suffix ("-fb25-" + time + ".fdb").
QString old_structure_name(const QString& file, const QString& suffix);

}  // namespace zeter
