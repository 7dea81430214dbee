// The navigation commands and the loading indicator, driven through the real window against
// the real portal server: buttons, the picker, the keyboard and links inside the pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/addresses.h"
#include "drivers.h"
#include "harness.h"
#include "window_access.h"
#include "window_fixture.h"
#include "x_input.h"

namespace tradewick {
namespace {

using namespace e2e;
namespace fs = std::filesystem;

constexpr const char* books_page_title = "Books - Tradewick Market";
constexpr const char* help_page_title = "Tradewick Help";

// What the indicator showed after one turn of the main loop.
struct Sample {
    std::string title;
    LogoTops tops;
    bool timer = false;
    bool operator==(const Sample&) const = default;
};

class NavigationTest : public WindowTest {
  protected:
    void SetUp() override { m_server = start_portal(); }

    // Opens a window on `server` (the sample portal when null) with its files in `dir` (the
    // fixture's own when empty), shows it and waits until the start page is at rest with
    // `title`.
    MainWindowTestAccess open(const std::string& categories = "Books\r\nToys\r\n",
                              portal::PortalServer* server = nullptr, fs::path dir = {},
                              const std::string& title = start_page_title) {
        const bool own_dir = dir.empty();
        if (own_dir) {
            dir = m_dir.path();
        }
        write_program_files(dir, categories,
                            own_dir ? "<title>Tradewick Help</title><p>Help" : nullptr);
        return open_at_rest((server ? server : m_server.get())->base_url(), dir, title);
    }

    // The pages asked for since the log was last cleared, without their pictures and styles.
    std::vector<std::string> pages_requested() const {
        std::vector<std::string> pages;
        for (const auto& path : m_server->requested_paths()) {
            if (path.ends_with(".htm")) {
                pages.push_back(path);
            }
        }
        return pages;
    }

