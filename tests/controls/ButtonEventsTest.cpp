// The button's looks and clicks driven by real Qt events (QTest on the
// offscreen platform): pointer, mouse buttons, focus and keys.
#include "TestSupport.h"
#include "Xibutton.h"

#include <QDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Xibutton;

namespace Xibutton {
// Prints states by name, so failure messages read bsOver instead of a number. It indexes the names
// array by enum value, so bsNormal, bsOver and bsDown must be 0, 1 and 2. Values past bsDown print
// "?".
std::ostream& operator<<(std::ostream& os, TBtnState s) {
    static const char* names[] = {"bsNormal", "bsOver", "bsDown"};
    return os << (s <= bsDown ? names[s] : "?");
}
}  // namespace Xibutton

namespace {

// One window holds two gradient buttons and a line edit. The button under test is "&Install", 80 x
// 30 at (100, 40). The other button gives focus somewhere else to go, and the edit takes typed
// characters.
class ButtonEvents : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(300, 120);
        // Created before the tested button, so it comes earlier in the focus chain and Tab from it
        // reaches "&Install".
        other = new TXiButton(window.get());
        other->setGeometry(10, 10, 75, 25);
        other->SetCaption(QStringLiteral("Other"));
        button = new TXiButton(window.get());
        button->setGeometry(100, 40, 80, 30);
        button->SetCaption(QStringLiteral("&Install"));
        edit = new QLineEdit(window.get());
        edit->setGeometry(10, 80, 100, 24);
        window->show();
        window->activateWindow();
        // An ASSERT in SetUp stops the test when the window never becomes active, since focus and
        // key checks would be meaningless.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Start with the pointer away from both buttons.
        QTest::mouseMove(window.get(), QPoint(250, 110));
        // The spy is made last, so nothing done during setup is counted as a click.
        clicks = std::make_unique<QSignalSpy>(button, &TXiButton::clicked);
    }

    void FocusOther() {
        other->setFocus();
        // An ASSERT in a void helper only leaves the helper; the calling test carries on after a
        // failure here.
        ASSERT_TRUE(other->hasFocus());
    }

    // (40, 15) is the centre of the 80 x 30 button, in the button's own coordinates.
    QPoint Inside() const { return QPoint(40, 15); }
    // Turns a button-relative point into window coordinates. Button point (0, 15) becomes (100,
    // 55) in the window.
    QPoint InWindow(QPoint p) const { return button->mapTo(window.get(), p); }

    std::unique_ptr<QWidget> window;
    TXiButton* button = nullptr;
    TXiButton* other = nullptr;
    QLineEdit* edit = nullptr;
    std::unique_ptr<QSignalSpy> clicks;
};

}  // namespace

TEST_F(ButtonEvents, PointerOverShowsTheHotLookAndLeavingTheNormalOne) {
    QTest::mouseMove(button, Inside());
    EXPECT_EQ(button->State(), bsOver);
    // (250, 110) lies outside both buttons, so this move is a leave for the tested button.
    QTest::mouseMove(window.get(), QPoint(250, 110));
    EXPECT_EQ(button->State(), bsNormal);
    EXPECT_EQ(clicks->count(), 0);
}

TEST_F(ButtonEvents, WithoutHotTrackThePointerChangesNothing) {
    // With hot tracking off, hovering keeps the normal look, yet a click still emits clicked.
    button->setHotTrack(false);
    QTest::mouseMove(button, Inside());
    EXPECT_EQ(button->State(), bsNormal);
    QTest::mouseClick(button, Qt::LeftButton, {}, Inside());
    EXPECT_EQ(clicks->count(), 1);
    EXPECT_EQ(button->State(), bsNormal);
}

TEST_F(ButtonEvents, InADesignToolThePointerChangesNothing) {
    // Design mode freezes the look under the pointer, and turning it off restores hover tracking.
    button->SetDesignMode(true);
    QTest::mouseMove(button, Inside());
    EXPECT_EQ(button->State(), bsNormal);
    button->SetDesignMode(false);
    // Moves out and back in, so a fresh enter event reaches the button after design mode ends.
    QTest::mouseMove(window.get(), QPoint(250, 110));
    QTest::mouseMove(button, Inside());
    EXPECT_EQ(button->State(), bsOver);
}

