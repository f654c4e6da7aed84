/*
 * Checks the collection of call times and the text report made from them. Times recorded under a
 * name are summed up until takeReport returns one row per name and starts a new period. This state
 * is shared by the whole process, so the fixture switches timing off and throws away old rows
 * before each test.
 */
#include "diagnostics/timing.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

class TimingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ts2::timing::setEnabled(false);
        (void)ts2::timing::takeReport();
    }
    void TearDown() override { ts2::timing::setEnabled(false); }
};

TEST_F(TimingTest, ReportFormatAndPeriods) {
    // Times are in nanoseconds. record counts them even while timing is switched off, as it is
    // here.
    ts2::timing_detail::record("house: light", 2'500'000);
    EXPECT_EQ(ts2::timing::takeReport(), "house: light: 1 calls, 2.500 ms on average, 2.500 ms longest\n");
    EXPECT_EQ(ts2::timing::takeReport(), "");

    ts2::timing_detail::record("frame", 1'000'000);
    ts2::timing_detail::record("frame", 4'000'000);
    EXPECT_EQ(ts2::timing::takeReport(), "frame: 2 calls, 2.500 ms on average, 4.000 ms longest\n");
}

TEST_F(TimingTest, CallSitesWithTheSameTextMakeOneRowInTextOrder) {
    // Separate arrays have separate addresses, so rows grouped by pointer would list "frame"
    // twice. Grouped by text, 3 ms and 1 ms average to 2.
    static const char frameA[] = "frame";
    static const char frameB[] = "frame";
    static const char gpu[] = "gpu frame";
    static const char house[] = "house: build";
    static const char fr[] = "fr";
    ts2::timing_detail::record(house, 1'000'000);
    ts2::timing_detail::record(gpu, 1'000'000);
    ts2::timing_detail::record(frameB, 3'000'000);
    ts2::timing_detail::record(frameA, 1'000'000);
    ts2::timing_detail::record(fr, 1'000'000);
    EXPECT_EQ(ts2::timing::takeReport(), "fr: 1 calls, 1.000 ms on average, 1.000 ms longest\n"
                                         "frame: 2 calls, 2.000 ms on average, 3.000 ms longest\n"
                                         "gpu frame: 1 calls, 1.000 ms on average, 1.000 ms longest\n"
                                         "house: build: 1 calls, 1.000 ms on average, 1.000 ms longest\n");
}

TEST_F(TimingTest, WhetherAScopeRecordsIsDecidedAtItsStart) {
    EXPECT_FALSE(ts2::timing::enabled());
    {
        // The scope records when its block ends, after the switch has changed, so only the setting
        // at its start can explain the result.
        ts2::timing::Scope off("off at start");
        ts2::timing::setEnabled(true);
    }
    EXPECT_TRUE(ts2::timing::enabled());
    {
        ts2::timing::Scope on("on at start");
        ts2::timing::setEnabled(false);
    }
    const std::string report = ts2::timing::takeReport();
    EXPECT_EQ(report.find("off at start"), std::string::npos);
    EXPECT_EQ(report.rfind("on at start: 1 calls, ", 0), 0u) << report;
}

} // namespace
