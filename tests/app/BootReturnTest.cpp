// The Qt window's boxes around a return from the boot loader: the question as a
// window-modal Yes/No box left open while the events go on (Yes by default, No on
// Escape or when closed, taken back when the controller leaves) and the outcome
// as an information or a warning box. When to ask and what happens is the window
// logic's (tests/app/core).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "AppRig.h"
#include "Motodevice.h"
#include "Updatethread.h"

namespace {

using apptest::AppRig;
using apptest::PumpUntil;
using apptest::StatusRecorder;
using sim::Personality;

// The "both" scenario with the controller starting as the boot loader. comesBack false sets
// toMain.never, the case the tests call "stays away".
sim::ScenarioSetup InBootLoader(bool comesBack = true) {
    sim::ScenarioSetup setup = sim::MakeScenario("both");
    setup.options.start = Personality::BootDevice;
    setup.options.toMain.never = !comesBack;
    return setup;
}

// Clicks the button with a mouse event, so the box's own button handling runs. A failed ASSERT
// here ends only this helper, not the test.
void Answer(QMessageBox* box, QMessageBox::StandardButton button) {
    ASSERT_NE(box, nullptr);
    QAbstractButton* b = box->button(button);
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Counts the requests to return to the main device in the controller's log. The tests expect one
// after Yes, and none after a No or a withdrawn question.
size_t RequestsToReturn(AppRig& rig) {
    size_t n = 0;
    for (const sim::Transaction& t : rig.controller().Log())
        if (t.command == Motodevice::CmdRequestMainDevice) ++n;
    return n;
}

TEST(BootReturn, TheQuestionAndItsOutcomeAreBoxes) {
    struct Case {
        const char* what;
        bool comesBack;
        QMessageBox::Icon icon;
        bool enabledAfter;
    };
    // The outcome depends on whether the controller came back. Coming back gives an information
    // box with the button enabled; staying away gives a warning box with the button disabled.
    const Case cases[] = {
        {"comes back", true, QMessageBox::Information, true},
        {"stays away", false, QMessageBox::Warning, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppRig rig(InBootLoader(c.comesBack));
        StatusRecorder recorder(&rig.form());
        rig.Show();
        // Serves the notice of the boot-loader device, which is what leads the window to ask the
        // question.
        ASSERT_TRUE(apptest::ServeNotices(rig.form()));
        QMessageBox* question = rig.form().BootReturnQuestion();
        ASSERT_NE(question, nullptr);
        EXPECT_TRUE(question->isVisible());
        EXPECT_EQ(question->icon(), QMessageBox::Question);
        EXPECT_EQ(question->windowModality(), Qt::WindowModal);
        // Yes as the default button means Enter answers Yes; the escape button below means Escape
        // answers No.
        EXPECT_EQ(static_cast<QAbstractButton*>(question->defaultButton()), question->button(QMessageBox::Yes));
        EXPECT_EQ(question->escapeButton(), question->button(QMessageBox::No));
        EXPECT_TRUE(question->text().endsWith("Bring it back now?")) << question->text().toStdString();
        EXPECT_TRUE(rig.form().Logic().Asking());

        Answer(question, QMessageBox::Yes);
        // First waits for the outcome box, then serves the notices that follow the controller's
        // return or absence.
        ASSERT_TRUE(PumpUntil([&] { return rig.form().BootReturnResult() != nullptr; }));
        ASSERT_TRUE(apptest::ServeNotices(rig.form()));
        // Between show and close the status window paints only the request to return, with no
        // install texts.
        const std::vector<QString> texts = {"show", Updatethread::TextRequestingMain, "close"};
        EXPECT_EQ(recorder.Texts(), texts) << "the status window, painted";
        QMessageBox* result = rig.form().BootReturnResult();
        EXPECT_EQ(result->icon(), c.icon);
        EXPECT_TRUE(result->isVisible());
        EXPECT_EQ(rig.form().ButtonInstall->isEnabled(), c.enabledAfter);
        EXPECT_EQ(RequestsToReturn(rig), 1u);
    }
}

TEST(BootReturn, ClosingTheQuestionIsANo) {
    AppRig rig(InBootLoader());
    rig.Show();
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    ASSERT_NE(rig.form().BootReturnQuestion(), nullptr);
    // reject() is what Escape or closing the box does. The question must go away, the logic must
    // stop asking, and no request may be sent.
    rig.form().BootReturnQuestion()->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.form().BootReturnQuestion(), nullptr);
    EXPECT_FALSE(rig.form().Logic().Asking());
    EXPECT_EQ(RequestsToReturn(rig), 0u);
}

TEST(BootReturn, AQuestionWhoseControllerLeftIsWithdrawn) {
    AppRig rig(InBootLoader());
    rig.Show();
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    ASSERT_NE(rig.form().BootReturnQuestion(), nullptr);
    // Unplugging while the question is open must withdraw it without an answer, so no request to
    // return is sent.
    rig.controller().Unplug();
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.form().BootReturnQuestion(), nullptr);
    EXPECT_FALSE(rig.form().Logic().Asking());
    EXPECT_EQ(RequestsToReturn(rig), 0u);
}

}  // namespace
