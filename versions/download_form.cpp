/*
 * Carries out one modal download per call: download_url_with_progress fills the form's public
 * fields and runs it, FormShow queues start_download, and that method does the transfer and ends
 * the dialog with accept or reject. The button, Escape and closing the window all meet in
 * FPreklici, which is handed to the transfer by address. While running_ is set they only raise
 * that flag, and start_download closes the window once the transfer has returned. The fields have
 * to be filled before the form runs, because start_download reads them soon after the window
 * shows.
 */
#include "versions/download_form.h"

#include "core/ui/qt/center_form.h"
#include "core/system/system_error_text.h"
#include "core/ui/messages.h"
#include "forms/keys/vc_key.h"
#include "versions/kso_client.h"
#include "versions/kso_messages.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>

namespace zeter::versions {

TDownloadForm::TDownloadForm(QWidget* parent)
    : Tvf_prazna(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                             Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("DownloadForm"));
    setWindowTitle(QStringLiteral("Prenos"));
    setFixedSize(350, 170);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Prenašam:"), this), 0, 0);
    lblInternet = new QLabel(this);
    lblInternet->setObjectName(QStringLiteral("lblInternet"));
    grid->addWidget(lblInternet, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Na:"), this), 1, 0);
    lblLokalna = new QLabel(this);
    lblLokalna->setObjectName(QStringLiteral("lblLokalna"));
    lblLokalna->setWordWrap(true);
    grid->addWidget(lblLokalna, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    Animate = new QProgressBar(this);
    Animate->setObjectName(QStringLiteral("Animate"));
    // Range 0 to 1 keeps the bar still. start_download sets 0 to 0, which Qt draws as a moving
    // busy bar, and puts 0 to 1 back when the transfer returns.
    Animate->setRange(0, 1);
    Animate->setTextVisible(false);
    Animate->setMaximumHeight(8);
    layout->addWidget(Animate);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // Shown as busy until a total size is known; a transfer that reports no total leaves it like
    // this.
    ProgressBar->setRange(0, 0);
    ProgressBar->setValue(0);
    layout->addWidget(ProgressBar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnPreklici = new QPushButton(QStringLiteral("Prekliči"), this);
    btnPreklici->setObjectName(QStringLiteral("btnPreklici"));
    buttons->addWidget(btnPreklici);
    layout->addLayout(buttons);
    connect(btnPreklici, &QPushButton::clicked, this, &TDownloadForm::btnPrekliciClick);
    vc_key->bind(vk::Escape, this, &TDownloadForm::vc_keyEscape);
    center_form(this);
}

TDownloadForm::~TDownloadForm() = default;

void TDownloadForm::FormShow() {
    Tvf_prazna::FormShow();
    // A later show of the same form must not start a second transfer.
    if (started_) return;
    started_ = true;
    // Starts once the window is on screen.
    QTimer::singleShot(0, this, &TDownloadForm::start_download);
}

void TDownloadForm::FormCloseQuery(bool& CanClose) {
    Tvf_prazna::FormCloseQuery(CanClose);
    // Closing while the transfer runs asks it to stop; the window closes when it has.
    if (running_) {
        // The close is refused here; start_download sees the flag after the transfer returns and
        // rejects the dialog itself.
        FPreklici = true;
        CanClose = false;
    }
}

// Before or after the transfer the dialog can end at once. During it only the flag is set, since
// start_download is still using the form.
void TDownloadForm::btnPrekliciClick() {
    FPreklici = true;
    if (!running_) reject();
}

void TDownloadForm::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    btnPrekliciClick();
}

void TDownloadForm::start_download() {
    const QString part = FileName + QStringLiteral(".part");
    QString error;
    QString put_failure;  // fetched whole, but not put in place
    bool ok = false;
    // Cancel may be pressed between the show and the queued call, so the flag is looked at before
    // anything is fetched.
    if (FPreklici) {
        reject();
        return;
    }
    if (!is_allowed_service_address(URL)) {
        error = QStringLiteral("naslov ni naslov https");
    } else {
        running_ = true;
        Animate->setRange(0, 0);
        QFile::remove(part);
        HttpRequest r;
        r.url = URL;
        r.output_file = part;
        r.connect_timeout_seconds = 15;
        r.timeout_seconds = 0;
        r.low_speed_bytes = 1;
        r.low_speed_seconds = 30;
        r.max_redirects = 3;
        r.ca_file = kso_ca_file();
        // The callback changes widgets, so it has to run on the user-interface thread.
        const HttpResponse response = run_http_off_thread(
            r,
            [this](qint64 received, qint64 total) {
                if (total > 0) {
                    // QProgressBar counts in int, so above 1 GiB both numbers go in as KiB: a
                    // total of 3221225472 bytes becomes 3145728. Exactly 1 GiB is still counted in
                    // bytes and fits.
                    const int scale = total > (1 << 30) ? 1024 : 1;
                    ProgressBar->setRange(0, static_cast<int>(total / scale));
                    ProgressBar->setValue(static_cast<int>(received / scale));
                }
            },
            &FPreklici);
        // Cleared before any accept or reject below, because FormCloseQuery refuses to close while
        // it is set.
        running_ = false;
        Animate->setRange(0, 1);
        ok = response.ok && response.status == 200;
        // Success is tested before the cancel flag, so a cancel that comes after the whole body
        // has arrived still keeps the file.
        if (ok) {
            // One rename over the old file: it stays under its name until the new one is there.
            if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(FileName).constData()) != 0) {
                put_failure = QStringLiteral(
                                  "Prenesene datoteke ni mogoče postaviti na mesto %1: %2\n"
                                  "Prejšnja datoteka ostaja, kot je bila.")
                                  .arg(FileName, system_error_text(errno));
                ok = false;
            }
        } else if (response.cancelled || FPreklici) {
            QFile::remove(part);
            ProgressBar->setRange(0, 0);
            ProgressBar->setValue(0);
            reject();
            return;
        } else {
            error = response.ok ? QStringLiteral("HTTP %1").arg(response.status) : response.error;
        }
    }
    // After a successful rename the part no longer exists and this does nothing; after a failure
    // it drops what was fetched.
    QFile::remove(part);
    if (ok) {
        accept();
        return;
    }
    // The dialog is ended first so that the message does not appear over it. The form is still
    // alive during the message, as exec cannot return before this call does.
    reject();
    if (JavimNapako && !put_failure.isEmpty())
        show_error(put_failure, QStringLiteral("Napaka"));
    else if (JavimNapako)
        show_error(QStringLiteral("Napaka ob prenosu datoteke: ") + URL +
                       QStringLiteral("\nDatoteka ne obstaja ali povezava ni uspela."),
                   QStringLiteral("Napaka"));
}

// True only when start_download accepted, that is, when the file stands under FileName; cancel and
// failure both give false.
bool download_url_with_progress(const QString& URL, const QString& FileName, const QString& RemoteCaption,
                                const QString& LocalCaption, const QString& FormCaption, bool ReportFailure) {
    TDownloadForm form(main_form());
    form.URL = URL;
    form.FileName = FileName;
    form.lblInternet->setText(RemoteCaption);
    form.lblLokalna->setText(LocalCaption);
    form.setWindowTitle(FormCaption);
    form.JavimNapako = ReportFailure;
    return form.exec() == QDialog::Accepted;
}

}  // namespace zeter::versions
