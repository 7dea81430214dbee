// The windows as any desktop shows them, X11 or Wayland. Wayland lets no client send input, so
// these tests drive the windows from this process: the buttons' clicks, the window's own
// shortcuts, the page's controls clicked by script. Every warning GTK or GDK logs fails a test
// (the fixture's log watch), so code meant for one kind of desktop that runs on the other shows.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <gdk/wayland/gdkwayland.h>
#include <gdkmm/monitor.h>
#include <gdkmm/toplevel.h>

#include <filesystem>
#include <string>
#include <vector>

#include "about_access.h"
#include "harness.h"
#include "window_access.h"
#include "window_fixture.h"

namespace tradewick {
namespace {

using namespace e2e;

constexpr const char* home_title = "Shopper Home";

std::string pages_dir() {
    return TRADEWICK_SOURCE_DIR "/tests/e2e/pages";
}

// A click on `button` as the toolkit raises it for a pointer click or its access key.
void click(Gtk::Button& button) {
    g_signal_emit_by_name(button.gobj(), "clicked");
}

// Runs what `widget`'s own shortcut for `trigger` ("<Control>f") does, as the key would: the
// program's table of keys is asked, not a handler called. False when no shortcut has it.
bool run_shortcut(Gtk::Widget& widget, const std::string& trigger) {
    GListModel* controllers = gtk_widget_observe_controllers(widget.gobj());
    bool ran = false;
    for (guint i = 0; !ran && i < g_list_model_get_n_items(controllers); ++i) {
        GObject* controller = G_OBJECT(g_list_model_get_item(controllers, i));
        if (GTK_IS_SHORTCUT_CONTROLLER(controller)) {
            GListModel* shortcuts = G_LIST_MODEL(controller);
            for (guint j = 0; !ran && j < g_list_model_get_n_items(shortcuts); ++j) {
                auto* shortcut = GTK_SHORTCUT(g_list_model_get_item(shortcuts, j));
                char* text = gtk_shortcut_trigger_to_string(gtk_shortcut_get_trigger(shortcut));
                if (trigger == text) {
                    ran = gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut),
                                                       GTK_SHORTCUT_ACTION_EXCLUSIVE, widget.gobj(),
                                                       nullptr);
                }
                g_free(text);
                g_object_unref(shortcut);
            }
        }
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return ran;
}

// Clicks the first element `selector` finds in the page of `view` (the web view's widget). A
// script the program's side runs counts as the user's gesture, as a click would. Nothing waits
// for its answer, which would bring a JavaScript engine into this process: the tests look at
// what the click does instead.
void click_in_page(Gtk::Widget& view, const std::string& selector) {
    const std::string script = "document.querySelector('" + selector + "').click()";
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view.gobj()), script.c_str(), -1, nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

// The mapped toplevel GTK windows of the C type named `type_name`.
std::vector<GtkWindow*> toplevels_of_type(const char* type_name) {
    std::vector<GtkWindow*> found;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        if (g_strcmp0(G_OBJECT_TYPE_NAME(window), type_name) == 0 &&
            gtk_widget_get_mapped(GTK_WIDGET(window))) {
            found.push_back(window);
        }
        g_object_unref(window);
    }
    return found;
}

bool on_wayland() {
    return GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default());
}

bool focus_within(Gtk::Window& window, Gtk::Widget& widget) {
    Gtk::Widget* focus = window.get_focus();
    return focus && (focus == &widget || focus->is_ancestor(widget));
}

// Closes every print dialog that opens, as Cancel would, noting each one's parent. It runs from
// the main loop, so also from the loop the print dialog runs while it is open.
class PrintDialogWatch {
  public:
    PrintDialogWatch() { m_source = g_timeout_add(50, &PrintDialogWatch::check, this); }
    ~PrintDialogWatch() { g_source_remove(m_source); }
    PrintDialogWatch(const PrintDialogWatch&) = delete;
    PrintDialogWatch& operator=(const PrintDialogWatch&) = delete;

    std::vector<GtkWindow*> parents;

  private:
    static gboolean check(gpointer data) {
        auto* self = static_cast<PrintDialogWatch*>(data);
        for (GtkWindow* dialog : toplevels_of_type("GtkPrintUnixDialog")) {
            self->parents.push_back(gtk_window_get_transient_for(dialog));
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
            G_GNUC_END_IGNORE_DEPRECATIONS
        }
        return G_SOURCE_CONTINUE;
    }

    guint m_source = 0;
};

class DesktopTest : public WindowTest {
  protected:
    explicit DesktopTest(LogCheck log_check = LogCheck::at_the_end) : WindowTest(log_check) {}

    void SetUp() override {
        m_server = std::make_unique<portal::PortalServer>(pages_dir());
        m_server->start(0);
    }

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
    // Asked for before the window is shown, so the desktop places it maximized at once.
    EXPECT_TRUE(m_window->is_maximized());
    ASSERT_TRUE(show_at_rest(*m_window, home_title));
    MainWindowTestAccess access(*m_window);
    auto top = std::dynamic_pointer_cast<Gdk::Toplevel>(m_window->get_surface());
    ASSERT_TRUE(top);
    // The desktop's answer, as it tells the surface. A kiosk shows every window full screen
    // instead; only a Wayland kiosk is tried here.
    using State = Gdk::Toplevel::State;
    const bool kiosk = on_wayland();
    EXPECT_TRUE(spin_until([&] {
        const State state = top->get_state();
        return access.maximized() || (kiosk && (state & State::FULLSCREEN) == State::FULLSCREEN);
    })) << "state "
        << static_cast<int>(top->get_state());
    if (!kiosk) {
        EXPECT_NE(top->get_state() & State::FULLSCREEN, State::FULLSCREEN);
    }
    // Either way it spans its monitor from side to side.
    auto monitor = m_window->get_display()->get_monitor_at_surface(m_window->get_surface());
    ASSERT_TRUE(monitor);
    Gdk::Rectangle area;
    monitor->get_geometry(area);
    EXPECT_TRUE(spin_until([&] { return m_window->get_width() == area.get_width(); }))
        << m_window->get_width() << " in " << area.get_width();

