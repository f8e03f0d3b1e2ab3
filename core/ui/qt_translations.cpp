#include "core/ui/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <cstring>
#include <vector>

namespace zeter {

namespace {

// Contexts Qt 6 gives texts that the older catalogue keeps under another name.
struct ContextAlias {
    const char* context;
    const char* old_context;
};
const ContextAlias kAliases[] = {
    {"QPlatformTheme", "QDialogButtonBox"},
    {"QGnomeTheme", "QDialogButtonBox"},
    {"QUnixPrintWidget", "QPrintDialog"},
    {"QPrintDialogPrivate", "QPrintDialog"},
    {"QPageSetupDialog", "QPrintDialog"},
};

// Texts no installed catalogue has.
struct OwnText {
    const char* context;
    const char* source;
    const char* text;
};
const OwnText kOwnTexts[] = {
    // The standard buttons.
    {"QPlatformTheme", "OK", "V redu"},
    {"QPlatformTheme", "Save", "Shrani"},
    {"QPlatformTheme", "Save All", "Shrani vse"},
    {"QPlatformTheme", "Open", "Odpri"},
    {"QPlatformTheme", "&Yes", "&Da"},
    {"QPlatformTheme", "Yes to &All", "Da za &vse"},
    {"QPlatformTheme", "&No", "&Ne"},
    {"QPlatformTheme", "N&o to All", "N&e za vse"},
    {"QPlatformTheme", "Abort", "Prekini"},
    {"QPlatformTheme", "Retry", "Poskusi znova"},
    {"QPlatformTheme", "Ignore", "Prezri"},
    {"QPlatformTheme", "Close", "Zapri"},
    {"QPlatformTheme", "Cancel", "Prekliči"},
    {"QPlatformTheme", "Discard", "Zavrzi"},
    {"QPlatformTheme", "Help", "Pomoč"},
    {"QPlatformTheme", "Apply", "Uveljavi"},
    {"QPlatformTheme", "Reset", "Ponastavi"},
    {"QPlatformTheme", "Restore Defaults", "Obnovi privzeto"},
    // The print dialog and the page set-up (their forms' texts, in any of Qt's contexts).
    {"", "Write PDF file", "Zapis v datoteko PDF"},
    {"", "Double Sided Printing", "Obojestransko tiskanje"},
    {"", "Off", "Izklopljeno"},
    {"", "Long side binding", "Vezava po daljši stranici"},
    {"", "Short side binding", "Vezava po krajši stranici"},
    {"", "Pages", "Strani"},
    {"", "Page Set:", "Nabor strani:"},
    {"", "All Pages", "Vse strani"},
    {"", "Odd Pages", "Lihe strani"},
    {"", "Even Pages", "Sode strani"},
    {"", "Page Layout", "Postavitev strani"},
    {"", "Page order:", "Vrstni red strani:"},
    {"", "Pages per sheet:", "Strani na list:"},
    {"", "Left to Right, Top to Bottom", "Od leve proti desni, od zgoraj navzdol"},
    {"", "Left to Right, Bottom to Top", "Od leve proti desni, od spodaj navzgor"},
    {"", "Right to Left, Bottom to Top", "Od desne proti levi, od spodaj navzgor"},
    {"", "Right to Left, Top to Bottom", "Od desne proti levi, od zgoraj navzdol"},
    {"", "Bottom to Top, Left to Right", "Od spodaj navzgor, od leve proti desni"},
    {"", "Bottom to Top, Right to Left", "Od spodaj navzgor, od desne proti levi"},
    {"", "Top to Bottom, Left to Right", "Od zgoraj navzdol, od leve proti desni"},
    {"", "Top to Bottom, Right to Left", "Od zgoraj navzdol, od desne proti levi"},
};

// Asked last: the old context's translation from Qt's catalogues, then our own text.
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    std::vector<QTranslator*> qt;

    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
        if (!context || !source) return {};
        for (const ContextAlias& a : kAliases) {
            if (std::strcmp(context, a.context) != 0) continue;
            for (const QTranslator* t : qt) {
                const QString text = t->translate(a.old_context, source, disambiguation, n);
                if (!text.isEmpty()) return text;
            }
        }
        for (const OwnText& t : kOwnTexts)
            if (std::strcmp(source, t.source) == 0 && (!*t.context || std::strcmp(context, t.context) == 0))
                return QString::fromUtf8(t.text);
        return {};
    }
    bool isEmpty() const override { return false; }
};

// Guarded: a translator goes with the application that owns it.
std::vector<QPointer<QTranslator>>& installed_translators() {
    static std::vector<QPointer<QTranslator>> list;
    return list;
}

}  // namespace

void remove_qt_translations() {
    for (const QPointer<QTranslator>& t : installed_translators()) {
        if (!t) continue;
        QCoreApplication::removeTranslator(t);
        delete t.data();
    }
    installed_translators().clear();
}

bool install_qt_translations(const QString& folder) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    remove_qt_translations();
    const QString where = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    // Ours first: the translator installed last is asked first, so ours is asked last. Each
    // one is the application's child, gone with it when the program ends without removing them.
    auto* own = new MissingQtTexts(app);
    QCoreApplication::installTranslator(own);
    installed_translators().push_back(own);
    // Qt's catalogues ("qt_sl" with everything, or "qtbase_sl" and the other modules),
    // the general one first so that a module's own catalogue is asked before it.
    QStringList names = QDir(where).entryList({QStringLiteral("qt*_sl.qm")}, QDir::Files, QDir::Name);
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return (a == QLatin1String("qt_sl.qm")) > (b == QLatin1String("qt_sl.qm"));
    });
    for (const QString& name : names) {
        auto* t = new QTranslator(app);
        if (t->load(name, where) && QCoreApplication::installTranslator(t)) {
            own->qt.push_back(t);
            installed_translators().push_back(t);
        } else {
            delete t;
        }
    }
    return !own->qt.empty();
}

}  // namespace zeter
