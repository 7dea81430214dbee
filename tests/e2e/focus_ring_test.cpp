// Keyboard focus as the user sees it: real key presses and clicks through the X server, and the
// windows' pixels read back from it, with the focus rectangle on a control against the same
// control without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "about_access.h"
#include "harness.h"
#include "window_access.h"
#include "window_fixture.h"
#include "x_input.h"
#include "x_screen.h"

namespace tradewick {
namespace {

using namespace e2e;

// How far around a control its neighbours' pixels must stay as they were. Less than the gap
// between two controls, so a neighbour's own look never counts.
constexpr int band = 3;
// How far a pixel may stray and still count as unchanged: a stretched panel image drawn again
// in part can come out a shade off.
constexpr int same_tolerance = 6;

bool focus_within(Gtk::Window& window, Gtk::Widget& widget) {
    Gtk::Widget* focus = window.get_focus();
    return focus && (focus == &widget || focus->is_ancestor(widget));
}

// `window`'s pixels once what was changed before has been drawn and has reached the X server.
Screenshot settled_shot(Gtk::Window& window) {
    EXPECT_TRUE(wait_for_frames(window, 3));
    x_round_trip();
    return screenshot(window.get_surface()->gobj());
}

// Presses `keys` in `window`, waits until the focus is in `control`, and gives the pixels then.
Screenshot focus_by_keys(Gtk::Window& window, const std::string& keys, Gtk::Widget& control) {
    press_keys(window, keys);
    EXPECT_TRUE(spin_until([&] { return focus_within(window, control); }))
        << "the focus did not come to the control";
    return settled_shot(window);
}

struct PixelBox {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

PixelBox pixel_box(Gtk::Widget& widget) {
    const graphene_rect_t r = box_in_surface(widget);
    return {static_cast<int>(std::lround(r.origin.x)), static_cast<int>(std::lround(r.origin.y)),
            static_cast<int>(std::lround(r.size.width)),
            static_cast<int>(std::lround(r.size.height))};
}

// The pixels of `box` and of the band around it that differ between two pictures.
struct Change {
    std::vector<std::pair<int, int>> inside;
    int outside = 0;
};

Change change_around(const Screenshot& a, const Screenshot& b, const PixelBox& box) {
    Change change;
    for (int y = box.y - band; y < box.y + box.height + band; ++y) {
        for (int x = box.x - band; x < box.x + box.width + band; ++x) {
            if (!a.contains(x, y) || !b.contains(x, y) ||
                near_colour(a.at(x, y), b.at(x, y), same_tolerance)) {
                continue;
            }
            if (box.contains(x, y)) {
                change.inside.emplace_back(x, y);
            } else {
                ++change.outside;
            }
        }
    }
    return change;
}

// `focused` shows `control` with a focus rectangle in `colour` that `plain` does not: the
// pixels that differ lie inside the control, enclose most of it and run along all four sides
// of one rectangle, drawn in the colour; around the control nothing has changed.
void expect_ring(const Screenshot& focused, const Screenshot& plain, Gtk::Widget& control,
                 unsigned colour) {
    ASSERT_EQ(focused.width, plain.width);
    ASSERT_EQ(focused.height, plain.height);
    const PixelBox box = pixel_box(control);
    ASSERT_GT(box.width, 2 * band);
    ASSERT_GT(box.height, 2 * band);
    const Change change = change_around(focused, plain, box);
    EXPECT_EQ(change.outside, 0) << "pixels around the control changed";
    ASSERT_FALSE(change.inside.empty()) << "the control looks as it does without the focus";

    int left = box.x + box.width, top = box.y + box.height, right = box.x, bottom = box.y;
    for (const auto& [x, y] : change.inside) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    const int width = right - left + 1, height = bottom - top + 1;
    EXPECT_GE(width, box.width * 2 / 3) << "the change spans too little of the control";
    EXPECT_GE(height, box.height / 2) << "the change spans too little of the control";
    // Dotted: every other pixel, or so, of each side in the colour.
    auto on_side = [&](int x0, int y0, int dx, int dy, int length) {
        int drawn = 0;
        for (int i = 0; i < length; ++i) {
            const int x = x0 + i * dx, y = y0 + i * dy;
            if (!near_colour(focused.at(x, y), plain.at(x, y), same_tolerance) &&
                near_colour(focused.at(x, y), colour, 0x40)) {
                ++drawn;
            }
        }
        return drawn;
    };
    EXPECT_GE(on_side(left, top, 1, 0, width), width / 4) << "top side";
    EXPECT_GE(on_side(left, bottom, 1, 0, width), width / 4) << "bottom side";
    EXPECT_GE(on_side(left, top, 0, 1, height), height / 4) << "left side";
    EXPECT_GE(on_side(right, top, 0, 1, height), height / 4) << "right side";
}

// `shot` shows `control` exactly as `plain` does, and its surroundings too.
void expect_no_ring(const Screenshot& shot, const Screenshot& plain, Gtk::Widget& control) {
    ASSERT_EQ(shot.width, plain.width);
    ASSERT_EQ(shot.height, plain.height);
    const Change change = change_around(shot, plain, pixel_box(control));
    EXPECT_TRUE(change.inside.empty() && change.outside == 0)
        << change.inside.size() + change.outside << " pixels differ";
}

unsigned rgb(const components::Rgb& colour) {
    return (unsigned{colour.r} << 16) | (unsigned{colour.g} << 8) | colour.b;
}

// The text colour the style sheet gives `widget`.
unsigned text_colour_of(Gtk::Widget& widget) {
    GdkRGBA c;
    gtk_style_context_get_color(gtk_widget_get_style_context(widget.gobj()), &c);
    auto channel = [](float v) { return static_cast<unsigned>(std::lround(v * 255)); };
    return (channel(c.red) << 16) | (channel(c.green) << 8) | channel(c.blue);
}

struct Stop {
    const char* name;
    Gtk::Widget* control;
    const char* keys;  // what takes the focus there from the stop before
};

class FocusRingTest : public WindowTest {
  protected:
    MainWindowTestAccess open() {
        m_server = start_portal();
        write_program_files(m_dir.path(), "Books\r\nToys\r\n");
        return open_at_rest(m_server->base_url(), m_dir.path(), start_page_title);
    }

