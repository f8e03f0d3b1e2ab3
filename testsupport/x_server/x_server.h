#pragma once
// A private X server (Xvfb) for a child program that shows real windows: on Qt's
// offscreen platform the program shows no message box. The test looks at the windows
// the child shows and types keys into them, as a user would.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace zeter::test {

struct XServerOptions {
    int width = 1280;
    int height = 1024;
    // A window manager (openbox) frames the windows shown, as on a desktop.
    bool window_manager = false;
};

class XServer {
public:
    // Starts Xvfb on a display it finds free, and the window manager when asked for; their
    // output goes into the folder.
    explicit XServer(const std::filesystem::path& folder, const XServerOptions& options = {});
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // False with the reason in error() when the server did not come up.
    bool ok() const { return display_ != nullptr; }
    const std::string& error() const { return error_; }
    // ":N", for the child's DISPLAY.
    const std::string& display_name() const { return name_; }

    // The titles of the top-level windows shown now.
    std::vector<std::string> shown_titles();
    // Waits until the process shows a top-level window whose title starts with prefix;
    // the bound only guards against a hang. Its window id then.
    std::optional<unsigned long> wait_for_window(pid_t process, const std::string& prefix,
                                                 std::chrono::seconds bound = std::chrono::seconds(120));
    // Under the window manager, waits until it has made the window the active one (its
    // keys then reach the field the window focuses on activation); at once without one.
    bool wait_until_active(unsigned long window, std::chrono::seconds bound = std::chrono::seconds(60));
    // Gives the window the keyboard and types the key (an X keysym name: "F1", "F2",
    // "Down"), with modifiers before it ("Alt+n", "Ctrl+Alt+p").
    bool press_key(unsigned long window, const std::string& keys);

private:
    std::optional<unsigned long> shown_window(pid_t process, const std::string& prefix);

    bool start_window_manager(const std::filesystem::path& folder);

    pid_t pid_ = -1;
    pid_t window_manager_ = -1;
    Display* display_ = nullptr;
    std::string name_;
    std::string error_;
};

}  // namespace zeter::test
