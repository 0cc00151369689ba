// While "Install Update" is grey, the button and the panel behind it carry the
// window logic's tooltip (its texts are tested in tests/app/core), and Qt shows
// it over the grey button, also while the window is inactive.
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

TEST(WhyDisabled, FollowsTheControllerAndShowsOverTheDisabledButton) {
    sim::ScenarioSetup setup = sim::MakeScenario("both");
    setup.options.plugIn = false;
    AppRig rig(std::move(setup));
    rig.Show();
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    EXPECT_TRUE(rig.form().ButtonInstall->toolTip().startsWith("No controller found"));
    EXPECT_EQ(rig.form().PanelMain->toolTip(), rig.form().ButtonInstall->toolTip());
    EXPECT_EQ(rig.form().ButtonInstall->toolTip().toStdString(), rig.form().Logic().TipText());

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
