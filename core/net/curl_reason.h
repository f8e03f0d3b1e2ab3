#pragma once
// libcurl explains a failed transfer in English: a box says it in our own Slovenian
// sentence first and keeps libcurl's words after it as the detail.

#include <QString>

namespace zeter {

// Our sentence for the failure code, then " (" + libcurl's text for the code and, when
// libcurl gave one, its own error buffer + ")".
QString curl_failure_text(int code, const char* error_buffer);

}  // namespace zeter
