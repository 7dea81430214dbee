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
#include "drivers.h"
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

// `window`'s pixels once what was changed before has been drawn and has reached the X server.
Screenshot settled_shot(Gtk::Window& window) {
    EXPECT_TRUE(wait_for_frames(window, 3));
    x_round_trip();
    return screenshot(window);
}

// Presses `keys` (one key, with its modifiers: "shift+Tab") in `window`, waits until the focus is
// in `control`, and gives the pixels then.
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
    const Gdk::Rectangle r = box_in_window(widget);
    return {r.get_x(), r.get_y(), r.get_width(), r.get_height()};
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
// pixels that differ lie inside the control, enclose much of it and run along all four sides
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
    EXPECT_GE(width, box.width / 2) << "the change spans too little of the control";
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

using Pixels = std::vector<std::pair<int, int>>;

// Where `focused` draws `control`'s focus rectangle: the pixels inside the control in `colour`
// that are otherwise in `plain`.
Pixels ring_pixels(const Screenshot& focused, const Screenshot& plain, Gtk::Widget& control,
                   unsigned colour) {
    Pixels ring;
    for (const auto& [x, y] : change_around(focused, plain, pixel_box(control)).inside) {
        if (near_colour(focused.at(x, y), colour, 0x40)) {
            ring.emplace_back(x, y);
        }
    }
    return ring;
}

// `shot` draws nothing of a focus rectangle where `ring` lies: those pixels are as in `plain`.
void expect_no_ring(const Screenshot& shot, const Screenshot& plain, const Pixels& ring) {
    ASSERT_FALSE(ring.empty());
    int drawn = 0;
    for (const auto& [x, y] : ring) {
        if (!near_colour(shot.at(x, y), plain.at(x, y), same_tolerance)) {
            ++drawn;
        }
    }
    EXPECT_EQ(drawn, 0) << drawn << " of the ring's " << ring.size() << " pixels are drawn";
}

unsigned rgb(const Rgb& colour) {
    return (unsigned{colour.r} << 16) | (unsigned{colour.g} << 8) | colour.b;
}

// The text colour the style sheet gives `widget`.
unsigned text_colour_of(Gtk::Widget& widget) {
    GdkRGBA c;
    gtk_style_context_get_color(gtk_widget_get_style_context(widget.gobj()),
                                gtk_widget_get_state_flags(widget.gobj()), &c);
    auto channel = [](double v) { return static_cast<unsigned>(std::lround(v * 255)); };
    return (channel(c.red) << 16) | (channel(c.green) << 8) | channel(c.blue);
}

struct Stop {
    const char* name;
    Gtk::Widget* control;
    const char* keys;  // what takes the focus there from the stop before
};

// Walks the focus with `key` until it is in `control`, at most `most` presses, each handled by
// the window and the page engine before the next; gives the pixels then.
Screenshot walk_to(Gtk::Window& window, Gtk::Widget& view, const std::string& key,
                   Gtk::Widget& control, int most = 16) {
    for (int i = 0; i < most && !focus_within(window, control); ++i) {
        press_keys(window, key);
        x_round_trip();
        // A key the page takes may send the focus back out of it.
        EXPECT_TRUE(page_round_trip(view));
    }
    EXPECT_TRUE(focus_within(window, control)) << "the focus did not come to the control";
    return settled_shot(window);
}

class FocusRingTest : public WindowTest {
  protected:
    void SetUp() override { TWK_REQUIRE_X(); }

    MainWindowTestAccess open() {
        m_server = start_portal();
        write_program_files(m_dir.path(), "Books\r\nToys\r\n");
        return open_at_rest(m_server->base_url(), m_dir.path(), start_page_title);
    }

    // The skin's text colour on the panel and its buttons.
    unsigned text_colour() { return rgb(m_window->skin().data().panel_text_color); }

    TempDir m_site;
    std::unique_ptr<portal::PortalServer> m_other;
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
    // Against the same window with the focus back in the header (where Tab goes from the bar
    // is the tab order's business): nothing of a ring on the bar's controls.
    access.cmdBack().grab_focus();
    ASSERT_TRUE(focus_within(*m_window, access.cmdBack()));
    const Screenshot back = settled_shot(*m_window);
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

TEST_F(FocusRingTest, TabDrawsTheRingOnTheAboutWindowsButtons) {
    auto access = open();
    const unsigned colour = text_colour();
    click_middle(access.mnuAbout());
    AboutWindow* about = nullptr;
    ASSERT_TRUE(spin_until([&] {
        about = access.about();
        return about && about->get_mapped() && about->is_active() &&
               AboutWindowTestAccess(*about).cmdOK().get_allocated_width() > 1;
    })) << "the About window did not open";
    AboutWindowTestAccess a(*about);
    // Its first focus is OK, without a ring: the window was opened by a click.
    ASSERT_TRUE(focus_within(*about, a.cmdOK()));
    const Screenshot start = settled_shot(*about);

    const Stop stops[] = {{"More Info", &a.cmdInfo(), "Tab"}, {"OK", &a.cmdOK(), "Tab"}};
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.name);
        expect_ring(focus_by_keys(*about, stop.keys, *stop.control), start, *stop.control, colour);
    }
    press_keys(*about, "Escape");
    EXPECT_TRUE(spin_until([&] { return access.about() == nullptr; }));
}

