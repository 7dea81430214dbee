// The category picker driven as a user drives it: real clicks in its real list and real keys,
// sent through the X server with xdotool, against a portal that logs every page asked for.
#include <gtest/gtest.h>

#include <gtkmm/settings.h>
#include <gtkmm/treeview.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drivers.h"
#include "harness.h"
#include "main_window/layout.h"
#include "window_access.h"
#include "x_input.h"
#include "x_screen.h"

namespace tradewick {
namespace {

using namespace e2e;
namespace fs = std::filesystem;

constexpr const char* start_page_title = "Tradewick Market - Home";
constexpr const char* long_entry = "Home Appliances and Everything Else For The Kitchen";

// Every widget below `widget` (not itself) of `type`, the toolkit's inner parts included; only
// mapped ones when `mapped`.
std::vector<GtkWidget*> descendants(GtkWidget* widget, GType type, bool mapped) {
    std::vector<GtkWidget*> out;
    if (!GTK_IS_CONTAINER(widget)) {
        return out;
    }
    struct Walk {
        GType type;
        bool mapped;
        std::vector<GtkWidget*>* out;
    } walk{type, mapped, &out};
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
            auto* w = static_cast<Walk*>(data);
            if (G_TYPE_CHECK_INSTANCE_TYPE(child, w->type) &&
                (!w->mapped || gtk_widget_get_mapped(child))) {
                w->out->push_back(child);
            }
            const auto below = descendants(child, w->type, w->mapped);
            w->out->insert(w->out->end(), below.begin(), below.end());
        },
        &walk);
    return out;
}

