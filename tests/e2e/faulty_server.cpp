/*
 * Runs two local servers for tests: an HTTP one that fails on demand, path by path, and an HTTPS
 * one whose certificate no authority signed. A socket taken by on_incoming becomes a Connection,
 * whose read watch gathers the request head; request_read then logs the path, picks the answer and
 * starts the sending, or the silence, that its fault calls for. Everything runs in callbacks of
 * the GLib main loop, so nothing moves unless the test iterates it. A Connection is freed inside
 * close(), so code that may have led there must not touch it again.
 */
#include "faulty_server.h"

#include <libsoup/soup.h>
#include <sys/socket.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tradewick::e2e {

namespace {

constexpr guint connection_limit_ms = 60000;  // no connection outlives this
constexpr guint trickle_step_ms = 100;
constexpr guint reset_after_ms = 300;  // lets the half that was sent arrive first
constexpr std::size_t head_limit = 64 * 1024;

const char* phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// The path of a request line "GET /a%20b.htm?x HTTP/1.1", decoded, without the query.
std::string request_path(const std::string& head) {
    const std::size_t start = head.find(' ');
    if (start == std::string::npos) {
        return {};
    }
    // For the request line above, start is 3 and end is 14, at the "?", so the ten characters
    // "/a%20b.htm" are cut out. With no delimiter, npos passes through as the length and takes the
    // rest.
    const std::size_t end = head.find_first_of(" ?\r", start + 1);
    const std::string raw =
        head.substr(start + 1, end == std::string::npos ? end : end - start - 1);
    gchar* decoded = g_uri_unescape_string(raw.c_str(), nullptr);
    // Unescaping gives null for a malformed escape such as "%zz"; the path is then kept as it was
    // sent.
    std::string out = decoded ? decoded : raw;
    g_free(decoded);
    return out;
}

}  // namespace

std::string http_answer(int status, const std::string& content_type, const std::string& body) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + phrase(status) + "\r\n";
    if (!content_type.empty()) {
        out += "Content-Type: " + content_type + "\r\n";
    }
    // Counts the whole body even if a fault later cuts or delays it, so the client can tell that a
    // page is incomplete.
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
    out += body;
    return out;
}

// One accepted socket, from accept to close(). Its sources carry a raw pointer to it, so all of
// them must be removed before it is freed. At most one read or write watch exists at a time, while
// the limit timer runs alongside.
struct FaultyServer::Connection {
    FaultyServer* owner = nullptr;
    GSocketConnection* stream = nullptr;  // a reference of ours
    GSocket* socket = nullptr;            // belongs to stream
    GSource* io = nullptr;                // the watch for reading or writing now in force
    guint timer = 0;                      // the next trickled byte, or the reset
    guint limit = 0;
    std::string head;
    std::string path;
    // A copy that shares the response bytes, so a new answer() for the same path cannot free them
    // in mid-send.
    Answer answer;
    std::size_t sent = 0;
    std::size_t stop_at = 0;  // where sending stops: the end, or half way for a reset

    void watch(GIOCondition condition, GSocketSourceFunc callback) {
        // Replaces the old watch, so waiting for output also ends the waiting for input.
        unwatch();
        io = g_socket_create_source(socket, condition, nullptr);
        g_source_set_callback(io, G_SOURCE_FUNC(callback), this, nullptr);
        g_source_attach(io, nullptr);
    }

    void unwatch() {
        if (io) {
            // Destroying detaches the source from the main loop, and the unref drops our own
            // reference. This may happen inside the source's own callback, whose return value then
            // no longer matters.
            g_source_destroy(io);
            g_source_unref(io);
            io = nullptr;
        }
    }

