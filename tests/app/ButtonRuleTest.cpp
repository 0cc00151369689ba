// "Install Update" in the Qt window: the widget follows the window logic's rule
// on show, on notices and, without notices, on the clock's timer; closing the
// window releases the device.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <thread>

#include "AppRig.h"
#include "Motodevice.h"
#include "Updatethread.h"

namespace {

using apptest::AppRig;
using sim::Personality;
using namespace std::chrono_literals;

// The rule itself is the window logic's (tests/app/core); here the button widget
// follows it on show and on the notices this window serves.
TEST(ButtonRule, TheButtonFollowsTheControllersPresence) {
    sim::ScenarioSetup setup = sim::MakeScenario("both");
    setup.options.plugIn = false;
    AppRig rig(std::move(setup));
    EXPECT_FALSE(rig.form().ButtonInstall->isEnabled()) << "before the window is shown";
    rig.Show();
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    EXPECT_FALSE(rig.form().ButtonInstall->isEnabled());
    rig.controller().PlugIn(Personality::MainDevice);
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    EXPECT_TRUE(rig.form().ButtonInstall->isEnabled());
    rig.controller().Unplug();
    ASSERT_TRUE(apptest::ServeNotices(rig.form()));
    EXPECT_FALSE(rig.form().ButtonInstall->isEnabled());
}

// Without device notices the rule runs on a timer of the clock: a controller
// plugged in later enables the button within two seconds.
TEST(ButtonRule, WithoutNoticesRunsOnATimer) {
    sim::ScenarioSetup setup = sim::MakeScenario("both");
    setup.notices = false;
    setup.options.plugIn = false;
    AppRig rig(std::move(setup));
    rig.Show();
    ASSERT_EQ(rig.form().CurrentDevice()->NotifyHandle(), nullptr);
    EXPECT_FALSE(rig.form().ButtonInstall->isEnabled());

    rig.controller().PlugIn();
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.form().ButtonInstall->isEnabled()) << "no notice tells the window";
    // Time moves on another thread, as a worker's waits would move it.
    std::thread time([&rig] { rig.clock().Sleep(2100ms); });
    EXPECT_TRUE(apptest::PumpUntil([&] { return rig.form().ButtonInstall->isEnabled(); }));
    time.join();
}

TEST(ButtonRule, ClosingWithoutAnyClickReleasesTheDevice) {
    AppRig rig("both");
    rig.Show();
    EXPECT_TRUE(rig.form().close());
    EXPECT_EQ(rig.form().CurrentDevice(), nullptr);
    EXPECT_EQ(rig.form().CurrentWorker(), nullptr);
    EXPECT_FALSE(rig.form().ButtonInstall->isEnabled() && rig.form().isVisible());
    // Notices after the release change nothing and reach no device.
    rig.controller().Unplug();
    rig.controller().PlugIn(Personality::MainDevice);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.form().CurrentDevice(), nullptr);
}

}  // namespace
