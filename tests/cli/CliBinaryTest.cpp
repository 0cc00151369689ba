// The built quickshifter-cli, run against each simulated scenario: what it prints
// on stdout and stderr and how it exits. The simulator runs on a manual clock
// (QUICKSHIFTER_CLI_SIM_CLOCK=manual), so the worker's pauses and 30 s waits take
// no real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "BackupFile.h"
#include "RunProcess.h"
#include "Scenarios.h"

namespace {

using clitest::Lines;
using clitest::ProcessResult;

// Passes the arguments and stdin text to QS_CLI_BINARY with the clock variable set; tests read
// timedOut, out, err and exitCode from the result.
ProcessResult Cli(std::vector<std::string> args, const std::string& input = "") {
    return clitest::RunProcess(QS_CLI_BINARY, args, input, {{"QUICKSHIFTER_CLI_SIM_CLOCK", "manual"}});
}

// An empty part always counts as found.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::vector<std::string> FullCycle = {
    "Installing Update...", "Requesting Boot Device...", "Found Boot Device",
    "Installing Update...", "Requesting Main Device...", "Update Successful"};
const std::vector<std::string> FailedAfterCycle = {
    "Installing Update...", "Requesting Boot Device...", "Found Boot Device",
    "Installing Update...", "Requesting Main Device...", "Error Updating Device"};
const std::vector<std::string> NoCycle = {"Installing Update...", "Update Successful"};
const std::vector<std::string> FailedEarly = {"Installing Update...", "Error Updating Device"};

// The stderr text expected when the controller disappears during a run; three update cases expect
// it.
const std::string Gone =
    "quickshifter-cli: the controller is not connected any more: unplug it, plug it in again, and run "
    "'quickshifter-cli list' (if it shows the boot loader, run 'quickshifter-cli recover')\n";

// err defaults to empty, so a row without a fourth field expects nothing at all on stderr.
struct UpdateCase {
    const char* scenario;
    std::vector<std::string> out;
    int exitCode;
    std::string err = "";
};

// Built once, on the first call, and shared by the tests that walk the table.
const std::vector<UpdateCase>& UpdateCases() {
    static const std::vector<UpdateCase> cases = {
        {"both", FullCycle, 0},
        {"none", NoCycle, 0},
        {"record-only", NoCycle, 0},
        {"config-only", FullCycle, 0},
        {"no-boot-return", {"Installing Update...", "Requesting Boot Device...", "Error Updating Device"}, 1, Gone},
        {"no-main-return", FailedAfterCycle, 1, Gone},
        {"prepare-refused", FailedAfterCycle, 1},
        {"page-refused", FailedAfterCycle, 1},
        {"read-refused", FailedEarly, 1},
        {"silent", FailedEarly, 1},
        {"unplug-mid-write", FailedAfterCycle, 1, Gone},
        {"flagcount-12", FullCycle, 0},
        {"chain-out-of-range", FailedEarly, 1},
        {"config-base-high", FailedEarly, 1,
         "quickshifter-cli: the configuration page at 0xF800 would run past the end of memory (0xFFFF); "
         "nothing was written\n"},
        {"updated", NoCycle, 0},
        {"no-notices", FullCycle, 0},
        {"write-not-kept", FailedAfterCycle, 1,
         "quickshifter-cli: read back, the configuration page differs from what was written at 0x8004 "
         "(0x00 instead of 0x10)\n"},
        // One byte wrong outside every flag is as wrong as a missing flag.
        {"page-stored-wrong", FailedAfterCycle, 1,
         "quickshifter-cli: read back, the configuration page differs from what was written at 0x80C8 "
         "(0x0C instead of 0xF3)\n"},
        // A reply that comes again, or too late, never becomes data: the reads are
        // repeated until they agree, or the run stops before its first write.
        {"reply-twice", FullCycle, 0},
        {"reply-late", FailedEarly, 1},
    };
    return cases;
}

