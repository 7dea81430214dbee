// Running the default main context from a test or a measure until what it waits for has
// happened, so windows, page engines and portal servers in the process go on answering.
#pragma once

#include <chrono>
#include <functional>

namespace tradewick::test_support {

using namespace std::chrono_literals;

/// Runs the default main context until `done` holds or `timeout` passes; returns `done()`.
/// The loop wakes at least every `wake`, so the deadline holds even when nothing happens.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15s,
                std::chrono::milliseconds wake = 10ms);

/// Runs the default main context for `duration`, waking at least every `wake`. Only for
/// pacing: a wait for an outcome waits for its sign with spin_until.
void spin_for(std::chrono::milliseconds duration, std::chrono::milliseconds wake = 10ms);

/// Runs the default main context until nothing is left ready to run: what was queued has been
/// handled (timers not yet due stay). False when it did not come to that within `timeout`.
bool spin_until_idle(std::chrono::milliseconds timeout = 15s);

/// Runs the default main context until nothing of `priority` or more urgent is left ready to
/// run (GLib: a lower number is more urgent). Work at lower priorities is not waited for, so
/// it comes to an end where something there never rests. False when it did not come to that
/// within `timeout`.
bool spin_until_done_above(int priority, std::chrono::milliseconds timeout = 15s);

}  // namespace tradewick::test_support
