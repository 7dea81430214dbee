/*
 * Holds what the window tests share: scratch directories and portal servers, watches over what the
 * program logs or reports, made-up input, and ways to wait for drawing and read it back. Two hooks
 * are process-wide: GLib's log writer, installed by the first LogWatch, and a gtest listener,
 * registered before main(), that wraps each test in a FailureWatch. FailureWatches nest, and a
 * report goes to the innermost one, while LogWatch fills a single list under a mutex. Input
 * helpers act on GTK or the page directly, and waits run the main loop until a condition holds.
 */
#include "harness.h"

#include <cairo.h>
#include <gdk/gdkkeysyms.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace tradewick::e2e {

TempDir::TempDir() {
    // mkdtemp() writes the chosen name over the X's in place, so the template must be a writable
    // string, and it is the real path afterwards.
    std::string templ = (std::filesystem::temp_directory_path() / "twk-test.XXXXXX").string();
    if (!::mkdtemp(templ.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken permissions away from the directory. The owner's are put back first,
    // since remove_all() could not list or empty it without them. Only the directory itself is
    // changed, not what lies below it.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

// Gives back the full path of the file. For a name such as adv/index.htm the subdirectory must
// exist already: the stream creates none, and a failed open ends in the exception below.
std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    const auto file = m_path / name;
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    if (!out) {
        throw std::runtime_error("could not write " + file.string());
    }
    return file.string();
}

// The macro is a string literal joined to the path when the tests are built, so the pages come
// from the source tree whatever the working directory.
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

// GLib picks its default settings backend once, so this has to run before the first settings
// object is made.
void keep_settings_in_memory() {
    // Read before setenv() overwrites it; the saved name stays empty where the desktop set none. A
    // second call would find "memory" here and save that instead.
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

// Guards g_problems, since GLib calls the log writer on whichever thread logs.
std::mutex g_log_mutex;
// Null while no LogWatch is open, and messages are then only passed on. There is one list and no
// nesting, so only one LogWatch may be open at a time.
std::vector<std::string>* g_problems = nullptr;

GLogWriterOutput log_writer(GLogLevelFlags level, const GLogField* fields, gsize n_fields,
                            gpointer) {
    // Only these levels count as problems; lower ones go straight to the default writer.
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
            // The domain and text are joined as "Gdk: message", the form seatless_complaint()
            // matches on.
            g_problems->push_back(domain + ": " + message);
        }
    }
    // Every message is still printed as usual. The lock ended with the block above, so the default
    // writer runs without it.
    return g_log_writer_default(level, fields, n_fields, nullptr);
}

}  // namespace

LogWatch::LogWatch() {
    static std::once_flag installed;
    // GLib allows the writer to be set only once in a process, so it is installed by the first
    // watch and stays after that watch has closed.
    std::call_once(installed, [] { g_log_set_writer_func(log_writer, nullptr, nullptr); });
    std::lock_guard lock(g_log_mutex);
    g_problems = new std::vector<std::string>();
}

LogWatch::~LogWatch() {
    std::lock_guard lock(g_log_mutex);
    delete g_problems;
    g_problems = nullptr;
}

bool seatless_display() {
    GdkDisplay* display = gdk_display_get_default();
    // Without a default display the answer is false, so nothing is filtered from the log then.
    return display && !gdk_display_get_default_seat(display);
}

// A compositor without input devices offers no seat, and GDK complains whenever it asks for the
// keyboard or the pointer (or a device of theirs) there, and of each key event send_keys()
// makes, which has no keyboard to come from: the desktop's complaints, not the program's.
bool seatless_complaint(const std::string& problem) {
    const auto ends_with = [&](const std::string& tail) {
        return problem.size() > tail.size() &&
               problem.compare(problem.size() - tail.size(), tail.size(), tail) == 0;
    };
    // Both ends must match, so other failed GDK assertions stay problems. "Gdk:
    // gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed" is one that is dropped.
    const bool asked_for_a_device = problem.rfind("Gdk: gdk_", 0) == 0 &&
                                    (ends_with(": assertion 'GDK_IS_SEAT (seat)' failed") ||
                                     ends_with(": assertion 'GDK_IS_DEVICE (device)' failed"));
    return asked_for_a_device || (problem.rfind("Gdk: Event with type ", 0) == 0 &&
                                  problem.find(" not holding a GdkDevice.") != std::string::npos);
}

std::vector<std::string> LogWatch::problems() const {
    std::vector<std::string> out;
    {
        // The lock covers only the copying. The GDK calls below run without it, because a warning
        // logged from them would have log_writer() wait for the same mutex.
        std::lock_guard lock(g_log_mutex);
        out = g_problems ? *g_problems : std::vector<std::string>{};
    }
    if (seatless_display()) {
        out.erase(std::remove_if(out.begin(), out.end(), seatless_complaint), out.end());
    }
    return out;
}

