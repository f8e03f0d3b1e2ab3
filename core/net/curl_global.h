#pragma once
// libcurl's process-wide set-up, done once before the first handle.

#include <curl/curl.h>

#include <mutex>

namespace zeter {

inline void curl_global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace zeter
