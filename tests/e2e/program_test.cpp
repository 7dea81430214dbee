// The built program as a user starts it: a copy in a directory of its own, its message box,
// its exit status, and the installed layout.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "harness.h"

extern char** environ;

namespace tradewick {
namespace {

using namespace e2e;
namespace fs = std::filesystem;

// Runs a shell command and gives what it printed, trimmed; empty when it failed.
std::string shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            out += buffer;
        }
        if (::pclose(pipe) != 0) {
            return "";
        }
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

// The X window whose title matches `title_regex`, waiting up to 20 s; empty when none came.
// The main loop runs meanwhile, so a portal server in this process keeps answering.
std::string wait_for_window(const std::string& title_regex) {
    std::string id;
    spin_until(
        [&] {
            id = shell("xdotool search --onlyvisible --name '" + title_regex +
                       "' 2>/dev/null | head -n 1");
            if (id.empty()) {
                spin_for(100ms);
            }
            return !id.empty();
        },
        20s);
    return id;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A copy of the program started on its own, with its error output kept in a file.
class Program {
public:
    Program(const fs::path& exe, const fs::path& stderr_file) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string exe_name = exe.string();
        char* argv[] = {const_cast<char*>(exe_name.c_str()), nullptr};
        if (posix_spawn(&m_pid, exe_name.c_str(), &actions, nullptr, argv, environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool started() const { return m_pid > 0; }
    // The exit status once the program has ended, waiting up to `timeout`.
    std::optional<int> exit_status(std::chrono::milliseconds timeout = 20s) {
        spin_until(
            [&] {
                int status = 0;
                if (!m_status && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                }
                return m_status.has_value();
            },
            timeout);
        return m_status;
    }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// The portal address compiled into the program; tests that need it listen there when free.
std::unique_ptr<portal::PortalServer> portal_at_build_address() {
    if (TRADEWICK_BUILD_PORTAL_PORT == 0) {
        return nullptr;
    }
    auto server = std::make_unique<portal::PortalServer>(portal_site_dir());
    try {
        server->start(TRADEWICK_BUILD_PORTAL_PORT);
    } catch (const std::exception&) {
        return nullptr;
    }
    return server;
}

TEST(Program, MissingCategoryFileShowsTheBoxAndEndsWithFailure) {
    TempDir dir;
    const fs::path exe = dir.path() / "tradewick";
    fs::copy_file(fs::path(built_program_dir()) / "tradewick", exe);

    Program program(exe, dir.path() / "stderr.txt");
    ASSERT_TRUE(program.started());
    const std::string box = wait_for_window("^Tradewick$");
    ASSERT_FALSE(box.empty()) << "no message box appeared";
    // The main window never shows (that no page is asked for is checked in-process).
    EXPECT_EQ(shell("xdotool search --onlyvisible --name 'Reading page|Tradewick Market' "
                    "2>/dev/null"),
              "");
    shell("xdotool windowactivate --sync " + box + " key Return");
    EXPECT_EQ(program.exit_status(), 1);

    const std::string err = read_file(dir.path() / "stderr.txt");
    EXPECT_NE(err.find((dir.path() / "twk.cat").string()), std::string::npos) << err;
    EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
}

TEST(Program, ACopyAnywhereReadsTheFilesBesideItAndEndsWhenClosed) {
    auto portal = portal_at_build_address();
    if (!portal) {
        GTEST_SKIP() << "the program's portal port is taken on this machine";
    }
    TempDir dir;
    const fs::path program_dir = dir.path() / "my programs #1";
    fs::create_directories(program_dir);
    fs::copy_file(fs::path(built_program_dir()) / "tradewick", program_dir / "tradewick");
    std::ofstream(program_dir / "twk.cat", std::ios::binary) << "Toys\r\n";
    // Started through a symbolic link, as bin/tradewick is when installed.
    fs::create_symlink(program_dir / "tradewick", dir.path() / "link");

    Program program(dir.path() / "link", dir.path() / "stderr.txt");
    ASSERT_TRUE(program.started());
    const std::string window = wait_for_window("^Tradewick Market - Home$");
    ASSERT_FALSE(window.empty()) << read_file(dir.path() / "stderr.txt");
    EXPECT_EQ(portal->requested_paths().front(), "/adv/index.htm");

    shell("xdotool windowactivate --sync " + window + " key alt+F4");
    if (!program.exit_status(10s)) {
        shell("xdotool windowclose " + window);
    }
    EXPECT_EQ(program.exit_status(), 0);
}

TEST(Program, InstallPutsTheProgramDirectoryDesktopEntryAndIconsInPlace) {
    TempDir prefix;
    const std::string install = "'" TRADEWICK_CMAKE_COMMAND "' --install '" TRADEWICK_BINARY_DIR
                                "' --prefix '" +
                                prefix.path().string() + "' >/dev/null 2>&1 && echo ok";
    ASSERT_EQ(shell(install), "ok");
    const fs::path root = prefix.path();
    for (const char* file :
         {"lib/tradewick/tradewick", "lib/tradewick/twk.cat", "lib/tradewick/help.htm",
          "share/applications/org.tradewick.Tradewick.desktop",
          "share/metainfo/org.tradewick.Tradewick.metainfo.xml",
          "share/icons/hicolor/32x32/apps/tradewick.png",
          "share/icons/hicolor/256x256/apps/tradewick.png"}) {
        EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
    }
    ASSERT_TRUE(fs::is_symlink(root / "bin/tradewick"));
    EXPECT_EQ(fs::read_symlink(root / "bin/tradewick"), "../lib/tradewick/tradewick");
    EXPECT_TRUE(fs::equivalent(root / "bin/tradewick", root / "lib/tradewick/tradewick"));
    EXPECT_NE(read_file(root / "share/applications/org.tradewick.Tradewick.desktop")
                  .find("Exec=tradewick"),
              std::string::npos);
}

}  // namespace
}  // namespace tradewick
