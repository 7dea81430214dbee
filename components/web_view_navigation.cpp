// The view's commands and the bookkeeping of the navigation under way.

#include "components/web_view_navigation.h"

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <utility>

#include "components/web_view_impl.h"
#include "core/origin.h"
#include "core/web_rules.h"

namespace tradewick::components {

namespace {

// The address of a history item, to go to it; empty when there is none.
std::string history_address(WebKitBackForwardListItem* item) {
    const char* uri = item ? webkit_back_forward_list_item_get_uri(item) : nullptr;
    return uri ? uri : "";
}

// A move to another part of the page shown loads nothing: the engine's own rule, the same
// address but for a fragment, fetched anew by neither a reload nor a form.
bool is_same_document(WebKitWebView* view, WebKitNavigationAction* action) {
    switch (webkit_navigation_action_get_navigation_type(action)) {
        // Ruled out before any addresses are compared: reloading /cart#total asks for the very
        // address on screen and would otherwise pass for a fragment move.
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return false;
        default:
            break;
    }
    const char* target = action_address(action);
    const char* current = webkit_web_view_get_uri(view);
    if (!target || !current) {
        return false;
    }
    const std::string_view to(target), from(current);
    // Without a '#', find() gives npos and substr() keeps the whole address.
    const auto without_fragment = [](std::string_view uri) { return uri.substr(0, uri.find('#')); };
    // From /cart to /cart#total is a move within the page. From /cart#total to /cart is not, since
    // the target must carry a '#', and neither is /cart to /help#total.
    return to.find('#') != std::string_view::npos && without_fragment(to) == without_fragment(from);
}

}  // namespace

WebViewNavigation::~WebViewNavigation() {
    disconnect();
}

// Each handler gets `this` as its data, which is also the key by which disconnect() finds and
// removes them.
void WebViewNavigation::connect() {
    g_signal_connect(m_view.web_view(), "notify::uri", G_CALLBACK(on_uri_changed), this);
    g_signal_connect(m_view.web_view(), "notify::is-loading", G_CALLBACK(on_loading_changed), this);
    g_signal_connect(m_view.web_view(), "button-press-event", G_CALLBACK(on_shopper_input), this);
    g_signal_connect(m_view.web_view(), "key-press-event", G_CALLBACK(on_shopper_input), this);
}

void WebViewNavigation::disconnect() {
    if (m_view.web_view()) {
        g_signal_handlers_disconnect_by_data(m_view.web_view(), this);
    }
    end_pending();
}

bool WebViewNavigation::loading() const {
    return webkit_web_view_is_loading(m_view.web_view());
}

void WebViewNavigation::navigate(const std::string& address) {
    // The order matters. Recording the address first lets may_open() judge the navigation by this
    // command; the watchdog comes next because it may end an engine that does not answer, so that
    // the load goes to a new one.
    user_asked_for(address);
    m_view.watchdog.command_given(WebViewWatchdog::Command::address, address);
    webkit_web_view_load_uri(m_view.web_view(), address.c_str());
}

void WebViewNavigation::go_back() {
    WebKitWebView* view = m_view.web_view();
    // Checked before anything is recorded, so a command that throws leaves m_asked_for and an
    // earlier Stop as they were.
    if (!webkit_web_view_can_go_back(view)) {
        throw NavigationError("There is no earlier page to go back to.");
    }
    user_asked_for(history_address(
        webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(view))));
    // No address goes along: if the engine then fails to answer, the watchdog shows that it was
    // ended instead of repeating the move.
    m_view.watchdog.command_given(WebViewWatchdog::Command::other);
    webkit_web_view_go_back(view);
}

void WebViewNavigation::go_forward() {
    WebKitWebView* view = m_view.web_view();
    if (!webkit_web_view_can_go_forward(view)) {
        throw NavigationError("There is no later page to go forward to.");
    }
    user_asked_for(history_address(
        webkit_back_forward_list_get_forward_item(webkit_web_view_get_back_forward_list(view))));
    m_view.watchdog.command_given(WebViewWatchdog::Command::other);
    webkit_web_view_go_forward(view);
}

void WebViewNavigation::refresh() {
    user_asked_for(view_address(m_view.web_view()));
    m_view.watchdog.command_given(WebViewWatchdog::Command::other);
    webkit_web_view_reload(m_view.web_view());
}

void WebViewNavigation::stop() {
    // Read once at the start, because the watchdog call below can end the engine and with it the
    // navigation that makes busy() true.
    const bool was_busy = busy();
    if (was_busy && m_view.watchdog.command_given(WebViewWatchdog::Command::stop)) {
        m_stop.stop(false);
        return;  // the engine did not answer and was ended
    }
    m_stop.stop(was_busy);
    // Approved but not begun: pending_over() calls stop_loading when the wait ends. With no such
    // wait, the engine is told at once below.
    if (was_busy && m_pending) {
        return;  // given as the load starts (see StopRule)
    }
    webkit_web_view_stop_loading(m_view.web_view());
}

