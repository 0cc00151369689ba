#include "Xibutton.h"

#include "PixelCanvas.h"

#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

using namespace Xibutton;

namespace {

constexpr int kSchemeCount = 12;  // named schemes; csCustom has no column

// Rows: colour index 0..24. Columns: the named schemes in enumeration order,
// the six gradient schemes first. The solid schemes keep the Grad colours
// (rows 1, 7, 13, 19) as they are; their entries there are not used.
constexpr TColor kSchemes[ColorCount][kSchemeCount] = {
    // csNeoDesert csNeoSky  csNeoGrass csNeoSilver csNeoRose csNeoSun | csDesert  csGrass   csSky     csSun     csRose    csSilver
    {0xC6ECFF, 0xFFEEDD, 0xDDF9E8, 0xF3F3F3, 0xE8E8FF, 0xF0FFFF, 0x95DDFF, 0x98EBB7, 0xFFE0C1, 0xA8FFFF, 0xC6C6FF, 0xE0E0E0},  // ColorFace
    {0x37BEFF, 0xFFB66C, 0x5EDF8E, 0xBCBCBC, 0x9595FF, 0x20D8F9, 0, 0, 0, 0, 0, 0},                                            // ColorGrad
    {0x009CE8, 0xFFA851, 0x24B95C, 0xA7A7A7, 0x8282FF, 0x00BBBB, 0x009CE8, 0x24B95C, 0xFFA953, 0x00BBBB, 0x8282FF, 0xAEAEAE},  // ColorDark
    {0xB9E7FF, 0xFFECD9, 0xCBF5DB, 0xF7F7F7, 0xDDDDFF, 0xF2FFFF, 0xB9E7FF, 0xCBF5DB, 0xFFECD9, 0xF2FFFF, 0xDDDDFF, 0xF7F7F7},  // ColorLight
    {0x005680, 0xB35900, 0x156F37, 0x626262, 0x00009D, 0x006464, 0x005680, 0x156F37, 0xB35900, 0x006464, 0x00009D, 0x626262},  // ColorBorder
    {0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000},  // ColorText
    {0xB3E7FF, 0xFFEBD7, 0xBFF2D2, 0xF0F0F0, 0xDFDFFF, 0xD5FCFF, 0x6FD0FF, 0x68E196, 0xFFCD9B, 0x66F3FF, 0xB0B0FF, 0xCFCFCF},  // OverColorFace
    {0x00A3F0, 0xFFA346, 0x3DD877, 0xA6A6A6, 0x7777FF, 0x05BCDC, 0, 0, 0, 0, 0, 0},                                            // OverColorGrad
    {0x008ED2, 0xFF9E3E, 0x23B459, 0xA2A2A2, 0x6A6AFF, 0x00A6A6, 0x008ED2, 0x23B459, 0xFFB164, 0x00A6A6, 0x6A6AFF, 0x797979},  // OverColorDark
    {0x95DAFF, 0xFFE4CA, 0xB5F0CB, 0xEEEEEE, 0xD7D7FF, 0xCCFFFF, 0x95DAFF, 0xB5F0CB, 0xFFE4CA, 0xCCFFFF, 0xD7D7FF, 0xEEEEEE},  // OverColorLight
    {0x005680, 0xB35900, 0x17793D, 0x757575, 0x00009D, 0x006464, 0x005680, 0x17793D, 0xB35900, 0x006464, 0x00009D, 0x757575},  // OverColorBorder
    {0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000},  // OverColorText
    {0x2BBAFF, 0xFFB366, 0x4EDC83, 0xCACACA, 0xA6A6FF, 0x05D1F5, 0x6FD0FF, 0x4EDC83, 0xFFC082, 0x22EEFF, 0x9F9FFF, 0xD3D3D3},  // DownColorFace
    {0x77D2FF, 0xFFCE9D, 0x80E6A6, 0xDADADA, 0xB9B9FF, 0x66F0FB, 0, 0, 0, 0, 0, 0},                                            // DownColorGrad
    {0x8AD9FF, 0xFFD3A8, 0x89E7AC, 0xE9E9E9, 0xCECEFF, 0x66F3FF, 0x8AD9FF, 0x89E7AC, 0xFFD3A8, 0x66F3FF, 0x8888FF, 0xE9E9E9},  // DownColorDark
    {0x0077B7, 0xFF9E3E, 0x177D3E, 0x7C7C7C, 0x5E5EFF, 0x008484, 0x0077B7, 0x177D3E, 0xFF9122, 0x008484, 0x5E5EFF, 0x7C7C7C},  // DownColorLight
    {0x0070A6, 0xB35900, 0x167439, 0x4E4E4E, 0x00009D, 0x006464, 0x0070A6, 0x167439, 0xB35900, 0x006464, 0x00009D, 0x4E4E4E},  // DownColorBorder
    {0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000},  // DownColorText
    {0xEEEEEE, 0xEEEEEE, 0xEEEEEE, 0xEEEEEE, 0xEEEEEE, 0xEEEEEE, 0xE2E2E2, 0xE2E2E2, 0xE2E2E2, 0xE2E2E2, 0xE2E2E2, 0xE2E2E2},  // DisabledColorFace
    {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0, 0, 0, 0},                                            // DisabledColorGrad
    {0xD2D2D2, 0xD2D2D2, 0xD2D2D2, 0xD2D2D2, 0xD2D2D2, 0xD2D2D2, 0xD8D8D8, 0xD8D8D8, 0xD8D8D8, 0xD8D8D8, 0xD8D8D8, 0xD8D8D8},  // DisabledColorDark
    {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xEAEAEA, 0xEAEAEA, 0xEAEAEA, 0xEAEAEA, 0xEAEAEA, 0xEAEAEA},  // DisabledColorLight
    {0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0xC4C4C4, 0xC4C4C4, 0xC4C4C4, 0xC4C4C4, 0xC4C4C4, 0xC4C4C4},  // DisabledColorBorder
    {0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080},  // DisabledColorText
    {0x4080FF, 0xFFA953, 0x24B95C, 0xADADAD, 0x5E5EFF, 0x00BBBB, 0x4080FF, 0x00A421, 0xDC9B14, 0x008CF4, 0x5E5EFF, 0x8A8A8A},  // ColorFocusRect
};

constexpr bool IsGradientScheme(TColorScheme s) { return s <= csNeoSun; }
constexpr bool IsGradColor(int index) { return index < ciColorFocusRect && index % 6 == ciColorGrad; }

// Offset of each look's six colours among the 25.
constexpr int kNormalSet = ciColorFace;
constexpr int kOverSet = ciOverColorFace;
constexpr int kDownSet = ciDownColorFace;
constexpr int kDisabledSet = ciDisabledColorFace;

// Export order within a look: Face, Grad, Light, Dark, Border, Text.
constexpr int kExportOrder[6] = {0, 1, 3, 2, 4, 5};
const char* const kExportSuffix[6] = {"Face", "Grad", "Light", "Dark", "Border", "Text"};
const char* const kExportPrefix[4] = {"Color", "OverColor", "DownColor", "DisabledColor"};

int Half(int v) { return v / 2; }  // C++ division truncates toward zero
int Odd(int v) { return v % 2; }   // remainder with the sign of v

// The caption as drawn: "&&" becomes '&', a single '&' disappears.
QString DisplayText(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

// The window offers Enter and Escape to its gradient buttons before the focused
// widget sees them, and characters as accelerators. One filter for the whole
// application, installed by the first button.
class DialogKeyRouter : public QObject {
public:
    using QObject::QObject;

    static void Install() {
        static QPointer<DialogKeyRouter> router;
        if (router || !qApp) return;
        router = new DialogKeyRouter(qApp);
        qApp->installEventFilter(router);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        auto* target = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        // A key that nobody took travels up to the parents; offer it once, at
        // the widget that received it first.
        if (focus && focus->window() == target->window() && focus != target) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* window = target->window();

        QList<QPointer<TXiButton>> buttons;
        if (auto* focused = qobject_cast<TXiButton*>(focus);
            focused && focused->window() == window && !focused->DesignMode())
            buttons.append(focused);
        for (TXiButton* b : window->findChildren<TXiButton*>())
            if (b->window() == window && b != focus && !b->DesignMode()) buttons.append(b);
        if (buttons.isEmpty()) return false;

        const int k = key->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape) {
            for (const auto& b : buttons)
                if (b && b->DialogKey(k, key->modifiers())) return true;
            return false;
        }

        // A character is an accelerator when Alt is held or when the focused
        // widget does not take text itself.
        const bool alt = key->modifiers() & Qt::AltModifier;
        if (!alt && focus && focus->testAttribute(Qt::WA_InputMethodEnabled)) return false;
        QChar ch;
        if (key->text().size() == 1)
            ch = key->text().at(0);
        else if ((k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z))
            ch = QChar(k);
        if (ch.isNull() || !ch.isPrint() || ch.isSpace()) return false;
        for (const auto& b : buttons)
            if (b && b->isVisible() && b->DialogChar(ch)) return true;
        return false;
    }
};

}  // namespace

