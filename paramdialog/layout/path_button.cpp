#include "paramdialog/layout/path_button.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>

namespace zeter {

namespace {

const char* const kPathProperty = "elided_path";

// What the button's frame takes of its width, beside its text.
int frame_width(const QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
    const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
    return 2 * (margin + frame) + 4;
}

// The room for text inside the button's frame.
int text_room(QPushButton* button) { return std::max(0, button->width() - frame_width(button)); }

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

bool shows_path(const QPushButton* button) { return button && button->property(kPathProperty).isValid(); }

int path_button_width(const QPushButton* button, const QString& path, int least) {
    // A button of the same font and style with the whole path: the least width it takes.
    QPushButton probe(QString(path).replace(QLatin1Char('&'), QLatin1String("&&")));
    probe.setFont(button->font());
    probe.setStyle(button->style());
    // The text's exact advance, rounded up, and room for the dialog's fitting to the
    // screen, which may narrow its controls by a few pixels.
    const int text = int(std::ceil(QFontMetricsF(button->font()).horizontalAdvance(path)));
    const int whole = std::max(text + frame_width(button), probe.minimumSizeHint().width()) + 8;
    const QScreen* screen = button->screen() ? button->screen() : QGuiApplication::primaryScreen();
    const int most = screen ? screen->availableGeometry().width() / 2 : whole;
    return std::max(least, std::min(whole, most));
}

}  // namespace zeter
