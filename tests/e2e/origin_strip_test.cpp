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
#include "x_screen.h"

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

// A page that is one big link running `script` when followed.
std::string script_page(const std::string& title, const std::string& script) {
    return "<!DOCTYPE html><html><head><title>" + title +
           "</title><style>html,body{margin:0;height:100%}a{display:block;height:100%}</style>"
           "</head><body><a href=\"#\" onclick=\"" +
           script + ";return false\">Go</a></body></html>";
}

// What a page writes to pass for the portal's payment form.
constexpr const char* fake_title = "Portal - Payment";
constexpr const char* fake_form =
    "<title>Portal - Payment</title><form>Card number <input name=card></form>";

// Opens a window and writes the fake form into it, with `opened` as window.open's address.
std::string writing_script(const std::string& opened) {
    return "var w = window.open('" + opened + "'); w.document.write('" + fake_form +
           "'); w.document.close()";
}

void expect_same_rect(const Gdk::Rectangle& a, const Gdk::Rectangle& b) {
    EXPECT_EQ(a.get_x(), b.get_x());
    EXPECT_EQ(a.get_y(), b.get_y());
    EXPECT_EQ(a.get_width(), b.get_width());
    EXPECT_EQ(a.get_height(), b.get_height());
}

// The strip and the view below it share `place`, the view's place without the strip: the
// strip slim along its top at the height it asks for, the page from its lower edge down.
void expect_above(Gtk::Widget& strip, Gtk::Widget& view, Gtk::Widget& window,
                  const Gdk::Rectangle& place) {
    const Gdk::Rectangle s = bounds_in(strip, window), v = bounds_in(view, window);
    int minimum = 0, natural = 0;
    strip.get_preferred_height(minimum, natural);
    EXPECT_NEAR(s.get_height(), natural, 1);
    EXPECT_GT(s.get_height(), 0);
    EXPECT_LT(s.get_height(), place.get_height() / 4);
    EXPECT_EQ(s.get_y(), place.get_y());
    EXPECT_EQ(v.get_y(), s.get_y() + s.get_height());
    EXPECT_EQ(v.get_y() + v.get_height(), place.get_y() + place.get_height());
    for (const Gdk::Rectangle& r : {s, v}) {
        EXPECT_EQ(r.get_x(), place.get_x());
        EXPECT_EQ(r.get_width(), place.get_width());
    }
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
        // Pages of the other site that open a window and write into it, each reached from a
        // portal page linking to it.
        const std::string held = url("/adv/held.htm");
        m_site.write("adv/blank.htm", script_page("Writer", writing_script("")));
        m_site.write("adv/fragment.htm", script_page("Writer", writing_script("about:blank#x")));
        m_site.write("adv/loading.htm", script_page("Writer", writing_script(held)));
        m_site.write("adv/script.htm",
                     script_page("Writer", std::string("window.open('javascript:&quot;") +
                                               fake_form + "&quot;')"));
        for (const char* name : {"blank", "fragment", "loading", "script"}) {
            m_site.write("adv/adv" + std::string(name) + ".htm",
                         link_page("To Writer", m_other->base_url() + "/adv/" + name + ".htm"));
        }
        // The other site as a frame over the whole of a portal page.
        m_site.write("adv/advframed.htm",
                     "<!DOCTYPE html><title>Framed Writer</title><iframe style=\"position:fixed;"
                     "inset:0;width:100%;height:100%;border:0\" src=\"" +
                         m_other->base_url() + "/adv/blank.htm\"></iframe>");
        // The portal writing into a window of its own.
        m_site.write("adv/advreceipt.htm",
                     script_page("Receipt Writer",
                                 "var w = window.open(''); w.document.write('<title>Receipt</title>"
                                 "Paid'); w.document.close()"));
        // A window of the other site that sends the main window to a blank page.
        m_site.write("adv/sender.htm",
                     "<!DOCTYPE html><title>Sender</title><script>opener.location = "
                     "'about:blank'</script>");
        m_site.write("adv/advsend.htm",
                     script_page("Send Opener", "window.open('" + m_other->base_url() +
                                                    "/adv/sender.htm', 'sender')"));
        // A page of the other site whose top is a red band, and the way there and back.
        m_site.write("adv/band.htm",
                     "<!DOCTYPE html><title>Band</title><style>html,body{margin:0;height:100%;"
                     "background:#fff}a{display:block;height:100%}</style><a href=\"" +
                         url("/adv/advband.htm") +
                         "\"><div style=\"height:8px;background:#f00\"></div></a>");
        m_site.write("adv/advband.htm",
                     link_page("To Band", m_other->base_url() + "/adv/band.htm"));
        // Nothing listens on that port of the other address, in this test's own network.
        m_site.write("adv/advgone.htm", link_page("To Nowhere", "http://127.0.0.2:2/adv/x.htm"));
        write_program_files(m_dir.path(),
                            "Away\r\nPopup\r\nSecure\r\nPortalPopup\r\nBlank\r\nFragment\r\n"
                            "Loading\r\nScript\r\nFramed\r\nReceipt\r\nSend\r\nGone\r\nBand\r\n");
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

    // The one popup, once it is mapped and titled `title`; null when none came to that.
    PopupWindow* popup_titled(MainWindowTestAccess& access, const std::string& title) {
        const bool came = spin_until([&] {
            const auto popups = access.popups();
            return popups.size() == 1 && popups[0]->get_mapped() && popups[0]->get_title() == title;
        });
        return came ? access.popups()[0] : nullptr;
    }

    void close_popups(MainWindowTestAccess& access) {
        for (PopupWindow* popup : access.popups()) {
            popup->close();
        }
        ASSERT_TRUE(spin_until([&] { return access.popups().empty(); }));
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

    // In the view's place, above the page; the header keeps its place and size.
    ASSERT_TRUE(wait_for_frames(*m_window));
    expect_above(strip, access.view_widget(), *m_window, view_before);
    expect_same_rect(bounds_in(access.frame(), *m_window), frame_before);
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
    ASSERT_TRUE(wait_for_frames(*m_window));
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
    // The strip and the page below it fill the window.
    expect_above(strip, popup->web_view().widget(), *popup,
                 Gdk::Rectangle(0, 0, popup->get_allocated_width(), popup->get_allocated_height()));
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
    EXPECT_EQ(access.view().failure_shown()->problem, LoadProblem::untrusted)
        << access.view().failure_shown()->reason;
    EXPECT_EQ(access.view().address(), m_tls.base_url() + "/pay");
    EXPECT_EQ(strip.place_text(),
              "127.0.0.1:" + m_tls.base_url().substr(m_tls.base_url().rfind(':') + 1));
    EXPECT_EQ(strip.security_text(), "Not secure");
    EXPECT_EQ(access.view().security(), Connection::plain);
}

// A window a page opened empty is that page's, whatever it writes there and however it came
// to be empty: the strip names the page's site from the moment the window shows.
TEST_P(OriginStripTest, AWindowAnotherSiteOpensAndWritesIntoIsNamedAsThatSite) {
    auto access = open();
    struct Case {
        const char* how;
        guint category;
        const char* opener_title;
    };
    const Case cases[] = {
        {"opened empty", 4, "Writer"},
        {"opened on about:blank#x", 5, "Writer"},
        {"still loading a portal page", 6, "Writer"},
        {"opened on a javascript: address", 7, "Writer"},
        {"opened by a frame in a portal page", 8, "Framed Writer"},
    };
    m_server->hold("/adv/held.htm");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const bool framed = std::string(c.opener_title) == "Framed Writer";
        if (framed && GetParam() != Driver::x_input) {
            continue;  // a script of ours cannot click inside another site's frame
        }
        if (framed) {
            show_page(access, c.category, c.opener_title);  // its frame's load ends before

        } else {
            show_page(access, c.category, "To Writer");
            follow_link(access.view_widget());
            ASSERT_TRUE(
                spin_until([&] { return access.title() == c.opener_title && at_rest(access); }));
        }
        follow_link(access.view_widget());
        PopupWindow* popup = popup_titled(access, fake_title);
        ASSERT_NE(popup, nullptr) << access.popups().size();
        EXPECT_TRUE(spin_until([&] { return popup->origin_strip().get_visible(); }));
        EXPECT_EQ(popup->origin_strip().place_text(), other_place());
        EXPECT_EQ(popup->origin_strip().security_text(), "Not secure");
        close_popups(access);
    }
    m_server->release("/adv/held.htm");
}