TXiButton::TXiButton(QWidget* parent) : QWidget(parent) {
    Xi::InstallFontSubstitutions();
    DialogKeyRouter::Install();
    // Every pixel is painted by paintEvent; Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(75, 25);
    FCtl3D = true;
    FGlyph = QImage();
    SetTransparentGlyph(true);
    FGradient = false;
    SetTabStop(true);
    FSpacing = 4;
    FCancel = false;
    FDefault = false;
    FHotTrack = true;
    SetColorScheme(csNeoDesert);
    FMousePressed = false;
    // White Grad colours for the hot, pressed and disabled looks, set behind the
    // scheme's back: the scheme still reads csNeoDesert.
    FColors[ciOverColorGrad] = clWhite;
    FColors[ciDownColorGrad] = clWhite;
    FColors[ciDisabledColorGrad] = clWhite;
}

TXiButton::~TXiButton() = default;

// --- colours ---------------------------------------------------------------

TColor TXiButton::Color(int index) const {
    if (index < 0 || index >= ColorCount) return clBlack;
    return FColors[static_cast<std::size_t>(index)];
}

void TXiButton::SetColors(int index, TColor value) {
    if (index >= 0 && index < ColorCount) FColors[static_cast<std::size_t>(index)] = value;
    SetColorScheme(csCustom);
    update();
}

