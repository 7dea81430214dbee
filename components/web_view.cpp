// The view's construction, its commands, and the bookkeeping of the navigation under way.

#include "components/web_view.h"

#include <webkit/webkit.h>

#include <string>
#include <string_view>
#include <utility>

#include "components/accessibility.h"
#include "components/web_view_impl.h"
#include "core/web_rules.h"

namespace tradewick::components {

namespace {

// The address of a history item, to go to it; empty when there is none.
std::string history_address(WebKitBackForwardListItem* item) {
    const char* uri = item ? webkit_back_forward_list_item_get_uri(item) : nullptr;
    return uri ? uri : "";
}

// Makes a view and takes it. WebKit keeps a few small blocks for each view it makes that nothing
// points at; the sanitizer build's leak check names this function to pass over them, since
// WebKit's own functions carry no names in its stacks. Nothing of ours runs inside, and the view
// is made in no tail call, so this frame is in the stacks.
[[gnu::noinline]] WebKitWebView* construct_webkit_view(const char* property, gpointer value) {
    return static_cast<WebKitWebView*>(
        g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, property, value, nullptr)));
}

// A move to another part of the page shown loads nothing: the engine's own rule, the same
// address but for a fragment, fetched anew by neither a reload nor a form.
bool is_same_document(WebKitWebView* view, WebKitNavigationAction* action) {
    switch (webkit_navigation_action_get_navigation_type(action)) {
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return false;
        default:
            break;
    }
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const char* current = webkit_web_view_get_uri(view);
    if (!target || !current) {
        return false;
    }
    const std::string_view to(target), from(current);
    const auto without_fragment = [](std::string_view uri) { return uri.substr(0, uri.find('#')); };
    return to.find('#') != std::string_view::npos && without_fragment(to) == without_fragment(from);
}

}  // namespace

void WebView::Impl::before_request() {
    stop_phase = StopPhase::none;
}

void WebView::Impl::stop_settled() {
    if (stop_phase == StopPhase::settling) {
        stop_phase = StopPhase::stopped;
    }
}

void WebView::Impl::begin_pending() {
    end_pending();
    navigation_pending = true;
    pending_waited_ms = 0;
    pending_timeout = g_timeout_add(pending_limit_ms, &Impl::on_pending_timeout, this);
}

void WebView::Impl::end_pending() {
    navigation_pending = false;
    if (pending_timeout != 0) {
        g_source_remove(pending_timeout);
        pending_timeout = 0;
    }
}

void WebView::Impl::pending_over() {
    const bool was_pending = navigation_pending;
    end_pending();
    if (was_pending && stop_phase == StopPhase::settling) {
        webkit_web_view_stop_loading(view.get());
    }
    if (!loading()) {
        stop_settled();
    }
}

gboolean WebView::Impl::on_pending_timeout(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->pending_timeout = 0;
    self->pending_waited_ms += pending_limit_ms;
    if (self->stop_phase == StopPhase::settling && self->loading() &&
        self->pending_waited_ms < settling_limit_ms) {
        self->pending_timeout = g_timeout_add(pending_limit_ms, &Impl::on_pending_timeout, self);
        return G_SOURCE_REMOVE;
    }
    self->pending_over();
    return G_SOURCE_REMOVE;
}

bool WebView::Impl::may_open(const char* uri) const {
    return !uri || may_show_file_address(uri, asked_for, committed_page);
}

bool WebView::Impl::refuse_file_address(WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type) {
    auto* action = navigation_action(decision, type);
    if (!action ||
        may_open(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)))) {
        return false;
    }
    webkit_policy_decision_ignore(decision);  // not shown, and handed to no other program
    return true;
}

