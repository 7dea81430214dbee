// tradewick-portal: serves the sample portal on 127.0.0.1 for trying the browser by hand.

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include <glib-unix.h>
#include <glib.h>

#include "portal_server.h"

namespace {

// Strings that GLib allocates must go back through g_free, not delete.
struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

// The folder of the running executable, so the default root works from any working directory.
std::string program_dir() {
    GCharPtr exe(g_file_read_link("/proc/self/exe", nullptr));
    // Without the link the current directory stands in, and the default root becomes "./site".
    if (!exe) {
        return ".";
    }
    GCharPtr dir(g_path_get_dirname(exe.get()));
    return dir.get();
}

// Stays attached after a signal, because main() removes both sources by id once the loop has
// ended, and GLib complains about an id that is already gone.
gboolean quit_loop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    // The option parser writes to these four through the pointers in the table, so their first
    // values are the defaults.
    gchar* root_arg = nullptr;
    gint port = 8642;
    gint delay_ms = 0;
    gboolean quiet = FALSE;
    GOptionEntry entries[] = {
        {"root", 0, 0, G_OPTION_ARG_FILENAME, &root_arg,
         "Folder to serve (default: the site folder beside the program)", "DIR"},
        {"port", 0, 0, G_OPTION_ARG_INT, &port, "Port on 127.0.0.1 (default 8642, 0: any free)",
         "N"},
        {"delay-ms", 0, 0, G_OPTION_ARG_INT, &delay_ms, "Delay every response by N milliseconds",
         "N"},
        {"quiet", 0, 0, G_OPTION_ARG_NONE, &quiet, "Do not print each requested path", nullptr},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
    };
    GOptionContext* options = g_option_context_new("- serve the sample Tradewick portal");
    g_option_context_add_main_entries(options, entries, nullptr);
    GError* error = nullptr;
    const bool parsed = g_option_context_parse(options, &argc, &argv, &error);
    g_option_context_free(options);
    if (!parsed) {
        std::fprintf(stderr, "tradewick-portal: %s\n", error->message);
        g_clear_error(&error);
        return 2;
    }
    // The parser hands over an allocated string. The owner frees it on each return below, while
    // root_arg stays usable as a plain pointer.
    GCharPtr root_owner(root_arg);
    // Must come before the casts to unsigned further down, where -1 would turn into 4294967295.
    if (port < 0 || port > 65535 || delay_ms < 0) {
        std::fprintf(stderr, "tradewick-portal: --port must be 0..65535, --delay-ms >= 0\n");
        return 2;
    }

    // A program at /opt/demo/tradewick-portal serves /opt/demo/site by default.
    const std::string root = root_arg ? std::string(root_arg) : program_dir() + "/site";
    if (!g_file_test(root.c_str(), G_FILE_TEST_IS_DIR)) {
        std::fprintf(stderr, "tradewick-portal: root folder not found: %s\n", root.c_str());
        return 2;
    }

    tradewick::portal::PortalServer server(root);
    // Set before start(), so the first request is delayed too.
    if (delay_ms > 0) {
        server.set_delay("", static_cast<unsigned>(delay_ms));
    }
    if (!quiet) {
        server.on_request([](const std::string& path) {
            std::printf("%s\n", path.c_str());
            // Output to a pipe or file is buffered in blocks; without the flush a path would show
            // up much later.
            std::fflush(stdout);
        });
    }
    try {
        server.start(static_cast<unsigned>(port));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tradewick-portal: %s\n", e.what());
        // Exit status 1 means the server could not listen; 2 means bad options or a missing
        // folder.
        return 1;
    }
    // Printed after start(), since with --port 0 the real port is known only then.
    std::printf("listening on %s\n", server.base_url().c_str());
    std::fflush(stdout);

    // A null context is the default one, which is also what start() took on this thread, so this
    // loop drives the server.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    const guint sigint = g_unix_signal_add(SIGINT, quit_loop, loop);
    const guint sigterm = g_unix_signal_add(SIGTERM, quit_loop, loop);
    g_main_loop_run(loop);
    // The sources hold a plain pointer to the loop, so they go before it is released.
    g_source_remove(sigint);
    g_source_remove(sigterm);
    g_main_loop_unref(loop);
    return 0;
}