void TXiButton::SetColorScheme(Xibutton::TColorScheme value) {
    FColorScheme = value;
    if (value < csCustom) {
        for (int i = 0; i < ColorCount; ++i)
            if (IsGradientScheme(value) || !IsGradColor(i)) SetColors(i, kSchemes[i][value]);
        SetGradient(IsGradientScheme(value));
    }
    update();
    // Each SetColors above marked the scheme custom on the way.
    FColorScheme = value;
}

QStringList TXiButton::GetColorScheme() const {
    QStringList lines;
    for (int set = 0; set < 4; ++set) {
        for (int k = 0; k < 6; ++k) {
            const QString label = QStringLiteral("%1%2:= ")
                                      .arg(QLatin1String(kExportPrefix[set]), QLatin1String(kExportSuffix[k]));
            lines << label + Xi::ColorToString(FColors[static_cast<std::size_t>(set * 6 + kExportOrder[k])]) +
                         QLatin1Char(';');
        }
    }
    lines << QStringLiteral("ColorFocusRect:=  ") + Xi::ColorToString(FColors[ciColorFocusRect]) +
                 QLatin1Char(';');
    return lines;
}

// --- properties --------------------------------------------------------------

QPixmap TXiButton::GlyphPixmap() const { return FGlyph.isNull() ? QPixmap() : QPixmap::fromImage(FGlyph); }

bool TXiButton::TabStop() const { return focusPolicy() & Qt::TabFocus; }

void TXiButton::SetCtl3D(bool value) {
    FCtl3D = value;
    update();
}

void TXiButton::SetLayout(Xibutton::TButtonLayout value) {
    FLayout = value;
    update();
}

void TXiButton::SetGlyph(const QImage& value) {
    FGlyph = value.isNull() ? QImage() : value.convertToFormat(QImage::Format_ARGB32);
    update();
}

void TXiButton::SetGlyph(const QPixmap& value) { SetGlyph(value.isNull() ? QImage() : value.toImage()); }

void TXiButton::SetSpacing(int value) {
    FSpacing = value;
    update();
}

void TXiButton::SetTransparentGlyph(bool value) {
    FTransparentGlyph = value;
    update();
}

