// Tradewick: a small browser for one shopping portal.
#include <gtkmm/application.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "build_config.h"
#include "components/fatal_error.h"
#include "components/rendering.h"
#include "main_window/main_window.h"

namespace {

// The directory of the running executable, with symlinks resolved, so a copy of the program
// anywhere reads the files that lie beside it.
std::string program_directory() {
    char path[PATH_MAX];
    if (!::realpath("/proc/self/exe", path)) {
        return ".";
    }
    std::string dir(path);
    const auto slash = dir.rfind('/');
    return slash == 0 ? "/" : dir.substr(0, slash);
}

}  // namespace

int main() {
    // Before GTK starts its threads: the choice is handed over in the environment.
    tradewick::components::choose_rendering_path();
    // Every copy runs on its own, and the command line is not read.
    auto app =
        Gtk::Application::create("org.tradewick.Tradewick", Gio::Application::Flags::NON_UNIQUE);
    std::unique_ptr<tradewick::MainWindow> window;

    app->signal_activate().connect([&] {
        if (window) {
            return;
        }
        try {
            window = std::make_unique<tradewick::MainWindow>(
                tradewick::MainWindowSettings{tradewick::build::portal_base, program_directory()});
        } catch (...) {
            // The window is never shown; the box reports why and ends the program.
            tradewick::components::report_failure(
                tradewick::components::describe_current_exception());
            return;
        }
        app->add_window(*window);
        window->present();
    });

    const int status = app->run();
    window.reset();
    const int failure = tradewick::components::failure_exit_status();
    return failure != 0 ? failure : status;
}