gboolean WebView::Impl::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->waiting = Waiting::nothing;  // the engine answers
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE && is_page_download(decision)) {
        webkit_policy_decision_download(decision);  // the load ends; the download goes on
        return TRUE;
    }
    if (self->refuse_file_address(decision, type)) {
        return TRUE;
    }
    if (self->hand_on_external(decision, type)) {
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // A frame's navigation has its answer; the page's own ends with its load events.
        if (!webkit_response_policy_decision_is_main_frame_main_resource(
                WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
            self->pending_over();
        } else {
            self->note_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
        }
        return FALSE;  // responses keep the engine's own handling
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        return FALSE;  // new windows keep the engine's own handling
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const bool same_document = is_same_document(view, action);
    if (self->stop_phase == StopPhase::settling && !same_document) {
        webkit_policy_decision_ignore(decision);  // stopped before it began
        return TRUE;
    }
    if (self->stop_phase == StopPhase::stopped && !same_document && !self->error_page_starting) {
        if (!webkit_navigation_action_is_user_gesture(action)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        self->stop_phase = StopPhase::none;
    }
    if (!same_document) {
        self->begin_pending();
    }
    self->owner->m_before_navigate2.emit();
    webkit_policy_decision_use(decision);
    return TRUE;
}

void WebView::Impl::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (event == WEBKIT_LOAD_COMMITTED) {
        const char* uri = webkit_web_view_get_uri(self->view.get());
        self->committed_page = uri ? uri : "";
    }
    self->pending_over();
    self->follow_load(event);
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
        const char* uri = webkit_web_view_get_uri(self->view.get());
        self->shown_address = uri ? uri : "";
        self->owner->m_address_changed.emit();  // the certificate is known from the commit
    }
    if (event == WEBKIT_LOAD_FINISHED) {
        self->stop_settled();
        self->owner->m_download_complete.emit();
        self->check_error_answer();
    }
}

void WebView::Impl::on_uri_changed(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->pending_over();
    // A move inside the page shown (a fragment, the page's own history) keeps its origin; a
    // move to another origin waits for its page to commit.
    const char* uri = webkit_web_view_get_uri(self->view.get());
    const std::string address = uri ? uri : "";
    if (address != self->shown_address &&
        parse_origin(address) == parse_origin(self->shown_address)) {
        self->shown_address = address;
        self->owner->m_address_changed.emit();
    }
}

void WebView::Impl::on_loading_changed(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (!self->loading() && !self->navigation_pending) {
        self->stop_settled();
    }
}

void WebView::Impl::on_title_changed(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->tell_assistive_technologies();
    self->owner->m_title_changed.emit();
}

void WebView::Impl::tell_assistive_technologies() {
    const std::string name = owner->location_name();
    // Unnamed, GTK would give the engine's type name.
    set_accessible_name(*widget, name.empty() ? "Page" : name);
    if (failure_shown) {
        set_accessible_description(*widget, error_page_text(*failure_shown));
    } else {
        widget->reset_property(Gtk::Accessible::Property::DESCRIPTION);
    }
}

WebView::WebView() : WebView(nullptr) {}

WebView::WebView(WebView& opener) : WebView(&opener) {}

WebView::WebView(WebView* opener) : m_impl(std::make_unique<Impl>()) {
    m_impl->owner = this;
    WebKitWebView* view = nullptr;
    if (opener) {
        // The related view brings the opener's session and page process along.
        m_impl->share = opener->m_impl->share;
        view = construct_webkit_view("related-view", opener->m_impl->view.get());
    } else {
        m_impl->share = std::make_shared<Impl::SessionShare>(Impl::SessionShare{this});
        m_impl->session.reset(webkit_network_session_new_ephemeral());
        view = construct_webkit_view("network-session", m_impl->session.get());
    }
    m_impl->view.reset(view);
    m_impl->widget = Glib::wrap(GTK_WIDGET(view));

    g_signal_connect(view, "decide-policy", G_CALLBACK(Impl::on_decide_policy), m_impl.get());
    g_signal_connect(view, "load-changed", G_CALLBACK(Impl::on_load_changed), m_impl.get());
    g_signal_connect(view, "load-failed", G_CALLBACK(Impl::on_load_failed), m_impl.get());
    g_signal_connect(view, "load-failed-with-tls-errors",
                     G_CALLBACK(Impl::on_load_failed_with_tls_errors), m_impl.get());
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(Impl::on_web_process_terminated),
                     m_impl.get());
    g_signal_connect(view, "notify::uri", G_CALLBACK(Impl::on_uri_changed), m_impl.get());
    g_signal_connect(view, "notify::is-loading", G_CALLBACK(Impl::on_loading_changed),
                     m_impl.get());
    g_signal_connect(view, "notify::title", G_CALLBACK(Impl::on_title_changed), m_impl.get());
    g_signal_connect(view, "notify::is-web-process-responsive",
                     G_CALLBACK(Impl::on_responsive_changed), m_impl.get());
    m_impl->connect_page_extras();
    m_impl->tell_assistive_technologies();
}