void TXiButton::SetGradient(bool value) {
    FGradient = value;
    update();
}

void TXiButton::SetHotTrack(bool value) {
    FHotTrack = value;
    update();
}

void TXiButton::SetCancel(bool value) { FCancel = value; }

void TXiButton::SetModalResult(int value) { FModalResult = value; }

// Nothing in the button's look depends on being the default button.
void TXiButton::SetDefault(bool value) { FDefault = value; }

void TXiButton::SetCaption(const QString& value) {
    if (FCaption == value) return;
    FCaption = value;
    update();
}

// Focus by click is given in MouseDown itself (after OnMouseDown, as the
// original order has it), so Qt's own click-to-focus stays off.
void TXiButton::SetTabStop(bool value) { setFocusPolicy(value ? Qt::TabFocus : Qt::NoFocus); }

QSize TXiButton::sizeHint() const { return QSize(75, 25); }

// --- behaviour ---------------------------------------------------------------

void TXiButton::RepaintNow() {
    if (isVisible()) repaint();
}

bool TXiButton::CanFocus() const { return isVisible() && isEnabled(); }

void TXiButton::Click() {
    QPointer<TXiButton> self(this);
    if (parentWidget()) {
        QWidget* form = window();
        form->setProperty("ModalResult", FModalResult);
        // A modal dialog closes with a non-zero result once the click has been
        // handled, unless a handler has set the window's ModalResult back to 0.
        if (auto* dialog = qobject_cast<QDialog*>(form); dialog && FModalResult != 0) {
            QPointer<QDialog> d(dialog);
            QMetaObject::invokeMethod(
                dialog,
                [d] {
                    if (!d || !d->isVisible()) return;
                    const int result = d->property("ModalResult").toInt();
                    if (result != 0) d->done(result);
                },
                Qt::QueuedConnection);
        }
    }
    FState = bsNormal;
    RepaintNow();
    if (self) emit clicked();
}

bool TXiButton::DialogKey(int key, Qt::KeyboardModifiers modifiers) {
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool escape = key == Qt::Key_Escape;
    const bool plain = !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    if (((enter && FFocused) || (escape && FCancel)) && plain && CanFocus()) {
        Click();
        return true;
    }
    if (FDefault && enter && CanFocus()) {
        Click();
        return true;
    }
    return false;
}

QChar TXiButton::Accelerator(const QString& caption) {
    QChar found;
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&')) continue;
        ++i;
        if (caption[i] != QLatin1Char('&')) found = caption[i];
    }
    return found;
}

bool TXiButton::DialogChar(QChar ch) {
    const QChar accel = Accelerator(FCaption);
    if (accel.isNull() || ch.toCaseFolded() != accel.toCaseFolded() || !isEnabled()) return false;
    Click();
    return true;
}

void TXiButton::MouseEnter() {
    if (FDesignMode || !FHotTrack) return;
    FState = FMousePressed ? bsDown : bsOver;
    RepaintNow();
}

void TXiButton::MouseLeave() {
    FState = bsNormal;
    RepaintNow();
}

void TXiButton::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
    if (button != Qt::LeftButton) return;
    FMousePressed = true;
    FState = bsDown;
    if (TabStop()) setFocus(Qt::MouseFocusReason);
    RepaintNow();
}

void TXiButton::MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    FMousePressed = false;
    // Column 0 and row 0 count as outside here, unlike the click test.
    if (x > 0 && x < width() && y > 0 && y < height()) FState = FHotTrack ? bsOver : bsNormal;
    RepaintNow();
}

void TXiButton::HandleEnter() {
    if (FPointerInside) return;
    FPointerInside = true;
    MouseEnter();
}

void TXiButton::HandleLeave() {
    if (!FPointerInside) return;
    FPointerInside = false;
    MouseLeave();
}

void TXiButton::enterEvent(QEnterEvent*) { HandleEnter(); }

void TXiButton::leaveEvent(QEvent*) { HandleLeave(); }

namespace {
QPoint EventPos(const QMouseEvent* e) {
    const QPointF p = e->position();
    return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
}
}  // namespace

