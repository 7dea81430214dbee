// The mouse's side buttons run Back and Forward, over the page and over the header.
#include <gtest/gtest.h>

#include <string>

#include "shopper_fixture.h"

namespace tradewick {
namespace {

using namespace e2e;

TEST_F(ShopperTest, MouseBackAndForwardButtonsRunBackAndForward) {
    auto access = open("Second\r\n");
    show_page(access, 0, "Second");
    const std::string current_url = m_window->current_url();
    struct Case {
        const char* name;
        Gtk::Widget* over;
        double x, y;
        const char* button;
        std::string shown;  // where the view is afterwards
    };
    Gtk::Widget& view = access.view_widget();
    // The header's corner left of the Back button, where no control is.
    const Case cases[] = {
        {"back over the page", &view, view.get_width() / 2.0, view.get_height() / 2.0, "8",
         url("/adv/index.htm")},
        {"forward over the page", &view, view.get_width() / 2.0, view.get_height() / 2.0, "9",
         url("/adv/advsecond.htm")},
        {"back over the header", &access.frame(), 4, 9, "8", url("/adv/index.htm")},
        {"forward over the header", &access.frame(), 4, 9, "9", url("/adv/advsecond.htm")},
        {"forward with nothing ahead", &view, 10, 10, "9", url("/adv/advsecond.htm")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = access.view().address();
        int backs = 0, forwards = 0;
        sigc::connection back = access.cmdBack().signal_clicked().connect([&] { ++backs; });
        sigc::connection forward =
            access.cmdForward().signal_clicked().connect([&] { ++forwards; });
        bool indicator_ran = false;
        sigc::connection navigated = access.view().signal_before_navigate2().connect(
            [&] { indicator_ran = access.timer_enabled(); });
        mouse_at(*c.over, c.x, c.y, {"click", c.button});
        EXPECT_TRUE(spin_until([&] {
            return access.view().address() == c.shown && at_rest(access);
        })) << access.view().address();
        if (c.shown != before) {
            EXPECT_TRUE(indicator_ran);
        }
        // A second step would have begun once the button has been handled here and in the
        // page, and would have ended by the time the view is at rest again.
        x_round_trip();
        ASSERT_TRUE(page_round_trip(access.view_widget()));
        ASSERT_TRUE(spin_until([&] { return at_rest(access); }));
        back.disconnect();
        forward.disconnect();
        navigated.disconnect();
        EXPECT_EQ(access.view().address(), c.shown);  // one step, not two
        EXPECT_EQ(backs + forwards, 0);               // the handlers run, not the buttons' clicks
        EXPECT_EQ(m_window->current_url(), current_url);
    }
}

}  // namespace
}  // namespace tradewick
