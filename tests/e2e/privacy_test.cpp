// What the program leaves behind and gives away: no file in the user's directories, no word
// about the pages visited in its output, and the page engine inside its sandbox.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "drivers.h"
#include "harness.h"
#include "program_run.h"

namespace tradewick {
namespace {

using namespace e2e;
namespace fs = std::filesystem;

// The user's own directories the program could write to, each made empty under one root.
const std::vector<std::pair<std::string, std::string>> user_dirs = {
    {"HOME", "home"},
    {"XDG_CONFIG_HOME", "config"},
    {"XDG_DATA_HOME", "data"},
    {"XDG_CACHE_HOME", "cache"},
    {"XDG_STATE_HOME", "state"},
    {"XDG_RUNTIME_DIR", "runtime"},
};

std::map<std::string, std::string> user_dirs_under(const fs::path& root) {
    std::map<std::string, std::string> env;
    for (const auto& [variable, name] : user_dirs) {
        fs::create_directory(root / name);
        fs::permissions(root / name, fs::perms::owner_all);
        env[variable] = (root / name).string();
    }
    return env;
}

// Everything below `root` but the directories user_dirs_under made, dconf's marker, which
// dconf makes for every program that reads settings (the page engine reads the proxy settings)
// in the runtime directory, or the cache directory where there is none, and the folder beside
// it where the page engine's sandbox keeps a record of each process it runs, by which desktop
// portals know it: the program removes its own records as it ends, the folder stays for others.
std::vector<std::string> left_under(const fs::path& root, const std::string& runtime = "runtime") {
    std::set<fs::path> expected{root / runtime / "dconf", root / runtime / "dconf/user",
                                root / runtime / ".flatpak"};
    for (const auto& [variable, name] : user_dirs) {
        expected.insert(root / name);
    }
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!expected.count(entry.path())) {
            found.push_back(entry.path().string().substr(root.string().size()));
        }
    }
    return found;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += "\n  " + line;
    }
    return out;
}

// A process as /proc shows it.
struct ProcessInfo {
    pid_t parent = 0;
    std::string name;  // the kernel's short name (comm)
};

std::map<pid_t, ProcessInfo> processes() {
    std::map<pid_t, ProcessInfo> all;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const std::string stat = read_text_file(entry.path() / "stat");
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        ProcessInfo info;
        info.name = stat.substr(open + 1, close - open - 1);
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        rest >> state >> info.parent;
        all[std::stoi(pid)] = info;
    }
    return all;
}

// The processes between `pid` and its ancestor `top`, nearest first; nothing when `top` is no
// ancestor of it.
std::optional<std::vector<pid_t>> ancestors_below(const std::map<pid_t, ProcessInfo>& all,
                                                  pid_t pid, pid_t top) {
    std::vector<pid_t> chain;
    for (pid_t p = pid; p > 1;) {
        const auto it = all.find(p);
        if (it == all.end()) {
            return std::nullopt;
        }
        p = it->second.parent;
        if (p == top) {
            return chain;
        }
        chain.push_back(p);
    }
    return std::nullopt;
}

// Every process below `top` now running.
std::vector<pid_t> descendants(pid_t top) {
    const auto all = processes();
    std::vector<pid_t> found;
    for (const auto& [pid, info] : all) {
        if (ancestors_below(all, pid, top)) {
            found.push_back(pid);
        }
    }
    return found;
}

// Waits until none of `pids` runs any more.
void wait_gone(const std::vector<pid_t>& pids) {
    spin_until([&] {
        const auto now = processes();
        return std::none_of(pids.begin(), pids.end(), [&](pid_t p) { return now.count(p) != 0; });
    });
}

// Presses keys with `window` (an X window id) active.
void keys_to(const std::string& window, const std::string& keys) {
    shell("xdotool windowactivate --sync " + window + " key --clearmodifiers " + keys);
}

// One run of the program as a user browses: the start page, Help, a category picked with the
// keyboard, the portal's information page through About and More Info; then the window is
// closed. Gives the visible windows' titles seen on the way.
struct Browsed {
    std::vector<std::string> titles;
    std::optional<int> exit_status;
};

