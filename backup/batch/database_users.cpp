/*
 * Answers two questions about one database file, who is attached to it and whether it opens, each
 * over a local connection that define_file_connection aims at that file. A DbException does not
 * leave either function: it becomes Unknown with its message, or false.
 */
#include "backup/batch/database_users.h"

#include "backup/batch/file_connection.h"
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/memdata/mem_dataset.h"

namespace zeter {

DatabaseUsers database_users(int company, const QString& file_name, const QString& password) {
    memdata::MemDataset list;
    create_attachment_list(list);
    db::Connection c(QStringLiteral("BAZA_DIR_") + QString::number(company));
    AttachmentCheck check;
    try {
        define_file_connection(c, company, file_name, password);
        check = collect_database_attachments(c, list, company, QString());
    } catch (const db::DbException& e) {
        // Replaces the whole result, so a failure while defining the connection and one while
        // reading the attachments both end as Unknown.
        check = {UsersCheck::Unknown, 0, e.message()};
    }
    DatabaseUsers users;
    users.result = check.result;
    users.error = check.error;
    // Only Found fills count and lines; with Unknown they stay 0 and empty, so read result before
    // count.
    if (check.result != UsersCheck::Found) return users;
    users.count = list.record_count();
    for (list.first(); !list.eof(); list.next())
        users.lines << QStringLiteral("Uporabnik-Postaja: ") + list.field(QStringLiteral("PostajaIme")).as_string() +
                           QStringLiteral("; Postaja-IP: ") + list.field(QStringLiteral("PostajaIp")).as_string() +
                           QStringLiteral("; Datum-Ura: ") + list.field(QStringLiteral("TimeStamp")).as_string() +
                           QStringLiteral("; Program: ") + list.field(QStringLiteral("Process")).as_string();
    return users;
}

bool database_opens(int company, const QString& file_name, const QString& password, QString* error) {
    db::Connection c(QStringLiteral("BAZA_TEST_") + QString::number(company));
    try {
        define_file_connection(c, company, file_name, password);
        c.open();
        c.close();
        return true;
    } catch (const db::DbException& e) {
        // Written only on failure: after a success the caller's string keeps its old text.
        if (error) *error = e.message();
        return false;
    }
}

}  // namespace zeter
