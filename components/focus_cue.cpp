#include "components/focus_cue.h"

#include <gtkmm/gesturemultipress.h>

#include <memory>
#include <vector>

namespace tradewick::components {

namespace {

constexpr const char* cue_key = "tw-focus-cue";

// What the window keeps for the cue, for as long as it lives.
struct Cue {
    Glib::RefPtr<Gtk::GestureMultiPress> click;
    bool up = false;  // a key put the rectangle up, and no press has taken it down
};

}  // namespace

void keep_focus_visible_until_click(Gtk::Window& window) {
    GObject* object = G_OBJECT(window.gobj());
    if (g_object_get_data(object, cue_key)) {
        return;
    }
    auto* cue = new Cue;
    g_object_set_data_full(object, cue_key, cue, [](gpointer p) { delete static_cast<Cue*>(p); });

    // GTK puts the rectangle up on every key and never takes it down: a press does.
    cue->click = Gtk::GestureMultiPress::create(window);
    cue->click->set_button(0);  // any button
    // Before the control under the pointer sees the press, and never claiming it.
    cue->click->set_propagation_phase(Gtk::PHASE_CAPTURE);
    cue->click->signal_pressed().connect([&window, cue](int, double, double) {
        cue->up = false;
        window.set_focus_visible(false);
    });

    // A modifier alone (Alt to see the access keys) moves no focus, so it brings no rectangle
    // back either; GTK has put it up by the time the window sees the key, pressed or let go.
    auto on_key = [&window, cue](GdkEventKey* event) {
        if (!event->is_modifier) {
            cue->up = true;
        } else if (!cue->up) {
            window.set_focus_visible(false);
        }
        return false;
    };
    window.signal_key_press_event().connect(on_key, false);
    window.signal_key_release_event().connect(on_key, false);
    // No rectangle before the first key.
    window.set_focus_visible(false);
}

void draw_dotted_rectangle(const Cairo::RefPtr<Cairo::Context>& cr, int x, int y, int width,
                           int height) {
    if (width <= 0 || height <= 0) {
        return;
    }
    // Whole pixels, so no dot is smeared over two.
    for (int i = 0; i < width; i += 2) {
        cr->rectangle(x + i, y, 1, 1);
        cr->rectangle(x + i, y + height - 1, 1, 1);
    }
    for (int i = 2; i < height - 1; i += 2) {
        cr->rectangle(x, y + i, 1, 1);
        cr->rectangle(x + width - 1, y + i, 1, 1);
    }
    cr->fill();
}

void draw_text_focus_rectangle(Gtk::Entry& entry) {
    entry.signal_draw().connect(
        [&entry](const Cairo::RefPtr<Cairo::Context>& cr) {
            if (!entry.has_visible_focus()) {
                return false;
            }
            // Where the text is drawn, in the draw handler's coordinates.
            const Gdk::Rectangle text = entry.get_text_area();
            const int x = text.get_x(), y = text.get_y();
            auto style = entry.get_style_context();
            const Gdk::RGBA colour = style->get_color(style->get_state());
            constexpr int inset = 2;
            const int w = text.get_width() - 2 * inset, h = text.get_height() - 2 * inset;
            if (w <= 1 || h <= 1) {
                return false;
            }
            cr->save();
            cr->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(),
                                colour.get_alpha());
            draw_dotted_rectangle(cr, x + inset, y + inset, w, h);
            cr->restore();
            return false;
        },
        true);
}

}  // namespace tradewick::components
