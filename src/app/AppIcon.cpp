// The compass-rose icon: a dark bezel, a light face, a red north and a grey south needle.
#include "app/AppIcon.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace azimbra {
namespace {

// The drawing works in a fixed 64 by 64 unit space that is scaled to the requested pixel size. At
// size 16 the scale is 0.25, so the bezel radius of 30 becomes 7.5 pixels. The background is
// filled before anything is painted: DrawAppIcon passes an opaque colour, and the PNG and
// window-icon callers pass transparency.
QImage RenderIcon(int size, QColor background) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    // Bezel and face.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1F, 0x3A, 0x5F));
    p.drawEllipse(QPointF(32, 32), 30, 30);
    p.setBrush(QColor(0xF4, 0xF1, 0xE8));
    p.drawEllipse(QPointF(32, 32), 24.5, 24.5);
    // Tick marks every 30 degrees; longer at the four cardinal points.
    p.setPen(QPen(QColor(0x1F, 0x3A, 0x5F), 2.0, Qt::SolidLine, Qt::FlatCap));
    // Only i = 0, 3, 6 and 9 (0, 90, 180 and 270 degrees) satisfy i % 3 == 0. Those ticks run from
    // radius 24 in to 18.5, which is 5.5 units; the other eight stop at 21, which is 3 units.
    for (int i = 0; i < 12; ++i) {
        // Save and restore give each tick a fresh rotation about the centre. Without them the
        // translations and rotations would pile up from one tick to the next.
        p.save();
        p.translate(32, 32);
        p.rotate(i * 30.0);
        p.drawLine(QPointF(0, -24), QPointF(0, i % 3 == 0 ? -18.5 : -21));
        p.restore();
    }
    // The needle, turned a little off north as a compass in hand would be.
    p.translate(32, 32);
    // This transform is never restored, so both needle triangles and the hub are drawn around the
    // centre in the rotated frame.
    p.rotate(20.0);
    QPainterPath north;
    north.moveTo(0, -21);
    north.lineTo(6, 0);
    north.lineTo(-6, 0);
    north.closeSubpath();
    QPainterPath south;
    south.moveTo(0, 21);
    south.lineTo(6, 0);
    south.lineTo(-6, 0);
    south.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD2, 0x32, 0x2D));
    p.drawPath(north);
    p.setBrush(QColor(0x8A, 0x93, 0x9E));
    p.drawPath(south);
    p.setBrush(QColor(0x1F, 0x3A, 0x5F));
    p.drawEllipse(QPointF(0, 0), 3.0, 3.0);
    // The painter must end before the image is returned, so every stroke is finished in the
    // pixels.
    p.end();
    return image;
}

} // namespace

void DrawAppIcon(CCanvas& canvas, int x, int y, int size, Rgb background) {
    const QImage image = RenderIcon(size, QColor(background.r, background.g, background.b));
    for (int row = 0; row < size; ++row)
        for (int col = 0; col < size; ++col) {
            // The background is opaque, so every pixel is opaque and dropping the alpha channel
            // loses nothing.
            const QRgb c = image.pixel(col, row);
            // One one-pixel FillRect is issued per pixel, which is size × size calls. A 64 pixel
            // icon makes 4096 of them.
            canvas.FillRect(x + col, y + row, x + col + 1, y + row + 1,
                            Rgb{static_cast<uint8_t>(qRed(c)), static_cast<uint8_t>(qGreen(c)),
                                static_cast<uint8_t>(qBlue(c))});
        }
}

void InstallAppIcon() {
    // qApp is null until a QApplication exists; in that case no icon is installed.
    if (!qApp)
        return;
    QIcon icon;
    // Several sizes are rendered so the platform can pick the sharpest one for each place it shows
    // the icon.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(RenderIcon(size, Qt::transparent)));
    QApplication::setWindowIcon(icon);
}

bool SaveAppIconPng(const std::string& path, int size) {
    // The format is always PNG, whatever extension path has. The result is false when the file
    // cannot be written.
    return RenderIcon(size, Qt::transparent).save(QString::fromStdString(path), "PNG");
}

} // namespace azimbra
