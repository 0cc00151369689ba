// The simulated controller's command set, driven through the real device link
// with raw requests, in both personalities.
#include <gtest/gtest.h>

#include "HeadlessHost.h"
#include "SimTestSupport.h"

namespace {

using namespace simtest;
using sim::Personality;
namespace st = sim::status;

// Builds the scenario named "none" and overrides only its starting personality, so a single helper
// can bring a rig up as either device.
sim::ScenarioSetup StartingAs(Personality start) {
    sim::ScenarioSetup setup = sim::MakeScenario("none");
    setup.options.start = start;
    return setup;
}

// One row of the command table: the raw request, the status it must get in each personality, and
// the number of data bytes the reply carries. dataBytes counts only when the expected status is 0;
// on any refusal the reply is the bare header.
struct CommandCase {
    const char* name;
    md::CommandCode command;
    std::vector<uint8_t> payload;
    int statusAsMain;
    int statusAsBoot;
    size_t dataBytes;  // on success
};

// Boundary rows in pairs. ReadMemory at 0xFFFF with count 1 succeeds but count 2 is OutOfRange, so
// readable memory ends at 0x10000. Counts run from 1 to 256: counts 0 and 257 are refused.
// ReadRecordMemory accepts a start of 0x73FF even though 36 bytes run past 0x7400, and refuses a
// start of 0x7400. Write-side commands answer WrongPersonality in the personality that does not
// serve them.
std::vector<CommandCase> CommandCases() {
    // Used only by WritePageUnprepared. Its content does not matter, because no PrepareWrite
    // precedes it in that rig, so the boot device answers NotPrepared and the main device answers
    // WrongPersonality.
    const std::vector<uint8_t> page(4096, 0xA5);
    return {
        {"GetDeviceInfo", md::CmdGetDeviceInfo, {}, st::Ok, st::Ok, 32},
        {"GetDeviceInfoWithPayload", md::CmdGetDeviceInfo, {1}, st::BadLength, st::BadLength, 0},
        {"ReadMemory", md::CmdReadMemory, AddressCount(0x5400, 24), st::Ok, st::Ok, 24},
        {"ReadMemory256", md::CmdReadMemory, AddressCount(0x8000, 256), st::Ok, st::Ok, 256},
        {"ReadMemory257", md::CmdReadMemory, AddressCount(0x8000, 257), st::OutOfRange, st::OutOfRange, 0},
        {"ReadMemoryCount0", md::CmdReadMemory, AddressCount(0x8000, 0), st::OutOfRange, st::OutOfRange, 0},
        {"ReadMemoryLastByte", md::CmdReadMemory, AddressCount(0xFFFF, 1), st::Ok, st::Ok, 1},
        {"ReadMemoryPastTheEnd", md::CmdReadMemory, AddressCount(0xFFFF, 2), st::OutOfRange, st::OutOfRange, 0},
        {"ReadMemoryHighAddress", md::CmdReadMemory, AddressCount(0x80005400, 24), st::OutOfRange,
         st::OutOfRange, 0},
        {"ReadMemoryShortPayload", md::CmdReadMemory, Le(0x5400, 4), st::BadLength, st::BadLength, 0},
        {"ReadRecordMemory", md::CmdReadRecordMemory, AddressCount(0x6800, 36), st::Ok, st::Ok, 36},
        {"ReadRecordMemoryLastStart", md::CmdReadRecordMemory, AddressCount(0x73FF, 36), st::Ok, st::Ok, 36},
        {"ReadRecordMemoryOutsideArea", md::CmdReadRecordMemory, AddressCount(0x7400, 36), st::OutOfRange,
         st::OutOfRange, 0},
        {"WriteRecordMemory", md::CmdWriteRecordMemory, Cat({AddressCount(0x6A00, 4), {1, 2, 3, 4}}), st::Ok,
         st::WrongPersonality, 0},
        {"WriteRecordMemoryOutsideArea", md::CmdWriteRecordMemory, Cat({AddressCount(0x8000, 2), {1, 2}}),
         st::OutOfRange, st::WrongPersonality, 0},
        {"WriteRecordMemoryCountMismatch", md::CmdWriteRecordMemory, Cat({AddressCount(0x6A00, 4), {1, 2, 3}}),
         st::BadLength, st::WrongPersonality, 0},
        {"PrepareWrite", md::CmdPrepareWrite, Cat({Le(8, 4), Le(1, 4)}), st::WrongPersonality, st::Ok, 0},
        {"PrepareWriteBadConstant", md::CmdPrepareWrite, Cat({Le(8, 4), Le(2, 4)}), st::WrongPersonality,
         st::BadArgument, 0},
        {"WritePageUnprepared", md::CmdWritePage, Cat({AddressCount(0x8000, 4096), page}), st::WrongPersonality,
         st::NotPrepared, 0},
        {"RequestBootDevice", md::CmdRequestBootDevice, {}, st::Ok, st::WrongPersonality, 0},
        {"RequestMainDevice", md::CmdRequestMainDevice, {}, st::WrongPersonality, st::Ok, 0},
        {"UnknownCommand", 77, {}, st::UnknownCommand, st::UnknownCommand, 0},
    };
}

// Each case gets a fresh rig per personality, so the controller log holds exactly this one request
// and no earlier command, such as a PrepareWrite, can change the outcome.
TEST(SimControllerCommands, EachCommandInEachPersonality) {
    for (const CommandCase& c : CommandCases()) {
        for (Personality p : {Personality::MainDevice, Personality::BootDevice}) {
            SCOPED_TRACE(std::string(c.name) + " as " + sim::PersonalityName(p));
            sim::SimRig rig(StartingAs(p));
            ASSERT_EQ(rig.startResult(), 0);
            // The presence flags confirm the rig came up in the requested personality before the
            // request is judged.
            ASSERT_EQ(rig.device().MainPresent.load(), p == Personality::MainDevice);
            ASSERT_EQ(rig.device().BootPresent.load(), p == Personality::BootDevice);

            Exchange x = Transact(rig.device(), c.command, c.payload);
            // A sent value of 0 means the request went out. Elsewhere 0xFFFF marks a device that
            // is not there.
            ASSERT_EQ(x.sent, 0);
            ASSERT_TRUE(x.reply);
            const int expected = p == Personality::MainDevice ? c.statusAsMain : c.statusAsBoot;
            EXPECT_EQ(x.reply->Command, c.command);
            EXPECT_EQ(x.Status(), expected);
            // Length is the 5-byte header plus the data on success. For example, GetDeviceInfo
            // succeeds with 5 + 32 = 37, while a refused ReadMemory257 has a length of 5.
            EXPECT_EQ(x.reply->Length, 5 + (expected == 0 ? c.dataBytes : 0));

            // The controller logs one entry per request it handled, with the command, personality
            // and status it answered with.
            auto log = rig.controller().Log();
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].command, c.command);
            EXPECT_EQ(log[0].personality, p);
            EXPECT_EQ(log[0].status, expected);
        }
    }
}

