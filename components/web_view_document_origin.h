// The web view's document origin part: whose the document on screen is, as it says of itself,
// for documents whose address names no origin (one a page opened empty and wrote into, a
// javascript: address, about:blank).
#pragma once

#include <webkit2/webkit2.h>

#include "components/web_view.h"
#include "components/web_view_engine.h"
#include "core/origin.h"

namespace tradewick::components {

class WebViewDocumentOrigin {
  public:
    explicit WebViewDocumentOrigin(WebView::Impl& view) : m_view(view) {}
    ~WebViewDocumentOrigin() { disconnect(); }
    WebViewDocumentOrigin(const WebViewDocumentOrigin&) = delete;
    WebViewDocumentOrigin& operator=(const WebViewDocumentOrigin&) = delete;

    // Once the engine's view exists. A view made for a page's window holds what that page put
    // there from the start, so its document is not known until asked; one of our own has none
    // until it commits one.
    void connect(bool made_for_a_page);
    void disconnect();

    const DocumentOrigin& origin() const { return m_origin; }

    // A new document has committed: not known until it answers.
    void document_changed();
    // Asks the document again, keeping what is known until it answers.
    void ask();
    // The engine wants the view shown: asks first, and raises ready_to_show once the answer
    // has come, so a window opens with its strip right.
    void ask_before_showing();

  private:
    static void on_answer(GObject* view, GAsyncResult* result, gpointer data);

    WebView::Impl& m_view;
    DocumentOrigin m_origin;
    // Each question has its number; an answer to an earlier one is about an earlier document.
    unsigned m_asked = 0;
    bool m_show_when_answered = false;
    GObjectPtr<GCancellable> m_cancellable{g_cancellable_new()};
    bool m_connected = false;
    bool m_made_for_a_page = false;
};

}  // namespace tradewick::components
