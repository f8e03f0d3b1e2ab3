#include "paramdialog/layout/path_button.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace zeter {

namespace {

const char* const kPathProperty = "elided_path";

// The room for text inside the button's frame.
int text_room(QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
    const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
    return std::max(0, button->width() - 2 * (margin + frame) - 4);
}

void refresh(QPushButton* button) {
    const QString path = button->property(kPathProperty).toString();
    // Shortened until the button, caption and frame, fits its width in the style in use.
    for (int room = text_room(button);; room -= 2) {
        QString shown = elided_path(path, button->fontMetrics(), room);
        button->setText(shown.replace(QLatin1Char('&'), QLatin1String("&&")));
        if (room <= 0 || button->minimumSizeHint().width() <= button->width()) break;
    }
}

class PathFollower : public QObject {
public:
    explicit PathFollower(QPushButton* button) : QObject(button) { button->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)
            if (auto* button = qobject_cast<QPushButton*>(watched)) refresh(button);
        return false;
    }
};

}  // namespace

QString elided_path(const QString& path, const QFontMetrics& metrics, int width) {
    return metrics.elidedText(path, Qt::ElideMiddle, std::max(0, width));
}

void show_path_on_button(QPushButton* button, const QString& path) {
    if (!button) return;
    const bool followed = button->property(kPathProperty).isValid();
    button->setProperty(kPathProperty, path);
    if (!followed) new PathFollower(button);
    button->setToolTip(path);
    refresh(button);
}

}  // namespace zeter
