// HTTP(S) through libcurl: the reachability test and the download into an open file.
#pragma once

#include "updater/proxy.h"

#include <QString>

#include <functional>
#include <optional>

namespace upvane {

struct HttpSettings {
    std::optional<Proxy> proxy;      // none: connect directly
    bool allow_plain_http = false;   // only for loopback addresses
    long connect_timeout_s = 30;
    long stall_timeout_s = 60;       // no byte for this long ends the transfer
};

// HEAD: true when the answer is 2xx and carries a Last-Modified later than 30.12.1899.
bool head_has_last_modified(const QString& url, const HttpSettings& settings);

// Progress report of a download: bytes so far and expected (0 when unknown).
// Returning false aborts the transfer.
using DownloadProgress = std::function<bool(qint64 progress, qint64 progress_max)>;

// GET into the open file descriptor. True only for a 2xx answer whose body arrived
// completely (the announced length included) and was written in full.
bool download_to(int fd, const QString& url, const HttpSettings& settings,
                 const DownloadProgress& progress);

}  // namespace upvane
