// The page tools' rules: zoom steps, the wheel, find matches, where the bars stand over the view
// and what the notices say.
#include "core/page_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tradewick {
namespace {

TEST(PageTools, ZoomStepsUpAndDownBetweenItsLimits) {
    struct Case {
        double from, in, out;
    };
    const Case cases[] = {
        {1.0, 1.1, 0.9},   {1.1, 1.25, 1.0}, {0.9, 1.0, 0.8}, {3.0, 3.0, 2.5},
        {0.5, 0.67, 0.5},  {9.0, 3.0, 3.0},  {0.1, 0.5, 0.5}, {1.0000001, 1.1, 0.9},
        {1.17, 1.25, 1.1},  // between two steps: to the next one either way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_DOUBLE_EQ(zoom_in_level(c.from), c.in);
        EXPECT_DOUBLE_EQ(zoom_out_level(c.from), c.out);
    }
    EXPECT_DOUBLE_EQ(default_zoom_level, 1.0);
}

TEST(PageTools, WheelZoomsOneStepPerNotch) {
    struct Step {
        double delta;
        int steps;
    };
    const Step steps[] = {
        {-1, 1},   {-1, 1},   {1, -1},    // notches: one step each, up zooms in
        {0.4, 0},  {0.4, 0},  {0.4, -1},  // a touchpad: a notch's worth makes one
        {-0.5, 0}, {-0.6, 1},             // turning back starts afresh
        {-2, 2},                          // a fast turn: two at once
    };
    double pending = 0;
    int index = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(index++);
        EXPECT_EQ(wheel_zoom_steps(pending, s.delta), s.steps);
    }
}

TEST(PageTools, FindGoesRoundTheMatchesAndSaysWhere) {
    FindMatches m = matches_found(3);
    EXPECT_EQ(match_count_text(m, true), "1 of 3");
    const std::vector<std::pair<bool, const char*>> walk = {
        {true, "2 of 3"}, {true, "3 of 3"}, {true, "1 of 3"}, {false, "3 of 3"}, {false, "2 of 3"},
    };
    for (const auto& [forward, text] : walk) {
        m = forward ? next_match(m) : previous_match(m);
        EXPECT_EQ(match_count_text(m, true), text);
    }
    EXPECT_EQ(match_count_text(matches_found(0), true), "No matches");
    EXPECT_EQ(next_match(matches_found(0)), FindMatches{});
    EXPECT_EQ(previous_match(matches_found(0)), FindMatches{});
    EXPECT_EQ(match_count_text(matches_found(5), false), "");
    EXPECT_EQ(match_count_text(previous_match(matches_found(1)), true), "1 of 1");
}

TEST(PageTools, BarsStandOverTheLowerEdgeOfTheView) {
    const TwipsRect view{10, 720, 11010, 8480};
    const TwipsRect bar = find_bar_rect(view, 510);
    EXPECT_EQ(bar, (TwipsRect{10, 8690, 6600, 510}));
    const TwipsRect notice = notice_rect(view, 360, 0);
    EXPECT_EQ(notice, (TwipsRect{5020, 8840, 6000, 360}));
    // With the find bar shown the notice stands just above it.
    EXPECT_EQ(notice_rect(view, 360, 510), (TwipsRect{5020, 8330, 6000, 360}));
    // A view narrower than the bars: they are no wider than it.
    const TwipsRect narrow{10, 720, 1500, 3000};
    EXPECT_EQ(find_bar_rect(narrow, 510), (TwipsRect{10, 3210, 1500, 510}));
    EXPECT_EQ(notice_rect(narrow, 360, 0), (TwipsRect{10, 3360, 1500, 360}));
}

TEST(PageTools, OriginStripSpansTheUpperEdgeOfTheView) {
    const TwipsRect view{10, 720, 11010, 8480};
    EXPECT_EQ(origin_strip_rect(view, 450), (TwipsRect{10, 720, 11010, 450}));
    // A view lower than the strip: the strip is no higher than it.
    EXPECT_EQ(origin_strip_rect(TwipsRect{10, 720, 1500, 300}, 450),
              (TwipsRect{10, 720, 1500, 300}));
}

TEST(PageTools, TheViewStartsBelowTheStrip) {
    const TwipsRect slot{10, 720, 11010, 8480};
    EXPECT_EQ(view_below_strip(slot, 0), slot);
    EXPECT_EQ(view_below_strip(slot, 450), (TwipsRect{10, 1170, 11010, 8030}));
    // The strip and the view together fill the slot.
    const TwipsRect strip = origin_strip_rect(slot, 450), view = view_below_strip(slot, 450);
    EXPECT_EQ(strip.top + strip.height, view.top);
    EXPECT_EQ(view.top + view.height, slot.top + slot.height);
    // A slot lower than the strip leaves the view no height, never a negative one.
    EXPECT_EQ(view_below_strip(TwipsRect{10, 720, 1500, 300}, 450), (TwipsRect{10, 1020, 1500, 0}));
    EXPECT_EQ(view_below_strip(TwipsRect{10, 720, 0, 0}, 450), (TwipsRect{10, 720, 0, 0}));
}

