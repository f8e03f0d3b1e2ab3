// Every window of the main form's commands, and the large windows behind passwords, on a
// real X server of 1024x768 under a window manager: each window's frame, as the window
// manager draws it, lies inside the work area. A program of its own: the server is
// started before the test main makes the application.
#include "framed_screen.h"

#include <gtest/gtest.h>

namespace {
const bool framed = zeter::test::start_framed_screen(1024, 768);
}  // namespace

namespace zeter::test {
namespace {

TEST_F(FramedScreenTest, EveryWindowsFrameLiesInsideTheWorkAreaAt1024x768) { walk_every_window({1024, 768}); }

}  // namespace
}  // namespace zeter::test