    // Sends what it can without waiting; false when the connection failed.
    bool send_some(std::size_t up_to) {
        while (sent < up_to) {
            GError* error = nullptr;
            const gssize n = g_socket_send(socket, answer.response->data() + sent, up_to - sent,
                                           nullptr, &error);
            if (n < 0) {
                // A full socket buffer is no failure: the result is true with sent still below
                // up_to, so callers must compare the two to know whether they are done.
                const bool later = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
                g_error_free(error);
                return later;
            }
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    static gboolean on_readable(GSocket*, GIOCondition, gpointer data) {
        auto* c = static_cast<Connection*>(data);
        char buffer[4096];
        GError* error = nullptr;
        const gssize n = g_socket_receive(c->socket, buffer, sizeof buffer, nullptr, &error);
        if (n < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
            g_error_free(error);
            return G_SOURCE_CONTINUE;
        }
        g_clear_error(&error);
        // Zero bytes means the client closed its end. The size is tested before appending, so a
        // head without its blank line can grow to at most 65536 + 4096 bytes before the next read
        // ends it.
        if (n <= 0 || c->head.size() > head_limit) {
            c->owner->close(c, false);  // the client left, or sends what is no request
            return G_SOURCE_REMOVE;
        }
        // The blank line stays in head, so appending more bytes would match it again and log the
        // same request twice.
        if (c->stop_at != 0 || c->answer.fault == Fault::never_answer) {
            return G_SOURCE_CONTINUE;  // already answered or never will: only EOF matters
        }
        c->head.append(buffer, static_cast<std::size_t>(n));
        // Searches all that was gathered, as the blank line may be split between two reads. A
        // request body is not waited for.
        if (c->head.find("\r\n\r\n") != std::string::npos) {
            c->owner->request_read(c);
        }
        // c may already be freed here, since a short answer is sent and closed within
        // request_read; only the constant is returned.
        return G_SOURCE_CONTINUE;
    }

    static gboolean on_writable(GSocket*, GIOCondition, gpointer data) {
        static_cast<Connection*>(data)->go_on_sending();
        return G_SOURCE_CONTINUE;
    }

    // Tries to send at once and waits for writability only if the socket is full; on_writable then
    // re-enters here until sent reaches stop_at.
    void go_on_sending() {
        if (!send_some(stop_at)) {
            owner->close(this, false);
            return;
        }
        if (sent < stop_at) {
            watch(G_IO_OUT, &Connection::on_writable);
            return;
        }
        if (answer.fault == Fault::reset_mid_page) {
            unwatch();
            timer = g_timeout_add(reset_after_ms, &Connection::on_reset_time, this);
        } else {
            // Counted before close(), which frees this object and its path. A reset page never
            // gets here, so it is not counted as answered.
            ++owner->m_answered[path];
            owner->close(this, false);
        }
    }

    static gboolean on_reset_time(gpointer data) {
        auto* c = static_cast<Connection*>(data);
        // The source ends through the return value, so close() must not find its id and remove it
        // too.
        c->timer = 0;
        c->owner->close(c, true);
        return G_SOURCE_REMOVE;
    }

    // Sends one byte per tick, and a full socket just means the same byte is tried at the next
    // one. A 200-byte response takes about 20 seconds; beyond roughly 600 bytes the 60-second
    // limit cuts it off.
    static gboolean on_trickle(gpointer data) {
        auto* c = static_cast<Connection*>(data);
        if (!c->send_some(c->sent + 1)) {
            c->timer = 0;
            c->owner->close(c, false);
            return G_SOURCE_REMOVE;
        }
        if (c->sent == c->answer.response->size()) {
            c->timer = 0;
            ++c->owner->m_answered[c->path];
            c->owner->close(c, false);
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }

    // The last resort for a connection still open, such as one that is never answered and whose
    // client does not leave.
    static gboolean on_time_up(gpointer data) {
        auto* c = static_cast<Connection*>(data);
        c->limit = 0;
        c->owner->close(c, false);
        return G_SOURCE_REMOVE;
    }
};

// Port 0 lets the system pick a free port, which listen() stores for base_url() and come_back().
FaultyServer::FaultyServer() {
    listen(0);
}

FaultyServer::~FaultyServer() {
    // The listener goes first so that no new connection joins the list. The loop ends because
    // close() erases the entry it is given.
    stop_listening();
    while (!m_connections.empty()) {
        close(m_connections.front().get(), false);
    }
}

// A closed listener takes no new sockets, so each time up is a service of its own.
void FaultyServer::listen(guint16 port) {
    m_service = g_socket_service_new();
    m_incoming =
        g_signal_connect(m_service, "incoming", G_CALLBACK(&FaultyServer::on_incoming), this);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, port);
    GSocketAddress* effective = nullptr;
    GError* error = nullptr;
    const gboolean ok =
        g_socket_listener_add_address(G_SOCKET_LISTENER(m_service), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_TCP, nullptr, &effective, &error);
    g_object_unref(address);
    g_object_unref(loopback);
    if (!ok) {
        const std::string reason = error->message;
        g_error_free(error);
        // Needed before the throw: when the constructor is the caller, the destructor will not run
        // to release the service.
        stop_listening();
        throw std::runtime_error("cannot listen on 127.0.0.1: " + reason);
    }
    m_port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
    g_object_unref(effective);
}

// The response is sent byte for byte, status line and headers included. The path must be in
// decoded form without a query, as request_path yields it: "/a b.htm", not "/a%20b.htm".
void FaultyServer::answer(const std::string& path, Fault fault, std::string response) {
    m_answers[path] = Answer{fault, std::make_shared<const std::string>(std::move(response))};
}

std::string FaultyServer::base_url() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

// Counts requests whose head was read, whatever became of them; answered() counts only those sent
// in full. After one reset page, count is 1 and answered is 0.
std::size_t FaultyServer::count(const std::string& path) const {
    return static_cast<std::size_t>(std::count(m_log.begin(), m_log.end(), path));
}

std::size_t FaultyServer::answered(const std::string& path) const {
    const auto it = m_answered.find(path);
    return it == m_answered.end() ? 0 : it->second;
}

// Stopped before its sockets close: an accept still waiting on them would fail loudly.
void FaultyServer::stop_listening() {
    // Makes a second call harmless, as when the destructor follows go_down().
    if (!m_service) {
        return;
    }
    g_signal_handler_disconnect(m_service, m_incoming);
    g_socket_service_stop(m_service);
    g_socket_listener_close(G_SOCKET_LISTENER(m_service));
    g_object_unref(m_service);
    m_service = nullptr;
}

void FaultyServer::go_down() {
    // Connections already accepted carry on; only new ones are refused.
    stop_listening();
}

void FaultyServer::come_back() {
    // Takes the same port again so that URLs handed out earlier still work. Call it only after
    // go_down(), because listen() overwrites m_service; it throws if the port cannot be bound.
    listen(m_port);
}

gboolean FaultyServer::on_incoming(GSocketService*, GSocketConnection* stream, GObject*,
                                   gpointer data) {
    auto* self = static_cast<FaultyServer*>(data);
    auto c = std::make_unique<Connection>();
    c->owner = self;
    // The signal only lends the stream, so without a reference of ours it could vanish once this
    // handler returns.
    c->stream = G_SOCKET_CONNECTION(g_object_ref(stream));
    c->socket = g_socket_connection_get_socket(stream);
    // A blocking send or receive would stall the main loop and every other connection with it.
    g_socket_set_blocking(c->socket, FALSE);
    c->limit = g_timeout_add(connection_limit_ms, &Connection::on_time_up, c.get());
    c->watch(GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), &Connection::on_readable);
    // Moving the pointer leaves the object where it is, so the address given to the timer and the
    // watch stays valid.
    self->m_connections.push_back(std::move(c));
    return TRUE;
}

void FaultyServer::request_read(Connection* c) {
    c->path = request_path(c->head);
    // Logged before an answer is chosen, so unknown paths, which get a 404, are recorded too.
    m_log.push_back(c->path);
    const auto it = m_answers.find(c->path);
    static const Answer missing{Fault::none,
                                std::make_shared<const std::string>(http_answer(404, "", ""))};
    c->answer = it != m_answers.end() ? it->second : missing;
    switch (c->answer.fault) {
        case Fault::none:
            c->stop_at = c->answer.response->size();
            c->go_on_sending();
            break;
        case Fault::reset_mid_page:
            // Half of head and body together: a 1001-byte response stops after 500 bytes, and one
            // with a short body may break off within its headers.
            c->stop_at = c->answer.response->size() / 2;
            c->go_on_sending();
            break;
        case Fault::trickle:
            c->stop_at = c->answer.response->size();
            // With the read watch gone, a client that leaves is noticed only when a send fails.
            c->unwatch();
            c->timer = g_timeout_add(trickle_step_ms, &Connection::on_trickle, c);
            break;
        case Fault::never_answer:
            break;  // the read watch stays, to see the client leave
    }
}

void FaultyServer::close(Connection* c, bool reset) {
    // Sources go first because they point at c, and the linger option must be set while the socket
    // is still open. The final remove_if destroys c, so the pointer is dead when this returns.
    c->unwatch();
    if (c->timer != 0) {
        g_source_remove(c->timer);
    }
    if (c->limit != 0) {
        g_source_remove(c->limit);
    }
    if (reset) {
        // Closing with a zero linger time sends RST instead of FIN.
        const struct linger now { 1, 0 };
        setsockopt(g_socket_get_fd(c->socket), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    g_socket_close(c->socket, nullptr);
    g_object_unref(c->stream);
    m_connections.remove_if([c](const std::unique_ptr<Connection>& p) { return p.get() == c; });
}

// Has the openssl program make a fresh self-signed certificate for the subject, then serves one
// page over HTTPS under any path. A client that checks certificates should refuse it, and m_log
// shows whether a request got through regardless. Blocks while openssl runs and throws if any step
// fails.
UntrustedTlsPortal::UntrustedTlsPortal(const std::string& subject) {
    GTlsCertificate* certificate = nullptr;
    {
        TempDir dir;
        const std::string key = (dir.path() / "key.pem").string();
        const std::string cert = (dir.path() / "cert.pem").string();
        const bool is_ip = g_hostname_is_ip_address(subject.c_str());
        const std::string subject_name = "/CN=" + subject;
        const std::string alt_name =
            std::string("subjectAltName=") + (is_ip ? "IP:" : "DNS:") + subject;
        // Passed without a shell, so paths and subject need no quoting. The key is left
        // unencrypted so it can be loaded without a passphrase.
        const char* argv[] = {"openssl",
                              "req",
                              "-x509",
                              "-newkey",
                              "ec",
                              "-pkeyopt",
                              "ec_paramgen_curve:prime256v1",
                              "-nodes",
                              "-days",
                              "2",
                              "-subj",
                              subject_name.c_str(),
                              "-addext",
                              alt_name.c_str(),
                              "-keyout",
                              key.c_str(),
                              "-out",
                              cert.c_str(),
                              nullptr};
        gint status = 0;
        gchar* err = nullptr;
        GError* error = nullptr;
        const gboolean ran =
            g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                         GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
                         nullptr, nullptr, &err, &status, &error);
        // Copied before both sources are freed: the program's own error output if it ran,
        // otherwise the reason it could not start.
        const std::string said = err ? err : (error ? error->message : "");
        g_free(err);
        // Also resets error to null, which GLib requires before it is passed to the next call.
        g_clear_error(&error);
        if (!ran || !g_spawn_check_wait_status(status, nullptr)) {
            throw std::runtime_error("openssl could not make a certificate: " + said);
        }
        certificate = g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), &error);
        if (!certificate) {
            const std::string reason = error->message;
            g_error_free(error);
            throw std::runtime_error("cannot read the certificate: " + reason);
        }
    }  // the key is gone from the disk from here on

