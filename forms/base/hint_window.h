#pragma once
// The free-standing hint window of the base forms: a small borderless window with a
// text beside the form, at the screen edge or at the mouse.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class QFontMetrics;

namespace zeter {

enum class THintPosition { hpFormLeft, hpFormRight, hpScreenLeft, hpScreenRight, hpMouse };

// Width of a hint whose widest line is widest pixels: + 10 (+ a scroll bar), at most
// half the screen.
int hint_width(int widest, int scroll_bar, int screen_width);

// Where a hint of size hint goes. form is the form's frame rectangle, client_top the
// screen top of its client area, monitor the geometry of the form's monitor, screen the
// whole screen (the hint never passes its bottom), mouse the pointer.
QPoint hint_position(THintPosition position, const QRect& form, int client_top, QSize hint, const QRect& monitor,
                     const QRect& screen, QPoint mouse);

// The window itself; clicked() is emitted on a click on its content.
class HintWindow : public QWidget {
    Q_OBJECT

public:
    // With vertical_scroll the text sits in a read-only memo with a scroll bar.
    HintWindow(QWidget* form, const QString& text, bool vertical_scroll);

    // The size the text needs, by the rules of the given base form (Tvf_prazna_cel
    // measures the wrapped text, Tvf_prazna counts lines).
    QSize needed_size(bool full_form, const QRect& screen) const;
    QString text() const { return text_; }
    void set_click_handler(std::function<void()> handler) { on_click_ = std::move(handler); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString text_;
    bool vertical_scroll_;
    QWidget* content_ = nullptr;
    std::function<void()> on_click_;
};

}  // namespace zeter
