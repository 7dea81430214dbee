/*
 * Drives indicator_tick, which takes a busy flag and the tops of two logos and returns the next
 * tops, whether the timer runs on and where the title comes from. The roll helper feeds each
 * result into the next call, so positions can be checked by tick number.
 */
#include "core/indicator_tick.h"

#include <gtest/gtest.h>

#include <map>

namespace tradewick {
namespace {

// Runs `ticks` busy ticks from `start` and keeps where the logos stood after each.
std::map<int, LogoTops> roll(LogoTops start, int ticks) {
    std::map<int, LogoTops> seen;
    LogoTops tops = start;
    for (int k = 1; k <= ticks; ++k) {
        const TickResult r = indicator_tick(true, tops);
        EXPECT_TRUE(r.timer_enabled);
        EXPECT_EQ(r.title, TitleSource::reading_page);
        tops = r.tops;
        seen[k] = tops;
    }
    return seen;
}

// Here logo2 comes before logo1, the reverse of the order in LogoTops.
struct TickCase {
    int tick;
    float logo2;
    float logo1;
};

TEST(LoadingIndicator, RollFromTheRestPositions) {
    const auto seen = roll(rest_logo_tops, 70 + 66 * 2);
    // Logo2 falls by 10 a tick from 800, reaching 100 at tick 70; tick 71 wraps it to 750. Logo1
    // is 660 less, so tick 1 gives 130 although it rested at 100.
    for (const TickCase& c :
         {TickCase{1, 790, 130}, TickCase{2, 780, 120}, TickCase{35, 450, -210},
          TickCase{69, 110, -550}, TickCase{70, 100, -560}, TickCase{71, 750, 90},
          TickCase{72, 740, 80}, TickCase{136, 100, -560}, TickCase{137, 750, 90}}) {
        SCOPED_TRACE("tick " + std::to_string(c.tick));
        EXPECT_EQ(seen.at(c.tick), (LogoTops{c.logo1, c.logo2}));
    }
}

TEST(LoadingIndicator, RollFromTheDesignPositions) {
    const auto seen = roll(design_logo_tops, 75 + 66);
    // Starting at 850 takes 5 ticks more to reach 100, so the wrap moves to tick 76.
    for (const TickCase& c :
         {TickCase{1, 840, 180}, TickCase{74, 110, -550}, TickCase{75, 100, -560},
          TickCase{76, 750, 90}, TickCase{141, 100, -560}}) {
        SCOPED_TRACE("tick " + std::to_string(c.tick));
        EXPECT_EQ(seen.at(c.tick), (LogoTops{c.logo1, c.logo2}));
    }
}

TEST(LoadingIndicator, CycleRepeatsEvery66TicksAndLogosStayOneHeightApart) {
    const auto seen = roll(rest_logo_tops, 71 + 66 * 5);
    // From 750, 65 steps lead to 100 and one more wraps. The last k is 335, and 335 + 66 = 401 is
    // the final tick rolled.
    for (int k = 71; k <= 71 + 66 * 4; ++k) {
        ASSERT_EQ(seen.at(k), seen.at(k + 66)) << "tick " << k;
        ASSERT_EQ(seen.at(k).logo2 - seen.at(k).logo1, 660.0f) << "tick " << k;
        ASSERT_GE(seen.at(k).logo2, 100.0f);
        ASSERT_LE(seen.at(k).logo2, 750.0f);
    }
}

TEST(LoadingIndicator, IdleTickRestsStopsAndShowsThePageName) {
    for (LogoTops from : {rest_logo_tops, design_logo_tops, LogoTops{-200, 460}}) {
        const TickResult r = indicator_tick(false, from);
        EXPECT_EQ(r.tops, (LogoTops{100, 800}));
        EXPECT_FALSE(r.timer_enabled);
        EXPECT_EQ(r.title, TitleSource::location_name);
    }
}

TEST(LoadingIndicator, RollRestartsFromRestAfterAnEarlyDownloadComplete) {
    // DownloadComplete while still busy puts the logos at rest; the next busy tick rolls on.
    auto mid_roll = roll(rest_logo_tops, 40).at(40);
    ASSERT_NE(mid_roll, rest_logo_tops);
    const TickResult r = indicator_tick(true, rest_logo_tops);
    EXPECT_EQ(r.tops, (LogoTops{130, 790}));
    EXPECT_EQ(r.title, TitleSource::reading_page);
}

TEST(LoadingIndicator, WrapNeedsExactlyOneHundred) {
    // 100.5 steps past 100 without wrapping.
    EXPECT_EQ(indicator_tick(true, {-559.5f, 100.5f}).tops, (LogoTops{-569.5f, 90.5f}));
    EXPECT_EQ(indicator_tick(true, {-560, 100}).tops, (LogoTops{90, 750}));
}

}  // namespace
}  // namespace tradewick