    for (const auto& [entry, title] :
         std::vector<std::pair<guint, std::string>>{{0, "Find"}, {1, "Invoice"}}) {
        SCOPED_TRACE(title);
        std::vector<std::string> titles;
        auto watch = m_window->property_title().signal_changed().connect(
            [&] { titles.push_back(m_window->get_title()); });
        show_page(access, entry, title);
        watch.disconnect();
        ASSERT_FALSE(titles.empty());
        EXPECT_EQ(titles.front(), "Reading page...");
        EXPECT_EQ(titles.back(), title);
    }
}

TEST_F(DesktopTest, AboutIsAModalDialogOverTheMainWindowThatOkCloses) {
    auto access = open("Find\r\n");
    click(access.mnuAbout());
    AboutWindow* about = nullptr;
    ASSERT_TRUE(spin_until([&] {
        about = access.about();
        return about && about->get_mapped() &&
               AboutWindowTestAccess(*about).cmdOK().get_width() > 0;
    }));
    EXPECT_EQ(about->get_title(), "About Tradewick");
    EXPECT_TRUE(about->get_modal());
    EXPECT_EQ(about->get_transient_for(), m_window.get());
    EXPECT_FALSE(about->get_resizable());
    // Its fixed size, inside whatever frame the desktop or the toolkit draws around it.
    components::TwipsLayout& area = AboutWindowTestAccess(*about).client_area();
    EXPECT_EQ(area.get_width(), 478);
    EXPECT_EQ(area.get_height(), 142);

    click(AboutWindowTestAccess(*about).cmdOK());
    EXPECT_TRUE(spin_until([&] { return !access.about() || !access.about()->get_visible(); }));
    EXPECT_EQ(access.title(), home_title);
}

// A compositor without input devices offers no seat, and the page engine asks the seat's
// keyboard which keys are held as a page opens a window: GDK's complaint about that comes from
// the desktop, not from the program. Any other warning still fails the test.
class DesktopPopupTest : public DesktopTest {
  protected:
    DesktopPopupTest() : DesktopTest(LogCheck::in_the_tests) {}

    void TearDown() override {
        DesktopTest::TearDown();
        const bool seatless = !gdk_display_get_default_seat(gdk_display_get_default());
        for (const std::string& problem : m_log.problems()) {
            if (!seatless ||
                problem != "Gdk: gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed") {
                ADD_FAILURE() << problem;
            }
        }
    }
};

TEST_F(DesktopPopupTest, PageOpensAPopupWhichClosesItself) {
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

TEST_F(DesktopTest, FindBarOpensFromItsKeyFindsAndCloses) {
    auto access = open("Find\r\n");
    show_page(access, 0, "Find");
    FindBar& bar = access.find_bar();
    EXPECT_FALSE(bar.get_visible());

    ASSERT_TRUE(run_shortcut(*m_window, "<Control>f"));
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
        return dialogs.size() == 1 && gtk_widget_get_width(GTK_WIDGET(dialogs[0])) > 0;
    }));
    GtkWindow* dialog = dialogs[0];
    EXPECT_EQ(gtk_window_get_transient_for(dialog), GTK_WINDOW(m_window->gobj()));
    EXPECT_TRUE(gtk_window_get_modal(dialog));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
    char* name = gtk_file_chooser_get_current_name(chooser);
    EXPECT_STREQ(name, "catalogue.zip");
    g_free(name);
    EXPECT_EQ(access.downloads_under_way(), 1u);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    G_GNUC_END_IGNORE_DEPRECATIONS

    EXPECT_TRUE(spin_until([&] { return toplevels_of_type("GtkFileChooserDialog").empty(); }));
    EXPECT_TRUE(spin_until([&] { return access.downloads_under_way() == 0; }));
    EXPECT_EQ(access.title(), "Files");
    EXPECT_TRUE(spin_until([&] { return at_rest(access); }));
}

TEST_F(DesktopTest, PrintDialogOpensOverTheWindowFromItsKeyAndFromThePage) {
    struct Case {
        const char* name;
        std::function<void(MainWindowTestAccess&)> ask;
        int page_requests;
    };
    const Case cases[] = {
        {"Ctrl+P",
         [this](MainWindowTestAccess&) { ASSERT_TRUE(run_shortcut(*m_window, "<Control>p")); }, 0},
        {"window.print()",
         [](MainWindowTestAccess& a) { click_in_page(a.view_widget(), "button"); }, 1},
    };
    auto access = open("Print\r\n");
    show_page(access, 0, "Invoice");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int requests = 0;
        auto watch = access.view().signal_print_requested().connect([&] { ++requests; });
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

}  // namespace
}  // namespace tradewick
