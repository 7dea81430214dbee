// The set-up the main window's tests share, in pieces a fixture takes as it needs them: a
// program directory with the files the program reads beside it, a portal server, the window on
// it shown and at rest, and a watch on GLib's warnings that fails the test at its end.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "harness.h"
#include "window_access.h"

namespace tradewick::e2e {

/// The title the sample portal's start page gives the window.
inline constexpr const char* start_page_title = "Tradewick Market - Home";

/// The help page beside the program when a test needs no other.
inline constexpr const char* plain_help_page = "<title>Help</title>";

/// Writes the files the program reads beside it into `dir`: `categories` as twk.cat and, unless
/// `help` is null, `help` as help.htm.
void write_program_files(const std::filesystem::path& dir, const std::string& categories,
                         const char* help = plain_help_page);

/// True when the window's indicator is off and its view loads nothing.
bool at_rest(MainWindowTestAccess& access);

/// Shows `window` and waits until it is mapped, at rest and named `title`; false when it did
/// not come to that.
bool show_at_rest(MainWindow& window, const std::string& title);

/// The base of the fixtures that drive a main window in this process.
class WindowTest : public testing::Test {
  protected:
    /// Whether a GLib warning or critical logged during a test fails it at its end, or the
    /// tests look at m_log where they mean to.
    enum class LogCheck { at_the_end, in_the_tests };

    explicit WindowTest(LogCheck log_check = LogCheck::at_the_end) : m_log_check(log_check) {}

    /// Closes the window and runs what it left to the main loop, watched, then checks the log.
    void TearDown() override;

    /// Opens a main window on `portal_url` reading its files from `dir`, in place of the one
    /// open before, shows it and waits until it is at rest named `title`.
    MainWindowTestAccess open_at_rest(const std::string& portal_url,
                                      const std::filesystem::path& dir, const std::string& title);

    /// The address of `path` on m_server.
    std::string url(const std::string& path) const;
    /// How often m_server was asked for `path` since its log was last cleared.
    std::size_t count(const std::string& path) const;
    /// True when m_server was asked for `path` since its log was last cleared.
    bool requested(const std::string& path) const;

    LogWatch m_log;
    /// The program's own directory.
    TempDir m_dir;
    /// The portal server the fixture starts, when it is one of ours.
    std::unique_ptr<portal::PortalServer> m_server;
    /// The window open_at_rest opened.
    std::unique_ptr<MainWindow> m_window;

  private:
    LogCheck m_log_check;
};

}  // namespace tradewick::e2e
