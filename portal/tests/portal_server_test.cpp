// PortalServer over real HTTP: a libsoup client in the same process, both on the default main
// context, which the tests spin by hand.

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include "portal_server.h"

namespace {

using tradewick::portal::file_under_root;
using tradewick::portal::PortalServer;

// Exercises a PortalServer with real HTTP requests from its own thread, so client and server both
// get on only while a test spins the default main context. Client starts asynchronous libsoup
// requests and records each outcome in a shared Reply; raw_request writes a request line straight
// to a socket instead. The fixture builds a temporary web root and starts a server on it, and the
// tests compare replies with the server's log and pending count. Waiting goes through spin_until,
// or through spin_for where a test has to show that nothing happens. A blocking read of a reply
// would hang, because the server could not run to answer it.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Safety net only: a response that never comes fails the test instead of hanging it.
constexpr guint kGiveUpMs = 10000;

// Spins the default main context until done() or kGiveUpMs; returns done().
bool spin_until(const std::function<bool()>& done) {
    // The guard timer writes to this local through a raw pointer, so the timer must be gone before
    // the function returns, either by firing or by being removed.
    bool gave_up = false;
    const guint guard = g_timeout_add(
        kGiveUpMs,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            // Firing destroys the source and makes its id invalid, which is why g_source_remove
            // below is skipped once gave_up is set.
            return G_SOURCE_REMOVE;
        },
        &gave_up);
    // done() is tested before the first iteration, so a condition that already holds returns
    // without dispatching anything.
    while (!done() && !gave_up) {
        // TRUE blocks until some source is ready instead of burning CPU; the guard timer makes
        // sure that at least one source wakes it.
        g_main_context_iteration(nullptr, TRUE);
    }
    if (!gave_up) {
        g_source_remove(guard);
    }
    // Asked again rather than derived from gave_up, so a condition met in the same iteration as
    // the timeout still counts as success.
    return done();
}

// Spins the default main context for about ms milliseconds.
void spin_for(guint ms) {
    bool elapsed = false;
    // No id is kept, because the loop below ends only after the timer has fired and removed
    // itself; the pointer to the local is not used after that.
    g_timeout_add(
        ms,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &elapsed);
    while (!elapsed) {
        g_main_context_iteration(nullptr, TRUE);
    }
}

// One request in flight: done once the whole body has arrived or the request failed.
struct Reply {
    // Also set when the request could not even be created, so that waiting on it ends at once.
    bool done = false;
    // Stays 0 when no response came, so a comparison with any real HTTP status fails.
    guint status = 0;
    std::string content_type;
    std::string body;
    // Transport failures only; a 404 or 405 is a complete reply and leaves this empty.
    std::string error;
    // Kept after completion so that tests can read response headers, such as WWW-Authenticate,
    // that are not copied into a field.
    GObjectPtr<SoupMessage> message;
};

class Client {
  public:
    Client() : m_session(soup_session_new()) {}

    // Starts a request (method nullptr: GET); percent escapes in raw_path are kept.
    std::shared_ptr<Reply> send(const std::string& base_url, const std::string& raw_path,
                                const char* method = nullptr) {
        auto reply = std::make_shared<Reply>();
        const std::string uri = base_url + raw_path;
        // soup_message_new returns null for a URI it cannot parse; the checks below turn that into
        // a test failure instead of a null dereference.
        reply->message.reset(soup_message_new(method ? method : "GET", uri.c_str()));
        EXPECT_NE(reply->message, nullptr) << uri;
        if (!reply->message) {
            // Without this, get() would spin for the full kGiveUpMs on a request that was never
            // sent.
            reply->done = true;
            return reply;
        }
        // The C callback takes a single raw pointer, so a heap copy of the shared_ptr travels
        // through it. The copy keeps the Reply alive even if the test drops its own pointer first;
        // on_done deletes it.
        auto* keep = new std::shared_ptr<Reply>(reply);
        soup_session_send_and_read_async(m_session.get(), reply->message.get(), G_PRIORITY_DEFAULT,
                                         nullptr, &Client::on_done, keep);
        return reply;
    }

