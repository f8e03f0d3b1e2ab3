#pragma once
// Rows of LOGDAT_ARHIV in the companies database: who did which administration task on
// which company, from which workstation.

#include <QString>

namespace zeter {

struct ArchiveLogEntry {
    int company = 0;
    QString task;  // OPRAVILO
    QString text;  // OPIS
    QString text2;  // OPIS2
    bool with_data = false;         // BAZA_MERKO
    bool with_attachments = false;  // BAZA_PRILOGE
};

// Appends the row on the connection, inside its open transaction when there is one.
// False with the server's text in error; without error a failure is shown.
bool write_archive_log(const QString& connection_name, const ArchiveLogEntry& entry, QString* error = nullptr);

}  // namespace zeter
