// The measures that need to be inside the process: Tradewick's main window and a bare web view
// side by side in one process, against one in-process portal server.
// - a category pick (the picker's selection set) to DownloadComplete, against the bare view's
//   load_uri to load-changed FINISHED on the same pages;
// - the loading indicator while the portal holds a page: ticks and frames per second, and this
//   process's CPU, against the bare view holding the same page;
// - start-up pieces: the window's constructor with a 10-line and a 100,000-line twk.cat, the
//   category file alone, the skin;
// - the picker over 100,000 lines: its entries set, its list opened, keys in the open list and
//   with the list closed, each to the frame that shows it.
// Prints "name value..." lines on stdout for tradewick-bench; anything else goes to stderr.
//
//   tradewick-bench-inprocess --site DIR --cat FILE [--picks N] [--hold-s S]
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <sys/resource.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "components/drop_down_list.h"
#include "components/fatal_error.h"
#include "components/skin.h"
#include "core/addresses.h"
#include "core/category_file.h"
#include "long_category_file.h"
#include "main_loop.h"
#include "portal_server.h"
#include "window_access.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using tradewick::MainWindow;
using tradewick::MainWindowSettings;
using tradewick::MainWindowTestAccess;

// The double-based duration keeps fractions, so 1,500 microseconds give 1.5; a result is negative
// when b lies before a.
double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The waits wake at least every 5 ms, so a measure that ends at a deadline ends within that.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return tradewick::test_support::spin_until(done, timeout, 5ms);
}

void spin_for(std::chrono::milliseconds duration) {
    tradewick::test_support::spin_for(duration, 5ms);
}

// Ends the process with status 1 at once. std::_Exit runs no destructors and no atexit handlers,
// so this can be called from inside a GTK signal handler or a nested wait, but TempDir directories
// stay on disk and output still sitting in stdout's buffer may be lost.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "tradewick-bench-inprocess: %s\n", what.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// Not an assert: it is never compiled out, and main relies on that, since many of its waits run
// inside the condition. The message is built on every call, even when the condition holds, so keep
// require out of timed spans.
void require(bool ok, const std::string& what) {
    if (!ok) {
        fail(what);
    }
}

// This process's CPU time (all its threads), in seconds.
double own_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Joins whole seconds and microseconds: 2 s and 500,000 us become 2.5.
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

void print_values(const std::string& name, const std::vector<double>& values) {
    std::printf("%s", name.c_str());
    for (double v : values) {
        std::printf(" %.3f", v);
    }
    std::printf("\n");
    // Flushed line by line, so the values already measured survive a later fail(), which leaves
    // without flushing stdout.
    std::fflush(stdout);
}

void print_value(const std::string& name, double value) {
    print_values(name, {value});
}

// Owns a directory on disk and deletes it on destruction. A copy would delete the same directory a
// second time, so hand it around by pointer or reference.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "twk-bench-inproc.XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so templ holds the real name only after this
        // call.
        require(::mkdtemp(templ.data()) != nullptr, "mkdtemp failed");
        path = templ;
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        fs::remove_all(path, ec);
    }
};

void write_file(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    require(static_cast<bool>(out), "cannot write " + file.string());
}

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    require(static_cast<bool>(in), "cannot read " + file.string());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct GObjectDeleter {
    void operator()(gpointer p) const { g_object_unref(p); }
};

// The bare view: a window whose only child is a web view on an ephemeral context of its own,
// sandbox on, painted with the CPU, as the bare window has it.
class BareView {
  public:
    BareView() {
        m_context.reset(webkit_web_context_new_ephemeral());
        webkit_web_context_set_sandbox_enabled(m_context.get(), TRUE);
        auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(m_context.get()));
        m_view.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
        m_window.set_title("bare");
        m_window.set_default_size(1024, 768);
        m_window.add(*Glib::wrap(GTK_WIDGET(view)));
        m_window.maximize();
        m_window.show_all();
    }
    ~BareView() {
        g_signal_handlers_disconnect_by_data(m_view.get(), this);
        webkit_web_view_stop_loading(m_view.get());
        m_window.remove();
    }
    void load(const std::string& url) { webkit_web_view_load_uri(m_view.get(), url.c_str()); }
    Gtk::Window& window() { return m_window; }
    int finished = 0;
    Clock::time_point last_finished;

  private:
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        if (event == WEBKIT_LOAD_FINISHED) {
            auto* me = static_cast<BareView*>(self);
            me->last_finished = Clock::now();
            ++me->finished;
        }
    }
    std::unique_ptr<WebKitWebContext, GObjectDeleter> m_context;
    std::unique_ptr<WebKitWebView, GObjectDeleter> m_view;
    Gtk::Window m_window;
};

