#include "core/mnemonic.h"

namespace tradewick {

namespace {

// Reads a caption: calls `text` for each character shown, and `key` with the position of the
// character a lone "&" marks, just before `text` for that character. An "&" before "_" or at
// the end marks nothing.
template <typename Text, typename Key>
void read_caption(std::string_view caption, Text text, Key key) {
    for (size_t i = 0; i < caption.size(); ++i) {
        const char c = caption[i];
        if (c != '&' || i + 1 == caption.size()) {
            text(c);
        } else if (caption[i + 1] == '&') {
            text('&');
            ++i;
        } else if (caption[i + 1] != '_') {
            key(i + 1);
        }
    }
}

}  // namespace

std::string caption_to_mnemonic(std::string_view caption) {
    std::string out;
    out.reserve(caption.size() + 2);
    read_caption(
        caption,
        [&](char c) {
            // A literal "_" would mark a key for GTK.
            out += c == '_' ? "__" : std::string(1, c);
        },
        [&](size_t) { out += '_'; });
    return out;
}

std::string caption_to_plain_text(std::string_view caption) {
    std::string out;
    read_caption(
        caption, [&](char c) { out += c; }, [](size_t) {});
    return out;
}

std::string caption_to_key_shortcut(std::string_view caption) {
    std::string key;
    read_caption(
        caption, [](char) {},
        [&](size_t at) {
            if (!key.empty()) {
                return;  // the first marked key is the one GTK takes
            }
            // One whole UTF-8 character, upper case where it is ASCII.
            size_t end = at + 1;
            while (end < caption.size() &&
                   (static_cast<unsigned char>(caption[end]) & 0xC0) == 0x80) {
                ++end;
            }
            key.assign(caption.substr(at, end - at));
            if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') {
                key[0] = static_cast<char>(key[0] - 'a' + 'A');
            }
        });
    return key.empty() ? std::string() : "Alt+" + key;
}

}  // namespace tradewick
