#pragma once
// TResizePanel: a container panel that remembers its size when its form has been built
// (Loaded) and from then on reports every resize once more through resized(), so that
// forms can lay out its content; while the form is still being built it stays silent.

#include <QFrame>

namespace zeter {

class TResizePanel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(bool ReSizeWhileInDesign READ ReSizeWhileInDesign WRITE setReSizeWhileInDesign)
public:
    explicit TResizePanel(QWidget* parent = nullptr);

    // The form has built its controls: the current size becomes the start size.
    void Loaded();
    bool loaded() const { return FLoaded; }
    int start_width() const { return FStartPanelWidth; }
    int start_height() const { return FStartPanelHeight; }

    bool ReSizeWhileInDesign() const { return FDoResize; }
    void setReSizeWhileInDesign(bool on);

signals:
    void resized();  // OnResize

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int FStartPanelWidth = 0;
    int FStartPanelHeight = 0;
    bool FDoResize = false;
    bool FLoaded = false;
};

}  // namespace zeter
