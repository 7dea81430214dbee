// Work that must wait until the signal handler now running has returned.
#pragma once

#include <glibmm/main.h>

#include <utility>

namespace tradewick::components {

/// Runs `slot` at the main loop's next turn, once the handler now running has returned (to
/// let go of the window or dialog that emitted it, for one). It runs before the toolkit lays
/// out and draws, not as an idle call: while a page loads the indicator ticks every few
/// milliseconds, and on a slow machine the drawing that follows keeps the loop from ever being
/// idle.
template <typename Slot>
void after_this_handler(Slot&& slot) {
    Glib::signal_idle().connect_once(std::forward<Slot>(slot), Glib::PRIORITY_HIGH_IDLE);
}

}  // namespace tradewick::components
