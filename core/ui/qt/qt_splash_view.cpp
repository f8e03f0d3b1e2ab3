/*
 * Builds the progress window and lets a progress object drive it through QtSplashView. Calls from
 * the view change the labels and bars, while the window's clicks, close requests and loss of
 * activation go back through the SplashEvents pointer. The window frees itself when a close is
 * accepted, so the view holds it by QPointer and its methods check that pointer before use. Once
 * events_ is null the window reports nothing more and lets itself be closed.
 */
#include "core/ui/qt/qt_splash_view.h"

#include "core/ui/qt/center_form.h"
#include "core/ui/qt/progress_look.h"
#include "core/ui/splash_branding.h"
#include "core/ui/qt/splash_logo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zeter {

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 260;
constexpr int kMargin = 5;

// The panel filling the window with the logo stretched over it.
// A reseller's panel is white under its logo.
class LogoPanel : public QWidget {
public:
    LogoPanel(QWidget* parent, bool reseller) : QWidget(parent) {
        logo_.loadFromData(splash_logo());
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, reseller ? QColor(Qt::white) : QColor(0x1f, 0x3a, 0x68));
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The colour goes down first, so it shows through transparent parts of a logo and fills
        // the panel alone when the picture could not be loaded.
        painter.fillRect(rect(), palette().color(QPalette::Window));
        if (!logo_.isNull())
            painter.drawPixmap(rect(), logo_);
    }

private:
    QPixmap logo_;
};

// White text on the maker's logo; black on white with a reseller's.
QLabel* make_label(QWidget* parent, const char* name, int left, int top, bool reseller) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    QPalette palette = label->palette();
    if (reseller) {
        label->setAutoFillBackground(true);
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
    } else {
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->setAutoFillBackground(false);
        palette.setColor(QPalette::WindowText, Qt::white);
    }
    label->setPalette(palette);
    // The labels stay outside the panel's layout, so their place is fixed here and the bars never
    // move them.
    label->move(left, top);
    return label;
}

}  // namespace

bool splash_swallows_key(int qt_key) {
    switch (qt_key) {
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    // Shift+Tab arrives as its own key code, not as Tab with a modifier.
    case Qt::Key_Backtab:
    case Qt::Key_Clear:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Pause:
    case Qt::Key_CapsLock:
    case Qt::Key_Escape:
    case Qt::Key_Space:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Select:
    case Qt::Key_Print:
    case Qt::Key_Execute:
    case Qt::Key_SysReq:
    case Qt::Key_Insert:
    case Qt::Key_Delete:
    case Qt::Key_Help:
        return true;
    default:
        return false;
    }
}

// A null window gives false, since dynamic_cast of a null pointer yields null.
bool is_progress_window(const QWidget* window) { return dynamic_cast<const SplashWindow*>(window) != nullptr; }

SplashWindow::SplashWindow(SplashEvents& events)
    : QWidget(QApplication::activeModalWidget(), Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      events_(&events),
      reseller_(splash_reseller_layout()) {
    // Over a modal window the progress window belongs to it: a parentless one would be
    // blocked by it and its cancel button could not be clicked.
    if (parentWidget())
        setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("Splash"));
    // An accepted close deletes the window, which is why QtSplashView keeps a guarded pointer and
    // not an owning one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Obvestilo"));
    setFixedSize(kWidth, kHeight);

    logo_panel_ = new LogoPanel(this, reseller_);
    logo_panel_->setObjectName(QStringLiteral("LogoPanel"));
    // 400 - 2 * 5 by 260 - 5 makes a 390 x 255 panel, the size of the picture draw_logo paints, so
    // that one keeps its proportions.
    logo_panel_->setGeometry(kMargin, 0, kWidth - 2 * kMargin, kHeight - kMargin);

    text_label_ = make_label(logo_panel_, "TextLabel", 10, 110, reseller_);
    text2_label_ = make_label(logo_panel_, "Text2Label", 10, 160, reseller_);
    // With the width fixed, the adjustSize in set_text2 can change only the height.
    text2_label_->setFixedWidth(350);

    auto* layout = new QVBoxLayout(logo_panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch takes the free height and pushes the bars to the bottom edge. A hidden bar takes
    // no room in the layout, so a single visible one sits at the very bottom.
    layout->addStretch(1);
    for (int i = 0; i < 2; ++i) {
        meters_[i] = new QProgressBar(logo_panel_);
        meters_[i]->setObjectName(i == 0 ? QStringLiteral("METER") : QStringLiteral("METER2"));
        apply_progress_bar_look(meters_[i]);
        meters_[i]->setRange(0, 100);
        meters_[i]->setValue(0);
        meters_[i]->hide();
        layout->addWidget(meters_[i]);
    }
    installEventFilter(this);
    setCursor(Qt::WaitCursor);
}

void SplashWindow::add_cancel_button(const QString& caption) {
    // A second call changes nothing: the first button keeps its caption and its connection.
    if (cancel_button_)
        return;
    cancel_button_ = new QPushButton(caption, logo_panel_);
    cancel_button_->setObjectName(QStringLiteral("CancelButton"));
    // On the 390 wide panel the button spans 196 to 386 for a reseller and 6 to 196 otherwise.
    cancel_button_->setGeometry(reseller_ ? 196 : 6, 6, 190, 30);
    // Keys go to the button when it has the focus, so without its own filter Space would press it
    // before the window saw the key.
    cancel_button_->installEventFilter(this);
    connect(cancel_button_, &QPushButton::clicked, this, [this] {
        if (events_)
            events_->cancel_clicked();
    });
    // A child added to a window already on screen stays hidden until it is shown explicitly.
    cancel_button_->show();
}

void SplashWindow::closeEvent(QCloseEvent* event) {
    if (!events_ || events_->close_requested()) {
        // Cleared before the close goes on, so that the loss of activation it brings is not
        // reported as well.
        events_ = nullptr;
        event->accept();
    } else {
        event->ignore();
    }
}

void SplashWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The event comes on gaining and on losing activation; only the loss is passed on.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && events_)
        events_->deactivated();
}

