// The browser view: the only part of the program that speaks to the web engine.
#pragma once

#include <gtkmm/widget.h>
#include <gtkmm/window.h>
#include <sigc++/signal.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/error_page.h"
#include "core/origin.h"
#include "core/web_rules.h"

namespace tradewick::components {

/// A history move that had nothing to go to.
class NavigationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class WebView;

/// The page engine a view made for a page's window runs in.
enum class PopupEngine {
    shared,  // the opener's: the two pages can reach each other (window.opener)
    own,     // one of its own, in the opener's session: what its page does to it (a redirect the
             // engine ends itself over) leaves the opener's page alone
};

/// A file the page's session is fetching. Nothing is written until save_to() names a file;
/// destroying it before it has ended cancels it.
class Download {
  public:
    /// Cancels the download if it has not ended; nothing is called back.
    ~Download();
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;

    /// The address of the file.
    std::string uri() const;
    /// The view the download started from; null when there was none or it has gone.
    WebView* view() const;
    /// The longest file name, in bytes, a download can be saved under: until it is complete
    /// the engine writes it under that name with ".wkdownload" added, which must fit as well.
    static constexpr std::size_t max_name_bytes = max_file_name_bytes - 11;

    /// The file name the server suggested, as it wrote it (empty until destination_needed).
    std::string suggested_name() const;
    /// The file it is written to; empty until save_to().
    std::string destination() const;

    /// Writes the file to `file_name` (absolute; an existing file there is replaced: the user
    /// chose it). Once, in answer to destination_needed.
    void save_to(const std::string& file_name);
    /// Stops the download; nothing more is written and ended says cancelled.
    void cancel();

    /// Raised once the server has answered, with the name it suggests; answer with save_to()
    /// or cancel(), now or later. Until then nothing is written anywhere.
    sigc::signal<void(const std::string&)>& signal_destination_needed() {
        return m_destination_needed;
    }
    /// Raised once when the download has ended, with why it failed when it did.
    sigc::signal<void(DownloadEnd, const std::string&)>& signal_ended() { return m_ended; }

    struct Impl;
    /// Made by the view for each download; not for other use.
    explicit Download(std::unique_ptr<Impl> impl);

  private:
    std::unique_ptr<Impl> m_impl;
    sigc::signal<void(const std::string&)> m_destination_needed;
    sigc::signal<void(DownloadEnd, const std::string&)> m_ended;
};

/// The embedded web view. It uses an ephemeral session, so browsing leaves nothing on disk.
class WebView {
  public:
    WebView();
    /// A view for a window a page in `opener` asked for: it shares the opener's session and,
    /// unless told otherwise, page process, so the two pages can reach each other
    /// (window.opener).
    explicit WebView(WebView& opener, PopupEngine engine = PopupEngine::shared);
    ~WebView();
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    /// The widget to place in a window.
    Gtk::Widget& widget();

    /// Starts loading `address` and returns at once.
    void navigate(const std::string& address);
    /// Goes one page back; throws NavigationError when there is no earlier page.
    void go_back();
    /// Goes one page forward; throws NavigationError when there is no later page.
    void go_forward();
    /// Loads the current page again.
    void refresh();
    /// Stops loading, also a navigation asked for that has not started yet.
    void stop();

    /// How many actions of the shopper the view has seen: clicks and keys in it, and the
    /// commands that load a page (navigate, go_back, go_forward, refresh). A page cannot add to it.
    std::uint64_t shopper_actions() const;

    /// True while a navigation or download of the page is under way, from the moment the
    /// navigation is approved (before BeforeNavigate2 is raised) until its load ends.
    bool busy() const;
    /// The page's title, or its address while it has no title.
    std::string location_name() const;
    /// The address of the page shown.
    std::string address() const;
    /// The address of the page on screen: the last load's once it has committed, followed by
    /// moves inside the page; a load under way moves it to another origin only as it commits.
    std::string shown_address() const;

    /// Whose the document on screen is, as it reports it of itself (see DocumentOrigin): asked
    /// as each document commits or its load ends, and as a page's window is to be shown, so
    /// known a moment after.
    DocumentOrigin document_origin() const;

    /// How the page shown came: trusted only over https with a certificate the engine trusts;
    /// plain while the view shows one of our pages about a failure, or nothing.
    Connection security() const;
    /// Raised when shown_address(), document_origin(), or what is known of its connection, may
    /// have changed: as a load commits or ends, as the page moves inside itself, and as the
    /// document answers whose it is.
    sigc::signal<void()>& signal_address_changed() { return m_address_changed; }