TEST_F(ButtonEvents, AClickShowsNormalWhileHandledThenHotAfterTheMouseUp) {
    // Focus starts on the other button, so the check at the press shows the press taking focus.
    FocusOther();
    std::vector<TBtnState> seenInClick;
    std::vector<bool> pressedInClick;
    // Records the look and the press flag as clicked is handled. The click runs while the look is
    // normal and the press flag is still set.
    QObject::connect(button, &TXiButton::clicked, [&] {
        seenInClick.push_back(button->State());
        pressedInClick.push_back(button->MousePressed());
    });
    QTest::mouseMove(button, Inside());
    QTest::mousePress(button, Qt::LeftButton, {}, Inside());
    EXPECT_EQ(button->State(), bsDown);
    EXPECT_TRUE(button->MousePressed());
    EXPECT_TRUE(button->hasFocus());  // a press takes the focus
    EXPECT_TRUE(button->Focused());
    EXPECT_EQ(clicks->count(), 0);  // nothing before the release
    QTest::mouseRelease(button, Qt::LeftButton, {}, Inside());
    ASSERT_EQ(clicks->count(), 1);
    EXPECT_EQ(seenInClick, std::vector<TBtnState>{bsNormal});
    EXPECT_EQ(pressedInClick, std::vector<bool>{true});  // the click comes before the mouse-up
    // After the mouse-up the pointer is still inside, so the hot look returns.
    EXPECT_EQ(button->State(), bsOver);
    EXPECT_FALSE(button->MousePressed());
}

TEST_F(ButtonEvents, ReleaseOnColumnZeroOrRowZeroClicksButEndsNormal) {
    struct Case {
        QPoint at;
        TBtnState after;
    };
    // Releases on column 0 or row 0 still click but leave the normal look. Releases at (1, 1) and
    // at the far corner (79, 29) of the 80 x 30 button end hot.
    const std::vector<Case> cases = {
        {QPoint(0, 15), bsNormal}, {QPoint(40, 0), bsNormal}, {QPoint(0, 0), bsNormal},
        {QPoint(1, 1), bsOver},    {QPoint(79, 29), bsOver},
    };
    int expectedClicks = 0;
    for (const auto& c : cases) {
        // Through the window: QTest reads (0, 0) on a widget as "the centre".
        QTest::mouseMove(window.get(), InWindow(c.at));
        // Press and release both at the same point, so each case is one full click, counted by the
        // running expected total.
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, InWindow(c.at));
        EXPECT_EQ(clicks->count(), ++expectedClicks) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(button->State(), c.after) << c.at.x() << "," << c.at.y();
    }
}

TEST_F(ButtonEvents, ReleasingOutsideDoesNotClickAndComingBackWhileHeldShowsPressed) {
    QTest::mouseMove(button, Inside());
    QTest::mousePress(button, Qt::LeftButton, {}, Inside());
    EXPECT_EQ(button->State(), bsDown);
    // Dragged out: normal look. Back in with the button still held: pressed again.
    QTest::mouseMove(button, QPoint(120, 15));
    EXPECT_EQ(button->State(), bsNormal);
    QTest::mouseMove(button, Inside());
    EXPECT_EQ(button->State(), bsDown);
    // (40, 50) is below the 30-pixel-high button, so the look drops back to normal while the
    // button is held.
    QTest::mouseMove(button, QPoint(40, 50));
    EXPECT_EQ(button->State(), bsNormal);
    // The capture brings the release to the button, outside its area.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(40, 50));
    EXPECT_EQ(clicks->count(), 0);
    EXPECT_FALSE(button->MousePressed());
    EXPECT_EQ(button->State(), bsNormal);
    // After the release outside, hover tracking works again from the next move.
    QTest::mouseMove(button, Inside());
    EXPECT_EQ(button->State(), bsOver);
}

TEST_F(ButtonEvents, AReleaseOutsideWithoutAPointerMoveDoesNotClick) {
    QTest::mouseMove(button, Inside());
    QTest::mousePress(button, Qt::LeftButton, {}, Inside());
    // (100, 15) is outside the button, with no move before the release. The release position alone
    // must rule out the click.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(100, 15));
    EXPECT_EQ(clicks->count(), 0);
    EXPECT_FALSE(button->MousePressed());
    EXPECT_EQ(button->State(), bsNormal);  // the pointer has left
}

TEST_F(ButtonEvents, TheSecondPressOfADoubleClickPressesButDoesNotClick) {
    // The look as each release arrives, before the button handles it.
    struct ReleaseWatch : QObject {
        TXiButton* b;
        std::vector<TBtnState> seen;
        explicit ReleaseWatch(TXiButton* button) : b(button) {}
        // Returning false lets the button handle each release after its state is recorded, so the
        // state is read just before the button acts.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonRelease) seen.push_back(b->State());
            return false;
        }
    } watch(button);
    button->installEventFilter(&watch);
    QTest::mouseMove(button, Inside());
    // Press, release, second press (a double-click), release.
    QTest::mouseDClick(button, Qt::LeftButton, {}, Inside());
    // Both releases find the button down, so the second press of the double-click presses again.
    // Only one click is emitted all the same.
    EXPECT_EQ(watch.seen, (std::vector<TBtnState>{bsDown, bsDown}));
    EXPECT_EQ(clicks->count(), 1);
    EXPECT_FALSE(button->MousePressed());
    EXPECT_EQ(button->State(), bsOver);
    // Taken off before the watcher goes out of scope at the end of the test.
    button->removeEventFilter(&watch);
    // The next ordinary click clicks again.
    QTest::mouseClick(button, Qt::LeftButton, {}, Inside());
    EXPECT_EQ(clicks->count(), 2);
}

