// What a shopper expects of a browser, through the real window against a portal of our own
// (tests/e2e/pages): windows the page opens, links for other programs, downloads, zoom, find,
// print, the mouse's side buttons, the context menu and a HiDPI screen. Keys and clicks are real
// ones, sent through the X server with xdotool.
#include <gtest/gtest.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/settings.h>

#include <libsoup/soup.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "harness.h"
#include "main_window/layout.h"
#include "program_run.h"
#include "window_access.h"
#include "window_fixture.h"
#include "x_input.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TWK_LEAK_CHECKED 1
#include <sanitizer/lsan_interface.h>
#endif
#endif

// Xlib's macros clash with glibmm: after every gtkmm header.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>

namespace tradewick {
namespace {

using namespace e2e;
namespace fs = std::filesystem;

constexpr const char* home_title = "Shopper Home";

std::string pages_dir() {
    return TRADEWICK_SOURCE_DIR "/tests/e2e/pages";
}

// ---------------------------------------------------------------------------------------------
// Real input through the X server.

void click_middle(Gtk::Widget& widget) {
    mouse_at(widget, widget.get_width() / 2.0, widget.get_height() / 2.0, {"click", "1"});
}

// The visible toplevel GTK windows of the C type named `type_name`.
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

GtkWidget* button_labelled(GtkWidget* widget, const std::string& text);

// The visible message dialogs, those gtkmm made included (their type is one of its own).
std::vector<GtkWindow*> message_dialogs() {
    std::vector<GtkWindow*> found;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_mapped(GTK_WIDGET(window))) {
            found.push_back(window);
        }
        g_object_unref(window);
    }
    return found;
}

// ---------------------------------------------------------------------------------------------
// The main window on the pages of tests/e2e/pages.

class ShopperTest : public WindowTest {
  protected:
    void SetUp() override {
        m_server = std::make_unique<portal::PortalServer>(pages_dir());
        m_server->start(0);
    }

    // Opens a window with the `categories` and waits until the start page is at rest.
    MainWindowTestAccess open(const std::string& categories) {
        write_program_files(m_dir.path(), categories);
        return open_at_rest(m_server->base_url(), m_dir.path(), home_title);
    }

    // Picks the category entry `index` and waits until its page is at rest with `title`.
    void show_page(MainWindowTestAccess& access, guint index, const std::string& title) {
        access.cboCat().set_selected(index);
        ASSERT_TRUE(spin_until([&] { return access.title() == title && at_rest(access); }))
            << "title: " << access.title();
    }
};

// 1. Windows the page opens -------------------------------------------------------------------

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
        auto watch = access.view().signal_before_navigate2().connect([&] { ++main_navigations; });

        click_middle(access.view_widget());
        ASSERT_TRUE(spin_until([&] {
            const auto popups = access.popups();
            return popups.size() == 1 && popups[0]->get_mapped() &&
                   popups[0]->get_title() == "Payment";
        })) << access.popups().size();
        PopupWindow* popup = access.popups()[0];
        EXPECT_EQ(popup->web_view().address(), url("/adv/popup.htm"));
        EXPECT_TRUE(popup->has_css_class(components::skinned_window_class));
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

// 2. Links for other programs -----------------------------------------------------------------

