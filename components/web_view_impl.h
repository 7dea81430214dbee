// The web view's insides, shared by the files that implement it (web_view*.cpp) and by no one
// else: callers see web_view.h only.
#pragma once

#include <webkit/webkit.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "components/web_view.h"

namespace tradewick::components {

// Holds one reference of ours to a GObject.
struct GObjectDeleter {
    void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

/// The action a navigation or new-window decision is about; null for any other decision.
inline WebKitNavigationAction* navigation_action(WebKitPolicyDecision* decision,
                                                 WebKitPolicyDecisionType type) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return nullptr;
    }
    return webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
}

struct WebView::Impl {
    WebView* owner = nullptr;
    // Only a view with no opener makes a session; one made for a page's window has none here
    // and uses its opener's through the related view.
    GObjectPtr<WebKitNetworkSession> session;
    GObjectPtr<WebKitWebView> view;
    Gtk::Widget* widget = nullptr;  // gtkmm's wrapper, owned by the C object

    // Navigation bookkeeping (web_view.cpp).

    // Between approving a navigation and starting its load the engine reads "not loading"; a
    // tick in that moment would put the indicator to rest for the whole load (seen with links
    // clicked in the page). Busy holds while such a navigation has not begun, ended or failed.
    bool navigation_pending = false;
    // A navigation inside a frame looks the same when it is approved but starts no load of the
    // page; if nothing else ends the wait, this does.
    guint pending_timeout = 0;
    static constexpr guint pending_limit_ms = 1000;
    // A Stop that comes after a navigation was approved waits for its load to start (see
    // StopPhase). Given before that, at the end of the wait above, the engine can lose the
    // navigation and read busy for good with no load at all (seen going to the help page while
    // the machine was busy starting a page process for it). So while a Stop settles the wait
    // goes on, up to this long, before the Stop is given anyway.
    static constexpr guint settling_limit_ms = 15000;
    guint pending_waited_ms = 0;

    // The engine drops a Stop given before the navigation it was asked for has been decided,
    // or after that but before its load has started, and reads busy until the page arrives (after
    // a move from the help page to the portal it stayed busy with no load at all). So while a
    // Stop settles, a navigation that comes up is refused, and one approved but not started yet
    // is stopped as its load starts. After that the page goes nowhere by itself (a refresh or a
    // script's move, even one it had set off as Stop came) until the user asks for a page
    // again: a command, or a click in the page.
    enum class StopPhase {
        none,      // no Stop since the user last asked for a page
        settling,  // the engine has not settled since the Stop: every navigation is refused
        stopped,   // only the user's own moves go on
    };
    StopPhase stop_phase = StopPhase::none;

    // The engine's address moves to a new page as soon as its navigation is approved, while
    // the page before is still on screen; this one moves to another origin only when the new
    // page commits.
    std::string shown_address;

    bool loading() const { return webkit_web_view_is_loading(view.get()); }
    // Every navigation asked for anew overrides an earlier Stop.
    void before_request();
    // The engine has settled after a Stop: from now on only the page's own moves are refused.
    void stop_settled();
    void begin_pending();
    void end_pending();
    // The approved navigation has begun, ended or turned out to load no page.
    void pending_over();
    static gboolean on_pending_timeout(gpointer data);