// The page engine's processes the program runs now.
std::vector<pid_t> page_engines_of(pid_t program) {
    const auto all = processes();
    std::vector<pid_t> found;
    for (const auto& [pid, info] : all) {
        if (info.name.starts_with("WebKitWebProces") && ancestors_below(all, pid, program)) {
            found.push_back(pid);
        }
    }
    return found;
}

// With `engine_ends`, the page engine is ended from outside once the start page shows, as a
// crash would end it; our page says so, and Help then starts a new engine.
Browsed browse(const fs::path& exe, const std::vector<std::string>& env, const fs::path& out,
               const fs::path& err, bool engine_ends = false) {
    Browsed result;
    ChildProcess program({exe.string()}, env, out, err);
    EXPECT_TRUE(program.started());
    const std::string main = wait_for_window("^Tradewick Market - Home$");
    if (main.empty()) {
        ADD_FAILURE() << "the main window did not show the start page\n" << read_text_file(err);
        return result;
    }
    result.titles.push_back("Tradewick Market - Home");
    if (engine_ends) {
        const auto engines = page_engines_of(program.pid());
        EXPECT_FALSE(engines.empty());
        for (const pid_t engine : engines) {
            ::kill(engine, SIGKILL);
        }
        if (wait_for_window("^The page stopped working$").empty()) {
            ADD_FAILURE() << "no page said the page engine had ended";
            return result;
        }
    }
    struct Step {
        const char* keys;
        const char* window;  // the window the keys go to: the main window when null
        const char* title;   // the title of a visible window afterwards, if one changes
    };
    std::string about;
    const Step steps[] = {
        {"F1", nullptr, "Tradewick Help"},
        {"alt+c", nullptr, nullptr},                    // the picker takes the focus
        {"Down", nullptr, "Books - Tradewick Market"},  // picks the first entry, list closed
        {"alt+a", nullptr, "About Tradewick"},
        {"alt+m", "about", "About Tradewick Market"},
    };
    for (const Step& step : steps) {
        keys_to(step.window ? about : main, step.keys);
        if (!step.title) {
            // Nothing to see from outside; the next keys reach the program after these, and it
            // handles its keys in the order they came.
            continue;
        }
        const std::string shown = wait_for_window(std::string("^") + step.title + "$");
        if (shown.empty()) {
            ADD_FAILURE() << "no window titled \"" << step.title << "\" after " << step.keys;
            return result;
        }
        if (std::string(step.title) == "About Tradewick") {
            about = shown;
        }
        result.titles.push_back(step.title);
    }
    const std::vector<pid_t> engine = descendants(program.pid());
    keys_to(main, "alt+F4");
    result.exit_status = program.exit_status();
    // The page engine's processes end after the window; what they write counts too.
    wait_gone(engine);
    return result;
}

class PrivacyTest : public testing::Test {
  protected:
    void SetUp() override {
        TWK_REQUIRE_X();  // the program is driven through the X server
        m_portal = portal_at_build_address();
        if (!m_portal) {
            GTEST_SKIP() << "the program's portal address (port " << build_portal_port()
                         << ") is not free on this machine";
        }
        m_exe = copy_program(m_program_dir.path(), "Books\r\nToys\r\n");
    }

    void expect_browsed(const Browsed& browsed) {
        EXPECT_EQ(browsed.titles.size(), 5u);
        EXPECT_EQ(browsed.exit_status, 0);
        const auto log = m_portal->requested_paths();
        for (const char* page : {"/adv/index.htm", "/adv/advbooks.htm", "/adv/info.htm"}) {
            EXPECT_NE(std::find(log.begin(), log.end(), page), log.end()) << page;
        }
    }

    std::unique_ptr<portal::PortalServer> m_portal;
    TempDir m_program_dir;
    TempDir m_output_dir;
    fs::path m_exe;
};