// The portal's own window, written by the portal, shows no strip, not even as it opens.
TEST_P(OriginStripTest, AWindowThePortalWritesIntoShowsNone) {
    auto access = open();
    show_page(access, 9, "Receipt Writer");
    follow_link(access.view_widget());
    ASSERT_TRUE(spin_until([&] {
        const auto popups = access.popups();
        return popups.size() == 1 && popups[0]->get_mapped();
    }));
    PopupWindow* popup = access.popups()[0];
    EXPECT_FALSE(popup->origin_strip().get_visible());
    ASSERT_TRUE(spin_until([&] { return popup->get_title() == "Receipt"; }));
    ASSERT_TRUE(page_round_trip(popup->web_view().widget()));
    EXPECT_FALSE(popup->origin_strip().get_visible());
}

// A blank page another site's window sent the main window to is not the portal's.
TEST_P(OriginStripTest, AMainWindowAnotherSiteSentToABlankPageIsNamed) {
    auto access = open();
    show_page(access, 10, "Send Opener");
    follow_link(access.view_widget());
    OriginStrip& strip = access.origin_strip();
    ASSERT_TRUE(spin_until([&] {
        return access.view().shown_address() == "about:blank" && at_rest(access) &&
               strip.get_visible();
    })) << access.view().shown_address();
    EXPECT_EQ(strip.place_text(), "A page made by a page");
    EXPECT_EQ(strip.security_text(), "Not secure");
}

