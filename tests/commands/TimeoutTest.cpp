#include <gtest/gtest.h>

#include <ostream>

#include "Clock.h"
#include "Timeout.h"

namespace {

using namespace std::chrono_literals;
using Motodevice::TTimeout;

struct TimeoutCase {
    int32_t duration;
    std::chrono::milliseconds elapsed;
    bool expired;
};

// Named by its values: the default print shows the padding bytes, which differ
// from run to run and so would give the test a new name each time.
void PrintTo(const TimeoutCase& c, std::ostream* os) {
    *os << c.duration << "ms_after_" << c.elapsed.count() << "ms_"
        << (c.expired ? "expired" : "running");
}

class TimeoutTest : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(TimeoutTest, ExpiresOnlyOncePastTheDuration) {
    const TimeoutCase c = GetParam();
    qs::ManualClock clock;
    clock.Advance(12345ms);  // the clock's origin must not matter
    const TTimeout timeout(clock, c.duration);
    clock.Advance(c.elapsed);
    EXPECT_EQ(timeout.Expired(), c.expired);
    EXPECT_EQ(timeout.Expired(), c.expired) << "asking again changes nothing";
}

INSTANTIATE_TEST_SUITE_P(Bounds, TimeoutTest,
                         ::testing::Values(TimeoutCase{30000, 0ms, false},
                                           TimeoutCase{30000, 29999ms, false},
                                           TimeoutCase{30000, 30000ms, false},
                                           TimeoutCase{30000, 30001ms, true},
                                           TimeoutCase{30000, 3600000ms, true},
                                           TimeoutCase{0, 0ms, false},
                                           TimeoutCase{0, 1ms, true}));

TEST(Timeout, CountsFromItsOwnCreation) {
    qs::ManualClock clock;
    const TTimeout early(clock, 100);
    clock.Advance(80ms);
    const TTimeout late(clock, 100);
    clock.Advance(21ms);
    EXPECT_TRUE(early.Expired());
    EXPECT_FALSE(late.Expired());
}

}  // namespace
