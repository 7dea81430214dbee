// The web view's page extras part: windows the page opens, links for other programs, the
// context menu, downloads, find and print.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "components/web_view.h"
#include "components/web_view_engine.h"

namespace tradewick::components {

class WebViewPageExtras {
  public:
    explicit WebViewPageExtras(WebView::Impl& view) : m_view(view) {}
    ~WebViewPageExtras() { disconnect(); }
    WebViewPageExtras(const WebViewPageExtras&) = delete;
    WebViewPageExtras& operator=(const WebViewPageExtras&) = delete;

    // Marks the view as ours (owner_of) and follows the page's requests; once the engine's view
    // exists. `opener`: the extras of the view whose page opened this one's window, or null;
    // `context`: the context this view made, whose downloads it sees through, or null.
    void connect(WebViewPageExtras* opener, WebKitWebContext* context);
    void disconnect();

    // The WebView around a WebKitWebView of ours, while it has one.
    static WebView* owner_of(WebKitWebView* view);

    // Addresses of other programs' schemes never load here; a click hands them on. True when
    // the decision was taken.
    bool hand_on_external(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

    void set_popup_factory(std::function<WebView*(PopupEngine)> factory) {
        m_popup_factory = std::move(factory);
    }
    void set_page_print_gate(std::function<bool()> gate) { m_page_print_gate = std::move(gate); }

    void find(const std::string& text);
    void find_next();
    void find_previous();
    void find_finish();
    void print(Gtk::Window& parent);

  private:
    WebKitFindController* find_controller() const;

    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer data);
    static void on_ready_to_show(WebKitWebView*, gpointer data);
    static void on_close(WebKitWebView*, gpointer data);
    static gboolean on_enter_fullscreen(WebKitWebView*, gpointer data);
    // Only the page's own site asks for a password, in the engine's dialog, which names it.
    static gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request,
                                    gpointer data);
    // Pointer lock is refused; the engine would grant it without a word to the shopper.
    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                          gpointer data);
    // Runs the print dialog itself, so the window knows when it has closed.
    static gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer data);
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                    WebKitHitTestResult*, gpointer data);
    static void on_counted_matches(WebKitFindController*, guint count, gpointer data);
    static void on_failed_to_find(WebKitFindController*, gpointer data);
    // A download no one takes is cancelled as its last reference goes (web_view_download.cpp).
    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data);

    WebView::Impl& m_view;

    // What every view of one context shares: the view that made the context, while it lives.
    struct ContextShare {
        WebView* root = nullptr;
    };
    std::shared_ptr<ContextShare> m_share;
    WebKitWebContext* m_context = nullptr;  // the one this view made, if any
    std::function<WebView*(PopupEngine)> m_popup_factory;
    std::function<bool()> m_page_print_gate;
    // Gone with the view: tells a dialog's nested loop, on its return, that the view went
    // meanwhile.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_connected = false;

    static constexpr const char* owner_key = "tradewick-web-view";
    static constexpr auto find_options = static_cast<WebKitFindOptions>(
        WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND);
    static constexpr guint find_limit = 1000;
};

/// The page's own answer is saved rather than shown (see response_is_download).
bool is_page_download(WebKitPolicyDecision* decision);

}  // namespace tradewick::components
