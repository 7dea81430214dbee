// What a page may do besides showing itself: open windows, hand links on to other
// programs, offer a context menu; and find, print and zoom.

#include "components/web_view.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "components/web_view_impl.h"

namespace tradewick::components {

namespace {

// Sorts WebKit's stock actions into the kinds that keeps_menu_entry judges. A stock action not
// listed here, such as copying, falls to the default and counts as other.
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

}  // namespace

// Gives null for a null view, and also for a view that carries no owner, because g_object_get_data
// returns null for a key that is not set.
WebView* WebView::Impl::owner_of(WebKitWebView* view) {
    return view ? static_cast<WebView*>(g_object_get_data(G_OBJECT(view), owner_key)) : nullptr;
}

WebKitFindController* WebView::Impl::find_controller() const {
    return webkit_web_view_get_find_controller(view.get());
}

// Each handler gets this Impl as a bare pointer that GLib neither owns nor checks, so none of them
// may run once the Impl is gone.
void WebView::Impl::connect_page_extras() {
    // Stored as a WebView pointer because owner_of casts it straight back to that type; storing
    // the Impl here would make that cast wrong.
    g_object_set_data(G_OBJECT(view.get()), owner_key, owner);
    g_signal_connect(view.get(), "create", G_CALLBACK(on_create), this);
    g_signal_connect(view.get(), "ready-to-show", G_CALLBACK(on_ready_to_show), this);
    g_signal_connect(view.get(), "close", G_CALLBACK(on_close), this);
    g_signal_connect(view.get(), "print", G_CALLBACK(on_print), this);
    g_signal_connect(view.get(), "context-menu", G_CALLBACK(on_context_menu), this);
    g_signal_connect(find_controller(), "counted-matches", G_CALLBACK(on_counted_matches), this);
    g_signal_connect(find_controller(), "failed-to-find-text", G_CALLBACK(on_failed_to_find), this);
    // The signal belongs to the session, not to one view, so the handler also runs for downloads
    // that another view on the same session began.
    if (session) {
        g_signal_connect(session.get(), "download-started", G_CALLBACK(on_download_started), this);
    }
}

// Matches handlers by their data pointer, so whatever was connected to these objects with this
// Impl as data goes at once, without keeping handler ids.
void WebView::Impl::disconnect_page_extras() {
    g_object_set_data(G_OBJECT(view.get()), owner_key, nullptr);
    g_signal_handlers_disconnect_by_data(find_controller(), this);
    if (session) {
        g_signal_handlers_disconnect_by_data(session.get(), this);
    }
    // Only the view that is the root clears the entry. Another view going away leaves it set, so
    // the remaining views still find the root in on_context_menu.
    if (share && share->root == owner) {
        share->root = nullptr;
    }
}

// True means the decision has been settled here and the caller must not settle it again; false
// leaves it untouched.
bool WebView::Impl::hand_on_external(WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type) {
    auto* action = navigation_action(decision, type);
    if (!action) {
        return false;
    }
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri || view_shows_address(uri)) {
        return false;
    }
    // Copied because the string belongs to the request, which is reached through the decision that
    // is settled before the address is used.
    const std::string address(uri);
    const bool asked_by_user = webkit_navigation_action_is_user_gesture(action);
    webkit_policy_decision_ignore(decision);
    // Without a user gesture the address is dropped silently: the navigation is still ignored and
    // the result is still true, but no signal goes out.
    if (asked_by_user) {
        owner->m_external_link.emit(address);
    }
    return true;
}

// The address is checked before the factory runs, so a refused request creates no view. Returning
// null tells WebKit that no window opens. WebKit expects the returned view to be related to the
// one that asked, which is up to the factory.
GtkWidget* WebView::Impl::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // A window opened on a local file would show it, whatever its own view then allows.
    if (!self->may_open(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)))) {
        return nullptr;
    }
    WebView* popup = self->popup_factory ? self->popup_factory() : nullptr;
    return popup ? GTK_WIDGET(popup->m_impl->view.get()) : nullptr;
}

// Arrives on the new view, not on its opener, once WebKit has the window properties;
// requested_window_size is meant to be read from then on.
void WebView::Impl::on_ready_to_show(WebKitWebView*, gpointer data) {
    static_cast<Impl*>(data)->owner->m_ready_to_show.emit();
}

// Closes nothing itself; the listeners decide what becomes of the window.
void WebView::Impl::on_close(WebKitWebView*, gpointer data) {
    static_cast<Impl*>(data)->owner->m_close_requested.emit();
}