// Installs a handler for mailto:, tel: and x-tradewick-pay: links in the throwaway desktop the
// launcher made: a script that writes each address it is given on a line of a file.
class ShopperLinksTest : public ShopperTest {
  protected:
    void SetUp() override {
        ShopperTest::SetUp();
        const char* data = std::getenv("XDG_DATA_HOME");
        const char* config = std::getenv("XDG_CONFIG_HOME");
        // Never the user's own desktop: only the throwaway one of with_display.sh.
        ASSERT_TRUE(data && config && std::string(data).find("/twk-e2e.") != std::string::npos)
            << "run through with_display.sh";
        m_record = m_dir.path() / "handled.txt";
        const std::string script = m_dir.write(
            "handler.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + m_record.string() + "'\n");
        fs::permissions(script, fs::perms::owner_all);
        const char* schemes[] = {"mailto", "tel", "x-tradewick-pay"};
        std::string mime_types, defaults = "[Default Applications]\n";
        for (const char* scheme : schemes) {
            mime_types += std::string("x-scheme-handler/") + scheme + ";";
            defaults += std::string("x-scheme-handler/") + scheme + "=twk-test-handler.desktop\n";
        }
        fs::create_directories(fs::path(data) / "applications");
        std::ofstream(fs::path(data) / "applications" / "twk-test-handler.desktop")
            << "[Desktop Entry]\nType=Application\nName=" << handler_name << "\nExec=" << script
            << " %u\nMimeType=" << mime_types << "\nNoDisplay=true\n";
        std::ofstream(fs::path(config) / "mimeapps.list") << defaults;
    }

    // The name the desktop gives the handler; markup in it must show as written.
    static constexpr const char* handler_name = "Tradewick <b>test</b> & handler";

    // The question asked before a link goes to another program, once it is shown and drawn;
    // null when none came.
    static GtkWindow* link_question() {
        std::vector<GtkWindow*> dialogs;
        if (!spin_until([&] {
                dialogs = message_dialogs();
                return dialogs.size() == 1;
            })) {
            return nullptr;
        }
        EXPECT_TRUE(wait_for_frames(GTK_WIDGET(dialogs[0])));
        EXPECT_TRUE(spin_until_idle());
        return dialogs[0];
    }

    // Clicks the question's button labelled `label` and waits until the question has gone.
    static void answer(GtkWindow* question, const char* label) {
        GtkWidget* button = button_labelled(GTK_WIDGET(question), label);
        ASSERT_NE(button, nullptr) << label;
        click_middle(*Glib::wrap(button));
        ASSERT_TRUE(spin_until([] { return message_dialogs().empty(); }));
    }

    std::vector<std::string> handled() const {
        std::vector<std::string> lines;
        std::ifstream in(m_record);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    fs::path m_record;
};

TEST_F(ShopperLinksTest, LinksForOtherProgramsGoToTheDesktopsHandler) {
    struct Case {
        const char* name;
        guint entry;
        const char* title;
        const char* handed;  // what the handler gets; null: there is none
        const char* notice;  // what the window says when there is none
    };
    const Case cases[] = {
        {"mail", 0, "Write to us", "mailto:orders@example.test?subject=Order%2042", nullptr},
        {"phone", 1, "Call us", "tel:+15550100", nullptr},
        {"a payment app's own scheme", 2, "Pay with the app", "x-tradewick-pay:order/42", nullptr},
        {"no program for it", 3, "Nobody home", nullptr,
         "No program on this computer opens x-tradewick-nobody: links"},
    };
    auto access = open("Mail\r\nPhone\r\nPay\r\nNohandler\r\n");
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show_page(access, c.entry, c.title);
        const std::string shown = access.view().address();
        const std::string current_url = m_window->current_url();
        m_server->clear_log();
        int navigations = 0;
        auto watch = access.view().signal_before_navigate2().connect([&] { ++navigations; });

        click_middle(access.view_widget());
        if (c.handed) {
            GtkWindow* question = link_question();
            ASSERT_NE(question, nullptr);
            answer(question, "Open");
            expected.push_back(c.handed);
            EXPECT_TRUE(spin_until([&] { return handled() == expected; })) << handled().size();
        } else {
            EXPECT_TRUE(spin_until([&] {
                return access.notice().get_visible() && access.notice().text() == c.notice;
            })) << access.notice().text();
            EXPECT_TRUE(message_dialogs().empty());
            EXPECT_EQ(handled(), expected);
        }
        // The view loads nothing and stays where it was: a navigation the click set off would
        // have come up for approval before the engine answers a question sent after it.
        ASSERT_TRUE(page_round_trip(access.view_widget()));
        watch.disconnect();
        EXPECT_EQ(navigations, 0);
        EXPECT_EQ(access.view().address(), shown);
        EXPECT_EQ(access.title(), c.title);
        EXPECT_EQ(m_window->current_url(), current_url);
        EXPECT_TRUE(at_rest(access));
        EXPECT_TRUE(m_server->requested_paths().empty()) << m_server->requested_paths().front();
    }
}

TEST_F(ShopperLinksTest, APageCannotStartAnotherProgramByItself) {
    auto access = open("Pushy\r\n");
    std::vector<std::string> asked;
    auto watch = access.view().signal_external_link().connect(
        [&](const std::string& uri) { asked.push_back(uri); });
    // The page sends itself to mailto: as it loads; only the click below is the user's.
    show_page(access, 0, "Pushy");
    click_middle(access.view_widget());
    GtkWindow* question = link_question();
    ASSERT_NE(question, nullptr);
    answer(question, "Open");
    ASSERT_TRUE(spin_until([&] { return !handled().empty(); }));
    ASSERT_TRUE(page_round_trip(access.view_widget()));  // the page has nothing more on its way
    watch.disconnect();
    EXPECT_EQ(asked, std::vector<std::string>{"mailto:asked@example.test"});
    EXPECT_EQ(handled(), std::vector<std::string>{"mailto:asked@example.test"});
    EXPECT_EQ(access.title(), "Pushy");
}

// The text of the string property `name` of `object`.
std::string string_property(gpointer object, const char* name) {
    char* value = nullptr;
    g_object_get(object, name, &value, nullptr);
    std::string text = value ? value : "";
    g_free(value);
    return text;
}

// True when a label in `widget` shows exactly `text`, as the user reads it (markup it was
// given as markup would not show).
bool labels_showing(GtkWidget* widget, const std::string& text) {
    if (GTK_IS_LABEL(widget) && text == gtk_label_get_text(GTK_LABEL(widget))) {
        return true;
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (labels_showing(child, text)) {
            return true;
        }
    }
    return false;
}

TEST_F(ShopperLinksTest, TheQuestionNamesTheProgramAndTheAddressAndOnlyOpenStartsIt) {
    struct Case {
        const char* name;
        const char* button;  // clicked; null: the key is pressed instead
        const char* key;
        bool opened;
    };
    // Open comes last: had an earlier answer started the program, its address would come first.
    const Case cases[] = {
        {"Cancel", "Cancel", nullptr, false},
        {"Escape", nullptr, "Escape", false},
        {"Enter, on the focused Cancel", nullptr, "Return", false},
        {"Open", "Open", nullptr, true},
    };
    auto access = open("Pay\r\n");
    show_page(access, 0, "Pay with the app");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a window manager nothing gives the focus back once the question has gone,
        // as a desktop does.
        ASSERT_EQ(run_program({"xdotool", "windowactivate", "--sync", x_window_of(*m_window)}), 0);
        click_middle(access.view_widget());
        GtkWindow* question = link_question();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(string_property(question, "text"),
                  std::string("Open this link with ") + handler_name + "?");
        EXPECT_EQ(string_property(question, "secondary-text"), "x-tradewick-pay:order/42");
        // The name's markup shows as written.
        EXPECT_TRUE(labels_showing(GTK_WIDGET(question),
                                   std::string("Open this link with ") + handler_name + "?"));
        EXPECT_TRUE(labels_showing(GTK_WIDGET(question), "x-tradewick-pay:order/42"));
        EXPECT_EQ(gtk_window_get_transient_for(question), GTK_WINDOW(m_window->gobj()));
        EXPECT_TRUE(gtk_window_get_modal(question));
        GtkWidget* cancel = button_labelled(GTK_WIDGET(question), "Cancel");
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(gtk_window_get_focus(question), cancel);
        EXPECT_EQ(gtk_window_get_default_widget(question), cancel);
        EXPECT_TRUE(handled().empty()) << "started before it was answered";
        if (c.button) {
            answer(question, c.button);
        } else {
            press_keys(*Glib::wrap(question), c.key);
            ASSERT_TRUE(spin_until([] { return message_dialogs().empty(); }));
        }
        if (c.opened) {
            EXPECT_TRUE(spin_until([&] { return !handled().empty(); }));
            EXPECT_EQ(handled(), std::vector<std::string>{"x-tradewick-pay:order/42"});
        }
        ASSERT_TRUE(page_round_trip(access.view_widget()));
        EXPECT_EQ(access.title(), "Pay with the app");
        EXPECT_TRUE(at_rest(access));
    }
}

TEST_F(ShopperLinksTest, ALongAddressIsShownAsTextWithItsStartAndItsEnd) {
    auto access = open("Longpay\r\n");
    show_page(access, 0, "Pay a Long Order");
    click_middle(access.view_widget());
    GtkWindow* question = link_question();
    ASSERT_NE(question, nullptr);
    const std::string shown = string_property(question, "secondary-text");
    EXPECT_TRUE(shown.starts_with("x-tradewick-pay:order/<b>42</b>-")) << shown;
    EXPECT_TRUE(shown.ends_with("</b>-end")) << shown;
    EXPECT_NE(shown.find("\u2026"), std::string::npos) << shown;
    EXPECT_LT(shown.size(), 200u);
    EXPECT_TRUE(labels_showing(GTK_WIDGET(question), shown));
    answer(question, "Cancel");
    ASSERT_TRUE(page_round_trip(access.view_widget()));
    EXPECT_TRUE(handled().empty());
}

TEST_F(ShopperLinksTest, APopupsLinkAsksOverThePopupAndTheQuestionGoesWithIt) {
    struct Case {
        const char* name;
        bool popup_closed;  // the user closes the popup instead of answering
    };
    const Case cases[] = {{"the popup closed", true}, {"Open", false}};
    auto access = open("Paypopup\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show_page(access, 0, "Pay in a Window");
        ASSERT_EQ(run_program({"xdotool", "windowactivate", "--sync", x_window_of(*m_window)}), 0);
        click_middle(access.view_widget());
        PopupWindow* popup = nullptr;
        ASSERT_TRUE(spin_until([&] {
            const auto popups = access.popups();
            popup = popups.size() == 1 ? popups[0] : nullptr;
            return popup && popup->get_mapped() && popup->get_title() == "Pay with the app" &&
                   !popup->web_view().busy();
        })) << access.popups().size();
        ASSERT_TRUE(wait_for_frames(*popup));
        ASSERT_TRUE(spin_until_idle());
        click_middle(popup->web_view().widget());
        GtkWindow* question = link_question();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(gtk_window_get_transient_for(question), GTK_WINDOW(popup->gobj()));
        if (c.popup_closed) {
            popup->close();
            EXPECT_TRUE(spin_until([] { return message_dialogs().empty(); }));
            EXPECT_TRUE(spin_until([&] { return access.popups().empty(); }));
        } else {
            answer(question, "Open");
            EXPECT_TRUE(spin_until([&] { return !handled().empty(); }));
            popup->close();
            EXPECT_TRUE(spin_until([&] { return access.popups().empty(); }));
        }
    }
    // Only the answered question started the program.
    EXPECT_EQ(handled(), std::vector<std::string>{"x-tradewick-pay:order/42"});
}