    // Sends and waits for the whole reply.
    std::shared_ptr<Reply> get(const std::string& base_url, const std::string& raw_path,
                               const char* method = nullptr) {
        auto reply = send(base_url, raw_path, method);
        EXPECT_TRUE(spin_until([&] { return reply->done; })) << raw_path;
        return reply;
    }

  private:
    static void on_done(GObject* session, GAsyncResult* result, gpointer keep_ptr) {
        // Takes back the heap copy made in send(), so it is freed on both the success and the
        // failure path.
        std::unique_ptr<std::shared_ptr<Reply>> keep(
            static_cast<std::shared_ptr<Reply>*>(keep_ptr));
        Reply& reply = **keep;
        GError* error = nullptr;
        // Returns either bytes, which we must unref, or null with error set, which we must clear.
        GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(session), result, &error);
        if (bytes) {
            gsize size = 0;
            const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
            // For an empty body g_bytes_get_data may return null, which assign() must not be
            // given; the explicit size keeps NUL bytes in binary bodies.
            reply.body.assign(data ? data : "", size);
            g_bytes_unref(bytes);
            // After a redirect the message describes the last response, so a 302 that was followed
            // shows up here as the status of its target.
            reply.status = soup_message_get_status(reply.message.get());
            const char* type = soup_message_headers_get_one(
                soup_message_get_response_headers(reply.message.get()), "Content-Type");
            reply.content_type = type ? type : "";
        } else {
            reply.error = error ? error->message : "unknown error";
            g_clear_error(&error);
        }
        // Set on success and failure alike, as this flag is what ends the wait in get() and in the
        // tests.
        reply.done = true;
    }

    GObjectPtr<SoupSession> m_session;
};

// Sends one request line exactly as given, past any client-side clean-up of the path, and
// returns the whole answer ("" if the connection failed).
std::string raw_request(unsigned port, const std::string& request_target) {
    GObjectPtr<GSocketClient> socket_client(g_socket_client_new());
    // Connecting and writing may block here: the kernel completes the connection for a listening
    // socket and buffers the short request without the server's loop having to run. Only the
    // answer needs the loop.
    GObjectPtr<GSocketConnection> connection(g_socket_client_connect_to_host(
        socket_client.get(), "127.0.0.1", static_cast<guint16>(port), nullptr, nullptr));
    if (!connection) {
        return {};
    }
    // "Connection: close" makes the server end the connection after its answer. The read below
    // finishes at end of stream or with a full buffer, so on a connection kept open it would go on
    // waiting.
    const std::string request =
        "GET " + request_target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection.get()));
    if (!g_output_stream_write_all(out, request.data(), request.size(), nullptr, nullptr,
                                   nullptr)) {
        return {};
    }
    // Shared with the read callback: the buffer takes up to 64 KiB of the answer, headers
    // included, and got says how much of it is filled.
    struct Read {
        bool done = false;
        gsize got = 0;
        char buffer[65536];
    } read;
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection.get()));
    // Asynchronous because the answer is produced on this same thread, by the loop that spin_until
    // runs.
    g_input_stream_read_all_async(
        in, read.buffer, sizeof read.buffer, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* stream, GAsyncResult* result, gpointer read_ptr) {
            auto* r = static_cast<Read*>(read_ptr);
            g_input_stream_read_all_finish(G_INPUT_STREAM(stream), result, &r->got, nullptr);
            r->done = true;
        },
        &read);
    EXPECT_TRUE(spin_until([&] { return read.done; })) << request_target;
    // Built from a length and not as a C string, so a NUL byte in the answer does not cut it
    // short.
    return std::string(read.buffer, read.got);
}

// ASSERT_TRUE needs a void function and returns from this helper only; the caller continues, with
// the test already marked as failed.
void write_file(const std::string& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary);
    out << text;
    ASSERT_TRUE(out.good()) << name;
}

// Returns "" when the file cannot be read, the same as for an empty file, so the caller has to
// check for emptiness.
std::string read_file(const std::string& name) {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(name.c_str(), &contents, &length, nullptr)) {
        return {};
    }
    std::string text(contents, length);
    g_free(contents);
    return text;
}

