#pragma once
// Playing the user in the modal forms a test opens: each modal window that appears
// (other than the parameter dialog, which EkranScript plays) is handed to the next
// queued step. A step may open further modal windows; their steps run inside it. A
// modal window with no step left is closed with Esc and fails the test.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

class QWidget;

namespace zeter::test {

class ModalSteps : public QObject {
public:
    using Step = std::function<void(QWidget*)>;

    ModalSteps();
    ~ModalSteps() override;

    // A step for the next modal window of type T.
    template <class T>
    ModalSteps& then(std::function<void(T&)> step) {
        steps_.push_back([step](QWidget* w) {
            T* form = dynamic_cast<T*>(w);
            if (!form) return fail_wrong_window(w);
            step(*form);
        });
        return *this;
    }
    int pending() const { return int(steps_.size()); }

private:
    static void fail_wrong_window(QWidget* w);
    void poll();

    QTimer timer_;
    std::deque<Step> steps_;
    std::vector<QPointer<QWidget>> running_;
};

// A key to the window's focused control (or the window), as the keyboard sends it.
void press_key(QWidget* window, int qt_key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Types the text into the control, key by key.
void type_text(QWidget* control, const QString& text);

}  // namespace zeter::test