// 3. Downloads --------------------------------------------------------------------------------

// Files with the types and headers a shop sends, from a SoupServer of the test's own.
class TypedFiles {
  public:
    struct File {
        std::string type;
        std::string disposition;  // Content-Disposition; empty: none
        std::string body;
    };

    explicit TypedFiles(std::map<std::string, File> files) : m_files(std::move(files)) {
        m_server = soup_server_new("server-header", "tradewick-test-files", nullptr);
        soup_server_add_handler(m_server, nullptr, &TypedFiles::handle, this, nullptr);
        GError* error = nullptr;
        if (!soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
            ADD_FAILURE() << error->message;
            g_clear_error(&error);
            return;
        }
        GSList* uris = soup_server_get_uris(m_server);
        m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }

    ~TypedFiles() {
        soup_server_disconnect(m_server);
        g_object_unref(m_server);
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

  private:
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                       gpointer data) {
        auto* self = static_cast<TypedFiles*>(data);
        const auto it = self->m_files.find(path);
        if (it == self->m_files.end()) {
            soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
            return;
        }
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        if (!it->second.disposition.empty()) {
            soup_message_headers_replace(soup_server_message_get_response_headers(message),
                                         "Content-Disposition", it->second.disposition.c_str());
        }
        soup_server_message_set_response(message, it->second.type.c_str(), SOUP_MEMORY_COPY,
                                         it->second.body.data(), it->second.body.size());
    }

    std::map<std::string, File> m_files;
    SoupServer* m_server = nullptr;
    int m_port = 0;
};

std::set<std::string> files_in(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
        if (entry.is_regular_file()) {
            names.insert(fs::relative(entry.path(), dir).string());
        }
    }
    return names;
}

class ShopperDownloadTest : public ShopperTest {
  protected:
    const std::string invoice = "%PDF-1.4\n% invoice 42: one teapot\n%%EOF\n";
    const std::string orders = "PK\x03\x04 the orders of the year";
    const std::string receipt = "<title>Receipt</title><p>Receipt 7: one teapot";
    const std::string program = "MZ not an invoice";
    const std::string long_name = std::string(300, 'n');
    TypedFiles m_files{{
        {"/invoice.pdf", {"application/pdf", "", invoice}},
        {"/orders.zip", {"application/zip", "", orders}},
        {"/receipt", {"text/html", "attachment; filename=\"receipt-7.html\"", receipt}},
        // Shown as it comes, the name would read "invoiceexe.pdf".
        {"/reversed",
         {"application/octet-stream", "attachment; filename*=UTF-8''invoice%E2%80%AEfdp.exe",
          program}},
        {"/long", {"application/pdf", "attachment; filename=\"" + long_name + ".pdf\"", invoice}},
    }};

    // The user's own download folder, where nothing may land unasked.
    static fs::path user_downloads() {
        const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
        return dir ? fs::path(dir) : fs::path(g_get_home_dir()) / "Downloads";
    }
};

TEST_F(ShopperDownloadTest, DownloadsAskWhereToSaveAndGoOnlyThere) {
    struct Case {
        const char* name;
        std::function<void(MainWindowTestAccess&)> start;
        const char* suggested;  // the name offered
        const char* answer;     // where the user puts it, under a folder of the case's own;
                                // empty: declined
        std::string body;       // what the saved file holds; empty: nothing is saved
        std::string notice;     // what the notice says afterwards; empty: nothing
    };
    const std::string catalogue = read_text_file(pages_dir() + "/adv/files/catalogue.zip");
    const std::string cut_long_name =
        std::string(components::Download::max_name_bytes - 4, 'n') + ".pdf";
    const Case cases[] = {
        {"a ZIP linked from the portal, of no type the view shows",
         [](MainWindowTestAccess& a) { click_middle(a.view_widget()); }, "catalogue.zip",
         "catalogue.zip", catalogue, "Saved catalogue.zip"},
        {"an invoice PDF with its type",
         [this](MainWindowTestAccess& a) { a.view().navigate(m_files.url("/invoice.pdf")); },
         "invoice.pdf", "my invoice.pdf", invoice, "Saved my invoice.pdf"},
        {"a ZIP with its type",
         [this](MainWindowTestAccess& a) { a.view().navigate(m_files.url("/orders.zip")); },
         "orders.zip", "orders.zip", orders, "Saved orders.zip"},
        {"an attachment the view could show",
         [this](MainWindowTestAccess& a) { a.view().navigate(m_files.url("/receipt")); },
         "receipt-7.html", "receipt-7.html", receipt, "Saved receipt-7.html"},
        {"a name that reads backwards",
         [this](MainWindowTestAccess& a) { a.view().navigate(m_files.url("/reversed")); },
         "invoicefdp.exe", "invoicefdp.exe", program, "Saved invoicefdp.exe"},
        {"a name too long for a file system",
         [this](MainWindowTestAccess& a) { a.view().navigate(m_files.url("/long")); },
         cut_long_name.c_str(), cut_long_name.c_str(), invoice, "Saved " + cut_long_name},
        {"declined",
         [this](MainWindowTestAccess& a) { a.view().navigate(m_files.url("/invoice.pdf")); },
         "invoice.pdf", "", "", ""},
        {"into a folder that is not there",
         [this](MainWindowTestAccess& a) { a.view().navigate(m_files.url("/orders.zip")); },
         "orders.zip", "gone/orders.zip", "", "Could not save orders.zip"},
    };
    auto access = open("Files\r\n");
    show_page(access, 0, "Files");
    const std::set<std::string> downloads_before = files_in(user_downloads());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir chosen;
        std::vector<std::string> offered;
        std::vector<Gtk::Window*> parents;
        m_window->set_save_location_asker([&](Gtk::Window& parent, const std::string& suggested,
                                              std::function<void(const std::string&)> answer) {
            offered.push_back(suggested);
            parents.push_back(&parent);
            answer(*c.answer ? (chosen.path() / c.answer).string() : std::string());
        });
        access.notice().set_visible(false);
        const std::string shown_before = access.view().address();
        const std::string current_url = m_window->current_url();

        c.start(access);
        ASSERT_TRUE(spin_until([&] { return !offered.empty(); })) << "never asked";
        ASSERT_TRUE(
            spin_until([&] { return access.downloads_under_way() == 0 && at_rest(access); }));
        EXPECT_EQ(offered, std::vector<std::string>{c.suggested});
        EXPECT_EQ(parents, std::vector<Gtk::Window*>{m_window.get()});
        if (!c.body.empty()) {
            EXPECT_EQ(files_in(chosen.path()), std::set<std::string>{c.answer});
            EXPECT_EQ(read_text_file(chosen.path() / c.answer), c.body);
        } else {
            EXPECT_TRUE(files_in(chosen.path()).empty()) << *files_in(chosen.path()).begin();
        }
        if (c.notice.empty()) {
            ASSERT_TRUE(spin_until_idle());  // the download's end has been handled
            EXPECT_FALSE(access.notice().get_visible()) << access.notice().text();
        } else {
            EXPECT_TRUE(spin_until([&] {
                return access.notice().get_visible() &&
                       access.notice().text().rfind(c.notice, 0) == 0;
            })) << access.notice().text();
        }
        // The page shown stays, with its name; the window's address is untouched.
        EXPECT_EQ(access.view().address(), shown_before);
        EXPECT_EQ(access.title(), "Files");
        EXPECT_EQ(m_window->current_url(), current_url);
        EXPECT_EQ(files_in(user_downloads()), downloads_before);
    }
    // The last notice goes by itself.
    EXPECT_TRUE(spin_until([&] { return !access.notice().get_visible(); }, 20s));
}

