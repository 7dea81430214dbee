// Feeds arbitrary bytes to the category file reader and the address it forms from each entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/addresses.h"
#include "core/category_file.h"

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

bool is_utf8(std::string_view s) {
    // Decoding twice changes nothing only for valid UTF-8 without a leading byte order mark.
    return tradewick::decode_category_text(s) == s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = tradewick::decode_category_text(bytes);
    const auto entries = tradewick::split_category_lines(text);

    std::string joined;
    for (const auto& entry : entries) {
        // Line ends never reach an entry; the entries are the file's text, re-joined.
        check(entry.find('\r') == std::string::npos);
        joined += entry;
        joined += "\r\n";

        const std::string address = tradewick::category_page_address("http://h", entry);
        const std::string prefix = "http://h/adv/adv";
        check(address.starts_with(prefix) && address.ends_with(".htm"));
        // The entry stays inside one path segment: it can name no other resource, and no NUL
        // cuts the address short.
        const std::string_view segment(address.data() + prefix.size(),
                                       address.size() - prefix.size() - 4);
        check(segment.find_first_of(std::string_view("/\\?#\0", 5)) == std::string_view::npos);
    }
    check(tradewick::split_category_lines(joined) == entries);
    // Whatever the bytes, the text shown is valid UTF-8.
    check(is_utf8(text) || text.starts_with("\xEF\xBB\xBF"));
    return 0;
}