    // Spins until `done`, keeping every state of the indicator seen between turns.
    bool spin_recording(MainWindowTestAccess& access, const std::function<bool()>& done,
                        std::vector<Sample>& samples) {
        return spin_until([&] {
            Sample now{access.title(), access.logo_tops(), access.timer_enabled()};
            if (samples.empty() || !(samples.back() == now)) {
                samples.push_back(now);
            }
            return done();
        });
    }
};

// Checks the roll seen while a page was held: "Reading page...", logos one height apart,
// moving from tick to tick.
void expect_rolled(const std::vector<Sample>& samples) {
    std::vector<float> logo2;
    for (const Sample& s : samples) {
        if (s.title != reading_page_title) {
            continue;
        }
        EXPECT_TRUE(s.timer);
        EXPECT_EQ(s.tops.logo2 - s.tops.logo1, 660.0f) << s.tops.logo1 << " / " << s.tops.logo2;
        EXPECT_GE(s.tops.logo2, 100.0f);
        EXPECT_LE(s.tops.logo2, 850.0f);
        logo2.push_back(s.tops.logo2);
    }
    std::sort(logo2.begin(), logo2.end());
    logo2.erase(std::unique(logo2.begin(), logo2.end()), logo2.end());
    EXPECT_GE(logo2.size(), 3u) << "the logos did not roll";
}

TEST_F(NavigationTest, HeldPageReadsPageAndRollsThenComesToRestWithItsName) {
    struct Case {
        const char* name;
        std::function<void(MainWindowTestAccess&)> command;
        const char* path;
        const char* title;
    };
    const Case cases[] = {
        {"category", [](MainWindowTestAccess& a) { a.cboCat().set_selected(0); },
         "/adv/advbooks.htm", books_page_title},
        {"home", [](MainWindowTestAccess& a) { click(a.cmdHome()); }, "/adv/index.htm",
         start_page_title},
    };
    auto access = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server->hold(c.path);
        const std::size_t before = count(c.path);
        c.command(access);
        std::vector<Sample> held;
        ASSERT_TRUE(spin_recording(
            access,
            [&] {
                return count(c.path) > before &&
                       std::count_if(held.begin(), held.end(),
                                     [](auto& s) { return s.title == reading_page_title; }) >= 5;
            },
            held));
        EXPECT_EQ(access.title(), reading_page_title);
        expect_rolled(held);

        m_server->release(c.path);
        ASSERT_TRUE(spin_until([&] { return at_rest(access); }));
        // The page may name itself only after its load has ended; the title follows it.
        EXPECT_TRUE(spin_until([&] { return access.title() == c.title; })) << access.title();
        EXPECT_EQ(access.logo_tops(), rest_logo_tops);
        EXPECT_EQ(access.view().address(), url(c.path));
    }
}

TEST_F(NavigationTest, SlowAnswerIsAwaitedWithANoteAndShownWhenItComes) {
    // The portal works on the page (a checkout) well past the time after which the view says
    // it is taking long: the view never gives up on it by itself.
    auto access = open();
    access.view().set_slow_answer_after(500ms);
    m_server->hold("/adv/advbooks.htm");
    access.cboCat().set_selected(0);
    std::vector<Sample> held;
    std::size_t noted_at = 0;
    ASSERT_TRUE(spin_recording(
        access,
        [&] {
            if (noted_at == 0 && access.notice().get_visible()) {
                noted_at = held.size();
            }
            return noted_at != 0 && held.size() >= noted_at + 5;
        },
        held))
        << access.title() << ", " << held.size() << " states seen";
    EXPECT_EQ(access.notice().text(),
              "The portal is taking long to answer. The page shows once it comes; Stop ends the "
              "wait.");
    EXPECT_EQ(count("/adv/advbooks.htm"), 1u);
    EXPECT_FALSE(access.view().failure_shown());
    // Rolling from its first tick after the pick to now, before the note and after it.
    const auto rolling = std::find_if(
        held.begin(), held.end(), [](const Sample& s) { return s.title == reading_page_title; });
    ASSERT_LT(rolling - held.begin(), static_cast<std::ptrdiff_t>(noted_at));
    for (auto s = rolling; s != held.end(); ++s) {
        EXPECT_EQ(s->title, reading_page_title);
        EXPECT_TRUE(s->timer);
    }
    expect_rolled(held);

    m_server->release("/adv/advbooks.htm");
    EXPECT_TRUE(spin_until([&] { return access.title() == books_page_title && at_rest(access); }))
        << access.title();
    EXPECT_FALSE(access.view().failure_shown());
    EXPECT_EQ(access.view().address(), url("/adv/advbooks.htm"));
    EXPECT_EQ(count("/adv/advbooks.htm"), 1u);
}

TEST_F(NavigationTest, StopDuringALoadComesToRestOnTheCurrentPage) {
    // Stop given at every moment of a navigation: as soon as it is asked for, once the view has
    // approved it (BeforeNavigate2) but not started it, and once the server holds the request.
    enum class Moment { asked, approved, at_server };
    struct Case {
        const char* name;
        Moment moment;
        bool from_help;  // from the local help page: the portal is another site
    };
    const Case cases[] = {
        {"asked", Moment::asked, false},
        {"approved", Moment::approved, false},
        {"at the server", Moment::at_server, false},
        {"asked, from help", Moment::asked, true},
        {"approved, from help", Moment::approved, true},
        {"at the server, from help", Moment::at_server, true},
    };
    auto access = open();
    m_server->hold("/adv/advbooks.htm");
    m_server->hold("/adv/advtoys.htm");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.from_help) {
            click(access.mnuHelp());
        } else {
            click(access.cmdHome());
        }
        const char* title = c.from_help ? help_page_title : start_page_title;
        ASSERT_TRUE(spin_until([&] { return access.title() == title && at_rest(access); }));
        const std::string shown = access.view().address();