bool WebViewNavigation::may_open(const char* uri) const {
    return !uri || may_show_file_address(uri, m_asked_for, m_committed_page);
}

bool WebViewNavigation::refuse_file_address(WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type) {
    auto* action = navigation_action(decision, type);
    // Returning false leaves the decision untouched, so the caller still has to settle it.
    if (!action || may_open(action_address(action))) {
        return false;
    }
    webkit_policy_decision_ignore(decision);  // not shown, and handed to no other program
    return true;
}

bool WebViewNavigation::approve(WebKitNavigationAction* action, bool our_page_starting) {
    const bool same_document = is_same_document(m_view.web_view(), action);
    if (!m_stop.may_navigate(same_document, our_page_starting,
                             webkit_navigation_action_is_user_gesture(action))) {
        return false;
    }
    // A move within the page loads nothing, so there is no start to wait for. A navigation refused
    // above has already returned and does not make the view busy.
    if (!same_document) {
        begin_pending();
    }
    return true;
}

void WebViewNavigation::load_changed(WebKitLoadEvent event) {
    // Done before pending_over(), which may hand a waiting Stop to the engine or settle it, so the
    // rule already knows that the new page is shown.
    if (event == WEBKIT_LOAD_COMMITTED) {
        m_committed_page = view_address(m_view.web_view());
        m_stop.page_shown();
    }
    pending_over();
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
        m_shown_address = view_address(m_view.web_view());
    }
    if (event == WEBKIT_LOAD_FINISHED) {
        stop_settled();
    }
}

void WebViewNavigation::engine_ended() {
    // Not pending_over(): a Stop still waiting must not be sent on to a process that has ended. It
    // counts as settled instead.
    end_pending();
    stop_settled();
}

void WebViewNavigation::user_asked_for(std::string address) {
    m_asked_for = std::move(address);
    m_stop.command();
}

void WebViewNavigation::begin_pending() {
    // Ends any earlier wait first, so a second navigation gets the full limit and not the rest of
    // the first one's.
    end_pending();
    m_pending = true;
    m_pending_waited_ms = 0;
    m_pending_limit.start(pending_limit_ms, [this] { on_pending_limit(); });
}

void WebViewNavigation::end_pending() {
    m_pending = false;
    m_pending_limit.stop();
}

void WebViewNavigation::pending_over() {
    // Read before end_pending() clears it: only a call that really ends a wait hands on a waiting
    // Stop, and later calls find the flag down.
    const bool was_pending = m_pending;
    end_pending();
    if (was_pending && m_stop.stop_waits_for_load()) {
        webkit_web_view_stop_loading(m_view.web_view());
    }
    if (!loading()) {
        stop_settled();
    }
}

void WebViewNavigation::on_pending_limit() {
    m_pending_waited_ms += pending_limit_ms;
    // With a Stop waiting and the engine loading, the first fourteen calls (1000 to 14000 ms)
    // start the timer again; the fifteenth reaches 15000 and ends the wait. Without a Stop, the
    // first call ends it.
    if (m_stop.stop_waits_for_load() && loading() && m_pending_waited_ms < settling_limit_ms) {
        m_pending_limit.start(pending_limit_ms, [this] { on_pending_limit(); });
        return;
    }
    pending_over();
}

void WebViewNavigation::on_uri_changed(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<WebViewNavigation*>(data);
    self->pending_over();
    // A move inside the page shown (a fragment, the page's own history) keeps its origin; a
    // move to another origin waits for its page to commit.
    const std::string address = view_address(self->m_view.web_view());
    // The comparison also keeps listeners from hearing of an address already shown. At another
    // origin m_shown_address stays put until load_changed() takes it over on commit.
    if (address != self->m_shown_address &&
        parse_origin(address) == parse_origin(self->m_shown_address)) {
        self->m_shown_address = address;
        self->m_view.owner.signal_address_changed().emit();
    }
}

gboolean WebViewNavigation::on_shopper_input(GtkWidget*, GdkEvent*, gpointer data) {
    // Noted before the page gets the event, so a navigation that the input causes reaches
    // approve() after it.
    static_cast<WebViewNavigation*>(data)->m_stop.shopper_used_page();
    return FALSE;  // the page's
}

void WebViewNavigation::on_loading_changed(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<WebViewNavigation*>(data);
    // Not loading while m_pending is set is the gap between approval and start, so it does not
    // count as settled.
    if (!self->loading() && !self->m_pending) {
        self->stop_settled();
    }
}

}  // namespace tradewick::components
