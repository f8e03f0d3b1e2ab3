#pragma once
// The download window "Prenos": fetches one file while it shows what is fetched, where
// it goes, a progress bar and "Prekliči". The transfer runs off the user-interface thread
// and starts once the window is shown; it is written as <file>.part and renamed to the
// file only when the whole body arrived with status 200, else the part is deleted.

#include "forms/base/vf_prazna.h"

#include <QString>

#include <atomic>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zeter::versions {

class TDownloadForm : public Tvf_prazna {
    Q_OBJECT

public:
    explicit TDownloadForm(QWidget* parent = nullptr);
    ~TDownloadForm() override;

    void FormShow() override;
    void FormCloseQuery(bool& CanClose) override;
    void btnPrekliciClick();

    QString URL;
    QString FileName;
    bool JavimNapako = true;
    std::atomic<bool> FPreklici{false};

    QLabel* lblInternet = nullptr;
    QLabel* lblLokalna = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QProgressBar* Animate = nullptr;  // busy indicator while the transfer runs
    QPushButton* btnPreklici = nullptr;

private:
    void start_download();
    void vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers);
    bool started_ = false;
    bool running_ = false;
};

// Downloads url into file_name; true when the whole file arrived. A failure is shown
// (when report_failure) except after the user's own cancel.
bool download_url_with_progress(const QString& URL, const QString& FileName, const QString& RemoteCaption,
                                const QString& LocalCaption, const QString& FormCaption, bool ReportFailure);

}  // namespace zeter::versions