// Deletes depth first, because g_rmdir removes only an empty folder. The recursion ends because
// g_dir_read_name leaves out "." and "..".
void remove_tree(const std::string& path) {
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
        if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
            while (const char* name = g_dir_read_name(dir)) {
                remove_tree(path + "/" + name);
            }
            g_dir_close(dir);
        }
        g_rmdir(path.c_str());
    } else {
        g_unlink(path.c_str());
    }
}

// Contains NUL bytes, so its length is taken as sizeof minus 1 for the literal's terminator: 14
// bytes. strlen would stop after 7, at the first NUL.
const char kGif[] = "GIF89a\x01\x00\x01\x00\x00\x00\x00;";

// A small web root in a temporary folder: <tmp>/site is served, <tmp>/secret.txt lies beside
// it, where no request may reach.
class PortalServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The six X characters are replaced to form a unique folder name, so test runs at the same
        // time do not share files. The returned string is ours to free.
        gchar* tmp = g_dir_make_tmp("portal_server_test_XXXXXX", nullptr);
        ASSERT_NE(tmp, nullptr);
        m_tmp = tmp;
        g_free(tmp);
        m_root = m_tmp + "/site";
        // Creates site, adv and img in one call; the files below need these folders to exist.
        ASSERT_EQ(g_mkdir_with_parents((m_root + "/adv/img").c_str(), 0755), 0);
        write_file(m_root + "/adv/index.htm", "<!DOCTYPE html><title>Start</title>");
        write_file(m_root + "/adv/advgarden tools.htm", "<title>Garden Tools</title>");
        write_file(m_root + "/adv/portal.css", "body { color: black; }");
        write_file(m_root + "/adv/img/logo.gif", std::string(kGif, sizeof kGif - 1));
        // The name holds a literal percent sign, so it is reached only as "100%25.htm" and shows
        // that decoding happens.
        write_file(m_root + "/adv/100%.htm", "<title>Percent</title>");
        // Its content is the word the escape test looks for in answers, so it must not occur in a
        // refusal.
        write_file(m_tmp + "/secret.txt", "secret");
        m_server = std::make_unique<PortalServer>(m_root);
        // Without a port argument the system picks a free one, so nothing depends on a fixed port
        // being available.
        m_server->start();
        m_base = m_server->base_url();
    }

    void TearDown() override {
        // The server goes before the folder it serves. A test that has already reset it is fine,
        // as resetting an empty pointer does nothing.
        m_server.reset();
        remove_tree(m_tmp);
    }

    // Spins until the server has seen n requests since the last clear_log().
    bool wait_for_requests(std::size_t n) {
        // Requests are logged on arrival, before their response is chosen, so this returns even
        // while the response is held or delayed.
        return spin_until([&] { return m_server->requested_paths().size() >= n; });
    }

    std::string m_tmp;
    std::string m_root;
    std::unique_ptr<PortalServer> m_server;
    std::string m_base;
    Client m_client;
};

TEST_F(PortalServerTest, ListensOnLoopbackWithThePortItReturns) {
    ASSERT_NE(m_server->port(), 0u);
    EXPECT_EQ(m_base, "http://127.0.0.1:" + std::to_string(m_server->port()));
}

struct ServeCase {
    const char* raw_path;
    guint status;
    const char* content_type;  // nullptr: not checked
    const char* body;          // nullptr: not checked
};