TEST_F(FocusRingTest, ShiftTabDrawsTheRingOnTheOriginStripsButton) {
    // The start page sends the view to another origin at once, so the strip shows.
    std::filesystem::create_directories(m_site.path() / "adv");
    m_server = start_portal(m_site.path().string());
    m_other = std::make_unique<portal::PortalServer>(m_site.path().string());
    m_other->start(0, "127.0.0.2");
    m_site.write("adv/index.htm",
                 "<!DOCTYPE html><html><head><title>Portal Home</title>"
                 "<meta http-equiv=\"refresh\" content=\"0; url=" +
                     m_other->base_url() + "/adv/elsewhere.htm\"></head><body></body></html>");
    m_site.write("adv/elsewhere.htm", "<!DOCTYPE html><title>Elsewhere</title><p>Elsewhere</p>");
    write_program_files(m_dir.path(), "Books\r\n");
    auto access = open_at_rest(m_server->base_url(), m_dir.path(), "Elsewhere");
    OriginStrip& strip = access.origin_strip();
    ASSERT_TRUE(spin_until([&] { return strip.get_visible(); }));
    Gtk::Button& back_to_portal = MainWindowTestAccess::back_to_portal(strip);
    ASSERT_TRUE(focus_within(*m_window, access.cmdBack()));
    const Screenshot start = settled_shot(*m_window);

    // Reached with the keys, backwards from the first control.
    expect_ring(walk_to(*m_window, access.view_widget(), "shift+Tab", back_to_portal), start,
                back_to_portal, text_colour());
}

TEST_F(FocusRingTest, TheRingStaysUpForTheKeysUntilAClickTakesItDown) {
    auto access = open();
    const Screenshot start = settled_shot(*m_window);
    const unsigned colour = text_colour();
    const Screenshot on_forward = focus_by_keys(*m_window, "Tab", access.cmdForward());
    focus_by_keys(*m_window, "Tab", access.cmdRefresh());
    const Screenshot on_stop = focus_by_keys(*m_window, "Tab", access.cmdStop());
    expect_ring(on_stop, start, access.cmdStop(), colour);

    // A click on a button gives it the focus without a ring and takes the ring off the one
    // that had it, the clicked one included; the next key brings the ring back.
    auto click = [&](Gtk::Widget& button) {
        click_middle(button);
        // Off the button again, so it is not drawn as under the pointer: between Back and
        // Forward, on the panel.
        mouse_at(access.frame(), 60, 22, {});
        EXPECT_TRUE(spin_until([&] {
            const auto pressed_or_under_pointer = Gtk::STATE_FLAG_ACTIVE | Gtk::STATE_FLAG_PRELIGHT;
            return focus_within(*m_window, button) && at_rest(access) &&
                   (button.get_state_flags() & pressed_or_under_pointer) == Gtk::StateFlags(0);
        })) << "the click did not give the button the focus, or it is still pressed";
        return settled_shot(*m_window);
    };
    const Pixels stop_ring = ring_pixels(on_stop, start, access.cmdStop(), colour);
    {
        SCOPED_TRACE("Stop clicked, which had the ring");
        expect_no_ring(click(access.cmdStop()), start, stop_ring);
    }
    {
        SCOPED_TRACE("Alt alone after the click, which moves no focus");
        press_keys(*m_window, "alt");
        expect_no_ring(settled_shot(*m_window), start, stop_ring);
    }
    const Screenshot on_home = focus_by_keys(*m_window, "Tab", access.cmdHome());
    expect_ring(on_home, start, access.cmdHome(), colour);
    {
        SCOPED_TRACE("Forward clicked, while Home had the ring");
        const Screenshot clicked = click(access.cmdForward());
        expect_no_ring(clicked, start, ring_pixels(on_forward, start, access.cmdForward(), colour));
        expect_no_ring(clicked, start, ring_pixels(on_home, start, access.cmdHome(), colour));
    }
    expect_ring(focus_by_keys(*m_window, "shift+Tab", access.cmdBack()), start, access.cmdBack(),
                colour);
}

}  // namespace
}  // namespace tradewick
