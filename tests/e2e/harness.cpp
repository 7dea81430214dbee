/*
 * Gives the tests scratch directories, a running portal, a record of GLib's warnings and of the
 * program's own failures, and ways to wait for and read what a widget draws. A listener registered
 * before main() opens a FailureWatch around each test, and whatever the test has not taken by its
 * end fails it. Watches stack through a global pointer to the innermost, so they must close in the
 * reverse order of opening. The drawing and page helpers start something asynchronous, then spin
 * the main loop until a callback marks it done or the time runs out.
 */
#include "harness.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tradewick::e2e {

// mkdtemp replaces the X's in the buffer it is given, so the string afterwards holds the real
// directory name.
TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "twk-test.XXXXXX").string();
    if (!::mkdtemp(templ.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken its own rights to the directory away, and without them the entries
    // could not be removed. Errors go to the code, since a destructor must not throw.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

// Creates no directories: writing "adv/index.htm" throws unless "adv" is there already. An
// existing file is replaced.
std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    const auto file = m_path / name;
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    if (!out) {
        throw std::runtime_error("could not write " + file.string());
    }
    return file.string();
}

std::string portal_site_dir() {
    return TRADEWICK_SOURCE_DIR "/portal/site";
}

std::string sample_help_page() {
    return TRADEWICK_SOURCE_DIR "/portal/help.htm";
}

std::string built_program_dir() {
    return TRADEWICK_PROGRAM_DIR;
}

std::unique_ptr<portal::PortalServer> start_portal() {
    auto server = std::make_unique<portal::PortalServer>(portal_site_dir());
    server->start(0);
    return server;
}

namespace {
bool g_settings_in_memory = false;
std::string g_desktop_settings_backend;
}  // namespace

void keep_settings_in_memory() {
    // The desktop's value is saved before it is overwritten, and stays empty if none was set. Call
    // this once, before GIO first picks its settings backend: a second call would save "memory" as
    // the desktop's choice.
    if (const char* backend = std::getenv("GSETTINGS_BACKEND")) {
        g_desktop_settings_backend = backend;
    }
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    g_settings_in_memory = true;
}

bool settings_kept_in_memory() {
    return g_settings_in_memory;
}

const std::string& desktop_settings_backend() {
    return g_desktop_settings_backend;
}

namespace {

std::mutex g_log_mutex;
// Null while no LogWatch is open. The mutex guards it because GLib calls the writer on whichever
// thread logs.
std::vector<std::string>* g_problems = nullptr;

// Records warnings, criticals and errors as "domain: message", then passes every message on to
// GLib's default writer, so the usual output remains. The fields are found by key, not by
// position.
GLogWriterOutput log_writer(GLogLevelFlags level, const GLogField* fields, gsize n_fields,
                            gpointer) {
    if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)) {
        std::string domain, message;
        for (gsize i = 0; i < n_fields; ++i) {
            if (g_strcmp0(fields[i].key, "GLIB_DOMAIN") == 0) {
                domain = static_cast<const char*>(fields[i].value);
            } else if (g_strcmp0(fields[i].key, "MESSAGE") == 0) {
                message = static_cast<const char*>(fields[i].value);
            }
        }
        std::lock_guard lock(g_log_mutex);
        if (g_problems) {
            g_problems->push_back(domain + ": " + message);
        }
    }
    return g_log_writer_default(level, fields, n_fields, nullptr);
}

}  // namespace

LogWatch::LogWatch() {
    static std::once_flag installed;
    // GLib allows the writer to be set only once in a process, so it stays installed after the
    // watch closes and then records nothing.
    std::call_once(installed, [] { g_log_set_writer_func(log_writer, nullptr, nullptr); });
    std::lock_guard lock(g_log_mutex);
    g_problems = new std::vector<std::string>();
}

LogWatch::~LogWatch() {
    std::lock_guard lock(g_log_mutex);
    delete g_problems;
    g_problems = nullptr;
}

std::vector<std::string> LogWatch::problems() const {
    std::lock_guard lock(g_log_mutex);
    return g_problems ? *g_problems : std::vector<std::string>{};
}

namespace {

FailureWatch* g_failure_watch = nullptr;  // the innermost one open

}  // namespace

// Failures go to the innermost watch alone; an outer one receives them again once this one closes.
// The reporter captures this object's address, so the watch must stay where it was built.
FailureWatch::FailureWatch()
    : m_previous(components::set_failure_reporter(
          [this](const std::string& message) { m_failures.push_back(message); })),
      m_outer(g_failure_watch) {
    g_failure_watch = this;
}

FailureWatch::~FailureWatch() {
    g_failure_watch = m_outer;
    components::set_failure_reporter(std::move(m_previous));
}

std::vector<std::string> FailureWatch::take() {
    // The exchange leaves an empty list behind, so each failure is handed out once.
    return std::exchange(m_failures, {});
}

std::vector<std::string> reported_failures() {
    return g_failure_watch ? g_failure_watch->failures() : std::vector<std::string>{};
}

std::vector<std::string> take_reported_failures() {
    return g_failure_watch ? g_failure_watch->take() : std::vector<std::string>{};
}

void expect_no_reported_failures() {
    // Taking the failures, not just reading them, keeps the check at the end of the test from
    // reporting them again.
    for (const auto& message : take_reported_failures()) {
        ADD_FAILURE() << "the program reported a failure: " << message;
    }
}

namespace {

// Opens a FailureWatch as each test starts; as it ends, once what the test left to the main
// loop has run, fails it with every failure reported that it did not take.
class FailureCheck : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { m_watch.emplace(); }