        sigc::connection watch;
        if (c.moment == Moment::approved) {
            watch = access.view().signal_before_navigate2().connect([&] {
                watch.disconnect();
                click(access.cmdStop());
            });
        }
        // Books and Toys in turn, so that every pick is a change.
        const guint pick = access.cboCat().get_selected() == 0 ? 1 : 0;
        const char* path = pick == 0 ? "/adv/advbooks.htm" : "/adv/advtoys.htm";
        const std::size_t asked_before = count(path);
        access.cboCat().set_selected(pick);
        if (c.moment == Moment::asked) {
            click(access.cmdStop());
        } else if (c.moment == Moment::at_server) {
            ASSERT_TRUE(spin_until([&] { return count(path) == asked_before + 1; }));
            click(access.cmdStop());
        }
        // Stop switches the indicator on, never off; a tick brings it to rest.
        EXPECT_TRUE(access.timer_enabled());
        EXPECT_TRUE(spin_until([&] { return at_rest(access); }))
            << access.view().address() << " " << access.title();
        watch.disconnect();
        // The page shown stays, with its name: neither the stopped page nor an error page
        // took its place.
        EXPECT_EQ(access.title(), title);
        EXPECT_EQ(access.view().address(), shown);
        EXPECT_EQ(access.logo_tops(), rest_logo_tops);
    }
    // What the view gave up on arrives at a closed connection, and changes nothing: not by the
    // time the engine has answered a question sent after it.
    m_server->release_all();
    ASSERT_TRUE(spin_until([&] { return m_server->pending_count() == 0; }));
    ASSERT_TRUE(page_round_trip(access.view_widget()));
    EXPECT_TRUE(at_rest(access));
    EXPECT_EQ(access.title(), help_page_title);
}

TEST_F(NavigationTest, StopWithNothingLoadingComesToRest) {
    auto access = open();
    click(access.cmdStop());
    EXPECT_TRUE(access.timer_enabled());
    ASSERT_TRUE(spin_until([&] { return at_rest(access); }));
    EXPECT_EQ(access.title(), start_page_title);
}

TEST_F(NavigationTest, BackAndForwardWithNothingToGoToSayNothingAndComeToRest) {
    auto access = open();
    for (Gtk::Button* button : {&access.cmdBack(), &access.cmdForward()}) {
        SCOPED_TRACE(button->get_label());
        m_server->clear_log();
        click(*button);
        EXPECT_TRUE(access.timer_enabled()) << "the indicator was not switched on";
        ASSERT_TRUE(spin_until([&] { return at_rest(access); }));
        EXPECT_EQ(access.title(), start_page_title);
        EXPECT_EQ(access.logo_tops(), rest_logo_tops);
        EXPECT_EQ(access.view().address(), url("/adv/index.htm"));
        EXPECT_TRUE(m_server->requested_paths().empty()) << m_server->requested_paths().front();
    }
}

TEST_F(NavigationTest, BackAndForwardMoveThroughTheHistoryAndKeepTheCurrentUrl) {
    auto access = open();
    const std::string help_uri = help_page_uri(m_dir.path().string());
    struct Case {
        const char* name;
        std::function<void()> command;
        std::string shown;        // the address the command shows
        std::string current_url;  // what it leaves in strCurrentURL
    };
    const Case cases[] = {
        {"category", [&] { access.cboCat().set_selected(0); }, url("/adv/advbooks.htm"),
         url("/adv/advbooks.htm")},
        {"home", [&] { click(access.cmdHome()); }, url("/adv/index.htm"), url("/adv/index.htm")},
        {"help", [&] { click(access.mnuHelp()); }, help_uri, help_uri},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string previous = access.view().address();
        c.command();
        ASSERT_TRUE(
            spin_until([&] { return access.view().address() == c.shown && at_rest(access); }));

        click(access.cmdBack());
        EXPECT_TRUE(access.timer_enabled());
        EXPECT_TRUE(spin_until([&] {
            return access.view().address() == previous && at_rest(access);
        })) << access.view().address();
        EXPECT_EQ(m_window->current_url(), c.current_url);

        click(access.cmdForward());
        EXPECT_TRUE(access.timer_enabled());
        EXPECT_TRUE(spin_until([&] {
            return access.view().address() == c.shown && at_rest(access);
        })) << access.view().address();
        EXPECT_EQ(m_window->current_url(), c.current_url);
    }
}

