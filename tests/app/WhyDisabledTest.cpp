// While "Install Update" is disabled, the button and the panel behind it say why,
// in the command line's words: one cause and its remedy.
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QProxyStyle>
#include <QTest>
#include <QToolTip>

#include "AppRig.h"
#include "Motodevice.h"

namespace {

using apptest::AppRig;
using sim::Personality;

enum class Situation { Usable, None, Several, Denied, OpenFails, BootOnly };

struct Case {
    const char* what;
    Situation situation;
    const char* tip;  // the whole tooltip, or its start
};

TEST(WhyDisabled, EachCauseGivesItsTextOnButtonAndPanel) {
    const Case cases[] = {
        {"usable controller", Situation::Usable, ""},
        {"no controller", Situation::None,
         "No controller found: connect the quick-shifter controller by USB (and switch it on), then try again"},
        {"two controllers", Situation::Several, "2 controllers found: connect only the one to update, then try again"},
        {"access denied", Situation::Denied,
         "Permission denied on sim:0: install the udev rule packaging/70-quickshifter.rules to "
         "/usr/lib/udev/rules.d/, run 'udevadm control --reload', and replug the controller"},
        {"open fails otherwise", Situation::OpenFails, "Cannot open sim:0 (cannot be opened): replug the controller"},
        {"boot loader only", Situation::BootOnly,
         "The controller is in its boot loader (an update was interrupted): "
         "run 'quickshifter-cli recover' to bring it back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::ScenarioSetup setup = sim::MakeScenario("both");
        setup.options.plugIn = c.situation != Situation::None;
        if (c.situation == Situation::BootOnly) setup.options.start = Personality::BootDevice;
        AppRig rig(std::move(setup));
        // An unrelated device is never counted.
        rig.bus().Plug({0x046D, 0xC52B, 65, 65}, nullptr);
        const sim::InterfaceId controller = rig.controller().CurrentInterface();
        if (c.situation == Situation::Several)
            rig.bus().Plug({Motodevice::ControllerVendorId, Motodevice::MainDeviceProductId, 65, 65}, nullptr);
        if (c.situation == Situation::Denied) rig.bus().SetOpenDenied(controller, true);
        if (c.situation == Situation::OpenFails) rig.bus().SetOpenFails(controller, true);
        rig.Show();
        ASSERT_TRUE(apptest::ServeNotices(rig.form()));

        EXPECT_EQ(rig.form().ButtonInstall->isEnabled(), c.situation == Situation::Usable);
        const QString tip = rig.form().ButtonInstall->toolTip();
        if (c.situation == Situation::Usable)
            EXPECT_TRUE(tip.isEmpty()) << tip.toStdString();
        else
            EXPECT_TRUE(tip.startsWith(QString::fromUtf8(c.tip))) << tip.toStdString();
        EXPECT_EQ(rig.form().PanelMain->toolTip(), tip);
        EXPECT_FALSE(tip.contains('\n')) << "one line";
    }
}

TEST(WhyDisabled, FollowsTheControllerAndShowsOverTheDisabledButton) {
    sim::ScenarioSetup setup = sim::MakeScenario("both");
    setup.options.plugIn = false;
    AppRig rig(std::move(setup));
    rig.Show();
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    EXPECT_TRUE(rig.form().ButtonInstall->toolTip().startsWith("No controller found"));

    // The pointer resting on the disabled button brings the tooltip up.
    QWidget* button = rig.form().ButtonInstall;
    const QPoint centre = button->rect().center();
    QHelpEvent help(QEvent::ToolTip, centre, button->mapToGlobal(centre));
    QCoreApplication::sendEvent(button, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), button->toolTip());
    QToolTip::hideText();

    rig.controller().PlugIn(Personality::MainDevice);
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    EXPECT_TRUE(rig.form().ButtonInstall->isEnabled());
    EXPECT_EQ(rig.form().ButtonInstall->toolTip(), "");
    EXPECT_EQ(rig.form().PanelMain->toolTip(), "");

    rig.controller().Unplug();
    rig.controller().PlugIn(Personality::BootDevice);
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    EXPECT_TRUE(rig.form().ButtonInstall->toolTip().startsWith("The controller is in its boot loader"));
}

// The pointer resting on the grey button brings its tooltip up while another
// window is active too. Qt decides this by the top-level window of the widget
// under the pointer, not by the widget itself.
TEST(WhyDisabled, ShowsOverTheGreyButtonOfAnInactiveWindow) {
    // The wake-up delay is the style's; none here, so no real time passes.
    class NoWakeUpDelay final : public QProxyStyle {
    public:
        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* returned) const override {
            if (hint == QStyle::SH_ToolTip_WakeUpDelay) return 0;
            return QProxyStyle::styleHint(hint, option, widget, returned);
        }
    };
    sim::ScenarioSetup setup = sim::MakeScenario("both");
    setup.options.plugIn = false;
    AppRig rig(std::move(setup));
    rig.Show();
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    QWidget* button = rig.form().ButtonInstall;
    ASSERT_FALSE(button->isEnabled());
    NoWakeUpDelay style;
    button->setStyle(&style);

    QWidget other;
    other.setGeometry(600, 400, 100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(rig.form().isActiveWindow());

    QToolTip::hideText();
    QTest::mouseMove(button, button->rect().center());
    EXPECT_TRUE(apptest::PumpUntil([] { return QToolTip::isVisible(); }, std::chrono::seconds(5)));
    EXPECT_EQ(QToolTip::text(), button->toolTip());
    EXPECT_TRUE(QToolTip::text().startsWith("No controller found"));
    QToolTip::hideText();
    button->setStyle(nullptr);
}

}  // namespace