TEST(PageTools, DownloadNoticesNameTheFile) {
    using E = DownloadEnd;
    EXPECT_EQ(download_notice(E::saved, "invoice.pdf", ""), "Saved invoice.pdf");
    EXPECT_EQ(download_notice(E::failed, "orders.zip", "No space left"),
              "Could not save orders.zip: No space left");
    EXPECT_EQ(download_notice(E::failed, "orders.zip", ""), "Could not save orders.zip");
    EXPECT_EQ(download_notice(E::cancelled, "orders.zip", ""), "");
    EXPECT_EQ(no_handler_notice("mailto"), "No program on this computer opens mailto: links");
}

TEST(PageTools, RefusedDownloadsAndTheQuestionBeforeAnotherProgramSayWhy) {
    EXPECT_EQ(download_refused_notice("orders.zip"),
              "Did not save orders.zip: another dialog was open");
    EXPECT_EQ(external_link_question("Mail Reader"), "Open this link with Mail Reader?");
}

TEST(PageTools, DisplayTextShowsEveryCharacterPlainlyAndCutsLongOnesInTheMiddle) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t max_chars;
        std::string shown;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"plain", "mailto:orders@example.test", 40, "mailto:orders@example.test"},
        {"markup stays text", "x-pay:<b>&amp;</b>", 40, "x-pay:<b>&amp;</b>"},
        {"accented letters stay", "x-pay:caf\xC3\xA9", 40, "x-pay:caf\xC3\xA9"},
        {"a new line", "x-pay:a\nb", 40, "x-pay:a" + fffd + "b"},
        {"a C1 control", "x-pay:a\xC2\x85", 40, "x-pay:a" + fffd},
        {"a right-to-left override",
         "x-pay:invoice\xE2\x80\xAE"
         "fdp.exe",
         40, "x-pay:invoice" + fffd + "fdp.exe"},
        {"an isolate",
         "a\xE2\x81\xA6"
         "b",
         40, "a" + fffd + "b"},
        {"a zero-width space",
         "a\xE2\x80\x8B"
         "b",
         40, "a" + fffd + "b"},
        {"a byte order mark",
         "\xEF\xBB\xBF"
         "a",
         40, fffd + "a"},
        {"a stray continuation byte",
         "a\x80"
         "b",
         40, "a" + fffd + "b"},
        {"a sequence cut short", "a\xE2\x82", 40, "a" + fffd + fffd},
        {"an overlong form", "\xC0\xAF", 40, fffd + fffd},
        {"a surrogate", "\xED\xA0\x80", 40, fffd + fffd + fffd},
        {"exactly the limit", "abcdefghij", 10, "abcdefghij"},
        {"one over the limit", "abcdefghijk", 10, "abcdef\xE2\x80\xA6ijk"},
        {"cut between characters, not bytes", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4,
         "\xC3\xA9\xC3\xA9\xE2\x80\xA6\xC3\xA9"},
        {"no limit", std::string(500, 'a'), 0, std::string(500, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(display_text(c.text, c.max_chars), c.shown);
    }
    // A long address keeps its start and its end.
    const std::string address = "x-pay:" + std::string(400, 'q') + "/the-end";
    const std::string shown = display_text(address, shown_address_chars);
    EXPECT_EQ(shown.rfind("x-pay:qqq", 0), 0u);
    EXPECT_EQ(shown.substr(shown.size() - 8), "/the-end");
    EXPECT_EQ(shown.size(), shown_address_chars - 1 + 3);  // "…" is three bytes
}

TEST(PageTools, APagesPrintWaitsForOpenDialogsAndAQuietSpellAfterThePrintDialog) {
    using namespace std::chrono_literals;
    const auto now = std::chrono::steady_clock::time_point{} + 1h;
    struct Case {
        const char* name;
        bool dialog_open;
        std::optional<std::chrono::steady_clock::time_point> last_closed;
        bool allowed;
    };
    const Case cases[] = {
        {"nothing open, never printed", false, std::nullopt, true},
        {"a dialog open", true, std::nullopt, false},
        {"a dialog open long after the last print", true, now - 1h, false},
        {"just after the print dialog closed", false, now, false},
        {"within the quiet spell", false, now - page_print_quiet + 1ms, false},
        {"once the quiet spell is over", false, now - page_print_quiet, true},
        {"long after", false, now - 1h, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(page_print_allowed(c.dialog_open, c.last_closed, now), c.allowed);
    }
}

}  // namespace
}  // namespace tradewick
