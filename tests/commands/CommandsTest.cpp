// The command set against the simulated controller, checked through its
// transaction log, its memory and the time the commands waited.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <vector>

#include "Controller.h"
#include "Motodevice.h"
#include "SimHelpers.h"
#include "SimRig.h"

namespace {

using namespace std::chrono_literals;
using namespace Motodevice;
using testsupport::Lines;
using testsupport::Refuse;
using testsupport::RigSetup;
using testsupport::Silent;
using Ms = std::chrono::milliseconds;

// Fill byte for destination buffers: any byte a command wrongly writes, or leaves unwritten,
// differs from it.
constexpr uint8_t Untouched = 0xEE;

// Produces bytes that are deterministic and not constant: byte i is seed + 13*i mod 256, so seed 3
// gives 3, 16, 29, and so on. A chunk that lands at the wrong offset therefore shows up as a
// mismatch.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 13);
    return v;
}

// ---- chunked reads ----

struct ReadCase {
    // The test name, used both by PrintTo and by the naming lambda of the instantiation.
    const char* name;
    bool records;  // ReadRecordMemory instead of ReadMemory
    uint32_t address;
    uint32_t length;
    // The controller's transaction log expected in order, one line per chunk sent.
    std::vector<std::string> log;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ChunkedRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ChunkedRead, SplitsIntoChunksOf256) {
    const ReadCase& c = GetParam();
    sim::SimRig rig(RigSetup());
    // Eight spare bytes past the read length must stay Untouched, which shows the read writes no
    // more than it was asked for.
    std::vector<uint8_t> destination(c.length + 8, Untouched);
    const int result = c.records
                           ? rig.device().ReadRecordMemory(c.address, destination.data(), c.length)
                           : rig.device().ReadMemory(c.address, destination.data(), c.length);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Lines(rig.controller().Log()), c.log);
    // The destination must match the simulated controller's memory at the same address, byte for
    // byte.
    const auto memory = rig.controller().ReadBytes(c.address, c.length);
    EXPECT_TRUE(std::equal(memory.begin(), memory.end(), destination.begin()));
    for (size_t i = c.length; i < destination.size(); ++i) EXPECT_EQ(destination[i], Untouched);
}

// The chunk sizes follow from 256-byte chunks. 600 bytes at 0x9000 give 256 at 0x9000, 256 at
// 0x9100 and 600 - 512 = 88 at 0x9200. 257 bytes give 256 + 1, and 0 bytes send nothing at all.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ChunkedRead,
    ::testing::Values(
        ReadCase{"Bytes24", false, 0x5400, 24, {"ReadMemory 0x5400 24"}},
        ReadCase{"Bytes600", false, 0x9000, 600,
                 {"ReadMemory 0x9000 256", "ReadMemory 0x9100 256", "ReadMemory 0x9200 88"}},
        ReadCase{"Bytes256", false, 0x9000, 256, {"ReadMemory 0x9000 256"}},
        ReadCase{"Bytes257", false, 0x9000, 257, {"ReadMemory 0x9000 256", "ReadMemory 0x9100 1"}},
        ReadCase{"Nothing", false, 0x9000, 0, {}},
        ReadCase{"Record36", true, 0x6800, 36, {"ReadRecordMemory 0x6800 36"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The refused second chunk still appears in the log, but none of its bytes are copied. Only the
// first 256 bytes are filled, the third chunk is never sent, and the result is -2.
TEST(Commands, ReadStopsAtARefusedChunkKeepingEarlierChunks) {
    sim::SimRig rig(RigSetup({}, {Refuse(CmdReadMemory, 2)}));
    std::vector<uint8_t> destination(600, Untouched);
    EXPECT_EQ(rig.device().ReadMemory(0x9000, destination.data(), 600), -2);
    EXPECT_EQ(Lines(rig.controller().Log()),
              (std::vector<std::string>{"ReadMemory 0x9000 256", "ReadMemory 0x9100 256"}));
    const auto first = rig.controller().ReadBytes(0x9000, 256);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), destination.begin()));
    for (size_t i = 256; i < 600; ++i) ASSERT_EQ(destination[i], Untouched) << i;
}

