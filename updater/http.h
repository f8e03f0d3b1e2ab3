// HTTP(S) through libcurl: the reachability test and the download into an open file.
#pragma once

#include "updater/proxy.h"

#include <QString>

#include <functional>
#include <optional>

namespace upvane {

struct HttpSettings {
    std::optional<Proxy> proxy;      // none: connect directly (no_proxy is applied before)
    bool allow_plain_http = false;   // only for loopback addresses
    long connect_timeout_s = 30;
    long stall_timeout_s = 60;       // no byte for this long ends the transfer
};

// HEAD: true when the answer is 2xx and carries a Last-Modified later than 30.12.1899.
bool head_has_last_modified(const QString& url, const HttpSettings& settings);

// Progress report of a download: bytes so far and expected (0 when unknown).
// Returning false aborts the transfer.
using DownloadProgress = std::function<bool(qint64 progress, qint64 progress_max)>;

// GET into the open file descriptor. True only for a 200 answer with a body that
// arrived completely and was written in full. Complete means the body's end is
// proven by the transfer: the announced length, the last chunk, or HTTP/2 framing.
// A body that runs until the connection closes proves nothing; it is accepted only
// when checks_itself (the content, a ZIP archive, is verified afterwards).
bool download_to(int fd, const QString& url, const HttpSettings& settings,
                 const DownloadProgress& progress, bool checks_itself);

}  // namespace upvane
