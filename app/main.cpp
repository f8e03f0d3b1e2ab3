// Program entry of zeter.
#include "app/zeter_start.h"
#include "core/files/private_temp.h"
#include "core/ui/batch_run.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    // The in-process database engine keeps its lock files in a private folder of the user;
    // every program of the user shares it, as two processes on one file must.
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
        const QString folder = zeter::private_temp_folder();
        if (!folder.isEmpty() && QDir().mkpath(folder + "/firebird")) qputenv("FIREBIRD_LOCK", QFile::encodeName(folder + "/firebird"));
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zeter"));
    QApplication::setApplicationVersion(QStringLiteral(ZETER_VERSION));
    const bool keep_running =
        zeter::start_zeter({QApplication::applicationFilePath(), QApplication::arguments().mid(1), -1});
    std::fputs("Zeter: jedro je zagnano; glavno okno še ni na voljo.\n", stdout);
    zeter::core_shutdown();
    return keep_running ? zeter::batch_exit_code() : 1;
}
