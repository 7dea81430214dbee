// Our pages in place of a page that failed.

#include "components/web_view_failure_pages.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <utility>

#include "components/web_view_impl.h"

namespace tradewick::components {

namespace {

// Loads that end this way were stopped or handed elsewhere (a download, media) and are no
// failure the user needs to be told of.
bool is_cancellation(const GError* error) {
    return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
           g_error_matches(error, WEBKIT_POLICY_ERROR,
                           WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
           g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

// How often a load broken off by itself is asked for again. Where the engine's race breaks a
// load off about one try in six (measured with every CPU of the machine kept busy), three more
// tries leave about one refused site in a thousand shown as broken off.
constexpr int broken_off_retries = 3;

struct BodyCheck {
    WebViewFailurePages* pages;
    GObjectPtr<GCancellable> cancellable;  // cancelled once pages is gone or has moved on
    unsigned serial;
};

}  // namespace

void WebViewFailurePages::show(PageFailure failure) {
    cancel_body_check();
    m_view.watchdog.answer_came();
    failure.of_portal = failure_of_portal(failure.address, m_view.portal_base);
    const std::string html = error_page_html(failure);
    const std::string address = failure.address.empty() ? "about:blank" : failure.address;
    m_shown = std::move(failure);
    m_our_page_starting = true;
    webkit_web_view_load_alternate_html(m_view.web_view(), html.c_str(), address.c_str(), nullptr);
}

bool WebViewFailurePages::load_changed(WebKitLoadEvent event) {
    if (event == WEBKIT_LOAD_STARTED) {
        ++m_load_serial;
        cancel_body_check();
        m_response_status = 0;
        m_response_mime.clear();
        if (std::exchange(m_our_page_starting, false)) {
            return true;
        }
        m_before_load = std::exchange(m_shown, std::nullopt);
    } else if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
        m_before_load.reset();
        if (event == WEBKIT_LOAD_COMMITTED) {
            m_retried_address.clear();
        }
    }
    return false;
}

void WebViewFailurePages::note_response(WebKitResponsePolicyDecision* decision) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    m_response_status = webkit_uri_response_get_status_code(response);
    const char* mime = webkit_uri_response_get_mime_type(response);
    m_response_mime = mime ? mime : "";
}

void WebViewFailurePages::check_error_answer() {
    if (m_response_status < 400 || m_shown) {
        return;
    }
    WebKitWebResource* resource = webkit_web_view_get_main_resource(m_view.web_view());
    if (!resource) {
        return;
    }
    m_body_check.reset(g_cancellable_new());
    auto* check = new BodyCheck{
        this, GObjectPtr<GCancellable>(G_CANCELLABLE(g_object_ref(m_body_check.get()))),
        m_load_serial};
    webkit_web_resource_get_data(resource, m_body_check.get(), &on_body_read, check);
}

void WebViewFailurePages::on_body_read(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyCheck> check(static_cast<BodyCheck*>(data));
    gsize length = 0;
    GError* error = nullptr;
    guchar* bytes =
        webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result, &length, &error);
    // The engine hands an empty body over as one NUL.
    if (!bytes || (length == 1 && bytes[0] == 0)) {
        length = 0;
    }
    const std::string body(reinterpret_cast<const char*>(bytes), length);
    g_free(bytes);
    g_clear_error(&error);  // no body to read is an empty body
    if (g_cancellable_is_cancelled(check->cancellable.get())) {
        return;  // the view is gone or has moved on: pages must not be touched
    }
    WebViewFailurePages* self = check->pages;
    self->m_body_check.reset();
    if (self->m_load_serial != check->serial || self->m_view.navigation.busy()) {
        return;
    }
    if (!keeps_server_error_page(self->m_response_mime, body)) {
        const std::string address = view_address(self->m_view.web_view());
        self->show(http_failure(address, static_cast<int>(self->m_response_status),
                                self->m_response_mime, body.size(),
                                failure_of_portal(address, self->m_view.portal_base)));
    }
}

void WebViewFailurePages::load_failed(WebKitLoadEvent event, const char* uri, GError* error,
                                      bool stopped) {
    if (is_cancellation(error)) {
        // Stopped or replaced: the page shown stays, no error page. Cancelled before it
        // committed, the view still shows the page before, ours about a failure included.
        if (event != WEBKIT_LOAD_COMMITTED && !m_shown) {
            m_shown = std::exchange(m_before_load, std::nullopt);
        }
        if (!stopped && event != WEBKIT_LOAD_COMMITTED && uri &&
            g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            check_broken_off(uri);
        }
        return;
    }
    // A failure of our own page, or of a load the user stopped, shows nothing more.
    if (m_our_page_starting || stopped) {
        return;
    }
    PageFailure failure{
        problem_for_error(error->domain, error->code, event == WEBKIT_LOAD_COMMITTED),
        uri ? uri : "", error->message ? error->message : ""};
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST)) {
        failure.problem = LoadProblem::file_unreadable;
    }
    show(std::move(failure));
}

void WebViewFailurePages::certificate_refused(const char* uri, GTlsCertificateFlags errors) {
    show({LoadProblem::untrusted, uri ? uri : "", certificate_problems(errors)});
}

void WebViewFailurePages::stop_retrying() {
    m_broken_off_check.stop();
}

void WebViewFailurePages::forget_answer() {
    cancel_body_check();
}

void WebViewFailurePages::show_engine_ended(std::string why) {
    if (m_shown && m_shown->problem == LoadProblem::engine_ended) {
        return;
    }
    std::string address = m_shown ? m_shown->address : view_address(m_view.web_view());
    show({LoadProblem::engine_ended, std::move(address), std::move(why)});
}

void WebViewFailurePages::cancel_body_check() {
    if (m_body_check) {
        g_cancellable_cancel(m_body_check.get());
        m_body_check.reset();
    }
}

void WebViewFailurePages::check_broken_off(const std::string& address) {
    m_broken_off_serial = m_load_serial;
    m_broken_off_address = address;
    m_broken_off_check.start(250, [this] { on_broken_off_check(); });
}

void WebViewFailurePages::on_broken_off_check() {
    if (m_load_serial != m_broken_off_serial || m_view.navigation.busy()) {
        return;
    }
    if (m_retried_address != m_broken_off_address) {
        m_retried_address = m_broken_off_address;
        m_retries = 0;
    }
    if (m_retries < broken_off_retries) {
        ++m_retries;
        webkit_web_view_load_uri(m_view.web_view(), m_broken_off_address.c_str());
    } else {
        m_retried_address.clear();
        show({LoadProblem::other, m_broken_off_address,
              "The connection was broken off before the page came."});
    }
}

}  // namespace tradewick::components
