/*
 * Recolours the bar through a copy of its own palette, so the button-face colour is the one the
 * bar already has.
 */
#include "core/ui/qt/progress_look.h"

#include <QPalette>
#include <QProgressBar>

namespace zeter {

void apply_progress_bar_look(QProgressBar* bar) {
    QPalette p = bar->palette();
    const QColor face = p.color(QPalette::Button);
    p.setColor(QPalette::Base, face);
    p.setColor(QPalette::Window, face);
    p.setColor(QPalette::Highlight, progress_bar_colour());
    // HighlightedText is included so that the percentage can stay black over the filled part.
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::HighlightedText})
        p.setColor(role, Qt::black);
    bar->setPalette(p);
    bar->setAutoFillBackground(true);
    bar->setAlignment(Qt::AlignCenter);
    bar->setTextVisible(true);
}

}  // namespace zeter
