// The sample portal's web server: static files from one folder on a loopback address, with a
// request log and responses that can be delayed or held so a "page still loading" state can be
// observed.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <glib.h>

// Kept opaque so users of the header need no libsoup include path.
typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

namespace tradewick::portal {

/// Maps a decoded request path ("/adv/advtoys.htm") to a file name under root_dir. Returns
/// nothing for a path that is not absolute or has a ".." segment; "." and empty segments are
/// dropped. Whether the file exists is not checked.
std::optional<std::string> file_under_root(const std::string& root_dir,
                                           const std::string& decoded_path);

/// The Content-Type sent for a file name, chosen by its extension (case-insensitive);
/// "application/octet-stream" for an unknown one.
std::string content_type_for(const std::string& file_name);

/// A libsoup server for the files under one folder, on a loopback address only (127.0.0.1
/// unless told).
///
/// Everything runs on the thread-default GLib main context of the thread that calls start()
/// (the default context in the program and the tests); the caller spins that context. Answers
/// GET and HEAD: 200 with the file, 403 for a path with "..", 404 for a missing file or a
/// folder, 405 for other methods.
class PortalServer {
  public:
    /// Serves the files under root_dir (a relative name is taken from the current directory).
    /// Does not listen yet; see start().
    explicit PortalServer(std::string root_dir);

    /// Stops listening and closes every connection; held and delayed responses are dropped
    /// (their clients see the connection close).
    ~PortalServer();

    PortalServer(const PortalServer&) = delete;
    PortalServer& operator=(const PortalServer&) = delete;

    /// Listens on host:port (0 lets the system pick a free port) and returns the port in use.
    /// The host is an IPv4 loopback address (127.0.0.0/8), so tests can have a second origin.
    /// Throws std::runtime_error when the port cannot be had (for one, when it is taken) or the
    /// host is not such an address, std::logic_error when called a second time.
    unsigned start(unsigned port = 0, const std::string& host = "127.0.0.1");

    /// "http://HOST:PORT" of the listening server; empty before start().
    std::string base_url() const;

    /// The port from start(); 0 before.
    unsigned port() const { return m_port; }

    /// The folder the files come from, as an absolute name.
    const std::string& root_dir() const { return m_root_dir; }

    /// The decoded path of every request since the start or the last clear_log(), in arrival
    /// order, including refused and missing ones.
    std::vector<std::string> requested_paths() const { return m_log; }

    /// Empties the request log.
    void clear_log() { m_log.clear(); }

    /// Calls handler with the decoded path of each request as it arrives, after it is logged and
    /// before its response is chosen, so the handler may still hold() that very path. Replaces
    /// an earlier handler; an empty function removes it.
    void on_request(std::function<void(const std::string& path)> handler);

    /// Delays responses to the decoded path by ms milliseconds, counted from their arrival; an
    /// empty path means every path. ms = 0 removes the delay. A delay for the exact path wins
    /// over the one for every path. Applies to requests that arrive later.
    void set_delay(std::string path, unsigned ms);

    /// Holds responses to the decoded path (empty: every path) until release(); requests that
    /// arrive while the hold is in force wait indefinitely.
    void hold(std::string path);

    /// Ends the hold on path (empty: the hold on every path made by hold("")) and sends every
    /// held response that no other hold keeps back. A released response is not delayed again.
    void release(std::string path);

    /// Ends every hold and sends every held response. Delayed responses keep their timers.
    void release_all();

    /// For the tests' sign-ins and redirects: answers requests for the decoded path with
    /// `status`, the headers given (name, value) and a one-line body instead of a file. Holds
    /// and delays apply as to files.
    void set_answer(std::string path, unsigned status,
                    std::vector<std::pair<std::string, std::string>> headers);

    /// Number of responses now held or delayed.
    std::size_t pending_count() const { return m_pending.size(); }

  private:
    struct Pending {
        PortalServer* owner = nullptr;
        SoupServerMessage* message = nullptr;  // a reference of ours
        std::string path;
        GSource* timer = nullptr;  // set while delayed, null while held
        gulong finished_handler = 0;
    };

    static void handle_request(SoupServer* server, SoupServerMessage* message, const char* path,
                               GHashTable* query, gpointer self);
    static gboolean on_delay_elapsed(gpointer pending);
    static void on_message_finished(SoupServerMessage* message, gpointer pending);

    void serve(SoupServerMessage* message, const std::string& decoded_path) const;
    bool is_held(const std::string& path) const;
    unsigned delay_for(const std::string& path) const;
    void defer(SoupServerMessage* message, const std::string& path, unsigned delay_ms);
    // Detaches the entry from its timer and signal, unpauses it if asked, drops our reference.
    void finish_pending(std::list<Pending>::iterator it, bool send);

    struct ServerUnref {
        void operator()(SoupServer* server) const;
    };

    std::string m_root_dir;
    std::unique_ptr<SoupServer, ServerUnref> m_server;
    GMainContext* m_context = nullptr;  // a reference of ours, taken at start()
    unsigned m_port = 0;
    std::string m_host;
    std::vector<std::string> m_log;
    std::function<void(const std::string&)> m_on_request;
    struct Answer {
        unsigned status = 0;
        std::vector<std::pair<std::string, std::string>> headers;
    };
    std::map<std::string, Answer> m_answers;
    std::map<std::string, unsigned> m_delays;
    std::set<std::string> m_holds;
    std::list<Pending> m_pending;  // std::list: entries are handed to C callbacks by address
};

}  // namespace tradewick::portal