TEST(SimControllerCommands, ReadsReturnTheMemory) {
    sim::SimRig rig("both");
    // Snapshot taken before the reads. Reads do not change memory, so each reply is compared
    // against this image.
    const sim::DeviceMemory memory = rig.controller().Memory();

    Exchange info = Transact(rig.device(), md::CmdGetDeviceInfo, {});
    EXPECT_EQ(info.Data(), std::vector<uint8_t>(memory.deviceInfo.begin(), memory.deviceInfo.end()));

    Exchange directory = Transact(rig.device(), md::CmdReadMemory, AddressCount(0x5400, 24));
    EXPECT_EQ(directory.Data(), memory.Get(0x5400, 24));

    Exchange record = Transact(rig.device(), md::CmdReadRecordMemory, AddressCount(0x6A00, 36));
    EXPECT_EQ(record.Data(), memory.Get(0x6A00, 36));

    auto log = rig.controller().Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].address, 0x5400u);
    EXPECT_EQ(log[1].count, 24u);
    // Describe gives the sequence number counting from 1, the personality, the command name, the
    // address in hex, the count and the status.
    EXPECT_EQ(log[2].Describe(), "#3 MainDevice ReadRecordMemory 0x6A00 36 -> 0");
}

TEST(SimControllerCommands, WriteRecordMemoryChangesOnlyItsBytes) {
    sim::SimRig rig("none");
    const sim::DeviceMemory before = rig.controller().Memory();
    Exchange x = Transact(rig.device(), md::CmdWriteRecordMemory, Cat({AddressCount(0x6A05, 3), {9, 8, 7}}));
    EXPECT_EQ(x.Status(), 0);
    sim::DeviceMemory after = rig.controller().Memory();
    EXPECT_EQ(after.Get(0x6A05, 3), (std::vector<uint8_t>{9, 8, 7}));
    // Putting back the three old bytes must make the whole image equal to the snapshot, which
    // proves the write touched nothing else.
    after.Set(0x6A05, before.Get(0x6A05, 3));
    EXPECT_EQ(after.bytes, before.bytes);
}

