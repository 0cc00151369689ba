#include "Xipanel.h"

#include "PixelCanvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Xipanel;

namespace {

struct PanelScheme {
    TColor grad, light, dark;
};

// Face is white in every named scheme.
constexpr std::array<PanelScheme, 7> kSchemes{{
    {0, 0, 0},                         // csCustom: not applied
    {0xA4E1FF, 0x008FD5, 0x00699B},    // csDesert
    {0xB0F2CB, 0x3EB56A, 0x156F37},    // csGrass
    {0xDAE0DE, 0x7D7D7D, 0x626262},    // csSilver
    {0xFFE0C1, 0xF0964D, 0xB35900},    // csSky
    {0xCCCCFF, 0x0651CC, 0x00009D},    // csRose
    {0xBFFFFF, 0x009595, 0x006464},    // csSun
}};

// The sample whose height places every caption at the same height.
const QString kHeightSample = QStringLiteral("AaBbCcDd");

}  // namespace

TXiPanel::TXiPanel(QWidget* parent) : QWidget(parent) {
    Xi::InstallFontSubstitutions();
    // Every pixel is painted by paintEvent; Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(185, 41);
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
    FColorScheme = csCustom;
    update();
}

void TXiPanel::SetColorScheme(Xipanel::TColorScheme value) {
    FColorScheme = value;
    if (value != csCustom && static_cast<std::size_t>(value) < kSchemes.size()) {
        const PanelScheme& s = kSchemes[value];
        FColorFace = clWhite;
        FColorGrad = s.grad;
        FColorLight = s.light;
        FColorDark = s.dark;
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
    FBevelWidth = std::max(value, 1);
    update();
}

void TXiPanel::SetCaption(const QString& value) {
    if (FCaption == value) return;
    FCaption = value;
    update();
}

QSize TXiPanel::sizeHint() const { return QSize(185, 41); }

void TXiPanel::GradientFillRect(Xi::PixelCanvas& canvas, const QRect& rect, TColor begin, TColor end,
                                Xipanel::TFillDirection direction) const {
    const int w = rect.width();
    const int h = rect.height();
    int n = 0;
    switch (direction) {
    case fdHorizontal: n = w; break;
    case fdVertical: n = h; break;
    case fdDiagonal: n = w + h; break;
    }
    if (n < 0) return;

    // A zero count (an empty rectangle) leaves a single line of `begin`.
    Xi::GradientSteps colors(Xi::ResolveColor(begin, palette()), Xi::ResolveColor(end, palette()), n);

    const QRect savedClip = canvas.ClipRect();
    canvas.SetClipRect(savedClip & rect);
    const int x0 = rect.x();
    const int y0 = rect.y();
    for (int i = 0; i <= n; ++i) {
        canvas.SetPenColor(colors.Current());
        switch (direction) {
        case fdHorizontal:
            canvas.MoveTo(x0 + i, y0);
            canvas.LineTo(x0 + i, y0 + h);
            break;
        case fdVertical:
            canvas.MoveTo(x0, y0 + i);
            canvas.LineTo(x0 + w, y0 + i);
            break;
        case fdDiagonal:
            canvas.MoveTo(x0 + i, y0);
            canvas.LineTo(x0, y0 + i);
            // The excluded end point lies in column 0, which no other line
            // reaches: without it the left edge keeps whatever the bitmap held.
            canvas.SetPixel(x0, y0 + i, canvas.PenColor());
            break;
        }
        colors.Next();
    }
    canvas.SetClipRect(savedClip);
}

void TXiPanel::DrawBevel(Xi::PixelCanvas& canvas, int x, int y, int w, int h, TColor topLeft,
                         TColor bottomRight) const {
    canvas.SetPenColor(Xi::ResolveColor(topLeft, palette()));
    canvas.MoveTo(x, y + h);
    canvas.LineTo(x, y);
    canvas.LineTo(x + w, y);
    canvas.SetPenColor(Xi::ResolveColor(bottomRight, palette()));
    canvas.LineTo(x + w, y + h);
    canvas.LineTo(x, y + h);
}

void TXiPanel::DrawFrame(Xi::PixelCanvas& canvas, int inset, int count, TColor topLeft,
                         TColor bottomRight) const {
    const int W = width();
    const int H = height();
    for (int j = 0; j < count; ++j) {
        const int a = inset + j;
        DrawBevel(canvas, a, a, W - 2 * a - 1, H - 2 * a - 1, topLeft, bottomRight);
    }
}

QImage TXiPanel::RenderFace() const {
    const int W = width();
    const int H = height();
    QImage image = Xi::NewFaceImage(*this);
    if (image.isNull()) return image;
    Xi::PixelCanvas canvas(image);

    GradientFillRect(canvas, QRect(0, 0, W, H), FColorFace, FColorGrad, FFillDirection);

    if (!FCaption.isEmpty()) {
        QPainter painter(&image);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::Active, foregroundRole()));
        const QFontMetrics fm(font(), &image);
        const int BW = FBevelWidth;
        const int TW = fm.horizontalAdvance(FCaption);
        const bool bothBevels = FBevelInner != bvNone && FBevelOuter != bvNone;
        int x = 0;
        switch (FAlignment) {
        case taLeftJustify: x = BW + 2 + (bothBevels ? BW : 0); break;
        case taRightJustify: x = W - BW - TW - 2 - (bothBevels ? BW : 0); break;
        case taCenter: x = (W - TW) / 2; break;
        }
        // The text cell of any string is the font's full height; the sample only
        // documents that the caption's own letters do not matter.
        const int textHeight = fm.size(Qt::TextSingleLine, kHeightSample).height();
        const int y = (H - textHeight) / 2;
        // A point-placed text: '&' is drawn as it is, no accelerator marking.
        painter.drawText(QPoint(x, y + fm.ascent()), FCaption);
    }

    const int BW = FBevelWidth;
    auto drawCut = [&](TBevelCut cut, int inset) {
        switch (cut) {
        case bvNone: break;
        case bvLowered: DrawFrame(canvas, inset, BW, FColorDark, FColorLight); break;
        case bvRaised:
        case bvSpace: DrawFrame(canvas, inset, BW, FColorLight, FColorDark); break;
        }
    };
    drawCut(FBevelOuter, 0);
    drawCut(FBevelInner, FBevelOuter != bvNone ? BW : 0);
    return image;
}

void TXiPanel::paintEvent(QPaintEvent*) {
    const QImage face = RenderFace();
    QPainter painter(this);
    painter.drawImage(0, 0, face);
}

void TXiPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}
