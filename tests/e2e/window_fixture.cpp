/*
 * Puts a main window on the files and portal a test names and lets it settle before the test goes
 * on. open_at_rest builds the window, and show_at_rest runs the main loop until title and at_rest
 * agree. TearDown destroys the window before it reads the log, so warnings from closing count too.
 */
#include "window_fixture.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace tradewick::e2e {

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    // A failed open also leaves the stream in a failed state, so this check covers it.
    if (!out) {
        throw std::runtime_error("could not write " + file.string());
    }
}

}  // namespace

void write_program_files(const fs::path& dir, const std::string& categories, const char* help) {
    write_file(dir / "twk.cat", categories);
    if (help) {
        write_file(dir / "help.htm", help);
    }
}

bool at_rest(MainWindowTestAccess& access) {
    // The timer can still be on when the view has gone idle, so both are asked.
    return !access.timer_enabled() && !access.view().busy();
}

bool show_at_rest(MainWindow& window, const std::string& title) {
    MainWindowTestAccess access(window);
    window.present();
    return spin_until(
        [&] { return window.get_mapped() && access.title() == title && at_rest(access); });
}

void WindowTest::TearDown() {
    m_window.reset();
    spin_until_idle();
    if (m_log_check == LogCheck::at_the_end) {
        EXPECT_TRUE(m_log.problems().empty()) << m_log.problems().front();
    }
}

MainWindowTestAccess WindowTest::open_at_rest(const std::string& portal_url, const fs::path& dir,
                                              const std::string& title) {
    // Destroys the old window before the new one is built; accessors to the old one dangle from
    // here.
    m_window.reset();
    m_window = std::make_unique<MainWindow>(MainWindowSettings{portal_url, dir.string()});
    MainWindowTestAccess access(*m_window);
    // A fatal ASSERT cannot be used in a function that returns a value, so after a timeout the
    // test goes on, marked as failed.
    EXPECT_TRUE(show_at_rest(*m_window, title)) << "title: " << access.title();
    return access;
}

std::string WindowTest::url(const std::string& path) const {
    return m_server->base_url() + path;
}

std::size_t WindowTest::count(const std::string& path) const {
    const auto log = m_server->requested_paths();
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), path));
}

bool WindowTest::requested(const std::string& path) const {
    return count(path) > 0;
}

}  // namespace tradewick::e2e