TEST_F(NavigationTest, PickedEntryReachesTheServerAsOneFileName) {
    struct Case {
        const char* line;          // in twk.cat, Windows-1252
        const char* decoded_path;  // as the server decodes it
        const char* view_path;     // in the address the view shows
    };
    const Case cases[] = {
        {"Garden Tools", "/adv/advgarden tools.htm", "/adv/advgarden%20tools.htm"},
        {"", "/adv/adv.htm", "/adv/adv.htm"},
        {"A/B", "/adv/adva/b.htm", "/adv/adva%2Fb.htm"},
        {"Why?Not", "/adv/advwhy?not.htm", "/adv/advwhy%3Fnot.htm"},
        {"No#1", "/adv/advno#1.htm", "/adv/advno%231.htm"},
        {"50%", "/adv/adv50%.htm", "/adv/adv50%25.htm"},
        {"Up\\Down", "/adv/advup\\down.htm", "/adv/advup%5Cdown.htm"},
        // Not a way out of the folder: the dots stay inside the file name.
        {"/../Info", "/adv/adv/../info.htm", "/adv/adv%2F..%2Finfo.htm"},
        {"SP\xC4LLE", "/adv/advsp\xC3\xA4lle.htm", "/adv/advsp%C3%A4lle.htm"},
    };
    std::string file;
    for (const Case& c : cases) {
        file += std::string(c.line) + "\r\n";
    }
    auto access = open(file);
    guint index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decoded_path);
        m_server->clear_log();
        access.cboCat().set_selected(index++);
        ASSERT_TRUE(spin_until([&] { return !pages_requested().empty() && at_rest(access); }));
        EXPECT_EQ(pages_requested(), std::vector<std::string>{c.decoded_path});
        EXPECT_EQ(access.view().address(), url(c.view_path));
    }
}

TEST_F(NavigationTest, EveryPickRunsTheCommandOnce) {
    auto access = open("Books\r\nToys\r\nToys\r\n");
    struct Step {
        guint pick;
        std::size_t books, toys;  // requests seen so far
    };
    const Step steps[] = {
        {0, 1, 0},  // Books
        {1, 1, 1},  // Toys
        {2, 1, 2},  // an equal entry is another entry: the page is asked for again
        {0, 2, 2},  // Books
        {0, 3, 2},  // the entry picked already: asked for again
    };
    m_server->clear_log();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.pick);
        access.cboCat().set_selected(s.pick);
        ASSERT_TRUE(spin_until([&] {
            return count("/adv/advbooks.htm") == s.books && count("/adv/advtoys.htm") == s.toys &&
                   at_rest(access);
        })) << count("/adv/advbooks.htm")
            << " " << count("/adv/advtoys.htm");
    }
    // Each pick asked once: no load was asked for twice, not by the time the engine answers a
    // question sent after the last pick.
    ASSERT_TRUE(spin_until_idle());
    ASSERT_TRUE(page_round_trip(access.view_widget()));
    EXPECT_EQ(pages_requested().size(), 5u);
    EXPECT_FALSE(access.timer_enabled());
}

