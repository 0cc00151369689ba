// Bringing a controller back from its boot loader: the one request, the wait for
// its return (on the test clock), and the three outcomes.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "BootReturn.h"
#include "RecordingStatus.h"
#include "Scenarios.h"
#include "SimRig.h"
#include "Updatethread.h"

namespace {

using Updatethread::BootReturn;

// The simulated controller starts in its boot loader. Each case chooses whether it refuses the
// request for main, never comes back after it, or comes back, and checks the outcome, the time
// waited, the status texts and that nothing was written.
TEST(BootReturn, EachWayTheBootLoaderAnswersHasItsOutcome) {
    struct Case {
        const char* what;
        bool refuses;
        bool comesBack;
        BootReturn outcome;
        // This is the least test-clock time the call must take. Only "stays away" must have waited
        // the full BootReturnWaitMs before giving up.
        std::chrono::milliseconds waitedAtLeast;
    };
    const Case cases[] = {
        {"comes back", false, true, BootReturn::Back, std::chrono::milliseconds(0)},
        {"refuses", true, true, BootReturn::Refused, std::chrono::milliseconds(0)},
        {"stays away", false, false, BootReturn::NotBack,
         std::chrono::milliseconds(Updatethread::BootReturnWaitMs)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::ScenarioSetup setup = sim::MakeScenario("both");
        setup.options.start = sim::Personality::BootDevice;
        // With `never` set, the device stays in its boot loader after accepting the request.
        setup.options.toMain.never = !c.comesBack;
        // The refuse fault fires on CmdRequestMainDevice itself, so the boot loader answers with a
        // refusal instead of leaving.
        if (c.refuses)
            setup.faults.push_back(
                sim::Fault::OnCommand(sim::FaultKind::Refuse, Motodevice::CmdRequestMainDevice));
        sim::SimRig rig(std::move(setup));
        ASSERT_TRUE(rig.device().BootPresent.load());
        sim::RecordingStatus status;
        const auto start = rig.clock().Now();
        EXPECT_EQ(Updatethread::BringBackFromBootLoader(rig.device(), rig.clock(), status), c.outcome);
        EXPECT_GE(rig.clock().Now() - start, c.waitedAtLeast);
        // Every outcome shows the one requesting text and then closes it, so no status is left
        // open whichever way it ends.
        const std::vector<std::string> calls = {std::string("show ") + Updatethread::TextRequestingMain, "close"};
        EXPECT_EQ(status.Calls(), calls);
        // The main device is present afterwards only when the outcome is Back.
        EXPECT_EQ(rig.device().MainPresent.load(), c.outcome == BootReturn::Back);
        EXPECT_EQ(rig.controller().PagesWritten(), 0u);
        size_t requests = 0;
        // Each logged transaction carrying CmdRequestMainDevice counts as one request. The wait
        // must poll without sending it again.
        for (const sim::Transaction& t : rig.controller().Log())
            requests += t.command == Motodevice::CmdRequestMainDevice;
        EXPECT_EQ(requests, 1u) << "asked once, never again while it waits";
    }
}

// The same return runs on its own thread. The callback passed to BootReturnThread reports its end,
// and the test blocks on a condition variable until then.
TEST(BootReturn, OnAThreadOfItsOwnItsOutcomeIsThereWhenItsEndIsReported) {
    sim::ScenarioSetup setup = sim::MakeScenario("both");
    setup.options.start = sim::Personality::BootDevice;
    sim::SimRig rig(std::move(setup));
    sim::RecordingStatus status;
    std::mutex mutex;
    std::condition_variable cv;
    bool ended = false;
    Updatethread::BootReturnThread run(rig.device(), status, rig.clock(), [&] {
        // Setting the flag under the mutex before notifying means the predicate wait cannot miss
        // the wake-up, even if the thread ends before the wait starts.
        std::lock_guard lock(mutex);
        ended = true;
        cv.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        // A bound against a hang only; the run itself waits on the test clock.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return ended; }));
    }
    // The end is reported as the run's last act: its outcome is readable then.
    EXPECT_TRUE(run.Finished());
    EXPECT_EQ(run.Outcome(), BootReturn::Back);
    // There are two calls, show and close, as in the cases run on the caller's thread.
    EXPECT_EQ(status.Calls().size(), 2u);
}

}  // namespace
