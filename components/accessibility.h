// What a screen reader is told about our widgets, beyond what GTK says of them itself.
#pragma once

#include <gtkmm/accessible.h>
#include <gtkmm/button.h>
#include <gtkmm/widget.h>

#include <string>
#include <string_view>

namespace tradewick::components {

/// Shows an ampersand caption ("&Back") on `button` with its access key underlined, and names
/// the button after the same caption for assistive technologies: "Back", shortcut "Alt+B".
void set_mnemonic_caption(Gtk::Button& button, std::string_view caption);

/// Names `widget` after an ampersand caption ("Hel&p" -> "Help", shortcut "Alt+P"). The name
/// replaces the one GTK would join from the widget's label and the label it is labelled by.
void name_after_caption(Gtk::Widget& widget, std::string_view caption);

/// Sets the name assistive technologies announce for `widget`.
void set_accessible_name(Gtk::Widget& widget, const std::string& name);

/// Sets the longer text assistive technologies read after the name.
void set_accessible_description(Gtk::Widget& widget, const std::string& text);

/// Gives `widget` its role. GTK takes a role only before the widget's accessible context is
/// made, so call it from the widget's constructor or right after.
void set_accessible_role(Gtk::Widget& widget, Gtk::Accessible::Role role);

/// Keeps `widget` and everything in it out of the accessibility tree (or, with `hidden` false,
/// lets it back in): decoration, drawing surfaces and empty texts that a screen reader would
/// otherwise announce by their type names.
void hide_from_assistive_technologies(Gtk::Widget& widget, bool hidden = true);

/// Makes `widget` labelled by `label` for assistive technologies.
void set_labelled_by(Gtk::Widget& widget, Gtk::Widget& label);

}  // namespace tradewick::components
