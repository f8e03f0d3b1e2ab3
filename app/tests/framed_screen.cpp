/*
 * Starts an X server before the application exists, points Qt at it through the environment, and
 * later shows windows there to check their frames. The start runs during static initialization, so
 * its failure is kept as text until the walk can report it as a test failure. Server, folder and
 * error text are function-local statics shared by both phases. The walk gathers the faults of the
 * main form, the command sweep and four separately opened windows in one list, judged once at the
 * end.
 */
#include "framed_screen.h"

#include "admin/main_form.h"
#include "core/db/connection.h"
#include "mail/compose/vp_email_nast.h"
#include "schema/browse/browse_window.h"
#include "testsupport/window_check.h"
#include "testsupport/x_server/x_server.h"
#include "users/admin/vp_skupna_gesla.h"
#include "users/v3/vp_skupna_gesla_v3.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <iostream>
#include <memory>
#include <optional>

namespace zeter::test {

namespace {

// Built on first use, because another source file's static initializer calls in here before main,
// when a plain global might not be constructed yet.
QString& error_text() {
    static QString error;
    return error;
}

// Lives until the program ends, after the application (destroyed in the test main).
struct FramedScreen {
    // Declared before the server: members are destroyed in reverse order, so the server goes first
    // and its folder is removed after it.
    QTemporaryDir folder;
    std::optional<XServer> server;
};

FramedScreen& framed_screen() {
    static FramedScreen screen;
    return screen;
}

// The window shown, framed, then its frame and controls checked; closed by close().
template <typename Window>
QStringList framed_faults(Window& window, const QString& what) {
    // show() returns at once, and the window is still open when this function returns: the caller
    // closes it.
    window.show();
    QStringList faults;
    // One framed too late (a loaded machine) is checked by what the window system knows.
    if (!wait_for_frame(&window)) std::cout << what.toStdString() << ": not framed in time\n";
    for (const QString& f : window_off_screen(&window) + controls_too_small(&window)) faults << what + ": " + f;
    return faults;
}

}  // namespace

bool start_framed_screen(int width, int height) {
    FramedScreen& s = framed_screen();
    if (!s.folder.isValid()) {
        error_text() = QStringLiteral("no temporary folder for the X server");
        return false;
    }
    s.server.emplace(s.folder.path().toStdString(), XServerOptions{width, height, true});
    if (!s.server->ok()) {
        // The text is copied out before reset() destroys the server that holds it.
        error_text() = QString::fromStdString(s.server->error());
        s.server.reset();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return false;
    }
    // Qt reads these variables when the application is constructed, so setting them later would
    // have no effect.
    qputenv("DISPLAY", QByteArray::fromStdString(s.server->display_name()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    return true;
}

const QString& framed_screen_error() { return error_text(); }

void FramedScreenTest::walk_every_window(QSize screen) {
    ASSERT_TRUE(framed_screen_error().isEmpty()) << framed_screen_error().toStdString();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The work area must be the whole screen from 0,0.
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(QPoint(0, 0), screen));
    make_demo(dir_.path() + "/demo/", true);
    // A fatal assertion inside make_demo() leaves only that function, so the walk has to stop
    // itself.
    if (HasFatalFailure()) return;
    Tform_zeti_v2 form;
    ASSERT_TRUE(show_main_form(form));
    QStringList faults;
    if (!wait_for_frame(&form)) std::cout << "main form: not framed in time\n";
    for (const QString& f : window_off_screen(&form)) faults << "main form: " + f;

    SweepOptions options;
    options.work_area = true;
    options.framed = true;
    const SweepResult sweep = open_every_command(form, ui_.ui(), options);
    std::cout << "[framed " << screen.width() << "x" << screen.height() << "] " << sweep.commands << " commands, "
              << sweep.windows << " windows\n";
    // Lower bounds, since a sweep that opened almost nothing would also report no faults.
    EXPECT_GE(sweep.commands, 40);
    EXPECT_GE(sweep.windows, 20);
    // Nearly every window is framed in time, so that the frames checked are the real ones.
    EXPECT_LE(sweep.unframed.size(), sweep.windows / 4) << sweep.unframed.join("|").toStdString();
    // Up to a quarter may be late, rounded down: 5 of 22 windows pass, 6 fail. The names are
    // printed in either case.
    if (!sweep.unframed.isEmpty())
        std::cout << "not framed in time: " << sweep.unframed.join("|").toStdString() << "\n";
    faults += sweep.all_faults();

    {
        Tvf_browse console;
        faults += framed_faults(console, QStringLiteral("SQL console"));
        console.close();
    }
    {
        Tvf_email_nast mail;
        faults += framed_faults(mail, QStringLiteral("mail settings"));
        mail.reject();
    }
    // Stays open across both user administration windows, each of which is destroyed at the end of
    // its block before the connection is closed.
    std::unique_ptr<db::Connection> register_connection = OpenRegisterConnection();
    ASSERT_TRUE(register_connection);
    {
        Tvf_skupna_gesla v2;
        faults += framed_faults(v2, QStringLiteral("user administration"));
        v2.IxIzhod = 2;
        v2.close();
    }
    {
        Tvf_skupna_gesla_v3 v3;
        faults += framed_faults(v3, QStringLiteral("user administration V3"));
        v3.IxIzhod = 2;
        v3.close();
    }
    CloseConnection(register_connection);
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.join("\n").toStdString();
}

}  // namespace zeter::test
