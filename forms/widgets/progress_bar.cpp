#include "forms/widgets/progress_bar.h"

#include <QPalette>

namespace zeter {

TVProgressBar::TVProgressBar(QWidget* parent) : QProgressBar(parent) {
    QPalette p = palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    p.setColor(QPalette::Window, p.color(QPalette::Button));
    p.setColor(QPalette::Highlight, default_begin_color());
    setPalette(p);
    setTextVisible(true);
}

QColor TVProgressBar::begin_color() const { return palette().color(QPalette::Highlight); }

void TVProgressBar::set_begin_color(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::Highlight, color);
    setPalette(p);
}

}  // namespace zeter
