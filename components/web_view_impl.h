// The web view's insides, shared by the files that implement it (web_view*.cpp) and by no one
// else: callers see web_view.h only. The view's concerns each own their state in a part of
// their own (navigation, failure pages, watchdog, page extras); Impl holds the engine's view and
// the parts, and hands each engine event that concerns several of them on in a fixed order.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>

#include "components/web_view.h"
#include "components/web_view_document_origin.h"
#include "components/web_view_engine.h"
#include "components/web_view_failure_pages.h"
#include "components/web_view_navigation.h"
#include "components/web_view_page_extras.h"
#include "components/web_view_watchdog.h"

namespace tradewick::components {

struct WebView::Impl {
    // `opener`: the view of the page that asked for this one's window, or null; `engine`: whether
    // this one shares its page process.
    Impl(WebView& owner, Impl* opener, PopupEngine engine);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    WebView& owner;
    // Only a view with no opener makes a context; one made for a page's window has none here
    // and uses its opener's through the related view.
    GObjectPtr<WebKitWebContext> context;
    GObjectPtr<WebKitWebView> view;
    Gtk::Widget* widget = nullptr;  // gtkmm's wrapper, owned by the C object
    // The portal's address; our pages about a failure elsewhere name that site instead.
    std::string portal_base;

    // Declared after the view: they go first, and their timers with them.
    WebViewNavigation navigation{*this};
    WebViewFailurePages failures{*this};
    WebViewWatchdog watchdog{*this};
    WebViewPageExtras extras{*this};
    WebViewDocumentOrigin document_origin{*this};

    // The shopper's clicks and keys in the view and the commands that load a page in it: what
    // lets a page open one window or start one download.
    std::uint64_t shopper_actions = 0;

    WebKitWebView* web_view() const { return view.get(); }
    // Names the view after its page for assistive technologies.
    void tell_assistive_technologies();

  private:
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
    // A failed load gets our page; a cancelled one keeps the page shown.
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, char* uri, GError* error,
                                   gpointer data);
    // Refused outright: no exception is added and the page offers no way past.
    static gboolean on_load_failed_with_tls_errors(WebKitWebView*, char* uri, GTlsCertificate*,
                                                   GTlsCertificateFlags errors, gpointer data);
    static void on_title_changed(GObject*, GParamSpec*, gpointer data);
    static gboolean on_shopper_input(GtkWidget*, GdkEvent*, gpointer data);
    static gboolean on_focus(GtkWidget* widget, GtkDirectionType direction, gpointer data);
    static gboolean on_tab_to_page(gpointer data);
    static void on_page_focus_cleared(GObject* view, GAsyncResult* result, gpointer data);

    // The Tab that brought the focus into the view, handed on to the page once it has the focus.
    std::unique_ptr<GdkEvent, decltype(&gdk_event_free)> m_entering_tab{nullptr, gdk_event_free};
    guint m_entering_tab_source = 0;
    GObjectPtr<GCancellable> m_entering_tab_cancellable{g_cancellable_new()};
};

}  // namespace tradewick::components
