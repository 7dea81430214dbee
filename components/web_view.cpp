#include "components/web_view.h"

#include <webkit/webkit.h>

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

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            return FALSE;  // responses and new windows keep the engine's own handling
        }
        static_cast<Impl*>(data)->owner->m_before_navigate2.emit();
        webkit_policy_decision_use(decision);
        return TRUE;
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED) {
            static_cast<Impl*>(data)->owner->m_download_complete.emit();
        }
    }

    static void on_title_changed(GObject*, GParamSpec*, gpointer data) {
        static_cast<Impl*>(data)->owner->m_title_changed.emit();
    }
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
    g_signal_connect(view, "notify::title", G_CALLBACK(Impl::on_title_changed), m_impl.get());
}

WebView::~WebView() {
    // The view may outlive us inside its parent for a moment; it must not call back into us.
    g_signal_handlers_disconnect_by_data(m_impl->view.get(), m_impl.get());
    webkit_web_view_stop_loading(m_impl->view.get());
}

Gtk::Widget& WebView::widget() {
    return *m_impl->widget;
}

void WebView::navigate(const std::string& address) {
    webkit_web_view_load_uri(m_impl->view.get(), address.c_str());
}

void WebView::go_back() {
    if (!webkit_web_view_can_go_back(m_impl->view.get())) {
        throw NavigationError("There is no earlier page to go back to.");
    }
    webkit_web_view_go_back(m_impl->view.get());
}

void WebView::go_forward() {
    if (!webkit_web_view_can_go_forward(m_impl->view.get())) {
        throw NavigationError("There is no later page to go forward to.");
    }
    webkit_web_view_go_forward(m_impl->view.get());
}

void WebView::refresh() {
    webkit_web_view_reload(m_impl->view.get());
}

void WebView::stop() {
    webkit_web_view_stop_loading(m_impl->view.get());
}

bool WebView::busy() const {
    return webkit_web_view_is_loading(m_impl->view.get());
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
