/*
 * Tells Qt's accessibility layer about the gradient button and panel through a factory. The button
 * reports its caption as its name, an Alt accelerator, its pressed and default states, and a press
 * action. The panel reports only its caption as its name. InstallAccessibleInterfaces adds the
 * factory once per process.
 */
#include "XiAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "ButtonDraw.h"
#include "Xibutton.h"
#include "Xipanel.h"

namespace Xi {

namespace {

// The caption as read aloud is the caption as drawn: "&&" is one '&', a single '&'
// only marks the accelerator.
QString SpokenCaption(const QString& caption) {
    return QString::fromStdU16String(button::DisplayText(caption.toStdU16String()));
}

class ButtonAccessible final : public QAccessibleWidget {
public:
    explicit ButtonAccessible(TXiButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    TXiButton* Button() const { return static_cast<TXiButton*>(widget()); }

    QString text(QAccessible::Text t) const override {
        // An accessible name set on the widget wins; only without one is the caption spoken.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return SpokenCaption(Button()->Caption());
        if (t == QAccessible::Accelerator) {
            const QChar key = TXiButton::Accelerator(Button()->Caption());
            // A caption of "&save" gives "Alt+S"; a caption without an accelerator gives an empty
            // string.
            return key.isNull() ? QString() : QStringLiteral("Alt+") + key.toUpper();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // The button counts as pressed only while its state is bsDown.
        s.pressed = Button()->State() == Xibutton::bsDown;
        s.defaultButton = Button()->Default();
        return s;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // The press action is listed first, and only while the widget is enabled.
        if (widget()->isEnabled()) names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& action) override {
        if (action == pressAction()) {
            // Enabled is checked again because the action can arrive after the button was
            // disabled.
            if (widget()->isEnabled()) Button()->Click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

class PanelAccessible final : public QAccessibleWidget {
public:
    explicit PanelAccessible(TXiPanel* panel) : QAccessibleWidget(panel, QAccessible::Pane) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<TXiPanel*>(widget())->Caption();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    // Both the class name and the cast must match; any other object gets nullptr, so Qt falls back
    // to its own interfaces.
    if (className == QLatin1String("TXiButton"))
        if (auto* button = qobject_cast<TXiButton*>(object)) return new ButtonAccessible(button);
    if (className == QLatin1String("TXiPanel"))
        if (auto* panel = qobject_cast<TXiPanel*>(object)) return new PanelAccessible(panel);
    return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
    // The static's initializer runs once, so repeated calls never add the factory twice.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

}  // namespace Xi
