// Tradewick: a small browser for one shopping portal.
#include <glib-unix.h>
#include <gtkmm/application.h>
#include <gtkmm/settings.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

#include "build_config.h"
#include "components/fatal_error.h"
#include "components/first_frame_report.h"
#include "components/sandbox_records.h"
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
    // Before the first page engine starts. Static, so that an exit() on the way (GDK's, when
    // the display goes away) removes them as well.
    static tradewick::components::SandboxRecords sandbox_records;
    // Every copy runs on its own, and the command line is not read.
    auto app = Gtk::Application::create("org.tradewick.Tradewick", Gio::APPLICATION_NON_UNIQUE);
    std::unique_ptr<tradewick::MainWindow> window;

    // Ended by a signal (the session ending, a kill), the program closes as if its window was
    // closed, so it leaves nothing behind, and then ends by that signal as it would have.
    struct Ending {
        Gtk::Application* app = nullptr;
        int by = 0;  // the signal
    };
    struct Watch {
        Ending* ending;
        int signal;
    };
    static Ending ending{app.get()};
    static Watch watches[] = {{&ending, SIGTERM}, {&ending, SIGHUP}, {&ending, SIGINT}};
    for (Watch& watch : watches) {
        g_unix_signal_add(
            watch.signal,
            [](gpointer data) -> gboolean {
                const auto* w = static_cast<Watch*>(data);
                if (w->ending->by == 0) {
                    w->ending->by = w->signal;
                }
                w->ending->app->quit();
                return G_SOURCE_CONTINUE;
            },
            &watch);
    }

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
    if (ending.by != 0) {
        sandbox_records.remove_own();
        std::signal(ending.by, SIG_DFL);
        std::raise(ending.by);
    }
    const int failure = tradewick::components::failure_exit_status();
    return failure != 0 ? failure : status;
}
