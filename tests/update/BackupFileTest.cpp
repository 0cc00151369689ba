// The backup file: what is written reads back the same, and a file that is damaged,
// edited, of another version or pointing outside the controller's memory is refused
// with a reason, before anything could be written from it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "BackupFile.h"
#include "DurableFile.h"
#include "Sha256.h"

namespace {

namespace fs = std::filesystem;

// Every field gets a distinct pattern, so a byte in the wrong field or position breaks equality.
// The damage cases search for the two addresses in decimal: 0x6A00 is 27136 and 0x8000 is 32768.
qs::Backup Sample() {
    qs::Backup b;
    for (size_t i = 0; i < b.deviceInfo.size(); ++i) b.deviceInfo[i] = uint8_t(0xD0 + i);
    b.thirdRecordAddress = 0x6A00;
    for (size_t i = 0; i < b.thirdRecord.size(); ++i) b.thirdRecord[i] = uint8_t(i * 3);
    for (size_t i = 0; i < b.flagTable.size(); ++i) b.flagTable[i] = uint8_t(0xF0 ^ i);
    b.configBase = 0x8000;
    for (size_t i = 0; i < b.page.size(); ++i) b.page[i] = uint8_t(i * 7 + (i >> 8));
    b.takenAt = "2026-12-13T02:40:05Z";
    b.program = "2.1.0";
    return b;
}

// Replaces the payload of `text` by `payload` and re-signs it, so a test reaches the
// checks behind the checksum.
std::string Resigned(std::string text, const std::string& from, const std::string& to) {
    // After the edit, the signed span runs from just past `"payload": ` (11 characters) through
    // the closing newline, two spaces and brace (4 characters). Its digest replaces the 64 hex
    // digits after `"sha256": "`. If `from` is absent, the expectation fails and the replace at
    // npos throws std::out_of_range.
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    const size_t begin = text.find("\"payload\": ") + 11;
    const size_t end = text.find("\n  }", begin) + 4;
    const std::string payload = text.substr(begin, end - begin);
    const size_t sha = text.find("\"sha256\": \"") + 11;
    text.replace(sha, 64, qs::Sha256::HexOf(payload));
    return text;
}

// The highest page base is 0xF000, whose 4096 bytes end exactly at 0x10000. The highest record
// address is 0x73DC, whose 36 bytes end at 0x73FF.
TEST(BackupFile, WhatIsWrittenReadsBackTheSame) {
    // Both bounds at their edge: the last page inside memory, the last whole record
    // inside the record area.
    for (auto [base, record] : {std::pair{0x8000u, 0x6A00u}, std::pair{0xF000u, 0x73DCu}}) {
        qs::Backup b = Sample();
        b.configBase = base;
        b.thirdRecordAddress = record;
        const qs::ParsedBackup parsed = qs::ParseBackup(qs::FormatBackup(b));
        ASSERT_TRUE(parsed.backup) << parsed.error;
        EXPECT_EQ(*parsed.backup, b);
    }
}

// damage turns the formatted text of Sample into the text that is parsed.
struct BadCase {
    const char* name;
    std::function<std::string(const std::string&)> damage;
    const char* reason;  // part of the error
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

// Not re-signed. Even so, the version, format, number, trailing-text and unknown-field cases
// report their own reasons rather than the checksum, so the parse reaches those checks first.
std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

const std::vector<BadCase>& BadCases() {
    static const std::vector<BadCase> cases = {
        {"Empty", [](const std::string&) { return std::string(); }, "not a backup file"},
        {"Truncated", [](const std::string& t) { return t.substr(0, t.size() / 2); }, "not a backup file"},
        {"OneHexDigitChanged",
         [](const std::string& t) {
             std::string s = t;
             // Offset 20 from the field's start lands inside the page's hex digits; flipping
             // between '0' and '1' keeps it a hex digit, so only the checksum can catch it.
             const size_t at = s.find("\"page\": \"") + 20;
             s[at] = s[at] == '0' ? '1' : '0';
             return s;
         },
         "checksum"},
        {"ChecksumChanged", [](const std::string& t) { return ReplaceFirst(t, "\"sha256\": \"", "\"sha256\": \"0"); },
         "checksum"},
        {"OtherVersion", [](const std::string& t) { return ReplaceFirst(t, "\"version\": 1", "\"version\": 2"); },
         "version 2"},
        {"OtherFormat", [](const std::string& t) { return ReplaceFirst(t, "quickshifter-backup", "something-else"); },
         "format"},
        {"HugeNumber",
         [](const std::string& t) { return ReplaceFirst(t, "\"version\": 1", "\"version\": 99999999999999999999"); },
         "too large"},
        {"NegativeNumber", [](const std::string& t) { return ReplaceFirst(t, "\"version\": 1", "\"version\": -1"); },
         "a value was expected"},
        {"TextBehind", [](const std::string& t) { return t + "{}"; }, "after the end"},
        {"UnknownField", [](const std::string& t) { return ReplaceFirst(t, "{\n  \"format\"", "{\n  \"x\": 1,\n  \"format\""); },
         "unknown field"},
        {"NotHex", [](const std::string& t) { return Resigned(t, "\"thirdRecord\": \"00", "\"thirdRecord\": \"0g"); },
         "not a hex digit"},
        {"ShortPage", [](const std::string& t) { return Resigned(t, "\"page\": \"00", "\"page\": \""); },
         "hex digits"},
        {"RecordOutsideTheRecordArea",
         [](const std::string& t) {
             // 29696 is 0x7400, the first address past the record area.
             return Resigned(t, "\"thirdRecordAddress\": 27136", "\"thirdRecordAddress\": 29696");
         },
         "outside"},
        {"PagePastTheEndOfMemory",
         [](const std::string& t) { return Resigned(t, "\"configBase\": 32768", "\"configBase\": 63488"); },
         "outside"},
        {"RecordOneBytePastTheRecordArea",  // 0x73DD: its last byte would be 0x7400
         [](const std::string& t) {
             return Resigned(t, "\"thirdRecordAddress\": 27136", "\"thirdRecordAddress\": 29661");
         },
         "outside 0x6800-0x73DC"},
        {"PageOneBytePastTheEndOfMemory",  // 0xF001
         [](const std::string& t) { return Resigned(t, "\"configBase\": 32768", "\"configBase\": 61441"); },
         "outside 0x8000-0xF000"},
        {"PageBelowConfigMemory",
         [](const std::string& t) { return Resigned(t, "\"configBase\": 32768", "\"configBase\": 28672"); },
         "outside"},
        {"MissingField", [](const std::string& t) { return Resigned(t, "    \"program\": \"2.1.0\",\n", ""); },
         "\"program\" of the payload is missing"},
        {"WrongType", [](const std::string& t) { return Resigned(t, "\"configBase\": 32768", "\"configBase\": \"0x8000\""); },
         "wrong type"},
        {"NestedTooDeep", [](const std::string& t) { return Resigned(t, "\"configBase\": 32768", "\"configBase\": {}"); },
         "nested too deep"},
        {"Escape", [](const std::string& t) { return Resigned(t, "\"2.1.0\"", "\"2.1\\u0030\""); }, "escape"},
    };
    // The cases are built once and kept for the parameterized suite, which holds references into
    // them.
    return cases;
}

class BadBackup : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadBackup, IsRefusedWithItsReason) {
    const BadCase& c = GetParam();
    // Each damage is applied to a freshly formatted Sample, so the cases are independent.
    const qs::ParsedBackup parsed = qs::ParseBackup(c.damage(qs::FormatBackup(Sample())));
    EXPECT_FALSE(parsed.backup);
    EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << parsed.error;
}

// Each instance is named by its case name, which must be a valid test name.
INSTANTIATE_TEST_SUITE_P(Cases, BadBackup, ::testing::ValuesIn(BadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BackupFile, TimestampsAndNames) {
    using namespace std::chrono;
    // UtcTimestamp drops the 999 ms rather than rounding them up. BackupFileName strips the
    // separators, and a counter of 1 adds the suffix -2.
    const sys_seconds when = sys_days(year(2026) / 12 / 3) + hours(4) + minutes(5) + seconds(6);
    EXPECT_EQ(qs::UtcTimestamp(when + milliseconds(999)), "2026-12-03T04:05:06Z");
    EXPECT_EQ(qs::BackupFileName("2026-12-03T04:05:06Z"), "backup-20261203T040506Z.json");
    EXPECT_EQ(qs::BackupFileName("2026-12-03T04:05:06Z", 1), "backup-20261203T040506Z-2.json");
}

class BackupFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder per process and test name, removed first so leftovers from an earlier run
        // cannot count.
        folder_ = fs::temp_directory_path() / ("qs-backups-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
    }
    // Owner permissions are restored before removal, since one test makes the folder read-only.
    // The error_code overloads keep cleanup from throwing.
    void TearDown() override {
        std::error_code ec;
        fs::permissions(folder_, fs::perms::owner_all, ec);
        fs::remove_all(folder_, ec);
    }
    std::vector<fs::path> Files() const {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(folder_)) files.push_back(e.path().filename());
        std::sort(files.begin(), files.end());
        return files;
    }
    fs::path folder_;
};

