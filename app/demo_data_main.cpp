// zeter-demo-data FOLDER [PROGRAM_FOLDER]: fills a data folder with demo companies and
// their data for trying the program; with the folder of the program zeter its kopija.xml
// gets the demo copy; the register and the shared database get the grids' demo settings;
// with MERKO_REGISTRY naming the folder's registry.ini, that file gets
// the cipher key the mail settings need and mail settings at a loopback port. A second
// run keeps what is there and makes what is missing. Exit
// code 0 on success, 1 on failure, 2 on usage.
#include "app/demo_data_start.h"
#include "core/db/connection.h"
#include "core/db/engine_lock_folder.h"
#include "core/db/shared_engine.h"
#include "core/files/private_temp.h"
#include "core/text/wall_clock.h"
#include "core/ui/batch_user_interaction.h"
#include "core/ui/user_interaction.h"
#include "schema/companies/demo_data_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    zeter::read_local_zone_once();
    zeter::db::share_embedded_databases(zeter::user_temp_folder());
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    // An option ("--help", "-h") is no folder: the usage, and nothing is made.
    const bool option = std::any_of(args.begin(), args.end(), [](const QString& a) { return a.startsWith(u'-'); });
    if (args.isEmpty() || args.size() > 2 || args.front().isEmpty() || option) {
        std::fputs("Uporaba: zeter-demo-data MAPA [MAPA_PROGRAMA]\n"
                   "Naredi podatkovno mapo MAPA z demo podjetji; z mapo programa zeter dobi njegov kopija.xml "
                   "demo kopijo.\n",
                   stderr);
        return 2;
    }
    // The same lock folder as the program itself on that folder, so both may open the same
    // files; the folder is made first to hold it. Before the first database call.
    QDir().mkpath(args.front());
    const QString refusal = zeter::db::set_engine_lock_folder(args.front());
    if (!refusal.isEmpty()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(refusal));
        return 1;
    }
    zeter::set_user_interaction(std::make_unique<zeter::BatchUserInteraction>());
    zeter::register_demo_data_libraries();
    zeter::DemoDataOptions options;
    options.company_data = true;
    options.register_users = true;
    options.program_folder = args.value(1);
    // The settings file of the demo folder itself gets the cipher key and the mail
    // settings; another one is the user's own and is left alone.
    const QString settings = qEnvironmentVariable("MERKO_REGISTRY");
    options.demo_settings = !settings.isEmpty() && QFileInfo(settings) == QFileInfo(QDir(args.front()), QStringLiteral("registry.ini"));
    const zeter::DemoDataResult r = zeter::make_demo_data_folder(args.front(), options);
    for (const QString& made : r.created) std::fprintf(stdout, "%s\n", qUtf8Printable(made));
    for (const QString& completed : r.completed) std::fprintf(stdout, "%s (dopolnjena)\n", qUtf8Printable(completed));
    if (!r.ok) std::fprintf(stderr, "%s\n", qUtf8Printable(r.error));
    zeter::db::shutdown_engine();
    return r.ok ? 0 : 1;
}
