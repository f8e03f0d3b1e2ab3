/*
 * Keeps a start size, which Loaded() and either setting of the design flag retake, and passes
 * resizes on only after Loaded() has run.
 */
#include "forms/widgets/resize_panel.h"

namespace zeter {

TResizePanel::TResizePanel(QWidget* parent) : QFrame(parent) {}

void TResizePanel::Loaded() {
    FStartPanelWidth = width();
    FStartPanelHeight = height();
    FLoaded = true;
}

void TResizePanel::setReSizeWhileInDesign(bool on) {
    FDoResize = on;
    FStartPanelWidth = width();
    FStartPanelHeight = height();
}

void TResizePanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (FLoaded)
        emit resized();
}

}  // namespace zeter
