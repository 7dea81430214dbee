// What Stop ends and what goes on after it, through real clicks on the test pages: the page's
// own moves are over until the shopper uses the page again or a new page is shown.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "shopper_fixture.h"

namespace tradewick {
namespace {

using namespace e2e;

constexpr const char* categories = "Later\r\nFetched\r\nOnward\r\nAway\r\nOwn\r\n";

// The xdotool words that move the pointer to the middle of `widget`.
std::vector<std::string> to_middle_of(Gtk::Widget& widget) {
    GtkWidget* top = gtk_widget_get_toplevel(widget.gobj());
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(widget.gobj(), top, widget.get_allocated_width() / 2,
                                     widget.get_allocated_height() / 2, &x, &y);
    const int scale = gtk_widget_get_scale_factor(top);  // the X server counts device pixels
    return {"mousemove", "--window", x_window_of(widget), std::to_string(x * scale),
            std::to_string(y * scale)};
}

TEST_F(ShopperTest, AfterStopAClickInThePageLetsTheMoveItStartsGoOn) {
    struct Case {
        const char* name;
        guint entry;
        const char* title;
        const char* arrived;  // the title where the page's move leads
        unsigned answer_ms;   // how long the portal takes over the fetch of advheld.htm
    };
    const Case cases[] = {
        {"a button whose script goes on 1.5 s later", 0, "Later", "Arrived later", 0},
        {"a form sent by script once a fetch has answered, 1.5 s later", 1, "Fetched",
         "Arrived by=fetch", 1500},
        {"a link to a page that moves on as it loads", 2, "Onward", "Arrived redirect", 0},
    };
    auto access = open(categories);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show_page(access, c.entry, c.title);
        click_middle(access.cmdStop());
        ASSERT_TRUE(spin_until([&] { return at_rest(access); }));
        const std::size_t before = count("/adv/advarrived.htm");
        m_server->set_delay("/adv/advheld.htm", c.answer_ms);
        click_middle(access.view_widget());
        EXPECT_TRUE(spin_until([&] { return access.title() == c.arrived && at_rest(access); }, 20s))
            << access.title();
        EXPECT_EQ(count("/adv/advarrived.htm"), before + 1);
        EXPECT_EQ(access.view().address().rfind(url("/adv/advarrived.htm?"), 0), 0u)
            << access.view().address();
    }
}

TEST_F(ShopperTest, StopEndsWhatThePageHadUnderWayUntilANewPageIsShown) {
    auto access = open(categories);
    // The page moves on once the portal has answered a question of its own.
    m_server->hold("/adv/advheld.htm");
    show_page(access, 4, "Own");
    ASSERT_TRUE(spin_until([&] { return count("/adv/advheld.htm") == 1; }));
    click_middle(access.cmdStop());
    m_server->release("/adv/advheld.htm");
    ASSERT_TRUE(spin_until([&] { return access.title() == "Own - tried"; })) << access.title();
    // Its move has come to the view once the engine answers a question sent after it.
    ASSERT_TRUE(page_round_trip(access.view_widget()));
    EXPECT_TRUE(spin_until([&] { return at_rest(access); }));
    EXPECT_EQ(count("/adv/advarrived.htm"), 0u);
    EXPECT_EQ(access.view().address(), url("/adv/advown.htm"));
    EXPECT_EQ(access.title(), "Own - tried");

    // The page shown again moves on as it did before the Stop.
    click_middle(access.cmdRefresh());
    EXPECT_TRUE(spin_until([&] { return access.title() == "Arrived own" && at_rest(access); }))
        << access.title();
    EXPECT_EQ(count("/adv/advarrived.htm"), 1u);
}

TEST_F(ShopperTest, LinkClickedRightAfterStopIsShown) {
    // The page with the link on the portal or on another site, and a load of the portal's to
    // Stop: just asked for, or held at the portal, while the page stays.
    portal::PortalServer other(test_pages_dir());
    other.start(0, "127.0.0.2");
    struct Case {
        const char* name;
        std::string site;  // of the page with the link
        bool at_portal;    // Stop once the portal holds the request, not as it is asked for
    };
    const Case cases[] = {
        {"on the portal, just asked for", m_server->base_url(), false},
        {"on the portal, at the portal", m_server->base_url(), true},
        {"on another site, just asked for", other.base_url(), false},
        {"on another site, at the portal", other.base_url(), true},
    };
    auto access = open(categories);
    m_server->hold("/adv/advsecond.htm");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        access.view().navigate(c.site + "/adv/advaway.htm");
        ASSERT_TRUE(spin_until([&] { return access.title() == "Away" && at_rest(access); }));
        const std::size_t asked = count("/adv/advsecond.htm");
        access.view().navigate(url("/adv/advsecond.htm"));
        if (c.at_portal) {
            ASSERT_TRUE(spin_until([&] { return count("/adv/advsecond.htm") == asked + 1; }));
        }
        // Stop, and at once a click on the page's link, in one go.
        std::vector<std::string> then{"click", "1"};
        for (auto& word : to_middle_of(access.view_widget())) {
            then.push_back(std::move(word));
        }
        then.insert(then.end(), {"click", "1"});
        mouse_at(access.cmdStop(), access.cmdStop().get_allocated_width() / 2.0,
                 access.cmdStop().get_allocated_height() / 2.0, then);
        EXPECT_TRUE(spin_until([&] { return access.title() == "Arrived link" && at_rest(access); }))
            << access.title();
        EXPECT_EQ(access.view().address(), c.site + "/adv/advarrived.htm?link");
    }
    m_server->release_all();
}

}  // namespace
}  // namespace tradewick
