// Downloads: where to save is asked, over the window the file came from, and the file goes
// only there; the real save dialog; many at once; and a file chosen for an upload stays out of
// the desktop's recent files.
#include <gtest/gtest.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/settings.h>

#include <libsoup/soup.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/page_limits.h"
#include "program_run.h"
#include "shopper_fixture.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TWK_LEAK_CHECKED 1
#include <sanitizer/lsan_interface.h>
#endif
#endif

namespace tradewick {
namespace {

using namespace e2e;
namespace fs = std::filesystem;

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
    const std::string catalogue = read_text_file(test_pages_dir() + "/adv/files/catalogue.zip");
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

// The folder the file chooser `dialog` shows; empty while it shows none.
std::string current_folder(GtkWindow* dialog) {
    char* path = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
    std::string result = path ? path : "";
    g_free(path);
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
        ASSERT_TRUE(gtk_file_chooser_set_current_folder(chooser, chosen.path().c_str()));
        EXPECT_TRUE(spin_until([&] { return current_folder(dialog) == chosen.path().string(); }));
        // Drawn with the new folder, so the click lands on the button as the user sees it.
        ASSERT_TRUE(wait_for_frames(GTK_WIDGET(dialog)));
        ASSERT_TRUE(spin_until_idle());
        GtkWidget* button = button_labelled(GTK_WIDGET(dialog), c.button);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(spin_until([&] { return gtk_widget_is_sensitive(button); }));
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

// The one save dialog shown, once it is laid out; null when none came.
GtkWindow* save_dialog() {
    std::vector<GtkWindow*> dialogs;
    const bool shown = spin_until([&] {
        dialogs = toplevels_of_type("GtkFileChooserDialog");
        return dialogs.size() == 1 && gtk_widget_get_allocated_width(GTK_WIDGET(dialogs[0])) > 1;
    });
    return shown ? dialogs[0] : nullptr;
}

TEST_F(ShopperDownloadTest, SaveTakesNoClickUntilTheDialogHasBeenShownAMoment) {
    auto access = open("Files\r\n");
    show_page(access, 0, "Files");
    // The dialog that appears as the page is clicked takes no click on Save: a second click, as
    // soon as it is there, where its Save is. The wait is made a minute, far beyond the seconds
    // a busy machine may take between the dialog's showing and that click.
    access.set_button_delay(60s);
    click_middle(access.view_widget());
    GtkWindow* dialog = save_dialog();
    ASSERT_NE(dialog, nullptr);
    GtkWidget* save = button_labelled(GTK_WIDGET(dialog), "Save");
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(spin_until([&] { return gtk_widget_get_allocated_width(save) > 1; }));
    EXPECT_FALSE(gtk_widget_get_sensitive(save)) << "Save took clicks as it appeared";
    click_middle(*Glib::wrap(save));
    x_round_trip();
    TempDir chosen;
    ASSERT_TRUE(
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), chosen.path().c_str()));
    ASSERT_TRUE(page_round_trip(access.view_widget()));
    EXPECT_EQ(toplevels_of_type("GtkFileChooserDialog").size(), 1u) << "the click saved";
    EXPECT_EQ(access.downloads_under_way(), 1u);
    EXPECT_TRUE(files_in(chosen.path()).empty());
    // Cancel takes its click at once.
    GtkWidget* cancel = button_labelled(GTK_WIDGET(dialog), "Cancel");
    ASSERT_NE(cancel, nullptr);
    click_middle(*Glib::wrap(cancel));
    ASSERT_TRUE(spin_until([&] { return access.downloads_under_way() == 0; }));
    EXPECT_TRUE(toplevels_of_type("GtkFileChooserDialog").empty());

    // With the usual wait, Save takes the click once it has passed.
    access.set_button_delay(ButtonDelay::usual_delay);
    click_middle(access.view_widget());
    dialog = save_dialog();
    ASSERT_NE(dialog, nullptr);
    save = button_labelled(GTK_WIDGET(dialog), "Save");
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), chosen.path().c_str()));
    ASSERT_TRUE(spin_until([&] { return gtk_widget_is_sensitive(save); }));
    ASSERT_TRUE(wait_for_frames(GTK_WIDGET(dialog)));
    click_middle(*Glib::wrap(save));
    ASSERT_TRUE(spin_until([&] { return access.downloads_under_way() == 0; }));
    EXPECT_EQ(files_in(chosen.path()), std::set<std::string>{"catalogue.zip"});
}

