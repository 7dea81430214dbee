// The main window's design: every control's rectangle in twips, as the designer placed it.
#pragma once

#include "core/twips.h"

namespace tradewick {

namespace design {

/// Client area of the main window when it is not maximized.
inline constexpr float client_width = 11070;
inline constexpr float client_height = 9180;
/// Where the client area stands on the screen when the window is not maximized.
inline constexpr float window_left = 3060;
inline constexpr float window_top = 3345;

// Directly on the window.
inline constexpr TwipsRect fraBrowser{0, -70, 9720, 780};
inline constexpr TwipsRect brwWebBrowser{10, 720, 6480, 3735};

// Inside fraBrowser.
inline constexpr TwipsRect cmdBack{120, 240, 735, 360};
inline constexpr TwipsRect cmdForward{960, 240, 735, 360};
inline constexpr TwipsRect cmdRefresh{1800, 240, 735, 360};
inline constexpr TwipsRect cmdStop{2640, 240, 735, 360};
inline constexpr TwipsRect cmdHome{3480, 240, 735, 360};
inline constexpr TwipsRect SkinLabel1{4400, 150, 1455, 255};
inline constexpr TwipsRect cboCat{4320, 380, 1815, 315};
inline constexpr TwipsRect mnuAbout{6240, 240, 735, 360};
inline constexpr TwipsRect mnuHelp{7080, 240, 735, 360};
inline constexpr TwipsRect picLogo1{8160, 100, 1455, 660};
inline constexpr TwipsRect picLogo2{6360, 850, 1455, 660};

}  // namespace design
}  // namespace tradewick
