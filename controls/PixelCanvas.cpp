/*
 * Supplies the Qt half of the pixel canvas: clip conversion, text measured and painted by QPainter
 * in the canvas's font, and enlargement of a face for high-density screens. Each text call either
 * paints at once or, while deferral is on, is queued in m_deferred. ScaleFace later replays that
 * queue onto the enlarged image.
 */
#include "PixelCanvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace Xi {

namespace {
// The length is passed explicitly, so the view needs no terminating null; QChar and char16_t are
// both one UTF-16 unit.
QString ToQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}
}  // namespace

PixelCanvas::PixelCanvas(QImage& image) : RasterCanvas(image.width(), image.height()), m_image(image) {}

void PixelCanvas::SetClipRect(const QRect& clip) {
    // An empty QRect becomes an empty core Rect instead of going through ToRect.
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
    // Only the point is kept, as a zero-size Rect whose left and top are x and y.
    const DeferredText t{false, Rect{x, y, x, y}, ToQString(text), color};
    if (m_deferText) m_deferred.push_back(t);
    else PaintText(m_image, t);
}

void PixelCanvas::DrawCaption(const Rect& box, std::u16string_view caption, Argb color) {
    const DeferredText t{true, box, ToQString(caption), color};
    if (m_deferText) m_deferred.push_back(t);
    else PaintText(m_image, t);
}

// For a point-placed text the box's top is the text's top, while QPainter places text by its
// baseline, so the font's ascent is added.
void PixelCanvas::PaintText(QImage& target, const DeferredText& t) const {
    QPainter painter(&target);
    painter.setFont(m_font);
    painter.setPen(QColor::fromRgb(t.color));
    if (t.caption) {
        painter.drawText(ToQRect(t.box),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::TextDontClip,
                         t.text);
    } else {
        // A point-placed text: '&' is drawn as it is, no accelerator marking.
        painter.drawText(QPoint(t.box.left, t.box.top + QFontMetrics(m_font, &m_image).ascent()), t.text);
    }
}

int FaceScale(qreal devicePixelRatio) {
    // The small epsilon keeps a ratio a hair above a whole number from rounding up: 2.0000001
    // gives 2, 1.25 gives 2, 1.0 gives 1.
    return devicePixelRatio <= 1 ? 1 : static_cast<int>(std::ceil(devicePixelRatio - 1e-6));
}

QImage ScaleFace(const PixelCanvas& canvas, int factor) {
    const QImage& face = canvas.m_image;
    if (factor <= 1 || face.isNull()) return face;
    QImage large(face.width() * factor, face.height() * factor, face.format());
    // If the enlarged image cannot be allocated, the face comes back unscaled.
    if (large.isNull()) return face;
    for (int y = 0; y < large.height(); ++y) {
        // Destination row y reads source row y / factor. With factor 2, rows 0 and 1 both copy row
        // 0, and likewise each column.
        const auto* from = reinterpret_cast<const QRgb*>(face.constScanLine(y / factor));
        auto* to = reinterpret_cast<QRgb*>(large.scanLine(y));
        for (int x = 0; x < large.width(); ++x) to[x] = from[x / factor];
    }
    large.setDotsPerMeterX(face.dotsPerMeterX());
    large.setDotsPerMeterY(face.dotsPerMeterY());
    // Painted in the face's own coordinates, text lands on device pixels.
    large.setDevicePixelRatio(factor);
    // Only the queued texts are painted here, so text drawn before deferral was turned on stays at
    // the face's resolution.
    for (const auto& t : canvas.m_deferred) canvas.PaintText(large, t);
    return large;
}

QImage NewFaceImage(const QWidget& widget) {
    QImage image(std::max(widget.width(), 0), std::max(widget.height(), 0), QImage::Format_RGB32);
    if (image.isNull()) return image;
    // Converts logical dots per inch to dots per metre: 96 dpi becomes about 3780.
    image.setDotsPerMeterX(qRound(widget.logicalDpiX() / 0.0254));
    image.setDotsPerMeterY(qRound(widget.logicalDpiY() / 0.0254));
    return image;
}

}  // namespace Xi
