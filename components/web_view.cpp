// The view's construction, the engine events several of its parts follow, and the public
// calls, each handed to the part it belongs to.

#include "components/web_view.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "components/accessibility.h"
#include "components/web_view_impl.h"

namespace tradewick::components {

namespace {

// Makes a view and takes it. WebKit keeps a few small blocks for each view it makes that nothing
// points at; the sanitizer build's leak check names this function to pass over them, since
// WebKit's own functions carry no names in its stacks. Nothing of ours runs inside, and the view
// is made in no tail call, so this frame is in the stacks.
[[gnu::noinline]] WebKitWebView* construct_webkit_view(const char* property, gpointer value) {
    return static_cast<WebKitWebView*>(
        g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, property, value, nullptr)));
}

// A context that writes nothing to disk (no cookies, cache, storage or history) and runs its
// page engine in the sandbox, which must be asked for before its first view is made.
// Favicons and tracking prevention, which would keep a database, stay off as they are unless
// given a directory or switched on.
WebKitWebContext* new_private_context() {
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    return context;
}

// A link followed opens no connection to its site ahead of its load. That early connection and
// the load race for the one connection made: when it refuses the site's certificate just as the
// load takes it over, the load ends as cancelled, and the shopper would be told the connection
// broke where the site is not to be trusted. The load itself starts at once all the same.
void no_early_connection_for_links(WebKitSettings* settings) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (std::string_view(webkit_feature_get_identifier(feature)) == "LinkPreconnect") {
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
        }
    }
    webkit_feature_list_unref(features);
}

// The page's title, or its address while it has no title.
std::string location_name_of(WebKitWebView* view) {
    const char* title = webkit_web_view_get_title(view);
    return title && *title ? title : view_address(view);
}

}  // namespace

void Timeout::start(guint ms, std::function<void()> fire) {
    stop();
    m_fire = std::move(fire);
    m_source = g_timeout_add(ms, &Timeout::on_fire, this);
}

void Timeout::stop() {
    if (m_source != 0) {
        g_source_remove(m_source);
        m_source = 0;
    }
}

gboolean Timeout::on_fire(gpointer data) {
    auto* self = static_cast<Timeout*>(data);
    self->m_source = 0;
    // Taken out first: it may start this timeout again, or end its owner.
    auto fire = std::move(self->m_fire);
    fire();
    return G_SOURCE_REMOVE;
}

WebView::Impl::Impl(WebView& owner, Impl* opener, PopupEngine engine) : owner(owner) {
    if (opener) {
        portal_base = opener->portal_base;
    }
    if (opener && engine == PopupEngine::own) {
        // The opener's session, but a page process of this view's own.
        view.reset(
            construct_webkit_view("web-context", webkit_web_view_get_context(opener->view.get())));
    } else if (opener) {
        // The related view brings the opener's context and page process along.
        view.reset(construct_webkit_view("related-view", opener->view.get()));
    } else {
        context.reset(new_private_context());
        view.reset(construct_webkit_view("web-context", context.get()));
    }
    // The portal's pages are plain documents: painted with the CPU they come as fast, and
    // without a GL compositor in the page engine (on a software GL driver +130 MiB and a
    // quarter of a second to the first page, and shaders compiled and cached on disk).
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view.get()),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    no_early_connection_for_links(webkit_web_view_get_settings(view.get()));
    widget = Glib::wrap(GTK_WIDGET(view.get()));
    widget->show();  // shown with whatever it is put in

    g_signal_connect(view.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view.get(), "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view.get(), "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view.get(), "load-failed-with-tls-errors",
                     G_CALLBACK(on_load_failed_with_tls_errors), this);
    g_signal_connect(view.get(), "notify::title", G_CALLBACK(on_title_changed), this);
    g_signal_connect(view.get(), "focus", G_CALLBACK(on_focus), this);
    // Before the page sees them; a page cannot make these.
    g_signal_connect(view.get(), "button-press-event", G_CALLBACK(on_shopper_input), this);
    g_signal_connect(view.get(), "key-press-event", G_CALLBACK(on_shopper_input), this);
    navigation.connect();
    watchdog.connect();
    extras.connect(opener ? &opener->extras : nullptr, context.get());
    document_origin.connect(opener != nullptr);
    tell_assistive_technologies();
}

WebView::Impl::~Impl() {
    // The view may outlive us inside its parent for a moment; it must not call back into us,
    // not even as it stops below.
    g_signal_handlers_disconnect_by_data(view.get(), this);
    if (m_entering_tab_source != 0) {
        g_source_remove(m_entering_tab_source);
    }
    g_cancellable_cancel(m_entering_tab_cancellable.get());
    document_origin.disconnect();
    extras.disconnect();
    watchdog.disconnect();
    navigation.disconnect();
    failures.forget_answer();
    webkit_web_view_stop_loading(view.get());
    // Out of its window now, not when its last reference goes: a closed popup's view left in
    // its container would live on, and the page's next window.open() with that window's name
    // would find it instead of opening a window.
    gtk_widget_destroy(GTK_WIDGET(view.get()));
}

