// Windows a page opens: a popup that reaches its opener and closes itself, and popups that go
// with the main window.
#include <gtest/gtest.h>

#include <string>

#include "shopper_fixture.h"

namespace tradewick {
namespace {

using namespace e2e;

TEST_F(ShopperTest, PageOpensAPopupThatReachesItsOpenerAndClosesItself) {
    struct Case {
        const char* name;
        guint entry;
        const char* opener_title;
        const char* title_after;  // window.open's page tells its opener; target=_blank's cannot
        int width, height;        // the size the page asked for; 0: none
    };
    const Case cases[] = {
        {"window.open", 0, "Opener", "Opener - paid", 420, 360},
        {"target=_blank", 1, "Blank Opener", "Blank Opener", 0, 0},
    };
    auto access = open("Open\r\nBlank\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show_page(access, c.entry, c.opener_title);
        const std::string shown = access.view().address();
        const std::string current_url = m_window->current_url();
        int main_navigations = 0;
        sigc::connection watch =
            access.view().signal_before_navigate2().connect([&] { ++main_navigations; });

        click_middle(access.view_widget());
        ASSERT_TRUE(spin_until([&] {
            const auto popups = access.popups();
            return popups.size() == 1 && popups[0]->get_mapped() &&
                   popups[0]->get_title() == "Payment";
        })) << access.popups().size();
        PopupWindow* popup = access.popups()[0];
        EXPECT_EQ(popup->web_view().address(), url("/adv/popup.htm"));
        EXPECT_TRUE(popup->get_style_context()->has_class(skinned_window_class));
        if (c.width > 0) {
            int width = 0, height = 0;
            popup->get_default_size(width, height);
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }

        // The main window's own state is the page's to change, not the popup's.
        EXPECT_TRUE(spin_until([&] { return access.title() == c.title_after && at_rest(access); }))
            << access.title();
        watch.disconnect();
        EXPECT_EQ(main_navigations, 0);
        EXPECT_EQ(access.view().address(), shown);
        EXPECT_EQ(m_window->current_url(), current_url);
        EXPECT_EQ(access.logo_tops(), rest_logo_tops);
        EXPECT_DOUBLE_EQ(popup->web_view().zoom_level(), 1.0);

        // Its page closes it (window.close()), and it is destroyed.
        click_middle(popup->web_view().widget());
        EXPECT_TRUE(spin_until([&] { return access.popups().empty(); }));
        for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
            EXPECT_NE(window->get_title(), "Payment");
        }
        EXPECT_EQ(access.title(), c.title_after);
        EXPECT_TRUE(at_rest(access));
    }
}

TEST_F(ShopperTest, PopupsGoWithTheMainWindow) {
    auto access = open("Open\r\n");
    show_page(access, 0, "Opener");
    click_middle(access.view_widget());
    ASSERT_TRUE(spin_until([&] {
        return access.popups().size() == 1 && access.popups()[0]->get_mapped() &&
               access.popups()[0]->get_title() == "Payment";
    }));
    // One more, still loading when the window goes.
    m_server->hold("/adv/popup.htm");
    click_middle(access.view_widget());
    ASSERT_TRUE(spin_until([&] { return m_server->pending_count() == 1; }));

    m_window.reset();
    ASSERT_TRUE(spin_until_idle());
    std::size_t shown = 0;
    for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
        if (window->get_visible()) {
            ++shown;
        }
    }
    EXPECT_EQ(shown, 0u);
    m_server->release_all();
}

TEST_F(ShopperTest, OneClickOpensOneWindowHoweverManyThePageAsksFor) {
    // The same page twice, so it comes afresh for the second click.
    auto access = open("Manywindows\r\nManywindows\r\n");
    for (guint click = 0; click < 2; ++click) {
        SCOPED_TRACE(click);
        show_page(access, click, "Many Windows");
        ASSERT_EQ(run_program({"xdotool", "windowactivate", "--sync", x_window_of(*m_window)}), 0);
        click_middle(access.view_widget());
        // The page has asked for all of them and the one window's page has told it so.
        ASSERT_TRUE(spin_until([&] { return access.title() == "Asked for 200 - paid"; }))
            << access.title();
        ASSERT_TRUE(page_round_trip(access.view_widget()));
        ASSERT_EQ(access.popups().size(), 1u);
        EXPECT_TRUE(access.notice().get_visible());
        EXPECT_EQ(access.notice().text(),
                  "Did not open 199 more windows of the page: one for each click");
        // Its page closes it.
        PopupWindow* popup = access.popups()[0];
        ASSERT_TRUE(spin_until([&] { return popup->get_mapped() && !popup->web_view().busy(); }));
        ASSERT_TRUE(wait_for_frames(*popup));
        click_middle(popup->web_view().widget());
        ASSERT_TRUE(spin_until([&] { return access.popups().empty(); }));
    }
}

}  // namespace
}  // namespace tradewick
