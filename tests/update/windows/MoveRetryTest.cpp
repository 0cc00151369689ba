// A rename that a virus scanner or the indexer blocks for a moment is tried again for
// up to two seconds; other failures end it at once. Wine never blocks a rename, so
// the behaviour is tested at its seam, on a clock that only the test moves.
#include <gtest/gtest.h>

#include <vector>

#include "MoveRetry.h"

namespace {

using namespace std::chrono_literals;

struct FakeSystem {
    std::vector<DWORD> answers;  // what each move answers, the last one repeated
    size_t moves = 0;
    std::chrono::steady_clock::time_point now{};
    std::vector<std::chrono::milliseconds> sleeps;

    qs::MoveSeam Seam() {
        qs::MoveSeam seam;
        seam.move = [this](const std::filesystem::path&, const std::filesystem::path&) {
            const DWORD answer = answers[std::min(moves, answers.size() - 1)];
            ++moves;
            return answer;
        };
        seam.now = [this] { return now; };
        seam.sleep = [this](std::chrono::milliseconds pause) {
            sleeps.push_back(pause);
            now += pause;
        };
        return seam;
    }
};

TEST(MoveRetry, ASharingViolationOrDenialForAMomentIsWaitedOut) {
    for (DWORD transient : {DWORD(ERROR_SHARING_VIOLATION), DWORD(ERROR_ACCESS_DENIED)}) {
        FakeSystem system;
        system.answers = {transient, transient, transient, 0};
        EXPECT_EQ(qs::MoveWithRetry("a.tmp", "a.json", system.Seam()), 0u);
        EXPECT_EQ(system.moves, 4u);
        EXPECT_EQ(system.sleeps.size(), 3u);
    }
}

TEST(MoveRetry, GivesUpAfterTwoSeconds) {
    FakeSystem system;
    system.answers = {ERROR_SHARING_VIOLATION};
    EXPECT_EQ(qs::MoveWithRetry("a.tmp", "a.json", system.Seam()), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_GE(system.now - std::chrono::steady_clock::time_point{}, qs::MoveRetryLimit);
    EXPECT_LE(system.now - std::chrono::steady_clock::time_point{}, qs::MoveRetryLimit + qs::MoveRetryPause);
}

TEST(MoveRetry, OtherFailuresAreNotRetried) {
    for (DWORD final : {DWORD(ERROR_ALREADY_EXISTS), DWORD(ERROR_FILE_EXISTS), DWORD(ERROR_PATH_NOT_FOUND),
                        DWORD(ERROR_DISK_FULL)}) {
        FakeSystem system;
        system.answers = {final};
        EXPECT_EQ(qs::MoveWithRetry("a.tmp", "a.json", system.Seam()), final);
        EXPECT_EQ(system.moves, 1u);
        EXPECT_TRUE(system.sleeps.empty());
    }
}

}  // namespace