// Returning true stops a key before its target sees it. Presses and releases are both held back,
// and keys outside the list go on as usual. Without a cancel button Escape falls through to
// splash_swallows_key and does nothing.
bool SplashWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The window takes the keys while it is up: Esc is its cancel button's, as a click.
        if (key == Qt::Key_Escape && cancel_button_) {
            // Auto-repeat is skipped so that holding Escape down clicks only once.
            if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
                cancel_button_->click();
            return true;
        }
        if (splash_swallows_key(key))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

QtSplashView::QtSplashView(SplashEvents& events) : window_(new SplashWindow(events)) {}

QtSplashView::~QtSplashView() {
    if (SplashWindow* w = window_.data()) {
        // Detaching comes first because hiding can deactivate the window and would call into a
        // progress object that is being torn down. deleteLater leaves the window alive until
        // control is back in the event loop, so a view may be destroyed from inside one of the
        // window's own handlers.
        w->detach();
        w->hide();
        w->deleteLater();
    }
}

void QtSplashView::set_text(const QString& text) {
    if (SplashWindow* w = window_.data()) {
        w->text_label()->setText(text);
        w->text_label()->adjustSize();
    }
}

void QtSplashView::set_text2(const QString& text) {
    if (SplashWindow* w = window_.data()) {
        w->text2_label()->setText(text);
        w->text2_label()->adjustSize();
    }
}

void QtSplashView::set_bar(int bar, bool visible, int percent) {
    if (SplashWindow* w = window_.data()) {
        QProgressBar* meter = w->meter(bar);
        meter->setVisible(visible);
        // The bars run from 0 to 100, so 150 shows as 100 and -5 as 0.
        meter->setValue(std::clamp(percent, 0, 100));
    }
}

void QtSplashView::refresh(SplashPart part, bool repaint_now) {
    SplashWindow* w = window_.data();
    if (!w)
        return;
    QWidget* target = part == SplashPart::Text2 ? static_cast<QWidget*>(w->text2_label())
                                                : w->meter(part == SplashPart::Meter ? 0 : 1);
    // repaint draws at once, even if the caller does not return to the event loop for a while;
    // update only queues the drawing.
    if (repaint_now && target->isVisible())
        target->repaint();
    else
        target->update();
}

void QtSplashView::add_cancel_button(const QString& caption) {
    if (SplashWindow* w = window_.data())
        w->add_cancel_button(caption);
}

bool QtSplashView::has_cancel_button() const {
    SplashWindow* w = window_.data();
    return w && w->cancel_button();
}

void QtSplashView::show() {
    if (SplashWindow* w = window_.data()) {
        center_form(w, true, true);
        w->show();
        w->raise();
        w->activateWindow();
        // Draws the content now, as the work that follows may keep the event loop waiting.
        w->repaint();
    }
}

void QtSplashView::take_focus() {
    SplashWindow* w = window_.data();
    if (!w || !w->isVisible() || w->isActiveWindow())
        return;
    // A modal box (the cancel question, an error) keeps the focus; so does another program.
    QWidget* modal = QApplication::activeModalWidget();
    // Opened over a modal window, this window can itself be the active modal widget, and that must
    // not stop it from taking the focus.
    if ((modal && modal != w) || QGuiApplication::applicationState() != Qt::ApplicationActive)
        return;
    w->activateWindow();
}

bool QtSplashView::is_visible() const {
    SplashWindow* w = window_.data();
    return w && w->isVisible();
}

bool QtSplashView::is_minimized() const {
    SplashWindow* w = window_.data();
    return w && w->isMinimized();
}

bool QtSplashView::restore_normal() {
    SplashWindow* w = window_.data();
    if (!w)
        return false;
    w->showNormal();
    return true;
}

}  // namespace zeter