TEST_F(PrivacyTest, BrowsingLeavesNoFileInHomeOrTheUserDirectories) {
    struct Case {
        const char* name;
        bool runtime_dir;  // whether XDG_RUNTIME_DIR is set
        bool engine_ends;
    };
    const Case cases[] = {
        {"runtime directory", true, false},
        {"runtime directory, the page engine ending on the way", true, true},
        {"no runtime directory, the page engine ending on the way", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        auto dirs = user_dirs_under(root.path());
        if (!c.runtime_dir) {
            dirs["XDG_RUNTIME_DIR"] = "";  // removed: GLib gives the cache directory instead
        }
        const Browsed browsed =
            browse(m_exe, environment_with(dirs), m_output_dir.path() / "out.txt",
                   m_output_dir.path() / "err.txt", c.engine_ends);
        expect_browsed(browsed);
        const auto found = left_under(root.path(), c.runtime_dir ? "runtime" : "cache");
        EXPECT_TRUE(found.empty()) << "left behind:" << joined(found);
    }
}

TEST_F(PrivacyTest, EndedByASignalItLeavesNoRecordOfItsPageEngine) {
    TempDir root;
    ChildProcess program({m_exe.string()}, environment_with(user_dirs_under(root.path())),
                         m_output_dir.path() / "out.txt", m_output_dir.path() / "err.txt");
    ASSERT_TRUE(program.started());
    ASSERT_FALSE(wait_for_window("^Tradewick Market - Home$").empty())
        << read_text_file(m_output_dir.path() / "err.txt");
    const fs::path records = root.path() / "runtime/.flatpak";
    EXPECT_TRUE(fs::exists(records) && !fs::is_empty(records))
        << "the page engine kept no record of its process";
    const std::vector<pid_t> engine = descendants(program.pid());
    ::kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.exit_status(), 128 + SIGTERM);
    wait_gone(engine);
    const auto found = left_under(root.path());
    EXPECT_TRUE(found.empty()) << "left behind:" << joined(found);
}

TEST_F(PrivacyTest, OutputSaysNothingOfThePagesVisited) {
    TempDir root;
    const auto env = environment_with(user_dirs_under(root.path()));
    const fs::path out = m_output_dir.path() / "out.txt";
    const fs::path err = m_output_dir.path() / "err.txt";
    const Browsed browsed = browse(m_exe, env, out, err);
    expect_browsed(browsed);
    const std::string output = read_text_file(out) + read_text_file(err);
    // The pages' titles and anything of their addresses.
    for (const char* telltale :
         {"Tradewick Market - Home", "Tradewick Help", "Books - Tradewick Market",
          "About Tradewick Market", "127.0.0.1", "/adv/", "index.htm", "advbooks", "info.htm",
          "help.htm", "file://"}) {
        EXPECT_EQ(output.find(telltale), std::string::npos)
            << "the output names \"" << telltale << "\":\n"
            << output;
    }
}

// A user of its own for one test, removed again with everything it ran.
class TestUser {
  public:
    TestUser() : m_name("twksbx" + std::to_string(::getpid())) {
        if (shell("useradd --system --no-create-home --home-dir /nonexistent --shell "
                  "/usr/sbin/nologin " +
                  m_name + " >/dev/null 2>&1 && echo ok") != "ok") {
            return;
        }
        if (const passwd* pw = ::getpwnam(m_name.c_str())) {
            m_uid = pw->pw_uid;
            m_gid = pw->pw_gid;
        }
    }
    ~TestUser() {
        if (m_uid != 0) {
            shell("userdel " + m_name + " >/dev/null 2>&1");
        }
    }
    TestUser(const TestUser&) = delete;
    TestUser& operator=(const TestUser&) = delete;

    bool made() const { return m_uid != 0; }
    const std::string& name() const { return m_name; }
    /// The command prefix that runs a program as this user.
    std::vector<std::string> as_user() const {
        return {"/usr/bin/setpriv", "--reuid=" + std::to_string(m_uid),
                "--regid=" + std::to_string(m_gid), "--clear-groups", "--"};
    }
    /// Gives `path` to the user.
    void own(const fs::path& path) const {
        if (::chown(path.c_str(), m_uid, m_gid) != 0) {
            ADD_FAILURE() << "chown " << path;
        }
    }

