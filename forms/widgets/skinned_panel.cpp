/*
 * Paints the background, the optional picture and the frame into one buffer, then copies that to
 * the widget in a single step. The setters store their value and ask for a repaint; painting then
 * takes the converted picture and the rectangles from skin_places().
 */
#include "forms/widgets/skinned_panel.h"

#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionFrame>

namespace zeter {

TVPanel::TVPanel(QWidget* parent) : QFrame(parent) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);  // the whole panel is painted at once
}

void TVPanel::setSkinPicture(const QImage& picture) {
    FSkinPicture = picture;
    SkinPictureChanged();
}

bool TVPanel::load_skin_picture(const QString& path) {
    QImageReader reader(path);
    QImage picture = reader.read();
    if (picture.isNull()) {
        error_ = QStringLiteral("Slike ni mogoče prebrati: %1 (%2)").arg(path, reader.errorString());
        return false;
    }
    error_.clear();
    setSkinPicture(picture);
    return true;
}

void TVPanel::SkinPictureChanged() {
    // Converted once here, not at each paint. A null picture empties FSkin, and its empty size
    // then makes skin_places() return nothing.
    FSkin = FSkinPicture.isNull() ? QImage() : FSkinPicture.convertToFormat(QImage::Format_RGB888);
    request_repaint();
}

void TVPanel::setSkinMode(TPanelSkinMode mode) {
    if (mode == FSkinMode)
        return;
    FSkinMode = mode;
    request_repaint();
}

void TVPanel::setShowSkin(bool on) {
    if (on == FShowSkin)
        return;
    FShowSkin = on;
    request_repaint();
}

void TVPanel::request_repaint() {
    // Counts requests, since Qt may merge several update() calls into one paint.
    ++repaint_requests_;
    update();
}

std::vector<QRect> TVPanel::skin_places(TPanelSkinMode mode, QSize skin, QSize panel) {
    std::vector<QRect> places;
    // Also keeps the tile case from dividing by zero.
    if (skin.isEmpty() || panel.isEmpty())
        return places;
    switch (mode) {
    case TPanelSkinMode::psmCenter:
        // A larger picture gets negative offsets and is cropped on both sides: 140 wide on a panel
        // of 100 starts at -20.
        places.emplace_back(QPoint((panel.width() - skin.width()) / 2, (panel.height() - skin.height()) / 2), skin);
        break;
    case TPanelSkinMode::psmTile:
        // The <= adds the partly visible last copy: a panel of 100 and a picture of 40 give
        // columns at 0, 40 and 80.
        for (int row = 0; row <= panel.height() / skin.height(); ++row)
            for (int col = 0; col <= panel.width() / skin.width(); ++col)
                places.emplace_back(QPoint(col * skin.width(), row * skin.height()), skin);
        break;
    case TPanelSkinMode::psmStretch:
        places.emplace_back(QPoint(0, 0), panel);
        break;
    }
    return places;
}

void TVPanel::paintEvent(QPaintEvent*) {
    QImage buffer(size(), QImage::Format_RGB888);
    {
        QPainter p(&buffer);
        // Must come first and cover everything: a new QImage holds undefined pixels, and Qt erases
        // nothing under an opaque widget.
        p.fillRect(buffer.rect(), palette().brush(backgroundRole()));
        if (FShowSkin) {
            p.setRenderHint(QPainter::SmoothPixmapTransform, FSkinMode == TPanelSkinMode::psmStretch);
            for (const QRect& place : skin_places(FSkinMode, FSkin.size(), size()))
                p.drawImage(place, FSkin);
        }
        QStyleOptionFrame opt;
        opt.initFrom(this);
        opt.frameShape = frameShape();
        opt.lineWidth = lineWidth();
        opt.midLineWidth = midLineWidth();
        opt.state |= frameShadow() == QFrame::Sunken ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawControl(QStyle::CE_ShapedFrame, &opt, &p, this);
    }
    QPainter out(this);
    out.drawImage(0, 0, buffer);
}

}  // namespace zeter
