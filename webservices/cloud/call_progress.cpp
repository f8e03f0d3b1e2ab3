/*
 * Connects a splash window to an HTTP request's progress callback, which captures the raw window
 * pointer, so the window must outlive the transfer.
 */
#include "webservices/cloud/call_progress.h"

#include "core/net/http_request.h"
#include "core/ui/splash.h"
#include "core/ui/user_interaction.h"

namespace zeter::cloud {

CallProgress::CallProgress(TSplash* window, const QString& text, HttpRequest& request) {
    if (!window && !text.isEmpty()) {
        own_ = std::make_unique<TSplash>();
        own_->Init(text);
        window = own_.get();
    }
    if (!window) return;
    window->AllowCancel();
    // A cancel confirmed before this call ends it at once.
    request.progress = [window](qint64, qint64) {
        // Pumping events first lets a cancel click set the flag that the next line reads.
        user_interaction().process_events();
        return !window->Cancelled;
    };
}

CallProgress::~CallProgress() {
    if (own_) own_->Done();
}

}  // namespace zeter::cloud
