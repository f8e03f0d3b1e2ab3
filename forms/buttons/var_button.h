#pragma once
// One button of the variable-button bar: bound to an action of its form (a click runs
// it), with the tag the layout store keeps. During arrangement it can be dragged and
// takes drops; the drag and drop handlers are its bar's.

#include <QPointer>
#include <QPushButton>

class QAction;
class QMimeData;

namespace zeter {

class VarButton;

// The variable button whose click runs the action now, none outside such a run.
constexpr const char* kRunningComponent = "running_component";
QObject* running_component(const QAction* action);

// What a variable button asks of its bar.
class VarButtonHost {
public:
    virtual ~VarButtonHost() = default;
    virtual bool arranging() const = 0;
    virtual void VarButtonStartDrag(VarButton* button) = 0;
    virtual bool VarButtonDragOver(VarButton* target, const QMimeData* data) = 0;
    virtual void VarButtonDragDrop(VarButton* target, const QMimeData* data) = 0;
};

class VarButton : public QPushButton {
    Q_OBJECT

public:
    VarButton(VarButtonHost& host, QWidget* parent);

    QAction* action() const { return action_; }
    // Binds the action; the caption becomes the action's caption, the hint its hint.
    void set_action(QAction* action);
    // Action none, caption empty, picture cleared, tag 0.
    void empty();
    bool has_action() const { return action_ != nullptr; }

    int tag = 0;
    // Where the bar put it, in design pixels.
    int design_left = 0;
    int line = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void run_action();

    VarButtonHost& host_;
    QPointer<QAction> action_;
    QPoint press_pos_;
};

}  // namespace zeter
