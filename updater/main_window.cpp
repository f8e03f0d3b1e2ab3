/*
 * Builds a small fixed-size window and runs the update job inside it, on the window's own thread.
 * The first show queues WMStartDL, which hands the arguments to job_.run; the job reports back
 * through the JobView overrides at the end, and process_events lets clicks and repaints through
 * while run has not returned. running_ holds the window open for that time. Afterwards WMStartDL
 * closes it, and succeeded_ keeps the result for whoever created the window.
 */
#include "updater/main_window.h"

#include "updater/message_boxes.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace upvane {
namespace {

const QColor kBackground(0, 130, 200);

}  // namespace

// job_ receives this window as its view before the label, gauge and button exist, so the view may
// be called only after this body has run.
TfrMain::TfrMain(QStringList arguments, JobOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      arguments_(std::move(arguments)),
      job_(*this, std::move(options)) {
    // FormCreate
    setWindowTitle(QStringLiteral("Posodobitev programa"));
    setFixedSize(307, 160);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    setPalette(palette);
    setAutoFillBackground(true);

    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setGeometry(12, 70, 283, 40);
    lblInfo->setAlignment(Qt::AlignCenter);
    lblInfo->setWordWrap(true);
    QPalette text = lblInfo->palette();
    text.setColor(QPalette::WindowText, Qt::white);
    lblInfo->setPalette(text);
    lblInfo->setAutoFillBackground(false);

    // Stays hidden, like the button below, until set_download_visible(true). The gauge spans x 12
    // to 208 and the button 216 to 295, which leaves a margin of 12 in the width of 307.
    Gauge = new QProgressBar(this);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setGeometry(12, 121, 196, 22);
    Gauge->setRange(0, 100);
    Gauge->setValue(0);
    Gauge->hide();

    btnCancel = new QPushButton(QStringLiteral("Prekini"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(216, 118, 79, 28);
    btnCancel->hide();
    connect(btnCancel, &QPushButton::clicked, this, &TfrMain::btnCancelClick);

    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window can be shown more than once, but the job must start only once. The queued call runs
    // from the event loop after this handler has returned, so the long run does not block the
    // showing itself.
    if (!started_) {
        started_ = true;
        QMetaObject::invokeMethod(this, &TfrMain::WMStartDL, Qt::QueuedConnection);
    }
}

void TfrMain::closeEvent(QCloseEvent* event) {
    // There is no close box; the window closes when the job is over.
    if (running_)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void TfrMain::paintEvent(QPaintEvent*) {
    // The picture behind everything: a download sign on the background colour.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // Every point below is relative to this centre, (153.5, 34). The tray ends at y 54, or 56 with
    // half the pen's width, and so stays above the label at y 70.
    const QPointF centre(width() / 2.0, 34);
    QPainterPath arrow;
    arrow.moveTo(centre.x() - 6, centre.y() - 22);
    arrow.lineTo(centre.x() + 6, centre.y() - 22);
    arrow.lineTo(centre.x() + 6, centre.y() - 4);
    arrow.lineTo(centre.x() + 15, centre.y() - 4);
    arrow.lineTo(centre.x(), centre.y() + 12);
    arrow.lineTo(centre.x() - 15, centre.y() - 4);
    arrow.lineTo(centre.x() - 6, centre.y() - 4);
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 210));
    painter.drawPath(arrow);

    QPen tray(QColor(255, 255, 255, 210), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(tray);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QPolygonF({QPointF(centre.x() - 26, centre.y() + 6),
                                    QPointF(centre.x() - 26, centre.y() + 20),
                                    QPointF(centre.x() + 26, centre.y() + 20),
                                    QPointF(centre.x() + 26, centre.y() + 6)}));
}

// running_ must be false again before close(), because closeEvent ignores the request while it is
// true.
void TfrMain::WMStartDL() {
    running_ = true;
    succeeded_ = job_.run(arguments_);
    running_ = false;
    close();
}

void TfrMain::btnCancelClick() {
    if (job_.downloading())
        job_.btnCancelClick();
}

void TfrMain::set_status(const QString& text) { lblInfo->setText(text); }

void TfrMain::set_download_visible(bool visible) {
    Gauge->setVisible(visible);
    btnCancel->setVisible(visible);
}

void TfrMain::set_progress(int percent) { Gauge->setValue(percent); }

void TfrMain::show_error(const QString& text) { show_error_box(this, text); }

void TfrMain::show_information(const QString& text) { show_information_box(this, text); }

// Enter answers "Da", the default button here; Escape still answers "Ne".
bool TfrMain::confirm(const QString& text) { return ask_confirmation(this, text, true); }

// Runs slots such as btnCancelClick nested inside job_.run, before that call returns.
void TfrMain::process_events() { QCoreApplication::processEvents(); }

}  // namespace upvane
