// The skin control: dresses windows with the images and colours of one skin, through GTK CSS.
#pragma once

#include <gdkmm/display.h>
#include <gdkmm/texture.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/skin_format.h"

namespace tradewick::components {

/// CSS class of every dressed window; all of the skin's rules hang below `window.tw-skinned`,
/// so windows the skin was not given keep the system look.
inline constexpr const char* skinned_window_class = "tw-skinned";
/// CSS class of the header frame, drawn as the skin's bevelled panel.
inline constexpr const char* skin_header_class = "tw-header";
/// CSS class of a header frame that draws the panel itself (see Skin::panel_texture); the
/// style sheet then gives it the panel's colours only.
inline constexpr const char* skin_drawn_panel_class = "tw-drawn-panel";
/// CSS class of the skin's labels (SkinLabel sets it).
inline constexpr const char* skin_label_class = "tw-skin-label";

/// Holds one skin and dresses any number of windows with it. One CssProvider per Skin, put on
/// each display once; dressing a window adds the "tw-skinned" class to it. The Skin must outlive
/// the look of the windows it dressed: destroying it takes its styles off the displays again.
class Skin {
  public:
    /// Reads and decodes the skin file stored in the program's GResource at `resource_path`.
    /// Throws Gio::ResourceError when it is not there, SkinFormatError when it is malformed,
    /// std::runtime_error when one of the six skin images is missing.
    static std::unique_ptr<Skin> from_resource(const std::string& resource_path);

    /// Takes the skin `data`. Throws std::runtime_error when one of the images the look is
    /// drawn from ("galaxy-button.bmp", "galaxy.bmp", ...) is missing.
    explicit Skin(SkinData data);
    ~Skin();
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    /// From now on `window` is drawn with this skin. Any window, any number of times.
    void apply(Gtk::Window& window);

    /// The style sheet the skin puts on the display: a fixed template filled from the skin data,
    /// images inlined as PNG data: URLs.
    std::string css() const;

    /// The bevelled panel image, hue turned, drawn at `width` x `height` device pixels for a
    /// screen of `scale` device pixels per logical one. Null for an empty size.
    Glib::RefPtr<Gdk::Texture> panel_texture(int width, int height, int scale) const;

    /// The skin data this skin was made from.
    const SkinData& data() const { return m_data; }

  private:
    SkinData m_data;
    Glib::RefPtr<Gtk::CssProvider> m_provider;
    mutable std::optional<SkinImage> m_panel_art;
    std::vector<Glib::RefPtr<Gdk::Display>> m_displays;
};

}  // namespace tradewick::components
