#pragma once
// TVProgressBar: the progress bar with the system's default look (the progress window,
// file and total progress on forms): the bar in RGB(119, 187, 255), solid text, on the
// button-face colour.

#include "core/ui/qt/progress_look.h"

#include <QColor>
#include <QProgressBar>

namespace zeter {

class TVProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit TVProgressBar(QWidget* parent = nullptr);

    // The begin colour of the bar: 16759671 as a colour value.
    static QColor default_begin_color() { return progress_bar_colour(); }
    QColor begin_color() const;
    void set_begin_color(const QColor& color);
};

}  // namespace zeter
