// What a screen reader is told about our widgets, beyond what GTK says of them itself.
#pragma once

#include <atk/atk.h>
#include <gtkmm/button.h>
#include <gtkmm/widget.h>

#include <string>
#include <string_view>

namespace tradewick::components {

/// Shows an ampersand caption ("&Back") on `button` with its access key underlined, and names
/// the button after the same caption for assistive technologies: "Back", shortcut "Alt+B".
void set_mnemonic_caption(Gtk::Button& button, std::string_view caption);

/// Names `widget` after an ampersand caption ("Hel&p" -> "Help", shortcut "Alt+P").
void name_after_caption(Gtk::Widget& widget, std::string_view caption);

/// Sets the name assistive technologies announce for `widget`.
void set_accessible_name(Gtk::Widget& widget, const std::string& name);

/// Sets the longer text assistive technologies read after the name.
void set_accessible_description(Gtk::Widget& widget, const std::string& text);

/// Gives `widget` its role.
void set_accessible_role(Gtk::Widget& widget, AtkRole role);

/// Keeps `widget` out of what a screen reader reads (or, with `hidden` false, lets it back in):
/// decoration, drawing surfaces and empty texts. GTK 3 lists every child of a container, so the
/// widget stays in the tree as a redundant object, which screen readers skip.
void hide_from_assistive_technologies(Gtk::Widget& widget, bool hidden = true);

/// Makes `widget` labelled by `label` for assistive technologies, and `label` its label.
void set_labelled_by(Gtk::Widget& widget, Gtk::Widget& label);

}  // namespace tradewick::components
