// The parts of quickshifter-cli that the simulator's named scenarios do not reach:
// controller situations met before any command (none, several, boot loader only,
// permission denied), read failures pinned to their block, and the terminal's
// progress line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>

#include "Advice.h"
#include "Cli.h"
#include "Console.h"
#include "ExitCode.h"
#include "HeadlessHost.h"
#include "InterruptShield.h"
#include "Inspect.h"
#include "Motodevice.h"
#include "SimRig.h"

namespace {

using namespace qs::cli;

// Substring test used on whole stdout or stderr captures, so a message may sit among other text of
// the same stream.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The "hardware" of these tests: a simulated rig standing in for the HID bus, with
// extra interfaces plugged in beside its controller.
class RigBackend final : public Backend {
public:
    // The backend holds the rig by reference, so the rig must outlive it. In RunOn, the factory
    // builds the backend during Run, while the rig is still a local of RunOn.
    RigBackend(sim::SimRig& rig, bool denied) : rig_(rig), denied_(denied) {}
    hid::Bus& Bus() override { return rig_.bus(); }
    qs::Clock& Clock() override { return rig_.clock(); }
    // Each call reconnects the host before returning the device, so every command sees the bus
    // with the interfaces RunOn plugged after the rig was built.
    Motodevice::TRediDevice& Device() override {
        rig_.host().Reconnect();  // the extra interfaces arrived after the rig connected
        return rig_.device();
    }
    // This fixed reason is what the "open fails" case expects inside the one-line error, as
    // "(device busy)".
    std::string OpenFailureReason(const std::string&) override { return "device busy"; }
    // The tests set denied only together with openFails, which gives the "permission" cases and
    // the "(permission denied)" list entry.
    bool PermissionDenied(const std::string&) override { return denied_; }
    // Prefixes the bus path, so list lines begin with "/dev/hidraw-" and the run log names the
    // controller at "/dev/hidraw-sim:0".
    std::string NodeOf(const std::string& path) override { return "/dev/hidraw-" + path; }

private:
    sim::SimRig& rig_;
    bool denied_;
};

// Holds what one Run left behind: the exit code, both streams exactly as written, and the risk
// samples taken by the clock hook.
struct Outcome {
    int code;
    std::string out;
    std::string err;
    std::vector<bool> atRisk = {};  // ControllerAtRisk at each step of the test clock
};

// Describes the rig to build. The defaults give one main-device controller that opens at once, and
// tests name only the fields they change, through designated initializers.
struct RigSetup {
    bool controller = true;
    sim::Personality start = sim::Personality::MainDevice;
    // Extra interfaces with the controller's vendor and main product ids, plugged with a nullptr
    // device. One of them makes the "2 controllers found" case.
    int extraMain = 0;
    int foreign = 0;  // HID interfaces of other makers
    bool openFails = false;
    bool denied = false;
    bool mainReturnsAsBoot = false;  // after RequestMainDevice it comes back as the boot loader
    int opensRefusedAfterArrival = 0;  // each later arrival refuses its first opens
};

// A state folder for the running test alone (ctest runs tests side by side).
std::filesystem::path TestStateFolder() {
    // The folder is named after the running test under gtest's temp dir, so parallel test
    // processes never share backups or the run log. Tests that write to it remove it themselves.
    return std::filesystem::path(::testing::TempDir()) /
           (std::string("qs-cli-state-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// Builds a fresh rig from the "both" scenario, applies the setup, runs the command line on
// in-memory streams and returns the outcome. Each call has its own rig, so calls share state only
// through the state folder on disk, such as backups and the log.
Outcome RunOn(const RigSetup& setup, std::vector<std::string> args, const std::string& input = "") {
    sim::ScenarioSetup scenario = sim::MakeScenario("both");
    scenario.options.start = setup.start;
    scenario.options.plugIn = setup.controller;
    // The controller comes back as the boot loader after the return request. This is the path
    // behind ExitFailure and the "left in its boot loader" advice.
    scenario.options.toMain.wrongPersonality = setup.mainReturnsAsBoot;
    sim::SimRig rig(std::move(scenario));
    for (int i = 0; i < setup.extraMain; ++i) {
        // Plugged before Run, so the controller count seen by the command includes them.
        rig.bus().Plug({Motodevice::ControllerVendorId, Motodevice::MainDeviceProductId}, nullptr);
    }
    // Interfaces with another vendor and product id. The tests expect them to be left out: "none"
    // still reports no controller, and list still shows one line.
    for (int i = 0; i < setup.foreign; ++i) rig.bus().Plug({0x046D, 0xC52B}, nullptr);
    // Only the controller's current interface refuses to open; the extra interfaces are
    // unaffected.
    if (setup.openFails) rig.bus().SetOpenFails(rig.controller().CurrentInterface(), true);
    // Called even with the default of zero, so every rig sets this count explicitly.
    rig.bus().SetOpenFailsAfterArrival(setup.opensRefusedAfterArrival);

    // In-memory streams let the test compare exactly what Run wrote to stdout and stderr.
    std::istringstream in(input);
    std::ostringstream out, err;
    // The factory lambda captures rig and setup by reference. Run calls it while both are still
    // alive inside this function.
    Environment env{in, out, err, false, false, true,
                    [&](qs::MessageBoxSink&) { return std::make_unique<RigBackend>(rig, setup.denied); }};
    // Backups of these runs go to a folder of the test's own, never the user's.
    env.variables = [](const char* name) -> std::optional<std::string> {
        // Where each platform's lookup starts: the folder of the state files.
        if (std::string(name) == "XDG_STATE_HOME" || std::string(name) == "LOCALAPPDATA")
            return TestStateFolder().string();
        // Any other variable reads as unset, so only the state folder lookup is redirected.
        return std::nullopt;
    };
    // Samples are appended under a lock, and the final copy into the Outcome is taken under the
    // same lock.
    std::mutex riskMutex;
    std::vector<bool> atRisk;
    // Each advance of the manual clock records whether the process-wide ControllerAtRisk is
    // active. This gives a time line of risk across the whole run.
    const uint64_t hook = rig.manualClock()->AddAdvanceHook([&] {
        std::lock_guard lock(riskMutex);
        atRisk.push_back(ControllerAtRisk::Process().Active());
    });
    const int code = Run(args, env);
    // The hook captures locals of this function, so it is removed before they go out of scope.
    rig.manualClock()->RemoveAdvanceHook(hook);
    std::lock_guard lock(riskMutex);
    return {code, out.str(), err.str(), atRisk};
}

// Every situation must stop before any command work, for update and inspect alike, with the case's
// exit code and a single message line on stderr.
TEST(CliControllers, NothingUsableIsReportedWithCauseAndRemedy) {
    struct Case {
        const char* what;
        RigSetup setup;
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"none", {.controller = false, .foreign = 2}, ExitNoController,
         "quickshifter-cli: no controller found: connect the quick-shifter controller by USB"},
        {"several", {.extraMain = 1}, ExitNotUsable,
         "quickshifter-cli: 2 controllers found: connect only the one to update"},
        {"boot loader", {.start = sim::Personality::BootDevice}, ExitNotUsable,
         "quickshifter-cli: the controller is in its boot loader (an update was interrupted): "
         "run 'quickshifter-cli recover' to bring it back"},
        {"permission", {.openFails = true, .denied = true}, ExitNotUsable,
         "sim:0: " + qs::advice::AccessRemedy()},
        {"open fails", {.openFails = true}, ExitNotUsable, "(device busy): replug the controller"},
    };
    for (const auto& c : cases) {
        for (const char* command : {"update", "inspect"}) {
            SCOPED_TRACE(std::string(c.what) + " / " + command);
            // update gets --yes, and inspect gets --trace. Even with tracing asked for, these
            // cases must print only the one error line.
            const std::string option = std::string(command) == "update" ? "--yes" : "--trace";
            Outcome r = RunOn(c.setup, {command, option});
            EXPECT_EQ(r.code, c.code);
            EXPECT_EQ(r.out, "") << "nothing on stdout when nothing ran";
            EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
            // Exactly one newline means nothing is printed before or after the single message
            // line.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
        }
    }
}

TEST(CliControllers, ListShowsEachControllerAndJudgesThem) {
    Outcome one = RunOn({.foreign = 1}, {"list"});
    EXPECT_EQ(one.code, ExitSuccess);
    // ASSERT, so the prefix checks below look at a single line; the foreign interface is not
    // listed.
    ASSERT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 1) << one.out;
    // rfind with position 0 matches only at the start, so this is a starts-with test: the kind
    // column "main", padded, and then the device node.
    EXPECT_EQ(one.out.rfind("main         /dev/hidraw-", 0), 0u) << one.out;
    // The line ends with the vendor and product ids in hex, separated by a colon.
    EXPECT_TRUE(Contains(one.out, "  1209:0502\n")) << one.out;

    Outcome two = RunOn({.extraMain = 1}, {"list"});
    EXPECT_EQ(two.code, ExitNotUsable);
    // Both controllers are listed, one line each, and the exit code still reports that nothing is
    // usable.
    EXPECT_EQ(std::count(two.out.begin(), two.out.end(), '\n'), 2) << two.out;

    Outcome boot = RunOn({.start = sim::Personality::BootDevice}, {"list"});
    EXPECT_EQ(boot.code, ExitNotUsable);
    // "boot loader" is padded to the same column as "main" above.
    EXPECT_EQ(boot.out.rfind("boot loader  /dev/hidraw-", 0), 0u) << boot.out;
    EXPECT_TRUE(Contains(boot.out, ":0503")) << boot.out;
    // The listing goes to stdout, while the advice to recover goes to stderr.
    EXPECT_TRUE(Contains(boot.err, "recover")) << boot.err;

    Outcome denied = RunOn({.openFails = true, .denied = true}, {"list"});
    EXPECT_EQ(denied.code, ExitNotUsable);
    // A controller that cannot be opened is still listed, with the reason next to it.
    EXPECT_TRUE(Contains(denied.out, "(permission denied)")) << denied.out;

    Outcome none = RunOn({.controller = false}, {"list"});
    EXPECT_EQ(none.code, ExitNoController);
    // With no controller, nothing is written to stdout, not even a header.
    EXPECT_EQ(none.out, "");
}

TEST(CliControllers, RecoverNeedsTheBootLoaderAndBringsItBack) {
    Outcome back = RunOn({.start = sim::Personality::BootDevice}, {"recover"});
    EXPECT_EQ(back.code, ExitSuccess);
    EXPECT_EQ(back.out, "Requesting Main Device...\nController is back in normal operation\n");
    EXPECT_EQ(back.err, "");

    // Recover on a running controller is not an error: it exits with success and prints a note.
    Outcome running = RunOn({}, {"recover"});
    EXPECT_EQ(running.code, ExitSuccess);
    EXPECT_EQ(running.out, "The controller is running normally; there is nothing to recover\n");

    Outcome none = RunOn({.controller = false}, {"recover"});
    EXPECT_EQ(none.code, ExitNoController);
    // Several controllers block recover even when the starting one is the boot loader.
    Outcome several = RunOn({.start = sim::Personality::BootDevice, .extraMain = 1}, {"recover"});
    EXPECT_EQ(several.code, ExitNotUsable);
}

// As on a real PC: the controller, arriving in its other personality, refuses to
// open for a moment after its arrival notice, and no other notice follows. The
// waits look again at the no-notice pace and find it once it opens.
TEST(CliControllers, AControllerThatOpensOnlyAMomentAfterArrivingIsFound) {
    // One refused open, and then six, after each arrival. Both counts must still finish with the
    // full status sequence.
    for (int refused : {1, 6}) {
        SCOPED_TRACE(refused);
        Outcome update = RunOn({.opensRefusedAfterArrival = refused}, {"update", "--yes"});
        EXPECT_EQ(update.code, ExitSuccess) << update.err;
        EXPECT_EQ(update.out,
                  "Installing Update...\nRequesting Boot Device...\nFound Boot Device\nInstalling Update...\n"
                  "Requesting Main Device...\nUpdate Successful\n");
        // ControllerAtRisk is process-wide, so it must be clear again once Run has returned.
        EXPECT_FALSE(ControllerAtRisk::Process().Active()) << "the run is over";
        // The same delay, met on the way from the boot loader back to the main device.
        Outcome recover = RunOn({.start = sim::Personality::BootDevice, .opensRefusedAfterArrival = refused},
                                {"recover"});
        EXPECT_EQ(recover.code, ExitSuccess) << recover.err;
    }
    // The updates above left backups and log lines in this test's state folder.
    std::filesystem::remove_all(TestStateFolder());
}

// What a closed console waits for on Windows: the controller is at risk from its
// backup (the first write follows) to the request that brings it back, once.
TEST(CliControllers, TheControllerIsAtRiskFromTheBackupToTheReturnRequest) {
    // Covers a successful update and one whose controller comes back as the boot loader; the risk
    // window must close the same way in both.
    for (const RigSetup& setup : {RigSetup{}, RigSetup{.mainReturnsAsBoot = true}}) {
        const Outcome r = RunOn(setup, {"update", "--yes"});
        // The samples must read false, then true, then false, with a single stretch of true. Find
        // the first true, then the first false after it, then check that no true follows.
        const auto firstRisk = std::find(r.atRisk.begin(), r.atRisk.end(), true);
        ASSERT_NE(firstRisk, r.atRisk.end()) << "never at risk";
        const auto safeAgain = std::find(firstRisk, r.atRisk.end(), false);
        ASSERT_NE(safeAgain, r.atRisk.end()) << "still at risk while it waits for the return";
        EXPECT_EQ(std::find(safeAgain, r.atRisk.end(), true), r.atRisk.end()) << "at risk again";
        EXPECT_FALSE(ControllerAtRisk::Process().Active());
    }
    std::filesystem::remove_all(TestStateFolder());
}

TEST(CliControllers, AFailedUpdateThatLeavesTheBootLoaderSaysToRecover) {
    // The controller returns as the boot loader, so the update fails after its write.
    Outcome r = RunOn({.mainReturnsAsBoot = true}, {"update", "--yes"});
    EXPECT_EQ(r.code, ExitFailure);
    EXPECT_EQ(r.out,
              "Installing Update...\nRequesting Boot Device...\nFound Boot Device\nInstalling Update...\n"
              "Requesting Main Device...\nError Updating Device\n");
    // The backup taken before the first write is named, then what to do now.
    const std::string kept = "quickshifter-cli: the configuration as it was before is kept in " +
                             (TestStateFolder() / "quickshifter" / "backups" / "backup-").string();
    EXPECT_EQ(r.err.rfind(kept, 0), 0u) << r.err;
    // Everything after the first newline is exactly the advice line, so stderr holds two lines:
    // the backup path, then what to do.
    EXPECT_EQ(r.err.substr(r.err.find('\n') + 1),
              "quickshifter-cli: the controller was left in its boot loader: "
              "run 'quickshifter-cli recover' to bring it back\n");
    std::filesystem::remove_all(TestStateFolder());
}

TEST(CliRunLog, UpdateAndRecoverAreAppendedToTheLog) {
    // Starts from an empty folder, so the counts below cover this test's four runs only.
    std::filesystem::remove_all(TestStateFolder());
    const std::filesystem::path log = TestStateFolder() / "quickshifter" / "quickshifter.log";
    ASSERT_EQ(RunOn({}, {"update", "--yes"}).code, ExitSuccess);
    ASSERT_EQ(RunOn({.mainReturnsAsBoot = true}, {"update", "--yes"}).code, ExitFailure);
    ASSERT_EQ(RunOn({.start = sim::Personality::BootDevice}, {"recover"}).code, ExitSuccess);
    RunOn({}, {"inspect"});  // writes nothing: only runs that may change the controller

    std::string text;
    {
        std::ifstream in(log);  // closed before the folder is removed (Windows keeps open files)
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Counts occurrences, including overlapping ones: each search starts one character past the
    // previous match.
    auto count = [&](const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    // QS_PROJECT_VERSION is pasted in by adjacent string literal concatenation. Both updates, the
    // successful one and the failed one, are logged as installs.
    EXPECT_EQ(count("quickshifter-cli: ---- install by quickshifter-cli " QS_PROJECT_VERSION
                    " on the controller at /dev/hidraw-sim:0"),
              2u)
        << text;
    EXPECT_EQ(count("---- recover by quickshifter-cli"), 1u);
    // Three run headers in total: two installs and one recover. The inspect run added none.
    EXPECT_EQ(count("---- "), 3u);
    EXPECT_EQ(count("result: Update Successful\n"), 1u);
    EXPECT_EQ(count("result: Error Updating Device (the controller was left in its boot loader: "
                    "run 'quickshifter-cli recover' to bring it back)\n"),
              1u)
        << text;
    EXPECT_EQ(count("result: back in normal operation\n"), 1u);
    EXPECT_EQ(count("status: Update Successful\n"), 1u);
    // All three logged runs reach the return request once each: both updates and the recover.
    EXPECT_EQ(count("status: Requesting Main Device...\n"), 3u);
    // One trace line for the page write from each update, so two in all.
    EXPECT_EQ(count("trace: WritePage         address 0x00008000 count 4096  status 0    result 0\n"), 2u);
    // Each update names its backup in the log, and the recover takes none.
    EXPECT_EQ(count("backup: " + (TestStateFolder() / "quickshifter" / "backups" / "backup-").string()), 2u) << text;
    std::filesystem::remove_all(TestStateFolder());
}

// Read failures pinned to the block that failed, on a controller whose memory or
// replies are broken in one place.
TEST(CliInspect, ReadFailuresNameTheBlockAndTheReason) {
    using sim::Block;
    using sim::Fault;
    using sim::FaultKind;
    // breakIt changes the scenario before the rig is built from it. failure is the text expected
    // after "Read failed: ".
    struct Case {
        const char* what;
        std::function<void(sim::ScenarioSetup&)> breakIt;
        const char* failure;
    };
    // Each link is placed just outside its accepted range, and each size field is one above what
    // is expected. For example, 0x6001 is one above 0x6000, 0x7FFF is one above 0x7FFE, and 17 is
    // one above 16. This hits each check at its edge.
    const std::vector<Case> cases = {
        {"directory range", [](auto& s) { s.memory.StoreLink(Block::MemoryDirectory, 0x6001); },
         "MemoryDirectory: address out of range, accepted 0x5000 to 0x6000 (ReadThirdRecord returned -1)"},
        {"flag table range", [](auto& s) { s.memory.StoreLink(Block::FlagTable, 0x7FFF); },
         "FlagTable: address out of range, accepted 0x7000 to 0x7FFE (ReadFlagTable returned -1)"},
        {"config base", [](auto& s) { s.memory.StoreLink(Block::ConfigHeader, 0x80008000); },
         "ConfigHeader: address out of range, accepted 0x8000 to 0xFFFF (the ConfigBase)"},
        {"header size", [](auto& s) { s.memory.SizeField(Block::ConfigHeader, 17); },
         "ConfigHeader: size check failed: size field 17, expected 16 (ReadConfigImage returned -2)"},
        {"section size", [](auto& s) { s.memory.SizeField(Block::ConfigSectionA, 25); },
         "ConfigSectionA: size check failed: size field 25, expected 24 (ReadConfigImage returned -3)"},
        {"section range", [](auto& s) { s.memory.StoreLink(Block::ConfigSectionB, 0x7FFF); },
         "ConfigSectionB: address out of range (0x7FFF), accepted 0x8000 to 0xFFFF (ReadConfigImage returned -4)"},
        {"refused record",
         [](auto& s) { s.faults.push_back(Fault::OnCommand(FaultKind::Refuse, Motodevice::CmdReadRecordMemory, 2)); },
         "SecondRecord: refused (status 127) (ReadThirdRecord returned -2)"},
        {"silent section",
         // (ReadMemory 13: the ThirdRecord and the FlagTable are read twice first.)
         [](auto& s) { s.faults.push_back(Fault::OnCommand(FaultKind::NoReply, Motodevice::CmdReadMemory, 13)); },
         "ConfigSectionC: no reply (ReadConfigImage returned -1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh scenario, so the faults do not accumulate.
        sim::ScenarioSetup setup = sim::MakeScenario("both");
        c.breakIt(setup);
        sim::SimRig rig(std::move(setup));
        // Inspect is called directly on the device, without going through the command line.
        Inspection inspection = Inspect(rig.device(), nullptr);
        ASSERT_FALSE(inspection.ok());
        const std::string text = FormatText(inspection, "sim");
        EXPECT_TRUE(Contains(text, std::string("Read failed: ") + c.failure)) << text;
        // After a failed read, the last command the controller logged is not a record memory
        // write.
        EXPECT_TRUE(rig.controller().Log().back().command != Motodevice::CmdWriteRecordMemory);
    }
}

// A reply that comes twice (the copy answering the next request of its command) or
// late, at any read, paced or not: the report shows the controller's bytes or says
// the read failed, never another block's bytes.
TEST(CliInspect, AStaleReplyNeverShowsAsData) {
    // Builds a fresh rig on each call. When log is given, it receives the controller's
    // transactions, which tells how many transactions a clean run makes.
    auto inspect = [](bool paced, std::optional<sim::Fault> fault, std::vector<sim::Transaction>* log) {
        sim::ScenarioSetup setup = sim::MakeScenario("both");
        setup.options.pacing = paced;
        if (fault) setup.faults.push_back(*fault);
        sim::SimRig rig(std::move(setup));
        Inspection inspection = Inspect(rig.device(), nullptr);
        if (log) *log = rig.controller().Log();
        return inspection;
    };
    int runs = 0, failed = 0;
    for (bool paced : {false, true}) {
        std::vector<sim::Transaction> log;
        // A clean run gives the reference data and the transaction count that the fault position
        // runs over.
        const Inspection truth = inspect(paced, std::nullopt, &log);
        ASSERT_TRUE(truth.ok());
        for (sim::FaultKind kind : {sim::FaultKind::DuplicateAfterNext, sim::FaultKind::LateReply}) {
            // Places the fault at each transaction from 1 to the clean run's count, for both fault
            // kinds and both pacing modes.
            for (uint32_t n = 1; n <= log.size(); ++n) {
                SCOPED_TRACE(std::string(sim::FaultKindName(kind)) + " at " + std::to_string(n) +
                             (paced ? ", paced" : ""));
                const Inspection seen = inspect(paced, sim::Fault::AtTransaction(kind, n), nullptr);
                ++runs;
                failed += seen.ok() ? 0 : 1;
                // A block may be missing because its read failed, but when present it must equal
                // the clean run's block. The negation short-circuits before the dereference.
                EXPECT_TRUE(!seen.thirdRecord || *seen.thirdRecord == *truth.thirdRecord);
                EXPECT_TRUE(!seen.flagTable || *seen.flagTable == *truth.flagTable);
                EXPECT_TRUE(!seen.configImage || *seen.configImage == *truth.configImage);
                // configBase is compared only when the image was read.
                EXPECT_TRUE(!seen.configImage || seen.configBase == truth.configBase);
            }
        }
    }
    // The run count is 2 kinds times 2 pacings times the clean log's length, so more than 100
    // shows the clean runs made enough transactions.
    EXPECT_GT(runs, 100);
    EXPECT_GT(failed, 0);  // the late replies at least cost their read
}

TEST(CliInspect, FlagCountBeyondTheTableStaysInsideIt) {
    sim::ScenarioSetup setup = sim::MakeScenario("none");
    // The table claims 200 flags, while only 12 flag values are stored below and only 4
    // ConfigRecords exist.
    setup.memory.FlagCount(200).RecordBits(3, 0x00);
    for (uint32_t i = 0; i < 12; ++i) setup.memory.Flag(i, 1);
    sim::SimRig rig(std::move(setup));
    Inspection inspection = Inspect(rig.device(), nullptr);
    ASSERT_TRUE(inspection.ok());
    Analysis a = Analyse(inspection);
    EXPECT_EQ(a.flags.size(), 12u);  // flag bytes 11..22, not one beyond the table
    EXPECT_EQ(a.recordsConsidered, 4);
    ASSERT_EQ(a.records.size(), 4u);
    // Only record 3 would be changed, as the text check below spells out: bit 0x02, from 0x00 to
    // 0x02.
    EXPECT_TRUE(a.records[3].wouldSet);
    EXPECT_FALSE(a.records[0].wouldSet);
    const std::string text = FormatText(inspection, "sim");
    EXPECT_TRUE(Contains(text, "FlagTable count: 200 (only 4 ConfigRecords exist")) << text;
    EXPECT_TRUE(Contains(text, "set bit 0x02 in byte 21 of ConfigRecord 3 (0x00 -> 0x02)")) << text;
}

// What a terminal shows once carriage returns and line clears have done their work.
std::vector<std::string> Screen(const std::string& raw) {
    // Starts with one empty line, so text written before any newline has a line to go to.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < raw.size(); ++i) {
        // compare clips the length at the string's end, so a cut-off sequence at the end does not
        // match. i += 2 and the loop's ++i together step over the three bytes.
        if (raw.compare(i, 3, "\033[K") == 0) {
            i += 2;  // the cursor is at the line's start here: clear it
            lines.back().clear();
        } else if (raw[i] == '\r') {
            // A carriage return drops the text written so far on the line, because what follows
            // overwrites it.
            lines.back().clear();
        } else if (raw[i] == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += raw[i];
        }
    }
    // A final newline leaves an empty last line, which is dropped so the result can equal the list
    // of texts.
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

TEST(CliConsole, ProgressOnATerminalLeavesTheStatusLinesBehind) {
    const std::vector<std::string> texts = {"Installing Update...", "Requesting Boot Device...",
                                            "Found Boot Device", "Installing Update...",
                                            "Requesting Main Device...", "Update Successful"};
    std::ostringstream out, err;
    {
        // true makes the console act as a terminal, so carriage returns and line clears are
        // written around the progress text.
        Console console(out, err, true);
        for (const auto& text : texts) {
            console.Status(text);
            // The progress texts checked below show up in the raw output, yet none of them
            // survives in Screen.
            console.Tick();
            if (text == "Installing Update...") {
                Motodevice::TransactionRecord prepare;
                prepare.command = Motodevice::CmdPrepareWrite;
                // A PrepareWrite transaction during each "Installing Update..." status; its trace
                // line goes to err.
                console.Transaction(prepare, true);
                console.Tick();
            }
            console.Tick();
        }
        console.Finish();
    }
    // Once carriage returns and clears are applied, only the six status texts remain, each on a
    // line of its own.
    EXPECT_EQ(Screen(out.str()), texts) << out.str();
    EXPECT_TRUE(Contains(out.str(), "waiting for the boot loader to appear")) << out.str();
    EXPECT_TRUE(Contains(out.str(), "writing the 4096-byte page")) << out.str();
    EXPECT_TRUE(Contains(out.str(), "waiting for the controller to return")) << out.str();
    EXPECT_TRUE(Contains(err.str(), "trace: PrepareWrite")) << err.str();

    // Not a terminal: the texts and nothing else, whatever ticks.
    std::ostringstream plain, plainErr;
    {
        // false: not a terminal. The ticks below must add nothing to the output.
        Console console(plain, plainErr, false);
        for (const auto& text : texts) {
            console.Status(text);
            console.Tick();
        }
    }
    std::string expected;
    for (const auto& text : texts) expected += text + "\n";
    EXPECT_EQ(plain.str(), expected);
}

}  // namespace
