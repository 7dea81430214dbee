// What a page may do besides showing itself: open windows, hand links on to other
// programs, offer a context menu; and find and print.

#include "components/web_view_page_extras.h"

#include <webkit2/webkit2.h>

#include <utility>
#include <vector>

#include "components/web_view_impl.h"
#include "core/origin.h"
#include "core/web_rules.h"

namespace tradewick::components {

namespace {

// Sorts the engine's stock actions into the kinds keeps_menu_entry() decides on. An action not
// listed falls under other, so a further entry that opens a window or downloads must be added here
// to be filtered as such.
MenuEntryKind menu_entry_kind(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
            return MenuEntryKind::inspect;
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
            return MenuEntryKind::opens_window;
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
            return MenuEntryKind::downloads;
        default:
            return MenuEntryKind::other;
    }
}

// The window the view is in, if it is in one.
GtkWindow* window_of(GtkWidget* widget) {
    // GTK gives the topmost ancestor, or the widget itself, even when no window is there, hence
    // the further checks. A view outside a window yields null, and its print dialog then runs
    // without a parent.
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    return top && gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

}  // namespace

void WebViewPageExtras::connect(WebViewPageExtras* opener, WebKitWebContext* context) {
    WebKitWebView* view = m_view.web_view();
    // A popup joins its opener's record, so views linked this way see the same root; a view
    // without an opener starts a record with itself as root. Shared ownership keeps the record
    // alive for popups that outlast the root.
    m_share =
        opener ? opener->m_share : std::make_shared<ContextShare>(ContextShare{&m_view.owner});
    m_context = context;
    // Stored on the engine's own object, where owner_of() reads it back.
    g_object_set_data(G_OBJECT(view), owner_key, &m_view.owner);
    g_signal_connect(view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), this);
    g_signal_connect(view, "close", G_CALLBACK(on_close), this);
    g_signal_connect(view, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), this);
    g_signal_connect(view, "authenticate", G_CALLBACK(on_authenticate), this);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), this);
    g_signal_connect(view, "print", G_CALLBACK(on_print), this);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), this);
    g_signal_connect(find_controller(), "counted-matches", G_CALLBACK(on_counted_matches), this);
    g_signal_connect(find_controller(), "failed-to-find-text", G_CALLBACK(on_failed_to_find), this);
    // disconnect() tests the same m_context, so a view that was given no context neither follows
    // its downloads nor tries to stop following them.
    if (m_context) {
        g_signal_connect(m_context, "download-started", G_CALLBACK(on_download_started), this);
    }
    m_connected = true;
}

void WebViewPageExtras::disconnect() {
    // A second call, such as the destructor's after an explicit one, does nothing. It also covers
    // an object that was never connected, for which there may be no view to ask for its find
    // controller.
    if (!m_connected) {
        return;
    }
    m_connected = false;
    WebKitWebView* view = m_view.web_view();
    // The engine's view can outlive its WebView through other references; owner_of() then gives
    // null and not a dangling pointer.
    g_object_set_data(G_OBJECT(view), owner_key, nullptr);
    g_signal_handlers_disconnect_by_data(view, this);
    g_signal_handlers_disconnect_by_data(find_controller(), this);
    if (m_context) {
        g_signal_handlers_disconnect_by_data(m_context, this);
    }
    // Only the root empties the record, so a closing popup leaves it intact for the rest. Once the
    // root is gone, on_context_menu() in the remaining views treats downloads as unhandled.
    if (m_share && m_share->root == &m_view.owner) {
        m_share->root = nullptr;
    }
}

WebView* WebViewPageExtras::owner_of(WebKitWebView* view) {
    return view ? static_cast<WebView*>(g_object_get_data(G_OBJECT(view), owner_key)) : nullptr;
}

WebKitFindController* WebViewPageExtras::find_controller() const {
    return webkit_web_view_get_find_controller(m_view.web_view());
}

