// The web view's navigation part: the commands, which navigations go ahead, and the
// bookkeeping of the one under way (busy, Stop, the address on screen).
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "components/web_view.h"
#include "components/web_view_engine.h"
#include "core/stop_rule.h"

namespace tradewick::components {

class WebViewNavigation {
  public:
    explicit WebViewNavigation(WebView::Impl& view) : m_view(view) {}
    ~WebViewNavigation();
    WebViewNavigation(const WebViewNavigation&) = delete;
    WebViewNavigation& operator=(const WebViewNavigation&) = delete;

    // Follows the engine's address and loading state; once the engine's view exists.
    void connect();
    void disconnect();

    // The commands of web_view.h.
    void navigate(const std::string& address);
    void go_back();
    void go_forward();
    void refresh();
    void stop();

    bool busy() const { return loading() || m_pending; }
    // A navigation is approved and its load has not begun.
    bool pending() const { return m_pending; }
    // A Stop was given and the engine has not settled since.
    bool stop_settling() const { return m_stop.unsettled(); }
    const std::string& shown_address() const { return m_shown_address; }
    // Whether the page may go to, or open a window on, `uri` as far as local files go.
    bool may_open(const char* uri) const;

    // The engine's events, handed on by the view.

    // Refuses a navigation or a new window to a local file the page is not allowed; true when
    // it did.
    bool refuse_file_address(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    // Whether a navigation of the page goes ahead; `our_page_starting` while one of our failure
    // pages is on its way in.
    bool approve(WebKitNavigationAction* action, bool our_page_starting);
    // A frame's navigation has its answer; the page's own ends with its load events.
    void frame_answered() { pending_over(); }
    void load_changed(WebKitLoadEvent event);
    void load_failed() { pending_over(); }
    // The page engine's process ended: the load under way ends with it, without a load event.
    void engine_ended();

  private:
    bool loading() const;
    // Every navigation asked for anew overrides an earlier Stop; `address` is what it asked.
    void user_asked_for(std::string address);
    // The engine has settled after a Stop.
    void stop_settled() { m_stop.settled(); }
    void begin_pending();
    void end_pending();
    // The approved navigation has begun, ended or turned out to load no page.
    void pending_over();
    void on_pending_limit();
    // A same-document move (a fragment, the page's own history) changes the address alone.
    static void on_uri_changed(GObject*, GParamSpec*, gpointer data);
    static void on_loading_changed(GObject*, GParamSpec*, gpointer data);
    // A click or a key of the shopper's in the page, before the page has it.
    static gboolean on_shopper_input(GtkWidget*, GdkEvent*, gpointer data);

    WebView::Impl& m_view;

    // Between approving a navigation and starting its load the engine reads "not loading"; a
    // tick in that moment would put the indicator to rest for the whole load (seen with links
    // clicked in the page). Busy holds while such a navigation has not begun, ended or failed.
    bool m_pending = false;
    // A navigation inside a frame looks the same when it is approved but starts no load of the
    // page; if nothing else ends the wait, this does.
    Timeout m_pending_limit;
    static constexpr guint pending_limit_ms = 1000;
    // A Stop that comes after a navigation was approved waits for its load to start (see
    // StopRule). Given before that, at the end of the wait above, the engine can lose the
    // navigation and read busy for good with no load at all (seen going to the help page while
    // the machine was busy starting a page process for it). So while a Stop settles the wait
    // goes on, up to this long, before the Stop is given anyway.
    static constexpr guint settling_limit_ms = 15000;
    guint m_pending_waited_ms = 0;

    // What Stop refuses, and when it is given to the engine.
    StopRule m_stop;

    // The engine's address moves to a new page as soon as its navigation is approved, while
    // the page before is still on screen; this one moves to another origin only when the new
    // page commits.
    std::string m_shown_address;

    // Local files: only the one a command asks for, and those beside a local page shown
    // (may_show_file_address). The address the command under way asked for, and the page the
    // view last committed to (the address property moves on before a load commits).
    std::string m_asked_for;
    std::string m_committed_page;
};

}  // namespace tradewick::components