// Counts the frames a window paints.
class FrameCounter {
  public:
    // The window must be realized already, since a widget has no frame clock before that; main
    // therefore presents the window first.
    explicit FrameCounter(Gtk::Window& window) {
        // A borrowed pointer: the counter takes no reference, so it must be destroyed before its
        // window, as main does.
        m_clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
        require(m_clock != nullptr, "a window without a frame clock");
        m_handler = g_signal_connect(m_clock, "after-paint", G_CALLBACK(on_paint), this);
    }
    ~FrameCounter() { g_signal_handler_disconnect(m_clock, m_handler); }
    long frames = 0;

  private:
    static void on_paint(GdkFrameClock*, gpointer self) {
        ++static_cast<FrameCounter*>(self)->frames;
    }
    GdkFrameClock* m_clock = nullptr;
    gulong m_handler = 0;
};

// Milliseconds from just before `act` to the end of the next frame `window` paints; `act` runs
// to its end before the main loop does, so the frame is one it caused.
double ms_to_paint(Gtk::Window& window, const std::function<void()>& act, const std::string& what) {
    const auto t0 = Clock::now();
    act();
    require(window.get_realized(), what + ": its window is not realized");
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
    require(clock != nullptr, what + ": a window without a frame clock");
    std::optional<Clock::time_point> painted;
    auto on_paint = +[](GdkFrameClock*, gpointer at) {
        auto* when = static_cast<std::optional<Clock::time_point>*>(at);
        if (!*when) {
            *when = Clock::now();
        }
    };
    const gulong handler = g_signal_connect(clock, "after-paint", G_CALLBACK(on_paint), &painted);
    const bool ok = spin_until([&] { return painted.has_value(); }, 10s);
    g_signal_handler_disconnect(clock, handler);
    require(ok, what + ": no frame painted within 10 s");
    return ms_between(t0, *painted);
}

// A key pressed and let go in `window`, as GDK hands a key to GTK: to the window's focus, or to
// whatever holds the grab.
void press_key(Gtk::Window& window, guint keyval) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window.gobj()));
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    guint16 keycode = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) &&
        n > 0) {
        keycode = static_cast<guint16>(keys[0].keycode);
    }
    g_free(keys);
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        event->key.hardware_keycode = keycode;
        gdk_event_set_device(event, keyboard);
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
}

// Ticks of the indicator between two readings of logo 2's Top: it steps 10 twips up each
// tick and jumps 660 down at 100, so its Top repeats every 66 ticks; sampled well within that,
// the difference counts every tick.
long ticks_between(float before, float after) {
    const long steps = std::lround((before - after) / 10.0f);
    // The remainder of a negative number is negative in C++, hence the added 66. From 40 to 10 is
    // 3 steps, giving 3. Across the jump, from 110 to 750 is -64 steps; -64 + 66 gives 2 ticks. A
    // full 66 ticks between readings would read as 0.
    return ((steps % 66) + 66) % 66;
}

struct Options {
    std::string site;
    std::string cat;
    int picks = 50;
    double hold_s = 10;
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the current one and moves i past it, so the loop does not read
        // a value as an option.
        auto next = [&]() -> std::string {
            require(i + 1 < argc, a + " needs a value");
            return argv[++i];
        };
        if (a == "--site") {
            o.site = next();
        } else if (a == "--cat") {
            o.cat = next();
        } else if (a == "--picks") {
            o.picks = std::stoi(next());
        } else if (a == "--hold-s") {
            o.hold_s = std::stod(next());
        } else {
            fail("unknown argument " + a);
        }
    }
    require(!o.site.empty() && !o.cat.empty(),
            "usage: --site DIR --cat FILE [--picks N] [--hold-s S]");
    // At least one pick is needed for the loop in main to set the selected index, from which the
    // held page is worked out.
    require(o.picks > 0 && o.hold_s > 0, "--picks and --hold-s must be positive");
    return o;
}