// A scenario added to the simulator without a row here fails this test, so the next test covers
// every scenario.
TEST(CliBinary, EveryScenarioHasAnUpdateCase) {
    for (const auto& info : sim::Scenarios()) {
        const auto& cases = UpdateCases();
        EXPECT_TRUE(std::any_of(cases.begin(), cases.end(),
                                [&](const UpdateCase& c) { return info.name == c.scenario; }))
            << info.name;
    }
}

// stdout is not a terminal here: it must carry the status texts and nothing else.
TEST(CliBinary, UpdatePrintsTheStatusTextsOfEachScenario) {
    // Each row runs with --yes, so no prompt reaches stderr and err can be compared whole.
    for (const auto& c : UpdateCases()) {
        SCOPED_TRACE(c.scenario);
        ProcessResult r = Cli({"update", "--yes", "--simulate", c.scenario});
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(Lines(r.out), c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // The expectation agrees with what the simulator says the update should do.
        const sim::ScenarioInfo* info = sim::FindScenario(c.scenario);
        ASSERT_NE(info, nullptr);
        // Ties the table to the simulator's own outcome, so exit 0 is expected exactly for the
        // scenarios it marks Success.
        EXPECT_EQ(c.exitCode == 0, info->outcome == sim::Outcome::Success);
    }
}

// Compares the raw stdout text, so stray blank lines or a missing final newline fail here, where
// Lines might not notice them.
TEST(CliBinary, UpdateBothIsExactlyTheSixTexts) {
    ProcessResult r = Cli({"update", "--yes", "--simulate", "both"});
    EXPECT_EQ(r.out,
              "Installing Update...\nRequesting Boot Device...\nFound Boot Device\n"
              "Installing Update...\nRequesting Main Device...\nUpdate Successful\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 0);
}

TEST(CliBinary, UpdateAsksFirstAndWritesNothingWhenDeclined) {
    // Each of these must decline: No, an empty line, end of input, another word, and "y" followed
    // by two carriage returns, which shows that only one "\r" before the newline is dropped.
    for (const std::string input : {"n\n", "\n", "", "nope\n", "\r\n", "n\r\n", "y\r\r\n"}) {
        SCOPED_TRACE("input '" + input + "'");
        // --trace is on so any command sent to the controller would appear on stderr.
        ProcessResult r = Cli({"update", "--simulate", "both", "--trace"}, input);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(Contains(r.err, "[y/N]"));
        EXPECT_TRUE(Contains(r.err, "update cancelled; nothing was written"));
        EXPECT_FALSE(Contains(r.err, "trace:")) << "no command may reach the controller";
        EXPECT_EQ(r.exitCode, 1);
    }
    // A Windows console, or a file written there, ends the line with "\r\n".
    for (const std::string input : {"y\n", "YES\n", "y\r\n", "yes\r\n"}) {
        SCOPED_TRACE("input '" + input + "'");
        ProcessResult r = Cli({"update", "--simulate", "both"}, input);
        EXPECT_EQ(Lines(r.out), FullCycle);
        EXPECT_TRUE(Contains(r.err, "[y/N]"));
        EXPECT_EQ(r.exitCode, 0);
    }
}

TEST(CliBinary, TraceDecodesEveryTransactionOnStderr) {
    ProcessResult r = Cli({"update", "--yes", "--trace", "--simulate", "both"});
    EXPECT_EQ(Lines(r.out), FullCycle);
    std::vector<std::string> trace = Lines(r.err);
    // ThirdRecord, FlagTable and ConfigImage read twice; the backup (DeviceInfo and
    // the page in 16 chunks) twice; the record written and read back twice; the
    // boot-loader cycle; the record and the whole page read back twice.
    ASSERT_EQ(trace.size(), 109u) << r.err;
    EXPECT_TRUE(Contains(trace[0], "GetDeviceInfo"));
    // The first read asks for 24 bytes; later indices pin where each phase starts.
    EXPECT_TRUE(Contains(trace[1], "ReadMemory") && Contains(trace[1], "count 24 ")) << trace[1];
    EXPECT_TRUE(Contains(trace[15], "GetDeviceInfo")) << trace[15];
    EXPECT_TRUE(Contains(trace[30], "GetDeviceInfo")) << trace[30];
    // The backup reads the page in 256-byte chunks at entries 31 to 46: 0x8000 + 15 × 0x100 =
    // 0x8F00 for the sixteenth.
    EXPECT_TRUE(Contains(trace[31], "ReadMemory") && Contains(trace[31], "0x00008000") &&
                Contains(trace[31], "count 256 "))
        << trace[31];
    EXPECT_TRUE(Contains(trace[46], "ReadMemory") && Contains(trace[46], "0x00008F00")) << trace[46];
    EXPECT_TRUE(Contains(trace[64], "WriteRecordMemory") && Contains(trace[64], "0x00006A00")) << trace[64];
    EXPECT_TRUE(Contains(trace[66], "ReadRecordMemory") && Contains(trace[66], "0x00006A00")) << trace[66];
    EXPECT_TRUE(Contains(trace[69], "RequestBootDevice")) << trace[69];
    EXPECT_TRUE(Contains(trace[70], "PrepareWrite")) << trace[70];
    // A single WritePage covers the whole page: 4096 = 16 × 256 bytes, with status 0.
    EXPECT_TRUE(Contains(trace[71], "WritePage") && Contains(trace[71], "0x00008000") &&
                Contains(trace[71], "count 4096 ") && Contains(trace[71], "status 0"))
        << trace[71];
    EXPECT_TRUE(Contains(trace[72], "RequestMainDevice")) << trace[72];
    EXPECT_TRUE(Contains(trace[73], "GetDeviceInfo")) << trace[73];
    // The last entry is the last chunk of the final read-back of the page, again at 0x8F00.
    EXPECT_TRUE(Contains(trace[108], "ReadMemory") && Contains(trace[108], "0x00008F00")) << trace[108];

    // A refused write must show the WritePage and its nonzero status; a silent controller must
    // show the unanswered GetDeviceInfo.
    ProcessResult refused = Cli({"update", "--yes", "--trace", "--simulate", "page-refused"});
    EXPECT_TRUE(Contains(refused.err, "WritePage")) << refused.err;
    EXPECT_TRUE(Contains(refused.err, "status 127")) << refused.err;
    ProcessResult silent = Cli({"inspect", "--trace", "--simulate", "silent"});
    EXPECT_TRUE(Contains(silent.err, "GetDeviceInfo")) << silent.err;
    EXPECT_TRUE(Contains(silent.err, "no reply")) << silent.err;
}

// Checked with Contains, so a part that ends in "\n" also pins the end of its line.
struct InspectCase {
    const char* scenario;
    int exitCode;
    std::vector<std::string> mustSay;  // lines (or parts) of stdout
};

TEST(CliBinary, InspectSaysWhatAnUpdateWouldChange) {
    // "ConfigRecord 1 byte 21: 0x41\n" passes only when nothing, such as "(marked...)", follows
    // the value on that line.
    const std::vector<std::string> both = {
        "ThirdRecord flag byte: 0x07 (set)", "FlagTable count: 4", "FlagTable flags: 1 0 1 2",
        "ConfigBase: 0x8000", "ConfigRecord 0 byte 21: 0x41 (marked, bit 0x02 clear)",
        "ConfigRecord 1 byte 21: 0x41\n", "ConfigRecord 3 byte 21: 0x00\n",
        "clear the ThirdRecord flag byte (0x07 -> 0x00)",
        "set bit 0x02 in byte 21 of ConfigRecord 0 (0x41 -> 0x43)",
        "set bit 0x02 in byte 21 of ConfigRecord 2 (0x10 -> 0x12)",
        "write the configuration page through the boot loader"};
    const std::vector<InspectCase> cases = {
        {"both", 0, both},
        {"no-main-return", 0, both},  // a fault of the write cycle does not show in reads
        {"none", 0, {"ThirdRecord flag byte: 0x00 (clear)", "An update would change: nothing to do"}},
        {"record-only", 0, {"clear the ThirdRecord flag byte (0x01 -> 0x00)"}},
        {"config-only", 0, {"set bit 0x02 in byte 21 of ConfigRecord 0 (0x41 -> 0x43)",
                            "write the configuration page through the boot loader"}},
        {"flagcount-12", 0, {"FlagTable count: 12 (only 4 ConfigRecords exist",
                             "FlagTable flags: 1 1 1 1 1 1 1 1 1 1 1 1\n",
                             "set bit 0x02 in byte 21 of ConfigRecord 0 (0x41 -> 0x43)",
                             "set bit 0x02 in byte 21 of ConfigRecord 1 (0x40 -> 0x42)",
                             "ConfigRecord 2 byte 21: 0x43 (marked, bit 0x02 set)"}},
        {"read-refused", 1, {"Read failed: MemoryDirectory: refused (status 127) (ReadThirdRecord",
                             "FlagTable count: 4", "An update would fail"}},
        {"silent", 1, {"Read failed: DeviceInfo: no reply (ReadThirdRecord returned -1)",
                       "Read failed: DeviceInfo: no reply (ReadFlagTable returned -1)",
                       "Read failed: DeviceInfo: no reply (ReadConfigImage returned -1)"}},
        {"chain-out-of-range", 1, {"Read failed: FirstRecord: address out of range, accepted 0x6800 to 0x73FF"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        ProcessResult r = Cli({"inspect", "--simulate", c.scenario});
        for (const auto& part : c.mustSay) EXPECT_TRUE(Contains(r.out, part)) << part << "\n" << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exitCode, c.exitCode);
        // Only successful runs must be free of "Read failed"; failing runs are expected to report
        // it.
        if (c.exitCode == 0) {
            EXPECT_FALSE(Contains(r.out, "Read failed"));
        }
    }
}

TEST(CliBinary, InspectWritesNothing) {
    // Runs every scenario with --trace; none of the traced transactions may be a write or a device
    // request.
    for (const auto& info : sim::Scenarios()) {
        SCOPED_TRACE(std::string(info.name));
        ProcessResult r = Cli({"inspect", "--trace", "--simulate", std::string(info.name)});
        EXPECT_FALSE(Contains(r.err, "Write")) << r.err;
        EXPECT_FALSE(Contains(r.err, "Request")) << r.err;
        EXPECT_FALSE(Contains(r.err, "PrepareWrite")) << r.err;
    }
}

// A small strict JSON reader: the --json output must be one well-formed object.
class JsonChecker {
public:
    // Keeps a reference to the text, which must outlive the checker; the tests build it from r.out
    // in the same expression.
    explicit JsonChecker(const std::string& text) : s_(text) {}
    // The top level must be an object, and after it only whitespace may follow, such as the final
    // newline of the output.
    bool WholeObject() {
        Space();
        if (Peek() != '{' || !Value()) return false;
        Space();
        return i_ == s_.size();
    }

private:
    // Gives '\0' past the end, so every check at the end fails without reading out of range.
    char Peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    void Space() { while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_; }
    // Compares the whole word at the current position and moves past it only on a match.
    bool Literal(const char* word) {
        const std::string w(word);
        if (s_.compare(i_, w.size(), w) != 0) return false;
        i_ += w.size();
        return true;
    }
    // Any character after a backslash is accepted as it is; a raw control character below 0x20 or
    // a missing closing quote rejects the string.
    bool String() {
        if (Peek() != '"') return false;
        for (++i_; i_ < s_.size(); ++i_) {
            if (s_[i_] == '\\') { ++i_; continue; }
            if (static_cast<unsigned char>(s_[i_]) < 0x20) return false;
            if (s_[i_] == '"') { ++i_; return true; }
        }
        return false;
    }
    // Only an optional minus and digits: "-" alone or an empty run fails, and a fraction or
    // exponent is left unread, so the caller's next check fails on it.
    bool Number() {
        const size_t start = i_;
        if (Peek() == '-') ++i_;
        while (std::isdigit(static_cast<unsigned char>(Peek()))) ++i_;
        return i_ > start && s_[i_ - 1] != '-';
    }
    // Anything not starting with one of the listed characters is parsed as a number.
    bool Value() {
        Space();
        switch (Peek()) {
            case '{': return Members('}', true);
            case '[': return Members(']', false);
            case '"': return String();
            case 't': return Literal("true");
            case 'f': return Literal("false");
            case 'n': return Literal("null");
            default: return Number();
        }
    }
    // Shared by objects and arrays: only objects read a string key and a colon. A trailing comma
    // fails, because the closing bracket is then parsed as a value and rejected by Number.
    bool Members(char close, bool object) {
        ++i_;
        Space();
        if (Peek() == close) { ++i_; return true; }
        for (;;) {
            Space();
            if (object) {
                if (!String()) return false;
                Space();
                if (Peek() != ':') return false;
                ++i_;
            }
            if (!Value()) return false;
            Space();
            if (Peek() == ',') { ++i_; continue; }
            if (Peek() == close) { ++i_; return true; }
            return false;
        }
    }
    const std::string& s_;
    size_t i_ = 0;
};

TEST(CliBinary, InspectJsonIsOneObjectWithTheSameFacts) {
    for (const auto& info : sim::Scenarios()) {
        SCOPED_TRACE(std::string(info.name));
        ProcessResult r = Cli({"inspect", "--json", "--simulate", std::string(info.name)});
        // One line and one object: the JSON must not be spread over lines or followed by other
        // text.
        ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
        EXPECT_TRUE(JsonChecker(r.out).WholeObject()) << r.out;
        EXPECT_EQ(r.err, "");
    }
    ProcessResult both = Cli({"inspect", "--json", "--simulate", "both"});
    EXPECT_TRUE(Contains(both.out, "\"thirdRecordFlag\":7")) << both.out;
    EXPECT_TRUE(Contains(both.out, "\"flagTable\":{\"count\":4,\"flags\":[1,0,1,2],\"recordsConsidered\":4}"))
        << both.out;
    EXPECT_TRUE(Contains(both.out, "\"configBase\":\"0x8000\"")) << both.out;
    EXPECT_TRUE(Contains(both.out, "{\"index\":2,\"byte21\":16,\"marked\":true,\"wouldSetBit\":true}"))
        << both.out;
    EXPECT_TRUE(Contains(both.out, "\"nothingToDo\":false")) << both.out;
    ProcessResult none = Cli({"inspect", "--json", "--simulate", "none"});
    EXPECT_TRUE(Contains(none.out, "\"changes\":[],\"nothingToDo\":true")) << none.out;
    // When reads fail, the failing block is named and the facts it could not read are null, while
    // the exit code is still 1.
    ProcessResult chain = Cli({"inspect", "--json", "--simulate", "chain-out-of-range"});
    EXPECT_TRUE(Contains(chain.out, "\"block\":\"FirstRecord\"")) << chain.out;
    EXPECT_TRUE(Contains(chain.out, "\"thirdRecordFlag\":null")) << chain.out;
    EXPECT_TRUE(Contains(chain.out, "\"nothingToDo\":null")) << chain.out;
    EXPECT_EQ(chain.exitCode, 1);
}

TEST(CliBinary, ListShowsTheOneController) {
    for (const auto& info : sim::Scenarios()) {
        SCOPED_TRACE(std::string(info.name));
        // Every scenario shows exactly one line, starting with "main " and containing ":0502".
        ProcessResult r = Cli({"list", "--simulate", std::string(info.name)});
        ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
        EXPECT_EQ(r.out.rfind("main ", 0), 0u) << r.out;
        EXPECT_TRUE(Contains(r.out, ":0502")) << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exitCode, 0);
    }
}

// The machine's own HID bus, where no controller is attached (CI, Wine's virtual
// mouse and keyboard): the same words and exit code on every platform.
TEST(CliBinary, ListWithoutAControllerSaysSoAndExits3) {
    ProcessResult r = Cli({"list"});
    // Without --simulate the real bus is used, so a hang would show as a timeout rather than a
    // wrong answer.
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "quickshifter-cli: no controller found: connect the quick-shifter controller by USB (and switch it "
              "on), then try again\n");
    EXPECT_EQ(r.exitCode, 3);
}

TEST(CliBinary, RecoverBringsTheSimulatedBootLoaderBack) {
    struct Case {
        const char* scenario;
        int exitCode;
        const char* out;
        const char* err;
    };
    // A controller that never leaves its boot loader gets the 30 s message, which takes no real
    // time on the manual clock.
    const std::vector<Case> cases = {
        {"both", 0, "Requesting Main Device...\nController is back in normal operation\n", ""},
        {"silent", 0, "Requesting Main Device...\nController is back in normal operation\n", ""},
        {"no-main-return", 1, "Requesting Main Device...\n",
         "quickshifter-cli: the controller did not come back within 30 s: unplug it, plug it in again, "
         "and run 'quickshifter-cli list'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        ProcessResult r = Cli({"recover", "--simulate", c.scenario});
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.exitCode, c.exitCode);
    }
    // Recovery sends exactly one command, so the trace has exactly one line.
    ProcessResult traced = Cli({"recover", "--trace", "--simulate", "both"});
    EXPECT_EQ(Lines(traced.err).size(), 1u) << traced.err;
    EXPECT_TRUE(Contains(traced.err, "RequestMainDevice")) << traced.err;
}

TEST(CliBinary, UsageErrorsExit64WithOneReason) {
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {{}, "no command given"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"list", "--force"}, "unknown option '--force'"},
        {{"update", "--json", "--simulate", "both"}, "--json belongs to 'inspect'"},
        {{"inspect", "--yes", "--simulate", "both"}, "--yes belongs to 'update'"},
        {{"update", "--simulate"}, "--simulate needs a scenario name"},
        {{"update", "--simulate", "bogus"}, "unknown scenario 'bogus'"},
        {{"list", "inspect"}, "one command at a time"},
        {{"restore", "--simulate", "both"}, "restore needs the backup file"},
        {{"update", "--any-controller", "--simulate", "both"}, "--any-controller belongs to 'restore'"},
        {{"list", "--backup-dir", "/tmp"}, "--backup-dir belongs to"},
        {{"update", "--backup-dir"}, "--backup-dir needs a folder"},
    };
    // Every usage error gives two stderr lines and exit 64. The reason is matched as a prefix, so
    // a row may give only its start, as in "--backup-dir belongs to".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        ProcessResult r = Cli(c.args);
        EXPECT_EQ(r.out, "");
        ASSERT_EQ(Lines(r.err).size(), 2u) << r.err;
        EXPECT_EQ(Lines(r.err)[0].rfind(std::string("quickshifter-cli: ") + c.reason, 0), 0u) << r.err;
        EXPECT_EQ(Lines(r.err)[1], "Try 'quickshifter-cli --help'.");
        EXPECT_EQ(r.exitCode, 64);
    }
    // The message about an unknown scenario lists every known scenario name.
    ProcessResult names = Cli({"list", "--simulate=bogus"});
    for (const auto& info : sim::Scenarios()) EXPECT_TRUE(Contains(names.err, std::string(info.name)));
}