TEST_F(PortalServerTest, AnswersEachPathWithStatusTypeAndBody) {
    // The rows cover the mapping from URL to file. "%20" and "%25" are decoded, but "%2520"
    // becomes the literal text "%20", which names no file. The folder paths "/adv/", "/adv" and
    // "/" expect 404, since no index page is substituted for a folder.
    const ServeCase cases[] = {
        {"/adv/index.htm", 200, "text/html; charset=utf-8", "<!DOCTYPE html><title>Start</title>"},
        {"/adv/advgarden%20tools.htm", 200, "text/html; charset=utf-8",
         "<title>Garden Tools</title>"},
        {"/adv/portal.css", 200, "text/css; charset=utf-8", "body { color: black; }"},
        {"/adv/img/logo.gif", 200, "image/gif", nullptr},
        {"/adv/100%25.htm", 200, "text/html; charset=utf-8", "<title>Percent</title>"},
        {"/adv/./index.htm", 200, "text/html; charset=utf-8", nullptr},
        {"/adv/missing.htm", 404, nullptr, nullptr},
        {"/adv/advgarden%2520tools.htm", 404, nullptr, nullptr},  // decoded once only
        {"/adv/ADVTOYS.htm", 404, nullptr, nullptr},
        {"/adv/", 404, nullptr, nullptr},
        {"/adv", 404, nullptr, nullptr},
        {"/", 404, nullptr, nullptr},
    };
    for (const ServeCase& c : cases) {
        auto reply = m_client.get(m_base, c.raw_path);
        // Checked first, because after a failed connection the status of 0 would only hide the
        // real error text.
        ASSERT_TRUE(reply->error.empty()) << c.raw_path << ": " << reply->error;
        EXPECT_EQ(reply->status, c.status) << c.raw_path;
        if (c.content_type) {
            EXPECT_EQ(reply->content_type, c.content_type) << c.raw_path;
        }
        if (c.body) {
            EXPECT_EQ(reply->body, c.body) << c.raw_path;
        }
    }
    // Fetched apart from the table, whose const char* bodies would end at the first NUL of the
    // image.
    auto gif = m_client.get(m_base, "/adv/img/logo.gif");
    EXPECT_EQ(gif->body, std::string(kGif, sizeof kGif - 1)) << "binary body changed on the way";
}

TEST_F(PortalServerTest, AnswerSetForAPathComesWithItsStatusAndHeadersInsteadOfTheFile) {
    // The path names a file that exists, so this shows that a set answer takes precedence over the
    // file.
    m_server->set_answer("/adv/index.htm", 401, {{"WWW-Authenticate", "Basic realm=\"Shop\""}});
    auto refused = m_client.get(m_base, "/adv/index.htm");
    ASSERT_TRUE(refused->error.empty()) << refused->error;
    EXPECT_EQ(refused->status, 401u);
    EXPECT_STREQ(soup_message_headers_get_one(
                     soup_message_get_response_headers(refused->message.get()), "WWW-Authenticate"),
                 "Basic realm=\"Shop\"");
    // "Start" is in the title of the real page; finding it would mean that the file's content had
    // been sent along with the 401.
    EXPECT_EQ(refused->body.find("Start"), std::string::npos);

    // The client follows the redirect to the file named.
    m_server->set_answer("/adv/away.htm", 302, {{"Location", "/adv/portal.css"}});
    auto moved = m_client.get(m_base, "/adv/away.htm");
    ASSERT_TRUE(moved->error.empty()) << moved->error;
    EXPECT_EQ(moved->status, 200u);
    EXPECT_EQ(moved->body, "body { color: black; }");
    // Both hops of the redirect are logged: one get() for away.htm causes a second request for
    // portal.css.
    EXPECT_EQ(m_server->requested_paths(),
              (std::vector<std::string>{"/adv/index.htm", "/adv/away.htm", "/adv/portal.css"}));
}

TEST_F(PortalServerTest, HeadGivesHeadersWithoutBodyAndOtherMethodsAreRefused) {
    auto head = m_client.get(m_base, "/adv/index.htm", "HEAD");
    EXPECT_EQ(head->status, 200u);
    // A HEAD reply carries the same Content-Type as GET would, though no body follows.
    EXPECT_EQ(head->content_type, "text/html; charset=utf-8");
    EXPECT_TRUE(head->body.empty());

    auto post = m_client.get(m_base, "/adv/index.htm", "POST");
    // The path is the one that just gave 200, so it is the method alone that is refused.
    EXPECT_EQ(post->status, 405u);
}

