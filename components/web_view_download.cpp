// Files the page's context fetches to save rather than show.

#include "components/web_view.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <utility>

#include "components/web_view_impl.h"

namespace tradewick::components {

struct Download::Impl {
    Download* owner = nullptr;
    GObjectPtr<WebKitDownload> download;
    std::string suggested;
    std::string destination;
    bool ended = false;
    // Asked once only: the engine answers each cancel when it is done, and the answer to a
    // second one finds the download already let go, which crashes the engine.
    bool cancel_asked = false;
    // Stays saved unless on_failed changes it, so a finish with no failure before it counts as a
    // success.
    DownloadEnd end = DownloadEnd::saved;
    std::string reason;

    // Takes a reference of its own, so the engine's object outlives the signal that delivered it.
    explicit Impl(WebKitDownload* d) : download(WEBKIT_DOWNLOAD(g_object_ref(d))) {}

    void cancel() {
        if (ended || cancel_asked) {
            return;
        }
        cancel_asked = true;
        webkit_download_cancel(download.get());
    }

    void connect() {
        g_signal_connect(download.get(), "decide-destination", G_CALLBACK(on_decide_destination),
                         this);
        g_signal_connect(download.get(), "failed", G_CALLBACK(on_failed), this);
        g_signal_connect(download.get(), "finished", G_CALLBACK(on_finished), this);
    }

    // The name exactly as the server wrote it: the engine puts "_" in place of characters
    // that reorder text, which leaves "invoice_fdp.exe" where the name is "invoicefdp.exe"
    // once they are taken out (safe_file_name). Empty when the answer names no file.
    static std::string server_file_name(WebKitDownload* download) {
        WebKitURIResponse* response = webkit_download_get_response(download);
        SoupMessageHeaders* headers =
            response ? webkit_uri_response_get_http_headers(response) : nullptr;
        GHashTable* params = nullptr;
        if (!headers || !soup_message_headers_get_content_disposition(headers, nullptr, &params)) {
            return {};
        }
        // libsoup has decoded an RFC 5987 filename* into it, preferred over a plain filename.
        const auto* name = static_cast<const char*>(g_hash_table_lookup(params, "filename"));
        // Copied before the table is destroyed, since name points into it.
        std::string result = name ? name : "";
        g_hash_table_destroy(params);
        return result;
    }

    // Handled later: the download waits, writing nothing, until a destination is set.
    static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_filename,
                                          gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->suggested = server_file_name(download);
        if (self->suggested.empty()) {
            self->suggested = suggested_filename ? suggested_filename : "";
        }
        // A slot may call save_to() or cancel() from inside this emit, so suggested is filled in
        // before it.
        self->owner->m_destination_needed.emit(self->suggested);
        return TRUE;
    }

    // Only records the outcome. The engine raises finished after failed too, so ended is raised
    // from on_finished alone and comes once either way.
    static void on_failed(WebKitDownload*, GError* error, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR,
                            WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
            self->end = DownloadEnd::cancelled;
        } else {
            self->end = DownloadEnd::failed;
            self->reason = error ? error->message : "";
        }
    }

    static void on_finished(WebKitDownload*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (self->ended) {
            return;
        }
        self->ended = true;
        self->owner->m_ended.emit(self->end, self->reason);
    }
};

Download::Download(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {
    m_impl->owner = this;
    m_impl->connect();
}

Download::~Download() {
    g_signal_handlers_disconnect_by_data(m_impl->download.get(), m_impl.get());
    m_impl->cancel();
}

std::string Download::uri() const {
    WebKitURIRequest* request = webkit_download_get_request(m_impl->download.get());
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? uri : "";
}

WebView* Download::view() const {
    return WebViewPageExtras::owner_of(webkit_download_get_web_view(m_impl->download.get()));
}

std::string Download::suggested_name() const {
    return m_impl->suggested;
}

std::string Download::destination() const {
    return m_impl->destination;
}

void Download::save_to(const std::string& file_name) {
    if (m_impl->ended || m_impl->cancel_asked || !m_impl->destination.empty()) {
        return;
    }
    // This engine's API takes the destination as a file: URI.
    gchar* uri = g_filename_to_uri(file_name.c_str(), nullptr, nullptr);
    if (!uri) {
        m_impl->cancel();  // no absolute path: nothing is written
        return;
    }
    m_impl->destination = file_name;
    webkit_download_set_allow_overwrite(m_impl->download.get(), TRUE);
    webkit_download_set_destination(m_impl->download.get(), uri);
    g_free(uri);
}

void Download::cancel() {
    m_impl->cancel();
}

bool is_page_download(WebKitPolicyDecision* decision) {
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) {
        return false;
    }
    const char* mime = webkit_uri_response_get_mime_type(
        webkit_response_policy_decision_get_response(response_decision));
    return response_is_download(
        mime ? mime : "",
        webkit_response_policy_decision_is_mime_type_supported(response_decision));
}

void WebViewPageExtras::on_download_started(WebKitWebContext*, WebKitDownload* download,
                                            gpointer data) {
    auto* self = static_cast<WebViewPageExtras*>(data);
    auto wrapped = std::make_shared<Download>(std::make_unique<Download::Impl>(download));
    self->m_view.owner.signal_file_transfer_started().emit(wrapped);
}

}  // namespace tradewick::components
