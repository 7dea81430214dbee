#include "core/mnemonic.h"

namespace tradewick::components {

std::string caption_to_mnemonic(std::string_view caption) {
    std::string out;
    out.reserve(caption.size() + 2);
    for (size_t i = 0; i < caption.size(); ++i) {
        const char c = caption[i];
        if (c == '_') {
            out += "__";
        } else if (c != '&') {
            out += c;
        } else if (i + 1 == caption.size()) {
            out += '&';
        } else if (caption[i + 1] == '&') {
            out += '&';
            ++i;
        } else {
            // An underscore cannot be a GTK access key: "&_" leaves a plain "_" (next turn).
            if (caption[i + 1] != '_') {
                out += '_';
            }
        }
    }
    return out;
}

}  // namespace tradewick::components