    m_server = static_cast<SoupServer*>(
        g_object_new(SOUP_TYPE_SERVER, "tls-certificate", certificate, nullptr));
    // The server holds its own reference through the property, so ours can go.
    g_object_unref(certificate);
    soup_server_add_handler(
        m_server, nullptr,
        [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
            static_cast<UntrustedTlsPortal*>(data)->m_log.push_back(path);
            // Static because the response uses these bytes without copying them; the length leaves
            // out the closing NUL.
            static const char page[] = "<title>Secret portal</title><p>Nobody should see this.";
            soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
            soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, page,
                                             sizeof page - 1);
        },
        this, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(
            m_server, 0,
            SoupServerListenOptions(SOUP_SERVER_LISTEN_IPV4_ONLY | SOUP_SERVER_LISTEN_HTTPS),
            &error)) {
        const std::string reason = error->message;
        g_error_free(error);
        // The destructor does not run after a throw from the constructor, so the server is
        // released here.
        g_object_unref(m_server);
        throw std::runtime_error("cannot listen for https: " + reason);
    }
    GSList* uris = soup_server_get_uris(m_server);
    if (uris) {
        // Port 0 was asked for, so the real one is read back from the address the server reports.
        m_port = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

UntrustedTlsPortal::~UntrustedTlsPortal() {
    // The handler holds a raw pointer to this object, so it is removed before the object goes
    // away.
    soup_server_remove_handler(m_server, nullptr);
    soup_server_disconnect(m_server);
    g_object_unref(m_server);
}

std::string UntrustedTlsPortal::base_url() const {
    return "https://127.0.0.1:" + std::to_string(m_port);
}

}  // namespace tradewick::e2e