bool WebViewPageExtras::hand_on_external(WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type) {
    auto* action = navigation_action(decision, type);
    if (!action) {
        return false;
    }
    const char* uri = action_address(action);
    // The decision is left untouched here, for the caller to settle.
    if (!uri || view_shows_address(uri)) {
        return false;
    }
    const std::string address(uri);
    const bool asked_by_user = webkit_navigation_action_is_user_gesture(action);
    webkit_policy_decision_ignore(decision);
    // Without a user gesture the navigation is dropped and no signal goes out, yet the result is
    // still true because the decision has been taken.
    if (asked_by_user) {
        m_view.owner.signal_external_link().emit(address);
    }
    return true;
}

GtkWidget* WebViewPageExtras::on_create(WebKitWebView*, WebKitNavigationAction* action,
                                        gpointer data) {
    auto* self = static_cast<WebViewPageExtras*>(data);
    const char* target = action_address(action);
    // A window opened on a local file would show it, whatever its own view then allows.
    if (!self->m_view.navigation.may_open(target) || !self->m_popup_factory) {
        return nullptr;
    }
    const bool own = opens_in_own_engine(
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
        target ? target : "", view_address(self->m_view.web_view()));
    WebView* popup = self->m_popup_factory(own ? PopupEngine::own : PopupEngine::shared);
    // A shared popup's widget goes back to the engine, which loads the page into it. If the
    // factory made nothing, nothing opens.
    if (!popup || !own) {
        return popup ? popup->widget().gobj() : nullptr;
    }
    // The engine's window would share the opener's page process: this one is not its, so the
    // view loads the link itself, and the engine opens nothing.
    popup->navigate(target ? target : "");
    // The engine announces readiness only for a view returned to it, so this one is announced by
    // hand, once its load has been asked for.
    popup->signal_ready_to_show().emit();
    return nullptr;
}

void WebViewPageExtras::on_ready_to_show(WebKitWebView*, gpointer data) {
    static_cast<WebViewPageExtras*>(data)->m_view.document_origin.ask_before_showing();
}

void WebViewPageExtras::on_close(WebKitWebView*, gpointer data) {
    // The page can only ask: the owner is told, and nothing is closed here.
    static_cast<WebViewPageExtras*>(data)->m_view.owner.signal_close_requested().emit();
}

gboolean WebViewPageExtras::on_enter_fullscreen(WebKitWebView*, gpointer data) {
    // Emitted first, so listeners run before the engine's default handling changes the window.
    static_cast<WebViewPageExtras*>(data)->m_view.owner.signal_full_screen_entered().emit();
    return FALSE;  // the engine makes the window full screen
}

gboolean WebViewPageExtras::on_authenticate(WebKitWebView* view,
                                            WebKitAuthenticationRequest* request, gpointer) {
    // The origin and its text are both ours to free, which the smart pointers do on either return.
    // Either may be null, and an empty string then goes to may_ask_for_password().
    std::unique_ptr<WebKitSecurityOrigin, decltype(&webkit_security_origin_unref)> origin(
        webkit_authentication_request_get_security_origin(request), webkit_security_origin_unref);
    std::unique_ptr<gchar, decltype(&g_free)> asking(
        origin ? webkit_security_origin_to_string(origin.get()) : nullptr, g_free);
    if (may_ask_for_password(asking ? asking.get() : "", view_address(view),
                             webkit_authentication_request_is_for_proxy(request))) {
        return FALSE;
    }
    // On without a password: the frame gets the site's answer to that, as after Cancel.
    webkit_authentication_request_authenticate(request, nullptr);
    // The request is settled, so the engine must not show its dialog for it as well.
    return TRUE;
}

gboolean WebViewPageExtras::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                                  gpointer) {
    if (!WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) {
        return FALSE;  // the engine refuses the others itself
    }
    webkit_permission_request_deny(request);
    return TRUE;
}