TEST_F(NavigationTest, PickingByKeyboardInTheOpenListRunsTheCommandForEveryPick) {
    TWK_SKIP_UNLESS_AVAILABLE(Driver::x_input);  // real keys in the open list
    auto access = open("Books\r\nToys\r\n");
    m_server->clear_log();
    // Alt+C focuses the picker.
    press_keys(*m_window, "alt+c");
    ASSERT_TRUE(spin_until([&] { return focus_within(*m_window, access.cboCat()); }));
    struct Step {
        std::vector<std::string> keys;  // Space opens the list, Return picks in it
        guint picked;                   // the entry picked afterwards
        std::size_t books, toys;        // requests seen so far
    };
    const Step steps[] = {
        {{"space", "Return"}, 0, 1, 0},
        {{"space", "Down", "Return"}, 1, 1, 1},
        {{"space", "Return"}, 1, 1, 2},  // the picked entry again: asked for again
        {{"space", "Up", "Return"}, 0, 2, 2},
    };
    for (const Step& s : steps) {
        std::string keys;
        for (const auto& key : s.keys) {
            keys += key + " ";
        }
        SCOPED_TRACE(keys);
        // One key at a time, each handled before the next: the list's keys go to the list once
        // it is open.
        for (std::size_t i = 0; i < s.keys.size(); ++i) {
            ASSERT_EQ(run_program({"xdotool", "key", "--clearmodifiers", s.keys[i]}), 0);
            x_round_trip();
            if (i == 0) {
                ASSERT_TRUE(spin_until([&] { return access.cboCat().is_open(); }));
            }
        }
        ASSERT_TRUE(spin_until([&] {
            return !access.cboCat().is_open() && access.cboCat().get_selected() == s.picked &&
                   count("/adv/advbooks.htm") == s.books && count("/adv/advtoys.htm") == s.toys &&
                   at_rest(access);
        })) << access.cboCat().get_selected()
            << ": " << count("/adv/advbooks.htm") << " " << count("/adv/advtoys.htm");
    }
    // Every key handled, and a load any of them set off begun and ended.
    x_round_trip();
    ASSERT_TRUE(page_round_trip(access.view_widget()));
    ASSERT_TRUE(spin_until([&] { return at_rest(access); }));
    EXPECT_EQ(pages_requested().size(), 4u);
}

TEST_F(NavigationTest, HomeAsksForTheStartPageAndRecordsIt) {
    auto access = open();
    EXPECT_EQ(m_window->current_url(), "");
    m_server->clear_log();
    click(access.cmdHome());
    EXPECT_EQ(m_window->current_url(), url("/adv/index.htm"));
    // Home leaves the timer alone; the view's BeforeNavigate2 switches it on.
    EXPECT_FALSE(access.timer_enabled());
    std::vector<Sample> seen;
    ASSERT_TRUE(spin_recording(
        access, [&] { return count("/adv/index.htm") == 1 && at_rest(access); }, seen));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](auto& s) { return s.timer; }));
    // The engine may hand over the page's title just after the load has ended.
    EXPECT_TRUE(spin_until([&] { return access.title() == start_page_title; })) << access.title();
}

TEST_F(NavigationTest, HelpShowsTheFileBesideTheProgramWhateverItsDirectoryIsCalled) {
    struct Case {
        const char* dir_name;
        bool help_exists;
    };
    const Case cases[] = {
        {"plain", true},
        {"with space #hash 100%", true},
        {"plain", false},
        {"with space #hash 100%", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dir_name) +
                     (c.help_exists ? ", with help.htm" : ", no help.htm"));
        TempDir root;
        const fs::path dir = root.path() / c.dir_name;
        fs::create_directory(dir);
        if (c.help_exists) {
            std::ofstream(dir / "help.htm") << "<title>Tradewick Help</title><p>Help";
        }
        auto access = open("Books\r\n", nullptr, dir);

        click(access.mnuHelp());
        const std::string uri = m_window->current_url();
        gchar* file = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
        ASSERT_TRUE(file) << uri;
        EXPECT_EQ(std::string(file), (dir / "help.htm").string());
        g_free(file);
        std::vector<Sample> seen;
        ASSERT_TRUE(spin_recording(
            access, [&] { return access.view().address() == uri && at_rest(access); }, seen))
            << access.view().address();
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](auto& s) { return s.timer; }))
            << "the indicator never ran";
        if (c.help_exists) {
            // The page may name itself after its load has ended; the title follows it.
            EXPECT_TRUE(spin_until([&] { return access.title() == help_page_title; }))
                << access.title();
        }
        EXPECT_EQ(m_window->current_url(), uri);
        m_window.reset();
        expect_no_reported_failures();
    }
}