namespace {

FailureWatch* g_failure_watch = nullptr;  // the innermost one open

}  // namespace

// Swaps itself in as the failure reporter and keeps the one before, so watches form a stack. The
// reporter holds this object's address, so the watch must stay where it is while open.
FailureWatch::FailureWatch()
    : m_previous(components::set_failure_reporter(
          [this](const std::string& message) { m_failures.push_back(message); })),
      m_outer(g_failure_watch) {
    g_failure_watch = this;
}

// Hands reporting back to the enclosing watch, so watches must close in the reverse order of
// opening. A test's own inner watch thus gives way to the one FailureCheck opened.
FailureWatch::~FailureWatch() {
    g_failure_watch = m_outer;
    components::set_failure_reporter(std::move(m_previous));
}

std::vector<std::string> FailureWatch::take() {
    // Leaves an empty list behind, so a failure is handed out once.
    return std::exchange(m_failures, {});
}

std::vector<std::string> reported_failures() {
    return g_failure_watch ? g_failure_watch->failures() : std::vector<std::string>{};
}

std::vector<std::string> take_reported_failures() {
    return g_failure_watch ? g_failure_watch->take() : std::vector<std::string>{};
}

void expect_no_reported_failures() {
    // Taking the failures, not just reading them, keeps a test that calls this itself from being
    // failed for the same ones again at its end.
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
        // The watch is still open here, so a failure reported by leftover work counts against the
        // test that caused it.
        spin_until_idle();
        expect_no_reported_failures();
        m_watch.reset();
    }

    std::optional<FailureWatch> m_watch;
};

// Before main() runs: no test can start without it.
const bool g_failure_check_installed = [] {
    // gtest's list takes ownership of the listener. It calls OnTestEnd in reverse order, so this
    // one, appended after the default printer, adds its failures before the test's result is
    // printed.
    testing::UnitTest::GetInstance()->listeners().Append(new FailureCheck);
    return true;
}();

}  // namespace

}  // namespace tradewick::e2e

namespace tradewick::e2e {

std::string test_pages_dir() {
    return TRADEWICK_SOURCE_DIR "/tests/e2e/pages";
}

std::unique_ptr<portal::PortalServer> start_portal(const std::string& root) {
    auto server = std::make_unique<portal::PortalServer>(root);
    server->start(0);
    return server;
}

// Runs the clicked handlers directly, with no pointer event, so it works even on a button that is
// hidden or insensitive.
void click(Gtk::Button& button) {
    g_signal_emit_by_name(button.gobj(), "clicked");
}

bool focus_within(Gtk::Window& window, Gtk::Widget& widget) {
    Gtk::Widget* focus = window.get_focus();
    // The focus may be on an inner part of a compound control, such as the button inside a combo
    // box, so a descendant counts too.
    return focus && (focus == &widget || focus->is_ancestor(widget));
}

namespace {

// The mapped toplevel windows for which `wanted` holds.
std::vector<GtkWindow*> mapped_toplevels(const std::function<bool(GtkWindow*)>& wanted) {
    std::vector<GtkWindow*> found;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l; l = l->next) {
        auto* window = GTK_WINDOW(l->data);
        if (gtk_widget_get_mapped(GTK_WIDGET(window)) && wanted(window)) {
            found.push_back(window);
        }
    }
    // Only the list is ours to free. The windows were not referenced, so the pointers given back
    // hold only as long as the windows live.
    g_list_free(toplevels);
    return found;
}

}  // namespace

// Compares the exact type name, so a subclass does not match. The check in message_dialogs()
// accepts subclasses as well.
std::vector<GtkWindow*> toplevels_of_type(const char* type_name) {
    return mapped_toplevels(
        [&](GtkWindow* w) { return g_strcmp0(G_OBJECT_TYPE_NAME(w), type_name) == 0; });
}

std::vector<GtkWindow*> message_dialogs() {
    return mapped_toplevels([](GtkWindow* w) { return GTK_IS_MESSAGE_DIALOG(w); });
}

// Searches depth first and gives the first match, or null if there is none.
GtkWidget* button_labelled(GtkWidget* root, const std::string& text) {
    if (GTK_IS_BUTTON(root)) {
        const char* label = gtk_button_get_label(GTK_BUTTON(root));
        std::string plain = label ? label : "";
        if (gtk_button_get_use_underline(GTK_BUTTON(root))) {
            // The underscore marks the mnemonic and is not shown, so "_Close" is found as "Close".
            plain.erase(std::remove(plain.begin(), plain.end(), '_'), plain.end());
        }
        if (plain == text) {
            return root;
        }
    }
    GtkWidget* found = nullptr;
    // A button is a container too, so one whose own label did not match is still searched inside.
    if (GTK_IS_CONTAINER(root)) {
        struct Search {
            const std::string* text;
            GtkWidget** found;
        } search{&text, &found};
        // Unlike gtk_container_foreach(), this also visits a container's internal children. It
        // cannot be stopped early, so the callback passes over the rest once something is found.
        gtk_container_forall(
            GTK_CONTAINER(root),
            [](GtkWidget* child, gpointer data) {
                auto* s = static_cast<Search*>(data);
                if (!*s->found) {
                    *s->found = button_labelled(child, *s->text);
                }
            },
            &search);
    }
    return found;
}