void WebView::Impl::tell_assistive_technologies() {
    // The page itself reaches assistive technologies through the engine; the view around it is
    // named after the page, since unnamed GTK would give the engine's type name.
    const std::string name = location_name_of(view.get());
    set_accessible_name(*widget, name.empty() ? "Page" : name);
}

// Tab into the view gives GTK's focus to the view alone, with no element of the page focused:
// the shopper's next Tab would only reach the page's first link. The key goes on to the page,
// which moves to its first element (Shift+Tab: its last), or, having none, gives the focus
// back to the window.
gboolean WebView::Impl::on_focus(GtkWidget* widget, GtkDirectionType direction, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if ((direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) ||
        gtk_widget_is_focus(widget)) {
        return FALSE;  // leaving the view, or not by Tab: GTK's own way
    }
    gtk_widget_grab_focus(widget);
    std::unique_ptr<GdkEvent, decltype(&gdk_event_free)> key(gtk_get_current_event(),
                                                             gdk_event_free);
    if (key && key->type == GDK_KEY_PRESS &&
        (key->key.keyval == GDK_KEY_Tab || key->key.keyval == GDK_KEY_ISO_Left_Tab ||
         key->key.keyval == GDK_KEY_KP_Tab)) {
        self->m_entering_tab = std::move(key);
        // After the engine has told the page it has the focus, which it does from the main loop.
        if (self->m_entering_tab_source == 0) {
            self->m_entering_tab_source =
                g_idle_add_full(G_PRIORITY_LOW, &Impl::on_tab_to_page, self, nullptr);
        }
    }
    return TRUE;
}

gboolean WebView::Impl::on_tab_to_page(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->m_entering_tab_source = 0;
    if (!self->m_entering_tab || !gtk_widget_is_focus(GTK_WIDGET(self->view.get()))) {
        self->m_entering_tab.reset();
        return G_SOURCE_REMOVE;
    }
    // The page keeps the element it had when the focus left it; from there the key would walk
    // on from the middle. Without it the key starts at the page's first or last element.
    static constexpr char clear[] = "if (document.activeElement) document.activeElement.blur();";
    webkit_web_view_evaluate_javascript(self->view.get(), clear, -1, nullptr, nullptr,
                                        self->m_entering_tab_cancellable.get(),
                                        &Impl::on_page_focus_cleared, self);
    return G_SOURCE_REMOVE;
}

void WebView::Impl::on_page_focus_cleared(GObject* view, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    if (JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
        g_object_unref(value);
    }
    const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_clear_error(&error);
    if (cancelled) {
        return;  // the view's owner is gone
    }
    auto* self = static_cast<Impl*>(data);
    const auto key = std::move(self->m_entering_tab);
    GtkWidget* widget = GTK_WIDGET(view);
    if (key && gtk_widget_is_focus(widget)) {
        gboolean handled = FALSE;
        g_signal_emit_by_name(widget, "key-press-event", key.get(), &handled);
    }
}

gboolean WebView::Impl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->watchdog.engine_answered();
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE && is_page_download(decision)) {
        webkit_policy_decision_download(decision);  // the load ends; the download goes on
        return TRUE;
    }
    if (self->navigation.refuse_file_address(decision, type)) {
        return TRUE;
    }
    if (self->extras.hand_on_external(decision, type)) {
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) {
            self->navigation.frame_answered();
        } else {
            self->watchdog.answer_came();
            self->failures.note_response(response);
        }
        return FALSE;  // responses keep the engine's own handling
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        return FALSE;  // new windows keep the engine's own handling
    }
    if (!self->navigation.approve(navigation_action(decision, type),
                                  self->failures.our_page_starting())) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    self->owner.m_before_navigate2.emit();
    webkit_policy_decision_use(decision);
    return TRUE;
}

void WebView::Impl::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->watchdog.engine_answered();
    self->navigation.load_changed(event);
    const bool our_page = self->failures.load_changed(event);
    self->watchdog.load_changed(event, our_page);
    if (event == WEBKIT_LOAD_COMMITTED) {
        self->document_origin.document_changed();
    } else if (event == WEBKIT_LOAD_FINISHED && !self->navigation.busy() &&
               !self->failures.our_page_starting()) {
        // Not as the next load starts (our page about a failure): a script run before a load
        // has its answer can break the load off.
        self->document_origin.ask();
    }
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
        self->tell_assistive_technologies();
        self->owner.m_address_changed.emit();  // the certificate is known from the commit
    }
    if (event == WEBKIT_LOAD_FINISHED) {
        self->owner.m_download_complete.emit();
        self->failures.check_error_answer();
    }
}