// The store creates its folder, never replaces a file, and leaves no temporary file.
TEST_F(BackupFolder, EachBackupIsANewCompleteFile) {
    // Neither level below folder_ exists yet, so the store must create both.
    qs::FileBackupStore store(folder_ / "quickshifter" / "backups");
    qs::Backup first = Sample();
    qs::Backup second = Sample();
    // Both backups carry the same timestamp, so the second must get another file name.
    second.thirdRecord[5] = 0x55;  // the same second, other contents
    const qs::StoreResult a = store.Store(first);
    const qs::StoreResult b = store.Store(second);
    ASSERT_TRUE(a.ok) << a.error;
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_NE(a.where, b.where);
    const qs::ParsedBackup readA = qs::ReadBackupFile(a.where);
    const qs::ParsedBackup readB = qs::ReadBackupFile(b.where);
    ASSERT_TRUE(readA.backup && readB.backup) << readA.error << readB.error;
    EXPECT_EQ(*readA.backup, first);
    EXPECT_EQ(*readB.backup, second);

    std::string error;
    const auto listing = qs::ListBackups(store.Folder(), error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(listing.size(), 2u);
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(store.Folder())) names.push_back(e.path().filename());
    // Exactly two entries, so no temporary file is left beside the backups.
    EXPECT_EQ(names.size(), 2u) << "no temporary file is left behind";
}

