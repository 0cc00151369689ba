// The console control handler, handed events as the system hands them: on a
// thread of its own. Closing the console, logoff and shutdown end the process as
// soon as the handler returns, so it must return only once the controller is out
// of danger; Ctrl-C and Ctrl-Break are refused and never wait.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "InterruptShield.h"
#include "windows/ConsoleEvents.h"

namespace {

using qs::cli::ControllerAtRisk;
using qs::cli::HandleConsoleEvent;

TEST(ConsoleEvents, EndingEventsWaitWhileTheControllerIsAtRisk) {
    ControllerAtRisk& risk = ControllerAtRisk::Process();
    for (DWORD event : {DWORD(CTRL_CLOSE_EVENT), DWORD(CTRL_LOGOFF_EVENT), DWORD(CTRL_SHUTDOWN_EVENT)}) {
        SCOPED_TRACE(event);
        // Before the first write: at once.
        EXPECT_EQ(HandleConsoleEvent(event), TRUE);

        risk.Begin();
        std::atomic<bool> returned{false};
        std::thread system([&] {
            EXPECT_EQ(HandleConsoleEvent(event), TRUE);
            returned.store(true);
        });
        while (risk.Waiting() == 0) std::this_thread::yield();
        EXPECT_FALSE(returned.load()) << "the process would end with the controller in danger";
        risk.End();
        system.join();
        EXPECT_TRUE(returned.load());
        EXPECT_EQ(risk.Waiting(), 0);
    }
}

TEST(ConsoleEvents, InterruptsAreRefusedWithoutWaiting) {
    ControllerAtRisk& risk = ControllerAtRisk::Process();
    risk.Begin();
    EXPECT_EQ(HandleConsoleEvent(CTRL_C_EVENT), TRUE);
    EXPECT_EQ(HandleConsoleEvent(CTRL_BREAK_EVENT), TRUE);
    EXPECT_EQ(HandleConsoleEvent(1234), FALSE);  // not ours: the next handler's
    risk.End();
}

}  // namespace
