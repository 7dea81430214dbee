/*
 * Works from the client area alone, with no state, so equal input gives equal sizes.
 */
#include "core/resize_rule.h"

#include <algorithm>

namespace tradewick {

std::optional<ResizeResult> apply_resize_rule(float client_width, float client_height,
                                              bool minimized) {
    if (minimized) {
        return std::nullopt;
    }
    ResizeResult r;
    r.browser_width = std::max(0.0f, client_width - 60.0f);
    r.browser_height = std::max(0.0f, client_height - 700.0f);
    r.frame_width = std::max(0.0f, client_width - 30.0f);
    // Uses the clamped frame width: a client 1000 wide gives 970, so -530.
    r.logo1_left = r.frame_width - 1500.0f;
    r.logo2_left = r.frame_width - 1500.0f;
    return r;
}

}  // namespace tradewick
