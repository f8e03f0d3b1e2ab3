/*
 * Chooses between themed and classic drawing by one integer setting. apply_theme_setting marks
 * visual styles as present in current_company, then calls refresh_themes unless the setting is 1.
 */
#include "forms/mainmenu/theme_switch.h"

#include "core/settings/settings.h"
#include "core/state/company_state.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace zeter {

QString themes_setting_name() {
    // Only the last suffix is cut: a program file "app.v2.exe" gives "app.v2Themes".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral("Themes");
}

bool themed_controls_wanted() { return read_setting(QString(), themes_setting_name(), 0).toInt() == 1; }

QString classic_style_name() { return QStringLiteral("Windows"); }

void apply_theme_setting(QApplication& app) {
    current_company().WinThemes = true;
    if (!themed_controls_wanted())
        refresh_themes(app);
}

void refresh_themes(QApplication& app) {
    // A style that is already classic is not created again; the windows are still repainted.
    if (app.style()->name().compare(classic_style_name(), Qt::CaseInsensitive) != 0) {
        if (QStyle* classic = QStyleFactory::create(classic_style_name()))
            QApplication::setStyle(classic);  // the application takes the style
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        w->update();
}

}  // namespace zeter
