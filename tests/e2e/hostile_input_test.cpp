// Category files no one should write, end to end: the window opens with their lines or, when
// the file cannot be read, the program ends with a box naming the file and the reason.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/category_file.h"
#include "drivers.h"
#include "harness.h"
#include "program_run.h"
#include "window_access.h"
#include "window_fixture.h"

namespace tradewick {
namespace {

using namespace e2e;
namespace fs = std::filesystem;

using Entries = std::vector<std::string>;

// How the picker shows a NUL: U+2400 SYMBOL FOR NULL; other control characters likewise, as
// U+2400 plus their code.
constexpr const char* shown_nul = "\xE2\x90\x80";
constexpr const char* shown_lf = "\xE2\x90\x8A";
constexpr const char* ellipsis = "\xE2\x80\xA6";

Entries numbered_lines(int count) {
    Entries lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        lines.push_back("Category " + std::to_string(i));
    }
    return lines;
}

std::string crlf_joined(const Entries& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += line + "\r\n";
    }
    return out;
}

class HostileCategoryFileTest : public WindowTest {
  protected:
    void SetUp() override { m_server = start_portal(); }

    // A window over `bytes` as its twk.cat in `dir`, shown, with the start page loaded and at
    // rest. The test keeps it, so that it goes with its case.
    std::unique_ptr<MainWindow> open_shown(const TempDir& dir, const std::string& bytes) {
        write_program_files(dir.path(), bytes);
        auto window = std::make_unique<MainWindow>(
            MainWindowSettings{m_server->base_url(), dir.path().string()});
        EXPECT_TRUE(show_at_rest(*window, start_page_title))
            << MainWindowTestAccess(*window).title();
        return window;
    }
};

TEST_F(HostileCategoryFileTest, ReadableFilesOpenTheWindowWithEveryLine) {
    // The sanitizer build's runs are slow enough as they are: this stresses the picker's list,
    // not the desktop, and runs on X all the same.
    if (address_sanitized && on_wayland()) {
        GTEST_SKIP() << "the picker's stress runs on X in the sanitizer build";
    }
    struct Case {
        const char* name;
        std::string bytes;
        Entries shown;               // what the picker lists, in file order
        int pick = -1;               // an entry to pick afterwards, if any
        std::string requested = "";  // the path that pick asks for
    };
    const auto umlauts = [](int count) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            out += "\xC3\xA4";
        }
        return out;
    };
    const Entries many = numbered_lines(100000);
    const std::string ten_mb(10 * 1024 * 1024, 'x');
    const std::string n(shown_nul);
    const std::string lf(shown_lf);
    const Case cases[] = {
        {"hundred_thousand_lines", crlf_joined(many), many, 99999, "/adv/advcategory 99999.htm"},
        // Shown cut short after 1000 characters (GTK cannot draw it whole); picked, the whole
        // line forms the address.
        {"one_line_of_ten_megabytes",
         ten_mb + "\r\n" + umlauts(1500) + "\r\nToys",
         {std::string(1000, 'x') + ellipsis, umlauts(1000) + ellipsis, "Toys"},
         0,
         "/adv/adv" + ten_mb + ".htm"},
        // Shown with a mark where the NUL is; picked, the whole line is asked for, the NUL
        // percent-encoded, never the part before it (which may well be a real category).
        {"nul_bytes",
         std::string("Toys\0Junk\r\nBo\0oks\r\n\0", 20),
         {"Toys" + n + "Junk", "Bo" + n + "oks", n},
         0,
         "/adv/advtoys%00junk.htm"},
        // One byte that is not UTF-8 makes the whole file Windows-1252.
        {"invalid_utf8",
         "Sp\xE4lle\r\nCaf\xC3\xA9\r\n\xFF\x80",
         {"Sp\xC3\xA4lle", "Caf\xC3\x83\xC2\xA9", "\xC3\xBF\xE2\x82\xAC"},
         0,
         "/adv/advsp\xC3\xA4lle.htm"},
        // The head of a PNG file: a lone CR ends a line, control bytes stay in the entries and
        // are shown as their symbols.
        {"binary",
         std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\x10\x08\x06\x1F\xF3\xFF", 23),
         {"\xE2\x80\xB0PNG", "\xE2\x90\x9A" + lf + n + n + n,
          "IHDR" + n + "\xE2\x90\x90\xE2\x90\x88\xE2\x90\x86\xE2\x90\x9F\xC3\xB3\xC3\xBF"}},
        {"only_line_ends", "\r\n\r\n\r\r\n", {"", "", "", ""}, 2, "/adv/adv.htm"},
        // A LF alone ends no line; the entry is shown on one line all the same.
        {"only_lone_line_feeds", "\n\n\n", {lf + lf + lf}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto window = open_shown(dir, c.bytes);
        MainWindowTestAccess access(*window);
        const Entries shown = access.shown_entries();
        ASSERT_EQ(shown.size(), c.shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (shown[i] != c.shown[i]) {
                ADD_FAILURE() << "entry " << i << " is \"" << shown[i].substr(0, 80)
                              << "\", expected \"" << c.shown[i].substr(0, 80) << "\"";
                break;
            }
        }
        EXPECT_EQ(access.cboCat().get_selected(), components::DropDownList::no_pick);
        if (c.pick >= 0) {
            // No server takes a request line of megabytes; such a page need only come to rest,
            // which takes its time: the whole address goes through the engine's processes and
            // becomes the window's title.
            const bool reaches_server = c.requested.size() < 8000;
            const std::size_t before = count(c.requested);
            access.cboCat().set_selected(static_cast<guint>(c.pick));
            EXPECT_TRUE(spin_until(
                [&] {
                    return (!reaches_server || count(c.requested) == before + 1) &&
                           !access.timer_enabled() && !access.view().busy();
                },
                reaches_server ? 15s : 90s))
                << c.requested.substr(0, 80);
            EXPECT_TRUE(window->current_url() == m_server->base_url() + c.requested)
                << window->current_url().substr(0, 80);
        }
    }
}

