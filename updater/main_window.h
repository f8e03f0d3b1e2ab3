// The updater's window: a picture, the status line, the gauge and "Prekini".
// The job starts by itself once the window is on screen.
#pragma once

#include "updater/job_view.h"
#include "updater/update_job.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace upvane {

class TfrMain : public QWidget, public JobView {
    Q_OBJECT
public:
    explicit TfrMain(QStringList arguments, JobOptions options = {}, QWidget* parent = nullptr);

    bool succeeded() const { return succeeded_; }

    QLabel* lblInfo = nullptr;
    QProgressBar* Gauge = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;   // FormShow
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void WMStartDL();
    void btnCancelClick();

private:
    void set_status(const QString& text) override;
    void set_download_visible(bool visible) override;
    void set_progress(int percent) override;
    void show_error(const QString& text) override;
    void show_information(const QString& text) override;
    bool confirm(const QString& text) override;
    void process_events() override;

    QStringList arguments_;
    UpdateJob job_;
    bool started_ = false;
    bool running_ = false;
    bool succeeded_ = false;
};

}  // namespace upvane