TEST_F(ButtonEvents, OtherMouseButtonsNeitherPressNorClick) {
    QTest::mouseMove(button, Inside());
    // A right press neither changes the hot look nor sets the press flag. Its release emits
    // nothing.
    QTest::mousePress(button, Qt::RightButton, {}, Inside());
    EXPECT_EQ(button->State(), bsOver);
    EXPECT_FALSE(button->MousePressed());
    QTest::mouseRelease(button, Qt::RightButton, {}, Inside());
    EXPECT_EQ(clicks->count(), 0);
    EXPECT_EQ(button->State(), bsOver);
}

TEST_F(ButtonEvents, FocusFollowsGainAndLossAndLosingItShowsNormal) {
    button->setFocus();
    EXPECT_TRUE(button->Focused());
    // Space gives the pressed look. Moving focus away then ends the press without a click.
    QTest::keyPress(button, Qt::Key_Space);
    EXPECT_EQ(button->State(), bsDown);
    FocusOther();
    EXPECT_FALSE(button->Focused());
    EXPECT_EQ(button->State(), bsNormal);
    EXPECT_EQ(clicks->count(), 0);
    // Tab reaches the button: it is a tab stop.
    EXPECT_TRUE(button->TabStop());
    QTest::keyClick(other, Qt::Key_Tab);
    EXPECT_TRUE(button->hasFocus());
}

TEST_F(ButtonEvents, SpacePressesAndItsReleaseClicks) {
    button->setFocus();
    std::vector<TBtnState> seenInClick;
    QObject::connect(button, &TXiButton::clicked, [&] { seenInClick.push_back(button->State()); });
    QTest::keyPress(button, Qt::Key_Space);
    EXPECT_EQ(button->State(), bsDown);
    EXPECT_EQ(clicks->count(), 0);
    // Held: repeated presses and the window system's repeat releases do not click.
    QTest::keyPress(button, Qt::Key_Space, {}, -1);
    // The final true marks this release as auto-repeat, which must not click.
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(button, &repeatRelease);
    EXPECT_EQ(clicks->count(), 0);
    // Only the real release clicks, and during the click the look is already normal.
    QTest::keyRelease(button, Qt::Key_Space);
    EXPECT_EQ(clicks->count(), 1);
    EXPECT_EQ(seenInClick, std::vector<TBtnState>{bsNormal});
    EXPECT_EQ(button->State(), bsNormal);
}

TEST_F(ButtonEvents, EnterOnTheFocusedButtonClicksOnce) {
    button->setFocus();
    // Return and keypad Enter each click the focused button once.
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(clicks->count(), 1);
    QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(clicks->count(), 2);
    // Enter on another widget does not click a button that is not the default.
    FocusOther();
    // Return on the other button clicks that button, not this one, which is not the default.
    QTest::keyClick(other, Qt::Key_Return);
    EXPECT_EQ(clicks->count(), 2);
}

TEST_F(ButtonEvents, EscapeClicksOnlyTheCancelButton) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(clicks->count(), 0);
    // Once marked as cancel, the button takes Escape even while the edit has focus.
    button->setCancel(true);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(clicks->count(), 1);
    // Shift+Escape is not taken by the cancel button, so the count stays at 1.
    QTest::keyClick(edit, Qt::Key_Escape, Qt::ShiftModifier);  // modifiers held: not a dialog key
    EXPECT_EQ(clicks->count(), 1);
    button->setEnabled(false);
    // A disabled cancel button ignores Escape.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(clicks->count(), 1);
}

TEST_F(ButtonEvents, TheDefaultButtonTakesEnterFromOtherWidgets) {
    button->setDefault(true);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(clicks->count(), 1);
    // Shift+Return still reaches the default button.
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);  // no modifier check for the default
    EXPECT_EQ(clicks->count(), 2);
    // A focused gradient button takes Enter itself, before the default.
    QSignalSpy otherClicks(other, &TXiButton::clicked);
    FocusOther();
    // A focused gradient button handles Return before the default button sees it.
    QTest::keyClick(other, Qt::Key_Return);
    EXPECT_EQ(otherClicks.count(), 1);
    EXPECT_EQ(clicks->count(), 2);
    button->hide();
    edit->setFocus();
    // Once hidden, the default button no longer takes Return.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(clicks->count(), 2);
}