    void OnTestEnd(const testing::TestInfo&) override {
        // The order matters: queued work may still report failures, and after the reset there
        // would be no watch to ask for them.
        spin_until_idle();
        expect_no_reported_failures();
        m_watch.reset();
    }

    std::optional<FailureWatch> m_watch;
};

// Before main() runs: no test can start without it.
const bool g_failure_check_installed = [] {
    // The listener list takes ownership. End events run in reverse order of registration, so a
    // failure added here counts before the default printer gives the test's result.
    testing::UnitTest::GetInstance()->listeners().Append(new FailureCheck);
    return true;
}();

}  // namespace

}  // namespace tradewick::e2e

#include <gtk/gtk.h>
#include <gtkmm/widget.h>
#include <webkit/webkit.h>

namespace tradewick::e2e {

unsigned Rendering::rgb(int x, int y) const {
    // Four bytes a pixel, row by row: at width 200, pixel (3, 2) starts at (2 * 200 + 3) * 4 =
    // 1612. Past the end of the buffer this throws, but an x beyond the width lands in the next
    // row.
    const auto* p = &rgba.at((static_cast<std::size_t>(y) * width + x) * 4);
    return (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2];
}

Rendering render(Gtk::Widget& widget) {
    GtkWidget* w = widget.gobj();
    GdkPaintable* paintable = gtk_widget_paintable_new(w);
    // A widget paintable shows the widget's last paint: wait for a fresh one.
    bool painted = false;
    // The handler writes to a local variable, so it is disconnected before the function can return
    // or throw.
    const gulong handler = g_signal_connect_swapped(
        paintable, "invalidate-contents", G_CALLBACK(+[](bool* p) { *p = true; }), &painted);
    gtk_widget_queue_draw(w);
    const bool fresh = spin_until([&] { return painted; });
    g_signal_handler_disconnect(paintable, handler);
    if (!fresh) {
        g_object_unref(paintable);
        throw std::runtime_error("the widget was not painted");
    }
    Rendering out;
    out.width = gtk_widget_get_width(w);
    out.height = gtk_widget_get_height(w);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, out.width, out.height);
    // This frees the snapshot too, and gives null if nothing was drawn.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node) {
        g_object_unref(paintable);
        throw std::runtime_error("nothing was drawn");
    }
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(w));
    // Fixed bounds put the widget's top left corner at pixel (0, 0), wherever the drawn content
    // begins.
    graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(out.width), static_cast<float>(out.height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
    // The buffer and its row length must fit the texture, so its own size replaces the widget's.
    out.width = gdk_texture_get_width(texture);
    out.height = gdk_texture_get_height(texture);
    std::vector<unsigned char> bgra(static_cast<std::size_t>(out.width) * out.height * 4);
    gdk_texture_download(texture, bgra.data(), static_cast<gsize>(out.width) * 4);
    // gdk_texture_download gives premultiplied B, G, R, A in memory order on little endian.
    out.rgba.resize(bgra.size());
    // Swaps the first and third bytes: 10, 20, 30, 255 becomes 30, 20, 10, 255. Colours stay
    // premultiplied by alpha.
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        out.rgba[i] = bgra[i + 2];
        out.rgba[i + 1] = bgra[i + 1];
        out.rgba[i + 2] = bgra[i];
        out.rgba[i + 3] = bgra[i + 3];
    }
    g_object_unref(texture);
    gsk_render_node_unref(node);
    g_object_unref(paintable);
    return out;
}

// Each channel is compared alone and the tolerance is inclusive: with 6, 0x102030 matches 0x162030
// but not 0x172030.
bool near_colour(unsigned a, unsigned b, int tolerance) {
    for (int shift : {16, 8, 0}) {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance) {
            return false;
        }
    }
    return true;
}

bool wait_for_frames(GtkWidget* widget, int frames, std::chrono::milliseconds timeout) {
    int ticks = 0;
    const guint tick = gtk_widget_add_tick_callback(
        widget,
        [](GtkWidget*, GdkFrameClock*, gpointer count) -> gboolean {
            ++*static_cast<int*>(count);
            return G_SOURCE_CONTINUE;
        },
        &ticks, nullptr);
    gtk_widget_queue_draw(widget);
    const bool ticked = spin_until([&] { return ticks >= frames; }, timeout);
    // Removed after a timeout as well, because the callback counts into a local variable.
    gtk_widget_remove_tick_callback(widget, tick);
    return ticked;
}

bool wait_for_frames(Gtk::Widget& widget, int frames, std::chrono::milliseconds timeout) {
    return wait_for_frames(widget.gobj(), frames, timeout);
}

bool page_round_trip(Gtk::Widget& view, std::chrono::milliseconds timeout) {
    // Asking whether a command can run goes to the engine and back, and changes nothing.
    // (A script would do as well, but its answer brings a JavaScript engine into this
    // process.) Shared with the callback, which may come after a wait that gave up.
    auto answered = std::make_shared<bool>(false);
    webkit_web_view_can_execute_editing_command(
        WEBKIT_WEB_VIEW(view.gobj()), WEBKIT_EDITING_COMMAND_COPY, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back the heap copy of the shared pointer made for the callback, so it is freed
            // on return and the flag outlives a caller that stopped waiting.
            std::unique_ptr<std::shared_ptr<bool>> out(static_cast<std::shared_ptr<bool>*>(data));
            // An engine that has ended answers with an error, which is an answer too.
            webkit_web_view_can_execute_editing_command_finish(WEBKIT_WEB_VIEW(source), result,
                                                               nullptr);
            **out = true;
        },
        new std::shared_ptr<bool>(answered));
    // After a timeout the idle wait is skipped and the result is false.
    return spin_until([&] { return *answered; }, timeout) && spin_until_idle();
}

}  // namespace tradewick::e2e