    /// The failure whose page of ours the view shows in place of a page, if it shows one.
    /// A failed load, an error answer with no page of its own, a refused certificate or the
    /// end of the page engine each show one; a stopped or replaced load shows none.
    std::optional<PageFailure> failure_shown() const;
    /// How long a page may take to begin its answer before slow_answer is raised; 30 seconds
    /// unless set. The view never gives up on a load by itself: it waits as long as the
    /// connection lives, and Stop ends the wait.
    void set_slow_answer_after(std::chrono::milliseconds after);
    /// Raised once for a load of the page whose answer has not begun within that time; the
    /// load goes on.
    sigc::signal<void()>& signal_slow_answer() { return m_slow_answer; }
    /// The portal's address (scheme, host and port count), for this view and those made from it
    /// afterwards: our page about a failure elsewhere names that site's host, not the portal.
    void set_portal_base(std::string portal_base);
    /// Ends the page engine's process at once, as if it had crashed (tests use it). The view
    /// then shows that the page stopped working, with a Reload; it never reloads by itself.
    void terminate_page_engine();

    /// Raised before every navigation, from a command or from inside the page; it always goes on.
    /// A navigation that Stop came before is refused instead, and not raised.
    sigc::signal<void()>& signal_before_navigate2() { return m_before_navigate2; }
    /// Raised when a load has ended, whether it finished, failed or was stopped.
    sigc::signal<void()>& signal_download_complete() { return m_download_complete; }
    /// Raised when the page's title changes.
    sigc::signal<void()>& signal_title_changed() { return m_title_changed; }

    /// Decides what a page's request for a new window (target=_blank, window.open) gets: a view
    /// made with WebView(*this, engine) and kept by the caller, or null to refuse it. Without a
    /// factory pages cannot open windows. A link's window on another origin gets an engine of
    /// its own (see opens_in_own_engine); the view then loads the link itself.
    void set_popup_factory(std::function<WebView*(PopupEngine)> factory);
    /// Raised when a view made for a page's new window should be shown, once its document has
    /// said whose it is.
    sigc::signal<void()>& signal_ready_to_show() { return m_ready_to_show; }
    /// Raised as the page goes full screen (the engine makes its window so; Esc leaves it).
    sigc::signal<void()>& signal_full_screen_entered() { return m_full_screen_entered; }
    /// Raised when the page closes its window (window.close()).
    sigc::signal<void()>& signal_close_requested() { return m_close_requested; }
    /// The size the page asked its new window to have (window.open's width and height), in
    /// pixels; 0 where it asked for none.
    std::pair<int, int> requested_window_size() const;
    /// True once a page has been shown in the view; a window opened for a download never
    /// shows one.
    bool has_shown_a_page() const;

    /// Raised instead of a navigation to an address the view does not show (mailto:, tel: and
    /// other schemes of other programs), when the user asked for it; the view stays as it is.
    /// A page cannot start other programs by itself: without a user's click it is just refused.
    sigc::signal<void(const std::string&)>& signal_external_link() { return m_external_link; }

    /// Raised when a download starts in this view's session: a response the view cannot show
    /// (or a PDF, or an attachment) in this view or in any view made from it. Raised by the
    /// view that made the session only. A download no one keeps is cancelled.
    sigc::signal<void(std::shared_ptr<Download>)>& signal_file_transfer_started() {
        return m_file_transfer_started;
    }

    /// The zoom of the page, 1 = as designed.
    double zoom_level() const;
    /// Zooms the page, text and pictures alike.
    void set_zoom_level(double level);

    /// Marks every match of `text` in the page (case-insensitively) and selects the first;
    /// matches_counted follows.
    void find(const std::string& text);
    /// Selects the next match of the text given to find(), round from the end.
    void find_next();
    /// Selects the match before, round from the start.
    void find_previous();
    /// Takes the marks of a find off the page.
    void find_finish();
    /// Raised with the number of matches after find(); 0 when the page has none.
    sigc::signal<void(unsigned)>& signal_matches_counted() { return m_matches_counted; }

    /// Opens the print dialog for the page over `parent`; returns when the dialog has closed.
    void print(Gtk::Window& parent);
    /// Raised when the page asks to be printed (window.print()), just before the print dialog
    /// opens over the view's window.
    sigc::signal<void()>& signal_print_requested() { return m_print_requested; }
    /// Raised when the print dialog a page asked for has closed.
    sigc::signal<void()>& signal_print_dialog_closed() { return m_print_dialog_closed; }
    /// Decides, each time a page asks to be printed, whether the print dialog opens: false
    /// drops the request, and print_requested is not raised. Without a gate every one opens it.
    void set_page_print_gate(std::function<bool()> gate);

    struct Impl;

  private:
    WebView(WebView* opener, PopupEngine engine);

    std::unique_ptr<Impl> m_impl;
    sigc::signal<void()> m_before_navigate2;
    sigc::signal<void()> m_download_complete;
    sigc::signal<void()> m_title_changed;
    sigc::signal<void()> m_address_changed;
    sigc::signal<void()> m_slow_answer;
    sigc::signal<void()> m_ready_to_show;
    sigc::signal<void()> m_close_requested;
    sigc::signal<void()> m_full_screen_entered;
    sigc::signal<void(const std::string&)> m_external_link;
    sigc::signal<void(std::shared_ptr<Download>)> m_file_transfer_started;
    sigc::signal<void(unsigned)> m_matches_counted;
    sigc::signal<void()> m_print_requested;
    sigc::signal<void()> m_print_dialog_closed;
};

}  // namespace tradewick::components