TEST_F(NavigationTest, RefreshAsksForThePageAgain) {
    auto access = open();
    access.cboCat().set_selected(0);
    ASSERT_TRUE(spin_until([&] { return access.title() == books_page_title && at_rest(access); }));
    ASSERT_EQ(count("/adv/advbooks.htm"), 1u);
    m_server->hold("/adv/advbooks.htm");
    click(access.cmdRefresh());
    EXPECT_TRUE(access.timer_enabled());
    ASSERT_TRUE(spin_until(
        [&] { return count("/adv/advbooks.htm") == 2 && access.title() == reading_page_title; }));
    m_server->release("/adv/advbooks.htm");
    ASSERT_TRUE(spin_until([&] { return access.title() == books_page_title && at_rest(access); }));
    EXPECT_EQ(m_window->current_url(), url("/adv/advbooks.htm"));
}

// A portal of our own whose pages start navigations from inside themselves, its links clicked
// by the pointer or from inside this process.
class InPageNavigationTest : public NavigationTest, public testing::WithParamInterface<Driver> {
  protected:
    void SetUp() override {
        TWK_SKIP_UNLESS_AVAILABLE(GetParam());
        NavigationTest::SetUp();
        fs::create_directory(m_site.path() / "adv");
        // The whole page is one link, so a click anywhere in the view follows it.
        m_site.write("adv/index.htm",
                     "<title>Links</title><a href='linked.htm' style='position:fixed;inset:0'>"
                     "linked</a>");
        m_site.write(
            "adv/advrefresh.htm",
            "<title>Refresh</title><meta http-equiv='refresh' content='1; url=linked.htm'>");
        m_site.write("adv/linked.htm", "<title>Linked</title><p>Linked page");
        m_site.write(
            "adv/advparts.htm",
            "<title>Parts</title><a href='#second' style='position:fixed;inset:0'>parts</a>"
            "<p style='height:3000px'>first</p><p id='second'>second</p>");
        m_site.write(
            "adv/advframed.htm",
            "<title>Framed</title><a href='linked.htm' target='inner' "
            "style='position:fixed;inset:0'>into the frame</a><iframe name='inner'></iframe>");
        m_portal = std::make_unique<portal::PortalServer>(m_site.path().string());
        m_portal->start(0);
    }

    void TearDown() override {
        m_window.reset();
        m_portal.reset();
        WindowTest::TearDown();
    }

    // Clicks the page's one link, which covers the whole view.
    void click_page(MainWindowTestAccess& access) {
        if (GetParam() == Driver::x_input) {
            click_middle(access.view_widget());
        } else {
            click_in_page(access.view_widget(), "a");
        }
    }

    TempDir m_site;
    std::unique_ptr<portal::PortalServer> m_portal;
};

