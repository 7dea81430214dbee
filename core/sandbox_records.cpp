/*
 * Accepts a record name only when an exact "webkit-<pid>-" precedes one or more digits; the
 * closing dash keeps 12 from matching "webkit-123-4".
 */
#include "core/sandbox_records.h"

#include <string>

namespace tradewick {

bool is_sandbox_record_of(std::string_view name, long pid) {
    const std::string prefix = "webkit-" + std::to_string(pid) + "-";
    if (pid <= 0 || !name.starts_with(prefix)) {
        return false;
    }
    const std::string_view number = name.substr(prefix.size());
    return !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace tradewick
