/*
 * Reduces addresses to a scheme, host and port that compare as one value, and rests every decision
 * about whose page is shown on that comparison. parse_origin does the reduction; the notice,
 * password and window rules each parse their own arguments and keep no state between calls.
 * origin_notice settles addresses that name no origin by what the document reports; for the others
 * it goes by the address first, then lets a differing report override a page taken for ours.
 */
#include "core/origin.h"

#include <cctype>
#include <charconv>

namespace tradewick {

namespace {

// Changes only the bytes A to Z, whatever the locale, so the bytes of a non-ASCII host pass
// through untouched.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Expects a lower-cased scheme. The 0 means no known default, so any nonzero port written after
// another scheme counts as unusual and is shown in the notice.
unsigned default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    return 0;
}

bool valid_scheme(std::string_view scheme) {
    // The cast matters: passing a negative char to the <cctype> functions is undefined behaviour.
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) {
        return false;
    }
    for (char c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes in a single pass and never rescans its output, so "%2541" becomes "%41" and not "A". An
// incomplete or non-hex escape is copied as it stands.
std::string percent_decoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool is_web_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https";
}

// With neither mark present, find_first_of gives npos and substr keeps the whole address.
std::string_view without_query(std::string_view address) {
    return address.substr(0, address.find_first_of("?#"));
}

// The folder of a file: address, decoded, so the engine's escaping and ours compare equal.
std::string file_folder(std::string_view address) {
    // The query is cut before decoding, so an escaped "?" in a file name stays part of the path.
    // The folder keeps its final slash; a path with no slash gives an empty folder, since npos + 1
    // wraps to 0.
    const std::string path = percent_decoded(without_query(address));
    return path.substr(0, path.rfind('/') + 1);
}

}  // namespace

std::optional<Origin> parse_origin(std::string_view address) {
    const size_t colon = address.find(':');
    if (colon == std::string_view::npos || !valid_scheme(address.substr(0, colon))) {
        return std::nullopt;
    }
    Origin origin{ascii_lower(address.substr(0, colon)), {}, 0};
    std::string_view rest = address.substr(colon + 1);
    // The text after "blob:" is parsed as a full address of its own, so the result carries the
    // inner scheme, host and port, or nothing if that part does not parse.
    if (origin.scheme == "blob") {
        return parse_origin(rest);
    }
    origin.port = default_port(origin.scheme);
    if (!rest.starts_with("//")) {
        return origin;  // mailto:, data:, about: and the like have no host
    }
    rest.remove_prefix(2);
    // The authority ends where the path, query or fragment begins; "\" counts as "/", as it
    // does in the engine for web addresses.
    std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
    // The last "@" counts, so one inside the user name or password does not cut the host short.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    const size_t bracket = authority.rfind(']');
    const size_t port_colon = authority.rfind(':');
    // A colon inside the brackets of an IPv6 host is not a port mark: "[::1]" stays whole, while
    // "[::1]:8080" splits at the last colon.
    if (port_colon != std::string_view::npos &&
        (bracket == std::string_view::npos || port_colon > bracket)) {
        host = authority.substr(0, port_colon);
        const std::string_view digits = authority.substr(port_colon + 1);
        // A bare colon with no digits keeps the scheme's default port.
        if (!digits.empty()) {
            unsigned port = 0;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), port);
            // All the digits must be used up, so "80x" is refused as well as a number that
            // overflows or exceeds 65535.
            if (error != std::errc() || end != digits.data() + digits.size() || port > 65535) {
                return std::nullopt;
            }
            origin.port = port;
        }
    }
    origin.host = ascii_lower(host);
    return origin;
}

bool names_no_origin(std::string_view address) {
    // Cutting at the query or fragment lets "about:blank#top" match; an address that is only a
    // fragment counts as empty.
    const std::string head = ascii_lower(address.substr(0, address.find_first_of("?#")));
    return head.empty() || head == "about:blank" || head == "about:srcdoc" ||
           ascii_lower(address.substr(0, 11)) == "javascript:";
}