TEST_F(ShopperDownloadTest, AFileOpenedInANewWindowLeavesNoEmptyWindowBehind) {
    auto access = open("Newwindowfile\r\n");
    show_page(access, 0, "Catalogue in a New Window");
    std::vector<Gtk::Window*> parents;
    TempDir chosen;
    m_window->set_save_location_asker([&](Gtk::Window& parent, const std::string& suggested,
                                          std::function<void(const std::string&)> answer) {
        parents.push_back(&parent);
        answer((chosen.path() / suggested).string());
    });
    click_middle(access.view_widget());
    ASSERT_TRUE(spin_until([&] { return !parents.empty(); })) << "never asked";
    ASSERT_TRUE(spin_until([&] { return access.downloads_under_way() == 0; }));
    // The window the link opened is gone; the dialog came over the main window.
    EXPECT_TRUE(spin_until([&] { return access.popups().empty(); })) << access.popups().size();
    EXPECT_EQ(parents, std::vector<Gtk::Window*>{m_window.get()});
    EXPECT_EQ(files_in(chosen.path()), std::set<std::string>{"catalogue.zip"});
    EXPECT_EQ(access.title(), "Catalogue in a New Window");
}

// The button of the dialog `window` whose label holds `text`, or null.
GtkWidget* button_labelled(GtkWidget* widget, const std::string& text) {
    if (GTK_IS_BUTTON(widget)) {
        const char* label = gtk_button_get_label(GTK_BUTTON(widget));
        if (label && std::string(label).find(text) != std::string::npos) {
            return widget;
        }
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = button_labelled(child, text)) {
            return found;
        }
    }
    return nullptr;
}

std::string current_folder(GtkWindow* dialog) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GFile* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!folder) {
        return {};
    }
    char* path = g_file_get_path(folder);
    std::string result = path ? path : "";
    g_free(path);
    g_object_unref(folder);
    return result;
}

TEST_F(ShopperDownloadTest, TheRealSaveDialogOffersTheNameAndDecidesTheDownload) {
    struct Case {
        const char* button;
        bool saved;
    };
    const Case cases[] = {{"Save", true}, {"Cancel", false}};
    // The dialog keeps GTK's own settings for itself (its size, the last folder): in memory, as
    // the test process keeps them (e2e_main).
    ASSERT_STREQ(g_getenv("GSETTINGS_BACKEND"), "memory");
    // Named as the program is, so that a saved file would be filed among the desktop's recent
    // files under the program's name if the list were kept.
    if (!g_get_prgname()) {
        g_set_prgname("tradewick");
    }
    const fs::path recent = fs::path(g_get_user_data_dir()) / "recently-used.xbel";
    fs::remove(recent);
    // The list of recent files writes itself out a moment after each change.
    GtkRecentManager* recents = gtk_recent_manager_get_default();
    int recents_written = 0;
    struct Handler {
        gpointer instance;
        gulong id;
        ~Handler() { g_signal_handler_disconnect(instance, id); }
    } written{recents, g_signal_connect_after(recents, "changed",
                                              G_CALLBACK(+[](GtkRecentManager*, int* n) { ++*n; }),
                                              &recents_written)};
    auto access = open("Files\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        TempDir chosen;
        access.view().navigate(m_files.url("/invoice.pdf"));
        std::vector<GtkWindow*> dialogs;
        ASSERT_TRUE(spin_until([&] {
            dialogs = toplevels_of_type("GtkFileChooserDialog");
            return dialogs.size() == 1;
        }));
        GtkWindow* dialog = dialogs[0];
        EXPECT_EQ(gtk_window_get_transient_for(dialog), GTK_WINDOW(m_window->gobj()));
        EXPECT_TRUE(gtk_window_get_modal(dialog));
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        auto* chooser = GTK_FILE_CHOOSER(dialog);
        EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
        char* name = gtk_file_chooser_get_current_name(chooser);
        EXPECT_STREQ(name, "invoice.pdf");
        g_free(name);
        // The user goes to a folder of the test's own, once the dialog has settled on the one
        // it opened in: it shows one and has been drawn.
        ASSERT_TRUE(spin_until([&] { return !current_folder(dialog).empty(); }));
        ASSERT_TRUE(wait_for_frames(GTK_WIDGET(dialog)));
        ASSERT_TRUE(spin_until_idle());
        GFile* folder = g_file_new_for_path(chosen.path().c_str());
        gtk_file_chooser_set_current_folder(chooser, folder, nullptr);
        g_object_unref(folder);
        EXPECT_TRUE(spin_until([&] { return current_folder(dialog) == chosen.path().string(); }));
        // Drawn with the new folder, so the click lands on the button as the user sees it.
        ASSERT_TRUE(wait_for_frames(GTK_WIDGET(dialog)));
        ASSERT_TRUE(spin_until_idle());
        G_GNUC_END_IGNORE_DEPRECATIONS
        GtkWidget* button = button_labelled(GTK_WIDGET(dialog), c.button);
        ASSERT_NE(button, nullptr);
        click_middle(*Glib::wrap(button));
        ASSERT_TRUE(spin_until([&] { return toplevels_of_type("GtkFileChooserDialog").empty(); }));
        ASSERT_TRUE(spin_until([&] {
            return access.downloads_under_way() == 0 && at_rest(access);
        })) << access.downloads_under_way();
        if (c.saved) {
            EXPECT_EQ(files_in(chosen.path()), std::set<std::string>{"invoice.pdf"});
            EXPECT_EQ(read_text_file(chosen.path() / "invoice.pdf"), invoice);
            EXPECT_TRUE(spin_until([&] { return access.notice().text() == "Saved invoice.pdf"; }));
        } else {
            EXPECT_TRUE(files_in(chosen.path()).empty());
        }
    }
    // The file went where the user chose and nowhere else: the desktop's list of recent files
    // (which the dialog may leave behind, empty) does not name it. What the list holds now is
    // what it writes; when it holds anything, the file is read once that has been written.
    spin_until_idle();
    if (GList* items = gtk_recent_manager_get_items(recents)) {
        g_list_free_full(items, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));
        spin_until([&] { return recents_written > 0; });
    }
    if (fs::exists(recent)) {
        EXPECT_EQ(read_text_file(recent).find("invoice"), std::string::npos)
            << read_text_file(recent);
    }
}

