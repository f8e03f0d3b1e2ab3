// Times our backup and restore of one database against gbak run by hand: run it under a
// timer next to "gbak -b -v DB FILE" and "gbak -c -v -one -page 8192 FILE DB".
//
//   backup_bench backup DATABASE BACKUP_FILE [gbak|services]
//   backup_bench restore BACKUP_FILE DATABASE [gbak|services]
//
// The login is ISC_USER/ISC_PASSWORD of the environment. Exit code 0 on success.
#include "backup/backup_engine.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || (args[1] != "backup" && args[1] != "restore")) {
        std::fprintf(stderr, "usage: backup_bench backup|restore FROM TO [gbak|services]\n");
        return 2;
    }
    using namespace zeter;
    // The engine's locks in a private folder of the run (gbak, a child, gets the same).
    QTemporaryDir locks;
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) qputenv("FIREBIRD_LOCK", QFile::encodeName(locks.path()));
    const BackupEngine engine = args.size() > 4 && args[4] == "services" ? BackupEngine::Services : BackupEngine::Gbak;
    const QString user = qEnvironmentVariable("ISC_USER", "SYSDBA");
    const QString password = qEnvironmentVariable("ISC_PASSWORD");
    BackupOutcome out;
    if (args[1] == "backup") {
        BackupJob job;
        job.engine = engine;
        job.database.path = job.database.local_path = QFileInfo(args[2]).absoluteFilePath();
        job.backup_file = QFileInfo(args[3]).absoluteFilePath();
        job.user = user;
        job.password = password;
        job.gbak = "/usr/bin/gbak";
        out = run_backup(job);
    } else {
        RestoreJob job;
        job.engine = engine;
        job.backup_file = QFileInfo(args[2]).absoluteFilePath();
        job.database.path = job.database.local_path = QFileInfo(args[3]).absoluteFilePath();
        job.user = user;
        job.password = password;
        job.gbak = "/usr/bin/gbak";
        out = run_restore(job);
    }
    if (!out.ok) {
        std::fprintf(stderr, "%s\n", out.error_text.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
