// Which of the page engine's sandbox records a program made.
#pragma once

#include <string_view>

namespace tradewick {

/// Whether `name`, an entry of the folder where the page engine's sandbox keeps a record for
/// each process it starts, is one made for the program with process id `pid`:
/// "webkit-<pid>-<number>".
bool is_sandbox_record_of(std::string_view name, long pid);

}  // namespace tradewick
