// The default error reporting: a failure a handler does not handle itself ends the program.
#pragma once

#include <functional>
#include <string>

namespace tradewick::components {

/// Receives the message of a failure that no handler dealt with.
using FailureReporter = std::function<void(const std::string& message)>;

/// Replaces the reporter, returning the previous one; tests use it to watch failures.
FailureReporter set_failure_reporter(FailureReporter reporter);

/// Hands a failure to the reporter. The default one shows a modal message box naming the
/// failure and, once it is dismissed, ends the program with a non-zero exit status.
void report_failure(const std::string& message);

/// The message of the exception being handled: std::exception, Glib::Error or unknown.
/// Call only from inside a catch block.
std::string describe_current_exception();

/// The status the program ends with: 0, or 1 once a failure has been reported.
int failure_exit_status();

/// Wraps a handler so that whatever it throws goes to the default error reporting.
template <typename Handler>
auto guarded(Handler handler) {
    return [handler](auto&&... args) {
        try {
            handler(std::forward<decltype(args)>(args)...);
        } catch (...) {
            report_failure(describe_current_exception());
        }
    };
}

}  // namespace tradewick::components
