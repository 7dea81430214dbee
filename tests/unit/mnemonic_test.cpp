// Ampersand captions turned into GTK mnemonic labels.
#include <gtest/gtest.h>

#include "core/mnemonic.h"

namespace tradewick::components {
namespace {

TEST(Mnemonic, CaptionsBecomeGtkMnemonics) {
    struct Case {
        const char* caption;
        const char* mnemonic;
    };
    // GTK marks the access key with an underscore, so literal underscores are doubled. A pair of
    // ampersands gives one literal ampersand, and one at the end stays as it is: "&&&" is a pair
    // plus a last one, hence "&&". In "&_" the underscore is kept as text and no key is marked.
    const Case cases[] = {
        {"&Back", "_Back"},
        {"Hel&p", "Hel_p"},
        {"&More Info...", "_More Info..."},
        {"Select &Category", "Select _Category"},
        {"&&x", "&x"},
        {"Fish && &Chips", "Fish & _Chips"},
        {"a_b", "a__b"},
        {"&a_b", "_a__b"},
        {"&_", "__"},
        {"OK", "OK"},
        {"", ""},
        {"end&", "end&"},
        {"&", "&"},
        {"&&&", "&&"},
        {"&\xC3\x89t\xC3\xA9", "_\xC3\x89t\xC3\xA9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(caption_to_mnemonic(c.caption), c.mnemonic) << "caption \"" << c.caption << "\"";
    }
}

// What a screen reader announces for a caption: its plain text and its access key.
TEST(Mnemonic, CaptionsGiveTheirPlainTextAndShortcut) {
    struct Case {
        const char* caption;
        const char* plain;
        const char* shortcut;
    };
    // Underscores stay single here, as this text is not a GTK label. With two marked letters, as
    // in "&a &b", both markers vanish but the first gives the shortcut. Letters are upper-cased,
    // and the two-byte letter in the last row is taken whole.
    const Case cases[] = {
        {"&Back", "Back", "Alt+B"},
        {"Hel&p", "Help", "Alt+P"},
        {"&More Info...", "More Info...", "Alt+M"},
        {"Select &Category", "Select Category", "Alt+C"},
        {"Fish && &Chips", "Fish & Chips", "Alt+C"},
        {"&&x", "&x", ""},
        {"a_b", "a_b", ""},
        {"&a_b", "a_b", "Alt+A"},
        {"&_", "_", ""},
        {"&1st", "1st", "Alt+1"},
        {"OK", "OK", ""},
        {"", "", ""},
        {"end&", "end&", ""},
        {"&a &b", "a b", "Alt+A"},
        {"&\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9", "Alt+\xC3\x89"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(caption_to_plain_text(c.caption), c.plain) << "caption \"" << c.caption << "\"";
        EXPECT_EQ(caption_to_key_shortcut(c.caption), c.shortcut)
            << "caption \"" << c.caption << "\"";
    }
}

}  // namespace
}  // namespace tradewick::components
