// A portal that fails in every way we know of, a certificate nobody trusts and a page engine
// that dies, against the real window: it keeps answering, Stop and Home work, the indicator
// comes to rest, and a failed page is replaced by ours, which says what went wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drivers.h"
#include "faulty_server.h"
#include "harness.h"
#include "window_access.h"
#include "window_fixture.h"
#include "x_input.h"

namespace tradewick {
namespace {

using namespace e2e;
using Fault = FaultyServer::Fault;

constexpr const char* start_path = "/adv/index.htm";
constexpr const char* books_path = "/adv/advbooks.htm";
constexpr const char* toys_path = "/adv/advtoys.htm";
constexpr const char* start_title = "Tradewick Market - Home";
constexpr const char* books_title = "Books - Tradewick Market";

std::string html(const std::string& body) {
    return http_answer(200, "text/html; charset=utf-8", body);
}

const std::string start_page = html("<title>Tradewick Market - Home</title><p>Welcome");
const std::string books_page = html("<title>Books - Tradewick Market</title><p>Books");

// Key presses to the page, which gets the keyboard focus first, sent as `driver` sends them.
void press_keys_in_page(Driver driver, Gtk::Window& window, Gtk::Widget& view,
                        const std::string& keys) {
    if (driver == Driver::x_input) {
        ASSERT_EQ(run_program({"xdotool", "windowactivate", "--sync", x_window_of(window)}), 0);
    }
    view.grab_focus();
    // The engine hears of the focus after the view has it; keys before that go nowhere.
    ASSERT_TRUE(spin_until_idle());
    ASSERT_TRUE(page_round_trip(view));
    // One key at a time, each taken by the page before the next.
    gchar** each = g_strsplit(keys.c_str(), " ", -1);
    for (gchar** key = each; *key; ++key) {
        e2e::keys(driver, window, *key);
        EXPECT_TRUE(page_round_trip(view));
    }
    g_strfreev(each);
}

// Notes the longest time the main loop went without running a 20 ms timeout, which keeps
// firing while the loop is free.
class Heartbeat {
  public:
    using Clock = std::chrono::steady_clock;

    Heartbeat()
        : m_last(Clock::now()),
          m_source(g_timeout_add(
              20,
              [](gpointer self) -> gboolean {
                  static_cast<Heartbeat*>(self)->beat();
                  return G_SOURCE_CONTINUE;
              },
              this)) {}
    ~Heartbeat() { g_source_remove(m_source); }
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    // The longest gap so far, the one still open included.
    Clock::duration longest_gap() const { return std::max(m_longest, Clock::now() - m_last); }

  private:
    void beat() {
        const Clock::time_point now = Clock::now();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    Clock::time_point m_last;
    Clock::duration m_longest{};
    guint m_source;
};

// Spins for two seconds, in which nothing may move by itself. A main loop held up by a page
// (a wait on the engine, a busy handler) goes the whole two seconds without a beat; a free
// one, even on a loaded machine, beats every few tens of ms (under 100 ms with 500 frames
// loading). So the bound is on the longest gap, far from both, not on how many beats a busy
// machine gives. With AddressSanitizer the engine's work in this process for 500 frames alone
// holds the loop for up to about 2.5 s, so there the bound only catches holds of several
// seconds; a loop held for good never ends the spin, and the test's timeout fails it.
void expect_responsive() {
    constexpr auto bound = address_sanitized ? 5000ms : 1000ms;
    Heartbeat heart;
    spin_for(2s);
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(heart.longest_gap());
    EXPECT_LT(gap, bound) << "the main loop was held up for " << gap.count() << " ms";
}

// The window against a portal of the test's own that fails as it is told (m_server stays empty).
class FailingPortalTest : public WindowTest {
  protected:
    void SetUp() override { m_portal.answer(start_path, Fault::none, start_page); }

    // A new window on `portal` (ours when empty), shown, once it is at rest with `title`.
    MainWindowTestAccess open(const std::string& portal = {},
                              const std::string& title = start_title) {
        write_program_files(m_dir.path(), "Books\r\nToys\r\n",
                            "<title>Tradewick Help</title><p>Help");
        return open_at_rest(portal.empty() ? m_portal.base_url() : portal, m_dir.path(), title);
    }

