// The floor of this stack: a gtkmm-3.0 window whose only child is a WebKitGTK 4.1 view on an
// ephemeral context with the page engine's sandbox on, loading the address it is given. It
// draws as Tradewick does: the page painted with the CPU (no GL compositor), the window with
// cairo, no drawing switches. Whatever Tradewick costs above this is Tradewick's own.
//
//   tradewick-bench-bare URL     opens a maximized window on URL until it is killed
//   tradewick-bench-bare --moving-picture URL
//                                the same below a 52 px strip in which one 97 x 44 picture is
//                                moved by 10 twips every 5 ms, as the logos roll: the toolkit's
//                                own floor for any animation of that kind
//   tradewick-bench-bare --probe prints the GL renderer and the library versions, then exits
//
// With TRADEWICK_FIRST_FRAME_FILE set, it writes the CLOCK_MONOTONIC microsecond at which its
// window's first frame was painted there, as Tradewick does for the bench.
#include <epoxy/gl.h>
#include <gdkmm/general.h>
#include <gdkmm/pixbuf.h>
#include <gdkmm/screen.h>
#include <glibmm/main.h>
#include <gtkmm/application.h>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

#include <glib/gstdio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct GObjectDeleter {
    void operator()(gpointer p) const { g_object_unref(p); }
};

// The GL_RENDERER string of the display's OpenGL, or why there is none; GTK 3 makes a GL
// context for a realized window only.
std::string gl_renderer() {
    Gtk::Window window;
    gtk_widget_realize(GTK_WIDGET(window.gobj()));
    GError* error = nullptr;
    GdkGLContext* context = gdk_window_create_gl_context(window.get_window()->gobj(), &error);
    if (context && !gdk_gl_context_realize(context, &error)) {
        g_object_unref(context);
        context = nullptr;
    }
    if (!context) {
        std::string why = error ? error->message : "unknown";
        g_clear_error(&error);
        return "no OpenGL (" + why + ")";
    }
    gdk_gl_context_make_current(context);
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::string result = name ? name : "(none)";
    gdk_gl_context_clear_current();
    g_object_unref(context);
    return result;
}

int probe(int argc, char** argv) {
    Gtk::Main kit(argc, argv);
    auto screen = Gdk::Screen::get_default();
    if (!screen) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    std::printf("gl_renderer %s\n", gl_renderer().c_str());
    Gdk::Rectangle area;
    screen->get_monitor_geometry(0, area);
    std::printf("screen %dx%d\n", area.get_width(), area.get_height());
    std::printf("gtk %u.%u.%u\n", gtk_get_major_version(), gtk_get_minor_version(),
                gtk_get_micro_version());
    std::printf("webkit %u.%u.%u\n", webkit_get_major_version(), webkit_get_minor_version(),
                webkit_get_micro_version());
    return 0;
}

// A strip 52 px high that draws one 97 x 44 picture at a Top it is given, with cairo, as the
// logos are drawn; a move redraws the strip alone.
class MovingStrip : public Gtk::DrawingArea {
  public:
    MovingStrip() {
        set_size_request(-1, 52);
        m_picture = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, 97, 44);
        guint8* pixels = m_picture->get_pixels();
        const int stride = m_picture->get_rowstride();
        for (int y = 0; y < 44; ++y) {
            for (int x = 0; x < 97; ++x) {
                const int i = y * 97 + x;
                guint8* p = pixels + y * stride + x * 4;
                p[0] = static_cast<guint8>(i * 4 % 251);
                p[1] = 0x80;
                p[2] = static_cast<guint8>(i / 100);
                p[3] = 0xFF;
            }
        }
    }

    void set_top(float top) {
        m_top = top;
        queue_draw();
    }

  protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
        Gdk::Cairo::set_source_pixbuf(cr, m_picture, 600, static_cast<int>(m_top / 15));
        cr->paint();
        return true;
    }

  private:
    Glib::RefPtr<Gdk::Pixbuf> m_picture;
    float m_top = 0;
};

