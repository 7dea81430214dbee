// What the end-to-end tests share: the waits on the main loop (which the bench shares too), a
// program directory of their own, the real portal server, a watch on GLib's warnings and one on
// the failures the program reports, and the in-process ways to drive and read the windows.
//
// Every test in a program linking this file runs inside a FailureWatch: a failure the program
// reports (components::report_failure) fails the test unless the test takes it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include "components/fatal_error.h"

#include "main_loop.h"
#include "portal_server.h"

namespace tradewick::e2e {

using namespace std::chrono_literals;

/// Whether this test program is built with AddressSanitizer, which slows every allocation of the
/// process down, the page engine's own in this process included.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool address_sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool address_sanitized = true;
#else
inline constexpr bool address_sanitized = false;
#endif
#else
inline constexpr bool address_sanitized = false;
#endif

using test_support::spin_for;
using test_support::spin_until;
using test_support::spin_until_done_above;
using test_support::spin_until_idle;

/// A temporary directory that is removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    /// Writes `bytes` to the file `name` in the directory and returns its full name.
    std::string write(const std::string& name, const std::string& bytes) const;

  private:
    std::filesystem::path m_path;
};

/// The sample portal's pages in the source tree.
std::string portal_site_dir();
/// The sample help page in the source tree.
std::string sample_help_page();
/// The directory of the built program, with the sample twk.cat and help.htm beside it.
std::string built_program_dir();

/// A portal server on a free port, serving the sample portal.
std::unique_ptr<portal::PortalServer> start_portal();

/// Keeps GTK's settings in this process in memory (the file chooser's size, its last folder):
/// the throwaway desktop has no settings service to keep them in. Call before GTK starts its
/// threads. The programs the tests start keep the desktop's settings, as a user's would.
void keep_settings_in_memory();

/// True when keep_settings_in_memory() chose the settings for this process alone.
bool settings_kept_in_memory();

/// GSETTINGS_BACKEND as this process found it, before keep_settings_in_memory(); empty when
/// it was unset.
const std::string& desktop_settings_backend();

/// The display has no seat: a compositor without input devices, such as the headless one.
bool seatless_display();
/// `problem` ("domain: message") is GDK's complaint of a display without a seat.
bool seatless_complaint(const std::string& problem);

/// Counts the warnings and criticals GLib, GTK and GDK log while it lives.
class LogWatch {
  public:
    LogWatch();
    ~LogWatch();
    /// Every warning or critical seen, as "domain: message", but the seatless desktop's own.
    std::vector<std::string> problems() const;
};

/// Keeps the failures the program reports while it lives, in place of the default reporting
/// (a message box, then the end of the program), and puts the previous reporter back when it
/// goes. The harness opens one around every test and fails the test with what is left in it.
class FailureWatch {
  public:
    FailureWatch();
    ~FailureWatch();
    FailureWatch(const FailureWatch&) = delete;
    FailureWatch& operator=(const FailureWatch&) = delete;

    /// The messages reported so far and not taken, in order.
    const std::vector<std::string>& failures() const { return m_failures; }
    /// Gives the messages reported so far and forgets them.
    std::vector<std::string> take();

  private:
    components::FailureReporter m_previous;
    FailureWatch* m_outer = nullptr;
    std::vector<std::string> m_failures;
};

/// The failures reported in the running test so far that it has not taken.
std::vector<std::string> reported_failures();

/// Takes the failures reported in the running test so far, for a test that expects them (and
/// checks their text): taken, they no longer fail it.
std::vector<std::string> take_reported_failures();

/// Fails the test with each failure reported so far and takes it, for a check in the middle of
/// a test, where the trace names the case.
void expect_no_reported_failures();

/// The test pages in the source tree (tests/e2e/pages), a portal of their own.
std::string test_pages_dir();

/// A portal server on a free port, serving the folder `root`.
std::unique_ptr<portal::PortalServer> start_portal(const std::string& root);

/// A click on `button` as the toolkit raises it for a pointer click or its access key.
void click(Gtk::Button& button);

/// True when the focus of `window` is on `widget` or inside it.
bool focus_within(Gtk::Window& window, Gtk::Widget& widget);

/// The mapped toplevel windows of the C type named `type_name` ("GtkPrintUnixDialog").
std::vector<GtkWindow*> toplevels_of_type(const char* type_name);