    static bool shows(MainWindowTestAccess& access, LoadProblem problem) {
        const auto failure = access.view().failure_shown();
        return failure && failure->problem == problem && at_rest(access) &&
               access.title() == failure_headline(*failure);
    }

    // Home asks the portal for its start page again and shows it (in a new engine if the one
    // there is too busy to take it).
    void expect_home_reaches_the_portal(MainWindowTestAccess& access) {
        const std::size_t before = m_portal.count(start_path);
        click(access.cmdHome());
        EXPECT_TRUE(spin_until(
            [&] {
                return m_portal.count(start_path) == before + 1 && access.title() == start_title &&
                       at_rest(access);
            },
            40s))
            << access.title();
        EXPECT_FALSE(access.view().failure_shown());
    }

    FaultyServer m_portal;
};

// The tests that use the keys in the page, run with each driver.
class FailingPortalKeysTest : public FailingPortalTest, public testing::WithParamInterface<Driver> {
  protected:
    void SetUp() override {
        TWK_SKIP_UNLESS_KEYS_REACH(GetParam());
        FailingPortalTest::SetUp();
    }

    void press_in_page(MainWindowTestAccess& access, const std::string& keys) {
        press_keys_in_page(GetParam(), *m_window, access.view_widget(), keys);
    }
};

TEST_P(FailingPortalKeysTest, FailedLoadShowsOurPageAndItsRetryLoadsThePageOnceItIsBack) {
    // The Books page with enough after its title that a reset cuts it off half way.
    const std::string long_books =
        html("<title>Books - Tradewick Market</title><p>" + std::string(200000, 'b'));
    struct Case {
        const char* name;
        std::function<void(FaultyServer&)> break_it;
        LoadProblem problem;
        const char* headline;
        const char* reason;    // a part of what the page says the reason was
        std::size_t requests;  // requests for the page the failure took
    };
    const Case cases[] = {
        {"connection refused", [](FaultyServer& s) { s.go_down(); }, LoadProblem::unreachable,
         "The portal could not be reached", "Connection refused", 0},
        {"closes without answering", [](FaultyServer& s) { s.answer(books_path, Fault::none, ""); },
         LoadProblem::no_answer, "The portal did not answer", "", 1},
        {"reset in the middle of the page",
         [&](FaultyServer& s) { s.answer(books_path, Fault::reset_mid_page, long_books); },
         LoadProblem::connection_lost, "The connection was lost while the page was loading",
         "reset", 1},
        {"404 with nothing",
         [](FaultyServer& s) { s.answer(books_path, Fault::none, http_answer(404, "", "")); },
         LoadProblem::http_status, "The page was not found (404)", "status 404 and nothing", 1},
        {"500 with nothing",
         [](FaultyServer& s) { s.answer(books_path, Fault::none, http_answer(500, "", "")); },
         LoadProblem::http_status, "The portal reported an error (500)", "status 500", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto access = open();
        c.break_it(m_portal);
        const std::size_t before = m_portal.count(books_path);
        access.cboCat().set_selected(0);

        ASSERT_TRUE(spin_until([&] { return shows(access, c.problem); }))
            << access.title() << (access.view().busy() ? ", busy" : "");
        const auto failure = *access.view().failure_shown();
        EXPECT_EQ(access.title(), c.headline);
        EXPECT_EQ(failure.address, m_portal.url(books_path));
        EXPECT_EQ(access.view().address(), m_portal.url(books_path));
        EXPECT_NE(failure.reason.find(c.reason), std::string::npos) << failure.reason;
        EXPECT_FALSE(failure.reason.empty());
        EXPECT_EQ(access.logo_tops(), rest_logo_tops);

        // Nothing moves by itself: no retry, no second error page.
        expect_responsive();
        EXPECT_EQ(m_portal.count(books_path), before + c.requests);
        EXPECT_TRUE(shows(access, c.problem));

        // The portal is back; Retry in our page asks for the address again and shows it.
        m_portal.answer(books_path, Fault::none, books_page);
        if (c.problem == LoadProblem::unreachable) {
            m_portal.come_back();
        }
        press_in_page(access, "Tab Return");
        EXPECT_TRUE(spin_until([&] { return access.title() == books_title && at_rest(access); }))
            << access.title();
        EXPECT_EQ(m_portal.count(books_path), before + c.requests + 1);
        EXPECT_FALSE(access.view().failure_shown());
        EXPECT_EQ(access.view().address(), m_portal.url(books_path));

        expect_home_reaches_the_portal(access);
    }
}

TEST_F(FailingPortalTest, LoadStoppedBeforeItCameLeavesOurPageAsItWas) {
    auto access = open();
    m_portal.answer(books_path, Fault::none, http_answer(500, "", ""));
    access.cboCat().set_selected(0);
    ASSERT_TRUE(spin_until([&] { return shows(access, LoadProblem::http_status); }));
    const auto before = *access.view().failure_shown();

    m_portal.answer(toys_path, Fault::never_answer, "");
    access.cboCat().set_selected(1);
    ASSERT_TRUE(spin_until([&] { return m_portal.count(toys_path) == 1; }));
    click(access.cmdStop());
    // Nothing new came: the view still shows our page about the first failure, and says so.
    ASSERT_TRUE(spin_until([&] { return shows(access, LoadProblem::http_status); }))
        << access.title();
    EXPECT_EQ(access.view().failure_shown()->address, before.address);
}

TEST_F(FailingPortalTest, RefreshOnOurPageRetriesTheFailedAddress) {
    auto access = open();
    m_portal.answer(books_path, Fault::none, http_answer(500, "", ""));
    access.cboCat().set_selected(0);
    ASSERT_TRUE(spin_until([&] { return shows(access, LoadProblem::http_status); }));
    m_portal.answer(books_path, Fault::none, books_page);
    click(access.cmdRefresh());
    EXPECT_TRUE(spin_until([&] { return access.title() == books_title && at_rest(access); }))
        << access.title();
    EXPECT_EQ(m_portal.count(books_path), 2u);
}

TEST_F(FailingPortalTest, ErrorAnswerIsShownAsItCameOnlyWhenItIsAPage) {
    struct Case {
        const char* name;
        std::string answer;
        const char* title;  // the portal's own page, or null for ours
    };
    const Case cases[] = {
        {"404 page of the portal",
         http_answer(404, "text/html", "<title>No such page - Tradewick Market</title><p>Sorry"),
         "No such page - Tradewick Market"},
        {"500 page of the portal",
         http_answer(500, "text/html", "<title>Trouble - Tradewick Market</title><p>Sorry"),
         "Trouble - Tradewick Market"},
        {"500 with a plain text line", http_answer(500, "text/plain", "500 Server Error\n"),
         nullptr},
        {"404 html with only blanks", http_answer(404, "text/html", "\r\n  \r\n"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto access = open();
        m_portal.answer(books_path, Fault::none, c.answer);
        const std::size_t before = m_portal.count(books_path);
        access.cboCat().set_selected(0);
        if (c.title) {
            ASSERT_TRUE(spin_until([&] { return access.title() == c.title && at_rest(access); }))
                << access.title();
            // The check of the body asks the engine for it: it has come and gone once the
            // engine has answered a question sent after it.
            ASSERT_TRUE(page_round_trip(access.view_widget()));
            EXPECT_EQ(access.title(), c.title);
            EXPECT_FALSE(access.view().failure_shown());
        } else {
            ASSERT_TRUE(spin_until([&] { return shows(access, LoadProblem::http_status); }))
                << access.title();
        }
        EXPECT_EQ(m_portal.count(books_path), before + 1);
    }
}

TEST_F(FailingPortalTest, MissingPageOfTheSamplePortalOrHelpShowsOurPage) {
    // The sample portal answers a missing page with a plain text status line; the help page
    // is a file beside the program.
    auto portal = start_portal();
    struct Case {
        const char* name;
        std::function<void(MainWindowTestAccess&)> command;
        std::function<std::string()> address;
        LoadProblem problem;
        const char* headline;
        const char* reason;
    };
    const Case cases[] = {
        {"category page missing", [](MainWindowTestAccess& a) { a.cboCat().set_selected(0); },
         [&] { return portal->base_url() + "/adv/advno%20such%20category.htm"; },
         LoadProblem::http_status, "The page was not found (404)", "text/plain"},
        {"help file missing", [](MainWindowTestAccess& a) { click(a.mnuHelp()); },
         [this] { return m_window->current_url(); }, LoadProblem::file_unreadable,
         "The file could not be opened", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("twk.cat", "No Such Category\r\n");
        m_window = std::make_unique<MainWindow>(
            MainWindowSettings{portal->base_url(), dir.path().string()});
        MainWindowTestAccess access(*m_window);
        m_window->present();
        ASSERT_TRUE(spin_until([&] { return access.title() == start_title && at_rest(access); }));
        c.command(access);
        ASSERT_TRUE(spin_until([&] { return shows(access, c.problem); })) << access.title();
        EXPECT_EQ(access.title(), c.headline);
        EXPECT_EQ(access.view().address(), c.address());
        EXPECT_EQ(access.view().failure_shown()->address, c.address());
        EXPECT_NE(access.view().failure_shown()->reason.find(c.reason), std::string::npos)
            << access.view().failure_shown()->reason;
        m_window.reset();
    }
}

TEST_F(FailingPortalTest, StoppedOrReplacedLoadShowsNoErrorPage) {
    struct Case {
        const char* name;
        std::function<void(MainWindowTestAccess&)> end_it;
        const char* title;  // of the page shown afterwards
    };
    const Case cases[] = {
        {"stop", [](MainWindowTestAccess& a) { click(a.cmdStop()); }, start_title},
        {"home", [](MainWindowTestAccess& a) { click(a.cmdHome()); }, start_title},
        {"help", [](MainWindowTestAccess& a) { click(a.mnuHelp()); }, "Tradewick Help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto access = open();
        access.view().set_slow_answer_after(1s);
        m_portal.answer(books_path, Fault::never_answer, "");
        access.cboCat().set_selected(0);
        ASSERT_TRUE(spin_until([&] { return m_portal.count(books_path) == 1; }));
        c.end_it(access);
        ASSERT_TRUE(spin_until([&] { return at_rest(access) && access.title() == c.title; }))
            << access.title();
        // Well past the time after which a load still awaited is told of: still nothing. That
        // is a time, so waiting it out is the check.
        spin_for(1500ms);
        EXPECT_FALSE(access.view().failure_shown());
        EXPECT_FALSE(access.notice().get_visible()) << access.notice().text();
        EXPECT_EQ(access.title(), c.title);
        EXPECT_TRUE(at_rest(access));
    }
}

// A page that takes long, or never ends: what Stop leaves, and how it ends when left alone.
struct LongPage {
    const char* name;
    Fault fault;
    std::string answer;
    // Stop leaves nothing of ours, or, when the engine is too busy to take it and is ended,
    // our page saying the page stopped working.
    enum class AfterStop { no_page, engine_page, either } after_stop;
    // Left alone, the page ends like this; one that never ends goes on like this.
    std::function<bool(MainWindowTestAccess&)> left_alone;
};

class FailingPortalLongPageTest : public FailingPortalTest {
  protected:
    void SetUp() override {
        // The sanitizer build's runs are slow enough as they are: these stress the page engine,
        // not the desktop, and run on X all the same.
        if (address_sanitized && on_wayland()) {
            GTEST_SKIP() << "the page engine's stress runs on X in the sanitizer build";
        }
        FailingPortalTest::SetUp();
    }

    // Stopped half way, then left alone: the window keeps answering, Stop ends it, the
    // indicator comes to rest and Home reaches the portal each time.
    void run(const LongPage& c) {
        auto access = open();
        if (c.fault == Fault::never_answer) {
            access.view().set_slow_answer_after(3s);  // so that the page left alone says so soon
        }
        m_portal.answer(books_path, c.fault, c.answer);
        m_portal.answer(toys_path, c.fault, c.answer);

        access.cboCat().set_selected(0);
        ASSERT_TRUE(spin_until([&] {
            return m_portal.count(books_path) >= 1 && access.title() == reading_page_title;
        })) << access.title();
        expect_responsive();
        click(access.cmdStop());  // an engine that does not take it is ended first
        EXPECT_TRUE(spin_until([&] { return at_rest(access); }, 40s)) << access.title();
        // A refresh the page had set off as Stop came may still be approved, but it loads
        // nothing and the indicator comes to rest again within a second. What the engine had
        // set off has come to the view once it answers a question sent after Stop (one still
        // laying out a page answers when it is done with it).
        const std::size_t asked = m_portal.count(books_path);
        page_round_trip(access.view_widget(), 40s);
        spin_until([&] { return at_rest(access); });
        EXPECT_EQ(m_portal.count(books_path), asked) << "it went on after Stop";
        EXPECT_TRUE(spin_until([&] { return at_rest(access); })) << access.title();
        const bool none = !access.view().failure_shown();
        const bool engine = shows(access, LoadProblem::engine_ended);
        switch (c.after_stop) {
            case LongPage::AfterStop::no_page:
                EXPECT_TRUE(none) << access.title();
                break;
            case LongPage::AfterStop::engine_page:
                EXPECT_TRUE(engine) << access.title();
                break;
            case LongPage::AfterStop::either:
                EXPECT_TRUE(none || engine) << access.title();
                break;
        }
        expect_home_reaches_the_portal(access);

        m_frames_before = m_portal.count("/adv/frame.htm");
        access.cboCat().set_selected(1);
        expect_responsive();
        EXPECT_TRUE(spin_until([&] { return c.left_alone(access); }, 40s))
            << access.title() << (access.view().busy() ? ", busy" : "");
        click(access.cmdStop());  // an engine that does not take it is ended first
        EXPECT_TRUE(spin_until([&] { return at_rest(access); }, 40s)) << access.title();
        expect_home_reaches_the_portal(access);
    }

    std::size_t m_frames_before = 0;  // frame pages asked for before the page is left alone
};

TEST_F(FailingPortalLongPageTest, SlowAndEndlessPagesLeaveTheWindowWorking) {
    const LongPage cases[] = {
        // Awaited for as long as the connection lives, with a word that it takes long.
        {"never answers", Fault::never_answer, "", LongPage::AfterStop::no_page,
         [](MainWindowTestAccess& a) {
             return a.notice().get_visible() &&
                    a.notice().text().starts_with(
                        "The portal is "
                        "taking long") &&
                    a.view().busy() && a.title() == reading_page_title && !a.view().failure_shown();
         }},
        {"a byte every 100 ms", Fault::trickle,
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 24\r\n\r\n"
         "<title>Slow page</title>",
         LongPage::AfterStop::no_page,
         [](MainWindowTestAccess& a) { return a.title() == "Slow page" && at_rest(a); }},
        {"refreshes itself every 0 s", Fault::none,
         html("<title>Again</title><meta http-equiv='refresh' content='0'>"),
         LongPage::AfterStop::no_page,
         [this](MainWindowTestAccess& a) {
             return m_portal.count(toys_path) >= 10 && a.view().busy();
         }},
    };
    for (const LongPage& c : cases) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

TEST_F(FailingPortalLongPageTest, FiftyMegabytePagesLeaveTheWindowWorking) {
    const auto fifty_mb = [](const std::string& type, const std::string& head,
                             const std::string& line, const std::string& tail) {
        std::string page = head;
        page.reserve(50 * 1024 * 1024 + line.size() + tail.size());
        while (page.size() < 50 * 1024 * 1024) {
            page += line;
        }
        return http_answer(200, type, page + tail);
    };
    const LongPage cases[] = {
        // The data of a page's script: read whole in a few seconds. (Declared UTF-8, 50 MB
        // take the engine minutes to decode, as with the page below.)
        {"50 MB of data", Fault::none,
         fifty_mb("text/html", "<title>Big page</title><script type='application/json'>[",
                  "{\"item\":\"A product of the portal\",\"price\":9.99},\n", "{}]</script>"),
         LongPage::AfterStop::either,
         [](MainWindowTestAccess& a) { return a.title() == "Big page" && at_rest(a); }},
        // Laid out for minutes, so the engine may be too busy to take Stop.
        {"50 MB to lay out", Fault::none,
         fifty_mb("text/html; charset=utf-8", "<title>Big page</title>",
                  "<p>A line of a page of fifty megabytes, over and over.</p>\n", ""),
         LongPage::AfterStop::either, [](MainWindowTestAccess& a) { return a.view().busy(); }},
    };
    for (const LongPage& c : cases) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

TEST_F(FailingPortalLongPageTest, ManyFramesOrABusyEngineLeaveTheWindowWorking) {
    const std::string frames = [] {
        std::string page = "<title>Frames</title>";
        for (int i = 0; i < 500; ++i) {
            page += "<iframe width=8 height=8 src='/adv/frame.htm?n=" + std::to_string(i) +
                    "'></iframe>";
        }
        return html(page);
    }();
    const LongPage cases[] = {
        {"500 frames", Fault::none, frames, LongPage::AfterStop::no_page,
         [this](MainWindowTestAccess& a) {
             return a.title() == "Frames" && at_rest(a) &&
                    m_portal.count("/adv/frame.htm") == m_frames_before + 500;
         }},
        // Never takes Stop.
        {"keeps the engine busy", Fault::none,
         html("<title>Busy</title><script>for (;;) {}</script>"), LongPage::AfterStop::engine_page,
         [](MainWindowTestAccess& a) { return a.view().busy(); }},
    };
    m_portal.answer("/adv/frame.htm", Fault::none, html("<p>f"));
    for (const LongPage& c : cases) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

TEST_F(FailingPortalTest, CommandTheBusyEngineDoesNotTakeEndsItAndIsCarriedOut) {
    struct Case {
        const char* name;
        std::function<void(MainWindowTestAccess&)> command;
        const char* title;  // what the view shows afterwards
        bool engine_page;
    };
    const Case cases[] = {
        {"stop", [](MainWindowTestAccess& a) { click(a.cmdStop()); }, "The page stopped working",
         true},
        {"home", [](MainWindowTestAccess& a) { click(a.cmdHome()); }, start_title, false},
        {"category", [](MainWindowTestAccess& a) { a.cboCat().set_selected(0); }, books_title,
         false},
        {"refresh", [](MainWindowTestAccess& a) { click(a.cmdRefresh()); },
         "The page stopped working", true},
    };
    m_portal.answer(books_path, Fault::none, books_page);
    m_portal.answer(toys_path, Fault::none,
                    html("<title>Busy</title><script>for (;;) {}</script>"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto access = open();
        access.cboCat().set_selected(1);
        ASSERT_TRUE(spin_until([&] { return m_portal.answered(toys_path) > 0; }));
        expect_responsive();  // the script runs meanwhile
        // The engine is found not to answer some seconds after the command.
        c.command(access);
        EXPECT_TRUE(spin_until([&] { return access.title() == c.title && at_rest(access); }, 40s))
            << access.title();
        if (c.engine_page) {
            EXPECT_TRUE(shows(access, LoadProblem::engine_ended));
            EXPECT_EQ(access.view().failure_shown()->reason,
                      "The page engine stopped answering, so it was ended.");
            EXPECT_EQ(access.view().failure_shown()->address, m_portal.url(toys_path));
        } else {
            EXPECT_FALSE(access.view().failure_shown());
        }
        expect_home_reaches_the_portal(access);
    }
}

TEST_P(FailingPortalKeysTest, UntrustedCertificateIsRefusedWithNoWayPast) {
    struct Case {
        const char* subject;
        std::vector<std::string> reasons;
    };
    const Case cases[] = {
        {"127.0.0.1", {"it is not signed by an authority this system trusts"}},
        {"shop.example",
         {"it is not signed by an authority this system trusts",
          "it was made out for another site"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        UntrustedTlsPortal tls(c.subject);
        auto access = open(tls.base_url(), "The portal's certificate is not trusted");
        ASSERT_TRUE(shows(access, LoadProblem::untrusted));
        const auto failure = *access.view().failure_shown();
        EXPECT_EQ(failure.address, tls.base_url() + start_path);
        EXPECT_EQ(host_of(failure.address), "127.0.0.1");
        for (const auto& reason : c.reasons) {
            EXPECT_NE(failure.reason.find(reason), std::string::npos) << failure.reason;
        }
        if (c.reasons.size() == 1) {
            EXPECT_EQ(failure.reason.find("another site"), std::string::npos) << failure.reason;
        }

        // Every way to ask again meets the same refusal: no exception was made.
        const std::vector<std::pair<const char*, std::function<void()>>> again = {
            {"retry in the page", [&] { press_in_page(access, "Tab Return"); }},
            {"refresh", [&] { click(access.cmdRefresh()); }},
            {"home", [&] { click(access.cmdHome()); }},
        };
        for (const auto& [how, ask] : again) {
            SCOPED_TRACE(how);
            int loads = 0;
            sigc::connection watch =
                access.view().signal_download_complete().connect([&] { ++loads; });
            ask();
            // The refused load and our page each end with a load event; under load the
            // engine may fold them into one.
            EXPECT_TRUE(spin_until(
                [&] { return loads >= 1 && shows(access, LoadProblem::untrusted); }, 30s))
                << access.title() << ", " << loads << " loads ended";
            watch.disconnect();
        }
        EXPECT_TRUE(tls.requested_paths().empty()) << tls.requested_paths().front();
        m_window.reset();
    }
}

TEST_P(FailingPortalKeysTest, PageEngineEndingSaysSoAndOffersReloadButNeverReloads) {
    struct Case {
        const char* name;
        std::function<void(MainWindowTestAccess&)> before;  // what the view is doing
        std::string address;                                // what it then shows
    };
    const Case cases[] = {
        {"at rest on the start page", [](MainWindowTestAccess&) {}, m_portal.url(start_path)},
        {"while a page loads",
         [this](MainWindowTestAccess& a) {
             m_portal.answer(books_path, Fault::never_answer, "");
             a.cboCat().set_selected(0);
             ASSERT_TRUE(spin_until([&] {
                 return m_portal.count(books_path) == 1 && a.title() == reading_page_title;
             }));
         },
         m_portal.url(books_path)},
        {"on our page of a failed load",
         [this](MainWindowTestAccess& a) {
             m_portal.answer(books_path, Fault::none, http_answer(500, "", ""));
             a.cboCat().set_selected(0);
             ASSERT_TRUE(spin_until([&] { return shows(a, LoadProblem::http_status); }));
         },
         m_portal.url(books_path)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto access = open();
        c.before(access);
        const std::size_t asked = m_portal.requested_paths().size();
        access.view().terminate_page_engine();
        ASSERT_TRUE(spin_until([&] { return shows(access, LoadProblem::engine_ended); }))
            << access.title();
        EXPECT_EQ(access.title(), "The page stopped working");
        EXPECT_EQ(access.view().failure_shown()->address, c.address);
        EXPECT_EQ(access.logo_tops(), rest_logo_tops);

        // It stays so: nothing is asked for again.
        expect_responsive();
        EXPECT_EQ(m_portal.requested_paths().size(), asked);
        EXPECT_TRUE(shows(access, LoadProblem::engine_ended));

        // Reload in our page shows the page again.
        m_portal.answer(books_path, Fault::none, books_page);
        press_in_page(access, "Tab Return");
        const char* title = c.address == m_portal.url(start_path) ? start_title : books_title;
        EXPECT_TRUE(spin_until([&] { return access.title() == title && at_rest(access); }))
            << access.title();
        EXPECT_FALSE(access.view().failure_shown());
        expect_home_reaches_the_portal(access);
    }
}

TEST_F(FailingPortalTest, EngineEndingOverAndOverNeverStartsALoop) {
    auto access = open();
    access.view().terminate_page_engine();
    ASSERT_TRUE(spin_until([&] { return shows(access, LoadProblem::engine_ended); }));
    // Our page ends with the engine as well: the view stays empty rather than try again.
    int loads = 0;
    sigc::connection watch = access.view().signal_download_complete().connect([&] { ++loads; });
    const std::size_t asked = m_portal.requested_paths().size();
    access.view().terminate_page_engine();
    expect_responsive();
    watch.disconnect();
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(m_portal.requested_paths().size(), asked);
    EXPECT_TRUE(at_rest(access));
    // The header works as before.
    expect_home_reaches_the_portal(access);
    m_portal.answer(toys_path, Fault::none, html("<title>Toys</title>"));
    access.cboCat().set_selected(1);
    EXPECT_TRUE(spin_until([&] { return access.title() == "Toys" && at_rest(access); }));
    click(access.cmdBack());
    EXPECT_TRUE(spin_until([&] { return access.title() == start_title && at_rest(access); }))
        << access.title();
}

INSTANTIATE_TEST_SUITE_P(Drivers, FailingPortalKeysTest, all_drivers, driver_name);

}  // namespace
}  // namespace tradewick
