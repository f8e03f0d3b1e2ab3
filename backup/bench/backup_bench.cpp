// Times our backup and restore of one database against gbak run by hand:
//
//   backup_bench backup DATABASE BACKUP_FILE [gbak|services]
//   backup_bench restore BACKUP_FILE DATABASE [gbak|services]
//       one backup or restore, to be timed from outside next to "gbak -b DB FILE" and
//       "gbak -c -one -page 8192 FILE DB";
//   backup_bench compare DATABASE [ROUNDS] [gbak|services]
//       both in turns (the side that goes first changing every round) against bare gbak
//       doing the same, in a folder of its own; prints each round and the medians of the
//       ratios (ours over gbak's); goal: each median at most 1.10, else exit 1.
//
// The login is ISC_USER/ISC_PASSWORD of the environment. Exit code 0 on success.
#include "backup/backup_engine.h"
#include "benchsupport/ratio_growth.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace zeter;

struct Login {
    BackupEngine engine = BackupEngine::Gbak;
    QString user, password;
};

BackupOutcome our_backup(const Login& login, const QString& database, const QString& file) {
    BackupJob job;
    job.engine = login.engine;
    job.database.path = job.database.local_path = QFileInfo(database).absoluteFilePath();
    job.backup_file = QFileInfo(file).absoluteFilePath();
    job.user = login.user;
    job.password = login.password;
    job.gbak = "/usr/bin/gbak";
    return run_backup(job);
}

BackupOutcome our_restore(const Login& login, const QString& file, const QString& database) {
    RestoreJob job;
    job.engine = login.engine;
    job.backup_file = QFileInfo(file).absoluteFilePath();
    job.database.path = job.database.local_path = QFileInfo(database).absoluteFilePath();
    job.user = login.user;
    job.password = login.password;
    job.gbak = "/usr/bin/gbak";
    return run_restore(job);
}

// Seconds of one side; exits 1 when it fails.
template <typename Work>
double timed(const char* what, Work work) {
    QElapsedTimer t;
    t.start();
    if (!work()) {
        std::fprintf(stderr, "%s failed\n", what);
        std::exit(1);
    }
    return double(t.nsecsElapsed()) / 1e9;
}

bool bare_gbak(const QStringList& args) {
    QProcess gbak;
    gbak.start("/usr/bin/gbak", args);
    return gbak.waitForFinished(600000) && gbak.exitStatus() == QProcess::NormalExit && gbak.exitCode() == 0;
}

int compare(const Login& login, const QString& database, int rounds) {
    QTemporaryDir dir;
    const QString ours = dir.filePath("ours.fbk"), bare = dir.filePath("bare.fbk");
    const QString ours_db = dir.filePath("ours.fdb"), bare_db = dir.filePath("bare.fdb");
    std::vector<double> backups, restores;
    for (int r = 0; r < rounds; ++r) {
        QFile::remove(ours);
        QFile::remove(bare);
        QFile::remove(ours_db);
        QFile::remove(bare_db);
        const auto mine_b = [&] { return timed("our backup", [&] { return our_backup(login, database, ours).ok; }); };
        const auto gbak_b = [&] { return timed("gbak -b", [&] { return bare_gbak({"-b", database, bare}); }); };
        const auto mine_r = [&] { return timed("our restore", [&] { return our_restore(login, ours, ours_db).ok; }); };
        const auto gbak_r = [&] {
            return timed("gbak -c", [&] { return bare_gbak({"-c", "-one", "-page", "8192", bare, bare_db}); });
        };
        double a = 0, b = 0, c = 0, d = 0;
        if (r % 2 == 0)
            a = mine_b(), b = gbak_b(), c = mine_r(), d = gbak_r();
        else
            b = gbak_b(), a = mine_b(), d = gbak_r(), c = mine_r();
        backups.push_back(a / b);
        restores.push_back(c / d);
        std::printf("round %d: backup %.3f s, gbak -b %.3f s, ratio %.3f; restore %.3f s, gbak -c %.3f s, ratio %.3f\n",
                    r + 1, a, b, backups.back(), c, d, restores.back());
        std::fflush(stdout);
    }
    const bool backup_ok =
        bench::hold_goal(stdout, {"the backup", "bare gbak -b", 1.10, {}}, bench::spread_of(backups).median);
    const bool restore_ok =
        bench::hold_goal(stdout, {"the restore", "bare gbak -c", 1.10, {}}, bench::spread_of(restores).median);
    return backup_ok && restore_ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool comparing = args.size() >= 3 && args[1] == "compare";
    if (!comparing && (args.size() < 4 || (args[1] != "backup" && args[1] != "restore"))) {
        std::fprintf(stderr,
                     "usage: backup_bench backup|restore FROM TO [gbak|services], compare DATABASE [ROUNDS] "
                     "[gbak|services]\n");
        return 2;
    }
    // The engine's locks in a private folder of the run (gbak, a child, gets the same).
    QTemporaryDir locks;
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) qputenv("FIREBIRD_LOCK", QFile::encodeName(locks.path()));
    Login login;
    login.engine = args.size() > 4 && args[4] == "services" ? BackupEngine::Services : BackupEngine::Gbak;
    login.user = qEnvironmentVariable("ISC_USER", "SYSDBA");
    login.password = qEnvironmentVariable("ISC_PASSWORD");
    if (comparing)
        return compare(login, QFileInfo(args[2]).absoluteFilePath(),
                       args.size() > 3 ? std::max(1, args[3].toInt()) : 5);
    const BackupOutcome out =
        args[1] == "backup" ? our_backup(login, args[2], args[3]) : our_restore(login, args[2], args[3]);
    if (!out.ok) {
        std::fprintf(stderr, "%s\n", out.error_text.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
