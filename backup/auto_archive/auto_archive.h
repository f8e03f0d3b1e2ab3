#pragma once
// The automatic safety archive of the companies, as the command words Arhiv, ArhivRw,
// ArhivVse and ArhivRwVse, the tray schedule and the data menu run it: for each company
// of the range that wants one (or every one), its data, attachments and documents
// databases are backed up, each backup compressed while the next one is written, packed
// into the day's ZIP file and the older ZIP files rotated (archive_rotation.h); the run
// is appended to AvtoArhiv.log in the data folder and mailed when EMAIL_ARHIV is set. It opens no modal box (the progress window only): what
// failed, and for which company, is in the log, the mail and the result, and the caller
// tells it the way its run does.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace zeter {

struct ArchiveRequest;

struct AutoArchiveRun {
    std::function<QDateTime()> now;  // empty: the system's time
    bool interactive = false;        // a cancel is told in a box (the data menu)
    // > 0: a run that makes no progress for this long (a server that stopped answering, a
    // hanging gbak) is logged, its partial files removed and the process ended with exit
    // code 1, which frees the data folder; the time a box waits for the user is left out.
    int stall_limit_ms = 0;
};

struct AutoArchiveResult {
    bool ok = false;       // no company failed, the log was written and the mail sent
    QString log_text;      // the run's text as logged, lines split by CR LF; empty: nobody took part
    QList<int> archived;   // companies whose new archive is in place
    QList<int> failed;     // companies that could not be archived
    bool cancelled = false;
    bool log_written = false;
    bool mail_sent = false;
    QString error;         // why the log or the mail failed
    // Our words on a database server's trouble (not answering, refusing the login, gone
    // away), for the error output; the log keeps its own lines.
    QStringList server_troubles;
};

// The folder is the target of the ZIP files (empty or missing: each company's folder).
AutoArchiveResult auto_archive_companies(const ArchiveRequest& request, const AutoArchiveRun& run = {});

// "AvtoArhiv.log" in the data folder.
QString auto_archive_log_path();

}  // namespace zeter