TEST_F(ButtonEvents, TheCaptionsAcceleratorClicksInAnyCase) {
    FocusOther();
    struct Case {
        QWidget* focus;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool clicks;
    };
    const std::vector<Case> cases = {
        {other, Qt::Key_I, Qt::NoModifier, true},
        {other, Qt::Key_I, Qt::ShiftModifier, true},
        {other, Qt::Key_I, Qt::AltModifier, true},
        {other, Qt::Key_N, Qt::AltModifier, false},
        {edit, Qt::Key_I, Qt::NoModifier, false},  // the line edit takes its characters
        {edit, Qt::Key_I, Qt::AltModifier, true},
    };
    int expected = 0;
    for (const auto& c : cases) {
        c.focus->setFocus();
        QTest::keyClick(c.focus, c.key, c.mods);
        if (c.clicks) ++expected;
        EXPECT_EQ(clicks->count(), expected) << "key " << c.key << " mods " << c.mods;
    }
    button->setEnabled(false);
    FocusOther();
    QTest::keyClick(other, Qt::Key_I);
    // A disabled button ignores its accelerator.
    EXPECT_EQ(clicks->count(), expected);
}

TEST(ButtonAccelerator, TheLastMarkedCharacterCounts) {
    struct Case {
        const char* caption;
        QChar accel;
    };
    // The last single '&' wins, and "&&" stands for a literal '&'. In "&&&x" the first pair is a
    // literal, so the third '&' marks 'x'. A trailing '&' marks nothing, and the letter keeps its
    // case as written.
    const std::vector<Case> cases = {
        {"&Install", QChar('I')},  {"Inst&all", QChar('a')}, {"A && B", QChar()},
        {"&&&x", QChar('x')},      {"trailing&", QChar()},   {"&a&b", QChar('b')},
        {"", QChar()},             {"none", QChar()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TXiButton::Accelerator(QString::fromLatin1(c.caption)), c.accel) << c.caption;
}

TEST_F(ButtonEvents, AClickHandsModalResultToTheWindowEvenWhenZero) {
    // Preset to 7 so the test can see the click overwrite it with the button's modal result of 0.
    window->setProperty("ModalResult", 7);
    QTest::mouseClick(button, Qt::LeftButton, {}, Inside());
    EXPECT_EQ(window->property("ModalResult").toInt(), 0);
    button->setModalResult(6);
    FocusOther();
    // The accelerator click hands over the new modal result, 6, in the same way as a mouse click.
    QTest::keyClick(other, Qt::Key_I);
    EXPECT_EQ(window->property("ModalResult").toInt(), 6);
}

TEST(ButtonModalResult, ANonZeroResultClosesAModalDialogAfterTheClick) {
    QDialog dialog;
    auto* ok = new TXiButton(&dialog);
    ok->SetCaption(QStringLiteral("OK"));
    ok->setModalResult(1);
    auto* cancel = new TXiButton(&dialog);
    cancel->move(0, 30);
    cancel->setModalResult(2);
    // Escape in the dialog goes to this cancel button, whose modal result 2 becomes the dialog's
    // result.
    cancel->setCancel(true);
    bool visibleInClick = false;
    // Records whether the dialog was still shown while clicked was handled. The dialog closes only
    // after the click.
    QObject::connect(cancel, &TXiButton::clicked, [&] { visibleInClick = dialog.isVisible(); });
    dialog.open();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_TRUE(dialog.focusWidget());
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(visibleInClick);
    // QTRY_VERIFY keeps processing events until the dialog has closed, since closing follows the
    // click.
    QTRY_VERIFY(!dialog.isVisible());
    EXPECT_EQ(dialog.result(), 2);
}

TEST_F(ButtonEvents, TheDisabledLookOverridesTheStatesColours) {
    // A solid face, so pixel (6, 6) shows exactly the face colour of the current look.
    button->setGradient(false);
    button->setDownColorFace(0x0000FF);
    button->setDisabledColorFace(0x00FF00);
    button->setTabStop(false);  // keep the focus elsewhere: losing it would end the press
    FocusOther();
    QTest::mouseMove(button, Inside());
    QTest::mousePress(button, Qt::LeftButton, {}, Inside());
    ASSERT_EQ(button->State(), bsDown);
    EXPECT_EQ(xitest::Px(button->RenderFace(), 6, 6), xitest::Rgb(0x0000FF));
    // Disabling keeps the down state but paints the disabled face colour over the down colour.
    button->setEnabled(false);
    EXPECT_EQ(button->State(), bsDown);
    EXPECT_EQ(xitest::Px(button->RenderFace(), 6, 6), xitest::Rgb(0x00FF00));
    // grab goes through the widget's paint, so the on-screen face shows the disabled colour too.
    EXPECT_EQ(xitest::Px(button->grab().toImage(), 6, 6), xitest::Rgb(0x00FF00));
}
