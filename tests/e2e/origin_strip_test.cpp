// The strip over the view that says where a page not the portal's comes from: through the real
// window, with a second origin on another loopback address and the https test server. Clicks
// are real ones through the X server, or the toolkit's and the page's own from inside.
#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/addresses.h"
#include "drivers.h"
#include "faulty_server.h"
#include "harness.h"
#include "window_access.h"
#include "window_fixture.h"
#include "x_input.h"

namespace tradewick {
namespace {

using namespace e2e;

constexpr const char* home_title = "Portal Home";

// A page that is one big link, so a click in the middle of the view follows it.
std::string link_page(const std::string& title, const std::string& href,
                      const std::string& target = "") {
    return "<!DOCTYPE html><html><head><title>" + title +
           "</title><style>html,body{margin:0;height:100%}a{display:block;height:100%}</style>"
           "</head><body><a href=\"" +
           href + "\"" + (target.empty() ? "" : " target=\"" + target + "\"") +
           ">Go</a></body></html>";
}

void expect_same_rect(const Gdk::Rectangle& a, const Gdk::Rectangle& b) {
    EXPECT_EQ(a.get_x(), b.get_x());
    EXPECT_EQ(a.get_y(), b.get_y());
    EXPECT_EQ(a.get_width(), b.get_width());
    EXPECT_EQ(a.get_height(), b.get_height());
}

// The strip lies along the top of the view, as wide as it and slim.
void expect_over_top_of(Gtk::Widget& strip, Gtk::Widget& view, Gtk::Widget& window) {
    const Gdk::Rectangle s = bounds_in(strip, window), v = bounds_in(view, window);
    EXPECT_NEAR(s.get_y(), v.get_y(), 1);
    EXPECT_NEAR(s.get_x(), v.get_x(), 1);
    EXPECT_NEAR(s.get_width(), v.get_width(), 1);
    EXPECT_GT(s.get_height(), 0);
    EXPECT_LT(s.get_height(), v.get_height() / 4);
}

class OriginStripTest : public WindowTest, public testing::WithParamInterface<Driver> {
  protected:
    void SetUp() override {
        TWK_SKIP_UNLESS_AVAILABLE(GetParam());
        TWK_REQUIRE_REDRAWS();  // the strip's place is read once the window has been drawn
        std::filesystem::create_directories(m_site.path() / "adv");
        m_server = std::make_unique<portal::PortalServer>(m_site.path().string());
        m_server->start(0);
        m_other = std::make_unique<portal::PortalServer>(m_site.path().string());
        m_other->start(0, "127.0.0.2");
        const std::string elsewhere = m_other->base_url() + "/adv/elsewhere.htm";
        m_site.write("adv/index.htm", link_page(home_title, "advaway.htm"));
        m_site.write("adv/advaway.htm", link_page("To Elsewhere", elsewhere));
        m_site.write("adv/advpopup.htm", link_page("Popup Opener", elsewhere, "_blank"));
        m_site.write("adv/advportalpopup.htm",
                     link_page("Portal Popup Opener", url("/adv/elsewhere.htm"), "_blank"));
        m_site.write("adv/advsecure.htm", link_page("To Secure", m_tls.base_url() + "/pay"));
        m_site.write("adv/elsewhere.htm", link_page("Elsewhere", url("/adv/index.htm")));
        write_program_files(m_dir.path(), "Away\r\nPopup\r\nSecure\r\nPortalPopup\r\n");
    }

    MainWindowTestAccess open() {
        return open_at_rest(m_server->base_url(), m_dir.path(), home_title);
    }

    void show_page(MainWindowTestAccess& access, guint index, const std::string& title) {
        access.cboCat().set_selected(index);
        ASSERT_TRUE(spin_until([&] { return access.title() == title && at_rest(access); }))
            << "title: " << access.title();
    }