// The text the open list shows in row `path`, as its cell renderer draws it.
std::string row_text(Gtk::TreeView& list, const Gtk::TreeModel::Path& path) {
    Gtk::TreeViewColumn* column = list.get_column(0);
    const auto iter = list.get_model()->get_iter(path);
    if (!column || !iter) {
        return {};
    }
    column->cell_set_cell_data(list.get_model(), iter, false, false);
    const auto cells = column->get_cells();
    if (cells.empty()) {
        return {};
    }
    char* text = nullptr;
    g_object_get(cells.front()->gobj(), "text", &text, nullptr);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// The path the server logs for the category page of `entry`.
std::string page_path(const std::string& entry) {
    std::string lower = entry;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return "/adv/adv" + lower + ".htm";
}

class PickerTest : public testing::Test {
  protected:
    void SetUp() override { TWK_SKIP_UNLESS_AVAILABLE(Driver::x_input); }

    void TearDown() override {
        m_window.reset();
        EXPECT_TRUE(m_log.problems().empty()) << m_log.problems().front();
    }

    // Opens a window over `entries` on a portal of its own, with a page for each of the first
    // `pages` entries; shown, maximized, with the start page loaded and at rest.
    MainWindowTestAccess open(const std::vector<std::string>& entries,
                              std::size_t pages = std::numeric_limits<std::size_t>::max()) {
        m_entries = entries;
        fs::create_directories(m_site.path() / "adv");
        m_site.write("help.htm", "<title>Help</title>");
        m_site.write("adv/index.htm", std::string("<title>") + start_page_title + "</title>");
        std::string file;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            file += entries[i] + "\r\n";
            if (i < pages) {
                m_site.write(page_path(entries[i]).substr(1), "<title>Category</title><p>Page");
            }
        }
        m_site.write("twk.cat", file);
        m_server = std::make_unique<portal::PortalServer>(m_site.path().string());
        m_server->start(0);
        m_window = std::make_unique<MainWindow>(
            MainWindowSettings{m_server->base_url(), m_site.path().string()});
        MainWindowTestAccess access(*m_window);
        m_window->present();
        EXPECT_TRUE(spin_until([&] {
            return m_window->get_mapped() && access.maximized() &&
                   access.title() == start_page_title && at_rest(access);
        })) << access.title();
        EXPECT_TRUE(wait_for_frames(*m_window));
        m_server->clear_log();
        return access;
    }

    static bool at_rest(MainWindowTestAccess& access) {
        return !access.timer_enabled() && !access.view().busy();
    }

    // The pages asked for since the log was last cleared.
    std::vector<std::string> pages_requested() const {
        std::vector<std::string> pages;
        for (const auto& path : m_server->requested_paths()) {
            if (path.ends_with(".htm")) {
                pages.push_back(path);
            }
        }
        return pages;
    }

    // Waits until the pages asked for since the log was cleared are `pages` and the window is
    // at rest; then until a load that anything handled so far would have asked for has been
    // put to the view, which switches the indicator on.
    void expect_pages(MainWindowTestAccess& access, const std::vector<std::string>& pages) {
        EXPECT_TRUE(spin_until([&] { return pages_requested() == pages && at_rest(access); }))
            << pages_requested().size() << " pages asked for";
        x_round_trip();
        ASSERT_TRUE(page_round_trip(access.view_widget()));
        EXPECT_EQ(pages_requested(), pages);
        EXPECT_TRUE(at_rest(access));
    }

    // The picked entry as read from the file; empty when none is picked.
    std::optional<std::string> picked(MainWindowTestAccess& access) const {
        const guint at = access.cboCat().get_selected();
        if (at >= m_entries.size()) {
            return std::nullopt;
        }
        return m_entries[at];
    }

    // What the closed picker shows: the texts of its visible labels.
    static std::string shown_text(MainWindowTestAccess& access) {
        std::string out;
        for (GtkWidget* label :
             descendants(GTK_WIDGET(access.cboCat().gobj()), GTK_TYPE_LABEL, true)) {
            out += gtk_label_get_text(GTK_LABEL(label));
        }
        return out;
    }

    // The row of the open list that shows `shown`; empty when none does.
    static Gtk::TreeModel::Path row(MainWindowTestAccess& access, const std::string& shown) {
        Gtk::TreeView& list = access.cboCat().list_view();
        const auto rows = list.get_model()->children();
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            Gtk::TreeModel::Path path = list.get_model()->get_path(it);
            if (row_text(list, path) == shown) {
                return path;
            }
        }
        return {};
    }

    static bool list_shown(MainWindowTestAccess& access) {
        return access.cboCat().is_open() && access.cboCat().list_window().get_mapped() &&
               access.cboCat().list_view().get_mapped();
    }

    // Opens the list with a real click on the picker; returns once it is drawn on screen.
    void open_list(MainWindowTestAccess& access) {
        click_middle(access.cboCat());
        ASSERT_TRUE(spin_until([&] { return list_shown(access); }));
        ASSERT_TRUE(wait_for_frames(access.cboCat().list_view()));
        x_round_trip();
    }

    // Moves the pointer onto the row showing `shown` in the open list, and runs `then` there.
    void at_row(MainWindowTestAccess& access, const std::string& shown,
                const std::vector<std::string>& then) {
        Gtk::TreeView& list = access.cboCat().list_view();
        const Gtk::TreeModel::Path path = row(access, shown);
        ASSERT_FALSE(path.empty()) << shown;
        Gdk::Rectangle area;
        list.get_background_area(path, *list.get_column(0), area);
        int x = 0, y = 0;
        list.convert_bin_window_to_widget_coords(area.get_x() + area.get_width() / 2,
                                                 area.get_y() + area.get_height() / 2, x, y);
        ASSERT_TRUE(x > 0 && y > 0 && x < list.get_width() && y < list.get_height())
            << shown << " is not in sight at " << x << ", " << y;
        mouse_at(list, x, y, then);
    }

    // A real click on the row showing `shown` in the list, which is opened first if need be.
    void click_entry(MainWindowTestAccess& access, const std::string& shown) {
        if (!access.cboCat().is_open()) {
            open_list(access);
        }
        // Two clicks on one row within the double-click time make a double click, which a list
        // that picks on one click leaves alone. A user's hand takes longer to open the list
        // again; the test waits out what is left of that time.
        const auto double_click = std::chrono::milliseconds(
            Gtk::Settings::get_default()->property_gtk_double_click_time().get_value());
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - m_last_click);
        if (since < double_click + 50ms) {
            spin_for(double_click + 50ms - since);
        }
        at_row(access, shown, {"click", "1"});
        m_last_click = std::chrono::steady_clock::now();
        ASSERT_TRUE(spin_until([&] { return !access.cboCat().is_open(); })) << shown;
    }

    bool picker_focused(MainWindowTestAccess& access) const {
        return focus_within(*m_window, access.cboCat());
    }

    LogWatch m_log;
    TempDir m_site;
    std::vector<std::string> m_entries;
    std::chrono::steady_clock::time_point m_last_click;
    std::unique_ptr<portal::PortalServer> m_server;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(PickerTest, EmptyUntilTheFirstPick) {
    auto access = open({"Books", "Toys"});
    EXPECT_EQ(shown_text(access), "");
    EXPECT_EQ(picked(access), std::nullopt);
    click_entry(access, "Toys");
    expect_pages(access, {page_path("Toys")});
    EXPECT_EQ(shown_text(access), "Toys");
}