void TXiButton::mousePressEvent(QMouseEvent* event) {
    const QPoint p = EventPos(event);
    if (event->button() == Qt::LeftButton) FClickArmed = true;
    MouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

// The second press of a double-click is a press like any other, but its
// release does not click.
void TXiButton::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint p = EventPos(event);
    if (event->button() == Qt::LeftButton) FClickArmed = false;
    MouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TXiButton::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = EventPos(event);
    QPointer<TXiButton> self(this);
    // The click comes first, then the mouse-up: after a click with the pointer
    // still over the button the look ends hot, not normal.
    if (event->button() == Qt::LeftButton && FClickArmed) {
        FClickArmed = false;
        if (p.x() >= 0 && p.x() < width() && p.y() >= 0 && p.y() < height()) Click();
        if (!self) return;
    }
    MouseUp(event->button(), event->modifiers(), p.x(), p.y());
}

// While a button is held the mouse is captured: follow the pointer in and out
// of the button here, in case the platform reports no enter or leave then.
void TXiButton::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() != Qt::NoButton) {
        if (rect().contains(EventPos(event)))
            HandleEnter();
        else
            HandleLeave();
    }
}

void TXiButton::focusInEvent(QFocusEvent*) {
    FFocused = true;
    RepaintNow();
}

void TXiButton::focusOutEvent(QFocusEvent*) {
    FFocused = false;
    FState = bsNormal;
    RepaintNow();
}

void TXiButton::keyPressEvent(QKeyEvent* event) {
    QPointer<TXiButton> self(this);
    const int k = event->key();
    if (k == Qt::Key_Space)
        FState = bsDown;
    else if (k == Qt::Key_Return || k == Qt::Key_Enter)
        Click();
    if (self) RepaintNow();
    event->accept();
}

void TXiButton::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
    // Holding a key repeats releases as well as presses under X11; only the
    // real release clicks.
    if (event->key() != Qt::Key_Space || event->isAutoRepeat()) return;
    FState = bsNormal;
    RepaintNow();
    Click();
}

void TXiButton::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::EnabledChange:
    case QEvent::FontChange:
    case QEvent::PaletteChange: update(); break;
    default: break;
    }
    QWidget::changeEvent(event);
}

// --- painting ----------------------------------------------------------------

void TXiButton::GradientFillRect(Xi::PixelCanvas& canvas, const QRect& rect, TColor begin,
                                 TColor end) const {
    const int n = rect.height();
    if (n < 0) return;
    // A zero height leaves a single row of `begin` (clipped away).
    Xi::GradientSteps colors(Xi::ResolveColor(begin, palette()), Xi::ResolveColor(end, palette()), n);

    const QRect savedClip = canvas.ClipRect();
    canvas.SetClipRect(savedClip & rect);
    for (int i = 0; i <= n; ++i) {
        canvas.SetPenColor(colors.Current());
        canvas.MoveTo(rect.x(), rect.y() + i);
        canvas.LineTo(rect.x() + rect.width(), rect.y() + i);
        colors.Next();
    }
    canvas.SetClipRect(savedClip);
}