TEST_F(BackupFolder, AnExistingFileIsNeverReplaced) {
    fs::create_directories(folder_);
    const fs::path target = folder_ / "backup-x.json";
    { std::ofstream(target) << "mine"; }
    // Exists is reported and the old content is kept.
    const qs::NewFileResult r = qs::WriteNewFileDurably(target, "theirs");
    EXPECT_EQ(r.kind, qs::NewFileResult::Kind::Exists);
    std::ifstream in(target);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "mine");
    EXPECT_EQ(Files(), std::vector<fs::path>{"backup-x.json"});
}

// A folder the user may not write to: the store says which path and why.
TEST_F(BackupFolder, AFolderWithoutPermissionFailsWithThePath) {
    // Root bypasses the permission bits, so this case cannot fail for it.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    fs::create_directories(folder_);
    // Read and execute only: the folder can be listed but no file can be created in it.
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    qs::FileBackupStore store(folder_);
    const qs::StoreResult r = store.Store(Sample());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(folder_.string()), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("Permission denied"), std::string::npos) << r.error;
    // Access is restored, then the folder must hold no file.
    fs::permissions(folder_, fs::perms::owner_all);
    EXPECT_TRUE(Files().empty());
}

// What root meets too: the folder cannot be made because a file stands in the way.
TEST_F(BackupFolder, AFolderThatCannotBeMadeFailsWithThePath) {
    fs::create_directories(folder_);
    { std::ofstream(folder_ / "state") << "a file"; }
    // A regular file named state blocks creating state/backups; the error names the full folder
    // path.
    qs::FileBackupStore store(folder_ / "state" / "backups");
    const qs::StoreResult r = store.Store(Sample());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find((folder_ / "state" / "backups").string()), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("Not a directory"), std::string::npos) << r.error;
}

TEST_F(BackupFolder, NoFolderKnown) {
    // An empty path means no folder is known at all.
    qs::FileBackupStore store{fs::path()};
    const qs::StoreResult r = store.Store(Sample());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("no folder for backups"), std::string::npos) << r.error;
}

TEST_F(BackupFolder, TooLargeAFileIsNotRead) {
    fs::create_directories(folder_);
    const fs::path big = folder_ / "backup-big.json";
    { std::ofstream(big) << std::string(qs::BackupFileLimit + 1, ' '); }
    const qs::ParsedBackup parsed = qs::ReadBackupFile(big);
    EXPECT_FALSE(parsed.backup);
    EXPECT_NE(parsed.error.find("larger than"), std::string::npos) << parsed.error;
}

}  // namespace
