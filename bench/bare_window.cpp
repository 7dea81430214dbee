// The floor of this stack: a gtkmm-4 window whose only child is a WebKitGTK 6.0 view with an
// ephemeral session, loading the address it is given. Whatever Tradewick costs above this is
// Tradewick's own.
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
#include <gdkmm/display.h>
#include <gdkmm/frameclock.h>
#include <gdkmm/glcontext.h>
#include <gdkmm/memorytexture.h>
#include <gdkmm/monitor.h>
#include <glibmm/main.h>
#include <gtkmm/application.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/picture.h>
#include <gtkmm/window.h>
#include <webkit/webkit.h>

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

// A strip 52 px high holding one picture at a Top it is given. Moving the picture allocates
// the strip alone, the cheapest way GTK has to move a child.
class MovingStrip : public Gtk::Widget {
  public:
    explicit MovingStrip(Gtk::Widget& child) : m_child(child) { child.set_parent(*this); }
    ~MovingStrip() override { m_child.unparent(); }

    void set_top(float top) {
        m_top = top;
        queue_allocate();
    }

  protected:
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& mb,
                       int& nb) const override {
        minimum = natural = orientation == Gtk::Orientation::VERTICAL ? 52 : 0;
        mb = nb = -1;
    }
    void size_allocate_vfunc(int, int, int) override {
        int min = 0, nat = 0, mb = 0, nb = 0;
        m_child.measure(Gtk::Orientation::HORIZONTAL, -1, min, nat, mb, nb);
        m_child.measure(Gtk::Orientation::VERTICAL, 97, min, nat, mb, nb);
        m_child.size_allocate(Gtk::Allocation(600, static_cast<int>(m_top / 15), 97, 44), -1);
    }

  private:
    Gtk::Widget& m_child;
    float m_top = 0;
};

class BareWindow : public Gtk::Window {
  public:
    BareWindow(const std::string& url, bool moving_picture) {
        set_title("bare");
        set_default_size(1024, 768);
        m_session.reset(webkit_network_session_new_ephemeral());
        auto* view = static_cast<WebKitWebView*>(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", m_session.get(), nullptr));
        m_view.reset(static_cast<WebKitWebView*>(g_object_ref_sink(view)));
        Gtk::Widget& view_widget = *Glib::wrap(GTK_WIDGET(view));
        if (moving_picture) {
            add_moving_picture(view_widget);
        } else {
            set_child(view_widget);
        }
        webkit_web_view_load_uri(view, url.c_str());
        maximize();  // as Tradewick opens, so both draw the same area
    }

    ~BareWindow() override { m_timer.disconnect(); }

  private:
    void add_moving_picture(Gtk::Widget& view) {
        std::vector<guint8> pixels(97 * 44 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = static_cast<guint8>(i % 251);
            pixels[i + 1] = 0x80;
            pixels[i + 2] = static_cast<guint8>(i / 400);
            pixels[i + 3] = 0xFF;
        }
        auto texture =
            Gdk::MemoryTexture::create(97, 44, Gdk::MemoryTexture::Format::R8G8B8A8,
                                       Glib::Bytes::create(pixels.data(), pixels.size()), 97 * 4);
        m_picture.set_paintable(texture);
        m_picture.set_can_shrink(false);
        m_strip.set_overflow(Gtk::Overflow::HIDDEN);
        view.set_vexpand(true);
        m_box.append(m_strip);
        m_box.append(view);
        set_child(m_box);
        m_timer = Glib::signal_timeout().connect(
            [this] {
                m_top = m_top >= 800 ? -560 : m_top + 10;
                m_strip.set_top(m_top);
                return true;
            },
            5);
    }

    Gtk::Box m_box{Gtk::Orientation::VERTICAL};
    Gtk::Picture m_picture;
    MovingStrip m_strip{m_picture};
    sigc::connection m_timer;
    float m_top = -560;

    std::unique_ptr<WebKitNetworkSession, GObjectDeleter> m_session;
    std::unique_ptr<WebKitWebView, GObjectDeleter> m_view;
};

}  // namespace

// Writes the time of the window's first painted frame to `file`, once.
class FirstFrameReport {
  public:
    FirstFrameReport(Gtk::Window& window, std::string file) : m_file(std::move(file)) {
        m_realize = window.signal_realize().connect([this, &window] {
            m_realize.disconnect();
            m_clock = GDK_FRAME_CLOCK(g_object_ref(window.get_frame_clock()->gobj()));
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

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--probe") == 0) {
        return probe();
    }
    const bool moving_picture = argc == 3 && std::strcmp(argv[1], "--moving-picture") == 0;
    if (argc != 2 && !moving_picture) {
        std::fprintf(stderr, "usage: %s [--moving-picture] URL | --probe\n", argv[0]);
        return 2;
    }
    const std::string url = argv[argc - 1];
    const char* first_frame_file = std::getenv("TRADEWICK_FIRST_FRAME_FILE");
    auto app =
        Gtk::Application::create("org.tradewick.BenchBare", Gio::Application::Flags::NON_UNIQUE);
    std::unique_ptr<BareWindow> window;
    std::unique_ptr<FirstFrameReport> first_frame;
    app->signal_activate().connect([&] {
        window = std::make_unique<BareWindow>(url, moving_picture);
        app->add_window(*window);
        if (first_frame_file && *first_frame_file) {
            first_frame = std::make_unique<FirstFrameReport>(*window, first_frame_file);
        }
        window->present();
    });
    // The address is ours, not the application's to open as a file.
    char* app_argv[] = {argv[0], nullptr};
    const int status = app->run(1, app_argv);
    first_frame.reset();
    window.reset();
    return status;
}