WebView::~WebView() {
    // The view may outlive us inside its parent for a moment; it must not call back into us.
    g_signal_handlers_disconnect_by_data(m_impl->view.get(), m_impl.get());
    m_impl->disconnect_page_extras();
    m_impl->end_pending();
    m_impl->stop_answer_timer();
    m_impl->stop_broken_off_check();
    m_impl->cancel_body_check();
    webkit_web_view_stop_loading(m_impl->view.get());
}

Gtk::Widget& WebView::widget() {
    return *m_impl->widget;
}

void WebView::navigate(const std::string& address) {
    m_impl->asked_for = address;
    m_impl->before_request();
    m_impl->command_given(Impl::Waiting::address, address);
    webkit_web_view_load_uri(m_impl->view.get(), address.c_str());
}

void WebView::go_back() {
    if (!webkit_web_view_can_go_back(m_impl->view.get())) {
        throw NavigationError("There is no earlier page to go back to.");
    }
    m_impl->asked_for = history_address(webkit_back_forward_list_get_back_item(
        webkit_web_view_get_back_forward_list(m_impl->view.get())));
    m_impl->before_request();
    m_impl->command_given(Impl::Waiting::other);
    webkit_web_view_go_back(m_impl->view.get());
}

void WebView::go_forward() {
    if (!webkit_web_view_can_go_forward(m_impl->view.get())) {
        throw NavigationError("There is no later page to go forward to.");
    }
    m_impl->asked_for = history_address(webkit_back_forward_list_get_forward_item(
        webkit_web_view_get_back_forward_list(m_impl->view.get())));
    m_impl->before_request();
    m_impl->command_given(Impl::Waiting::other);
    webkit_web_view_go_forward(m_impl->view.get());
}

void WebView::refresh() {
    const char* shown = webkit_web_view_get_uri(m_impl->view.get());
    m_impl->asked_for = shown ? shown : "";
    m_impl->before_request();
    m_impl->command_given(Impl::Waiting::other);
    webkit_web_view_reload(m_impl->view.get());
}

void WebView::stop() {
    m_impl->stop_broken_off_check();  // a load broken off is not asked for again after Stop
    if (m_impl->stop_phase == Impl::StopPhase::none) {
        m_impl->stop_phase = Impl::StopPhase::stopped;  // one still settling stays so
    }
    if (busy()) {
        if (m_impl->command_given(Impl::Waiting::stop)) {
            return;  // the engine did not answer and was ended
        }
        m_impl->stop_phase = Impl::StopPhase::settling;
        if (m_impl->navigation_pending) {
            return;  // given as the load starts (see StopPhase)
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

Connection WebView::security() const {
    if (m_impl->failure_shown) {
        return Connection::plain;  // our page, not one the site sent
    }
    GTlsCertificate* certificate = nullptr;  // not ours to free
    GTlsCertificateFlags errors = G_TLS_CERTIFICATE_NO_FLAGS;
    if (!webkit_web_view_get_tls_info(m_impl->view.get(), &certificate, &errors) || !certificate) {
        return Connection::plain;
    }
    return errors == G_TLS_CERTIFICATE_NO_FLAGS ? Connection::trusted : Connection::untrusted;
}

std::string WebView::shown_address() const {
    return m_impl->shown_address;
}

std::string WebView::address() const {
    const char* uri = webkit_web_view_get_uri(m_impl->view.get());
    return uri ? uri : "";
}

}  // namespace tradewick::components
