/*
 * Puts a caption on a GTK label after turning its carriage returns into line feeds, while keeping
 * the caption as given for caption(). Both caption setters pass through display_lines(), and the
 * one with an access key then has the ampersands translated. The font is set apart from the text,
 * as Pango attributes.
 */
#include "components/skin_label.h"

#include <gtkmm/stylecontext.h>
#include <pangomm/attrlist.h>

#include <cmath>
#include <string_view>

#include "components/skin.h"
#include "core/mnemonic.h"

namespace tradewick::components {

namespace {

// A caption's carriage return (alone or before a line feed) becomes the line feed GTK breaks at.
std::string display_lines(std::string_view caption) {
    std::string out;
    out.reserve(caption.size());
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != '\r') {
            out += caption[i];
            continue;
        }
        out += '\n';
        // Skips the line feed of a pair, so "a\r\n\rb" gives two breaks, not three.
        if (i + 1 < caption.size() && caption[i + 1] == '\n') {
            ++i;
        }
    }
    return out;
}

}  // namespace

SkinLabel::SkinLabel() {
    get_style_context()->add_class(skin_label_class);
    set_line_wrap(true);
    set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    set_xalign(0.0f);
    set_yalign(0.0f);
    // Lines as high as the font says, not rounded up to whole pixels.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    gtk_widget_set_font_options(GTK_WIDGET(gobj()), options);
    cairo_font_options_destroy(options);
}

void SkinLabel::set_caption(const std::string& caption) {
    m_caption = caption;
    // Ends the underline mode set_caption_with_mnemonic() leaves on, so an underscore here shows
    // as itself.
    set_use_underline(false);
    set_text(display_lines(caption));
}

void SkinLabel::set_caption_with_mnemonic(const std::string& caption) {
    m_caption = caption;
    set_text_with_mnemonic(caption_to_mnemonic(display_lines(caption)));
}

void SkinLabel::set_font(const std::string& family, double size_pt, int weight) {
    Pango::AttrList attributes;
    auto family_attr = Pango::Attribute::create_attr_family(family);
    // Pango counts sizes in 1/1024 point: 8.25 becomes 8448.
    auto size_attr =
        Pango::Attribute::create_attr_size(static_cast<int>(std::lround(size_pt * PANGO_SCALE)));
    auto weight_attr = Pango::Attribute::create_attr_weight(static_cast<Pango::Weight>(weight));
    attributes.insert(family_attr);
    attributes.insert(size_attr);
    attributes.insert(weight_attr);
    // Replaces the earlier list whole. The attributes have no range, so they also cover captions
    // set later.
    set_attributes(attributes);
}

}  // namespace tradewick::components
