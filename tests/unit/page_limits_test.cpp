// How often a page may ask: windows, downloads, and when a question's buttons take a click.
#include "core/page_limits.h"

#include <gtest/gtest.h>

#include <vector>

namespace tradewick {
namespace {

using namespace std::chrono_literals;

TEST(PageLimits, OneWindowForEachActionOfTheShopper) {
    OnePerAction fresh;
    EXPECT_FALSE(fresh.take(0)) << "a window before the shopper did anything";
    EXPECT_TRUE(fresh.take(1));
    EXPECT_FALSE(fresh.take(1));
    EXPECT_FALSE(fresh.take(1));
    EXPECT_EQ(fresh.refused(), 2u);
    EXPECT_TRUE(fresh.take(2));
    EXPECT_EQ(fresh.refused(), 0u);
    EXPECT_TRUE(fresh.take(5));  // actions without a window meanwhile don't add up
    EXPECT_FALSE(fresh.take(5));
}

TEST(PageLimits, RefusedWindowsAreCountedInTheNotice) {
    EXPECT_EQ(windows_refused_notice(1),
              "Did not open 1 more window of the page: one for each click");
    EXPECT_EQ(windows_refused_notice(199),
              "Did not open 199 more windows of the page: one for each click");
}

TEST(PageLimits, DownloadsWithoutANewActionAreAskedAboutOnceAPage) {
    using V = DownloadVerdict;
    struct Step {
        const char* page;
        std::uint64_t actions;
        V verdict;
        int answer = -1;  // after it: 0 Block, 1 Allow
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"one per action goes on",
         {{"a", 1, V::proceed}, {"a", 2, V::proceed}, {"a", 3, V::proceed}}},
        {"the first of a page goes on without an action", {{"a", 0, V::proceed}}},
        {"then it is asked once, and held meanwhile",
         {{"a", 1, V::proceed}, {"a", 1, V::ask}, {"a", 1, V::hold}, {"a", 1, V::hold}}},
        {"Block holds for the page",
         {{"a", 1, V::proceed}, {"a", 1, V::ask, 0}, {"a", 1, V::hold}, {"a", 1, V::hold}}},
        {"Allow lets the page's go on",
         {{"a", 1, V::proceed}, {"a", 1, V::ask, 1}, {"a", 1, V::proceed}, {"a", 1, V::proceed}}},
        {"a new action still counts after Block",
         {{"a", 1, V::proceed}, {"a", 1, V::ask, 0}, {"a", 2, V::proceed}, {"a", 2, V::hold}}},
        {"a page that moves itself elsewhere stays held",
         {{"a", 1, V::proceed}, {"a", 1, V::ask, 0}, {"b", 1, V::hold}, {"c", 1, V::hold}}},
        {"a page the shopper went to is asked afresh, after its next action",
         {{"a", 1, V::proceed},
          {"a", 1, V::ask, 0},
          {"b", 2, V::hold},
          {"b", 3, V::proceed},
          {"b", 3, V::ask}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadGate gate;
        int n = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(n++);
            EXPECT_EQ(gate.decide(s.page, s.actions), s.verdict);
            if (s.answer >= 0) {
                gate.answer(s.answer == 1);
            }
        }
    }
}

TEST(PageLimits, BlockHoldsNoMoreOnceTheViewHasShownAnotherPage) {
    DownloadGate gate;
    EXPECT_EQ(gate.decide("a", 1), DownloadVerdict::proceed);
    EXPECT_EQ(gate.decide("a", 1), DownloadVerdict::ask);
    gate.answer(false);
    gate.moved_to("a", 1);  // the page loaded itself again
    EXPECT_EQ(gate.decide("a", 1), DownloadVerdict::hold);
    // The shopper goes home (an action) and comes back (another).
    gate.moved_to("home", 2);
    gate.moved_to("a", 3);
    EXPECT_EQ(gate.decide("a", 3), DownloadVerdict::proceed);
    EXPECT_EQ(gate.decide("a", 3), DownloadVerdict::ask);
}

TEST(PageLimits, WhatABlockedPageStartsAsItIsLeftIsHeld) {
    struct Case {
        const char* name;
        int answer;  // 0 Block, 1 Allow, -1 none: the question still open
        DownloadVerdict on_the_next_page;
    };
    const Case cases[] = {
        {"blocked", 0, DownloadVerdict::hold},
        {"asked", -1, DownloadVerdict::hold},
        {"allowed", 1, DownloadVerdict::proceed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadGate gate;
        EXPECT_EQ(gate.decide("loop", 1), DownloadVerdict::proceed);
        EXPECT_EQ(gate.decide("loop", 1), DownloadVerdict::ask);
        if (c.answer >= 0) {
            gate.answer(c.answer == 1);
        }
        gate.moved_to("home", 2);  // Home: an action
        EXPECT_EQ(gate.decide("home", 2), c.on_the_next_page);
        // The shopper's next action on the new page counts as ever.
        EXPECT_EQ(gate.decide("home", 3), DownloadVerdict::proceed);
    }
}

TEST(PageLimits, AQuestionNotPutIsAskedByTheNextDownload) {
    DownloadGate gate;
    EXPECT_EQ(gate.decide("a", 1), DownloadVerdict::proceed);
    EXPECT_EQ(gate.decide("a", 1), DownloadVerdict::ask);
    gate.not_asked();
    EXPECT_EQ(gate.decide("a", 1), DownloadVerdict::ask);
    gate.answer(false);
    gate.not_asked();  // answered: it stays so
    EXPECT_EQ(gate.decide("a", 1), DownloadVerdict::hold);
}

TEST(PageLimits, AnAnswerWithNoQuestionChangesNothing) {
    DownloadGate gate;
    EXPECT_EQ(gate.decide("a", 1), DownloadVerdict::proceed);
    gate.answer(true);
    EXPECT_EQ(gate.decide("a", 1), DownloadVerdict::ask);
}

TEST(PageLimits, AQuestionsButtonsWaitAMomentAfterItIsShown) {
    using Clock = ButtonDelay::Clock;
    const Clock::time_point t0{10s};
    ButtonDelay buttons;
    EXPECT_FALSE(buttons.armed(t0)) << "armed before it was shown";
    EXPECT_EQ(buttons.remaining(t0), 0ms);
    buttons.shown(t0);
    struct Case {
        std::chrono::microseconds after;
        bool armed;
        std::chrono::milliseconds remaining;
    };
    const Case cases[] = {
        {0ms, false, 500ms},     {100ms, false, 400ms}, {300ms, false, 200ms},
        {499'999us, false, 1ms}, {500ms, true, 0ms},    {10s, true, 0ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after.count());
        EXPECT_EQ(buttons.armed(t0 + c.after), c.armed);
        EXPECT_EQ(buttons.remaining(t0 + c.after), c.remaining);
    }
    // Shown again (after it was covered): the wait starts again.
    buttons.shown(t0 + 2s);
    EXPECT_FALSE(buttons.armed(t0 + 2s + 300ms));
    EXPECT_TRUE(buttons.armed(t0 + 2s + 500ms));
}

}  // namespace
}  // namespace tradewick