// The engine drops tabs and line feeds from an address: the portal must get the entry as the
// file has it all the same, every control character in it.
TEST_F(HostileCategoryFileTest, ControlCharactersOfAnEntryReachThePortal) {
    TempDir dir;
    auto window =
        open_shown(dir, crlf_joined({"Toys\nGames", "\tGarden\t", "Esc\x1B[1m", "Old\x7F"}));
    MainWindowTestAccess access(*window);
    struct Case {
        guint pick;
        std::string received;  // the path the portal decodes
        std::string address;   // as the window asked for it
    };
    const Case cases[] = {
        {0, "/adv/advtoys\ngames.htm", "/adv/advtoys%0Agames.htm"},
        {1, "/adv/adv\tgarden\t.htm", "/adv/adv%09garden%09.htm"},
        {2, "/adv/advesc\x1B[1m.htm", "/adv/advesc%1B[1m.htm"},
        {3, "/adv/advold\x7F.htm", "/adv/advold%7F.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        m_server->clear_log();
        access.cboCat().set_selected(c.pick);
        EXPECT_TRUE(spin_until([&] { return count(c.received) == 1 && at_rest(access); }))
            << (m_server->requested_paths().empty() ? "nothing asked"
                                                    : m_server->requested_paths().back());
        EXPECT_EQ(window->current_url(), m_server->base_url() + c.address);
    }
}

TEST_F(HostileCategoryFileTest, FileWithoutReadPermissionFailsWithItsNameAndReason) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "running as root, which reads any file whatever its permissions";
    }
    TempDir dir;
    const std::string path = dir.write("twk.cat", "Toys\r\n");
    fs::permissions(path, fs::perms::none);
    try {
        MainWindow window({m_server->base_url(), dir.path().string()});
        ADD_FAILURE() << "the window was made";
    } catch (const FileReadError& e) {
        EXPECT_EQ(e.path(), path);
        EXPECT_EQ(e.reason(), "Permission denied");
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    // What the half-made window left to the main loop has run.
    ASSERT_TRUE(spin_until_idle());
    EXPECT_TRUE(m_server->requested_paths().empty());
}

// The program itself: the box names the file and the reason, dismissing it ends the program
// with a failure, and the main window never shows.
TEST(HostileCategoryFileProgram, UnreadableFileShowsTheBoxAndEndsWithFailure) {
    TWK_REQUIRE_X();
    struct Case {
        const char* name;
        std::function<void(const fs::path& cat)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"directory", [](const fs::path& cat) { fs::create_directory(cat); }, "Is a directory"},
        {"dangling_symlink",
         [](const fs::path& cat) { fs::create_symlink(cat.parent_path() / "gone", cat); },
         "No such file or directory"},
        // Each of these once hung the start or filled the memory.
        {"named_pipe", [](const fs::path& cat) { ASSERT_EQ(::mkfifo(cat.c_str(), 0600), 0); },
         "not a regular file"},
        {"link_to_zero_device", [](const fs::path& cat) { fs::create_symlink("/dev/zero", cat); },
         "not a regular file"},
        {"socket",
         [](const fs::path& cat) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             ASSERT_GE(fd, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             ASSERT_LT(cat.string().size(), sizeof address.sun_path);
             std::strcpy(address.sun_path, cat.c_str());
             EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         },
         "not a regular file"},
        {"too_large",
         [](const fs::path& cat) {
             std::ofstream(cat, std::ios::binary) << "Toys\r\n";
             fs::resize_file(cat, max_category_file_bytes + 1);
         },
         "larger than 64 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path exe = copy_program(dir.path(), "");
        const fs::path cat = dir.path() / "twk.cat";
        fs::remove(cat);
        c.make(cat);

        ChildProcess program({exe.string()}, environment_with({}), dir.path() / "out.txt",
                             dir.path() / "err.txt");
        ASSERT_TRUE(program.started());
        const std::string box = wait_for_window("^Tradewick$");
        ASSERT_FALSE(box.empty()) << "no message box appeared";
        EXPECT_EQ(shell("xdotool search --onlyvisible --name 'Reading page|Tradewick Market' "
                        "2>/dev/null"),
                  "");
        shell("xdotool windowactivate --sync " + box + " key Return");
        EXPECT_EQ(program.exit_status(), 1);
        // What the box says goes to the error output too, for a terminal or a script.
        const std::string err = read_text_file(dir.path() / "err.txt");
        EXPECT_NE(err.find("\"" + cat.string() + "\""), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
}

}  // namespace
}  // namespace tradewick