// A folder of the running test's own (ctest runs the tests side by side).
class BackupDir {
public:
    // The folder is named after the running test, so tests run side by side use separate folders;
    // it is wiped before and after use.
    BackupDir()
        : path_(std::filesystem::path(::testing::TempDir()) /
                (std::string("qs-cli-backups-") + ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::remove_all(path_);
    }
    ~BackupDir() { std::filesystem::remove_all(path_); }
    std::string str() const { return path_.string(); }
    // The error_code form makes a folder that does not exist yet give an empty list instead of
    // throwing.
    std::vector<std::filesystem::path> Files() const {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(path_, ec)) files.push_back(e.path());
        return files;
    }

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path) {
    // Binary mode keeps the bytes exactly as written, so a changed copy differs only where the
    // test changes it.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An update leaves one backup of what it overwrote; restore puts it back on the
// controller as the update left it (record and page through the boot loader).
TEST(CliBinary, UpdateLeavesABackupThatRestorePutsBack) {
    BackupDir dir;
    // The folder is still empty after "none": a run with nothing to change writes no backup.
    ProcessResult none = Cli({"update", "--yes", "--simulate", "none", "--backup-dir", dir.str()});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_TRUE(dir.Files().empty()) << "nothing to change, nothing to back up";

    ProcessResult update = Cli({"update", "--yes", "--simulate", "both", "--backup-dir", dir.str()});
    EXPECT_EQ(update.exitCode, 0);
    ASSERT_EQ(dir.Files().size(), 1u);
    const std::string file = dir.Files()[0].string();
    EXPECT_EQ(update.err, "quickshifter-cli: the configuration as it was before is kept in " + file + "\n");
    const qs::ParsedBackup parsed = qs::ReadBackupFile(file);
    ASSERT_TRUE(parsed.backup) << parsed.error;
    // Byte 5 of the record is the flag byte that inspect shows as 0x07 for "both", its value
    // before the update.
    EXPECT_EQ(parsed.backup->thirdRecord[5], 0x07) << "the record as it was before the update";

    ProcessResult listed = Cli({"backups", "--backup-dir", dir.str()});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_TRUE(Contains(listed.out, "ThirdRecord at 0x6A00 (flag byte 0x07), page at 0x8000")) << listed.out;
    EXPECT_TRUE(Contains(listed.out, file)) << listed.out;

    // Restoring onto "updated", the state after an update, goes through the boot loader; restoring
    // onto "both", the state before, finds nothing to write.
    ProcessResult restore = Cli({"restore", file, "--yes", "--trace", "--simulate", "updated"});
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_EQ(Lines(restore.out), (std::vector<std::string>{"Restoring Backup...", "Requesting Boot Device...",
                                                            "Found Boot Device", "Requesting Main Device...",
                                                            "Backup Restored"}));
    EXPECT_TRUE(Contains(restore.err, "WriteRecordMemory address 0x00006A00")) << restore.err;
    EXPECT_TRUE(Contains(restore.err, "WritePage         address 0x00008000")) << restore.err;

    ProcessResult again = Cli({"restore", file, "--yes", "--simulate", "both"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, "The controller already holds this backup; nothing to write\n");

    // Declined: nothing written.
    ProcessResult declined = Cli({"restore", file, "--trace", "--simulate", "updated"}, "n\n");
    EXPECT_EQ(declined.exitCode, 1);
    EXPECT_TRUE(Contains(declined.err, "[y/N]")) << declined.err;
    EXPECT_FALSE(Contains(declined.err, "Write")) << declined.err;
}

// A file that is not a usable backup: exit 65, named in the message, and the
// controller is not even asked.
TEST(CliBinary, RestoreRefusesAnUnusableFileWithExit65) {
    BackupDir dir;
    ASSERT_EQ(Cli({"update", "--yes", "--simulate", "both", "--backup-dir", dir.str()}).exitCode, 0);
    ASSERT_EQ(dir.Files().size(), 1u);
    const std::string good = ReadFile(dir.Files()[0]);

    std::string changed = good;
    // Moves 100 characters into the page value, after the 9 characters of the key and quote, and
    // swaps 'a' for 'b' (anything else becomes 'a'). Exactly one character changes and the file
    // still parses, so only the checksum can notice.
    const size_t at = changed.find("\"page\": \"") + 9 + 100;
    changed[at] = changed[at] == 'a' ? 'b' : 'a';
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"one-byte-changed.json", changed, "the checksum does not match"},
        {"half.json", good.substr(0, good.size() / 2), "not a backup file"},
        {"other-version.json", std::string(good).replace(good.find("\"version\": 1"), 12, "\"version\": 7"),
         "version 7 is not known"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.str() + "/" + c.name;
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the CLI runs.
        std::ofstream(path, std::ios::binary) << c.text;
        ProcessResult r = Cli({"restore", path, "--yes", "--trace", "--simulate", "updated"});
        EXPECT_EQ(r.exitCode, 65);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
        EXPECT_TRUE(Contains(r.err, path)) << r.err;
        EXPECT_TRUE(Contains(r.err, c.reason)) << r.err;
        EXPECT_FALSE(Contains(r.err, "trace:")) << "the controller is not asked";
    }
    // A path that does not exist also exits 65.
    ProcessResult missing = Cli({"restore", dir.str() + "/no-such.json", "--yes", "--simulate", "both"});
    EXPECT_EQ(missing.exitCode, 65);
}

// The checksum detects damage, not edits: a file whose ThirdRecord address was
// moved onto the FirstRecord and whose checksum was computed again is stopped by
// the controller's own chain, --any-controller or not, and nothing is written.
TEST(CliBinary, RestoreRefusesAnEditedFileWhoseChecksumWasRecomputed) {
    BackupDir dir;
    ASSERT_EQ(Cli({"update", "--yes", "--simulate", "both", "--backup-dir", dir.str()}).exitCode, 0);
    ASSERT_EQ(dir.Files().size(), 1u);
    qs::ParsedBackup parsed = qs::ReadBackupFile(dir.Files()[0]);
    ASSERT_TRUE(parsed.backup) << parsed.error;
    // FormatBackup writes a new checksum, so the edited file passes the file checks and only the
    // controller's own chain can stop it.
    parsed.backup->thirdRecordAddress = 0x6800;
    const std::string path = dir.str() + "/edited.json";
    std::ofstream(path, std::ios::binary) << qs::FormatBackup(*parsed.backup);
    ASSERT_TRUE(qs::ReadBackupFile(path).backup) << "the edited file itself is well-formed";
    // The same refusal is expected with and without --any-controller, before any write or
    // RequestBootDevice.
    for (const bool any : {false, true}) {
        std::vector<std::string> args = {"restore", path, "--yes", "--trace", "--simulate", "updated"};
        if (any) args.push_back("--any-controller");
        ProcessResult r = Cli(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(Contains(r.err, "the controller's ThirdRecord is at 0x6A00, the backup's at 0x6800")) << r.err;
        EXPECT_TRUE(Contains(r.err, "nothing was written")) << r.err;
        EXPECT_FALSE(Contains(r.err, "Write")) << r.err;
        EXPECT_FALSE(Contains(r.err, "RequestBootDevice")) << r.err;
    }
}

// A backup folder that cannot take the backup: nothing reaches the controller.
TEST(CliBinary, UpdateWritesNothingWhenTheBackupCannotBeKept) {
    BackupDir dir;
    std::filesystem::create_directories(dir.str());
    // A regular file sits where the folder would be created, so creating file/sub fails.
    std::ofstream(dir.str() + "/file") << "in the way";
    ProcessResult r = Cli({"update", "--yes", "--trace", "--simulate", "both", "--backup-dir", dir.str() + "/file/sub"});
    EXPECT_EQ(r.exitCode, 1);
    // stdout shows the early failure, before any write to the controller.
    EXPECT_EQ(Lines(r.out), FailedEarly);
    EXPECT_TRUE(Contains(r.err, "the backup could not be written (cannot create the folder " + dir.str() +
                                    "/file/sub: Not a directory); nothing was written to the controller"))
        << r.err;
    for (const char* write : {"WriteRecordMemory", "RequestBootDevice", "PrepareWrite", "WritePage"}) {
        EXPECT_FALSE(Contains(r.err, write)) << write;
    }
}

TEST(CliBinary, HelpAndVersion) {
    // Each way of asking for help prints to stdout with exit 0; the parts include the exit codes
    // 64 and 65 and a scenario name.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"help"}, {"update", "--help"}}) {
        ProcessResult r = Cli(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        for (const char* part : {"Usage: quickshifter-cli", "list", "inspect", "update", "recover", "--simulate",
                                 "--trace", "--json", "--yes", "64", "unplug-mid-write", "restore", "backups",
                                 "--backup-dir", "--any-controller", "65"}) {
            EXPECT_TRUE(Contains(r.out, part)) << part;
        }
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, {"-V"}}) {
        ProcessResult r = Cli(args);
        // The version text must match QS_PROJECT_VERSION, the value the test binary was built
        // with.
        EXPECT_EQ(r.out, std::string("quickshifter-cli ") + QS_PROJECT_VERSION + "\n");
        EXPECT_EQ(r.exitCode, 0);
    }
}

}  // namespace
