#include "PixelCanvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <algorithm>

namespace Xi {

namespace {
QString ToQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}
}  // namespace

PixelCanvas::PixelCanvas(QImage& image) : RasterCanvas(image.width(), image.height()), m_image(image) {}

void PixelCanvas::SetClipRect(const QRect& clip) {
    SetClip(clip.isEmpty() ? Rect{} : ToRect(clip));
}

QRect PixelCanvas::ClipRect() const {
    const Rect c = Clip();
    return c.IsEmpty() ? QRect() : ToQRect(c);
}

int PixelCanvas::TextWidth(std::u16string_view text) {
    return QFontMetrics(m_font, &m_image).horizontalAdvance(ToQString(text));
}

int PixelCanvas::TextHeight(std::u16string_view text) {
    return QFontMetrics(m_font, &m_image).size(Qt::TextSingleLine, ToQString(text)).height();
}

int PixelCanvas::FontHeight() { return QFontMetrics(m_font, &m_image).height(); }

void PixelCanvas::DrawTextAt(int x, int y, std::u16string_view text, Argb color) {
    QPainter painter(&m_image);
    painter.setFont(m_font);
    painter.setPen(QColor::fromRgb(color));
    // A point-placed text: '&' is drawn as it is, no accelerator marking.
    painter.drawText(QPoint(x, y + QFontMetrics(m_font, &m_image).ascent()), ToQString(text));
}

void PixelCanvas::DrawCaption(const Rect& box, std::u16string_view caption, Argb color) {
    QPainter painter(&m_image);
    painter.setFont(m_font);
    painter.setPen(QColor::fromRgb(color));
    painter.drawText(ToQRect(box),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::TextDontClip,
                     ToQString(caption));
}

QImage NewFaceImage(const QWidget& widget) {
    QImage image(std::max(widget.width(), 0), std::max(widget.height(), 0), QImage::Format_RGB32);
    if (image.isNull()) return image;
    image.setDotsPerMeterX(qRound(widget.logicalDpiX() / 0.0254));
    image.setDotsPerMeterY(qRound(widget.logicalDpiY() / 0.0254));
    return image;
}

}  // namespace Xi
