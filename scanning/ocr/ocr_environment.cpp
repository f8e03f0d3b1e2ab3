/*
 * Checks that text recognition can run on this machine, and asks a web server how old a remote
 * file is. check_ocr_environment makes the cheap tests on each call and starts the two programs
 * only when the stored date of the last full pass is too old. remote_file_date takes the proxy
 * from the environment through internet_proxy_setting and internet_proxy_part.
 */
#include "scanning/ocr/ocr_environment.h"

#include "core/net/http_request.h"
#include "core/settings/settings.h"
#include "core/ui/messages.h"
#include "core/ui/off_ui_thread.h"
#include "scanning/ocr/ocr_run.h"
#include "scanning/ocr_io/ocr_work_file.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTimeZone>

namespace zeter::scanning {

namespace {

const QString kChecked = QStringLiteral("OCR_OKOLJE_PREVERIL");

// Standard output of a short run; nullopt-like empty with *ran false when it failed.
QString output_of(const QString& program, const QStringList& args, bool* ran) {
    // *ran becomes true only when the program starts within 10 seconds, ends within the next 30
    // and exits normally with code 0.
    QProcess p;
    p.start(program, args);
    *ran = p.waitForStarted(10000) && p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit &&
           p.exitCode() == 0;
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
    }
    // Error output follows standard output, so a language list on either stream is found, while
    // extra text on either makes the exact version comparison fail.
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
}

}  // namespace

QString ocr_tesseract_program() {
    const QString set = read_setting({}, QStringLiteral("OCR_TESSERACT"), QString()).toString().trimmed();
    // A configured path that is not executable gives an empty result; the search in PATH is only
    // for an empty setting.
    if (!set.isEmpty()) return QFileInfo(set).isExecutable() ? set : QString();
    return QStandardPaths::findExecutable(QStringLiteral("tesseract"));
}

bool check_ocr_environment(bool new_environment, bool silent, QString* error) {
    // The reason reaches *error even in silent mode, which only suppresses the message box.
    auto refuse = [&](const QString& text) {
        if (error) *error = text;
        if (!silent) show_error(text);
        return false;
    };
    if (ocr_work_folder(new_environment).isEmpty())
        return refuse(QStringLiteral("Delovne mape za prepoznavanje besedila ni mogoče narediti."));
    const QString worker = ocr_worker_program();
    if (!QFileInfo(worker).isExecutable())
        return refuse("Ne najdem programa za prepoznavanje besedila: " + worker);
    const QString tesseract = ocr_tesseract_program();
    if (tesseract.isEmpty())
        return refuse(QStringLiteral("Programa tesseract ni mogoče najti (namestite paket tesseract-ocr)."));
    // Without a stored date the 2020 default is old enough to force the full check.
    const QDate checked = read_setting({}, kChecked, QDateTime(QDate(2020, 1, 1), QTime())).toDateTime().date();
    // A pass stored on 1 March counts up to 30 March, 29 days later. A date in the future gives a
    // negative difference, so it needs its own test to be turned down.
    if (checked.isValid() && checked.daysTo(QDate::currentDate()) <= 29 && checked <= QDate::currentDate()) return true;

    // The two short runs wait off the UI thread, which handles its events meanwhile.
    const QString expected = QStringLiteral("zeter-ocr %1").arg(kOcrProtocolVersion);
    bool ran = false, listed = false;
    QString version, langs;
    // The lambda writes to locals by reference, so they may be read only after this call has
    // returned. Languages are queried only when the worker answered with the expected version.
    run_off_ui_thread([&] {
        version = output_of(worker, {QStringLiteral("--version")}, &ran).trimmed();
        if (ran && version == expected) langs = output_of(tesseract, {QStringLiteral("--list-langs")}, &listed);
    });
    if (!ran || version != expected)
        return refuse("Program za prepoznavanje besedila " + worker + " ni pričakovane različice (" +
                      (version.isEmpty() ? QStringLiteral("ni odgovora") : version.left(60)) + ", pričakovana " +
                      expected + ").");
    const QStringList languages = langs.split(u'\n');
    bool slovenian = false;
    // The whole line must equal "slv"; a longer name that merely contains it does not count.
    for (const QString& l : languages) slovenian = slovenian || l.trimmed() == QLatin1String("slv");
    if (!listed || !slovenian)
        return refuse(QStringLiteral("Program tesseract nima slovenskega jezika (namestite paket tesseract-ocr-slv)."));
    // Written only after every test has passed, so a failed full check is repeated on the next
    // call.
    write_setting({}, kChecked, QDateTime(QDate::currentDate(), QTime()));
    return true;
}

// Accepts "host:port" or a list by protocol: "http=p:8080;https=q:8081" is cut to "p:8080", giving
// server "p" and port "8080". Without a colon both parts are empty.
QString internet_proxy_part(const QString& proxy_text, const QString& which) {
    QString text = proxy_text;
    const int http = text.indexOf(QLatin1String("http="));
    if (http >= 0) {
        text = text.mid(http + 5);
        const int end = text.indexOf(u';');
        if (end >= 0) text = text.left(end);
    }
    const int colon = text.indexOf(u':');
    if (colon < 0) return {};
    if (which == QLatin1String("server")) return text.left(colon);
    if (which == QLatin1String("port")) return text.mid(colon + 1);
    return {};
}

QString internet_proxy_setting() {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"}) {
        QString v = qEnvironmentVariable(name).trimmed();
        if (v.isEmpty()) continue;
        const int scheme = v.indexOf(QLatin1String("://"));
        if (scheme >= 0) v = v.mid(scheme + 3);
        while (v.endsWith(u'/')) v.chop(1);
        return v;
    }
    return {};
}

// Gives 1 with the date in UTC, 0 for a blank address or a missing or unreadable date, and -1 when
// the request fails. *date is reset first, so no old value survives a failure.
int remote_file_date(const QString& url, QDateTime* date) {
    if (date) *date = QDateTime();
    if (url.trimmed().isEmpty()) return 0;
    HttpRequest request;
    request.method = "HEAD";
    request.url = url.trimmed();
    request.allow_plain_http = true;  // a date query carries nothing secret
    request.max_body_bytes = 0;
    const QString proxy = internet_proxy_setting();
    const QString server = internet_proxy_part(proxy, QStringLiteral("server"));
    if (!server.isEmpty()) request.proxy = server + ":" + QString::number(internet_proxy_part(proxy, QStringLiteral("port")).toInt());
    const HttpResponse response = http_request(request);
    if (!response.success()) return -1;
    const QByteArray modified = response.header("Last-Modified").trimmed();
    if (modified.isEmpty()) return 0;
    // An HTTP date: "Wed, 21 Oct 2015 07:28:00 GMT" (always GMT).
    QDateTime when = QLocale::c().toDateTime(QString::fromLatin1(modified), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (when.isValid()) when.setTimeZone(QTimeZone::utc());
    else when = QDateTime::fromString(QString::fromLatin1(modified), Qt::RFC2822Date);
    if (!when.isValid()) return 0;
    if (date) *date = when.toUTC();
    return 1;
}

}  // namespace zeter::scanning
