// The floor of this stack: a gtkmm-4 window whose only child is a WebKitGTK 6.0 view with an
// ephemeral session, loading the address it is given. Whatever Tradewick costs above this is
// Tradewick's own.
//
//   tradewick-bench-bare URL     opens a maximized window on URL until it is killed
//   tradewick-bench-bare --probe prints the GL renderer and the library versions, then exits
#include <epoxy/gl.h>
#include <gdkmm/display.h>
#include <gdkmm/glcontext.h>
#include <gdkmm/monitor.h>
#include <gtkmm/application.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct GObjectDeleter {
    void operator()(gpointer p) const { g_object_unref(p); }
};

// The GL_RENDERER string of the display's OpenGL, or why there is none.
std::string gl_renderer(const Glib::RefPtr<Gdk::Display>& display) {
    try {
        auto context = display->create_gl_context();
        context->realize();
        context->make_current();
        const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        std::string result = name ? name : "(none)";
        Gdk::GLContext::clear_current();
        return result;
    } catch (const Glib::Error& e) {
        return "no OpenGL (" + std::string(e.what()) + ")";
    }
}

int probe() {
    gtk_init();
    Gtk::init_gtkmm_internals();
    auto display = Gdk::Display::get_default();
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    std::printf("gl_renderer %s\n", gl_renderer(display).c_str());
    auto monitors = display->get_monitors();
    if (monitors && monitors->get_n_items() > 0) {
        auto monitor = std::dynamic_pointer_cast<Gdk::Monitor>(monitors->get_object(0));
        Gdk::Rectangle area;
        monitor->get_geometry(area);
        std::printf("screen %dx%d\n", area.get_width(), area.get_height());
    }
    std::printf("gtk %u.%u.%u\n", gtk_get_major_version(), gtk_get_minor_version(),
                gtk_get_micro_version());
    std::printf("webkit %u.%u.%u\n", webkit_get_major_version(), webkit_get_minor_version(),
                webkit_get_micro_version());
    return 0;
}

class BareWindow : public Gtk::Window {
public:
    explicit BareWindow(const std::string& url) {
        set_title("bare");
        set_default_size(1024, 768);
        m_session.reset(webkit_network_session_new_ephemeral());
        auto* view = static_cast<WebKitWebView*>(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", m_session.get(), nullptr));
        m_view.reset(static_cast<WebKitWebView*>(g_object_ref_sink(view)));
        set_child(*Glib::wrap(GTK_WIDGET(view)));
        webkit_web_view_load_uri(view, url.c_str());
        maximize();  // as Tradewick opens, so both draw the same area
    }

private:
    std::unique_ptr<WebKitNetworkSession, GObjectDeleter> m_session;
    std::unique_ptr<WebKitWebView, GObjectDeleter> m_view;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--probe") == 0) {
        return probe();
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s URL | --probe\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    auto app = Gtk::Application::create("org.tradewick.BenchBare",
                                        Gio::Application::Flags::NON_UNIQUE);
    std::unique_ptr<BareWindow> window;
    app->signal_activate().connect([&] {
        window = std::make_unique<BareWindow>(url);
        app->add_window(*window);
        window->present();
    });
    // The address is ours, not the application's to open as a file.
    char* app_argv[] = {argv[0], nullptr};
    const int status = app->run(1, app_argv);
    window.reset();
    return status;
}
