/*
 * Starts the work with std::async and polls its future in short waits, so the calling thread can
 * keep handling user-interface events and pass a cancel press on to the server once per run.
 */
#include "schema/browse/cancellable_run.h"

#include "core/db/cancel_operation.h"
#include "core/ui/splash.h"
#include "core/ui/user_interaction.h"

#include <chrono>
#include <future>

namespace zeter {

void CancellableRun::run(db::Connection& connection, const std::function<void()>& work, const QString& text) {
    connection_ = &connection;
    cancelled_ = false;
    std::future<void> done = std::async(std::launch::async, work);
    // A quick statement ends before any window would show.
    if (done.wait_for(std::chrono::milliseconds(250)) != std::future_status::ready) {
        TSplash splash;
        splash.Init(text, true);
        while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            user_interaction().process_events();
            if (splash.Cancelled && !cancelled_) cancel();
        }
        splash.Done();
    }
    // Cleared before get(), which rethrows what the work threw, so running() is already false when
    // an exception leaves here.
    connection_ = nullptr;
    done.get();
}

void CancellableRun::cancel() {
    if (!connection_ || cancelled_) return;
    cancelled_ = true;
    db::cancel_operation(*connection_);
}

}  // namespace zeter
