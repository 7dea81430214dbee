// What a page of the portal, or of another site inside it, may do to the shopper's window:
// hold the pointer, go full screen.
#include <gtest/gtest.h>

#include <string>

#include "core/page_tools.h"
#include "shopper_fixture.h"

namespace tradewick {
namespace {

using namespace e2e;

// The engine would grant it without a word, and the shopper's pointer would be gone.
TEST_F(ShopperTest, PointerLockIsRefused) {
    auto access = open("PointerLock\r\n");
    show_page(access, 0, "Game");
    click_middle(access.view_widget());
    ASSERT_TRUE(spin_until([&] { return access.title() != "Game"; }));
    EXPECT_EQ(access.title(), "Lock refused");
}

// The page fills the screen: the shopper is told how to leave, and Esc does.
TEST_F(ShopperTest, FullScreenTellsHowToLeaveAndEscLeaves) {
    auto access = open("FullScreen\r\n");
    show_page(access, 0, "Film");
    EXPECT_FALSE(access.notice().get_visible());
    click_middle(access.view_widget());
    ASSERT_TRUE(spin_until([&] { return access.title() == "Full screen"; })) << access.title();
    EXPECT_TRUE(spin_until([&] {
        return x_property(*m_window, "_NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN") !=
               std::string::npos;
    })) << x_property(*m_window, "_NET_WM_STATE");
    EXPECT_TRUE(access.notice().get_mapped());
    EXPECT_EQ(access.notice().text(), full_screen_notice);
    // For a few seconds only: the page is what the shopper came for.
    EXPECT_TRUE(spin_until([&] { return !access.notice().get_visible(); }, 20s));

    press_keys(*m_window, "Escape");
    ASSERT_TRUE(spin_until([&] { return access.title() == "Window"; })) << access.title();
    EXPECT_TRUE(spin_until([&] {
        return x_property(*m_window, "_NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN") ==
               std::string::npos;
    })) << x_property(*m_window, "_NET_WM_STATE");
}

}  // namespace
}  // namespace tradewick