TEST_F(PickerTest, EveryClickOnAnEntryOfTheOpenListAsksForItsPageOnce) {
    auto access = open({"Books", "Toys"});
    struct Step {
        const char* name;
        const char* home_first;  // click Home before the pick, leaving the category's page
        const char* entry;
    };
    const Step steps[] = {
        {"first pick", nullptr, "Books"},
        {"the picked entry again", nullptr, "Books"},
        {"another entry", nullptr, "Toys"},
        {"back to the picked category from another page", "home", "Toys"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.home_first) {
            mouse_at(access.cmdHome(), 5, 5, {"click", "1"});
            ASSERT_TRUE(spin_until([&] {
                return access.view().address() == m_server->base_url() + "/adv/index.htm" &&
                       at_rest(access);
            }));
        }
        m_server->clear_log();
        click_entry(access, s.entry);
        expect_pages(access, {page_path(s.entry)});
        EXPECT_EQ(picked(access), s.entry);
        EXPECT_EQ(shown_text(access), s.entry);
        EXPECT_EQ(access.view().address(), m_server->base_url() + page_path(s.entry));
    }
}

TEST_F(PickerTest, ClosingTheListWithoutChoosingAsksForNothing) {
    auto access = open({"Books", "Toys", "Music"});
    click_entry(access, "Books");
    expect_pages(access, {page_path("Books")});
    struct Case {
        const char* name;
        const char* hover;  // an entry the pointer rests on before the list is closed
        bool escape;        // closed with Escape, else with a click beside the list
    };
    const Case cases[] = {
        {"escape", nullptr, true},
        {"escape with another entry under the pointer", "Toys", true},
        {"click outside", nullptr, false},
        {"click outside after resting on another entry", "Music", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server->clear_log();
        open_list(access);
        if (c.hover) {
            at_row(access, c.hover, {});
            x_round_trip();
        }
        if (c.escape) {
            ASSERT_EQ(run_program({"xdotool", "key", "Escape"}), 0);
        } else {
            // The header beside the Back button, where nothing else answers a click.
            mouse_at(access.frame(), 3, 30, {"click", "1"});
        }
        ASSERT_TRUE(spin_until([&] { return !access.cboCat().is_open(); }));
        expect_pages(access, {});
        EXPECT_EQ(picked(access), "Books");
        EXPECT_EQ(shown_text(access), "Books");
    }
}

TEST_F(PickerTest, KeysWithTheListClosedPickOnceForEveryChange) {
    const std::vector<std::string> entries = {
        "Art",  "Books",  "Bikes",  "Cameras", "Computers", "Dolls",   "Electronics",
        "Food", "Games",  "Garden", "Health",  "Jewellery", "Kitchen", "Music",
        "Pets", "Sports", "Toys",   "Travel",  "Watches",   "Wine",
    };
    auto access = open(entries);
    struct Case {
        const char* keys;
        const char* start;   // the entry clicked in the list first; none: nothing picked yet
        const char* picked;  // the entry picked afterwards
        bool asks;           // the keys picked it, asking for its page
        bool opens = false;  // the keys open the list
    };
    const Case cases[] = {
        {"Down", nullptr, "Art", true},  // nothing picked yet: the first entry
        {"Down", "Books", "Bikes", true},
        {"Up", "Books", "Art", true},
        {"Up", "Art", "Art", false},  // on the first entry: no change, nothing asked
        {"Down", "Wine", "Wine", false},
        {"Next", "Books", "Garden", true},  // Page Down: eight entries on
        {"Prior", "Music", "Dolls", true},  // Page Up
        {"Prior", "Bikes", "Art", true},    // stops at the first
        {"Next", "Sports", "Wine", true},   // and at the last
        {"Home", "Music", "Art", true},
        {"End", "Music", "Wine", true},
        {"Home", "Art", "Art", false},
        {"g", "Books", "Games", true},  // the next entry beginning with the letter
        {"g", "Games", "Garden", true},
        {"g", "Garden", "Games", true},  // round from the end
        {"w", "Watches", "Wine", true},
        {"z", "Books", "Books", false},  // none begins with it
        {"alt+Down", "Books", "Books", false, true},
        {"F4", "Books", "Books", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " from " + (c.start ? c.start : "nothing"));
        if (c.start) {
            m_server->clear_log();
            click_entry(access, c.start);
            expect_pages(access, {page_path(c.start)});
        }
        if (!picker_focused(access)) {
            press_keys(*m_window, "alt+c");  // the label's access key
            ASSERT_TRUE(spin_until([&] { return picker_focused(access); }));
        }
        m_server->clear_log();
        press_keys(*m_window, c.keys);
        if (c.opens) {
            EXPECT_TRUE(spin_until([&] { return list_shown(access); }));
            ASSERT_EQ(run_program({"xdotool", "key", "Escape"}), 0);
            ASSERT_TRUE(spin_until([&] { return !access.cboCat().is_open(); }));
        }
        expect_pages(access, c.asks ? std::vector<std::string>{page_path(c.picked)}
                                    : std::vector<std::string>{});
        EXPECT_FALSE(access.cboCat().is_open());
        EXPECT_EQ(picked(access), c.picked);
        EXPECT_EQ(shown_text(access), c.picked);
    }
}

TEST_F(PickerTest, LongAndLineFeedEntriesLeaveThePickerItsSizeAndTheButtonsBesideItAlone) {
    const std::string line_feed_entry = "Toys\nand Games";
    auto access = open({"Books", long_entry, line_feed_entry});
    // The About and Help buttons as the X server shows them, nothing picked yet.
    auto buttons_on_screen = [&] {
        x_round_trip();
        const Screenshot shot = screenshot(*m_window);
        std::vector<unsigned> pixels;
        for (Gtk::Widget* button : {&access.mnuAbout(), &access.mnuHelp()}) {
            const Gdk::Rectangle box = box_in_window(*button);
            for (int y = 0; y < box.get_height(); ++y) {
                for (int x = 0; x < box.get_width(); ++x) {
                    pixels.push_back(shot.at(box.get_x() + x, box.get_y() + y));
                }
            }
        }
        return pixels;
    };
    const auto before = buttons_on_screen();
    ASSERT_FALSE(before.empty());
    struct Case {
        const char* name;
        std::string entry;
        std::string shown;      // in the list and in the picker
        std::string requested;  // the path the server is asked for
        std::string address;    // the path of the address the command asked for
    };
    const Case cases[] = {
        {"long", long_entry, long_entry, page_path(long_entry), page_path(long_entry)},
        // The line feed goes encoded, since the page engine would drop it from an address.
        {"line feed", line_feed_entry, "Toys\xE2\x90\x8A" + std::string("and Games"),
         page_path(line_feed_entry), "/adv/advtoys%0Aand games.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server->clear_log();
        click_entry(access, c.shown);
        // The command reads the whole entry, the line feed included.
        expect_pages(access, {c.requested});
        EXPECT_EQ(m_window->current_url(), m_server->base_url() + c.address);
        EXPECT_EQ(shown_text(access), c.shown);
        ASSERT_TRUE(wait_for_frames(*m_window, 3));
        const Gdk::Rectangle box = bounds_in(access.cboCat(), access.frame());
        EXPECT_EQ(box.get_x(), std::lround(design::cboCat.left / twips_per_pixel));
        EXPECT_EQ(box.get_y(), std::lround(design::cboCat.top / twips_per_pixel));
        EXPECT_EQ(box.get_width(), std::lround(design::cboCat.width / twips_per_pixel));
        EXPECT_EQ(box.get_height(), std::lround(design::cboCat.height / twips_per_pixel));
        EXPECT_TRUE(buttons_on_screen() == before) << "the About or Help button looks otherwise";
    }
}

TEST_F(PickerTest, ACutEntryOfTheOpenListShowsItsWholeTextAsTooltip) {
    auto access = open({"Books", long_entry});
    // The texts of the tooltips shown.
    auto tooltips = [&] {
        std::vector<std::string> texts;
        for (GtkWindow* w : toplevels_of_type("GtkTooltipWindow")) {
            for (GtkWidget* label : descendants(GTK_WIDGET(w), GTK_TYPE_LABEL, true)) {
                texts.emplace_back(gtk_label_get_text(GTK_LABEL(label)));
            }
        }
        return texts;
    };
    open_list(access);
    at_row(access, long_entry, {});
    EXPECT_TRUE(spin_until([&] { return tooltips() == std::vector<std::string>{long_entry}; }))
        << tooltips().size() << " tooltips";
    // An entry the list shows whole has none, nor does the picker's own show over the list.
    at_row(access, "Books", {});
    EXPECT_TRUE(spin_until([&] { return tooltips().empty(); })) << tooltips().front();
    ASSERT_EQ(run_program({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(spin_until([&] { return !access.cboCat().is_open(); }));
}

TEST_F(PickerTest, WithoutACompositorTheOpenListHasNoBlackFrame) {
    auto access = open({"Books", "Toys", long_entry});
    ASSERT_FALSE(gdk_screen_is_composited(gdk_screen_get_default()))
        << "this test needs an X server without a compositor";
    click_entry(access, "Toys");
    expect_pages(access, {page_path("Toys")});
    open_list(access);
    ASSERT_TRUE(wait_for_frames(access.cboCat().list_view(), 3));
    x_round_trip();
    const Screenshot shot = screenshot(access.cboCat().list_window());
    ASSERT_GT(shot.width, 20);
    ASSERT_GT(shot.height, 20);
    // The list's edge: what a shadow's or a gap's room would take, drawn black where nothing
    // shows through. Text stands further in.
    constexpr int edge = 3;
    int black = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const bool on_edge =
                x < edge || y < edge || x >= shot.width - edge || y >= shot.height - edge;
            if (on_edge && near_colour(shot.at(x, y), 0x000000, 0x30)) {
                ++black;
            }
        }
    }
    EXPECT_EQ(black, 0) << "black pixels on the edge of the " << shot.width << " x " << shot.height
                        << " list";
    ASSERT_EQ(run_program({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(spin_until([&] { return !access.cboCat().is_open(); }));
}

TEST_F(PickerTest, AHundredThousandEntriesOpenAtOnceOnTheScreen) {
    std::vector<std::string> entries;
    for (int i = 0; i < 100000; ++i) {
        entries.push_back("Category " + std::to_string(i));
    }
    // The window comes to rest with every line in the picker. The pages of the far end too, so
    // the keys below find a page there as at the near end.
    auto access = open(entries, 10);
    for (const char* far : {"Category 99999", "Category 99998"}) {
        m_site.write(page_path(far).substr(1), "<title>Category</title><p>Page");
    }
    EXPECT_EQ(access.entries().size(), entries.size());
    open_list(access);
    Gtk::TreeView& list = access.cboCat().list_view();
    EXPECT_EQ(list.get_model()->children().size(), entries.size());
    // Rows of one height, laid out only for what the list shows, not one for each entry.
    EXPECT_TRUE(list.get_fixed_height_mode());
    Gtk::TreeModel::Path first, last;
    ASSERT_TRUE(list.get_visible_range(first, last));
    const int shown_rows = last[0] - first[0] + 1;
    EXPECT_GT(shown_rows, 5);
    EXPECT_LT(shown_rows, 1000);
    const ScreenRect where = on_screen(access.cboCat().list_window());
    const ScreenRect screen = screen_of(access.cboCat().list_window());
    EXPECT_GE(where.x, screen.x);
    EXPECT_GE(where.y, screen.y);
    EXPECT_LE(where.x + where.width, screen.x + screen.width);
    EXPECT_LE(where.y + where.height, screen.y + screen.height);
    click_entry(access, "Category 7");
    expect_pages(access, {page_path("Category 7")});

    // The keys reach the far end of the list as they reach the near one.
    struct Case {
        const char* keys;
        const char* picked;
    };
    const Case cases[] = {
        {"End", "Category 99999"}, {"Up", "Category 99998"}, {"Home", "Category 0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        if (!picker_focused(access)) {
            press_keys(*m_window, "alt+c");
            ASSERT_TRUE(spin_until([&] { return picker_focused(access); }));
        }
        m_server->clear_log();
        press_keys(*m_window, c.keys);
        expect_pages(access, {page_path(c.picked)});
        EXPECT_EQ(picked(access), c.picked);
        EXPECT_EQ(shown_text(access), c.picked);
    }

    // And in the open list: End goes to the last entry and Return picks it, one key at a time.
    m_server->clear_log();
    open_list(access);
    for (const char* key : {"End", "Return"}) {
        ASSERT_EQ(run_program({"xdotool", "key", "--clearmodifiers", key}), 0);
        x_round_trip();
    }
    ASSERT_TRUE(spin_until([&] { return !access.cboCat().is_open(); }));
    expect_pages(access, {page_path("Category 99999")});
    EXPECT_EQ(picked(access), "Category 99999");
}

TEST_F(PickerTest, TabAndShiftTabLeaveThePicker) {
    auto access = open({"Books", "Toys"});
    struct Case {
        const char* name;
        bool picked_first;  // an entry clicked in the list first, leaving the focus there
        bool list_open;     // the list opened with the keys before
        const char* keys;
        Gtk::Widget* lands_on;
    };
    const Case cases[] = {
        {"Shift+Tab", false, false, "shift+Tab", &access.cmdHome()},
        {"Tab", false, false, "Tab", &access.mnuAbout()},
        {"Shift+Tab after a pick", true, false, "shift+Tab", &access.cmdHome()},
        {"Tab after a pick", true, false, "Tab", &access.mnuAbout()},
        {"Shift+Tab with the list open", true, true, "shift+Tab", &access.cmdHome()},
        {"Tab with the list open", false, true, "Tab", &access.mnuAbout()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.picked_first) {
            click_entry(access, "Toys");
            expect_pages(access, {page_path("Toys")});
        }
        if (!picker_focused(access)) {
            press_keys(*m_window, "alt+c");
        }
        ASSERT_TRUE(spin_until([&] { return picker_focused(access); }));
        const std::optional<std::string> before = picked(access);
        m_server->clear_log();
        if (c.list_open) {
            press_keys(*m_window, "alt+Down");
            ASSERT_TRUE(spin_until([&] { return list_shown(access); }));
            // Straight to the keyboard: the open list has the keys.
            ASSERT_EQ(run_program({"xdotool", "key", "--clearmodifiers", c.keys}), 0);
        } else {
            press_keys(*m_window, c.keys);
        }
        EXPECT_TRUE(spin_until([&] { return focus_within(*m_window, *c.lands_on); }))
            << (m_window->get_focus() ? G_OBJECT_TYPE_NAME(m_window->get_focus()->gobj())
                                      : "no focus");
        EXPECT_FALSE(picker_focused(access));
        // Leaving picks nothing, and closes the list.
        expect_pages(access, {});
        EXPECT_FALSE(access.cboCat().is_open());
        EXPECT_EQ(picked(access), before);
    }
}

}  // namespace
}  // namespace tradewick
