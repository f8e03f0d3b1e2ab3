#pragma once
// TVPanel: a panel with a background picture (a "skin") drawn centred, tiled or
// stretched behind its content; the panel is painted off-screen first, so it does not
// flicker.

#include <QFrame>
#include <QImage>
#include <QRect>

#include <vector>

namespace zeter {

enum class TPanelSkinMode { psmCenter = 0, psmTile = 1, psmStretch = 2 };

class TVPanel : public QFrame {
    Q_OBJECT
public:
    explicit TVPanel(QWidget* parent = nullptr);

    const QImage& SkinPicture() const { return FSkinPicture; }
    void setSkinPicture(const QImage& picture);
    // Loads the picture from a file (any format Qt reads); false with error() when it
    // cannot be read, and the panel keeps its picture.
    bool load_skin_picture(const QString& path);
    const QString& error() const { return error_; }

    TPanelSkinMode SkinMode() const { return FSkinMode; }
    void setSkinMode(TPanelSkinMode mode);
    bool ShowSkin() const { return FShowSkin; }
    void setShowSkin(bool on);

    // The picture prepared for drawing (24 bits, null when there is none).
    const QImage& skin() const { return FSkin; }
    // Paints counted for tests: a setter that changes nothing does not repaint.
    int repaint_requests() const { return repaint_requests_; }

    // Where the skin is drawn on a panel of that size (one rectangle per copy).
    static std::vector<QRect> skin_places(TPanelSkinMode mode, QSize skin, QSize panel);

protected:
    virtual void SkinPictureChanged();
    void paintEvent(QPaintEvent* event) override;

private:
    void request_repaint();

    QImage FSkin;
    QImage FSkinPicture;
    TPanelSkinMode FSkinMode = TPanelSkinMode::psmCenter;
    bool FShowSkin = true;
    QString error_;
    int repaint_requests_ = 0;
};

}  // namespace zeter
