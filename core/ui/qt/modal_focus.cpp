/*
 * An event filter on the application notes, when a modal dialog is shown, which window was active
 * and which control had the focus. When that dialog hides, the record is taken out and the focus
 * is given back from the event loop. The filter returns false throughout, so events reach their
 * targets unchanged.
 */
#include "core/ui/qt/modal_focus.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace zeter {

namespace {

class ModalFocusKeeper : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide) return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow()) return false;
        if (event->type() == QEvent::Show) {
            // A dialog that already has a record keeps its first opener until it hides.
            if (!dialog->isModal() || openers_.contains(dialog)) return false;
            QWidget* window = QApplication::activeWindow();
            if (!window || window == dialog) return false;
            openers_.insert(dialog, {window, QApplication::focusWidget()});
            // For a dialog destroyed without a Hide seen here; the pointer serves only as a key
            // and is not followed.
            connect(dialog, &QObject::destroyed, this, [this, dialog] { openers_.remove(dialog); });
            return false;
        }
        const auto it = openers_.find(dialog);
        if (it == openers_.end()) return false;
        // Copied before the erase, which invalidates the iterator.
        const Opener opener = it.value();
        openers_.erase(it);
        // After the window system had its say about the next active window.
        QTimer::singleShot(0, this, [opener] { give_back(opener); });
        return false;
    }

private:
    struct Opener {
        // Either widget may be destroyed before the timer fires; the QPointer is then null and
        // give_back skips it.
        QPointer<QWidget> window;
        QPointer<QWidget> focus;
    };

    static void give_back(const Opener& opener) {
        QWidget* window = opener.window;
        if (!window || !window->isVisible()) return;
        // Another modal dialog opened meanwhile keeps the keyboard.
        QWidget* modal = QApplication::activeModalWidget();
        // The opener may itself be a modal dialog, as with nested ones, and then does get the
        // keyboard back.
        if (modal && modal != window) return;
        if (QApplication::activeWindow() != window) window->activateWindow();
        QWidget* focus = opener.focus;
        if (focus && focus->window() == window && focus->isVisible() && focus->isEnabled() &&
            QApplication::focusWidget() != focus)
            focus->setFocus(Qt::ActiveWindowFocusReason);
    }

    QHash<QDialog*, Opener> openers_;
};

QPointer<ModalFocusKeeper>& keeper() {
    static QPointer<ModalFocusKeeper> k;
    return k;
}

}  // namespace

void return_focus_after_modal_dialogs() {
    if (keeper() || !qApp) return;
    keeper() = new ModalFocusKeeper;
    // The application owns the keeper; when it deletes it, the QPointer turns null and a later
    // call can install a new one.
    keeper()->setParent(qApp);
    qApp->installEventFilter(keeper());
}

void stop_returning_focus_after_modal_dialogs() {
    if (!keeper()) return;
    qApp->removeEventFilter(keeper());
    delete keeper().data();
}

}  // namespace zeter
