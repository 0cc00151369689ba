/*
 * Paints a panel entirely in software. The widget's colours, fill direction, alignment, bevels and
 * caption are copied into a look record and handed to the shared panel drawing core, which fills a
 * pixel canvas that paintEvent then draws. Each setter stores its value and schedules a repaint.
 * Writing a single colour switches the scheme to custom, while choosing a named scheme overwrites
 * all four colours. Colours pass through ResolveColor with the widget's palette before drawing, so
 * font or palette changes also repaint.
 */
#include "Xipanel.h"

#include "PanelDraw.h"
#include "PixelCanvas.h"
#include "XiAccessible.h"

#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <string>

using namespace Xipanel;

namespace core = Xi::panel;

// The Qt enumerations name the same values as the core's.
static_assert(int(fdDiagonal) == int(core::fdDiagonal) && int(csSun) == int(core::csSun) &&
              int(bvSpace) == int(core::bvSpace) && int(taCenter) == int(core::taCenter));

TXiPanel::TXiPanel(QWidget* parent) : QWidget(parent) {
    Xi::InstallFontSubstitutions();
    Xi::InstallAccessibleInterfaces();
    // Every pixel is painted by paintEvent; Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(185, 41);
    // The fill direction is set here, while the scheme call below fills the four colours from the
    // desert scheme.
    FFillDirection = fdVertical;
    SetColorScheme(csDesert);
}

void TXiPanel::SetColors(int index, TColor value) {
    switch (index) {
    case ciFace: FColorFace = value; break;
    case ciGrad: FColorGrad = value; break;
    case ciLight: FColorLight = value; break;
    case ciDark: FColorDark = value; break;
    default: break;
    }
    // Any index marks the scheme custom, including an index outside the four cases that stores
    // nothing.
    FColorScheme = csCustom;
    update();
}

void TXiPanel::SetColorScheme(Xipanel::TColorScheme value) {
    FColorScheme = value;
    // When the core has no colours for the scheme, the four colours keep their values and only the
    // stored scheme changes.
    if (const auto colors = core::SchemeColors(static_cast<core::TColorScheme>(value))) {
        FColorFace = colors->face;
        FColorGrad = colors->grad;
        FColorLight = colors->light;
        FColorDark = colors->dark;
    }
    update();
}

void TXiPanel::SetFillDirection(Xipanel::TFillDirection value) {
    FFillDirection = value;
    update();
}

void TXiPanel::SetAlignment(Xipanel::TAlignment value) {
    FAlignment = value;
    update();
}

void TXiPanel::SetBevelInner(Xipanel::TBevelCut value) {
    FBevelInner = value;
    update();
}

void TXiPanel::SetBevelOuter(Xipanel::TBevelCut value) {
    FBevelOuter = value;
    update();
}

void TXiPanel::SetBevelWidth(int value) {
    // Widths below 1 are raised to 1, so both 0 and -3 store 1.
    FBevelWidth = std::max(value, 1);
    update();
}

void TXiPanel::SetCaption(const QString& value) {
    // An unchanged caption returns early and skips the repaint.
    if (FCaption == value) return;
    FCaption = value;
    update();
}

QSize TXiPanel::sizeHint() const { return QSize(185, 41); }

void TXiPanel::GradientFillRect(Xi::PixelCanvas& canvas, const QRect& rect, TColor begin, TColor end,
                                Xipanel::TFillDirection direction) const {
    core::GradientFill(canvas, Xi::ToRect(rect), Xi::ResolveColor(begin, palette()), Xi::ResolveColor(end, palette()),
                       static_cast<core::TFillDirection>(direction));
}

void TXiPanel::DrawBevel(Xi::PixelCanvas& canvas, int x, int y, int w, int h, TColor topLeft,
                         TColor bottomRight) const {
    core::DrawBevel(canvas, x, y, w, h, Xi::ResolveColor(topLeft, palette()), Xi::ResolveColor(bottomRight, palette()));
}

void TXiPanel::DrawFrame(Xi::PixelCanvas& canvas, int inset, int count, TColor topLeft,
                         TColor bottomRight) const {
    core::DrawFrame(canvas, width(), height(), inset, count, Xi::ResolveColor(topLeft, palette()),
                    Xi::ResolveColor(bottomRight, palette()));
}

QImage TXiPanel::RenderFace() const { return RenderFace(1); }

QImage TXiPanel::RenderFace(qreal devicePixelRatio) const {
    QImage image = Xi::NewFaceImage(*this);
    // A null image is returned as it is, with no canvas built on it.
    if (image.isNull()) return image;
    Xi::PixelCanvas canvas(image);
    const int scale = Xi::FaceScale(devicePixelRatio);
    // Above scale 1, text drawing is deferred and ScaleFace returns the enlarged face with the
    // text drawn at device resolution. At scale 1 the image is returned as drawn.
    canvas.DeferText(scale > 1);
    canvas.SetFont(font());
    const std::u16string caption = FCaption.toStdU16String();
    core::PanelLook look;
    look.colors = {FColorFace, FColorGrad, FColorLight, FColorDark};
    look.direction = static_cast<core::TFillDirection>(FFillDirection);
    look.alignment = static_cast<core::TAlignment>(FAlignment);
    look.bevelInner = static_cast<core::TBevelCut>(FBevelInner);
    look.bevelOuter = static_cast<core::TBevelCut>(FBevelOuter);
    look.bevelWidth = FBevelWidth;
    look.caption = caption;
    // The caption always takes the Active group's foreground colour, whatever the widget's state.
    look.captionColor = palette().color(QPalette::Active, foregroundRole()).rgb();
    core::Paint(canvas, look, Xi::PaletteResolver(palette()));
    return scale > 1 ? Xi::ScaleFace(canvas, scale) : image;
}

void TXiPanel::paintEvent(QPaintEvent*) {
    // On a high-density screen the face is drawn at the device's resolution.
    const QImage face = RenderFace(devicePixelRatio());
    QPainter painter(this);
    painter.drawImage(0, 0, face);
}

void TXiPanel::changeEvent(QEvent* event) {
    // A font change alters the caption text and a palette change alters the resolved colours, so
    // either one repaints.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}
