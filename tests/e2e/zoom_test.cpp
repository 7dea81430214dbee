// Zoom: Ctrl with +, = and -, 0 and the wheel zoom the page itself; nothing is remembered for
// the next window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "shopper_fixture.h"

namespace tradewick {
namespace {

using namespace e2e;

// The page's width in CSS pixels, as the zoom page names itself ("Zoom 640").
int page_width(MainWindowTestAccess& access) {
    const std::string name = access.view().location_name();
    return name.rfind("Zoom ", 0) == 0 ? std::atoi(name.c_str() + 5) : -1;
}

TEST_F(ShopperTest, KeysAndCtrlWheelZoomThePageAndANewWindowStartsUnzoomed) {
    struct Step {
        const char* name;
        std::function<void(MainWindowTestAccess&)> input;
        double zoom;
    };
    auto key = [this](const char* keys) {
        return [this, keys](MainWindowTestAccess&) { press_keys(*m_window, keys); };
    };
    auto wheel = [](std::vector<std::string> then) {
        return [then](MainWindowTestAccess& a) {
            mouse_at(a.view_widget(), a.view_widget().get_width() / 2.0,
                     a.view_widget().get_height() / 2.0, then);
        };
    };
    const std::vector<std::string> ctrl_wheel_up{"keydown", "ctrl", "click", "4", "keyup", "ctrl"};
    const std::vector<std::string> ctrl_wheel_down{"keydown", "ctrl",  "click",
                                                   "5",       "keyup", "ctrl"};
    const Step steps[] = {
        {"ctrl+plus", key("ctrl+plus"), 1.1},
        {"ctrl+equal", key("ctrl+equal"), 1.25},
        {"ctrl+KP_Add", key("ctrl+KP_Add"), 1.5},
        {"ctrl+minus", key("ctrl+minus"), 1.25},
        {"ctrl+KP_Subtract", key("ctrl+KP_Subtract"), 1.1},
        {"ctrl+0", key("ctrl+0"), 1.0},
        {"ctrl+wheel up", wheel(ctrl_wheel_up), 1.1},
        {"ctrl+wheel down", wheel(ctrl_wheel_down), 1.0},
        {"ctrl+wheel down again", wheel(ctrl_wheel_down), 0.9},
        // A wheel without Ctrl scrolls; the next step shows it zoomed nothing.
        {"wheel alone", wheel({"click", "5"}), 0.9},
        {"ctrl+plus after the plain wheel", key("ctrl+plus"), 1.0},
        {"ctrl+plus once more", key("ctrl+plus"), 1.1},
    };
    auto access = open("Zoom\r\n");
    access.cboCat().set_selected(0);
    ASSERT_TRUE(spin_until([&] { return page_width(access) > 0 && at_rest(access); }));
    const int view_width = access.view_widget().get_width();
    EXPECT_NEAR(page_width(access), view_width, 1);
    const std::string current_url = m_window->current_url();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.input(access);
        EXPECT_TRUE(spin_until([&] {
            return std::abs(access.view().zoom_level() - s.zoom) < 1e-6;
        })) << access.view().zoom_level();
        // The page itself is drawn larger or smaller: fewer or more CSS pixels across.
        EXPECT_TRUE(spin_until([&] {
            return std::abs(page_width(access) - view_width / s.zoom) <= 1.5;
        })) << page_width(access)
            << " at " << s.zoom;
    }
    EXPECT_EQ(m_window->current_url(), current_url);
    EXPECT_TRUE(at_rest(access));

    // Nothing is remembered: the next window starts at 1.
    m_window.reset();
    auto again = open("Zoom\r\n");
    EXPECT_DOUBLE_EQ(again.view().zoom_level(), 1.0);
    again.cboCat().set_selected(0);
    EXPECT_TRUE(spin_until([&] { return std::abs(page_width(again) - view_width) <= 1; }))
        << page_width(again);
}

}  // namespace
}  // namespace tradewick