TEST_F(PortalServerTest, RefusesEveryWayOutOfTheRoot) {
    // Written straight onto the socket: an HTTP client would clean up some of these first.
    const char* const escapes[] = {
        "/../secret.txt",
        "/adv/../../secret.txt",
        "/%2e%2e/secret.txt",
        "/adv/%2E%2E/%2E%2E/secret.txt",
        "/..%2fsecret.txt",
        "/adv/..%2F..%2Fsecret.txt",
        "/adv/..",
        "/adv/%00/../secret.txt",
    };
    // A control request: it proves that raw_request gets a file when the path is good, so the
    // refusals below are due to the paths and not to a malformed request.
    const std::string sane = raw_request(m_server->port(), "/adv/portal.css");
    ASSERT_EQ(sane.rfind("HTTP/1.1 200", 0), 0u) << sane;
    for (const char* raw : escapes) {
        const std::string answer = raw_request(m_server->port(), raw);
        // A dropped connection gives "" and must not pass for a refusal.
        ASSERT_FALSE(answer.empty()) << raw;
        // rfind with position 0 tests for a prefix. Any 4xx will do, since these paths may be
        // refused at different stages and with different codes.
        EXPECT_EQ(answer.rfind("HTTP/1.1 4", 0), 0u) << raw << ":\n" << answer;
        // Where the path itself contains the word, this also fails if the answer merely repeats
        // the path.
        EXPECT_EQ(answer.find("secret"), std::string::npos) << raw << ":\n" << answer;
    }
}

