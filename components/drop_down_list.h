// A drop-down list the user picks from and cannot type into, where every pick counts.
#pragma once

#include <gtkmm/bin.h>
#include <gtkmm/box.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/frame.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/treeview.h>
#include <gtkmm/treeviewcolumn.h>
#include <gtkmm/window.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tradewick::components {

/// A drop-down list of texts: a button showing the pick, and a list in a popup window of its
/// own, a tree view in fixed-height mode over a model that reads the entries where they are,
/// so it opens at once over 100,000 entries. The picker keeps the size it is given whatever
/// its entries hold: each is shown on one line (core/picker_rules.h), a long one cut with an
/// ellipsis, in the open list too, where a cut entry shows its text as a tooltip.
///
/// Every pick raises signal_pick once: a click or Enter on an entry of the open list, the
/// picked one included, and each change of the pick made with the keys while the list is
/// closed (Up, Down, Page Up, Page Down, Home, End, or a typed letter, which picks the next
/// entry beginning with it). A key that leaves the pick as it is raises nothing; so does
/// closing the list without choosing (Escape, a click beside it, Tab). Alt+Down, F4, Enter and
/// Space open the list, at the picked entry or else the first, which Enter then picks. Tab and
/// Shift+Tab move on from the picker, open or closed.
class DropDownList : public Gtk::Bin {
  public:
    /// get_selected() while nothing is picked.
    static constexpr guint no_pick = std::numeric_limits<guint>::max();

    DropDownList();
    ~DropDownList() override;

    /// Replaces the entries. Nothing is picked afterwards, and the picker shows nothing.
    void set_texts(std::vector<std::string> texts);

    /// The entries, as given to set_texts.
    const std::vector<std::string>& texts() const;

    /// The picked entry's position; no_pick while none is.
    guint get_selected() const { return m_picked; }

    /// Picks entry `position` from code as a user's pick does: shows it and raises
    /// signal_pick, also when it was picked already. no_pick, or a position past the last
    /// entry, leaves nothing picked and raises nothing.
    void set_selected(guint position);

    /// Makes `label` the picker's label for assistive technologies: the picker is named by it
    /// and described by its tooltip.
    void set_accessible_label(Gtk::Widget& label);

    /// Whether the list is open.
    bool is_open() const;

    /// Raised once for every pick, once the picked entry is shown.
    sigc::signal<void()>& signal_pick() { return m_pick; }

    /// How many entries Page Up and Page Down move the pick by while the list is closed.
    static constexpr std::size_t page_entries = 8;

    /// The open list's window (shown while the list is open) and its tree view, for tests.
    Gtk::Window& list_window() { return m_popup; }
    Gtk::TreeView& list_view() { return m_list; }

  protected:
    void get_preferred_width_vfunc(int& minimum, int& natural) const override;
    void get_preferred_height_vfunc(int& minimum, int& natural) const override;
    void get_preferred_width_for_height_vfunc(int height, int& minimum,
                                              int& natural) const override;
    void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
    void on_size_allocate(Gtk::Allocation& allocation) override;
    void on_grab_focus() override;
    bool on_mnemonic_activate(bool group_cycling) override;
    void on_unmap() override;

  private:
    void pick(guint position);
    void show_pick();
    void open();
    void close();
    void attach_model();
    std::optional<guint> cursor_row();
    void move_cursor_to(guint row);
    int row_height();
    int visible_rows();
    bool on_button_key_press(GdkEventKey* event);
    bool on_list_key_press(GdkEventKey* event);
    void on_button_toggled();
    bool on_popup_button_press(GdkEventButton* event);
    bool on_list_button_press(GdkEventButton* event);
    bool on_list_button_release(GdkEventButton* event);
    bool on_list_draw(const Cairo::RefPtr<Cairo::Context>& cr);
    void on_list_cursor_changed();
    bool on_list_query_tooltip(int x, int y, bool keyboard,
                               const Glib::RefPtr<Gtk::Tooltip>& tooltip);
    bool on_popup_grab_broken(GdkEventGrabBroken* event);

    struct ModelDeleter {
        void operator()(GtkTreeModel* model) const;
    };
    std::unique_ptr<GtkTreeModel, ModelDeleter> m_model;  // holds the entries
    bool m_model_attached = false;
    guint m_picked = no_pick;
    sigc::signal<void()> m_pick;

    Gtk::ToggleButton m_button;  // shows the pick, opens the list
    Gtk::Box m_face;
    Gtk::Label m_shown;
    Gtk::Image m_arrow;

    Gtk::Window m_popup;
    Gtk::Frame m_frame;
    Gtk::ScrolledWindow m_scroller;
    Gtk::TreeView m_list;
    Gtk::TreeViewColumn m_column;
    Gtk::CellRendererText m_cell;
    GdkSeat* m_grabbed_seat = nullptr;
    bool m_press_in_list = false;
    bool m_syncing_button = false;
    std::vector<sigc::connection> m_connections;
};

}  // namespace tradewick::components
