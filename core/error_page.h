// The pages the view shows in place of a page that could not be shown: what failed, in words.
#pragma once

#include <gio/gio.h>

#include <string>
#include <string_view>

namespace tradewick {

/// What went wrong, as the user is told it.
enum class LoadProblem {
    unreachable,      // no connection could be made
    no_answer,        // connected, but no answer came
    http_status,      // the portal answered with an error status and no page of its own
    connection_lost,  // the page had begun to arrive when the connection broke
    file_unreadable,  // a local file (the help page) could not be read
    untrusted,        // the portal's certificate is not trusted
    insecure,         // a secure connection could not be made for another reason
    engine_ended,     // the page engine's process ended
    other,
};

/// A page that could not be shown.
struct PageFailure {
    LoadProblem problem = LoadProblem::other;
    std::string address;    // the page's address, as the engine gives it
    std::string reason;     // the engine's own words, or ours where it has none
    int http_status = 0;    // for http_status
    bool of_portal = true;  // false for another site's page: the words name its host
    bool operator==(const PageFailure&) const = default;
};

/// `text` with &, <, >, " and ' written as entities, so it can stand in HTML text and in
/// quoted attributes. Invalid UTF-8 and NUL bytes become U+FFFD.
std::string html_escape(std::string_view text);

/// The one line that says what failed: "The portal could not be reached",
/// "The page was not found (404)" and so on; for another site its host stands for "the
/// portal". It is the page's title too.
std::string failure_headline(const PageFailure& failure);

/// The whole HTML page for `failure`: the headline, the address, what it means, the reason and
/// a Retry (Reload for engine_ended), a link that loads the address again. Nothing from outside is
/// written unescaped. An untrusted certificate's page names the host and offers no way past it.
std::string error_page_html(const PageFailure& failure);

/// The words of error_page_html's page as plain text, one line for each of its parts (the
/// headline, the address, what it means, the reason), for assistive technologies.
std::string error_page_text(const PageFailure& failure);

/// What a load's error means: `after_commit` when the page had begun to arrive. Understands
/// GIO, TLS and resolver errors; any other domain gives `other`.
LoadProblem problem_for_error(GQuark domain, int code, bool after_commit);

/// The problems of a certificate in words ("it is not signed by an authority this system
/// trusts"), joined by "; ". Never empty.
std::string certificate_problems(GTlsCertificateFlags flags);

/// Whether an error answer of the portal (status 400 or above) is shown as it came: an HTML
/// page with something in it is the portal's own error page. An empty answer or one of another
/// type would leave a blank or bare view, so ours takes its place.
bool keeps_server_error_page(std::string_view mime_type, std::string_view body);

/// The failure for an error answer that is not kept: status 404, 500 ... with the type and
/// size of what came in the reason.
PageFailure http_failure(std::string address, int status, std::string_view mime_type,
                         std::size_t body_size, bool of_portal = true);

/// Whether a page that failed at `address` is the portal's (of `portal_base`'s origin), as
/// its page of ours then says; so is a failure of no address, or of a view told no portal.
bool failure_of_portal(std::string_view address, std::string_view portal_base);

/// The host named in `address` ("127.0.0.1" for "https://127.0.0.1:8443/x"), or the address
/// itself when it names none.
std::string host_of(std::string_view address);

}  // namespace tradewick
