// A drop-down list the user picks from and cannot type into, where every pick counts.
#pragma once

#include <giomm/listmodel.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/widget.h>

#include <string>
#include <utility>
#include <vector>

namespace tradewick::components {

/// A drop-down list of texts, a Gtk::DropDown inside. It keeps the size it is given whatever
/// its entries hold: each is shown on one line (core/picker_rules.h), a long one cut with an
/// ellipsis, in the open list too, where a cut entry shows its text as a tooltip. The open
/// list makes rows only for what it shows, so it opens at once over 100,000 entries.
///
/// Every pick raises signal_pick once: a click or Enter on an entry of the open list, the
/// picked one included, and each change of the pick made with the keys while the list is
/// closed (Up, Down, Page Up, Page Down, Home, End, or a typed letter, which picks the next
/// entry beginning with it). A key that leaves the pick as it is raises nothing; so does
/// closing the list without choosing. Alt+Down and F4 open the list.
class DropDownList : public Gtk::Widget {
  public:
    DropDownList();
    ~DropDownList() override;

    /// Replaces the entries. Nothing is picked afterwards, and the picker shows nothing.
    void set_texts(std::vector<std::string> texts);

    /// The entries' model; each item holds its entry as shown.
    Glib::RefPtr<Gio::ListModel> model() const { return m_model; }

    /// The picked entry's position; GTK_INVALID_LIST_POSITION while none is.
    guint get_selected() const { return m_picked; }

    /// Picks entry `position` from code as a user's pick does: shows it and raises
    /// signal_pick, also when it was picked already. GTK_INVALID_LIST_POSITION, or a
    /// position past the last entry, leaves nothing picked and raises nothing.
    void set_selected(guint position);

    /// Makes `label` the picker's label for assistive technologies: the combo box inside is
    /// named by it and described by the picker's tooltip.
    void set_accessible_label(Gtk::Widget& label);

    /// Whether the list is open.
    bool is_open() const;

    /// Raised once for every pick, once the picked entry is shown.
    sigc::signal<void()>& signal_pick() { return m_pick; }

    /// How many entries Page Up and Page Down move the pick by.
    static constexpr std::size_t page_entries = 8;

  protected:
    bool grab_focus_vfunc() override;

  private:
    void find_parts();
    void pick(guint position);
    bool on_key_pressed(guint keyval, guint keycode, Gdk::ModifierType state);
    void on_list_activate(guint position);
    void on_composited_changed();
    void on_drop_down_selected_changed();

    Gtk::DropDown m_drop_down;
    Glib::RefPtr<Gio::ListModel> m_model;
    Glib::RefPtr<Gtk::EventControllerKey> m_keys;
    Glib::RefPtr<Gtk::CssProvider> m_style;
    Glib::RefPtr<Gdk::Display> m_display;
    guint m_picked = GTK_INVALID_LIST_POSITION;
    sigc::signal<void()> m_pick;
    std::vector<sigc::connection> m_connections;
    // Parts of the Gtk::DropDown, which owns them.
    GtkWidget* m_popover = nullptr;
    GtkWidget* m_button = nullptr;  // shows the pick and opens the list
    std::vector<std::pair<GtkWidget*, gulong>> m_part_handlers;
};

}  // namespace tradewick::components
