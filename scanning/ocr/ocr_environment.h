#pragma once
// The OCR environment: the worker zeter-ocr beside the program in the expected protocol
// version, and tesseract (the setting OCR_TESSERACT, else on PATH) with the Slovenian
// language. Nothing is downloaded: a missing part names the Debian package to install.

#include <QDateTime>
#include <QString>

namespace zeter::scanning {

// The tesseract program: the setting OCR_TESSERACT, else tesseract on PATH; empty when
// neither is there.
QString ocr_tesseract_program();

// True when the run can start. The versions and languages are asked at most once in 30
// days (OCR_OKOLJE_PREVERIL, written after a passed check) unless a part is missing;
// a failed check shows what is missing unless silent, and gives the text in *error.
bool check_ocr_environment(bool new_environment, bool silent = false, QString* error = nullptr);

// The proxy of a proxy text ("http=host:port;https=..." or "host:port"): which "server"
// or "port"; empty without ":".
QString internet_proxy_part(const QString& proxy_text, const QString& which);
// The proxy text of the environment (https_proxy, then http_proxy, either case), without
// its scheme and trailing "/".
QString internet_proxy_setting();

// A HEAD request for url (through the proxy of internet_proxy_setting): 1 with the
// response's Last-Modified in *date, 0 for an empty url or a response without it, -1 when
// the request failed or the server did not answer 2xx. Nothing calls it in the check.
int remote_file_date(const QString& url, QDateTime* date);

}  // namespace zeter::scanning