TEST(FileUnderRoot, MapsPathsAndRefusesDotDotSegments) {
    struct Case {
        const char* path;
        const char* expected;  // nullptr: refused
    };
    // "/r" need not exist, as only names are mapped. "//adv/./img//a.gif" loses its empty and "."
    // segments and becomes "/r/adv/img/a.gif". "/adv/../index.htm" is refused although it would
    // stay inside the root, whereas "..hidden.htm" and "x.." pass because ".." must be a whole
    // segment.
    const Case cases[] = {
        {"/adv/index.htm", "/r/adv/index.htm"},
        {"/adv/advgarden tools.htm", "/r/adv/advgarden tools.htm"},
        {"//adv/./img//a.gif", "/r/adv/img/a.gif"},
        {"/adv/..", nullptr},
        {"/adv/../index.htm", nullptr},
        {"/../r2/x", nullptr},
        {"/adv/..hidden.htm", "/r/adv/..hidden.htm"},
        {"/adv/x..", "/r/adv/x.."},
        {"adv/index.htm", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const auto got = file_under_root("/r", c.path);
        if (c.expected) {
            ASSERT_TRUE(got.has_value()) << c.path;
            EXPECT_EQ(*got, c.expected) << c.path;
        } else {
            EXPECT_FALSE(got.has_value()) << c.path << " -> " << got.value_or("");
        }
    }
}

TEST(ContentType, FollowsTheExtension) {
    using tradewick::portal::content_type_for;
    EXPECT_EQ(content_type_for("a/b.HTM"), "text/html; charset=utf-8");
    EXPECT_EQ(content_type_for("a/b.html"), "text/html; charset=utf-8");
    EXPECT_EQ(content_type_for("b.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(content_type_for("b.txt"), "text/plain; charset=utf-8");
    EXPECT_EQ(content_type_for("b.png"), "image/png");
    EXPECT_EQ(content_type_for("b.jpg"), "image/jpeg");
    EXPECT_EQ(content_type_for("b.ico"), "image/x-icon");
    EXPECT_EQ(content_type_for("b.cat"), "application/octet-stream");
    // The dot belongs to the folder; only the last path component may supply the extension.
    EXPECT_EQ(content_type_for("dir.htm/b"), "application/octet-stream");
}

TEST_F(PortalServerTest, LogsDecodedPathsInArrivalOrderAndCallsTheHook) {
    std::vector<std::string> hooked;
    m_server->on_request([&](const std::string& path) { hooked.push_back(path); });
    const char* const raw[] = {"/adv/index.htm", "/adv/advgarden%20tools.htm", "/adv/nope.htm",
                               "/adv/index.htm"};
    // get() waits for each reply before the next request goes out, so the arrival order is fixed.
    // The missing page and the repeated one must both appear in the log.
    for (const char* path : raw) {
        m_client.get(m_base, path);
    }
    const std::vector<std::string> expected = {"/adv/index.htm", "/adv/advgarden tools.htm",
                                               "/adv/nope.htm", "/adv/index.htm"};
    EXPECT_EQ(m_server->requested_paths(), expected);
    EXPECT_EQ(hooked, expected);

    m_server->clear_log();
    EXPECT_TRUE(m_server->requested_paths().empty());
    m_client.get(m_base, "/adv/portal.css");
    EXPECT_EQ(m_server->requested_paths(), std::vector<std::string>{"/adv/portal.css"});
}

TEST_F(PortalServerTest, DelayedResponseArrivesOnlyAfterItsDelay) {
    // The delay is keyed by the decoded path, with a space, while the request below sends "%20".
    m_server->set_delay("/adv/advgarden tools.htm", 600);
    auto slow = m_client.send(m_base, "/adv/advgarden%20tools.htm");
    // Makes sure that the slow request reached the server first; otherwise the fast one would not
    // be overtaking anything.
    ASSERT_TRUE(wait_for_requests(1));
    // Other paths are not delayed: this one overtakes the slow one.
    auto fast = m_client.get(m_base, "/adv/index.htm");
    EXPECT_EQ(fast->status, 200u);
    // Relies on the fast round trip taking less than the 600 ms of the delay.
    EXPECT_FALSE(slow->done);
    EXPECT_EQ(m_server->pending_count(), 1u);

    ASSERT_TRUE(spin_until([&] { return slow->done; }));
    EXPECT_EQ(slow->status, 200u);
    EXPECT_EQ(slow->body, "<title>Garden Tools</title>");
    EXPECT_EQ(m_server->pending_count(), 0u);
}

TEST_F(PortalServerTest, DelayForEveryPathAndItsRemoval) {
    m_server->set_delay("", 600);
    auto slow = m_client.send(m_base, "/adv/portal.css");
    ASSERT_TRUE(wait_for_requests(1));
    // Well short of the 600 ms delay, but long enough for an undelayed local reply to arrive.
    spin_for(50);
    EXPECT_FALSE(slow->done);
    ASSERT_TRUE(spin_until([&] { return slow->done; }));
    EXPECT_EQ(slow->body, "body { color: black; }");

    m_server->set_delay("", 0);
    m_server->hold("/adv/advgarden tools.htm");  // a held request shows the next one is not slow
    auto held = m_client.send(m_base, "/adv/advgarden%20tools.htm");
    // Two, because the log was not cleared and still holds the first request for portal.css.
    ASSERT_TRUE(wait_for_requests(2));
    auto quick = m_client.get(m_base, "/adv/portal.css");
    EXPECT_EQ(quick->status, 200u);
    EXPECT_FALSE(held->done);
    m_server->release_all();
    ASSERT_TRUE(spin_until([&] { return held->done; }));
}

TEST_F(PortalServerTest, HeldResponseWaitsForRelease) {
    m_server->hold("/adv/advgarden tools.htm");
    auto held = m_client.send(m_base, "/adv/advgarden%20tools.htm");
    ASSERT_TRUE(wait_for_requests(1));
    // An absence can only be shown by giving the reply time to arrive; 200 ms is ample for one on
    // loopback.
    spin_for(200);
    EXPECT_FALSE(held->done);
    EXPECT_EQ(m_server->pending_count(), 1u);

    m_server->release("/adv/other.htm");  // a different path lets nothing go
    spin_for(50);
    EXPECT_FALSE(held->done);

    m_server->release("/adv/advgarden tools.htm");
    ASSERT_TRUE(spin_until([&] { return held->done; }));
    EXPECT_EQ(held->status, 200u);
    EXPECT_EQ(held->body, "<title>Garden Tools</title>");
    EXPECT_EQ(m_server->pending_count(), 0u);

    // The hold has ended for later requests too.
    auto again = m_client.get(m_base, "/adv/advgarden%20tools.htm");
    EXPECT_EQ(again->status, 200u);
}

TEST_F(PortalServerTest, HoldOnEveryPathKeepsBackUntilItsOwnRelease) {
    // index.htm is now covered by two holds, portal.css by the empty-path one alone, so the two
    // responses become free at different times.
    m_server->hold("");
    m_server->hold("/adv/index.htm");
    auto index = m_client.send(m_base, "/adv/index.htm");
    auto css = m_client.send(m_base, "/adv/portal.css");
    ASSERT_TRUE(wait_for_requests(2));
    spin_for(50);
    EXPECT_FALSE(index->done);
    EXPECT_FALSE(css->done);

    m_server->release("");  // index.htm still has a hold of its own
    ASSERT_TRUE(spin_until([&] { return css->done; }));
    EXPECT_EQ(css->status, 200u);
    // css is already done here; the extra time lets a wrongly released index reply show itself.
    spin_for(50);
    EXPECT_FALSE(index->done);

    m_server->release_all();
    ASSERT_TRUE(spin_until([&] { return index->done; }));
    EXPECT_EQ(index->status, 200u);
}

TEST_F(PortalServerTest, HookCanHoldTheRequestItSees) {
    // The hold is set from inside the handler, while the request is being processed, and has to
    // catch that very request and not just the next one.
    m_server->on_request([&](const std::string& path) {
        if (path == "/adv/index.htm") {
            m_server->hold(path);
        }
    });
    auto held = m_client.send(m_base, "/adv/index.htm");
    ASSERT_TRUE(wait_for_requests(1));
    spin_for(50);
    EXPECT_FALSE(held->done);
    // With the handler still in place, a further request for this path would set the hold again.
    m_server->on_request({});
    m_server->release("/adv/index.htm");
    ASSERT_TRUE(spin_until([&] { return held->done; }));
    EXPECT_EQ(held->status, 200u);
}

TEST_F(PortalServerTest, ClientGivingUpOnAHeldRequestLeavesNothingBehind) {
    // A session of its own, so that it can be destroyed halfway through without disturbing
    // m_client.
    GObjectPtr<SoupSession> session(soup_session_new());
    m_server->hold("/adv/index.htm");
    const std::string uri = m_base + "/adv/index.htm";
    GObjectPtr<SoupMessage> message(soup_message_new(SOUP_METHOD_GET, uri.c_str()));
    GObjectPtr<GCancellable> cancel(g_cancellable_new());
    bool done = false;
    soup_session_send_and_read_async(
        session.get(), message.get(), G_PRIORITY_DEFAULT, cancel.get(),
        [](GObject* s, GAsyncResult* r, gpointer flag) {
            GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(s), r, nullptr);
            if (bytes) {
                g_bytes_unref(bytes);
            }
            *static_cast<bool*>(flag) = true;
        },
        &done);
    // Cancelling before the request has arrived would leave the server no held response to test.
    ASSERT_TRUE(wait_for_requests(1));
    g_cancellable_cancel(cancel.get());
    // A cancelled request still completes through its callback, with null bytes. Waiting for that
    // matters because the callback writes to the local flag.
    ASSERT_TRUE(spin_until([&] { return done; }));
    // Drops the client's side altogether, leaving the server with a response that has no reader.
    session.reset();
    spin_for(50);
    // While paused libsoup does not watch the socket, so the response is still pending here;
    // sending it must fail quietly and end the message.
    m_server->release_all();
    spin_for(50);
    EXPECT_EQ(m_server->pending_count(), 0u);
    // A new request on another session shows that the server still works after the failed send.
    auto after = m_client.get(m_base, "/adv/portal.css");
    EXPECT_EQ(after->status, 200u);
}

TEST_F(PortalServerTest, DestroyingWithHeldAndDelayedResponsesIsClean) {
    m_server->hold("/adv/index.htm");
    // The two requests cover both kinds of pending entry: a held one without a timer and a delayed
    // one with a timer running.
    m_server->set_delay("/adv/portal.css", 300);
    auto held = m_client.send(m_base, "/adv/index.htm");
    auto delayed = m_client.send(m_base, "/adv/portal.css");
    ASSERT_TRUE(wait_for_requests(2));
    EXPECT_EQ(m_server->pending_count(), 2u);

    m_server.reset();
    // The clients learn that the connection is gone; the delay's timer must not fire into the
    // destroyed server (spin past it).
    ASSERT_TRUE(spin_until([&] { return held->done && delayed->done; }));
    // Neither file may have been delivered: destroying the server drops pending responses instead
    // of sending them.
    EXPECT_NE(held->status, 200u);
    EXPECT_NE(delayed->status, 200u);
    // Longer than the 300 ms delay, so a timer left behind would fire within the test.
    spin_for(400);
}

TEST(PortalServerStart, SecondServerOnATakenPortThrows) {
    PortalServer first(".");
    const unsigned port = first.start();
    PortalServer second(".");
    // first is still listening, so the port is in use for certain.
    EXPECT_THROW(second.start(port), std::runtime_error);
    // Starting the same object again is a misuse by the caller, so it has a different exception
    // type from a port that cannot be had.
    EXPECT_THROW(first.start(), std::logic_error);
}

// A second loopback address gives the tests a second origin; nothing else may be listened on.
TEST(PortalServerStart, ListensOnAnotherLoopbackAddressOnly) {
    PortalServer other(TWK_PORTAL_SOURCE_DIR "/site");
    const unsigned port = other.start(0, "127.0.0.2");
    EXPECT_EQ(other.base_url(), "http://127.0.0.2:" + std::to_string(port));
    Client client;
    EXPECT_EQ(client.get(other.base_url(), "/adv/index.htm")->status, 200u);

    for (const char* host : {"0.0.0.0", "192.0.2.1", "::1", "localhost", ""}) {
        PortalServer refused(".");
        EXPECT_THROW(refused.start(0, host), std::runtime_error) << host;
    }
}

// The shipped sample: every category in twk.cat has its page, reachable the way the browser
// asks for it, and the pages the program relies on are there.
TEST(SampleSite, HasAPageForEveryCategory) {
    const std::string source = TWK_PORTAL_SOURCE_DIR;
    const std::string cat = read_file(source + "/twk.cat");
    ASSERT_FALSE(cat.empty());
    ASSERT_GE(cat.size(), 2u);
    EXPECT_EQ(cat.substr(cat.size() - 2), "\r\n");

    std::vector<std::string> categories;
    std::size_t start = 0;
    // Each round takes the text up to the next CR LF and steps over both characters. For
    // "Books\r\nToys\r\n", end is 5 and start becomes 7, then end is 11 and start becomes 13, the
    // size, which ends the loop.
    while (start < cat.size()) {
        const std::size_t end = cat.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
        categories.push_back(cat.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_GE(categories.size(), 6u);
    // A category with a space is required because only such a name tests the percent escape in the
    // file names built below.
    bool has_space = false;
    for (const std::string& c : categories) {
        has_space = has_space || c.find(' ') != std::string::npos;
    }
    EXPECT_TRUE(has_space) << "one category should have a space";

    PortalServer server(source + "/site");
    server.start();
    Client client;
    auto index = client.get(server.base_url(), "/adv/index.htm");
    EXPECT_EQ(index->status, 200u);
    EXPECT_NE(index->body.find("<title>Tradewick Market - Home</title>"), std::string::npos);
    auto info = client.get(server.base_url(), "/adv/info.htm");
    EXPECT_EQ(info->status, 200u);
    EXPECT_EQ(client.get(server.base_url(), "/adv/portal.css")->status, 200u);
    EXPECT_EQ(client.get(server.base_url(), "/adv/img/banner.gif")->content_type, "image/gif");

    for (const std::string& c : categories) {
        // Rebuilds the page name from the category: "Garden Tools" becomes "garden tools", then
        // "garden%20tools", then "advgarden%20tools.htm". g_ascii_tolower changes A to Z only,
        // whatever the locale.
        std::string lower = c;
        for (char& ch : lower) {
            ch = g_ascii_tolower(ch);
        }
        // No extra characters are allowed through and FALSE escapes non-ASCII bytes too, so the
        // result can go into a URL as it is.
        gchar* escaped = g_uri_escape_string(lower.c_str(), nullptr, FALSE);
        const std::string file = std::string("adv") + escaped + ".htm";
        g_free(escaped);
        auto page = client.get(server.base_url(), "/adv/" + file);
        EXPECT_EQ(page->status, 200u) << c;
        // The title keeps the category's original spelling, while the link checked next uses the
        // lower-case, escaped file name.
        EXPECT_NE(page->body.find("<title>" + c + " - Tradewick Market</title>"), std::string::npos)
            << c;
        EXPECT_NE(index->body.find("href=\"" + file + "\""), std::string::npos)
            << "start page links to " << c;
    }
}

}  // namespace
