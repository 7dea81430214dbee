/*
 * A small HTTP server for one folder, limited to IPv4 loopback, whose answers can be scripted,
 * delayed or held back. Each request is logged, shown to the on_request handler and given its full
 * response; if its path is held or delayed, the message is then paused and kept in m_pending until
 * a release or a timer sends it. The settings are looked up by decoded path, and for holds and
 * delays an entry under the empty path covers every path. Call start() before expecting requests:
 * it also picks the main context on which the delay timers run.
 */
#include "portal_server.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

#include <libsoup/soup.h>

namespace tradewick::portal {

namespace {

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

// Answers with the status as a line of text, for example "404 Not Found". The body is a local
// string, so libsoup has to copy it.
void set_plain_status(SoupServerMessage* message, guint status) {
    const char* reason = soup_status_get_phrase(status);
    std::string body = std::to_string(status) + " " + (reason ? reason : "") + "\n";
    soup_server_message_set_status(message, status, nullptr);
    soup_server_message_set_response(message, "text/plain; charset=utf-8", SOUP_MEMORY_COPY,
                                     body.data(), body.size());
}

}  // namespace

// Builds the path from text alone, without looking at the disk. With root "/srv", "/a//./b.css"
// becomes "/srv/a/b.css" and "/" becomes "/srv". Any ".." segment is refused, even in "/a/../b",
// which would stay inside the root.
std::optional<std::string> file_under_root(const std::string& root_dir,
                                           const std::string& decoded_path) {
    if (decoded_path.empty() || decoded_path.front() != '/') {
        return std::nullopt;
    }
    std::string result = root_dir;
    std::size_t start = 1;
    // At start == size() the last segment is empty, as after a trailing slash; substr() still
    // accepts that position.
    while (start <= decoded_path.size()) {
        std::size_t end = decoded_path.find('/', start);
        if (end == std::string::npos) {
            end = decoded_path.size();
        }
        const std::string segment = decoded_path.substr(start, end - start);
        if (segment == "..") {
            return std::nullopt;
        }
        if (!segment.empty() && segment != ".") {
            result += '/';
            result += segment;
        }
        start = end + 1;
    }
    return result;
}

std::string content_type_for(const std::string& file_name) {
    static const std::map<std::string, std::string> types = {
        {"htm", "text/html; charset=utf-8"},
        {"html", "text/html; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"txt", "text/plain; charset=utf-8"},
        {"gif", "image/gif"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"ico", "image/x-icon"},
    };
    const std::size_t slash = file_name.rfind('/');
    const std::size_t dot = file_name.rfind('.');
    // The dot must come after the last slash: "/v1.2/readme" has no extension and gets the
    // fallback type, while "/v1.2/logo.PNG" is looked up as "png".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string ext = file_name.substr(dot + 1);
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (auto it = types.find(ext); it != types.end()) {
            return it->second;
        }
    }
    return "application/octet-stream";
}

void PortalServer::ServerUnref::operator()(SoupServer* server) const {
    g_object_unref(server);
}

PortalServer::PortalServer(std::string root_dir) {
    // Made absolute once, so a later change of the working directory does not move the root.
    GCharPtr absolute(g_canonicalize_filename(root_dir.c_str(), nullptr));
    m_root_dir = absolute.get();
    // raw-paths: we decode and check the path ourselves, so the log shows what a client asked
    // for and the ".." rule is ours, not only libsoup's.
    m_server.reset(static_cast<SoupServer*>(g_object_new(
        SOUP_TYPE_SERVER, "raw-paths", TRUE, "server-header", "tradewick-portal", nullptr)));
    // A null path makes this the handler for all paths. It receives a bare this, which is why the
    // destructor removes it.
    soup_server_add_handler(m_server.get(), nullptr, &PortalServer::handle_request, this, nullptr);
}

PortalServer::~PortalServer() {
    // Our timers and signal handlers point at this object: cut them first, then let libsoup
    // close the connections (it drops the paused messages with them), then our references.
    std::vector<SoupServerMessage*> dropped;
    for (Pending& pending : m_pending) {
        if (pending.timer) {
            g_source_destroy(pending.timer);
            g_source_unref(pending.timer);
        }
        g_signal_handler_disconnect(pending.message, pending.finished_handler);
        // The reference taken in defer() is kept until the server has disconnected, so the message
        // outlives that step.
        dropped.push_back(pending.message);
    }
    m_pending.clear();
    soup_server_remove_handler(m_server.get(), nullptr);
    soup_server_disconnect(m_server.get());
    for (SoupServerMessage* message : dropped) {
        g_object_unref(message);
    }
    m_server.reset();
    // The context is null unless start() succeeded.
    if (m_context) {
        g_main_context_unref(m_context);
    }
}

unsigned PortalServer::start(unsigned port, const std::string& host) {
    // m_port is 0 until listening succeeds, so a start() that threw may be tried again.
    if (m_port != 0) {
        throw std::logic_error("PortalServer::start called twice");
    }
    const std::string where = host + ":" + std::to_string(port);
    // Checked before the cast to 16 bits below, which would turn 65536 into 0, a request for any
    // free port.
    if (port > 65535) {
        throw std::runtime_error("cannot listen on " + where + ": not a port number");
    }
    GInetAddress* address = g_inet_address_new_from_string(host.c_str());
    const bool loopback = address && g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV4 &&
                          g_inet_address_get_is_loopback(address);
    if (!loopback) {
        if (address) {
            g_object_unref(address);
        }
        throw std::runtime_error("cannot listen on " + where + ": not an IPv4 loopback address");
    }
    GSocketAddress* socket_address = g_inet_socket_address_new(address, static_cast<guint16>(port));
    g_object_unref(address);
    GError* error = nullptr;
    const bool listening = soup_server_listen(m_server.get(), socket_address,
                                              static_cast<SoupServerListenOptions>(0), &error);
    g_object_unref(socket_address);
    if (!listening) {
        std::string reason = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("cannot listen on " + where + ": " + reason);
    }
    // Port 0 lets the system choose, so the real port is read back from the server.
    GSList* uris = soup_server_get_uris(m_server.get());
    if (uris) {
        m_port = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    if (m_port == 0) {
        soup_server_disconnect(m_server.get());
        throw std::runtime_error("listening on " + host + " gave no port");
    }
    m_host = host;
    // The delay timers must run on the loop that serves the requests, so the context current at
    // start() is kept, with a reference of our own.
    m_context = g_main_context_ref_thread_default();
    return m_port;
}

std::string PortalServer::base_url() const {
    return m_port == 0 ? std::string() : "http://" + m_host + ":" + std::to_string(m_port);
}

void PortalServer::on_request(std::function<void(const std::string& path)> handler) {
    m_on_request = std::move(handler);
}

// A scripted answer is found before any file is looked for, so it can replace a real file or stand
// for one that does not exist. Setting the same path again replaces the earlier answer.
void PortalServer::set_answer(std::string path, unsigned status,
                              std::vector<std::pair<std::string, std::string>> headers) {
    m_answers[std::move(path)] = Answer{status, std::move(headers)};
}

// Applies to requests that arrive later; a timer already running keeps its time. Zero drops the
// path's own entry, after which the delay under the empty path, if set, applies again.
void PortalServer::set_delay(std::string path, unsigned ms) {
    if (ms == 0) {
        m_delays.erase(path);
    } else {
        m_delays[std::move(path)] = ms;
    }
}

void PortalServer::hold(std::string path) {
    m_holds.insert(std::move(path));
}

// Sends the waiting messages that no hold covers any more. Releasing "/a" while the empty path is
// held sends nothing, and releasing the empty path leaves "/a" waiting if it has a hold of its
// own.
void PortalServer::release(std::string path) {
    m_holds.erase(path);
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        // finish_pending() erases this entry, so the next one is taken first.
        auto next = std::next(it);
        if (!it->timer && !is_held(it->path)) {
            finish_pending(it, true);
        }
        it = next;
    }
}

void PortalServer::release_all() {
    m_holds.clear();
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        auto next = std::next(it);
        // An entry with a timer is delayed, not held, and goes out when its time is up.
        if (!it->timer) {
            finish_pending(it, true);
        }
        it = next;
    }
}