/// The mapped message dialogs, those gtkmm made included (their type is one of its own).
std::vector<GtkWindow*> message_dialogs();

/// The first button inside `root` (internal children included, as in a dialog's action area)
/// whose label reads `text`, mnemonic underscores left out; null when there is none.
GtkWidget* button_labelled(GtkWidget* root, const std::string& text);

/// True when the display is a Wayland one.
bool on_wayland();

/// Clicks the first element `selector` finds in the page of `view` (the web view's widget). A
/// script the program's side runs counts as the user's gesture, as a click would. Nothing waits
/// for its answer, which would bring a JavaScript engine into this process: the tests look at
/// what the click does instead.
void click_in_page(Gtk::Widget& view, const std::string& selector);

/// Where `widget` lies in `ancestor`, in logical pixels; a test failure when it is not inside.
Gdk::Rectangle bounds_in(Gtk::Widget& widget, Gtk::Widget& ancestor);

/// Presses and releases `keys` ("ctrl+f", "Tab shift+Tab alt+a") in `window` from inside this
/// process, as events the toolkit handles as it handles the keyboard's: for a display where no
/// input can be sent from outside.
void send_keys(Gtk::Window& window, const std::string& keys);

/// A machine too slow to finish drawing before the next frame is due: while it lives, a source
/// at the toolkit's drawing priority is always ready, so the main loop is never idle.
class NeverIdle {
  public:
    NeverIdle() : m_source(g_idle_add_full(GDK_PRIORITY_REDRAW, &busy, nullptr, nullptr)) {}
    ~NeverIdle() { g_source_remove(m_source); }
    NeverIdle(const NeverIdle&) = delete;
    NeverIdle& operator=(const NeverIdle&) = delete;

  private:
    static gboolean busy(gpointer) { return G_SOURCE_CONTINUE; }
    guint m_source;
};

/// Watches whether a GObject still exists, without keeping it alive.
class Weak {
  public:
    explicit Weak(Glib::ObjectBase& object) { g_weak_ref_init(&m_ref, object.gobj()); }
    ~Weak() { g_weak_ref_clear(&m_ref); }
    Weak(const Weak&) = delete;
    Weak& operator=(const Weak&) = delete;
    bool alive() {
        GObject* o = static_cast<GObject*>(g_weak_ref_get(&m_ref));
        if (o) {
            g_object_unref(o);
        }
        return o != nullptr;
    }

  private:
    GWeakRef m_ref;
};

/// Closes every print dialog that opens, as Cancel would, noting each one's parent. It runs from
/// the main loop, so also from the loop the print dialog runs while it is open.
class PrintDialogWatch {
  public:
    PrintDialogWatch();
    ~PrintDialogWatch();
    PrintDialogWatch(const PrintDialogWatch&) = delete;
    PrintDialogWatch& operator=(const PrintDialogWatch&) = delete;

    /// The transient parent of each dialog seen.
    std::vector<GtkWindow*> parents;

  private:
    static gboolean check(gpointer self);
    guint m_source = 0;
};

/// A widget drawn into memory as GTK would draw it on screen, in logical pixels.
struct Rendering {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;  // 4 bytes a pixel, row by row, alpha premultiplied
    /// The colour at (x, y) as 0xRRGGBB.
    unsigned rgb(int x, int y) const;
};

/// Draws `widget` (which must be mapped and laid out) and reads the pixels back.
Rendering render(Gtk::Widget& widget);

/// True when two 0xRRGGBB colours differ by at most `tolerance` in every channel.
bool near_colour(unsigned a, unsigned b, int tolerance = 12);

/// Waits until the frame clock of `widget` (which must be mapped) has ticked `frames` times
/// from now: what was changed before has been laid out and drawn. False when it did not.
bool wait_for_frames(GtkWidget* widget, int frames = 2, std::chrono::milliseconds timeout = 15s);
bool wait_for_frames(Gtk::Widget& widget, int frames = 2, std::chrono::milliseconds timeout = 15s);

/// A round trip to the page engine of `view` (the web view's widget), then the main loop run
/// until nothing is left before layout and drawing. The engine takes what the view sends it in
/// order, so by then it has handled all the view had sent it, and what it sent back before its
/// answer has been handled here, with what our handlers left for after them.
/// False when the engine did not answer within `timeout`.
bool page_round_trip(Gtk::Widget& view, std::chrono::milliseconds timeout = 15s);

}  // namespace tradewick::e2e
