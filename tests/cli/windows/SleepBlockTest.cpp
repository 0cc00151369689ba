// The request that keeps the computer awake during a run: made for the thread that
// runs, ended with it. SetThreadExecutionState answers with the request in force
// before the call.
#include <gtest/gtest.h>

#include <windows.h>

#include "SleepBlock.h"

namespace {

TEST(SleepBlock, TheSystemStaysAwakeWhileItLives) {
    SetThreadExecutionState(ES_CONTINUOUS);  // this thread asks for nothing
    {
        const qs::SleepBlock awake;
        const EXECUTION_STATE held = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
        EXPECT_EQ(held & (ES_CONTINUOUS | ES_SYSTEM_REQUIRED), EXECUTION_STATE(ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
    }
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS) & ES_SYSTEM_REQUIRED, 0u);
}

}  // namespace
