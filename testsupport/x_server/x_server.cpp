/*
 * Starts an Xvfb process, and openbox on request, then watches and drives the windows on it
 * through one Xlib connection. The constructor learns the display number from the server's output
 * file, connects, and only then starts the window manager, whose readiness is read over that
 * connection. Window lookups walk the tree from the root and match on properties the clients set.
 * Waiting is done by polling with a time bound, so a dead child or a missing window ends in an
 * error or an empty result. A test waits for a window first and passes its id on to the activation
 * and key calls.
 */
#include "testsupport/x_server/x_server.h"

#include "testsupport/child_process.h"
#include "testsupport/process_watch.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <thread>

namespace zeter::test {

namespace {

// The number Xvfb writes on its -displayfd once it accepts clients.
std::optional<std::string> display_number(const std::filesystem::path& output) {
    // The file is read from the start on each poll, and lines that are not purely digits, such as
    // server messages, are passed over.
    std::ifstream in(output);
    const auto digit = [](unsigned char c) { return std::isdigit(c) != 0; };
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && std::all_of(line.begin(), line.end(), digit)) return line;
    return std::nullopt;
}

std::string window_title(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    std::string title;
    // The length is counted in units of 4 bytes, so 1024 reads at most 4096 bytes of title. A
    // window without the property gives type None and format 0, hence an empty title.
    if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 8)
        title.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return title;
}

// The process that made the window, as the toolkit names it; 0 when it does not.
pid_t window_process(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom pid = XInternAtom(display, "_NET_WM_PID", False);
    pid_t process = 0;
    // Xlib hands format 32 data back as an array of unsigned long, even where a long has 64 bits,
    // so the value is read through that type and not as a 32-bit integer.
    if (XGetWindowProperty(display, window, pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 1)
        process = pid_t(*reinterpret_cast<const unsigned long*>(data));
    if (data) XFree(data);
    return process;
}

// Polls done() every few milliseconds (each look asks the server), up to bound.
template <typename Done>
bool poll_until(Done done, std::chrono::seconds bound) {
    // The steady clock keeps the bound right when the system time is changed. The condition is
    // tested before the clock, so it gets at least one look even with a bound of zero.
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A window of a client that has just gone is no fault of the test.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

// IsViewable means that the window and all its ancestors are mapped; a mapped window inside an
// unmapped frame does not count. A window that has gone makes the attribute call fail and counts
// as not shown.
bool shown(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Xlib allocates the child list, so it is copied and freed here; a window without children, or a
// failed query, gives an empty vector.
std::vector<Window> child_windows(Display* display, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> out;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) out.assign(children, children + count);
    if (children) XFree(children);
    return out;
}

// The top-level windows shown, and under a window manager the clients inside its frames.
std::vector<Window> shown_windows(Display* display) {
    std::vector<Window> out;
    for (const Window top : child_windows(display, DefaultRootWindow(display))) {
        if (!shown(display, top)) continue;
        out.push_back(top);
        // Without a window manager a client's window is itself a child of the root. With one it
        // sits a level deeper, inside the frame, and the process id tells it from the frame's own
        // parts, which carry none.
        for (const Window client : child_windows(display, top))
            if (shown(display, client) && window_process(display, client) != 0) out.push_back(client);
    }
    return out;
}

}  // namespace

XServer::XServer(const std::filesystem::path& folder, const XServerOptions& options) {
    const std::filesystem::path output = folder / "xvfb.txt";
    ChildLaunch launch;
    launch.program = "/usr/bin/Xvfb";
    const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    // With -displayfd 1 the server picks a free display and writes its number to standard output,
    // which goes to the output file. -noreset keeps it from resetting when its last client
    // disconnects, as happens between two child programs.
    launch.args = {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    launch.output_file = output;
    try {
        pid_ = spawn_child(launch);
    } catch (const std::exception& e) {
        error_ = e.what();
        return;
    }
    std::optional<std::string> number;
    // The wait also ends when Xvfb exits, so came can be true without a number; both are tested
    // below.
    const bool came = poll_until([&] {
        number = display_number(output);
        return number.has_value() || process_ended(pid_);
    }, std::chrono::seconds(60));
    if (!came || !number) {
        error_ = "Xvfb did not come up: " + read_file_tail(output, 2000);
        return;
    }
    name_ = ":" + *number;
    // Xlib's default handler exits the process on an error such as BadWindow, which a window
    // closing between listing and query would cause. The handler applies to every display
    // connection of the process.
    XSetErrorHandler(ignore_errors);
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) {
        error_ = "cannot open the display " + name_;
        return;
    }
    // Closing the display makes ok() false. The constructor still returns normally, so the
    // destructor runs and ends the children already started.
    if (options.window_manager && !start_window_manager(folder)) {
        XCloseDisplay(display_);
        display_ = nullptr;
    }
}

// openbox with its packaged settings (none of the user's), once it manages the screen:
// it names itself on the root window.
bool XServer::start_window_manager(const std::filesystem::path& folder) {
    const std::filesystem::path output = folder / "openbox.txt";
    ChildLaunch launch;
    launch.program = "/usr/bin/openbox";
    launch.args = {"--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml"};
    launch.env_set = {{"DISPLAY", name_}};
    // These would otherwise be inherited from the session the test runs in and point openbox at
    // that session.
    launch.env_unset = {"WAYLAND_DISPLAY", "XAUTHORITY"};
    launch.output_file = output;
    try {
        window_manager_ = spawn_child(launch);
    } catch (const std::exception& e) {
        error_ = e.what();
        return false;
    }
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    const auto managing = [&] {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool named = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW,
                                              &type, &format, &count, &after, &data) == Success &&
                           data && count == 1;
        if (data) XFree(data);
        return named;
    };
    // The poll also stops when openbox exits, so the property is asked for once more to tell
    // success from an early end.
    if (!poll_until([&] { return managing() || process_ended(window_manager_); }, std::chrono::seconds(60)) ||
        !managing()) {
        error_ = "openbox did not come up: " + read_file_tail(output, 2000);
        return false;
    }
    return true;
}