QImage TXiButton::RenderFace() const {
    const int W = width();
    const int H = height();
    QImage image = Xi::NewFaceImage(*this);
    if (image.isNull()) return image;
    Xi::PixelCanvas canvas(image);
    const QPalette& pal = palette();
    auto rgb = [&pal](TColor c) { return Xi::ResolveColor(c, pal); };

    int set = kNormalSet;
    if (!isEnabled())
        set = kDisabledSet;
    else if (FState == bsOver)
        set = kOverSet;
    else if (FState == bsDown)
        set = kDownSet;
    const TColor face = FColors[static_cast<std::size_t>(set + ciColorFace)];
    const TColor grad = FColors[static_cast<std::size_t>(set + ciColorGrad)];
    const TColor dark = FColors[static_cast<std::size_t>(set + ciColorDark)];
    const TColor light = FColors[static_cast<std::size_t>(set + ciColorLight)];
    const TColor border = FColors[static_cast<std::size_t>(set + ciColorBorder)];
    const TColor text = FColors[static_cast<std::size_t>(set + ciColorText)];

    canvas.FillRect(0, 0, W, H, rgb(face));
    if (FGradient) GradientFillRect(canvas, QRect(0, 0, W, H), face, grad);

    // Measured as stored, '&' included, so a caption with an accelerator is
    // still centred on the button as a whole; measured on the bitmap it is
    // drawn on, so measuring and drawing agree.
    const QFontMetrics fm(font(), &image);
    const int TW = fm.horizontalAdvance(FCaption);
    const int TH = fm.height();

    int tx = Half(W - TW);
    int ty = Half(H - TH);
    int gx = 0;
    int gy = 0;
    const bool hasGlyph = !FGlyph.isNull();
    const bool hasCaption = !FCaption.isEmpty();
    if (hasGlyph) {
        const int GW = FGlyph.width();
        const int GH = FGlyph.height();
        const int S = FSpacing;
        switch (FLayout) {
        case blGlyphLeft:
            gx = tx - Half(GW);
            gy = Half(H - GH);
            tx = tx + Half(GW);
            if (hasCaption) {
                gx = gx - Half(S) - Odd(S);
                tx = tx + Half(S);
            }
            break;
        case blGlyphRight:
            gx = tx + TW - Half(GW);
            gy = Half(H - GH);
            tx = tx - Half(GW);
            if (hasCaption) {
                gx = gx + Half(S) + Odd(S);
                tx = tx - Half(S);
            }
            break;
        case blGlyphTop:
            gx = Half(W - GW);
            gy = ty - Half(GH) - Odd(GH);
            ty = ty + Half(GH);
            if (hasCaption) {
                gy = gy - Half(S) - Odd(S);
                ty = ty + Half(S);
            }
            break;
        case blGlyphBottom:
            gx = Half(W - GW);
            gy = ty + TH - Half(GH);
            ty = ty - Half(GH);
            if (hasCaption) {
                gy = gy + Half(S) + Odd(S);
                ty = ty - Half(S);
            }
            break;
        }
    }
    if (FState == bsDown) {
        ++gx;
        ++gy;
        ++tx;
        ++ty;
    }

    if (hasGlyph) {
        // The top-left pixel names the transparent colour.
        const QRgb key = FGlyph.pixel(0, 0);
        for (int y = 0; y < FGlyph.height(); ++y) {
            const auto* src = reinterpret_cast<const QRgb*>(FGlyph.constScanLine(y));
            for (int x = 0; x < FGlyph.width(); ++x) {
                const QRgb p = src[x];
                if (FTransparentGlyph && p == key) continue;
                const int a = qAlpha(p);
                if (a == 255) {
                    canvas.SetPixel(gx + x, gy + y, p | 0xFF000000u);
                } else if (a > 0) {
                    const QRgb d = canvas.Pixel(gx + x, gy + y);
                    auto mix = [a](int s, int t) { return (s * a + t * (255 - a) + 127) / 255; };
                    canvas.SetPixel(gx + x, gy + y,
                                    qRgb(mix(qRed(p), qRed(d)), mix(qGreen(p), qGreen(d)), mix(qBlue(p), qBlue(d))));
                }
            }
        }
    }

    if (hasCaption) {
        QPainter painter(&image);
        painter.setFont(font());
        painter.setPen(QColor::fromRgb(rgb(text)));
        // Centre the text as drawn (accelerator marks removed) in the box of the
        // caption as stored, in whole pixels.
        const int shownWidth = fm.horizontalAdvance(DisplayText(FCaption));
        const int x = tx + Half(TW - shownWidth);
        painter.drawText(QRect(x, ty, shownWidth, TH),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic |
                             Qt::TextDontClip,
                         FCaption);
    }

    canvas.FrameRect(0, 0, W, H, rgb(border));
    if (FCtl3D) {
        canvas.SetPenColor(rgb(light));
        canvas.MoveTo(1, H - 2);
        canvas.LineTo(1, 1);
        canvas.LineTo(W - 1, 1);
        canvas.SetPenColor(rgb(dark));
        canvas.MoveTo(W - 2, 1);
        canvas.LineTo(W - 2, H - 2);
        canvas.LineTo(1, H - 2);
    }
    if (FFocused) canvas.FrameRect(3, 3, W - 3, H - 3, rgb(FColors[ciColorFocusRect]));
    return image;
}

void TXiButton::paintEvent(QPaintEvent*) {
    const QImage face = RenderFace();
    QPainter painter(this);
    painter.drawImage(0, 0, face);
}