// Needs an open default display. Going by the type's name avoids depending on GDK's Wayland
// headers.
bool on_wayland() {
    return g_strcmp0(G_OBJECT_TYPE_NAME(gdk_display_get_default()), "GdkWaylandDisplay") == 0;
}

// The selector is pasted between single quotes, so it must contain none itself. The call returns
// before the script has run, and no callback reports a selector that matches nothing, so the
// caller has to wait for the effect.
void click_in_page(Gtk::Widget& view, const std::string& selector) {
    const std::string script = "document.querySelector('" + selector + "').click()";
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view.gobj()), script.c_str(), -1, nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

Gdk::Rectangle bounds_in(Gtk::Widget& widget, Gtk::Widget& ancestor) {
    int x = 0, y = 0;
    // A widget measured against itself sits at 0, 0 and needs no translation. One outside the
    // ancestor fails the test and gives an empty box.
    if (&widget != &ancestor && !widget.translate_coordinates(ancestor, 0, 0, x, y)) {
        ADD_FAILURE() << "the widget is not inside its ancestor";
        return {};
    }
    return {x, y, widget.get_allocated_width(), widget.get_allocated_height()};
}

namespace {

struct Key {
    guint keyval = 0;
    GdkModifierType state{};
};

// "ctrl+shift+Tab" as the keyboard sends it: the key as typed with its modifiers.
Key parse_key(const std::string& text) {
    Key key;
    std::string rest = text;
    // Takes one modifier off the front each time round: "ctrl+shift+Tab" leaves "shift+Tab", then
    // "Tab", which has no plus and ends the loop. A plus at the very end is not taken as a
    // separator.
    for (std::size_t plus; (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size();
         rest = rest.substr(plus + 1)) {
        const std::string mod = rest.substr(0, plus);
        if (mod == "ctrl") {
            key.state = GdkModifierType(key.state | GDK_CONTROL_MASK);
        } else if (mod == "shift") {
            key.state = GdkModifierType(key.state | GDK_SHIFT_MASK);
        } else if (mod == "alt") {
            key.state = GdkModifierType(key.state | GDK_MOD1_MASK);
        } else if (mod == "super") {
            key.state = GdkModifierType(key.state | GDK_SUPER_MASK);
        } else {
            ADD_FAILURE() << "no such modifier: " << mod;
        }
    }
    key.keyval = gdk_keyval_from_name(rest.c_str());
    EXPECT_NE(key.keyval, static_cast<guint>(GDK_KEY_VoidSymbol)) << "no such key: " << rest;
    // Shift changes what the key types, as the keyboard's layout has it.
    if (key.state & GDK_SHIFT_MASK) {
        // So shift+Tab becomes ISO_Left_Tab and shift+a becomes A, with the shift bit still set in
        // the state.
        key.keyval =
            key.keyval == GDK_KEY_Tab ? GDK_KEY_ISO_Left_Tab : gdk_keyval_to_upper(key.keyval);
    }
    return key;
}

void send_key_event(GdkWindow* target, GdkEventType type, const Key& key) {
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free() drops a reference to the window, so the event needs one of its own.
    event->key.window = GDK_WINDOW(g_object_ref(target));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = key.state;  // held down for the press and the release alike
    event->key.keyval = key.keyval;
    GdkDisplay* display = gdk_window_get_display(target);
    GdkKeymapKey* codes = nullptr;
    gint n_codes = 0;
    // GTK also uses the hardware code and group when it looks up key bindings. The first key that
    // types the keyval is taken; where the layout has none, both stay zero.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), key.keyval, &codes,
                                          &n_codes) &&
        n_codes > 0) {
        event->key.hardware_keycode = static_cast<guint16>(codes[0].keycode);
        event->key.group = static_cast<guint8>(codes[0].group);
    }
    g_free(codes);
    // Without a seat the event goes out with no device, and LogWatch::problems() leaves out the
    // complaint GDK then makes.
    if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
        if (GdkDevice* keyboard = gdk_seat_get_keyboard(seat)) {
            gdk_event_set_device(event, keyboard);
        }
    }
    gtk_main_do_event(event);
    gdk_event_free(event);
}

}  // namespace