namespace {

OriginNotice notice_for(const std::optional<Origin>& origin, Connection connection) {
    OriginNotice notice;
    if (!origin) {
        notice.place = "An address of no known kind";
    } else if (!origin->host.empty()) {
        // The host as the address names it, so a look-alike shows as it was written; only
        // its ASCII letters were lower-cased.
        notice.place = origin->host;
        // The port is named only where it differs from the default: https on 443 shows the host
        // alone, on 8443 it shows host:8443.
        if (origin->port != default_port(origin->scheme)) {
            notice.place += ":" + std::to_string(origin->port);
        }
    } else if (origin->scheme == "file") {
        notice.place = "A file on this computer";
    } else if (origin->scheme == "data") {
        notice.place = "A page made by a page (data:)";
    } else {
        notice.place = origin->scheme + ": address";
    }
    // Both halves are needed: a trusted connection does not make another scheme secure, nor does
    // https with an untrusted certificate.
    const bool secure = origin && origin->scheme == "https" && connection == Connection::trusted;
    notice.security = secure ? "Secure connection" : "Not secure";
    return notice;
}

// The site a document reports of itself, when it reports one (not an opaque or a local origin).
std::optional<Origin> reported_site(const DocumentOrigin& document) {
    if (!document || document->empty() || *document == "null") {
        return std::nullopt;
    }
    auto origin = parse_origin(*document);
    // Origins without a host, such as file:, are treated as no report at all, so they never
    // override the address.
    if (!origin || origin->host.empty()) {
        return std::nullopt;
    }
    return origin;
}

}  // namespace

std::optional<OriginNotice> origin_notice(std::string_view address, const DocumentOrigin& document,
                                          Connection connection, std::string_view portal_base,
                                          std::string_view help_page) {
    const auto portal = parse_origin(portal_base);
    const auto site = reported_site(document);
    if (names_no_origin(address)) {
        // A document that has not answered yet does not equal no_document, so it falls through to
        // the notice below.
        if (document == no_document) {
            return std::nullopt;
        }
        if (!site) {
            // Not known yet, opaque, or of no site: some page made it, and not the portal.
            return OriginNotice{"A page made by a page", "Not secure"};
        }
        if (portal && *site == *portal) {
            return std::nullopt;
        }
        return notice_for(site, connection);
    }
    const auto origin = parse_origin(address);
    // Both optionals are tested before they are compared, since two empty ones would be equal. For
    // files the whole folder must match, so a file in a subfolder of the help page's folder is not
    // ours.
    const bool ours = (origin && portal && *origin == *portal) ||
                      (origin && origin->scheme == "file" && parse_origin(help_page) &&
                       file_folder(address.substr(address.find(':') + 1)) ==
                           file_folder(help_page.substr(help_page.find(':') + 1)));
    if (!ours) {
        return notice_for(origin, connection);
    }
    // Written into by another site while the address still names ours.
    if (site && !(portal && *site == *portal)) {
        return notice_for(site, connection);
    }
    return std::nullopt;
}

// The whole origin must match, port included, so the same host on another port may not ask.
// Testing one scheme is enough because equality covers the other.
bool may_ask_for_password(std::string_view asking, std::string_view top_page, bool for_proxy) {
    if (for_proxy) {
        return true;
    }
    const auto site = parse_origin(asking);
    const auto page = parse_origin(top_page);
    return site && page && is_web_scheme(site->scheme) && *site == *page;
}

bool opens_in_own_engine(bool link_click, std::string_view target, std::string_view opener_page) {
    if (!link_click) {
        return false;
    }
    const auto to = parse_origin(target);
    // An unparsable target gets its own engine. Without the first test it would equal an
    // unparsable opener and share that engine.
    return !to || to != parse_origin(opener_page);
}

}  // namespace tradewick
