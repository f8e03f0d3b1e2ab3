#pragma once
// What the form tests share: a fixture with a private settings store, recorded message
// boxes and a known program key; showing a window active; screenshots.

#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <gtest/gtest.h>

#include <ostream>

class QWidget;

inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "QRect(" << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height() << ')';
}
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << "QPoint(" << p.x() << ',' << p.y() << ')'; }
inline void PrintTo(const QSize& s, std::ostream* os) { *os << "QSize(" << s.width() << 'x' << s.height() << ')'; }

namespace zeter::test {

// The program key "ZETER", work areas of the primary screen, a private settings file.
class FormTest : public ::testing::Test {
protected:
    FormTest();
    ~FormTest() override;

    TempSettings settings;
    RecordingUiGuard ui;
};

// Shows the window and makes it the active one, so that it has the keyboard focus.
void show_active(QWidget* window);

// Saves the widget's picture as <name>.png in the test's folder (and in
// ZETER_SCREENSHOT_DIR when that is set); returns the path.
QString save_screenshot(QWidget* widget, const QString& name);

// Controls that do not fit: a visible child cut by its parent's edge, or narrower or
// lower than its own minimum size hint. Empty when everything fits.
QStringList clipped_controls(QWidget* window);

// The text of the registry file key (for checks that a key was written or not).
bool registry_key_written(const QString& key);

}  // namespace zeter::test
