/*
 * Computes the size and place of a text hint and provides the small window that shows it.
 * hint_width and hint_position are plain arithmetic on the rectangles passed in and keep no state.
 * The window holds a single content widget, a label or a scrolling memo, and needed_size measures
 * the text with the font taken over in the constructor. Clicks on the content come through the
 * event filter and clicks on the window itself through mousePressEvent; both end in the same
 * handler.
 */
#include "forms/base/hint_window.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace zeter {

// The 10 pixels are the label's left and right margins of 5. With a widest line of 300, a scroll
// bar of 16 and a screen of 1920 the width is 326; a line of 1200 is cut to 960 and has to wrap.
int hint_width(int widest, int scroll_bar, int screen_width) {
    return std::min(widest + 10 + scroll_bar, screen_width / 2);
}

QPoint hint_position(THintPosition position, const QRect& form, int client_top, QSize hint, const QRect& monitor,
                     const QRect& screen, QPoint mouse) {
    const int monitor_right = monitor.x() + monitor.width();
    int left = form.x();
    int top = form.y();
    switch (position) {
    case THintPosition::hpFormLeft:
        left = std::max(form.x() - hint.width(), monitor.x());
        break;
    case THintPosition::hpFormRight:
        left = form.x() + form.width();
        // Without room beside the form the hint lies over its right part, so it starts at the
        // client area. With a monitor ending at 1000, a form ending at 900 and a hint 200 wide,
        // left becomes 800.
        if (left + hint.width() > monitor_right) {
            left = monitor_right - hint.width();
            top = client_top;
        }
        break;
    case THintPosition::hpScreenLeft:
        left = monitor.x();
        break;
    case THintPosition::hpScreenRight:
        left = monitor_right - hint.width();
        break;
    case THintPosition::hpMouse:
        // Above the pointer first, below it when that passes the screen's top, and at the screen's
        // top when below does not fit either. With the pointer at 50 and a hint 100 high, top goes
        // from -50 to 50.
        top = mouse.y() - hint.height();
        if (top < screen.y())
            top = mouse.y();
        if (top + hint.height() > screen.y() + screen.height())
            top = screen.y();
        left = mouse.x();
        if (left + hint.width() > monitor_right)
            left = mouse.x() - hint.width();
        left = std::max(left, monitor.x());
        break;
    }
    return {left, top};
}

HintWindow::HintWindow(QWidget* form, const QString& text, bool vertical_scroll)
    : QWidget(form, Qt::ToolTip | Qt::FramelessWindowHint), text_(text), vertical_scroll_(vertical_scroll) {
    setObjectName(QStringLiteral("FHintWin"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (QWidget* main = form ? form->window() : nullptr)
        setFont(main->font());
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (vertical_scroll) {
        auto* memo = new QPlainTextEdit(this);
        memo->setReadOnly(true);
        memo->setFrameShape(QFrame::NoFrame);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        memo->setBackgroundRole(QPalette::ToolTipBase);
        memo->setPlainText(text);
        // A scroll area gets its mouse presses on the viewport, so the filter on content_ alone
        // would miss clicks on the text.
        memo->viewport()->installEventFilter(this);
        content_ = memo;
    } else {
        auto* label = new QLabel(text, this);
        label->setContentsMargins(5, 2, 5, 2);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setForegroundRole(QPalette::ToolTipText);
        content_ = label;
        setWindowTitle(text);
    }
    layout->addWidget(content_);
    content_->installEventFilter(this);
}

QSize HintWindow::needed_size(bool full_form, const QRect& screen) const {
    const QFontMetrics fm(font());
    // The pair \r\n stands first, otherwise one such line end would count as two. Empty text still
    // gives one line.
    const QStringList lines = text_.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, fm.horizontalAdvance(line));
    const int scroll_bar = vertical_scroll_ ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    const int width = hint_width(widest, scroll_bar, screen.width());
    int height = 0;
    // The wrap width leaves out the 10 pixels added by hint_width, and the 4 are the label's upper
    // and lower margins. The other form counts lines: 3 lines of height 16 give 49.5, rounded to
    // 50.
    if (full_form)
        height = fm.boundingRect(QRect(0, 0, width - 10, 100000), Qt::TextWordWrap | Qt::AlignLeft, text_).height() + 4;
    else
        height = static_cast<int>(std::lround(lines.size() * (fm.height() + 0.5)));
    return {width, std::min(height, screen.height())};
}

bool HintWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && on_click_) {
        std::function<void()> click = on_click_;  // the handler may close this window
        click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void HintWindow::mousePressEvent(QMouseEvent* event) {
    if (on_click_) {
        // The copy keeps the handler and what it captured alive if the call destroys the window;
        // no member may be used after it.
        std::function<void()> click = on_click_;
        click();
        return;
    }
    QWidget::mousePressEvent(event);
}

}  // namespace zeter