TEST_F(ShopperDownloadTest, TenDownloadsAtOnceShowOneSaveDialogAndTheWindowAnswersAfterIt) {
    auto access = open("Tenfiles\r\n");
    show_page(access, 0, "Ten Files");
    int started = 0;
    auto watch = access.view().signal_file_transfer_started().connect(
        [&](const std::shared_ptr<components::Download>&) { ++started; });
    std::set<GtkWindow*> seen;  // every save dialog that was ever shown
    auto dialogs = [&] {
        const auto shown = toplevels_of_type("GtkFileChooserDialog");
        seen.insert(shown.begin(), shown.end());
        return shown;
    };
    click_middle(access.view_widget());
    // All ten have started, each from a window of its own; one waits for its answer, the rest
    // were refused and told.
    ASSERT_TRUE(spin_until([&] {
        dialogs();
        return started == 10 && access.downloads_under_way() == 1 && seen.size() == 1;
    })) << started
        << " started, " << access.downloads_under_way() << " under way, " << seen.size()
        << " dialogs";
    watch.disconnect();
    EXPECT_EQ(access.title(), "Asked for ten");
    EXPECT_TRUE(access.notice().get_visible());
    EXPECT_EQ(access.notice().text(), "Did not save catalogue.zip: another dialog was open");
    // The windows the page opened for the files are gone.
    EXPECT_TRUE(spin_until([&] { return access.popups().empty(); })) << access.popups().size();

    GtkWindow* dialog = *seen.begin();
    ASSERT_TRUE(wait_for_frames(GTK_WIDGET(dialog)));
    ASSERT_TRUE(spin_until_idle());
    GtkWidget* cancel = button_labelled(GTK_WIDGET(dialog), "Cancel");
    ASSERT_NE(cancel, nullptr);
    click_middle(*Glib::wrap(cancel));
    ASSERT_TRUE(spin_until([&] { return dialogs().empty() && access.downloads_under_way() == 0; }));
    ASSERT_TRUE(page_round_trip(access.view_widget()));
    EXPECT_EQ(seen.size(), 1u);
    // The window answers: Home goes home.
    click_middle(access.cmdHome());
    EXPECT_TRUE(spin_until([&] { return access.title() == home_title && at_rest(access); }))
        << access.title();
    EXPECT_TRUE(dialogs().empty());
}

// What the desktop's list of recent files holds once the changes made so far are written out;
// empty when it has no file.
std::string recent_files_written() {
    const fs::path recent = fs::path(g_get_user_data_dir()) / "recently-used.xbel";
    GtkRecentManager* recents = gtk_recent_manager_get_default();
    spin_until_idle();
    // It writes itself out a moment after each change; when it holds anything, the file is read
    // once that has been written.
    if (GList* items = gtk_recent_manager_get_items(recents)) {
        g_list_free_full(items, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));
        spin_until([&] { return fs::exists(recent) && fs::file_size(recent) > 0; });
        spin_until_idle();
    }
    return fs::exists(recent) ? read_text_file(recent) : std::string();
}

// Leaves what this thread allocates unchecked for leaks while it lives (sanitizer build only).
struct LeakCheckPause {
#ifdef TWK_LEAK_CHECKED
    LeakCheckPause() {
        __lsan_disable();
    }
    ~LeakCheckPause() {
        __lsan_enable();
    }
#else
    LeakCheckPause() {}
    ~LeakCheckPause() {}
#endif
    LeakCheckPause(const LeakCheckPause&) = delete;
    LeakCheckPause& operator=(const LeakCheckPause&) = delete;
};

TEST_F(ShopperTest, AFileChosenForAnUploadStaysOutOfTheRecentFiles) {
    // A fresh process starts with the toolkit's list on, and is named as the program is, so
    // that a chosen file would be filed under the program's name if the list were kept.
    Gtk::Settings::get_default()->property_gtk_recent_files_enabled() = true;
    if (!g_get_prgname()) {
        g_set_prgname("tradewick");
    }
    fs::remove(fs::path(g_get_user_data_dir()) / "recently-used.xbel");
    TempDir picked;
    const std::string file = picked.write("order-list-for-upload.txt", "one teapot\n");

    auto access = open("Upload\r\n");
    show_page(access, 0, "Upload");
    click_middle(access.view_widget());
    std::vector<GtkWindow*> dialogs;
    ASSERT_TRUE(spin_until([&] {
        dialogs = toplevels_of_type("GtkFileChooserDialog");
        return dialogs.size() == 1;
    }));
    ASSERT_TRUE(wait_for_frames(GTK_WIDGET(dialogs[0])));
    ASSERT_TRUE(spin_until_idle());
    // The user types the file's path into the chooser's location entry. The dialog is the
    // engine's, so it is reached by its X window rather than through a wrapper of ours.
    const std::string dialog =
        std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(dialogs[0]))));
    auto type_into_dialog = [&dialog](const std::vector<std::string>& command) {
        ASSERT_EQ(run_program({"xdotool", "windowactivate", "--sync", dialog}), 0);
        std::vector<std::string> args{"xdotool"};
        args.insert(args.end(), command.begin(), command.end());
        ASSERT_EQ(run_program(args), 0);
    };
    {
        // The toolkit's file chooser keeps a few strings from its own main-loop callbacks
        // (completing the typed path) and never frees them; what is made on this thread while
        // the path is typed is not leak-checked.
        LeakCheckPause pause;
        type_into_dialog({"key", "--clearmodifiers", "ctrl+l"});
        ASSERT_TRUE(spin_until_idle());
        type_into_dialog({"type", "--clearmodifiers", "--delay", "20", file});
        ASSERT_TRUE(spin_until_idle());
        type_into_dialog({"key", "--clearmodifiers", "Return"});
    }
    ASSERT_TRUE(spin_until([&] { return access.title() == "Chose order-list-for-upload.txt"; }))
        << access.title();
    EXPECT_TRUE(toplevels_of_type("GtkFileChooserDialog").empty());

    EXPECT_EQ(recent_files_written().find("order-list-for-upload"), std::string::npos)
        << recent_files_written();
}

// 4. Zoom -------------------------------------------------------------------------------------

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

// 5. Find in page -----------------------------------------------------------------------------

graphene_rect_t bounds_in_window(Gtk::Widget& widget) {
    graphene_rect_t r = GRAPHENE_RECT_INIT(0, 0, 0, 0);
    EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(),
                                          GTK_WIDGET(gtk_widget_get_root(widget.gobj())), &r));
    return r;
}