// The order matters: the connection closes while the server still runs, since Xlib ends the whole
// process when it finds a connection broken, and the window manager goes before the server it is a
// client of. The tests for a positive pid keep the initial -1 away from kill, where it would
// address every process the user may signal.
XServer::~XServer() {
    if (display_) XCloseDisplay(display_);
    if (window_manager_ > 0) {
        ::kill(window_manager_, SIGTERM);
        if (!wait_child(window_manager_, std::chrono::seconds(30))) {
            ::kill(window_manager_, SIGKILL);
            wait_child(window_manager_, std::chrono::seconds(30));
        }
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        if (!wait_child(pid_, std::chrono::seconds(30))) {
            ::kill(pid_, SIGKILL);
            wait_child(pid_, std::chrono::seconds(30));
        }
    }
}

std::vector<std::string> XServer::shown_titles() {
    std::vector<std::string> titles;
    if (!display_) return titles;
    for (const Window window : shown_windows(display_)) titles.push_back(window_title(display_, window));
    return titles;
}

// Expects an open display, which wait_for_window checks before polling. The search with rfind at
// position 0 is a starts-with test, so an empty prefix accepts the first shown window of the
// process.
std::optional<unsigned long> XServer::shown_window(pid_t process, const std::string& prefix) {
    for (const Window window : shown_windows(display_))
        if (window_process(display_, window) == process && window_title(display_, window).rfind(prefix, 0) == 0)
            return window;
    return std::nullopt;
}

std::optional<unsigned long> XServer::wait_for_window(pid_t process, const std::string& prefix,
                                                      std::chrono::seconds bound) {
    std::optional<unsigned long> found;
    if (!display_) return found;
    poll_until([&] { return (found = shown_window(process, prefix)).has_value(); }, bound);
    return found;
}

bool XServer::wait_until_active(unsigned long window, std::chrono::seconds bound) {
    if (!display_) return false;
    // With no window manager running nobody sets the active window property, and waiting for it
    // would use up the whole bound.
    if (window_manager_ < 0) return true;
    const Atom active = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    const auto is_active = [&] {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool yes = false;
        if (XGetWindowProperty(display_, DefaultRootWindow(display_), active, 0, 1, False, XA_WINDOW, &type, &format,
                               &count, &after, &data) == Success &&
            data && format == 32 && count == 1)
            yes = *reinterpret_cast<const unsigned long*>(data) == window;
        if (data) XFree(data);
        return yes;
    };
    return poll_until(is_active, bound);
}

bool XServer::press_key(unsigned long window, const std::string& keys) {
    if (!display_) return false;
    // "Alt+n", "Ctrl+Alt+p": the modifiers go into the event's state.
    unsigned int state = 0;
    std::string key = keys;
    // Each pass strips one modifier: "Ctrl+Alt+p" sets ControlMask and leaves "Alt+p", then adds
    // Mod1Mask and leaves "p". An unknown modifier fails the call before anything is sent.
    for (std::size_t plus = key.find('+'); plus != std::string::npos && plus + 1 < key.size(); plus = key.find('+')) {
        const std::string modifier = key.substr(0, plus);
        if (modifier == "Alt")
            state |= Mod1Mask;
        else if (modifier == "Ctrl")
            state |= ControlMask;
        else if (modifier == "Shift")
            state |= ShiftMask;
        else
            return false;
        key = key.substr(plus + 1);
    }
    const KeySym symbol = XStringToKeysym(key.c_str());
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display_, symbol);
    // Zero stands for an unknown key name as well as for a key the server's keyboard map lacks;
    // the focus has not been touched yet.
    if (!code) return false;
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XKeyEvent event = {};
    event.display = display_;
    event.window = window;
    event.root = DefaultRootWindow(display_);
    event.time = CurrentTime;
    event.same_screen = True;
    event.keycode = code;
    event.state = state;
    bool sent = true;
    for (const int type : {KeyPress, KeyRelease}) {
        event.type = type;
        XEvent any;
        any.xkey = event;
        // The send comes before "&& sent", so the release goes out even if the press failed and no
        // key is left held down.
        sent = XSendEvent(display_, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &any) && sent;
    }
    // Waits until the server has processed the focus change and both events. The result says that
    // they were sent, not that the client has acted on them.
    XSync(display_, False);
    return sent;
}

}  // namespace zeter::test
