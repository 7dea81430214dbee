// The skin control: dresses windows with the images and colours of one skin, through GTK CSS.
#pragma once

#include <cairomm/surface.h>
#include <gdkmm/screen.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/skin_format.h"
#include "core/skin_style.h"

namespace tradewick::components {

/// Holds one skin and dresses any number of windows with it. One CssProvider per Skin, put on
/// each screen once; dressing a window adds the "tw-skinned" class to it. The Skin must outlive
/// the look of the windows it dressed: destroying it takes its styles off the screens again.
class Skin {
  public:
    /// Reads and decodes the skin file stored in the program's GResource at `resource_path`.
    /// When the build made the skin's style sheet ahead ("/x/name.skin" beside "/x/name/sheet.css",
    /// its images under "/x/name/images/"), the skin takes that sheet instead of making one. Throws
    /// Gio::ResourceError when it is not there, SkinFormatError when it is malformed,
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

    /// The style sheet the skin puts on the screen: the one made ahead, or else
    /// skin_style_sheet(data()).
    std::string css() const;

    /// The bevelled panel image, hue turned, drawn at `width` x `height` device pixels for a
    /// screen of `scale` device pixels per logical one; its device scale is `scale`. Null for
    /// an empty size.
    Cairo::RefPtr<Cairo::ImageSurface> panel_surface(int width, int height, int scale) const;

    /// The skin data this skin was made from.
    const SkinData& data() const { return m_data; }

  private:
    SkinData m_data;
    std::string m_made_css;
    Glib::RefPtr<Gtk::CssProvider> m_provider;
    mutable std::optional<SkinImage> m_panel_art;
    std::vector<Glib::RefPtr<Gdk::Screen>> m_screens;
};

}  // namespace tradewick::components