// A read takes exactly the bytes it asked for. A reply that carries fewer is not
// taken (the missing bytes would be zeros that a patch could write back); a longer
// one gives no more than the count.
struct ReplyLengthCase {
    const char* name;
    // For example, 4 + 1 + 24 = 29 bytes is an exact reply to a 24-byte read. The 4 is the command
    // and length, as NoStatus below shows.
    uint16_t replyLength;  // command, length, status and data together
    int result;
};

void PrintTo(const ReplyLengthCase& c, std::ostream* os) { *os << c.name; }

class ReadReplyLength : public ::testing::TestWithParam<ReplyLengthCase> {};

TEST_P(ReadReplyLength, TakesOnlyAWholeReplyAndOnlyTheAskedCount) {
    const ReplyLengthCase& c = GetParam();
    sim::Fault fault = sim::Fault::OnCommand(sim::FaultKind::WrongLength, CmdReadMemory);
    fault.replyLength = c.replyLength;
    sim::SimRig rig(RigSetup({}, {fault}));
    std::vector<uint8_t> destination(40, Untouched);
    EXPECT_EQ(rig.device().ReadMemory(0x5400, destination.data(), 24), c.result);
    // On success exactly 24 bytes are filled; on failure none are, so the whole destination stays
    // Untouched.
    const size_t filled = c.result == 0 ? 24 : 0;
    const auto memory = rig.controller().ReadBytes(0x5400, 24);
    EXPECT_TRUE(std::equal(memory.begin(), memory.begin() + filled, destination.begin()));
    // The destination holds 40 bytes and the read asks for 24. The "Longer" reply carries 40 data
    // bytes, yet bytes 24 to 39 must stay Untouched.
    for (size_t i = filled; i < destination.size(); ++i) EXPECT_EQ(destination[i], Untouched) << i;
}