    // The skin's text colour on the panel and its buttons.
    unsigned text_colour() { return rgb(m_window->skin().data().panel_text_color); }
};

TEST_F(FocusRingTest, TabDrawsTheRingOnEachControlOfTheHeaderAndTheFindBar) {
    auto access = open();
    // The window's first focus is the first button, drawn without a ring until a key moves it.
    ASSERT_TRUE(focus_within(*m_window, access.cmdBack()));
    const Screenshot start = settled_shot(*m_window);
    const unsigned colour = text_colour();

    const Stop header[] = {
        {"Forward", &access.cmdForward(), "Tab"}, {"Refresh", &access.cmdRefresh(), "Tab"},
        {"Stop", &access.cmdStop(), "Tab"},       {"Home", &access.cmdHome(), "Tab"},
        {"picker", &access.cboCat(), "Tab"},      {"About", &access.mnuAbout(), "Tab"},
        {"Help", &access.mnuHelp(), "Tab"},
    };
    for (const Stop& stop : header) {
        SCOPED_TRACE(stop.name);
        expect_ring(focus_by_keys(*m_window, stop.keys, *stop.control), start, *stop.control,
                    colour);
    }

    // The find bar: in by its key, along its controls, and out to the header's first button.
    const Stop bar[] = {
        {"find text", &access.find_text(), "ctrl+f"},
        {"Previous", &access.find_previous(), "Tab"},
        {"Next", &access.find_next(), "Tab"},
        {"Close", &access.find_close(), "Tab"},
    };
    std::vector<Screenshot> shots;
    for (const Stop& stop : bar) {
        shots.push_back(focus_by_keys(*m_window, stop.keys, *stop.control));
    }
    const Screenshot back = focus_by_keys(*m_window, "Tab", access.cmdBack());
    ASSERT_TRUE(access.find_bar().get_visible());
    {
        SCOPED_TRACE("Back");
        expect_ring(back, start, access.cmdBack(), colour);
    }
    for (std::size_t i = 0; i < shots.size(); ++i) {
        SCOPED_TRACE(bar[i].name);
        // The text entry's rectangle is in the entry's own text colour, on its own background.
        expect_ring(shots[i], back, *bar[i].control,
                    i == 0 ? text_colour_of(access.find_text()) : colour);
    }
}

}  // namespace
}  // namespace tradewick
