// The built program as a user starts it: a copy in a directory of its own, its message box,
// and its exit status.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "drivers.h"
#include "harness.h"
#include "program_run.h"

namespace tradewick {
namespace {

using namespace e2e;
namespace fs = std::filesystem;

TEST(Program, MissingCategoryFileShowsTheBoxAndEndsWithFailure) {
    TWK_REQUIRE_X();  // its windows are found and answered through the X server
    TempDir dir;
    const fs::path exe = dir.path() / "tradewick";
    fs::copy_file(fs::path(built_program_dir()) / "tradewick", exe);

    ChildProcess program({exe.string()}, environment_with({}), dir.path() / "stdout.txt",
                         dir.path() / "stderr.txt");
    ASSERT_TRUE(program.started());
    const std::string box = wait_for_window("^Tradewick$");
    ASSERT_FALSE(box.empty()) << "no message box appeared";
    // The main window never shows (that no page is asked for is checked in-process).
    EXPECT_EQ(shell("xdotool search --onlyvisible --name 'Reading page|Tradewick Market' "
                    "2>/dev/null"),
              "");
    shell("xdotool windowactivate --sync " + box + " key Return");
    EXPECT_EQ(program.exit_status(), 1);

    const std::string err = read_text_file(dir.path() / "stderr.txt");
    EXPECT_NE(err.find((dir.path() / "twk.cat").string()), std::string::npos) << err;
    EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
}

TEST(Program, ACopyAnywhereReadsTheFilesBesideItAndEndsWhenClosed) {
    TWK_REQUIRE_X();  // its windows are found and answered through the X server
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

    ChildProcess program({(dir.path() / "link").string()}, environment_with({}),
                         dir.path() / "stdout.txt", dir.path() / "stderr.txt");
    ASSERT_TRUE(program.started());
    const std::string window = wait_for_window("^Tradewick Market - Home$");
    ASSERT_FALSE(window.empty()) << read_text_file(dir.path() / "stderr.txt");
    EXPECT_EQ(portal->requested_paths().front(), "/adv/index.htm");

    shell("xdotool windowactivate --sync " + window + " key alt+F4");
    if (!program.exit_status(10s)) {
        shell("xdotool windowclose " + window);
    }
    EXPECT_EQ(program.exit_status(), 0) << read_text_file(dir.path() / "stderr.txt");
}

// On whichever desktop the tests run, X11 or Wayland: nothing there for only one of them says
// a word on the program's error output as it starts. Lines of the page engine's processes
// (another process id) are theirs.
TEST(Program, StartsOnThePortalWithoutAWarningOfItsOwn) {
    auto portal = portal_at_build_address();
    if (!portal) {
        GTEST_SKIP() << "the program's portal port is taken on this machine";
    }
    TempDir dir;
    const fs::path exe = copy_program(dir.path(), "Toys\r\n");
    ChildProcess program({exe.string()}, environment_with({}), dir.path() / "stdout.txt",
                         dir.path() / "stderr.txt");
    ASSERT_TRUE(program.started());
    // The start page has been read and the picture on it asked for: the window is up and its
    // view is drawing the page.
    EXPECT_TRUE(spin_until(
        [&] {
            const auto paths = portal->requested_paths();
            return std::find(paths.begin(), paths.end(), "/adv/img/banner.gif") != paths.end();
        },
        30s))
        << read_text_file(dir.path() / "stderr.txt");
    ASSERT_FALSE(program.exit_status(0ms)) << read_text_file(dir.path() / "stderr.txt");
    ::kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.exit_status(), 128 + SIGTERM);

    const std::string own = ":" + std::to_string(program.pid()) + "): ";
    std::istringstream err(read_text_file(dir.path() / "stderr.txt"));
    for (std::string line; std::getline(err, line);) {
        if (line.find(own) == std::string::npos || (line.find("WARNING") == std::string::npos &&
                                                    line.find("CRITICAL") == std::string::npos)) {
            continue;
        }
        // "(tradewick:PID): Gdk-CRITICAL **: HH:MM:SS.mmm: message": the seatless desktop's
        // complaints are let by as the in-process tests let them by.
        const auto gdk = line.find("): Gdk-");
        const auto stamp = line.find("**: ");
        const auto message = stamp == std::string::npos ? stamp : line.find(": ", stamp + 4);
        if (seatless_display() && gdk != std::string::npos && message != std::string::npos &&
            seatless_complaint("Gdk: " + line.substr(message + 2))) {
            continue;
        }
        ADD_FAILURE() << line;
    }
}

TEST(Program, WithoutProcItEndsInsteadOfReadingTheWorkingDirectory) {
    TWK_REQUIRE_X();  // its windows are found and answered through the X server
    if (shell("unshare --user --map-root-user --mount true 2>/dev/null && echo yes") != "yes") {
        GTEST_SKIP() << "this system lets no one hide /proc in a namespace of their own";
    }
    TempDir dir;
    fs::create_directories(dir.path() / "program");
    const fs::path exe = copy_program(dir.path() / "program", "Toys\r\n");
    // A working directory that has every file the program could want.
    const fs::path work = dir.path() / "work";
    fs::create_directories(work);
    std::ofstream(work / "twk.cat", std::ios::binary) << "Toys\r\n";
    std::ofstream(work / "help.htm", std::ios::binary) << "<title>Help</title>";

    ChildProcess program(
        {"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "-c",
         "mount -t tmpfs none /proc && cd \"$1\" && exec \"$0\"", exe.string(), work.string()},
        environment_with({}), dir.path() / "stdout.txt", dir.path() / "stderr.txt");
    ASSERT_TRUE(program.started());
    const std::string box = wait_for_window("^Tradewick$");
    ASSERT_FALSE(box.empty()) << read_text_file(dir.path() / "stderr.txt");
    EXPECT_EQ(shell("xdotool search --onlyvisible --name 'Reading page|Tradewick Market' "
                    "2>/dev/null"),
              "");
    shell("xdotool windowactivate --sync " + box + " key Return");
    EXPECT_EQ(program.exit_status(), 1);

    const std::string err = read_text_file(dir.path() / "stderr.txt");
    EXPECT_NE(err.find("\"/proc/self/exe\""), std::string::npos) << err;
    EXPECT_NE(err.find("directory of the program"), std::string::npos) << err;
}

}  // namespace
}  // namespace tradewick