TEST_F(ShopperDownloadTest, ClosingTheWindowWithTheSaveDialogOpenClosesIt) {
    auto access = open("Files\r\n");
    show_page(access, 0, "Files");
    click_middle(access.view_widget());
    ASSERT_NE(save_dialog(), nullptr);
    // As the window manager's Close does it.
    ASSERT_EQ(run_program({"wmctrl", "-i", "-c", x_window_of(*m_window)}), 0);
    EXPECT_TRUE(spin_until([&] { return !m_window->get_visible(); }))
        << "the window stayed behind its dialog";
}

// How many downloads the looping page has tried, from its name; -1 before its first.
int tries(MainWindowTestAccess& access) {
    const std::string name = access.view().location_name();
    return name.rfind("Tried ", 0) == 0 ? std::stoi(name.substr(6)) : -1;
}

// The question whether the page may save several files, once it is laid out; null when none
// came.
GtkWindow* several_files_question() {
    std::vector<GtkWindow*> dialogs;
    const bool shown = spin_until([&] {
        dialogs = message_dialogs();
        return dialogs.size() == 1 && gtk_widget_get_allocated_width(GTK_WIDGET(dialogs[0])) > 1;
    });
    return shown ? dialogs[0] : nullptr;
}

// The save dialogs shown now, remembering every one that was ever shown: a page that brings a
// dialog back between two looks still shows in how many were seen.
class SaveDialogsSeen {
  public:
    std::vector<GtkWindow*> operator()() {
        const auto shown = toplevels_of_type("GtkFileChooserDialog");
        m_seen.insert(shown.begin(), shown.end());
        return shown;
    }
    void insert(GtkWindow* dialog) { m_seen.insert(dialog); }
    std::size_t count() const { return m_seen.size(); }
    GtkWindow* first() const { return m_seen.empty() ? nullptr : *m_seen.begin(); }

  private:
    std::set<GtkWindow*> m_seen;
};

TEST_F(ShopperDownloadTest, APageThatKeepsDownloadingIsAskedAboutOnceAndBlockHoldsIt) {
    auto access = open("Downloadloop\r\n");
    show_page(access, 0, "Keeps Downloading");
    SaveDialogsSeen save_dialogs;
    click_middle(access.view_widget());
    // The shopper's click: one save dialog, and Cancel.
    GtkWindow* dialog = save_dialog();
    ASSERT_NE(dialog, nullptr);
    save_dialogs.insert(dialog);
    ASSERT_TRUE(wait_for_frames(GTK_WIDGET(dialog)));
    GtkWidget* cancel = button_labelled(GTK_WIDGET(dialog), "Cancel");
    ASSERT_NE(cancel, nullptr);
    click_middle(*Glib::wrap(cancel));
    ASSERT_TRUE(spin_until([&] { return save_dialogs().empty(); }));

    // The page goes on without a click: it is asked about once, in a question not modal, with
    // Block to say.
    GtkWindow* question = several_files_question();
    ASSERT_NE(question, nullptr);
    gchar* text = nullptr;
    g_object_get(question, "text", &text, nullptr);
    EXPECT_STREQ(text, "This page wants to save several files");
    g_free(text);
    EXPECT_EQ(gtk_window_get_transient_for(question), GTK_WINDOW(m_window->gobj()));
    EXPECT_FALSE(gtk_window_get_modal(question));
    GtkWidget* block = button_labelled(GTK_WIDGET(question), "Block");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(gtk_window_get_focus(question), block);
    EXPECT_EQ(gtk_window_get_default_widget(question), block);
    const int asked_at = tries(access);
    ASSERT_TRUE(spin_until([&] {
        save_dialogs();
        return tries(access) >= asked_at + 10;
    })) << tries(access);
    EXPECT_EQ(save_dialogs.count(), 1u) << "a save dialog came back";
    EXPECT_EQ(message_dialogs().size(), 1u);

    ASSERT_TRUE(wait_for_frames(GTK_WIDGET(question)));
    click_middle(*Glib::wrap(block));
    ASSERT_TRUE(spin_until([] { return message_dialogs().empty(); }));
    // Blocked: the page's further tries bring up nothing, and each of them ends. (The page
    // starts one every 50 ms, so on a slow machine some are always under way.)
    int blocked_started = 0;
    auto blocked_ended = std::make_shared<int>(0);
    std::vector<sigc::connection> ends;
    sigc::connection starts = access.view().signal_file_transfer_started().connect(
        [&](const std::shared_ptr<components::Download>& download) {
            ++blocked_started;
            ends.push_back(download->signal_ended().connect(
                [blocked_ended](DownloadEnd, const std::string&) { ++*blocked_ended; }));
        });
    const int blocked_at = tries(access);
    ASSERT_TRUE(spin_until([&] {
        save_dialogs();
        return tries(access) >= blocked_at + 10;
    })) << tries(access);
    EXPECT_EQ(save_dialogs.count(), 1u) << "a save dialog came back";
    EXPECT_TRUE(message_dialogs().empty()) << "asked again";
    EXPECT_TRUE(spin_until([&] { return *blocked_ended >= 10; }))
        << *blocked_ended << " of " << blocked_started << " ended";
    starts.disconnect();
    for (sigc::connection& end : ends) {
        end.disconnect();
    }

    // Home answers while the page goes on trying.
    click_middle(access.cmdHome());
    EXPECT_TRUE(spin_until([&] { return access.title() == shopper_home_title && at_rest(access); }))
        << access.title();
    EXPECT_TRUE(save_dialogs().empty());
}

