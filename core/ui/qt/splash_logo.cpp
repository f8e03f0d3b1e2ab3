/*
 * Supplies the logo as encoded picture bytes. The current company's own picture wins; when it is
 * empty, the drawn one is stored in its place, so later calls find it there.
 */
#include "core/ui/qt/splash_logo.h"

#include "core/state/company_state.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

namespace zeter {

namespace {

// The picture is drawn once per process: a plain gradient with the program's name.
QImage draw_logo() {
    QImage image(390, 255, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, image.height());
    gradient.setColorAt(0.0, QColor(0x1f, 0x3a, 0x68));
    gradient.setColorAt(1.0, QColor(0x0b, 0x16, 0x2c));
    painter.fillRect(image.rect(), gradient);
    QFont font = painter.font();
    font.setPixelSize(40);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0xe8, 0xee, 0xf8));
    // The name is centred in a band from y 40 to 100, above the window's text lines at 110 and
    // 160.
    painter.drawText(QRect(0, 40, image.width(), 60), Qt::AlignCenter, QStringLiteral("Zeter"));
    return image;
}

}  // namespace

QByteArray splash_logo_resource() {
    // The static is initialised on the first call only, so later calls skip drawing and encoding.
    static const QByteArray bytes = [] {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        const QImage image = draw_logo();
        const bool jpeg = QImageWriter::supportedImageFormats().contains("jpeg");
        // Quality 85 applies to JPEG; -1 asks for the writer's default.
        image.save(&buffer, jpeg ? "JPEG" : "PNG", jpeg ? 85 : -1);
        return data;
    }();
    return bytes;
}

const QByteArray& splash_logo() {
    QByteArray& logo = current_company().MsSplLogo;
    if (logo.isEmpty())
        logo = splash_logo_resource();
    return logo;
}

}  // namespace zeter