bool PortalServer::is_held(const std::string& path) const {
    return m_holds.count(path) != 0 || m_holds.count(std::string()) != 0;
}

// The path's own delay beats the general one: with 50 for "/a" and 200 for the empty path, "/a"
// waits 50 ms and other paths 200.
unsigned PortalServer::delay_for(const std::string& path) const {
    if (auto it = m_delays.find(path); it != m_delays.end()) {
        return it->second;
    }
    if (auto it = m_delays.find(std::string()); it != m_delays.end()) {
        return it->second;
    }
    return 0;
}

void PortalServer::handle_request(SoupServer*, SoupServerMessage* message, const char* path,
                                  GHashTable*, gpointer self_ptr) {
    auto* self = static_cast<PortalServer*>(self_ptr);
    // With raw-paths the path is still percent-encoded; NULL means it held "%00" or bad escapes.
    GCharPtr decoded(g_uri_unescape_string(path, nullptr));
    const std::string logged = decoded ? decoded.get() : path;
    // Logging and the handler come before the answer is made, so the handler can still set an
    // answer, a delay or a hold for this very request.
    self->m_log.push_back(logged);
    if (self->m_on_request) {
        self->m_on_request(logged);
    }

    if (!decoded) {
        set_plain_status(message, SOUP_STATUS_BAD_REQUEST);
        return;
    }
    // The response is complete before any wait, so a file changed during a hold is still sent as
    // it was when the request came.
    self->serve(message, logged);

    // A hold wins over a delay; the 0 means that no timer is set.
    if (self->is_held(logged)) {
        self->defer(message, logged, 0);
    } else if (unsigned ms = self->delay_for(logged); ms != 0) {
        self->defer(message, logged, ms);
    }
}

