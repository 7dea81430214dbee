// How the main window keeps the browser view and the header fitted to its client area.
#pragma once

#include <optional>

namespace tradewick {

/// What the resize rule writes: the view's size, the frame's width and the logos' Left, in twips.
struct ResizeResult {
    float browser_width = 0;
    float browser_height = 0;
    float frame_width = 0;
    float logo1_left = 0;
    float logo2_left = 0;
    bool operator==(const ResizeResult&) const = default;
};

/// Applies the resize rule to a client area of `client_width` x `client_height` twips.
/// - minimized: nothing changes (std::nullopt);
/// - view Width = W - 60, Height = H - 700, frame Width = W - 30, in single precision;
/// - both logos' Left = the frame's new Width - 1500 (may be negative: the frame clips);
/// - a size the rule would make negative becomes 0, so a tiny window never fails.
std::optional<ResizeResult> apply_resize_rule(float client_width, float client_height,
                                              bool minimized);

}  // namespace tradewick