// Our page about another site that failed names that site, not the portal.
TEST_P(OriginStripTest, AnotherSiteThatCannotBeReachedIsNamedOnOurPage) {
    auto access = open();
    show_page(access, 11, "To Nowhere");
    follow_link(access.view_widget());
    ASSERT_TRUE(spin_until([&] {
        return access.view().failure_shown().has_value() && at_rest(access);
    })) << access.title();
    EXPECT_EQ(access.view().failure_shown()->problem, LoadProblem::unreachable);
    // The window's title is our page's headline.
    EXPECT_TRUE(spin_until([&] { return access.title() == "127.0.0.2 could not be reached"; }))
        << access.title();
    EXPECT_EQ(access.origin_strip().place_text(), "127.0.0.2:2");
}

// The top of the page shows below the strip, which stands at the same height each time it
// shows again.
TEST_P(OriginStripTest, ThePageStartsBelowTheStripAtTheSameHeightEachTime) {
    TWK_REQUIRE_X();  // the pixels are read from the X server
    auto access = open();
    OriginStrip& strip = access.origin_strip();
    ASSERT_TRUE(wait_for_frames(*m_window));
    const Gdk::Rectangle place = bounds_in(access.view_widget(), *m_window);
    show_page(access, 12, "To Band");
    int first_height = 0;
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE("time " + std::to_string(time));
        follow_link(access.view_widget());
        ASSERT_TRUE(spin_until([&] {
            return access.title() == "Band" && at_rest(access) && strip.get_visible();
        })) << access.title();
        ASSERT_TRUE(page_round_trip(access.view_widget()));
        ASSERT_TRUE(wait_for_frames(*m_window));
        expect_above(strip, access.view_widget(), *m_window, place);
        const int height = strip.get_allocated_height();
        if (time == 1) {
            first_height = height;
        }
        EXPECT_EQ(height, first_height);
        // Just below the strip lies the band the page starts with, and below that the page.
        const Screenshot shot = screenshot(*m_window);
        const Gdk::Rectangle s = box_in_window(strip);
        const int scale = m_window->get_scale_factor();
        const int x = s.get_x() + s.get_width() / 2, below = s.get_y() + s.get_height();
        ASSERT_TRUE(shot.contains(x, below + 12 * scale));
        EXPECT_TRUE(near_colour(shot.at(x, below + 2 * scale), 0xff0000u))
            << std::hex << shot.at(x, below + 2 * scale);
        EXPECT_TRUE(near_colour(shot.at(x, below + 6 * scale), 0xff0000u))
            << std::hex << shot.at(x, below + 6 * scale);
        EXPECT_TRUE(near_colour(shot.at(x, below + 12 * scale), 0xffffffu))
            << std::hex << shot.at(x, below + 12 * scale);
        follow_link(access.view_widget());
        ASSERT_TRUE(spin_until([&] {
            return access.title() == "To Band" && at_rest(access) && !strip.get_visible();
        })) << access.title();
        ASSERT_TRUE(wait_for_frames(*m_window));
        expect_same_rect(bounds_in(access.view_widget(), *m_window), place);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, OriginStripTest, all_drivers, driver_name);

}  // namespace
}  // namespace tradewick
