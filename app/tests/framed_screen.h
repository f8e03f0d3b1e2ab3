#pragma once
// A real X server with a window manager (openbox) for a whole test program: every window
// the program shows gets the frame a desktop gives it, and is checked by that frame.
// Set up before the test main makes the application, at the size given.

#include "window_sweep.h"

#include <QSize>
#include <QString>

namespace zeter::test {

// Starts the server and the window manager and points the program's windows at them;
// on failure the program stays offscreen and framed_screen_error() says why.
bool start_framed_screen(int width, int height);
const QString& framed_screen_error();

class FramedScreenTest : public DemoFolderTest {
protected:
    // The main form, every window of its commands and the large windows behind passwords
    // (the SQL console, both user administrations, the mail settings), each checked once
    // framed: its frame inside the work area, its controls inside and whole.
    void walk_every_window(QSize screen);
};

}  // namespace zeter::test
