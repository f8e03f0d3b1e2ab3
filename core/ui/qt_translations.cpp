#include "core/ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace zeter {

bool install_qt_translations(const QString& folder) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    const QString where = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    // Debian's catalogue for Slovenian is the single qt_sl; newer Qt versions split it.
    for (const char* name : {"qtbase_sl", "qt_sl"}) {
        auto* translator = new QTranslator(app);
        if (translator->load(QLatin1String(name), where) && QCoreApplication::installTranslator(translator)) return true;
        delete translator;
    }
    return false;
}

}  // namespace zeter
