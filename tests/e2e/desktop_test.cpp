// The windows as any desktop shows them, X11 or Wayland. Every warning GTK or GDK logs fails a
// test (the fixture's log watch), so code meant for one kind of desktop that runs on the other
// shows. What a user does with the keys runs with either driver: real keys through the X server,
// or key events made in this process, which Wayland allows too.
#include <gtest/gtest.h>

#include <gdkmm/monitor.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "about_access.h"
#include "drivers.h"
#include "harness.h"
#include "window_access.h"
#include "window_fixture.h"

namespace tradewick {
namespace {

using namespace e2e;

constexpr const char* home_title = "Shopper Home";

class DesktopTest : public WindowTest {
  protected:
    explicit DesktopTest(LogCheck log_check = LogCheck::at_the_end) : WindowTest(log_check) {}

    void SetUp() override { m_server = start_portal(test_pages_dir()); }

    MainWindowTestAccess open(const std::string& categories) {
        write_program_files(m_dir.path(), categories);
        return open_at_rest(m_server->base_url(), m_dir.path(), home_title);
    }

    void show_page(MainWindowTestAccess& access, guint index, const std::string& title) {
        access.cboCat().set_selected(index);
        ASSERT_TRUE(spin_until([&] { return access.title() == title && at_rest(access); }))
            << "title: " << access.title();
    }
};

TEST_F(DesktopTest, MainWindowOpensMaximizedAndIsNamedAfterThePageItShows) {
    write_program_files(m_dir.path(), "Find\r\nPrint\r\n");
    m_window = std::make_unique<MainWindow>(
        MainWindowSettings{m_server->base_url(), m_dir.path().string()});
    // The states the desktop gives the window, from its first on.
    std::vector<Gdk::WindowState> states;
    auto state_watch =
        m_window->signal_window_state_event().connect([&](GdkEventWindowState* event) {
            states.push_back(static_cast<Gdk::WindowState>(event->new_window_state));
            return false;
        });
    ASSERT_TRUE(show_at_rest(*m_window, home_title));
    MainWindowTestAccess access(*m_window);
    // The desktop's answer. A kiosk shows every window full screen instead; only a Wayland
    // kiosk is tried here.
    const bool kiosk = on_wayland();
    const auto shown_as_asked = [&](Gdk::WindowState state) {
        return (state & Gdk::WINDOW_STATE_MAXIMIZED) ||
               (kiosk && (state & Gdk::WINDOW_STATE_FULLSCREEN));
    };
    EXPECT_TRUE(spin_until([&] { return !states.empty() && shown_as_asked(states.back()); }));
    // Asked for before the window is shown, so the desktop shows it maximized at once: it is
    // never shown restored first.
    const auto first_shown = std::find_if(states.begin(), states.end(), [](Gdk::WindowState s) {
        return !(s & Gdk::WINDOW_STATE_WITHDRAWN);
    });
    ASSERT_NE(first_shown, states.end());
    EXPECT_TRUE(shown_as_asked(*first_shown)) << static_cast<int>(*first_shown);
    state_watch.disconnect();
    if (!kiosk) {
        EXPECT_TRUE(access.maximized());
        EXPECT_FALSE(states.back() & Gdk::WINDOW_STATE_FULLSCREEN);
    }
    // Either way it spans its monitor from side to side.
    auto monitor = m_window->get_display()->get_monitor_at_window(m_window->get_window());
    ASSERT_TRUE(monitor);
    Gdk::Rectangle area;
    monitor->get_geometry(area);
    EXPECT_TRUE(spin_until([&] { return m_window->get_allocated_width() == area.get_width(); }))
        << m_window->get_allocated_width() << " in " << area.get_width();

    struct Case {
        guint entry;
        std::string path;
        std::string title;
    };
    const Case cases[] = {{0, "/adv/advfind.htm", "Find"}, {1, "/adv/advprint.htm", "Invoice"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<std::string> titles;
        sigc::connection watch = m_window->property_title().signal_changed().connect(
            [&] { titles.push_back(m_window->get_title()); });
        // Held until the indicator has had a tick while it loads: a page that has come in
        // whole before the first tick is never announced as being read.
        m_server->hold(c.path);
        access.cboCat().set_selected(c.entry);
        EXPECT_TRUE(spin_until([&] { return !titles.empty(); }));
        m_server->release(c.path);
        EXPECT_TRUE(spin_until([&] { return access.title() == c.title && at_rest(access); }))
            << "title: " << access.title();
        watch.disconnect();
        ASSERT_FALSE(titles.empty());
        EXPECT_EQ(titles.front(), "Reading page...");
        EXPECT_EQ(titles.back(), c.title);
    }
}

TEST_F(DesktopTest, AboutIsAModalDialogOverTheMainWindowThatOkCloses) {
    auto access = open("Find\r\n");
    click(access.mnuAbout());
    AboutWindow* about = nullptr;
    ASSERT_TRUE(spin_until([&] {
        about = access.about();
        return about && about->get_mapped() &&
               AboutWindowTestAccess(*about).cmdOK().get_allocated_width() > 1;
    }));
    EXPECT_EQ(about->get_title(), "About Tradewick");
    EXPECT_TRUE(about->get_modal());
    EXPECT_EQ(about->get_transient_for(), m_window.get());
    EXPECT_FALSE(about->get_resizable());
    // Its fixed size, inside whatever frame the desktop or the toolkit draws around it.
    components::TwipsLayout& area = AboutWindowTestAccess(*about).client_area();
    EXPECT_EQ(area.get_allocated_width(), 478);
    EXPECT_EQ(area.get_allocated_height(), 142);

    click(AboutWindowTestAccess(*about).cmdOK());
    EXPECT_TRUE(spin_until([&] { return !access.about() || !access.about()->get_visible(); }));
    EXPECT_EQ(access.title(), home_title);
}

TEST_F(DesktopTest, PageOpensAPopupWhichClosesItself) {
    auto access = open("Open\r\n");
    show_page(access, 0, "Opener");
    click_in_page(access.view_widget(), "button");
    PopupWindow* popup = nullptr;
    ASSERT_TRUE(spin_until([&] {
        const auto popups = access.popups();
        popup = popups.size() == 1 ? popups[0] : nullptr;
        return popup && popup->get_mapped() && popup->get_title() == "Payment" &&
               !popup->web_view().busy();
    })) << access.popups().size();
    EXPECT_EQ(popup->web_view().address(), url("/adv/popup.htm"));
    // The popup reached the page that opened it.
    EXPECT_TRUE(spin_until([&] { return access.title() == "Opener - paid"; })) << access.title();

    click_in_page(popup->web_view().widget(), "button");
    EXPECT_TRUE(spin_until([&] { return access.popups().empty(); }));
    for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
        EXPECT_NE(window->get_title(), "Payment");
    }
    EXPECT_TRUE(at_rest(access));
}

// What the keys do, with the driver as the parameter.
class DesktopKeysTest : public DesktopTest, public testing::WithParamInterface<Driver> {
  protected:
    void SetUp() override {
        TWK_SKIP_UNLESS_KEYS_REACH(GetParam());
        DesktopTest::SetUp();
    }
};

TEST_P(DesktopKeysTest, FindBarOpensFromItsKeyFindsAndCloses) {
    auto access = open("Find\r\n");
    show_page(access, 0, "Find");
    FindBar& bar = access.find_bar();
    EXPECT_FALSE(bar.get_visible());

    keys(GetParam(), *m_window, "ctrl+f");
    ASSERT_TRUE(spin_until(
        [&] { return bar.get_visible() && focus_within(*m_window, access.find_text()); }));
    access.find_text().set_text("apple");
    EXPECT_TRUE(spin_until([&] { return bar.count_text() == "1 of 7"; })) << bar.count_text();
    click(access.find_next());
    EXPECT_TRUE(spin_until([&] { return bar.count_text() == "2 of 7"; })) << bar.count_text();

    // What Escape does in the text.
    g_signal_emit_by_name(access.find_text().gobj(), "stop-search");
    EXPECT_TRUE(spin_until([&] { return !bar.get_visible(); }));
    EXPECT_TRUE(focus_within(*m_window, access.view_widget()));
    EXPECT_EQ(access.title(), "Find");
}

TEST_F(DesktopTest, SaveDialogOpensOverTheWindowAndCancelEndsTheDownload) {
    auto access = open("Files\r\n");
    show_page(access, 0, "Files");
    access.view().navigate(url("/adv/files/catalogue.zip"));
    std::vector<GtkWindow*> dialogs;
    ASSERT_TRUE(spin_until([&] {
        dialogs = toplevels_of_type("GtkFileChooserDialog");
        return dialogs.size() == 1 && gtk_widget_get_allocated_width(GTK_WIDGET(dialogs[0])) > 1;
    }));
    GtkWindow* dialog = dialogs[0];
    EXPECT_EQ(gtk_window_get_transient_for(dialog), GTK_WINDOW(m_window->gobj()));
    EXPECT_TRUE(gtk_window_get_modal(dialog));
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
    char* name = gtk_file_chooser_get_current_name(chooser);
    EXPECT_STREQ(name, "catalogue.zip");
    g_free(name);
    EXPECT_EQ(access.downloads_under_way(), 1u);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);