    // Follows the page's one link, which covers the whole view.
    void follow_link(Gtk::Widget& view) {
        if (GetParam() == Driver::x_input) {
            click_middle(view);
        } else {
            click_in_page(view, "a");
        }
    }

    std::string other_place() const { return "127.0.0.2:" + std::to_string(m_other->port()); }

    TempDir m_site;
    std::unique_ptr<portal::PortalServer> m_other;
    UntrustedTlsPortal m_tls;
};

TEST_P(OriginStripTest, NamesAnotherOriginOverTheViewUntilTheShopperIsBackOnThePortal) {
    auto access = open();
    OriginStrip& strip = access.origin_strip();
    EXPECT_FALSE(strip.get_visible());
    ASSERT_TRUE(wait_for_frames(*m_window));
    const Gdk::Rectangle view_before = bounds_in(access.view_widget(), *m_window);
    const Gdk::Rectangle frame_before = bounds_in(access.frame(), *m_window);
    const TwipsRect view_rect = access.client_area().rect(access.view_widget());

    // The help page is ours.
    press(GetParam(), *m_window, access.mnuHelp());
    ASSERT_TRUE(spin_until([&] { return access.title() == "Help" && at_rest(access); }));
    EXPECT_FALSE(strip.get_visible());

    show_page(access, 0, "To Elsewhere");
    EXPECT_FALSE(strip.get_visible());
    follow_link(access.view_widget());
    ASSERT_TRUE(spin_until([&] {
        return access.title() == "Elsewhere" && at_rest(access) && strip.get_visible();
    })) << access.title();
    EXPECT_EQ(strip.place_text(), other_place());
    EXPECT_EQ(strip.security_text(), "Not secure");
    EXPECT_EQ(access.view().security(), Connection::plain);

    // Over the top of the view; the view and the header keep their places and sizes.
    ASSERT_TRUE(wait_for_frames(*m_window));
    expect_over_top_of(strip, access.view_widget(), *m_window);
    expect_same_rect(bounds_in(access.view_widget(), *m_window), view_before);
    expect_same_rect(bounds_in(access.frame(), *m_window), frame_before);
    EXPECT_EQ(access.client_area().rect(access.view_widget()), view_rect);
    if (const char* path = std::getenv("TWK_ORIGIN_STRIP_SCREENSHOT")) {
        Rendering shot = render(*m_window);
        Gdk::Pixbuf::create_from_data(shot.rgba.data(), Gdk::COLORSPACE_RGB, true, 8, shot.width,
                                      shot.height, shot.width * 4)
            ->save(path, "png");
    }

    // Its button leads to the start page, as Home would, and the strip goes; not before the
    // portal's page has come, since until then the other one is still on screen.
    m_server->clear_log();
    m_server->hold("/adv/index.htm");
    press(GetParam(), *m_window, MainWindowTestAccess::back_to_portal(strip));
    ASSERT_TRUE(spin_until([&] { return requested("/adv/index.htm"); }));
    ASSERT_TRUE(page_round_trip(access.view_widget()));
    EXPECT_TRUE(strip.get_visible());
    EXPECT_EQ(strip.place_text(), other_place());
    m_server->release("/adv/index.htm");
    ASSERT_TRUE(spin_until([&] { return access.title() == home_title && at_rest(access); }))
        << access.title();
    const std::string start = start_page_address(m_server->base_url());
    EXPECT_EQ(access.view().address(), start);
    EXPECT_EQ(m_window->current_url(), start);
    EXPECT_FALSE(strip.get_visible());

    // History leads there and back again: the strip follows the page shown.
    press(GetParam(), *m_window, access.cmdBack());
    ASSERT_TRUE(spin_until([&] {
        return access.title() == "Elsewhere" && at_rest(access) && strip.get_visible();
    })) << access.title();
    EXPECT_EQ(strip.place_text(), other_place());
    ASSERT_TRUE(wait_for_frames(*m_window));
    ASSERT_TRUE(page_round_trip(access.view_widget()));
    press(GetParam(), *m_window, access.cmdBack());
    ASSERT_TRUE(spin_until([&] { return access.title() == "To Elsewhere" && at_rest(access); }))
        << access.title();
    EXPECT_FALSE(strip.get_visible());
    expect_same_rect(bounds_in(access.view_widget(), *m_window), view_before);
}

TEST_P(OriginStripTest, APopupOnAnotherOriginShowsItAndItsButtonLoadsThePortalThere) {
    auto access = open();
    // A popup of the portal's own shows none.
    show_page(access, 3, "Portal Popup Opener");
    follow_link(access.view_widget());
    ASSERT_TRUE(spin_until([&] {
        const auto popups = access.popups();
        return popups.size() == 1 && popups[0]->get_mapped() &&
               popups[0]->get_title() == "Elsewhere" && !popups[0]->web_view().busy();
    })) << access.popups().size();
    ASSERT_TRUE(page_round_trip(access.popups()[0]->web_view().widget()));
    EXPECT_FALSE(access.popups()[0]->origin_strip().get_visible());
    access.popups()[0]->close();
    ASSERT_TRUE(spin_until([&] { return access.popups().empty(); }));

    show_page(access, 1, "Popup Opener");
    const std::string shown = access.view().address();
    follow_link(access.view_widget());
    ASSERT_TRUE(spin_until([&] {
        const auto popups = access.popups();
        return popups.size() == 1 && popups[0]->get_mapped() &&
               popups[0]->get_title() == "Elsewhere" && popups[0]->origin_strip().get_visible();
    })) << access.popups().size();
    PopupWindow* popup = access.popups()[0];
    OriginStrip& strip = popup->origin_strip();
    EXPECT_EQ(strip.place_text(), other_place());
    EXPECT_EQ(strip.security_text(), "Not secure");
    ASSERT_TRUE(wait_for_frames(*popup));
    expect_over_top_of(strip, popup->web_view().widget(), *popup);
    // The view fills the window still: the strip lies over it.
    EXPECT_NEAR(bounds_in(popup->web_view().widget(), *popup).get_height(), popup->get_height(), 1);
    EXPECT_FALSE(access.origin_strip().get_visible());  // the main window is on the portal

    press(GetParam(), *popup, MainWindowTestAccess::back_to_portal(strip));
    ASSERT_TRUE(spin_until([&] {
        return popup->get_title() == home_title && !popup->web_view().busy() &&
               !strip.get_visible();
    })) << popup->get_title();
    EXPECT_EQ(popup->web_view().address(), start_page_address(m_server->base_url()));
    EXPECT_EQ(access.view().address(), shown);
    EXPECT_EQ(access.title(), "Popup Opener");
}

// The test server's certificate is made for the run and no system trusts it: the engine refuses
// it, and our page about that stands at its address, which the strip names as not secure.
TEST_P(OriginStripTest, AnUntrustedHttpsSiteIsNotSecure) {
    auto access = open();
    show_page(access, 2, "To Secure");
    follow_link(access.view_widget());
    OriginStrip& strip = access.origin_strip();
    ASSERT_TRUE(spin_until([&] {
        return access.view().failure_shown().has_value() && at_rest(access) && strip.get_visible();
    }));
    EXPECT_EQ(access.view().failure_shown()->problem, LoadProblem::untrusted);
    EXPECT_EQ(access.view().address(), m_tls.base_url() + "/pay");
    EXPECT_EQ(strip.place_text(),
              "127.0.0.1:" + m_tls.base_url().substr(m_tls.base_url().rfind(':') + 1));
    EXPECT_EQ(strip.security_text(), "Not secure");
    EXPECT_EQ(access.view().security(), Connection::plain);
}

INSTANTIATE_TEST_SUITE_P(Drivers, OriginStripTest, all_drivers, driver_name);

}  // namespace
}  // namespace tradewick
