// Web servers for the failing-portal tests: one that misbehaves on purpose, path by path, on
// raw sockets, and an https one whose certificate no system trusts.
#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "harness.h"

typedef struct _SoupServer SoupServer;

namespace tradewick::e2e {

/// A whole HTTP/1.1 answer: status line, Content-Type (left out when empty), Content-Length,
/// "Connection: close" and the body.
std::string http_answer(int status, const std::string& content_type, const std::string& body);

/// A web server on 127.0.0.1 that answers each path its own way, faults included. It reads
/// the head of a request only and closes the connection after every answer. Everything runs
/// on the default main context, which the test spins. It stops by itself: no connection stays
/// open longer than a minute, and the destructor closes them all.
class FaultyServer {
  public:
    enum class Fault {
        none,            // the answer at once
        never_answer,    // reads the request and sends nothing
        reset_mid_page,  // the first half of the answer, then the connection is reset
        trickle,         // the answer a byte every 100 ms
    };

    /// Listens on a free port. A path without an answer of its own gets a 404 with no body.
    FaultyServer();
    ~FaultyServer();
    FaultyServer(const FaultyServer&) = delete;
    FaultyServer& operator=(const FaultyServer&) = delete;

    /// Answers requests for the decoded `path` (query left out) with `response`, sent as
    /// `fault` says.
    void answer(const std::string& path, Fault fault, std::string response);

    /// "http://127.0.0.1:PORT".
    std::string base_url() const;
    /// base_url() + path.
    std::string url(const std::string& path) const { return base_url() + path; }

    /// The decoded path of every request read, in order, without its query.
    const std::vector<std::string>& requested_paths() const { return m_log; }
    /// How many requests for `path` were read.
    std::size_t count(const std::string& path) const;
    /// How many answers to `path` were sent whole.
    std::size_t answered(const std::string& path) const;

    /// Stops listening, so new connections are refused, until come_back(). Open ones stay.
    void go_down();
    /// Listens again on the same port.
    void come_back();

  private:
    struct Connection;
    struct Answer {
        Fault fault = Fault::none;
        std::shared_ptr<const std::string> response;  // shared: it may be 50 MB
    };

    static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*,
                                gpointer self);
    void listen(guint16 port);
    void stop_listening();
    void close(Connection* connection, bool reset);
    void request_read(Connection* connection);

    GSocketService* m_service = nullptr;
    guint16 m_port = 0;
    gulong m_incoming = 0;
    std::map<std::string, Answer> m_answers;
    std::vector<std::string> m_log;
    std::map<std::string, std::size_t> m_answered;
    std::list<std::unique_ptr<Connection>> m_connections;
};

/// An https portal on 127.0.0.1 with a certificate made afresh for the run (openssl, in a
/// temporary directory removed at once), signed by itself, so no system trusts it. Every
/// path gets a small page called "Secret portal".
class UntrustedTlsPortal {
  public:
    /// `subject` is the name the certificate is made out for: "127.0.0.1" makes it name this
    /// server, anything else another one.
    explicit UntrustedTlsPortal(const std::string& subject = "127.0.0.1");
    ~UntrustedTlsPortal();
    UntrustedTlsPortal(const UntrustedTlsPortal&) = delete;
    UntrustedTlsPortal& operator=(const UntrustedTlsPortal&) = delete;

    /// "https://127.0.0.1:PORT".
    std::string base_url() const;
    /// The paths of the requests that got through the handshake.
    const std::vector<std::string>& requested_paths() const { return m_log; }

  private:
    SoupServer* m_server = nullptr;
    unsigned m_port = 0;
    std::vector<std::string> m_log;
};

}  // namespace tradewick::e2e