    // Local files: only the one a command asks for, and those beside a local page shown
    // (may_show_file_address). The address the command under way asked for, and the page the
    // view last committed to (the address property moves on before a load commits).
    std::string asked_for;
    std::string committed_page;
    // Refuses a navigation or a new window to a local file the page is not allowed; true when
    // it did.
    bool refuse_file_address(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    bool may_open(const char* uri) const;

    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
    // A same-document move (a fragment, the page's own history) changes the address alone.
    static void on_uri_changed(GObject*, GParamSpec*, gpointer data);
    static void on_loading_changed(GObject*, GParamSpec*, gpointer data);
    static void on_title_changed(GObject*, GParamSpec*, gpointer data);
    // Names the view after its page for assistive technologies; our own pages give their words
    // too, since GTK of this version shows nothing of what the page engine draws.
    void tell_assistive_technologies();

    // Our failure pages (web_view_failure_pages.cpp).

    // A failed page is replaced by one of ours (error_page.h), loaded as alternate HTML so the
    // address stays the failed one and a reload retries it. Our page's own load is not
    // checked again, so it cannot turn into a loop.
    std::optional<PageFailure> failure_shown;
    // The failure shown when the load under way started: still on screen until that load
    // commits, and shown again if it is cancelled before then.
    std::optional<PageFailure> failure_before_load;
    bool error_page_starting = false;  // asked for, its load not started yet
    // The engine waits for ever on a portal that takes the connection and never answers.
    guint answer_timeout = 0;
    std::chrono::milliseconds answer_limit{30000};
    // A load the network layer broke off by itself, with no Stop and nothing replacing it
    // (seen with refused certificates on a busy machine, reported as a cancelled read instead
    // of the refusal): asked for once more, and if broken off again, our page says so.
    guint broken_off_check = 0;
    unsigned broken_off_serial = 0;
    std::string broken_off_address;
    std::string retried_address;
    // The answer to the page's own request in the load under way: an error status may come
    // with no page of its own, which leaves a blank view.
    unsigned load_serial = 0;
    guint response_status = 0;
    std::string response_mime;
    GObjectPtr<GCancellable> body_check;

    void show_failure(PageFailure failure);
    void stop_answer_timer();
    void cancel_body_check();
    void stop_broken_off_check();
    // Waits a moment: a load replacing the broken one starts meanwhile, and then nothing is done.
    void check_broken_off(const std::string& address);
    static gboolean on_broken_off_check(gpointer data);
    static gboolean on_answer_timeout(gpointer data);
    // Follows the page's loads for the failures above: a new load forgets the old failure
    // and is given its time to answer; ours is not.
    void follow_load(WebKitLoadEvent event);
    void note_response(WebKitResponsePolicyDecision* decision);
    // An error answer is shown as it came only when it is a page (keeps_server_error_page);
    // whether it is one is known once its body has been read.
    void check_error_answer();
    static void on_body_read(GObject* source, GAsyncResult* result, gpointer data);

    // A failed load gets our page; a cancelled one keeps the page shown, or is asked for again
    // when the network layer broke it off by itself.
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, char* uri, GError* error,
                                   gpointer data);
    // Refused outright: no exception is added and the page offers no way past.
    static gboolean on_load_failed_with_tls_errors(WebKitWebView*, char* uri, GTlsCertificate*,
                                                   GTlsCertificateFlags errors, gpointer data);

    // The engine watchdog (web_view_failure_pages.cpp).

    // A page can keep the engine too busy to take any command (a visible page of 50 MB is laid
    // out for minutes): a command it is found not to answer ends it. Then a Stop shows that
    // the page stopped working, and a move to an address goes there in a new engine.
    enum class Waiting { nothing, stop, address, other };
    Waiting waiting = Waiting::nothing;  // a command the engine has not answered yet
    std::string waiting_address;
    enum class Ending { none, quietly, not_answering };
    Ending ending = Ending::none;  // why we are ending the engine ourselves

    // Before each command goes to the engine; true when it ended the engine to carry out a
    // Stop, which is then done.
    bool command_given(Waiting what, std::string address = {});
    static void on_responsive_changed(GObject*, GParamSpec*, gpointer data);
    // The load under way ends with the process, without a load event: nothing is pending any
    // more. The page is never reloaded by itself; if our page about it ends as well, the view
    // stays empty instead of trying again and again.
    static void on_web_process_terminated(WebKitWebView* view,
                                          WebKitWebProcessTerminationReason reason, gpointer data);

    // Windows the page opens, links for other programs, the context menu, find, print and zoom
    // (web_view_page_extras.cpp).

    // What every view of one session shares: the view that made the session, while it lives.
    struct SessionShare {
        WebView* root = nullptr;
    };
    std::shared_ptr<SessionShare> share;
    std::function<WebView*()> popup_factory;
    std::function<bool()> page_print_gate;
    // Gone with the view: tells a dialog's nested loop, on its return, that the view went
    // meanwhile.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    static constexpr const char* owner_key = "tradewick-web-view";
    static constexpr auto find_options = static_cast<WebKitFindOptions>(
        WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND);
    static constexpr guint find_limit = 1000;

    // The WebView around a WebKitWebView of ours, while it has one.
    static WebView* owner_of(WebKitWebView* view);
    WebKitFindController* find_controller() const;
    // Also marks the view as ours (owner_of) and hooks the session's downloads to it.
    void connect_page_extras();
    void disconnect_page_extras();
    // Addresses of other programs' schemes never load here; a click hands them on.
    bool hand_on_external(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer data);
    static void on_ready_to_show(WebKitWebView*, gpointer data);
    static void on_close(WebKitWebView*, gpointer data);
    // Runs the print dialog itself, so the window knows when it has closed.
    static gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer data);
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*,
                                    gpointer data);
    static void on_counted_matches(WebKitFindController*, guint count, gpointer data);
    static void on_failed_to_find(WebKitFindController*, gpointer data);

    // Downloads (web_view_download.cpp).

    // The page's own answer is saved rather than shown (see response_is_download).
    static bool is_page_download(WebKitPolicyDecision* decision);
    // A download no one takes is cancelled as its last reference goes.
    static void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer data);
};

}  // namespace tradewick::components
