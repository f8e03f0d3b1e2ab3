// upvane: replaces a program with its new version from the web and starts it again.
//   upvane -App=<program file> -Cap=<caption> -Url=<address> [-Aut=<arguments>]
#include "updater/main_window.h"

#include <QApplication>

#include <curl/curl.h>

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("upvane"));

    upvane::TfrMain window(QCoreApplication::arguments().mid(1));
    window.show();
    app.exec();
    const bool succeeded = window.succeeded();
    curl_global_cleanup();
    return succeeded ? 0 : 1;
}