  private:
    std::string m_name;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

std::vector<std::string> with_prefix(std::vector<std::string> prefix,
                                     const std::vector<std::string>& command) {
    prefix.insert(prefix.end(), command.begin(), command.end());
    return prefix;
}

// The page engine runs in bubblewrap's sandbox for anyone but root. The tests are root only
// where with_display.sh could not switch to its user (and turned the sandbox off); root then
// makes a user for this test, with an X server of its own. Anyone else needs the sandbox to
// show a page at all, so for them a missing one is a failure, not a skip.
TEST(Sandbox, PageEngineRunsUnderBubblewrapForANormalUser) {
    TWK_REQUIRE_X();  // the test user gets an X server of its own
    const bool root = ::geteuid() == 0;
    if (!fs::exists("/usr/bin/bwrap")) {
        ASSERT_TRUE(root) << "bubblewrap (/usr/bin/bwrap) is not installed";
        GTEST_SKIP() << "bubblewrap (/usr/bin/bwrap) is not installed";
    }
    std::optional<TestUser> user;
    std::vector<std::string> prefix;
    if (root) {
        user.emplace();
        if (!user->made()) {
            GTEST_SKIP() << "running as root and no user can be made (useradd failed)";
        }
        prefix = user->as_user();
    }
    TempDir base;
    fs::permissions(base.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // Whether bubblewrap can make its namespaces here at all.
    const std::string probe = shell([&] {
        std::string command;
        for (const auto& word : prefix) {
            command += word + " ";
        }
        return command;
    }() + "bwrap --ro-bind / / --unshare-all --die-with-parent true 2>&1 && echo ok");
    if (probe.empty() || probe.substr(probe.size() - 2) != "ok") {
        ASSERT_TRUE(root) << "bubblewrap cannot start for this user: " << probe;
        GTEST_SKIP() << "bubblewrap cannot start on this machine: " << probe;
    }

    const fs::path program_dir = base.path() / "program";
    fs::create_directory(program_dir);
    const fs::path exe = copy_program(program_dir, "Books\r\n");
    const fs::path root_dir = base.path() / "user";
    fs::create_directory(root_dir);
    auto env = user_dirs_under(root_dir);
    if (user) {
        user->own(root_dir);
        for (const auto& [variable, name] : user_dirs) {
            user->own(root_dir / name);
        }
    }
    // The user's own display when the X server of this test is root's.
    std::optional<ChildProcess> xvfb;
    if (user) {
        // Its log goes nowhere: the user may write nothing outside its own directories,
        // which the test reads for what the program wrote.
        xvfb.emplace(
            with_prefix(prefix, {TRADEWICK_SOURCE_DIR "/tests/e2e/x_server.sh", "/dev/null",
                                 "-screen", "0", "1024x768x24", "-nolisten", "tcp"}),
            environment_with({}), base.path() / "xvfb.out", base.path() / "xvfb.err");
        std::string display;
        ASSERT_TRUE(spin_until(
            [&] {
                display = read_text_file(base.path() / "xvfb.out");
                return display.find('\n') != std::string::npos;
            },
            20s))
            << read_text_file(base.path() / "xvfb.err");
        env["DISPLAY"] = ":" + display.substr(0, display.find('\n'));
    }
    env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "";  // removed: users never set it
    env["XAUTHORITY"] = "";

    std::vector<pid_t> engines;
    std::map<pid_t, ProcessInfo> all;
    {
        ChildProcess program(with_prefix(prefix, {exe.string()}), environment_with(env),
                             base.path() / "out.txt", base.path() / "err.txt");
        ASSERT_TRUE(program.started());
        // setpriv runs the program in its own place, so the program has setpriv's pid.
        spin_until(
            [&] {
                all = processes();
                engines.clear();
                for (const auto& [pid, info] : all) {
                    if (info.name.starts_with("WebKitWebProces") &&
                        ancestors_below(all, pid, program.pid())) {
                        engines.push_back(pid);
                    }
                }
                return !engines.empty() || program.exit_status(0ms);
            },
            30s);
        ASSERT_FALSE(engines.empty()) << "no page engine process started; the program said:\n"
                                      << read_text_file(base.path() / "err.txt");
        for (const pid_t engine : engines) {
            std::string chain = all[engine].name;
            bool sandboxed = false;
            for (const pid_t p :
                 ancestors_below(all, engine, program.pid()).value_or(std::vector<pid_t>{})) {
                chain += " < " + all[p].name;
                sandboxed = sandboxed || all[p].name == "bwrap";
            }
            EXPECT_TRUE(sandboxed)
                << "the page engine runs outside bubblewrap: " << chain << " < the program\n"
                << read_text_file(base.path() / "err.txt");
        }
    }
    // The engine's processes end with the program; the user goes only once they have.
    wait_gone(engines);
}

}  // namespace
}  // namespace tradewick