gboolean WebViewPageExtras::on_print(WebKitWebView* view, WebKitPrintOperation* operation,
                                     gpointer data) {
    auto* self = static_cast<WebViewPageExtras*>(data);
    // With no gate set, the page may print. The gate is asked before the signal, so a dropped
    // request is announced to no one.
    if (self->m_page_print_gate && !self->m_page_print_gate()) {
        return TRUE;  // dropped: nothing is printed and the page goes on
    }
    self->m_view.owner.signal_print_requested().emit();
    // The dialog runs a nested main loop in which this object may be destroyed. The weak pointer
    // lives on the stack and expires with m_alive, so it can be tested afterwards without touching
    // `self`; when it has expired, the closing signal is skipped.
    const std::weak_ptr<bool> alive = self->m_alive;
    // Returns once the dialog has closed; its window may have gone meanwhile.
    webkit_print_operation_run_dialog(operation, window_of(GTK_WIDGET(view)));
    if (!alive.expired()) {
        self->m_view.owner.signal_print_dialog_closed().emit();
    }
    return TRUE;
}

gboolean WebViewPageExtras::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                            WebKitHitTestResult*, gpointer data) {
    auto* self = static_cast<WebViewPageExtras*>(data);
    const bool can_open_windows = static_cast<bool>(self->m_popup_factory);
    // The root's signal counts, not this view's own, because the context's downloads are followed
    // by the view that made it.
    const bool downloads_handled = self->m_share && self->m_share->root &&
                                   !self->m_share->root->signal_file_transfer_started().empty();
    // Collected first and removed afterwards, because removing an item during the walk would free
    // the list node whose next pointer is still needed.
    std::vector<WebKitContextMenuItem*> dropped;
    bool last_was_separator = true;  // none at the top
    for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
        if (webkit_context_menu_item_is_separator(item)) {
            if (last_was_separator) {
                dropped.push_back(item);
            }
            last_was_separator = true;
        } else if (!keeps_menu_entry(
                       menu_entry_kind(webkit_context_menu_item_get_stock_action(item)),
                       can_open_windows, downloads_handled)) {
            // The flag stays as it was, so separators on both sides of a dropped entry count as
            // neighbours. With Copy, separator, Download, separator, Reload and Download dropped,
            // the second separator goes too.
            dropped.push_back(item);
        } else {
            last_was_separator = false;
        }
    }
    for (auto* item : dropped) {
        webkit_context_menu_remove(menu, item);
    }
    // Nor one at the bottom.
    while (GList* last = g_list_last(webkit_context_menu_get_items(menu))) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(last->data);
        if (!webkit_context_menu_item_is_separator(item)) {
            break;
        }
        webkit_context_menu_remove(menu, item);
    }
    return webkit_context_menu_get_n_items(menu) == 0;  // nothing left: no menu
}

void WebViewPageExtras::on_counted_matches(WebKitFindController*, guint count, gpointer data) {
    static_cast<WebViewPageExtras*>(data)->m_view.owner.signal_matches_counted().emit(count);
}

void WebViewPageExtras::on_failed_to_find(WebKitFindController*, gpointer data) {
    // A failed search is passed on as a count of zero, so listeners need to follow only one
    // signal.
    static_cast<WebViewPageExtras*>(data)->m_view.owner.signal_matches_counted().emit(0);
}

void WebViewPageExtras::find(const std::string& text) {
    // Counting and searching are separate requests: the first answers through
    // on_counted_matches(), the second selects a match and is what find_next() and find_previous()
    // move on from. The same options and limit keep the two in step.
    webkit_find_controller_count_matches(find_controller(), text.c_str(), find_options, find_limit);
    webkit_find_controller_search(find_controller(), text.c_str(), find_options, find_limit);
}

void WebViewPageExtras::find_next() {
    webkit_find_controller_search_next(find_controller());
}

void WebViewPageExtras::find_previous() {
    webkit_find_controller_search_previous(find_controller());
}

void WebViewPageExtras::find_finish() {
    webkit_find_controller_search_finish(find_controller());
}

void WebViewPageExtras::print(Gtk::Window& parent) {
    // Held until the dialog has closed. Unlike on_print(), this path asks no gate and emits no
    // signals, since the request does not come from the page.
    GObjectPtr<WebKitPrintOperation> operation(webkit_print_operation_new(m_view.web_view()));
    webkit_print_operation_run_dialog(operation.get(), parent.gobj());
}

}  // namespace tradewick::components