TEST(SimControllerCommands, WritePageReplacesExactlyOnePageAfterPrepareWrite) {
    sim::SimRig rig(StartingAs(Personality::BootDevice));
    const sim::DeviceMemory before = rig.controller().Memory();
    std::vector<uint8_t> page(4096);
    for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 7 + 1);
    page.back() = 0;

    // Out of the configuration region, or running past its end: refused, nothing written.
    Exchange prepare = Transact(rig.device(), md::CmdPrepareWrite, Cat({Le(8, 4), Le(1, 4)}));
    // The arguments 8 and 1 are the pair the command table accepts. A second argument of 2 gets
    // BadArgument.
    ASSERT_EQ(prepare.Status(), 0);
    // 0x7000 lies below the writable region, while 0xF001 and 0xF800 start inside it but 4096
    // bytes carry them past 0x10000. 0xFFFFF000 is far outside. The poll count of 2000 gives the
    // long page transaction more waiting than the default.
    for (uint32_t address : {0x7000u, 0xF001u, 0xF800u, 0xFFFFF000u}) {
        Exchange refused = Transact(rig.device(), md::CmdWritePage, Cat({AddressCount(address, 4096), page}), 2000);
        EXPECT_EQ(refused.Status(), st::OutOfRange) << address;
    }
    // A count other than a page.
    Exchange badCount = Transact(rig.device(), md::CmdWritePage, Cat({AddressCount(0x8000, 4095), page}), 2000);
    EXPECT_EQ(badCount.Status(), st::BadLength);
    // Neither the range refusals nor the bad count changed a byte.
    EXPECT_EQ(rig.controller().Memory().bytes, before.bytes);

    Exchange written = Transact(rig.device(), md::CmdWritePage, Cat({AddressCount(0x8800, 4096), page}), 2000);
    ASSERT_TRUE(written.reply);
    EXPECT_EQ(written.Status(), 0);
    // A page write returns no data, only the 5-byte header.
    EXPECT_EQ(written.reply->Length, 5);

    const sim::DeviceMemory after = rig.controller().Memory();
    EXPECT_EQ(after.Get(0x8800, 4096), page);
    // The untouched parts are checked on both sides: below 0x8800, and from 0x9800 (0x8800 +
    // 0x1000) up to 0x10000.
    EXPECT_EQ(after.Get(0, 0x8800), before.Get(0, 0x8800));
    EXPECT_EQ(after.Get(0x9800, 0x10000 - 0x9800), before.Get(0x9800, 0x10000 - 0x9800));
    EXPECT_EQ(rig.controller().PagesWritten(), 1u);

    auto log = rig.controller().Log();
    ASSERT_FALSE(log.empty());
    // Numbering: PrepareWrite is #1, the four refused pages are #2 to #5, the bad count is #6, so
    // the accepted write is #7.
    EXPECT_EQ(log.back().Describe(), "#7 BootDevice WritePage 0x8800 4096 -> 0");
    EXPECT_EQ(log[0].Describe(), "#1 BootDevice PrepareWrite 8 1 -> 0");
}

// Requests that no host of ours sends, but a firmware must survive.
TEST(SimControllerCommands, MalformedRequestsAreRefusedAndTheDeviceCarriesOn) {
    // Both malformed requests below are still logged, so the log reaches 3 with the read that
    // follows.
    sim::SimRig rig("none");
    // Longer than any request the firmware buffers: refused at once, the rest swallowed.
    Exchange huge = Transact(rig.device(), md::CmdWritePage, std::vector<uint8_t>(5000, 0x11));
    EXPECT_EQ(huge.Status(), st::BadLength);
    // A record write whose count claims more than was sent.
    Exchange claim = Transact(rig.device(), md::CmdWriteRecordMemory, AddressCount(0x6A00, 200));
    EXPECT_EQ(claim.Status(), st::BadLength);

    Exchange after = Transact(rig.device(), md::CmdReadMemory, AddressCount(0x5400, 24));
    EXPECT_EQ(after.Status(), 0);
    EXPECT_EQ(rig.controller().Log().size(), 3u);
}

// Output reports are fed straight to the controller, bypassing the device link, to build malformed
// ones. A report dropped on format grounds leaves no log entry, whereas a report that reaches the
// command handler is logged with its status.
TEST(SimControllerCommands, OutputReportsThatBreakTheFormatAreDropped) {
    sim::SimRig rig("none");
    const sim::InterfaceId id = rig.controller().CurrentInterface();
    // A report ID this device does not have, and a length field below the header.
    std::vector<uint8_t> report(65, 0);
    // Report ID 3 is unknown to this device, so the report is dropped before its length field of 4
    // is even looked at.
    report[0] = 3;
    report[5] = uint8_t(md::CmdGetDeviceInfo);
    report[7] = 4;
    rig.controller().OnOutputReport(id, report.data(), report.size());
    EXPECT_TRUE(rig.controller().Log().empty());
    // With report ID 0 the report gets through, but its length of 2 is below the 5-byte header, so
    // it is answered and logged as BadLength instead of being dropped.
    report[0] = 0;
    report[1] = 0x42;
    report[7] = 2;
    rig.controller().OnOutputReport(id, report.data(), report.size());
    auto log = rig.controller().Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].status, st::BadLength);
    // Too short to hold tag, command and length.
    rig.controller().OnOutputReport(id, report.data(), 8);
    EXPECT_EQ(rig.controller().Log().size(), 1u);

    // After all three, a normal request through the real link still succeeds.
    EXPECT_EQ(Transact(rig.device(), md::CmdGetDeviceInfo, {}).Status(), 0);
}

}  // namespace