TEST_P(InPageNavigationTest, NavigationStartedInThePageRollsTheIndicator) {
    struct Case {
        const char* name;
        std::function<void(MainWindowTestAccess&)> start;  // makes the shown page navigate
    };
    const Case cases[] = {
        {"refresh in the page", [](MainWindowTestAccess& a) { a.cboCat().set_selected(0); }},
        {"link clicked", [this](MainWindowTestAccess& a) { click_page(a); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto access = open("Refresh\r\n", m_portal.get(), {}, "Links");
        m_portal->hold("/adv/linked.htm");
        // A tick may come at any moment, also right after the page asked to navigate and
        // before the view has started loading: force one there.
        int navigations = 0;
        bool on_after_tick = false;
        sigc::connection watch = access.view().signal_before_navigate2().connect([&] {
            ++navigations;
            access.tick();
            on_after_tick = access.timer_enabled();
        });
        c.start(access);
        std::vector<Sample> held;
        ASSERT_TRUE(spin_recording(
            access,
            [&] {
                return m_portal->pending_count() == 1 &&
                       std::count_if(held.begin(), held.end(),
                                     [](auto& s) { return s.title == reading_page_title; }) >= 5;
            },
            held))
            << "title: " << access.title() << ", timer " << access.timer_enabled();
        watch.disconnect();
        EXPECT_GE(navigations, 1);
        EXPECT_TRUE(on_after_tick) << "a tick between BeforeNavigate2 and the load put it to rest";
        expect_rolled(held);

        m_portal->release("/adv/linked.htm");
        ASSERT_TRUE(spin_until([&] { return access.title() == "Linked" && at_rest(access); }))
            << access.title();
        EXPECT_EQ(access.logo_tops(), rest_logo_tops);
        m_window.reset();
    }
}

TEST_P(InPageNavigationTest, NavigationThatLoadsNoNewPageComesToRest) {
    struct Case {
        const char* name;
        const char* entries;  // the one entry, picked to show the page
        const char* title;
        bool frame_page_held;
    };
    const Case cases[] = {
        {"link to a part of the page", "Parts\r\n", "Parts", false},
        {"link into a frame", "Framed\r\n", "Framed", false},
        {"link into a frame that gets no answer", "Framed\r\n", "Framed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto access = open(c.entries, m_portal.get(), {}, "Links");
        access.cboCat().set_selected(0);
        ASSERT_TRUE(spin_until([&] { return access.title() == c.title && at_rest(access); }));
        if (c.frame_page_held) {
            m_portal->hold("/adv/linked.htm");
        }
        for (int click = 0; click < 2; ++click) {  // the second time to the same place
            SCOPED_TRACE(click);
            int navigations = 0;
            sigc::connection watch =
                access.view().signal_before_navigate2().connect([&] { ++navigations; });
            click_page(access);
            ASSERT_TRUE(spin_until([&] { return navigations > 0; }));
            watch.disconnect();
            EXPECT_TRUE(spin_until([&] { return at_rest(access); }))
                << "busy " << access.view().busy();
            EXPECT_EQ(access.title(), c.title);
        }
        m_portal->release_all();
        m_window.reset();
    }
}

// The window's keys, pressed on the keyboard or sent from inside this process.
class NavigationKeysTest : public NavigationTest, public testing::WithParamInterface<Driver> {
  protected:
    void SetUp() override {
        TWK_SKIP_UNLESS_AVAILABLE(GetParam());
        NavigationTest::SetUp();
    }
};

TEST_P(NavigationKeysTest, AccessKeysPressTheirButtons) {
    auto access = open();
    struct Case {
        const char* keys;
        Gtk::Button* button;
    };
    const Case cases[] = {
        {"alt+b", &access.cmdBack()},    {"alt+f", &access.cmdForward()},
        {"alt+r", &access.cmdRefresh()}, {"alt+s", &access.cmdStop()},
        {"alt+h", &access.cmdHome()},    {"alt+p", &access.mnuHelp()},
        {"alt+a", &access.mnuAbout()},
    };
    // The keys work wherever the focus is: in the page or on a button of the header.
    for (bool in_page : {true, false}) {
        SCOPED_TRACE(in_page ? "focus in the page" : "focus on a button");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.keys);
            if (in_page) {
                access.view_widget().grab_focus();
            } else {
                access.cmdHome().grab_focus();
            }
            int clicks = 0;
            sigc::connection watch = c.button->signal_clicked().connect([&] { ++clicks; });
            keys(GetParam(), *m_window, c.keys);
            EXPECT_TRUE(spin_until([&] { return clicks == 1; })) << clicks;
            watch.disconnect();
            if (access.about()) {
                ASSERT_TRUE(spin_until([&] { return access.about()->get_mapped(); }));
                access.about()->close();
                ASSERT_TRUE(spin_until([&] { return !access.about(); }));
            }
            ASSERT_TRUE(spin_until([&] { return at_rest(access); }));
        }
    }
}

TEST_P(NavigationKeysTest, BrowserKeysRunTheCommands) {
    auto access = open();
    const std::string help_uri = help_page_uri(m_dir.path().string());
    struct Case {
        const char* keys;
        std::function<void()> before;
        std::function<bool()> done;
    };
    std::size_t index_requests = 0;
    const Case cases[] = {
        {"F5", [&] { index_requests = count("/adv/index.htm"); },
         [&] { return count("/adv/index.htm") == index_requests + 1; }},
        {"ctrl+r", [&] { index_requests = count("/adv/index.htm"); },
         [&] { return count("/adv/index.htm") == index_requests + 1; }},
        {"alt+Home", [&] { index_requests = count("/adv/index.htm"); },
         [&] {
             return count("/adv/index.htm") == index_requests + 1 &&
                    m_window->current_url() == url("/adv/index.htm");
         }},
        {"F1", [] {},
         [&] {
             return m_window->current_url() == help_uri && access.view().address() == help_uri;
         }},
        {"alt+Left", [] {}, [&] { return access.view().address() == url("/adv/index.htm"); }},
        {"alt+Right", [] {}, [&] { return access.view().address() == help_uri; }},
        {"Escape",
         [&] {
             m_server->hold("/adv/advbooks.htm");
             m_server->hold("/adv/advtoys.htm");
             access.cboCat().set_selected(access.cboCat().get_selected() == 0 ? 1 : 0);
             ASSERT_TRUE(spin_until([&] { return access.title() == reading_page_title; }));
         },
         [&] { return access.view().address() == help_uri && access.title() == help_page_title; }},
    };
    // The keys work wherever the focus is: in the page or on a button of the header.
    for (bool in_page : {true, false}) {
        SCOPED_TRACE(in_page ? "focus in the page" : "focus on a button");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.keys);
            if (in_page) {
                access.view_widget().grab_focus();
            } else {
                access.cmdHome().grab_focus();
            }
            c.before();
            keys(GetParam(), *m_window, c.keys);
            EXPECT_TRUE(spin_until([&] { return c.done() && at_rest(access); }))
                << access.view().address() << " " << access.title();
        }
        m_server->release_all();
        click(access.cmdHome());
        ASSERT_TRUE(
            spin_until([&] { return access.title() == start_page_title && at_rest(access); }));
    }
}

