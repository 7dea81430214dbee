// The browser view: the only part of the program that speaks to the web engine.
#pragma once

#include <gtkmm/widget.h>
#include <sigc++/signal.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace tradewick::components {

/// A history move that had nothing to go to.
class NavigationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The embedded web view. It uses an ephemeral session, so browsing leaves nothing on disk.
class WebView {
public:
    WebView();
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

    /// True while a navigation or download of the page is under way, from the moment the
    /// navigation is approved (before BeforeNavigate2 is raised) until its load ends.
    bool busy() const;
    /// The page's title, or its address while it has no title.
    std::string location_name() const;
    /// The address of the page shown.
    std::string address() const;

    /// Raised before every navigation, from a command or from inside the page; it always goes on.
    /// A navigation that Stop came before is refused instead, and not raised.
    sigc::signal<void()>& signal_before_navigate2() { return m_before_navigate2; }
    /// Raised when a load has ended, whether it finished, failed or was stopped.
    sigc::signal<void()>& signal_download_complete() { return m_download_complete; }
    /// Raised when the page's title changes.
    sigc::signal<void()>& signal_title_changed() { return m_title_changed; }

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    sigc::signal<void()> m_before_navigate2;
    sigc::signal<void()> m_download_complete;
    sigc::signal<void()> m_title_changed;
};

}  // namespace tradewick::components
