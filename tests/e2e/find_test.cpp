// Find in page: Ctrl+F opens a bar over the view's lower edge that counts and walks the
// matches; nothing else moves.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "shopper_fixture.h"

namespace tradewick {
namespace {

using namespace e2e;

// Exact in all four values, with no tolerance: a shift or resize of a single pixel makes it false.
bool same_rect(const Gdk::Rectangle& a, const Gdk::Rectangle& b) {
    return a.get_x() == b.get_x() && a.get_y() == b.get_y() && a.get_width() == b.get_width() &&
           a.get_height() == b.get_height();
}

TEST_F(ShopperTest, FindBarCountsAndWalksTheMatchesWithoutMovingAnything) {
    auto access = open("Find\r\n");
    show_page(access, 0, "Find");
    // Measured before the bar first opens; compared once it is showing and again after Escape has
    // hidden it.
    const Gdk::Rectangle view_before = bounds_in(access.view_widget(), *m_window);
    const Gdk::Rectangle frame_before = bounds_in(access.frame(), *m_window);
    const TwipsRect view_rect = access.client_area().rect(access.view_widget());
    FindBar& bar = access.find_bar();
    EXPECT_FALSE(bar.get_visible());

    press_keys(*m_window, "ctrl+f");
    // Waits for focus as well as visibility, because the steps below type into whatever holds the
    // focus.
    ASSERT_TRUE(spin_until(
        [&] { return bar.get_visible() && focus_within(*m_window, access.find_text()); }));
    ASSERT_TRUE(wait_for_frames(*m_window));  // the bar laid out where it shows
    // Over the lower edge of the view, which keeps its place and size, as does the header.
    const Gdk::Rectangle bar_bounds = bounds_in(bar, *m_window);
    EXPECT_TRUE(same_rect(bounds_in(access.view_widget(), *m_window), view_before));
    EXPECT_TRUE(same_rect(bounds_in(access.frame(), *m_window), frame_before));
    EXPECT_EQ(access.client_area().rect(access.view_widget()), view_rect);
    // Bottom edge against bottom edge, with one pixel of slack either way.
    EXPECT_NEAR(bar_bounds.get_y() + bar_bounds.get_height(),
                view_before.get_y() + view_before.get_height(), 1);
    EXPECT_GE(bar_bounds.get_x(), view_before.get_x());
    EXPECT_LE(bar_bounds.get_x() + bar_bounds.get_width(),
              view_before.get_x() + view_before.get_width() + 1);
    EXPECT_GT(bar_bounds.get_height(), 0);
    EXPECT_EQ(bar.count_text(), "");

    struct Step {
        const char* name;
        std::function<void()> input;
        const char* count;
    };
    // The returned lambda copies only the pointer, so `keys` must outlive it, as string literals
    // do. A failed ASSERT_EQ leaves just the lambda; the test itself goes on to the count check.
    auto key = [](const char* keys) {
        return [keys] { ASSERT_EQ(run_program({"xdotool", "key", "--clearmodifiers", keys}), 0); };
    };
    auto type = [](const char* text) {
        return [text] { ASSERT_EQ(run_program({"xdotool", "type", "--delay", "40", text}), 0); };
    };
    // The rows depend on their order, each starting from the text and match the one before left.
    // With 7 matches, Shift+Enter at 1 wraps to 7 and Enter at 7 wraps to 1, so Next then gives 2.
    // "zz" is added to "plums", making "plumszz", which is not found.
    const Step steps[] = {
        {"typed", type("apple"), "1 of 7"},
        {"Enter", key("Return"), "2 of 7"},
        {"Shift+Enter", key("shift+Return"), "1 of 7"},
        {"Shift+Enter from the first", key("shift+Return"), "7 of 7"},
        {"Enter from the last", key("Return"), "1 of 7"},
        {"the Next button", [&] { click_middle(access.find_next()); }, "2 of 7"},
        {"other text",
         [&] {
             // The click on Next may have taken the focus, and the keys must reach the text field.
             // Selecting all first makes "plums" replace "apple" instead of adding to it.
             access.find_text().grab_focus();
             key("ctrl+a")();
             type("plums")();
         },
         "1 of 1"},
        {"text that is not there", type("zz"), "No matches"},
        {"Enter with no matches", key("Return"), "No matches"},
        {"text taken away",
         [&] {
             key("ctrl+a")();
             key("BackSpace")();
         },
         ""},
    };
    for (const Step& s : steps) {
        // Names the row in any failure, since all rows share one check.
        SCOPED_TRACE(s.name);
        s.input();
        EXPECT_TRUE(spin_until([&] { return bar.count_text() == s.count; }))
            << bar.count_text() << " for \"" << access.find_text().get_text() << '"';
    }

    // Escape hides the bar and gives the page the focus; nothing has moved.
    type("apple")();
    // The last row left the field empty, so "apple" is the whole text and the walk begins at the
    // first match again.
    ASSERT_TRUE(spin_until([&] { return bar.count_text() == "1 of 7"; }));
    key("Escape")();
    EXPECT_TRUE(spin_until(
        [&] { return !bar.get_visible() && focus_within(*m_window, access.view_widget()); }));
    EXPECT_TRUE(same_rect(bounds_in(access.view_widget(), *m_window), view_before));
    EXPECT_TRUE(same_rect(bounds_in(access.frame(), *m_window), frame_before));
    EXPECT_EQ(access.title(), "Find");
    EXPECT_TRUE(at_rest(access));

    // Opened again, the text is there, all of it selected, to be typed over.
    press_keys(*m_window, "ctrl+f");
    ASSERT_TRUE(spin_until(
        [&] { return bar.get_visible() && focus_within(*m_window, access.find_text()); }));
    // Typed without ctrl+a on purpose: were the old text not selected, the field would hold both
    // words and the checks below would fail.
    type("pears")();
    EXPECT_TRUE(spin_until([&] { return bar.count_text() == "1 of 1"; })) << bar.count_text();
    EXPECT_EQ(access.find_text().get_text(), "pears");
}

}  // namespace
}  // namespace tradewick
