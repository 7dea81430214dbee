// What the end-to-end tests share: spinning the main loop, a program directory of their own,
// the real portal server, and a watch on GLib's warnings.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "portal_server.h"

namespace tradewick::e2e {

using namespace std::chrono_literals;

/// Runs the default main context until `done` holds or `timeout` passes; returns `done()`.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15s);

/// Runs the default main context for `duration`.
void spin_for(std::chrono::milliseconds duration);

/// A temporary directory that is removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    /// Writes `bytes` to the file `name` in the directory and returns its full name.
    std::string write(const std::string& name, const std::string& bytes) const;

  private:
    std::filesystem::path m_path;
};

/// The sample portal's pages in the source tree.
std::string portal_site_dir();
/// The sample help page in the source tree.
std::string sample_help_page();
/// The directory of the built program, with the sample twk.cat and help.htm beside it.
std::string built_program_dir();

/// A portal server on a free port, serving the sample portal.
std::unique_ptr<portal::PortalServer> start_portal();

/// Keeps GTK's settings in this process in memory (the file chooser's size, its last folder):
/// the throwaway desktop has no settings service to keep them in. Call before GTK starts its
/// threads. The programs the tests start keep the desktop's settings, as a user's would.
void keep_settings_in_memory();

/// True when keep_settings_in_memory() chose the settings for this process alone.
bool settings_kept_in_memory();

/// GSETTINGS_BACKEND as this process found it, before keep_settings_in_memory(); empty when
/// it was unset.
const std::string& desktop_settings_backend();

/// Counts the warnings and criticals GLib, GTK and GDK log while it lives.
class LogWatch {
  public:
    LogWatch();
    ~LogWatch();
    /// Every warning or critical seen, as "domain: message".
    std::vector<std::string> problems() const;
};

}  // namespace tradewick::e2e

namespace Gtk {
class Widget;
}

namespace tradewick::e2e {

/// A widget drawn into memory as GTK would draw it on screen, in logical pixels.
struct Rendering {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;  // 4 bytes a pixel, row by row
    /// The colour at (x, y) as 0xRRGGBB.
    unsigned rgb(int x, int y) const;
};

/// Draws `widget` (which must be realized) and reads the pixels back.
Rendering render(Gtk::Widget& widget);

/// True when two 0xRRGGBB colours differ by at most `tolerance` in every channel.
bool near_colour(unsigned a, unsigned b, int tolerance = 12);

}  // namespace tradewick::e2e