// Sends keys separated by spaces: "Tab shift+Tab" is two, each pressed and released. They go
// straight to GTK, past the display server, so the window must be realized but need not be the
// desktop's active one.
void send_keys(Gtk::Window& window, const std::string& keys) {
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(window.gobj()));
    ASSERT_TRUE(target) << "the window is not realized";
    std::istringstream each(keys);
    for (std::string text; each >> text;) {
        const Key key = parse_key(text);
        send_key_event(target, GDK_KEY_PRESS, key);
        send_key_event(target, GDK_KEY_RELEASE, key);
        // Each key is handled before the next, as the keyboard's are.
        spin_until_idle();
    }
}

// Looks every 50 ms from a timer, which still fires inside the main loop a modal dialog runs,
// while the test's own code is held up in it.
PrintDialogWatch::PrintDialogWatch()
    : m_source(g_timeout_add(50, &PrintDialogWatch::check, this)) {}

PrintDialogWatch::~PrintDialogWatch() {
    // The timer holds this object's address, so it must go first. check() always asks to continue,
    // so the source is still there to remove.
    g_source_remove(m_source);
}

gboolean PrintDialogWatch::check(gpointer data) {
    auto* self = static_cast<PrintDialogWatch*>(data);
    for (GtkWindow* dialog : toplevels_of_type("GtkPrintUnixDialog")) {
        // Noted before the response, which may close the dialog.
        self->parents.push_back(gtk_window_get_transient_for(dialog));
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    }
    return G_SOURCE_CONTINUE;
}

// Gives 0xRRGGBB and leaves out alpha. In a picture 200 wide, pixel 5, 2 starts at byte (2 * 200 +
// 5) * 4 = 1620. Only the end of the whole buffer is checked, so x must stay below the width or it
// lands in the next row.
unsigned Rendering::rgb(int x, int y) const {
    const auto* p = &rgba.at((static_cast<std::size_t>(y) * width + x) * 4);
    return (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2];
}

// Has the widget draw itself again onto a surface of its own, instead of reading the screen. What
// it leaves unpainted comes out transparent.
Rendering render(Gtk::Widget& widget) {
    GtkWidget* w = widget.gobj();
    if (!gtk_widget_is_drawable(w)) {
        throw std::runtime_error("the widget is not on screen");
    }
    Rendering out;
    out.width = gtk_widget_get_allocated_width(w);
    out.height = gtk_widget_get_allocated_height(w);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, out.width, out.height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(w, cr);
    cairo_destroy(cr);
    // Cairo requires a flush before its pixels are read directly.
    cairo_surface_flush(surface);
    // Cairo may pad its rows, so they are found by the stride, while the copy is packed at four
    // bytes a pixel.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < out.width; ++x) {
            // ARGB32: one native-endian word a pixel, alpha premultiplied.
            const uint32_t p = row[x];
            unsigned char* o = &out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4];
            // Shifting the word gives the channels whatever the byte order: 0xFF336699 becomes 33
            // 66 99 FF. Colours stay premultiplied.
            o[0] = static_cast<unsigned char>(p >> 16);
            o[1] = static_cast<unsigned char>(p >> 8);
            o[2] = static_cast<unsigned char>(p);
            o[3] = static_cast<unsigned char>(p >> 24);
        }
    }
    cairo_surface_destroy(surface);
    return out;
}

// Each channel is compared by itself and the limit is included: with a tolerance of 6, 0x102030 is
// near 0x162030 but not 0x172030.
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
    // Called once a frame, and while it is installed the frame clock keeps running, so frames come
    // even when nothing else changes.
    const guint tick = gtk_widget_add_tick_callback(
        widget,
        [](GtkWidget*, GdkFrameClock*, gpointer count) -> gboolean {
            ++*static_cast<int*>(count);
            return G_SOURCE_CONTINUE;
        },
        &ticks, nullptr);
    gtk_widget_queue_draw(widget);
    const bool ticked = spin_until([&] { return ticks >= frames; }, timeout);
    // Removed after a timeout too, since the callback writes to a local variable of this function.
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
            // Takes over the heap copy made for this call and frees it on return. Its share in the
            // flag keeps the write below valid even if page_round_trip() has already given up.
            std::unique_ptr<std::shared_ptr<bool>> out(static_cast<std::shared_ptr<bool>*>(data));
            // An engine that has ended answers with an error, which is an answer too.
            webkit_web_view_can_execute_editing_command_finish(WEBKIT_WEB_VIEW(source), result,
                                                               nullptr);
            **out = true;
        },
        new std::shared_ptr<bool>(answered));
    // Then what our handlers left for after the engine's messages, which come at high idle as
    // that work does. Not layout and drawing: while the indicator rolls on a slow machine,
    // drawing may never rest.
    return spin_until([&] { return *answered; }, timeout) &&
           spin_until_done_above(G_PRIORITY_HIGH_IDLE + 1);
}

}  // namespace tradewick::e2e
