// Whose the document on screen is, asked of the document itself.

#include "components/web_view_document_origin.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "components/web_view_impl.h"

namespace tradewick::components {

namespace {

// A world of its own, so the page's scripts cannot redefine what is read.
constexpr const char* script_world = "tradewick-origin";

struct Question {
    WebViewDocumentOrigin* part;
    GObjectPtr<GCancellable> cancellable;  // cancelled once part is gone
    unsigned number;
};

}  // namespace

void WebViewDocumentOrigin::connect(bool made_for_a_page) {
    // A page that writes into a document writes one of its own origin, so the document is
    // asked as it commits and as a window opens, and not as its address moves: a script run
    // between a navigation's approval and its answer can break the load off (a refused
    // certificate then came as a cancelled load).
    m_origin = made_for_a_page ? DocumentOrigin() : no_document;
    m_made_for_a_page = made_for_a_page;
    m_connected = true;
}

void WebViewDocumentOrigin::disconnect() {
    if (!m_connected) {
        return;
    }
    m_connected = false;
    g_cancellable_cancel(m_cancellable.get());
}

void WebViewDocumentOrigin::document_changed() {
    m_origin.reset();
    ask();
}

void WebViewDocumentOrigin::ask() {
    if (!m_connected) {
        return;
    }
    // No page can write into the main view's document at an address of its own (another site
    // cannot reach it): only its blank documents are asked, and the engine's page scripts stay
    // out of this process for every other page.
    if (!m_made_for_a_page && !names_no_origin(view_address(m_view.web_view()))) {
        return;
    }
    auto* question = new Question{
        this, GObjectPtr<GCancellable>(G_CANCELLABLE(g_object_ref(m_cancellable.get()))),
        ++m_asked};
    webkit_web_view_evaluate_javascript(m_view.web_view(), "self.origin", -1, script_world, nullptr,
                                        m_cancellable.get(), &on_answer, question);
}

void WebViewDocumentOrigin::ask_before_showing() {
    m_show_when_answered = true;
    ask();
}

void WebViewDocumentOrigin::on_answer(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Question> question(static_cast<Question*>(data));
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    g_clear_error(&error);
    DocumentOrigin answer;
    if (value) {
        if (jsc_value_is_string(value)) {
            char* text = jsc_value_to_string(value);
            answer = *text ? text : "null";  // empty stands for no document at all
            g_free(text);
        }
        g_object_unref(value);
    }
    if (g_cancellable_is_cancelled(question->cancellable.get())) {
        return;  // the view is gone
    }
    WebViewDocumentOrigin* self = question->part;
    if (question->number == self->m_asked) {
        // No answer (the engine ended, or the document would not say): not known, so not ours.
        self->m_origin = answer;
        self->m_view.owner.signal_address_changed().emit();
        // Shown without an answer too: the strip then stands as for a document of no known
        // origin.
        if (self->m_show_when_answered) {
            self->m_show_when_answered = false;
            self->m_view.owner.signal_ready_to_show().emit();
        }
    }
}

}  // namespace tradewick::components