TEST_F(NavigationTest, EveryControlStaysEnabledWhileLoadingAndAtRest) {
    auto access = open();
    auto expect_all_enabled = [&] {
        for (Gtk::Widget* w : std::vector<Gtk::Widget*>{
                 &access.cmdBack(), &access.cmdForward(), &access.cmdRefresh(), &access.cmdStop(),
                 &access.cmdHome(), &access.mnuHelp(), &access.mnuAbout(), &access.cboCat()}) {
            EXPECT_TRUE(w->is_sensitive()) << G_OBJECT_TYPE_NAME(w->gobj());
        }
    };
    // At rest with no page to go back or forward to.
    expect_all_enabled();
    m_server->hold("/adv/advbooks.htm");
    access.cboCat().set_selected(0);
    ASSERT_TRUE(spin_until([&] { return access.title() == reading_page_title; }));
    expect_all_enabled();
    m_server->release("/adv/advbooks.htm");
    ASSERT_TRUE(spin_until([&] { return access.title() == books_page_title && at_rest(access); }));
    expect_all_enabled();
}

INSTANTIATE_TEST_SUITE_P(Drivers, InPageNavigationTest, all_drivers, driver_name);
INSTANTIATE_TEST_SUITE_P(Drivers, NavigationKeysTest, all_drivers, driver_name);

}  // namespace
}  // namespace tradewick
