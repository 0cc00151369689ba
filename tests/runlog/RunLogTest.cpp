// The run log on its own: rotation at its size limit keeping three old files, and a
// log that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "RunLog.h"

namespace {

namespace fs = std::filesystem;
using qs::runlog::RunLog;

std::string Read(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Folder {
    fs::path path = fs::path(::testing::TempDir()) /
                    ("runlog-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    Folder() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
};

TEST(RunLogFile, RotatesAtItsLimitKeepingThreeOldFiles) {
    Folder folder;
    const fs::path log = folder.path / "quickshifter.log";
    // Five files' worth: each filled to the limit, then one more line starts the next.
    for (int run = 0; run < 5; ++run) {
        std::ofstream(log, std::ios::app) << std::string(qs::runlog::RotateAtBytes, char('a' + run));
        RunLog(log, "test", "1").Note("after " + std::to_string(run));
    }
    const std::string newest = Read(log);
    EXPECT_LT(newest.size(), 100u) << "the newest line starts a fresh file";
    EXPECT_NE(newest.find("test: after 4\n"), std::string::npos);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        // .1 holds the line of run 3 and the filler of run 4, .2 those of runs 2 and 3, ...
        const std::string old = Read(fs::path(log.string() + "." + std::to_string(n)));
        EXPECT_NE(old.find("test: after " + std::to_string(4 - n) + "\n"), std::string::npos);
        EXPECT_EQ(old.back(), char('a' + 5 - n));
        EXPECT_GE(old.size(), qs::runlog::RotateAtBytes);
    }
    EXPECT_FALSE(fs::exists(log.string() + ".4"));
}

TEST(RunLogFile, BelowTheLimitNothingRotates) {
    Folder folder;
    const fs::path log = folder.path / "quickshifter.log";
    RunLog run(log, "test", "1");
    run.Begin("install", "/dev/hidraw0");
    run.Status("Installing Update...");
    run.End("Update Successful");
    EXPECT_FALSE(fs::exists(log.string() + ".1"));
    const std::string text = Read(log);
    EXPECT_NE(text.find("test: ---- install by test 1 on the controller at /dev/hidraw0\n"), std::string::npos);
    EXPECT_NE(text.find("test: result: Update Successful\n"), std::string::npos);
    EXPECT_FALSE(run.WriteFailed());
}

TEST(RunLogFile, ALogThatCannotBeWrittenIsSkipped) {
    Folder folder;
    std::ofstream(folder.path / "file") << "x";
    RunLog run(folder.path / "file" / "quickshifter" / "quickshifter.log", "test", "1");
    run.Begin("install", "");
    run.End("Error Updating Device", "cause");
    EXPECT_TRUE(run.WriteFailed());

    RunLog none({}, "test", "1");  // no state folder known: nothing, not even a failure
    none.Note("x");
    EXPECT_FALSE(none.WriteFailed());
}

}  // namespace

namespace {

// Several instances (each RunLog stands for a program of its own: the lock is taken
// per open file, not per process) append at once across several rotations: every
// line is kept exactly once, in some generation, and no file grows far past the limit.
TEST(RunLogFile, InstancesRotatingAtOnceLoseNoGeneration) {
    Folder folder;
    const fs::path log = folder.path / "quickshifter.log";
    constexpr std::uintmax_t Limit = 16 * 1024;
    constexpr int Writers = 4;
    constexpr int Lines = 150;  // about 3 files' worth in all: nothing is old enough to drop
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w) {
        writers.emplace_back([&log, w] {
            RunLog run(log, "writer" + std::to_string(w), "1", Limit);
            for (int i = 0; i < Lines; ++i) run.Note("line " + std::to_string(i) + " " + std::string(40, 'x'));
        });
    }
    for (auto& t : writers) t.join();
    std::string all;
    for (const fs::path& file : {log, fs::path(log.string() + ".1"), fs::path(log.string() + ".2"),
                                 fs::path(log.string() + ".3")}) {
        if (!fs::exists(file)) continue;
        EXPECT_LT(fs::file_size(file), Limit + 200) << file;
        all += Read(file);
    }
    EXPECT_TRUE(fs::exists(log.string() + ".1")) << "it did rotate";
    for (int w = 0; w < Writers; ++w) {
        for (int i = 0; i < Lines; ++i) {
            const std::string line = "writer" + std::to_string(w) + ": line " + std::to_string(i) + " ";
            const size_t first = all.find(line);
            ASSERT_NE(first, std::string::npos) << line;
            EXPECT_EQ(all.find(line, first + 1), std::string::npos) << line;
        }
    }
}

TEST(RunLogFile, EveryEntryOfASimulatedRunIsMarked) {
    Folder folder;
    const fs::path log = folder.path / "quickshifter.log";
    RunLog run(log, "test", "1");
    run.MarkSimulated();
    run.Begin("install", "sim:0");
    run.Status("Installing Update...");
    run.End("Update Successful");
    const std::string text = Read(log);
    size_t lines = 0;
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 3u);
    size_t marked = 0;
    for (size_t at = 0; (at = text.find("test [simulated]: ", at)) != std::string::npos; ++at) ++marked;
    EXPECT_EQ(marked, lines) << text;
}

}  // namespace