// Handles printing that the page starts. Each path returns TRUE, which keeps WebKit from showing a
// print dialog of its own.
gboolean WebView::Impl::on_print(WebKitWebView* view, WebKitPrintOperation* operation,
                                 gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Without a gate, every request goes through.
    if (self->page_print_gate && !self->page_print_gate()) {
        return TRUE;  // dropped: nothing is printed and the page goes on
    }
    self->owner->m_print_requested.emit();
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
    // Taken before the dialog runs, because self may be destroyed meanwhile. Afterwards this local
    // copy has to be asked first, before anything is read through self.
    const std::weak_ptr<bool> alive = self->alive;
    // Returns once the dialog has closed; its window may have gone meanwhile.
    webkit_print_operation_run_dialog(operation, GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr);
    if (!alive.expired()) {
        self->owner->m_print_dialog_closed.emit();
    }
    return TRUE;
}

// Works in two passes, since removing an item while walking the list would free the node the loop
// stands on. If the entries are link, separator, inspect, separator, copy and inspect is dropped,
// the second separator goes too, leaving link, separator, copy.
gboolean WebView::Impl::on_context_menu(WebKitWebView*, WebKitContextMenu* menu,
                                        WebKitHitTestResult*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const bool can_open_windows = static_cast<bool>(self->popup_factory);
    // Asks the root view, not this one, whether anybody listens for file transfers, so a popup
    // offers downloads only if its root has a listener.
    const bool downloads_handled =
        self->share && self->share->root && !self->share->root->m_file_transfer_started.empty();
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
            // The separator flag stays as it was: a dropped entry must not count as something
            // standing between two separators.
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
        // The last item is fetched anew each round because the removal changes the list.
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(last->data);
        if (!webkit_context_menu_item_is_separator(item)) {
            break;
        }
        webkit_context_menu_remove(menu, item);
    }
    return webkit_context_menu_get_n_items(menu) == 0;  // nothing left: no menu
}

void WebView::Impl::on_counted_matches(WebKitFindController*, guint count, gpointer data) {
    static_cast<Impl*>(data)->owner->m_matches_counted.emit(count);
}

// A failed search is reported as a count of zero, so listeners need only one signal for both
// outcomes.
void WebView::Impl::on_failed_to_find(WebKitFindController*, gpointer data) {
    static_cast<Impl*>(data)->owner->m_matches_counted.emit(0);
}

// An empty function is allowed: on_create then refuses new windows, and on_context_menu passes on
// that none can be opened.
void WebView::set_popup_factory(std::function<WebView*()> factory) {
    m_impl->popup_factory = std::move(factory);
}

// Asked only for printing that the page starts; print() does not consult it.
void WebView::set_page_print_gate(std::function<bool()> gate) {
    m_impl->page_print_gate = std::move(gate);
}

// Negative values are raised to 0, so a geometry of -1 by 300 gives {0, 300}.
std::pair<int, int> WebView::requested_window_size() const {
    GdkRectangle geometry{0, 0, 0, 0};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(m_impl->view.get()),
                                          &geometry);
    return {std::max(0, geometry.width), std::max(0, geometry.height)};
}

// The list has no current item until a first page load has been committed.
bool WebView::has_shown_a_page() const {
    return webkit_back_forward_list_get_current_item(
               webkit_web_view_get_back_forward_list(m_impl->view.get())) != nullptr;
}

double WebView::zoom_level() const {
    return webkit_web_view_get_zoom_level(m_impl->view.get());
}

// The level is a factor, not a percentage: 1.5 shows the page at 150 percent.
void WebView::set_zoom_level(double level) {
    webkit_web_view_set_zoom_level(m_impl->view.get(), level);
}

// Counting and searching are separate WebKit requests whose results arrive later through the
// signals. Both get the same options and limit, so that the count fits the matches being searched.
void WebView::find(const std::string& text) {
    webkit_find_controller_count_matches(m_impl->find_controller(), text.c_str(),
                                         Impl::find_options, Impl::find_limit);
    webkit_find_controller_search(m_impl->find_controller(), text.c_str(), Impl::find_options,
                                  Impl::find_limit);
}

// Continues the search that find() began, so it needs one that has not been finished.
void WebView::find_next() {
    webkit_find_controller_search_next(m_impl->find_controller());
}

void WebView::find_previous() {
    webkit_find_controller_search_previous(m_impl->find_controller());
}

void WebView::find_finish() {
    webkit_find_controller_search_finish(m_impl->find_controller());
}

// Blocks until the dialog is closed, and emits neither of the print signals that on_print does.
void WebView::print(Gtk::Window& parent) {
    GObjectPtr<WebKitPrintOperation> operation(webkit_print_operation_new(m_impl->view.get()));
    webkit_print_operation_run_dialog(operation.get(), parent.gobj());
}

}  // namespace tradewick::components
