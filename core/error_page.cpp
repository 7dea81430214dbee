/*
 * Turns a failed page load into the words the user reads, as an HTML page and as plain text. The
 * problem kind in a PageFailure picks the headline and the explanation, and both forms are built
 * from those same two pieces, so their wording stays alike. Other functions here prepare such a
 * record: GLib error domains and codes are sorted into problem kinds, certificate flags become a
 * sentence, and an HTTP error status fills a whole record. Text stays plain until the HTML is
 * assembled and is escaped there; escaping it earlier would show entities to the user. Nothing is
 * remembered between calls.
 */
#include "core/error_page.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/origin.h"

namespace tradewick {

namespace {

// Who failed: the portal, or another site by its host.
std::string who(const PageFailure& f) {
    // host_of gives back the whole address when it finds no host in it, so a sentence may carry a
    // full address here, not cut by shown_address.
    return f.of_portal ? "the portal" : host_of(f.address);
}

// The same at the start of a sentence.
std::string who_at_start(const PageFailure& f) {
    return f.of_portal ? "The portal" : host_of(f.address);
}

// What the failure means for the user and what to do about it; plain text, escaped later.
std::string meaning(const PageFailure& f) {
    // There is no default label, so a compiler can warn when a new LoadProblem is not handled
    // here.
    switch (f.problem) {
        case LoadProblem::unreachable:
            return "Tradewick could not connect to " + who(f) +
                   " at this address. Check that this computer is online, then try again.";
        case LoadProblem::no_answer:
            return who_at_start(f) +
                   " took the connection but sent no answer. It may be busy; try again in a "
                   "moment.";
        case LoadProblem::http_status:
            // 404 is tested first, then 500 and above; the last return takes what is left, so 403
            // gives "would not show this page".
            if (f.http_status == 404) {
                return who_at_start(f) + " has no page at this address.";
            }
            if (f.http_status >= 500) {
                return who_at_start(f) + " could not make this page. The fault lies with " +
                       who(f) + "; try again later.";
            }
            return who_at_start(f) + " would not show this page.";
        case LoadProblem::connection_lost:
            return "Part of the page had arrived when the connection broke, so what came is "
                   "not shown. Try again to load all of it.";
        case LoadProblem::file_unreadable:
            return "The file at this address could not be read.";
        case LoadProblem::untrusted:
        case LoadProblem::insecure:
            break;  // they name the host, see error_page_html
        case LoadProblem::engine_ended:
            return "The part of Tradewick that shows pages stopped. The rest of the window "
                   "works as before; Reload shows the page again.";
        case LoadProblem::other:
            return "The page could not be shown.";
    }
    // Reached for untrusted and insecure, which explain answers before it would call this
    // function.
    return {};
}

// Decides whether the action link may carry the address itself. Any other scheme, such as
// "javascript" or "data", is refused, as is text with no scheme.
bool safe_to_link(std::string_view address) {
    // GLib needs a NUL-terminated string, which a string_view does not promise.
    const std::string copy(address);
    const char* scheme = g_uri_peek_scheme(copy.c_str());
    if (!scheme) {
        return false;
    }
    const std::string_view s(scheme);
    return s == "http" || s == "https" || s == "file";
}

// An address can be as long as a line of the category file; the page shows its head only
// (Retry still reloads the whole of it).
std::string shown_address(std::string_view address) {
    // Counted in bytes, not characters; the ellipsis adds three more.
    constexpr std::size_t most = 400;
    if (address.size() <= most) {
        return std::string(address);
    }
    std::size_t cut = most;
    // Bytes of the form 10xxxxxx continue a character. If a two-byte character fills positions 399
    // and 400, cut moves from 400 to 399 and the whole character is left out. address[cut] is in
    // range because the address is longer than 400 bytes here.
    while (cut > 0 && (static_cast<unsigned char>(address[cut]) & 0xC0) == 0x80) {
        --cut;  // not inside a UTF-8 sequence
    }
    return std::string(address.substr(0, cut)) + "\xE2\x80\xA6";  // an ellipsis
}

std::string lower(std::string_view text) {
    std::string out(text);
    // Works byte by byte, which is enough for comparing MIME types. The lambda takes unsigned char
    // because std::tolower is undefined for negative values.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

// Works in two passes: the first makes the text valid UTF-8 without NULs, the second replaces the
// five special characters.
std::string html_escape(std::string_view text) {
    // A NUL would end the page where it is handed on as C text; invalid UTF-8 would be read
    // differently by different readers.
    std::string clean;
    clean.reserve(text.size());
    std::size_t start = 0;
    while (start < text.size()) {
        const char* end = nullptr;
        const char* begin = text.data() + start;
        const std::size_t rest = text.size() - start;
        // With an explicit length GLib also stops at a NUL. `end` is set to the first byte that is
        // not accepted, or to the end of the text, so the return value is not needed.
        g_utf8_validate_len(begin, rest, &end);
        clean.append(begin, static_cast<std::size_t>(end - begin));
        start += static_cast<std::size_t>(end - begin);
        if (start < text.size()) {
            clean += "\xEF\xBF\xBD";  // U+FFFD for the byte that is not valid here
            // Steps over a single byte, so the loop moves on even when no valid run was found.
            // "a", two 0xFF bytes and "b" become "a", two U+FFFD and "b".
            ++start;
        }
    }
    std::string out;
    out.reserve(clean.size());
    // Going byte by byte cannot split a character: the five escaped ones are ASCII, and those
    // values do not occur inside a multi-byte UTF-8 sequence.
    for (char c : clean) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Gives plain text that may hold a host taken from the address, so error_page_html escapes it
// before use.
std::string failure_headline(const PageFailure& f) {
    switch (f.problem) {
        case LoadProblem::unreachable:
            return who_at_start(f) + " could not be reached";
        case LoadProblem::no_answer:
            return who_at_start(f) + " did not answer";
        case LoadProblem::http_status: {
            const std::string code = "(" + std::to_string(f.http_status) + ")";
            if (f.http_status == 404) {
                return "The page was not found " + code;
            }
            if (f.http_status >= 500) {
                return who_at_start(f) + " reported an error " + code;
            }
            return who_at_start(f) + " refused the page " + code;
        }
        case LoadProblem::connection_lost:
            return "The connection was lost while the page was loading";
        case LoadProblem::file_unreadable:
            return "The file could not be opened";
        case LoadProblem::untrusted:
            return f.of_portal ? "The portal's certificate is not trusted"
                               : "The certificate of " + who(f) + " is not trusted";
        case LoadProblem::insecure:
            return "No secure connection to " + who(f);
        case LoadProblem::engine_ended:
            return "The page stopped working";
        case LoadProblem::other:
            break;
    }
    return "The page could not be loaded";
}

namespace {

// What the failure means, in three parts: the host, where one is named, stands out.
struct Explanation {
    std::string before, host, after;
};

// Handles the problems that name a host inside the sentence; the rest come from meaning as one
// piece, with host and after left empty.
Explanation explain(const PageFailure& f) {
    if (f.problem == LoadProblem::untrusted && !f.of_portal) {
        return {"The site at ", host_of(f.address),
                " showed a certificate that this system does not trust, so the page was not "
                "opened: the connection could be overheard or another site could be posing as "
                "it. There is no way past this check. Once the site's certificate is put right, "
                "Retry opens the page."};
    }
    if (f.problem == LoadProblem::untrusted) {
        return {"The portal at ", host_of(f.address),
                " showed a certificate that this system does not trust, so the "
                "page was not opened: the connection could be overheard or the site could "
                "be posing as the portal. There is no way past this check. Once the "
                "portal's certificate is put right, Retry opens the page."};
    }
    if (f.problem == LoadProblem::insecure) {
        return {"A secure connection to ", host_of(f.address),
                " could not be made, so the page was not opened."};
    }
    return {meaning(f), "", ""};
}

}  // namespace

// Nothing is escaped here, since the result is read as plain text and not as markup.
std::string error_page_text(const PageFailure& f) {
    const Explanation e = explain(f);
    std::string text = failure_headline(f) + "\nAddress: " + shown_address(f.address) + "\n" +
                       e.before + e.host + e.after;
    if (!f.reason.empty()) {
        text += "\nReason: " + f.reason;
    }
    return text;
}

std::string error_page_html(const PageFailure& f) {
    const std::string headline = html_escape(failure_headline(f));
    // The full address, meant for the link; the visible line further down uses the shortened one.
    const std::string address = html_escape(f.address);
    const Explanation e = explain(f);
    std::string explained = html_escape(e.before);
    // Must match the problems for which explain fills in a host. For the others the host is empty,
    // and the test avoids an empty element.
    if (f.problem == LoadProblem::untrusted || f.problem == LoadProblem::insecure) {
        explained += "<strong id=\"host\">" + html_escape(e.host) + "</strong>";
    }
    explained += html_escape(e.after);
    const bool engine = f.problem == LoadProblem::engine_ended;
    const char* action = engine ? "Reload" : "Retry";
    // A link to the address itself: a reload from inside the page would reload our page (the
    // engine retries the failed address only for its own reload, the window's Refresh).
    const std::string href = safe_to_link(f.address) ? address : std::string("#");

    std::string page;
    page += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">";
    // Nothing runs and nothing is fetched, whatever the page holds.
    page +=
        "<meta http-equiv=\"Content-Security-Policy\" "
        "content=\"default-src 'none'; style-src 'unsafe-inline'\">";
    page += "<title>" + headline + "</title>";
    page +=
        "<style>"
        "body{font-family:sans-serif;margin:0;background:#f3f3f3;color:#222}"
        "main{max-width:42em;margin:3em auto;padding:1.5em 2em;background:#fff;"
        "border:1px solid #c8c8c8;border-radius:6px}"
        "h1{font-size:1.4em;margin-top:0}"
        ".address{font-family:monospace;word-break:break-all}"
        ".reason{color:#555}"
        "#action{display:inline-block;padding:.4em 1.4em;border:1px solid #888;"
        "border-radius:4px;background:#eee;color:#000;text-decoration:none}"
        "</style></head>\n<body><main>\n";
    page += "<h1 id=\"headline\">" + headline + "</h1>\n";
    // Shortened first, then escaped: the other way round, the cut could fall inside an entity such
    // as "&amp;".
    page += "<p>Address: <span class=\"address\" id=\"address\">" +
            html_escape(shown_address(f.address)) + "</span></p>\n";
    page += "<p id=\"meaning\">" + explained + "</p>\n";
    if (!f.reason.empty()) {
        page += "<p class=\"reason\">Reason: <span id=\"reason\">" + html_escape(f.reason) +
                "</span></p>\n";
    }
    page += "<p><a id=\"action\" href=\"" + href + "\">" + action + "</a></p>\n";
    page += "</main></body></html>\n";
    return page;
}

// Never gives untrusted, http_status or engine_ended; those have to be set by other means.
LoadProblem problem_for_error(GQuark domain, int code, bool after_commit) {
    // Comes before the domain checks, so a TLS or resolver error after the page began to arrive
    // also counts as a lost connection.
    if (after_commit) {
        return LoadProblem::connection_lost;
    }
    if (domain == G_TLS_ERROR) {
        return LoadProblem::insecure;
    }
    if (domain == G_RESOLVER_ERROR) {
        return LoadProblem::unreachable;
    }
    // Codes are numbered separately in each domain, so the switch below has meaning for G_IO_ERROR
    // alone.
    if (domain != G_IO_ERROR) {
        return LoadProblem::other;
    }
    switch (code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_HOST_NOT_FOUND:
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_PROXY_FAILED:
            return LoadProblem::unreachable;
        // G_IO_ERROR_CONNECTION_CLOSED shares its value with G_IO_ERROR_BROKEN_PIPE, so a broken
        // pipe lands here as well, and a separate case for it would not compile.
        case G_IO_ERROR_TIMED_OUT:
        // Closed or reset before a whole answer came.
        case G_IO_ERROR_CONNECTION_CLOSED:
        case G_IO_ERROR_PARTIAL_INPUT:
        case G_IO_ERROR_NOT_CONNECTED:
            return LoadProblem::no_answer;
        case G_IO_ERROR_NOT_FOUND:
        case G_IO_ERROR_PERMISSION_DENIED:
        case G_IO_ERROR_IS_DIRECTORY:
        case G_IO_ERROR_NOT_REGULAR_FILE:
            return LoadProblem::file_unreadable;
        default:
            return LoadProblem::other;
    }
}

// Several flags can be set at once and are worded in the order of the table, not of their
// discovery.
std::string certificate_problems(GTlsCertificateFlags flags) {
    static const std::pair<GTlsCertificateFlags, const char*> words[] = {
        {G_TLS_CERTIFICATE_UNKNOWN_CA, "it is not signed by an authority this system trusts"},
        {G_TLS_CERTIFICATE_BAD_IDENTITY, "it was made out for another site"},
        {G_TLS_CERTIFICATE_NOT_ACTIVATED, "it is not valid yet"},
        {G_TLS_CERTIFICATE_EXPIRED, "it has expired"},
        {G_TLS_CERTIFICATE_REVOKED, "it has been revoked"},
        {G_TLS_CERTIFICATE_INSECURE, "it is signed in a way that is no longer safe"},
        {G_TLS_CERTIFICATE_GENERIC_ERROR, "it could not be checked"},
    };
    std::string out;
    for (const auto& [flag, text] : words) {
        if (flags & flag) {
            // The first match writes the opening words, later ones a separator: unknown CA plus
            // expired gives "The certificate is not trusted: it is not signed by an authority this
            // system trusts; it has expired".
            out += out.empty() ? "The certificate is not trusted: " : "; ";
            out += text;
        }
    }
    // Covers flags of zero and bits the table does not list.
    return out.empty() ? "The certificate could not be verified" : out;
}

bool keeps_server_error_page(std::string_view mime_type, std::string_view body) {
    const std::string type = lower(mime_type);
    // Compares the whole string, so the type must come without parameters: "text/html;
    // charset=utf-8" does not match, while "Text/HTML" does.
    if (type != "text/html" && type != "application/xhtml+xml") {
        return false;
    }
    // A body of nothing but spaces and line ends counts as empty, since it would show as a blank
    // view.
    return std::any_of(body.begin(), body.end(), [](unsigned char c) { return !std::isspace(c); });
}

PageFailure http_failure(std::string address, int status, std::string_view mime_type,
                         std::size_t body_size, bool of_portal) {
    PageFailure f;
    f.problem = LoadProblem::http_status;
    f.address = std::move(address);
    f.http_status = status;
    f.of_portal = of_portal;
    // who_at_start reads of_portal and address from f, so both must be set before this line.
    // Status 503 with no body gives "The portal answered with status 503 and nothing else."
    f.reason = who_at_start(f) + " answered with status " + std::to_string(status);
    if (body_size == 0) {
        f.reason += " and nothing else.";
    } else {
        f.reason += " and " + std::to_string(body_size) + " bytes of " +
                    (mime_type.empty() ? std::string("unknown type") : std::string(mime_type)) +
                    " instead of a page.";
    }
    return f;
}

bool failure_of_portal(std::string_view address, std::string_view portal_base) {
    if (address.empty() || portal_base.empty()) {
        return true;
    }
    // An address or base from which no origin can be read makes the result false, unlike an empty
    // one, which was answered with true above.
    const auto origin = parse_origin(address);
    const auto portal = parse_origin(portal_base);
    return origin && portal && *origin == *portal;
}

std::string host_of(std::string_view address) {
    const std::string copy(address);
    GUri* uri = g_uri_parse(copy.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) {
        return copy;
    }
    const char* host = g_uri_get_host(uri);
    std::string out = host && *host ? host : copy;
    g_uri_unref(uri);
    return out;
}

}  // namespace tradewick
