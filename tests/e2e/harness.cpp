#include "harness.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace tradewick::e2e {

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return done();
        }
        // A wake-up at least every 10 ms, so deadlines hold even when nothing happens.
        GSource* wake = g_timeout_source_new(10);
        g_source_set_callback(
            wake, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(wake, nullptr);
        g_main_context_iteration(nullptr, TRUE);
        g_source_destroy(wake);
        g_source_unref(wake);
    }
    return true;
}

void spin_for(std::chrono::milliseconds duration) {
    spin_until([] { return false; }, duration);
}

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "twk-test.XXXXXX").string();
    if (!::mkdtemp(templ.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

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
std::vector<std::string>* g_problems = nullptr;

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

}  // namespace tradewick::e2e

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace tradewick::e2e {

unsigned Rendering::rgb(int x, int y) const {
    const auto* p = &rgba.at((static_cast<std::size_t>(y) * width + x) * 4);
    return (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2];
}

Rendering render(Gtk::Widget& widget) {
    GtkWidget* w = widget.gobj();
    GdkPaintable* paintable = gtk_widget_paintable_new(w);
    // A widget paintable shows the widget's last paint: wait for a fresh one.
    bool painted = false;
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
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node) {
        g_object_unref(paintable);
        throw std::runtime_error("nothing was drawn");
    }
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(w));
    graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(out.width), static_cast<float>(out.height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
    out.width = gdk_texture_get_width(texture);
    out.height = gdk_texture_get_height(texture);
    std::vector<unsigned char> bgra(static_cast<std::size_t>(out.width) * out.height * 4);
    gdk_texture_download(texture, bgra.data(), static_cast<gsize>(out.width) * 4);
    // gdk_texture_download gives premultiplied B, G, R, A in memory order on little endian.
    out.rgba.resize(bgra.size());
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

}  // namespace tradewick::e2e