gboolean WebView::Impl::on_load_failed(WebKitWebView*, WebKitLoadEvent event, char* uri,
                                       GError* error, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const bool stopped = self->navigation.stop_settling();
    self->navigation.load_failed();
    self->watchdog.answer_came();
    self->watchdog.engine_answered();
    self->failures.load_failed(event, uri, error, stopped);
    return TRUE;  // ours instead of the engine's bare page
}

gboolean WebView::Impl::on_load_failed_with_tls_errors(WebKitWebView*, char* uri, GTlsCertificate*,
                                                       GTlsCertificateFlags errors, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->navigation.load_failed();
    self->failures.certificate_refused(uri, errors);
    return TRUE;
}

gboolean WebView::Impl::on_shopper_input(GtkWidget*, GdkEvent*, gpointer data) {
    ++static_cast<Impl*>(data)->shopper_actions;
    return FALSE;
}

void WebView::Impl::on_title_changed(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->tell_assistive_technologies();
    self->owner.m_title_changed.emit();
}

WebView::WebView() : WebView(nullptr, PopupEngine::shared) {}

WebView::WebView(WebView& opener, PopupEngine engine) : WebView(&opener, engine) {}

WebView::WebView(WebView* opener, PopupEngine engine)
    : m_impl(std::make_unique<Impl>(*this, opener ? opener->m_impl.get() : nullptr, engine)) {}

WebView::~WebView() = default;

Gtk::Widget& WebView::widget() {
    return *m_impl->widget;
}

void WebView::navigate(const std::string& address) {
    ++m_impl->shopper_actions;
    m_impl->navigation.navigate(address);
}

void WebView::go_back() {
    ++m_impl->shopper_actions;
    m_impl->navigation.go_back();
}

void WebView::go_forward() {
    ++m_impl->shopper_actions;
    m_impl->navigation.go_forward();
}

void WebView::refresh() {
    ++m_impl->shopper_actions;
    m_impl->navigation.refresh();
}

void WebView::stop() {
    m_impl->failures.stop_retrying();  // a load broken off is not asked for again after Stop
    m_impl->navigation.stop();
}

std::uint64_t WebView::shopper_actions() const {
    return m_impl->shopper_actions;
}

bool WebView::busy() const {
    return m_impl->navigation.busy();
}

std::string WebView::location_name() const {
    return location_name_of(m_impl->web_view());
}

std::string WebView::address() const {
    return view_address(m_impl->web_view());
}

std::string WebView::shown_address() const {
    return m_impl->navigation.shown_address();
}

Connection WebView::security() const {
    if (m_impl->failures.shown()) {
        return Connection::plain;  // our page, not one the site sent
    }
    GTlsCertificate* certificate = nullptr;  // not ours to free
    GTlsCertificateFlags errors = G_TLS_CERTIFICATE_NO_FLAGS;
    if (!webkit_web_view_get_tls_info(m_impl->web_view(), &certificate, &errors) || !certificate) {
        return Connection::plain;
    }
    return errors == G_TLS_CERTIFICATE_NO_FLAGS ? Connection::trusted : Connection::untrusted;
}

DocumentOrigin WebView::document_origin() const {
    return m_impl->document_origin.origin();
}

std::optional<PageFailure> WebView::failure_shown() const {
    return m_impl->failures.shown();
}

void WebView::set_slow_answer_after(std::chrono::milliseconds after) {
    m_impl->watchdog.set_slow_answer_after(after);
}

void WebView::set_portal_base(std::string portal_base) {
    m_impl->portal_base = std::move(portal_base);
}

void WebView::terminate_page_engine() {
    m_impl->watchdog.terminate();
}

void WebView::set_popup_factory(std::function<WebView*(PopupEngine)> factory) {
    m_impl->extras.set_popup_factory(std::move(factory));
}

void WebView::set_page_print_gate(std::function<bool()> gate) {
    m_impl->extras.set_page_print_gate(std::move(gate));
}

std::pair<int, int> WebView::requested_window_size() const {
    GdkRectangle geometry{0, 0, 0, 0};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(m_impl->web_view()),
                                          &geometry);
    return {std::max(0, geometry.width), std::max(0, geometry.height)};
}

bool WebView::has_shown_a_page() const {
    return webkit_back_forward_list_get_current_item(
               webkit_web_view_get_back_forward_list(m_impl->web_view())) != nullptr;
}

double WebView::zoom_level() const {
    return webkit_web_view_get_zoom_level(m_impl->web_view());
}

void WebView::set_zoom_level(double level) {
    webkit_web_view_set_zoom_level(m_impl->web_view(), level);
}

void WebView::find(const std::string& text) {
    m_impl->extras.find(text);
}

void WebView::find_next() {
    m_impl->extras.find_next();
}

void WebView::find_previous() {
    m_impl->extras.find_previous();
}

void WebView::find_finish() {
    m_impl->extras.find_finish();
}

void WebView::print(Gtk::Window& parent) {
    m_impl->extras.print(parent);
}

}  // namespace tradewick::components
