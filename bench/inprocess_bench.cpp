// The measures that need to be inside the process: Tradewick's main window and a bare web view
// side by side in one process, against one in-process portal server.
// - a category pick (the picker's selection set) to DownloadComplete, against the bare view's
//   load_uri to load-changed FINISHED on the same pages;
// - the loading indicator while the portal holds a page: ticks and frames per second, and this
//   process's CPU, against the bare view holding the same page;
// - start-up pieces: the window's constructor with a 10-line and a 100,000-line twk.cat, the
//   category file alone, the skin.
// Prints "name value..." lines on stdout for tradewick-bench; anything else goes to stderr.
//
//   tradewick-bench-inprocess --site DIR --cat FILE [--picks N] [--hold-s S]
#include <gtk/gtk.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/init.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/window.h>
#include <sys/resource.h>
#include <unistd.h>
#include <webkit/webkit.h>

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
#include <sstream>
#include <string>
#include <vector>

#include "components/fatal_error.h"
#include "components/rendering.h"
#include "components/skin.h"
#include "components/text_list_model.h"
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

// This process's proportional set size, in MiB.
double own_pss_mib() {
    std::ifstream in("/proc/self/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
        // The colon matters: the kernel also writes lines such as Pss_Anon, which must not match.
        // The figure is in kB and std::stod stops at the unit, so "Pss: 20480 kB" yields 20.0 MiB.
        if (line.rfind("Pss:", 0) == 0) {
            return std::stod(line.substr(4)) / 1024.0;
        }
    }
    // Reached when the file cannot be opened or has no such line, so a 0 means "not known" rather
    // than "no memory".
    return 0;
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

// The bare view: a window whose only child is a web view with an ephemeral session.
class BareView {
  public:
    BareView() {
        m_session.reset(webkit_network_session_new_ephemeral());
        auto* view = static_cast<WebKitWebView*>(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", m_session.get(), nullptr));
        // A new widget's reference is floating. Sinking it here gives m_view a reference of its
        // own, so the view stays valid in the destructor whatever the window does with its child.
        m_view.reset(static_cast<WebKitWebView*>(g_object_ref_sink(view)));
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
        m_window.set_title("bare");
        m_window.set_default_size(1024, 768);
        m_window.set_child(*Glib::wrap(GTK_WIDGET(view)));
        m_window.maximize();
    }
    ~BareView() {
        // The handler goes first: stopping a load can itself raise load-changed, which would then
        // reach an object being destroyed.
        g_signal_handlers_disconnect_by_data(m_view.get(), this);
        webkit_web_view_stop_loading(m_view.get());
    }
    void load(const std::string& url) { webkit_web_view_load_uri(m_view.get(), url.c_str()); }
    Gtk::Window& window() { return m_window; }
    // Only ever grows. A caller notes the value before starting a load and waits for a larger one,
    // so an earlier load's end is not taken for the new one.
    int finished = 0;
    Clock::time_point last_finished;

  private:
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        // WebKit reports FINISHED after a failed load too, so this counts loads that ended, not
        // loads that worked; main separately checks that the server was asked for the page.
        if (event == WEBKIT_LOAD_FINISHED) {
            auto* me = static_cast<BareView*>(self);
            // The time is taken in the handler, so the waiting loop's wake-up interval does not
            // add to the measured load.
            me->last_finished = Clock::now();
            ++me->finished;
        }
    }
    std::unique_ptr<WebKitNetworkSession, GObjectDeleter> m_session;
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

const char* env_or(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    // Only an unset variable gets the fallback; one set to nothing is returned as an empty string.
    return v ? v : fallback;
}

}  // namespace

// Runs the measures in a fixed order: rendering choice, start-up pieces, Tradewick's window, the
// bare view, alternating picks and loads, the held page in each, and warm constructors. Both
// windows live through the middle part, and they share one server and one arrivals map, so each
// measure clears the map and returns to rest before the next begins.
int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    require(std::getenv("DISPLAY") != nullptr, "needs a display");
    // As the program starts: the rendering path is chosen before GTK starts its threads.
    const double pss_before = own_pss_mib();
    // The clock starts after the first memory reading, so reading /proc is not part of the time.
    const auto t_choose = Clock::now();
    tradewick::components::choose_rendering_path();
    print_value("rendering_choice_ms", ms_between(t_choose, Clock::now()));
    print_value("rendering_choice_pss_mib", own_pss_mib() - pss_before);
    gtk_init();
    // No Gtk::Application is created here, so gtkmm's type and wrapper tables have to be set up by
    // hand before any C++ widget is used.
    Gtk::init_gtkmm_internals();
    // Read after choose_rendering_path(), so the line shows the environment that GTK and WebKit
    // run with, including anything that call changed.
    std::printf(
        "rendering GSK_RENDERER=%s WEBKIT_SKIA_ENABLE_CPU_RENDERING=%s "
        "WEBKIT_DISABLE_COMPOSITING_MODE=%s GDK_DEBUG=%s\n",
        env_or("GSK_RENDERER", "(unset)"), env_or("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "(unset)"),
        env_or("WEBKIT_DISABLE_COMPOSITING_MODE", "(unset)"), env_or("GDK_DEBUG", "(unset)"));
    // A failure reported by the window ends the run, so no figures are printed for a window in a
    // broken state.
    tradewick::components::set_failure_reporter(
        [](const std::string& message) { fail("the window reported a failure: " + message); });

    tradewick::portal::PortalServer server(options.site);
    server.start(0);
    const std::string base = server.base_url();
    std::map<std::string, Clock::time_point> arrivals;  // first arrival of each path
    // emplace leaves an existing key alone, so a repeated request does not move the time. It also
    // means that a measure must clear the map first, or an old arrival would satisfy its wait.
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
    // The count is a modulus below, so it must not be zero. With more than one entry, consecutive
    // picks also differ; setting the same selection again would cause no change and the wait would
    // time out.
    require(entries.size() >= 3, "the category file needs at least three lines");

    // Start-up pieces, each once and cold.
    {
        const auto t0 = Clock::now();
        auto lines = tradewick::load_category_file((dir100k.path / "twk.cat").string());
        const auto t1 = Clock::now();
        require(lines.size() == 100000, "the long category file did not read as 100,000 lines");
        print_value("read_100k_ms", ms_between(t0, t1));
    }
    {
        // Where the long file's time goes after reading: the picker's list, alone and in the
        // picker.
        const auto lines = tradewick::load_category_file((dir100k.path / "twk.cat").string());
        // These pointers borrow from lines, which must stay alive and unchanged until the last
        // splice.
        std::vector<const char*> strings;
        for (const auto& line : lines) {
            strings.push_back(line.c_str());
        }
        // The splice call takes a null-terminated array.
        strings.push_back(nullptr);
        auto list = Gtk::StringList::create({});
        const auto t0 = Clock::now();
        gtk_string_list_splice(list->gobj(), 0, 0, strings.data());
        const auto t1 = Clock::now();
        Gtk::DropDown picker;
        auto list2 = Gtk::StringList::create({});
        // The model is attached before the clock starts, so the span holds the splice plus the
        // picker's own reaction to it, unlike the bare list above.
        picker.set_model(list2);
        const auto t2 = Clock::now();
        gtk_string_list_splice(list2->gobj(), 0, 0, strings.data());
        picker.set_selected(GTK_INVALID_LIST_POSITION);
        const auto t3 = Clock::now();
        Gtk::DropDown ours;
        auto model = tradewick::components::make_text_list_model();
        ours.set_model(model);
        const auto t4 = Clock::now();
        // The copy of all the strings is made after t4, so its cost is part of
        // picker_texts_100k_ms.
        tradewick::components::set_texts(model,
                                         std::vector<std::string>(lines.begin(), lines.end()));
        ours.set_selected(GTK_INVALID_LIST_POSITION);
        const auto t5 = Clock::now();
        print_value("splice_100k_ms", ms_between(t0, t1));
        print_value("picker_splice_100k_ms", ms_between(t2, t3));
        print_value("picker_texts_100k_ms", ms_between(t4, t5));
    }
    {
        const auto t0 = Clock::now();
        auto skin = tradewick::components::Skin::from_resource("/org/tradewick/skin/standard.skin");
        const auto t1 = Clock::now();
        const std::string css = skin->css();
        const auto t2 = Clock::now();
        auto provider = Gtk::CssProvider::create();
        provider->load_from_data(css);
        const auto t3 = Clock::now();
        print_value("skin_decode_ms", ms_between(t0, t1));
        print_value("skin_css_ms", ms_between(t1, t2));
        print_value("skin_css_parse_ms", ms_between(t2, t3));
        print_value("skin_css_kib", static_cast<double>(css.size()) / 1024.0);
    }

    // Tradewick's window, as the program opens it.
    const auto t_open = Clock::now();
    // t_open is the shared zero for this window's figures: the constructor time stops at t_built,
    // while the request times also include presenting the window and running the main loop.
    auto window = std::make_unique<MainWindow>(MainWindowSettings{base, dir10.path.string()});
    const auto t_built = Clock::now();
    window->present();
    MainWindowTestAccess access(*window);
    int complete = 0;
    Clock::time_point last_complete;
    // Connected before the main loop next runs. The handler stores the time before raising the
    // count, so whoever sees a new count also finds its time.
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
    // Taken before the view is built, so bare_onload_ms includes construction just as
    // tradewick_onload_ms does.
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
    guint selected = GTK_INVALID_LIST_POSITION;
    for (int i = 0; i < options.picks; ++i) {
        // Cycles through the entries: with 10 of them, pick 11 uses index 1.
        const guint index = static_cast<guint>(i) % static_cast<guint>(entries.size());
        const std::string url = tradewick::category_page_address(base, entries[index]);
        // The server reports paths without the base, so the base is cut off to compare with
        // arrivals.
        const std::string path = url.substr(base.size());
        auto pick = [&] {
            // The count is noted and the map cleared before the clock starts; a completion can
            // then only be told apart by exceeding this value.
            const int before = complete;
            arrivals.clear();
            const auto t0 = Clock::now();
            access.cboCat().set_selected(index);
            require(spin_until([&] { return complete > before; }, 20s),
                    "no DownloadComplete after a pick");
            pick_ms.push_back(ms_between(t0, last_complete));
            // Outside the measured time. The next measure must not start while the indicator is
            // still being animated.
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
        // Even rounds pick first and odd rounds load first, so neither side is always the second
        // to fetch a page.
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
        // The hold must be in place before the selection changes, or the page could be answered at
        // once and nothing would roll.
        server.hold(held_path);
        arrivals.clear();
        long titles = 0;
        auto title_handler = window->property_title().signal_changed().connect([&] { ++titles; });
        access.cboCat().set_selected(held_index);
        require(spin_until([&] { return arrivals.count(held_path) > 0; }, 20s),
                "the held page was not asked for");
        // Leaves the cost of starting the load out of the baselines taken below.
        spin_for(300ms);
        require(access.timer_enabled(), "the indicator is not rolling while the page is held");
        const long frames0 = frames->frames, titles0 = titles;
        const double cpu0 = own_cpu_seconds();
        const auto t0 = Clock::now();
        float top = access.logo_tops().logo2;
        long ticks = 0;
        while (Clock::now() - t0 < hold_for) {
            // A sample every 40 ms or so stays unambiguous as long as fewer than 66 ticks fall
            // between two readings.
            spin_for(40ms);
            const float now = access.logo_tops().logo2;
            ticks += ticks_between(top, now);
            top = now;
        }
        // The loop overruns by up to one sample, so the rates divide by the time that really
        // passed, not by hold_for.
        const double seconds = ms_between(t0, Clock::now()) / 1000.0;
        const double cpu = own_cpu_seconds() - cpu0;
        print_value("roll_ticks_per_s", static_cast<double>(ticks) / seconds);
        print_value("roll_frames_per_s", static_cast<double>(frames->frames - frames0) / seconds);
        print_value("roll_title_writes_per_s", static_cast<double>(titles - titles0) / seconds);
        // Covers all threads of this process, the server and both windows included, so it can
        // exceed 100. WebKit's separate web processes are not counted.
        print_value("roll_ui_cpu_pct", 100.0 * cpu / seconds);
        // The handler refers to titles, which ends with this block.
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
        // Tradewick's frames are counted over the same span: its page has finished, so they show
        // what it paints at rest.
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
    // Each counter goes before its window because it disconnects from that window's frame clock.
    // After the window is reset, access must not be used either.
    frames.reset();
    on_complete.disconnect();
    window.reset();
    spin_for(200ms);
    // The pairs hold pointers to the directories; copies of TempDir would delete them when the
    // list ends.
    for (const auto& [name, dir] :
         {std::pair{"ctor_warm_10_ms", &dir10}, std::pair{"ctor_warm_100k_ms", &dir100k}}) {
        arrivals.clear();
        const auto t0 = Clock::now();
        auto w = std::make_unique<MainWindow>(MainWindowSettings{base, dir->path.string()});
        const auto t1 = Clock::now();
        w->present();
        // /onload is still held from the start, so each window stops at the same point as the
        // first one did.
        require(spin_until([&] { return arrivals.count("/onload") > 0; }, 60s),
                "a warm window did not load");
        print_value(name, ms_between(t0, t1));
        // Puts the second figure's name together from the first: ctor_warm_10_ms becomes
        // ctor_warm_10_onload_ms.
        print_value(std::string(name).replace(std::string(name).find("_ms"), 3, "_onload_ms"),
                    ms_between(t0, arrivals.at("/onload")));
        // Destroyed within the round, and the loop then runs a while, so the next constructor is
        // not timed alongside this window's teardown.
        w.reset();
        spin_for(200ms);
    }
    return 0;
}
