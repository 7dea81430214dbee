// Long use: thousands of random commands on the real windows against a portal that answers
// late or not until let go. Nothing may crash or warn, the indicator must come to rest each
// time the view goes idle, and memory must stay level.
//
// TWK_SOAK_SEED repeats a run (the seed is printed); TWK_SOAK_COMMANDS sets its length.
#include <gtest/gtest.h>

#include <malloc.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "about_access.h"
#include "harness.h"
#include "window_access.h"

#if defined(__SANITIZE_ADDRESS__)
#define TWK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TWK_ADDRESS_SANITIZER 1
#endif
#endif

namespace tradewick {
namespace {

using namespace e2e;
namespace fs = std::filesystem;

constexpr const char* start_page_title = "Tradewick Market - Home";

// What this process itself holds, in KiB, in two counts that no other process can move (a
// share of mapped pages, PSS, falls and rises as neighbours map and unmap the same libraries):
// its resident anonymous memory, whatever allocated it (drawing surfaces included), and the
// bytes malloc has handed out and not had back. The page engine runs in processes of its own
// and is not counted.
struct OwnMemory {
    long anonymous_kib = -1;
    long heap_kib = -1;
};

OwnMemory own_memory() {
    OwnMemory memory;
    std::ifstream in("/proc/self/smaps_rollup");
    std::string key;
    while (in >> key) {
        if (key == "Anonymous:") {
            in >> memory.anonymous_kib;
            break;
        }
        in.ignore(1 << 12, '\n');
    }
    const struct mallinfo2 heap = mallinfo2();
    memory.heap_kib = static_cast<long>((heap.uordblks + heap.hblkhd) / 1024);
    return memory;
}

unsigned long long env_number(const char* name, unsigned long long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

void click(Gtk::Button& button) {
    g_signal_emit_by_name(button.gobj(), "clicked");
}

enum class Command { pick, back, forward, refresh, stop, home, help, about, resize, minimize };

const char* name_of(Command c) {
    static const char* const names[] = {"pick", "back", "forward", "refresh", "stop",
                                        "home", "help", "about",   "resize",  "minimize"};
    return names[static_cast<int>(c)];
}

class Soak {
  public:
    Soak(unsigned long long seed, MainWindow& window, portal::PortalServer& server,
         std::vector<std::string> pages)
        : m_rng(seed),
          m_window(window),
          m_access(window),
          m_server(server),
          m_pages(std::move(pages)) {}

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    bool chance(int percent) { return uniform(1, 100) <= percent; }

    // New delays for every page and resource: most answer at once, some late.
    void shuffle_delays() {
        static const unsigned choices[] = {0, 0, 0, 0, 0, 2, 10, 40};
        for (const auto& page : m_pages) {
            m_server.set_delay(page, choices[uniform(0, 7)]);
        }
    }

    Command next_command() {
        // Navigation most of the time, the windows now and then.
        static const std::pair<Command, int> weights[] = {
            {Command::pick, 31},   {Command::back, 11}, {Command::forward, 9},
            {Command::refresh, 8}, {Command::stop, 10}, {Command::home, 8},
            {Command::help, 3},    {Command::about, 6}, {Command::resize, 8},
            {Command::minimize, 6}};
        int roll = uniform(1, 100);
        for (const auto& [command, weight] : weights) {
            if ((roll -= weight) <= 0) {
                return command;
            }
        }
        return Command::pick;
    }

    // Runs one command as a user gives it. Returns an empty string, or what went wrong.
    std::string run(Command command) {
        // Now and then every answer waits until the view has been busy for a while.
        if (command <= Command::help && chance(5)) {
            m_server.hold("");
            m_holding = true;
        }
        switch (command) {
            case Command::pick:
                pick();
                break;
            case Command::back:
                click(m_access.cmdBack());
                break;
            case Command::forward:
                click(m_access.cmdForward());
                break;
            case Command::refresh:
                click(m_access.cmdRefresh());
                break;
            case Command::home:
                click(m_access.cmdHome());
                break;
            case Command::help:
                click(m_access.mnuHelp());
                break;
            case Command::stop: {
                // Stop lands at any moment of a navigation, or with nothing loading.
                if (chance(80)) {
                    navigate_somewhere();
                    spin_for(std::chrono::milliseconds(uniform(0, 25)));  // pacing, at random
                }
                click(m_access.cmdStop());
                break;
            }
            case Command::about:
                if (auto problem = about(); !problem.empty()) {
                    return problem;
                }
                break;
            case Command::resize:
                resize();
                break;
            case Command::minimize:
                if (auto problem = minimize_and_restore(); !problem.empty()) {
                    return problem;
                }
                break;
        }
        // A user may act again before anything has started: pacing, at random.
        spin_for(std::chrono::milliseconds(uniform(0, 5)));
        return check_at_rest_once_idle();
    }

    // The window at one size, not loading, drawn: what its surfaces hold then is the same at
    // every reading, whatever size the commands before left it at.
    void settle_for_reading() {
        m_window.unmaximize();
        m_window.resize(800, 600);
        spin_until([&] { return !m_access.maximized() && m_window.get_width() == 800; }, 5s);
        spin_until([&] { return !m_access.view().busy(); }, 60s);
        spin_until_idle();
    }

  private:
    void pick() {
        const auto n = static_cast<guint>(m_access.cboCat().texts().size());
        m_access.cboCat().set_selected(static_cast<guint>(uniform(0, static_cast<int>(n) - 1)));
    }

    void navigate_somewhere() {
        switch (uniform(0, 3)) {
            case 0:
                pick();
                break;
            case 1:
                click(m_access.cmdHome());
                break;
            case 2:
                click(m_access.cmdRefresh());
                break;
            default:
                click(m_access.mnuHelp());
                break;
        }
    }

    std::string about() {
        click(m_access.mnuAbout());
        if (!spin_until([&] { return m_access.about() && m_access.about()->get_mapped(); }, 10s)) {
            return "the About window did not open";
        }
        AboutWindow* window = m_access.about();
        AboutWindowTestAccess about(*window);
        switch (uniform(0, 2)) {
            case 0:
                click(about.cmdOK());
                break;
            case 1:
                window->close();
                break;  // the window manager's close
            default:
                click(about.cmdInfo());
                break;
        }
        if (!spin_until([&] { return m_access.about() == nullptr; }, 10s)) {
            return "the About window did not close";
        }
        return "";
    }

    void resize() {
        if (chance(8)) {
            m_window.maximize();
            spin_until([&] { return m_access.maximized(); }, 2s);
            return;
        }
        m_window.unmaximize();
        const int width = uniform(40, 1000);
        const int height = uniform(40, 800);
        m_window.resize(width, height);
        // The window manager has the last word on the size; only wait a moment for it. The
        // next command comes at a random moment after.
        spin_until([&] { return !m_access.maximized(); }, 2s);
        spin_for(std::chrono::milliseconds(uniform(0, 30)));
    }

    std::string minimize_and_restore() {
        m_window.iconify();
        if (!spin_until([&] { return m_access.minimized(); }, 5s)) {
            return "the window did not minimize";
        }
        spin_for(std::chrono::milliseconds(uniform(0, 30)));  // minimized a while, at random
        m_window.present();
        if (!spin_until([&] { return !m_access.minimized(); }, 5s)) {
            return "the window was not restored";
        }
        return "";
    }

    // Waits until the view is idle (letting held answers go after a while), then checks that
    // the indicator comes to rest within a tick or two of the window's own timer.
    std::string check_at_rest_once_idle() {
        const auto release_at =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(uniform(5, 80));
        const bool idle = spin_until(
            [&] {
                if (m_holding && std::chrono::steady_clock::now() >= release_at) {
                    m_server.release_all();
                    m_holding = false;
                }
                return !m_holding && !m_access.view().busy();
            },
            60s);
        if (!idle) {
            return "the view stayed busy";
        }
        for (int i = 0; i < 2 && m_access.timer_enabled(); ++i) {
            m_access.tick();
        }
        if (m_access.timer_enabled()) {
            return "the indicator's timer stayed on with the view idle";
        }
        if (!(m_access.logo_tops() == rest_logo_tops)) {
            return "the logos are not at rest: " + std::to_string(m_access.logo_tops().logo1) +
                   " / " + std::to_string(m_access.logo_tops().logo2);
        }
        if (m_access.title() != m_access.view().location_name()) {
            return "the title \"" + m_access.title() + "\" is not the page's name \"" +
                   m_access.view().location_name() + "\"";
        }
        return "";
    }

    std::mt19937_64 m_rng;
    MainWindow& m_window;
    MainWindowTestAccess m_access;
    portal::PortalServer& m_server;
    std::vector<std::string> m_pages;
    bool m_holding = false;
};

TEST(Soak, ThousandsOfRandomCommandsKeepTheWindowsWorkingAndMemoryLevel) {
    const unsigned long long seed = env_number("TWK_SOAK_SEED", std::random_device{}());
    const unsigned long long commands = env_number("TWK_SOAK_COMMANDS", 5000);
    constexpr unsigned long long settle_commands = 500;
    std::printf("soak: seed %llu (TWK_SOAK_SEED=%llu repeats it), %llu commands\n", seed, seed,
                commands);
    std::fflush(stdout);

    LogWatch log;

    auto server = start_portal();
    TempDir dir;
    {
        std::ifstream sample(fs::path(TRADEWICK_SOURCE_DIR) / "portal/twk.cat", std::ios::binary);
        std::stringstream categories;
        categories << sample.rdbuf() << "No Such Category\r\n";
        dir.write("twk.cat", categories.str());
    }
    fs::copy_file(fs::path(TRADEWICK_SOURCE_DIR) / "portal/help.htm", dir.path() / "help.htm");
    // Every page of the portal and what they load, for the delays.
    std::vector<std::string> pages{"/adv/portal.css", "/adv/img/banner.gif",
                                   "/adv/advno such category.htm"};
    for (const auto& entry : fs::directory_iterator(portal_site_dir() + "/adv")) {
        if (entry.path().extension() == ".htm") {
            pages.push_back("/adv/" + entry.path().filename().string());
        }
    }

    auto window =
        std::make_unique<MainWindow>(MainWindowSettings{server->base_url(), dir.path().string()});
    MainWindowTestAccess access(*window);
    window->present();
    ASSERT_TRUE(spin_until([&] {
        return window->get_mapped() && access.title() == start_page_title &&
               !access.timer_enabled();
    }));
    // Mostly at its designed size: the view draws on the CPU here, and every pixel costs.
    window->unmaximize();

    Soak soak(seed, *window, *server, pages);
    soak.shuffle_delays();
    std::map<std::string, unsigned long long> counts;
    std::map<std::string, std::chrono::steady_clock::duration> spent;
    OwnMemory settled;
    const auto started = std::chrono::steady_clock::now();
    unsigned long long done = 0;
    for (; done < commands; ++done) {
        if (done % 100 == 0) {
            soak.shuffle_delays();
        }
        const Command command = soak.next_command();
        ++counts[name_of(command)];
        const auto command_started = std::chrono::steady_clock::now();
        const std::string problem = soak.run(command);
        spent[name_of(command)] += std::chrono::steady_clock::now() - command_started;
        ASSERT_TRUE(problem.empty()) << "command " << done + 1 << " (" << name_of(command)
                                     << "), seed " << seed << ": " << problem;
        // Taken here, so the first one stops the run and names its command.
        const auto failures = take_reported_failures();
        ASSERT_TRUE(failures.empty()) << "command " << done + 1 << " (" << name_of(command)
                                      << "), seed " << seed << ": " << failures.front();
        ASSERT_TRUE(log.problems().empty()) << "command " << done + 1 << " (" << name_of(command)
                                            << "), seed " << seed << ": " << log.problems().front();
        if (done + 1 == settle_commands) {
            soak.settle_for_reading();
            settled = own_memory();
        }
    }
    soak.settle_for_reading();
    const OwnMemory end = own_memory();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::string mix;
    for (const auto& [name, count] : counts) {
        char line[96];
        std::snprintf(line, sizeof line, "\n  %-9s %6llu, %5.0f ms each", name.c_str(), count,
                      std::chrono::duration<double, std::milli>(spent[name]).count() /
                          static_cast<double>(count));
        mix += line;
    }
    std::printf("soak: %llu commands in %.1f s (seed %llu):%s\n", done, seconds, seed, mix.c_str());
    std::printf(
        "soak: after %llu commands and at the end: anonymous %.1f -> %.1f MiB (%+.1f), "
        "heap in use %.1f -> %.1f MiB (%+.1f)\n",
        settle_commands, settled.anonymous_kib / 1024.0, end.anonymous_kib / 1024.0,
        (end.anonymous_kib - settled.anonymous_kib) / 1024.0, settled.heap_kib / 1024.0,
        end.heap_kib / 1024.0, (end.heap_kib - settled.heap_kib) / 1024.0);
    std::fflush(stdout);
    RecordProperty("seed", std::to_string(seed));
    RecordProperty("commands", std::to_string(done));
    RecordProperty("anonymous_settled_kib", std::to_string(settled.anonymous_kib));
    RecordProperty("anonymous_end_kib", std::to_string(end.anonymous_kib));
    RecordProperty("heap_settled_kib", std::to_string(settled.heap_kib));
    RecordProperty("heap_end_kib", std::to_string(end.heap_kib));

    if (settled.heap_kib >= 0) {
#if defined(TWK_ADDRESS_SANITIZER)
        // AddressSanitizer holds freed memory back in its quarantine by design; the bound is
        // for the normal build.
        std::printf("soak: memory bound not checked under AddressSanitizer\n");
#else
        // Alone or beside the whole suite the heap moved by under 1 MiB and anonymous memory
        // by under 4 MiB; a planted leak of 2 KiB per command grew the heap by 10 MiB. A KiB
        // per command over the run is already more than the heap may grow.
        EXPECT_LE(end.heap_kib - settled.heap_kib, 4 * 1024)
            << "the heap grew by " << (end.heap_kib - settled.heap_kib) << " KiB";
        EXPECT_LE(end.anonymous_kib - settled.anonymous_kib, 16 * 1024)
            << "anonymous memory grew by " << (end.anonymous_kib - settled.anonymous_kib) << " KiB";
#endif
    }
    window.reset();
    spin_until_idle();
    EXPECT_TRUE(log.problems().empty()) << log.problems().front();
}

}  // namespace
}  // namespace tradewick