    EXPECT_TRUE(spin_until([&] { return toplevels_of_type("GtkFileChooserDialog").empty(); }));
    EXPECT_TRUE(spin_until([&] { return access.downloads_under_way() == 0; }));
    EXPECT_EQ(access.title(), "Files");
    EXPECT_TRUE(spin_until([&] { return at_rest(access); }));
}

TEST_P(DesktopKeysTest, PrintDialogOpensOverTheWindowFromItsKeyAndFromThePage) {
    struct Case {
        const char* name;
        std::function<void(MainWindowTestAccess&)> ask;
        int page_requests;
    };
    const Case cases[] = {
        {"Ctrl+P", [this](MainWindowTestAccess&) { keys(GetParam(), *m_window, "ctrl+p"); }, 0},
        {"window.print()",
         [](MainWindowTestAccess& a) { click_in_page(a.view_widget(), "button"); }, 1},
    };
    auto access = open("Print\r\n");
    show_page(access, 0, "Invoice");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int requests = 0;
        sigc::connection watch =
            access.view().signal_print_requested().connect([&] { ++requests; });
        PrintDialogWatch dialogs;
        c.ask(access);
        EXPECT_TRUE(spin_until([&] { return dialogs.parents.size() == 1; }));
        EXPECT_TRUE(spin_until([&] { return toplevels_of_type("GtkPrintUnixDialog").empty(); }));
        ASSERT_TRUE(page_round_trip(access.view_widget()));
        watch.disconnect();
        ASSERT_EQ(dialogs.parents.size(), 1u);
        EXPECT_EQ(dialogs.parents[0], GTK_WINDOW(m_window->gobj()));
        EXPECT_EQ(requests, c.page_requests);
        EXPECT_EQ(access.title(), "Invoice");
        EXPECT_TRUE(at_rest(access));
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, DesktopKeysTest, all_drivers, driver_name);

}  // namespace
}  // namespace tradewick
