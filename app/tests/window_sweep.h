#pragma once
// Every command of the main form on a demo folder, as a newcomer tries them: each button,
// each item of the data menu (F6) and of "Razno". Every window a command opens is checked
// the moment it shows (testsupport/window_check: its controls inside it and at their
// size at the font in use, the keyboard inside it, on request inside the work area), no
// password or key column in its grids; then Esc must close it alone, the windows behind
// it staying open.

#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace zeter {

class Tform_zeti_v2;
struct RegisterCommand;

namespace test {

// Waits, events running, until the condition holds; the bound only guards against a hang.
template <class Condition>
bool wait_until(Condition condition, int bound_ms = 20000) {
    QElapsedTimer bound;
    bound.start();
    while (!condition() && bound.elapsed() < bound_ms) QTest::qWait(5);
    return condition();
}

// The headers of the password or key columns the window's grids show.
QStringList secret_columns_shown(QWidget* window);

// The copy the demo folder maker defines beside the program.
inline constexpr const char* kDemoCopyName = "Demo podjetje 1";
// The copy list ("Kopija podatkov") without the demo copy's row, as a fault; nothing for
// another window.
QStringList demo_copy_missing(QWidget* window);

struct SweepResult {
    int commands = 0;
    int windows = 0;
    std::map<QString, QStringList> faults;  // command caption -> its windows' faults
    QStringList seen;                       // the titles of the windows checked
    QStringList unframed;                   // with SweepOptions::framed: those not framed in time
    // The buttons whose tooltip is a path (a folder button shows it whole there): caption, tooltip.
    QList<QPair<QString, QString>> path_buttons;
    QStringList all_faults() const;
};

// Shows the form, makes it the active window and goes to company 1; false when it does
// not show.
bool show_main_form(Tform_zeti_v2& form);

struct SweepOptions {
    // Also each window inside its screen's work area (window_off_screen).
    bool work_area = false;
    // The commands to try; all without it.
    std::function<bool(const RegisterCommand&)> which;
    // More checks of each window, beside the window check.
    std::function<QStringList(QWidget* window)> also;
    // Each window grabbed into this folder as "NN title.png" when it is given.
    QString pictures;
    // Each window checked once the window manager has framed it (a real X server with one).
    bool framed = false;
};

// Waits until the window manager has framed the shown window; false when it did not.
bool wait_for_frame(QWidget* window);

// Triggers every visible, enabled command of the buttons, F6 and "Razno" that the options
// take, every question answered No, and checks each window it opens.
SweepResult open_every_command(Tform_zeti_v2& form, RecordingUserInteraction& ui, const SweepOptions& options = {});

// A demo folder with the companies' data, made for each test at `data_folder()` (under
// the test's temporary folder, or the folder a test gives to `make_demo`), the program
// set up on it as it starts there, its program folder one of the test's own.
class DemoFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes the demo folder at `folder` (ending in '/') and moves the program there; with
    // the register's users for the administrations when asked.
    void make_demo(const QString& folder, bool register_users = false);

    const QString& data_folder() const { return data_; }

    TempSettings settings_;
    RecordingUiGuard ui_;
    QTemporaryDir dir_;

private:
    QString data_;
    QString previous_folder_;
};

}  // namespace test
}  // namespace zeter
