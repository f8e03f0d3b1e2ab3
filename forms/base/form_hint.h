#pragma once
// The hint window service of a base form: one hint at a time beside the form, closed by
// a click, a timeout or the form, and moved along when the form moves.

#include "forms/base/control_kind.h"
#include "forms/base/hint_window.h"

#include <QPointer>
#include <QString>

class QTimer;
class QWidget;

namespace zeter {

class FormHint {
public:
    FormHint(QWidget* form, FormKind kind) : form_(form), kind_(kind) {}
    FormHint(const FormHint&) = delete;
    FormHint& operator=(const FormHint&) = delete;

    // TimeOut in seconds, 0 = until closed otherwise. An empty text shows nothing.
    void show(const QString& text, THintPosition position, int timeout, bool close_on_click, bool vertical_scroll);
    void hide();
    // After the form moved: the hint keeps its place beside it.
    void move_along();
    // When the form comes up (also the first time, after a hint shown before it was on the
    // screen): the hint goes above it again.
    void keep_above();

    bool visible() const { return visible_; }
    HintWindow* window() const { return hint_.data(); }
    QTimer* timer() const;

private:
    void place();

    QWidget* form_;
    FormKind kind_;
    QPointer<HintWindow> hint_;
    QPointer<QTimer> timer_;
    THintPosition position_ = THintPosition::hpFormRight;
    QPoint offset_;
    bool visible_ = false;
};

}  // namespace zeter