bool same_rect(const graphene_rect_t& a, const graphene_rect_t& b) {
    return graphene_rect_equal(&a, &b);
}

bool focus_within(Gtk::Window& window, Gtk::Widget& widget) {
    Gtk::Widget* focus = window.get_focus();
    return focus && (focus == &widget || focus->is_ancestor(widget));
}

TEST_F(ShopperTest, FindBarCountsAndWalksTheMatchesWithoutMovingAnything) {
    auto access = open("Find\r\n");
    show_page(access, 0, "Find");
    const graphene_rect_t view_before = bounds_in_window(access.view_widget());
    const graphene_rect_t frame_before = bounds_in_window(access.frame());
    const TwipsRect view_rect = access.client_area().rect(access.view_widget());
    FindBar& bar = access.find_bar();
    EXPECT_FALSE(bar.get_visible());

    press_keys(*m_window, "ctrl+f");
    ASSERT_TRUE(spin_until(
        [&] { return bar.get_visible() && focus_within(*m_window, access.find_text()); }));
    ASSERT_TRUE(wait_for_frames(*m_window));  // the bar laid out where it shows
    // Over the lower edge of the view, which keeps its place and size, as does the header.
    const graphene_rect_t bar_bounds = bounds_in_window(bar);
    EXPECT_TRUE(same_rect(bounds_in_window(access.view_widget()), view_before));
    EXPECT_TRUE(same_rect(bounds_in_window(access.frame()), frame_before));
    EXPECT_EQ(access.client_area().rect(access.view_widget()), view_rect);
    EXPECT_NEAR(bar_bounds.origin.y + bar_bounds.size.height,
                view_before.origin.y + view_before.size.height, 1);
    EXPECT_GE(bar_bounds.origin.x, view_before.origin.x);
    EXPECT_LE(bar_bounds.origin.x + bar_bounds.size.width,
              view_before.origin.x + view_before.size.width + 1);
    EXPECT_GT(bar_bounds.size.height, 0);
    EXPECT_EQ(bar.count_text(), "");

    struct Step {
        const char* name;
        std::function<void()> input;
        const char* count;
    };
    auto key = [](const char* keys) {
        return [keys] { ASSERT_EQ(run_program({"xdotool", "key", "--clearmodifiers", keys}), 0); };
    };
    auto type = [](const char* text) {
        return [text] { ASSERT_EQ(run_program({"xdotool", "type", "--delay", "40", text}), 0); };
    };
    const Step steps[] = {
        {"typed", type("apple"), "1 of 7"},
        {"Enter", key("Return"), "2 of 7"},
        {"Shift+Enter", key("shift+Return"), "1 of 7"},
        {"Shift+Enter from the first", key("shift+Return"), "7 of 7"},
        {"Enter from the last", key("Return"), "1 of 7"},
        {"the Next button", [&] { click_middle(access.find_next()); }, "2 of 7"},
        {"other text",
         [&] {
             access.find_text().grab_focus();
             key("ctrl+a")();
             type("plums")();
         },
         "1 of 1"},
        {"text that is not there", type("zz"), "No matches"},
        {"Enter with no matches", key("Return"), "No matches"},
        {"text taken away",
         [&] {
             key("ctrl+a")();
             key("BackSpace")();
         },
         ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.input();
        EXPECT_TRUE(spin_until([&] { return bar.count_text() == s.count; }))
            << bar.count_text() << " for \"" << access.find_text().get_text() << '"';
    }

    // Escape hides the bar and gives the page the focus; nothing has moved.
    type("apple")();
    ASSERT_TRUE(spin_until([&] { return bar.count_text() == "1 of 7"; }));
    key("Escape")();
    EXPECT_TRUE(spin_until(
        [&] { return !bar.get_visible() && focus_within(*m_window, access.view_widget()); }));
    EXPECT_TRUE(same_rect(bounds_in_window(access.view_widget()), view_before));
    EXPECT_TRUE(same_rect(bounds_in_window(access.frame()), frame_before));
    EXPECT_EQ(access.title(), "Find");
    EXPECT_TRUE(at_rest(access));

    // Opened again, the text is there, all of it selected, to be typed over.
    press_keys(*m_window, "ctrl+f");
    ASSERT_TRUE(spin_until(
        [&] { return bar.get_visible() && focus_within(*m_window, access.find_text()); }));
    type("pears")();
    EXPECT_TRUE(spin_until([&] { return bar.count_text() == "1 of 1"; })) << bar.count_text();
    EXPECT_EQ(access.find_text().get_text(), "pears");
}

// 6. Print ------------------------------------------------------------------------------------

// Closes every print dialog that opens, as a user pressing Cancel would, and notes what it saw.
// It runs from the main loop, so also from the loop the print dialog runs while it is open.
class PrintDialogWatch {
  public:
    PrintDialogWatch() { m_source = g_timeout_add(50, &PrintDialogWatch::check, this); }
    ~PrintDialogWatch() { g_source_remove(m_source); }

    std::vector<GtkWindow*> parents;  // the transient parent of each dialog seen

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

TEST_F(ShopperTest, CtrlPAndThePagesOwnPrintOpenThePrintDialog) {
    struct Case {
        const char* name;
        std::function<void(MainWindowTestAccess&)> ask;
        int page_requests;  // how often the view says the page asked
    };
    const Case cases[] = {
        {"Ctrl+P", [this](MainWindowTestAccess&) { press_keys(*m_window, "ctrl+p"); }, 0},
        {"window.print()", [](MainWindowTestAccess& a) { click_middle(a.view_widget()); }, 1},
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
        // A second dialog would have been asked for by the time the key has been handled and
        // the page has answered a question sent after it.
        x_round_trip();
        ASSERT_TRUE(page_round_trip(access.view_widget()));
        watch.disconnect();
        ASSERT_EQ(dialogs.parents.size(), 1u);
        EXPECT_EQ(dialogs.parents[0], GTK_WINDOW(m_window->gobj()));
        EXPECT_EQ(requests, c.page_requests);
        EXPECT_EQ(access.title(), "Invoice");
        EXPECT_TRUE(at_rest(access));
    }
}

TEST_F(ShopperTest, APagePrintingInALoopGetsOneDialogAndTheWindowAnswersAfterIt) {
    auto access = open("Printloop\r\n");
    show_page(access, 0, "Print Loop");
    int requests = 0;
    auto watch = access.view().signal_print_requested().connect([&] { ++requests; });
    {
        PrintDialogWatch dialogs;
        click_middle(access.view_widget());
        // The page has run its loop to the end once its title says so.
        ASSERT_TRUE(spin_until([&] { return access.title() == "Printed"; })) << access.title();
        ASSERT_TRUE(page_round_trip(access.view_widget()));
        EXPECT_EQ(dialogs.parents.size(), 1u);
        EXPECT_EQ(requests, 1);
        EXPECT_TRUE(toplevels_of_type("GtkPrintUnixDialog").empty());
    }
    watch.disconnect();
    // The window answers: Ctrl+P opens the dialog again, and Home goes home.
    {
        PrintDialogWatch dialogs;
        press_keys(*m_window, "ctrl+p");
        EXPECT_TRUE(spin_until([&] { return dialogs.parents.size() == 1; }));
        EXPECT_TRUE(spin_until([&] { return toplevels_of_type("GtkPrintUnixDialog").empty(); }));
    }
    click_middle(access.cmdHome());
    EXPECT_TRUE(spin_until([&] { return access.title() == home_title && at_rest(access); }))
        << access.title();
}

// 7. The mouse's side buttons -----------------------------------------------------------------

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
        auto back = access.cmdBack().signal_clicked().connect([&] { ++backs; });
        auto forward = access.cmdForward().signal_clicked().connect([&] { ++forwards; });
        bool indicator_ran = false;
        auto navigated = access.view().signal_before_navigate2().connect(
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

// 8. The context menu -------------------------------------------------------------------------

// The labels of the entries of the context menu shown over `view`, sections included.
std::vector<std::string> menu_labels(Gtk::Widget& view) {
    std::vector<std::string> labels;
    std::function<void(GMenuModel*)> walk = [&](GMenuModel* model) {
        for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
            char* label = nullptr;
            if (g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label)) {
                labels.emplace_back(label);
                g_free(label);
            }
            for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU}) {
                if (GMenuModel* inner = g_menu_model_get_item_link(model, i, link)) {
                    walk(inner);
                    g_object_unref(inner);
                }
            }
        }
    };
    for (GtkWidget* child = gtk_widget_get_first_child(view.gobj()); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER_MENU(child) && gtk_widget_get_visible(child)) {
            walk(gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(child)));
        }
    }
    return labels;
}

