// The gradient controls as screen readers see them, through Qt's accessibility API.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include "Xibutton.h"
#include "Xipanel.h"

namespace {

// Each case holds the caption given to SetCaption, the accessible name expected from it and the
// expected accelerator text. The accelerator is empty when no single '&' marks a letter.
struct ButtonCase {
    const char* caption;
    const char* name;
    const char* accelerator;
};

TEST(Accessible, ButtonIsAPushButtonNamedByItsCaption) {
    // A doubled "&&" shows as one '&' and a single '&' marks the next letter. So "Save && &quit"
    // reads as "Save & quit" with accelerator Alt+Q.
    const ButtonCase cases[] = {
        {"Install Update", "Install Update", ""},
        {"&Start", "Start", "Alt+S"},
        {"A && B", "A & B", ""},
        {"Save && &quit", "Save & quit", "Alt+Q"},
    };
    for (const ButtonCase& c : cases) {
        // Labels any failure inside the loop with the caption that was being tried.
        SCOPED_TRACE(c.caption);
        TXiButton button;
        button.SetCaption(QString::fromUtf8(c.caption));
        // Returns null if Qt has no interface for the widget. The ASSERT then ends the test before
        // the pointer is used.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&button);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::Button);
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(a->text(QAccessible::Accelerator), QString::fromUtf8(c.accelerator));
    }
    // A name given by the application wins over the caption.
    TXiButton named;
    named.SetCaption("Go");
    // An explicit accessible name set by the application replaces the caption-derived name.
    named.setAccessibleName("Start the update");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&named)->text(QAccessible::Name), "Start the update");
}

TEST(Accessible, ButtonStatesFollowEnabledFocusAndPress) {
    QWidget window;
    window.resize(200, 100);
    auto* button = new TXiButton(&window);
    button->SetCaption("Install Update");
    button->setGeometry(10, 10, 100, 30);
    window.show();
    window.activateWindow();
    // Focus only counts once the window is active, so the test waits for activation before calling
    // setFocus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(a, nullptr);

    button->setFocus();
    // Delivers the pending focus events before the accessible state is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(a->state().focused);
    EXPECT_TRUE(a->state().focusable);
    EXPECT_FALSE(a->state().pressed);
    EXPECT_FALSE(a->state().disabled);

    // The point (50, 15) lies inside the 100 x 30 button, so the press lands on it.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(50, 15));
    EXPECT_TRUE(a->state().pressed) << "held down";
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(50, 15));
    EXPECT_FALSE(a->state().pressed);

    // Disabling the button also takes its focus away, which the next two checks expect.
    button->setEnabled(false);
    EXPECT_TRUE(a->state().disabled);
    EXPECT_FALSE(a->state().focused);
}

TEST(Accessible, PressActionClicksOnlyAnEnabledButton) {
    TXiButton button;
    button.SetCaption("Install Update");
    // Counts each emission of clicked, so each doAction can be checked for exactly one click.
    QSignalSpy clicks(&button, &TXiButton::clicked);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(a, nullptr);
    QAccessibleActionInterface* actions = a->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks.count(), 1);

    button.setEnabled(false);
    // Once disabled, the press action is no longer offered, and calling it anyway emits nothing.
    EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks.count(), 1) << "a disabled button is not pressed";
}

TEST(Accessible, PanelOffersItsCaptionAsText) {
    TXiPanel panel;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&panel);
    ASSERT_NE(a, nullptr);
    // The panel reports itself as a pane, with an empty name until a caption is set.
    EXPECT_EQ(a->role(), QAccessible::Pane);
    EXPECT_EQ(a->text(QAccessible::Name), "");
    panel.SetCaption("Gear shift settings");
    EXPECT_EQ(a->text(QAccessible::Name), "Gear shift settings");
}

}  // namespace
