/*
 * The fixture and the helpers work on process-wide state: the company state and the work areas
 * come from global accessors, so FormTest sets them before each test body runs. The constructor
 * reads the primary screen, which means a QApplication must exist before any fixture is built. The
 * free functions act on live widgets and hand back a plain value or nothing, leaving the assertion
 * to the calling test.
 */
#include "form_test_support.h"

#include "core/settings/registry_store.h"
#include "core/state/company_state.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>

namespace zeter::test {

FormTest::FormTest() {
    // The reset comes first, because it would otherwise undo the program key set on the next line.
    reset_company_state();
    current_company().RegKeyName = QStringLiteral("ZETER");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    WorkAreas& w = work_areas();
    w.monitor_work_area = w.startup_work_area = w.second_monitor_work_area = w.third_monitor_work_area = area;
}

FormTest::~FormTest() { reset_company_state(); }

void show_active(QWidget* window) {
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
}

QString save_screenshot(QWidget* widget, const QString& name) {
    const QString base = qEnvironmentVariable("ZETER_TEST_TMP", QDir::tempPath());
    const QString path = base + QLatin1Char('/') + name + QStringLiteral(".png");
    const QPixmap picture = widget->grab();
    picture.save(path);
    const QString extra = qEnvironmentVariable("ZETER_SCREENSHOT_DIR");
    if (!extra.isEmpty()) {
        QDir().mkpath(extra);
        picture.save(extra + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    return path;
}

QStringList clipped_controls(QWidget* window) {
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the child would show once the window does, so the check also
        // works on a window not yet shown. Child windows are skipped because their geometry is in
        // screen coordinates, not the parent's.
        if (!w->isVisibleTo(window) || w->isWindow() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const bool control = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                             qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QAbstractSpinBox*>(w);
        // The line edit inside a combo box or spin box is placed by its owner, so it is not judged
        // by itself.
        if (!control || qobject_cast<QComboBox*>(w->parentWidget()) ||
            qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
            continue;
        const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                       : w->objectName();
        // Both rectangles are in the parent's coordinates: in a parent 100 wide, a child at x 90
        // with width 20 ends at 110 and is listed. The same control can be listed again below for
        // its size.
        if (!w->parentWidget()->rect().contains(w->geometry()))
            out << name + QStringLiteral(" outside its parent");
        const QSize hint = w->minimumSizeHint();
        if (w->width() < hint.width() || w->height() < hint.height())
            out << name + QStringLiteral(" below its minimum size");
    }
    return out;
}

bool registry_key_written(const QString& key) { return registry_key_exists(RegistryRoot::CurrentUser, key); }

}  // namespace zeter::test
