// "Install Update" is enabled exactly while the controller is connected as
// MainDevice: decided when the window is shown and again on every device notice.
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

enum class Step { Show, Unplug, PlugMain, PlugBoot, PlugOther, UnplugOther, PlugSecondMain };

const char* Name(Step s) {
    switch (s) {
        case Step::Show: return "show";
        case Step::Unplug: return "unplug controller";
        case Step::PlugMain: return "plug controller as MainDevice";
        case Step::PlugBoot: return "plug controller as BootDevice";
        case Step::PlugOther: return "plug an unrelated device";
        case Step::UnplugOther: return "unplug the unrelated device";
        case Step::PlugSecondMain: return "plug a second MainDevice";
    }
    return "?";
}

struct Expect {
    Step step;
    bool enabled;
};

struct Story {
    const char* name;
    Personality start;
    bool pluggedAtStart;
    std::vector<Expect> steps;
};

TEST(ButtonRule, FollowsShowAndEveryNotice) {
    const Story stories[] = {
        {"main device at start, then replugged as the boot loader and back",
         Personality::MainDevice, true,
         {{Step::Show, true}, {Step::Unplug, false}, {Step::PlugBoot, false}, {Step::Unplug, false},
          {Step::PlugMain, true}}},
        {"boot loader only", Personality::BootDevice, true, {{Step::Show, false}, {Step::PlugOther, false}}},
        {"nothing at start, plugged in later", Personality::MainDevice, false,
         {{Step::Show, false}, {Step::PlugOther, false}, {Step::PlugMain, true}, {Step::UnplugOther, true}}},
        {"an unrelated device leaves and comes while connected", Personality::MainDevice, true,
         {{Step::Show, true}, {Step::PlugOther, true}, {Step::UnplugOther, true}}},
        {"two main devices are not one controller", Personality::MainDevice, true,
         {{Step::Show, true}, {Step::PlugSecondMain, false}}},
    };
    for (const Story& story : stories) {
        SCOPED_TRACE(story.name);
        sim::ScenarioSetup setup = sim::MakeScenario("none");
        setup.options.start = story.start;
        setup.options.plugIn = story.pluggedAtStart;
        AppRig rig(std::move(setup));
        EXPECT_FALSE(rig.form().ButtonInstall->isEnabled()) << "before the window is shown";

        sim::InterfaceId other = 0;
        for (const Expect& e : story.steps) {
            SCOPED_TRACE(Name(e.step));
            switch (e.step) {
                case Step::Show: rig.Show(); break;
                case Step::Unplug: rig.controller().Unplug(); break;
                case Step::PlugMain: rig.controller().PlugIn(Personality::MainDevice); break;
                case Step::PlugBoot: rig.controller().PlugIn(Personality::BootDevice); break;
                case Step::PlugOther: other = rig.bus().Plug({0x046D, 0xC52B, 65, 65}, nullptr); break;
                case Step::UnplugOther: rig.bus().Unplug(other); break;
                case Step::PlugSecondMain:
                    rig.bus().Plug({Motodevice::ControllerVendorId, Motodevice::MainDeviceProductId, 65, 65},
                                   nullptr);
                    break;
            }
            ASSERT_TRUE(apptest::ServeNotices(rig.form()));
            EXPECT_EQ(rig.form().ButtonInstall->isEnabled(), e.enabled);
            auto* device = rig.form().CurrentDevice();
            ASSERT_NE(device, nullptr);
            EXPECT_EQ(device->MainPresent.load(), e.enabled);
        }
    }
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

TEST(ButtonRule, ClickWithoutMainDeviceStartsARunThatEndsAtOnce) {
    sim::ScenarioSetup setup = sim::MakeScenario("both");
    setup.options.start = Personality::BootDevice;
    AppRig rig(std::move(setup));
    rig.Show();
    ASSERT_FALSE(rig.form().ButtonInstall->isEnabled());
    apptest::StatusRecorder recorder(&rig.form());

    // The button cannot be clicked; the action itself still leaves the decision
    // to the worker, which does nothing.
    rig.form().ButtonInstallClick();
    ASSERT_TRUE(apptest::PumpUntil([&] { return rig.WorkerDone(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.form().CurrentWorker()->Ran());
    EXPECT_TRUE(recorder.Texts().empty());
    EXPECT_TRUE(rig.controller().Log().empty());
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
