// What the view shows itself and what it hands on: schemes, downloads, offered file names and
// the context menu's entries.
#include "core/web_rules.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace tradewick {
namespace {

// The scheme comes back in lower case, and an address with no valid scheme gives an empty one and
// counts as shown. Only a well-formed scheme outside the view's own set is handed on, such as
// mailto or ftp.
TEST(WebRules, WhichAddressesTheViewShowsItself) {
    struct Case {
        const char* uri;
        const char* scheme;
        bool shown;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8642/adv/index.htm", "http", true},
        {"HTTPS://shop.example/pay", "https", true},
        {"file:///opt/tradewick/help.htm", "file", true},
        {"about:blank", "about", true},
        {"data:text/html,hi", "data", true},
        {"blob:http://127.0.0.1/1234", "blob", true},
        {"javascript:void(0)", "javascript", true},
        {"mailto:orders@example.test", "mailto", false},
        {"MAILTO:orders@example.test", "mailto", false},
        {"tel:+15550100", "tel", false},
        {"x-tradewick-pay:order/42", "x-tradewick-pay", false},
        {"ftp://files.example/a.zip", "ftp", false},
        {"no-scheme-here", "", true},  // the engine's own business
        {"1http://odd", "", true},     // a scheme starts with a letter
        {"ht tp://odd", "", true},     // and has no spaces
        {"", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(uri_scheme(c.uri), c.scheme);
        EXPECT_EQ(view_shows_address(c.uri), c.shown);
    }
}

// A type the view cannot show is saved, and so is PDF under either of its names even when the view
// could show it. Types are compared without regard to case, and an empty type follows the flag
// alone.
TEST(WebRules, WhichResponsesAreSavedRatherThanShown) {
    struct Case {
        const char* mime;
        bool view_can_show;
        bool download;
    };
    const Case cases[] = {
        {"text/html", true, false},
        {"image/png", true, false},
        {"application/pdf", true, true},  // the engine could show it; an invoice is kept
        {"Application/PDF", true, true},
        {"application/x-pdf", true, true},
        {"application/zip", false, true},
        {"application/octet-stream", false, true},
        {"", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mime);
        EXPECT_EQ(response_is_download(c.mime, c.view_can_show), c.download);
    }
}

// Both kinds of slash separate folders, and only the last part counts. From "../../.bashrc" that
// leaves ".bashrc", which then loses its leading dot. Control characters vanish without a
// replacement, outer spaces are trimmed, and a name with nothing left becomes "download", as
// "dir/" does.
TEST(WebRules, SuggestedFileNamesLoseFoldersAndControlCharacters) {
    struct Case {
        const char* suggested;
        const char* offered;
    };
    const Case cases[] = {
        {"invoice-42.pdf", "invoice-42.pdf"},
        {"../../.bashrc", "bashrc"},
        {"C:\\Users\\me\\orders.zip", "orders.zip"},
        {"/etc/passwd", "passwd"},
        {"line\nbreak\t.pdf", "linebreak.pdf"},
        {"  spaced name.pdf  ", "spaced name.pdf"},
        {"...", "download"},
        {"", "download"},
        {"dir/", "download"},
        {"Rechnung \xC3\xBC.pdf", "Rechnung \xC3\xBC.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suggested);
        EXPECT_EQ(safe_file_name(c.suggested), c.offered);
    }
}

TEST(WebRules, SuggestedFileNamesLoseInvisibleAndReorderingCharacters) {
    struct Case {
        const char* name;
        std::string suggested;
        std::string offered;
    };
    const Case cases[] = {
        {"right-to-left override", "invoice\u202Efdp.exe", "invoicefdp.exe"},
        {"every embedding and override", "a\u202Ab\u202Bc\u202Cd\u202De\u202Ef.pdf", "abcdef.pdf"},
        {"isolates", "\u2066x\u2067y\u2068z\u2069.pdf", "xyz.pdf"},
        {"direction marks", "\u200Eorder\u200F.pdf", "order.pdf"},
        {"zero-width characters", "in\u200Bvo\u200Ci\u200Dce\u2060.pdf", "invoice.pdf"},
        {"invisible operators", "a\u2061b\u2062c\u2063d\u2064.pdf", "abcd.pdf"},
        {"byte order mark and soft hyphen", "\uFEFFre\u00ADceipt.pdf", "receipt.pdf"},
        {"C1 control", "bill\u0085.pdf", "bill.pdf"},
        {"line separator", "bill\u2028s.pdf", "bills.pdf"},
        {"a hidden leading dot", "\u202E.bashrc", "bashrc"},
        {"nothing but invisible characters", "\u202E\u200B", "download"},
        {"stray bytes", "bad\xFF\xC3name.pdf", "badname.pdf"},
        {"letters and marks stay", "Caf\u00E9 \u0915\u094D\u0937 \u05D0.pdf",
         "Caf\u00E9 \u0915\u094D\u0937 \u05D0.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(safe_file_name(c.suggested), c.offered);
    }
}

// The limit counts bytes, not characters, and the stem is shortened to make room for the last
// extension. At 255 bytes, ".pdf" leaves 251 for the stem, while "….tar.gz" keeps only ".gz" and
// leaves 252. In the case cut inside a character, 251 bytes would split the first é, so the stem
// stops at 250 and the name is 254 bytes long.
TEST(WebRules, LongSuggestedFileNamesAreCutKeepingTheirExtension) {
    const std::string e_acute = "\u00E9";  // two bytes
    // With its dot this is 21 bytes, too long to be treated as an extension, so the cut falls on
    // the name as a whole. The case with 15 letters still keeps its extension.
    const std::string long_extension = "." + std::string(20, 'x');
    struct Case {
        const char* name;
        std::string suggested;
        std::string offered;
        // Entries that give no limit use the default, which the expected lengths put at 255 bytes.
        // With a limit of 3, ".pdf" itself does not fit and only the stem's first three letters
        // remain.
        std::size_t limit = max_file_name_bytes;
    };
    const Case cases[] = {
        {"fits exactly", std::string(251, 'a') + ".pdf", std::string(251, 'a') + ".pdf"},
        {"one byte over", std::string(252, 'a') + ".pdf", std::string(251, 'a') + ".pdf"},
        {"far over", std::string(5000, 'a') + ".tar.gz", std::string(252, 'a') + ".gz"},
        {"cut inside a character", std::string(250, 'a') + e_acute + e_acute + ".pdf",
         std::string(250, 'a') + ".pdf"},
        {"all characters of two bytes",
         [&] {
             std::string s;
             for (int i = 0; i < 200; ++i)
                 s += e_acute;
             return s;
         }(),
         [&] {
             std::string s;
             // 127 characters take 254 bytes; one more would make 256, so the last byte allowed
             // stays unused.
             for (int i = 0; i < 127; ++i)
                 s += e_acute;
             return s;
         }()},
        {"longest extension kept", std::string(300, 'a') + "." + std::string(15, 'x'),
         std::string(239, 'a') + "." + std::string(15, 'x')},
        {"longer extension cut with the name", std::string(300, 'a') + long_extension,
         std::string(255, 'a')},
        {"no extension", std::string(300, 'b'), std::string(255, 'b')},
        {"a smaller limit", std::string(300, 'a') + ".pdf", std::string(240, 'a') + ".pdf", 244},
        {"a limit too small for the extension", std::string(300, 'a') + ".pdf", std::string(3, 'a'),
         3},
        {"counted after invisible characters are gone", std::string(251, 'a') + "\u202E\u202E.pdf",
         std::string(251, 'a') + ".pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string offered = safe_file_name(c.suggested, c.limit);
        EXPECT_EQ(offered, c.offered);
        // Holds for every row whatever its expected text, so a wrongly written expectation cannot
        // hide a name over the limit.
        EXPECT_LE(offered.size(), c.limit);
        // The length is passed because the check covers the whole string rather than stopping at a
        // terminator; a character cut in half would fail it.
        EXPECT_TRUE(g_utf8_validate(offered.data(), static_cast<gssize>(offered.size()), nullptr));
    }
}

// A file address is allowed in two ways: it is the very file a command asked for, or the current
// page is Help and the file lies directly in Help's directory. Addresses with other schemes pass,
// since this rule does not judge them.
TEST(WebRules, OnlyHelpAndTheFilesBesideItReachLocalFiles) {
    // The directory holds an escaped space and an escaped "#". The %23 belongs to the path, while
    // a plain "#" starts a fragment, so the two must not be confused when addresses are compared.
    const std::string help = "file:///opt/my%20shop%20%231/help.htm";
    const std::string portal = "http://127.0.0.1:8642/adv/index.htm";
    struct Case {
        const char* name;
        // The address wanted, the one a command has asked for (empty if none), and the page now
        // shown (empty before the first).
        std::string target, asked_for, from_page;
        bool allowed;
    };
    // Paths are compared after "..", escapes and the host are dealt with.
    // "../my%20shop%20%231/x.htm" climbs out and back in, so it is still beside Help, whereas
    // "..%2Fsecret" hides a slash and is refused. An escaped zero byte, a directory listing and a
    // subdirectory are refused too. The host "localhost" counts as this machine; another name does
    // not.
    const Case cases[] = {
        {"a portal page", "http://127.0.0.1:8642/adv/advbooks.htm", "", portal, true},
        {"other schemes are not this rule's", "about:blank", "", portal, true},
        {"Help asked for", help, help, portal, true},
        {"Help asked for, from no page yet", help, help, "", true},
        {"Help with its fragment", help + "#orders", help, portal, true},
        {"Help spelled with localhost", "file://localhost/opt/my%20shop%20%231/help.htm", help,
         portal, true},
        {"Help's link beside it", "file:///opt/my%20shop%20%231/terms.htm", "", help, true},
        {"Help's link beside it with a query", "file:///opt/my%20shop%20%231/t.htm?a=1", "", help,
         true},
        {"Help's fragment link", help + "#top", "", help, true},
        {"a portal link", "file:///etc/passwd", "", portal, false},
        {"a portal link to the help page itself", help, "", portal, false},
        {"a portal link while another command is under way", "file:///etc/passwd",
         "http://127.0.0.1:8642/adv/index.htm", portal, false},
        {"a different file than the one asked for", "file:///etc/passwd", help, portal, false},
        {"a command for a file elsewhere does not cover this one",
         "file:///opt/my%20shop%20%231/other.htm", help, portal, false},
        {"Help's link out of its directory", "file:///etc/passwd", "", help, false},
        {"Help's link to a directory below", "file:///opt/my%20shop%20%231/sub/x.htm", "", help,
         false},
        {"Help's link up and back in, still beside it",
         "file:///opt/my%20shop%20%231/../my%20shop%20%231/x.htm", "", help, true},
        {"Help's link up and over", "file:///opt/my%20shop%20%231/../other/x.htm", "", help, false},
        {"Help's link to an escaped climb", "file:///opt/my%20shop%20%231/..%2Fsecret", "", help,
         false},
        {"Help's link to its own directory's listing", "file:///opt/my%20shop%20%231/", "", help,
         false},
        {"Help's link to a cut-off name", "file:///opt/my%20shop%20%231/help.htm%00.txt", "", help,
         false},
        {"another host's file", "file://server.example/opt/my%20shop%20%231/terms.htm", "", help,
         false},
        {"upper-case scheme from the portal", "FILE:///etc/passwd", "", portal, false},
        {"a page on an address that is no file address", "file:///etc/passwd", "",
         "http://file/etc/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(may_show_file_address(c.target, c.asked_for, c.from_page), c.allowed);
    }
}

// An entry that opens a window or downloads is kept only if the matching ability is there. The
// inspect entry goes even when both are, and other entries stay even when neither is.
TEST(WebRules, ContextMenuKeepsOnlyEntriesThatDoSomething) {
    using K = MenuEntryKind;
    struct Case {
        K kind;
        // Whether new windows and downloads are available, followed by the expected answer.
        bool windows, downloads, kept;
    };
    const Case cases[] = {
        {K::inspect, true, true, false},       {K::opens_window, true, true, true},
        {K::opens_window, false, true, false}, {K::downloads, true, true, true},
        {K::downloads, true, false, false},    {K::other, false, false, true},
    };
    for (const Case& c : cases) {
        // The kind is printed as a number, so a failure is matched to its row by the enumerator's
        // value.
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(keeps_menu_entry(c.kind, c.windows, c.downloads), c.kept);
    }
}

}  // namespace
}  // namespace tradewick