bool has_label(const std::vector<std::string>& labels, const std::string& part) {
    return std::any_of(labels.begin(), labels.end(), [&](const std::string& l) {
        std::string plain;
        for (char ch : l) {
            if (ch != '_') {
                plain += ch;
            }
        }
        return plain.find(part) != std::string::npos;
    });
}

// The labels of the context menu over a link, opened with a real right click.
std::vector<std::string> link_menu(Gtk::Widget& view) {
    std::vector<std::string> labels;
    mouse_at(view, view.get_width() / 2.0, view.get_height() / 2.0, {"click", "3"});
    EXPECT_TRUE(spin_until([&] {
        labels = menu_labels(view);
        return !labels.empty();
    }));
    EXPECT_EQ(run_program({"xdotool", "key", "Escape"}), 0);
    EXPECT_TRUE(spin_until([&] { return menu_labels(view).empty(); }));
    return labels;
}

std::string joined(const std::vector<std::string>& labels) {
    std::string all;
    for (const auto& l : labels) {
        all += l + " | ";
    }
    return all;
}

TEST_F(ShopperTest, ContextMenuOffersOnlyEntriesThatWork) {
    // In the main window a new window opens a popup and a download asks where to save.
    auto access = open("Blank\r\n");
    show_page(access, 0, "Blank Opener");
    const auto labels = link_menu(access.view_widget());
    SCOPED_TRACE(joined(labels));
    EXPECT_TRUE(has_label(labels, "Open Link in New Window"));
    EXPECT_TRUE(has_label(labels, "Download Linked File"));
    EXPECT_TRUE(has_label(labels, "Copy Link"));
    EXPECT_FALSE(has_label(labels, "Inspect"));

    // A view no one lets open windows or save files offers neither.
    Gtk::Window window;
    window.set_default_size(500, 400);
    components::WebView bare;
    window.set_child(bare.widget());
    window.present();
    bare.navigate(url("/adv/advblank.htm"));
    ASSERT_TRUE(spin_until([&] {
        return window.get_mapped() && !bare.busy() && bare.location_name() == "Blank Opener";
    }));
    // Drawn, and the page laid out, so the click finds the link.
    ASSERT_TRUE(wait_for_frames(window));
    ASSERT_TRUE(page_round_trip(bare.widget()));
    const auto bare_labels = link_menu(bare.widget());
    SCOPED_TRACE(joined(bare_labels));
    EXPECT_FALSE(has_label(bare_labels, "Open Link in New Window"));
    EXPECT_FALSE(has_label(bare_labels, "Download Linked File"));
    EXPECT_TRUE(has_label(bare_labels, "Copy Link"));
    window.unset_child();
}

// ---------------------------------------------------------------------------------------------
// 10. A HiDPI screen. The scale is chosen as GTK starts, so the test runs this very test again
// in a process of its own with GDK_SCALE=2, on the same display.

constexpr const char* hidpi_child_variable = "TWK_HIDPI_CHILD";

// The window's pixels as the X server holds them: device pixels, 0xRRGGBB.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<unsigned> pixels;
    unsigned at(int x, int y) const { return pixels.at(static_cast<std::size_t>(y) * width + x); }
};

Screenshot screenshot(Gtk::Window& window) {
    Display* display = gdk_x11_display_get_xdisplay(window.get_display()->gobj());
    const Window xid = gdk_x11_surface_get_xid(window.get_surface()->gobj());
    XWindowAttributes attributes;
    XGetWindowAttributes(display, xid, &attributes);
    Screenshot shot;
    XImage* image =
        XGetImage(display, xid, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) {
        ADD_FAILURE() << "the X server gave no picture of the window";
        return shot;
    }
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            shot.pixels[static_cast<std::size_t>(y) * shot.width + x] =
                static_cast<unsigned>(XGetPixel(image, x, y) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return shot;
}

// Where `widget` lies in the window's X pixels: its logical box, moved by the window's own
// margin, times the scale.
graphene_rect_t device_box(Gtk::Widget& widget, Gtk::Window& window, int scale) {
    graphene_rect_t r = GRAPHENE_RECT_INIT(0, 0, 0, 0);
    EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), GTK_WIDGET(window.gobj()), &r));
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window.gobj()), &dx, &dy);
    return GRAPHENE_RECT_INIT(static_cast<float>((r.origin.x + dx) * scale),
                              static_cast<float>((r.origin.y + dy) * scale), r.size.width * scale,
                              r.size.height * scale);
}

