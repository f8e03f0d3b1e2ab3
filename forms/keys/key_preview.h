#pragma once
// KeyPreview: the key presses of every control of a window reach the window's handler
// before the control sees them. A handler that sets the key to 0 consumes it; one that
// changes it to another key has that key delivered to the control instead.

#include <QObject>

#include <functional>

class QKeyEvent;
class QWidget;

namespace zeter {

class KeyPreview : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(quint16& key, Qt::KeyboardModifiers shift)>;

    // Lives as a child of window and watches the application's key events while it lives.
    KeyPreview(QWidget* window, Handler handler);
    ~KeyPreview() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    Handler handler_;
    bool redelivering_ = false;
};

}  // namespace zeter
