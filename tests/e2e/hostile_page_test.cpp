// What a page of the portal, or of another site inside it, may do to the shopper's window:
// ask for a password, end the page engine, hold the pointer, go full screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/page_tools.h"
#include "portal_server.h"
#include "shopper_fixture.h"

namespace tradewick {
namespace {

using namespace e2e;

constexpr const char* sign_in_realm = "Basic realm=\"Portal sign-in\"";

// The engine's password dialog inside `view`, if it shows one.
GtkWidget* password_dialog(Gtk::Widget& view) {
    GtkWidget* found = nullptr;
    for_each_descendant(view.gobj(), [&](GtkWidget* w) {
        if (!found && std::string(G_OBJECT_TYPE_NAME(w)) == "WebKitAuthenticationDialog") {
            found = w;
        }
    });
    return found;
}

// The texts of the labels inside `widget`.
std::vector<std::string> label_texts(GtkWidget* widget) {
    std::vector<std::string> texts;
    for_each_descendant(widget, [&](GtkWidget* w) {
        if (GTK_IS_LABEL(w)) {
            texts.emplace_back(gtk_label_get_text(GTK_LABEL(w)));
        }
    });
    return texts;
}

bool any_contains(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& text : texts) {
        if (text.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// An advert from another site asks for a password over the basket: it gets its answer without
// one, and the shopper sees no dialog.
TEST_F(ShopperTest, AFrameOfAnotherSiteGetsNoPasswordDialog) {
    portal::PortalServer other(test_pages_dir());
    other.start(m_server->port(), "127.0.0.2");
    other.set_answer("/adv/signin.htm", 401, {{"WWW-Authenticate", sign_in_realm}});
    auto access = open("SignInAd\r\n");
    show_page(access, 0, "Advert loaded");
    const auto asked = other.requested_paths();
    EXPECT_EQ(asked, std::vector<std::string>{"/adv/signin.htm"});
    EXPECT_EQ(password_dialog(access.view_widget()), nullptr);
    EXPECT_EQ(access.view().address(), url("/adv/advsigninad.htm"));
}

// The portal's own page may ask; the dialog names the portal's host, and Cancel takes it away.
TEST_F(ShopperTest, ThePagesOwnSiteAsksForAPasswordInADialogNamingIt) {
    m_server->set_answer("/adv/advsignin.htm", 401, {{"WWW-Authenticate", sign_in_realm}});
    auto access = open("SignIn\r\n");
    access.cboCat().set_selected(0);
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(spin_until([&] {
        dialog = password_dialog(access.view_widget());
        return dialog && gtk_widget_get_mapped(dialog);
    }));
    const auto texts = label_texts(dialog);
    EXPECT_TRUE(any_contains(texts, "127.0.0.1:" + std::to_string(m_server->port())))
        << testing::PrintToString(texts);
    EXPECT_TRUE(any_contains(texts, "Portal sign-in")) << testing::PrintToString(texts);

    GtkWidget* cancel = button_labelled(dialog, "Cancel");
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(wait_for_frames(*m_window));  // laid out, so the click finds the button
    click_middle(*Glib::wrap(cancel));
    EXPECT_TRUE(
        spin_until([&] { return !password_dialog(access.view_widget()) && at_rest(access); }));
}

// The engine ends its page process itself when a page's answer sends it to a local file. A
// window an advert's link opens on another site has an engine of its own: the basket stays.
TEST_F(ShopperTest, AForeignLinksWindowSentToAFileEndsOnlyItsOwnEngine) {
    portal::PortalServer other(test_pages_dir());
    other.start(m_server->port(), "127.0.0.2");
    other.set_answer("/adv/away.htm", 302, {{"Location", "file:///etc/hostname"}});
    auto access = open("ForeignPopup\r\n");
    show_page(access, 0, "Basket");
    click_middle(access.view_widget());
    ASSERT_TRUE(spin_until([&] {
        const auto popups = access.popups();
        if (popups.size() != 1) {
            return false;
        }
        const auto failure = popups[0]->web_view().failure_shown();
        return failure && failure->problem == LoadProblem::engine_ended;
    })) << access.popups().size();
    EXPECT_EQ(other.requested_paths(), std::vector<std::string>{"/adv/away.htm"});
    ASSERT_TRUE(page_round_trip(access.view_widget()));
    EXPECT_FALSE(access.view().failure_shown().has_value());
    EXPECT_EQ(access.title(), "Basket");
    EXPECT_EQ(access.view().address(), url("/adv/advforeignpopup.htm"));
}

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

// A popup's page likewise: the notice stands in the popup.
TEST_F(ShopperTest, FullScreenInAPopupTellsHowToLeaveThere) {
    auto access = open("FullScreenPopup\r\n");
    show_page(access, 0, "Trailers");
    click_middle(access.view_widget());
    ASSERT_TRUE(spin_until([&] {
        const auto popups = access.popups();
        return popups.size() == 1 && popups[0]->get_mapped() && popups[0]->get_title() == "Film" &&
               !popups[0]->web_view().busy();
    })) << access.popups().size();
    PopupWindow& popup = *access.popups()[0];
    click_middle(popup.web_view().widget());
    ASSERT_TRUE(spin_until([&] { return popup.get_title() == "Full screen"; }))
        << popup.get_title();
    EXPECT_TRUE(spin_until([&] { return popup.notice().get_mapped(); }));
    EXPECT_EQ(popup.notice().text(), full_screen_notice);
    EXPECT_FALSE(access.notice().get_visible());  // the main window's page did nothing
    press_keys(popup, "Escape");
    EXPECT_TRUE(spin_until([&] { return popup.get_title() == "Window"; })) << popup.get_title();
}

}  // namespace
}  // namespace tradewick
