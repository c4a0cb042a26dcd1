// The canvas on a QImage: plain pixels, no antialiasing, so what a test reads is what was drawn.
#include "gui/Canvas.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace azimbra {

struct CCanvas::Impl {
    QImage image;
};

namespace {
QColor ToQColor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}
} // namespace

CCanvas::CCanvas(int width, int height) : m_impl(std::make_unique<Impl>()) {
    m_impl->image = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    m_impl->image.fill(Qt::white);
}

CCanvas::~CCanvas() = default;

CCanvas::CCanvas(const CCanvas& other) : m_impl(std::make_unique<Impl>(*other.m_impl)) {}

CCanvas& CCanvas::operator=(const CCanvas& other) {
    if (this != &other)
        *m_impl = *other.m_impl;
    return *this;
}

int CCanvas::Width() const {
    return m_impl->image.width();
}
int CCanvas::Height() const {
    return m_impl->image.height();
}

void CCanvas::FillRect(int left, int top, int right, int bottom, Rgb colour) {
    if (right <= left || bottom <= top)
        return;
    // A one-pixel outline and a fill in the same colour cover exactly this rectangle.
    QPainter painter(&m_impl->image);
    painter.fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), ToQColor(colour));
}

void CCanvas::Line(int x0, int y0, int x1, int y1, int width, Rgb colour) {
    QPainter painter(&m_impl->image);
    QPen pen(ToQColor(colour));
    pen.setWidth(std::max(width, 1));
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (x0 == x1 && width > 1) {
        // A vertical thick line is a rectangle centred on x; filling it keeps the pixel columns
        // exact (x - width/2 up to x + width/2) whatever the painter's rounding.
        const int half = width / 2;
        painter.fillRect(QRect(x0 - half, std::min(y0, y1), width, std::abs(y1 - y0)),
                         ToQColor(colour));
        return;
    }
    painter.drawLine(x0, y0, x1, y1);
}

void CCanvas::Hatch(int left, int top, int right, int bottom, int spacing, Rgb colour) {
    if (right <= left || bottom <= top || spacing < 2)
        return;
    // Pixel by pixel: the same pattern on every screen, and none outside the rectangle.
    const QRgb value = qRgb(colour.r, colour.g, colour.b);
    QImage& image = m_impl->image;
    for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y)
        for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x)
            if ((x + y) % spacing == 0)
                image.setPixel(x, y, value);
}

void CCanvas::Text(int x, int y, std::u16string_view text, Rgb colour) {
    QPainter painter(&m_impl->image);
    painter.setPen(ToQColor(colour));
    if (QApplication::instance())
        painter.setFont(QApplication::font());
    const QString s = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    painter.drawText(QPoint(x, y + painter.fontMetrics().ascent()), s);
}

Rgb CCanvas::Pixel(int x, int y) const {
    if (!m_impl->image.valid(x, y))
        return Rgb{};
    const QRgb p = m_impl->image.pixel(x, y);
    return Rgb{static_cast<uint8_t>(qRed(p)), static_cast<uint8_t>(qGreen(p)),
               static_cast<uint8_t>(qBlue(p))};
}

bool CCanvas::SavePng(const std::string& path) const {
    return m_impl->image.save(QString::fromStdString(path), "PNG");
}

const void* CCanvas::NativeImage() const {
    return &m_impl->image;
}

} // namespace azimbra
