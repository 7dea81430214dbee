#include "core/origin.h"

#include <gtest/gtest.h>

namespace tradewick {
namespace {

constexpr const char* portal = "http://127.0.0.1:8642";
constexpr const char* help = "file:///opt/tradewick/help.htm";

struct OriginCase {
    const char* name;
    const char* address;
    std::optional<Origin> expected;
};

class ParseOrigin : public testing::TestWithParam<OriginCase> {};

TEST_P(ParseOrigin, TakesSchemeHostAndPort) {
    EXPECT_EQ(parse_origin(GetParam().address), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Origins, ParseOrigin,
    testing::Values(
        OriginCase{"explicit_port", "http://127.0.0.1:8642/adv/index.htm",
                   Origin{"http", "127.0.0.1", 8642}},
        OriginCase{"default_http_port", "http://shop.example/a",
                   Origin{"http", "shop.example", 80}},
        OriginCase{"default_https_port", "https://shop.example",
                   Origin{"https", "shop.example", 443}},
        OriginCase{"written_default_port", "https://shop.example:443/",
                   Origin{"https", "shop.example", 443}},
        OriginCase{"empty_port", "http://shop.example:/", Origin{"http", "shop.example", 80}},
        OriginCase{"case_of_scheme_and_host", "HTTPS://Shop.EXAMPLE/Path",
                   Origin{"https", "shop.example", 443}},
        // What stands before "@" is a user name, whatever it looks like.
        OriginCase{"userinfo_is_not_the_host", "http://127.0.0.1:8642@evil.example/adv/",
                   Origin{"http", "evil.example", 80}},
        OriginCase{"userinfo_with_at_signs", "http://a@b:pw@evil.example:81",
                   Origin{"http", "evil.example", 81}},
        OriginCase{"backslash_ends_the_host", "http://evil.example\\@127.0.0.1:8642/",
                   Origin{"http", "evil.example", 80}},
        OriginCase{"query_ends_the_host", "http://evil.example?@127.0.0.1",
                   Origin{"http", "evil.example", 80}},
        OriginCase{"punycode_as_given", "https://xn--shp-sna.example/",
                   Origin{"https", "xn--shp-sna.example", 443}},
        OriginCase{"unicode_host_as_given", "https://SH\xC3\x96P.example/",
                   Origin{"https", "sh\xC3\x96p.example", 443}},
        OriginCase{"ipv6", "http://[::1]:8642/", Origin{"http", "[::1]", 8642}},
        OriginCase{"blob_takes_the_inner_origin", "blob:https://shop.example/1234-abcd",
                   Origin{"https", "shop.example", 443}},
        OriginCase{"file", "file:///opt/tradewick/help.htm", Origin{"file", "", 0}},
        OriginCase{"data", "data:text/html,<b>hi</b>", Origin{"data", "", 0}},
        OriginCase{"about_blank", "about:blank", Origin{"about", "", 0}},
        OriginCase{"no_scheme", "/adv/index.htm", std::nullopt},
        OriginCase{"port_not_a_number", "http://shop.example:80x/", std::nullopt},
        OriginCase{"port_too_large", "http://shop.example:65536/", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct PasswordCase {
    const char* name;
    const char* asking;
    const char* top_page;
    bool for_proxy;
    bool may;
};

TEST(Origins, OnlyThePageShownMayAskForAPassword) {
    const PasswordCase cases[] = {
        {"the_portal_over_its_page", "http://127.0.0.1:8642", "http://127.0.0.1:8642/adv/a.htm",
         false, true},
        {"default_port_written_or_not", "https://shop.example:443", "https://shop.example/pay",
         false, true},
        {"a_frame_of_another_host", "http://127.0.0.2:8642", "http://127.0.0.1:8642/adv/a.htm",
         false, false},
        {"another_port", "http://127.0.0.1:9000", "http://127.0.0.1:8642/adv/a.htm", false, false},
        {"another_scheme", "https://127.0.0.1:8642", "http://127.0.0.1:8642/adv/a.htm", false,
         false},
        {"the_other_site_the_shopper_went_to", "http://127.0.0.2:81", "http://127.0.0.2:81/x",
         false, true},
        {"a_user_name_is_no_host", "http://127.0.0.1:8642", "http://127.0.0.1:8642@evil.example/",
         false, false},
        {"over_a_blank_page", "http://127.0.0.1:8642", "about:blank", false, false},
        {"over_a_local_file", "file://", "file:///opt/tradewick/help.htm", false, false},
        {"over_nothing_yet", "http://127.0.0.1:8642", "", false, false},
        {"the_desktop_proxy", "http://proxy.lan:3128", "http://127.0.0.1:8642/adv/a.htm", true,
         true},
    };
    for (const PasswordCase& c : cases) {
        EXPECT_EQ(may_ask_for_password(c.asking, c.top_page, c.for_proxy), c.may) << c.name;
    }
}

TEST(Origins, ALinksWindowOnAnotherOriginGetsAnEngineOfItsOwn) {
    const struct {
        const char* name;
        bool link_click;
        const char* target;
        bool own;
    } cases[] = {
        {"link_to_another_site", true, "http://127.0.0.2:8642/adv/away.htm", true},
        {"link_to_another_port", true, "http://127.0.0.1:9000/adv/away.htm", true},
        {"link_to_the_portal", true, "http://127.0.0.1:8642/adv/popup.htm", false},
        {"script_to_another_site", false, "http://127.0.0.2:8642/pay", false},
        {"script_to_the_portal", false, "http://127.0.0.1:8642/adv/popup.htm", false},
        {"link_to_an_address_of_no_origin", true, "/adv/relative.htm", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(opens_in_own_engine(c.link_click, c.target, "http://127.0.0.1:8642/adv/a.htm"),
                  c.own)
            << c.name;
    }
}

struct NoticeCase {
    const char* name;
    const char* address;
    Connection connection;
    std::optional<OriginNotice> expected;
    // What the document reports of itself; not known yet unless a case says.
    DocumentOrigin document = std::nullopt;
};

class NoticeForAddress : public testing::TestWithParam<NoticeCase> {};

TEST_P(NoticeForAddress, NamesEveryPlaceButOurs) {
    EXPECT_EQ(
        origin_notice(GetParam().address, GetParam().document, GetParam().connection, portal, help),
        GetParam().expected);
}

const OriginNotice other_host_plain{"127.0.0.2:8642", "Not secure"};
const OriginNotice made_by_a_page{"A page made by a page", "Not secure"};

INSTANTIATE_TEST_SUITE_P(
    Notices, NoticeForAddress,
    testing::Values(
        NoticeCase{"portal_page", "http://127.0.0.1:8642/adv/index.htm", Connection::plain,
                   std::nullopt},
        NoticeCase{"portal_host_in_capitals", "HTTP://127.0.0.1:8642/adv/", Connection::plain,
                   std::nullopt},
        NoticeCase{"portal_failure_page_keeps_its_address", "http://127.0.0.1:8642/adv/gone.htm",
                   Connection::plain, std::nullopt},
        NoticeCase{"other_host_same_port", "http://127.0.0.2:8642/pay.htm", Connection::plain,
                   other_host_plain},
        NoticeCase{"other_port_same_host", "http://127.0.0.1:8643/adv/index.htm", Connection::plain,
                   OriginNotice{"127.0.0.1:8643", "Not secure"}},
        NoticeCase{"https_on_the_portal_host_is_another_origin", "https://127.0.0.1:8642/",
                   Connection::trusted, OriginNotice{"127.0.0.1:8642", "Secure connection"}},
        NoticeCase{"trusted_https", "https://pay.example/checkout", Connection::trusted,
                   OriginNotice{"pay.example", "Secure connection"}},
        NoticeCase{"untrusted_https", "https://pay.example/checkout", Connection::untrusted,
                   OriginNotice{"pay.example", "Not secure"}},
        // A refused certificate shows our page at the failed address: no page came safely.
        NoticeCase{"refused_certificate_page", "https://127.0.0.1:9443/", Connection::plain,
                   OriginNotice{"127.0.0.1:9443", "Not secure"}},
        // Only https can be trusted, whatever the view says of it.
        NoticeCase{"trust_needs_https", "http://pay.example/", Connection::trusted,
                   OriginNotice{"pay.example", "Not secure"}},
        NoticeCase{"userinfo_look_alike", "http://127.0.0.1:8642@evil.example/adv/index.htm",
                   Connection::plain, OriginNotice{"evil.example", "Not secure"}},
        NoticeCase{"punycode_shown_as_given", "https://xn--shp-sna.example/", Connection::trusted,
                   OriginNotice{"xn--shp-sna.example", "Secure connection"}},
        NoticeCase{"help_page", "file:///opt/tradewick/help.htm#orders", Connection::plain,
                   std::nullopt},
        NoticeCase{"file_beside_the_help_page", "file:///opt/tradewick/terms.htm",
                   Connection::plain, std::nullopt},
        NoticeCase{"help_page_escaped_otherwise", "file:///opt/trade%77ick/help.htm",
                   Connection::plain, std::nullopt},
        NoticeCase{"file_elsewhere", "file:///etc/passwd", Connection::plain,
                   OriginNotice{"A file on this computer", "Not secure"}},
        NoticeCase{"file_climbing_out_of_the_help_folder",
                   "file:///opt/tradewick/%2e%2e/secret.htm", Connection::plain,
                   OriginNotice{"A file on this computer", "Not secure"}},
        NoticeCase{"file_on_another_host", "file://server/opt/tradewick/help.htm",
                   Connection::plain, OriginNotice{"server", "Not secure"}},
        NoticeCase{"file_in_a_folder_below_help", "file:///opt/tradewick/x/help.htm",
                   Connection::plain, OriginNotice{"A file on this computer", "Not secure"}},
        // A new view of ours before its first page: no document anyone could have written.
        NoticeCase{"nothing_loaded_yet", "", Connection::plain, std::nullopt, no_document},
        // A document at no address of its own is whoever made it: a page writing into a window
        // it opened, a javascript: address, a window sent to about:blank.
        NoticeCase{"blank_made_by_the_portal", "about:blank", Connection::plain, std::nullopt,
                   "http://127.0.0.1:8642"},
        NoticeCase{"blank_made_by_another_site", "about:blank", Connection::plain, other_host_plain,
                   "http://127.0.0.2:8642"},
        NoticeCase{"blank_with_a_fragment", "about:blank#x", Connection::plain, other_host_plain,
                   "http://127.0.0.2:8642"},
        NoticeCase{"blank_in_capitals", "ABOUT:BLANK", Connection::plain, other_host_plain,
                   "http://127.0.0.2:8642"},
        NoticeCase{"empty_address_written_by_another_site", "", Connection::plain, other_host_plain,
                   "http://127.0.0.2:8642"},
        NoticeCase{"javascript_address", "javascript:'<b>Pay here</b>'", Connection::plain,
                   other_host_plain, "http://127.0.0.2:8642"},
        NoticeCase{"javascript_address_of_the_portal", "JavaScript:'x'", Connection::plain,
                   std::nullopt, "http://127.0.0.1:8642"},
        NoticeCase{"srcdoc_of_another_site", "about:srcdoc", Connection::plain, other_host_plain,
                   "http://127.0.0.2:8642"},
        NoticeCase{"blank_not_known_yet", "about:blank", Connection::plain, made_by_a_page},
        NoticeCase{"empty_not_known_yet", "", Connection::plain, made_by_a_page},
        NoticeCase{"blank_of_an_opaque_origin", "about:blank", Connection::plain, made_by_a_page,
                   "null"},
        // The connection is that of no page the site sent.
        NoticeCase{"blank_made_by_a_secure_site", "about:blank", Connection::plain,
                   OriginNotice{"pay.example", "Not secure"}, "https://pay.example"},
        // A portal address whose document another site wrote (a window still loading it).
        NoticeCase{"portal_address_written_by_another_site", "http://127.0.0.1:8642/adv/pay.htm",
                   Connection::plain, other_host_plain, "http://127.0.0.2:8642"},
        NoticeCase{"portal_address_opaque_document", "http://127.0.0.1:8642/adv/index.htm",
                   Connection::plain, std::nullopt, "null"},
        NoticeCase{"help_page_reports_a_file_origin", "file:///opt/tradewick/help.htm",
                   Connection::plain, std::nullopt, "file://"},
        NoticeCase{"data_page", "data:text/html,<b>Pay here</b>", Connection::plain,
                   OriginNotice{"A page made by a page (data:)", "Not secure"}},
        NoticeCase{"other_about_page", "about:version", Connection::plain,
                   OriginNotice{"about: address", "Not secure"}},
        NoticeCase{"blob_of_the_portal", "blob:http://127.0.0.1:8642/1234", Connection::plain,
                   std::nullopt},
        NoticeCase{"unparsable", "%%%", Connection::plain,
                   OriginNotice{"An address of no known kind", "Not secure"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tradewick