void PortalServer::serve(SoupServerMessage* message, const std::string& decoded_path) const {
    const char* method = soup_server_message_get_method(message);
    // libsoup's method names are interned strings, so comparing the pointers is enough.
    if (method != SOUP_METHOD_GET && method != SOUP_METHOD_HEAD) {
        soup_message_headers_replace(soup_server_message_get_response_headers(message), "Allow",
                                     "GET, HEAD");
        set_plain_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED);
        return;
    }
    if (auto it = m_answers.find(decoded_path); it != m_answers.end()) {
        set_plain_status(message, it->second.status);
        for (const auto& [name, value] : it->second.headers) {
            // Replacing lets a scripted header override the plain text type set above; of two
            // headers with the same name the last one stays.
            soup_message_headers_replace(soup_server_message_get_response_headers(message),
                                         name.c_str(), value.c_str());
        }
        return;
    }
    const std::optional<std::string> file = file_under_root(m_root_dir, decoded_path);
    if (!file) {
        set_plain_status(message, SOUP_STATUS_FORBIDDEN);
        return;
    }
    gchar* contents = nullptr;
    gsize length = 0;
    // A folder is not a regular file, so "/" answers 404 unless it has a scripted answer.
    if (!g_file_test(file->c_str(), G_FILE_TEST_IS_REGULAR) ||
        !g_file_get_contents(file->c_str(), &contents, &length, nullptr)) {
        set_plain_status(message, SOUP_STATUS_NOT_FOUND);
        return;
    }
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    // Refresh in the browser must reach the server again, so the tests can see it in the log.
    soup_message_headers_replace(soup_server_message_get_response_headers(message), "Cache-Control",
                                 "no-cache");
    // libsoup takes over the buffer and frees it, so it must not be freed here.
    soup_server_message_set_response(message, content_type_for(*file).c_str(), SOUP_MEMORY_TAKE,
                                     contents, length);
}

// Parks a message whose response is ready. The signal handler and the timer both get the address
// of the list entry, so entries must not move in memory; a std::list ensures that.
void PortalServer::defer(SoupServerMessage* message, const std::string& path, unsigned delay_ms) {
    m_pending.push_back(Pending{});
    Pending& pending = m_pending.back();
    pending.owner = this;
    pending.message = static_cast<SoupServerMessage*>(g_object_ref(message));
    pending.path = path;
    // The message can end without us (its connection fails once it is written to); it must then
    // leave our list.
    pending.finished_handler = g_signal_connect(
        message, "finished", G_CALLBACK(&PortalServer::on_message_finished), &pending);
    if (delay_ms != 0) {
        pending.timer = g_timeout_source_new(delay_ms);
        g_source_set_callback(pending.timer, &PortalServer::on_delay_elapsed, &pending, nullptr);
        g_source_attach(pending.timer, m_context);
    }
    soup_server_message_pause(message);
}

// Ends one wait, for whatever reason. The timer and signal handler go first because they point at
// the entry, and the message pointer is copied out because erase() destroys the entry. The
// reference from defer() is dropped last, after the message has been resumed if send is true.
void PortalServer::finish_pending(std::list<Pending>::iterator it, bool send) {
    if (it->timer) {
        g_source_destroy(it->timer);
        g_source_unref(it->timer);
    }
    g_signal_handler_disconnect(it->message, it->finished_handler);
    SoupServerMessage* message = it->message;
    m_pending.erase(it);
    if (send) {
        soup_server_message_unpause(message);
    }
    g_object_unref(message);
}

gboolean PortalServer::on_delay_elapsed(gpointer pending_ptr) {
    auto* pending = static_cast<Pending*>(pending_ptr);
    PortalServer* self = pending->owner;
    auto it = std::find_if(self->m_pending.begin(), self->m_pending.end(),
                           [pending](const Pending& p) { return &p == pending; });
    if (it != self->m_pending.end()) {
        // Destroying the source from its own callback is allowed; returning REMOVE is then a
        // no-op.
        self->finish_pending(it, true);
    }
    return G_SOURCE_REMOVE;
}

void PortalServer::on_message_finished(SoupServerMessage*, gpointer pending_ptr) {
    auto* pending = static_cast<Pending*>(pending_ptr);
    PortalServer* self = pending->owner;
    auto it = std::find_if(self->m_pending.begin(), self->m_pending.end(),
                           [pending](const Pending& p) { return &p == pending; });
    if (it != self->m_pending.end()) {
        // The message is already over, so there is nothing to resume.
        self->finish_pending(it, false);
    }
}

}  // namespace tradewick::portal
