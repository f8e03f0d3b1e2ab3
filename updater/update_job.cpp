/*
 * Runs one update from start to end in a single call to run, reporting through a JobView. The
 * checks come first, then a running program is closed, the file fetched, unpacked if asked for,
 * and the program started; the first failed step shows an error and ends the job. params_ is
 * filled before the other steps and http_ by ConnectionOK, and DownloadFile relies on both.
 * Cancelling works through FCancel, which btnCancelClick sets and the progress callback reads.
 */
#include "updater/update_job.h"

#include "updater/close_program.h"
#include "updater/job_view.h"
#include "updater/publish.h"
#include "updater/unzip.h"
#include "updater/url.h"

#include <QProcess>

#include <algorithm>

namespace upvane {
namespace {

const QString kCannotUpdate = QStringLiteral("Posodobitev programa ni mogoče narediti.");

}  // namespace

// The job keeps a reference to the view, which has to outlive it.
UpdateJob::UpdateJob(JobView& view, JobOptions options) : view_(view), options_(std::move(options)) {}

// run does not return until the job is over, so the view gets to process events here and in the
// callbacks.
void UpdateJob::step(const QString& status) {
    view_.set_status(status);
    view_.process_events();
}

bool UpdateJob::fail(const QString& text) {
    view_.show_error(text);
    return false;
}

bool UpdateJob::run(const QStringList& arguments) {
    step(QStringLiteral("Berem vhodne parametre..."));
    const std::optional<Params> params = ProcessParamStr(arguments);
    if (!params)
        return fail(QStringLiteral("Napačni vhodni parametri!\n") + kCannotUpdate);
    params_ = *params;

    step(QStringLiteral("Preverjam dostop..."));
    if (!ConnectionOK())
        return fail(QStringLiteral("Nimate dostopa do datoteke:\n") +
                    without_credentials(params_.Url) + QStringLiteral("\n") + kCannotUpdate);

    // Nothing is closed before the new version is known to fit in AppDir.
    if (!TempFile(params_.AppDir).ok())
        return fail(QStringLiteral("V mapo ") + params_.AppDir +
                    QStringLiteral(" ni mogoče pisati!\n") + kCannotUpdate);

    // Decides the rest of the job: only a program is closed before the download and started after
    // it; for any other file a closing message is shown.
    program_ = is_program(params_.App);
    if (program_) {
        step(QStringLiteral("Zapiranje programa, počakajte..."));
        if (!close_running_program())
            return fail(QStringLiteral("Zapiranje programa ") + params_.App +
                        QStringLiteral(" ni uspelo!\n") + kCannotUpdate);
    }

    step(QStringLiteral("Prenos datoteke..."));
    if (!DownloadFile())
        return fail(QStringLiteral("Prenos datoteke ni narejen!\n") + kCannotUpdate);

    if (params_.UnZipp) {
        step(QStringLiteral("Odpakiranje datoteke..."));
        if (!unpack())
            return fail(QStringLiteral("Odpiranje arhiva ni narejeno!\n") + kCannotUpdate);
    }

    if (program_) {
        step(QStringLiteral("Posodobitev programa je uspešno končana.\nOdpiranje programa..."));
        start_program();
    } else {
        view_.show_information(QStringLiteral("Posodobitev programa je uspešno končana."));
    }
    return true;
}

bool UpdateJob::ConnectionOK() {
    if (!is_allowed_address(params_.Url))
        return false;
    // A host exempted by no_proxy goes direct, whatever the proxy text says.
    const QString text = proxy_exempted(params_.Url) ? QString()
                         : options_.proxy_text       ? *options_.proxy_text
                                                     : proxy_text_from_environment(params_.Url);
    const ProxySetting proxy = parse_proxy_text(text);
    if (proxy.kind == ProxySetting::Kind::invalid)
        return false;

    // Starts from fresh settings, so nothing of an earlier run stays; DownloadFile later uses what
    // is set here.
    http_ = HttpSettings{};
    if (proxy.kind == ProxySetting::Kind::proxy)
        http_.proxy = proxy.proxy;
    http_.allow_plain_http = is_plain_http(params_.Url);
    http_.connect_timeout_s = options_.connect_timeout_s;
    http_.stall_timeout_s = options_.stall_timeout_s;
    return head_has_last_modified(params_.Url, http_);
}

bool UpdateJob::close_running_program() {
    return close_program(params_.App, options_.close_attempts, options_.close_interval_ms,
                         [this] { view_.process_events(); });
}

bool UpdateJob::DownloadFile() {
    // A download named like the program replaces it directly; any other lands in
    // AppDir under its own name (an archive is unpacked from there).
    const bool direct = params_.UrlFileName.toUpper() == params_.AppFileName.toUpper();
    // With "tool.EXE" in the address and "Tool.exe" as the program, direct holds and the target is
    // App in its own spelling.
    const QString target = direct ? params_.App : params_.AppDir + '/' + params_.UrlFileName;

    // A cancel left over from before this download must not stop it at the first callback.
    FCancel = false;
    downloading_ = true;
    view_.set_progress(0);
    view_.set_download_visible(true);

    bool done = false;
    {
        TempFile file(params_.AppDir);
        if (file.ok()) {
            // The callback returns the reverse of actDownloadDownloadProgress, so false stops the
            // download. publish_as runs only after download_to has succeeded, so a cancelled or
            // failed download is never published.
            done = download_to(file.fd(), params_.Url, http_,
                               [this](qint64 progress, qint64 max) {
                                   return !actDownloadDownloadProgress(progress, max);
                               },
                               params_.UnZipp /* an archive is proven by its CRCs */) &&
                   file.publish_as(target, mode_for(target, direct && program_));
        }
    }

    downloading_ = false;
    FCancel = false;
    view_.set_download_visible(false);
    return done;
}

// True cancels the download.
bool UpdateJob::actDownloadDownloadProgress(qint64 Progress, qint64 ProgressMax) {
    if (FCancel) {
        FCancel = false;
        view_.set_progress(0);
        view_.set_status(QString());
        view_.process_events();
        return true;
    }
    // A total of 0 or less shows 0 percent; 512 of 2048 bytes gives 25, and more bytes than
    // announced stay at 100.
    const qint64 percent = ProgressMax > 0 ? std::min<qint64>(Progress * 100 / ProgressMax, 100) : 0;
    view_.set_progress(static_cast<int>(percent));
    view_.process_events();
    return false;
}

void UpdateJob::btnCancelClick() {
    // A refusal stores false and the download goes on; a yes takes effect at the next progress
    // callback.
    FCancel = view_.confirm(QStringLiteral("Ali res želite prekiniti prenos?"));
}

bool UpdateJob::unpack() {
    // The same path DownloadFile publishes to when the download is not named like the program.
    const QString archive = params_.AppDir + '/' + params_.UrlFileName;
    return unpack_program(archive, params_.AppFileName, params_.App,
                          mode_for(params_.App, program_));
}

// Aut is one line of text; splitCommand cuts it at spaces but keeps double-quoted parts whole, so
// -a "b c" becomes two arguments.
void UpdateJob::start_program() {
    // Argument list and working folder, never a shell; the outcome is not waited for.
    QProcess::startDetached(params_.App, QProcess::splitCommand(params_.Aut), params_.AppDir);
}

}  // namespace upvane
