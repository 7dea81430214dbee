/*
 * Gives a picture a background and foreground from the theme's named colours, through a style
 * class and a provider of its own.
 */
#include "components/picture_box.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace tradewick::components {

namespace {

constexpr const char* picture_box_class = "tw-picture";

// The selector must name the same class as picture_box_class, or the rule matches nothing.
constexpr const char* picture_box_css = R"css(
picture.tw-picture {
  background-color: @theme_base_color;
  color: @theme_text_color;
}
)css";

}  // namespace

void make_picture_box(Gtk::Picture& picture) {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(picture_box_css);
    picture.add_css_class(picture_box_class);
    // The box's own style goes with it.
    picture.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace tradewick::components