// StatusOnly (5 bytes) carries no data and OneByteShort carries 23 bytes. Both are rejected with
// -2 and copy nothing.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReadReplyLength,
    ::testing::Values(ReplyLengthCase{"StatusOnly", 5, -2},
                      ReplyLengthCase{"OneByteShort", 4 + 1 + 23, -2},
                      ReplyLengthCase{"Exact", 4 + 1 + 24, 0},
                      ReplyLengthCase{"Longer", 4 + 1 + 24 + 16, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- writes ----

TEST(Commands, RecordWriteSplitsIntoChunks) {
    sim::SimRig rig(RigSetup());
    const auto data = Pattern(300, 3);
    EXPECT_EQ(rig.device().WriteRecordMemory(0x6800, data.data(), 300), 0);
    EXPECT_EQ(Lines(rig.controller().Log()),
              (std::vector<std::string>{"WriteRecordMemory 0x6800 256", "WriteRecordMemory 0x6900 44"}));
    EXPECT_EQ(rig.controller().ReadBytes(0x6800, 300), data);
}

TEST(Commands, RecordWriteStopsAtARefusedChunk) {
    // The second WriteRecordMemory is refused.
    sim::SimRig rig(RigSetup({}, {Refuse(CmdWriteRecordMemory, 2)}));
    const auto before = rig.controller().ReadBytes(0x6800, 300);
    const auto data = Pattern(300, 3);
    EXPECT_EQ(rig.device().WriteRecordMemory(0x6800, data.data(), 300), -2);
    // Exactly two log lines: the refused chunk is logged, and nothing follows it.
    EXPECT_EQ(rig.controller().Log().size(), 2u);
    auto expected = before;
    // Only the first 256 bytes reach memory; the 44 bytes after them keep their earlier contents.
    std::copy(data.begin(), data.begin() + 256, expected.begin());
    EXPECT_EQ(rig.controller().ReadBytes(0x6800, 300), expected);
}

struct PageCase {
    const char* name;
    uint32_t length;
    std::vector<std::string> log;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class PageWrite : public ::testing::TestWithParam<PageCase> {};

// The boot loader takes whole pages: a range ends in a zero-padded page.
TEST_P(PageWrite, WritesWholeZeroPaddedPages) {
    const PageCase& c = GetParam();
    // The BootDevice personality starts in the boot loader, which the assert on BootPresent
    // confirms.
    sim::SimRig rig(RigSetup({}, {}, sim::Personality::BootDevice));
    ASSERT_TRUE(rig.device().BootPresent);
    // PrepareWrite is issued before any page is written, and the log is cleared afterwards, so
    // only page writes are compared.
    ASSERT_EQ(rig.device().PrepareWrite(8), 0);
    rig.controller().ClearLog();
    const auto data = Pattern(c.length, 7);
    EXPECT_EQ(rig.device().WritePages(0x8000, data.data(), c.length), 0);
    EXPECT_EQ(Lines(rig.controller().Log()), c.log);
    // Pages are rounded up. For example, 5000 bytes give (5000 + 4095) / 4096 = 2 pages, so 8192
    // bytes are expected: the data followed by 3192 zeros. 235 bytes give one page.
    const uint32_t pages = (c.length + PageSize - 1) / PageSize;
    auto expected = data;
    expected.resize(pages * PageSize, 0);
    EXPECT_EQ(rig.controller().ReadBytes(0x8000, expected.size()), expected);
}

// A length of 0 sends no page and expects an empty range.
INSTANTIATE_TEST_SUITE_P(Lengths, PageWrite,
                         ::testing::Values(PageCase{"ConfigImage235", 235, {"WritePage 0x8000 4096"}},
                                           PageCase{"OnePage", 4096, {"WritePage 0x8000 4096"}},
                                           PageCase{"TwoPages", 5000,
                                                    {"WritePage 0x8000 4096", "WritePage 0x9000 4096"}},
                                           PageCase{"Nothing", 0, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- results and waits ----

struct ResultCase {
    const char* name;
    sim::Personality personality;
    std::vector<sim::Fault> faults;
    // One of the single-command helpers defined below.
    std::function<int(TRediDevice&)> command;
    int result;
    // Measured on the rig's clock and checked with a 10 ms margin above.
    Ms wait;  // the clock time the command took, within a few ms
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

class CommandResult : public ::testing::TestWithParam<ResultCase> {};

TEST_P(CommandResult, ResultAndWait) {
    const ResultCase& c = GetParam();
    sim::SimRig rig(RigSetup({}, c.faults, c.personality));
    const auto start = rig.clock().Now();
    EXPECT_EQ(c.command(rig.device()), c.result);
    const auto took = rig.clock().Now() - start;
    EXPECT_GE(took, c.wait);
    EXPECT_LE(took, c.wait + 10ms);
    // Each command, even when silent or refused, is sent exactly once and never retried.
    EXPECT_EQ(rig.controller().Log().size(), 1u);
}

// Each helper issues one command, with addresses and sizes taken from the default simulated
// layout, and returns its result.
int DeviceInfo(TRediDevice& d) {
    uint8_t info[DeviceInfoSize];
    return d.GetDeviceInfo(info);
}
int Read(TRediDevice& d) {
    uint8_t buffer[24];
    return d.ReadMemory(0x5400, buffer, 24);
}
int ReadRecord(TRediDevice& d) {
    uint8_t buffer[36];
    return d.ReadRecordMemory(0x6800, buffer, 36);
}
int WriteRecord(TRediDevice& d) {
    const auto data = Pattern(36, 1);
    return d.WriteRecordMemory(0x6800, data.data(), 36);
}
int Page(TRediDevice& d) {
    const auto data = Pattern(PageSize, 1);
    return d.WritePage(0x8000, data.data());
}
int Prepare(TRediDevice& d) { return d.PrepareWrite(8); }
int ToBoot(TRediDevice& d) { return d.RequestBootDevice(); }
int ToMain(TRediDevice& d) { return d.RequestMainDevice(); }

sim::Fault NoStatus(CommandCode command) {
    sim::Fault fault = sim::Fault::OnCommand(sim::FaultKind::WrongLength, command);
    // A 4-byte reply has no status byte, so the command cannot read an acceptance from it.
    fault.replyLength = 4;  // command and length only
    return fault;
}

const auto Main = sim::Personality::MainDevice;
const auto Boot = sim::Personality::BootDevice;

// Refused commands give -2 at once. Silent ones give -1 after a wait of 1000 ms, or 4000 ms for
// PrepareWrite and WritePage. PrepareWrite reverses this pattern: silence succeeds and a refusal
// gives -1.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandResult,
    ::testing::Values(
        ResultCase{"DeviceInfoAccepted", Main, {}, DeviceInfo, 0, 0ms},
        ResultCase{"DeviceInfoRefused", Main, {Refuse(CmdGetDeviceInfo, 0, 1)}, DeviceInfo, -2, 0ms},
        ResultCase{"DeviceInfoSilent", Main, {Silent(CmdGetDeviceInfo)}, DeviceInfo, -1, 1000ms},
        ResultCase{"ReadSilent", Main, {Silent(CmdReadMemory)}, Read, -1, 1000ms},
        ResultCase{"ReadRecordRefused", Main, {Refuse(CmdReadRecordMemory)}, ReadRecord, -2, 0ms},
        ResultCase{"WriteRecordSilent", Main, {Silent(CmdWriteRecordMemory)}, WriteRecord, -1, 1000ms},
        ResultCase{"BootRequestRefused", Main, {Refuse(CmdRequestBootDevice)}, ToBoot, -2, 0ms},
        ResultCase{"BootRequestSilent", Main, {Silent(CmdRequestBootDevice)}, ToBoot, -1, 1000ms},
        ResultCase{"MainRequestSilent", Boot, {Silent(CmdRequestMainDevice)}, ToMain, -1, 1000ms},
        ResultCase{"PrepareAccepted", Boot, {}, Prepare, 0, 0ms},
        // Silence counts as acceptance; only a refusal fails, and with -1.
        ResultCase{"PrepareSilent", Boot, {Silent(CmdPrepareWrite)}, Prepare, 0, 4000ms},
        ResultCase{"PrepareRefused", Boot, {Refuse(CmdPrepareWrite, 0, 5)}, Prepare, -1, 0ms},
        ResultCase{"PageRefused", Boot, {Refuse(CmdWritePage)}, Page, -2, 0ms},
        ResultCase{"PageSilent", Boot, {Silent(CmdWritePage)}, Page, -1, 4000ms},
        // A reply without its status byte is no acceptance, whatever the record holds.
        ResultCase{"DeviceInfoNoStatus", Main, {NoStatus(CmdGetDeviceInfo)}, DeviceInfo, -2, 0ms},
        ResultCase{"WriteRecordNoStatus", Main, {NoStatus(CmdWriteRecordMemory)}, WriteRecord, -2, 0ms},
        ResultCase{"PrepareNoStatus", Boot, {NoStatus(CmdPrepareWrite)}, Prepare, -1, 0ms},
        ResultCase{"PageNoStatus", Boot, {NoStatus(CmdWritePage)}, Page, -2, 0ms}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Commands, DeviceInfoCopiesExactly32BytesOnlyWhenAccepted) {
    sim::MemoryBuilder memory;
    // Only the first 20 bytes of the device-info record are set to distinct values.
    for (uint32_t i = 0; i < 20; ++i) memory.DeviceInfoByte(i, static_cast<uint8_t>(0x30 + i));
    {
        sim::SimRig rig(RigSetup(memory));
        std::vector<uint8_t> info(40, Untouched);
        ASSERT_EQ(rig.device().GetDeviceInfo(info.data()), 0);
        const auto expected = rig.controller().Memory().deviceInfo;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), info.begin()));
        // The buffer has 40 bytes; the command copies 32, so bytes 32 to 39 must stay Untouched.
        for (size_t i = 32; i < info.size(); ++i) EXPECT_EQ(info[i], Untouched);
    }
    {
        sim::SimRig rig(RigSetup(memory, {Refuse(CmdGetDeviceInfo, 0, 1)}));
        std::vector<uint8_t> info(40, Untouched);
        ASSERT_EQ(rig.device().GetDeviceInfo(info.data()), -2);
        // A refused request copies nothing, so all 40 bytes stay Untouched.
        EXPECT_EQ(info, std::vector<uint8_t>(40, Untouched));
    }
}

// A failed send ends the command at once with the send's own code: nothing is
// waited for and nothing reaches the controller.
TEST(Commands, FailedSendPassesItsCodeOnWithoutWaiting) {
    sim::SimRig rig(RigSetup());
    // The bus write on the controller's current interface is made to fail, so the send fails
    // before any request reaches the controller.
    rig.bus().SetWriteTimesOut(rig.controller().CurrentInterface(), 0);
    const auto start = rig.clock().Now();
    std::vector<uint8_t> destination(600, Untouched);
    // 65535 is whatever code the failed send returned, passed through unchanged rather than mapped
    // to -1 or -2.
    EXPECT_EQ(rig.device().ReadMemory(0x9000, destination.data(), 600), 65535);
    // The command finishes well under the 1000 ms that a silent command waits, as the
    // CommandResult table shows.
    EXPECT_LT(rig.clock().Now() - start, 500ms);
    EXPECT_TRUE(rig.controller().Log().empty());
    // Even the first chunk was not copied, because no chunk was ever sent.
    EXPECT_EQ(destination, std::vector<uint8_t>(600, Untouched));

    // The failed command left nothing behind that disturbs the next one.
    rig.bus().SetWriteTimesOut(rig.controller().CurrentInterface(), -1);
    uint8_t info[DeviceInfoSize];
    EXPECT_EQ(rig.device().GetDeviceInfo(info), 0);
}

class NoBoxes final : public qs::MessageBoxSink {
public:
    // Counts requests to show a message box without displaying anything, so the test can check
    // that none was asked for.
    void Show(const std::string&, const std::string&) override { ++shown; }
    int shown = 0;
};

// Without a channel every command fails at once with the send's code, PrepareWrite
// included: its "no reply is acceptance" applies only to a request that went out.
TEST(Commands, WithoutChannelEveryCommandFailsAtOnce) {
    sim::SimRig rig(RigSetup());
    NoBoxes boxes;
    // Built on the rig's bus and clock, but with nullptr as its last argument instead of a
    // channel.
    TRediDevice unconnected(rig.bus(), rig.clock(), boxes, nullptr);
    DeviceMessage request;
    request.Command = CmdGetDeviceInfo;
    request.Length = 4;
    // A hand-built request gives the send's failure code for a device with no channel; every
    // command below must return that same nonzero code.
    PendingReply* pending = unconnected.ExpectReply(request.Command);
    const int sendCode = unconnected.SendRequest(request);
    unconnected.WaitReply(pending, 0);
    ASSERT_NE(sendCode, 0);

    const auto start = rig.clock().Now();
    for (auto command : {DeviceInfo, Read, ReadRecord, WriteRecord, Page, Prepare, ToBoot, ToMain}) {
        EXPECT_EQ(command(unconnected), sendCode);
    }
    // The clock has not moved at all, so no command waited, not even PrepareWrite with its 4000 ms
    // wait on silence.
    EXPECT_EQ(rig.clock().Now(), start);
    EXPECT_TRUE(rig.controller().Log().empty());
    EXPECT_EQ(boxes.shown, 0);
}

class Recorder final : public TransactionObserver {
public:
    // Keeps a copy of every record, in the order the device reports them.
    void OnTransaction(const TransactionRecord& r) override { records.push_back(r); }
    std::vector<TransactionRecord> records;
};

TEST(Commands, ObserverSeesEveryTransaction) {
    // The third ReadMemory, which is the final 88-byte chunk, is refused.
    sim::SimRig rig(RigSetup({}, {Refuse(CmdReadMemory, 3)}));
    Recorder recorder;
    rig.device().SetTransactionObserver(&recorder);
    std::vector<uint8_t> destination(600);
    EXPECT_EQ(rig.device().ReadMemory(0x9000, destination.data(), 600), -2);
    ASSERT_EQ(recorder.records.size(), 3u);
    const uint32_t addresses[] = {0x9000, 0x9100, 0x9200};
    const uint32_t counts[] = {256, 256, 88};
    for (size_t i = 0; i < 3; ++i) {
        const auto& r = recorder.records[i];
        EXPECT_EQ(r.command, CmdReadMemory);
        EXPECT_EQ(r.address, addresses[i]);
        EXPECT_EQ(r.count, counts[i]);
        EXPECT_EQ(r.result, i < 2 ? 0 : -2);
        // The refused chunk is still reported, with result -2 and the controller's refusal status.
        EXPECT_EQ(r.status, i < 2 ? 0 : sim::status::Refused);
    }
    // The recorder is destroyed before the rig, so the observer is cleared to keep the device from
    // pointing at a destroyed object.
    rig.device().SetTransactionObserver(nullptr);
}

}  // namespace
