// The controller's way back after a personality switch: late (either side of the
// 30 s the worker waits, on the manual clock), twice, as the wrong personality, or
// together with a second controller that the tool must not mistake for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunHarness.h"

namespace {

using namespace std::chrono_literals;
using namespace Motodevice;
using faults::BlockState;

// The worker starts its 30 s wait when the switch is acknowledged; the controller
// leaves the bus a detach delay after that and arrives `delay` after leaving.
constexpr auto Detach = 5ms;
constexpr auto Inside = 30000ms - 10ms - Detach;
constexpr auto Outside = 30000ms + 10ms - Detach;

enum class Leg { ToBoot, ToMain };

struct ReplugCase {
    const char* name;
    Leg leg;
    sim::Reenumeration how;
    bool success;
    BlockState config;
    std::vector<CommandCode> boot;  // what the host sends after RequestBootDevice
};

sim::Reenumeration Late(std::chrono::milliseconds delay) {
    sim::Reenumeration r;
    r.delay = delay;
    return r;
}
sim::Reenumeration Twice() {
    sim::Reenumeration r;
    r.twice = true;
    return r;
}
sim::Reenumeration WrongPersonality() {
    sim::Reenumeration r;
    r.wrongPersonality = true;
    return r;
}
sim::Reenumeration WithSecond() {
    sim::Reenumeration r;
    r.alongsideSecond = true;
    return r;
}

const std::vector<CommandCode> FullCycle = {CmdPrepareWrite, CmdWritePage, CmdRequestMainDevice};
// A cycle that ends with the controller back, then the read-back of the record and
// the whole page, twice.
const std::vector<CommandCode> CycleAndCheck = [] {
    std::vector<CommandCode> commands = FullCycle;
    for (int pass = 0; pass < 2; ++pass) {
        commands.insert(commands.end(), {CmdGetDeviceInfo, CmdReadRecordMemory});
        commands.insert(commands.end(), 16, CmdReadMemory);
    }
    return commands;
}();

const ReplugCase Cases[] = {
    {"BootJustInside", Leg::ToBoot, Late(Inside), true, BlockState::New, CycleAndCheck},
    {"BootJustOutside", Leg::ToBoot, Late(Outside), false, BlockState::Old, {}},
    {"MainJustInside", Leg::ToMain, Late(Inside), true, BlockState::New, CycleAndCheck},
    {"MainJustOutside", Leg::ToMain, Late(Outside), false, BlockState::New, FullCycle},
    {"BootTwice", Leg::ToBoot, Twice(), true, BlockState::New, CycleAndCheck},
    {"MainTwice", Leg::ToMain, Twice(), true, BlockState::New, CycleAndCheck},
    {"BootAsMainDevice", Leg::ToBoot, WrongPersonality(), false, BlockState::Old, {}},
    {"MainAsBootDevice", Leg::ToMain, WrongPersonality(), false, BlockState::New, FullCycle},
    // Two boot loaders with the same IDs: nothing says which one is ours, so nothing
    // is written to either.
    {"BootWithASecondController", Leg::ToBoot, WithSecond(), false, BlockState::Old, {}},
    {"MainWithASecondController", Leg::ToMain, WithSecond(), false, BlockState::New, FullCycle},
};

class Replug : public ::testing::TestWithParam<ReplugCase> {};

TEST_P(Replug, RunEndsAsTheControllerReturns) {
    const ReplugCase& c = GetParam();
    sim::ScenarioSetup setup = sim::MakeScenario("both");
    setup.options.detachDelay = Detach;
    (c.leg == Leg::ToBoot ? setup.options.toBoot : setup.options.toMain) = c.how;

    const faults::RunOutcome run = faults::RunUpdate(setup);
    SCOPED_TRACE(run.Describe());

    EXPECT_EQ(run.FinalText(), c.success ? Updatethread::TextSuccessful : Updatethread::TextError);
    std::vector<CommandCode> boot;
    bool afterRequest = false;
    for (const auto& t : run.log) {
        if (afterRequest) boot.push_back(t.command);
        if (t.command == CmdRequestBootDevice) afterRequest = true;
    }
    EXPECT_TRUE(afterRequest);
    EXPECT_EQ(boot, c.boot);
    for (const auto& t : run.log) {
        if (t.command == CmdPrepareWrite || t.command == CmdWritePage || t.command == CmdRequestMainDevice) {
            EXPECT_EQ(t.personality, sim::Personality::BootDevice) << t.Describe();
        }
    }

    const faults::MemoryVerdict v = faults::JudgeMemory(run.before, run.after, setup.memory);
    EXPECT_TRUE(v.restUntouched) << v.firstStrayDifference;
    EXPECT_EQ(faults::Name(v.record), faults::Name(BlockState::New));
    EXPECT_EQ(faults::Name(v.config), faults::Name(c.config));
}

INSTANTIATE_TEST_SUITE_P(Returns, Replug, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
