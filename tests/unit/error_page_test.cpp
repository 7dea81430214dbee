#include "core/error_page.h"

#include <gtest/gtest.h>

#include <string>

namespace tradewick::components {
namespace {

// Counts matches that do not overlap, since the search resumes behind the last one: "aa" is found
// twice in "aaaa". The part must not be empty, or the search would stay at one place forever.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

TEST(ErrorPage, HtmlEscapeWritesEveryMarkupCharacterAsAnEntity) {
    struct Case {
        const char* name;
        // A std::string instead of a C string, so that a row can carry a NUL byte and its length
        // of 4.
        std::string in;
        std::string out;
    };
    // Existing entities are not recognised, so "&amp;" becomes "&amp;amp;" and escaping a text
    // twice would alter it. A NUL and each invalid byte here turn into U+FFFD (EF BF BD), while
    // valid UTF-8 passes through. The literals with invalid bytes are split because "\xFFb" would
    // be read as one longer hex escape.
    const Case cases[] = {
        {"plain", "http://127.0.0.1:8642/adv/index.htm", "http://127.0.0.1:8642/adv/index.htm"},
        {"markup", "<b>\"a\" & 'b'</b>", "&lt;b&gt;&quot;a&quot; &amp; &#39;b&#39;&lt;/b&gt;"},
        {"entity stays literal", "&amp;", "&amp;amp;"},
        {"utf-8 kept", "Sp\xC3\xA4lle \xE2\x82\xAC", "Sp\xC3\xA4lle \xE2\x82\xAC"},
        {"invalid utf-8",
         "a\xFF"
         "b\xC3",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        {"nul", std::string("a\0<b", 4), "a\xEF\xBF\xBD&lt;b"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(html_escape(c.in), c.out);
    }
}

TEST(ErrorPage, HeadlineSaysWhatFailedInPlainWords) {
    struct Case {
        LoadProblem problem;
        int status;
        const char* headline;
    };
    // Status is 0 where no HTTP answer is involved. 404 and 403 have wording of their own; 500 and
    // 503 share one sentence and differ in the number alone.
    const Case cases[] = {
        {LoadProblem::unreachable, 0, "The portal could not be reached"},
        {LoadProblem::no_answer, 0, "The portal did not answer"},
        {LoadProblem::http_status, 404, "The page was not found (404)"},
        {LoadProblem::http_status, 500, "The portal reported an error (500)"},
        {LoadProblem::http_status, 503, "The portal reported an error (503)"},
        {LoadProblem::http_status, 403, "The portal refused the page (403)"},
        {LoadProblem::connection_lost, 0, "The connection was lost while the page was loading"},
        {LoadProblem::file_unreadable, 0, "The file could not be opened"},
        {LoadProblem::untrusted, 0, "The portal's certificate is not trusted"},
        {LoadProblem::insecure, 0, "No secure connection to the portal"},
        {LoadProblem::engine_ended, 0, "The page stopped working"},
        {LoadProblem::other, 0, "The page could not be loaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headline);
        EXPECT_EQ(failure_headline({c.problem, "http://x/", "", c.status}), c.headline);
    }
}

// Another site's failure is told of that site by its host; "the portal" is ours alone.
TEST(ErrorPage, AnotherSitesFailureNamesItsHost) {
    struct Case {
        LoadProblem problem;
        int status;
        const char* headline;
    };
    const Case cases[] = {
        {LoadProblem::unreachable, 0, "127.0.0.2 could not be reached"},
        {LoadProblem::no_answer, 0, "127.0.0.2 did not answer"},
        {LoadProblem::http_status, 404, "The page was not found (404)"},
        {LoadProblem::http_status, 500, "127.0.0.2 reported an error (500)"},
        {LoadProblem::http_status, 403, "127.0.0.2 refused the page (403)"},
        {LoadProblem::untrusted, 0, "The certificate of 127.0.0.2 is not trusted"},
        {LoadProblem::insecure, 0, "No secure connection to 127.0.0.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headline);
        PageFailure f{c.problem, "https://127.0.0.2:8643/pay", "x", c.status};
        f.of_portal = false;
        EXPECT_EQ(failure_headline(f), c.headline);
        const std::string text = error_page_text(f);
        EXPECT_EQ(text.find("portal"), std::string::npos) << text;
        EXPECT_EQ(text.find("Portal"), std::string::npos) << text;
        EXPECT_NE(text.find("127.0.0.2"), std::string::npos) << text;
        EXPECT_EQ(error_page_html(f).find("ortal"), std::string::npos);
    }
    const PageFailure answer = http_failure("http://127.0.0.2:8643/x", 404, "", 0, false);
    EXPECT_EQ(answer.reason, "127.0.0.2 answered with status 404 and nothing else.");
    EXPECT_EQ(error_page_text(answer).find("ortal"), std::string::npos);
}

TEST(ErrorPage, AFailureIsThePortalsWhenItsOriginIs) {
    struct Case {
        const char* address;
        bool of_portal;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8642/adv/gone.htm", true},
        {"HTTP://127.0.0.1:8642/", true},
        {"", true},  // the engine ended before any page
        {"http://127.0.0.2:8642/adv/gone.htm", false},
        {"http://127.0.0.1:8643/adv/gone.htm", false},
        {"https://127.0.0.1:8642/adv/gone.htm", false},
        {"http://127.0.0.1:8642@evil.example/", false},
        {"file:///opt/tradewick/help.htm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(failure_of_portal(c.address, "http://127.0.0.1:8642"), c.of_portal);
    }
    EXPECT_TRUE(failure_of_portal("http://127.0.0.2/", ""));  // a view told of no portal
}

TEST(ErrorPage, PageShowsHeadlineAddressReasonAndARetryOfTheAddress) {
    const PageFailure f{LoadProblem::unreachable, "http://127.0.0.1:9/adv/advtoys.htm",
                        "Could not connect to 127.0.0.1: Connection refused"};
    const std::string page = error_page_html(f);
    EXPECT_NE(page.find("<title>The portal could not be reached</title>"), std::string::npos);
    EXPECT_NE(page.find("<h1 id=\"headline\">The portal could not be reached</h1>"),
              std::string::npos);
    // The leading bracket and closing span pin this to the visible text; the address inside the
    // link's href would not match.
    EXPECT_NE(page.find(">http://127.0.0.1:9/adv/advtoys.htm</span>"), std::string::npos);
    EXPECT_NE(page.find(">Could not connect to 127.0.0.1: Connection refused</span>"),
              std::string::npos);
    // Retry is a link to the address itself.
    EXPECT_NE(page.find("<a id=\"action\" href=\"http://127.0.0.1:9/adv/advtoys.htm\">Retry</a>"),
              std::string::npos)
        << page;
    // The space keeps other tags that begin with the letter a, such as abbr, out of the count.
    EXPECT_EQ(occurrences(page, "<a "), 1u);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    // This policy lets the browser load nothing and run no script, so the page must carry its
    // styles inline.
    EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'unsafe-inline'\""),
              std::string::npos);
}

// The page's words for assistive technologies: the same parts, plain, one line each.
TEST(ErrorPage, PlainTextHasThePagesWordsLineByLine) {
    struct Case {
        PageFailure failure;
        const char* text;
    };
    // A row with a text is compared whole; nullptr selects the line-by-line comparison with the
    // page. The last row shows that plain text keeps "a<b>" unescaped and that an empty reason
    // drops its line.
    const Case cases[] = {
        {{LoadProblem::unreachable, "http://127.0.0.1:9/adv/advtoys.htm", "Connection refused"},
         nullptr},  // lines checked against the page below
        {{LoadProblem::untrusted, "https://127.0.0.1:8443/adv/index.htm", "self-signed"},
         "The portal's certificate is not trusted\nAddress: "
         "https://127.0.0.1:8443/adv/index.htm\nThe portal at 127.0.0.1 showed a certificate "
         "that this system does not trust, so the page was not opened: the connection could be "
         "overheard or the site could be posing as the portal. There is no way past this check. "
         "Once the portal's certificate is put right, Retry opens the page.\nReason: self-signed"},
        {{LoadProblem::insecure, "https://a<b>/", ""},
         "No secure connection to the portal\nAddress: https://a<b>/\nA secure connection to "
         "a<b> could not be made, so the page was not opened."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure.address);
        const std::string text = error_page_text(c.failure);
        if (c.text) {
            EXPECT_EQ(text, c.text);
            continue;
        }
        // Each line of the text stands in the page, escaped as the page writes it.
        const std::string page = error_page_html(c.failure);
        std::size_t lines = 0;
        // The bound includes text.size() so that a last line without a newline is still read. For
        // "ab\ncd" the lines start at 0 and 3, then at becomes 6 and the loop ends with 2 lines. A
        // trailing newline would count as one more, empty line.
        for (std::size_t at = 0; at <= text.size(); ++lines) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            std::string line = text.substr(at, end - at);
            // The search below wants the value directly between two tags, so the label in front of
            // it has to go first.
            for (const char* prefix : {"Address: ", "Reason: "}) {
                if (line.rfind(prefix, 0) == 0) {
                    line.erase(0, std::string(prefix).size());
                }
            }
            EXPECT_NE(page.find(">" + html_escape(line) + "<"), std::string::npos) << line;
            at = end + 1;
        }
        // Headline, address, explanation and reason, as in the untrusted row above.
        EXPECT_EQ(lines, 4u) << text;
        EXPECT_EQ(text.rfind(failure_headline(c.failure) + "\n", 0), 0u) << text;
    }
}

TEST(ErrorPage, NothingFromOutsideIsWrittenUnescaped) {
    // Written raw, the first two characters would close a quoted attribute and its tag, and the
    // rest would add a script and a second link.
    const std::string hostile = "\"><script>alert(1)</script><a href='x'>";
    struct Case {
        const char* name;
        PageFailure failure;
    };
    // The text enters by a different way in each row: the path, the reason, the host, and the
    // content type that http_failure works into its reason.
    const Case cases[] = {
        {"address", {LoadProblem::unreachable, "http://127.0.0.1/" + hostile, "refused"}},
        {"reason", {LoadProblem::connection_lost, "http://127.0.0.1/", hostile}},
        {"host of an untrusted portal",
         {LoadProblem::untrusted, "https://a" + hostile + "b/", "self-signed"}},
        {"http answer type", http_failure("http://127.0.0.1/", 500, hostile, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = error_page_html(c.failure);
        EXPECT_EQ(page.find("<script"), std::string::npos) << page;
        EXPECT_EQ(page.find("'x'"), std::string::npos) << page;
        EXPECT_EQ(occurrences(page, "<a "), 1u) << page;
        // The searches above would also pass if the text had been dropped; this one proves that it
        // is shown, in escaped form.
        EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << page;
    }
}

TEST(ErrorPage, OnlyWebAndFileAddressesAreLinked) {
    struct Case {
        const char* address;
        const char* href;
    };
    // Other schemes, and text without one, get "#": the link stays in the page but does not lead
    // to the address.
    const Case cases[] = {
        {"https://127.0.0.1:8443/adv/index.htm", "https://127.0.0.1:8443/adv/index.htm"},
        {"file:///opt/tradewick/help.htm", "file:///opt/tradewick/help.htm"},
        {"javascript:alert(1)", "#"},
        {"data:text/html,<b>x</b>", "#"},
        {"no scheme", "#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const std::string page = error_page_html({LoadProblem::other, c.address, "x"});
        EXPECT_NE(page.find(std::string("href=\"") + c.href + "\""), std::string::npos) << page;
    }
}

TEST(ErrorPage, UntrustedCertificatePageNamesTheHostAndOffersNoWayPast) {
    const std::string page =
        error_page_html({LoadProblem::untrusted, "https://127.0.0.1:8443/adv/index.htm",
                         certificate_problems(G_TLS_CERTIFICATE_UNKNOWN_CA)});
    EXPECT_NE(page.find("<strong id=\"host\">127.0.0.1</strong>"), std::string::npos) << page;
    EXPECT_NE(page.find("not signed by an authority this system trusts"), std::string::npos);
    EXPECT_NE(page.find("There is no way past this check."), std::string::npos);
    // The one link retries the same address: nothing continues to the page or trusts it.
    EXPECT_EQ(occurrences(page, "<a "), 1u);
    // A way past the check could also be a button or a form, so counting links alone would not be
    // enough.
    EXPECT_EQ(occurrences(page, "<button"), 0u);
    EXPECT_EQ(occurrences(page, "<form"), 0u);
    EXPECT_NE(page.find(">Retry</a>"), std::string::npos);
}

TEST(ErrorPage, EnginePageOffersReload) {
    const std::string page = error_page_html(
        {LoadProblem::engine_ended, "http://127.0.0.1:8642/adv/index.htm", "It crashed."});
    EXPECT_NE(page.find("<title>The page stopped working</title>"), std::string::npos);
    EXPECT_NE(page.find(">Reload</a>"), std::string::npos);
    // Reload must replace the usual label, not stand beside it.
    EXPECT_EQ(page.find(">Retry</a>"), std::string::npos);
}

TEST(ErrorPage, LongAddressIsShownInPartAndRetriedWhole) {
    // 399 ASCII characters and then a two-byte letter across the cut, which stays whole.
    const std::string address = "http://127.0.0.1/adv/adv" + std::string(375, 'x') + "\xC3\xA4" +
                                std::string(10000, 'y') + ".htm";
    const std::string page = error_page_html({LoadProblem::unreachable, address, "refused"});
    // The fixed start has 24 characters and 375 follow, which makes 399. The two-byte letter sits
    // at offsets 399 and 400, so a cut after 400 bytes would split it; the shown part ends before
    // it and the ellipsis (E2 80 A6) comes next.
    const std::string head = address.substr(0, 399);
    EXPECT_NE(page.find(">" + head + "\xE2\x80\xA6</span>"), std::string::npos);
    EXPECT_NE(page.find("href=\"" + address + "\""), std::string::npos);
    // A second match would mean that the full address also reached the title or the visible text.
    EXPECT_EQ(occurrences(page, std::string(10000, 'y')), 1u);  // in the link only
}

TEST(ErrorPage, PageWithoutAReasonLeavesTheLineOut) {
    const std::string page = error_page_html({LoadProblem::other, "http://x/", ""});
    // Looks for the label, which would otherwise stand there with nothing behind it.
    EXPECT_EQ(page.find("Reason:"), std::string::npos);
}

TEST(ErrorPage, ErrorsAreSortedByWhatTheUserCanDo) {
    struct Case {
        const char* name;
        GQuark domain;
        int code;
        // Tells whether the page had begun to arrive, which turns the same closed connection from
        // no_answer into connection_lost.
        bool after_commit;
        LoadProblem problem;
    };
    // Codes have a meaning only within their domain. Code 1 in G_IO_ERROR is a missing file, yet
    // in the unknown domain it must give other; likewise a NOT_FOUND from the resolver means an
    // unreachable host, not an unreadable file.
    const Case cases[] = {
        {"refused", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, false, LoadProblem::unreachable},
        {"no such host", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, false,
         LoadProblem::unreachable},
        {"host unreachable", G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, false,
         LoadProblem::unreachable},
        {"network unreachable", G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, false,
         LoadProblem::unreachable},
        {"timed out", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, false, LoadProblem::no_answer},
        {"reset before an answer", G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, false,
         LoadProblem::no_answer},
        {"closed before an answer", G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, false,
         LoadProblem::no_answer},
        {"reset after the page began", G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, true,
         LoadProblem::connection_lost},
        {"closed after the page began", G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, true,
         LoadProblem::connection_lost},
        {"missing file", G_IO_ERROR, G_IO_ERROR_NOT_FOUND, false, LoadProblem::file_unreadable},
        {"unreadable file", G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, false,
         LoadProblem::file_unreadable},
        {"handshake failed", G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, false, LoadProblem::insecure},
        {"other io error", G_IO_ERROR, G_IO_ERROR_FAILED, false, LoadProblem::other},
        {"unknown domain", g_quark_from_static_string("SomeEngineError"), 1, false,
         LoadProblem::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(problem_for_error(c.domain, c.code, c.after_commit), c.problem);
    }
}

TEST(ErrorPage, CertificateProblemsInWords) {
    struct Case {
        GTlsCertificateFlags flags;
        const char* words;
    };
    // Several flags give one sentence with the parts joined by semicolons. No flags at all give a
    // different sentence, as there is no problem to list. The casts are needed because combining
    // enumerators with | yields an integer in C++.
    const Case cases[] = {
        {G_TLS_CERTIFICATE_UNKNOWN_CA,
         "The certificate is not trusted: it is not signed by an authority this system trusts"},
        {G_TLS_CERTIFICATE_EXPIRED, "The certificate is not trusted: it has expired"},
        {GTlsCertificateFlags(G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_BAD_IDENTITY),
         "The certificate is not trusted: it is not signed by an authority this system "
         "trusts; it was made out for another site"},
        {GTlsCertificateFlags(G_TLS_CERTIFICATE_NOT_ACTIVATED | G_TLS_CERTIFICATE_REVOKED |
                              G_TLS_CERTIFICATE_INSECURE | G_TLS_CERTIFICATE_GENERIC_ERROR),
         "The certificate is not trusted: it is not valid yet; it has been revoked; it is "
         "signed in a way that is no longer safe; it could not be checked"},
        {GTlsCertificateFlags(0), "The certificate could not be verified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(certificate_problems(c.flags), c.words);
    }
}

TEST(ErrorPage, OnlyAnHtmlErrorPageWithContentIsKept) {
    struct Case {
        const char* name;
        const char* type;
        const char* body;
        bool kept;
    };
    // Two conditions must hold: the type is HTML or XHTML, whatever its case, and the body has
    // more than white space. Broken markup is no obstacle, as the unclosed paragraph in the first
    // row shows.
    const Case cases[] = {
        {"portal's own page", "text/html", "<title>Not here</title><p>Try the index", true},
        {"type in capitals", "TEXT/HTML", "<p>x", true},
        {"xhtml", "application/xhtml+xml", "<html/>", true},
        {"empty html", "text/html", "", false},
        {"blank html", "text/html", " \r\n\t", false},
        {"plain text status line", "text/plain", "404 Not Found\n", false},
        {"json", "application/json", "{\"error\":500}", false},
        {"no type, nothing", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keeps_server_error_page(c.type, c.body), c.kept);
    }
}

TEST(ErrorPage, HttpFailureSaysWhatCameInstead) {
    // The last argument is the size of the body in bytes. With 0 the type is left out of the
    // reason even though one was given; with a body but an empty type, the reason says "unknown
    // type".
    const PageFailure empty = http_failure("http://127.0.0.1/a.htm", 404, "text/plain", 0);
    EXPECT_EQ(empty.problem, LoadProblem::http_status);
    EXPECT_EQ(empty.http_status, 404);
    EXPECT_EQ(empty.address, "http://127.0.0.1/a.htm");
    EXPECT_EQ(empty.reason, "The portal answered with status 404 and nothing else.");
    EXPECT_EQ(http_failure("http://x/", 500, "text/plain", 14).reason,
              "The portal answered with status 500 and 14 bytes of text/plain instead of a page.");
    EXPECT_EQ(http_failure("http://x/", 500, "", 3).reason,
              "The portal answered with status 500 and 3 bytes of unknown type instead of a "
              "page.");
}

TEST(ErrorPage, HostOfAnAddress) {
    struct Case {
        const char* address;
        const char* host;
    };
    // The port and the brackets of an IPv6 address are removed. Where there is no host, as with a
    // file address, the whole input comes back, so the caller still has something to show.
    const Case cases[] = {
        {"https://127.0.0.1:8443/adv/index.htm", "127.0.0.1"},
        {"https://shop.example/", "shop.example"},
        {"https://[::1]:8443/", "::1"},
        {"not an address", "not an address"},
        {"file:///opt/help.htm", "file:///opt/help.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(host_of(c.address), c.host);
    }
}

}  // namespace
}  // namespace tradewick::components
