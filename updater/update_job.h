// The update itself, without a window: read the command line, test the address,
// close the running program, download, unpack, replace, start it again.
#pragma once

#include "updater/http.h"
#include "updater/params.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace upvane {

class JobView;

struct JobOptions {
    int close_attempts = 3;
    int close_interval_ms = 2000;
    long connect_timeout_s = 30;
    long stall_timeout_s = 60;
    // The proxy text; none: taken from the environment for the address.
    std::optional<QString> proxy_text;
};

class UpdateJob {
public:
    explicit UpdateJob(JobView& view, JobOptions options = {});

    // The whole job; every failure shows its error box. True when the program was
    // replaced (or the file downloaded) and, for a program, started again.
    bool run(const QStringList& arguments);

    // The user pressed "Prekini": asks, and cancels the download on "Da".
    void btnCancelClick();

    bool downloading() const { return downloading_; }
    const Params& params() const { return params_; }

private:
    void step(const QString& status);
    bool fail(const QString& text);
    bool ConnectionOK();
    bool close_running_program();
    bool DownloadFile();
    bool actDownloadDownloadProgress(qint64 Progress, qint64 ProgressMax);
    bool unpack();
    void start_program();

    JobView& view_;
    JobOptions options_;
    Params params_;
    HttpSettings http_;
    bool program_ = false;
    bool downloading_ = false;
    bool FCancel = false;
};

}  // namespace upvane
