#pragma once
// A progress window during a cloud call from a window: while the call waits, the window's
// events are processed and its cancel button ends the call (the transfer stops as a
// transport failure "Prenos je bil prekinjen."); the call's time-outs stay as they are.

#include <QString>

#include <memory>

namespace zeter {
class TSplash;
struct HttpRequest;
}  // namespace zeter

namespace zeter::cloud {

class CallProgress {
public:
    // window: a window of the caller's that the call keeps alive (not owned); without one
    // a window of its own with `text` is shown for the call when the text is not empty;
    // neither: the call just waits.
    CallProgress(TSplash* window, const QString& text, HttpRequest& request);
    ~CallProgress();
    CallProgress(const CallProgress&) = delete;
    CallProgress& operator=(const CallProgress&) = delete;

private:
    std::unique_ptr<TSplash> own_;
};

}  // namespace zeter::cloud
