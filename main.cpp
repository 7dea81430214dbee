// Tradewick: a small browser for one shopping portal.
#include <gtkmm/application.h>
#include <gtkmm/settings.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "build_config.h"
#include "components/fatal_error.h"
#include "components/first_frame_report.h"
#include "core/addresses.h"
#include "main_window/main_window.h"

int main() {
    // The program writes no files: without this, the GL driver GTK loads keeps the shaders it
    // compiles in the shopper's cache directory. Written before GTK or the page engine start a
    // thread, so no thread reads the environment while it changes.
    if (!std::getenv("MESA_SHADER_CACHE_DISABLE")) {
        ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    }
    // Off unless the bench asks for it; its variable is read here, while no thread runs.
    tradewick::components::FirstFrameReport first_frame;
    // Every copy runs on its own, and the command line is not read.
    auto app = Gtk::Application::create("org.tradewick.Tradewick", Gio::APPLICATION_NON_UNIQUE);
    std::unique_ptr<tradewick::MainWindow> window;

    app->signal_activate().connect([&] {
        if (window) {
            return;
        }
        // Before any window can open a file chooser: nothing the shopper picks or saves goes
        // into the desktop's recent files.
        if (auto settings = Gtk::Settings::get_default()) {
            settings->property_gtk_recent_files_enabled() = false;
        }
        try {
            window = std::make_unique<tradewick::MainWindow>(
                // Every file the program reads lies beside its executable: without it, the
                // program ends rather than read the working directory.
                tradewick::MainWindowSettings{tradewick::build::portal_base,
                                              tradewick::program_directory("/proc/self/exe")});
        } catch (...) {
            // The window is never shown; the box reports why and ends the program.
            tradewick::components::report_failure(
                tradewick::components::describe_current_exception());
            return;
        }
        app->add_window(*window);
        first_frame.watch(*window);
        window->present();
    });

    const int status = app->run();
    window.reset();
    const int failure = tradewick::components::failure_exit_status();
    return failure != 0 ? failure : status;
}
