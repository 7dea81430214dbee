// The web view's failure pages part: our own pages in place of a page that failed.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "components/web_view.h"
#include "components/web_view_engine.h"
#include "core/error_page.h"

namespace tradewick::components {

class WebViewFailurePages {
  public:
    explicit WebViewFailurePages(WebView::Impl& view) : m_view(view) {}
    ~WebViewFailurePages() { forget_answer(); }
    WebViewFailurePages(const WebViewFailurePages&) = delete;
    WebViewFailurePages& operator=(const WebViewFailurePages&) = delete;

    // The failure whose page of ours is on screen, if one is.
    const std::optional<PageFailure>& shown() const { return m_shown; }
    // One of our pages has been asked for and its load has not started yet.
    bool our_page_starting() const { return m_our_page_starting; }

    // Replaces the page with ours about `failure`, loaded as alternate HTML so the address
    // stays the failed one and a reload retries it. Our page's own load is not checked again,
    // so it cannot turn into a loop.
    void show(PageFailure failure);
    // Follows the page's loads: a new load forgets the old failure. True when the load that
    // started is one of our pages.
    bool load_changed(WebKitLoadEvent event);
    // The answer to the page's own request in the load under way.
    void note_response(WebKitResponsePolicyDecision* decision);
    // An error answer is shown as it came only when it is a page (keeps_server_error_page);
    // whether it is one is known once its body has been read. After a load has finished.
    void check_error_answer();
    // `stopped`: a Stop had not settled when it failed.
    void load_failed(WebKitLoadEvent event, const char* uri, GError* error, bool stopped);
    void certificate_refused(const char* uri, GTlsCertificateFlags errors);
    // A load the network layer broke off is not asked for again (after a Stop).
    void stop_retrying();
    // Drops what is known of the answer under way (the engine ended, the view goes).
    void forget_answer();
    // The page engine ended for `why`: our page says so, unless it already does.
    void show_engine_ended(std::string why);

  private:
    void cancel_body_check();
    // Waits a moment: a load replacing the broken one starts meanwhile, and then nothing is done.
    void check_broken_off(const std::string& address);
    void on_broken_off_check();
    static void on_body_read(GObject* source, GAsyncResult* result, gpointer data);

    WebView::Impl& m_view;

    std::optional<PageFailure> m_shown;
    // The failure shown when the load under way started: still on screen until that load
    // commits, and shown again if it is cancelled before then.
    std::optional<PageFailure> m_before_load;
    bool m_our_page_starting = false;  // asked for, its load not started yet

    // A load the network layer broke off by itself, with no Stop and nothing replacing it:
    // asked for again a few times, and if broken off each time, our page says so. The engine
    // opens a connection ahead of each load the view is sent on (a pick, Home, a try again),
    // and when that connection refuses the site's certificate just as the load takes it over,
    // the load ends as cancelled, not refused. Each try meets that race on its own.
    Timeout m_broken_off_check;
    unsigned m_broken_off_serial = 0;
    std::string m_broken_off_address;
    std::string m_retried_address;
    int m_retries = 0;  // of m_retried_address

    // The answer to the page's own request in the load under way: an error status may come
    // with no page of its own, which leaves a blank view.
    unsigned m_load_serial = 0;
    guint m_response_status = 0;
    std::string m_response_mime;
    GObjectPtr<GCancellable> m_body_check;
};

}  // namespace tradewick::components
