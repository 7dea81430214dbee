// Links for other programs (mail, phone, a payment app): asked about first, handed to the
// desktop's handler only when the shopper says so, never started by a page alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/page_limits.h"
#include "shopper_fixture.h"

namespace tradewick {
namespace {

using namespace e2e;
namespace fs = std::filesystem;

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

    // Clicks the question's button labelled `label`, once it takes clicks, and waits until the
    // question has gone.
    static void answer(GtkWindow* question, const char* label) {
        GtkWidget* button = button_labelled(GTK_WIDGET(question), label);
        ASSERT_NE(button, nullptr) << label;
        ASSERT_TRUE(spin_until([&] { return gtk_widget_is_sensitive(button); })) << label;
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
        sigc::connection watch =
            access.view().signal_before_navigate2().connect([&] { ++navigations; });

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
    sigc::connection watch = access.view().signal_external_link().connect(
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
    bool found = false;
    for_each_descendant(widget, [&](GtkWidget* child) {
        found = found || (GTK_IS_LABEL(child) && text == gtk_label_get_text(GTK_LABEL(child)));
    });
    return found;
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

TEST_F(ShopperLinksTest, OpenTakesNoClickUntilTheQuestionHasBeenShownAMoment) {
    auto access = open("Pay\r\n");
    show_page(access, 0, "Pay with the app");
    ASSERT_EQ(run_program({"xdotool", "windowactivate", "--sync", x_window_of(*m_window)}), 0);
    // The question that appears as it is clicked at takes none on Open: a second click, as soon
    // as the question is there, where its Open is. The wait is made a minute, far beyond the
    // seconds a busy machine may take between the question's showing and that click.
    access.set_button_delay(60s);
    const auto question_with_open = [](GtkWidget*& open) -> GtkWindow* {
        std::vector<GtkWindow*> dialogs;
        const bool shown = spin_until([&] {
            dialogs = message_dialogs();
            open = dialogs.size() == 1 ? button_labelled(GTK_WIDGET(dialogs[0]), "Open") : nullptr;
            return open && gtk_widget_get_mapped(open) && gtk_widget_get_allocated_width(open) > 1;
        });
        return shown ? dialogs[0] : nullptr;
    };
    click_middle(access.view_widget());
    GtkWidget* open = nullptr;
    GtkWindow* question = question_with_open(open);
    ASSERT_NE(question, nullptr);
    GtkWidget* cancel = button_labelled(GTK_WIDGET(question), "Cancel");
    EXPECT_FALSE(gtk_widget_get_sensitive(open)) << "Open took clicks as it appeared";
    click_middle(*Glib::wrap(open));
    x_round_trip();
    ASSERT_TRUE(page_round_trip(access.view_widget()));
    EXPECT_EQ(message_dialogs().size(), 1u) << "the click answered the question";
    EXPECT_TRUE(handled().empty());
    // Cancel has the focus and takes its click at once.
    EXPECT_EQ(gtk_window_get_focus(question), cancel);
    answer(question, "Cancel");
    ASSERT_TRUE(page_round_trip(access.view_widget()));
    EXPECT_TRUE(handled().empty());

    // With the usual wait, Open takes the click once it has passed; Cancel keeps the focus.
    access.set_button_delay(ButtonDelay::usual_delay);
    click_middle(access.view_widget());
    question = question_with_open(open);
    ASSERT_NE(question, nullptr);
    cancel = button_labelled(GTK_WIDGET(question), "Cancel");
    ASSERT_TRUE(spin_until([&] { return gtk_widget_is_sensitive(open); }));
    EXPECT_EQ(gtk_window_get_focus(question), cancel);
    EXPECT_EQ(gtk_window_get_default_widget(question), cancel);
    answer(question, "Open");
    EXPECT_TRUE(spin_until([&] { return !handled().empty(); }));
    EXPECT_EQ(handled(), std::vector<std::string>{"x-tradewick-pay:order/42"});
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

}  // namespace
}  // namespace tradewick
