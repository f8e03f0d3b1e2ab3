/*
 * Shows a frameless modal window whose buttons forward their clicks to the caller's actions. The
 * constructor stacks the buttons in a scroll area and fixes the height from their number; show_at
 * needs that height to choose a position, then blocks in exec(). Meanwhile g_open_list lets code
 * run by an action reach the window through open_list().
 */
#include "paramdialog/saved_sets/sets_popup_list.h"

#include <QAction>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace zeter::paramdialog {

namespace {

constexpr int kWidth = 400;
constexpr int kMaxHeight = 500;
constexpr int kItemStep = 30;

QPointer<TCustomPopupForm> g_open_list;

}  // namespace

int sets_popup_height(int items) { return std::min(kMaxHeight, std::max(0, items) * kItemStep); }

// On a 1080 high screen a 300 high list asked for at y = 900 has 180 below, so it opens at 900 -
// 300 - 30 = 570. If that result were 0 or less, the point would be kept.
QPoint sets_popup_position(QPoint at, int height, int screen_height) {
    if (screen_height - at.y() < height && at.y() - height - kItemStep > 0)
        return {at.x(), at.y() - height - kItemStep};
    return at;
}

TCustomPopupForm::TCustomPopupForm(const std::vector<QAction*>& items, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("TCustomPopupForm"));
    scroll_ = new QScrollArea(this);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    int index = 0;
    for (QAction* action : items) {
        auto* b = new QPushButton(action->text(), content);
        b->setObjectName(QStringLiteral("btn%1").arg(index));
        b->setFlat(true);
        b->setGeometry(10, index * kItemStep, 360, 25);
        b->setProperty("Tag", action->data());
        b->setToolTip(QStringLiteral("Za prekinitev izbire pritisnite Esc"));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, action, &QAction::trigger);
        buttons_.push_back(b);
        ++index;
    }
    // The vertical bar is always shown, so its width is taken off the content, which cannot be
    // scrolled sideways.
    content->resize(kWidth - scroll_->verticalScrollBar()->sizeHint().width(), index * kItemStep);
    scroll_->setWidget(content);
    const int height = sets_popup_height(index);
    resize(kWidth, height);
    scroll_->setGeometry(0, 0, kWidth, height);
}

TCustomPopupForm::~TCustomPopupForm() = default;

void TCustomPopupForm::show_at(QPoint at) {
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const int screen_height = screen ? screen->geometry().height() : 1080;
    move(sets_popup_position(at, height(), screen_height));
    if (!buttons_.empty()) buttons_.front()->setFocus(Qt::OtherFocusReason);
    // Set before exec(), which returns only when the list is closed.
    g_open_list = this;
    exec();
    if (g_open_list == this) g_open_list = nullptr;
}

TCustomPopupForm* TCustomPopupForm::open_list() { return g_open_list; }

}  // namespace zeter::paramdialog
