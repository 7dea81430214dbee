#include "components/focus_cue.h"

#include <gtkmm/gesturemultipress.h>

namespace tradewick::components {

namespace {

constexpr const char* cue_key = "tw-focus-cue";

}  // namespace

void keep_focus_visible_until_click(Gtk::Window& window) {
    GObject* object = G_OBJECT(window.gobj());
    if (g_object_get_data(object, cue_key)) {
        return;
    }
    // GTK puts the rectangle up on every key and never takes it down: a press does.
    auto click = Gtk::GestureMultiPress::create(window);
    click->set_button(0);  // any button
    // Before the control under the pointer sees the press, and never claiming it.
    click->set_propagation_phase(Gtk::PHASE_CAPTURE);
    click->signal_pressed().connect(
        [&window](int, double, double) { window.set_focus_visible(false); });
    // The gesture lives as long as the window.
    auto* held = new Glib::RefPtr<Gtk::GestureMultiPress>(click);
    g_object_set_data_full(object, cue_key, held, [](gpointer p) {
        delete static_cast<Glib::RefPtr<Gtk::GestureMultiPress>*>(p);
    });
    // No rectangle before the first key.
    window.set_focus_visible(false);
}

}  // namespace tradewick::components
