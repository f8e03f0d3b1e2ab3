#pragma once
// Runs a statement's database work on a worker thread while the window's thread shows
// the progress window with its cancel button; a confirmed cancel asks the server to
// stop the statement on that connection (which then ends with its "cancelled" error).
// The work must touch nothing but the connection it runs on.

#include <QString>

#include <functional>

namespace zeter::db {
class Connection;
}

namespace zeter {

class CancellableRun {
public:
    // Returns when the work has ended; the work's own result tells how.
    void run(db::Connection& connection, const std::function<void()>& work, const QString& text);
    // Asks the server to stop the work now (from the window's thread, e.g. a timer).
    void cancel();
    bool running() const { return connection_ != nullptr; }
    bool cancelled() const { return cancelled_; }

private:
    db::Connection* connection_ = nullptr;
    bool cancelled_ = false;
};

}  // namespace zeter