TEST_F(ShopperDownloadTest, AllowLetsThePageGoOnAndHomeAndThePickerAnswerWhileItAsks) {
    struct Case {
        const char* name;
        std::function<void(GtkWindow* question)> answer;
        bool save_dialog_after;  // the page's download goes on to the save dialog
    };
    const Case cases[] = {
        {"Home, the question left open",
         [this](GtkWindow*) { click_middle(MainWindowTestAccess(*m_window).cmdHome()); }, false},
        {"a pick, the question left open",
         [this](GtkWindow*) { MainWindowTestAccess(*m_window).cboCat().set_selected(1); }, false},
        {"Allow",
         [](GtkWindow* question) {
             GtkWidget* allow = button_labelled(GTK_WIDGET(question), "Allow");
             ASSERT_NE(allow, nullptr);
             ASSERT_TRUE(spin_until([&] { return gtk_widget_is_sensitive(allow); }));
             click_middle(*Glib::wrap(allow));
         },
         true},
    };
    // Allow comes last: it ends with the window closed.
    auto access = open("Downloadloop\r\nBlank\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show_page(access, 0, "Keeps Downloading");
        ASSERT_EQ(run_program({"xdotool", "windowactivate", "--sync", x_window_of(*m_window)}), 0);
        click_middle(access.view_widget());
        GtkWindow* dialog = save_dialog();
        ASSERT_NE(dialog, nullptr);
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        ASSERT_TRUE(spin_until([] { return toplevels_of_type("GtkFileChooserDialog").empty(); }));
        GtkWindow* question = several_files_question();
        ASSERT_NE(question, nullptr)
            << access.downloads_under_way() << " under way, " << message_dialogs().size()
            << " questions, tried " << tries(access) << ", notice: " << access.notice().text();
        ASSERT_TRUE(wait_for_frames(GTK_WIDGET(question)))
            << message_dialogs().size() << " questions shown, title " << access.title()
            << ", tried " << tries(access) << ", " << access.downloads_under_way() << " under way";
        c.answer(question);
        if (c.save_dialog_after) {
            dialog = save_dialog();
            ASSERT_NE(dialog, nullptr);
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
            EXPECT_TRUE(message_dialogs().empty());
            // As the shopper allowed: the page's next one asks where to save again.
            ASSERT_TRUE(
                spin_until([] { return toplevels_of_type("GtkFileChooserDialog").empty(); }));
            ASSERT_NE(save_dialog(), nullptr);
            // The window's Close still ends it all.
            ASSERT_EQ(run_program({"wmctrl", "-i", "-c", x_window_of(*m_window)}), 0);
            EXPECT_TRUE(spin_until([&] { return !m_window->get_visible(); }));
            return;
        }
        // The window went where the shopper asked; the question went with the page.
        EXPECT_TRUE(spin_until([&] {
            return access.title() != "Keeps Downloading" && at_rest(access);
        })) << access.title();
        EXPECT_TRUE(spin_until([] { return message_dialogs().empty(); }));
        EXPECT_TRUE(toplevels_of_type("GtkFileChooserDialog").empty());
        EXPECT_TRUE(spin_until([&] { return access.downloads_under_way() == 0; }));
    }
}