// The picker over 100,000 lines in a window of its own: the entries set, then opening its list
// (F4) and closing it with Escape; keys in the open list; keys with it closed,
// each a pick. Every figure ends at the frame that shows its outcome.
template <typename Lines>
void measure_long_picker(const Lines& lines) {
    using tradewick::components::DropDownList;
    Gtk::Window window;
    window.set_title("picker");
    window.set_default_size(400, 60);
    DropDownList picker;
    picker.set_size_request(300, 28);
    window.add(picker);
    int picks = 0;
    sigc::connection on_pick = picker.signal_pick().connect([&] { ++picks; });
    std::vector<std::string> texts(lines.begin(), lines.end());
    const auto t0 = Clock::now();
    picker.set_texts(std::move(texts));
    print_value("picker_texts_100k_ms", ms_between(t0, Clock::now()));
    require(picker.texts().size() == lines.size(), "the picker does not hold the lines");
    window.show_all();
    window.present();
    require(spin_until([&] { return window.get_mapped() && picker.get_mapped(); }, 20s),
            "the picker's window was not shown");
    picker.grab_focus();
    spin_for(200ms);

    Gtk::Window& list = picker.list_window();
    std::vector<double> opens, open_keys, closed_keys;
    for (int i = 0; i < 5; ++i) {
        // F4 on the focused picker opens it, as Alt+Down, Enter, Space and a click do.
        opens.push_back(ms_to_paint(
            list, [&] { press_key(window, GDK_KEY_F4); }, "opening the list"));
        require(picker.is_open(), "the list did not open");
        // The cursor goes somewhere else with each key, so each one redraws the list.
        for (const guint key : {GDK_KEY_End, GDK_KEY_Page_Up, GDK_KEY_Up, GDK_KEY_Home,
                                GDK_KEY_Page_Down, GDK_KEY_Down}) {
            open_keys.push_back(ms_to_paint(
                list, [&] { press_key(list, key); }, "a key in the open list"));
        }
        press_key(list, GDK_KEY_Escape);
        require(spin_until([&] { return !picker.is_open() && !list.get_mapped(); }, 10s),
                "Escape did not close the list");
        spin_for(100ms);
    }
    require(picks == 0, "opening, moving in and closing the list picked an entry");
    // From the first entry, Down and Up each change the pick.
    picker.set_selected(0);
    for (int i = 0; i < 10; ++i) {
        const int before = picks;
        closed_keys.push_back(ms_to_paint(
            window, [&] { press_key(window, i % 2 == 0 ? GDK_KEY_Down : GDK_KEY_Up); },
            "a key with the list closed"));
        require(picks == before + 1, "a key with the list closed did not pick once");
    }
    print_values("picker_open_100k_ms", opens);
    print_values("picker_keys_open_100k_ms", open_keys);
    print_values("picker_keys_closed_100k_ms", closed_keys);
    on_pick.disconnect();
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    require(std::getenv("DISPLAY") != nullptr, "needs a display");
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
    tradewick::components::set_failure_reporter(
        [](const std::string& message) { fail("the window reported a failure: " + message); });

    tradewick::portal::PortalServer server(options.site);
    server.start(0);
    const std::string base = server.base_url();
    std::map<std::string, Clock::time_point> arrivals;  // first arrival of each path
    server.on_request([&](const std::string& path) { arrivals.emplace(path, Clock::now()); });
    // The start page moves on once /onload is answered; here it stays.
    server.hold("/onload");

    TempDir dir10, dir100k;
    const std::string cat10 = read_file(options.cat);
    write_file(dir10.path / "twk.cat", cat10);
    write_file(dir10.path / "help.htm", "<title>Help</title>");
    write_file(dir100k.path / "twk.cat", tradewick::bench::long_category_file());
    write_file(dir100k.path / "help.htm", "<title>Help</title>");
    const auto entries = tradewick::split_category_lines(tradewick::decode_category_text(cat10));
    require(entries.size() >= 3, "the category file needs at least three lines");

    // Start-up pieces, each once and cold.
    {
        const auto t0 = Clock::now();
        auto lines = tradewick::load_category_file((dir100k.path / "twk.cat").string());
        const auto t1 = Clock::now();
        require(lines.size() == 100000, "the long category file did not read as 100,000 lines");
        print_value("read_100k_ms", ms_between(t0, t1));
    }
    measure_long_picker(tradewick::load_category_file((dir100k.path / "twk.cat").string()));
    {
        const auto t0 = Clock::now();
        auto skin = tradewick::components::Skin::from_resource("/org/tradewick/skin/standard.skin");
        const auto t1 = Clock::now();
        const std::string css = skin->css();
        const auto t2 = Clock::now();
        auto provider = Gtk::CssProvider::create();
        try {
            provider->load_from_data(css);
        } catch (const Glib::Error& e) {
            fail("the skin's style sheet did not parse: " + std::string(e.what()));
        }
        const auto t3 = Clock::now();
        print_value("skin_decode_ms", ms_between(t0, t1));
        print_value("skin_css_ms", ms_between(t1, t2));
        print_value("skin_css_parse_ms", ms_between(t2, t3));
        print_value("skin_css_kib", static_cast<double>(css.size()) / 1024.0);
    }

    // Tradewick's window, as the program opens it.
    const auto t_open = Clock::now();
    auto window = std::make_unique<MainWindow>(MainWindowSettings{base, dir10.path.string()});
    const auto t_built = Clock::now();
    window->present();
    MainWindowTestAccess access(*window);
    int complete = 0;
    Clock::time_point last_complete;
    sigc::connection on_complete = access.view().signal_download_complete().connect([&] {
        last_complete = Clock::now();
        ++complete;
    });
    require(spin_until([&] { return arrivals.count("/onload") && !access.timer_enabled(); }, 60s),
            "Tradewick's start page did not load");
    print_value("tradewick_ctor_ms", ms_between(t_open, t_built));
    print_value("tradewick_first_request_ms", ms_between(t_open, arrivals.at("/adv/index.htm")));
    print_value("tradewick_onload_ms", ms_between(t_open, arrivals.at("/onload")));
    auto frames = std::make_unique<FrameCounter>(*window);

    // The bare view beside it, on the same start page.
    arrivals.clear();
    const auto t_bare = Clock::now();
    auto bare = std::make_unique<BareView>();
    bare->window().present();
    bare->load(tradewick::start_page_address(base));
    require(spin_until([&] { return arrivals.count("/onload") && bare->finished > 0; }, 60s),
            "the bare view's start page did not load");
    print_value("bare_onload_ms", ms_between(t_bare, arrivals.at("/onload")));
    auto bare_frames = std::make_unique<FrameCounter>(bare->window());
    spin_for(500ms);

    // Picks against loads, turn about, each from rest.
    std::vector<double> pick_ms, load_ms;
    guint selected = tradewick::components::DropDownList::no_pick;
    for (int i = 0; i < options.picks; ++i) {
        const guint index = static_cast<guint>(i) % static_cast<guint>(entries.size());
        const std::string url = tradewick::category_page_address(base, entries[index]);
        const std::string path = url.substr(base.size());
        auto pick = [&] {
            const int before = complete;
            arrivals.clear();
            const auto t0 = Clock::now();
            access.cboCat().set_selected(index);
            require(spin_until([&] { return complete > before; }, 20s),
                    "no DownloadComplete after a pick");
            pick_ms.push_back(ms_between(t0, last_complete));
            require(spin_until([&] { return !access.timer_enabled(); }, 5s),
                    "the indicator did not come to rest");
            require(arrivals.count(path) > 0, "the pick did not ask for " + path);
        };
        auto load = [&] {
            const int before = bare->finished;
            arrivals.clear();
            const auto t0 = Clock::now();
            bare->load(url);
            require(spin_until([&] { return bare->finished > before; }, 20s),
                    "no FINISHED after load_uri");
            require(arrivals.count(path) > 0, "the bare view did not ask for " + path);
            load_ms.push_back(ms_between(t0, bare->last_finished));
        };
        if (i % 2 == 0) {
            pick();
            spin_for(50ms);
            load();
        } else {
            load();
            spin_for(50ms);
            pick();
        }
        spin_for(50ms);
        selected = index;
    }
    print_values("pick_tradewick_ms", pick_ms);
    print_values("pick_bare_ms", load_ms);

    // The roll: the portal holds a category page the picker has not picked last.
    const guint held_index = (selected + 1) % static_cast<guint>(entries.size());
    const std::string held_url = tradewick::category_page_address(base, entries[held_index]);
    const std::string held_path = held_url.substr(base.size());
    const auto hold_for = std::chrono::milliseconds(static_cast<long>(options.hold_s * 1000));
    {
        server.hold(held_path);
        arrivals.clear();
        long titles = 0;
        auto title_handler = window->property_title().signal_changed().connect([&] { ++titles; });
        access.cboCat().set_selected(held_index);
        require(spin_until([&] { return arrivals.count(held_path) > 0; }, 20s),
                "the held page was not asked for");
        spin_for(300ms);
        require(access.timer_enabled(), "the indicator is not rolling while the page is held");
        const long frames0 = frames->frames, titles0 = titles;
        const double cpu0 = own_cpu_seconds();
        const auto t0 = Clock::now();
        float top = access.logo_tops().logo2;
        long ticks = 0;
        while (Clock::now() - t0 < hold_for) {
            spin_for(40ms);
            const float now = access.logo_tops().logo2;
            ticks += ticks_between(top, now);
            top = now;
        }
        const double seconds = ms_between(t0, Clock::now()) / 1000.0;
        const double cpu = own_cpu_seconds() - cpu0;
        print_value("roll_ticks_per_s", static_cast<double>(ticks) / seconds);
        print_value("roll_frames_per_s", static_cast<double>(frames->frames - frames0) / seconds);
        print_value("roll_title_writes_per_s", static_cast<double>(titles - titles0) / seconds);
        print_value("roll_ui_cpu_pct", 100.0 * cpu / seconds);
        title_handler.disconnect();
        const int before = complete;
        server.release(held_path);
        require(spin_until([&] { return complete > before && !access.timer_enabled(); }, 20s),
                "the held page did not finish after its release");
    }
    spin_for(300ms);
    {
        server.hold(held_path);
        arrivals.clear();
        const int before = bare->finished;
        bare->load(held_url);
        require(spin_until([&] { return arrivals.count(held_path) > 0; }, 20s),
                "the bare view did not ask for the held page");
        spin_for(300ms);
        const long frames0 = bare_frames->frames, tw_frames0 = frames->frames;
        const double cpu0 = own_cpu_seconds();
        const auto t0 = Clock::now();
        spin_for(hold_for);
        const double seconds = ms_between(t0, Clock::now()) / 1000.0;
        const double cpu = own_cpu_seconds() - cpu0;
        print_value("hold_bare_ui_cpu_pct", 100.0 * cpu / seconds);
        print_value("hold_bare_frames_per_s",
                    static_cast<double>(bare_frames->frames - frames0) / seconds);
        print_value("idle_tradewick_frames_per_s",
                    static_cast<double>(frames->frames - tw_frames0) / seconds);
        server.release(held_path);
        require(spin_until([&] { return bare->finished > before; }, 20s),
                "the bare view's held page did not finish after its release");
    }

    // The constructor again, warm, with the short and the long category file.
    bare_frames.reset();
    bare.reset();
    frames.reset();
    on_complete.disconnect();
    window.reset();
    spin_for(200ms);
    for (const auto& [name, dir] :
         {std::pair{"ctor_warm_10_ms", &dir10}, std::pair{"ctor_warm_100k_ms", &dir100k}}) {
        arrivals.clear();
        const auto t0 = Clock::now();
        auto w = std::make_unique<MainWindow>(MainWindowSettings{base, dir->path.string()});
        const auto t1 = Clock::now();
        w->present();
        require(spin_until([&] { return arrivals.count("/onload") > 0; }, 60s),
                "a warm window did not load");
        print_value(name, ms_between(t0, t1));
        print_value(std::string(name).replace(std::string(name).find("_ms"), 3, "_onload_ms"),
                    ms_between(t0, arrivals.at("/onload")));
        w.reset();
        spin_for(200ms);
    }
    return 0;
}
