#include "components/web_view.h"

#include <webkit/webkit.h>

#include <string_view>

namespace tradewick::components {

namespace {

struct GObjectDeleter {
    void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

}  // namespace

struct WebView::Impl {
    WebView* owner = nullptr;
    GObjectPtr<WebKitNetworkSession> session;
    GObjectPtr<WebKitWebView> view;
    Gtk::Widget* widget = nullptr;  // gtkmm's wrapper, owned by the C object

    // Between approving a navigation and starting its load the engine reads "not loading"; a
    // tick in that moment would put the indicator to rest for the whole load (seen with links
    // clicked in the page). Busy holds while such a navigation has not begun, ended or failed.
    bool navigation_pending = false;
    // A navigation inside a frame looks the same when it is approved but starts no load of the
    // page; if nothing else ends the wait, this does.
    guint pending_timeout = 0;
    static constexpr guint pending_limit_ms = 1000;

    // The engine drops a Stop given before the navigation it was asked for has been decided,
    // or after that but before its load has started, and reads busy until the page arrives (after
    // a move from the help page to the portal it stayed busy with no load at all). So a Stop
    // before the decision refuses the navigation when it comes up, and one before the start is
    // given as the load starts.
    bool stop_requested = false;

    bool loading() const { return webkit_web_view_is_loading(view.get()); }

    void begin_pending() {
        end_pending();
        navigation_pending = true;
        pending_timeout = g_timeout_add(pending_limit_ms, &Impl::on_pending_timeout, this);
    }

    void end_pending() {
        navigation_pending = false;
        if (pending_timeout != 0) {
            g_source_remove(pending_timeout);
            pending_timeout = 0;
        }
    }

    // The approved navigation has begun, ended or turned out to load no page.
    void pending_over() {
        const bool was_pending = navigation_pending;
        end_pending();
        if (was_pending && stop_requested) {
            webkit_web_view_stop_loading(view.get());
        }
        if (!loading()) {
            stop_requested = false;
        }
    }

    static gboolean on_pending_timeout(gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->pending_timeout = 0;
        self->pending_over();
        return G_SOURCE_REMOVE;
    }

    // A move to another part of the page shown loads nothing: the engine's own rule, the same
    // address but for a fragment, fetched anew by neither a reload nor a form.
    static bool is_same_document(WebKitWebView* view, WebKitNavigationAction* action) {
        switch (webkit_navigation_action_get_navigation_type(action)) {
            case WEBKIT_NAVIGATION_TYPE_RELOAD:
            case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
                return false;
            default:
                break;
        }
        const char* target =
            webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const char* current = webkit_web_view_get_uri(view);
        if (!target || !current) {
            return false;
        }
        const std::string_view to(target), from(current);
        const auto without_fragment = [](std::string_view uri) {
            return uri.substr(0, uri.find('#'));
        };
        return to.find('#') != std::string_view::npos &&
               without_fragment(to) == without_fragment(from);
    }

    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            // A frame's navigation has its answer; the page's own ends with its load events.
            if (!webkit_response_policy_decision_is_main_frame_main_resource(
                    WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
                self->pending_over();
            }
            return FALSE;  // responses keep the engine's own handling
        }
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            return FALSE;  // new windows keep the engine's own handling
        }
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const bool same_document = is_same_document(view, action);
        if (self->stop_requested && !same_document) {
            webkit_policy_decision_ignore(decision);  // stopped before it began
            return TRUE;
        }
        if (!same_document) {
            self->begin_pending();
        }
        self->owner->m_before_navigate2.emit();
        webkit_policy_decision_use(decision);
        return TRUE;
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->pending_over();
        if (event == WEBKIT_LOAD_FINISHED) {
            self->stop_requested = false;
            self->owner->m_download_complete.emit();
        }
    }

    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer data) {
        static_cast<Impl*>(data)->pending_over();
        return FALSE;  // the engine shows its error page as usual
    }

    // A same-document move (a fragment, the page's own history) changes the address alone.
    static void on_uri_changed(GObject*, GParamSpec*, gpointer data) {
        static_cast<Impl*>(data)->pending_over();
    }

    static void on_loading_changed(GObject*, GParamSpec*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (!self->loading() && !self->navigation_pending) {
            self->stop_requested = false;
        }
    }

    static void on_title_changed(GObject*, GParamSpec*, gpointer data) {
        static_cast<Impl*>(data)->owner->m_title_changed.emit();
    }

    // Every navigation asked for anew overrides an earlier Stop.
    void before_request() { stop_requested = false; }
};

WebView::WebView() : m_impl(std::make_unique<Impl>()) {
    m_impl->owner = this;
    m_impl->session.reset(webkit_network_session_new_ephemeral());
    auto* view = static_cast<WebKitWebView*>(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", m_impl->session.get(), nullptr));
    m_impl->view.reset(static_cast<WebKitWebView*>(g_object_ref_sink(view)));
    m_impl->widget = Glib::wrap(GTK_WIDGET(view));

    g_signal_connect(view, "decide-policy", G_CALLBACK(Impl::on_decide_policy), m_impl.get());
    g_signal_connect(view, "load-changed", G_CALLBACK(Impl::on_load_changed), m_impl.get());
    g_signal_connect(view, "load-failed", G_CALLBACK(Impl::on_load_failed), m_impl.get());
    g_signal_connect(view, "notify::uri", G_CALLBACK(Impl::on_uri_changed), m_impl.get());
    g_signal_connect(view, "notify::is-loading", G_CALLBACK(Impl::on_loading_changed),
                     m_impl.get());
    g_signal_connect(view, "notify::title", G_CALLBACK(Impl::on_title_changed), m_impl.get());
}

WebView::~WebView() {
    // The view may outlive us inside its parent for a moment; it must not call back into us.
    g_signal_handlers_disconnect_by_data(m_impl->view.get(), m_impl.get());
    m_impl->end_pending();
    webkit_web_view_stop_loading(m_impl->view.get());
}

Gtk::Widget& WebView::widget() {
    return *m_impl->widget;
}

void WebView::navigate(const std::string& address) {
    m_impl->before_request();
    webkit_web_view_load_uri(m_impl->view.get(), address.c_str());
}

void WebView::go_back() {
    if (!webkit_web_view_can_go_back(m_impl->view.get())) {
        throw NavigationError("There is no earlier page to go back to.");
    }
    m_impl->before_request();
    webkit_web_view_go_back(m_impl->view.get());
}

void WebView::go_forward() {
    if (!webkit_web_view_can_go_forward(m_impl->view.get())) {
        throw NavigationError("There is no later page to go forward to.");
    }
    m_impl->before_request();
    webkit_web_view_go_forward(m_impl->view.get());
}

void WebView::refresh() {
    m_impl->before_request();
    webkit_web_view_reload(m_impl->view.get());
}

void WebView::stop() {
    if (busy()) {
        m_impl->stop_requested = true;
        if (m_impl->navigation_pending) {
            return;  // given as the load starts (see stop_requested)
        }
    }
    webkit_web_view_stop_loading(m_impl->view.get());
}

bool WebView::busy() const {
    return webkit_web_view_is_loading(m_impl->view.get()) || m_impl->navigation_pending;
}

std::string WebView::location_name() const {
    const char* title = webkit_web_view_get_title(m_impl->view.get());
    if (title && *title) {
        return title;
    }
    return address();
}

std::string WebView::address() const {
    const char* uri = webkit_web_view_get_uri(m_impl->view.get());
    return uri ? uri : "";
}

}  // namespace tradewick::components