class BareWindow : public Gtk::Window {
  public:
    BareWindow(const std::string& url, bool moving_picture) {
        set_title("bare");
        set_default_size(1024, 768);
        // As Tradewick makes its one context: ephemeral, the sandbox asked for before any view.
        m_context.reset(webkit_web_context_new_ephemeral());
        webkit_web_context_set_sandbox_enabled(m_context.get(), TRUE);
        auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(m_context.get()));
        m_view.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
        // As Tradewick's view: painted with the CPU, no GL compositor.
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        Gtk::Widget& view_widget = *Glib::wrap(GTK_WIDGET(view));
        if (moving_picture) {
            view_widget.set_vexpand(true);
            m_box.pack_start(m_strip, Gtk::PACK_SHRINK);
            m_box.pack_start(view_widget, Gtk::PACK_EXPAND_WIDGET);
            add(m_box);
            m_timer = Glib::signal_timeout().connect(
                [this] {
                    m_top = m_top >= 800 ? -560 : m_top + 10;
                    m_strip.set_top(m_top);
                    return true;
                },
                5);
        } else {
            add(view_widget);
        }
        webkit_web_view_load_uri(view, url.c_str());
        maximize();  // as Tradewick opens, so both draw the same area
    }

    ~BareWindow() override {
        m_timer.disconnect();
        // The view goes with the window's children; our reference outlives them.
        if (auto* child = get_child()) {
            remove();
            if (child == &m_box) {
                m_box.remove(*Glib::wrap(GTK_WIDGET(m_view.get())));
            }
        }
    }

  private:
    Gtk::Box m_box{Gtk::ORIENTATION_VERTICAL};
    MovingStrip m_strip;
    sigc::connection m_timer;
    float m_top = -560;

    std::unique_ptr<WebKitWebContext, GObjectDeleter> m_context;
    std::unique_ptr<WebKitWebView, GObjectDeleter> m_view;
};

// Writes the time of the window's first painted frame to `file`, once.
class FirstFrameReport {
  public:
    FirstFrameReport(Gtk::Window& window, std::string file) : m_file(std::move(file)) {
        m_realize = window.signal_realize().connect([this, &window] {
            m_realize.disconnect();
            m_clock = GDK_FRAME_CLOCK(
                g_object_ref(gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()))));
            m_paint = g_signal_connect(m_clock, "after-paint",
                                       G_CALLBACK(&FirstFrameReport::on_after_paint), this);
        });
    }
    ~FirstFrameReport() {
        m_realize.disconnect();
        stop();
    }

  private:
    void stop() {
        if (m_clock) {
            g_signal_handler_disconnect(m_clock, m_paint);
            g_object_unref(m_clock);
            m_clock = nullptr;
        }
    }
    static void on_after_paint(GdkFrameClock*, gpointer self) {
        const gint64 now = g_get_monotonic_time();
        auto* report = static_cast<FirstFrameReport*>(self);
        report->stop();
        const std::string part = report->m_file + ".part";
        if (std::FILE* out = std::fopen(part.c_str(), "w")) {
            const bool ok = std::fprintf(out, "%lld\n", static_cast<long long>(now)) > 0;
            if (std::fclose(out) == 0 && ok) {
                g_rename(part.c_str(), report->m_file.c_str());
            }
        }
    }

    std::string m_file;
    sigc::connection m_realize;
    GdkFrameClock* m_clock = nullptr;
    gulong m_paint = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--probe") == 0) {
        return probe(argc, argv);
    }
    const bool moving_picture = argc == 3 && std::strcmp(argv[1], "--moving-picture") == 0;
    if (argc != 2 && !moving_picture) {
        std::fprintf(stderr, "usage: %s [--moving-picture] URL | --probe\n", argv[0]);
        return 2;
    }
    const std::string url = argv[argc - 1];
    const char* first_frame_file = std::getenv("TRADEWICK_FIRST_FRAME_FILE");
    auto app = Gtk::Application::create("org.tradewick.BenchBare", Gio::APPLICATION_NON_UNIQUE);
    std::unique_ptr<BareWindow> window;
    std::unique_ptr<FirstFrameReport> first_frame;
    app->signal_activate().connect([&] {
        window = std::make_unique<BareWindow>(url, moving_picture);
        app->add_window(*window);
        if (first_frame_file && *first_frame_file) {
            first_frame = std::make_unique<FirstFrameReport>(*window, first_frame_file);
        }
        window->show_all();
        window->present();
    });
    // The address is ours, not the application's to open as a file.
    char* app_argv[] = {argv[0], nullptr};
    const int status = app->run(1, app_argv);
    first_frame.reset();
    window.reset();
    return status;
}
