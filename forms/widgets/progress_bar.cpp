/*
 * Keeps the begin colour in the palette's Highlight role instead of a field, so reading it returns
 * whatever the palette holds at that moment.
 */
#include "forms/widgets/progress_bar.h"

#include "core/ui/qt/progress_look.h"

#include <QPalette>

namespace zeter {

TVProgressBar::TVProgressBar(QWidget* parent) : QProgressBar(parent) { apply_progress_bar_look(this); }

QColor TVProgressBar::begin_color() const { return palette().color(QPalette::Highlight); }

void TVProgressBar::set_begin_color(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::Highlight, color);
    setPalette(p);
}

}  // namespace zeter
