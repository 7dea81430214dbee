// The first-frame report the bench reads: one time, that of the window's first paint.
#include <gdkmm/frameclock.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "components/first_frame_report.h"
#include "drivers.h"
#include "harness.h"

namespace tradewick::components {
namespace {

namespace fs = std::filesystem;

// Gives the test a path in a fresh directory where no file exists yet, so the file appearing there
// can only be the report. The path stays empty if the directory cannot be made, which the test
// asserts first.
struct ScratchFile {
    fs::path path;
    ScratchFile() {
        std::string templ = (fs::temp_directory_path() / "twk-first-frame.XXXXXX").string();
        if (char* dir = g_mkdtemp(templ.data())) {
            path = fs::path(dir) / "frame";
        }
    }
    ~ScratchFile() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(path.parent_path(), ec);
    }
};

long long read_number(const fs::path& file) {
    std::ifstream in(file);
    // Stands for a missing, empty or unreadable report, and lies below the start time, so the
    // test's lower bound fails on it.
    long long v = -1;
    in >> v;
    return in ? v : -1;
}

TEST(FirstFrameReport, WritesTheTimeOfTheFirstPaintAndNothingAfter) {
    ScratchFile file;
    ASSERT_FALSE(file.path.empty());
    Gtk::Window window;
    window.set_default_size(200, 100);
    FirstFrameReport report(file.path.string());
    report.watch(window);
    int paints = 0;
    sigc::connection counting;
    // The window has no frame clock until it is realized, so the paint counter can only be
    // connected from here.
    window.signal_realize().connect(
        [&] { counting = window.get_frame_clock()->signal_paint().connect([&] { ++paints; }); });
    const long long before = g_get_monotonic_time();
    window.present();
    ASSERT_TRUE(test_support::spin_until([&] { return fs::exists(file.path); }));
    const long long first = read_number(file.path);
    EXPECT_GE(first, before);
    EXPECT_LE(first, g_get_monotonic_time());
    EXPECT_FALSE(fs::exists(file.path.string() + ".part"));

    // Later frames leave the report alone.
    TWK_REQUIRE_REDRAWS();
    // With the file gone, a second write by a later frame would show as the file existing again.
    fs::remove(file.path);
    const int seen = paints;
    window.queue_draw();
    ASSERT_TRUE(test_support::spin_until([&] { return paints > seen; }));
    EXPECT_FALSE(fs::exists(file.path));
    counting.disconnect();
}

}  // namespace
}  // namespace tradewick::components