void hidpi_checks() {
    LogWatch log;
    auto portal = std::make_unique<portal::PortalServer>(pages_dir());
    portal->start(0);
    TempDir dir;
    write_program_files(dir.path(), "Books\r\n");
    auto window =
        std::make_unique<MainWindow>(MainWindowSettings{portal->base_url(), dir.path().string()});
    MainWindowTestAccess access(*window);
    ASSERT_TRUE(show_at_rest(*window, home_title));
    int frames = 0;
    const guint tick = window->add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
        ++frames;
        return true;
    });
    spin_until([&] { return frames >= 3; });
    window->remove_tick_callback(tick);
    x_round_trip();  // what was drawn has reached the X server

    const int scale = window->get_scale_factor();
    ASSERT_EQ(scale, 2);

    // The layout keeps its twips: every header control stands at its designed place in
    // logical pixels, and so at twice that in device pixels.
    struct Control {
        const char* name;
        Gtk::Widget* widget;
        TwipsRect rect;
    };
    const Control controls[] = {
        {"cmdBack", &access.cmdBack(), design::cmdBack},
        {"cmdForward", &access.cmdForward(), design::cmdForward},
        {"cmdHome", &access.cmdHome(), design::cmdHome},
        {"cboCat", &access.cboCat(), design::cboCat},
        {"mnuHelp", &access.mnuHelp(), design::mnuHelp},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        graphene_rect_t in_frame = GRAPHENE_RECT_INIT(0, 0, 0, 0);
        ASSERT_TRUE(gtk_widget_compute_bounds(c.widget->gobj(), access.frame().gobj(), &in_frame));
        EXPECT_EQ(in_frame.origin.x, std::lround(c.rect.left / twips_per_pixel));
        EXPECT_EQ(in_frame.origin.y, std::lround(c.rect.top / twips_per_pixel));
        EXPECT_EQ(in_frame.size.width, std::lround(c.rect.width / twips_per_pixel));
        EXPECT_EQ(in_frame.size.height, std::lround(c.rect.height / twips_per_pixel));
    }
    const Screenshot shot = screenshot(*window);
    ASSERT_GT(shot.width, 0);
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window->gobj()), &dx, &dy);
    // The window's surface holds twice its logical size in pixels.
    EXPECT_NEAR(shot.width, (window->get_width() + 2 * dx) * scale, 2 * scale);
    const graphene_rect_t header = device_box(access.frame(), *window, scale);
    EXPECT_EQ(header.size.width, access.frame().get_width() * scale);
    EXPECT_EQ(header.size.height, access.frame().get_height() * scale);

    // The logo's own pixels (its transparent ones show the box's background) are drawn as whole
    // 2 x 2 blocks, each the colour of its pixel in the picture.
    auto texture = Gdk::Texture::create_from_resource("/org/tradewick/images/logo.gif");
    const int lw = texture->get_width(), lh = texture->get_height();
    std::vector<guchar> logo(static_cast<std::size_t>(lw) * lh * 4);
    texture->download(logo.data(), static_cast<gsize>(lw) * 4);  // premultiplied B, G, R, A
    const graphene_rect_t box = device_box(access.logo1(), *window, scale);
    ASSERT_EQ(box.size.width, lw * scale);
    ASSERT_EQ(box.size.height, lh * scale);
    const int x0 = static_cast<int>(box.origin.x), y0 = static_cast<int>(box.origin.y);
    int blocks = 0, opaque = 0, broken_blocks = 0, wrong_colours = 0;
    std::set<unsigned> colours;
    for (int y = 0; y < lh; ++y) {
        for (int x = 0; x < lw; ++x) {
            const int sx = x0 + x * scale, sy = y0 + y * scale;
            if (sx + 1 >= shot.width || sy + 1 >= shot.height || sy < 0 || sx < 0) {
                continue;
            }
            ++blocks;
            const guchar* p = &logo[(static_cast<std::size_t>(y) * lw + x) * 4];
            if (p[3] != 255) {
                continue;
            }
            ++opaque;
            const unsigned c = shot.at(sx, sy);
            colours.insert(c);
            if (shot.at(sx + 1, sy) != c || shot.at(sx, sy + 1) != c ||
                shot.at(sx + 1, sy + 1) != c) {
                ++broken_blocks;
            }
            const unsigned want = (unsigned{p[2]} << 16) | (unsigned{p[1]} << 8) | p[0];
            if (!near_colour(c, want, 8)) {
                ++wrong_colours;
            }
        }
    }
    EXPECT_EQ(blocks, lw * lh) << "the logo lies outside the window";
    EXPECT_GT(opaque, lw * lh / 4);
    EXPECT_EQ(broken_blocks, 0) << "of " << blocks << " pixels, smoothed across their blocks";
    EXPECT_EQ(wrong_colours, 0);
    EXPECT_GT(colours.size(), 4u) << "the logo was not drawn";

    // The skin's pictures are as sharp: the Back button's 6 x 6 corner and the header panel's
    // 8 x 8 lower left corner, drawn pixel by pixel from their images, show whole 2 x 2 blocks.
    // Pixels the image leaves partly transparent show what lies below, so only opaque ones
    // count.
    struct Corner {
        const char* name;
        int x, y;  // top left of the corner, in device pixels
        int size;  // in image pixels
        const components::SkinImage* image;
        uint32_t ix, iy;  // the corner's top left in the image
    };
    const auto& skin = window->skin().data();
    const auto* button_image = skin.find_image("galaxy-button.bmp");
    const auto* panel_image = skin.find_image("galaxy.bmp");
    ASSERT_TRUE(button_image && panel_image);
    const graphene_rect_t back = device_box(access.cmdBack(), *window, scale);
    const Corner corners[] = {
        {"Back button", static_cast<int>(back.origin.x), static_cast<int>(back.origin.y), 6,
         button_image, 0, 0},
        {"header panel", static_cast<int>(header.origin.x),
         static_cast<int>(header.origin.y + header.size.height) - 8 * scale, 8, panel_image, 0,
         panel_image->height - 8},
    };
    for (const Corner& c : corners) {
        SCOPED_TRACE(c.name);
        int broken = 0;
        std::set<unsigned> seen;
        for (int y = 0; y < c.size; ++y) {
            for (int x = 0; x < c.size; ++x) {
                const int sx = c.x + x * scale, sy = c.y + y * scale;
                ASSERT_TRUE(sx >= 0 && sy >= 0 && sx + 1 < shot.width && sy + 1 < shot.height);
                const auto& px = c.image->rgba;
                if (px[((c.iy + y) * size_t{c.image->width} + c.ix + x) * 4 + 3] != 255) {
                    continue;
                }
                const unsigned v = shot.at(sx, sy);
                seen.insert(v);
                if (shot.at(sx + 1, sy) != v || shot.at(sx, sy + 1) != v ||
                    shot.at(sx + 1, sy + 1) != v) {
                    ++broken;
                }
            }
        }
        EXPECT_GT(seen.size(), 2u) << "no picture there";
        EXPECT_EQ(broken, 0) << "of " << c.size * c.size << " pixels, smoothed across their blocks";
    }

    window.reset();
    spin_until_idle();
    EXPECT_TRUE(log.problems().empty()) << log.problems().front();
}

TEST(ShopperHiDpi, AtScaleTwoTheLayoutDoublesAndTheLogoAndSkinStayCrisp) {
    if (std::getenv(hidpi_child_variable)) {
        hidpi_checks();
        return;
    }
    TempDir out;
    const auto test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    ChildProcess child({fs::read_symlink("/proc/self/exe").string(), filter},
                       environment_with({{"GDK_SCALE", "2"}, {hidpi_child_variable, "1"}}),
                       out.path() / "stdout", out.path() / "stderr");
    ASSERT_TRUE(child.started());
    const auto status = child.exit_status(90s);
    ASSERT_TRUE(status.has_value()) << "the scale 2 run did not end";
    EXPECT_EQ(*status, 0) << read_text_file(out.path() / "stdout") << "\n"
                          << read_text_file(out.path() / "stderr");
}

}  // namespace
}  // namespace tradewick