TEST_F(ShopperDownloadTest, TenDownloadsAtOnceShowOneSaveDialogAndTheWindowAnswersAfterIt) {
    auto access = open("Tenfiles\r\n");
    show_page(access, 0, "Ten Files");
    int started = 0;
    sigc::connection watch = access.view().signal_file_transfer_started().connect(
        [&](const std::shared_ptr<components::Download>&) { ++started; });
    SaveDialogsSeen dialogs;
    click_middle(access.view_widget());
    // All ten have started, each from a frame of its own; one waits for its answer, the rest
    // were refused and told.
    ASSERT_TRUE(spin_until([&] {
        dialogs();
        return started == 10 && access.downloads_under_way() == 1 && dialogs.count() == 1;
    })) << started
        << " started, " << access.downloads_under_way() << " under way, " << dialogs.count()
        << " dialogs";
    watch.disconnect();
    EXPECT_TRUE(spin_until([&] { return access.title() == "Asked for ten"; })) << access.title();
    EXPECT_TRUE(access.notice().get_visible());
    EXPECT_EQ(access.notice().text(), "Did not save catalogue.zip: another dialog was open");

    GtkWindow* dialog = dialogs.first();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(wait_for_frames(GTK_WIDGET(dialog)));
    ASSERT_TRUE(spin_until_idle());
    GtkWidget* cancel = button_labelled(GTK_WIDGET(dialog), "Cancel");
    ASSERT_NE(cancel, nullptr);
    click_middle(*Glib::wrap(cancel));
    ASSERT_TRUE(spin_until([&] { return dialogs().empty() && access.downloads_under_way() == 0; }));
    ASSERT_TRUE(page_round_trip(access.view_widget()));
    EXPECT_EQ(dialogs.count(), 1u);
    // The window answers: Home goes home.
    click_middle(access.cmdHome());
    EXPECT_TRUE(spin_until([&] { return access.title() == shopper_home_title && at_rest(access); }))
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
    // The user pastes the file's path into the chooser's location entry. Typed key by key, the
    // entry's completion, which fills in the rest of a name from the folder the chooser lists
    // meanwhile, can land between two keys on a busy machine and leave other text. The dialog
    // is the engine's, so it is reached by its X window rather than through a wrapper of ours;
    // each step waits for what it needs, the entry and the text in it.
    const std::string dialog = x_window_of(*Glib::wrap(GTK_WIDGET(dialogs[0])));
    auto type_into_dialog = [&dialog](const std::vector<std::string>& command) {
        ASSERT_EQ(run_program({"xdotool", "windowactivate", "--sync", dialog}), 0);
        std::vector<std::string> args{"xdotool"};
        args.insert(args.end(), command.begin(), command.end());
        ASSERT_EQ(run_program(args), 0);
    };
    const auto focused_entry = [&]() -> GtkEntry* {
        GtkWidget* focus = gtk_window_get_focus(dialogs[0]);
        return focus && GTK_IS_ENTRY(focus) && gtk_widget_get_mapped(focus) ? GTK_ENTRY(focus)
                                                                            : nullptr;
    };
    {
        // The toolkit's file chooser keeps a few strings from its own main-loop callbacks
        // (completing the typed path) and never frees them; what is made on this thread while
        // the path is typed is not leak-checked.
        LeakCheckPause pause;
        type_into_dialog({"key", "--clearmodifiers", "ctrl+l"});
        ASSERT_TRUE(spin_until([&] { return focused_entry() != nullptr; }))
            << "Ctrl+L showed no location entry";
        Gtk::Clipboard::get()->set_text(file);
        type_into_dialog({"key", "--clearmodifiers", "ctrl+v"});
        ASSERT_TRUE(spin_until([&] {
            GtkEntry* entry = focused_entry();
            return entry && gtk_entry_get_text(entry) == file;
        })) << (focused_entry() ? gtk_entry_get_text(focused_entry()) : "no entry has the focus");
        type_into_dialog({"key", "--clearmodifiers", "Return"});
    }
    ASSERT_TRUE(spin_until([&] { return access.title() == "Chose order-list-for-upload.txt"; }))
        << access.title();
    EXPECT_TRUE(toplevels_of_type("GtkFileChooserDialog").empty());

    EXPECT_EQ(recent_files_written().find("order-list-for-upload"), std::string::npos)
        << recent_files_written();
}

}  // namespace
}  // namespace tradewick
