#include "Xibutton.h"

#include "ButtonDraw.h"
#include "PixelCanvas.h"
#include "XiAccessible.h"

#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>
#include <string>

using namespace Xibutton;

namespace core = Xi::button;

// The Qt enumerations name the same values as the core's.
static_assert(int(bsDown) == int(core::bsDown) && int(blGlyphBottom) == int(core::blGlyphBottom) &&
              int(csSilver) == int(core::csSilver) && int(csCustom) == int(core::csCustom) &&
              int(ciColorFocusRect) == int(core::ciColorFocusRect) && ColorCount == core::ColorCount);

namespace {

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
    Xi::InstallAccessibleInterfaces();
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
    FInput = {};
    // White Grad colours for the hot, pressed and disabled looks, set behind the
    // scheme's back: the scheme still reads csNeoDesert.
    FColors = core::NewButtonColors();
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
    if (const auto gradient = core::ApplyScheme(FColors, static_cast<core::TColorScheme>(value)))
        SetGradient(*gradient);
    update();
}

QStringList TXiButton::GetColorScheme() const {
    QStringList lines;
    for (const std::string& line : core::ColorSchemeText(FColors)) lines << QString::fromStdString(line);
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
    FInput.BackToNormal();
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
    return QChar(core::Accelerator(caption.toStdU16String()));
}

bool TXiButton::DialogChar(QChar ch) {
    const QChar accel = Accelerator(FCaption);
    if (accel.isNull() || ch.toCaseFolded() != accel.toCaseFolded() || !isEnabled()) return false;
    Click();
    return true;
}

void TXiButton::MouseEnter() {
    if (FDesignMode || !FHotTrack) return;
    FInput.PointerEntered();
    RepaintNow();
}

void TXiButton::MouseLeave() {
    FInput.BackToNormal();
    RepaintNow();
}

void TXiButton::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
    if (button != Qt::LeftButton) return;
    FInput.MousePressed();
    if (TabStop()) setFocus(Qt::MouseFocusReason);
    RepaintNow();
}

void TXiButton::MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    FInput.MouseReleased(x, y, width(), height(), FHotTrack);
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
        if (Xi::button::InputState::ClickPoint(p.x(), p.y(), width(), height())) Click();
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
    FInput.BackToNormal();
    RepaintNow();
}

void TXiButton::keyPressEvent(QKeyEvent* event) {
    QPointer<TXiButton> self(this);
    const int k = event->key();
    if (k == Qt::Key_Space)
        FInput.SpacePressed();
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
    FInput.BackToNormal();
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
    core::GradientFill(canvas, Xi::ToRect(rect), Xi::ResolveColor(begin, palette()),
                       Xi::ResolveColor(end, palette()));
}

QImage TXiButton::RenderFace() const { return RenderFace(1); }

QImage TXiButton::RenderFace(qreal devicePixelRatio) const {
    QImage image = Xi::NewFaceImage(*this);
    if (image.isNull()) return image;
    Xi::PixelCanvas canvas(image);
    const int scale = Xi::FaceScale(devicePixelRatio);
    canvas.DeferText(scale > 1);
    canvas.SetFont(font());
    const std::u16string caption = FCaption.toStdU16String();
    core::ButtonLook look;
    look.colors = FColors;
    look.enabled = isEnabled();
    look.state = FInput.state;
    look.focused = FFocused;
    look.gradient = FGradient;
    look.ctl3D = FCtl3D;
    look.layout = static_cast<core::TButtonLayout>(FLayout);
    look.spacing = FSpacing;
    look.transparentGlyph = FTransparentGlyph;
    if (!FGlyph.isNull())
        look.glyph = {reinterpret_cast<const QRgb*>(FGlyph.constBits()), FGlyph.width(), FGlyph.height(),
                      FGlyph.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb))};
    look.caption = caption;
    core::Paint(canvas, look, Xi::PaletteResolver(palette()));
    return scale > 1 ? Xi::ScaleFace(canvas, scale) : image;
}

void TXiButton::paintEvent(QPaintEvent*) {
    // On a high-density screen the face is drawn at the device's resolution.
    const QImage face = RenderFace(devicePixelRatio());
    QPainter painter(this);
    painter.drawImage(0, 0, face);
}
