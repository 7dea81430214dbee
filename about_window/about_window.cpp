#include "about_window/about_window.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <stdexcept>
#include <utility>

#include "build_config.h"
#include "components/accessibility.h"
#include "components/fatal_error.h"
#include "components/skin.h"
#include "core/about_text.h"

// Last: X11's macros (None, Status, ...) must not reach the C++ headers above.
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace tradewick {

using components::guarded;

namespace {

constexpr const char* author_resource = "/org/tradewick/images/author.bmp";
constexpr float client_width = 7170;
constexpr float client_height = 2130;
// Picture boxes show a sunken border of two pixels on each side of their picture.
constexpr float picture_border = 2 * 2 * twips_per_pixel;

constexpr TwipsRect cmdOK_rect{106, 945, 1512, 345};
constexpr TwipsRect cmdInfo_rect{106, 1395, 1512, 345};
constexpr TwipsRect picAuthor_rect{4632, 120, 2460, 1860};
constexpr TwipsRect lblTitle_rect{1800, 120, 2655, 255};
constexpr TwipsRect lblVersion_rect{1800, 333, 2655, 255};
constexpr TwipsRect lblDesc_rect{1800, 551, 2775, 1455};
constexpr TwipsRect picLogo_origin{106, 120, 0, 0};

// Short enough for one line of its label in the bold label font.
constexpr const char* copyright_notice = "Copyright \u00A9 2026 Halvern";

// The picture boxes' own border, not the skin's: two pixels, dark above and left, light below
// and right, as a sunken frame is drawn.
constexpr const char* sunken_css = R"css(
.tw-sunken {
  border-style: solid;
  border-width: 1px;
  border-color: #808080 #ffffff #ffffff #808080;
  border-radius: 0;
  padding: 1px;
  box-shadow: inset 1px 1px #404040, inset -1px -1px #d4d0c8;
}
)css";

int to_pixels(float twips) {
    return static_cast<int>(twips / twips_per_pixel);
}

// Tells an X window manager that `window` belongs to the program's windows as a whole rather
// than to the one window GTK names: a manager that minimises a dialog together with the window
// it stands over (and with it the whole program) then minimises the dialog alone, which the
// dialog undoes. GTK keeps its own transient parent, so the dialog stays centred over it and
// above it.
void stand_over_the_program(Gtk::Window& window) {
#ifdef GDK_WINDOWING_X11
    GdkWindow* gdk_window = window.get_window() ? window.get_window()->gobj() : nullptr;
    if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) {
        // ICCCM: transient for the root window means transient for the window group.
        const auto root = static_cast<gulong>(gdk_x11_get_default_root_xwindow());
        gdk_property_change(gdk_window, gdk_atom_intern_static_string("WM_TRANSIENT_FOR"),
                            gdk_atom_intern_static_string("WINDOW"), 32, GDK_PROP_MODE_REPLACE,
                            reinterpret_cast<const guchar*>(&root), 1);
    }
#else
    (void)window;
#endif
}

}  // namespace

AboutWindow::AboutWindow(Gtk::Window& parent, components::Skin& skin,
                         Glib::RefPtr<Gdk::Pixbuf> logo)
    : m_parent(parent), m_skin(skin), m_logo(std::move(logo)) {
    build_controls();
    try {
        on_frmAbout_load();
    } catch (...) {
        // No destructor runs when a constructor throws, yet the controls still go first.
        release_controls();
        throw;
    }
}

AboutWindow::~AboutWindow() {
    release_controls();
}

void AboutWindow::release_controls() {
    for (auto& c : m_connections) {
        c.disconnect();
    }
    remove();
}

void AboutWindow::build_controls() {
    components::set_accessible_role(*this, ATK_ROLE_DIALOG);
    // A fixed dialog over the main window: modal, no minimise or maximise, no icon and no
    // task-bar button of its own.
    set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
    set_modal(true);
    set_transient_for(m_parent);
    set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
    set_resizable(false);
    set_skip_taskbar_hint(true);
    set_skip_pager_hint(true);
    set_default_size(to_pixels(client_width), to_pixels(client_height));
    m_client_area.set_size_request(to_pixels(client_width), to_pixels(client_height));

    cmdOK.set_label("OK");
    components::set_mnemonic_caption(cmdInfo, "&More Info...");

    auto sunken = Gtk::CssProvider::create();
    sunken->load_from_data(sunken_css);
    picAuthor.set_pixbuf(Gdk::Pixbuf::create_from_resource(author_resource));
    for (auto* pic : {&picLogo, &picAuthor}) {
        // Not picture boxes on the window colour: the logo's transparent pixels show the
        // dialog behind it.
        pic->set_window_colour_behind(false);
        pic->get_style_context()->add_class("tw-sunken");
        pic->get_style_context()->add_provider(sunken, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    // Read as pictures: the logo is the product's, whose name the title gives; the other
    // picture is the author's.
    for (auto* pic : {&picLogo, &picAuthor}) {
        components::set_accessible_role(*pic, ATK_ROLE_IMAGE);
    }
    components::set_accessible_name(picLogo, build::app_title);
    components::set_accessible_name(picAuthor, "The author");
    for (auto* label : {&lblTitle, &lblVersion, &lblDesc}) {
        label->set_font("MS Sans Serif", 8.25, 700);
    }
    lblVersion.set_caption(copyright_notice);

    // Tab order is the order the controls are put in.
    m_client_area.put(cmdOK, cmdOK_rect);
    m_client_area.put(picLogo, picLogo_origin);
    m_client_area.put(cmdInfo, cmdInfo_rect);
    m_client_area.put(picAuthor, picAuthor_rect);
    m_client_area.put(lblTitle, lblTitle_rect);
    m_client_area.put(lblVersion, lblVersion_rect);
    m_client_area.put(lblDesc, lblDesc_rect);
    add(m_client_area);
    m_client_area.show_all();

    // Enter goes to OK unless a button has the focus, which then takes it itself.
    cmdOK.set_can_default(true);
    set_default(cmdOK);
    cmdOK.grab_focus();

    m_connections.push_back(cmdOK.signal_clicked().connect(guarded([this] { on_cmdOK_click(); })));
    m_connections.push_back(
        cmdInfo.signal_clicked().connect(guarded([this] { on_cmdInfo_click(); })));
}

// The window manager is asked to offer moving and closing only: no minimise, maximise or resize.
void AboutWindow::on_realize() {
    Gtk::Window::on_realize();
    if (auto window = get_window()) {
        window->set_functions(Gdk::FUNC_MOVE | Gdk::FUNC_CLOSE);
        window->set_decorations(Gdk::DECOR_BORDER | Gdk::DECOR_TITLE | Gdk::DECOR_MENU);
    }
    stand_over_the_program(*this);
}

// Some window managers minimise a dialog all the same; a modal window out of sight would leave
// the main window taking no input, with nothing to bring the dialog back by (it has no task-bar
// button). So it comes straight back.
bool AboutWindow::on_window_state_event(GdkEventWindowState* event) {
    if ((event->changed_mask & event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0) {
        deiconify();
    }
    return Gtk::Window::on_window_state_event(event);
}

// Esc works as the cancel button: it goes to OK.
bool AboutWindow::on_key_press_event(GdkEventKey* event) {
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (event->keyval == GDK_KEY_Escape && modifiers == 0) {
        guarded([this] { on_cmdOK_click(); })();
        return true;
    }
    return Gtk::Window::on_key_press_event(event);
}

// The window manager's close ends it as OK does.
bool AboutWindow::on_delete_event(GdkEventAny*) {
    hide();
    return true;
}

void AboutWindow::on_frmAbout_load() {
    m_skin.apply(*this);
    set_title(about_caption(build::app_title));
    lblTitle.set_caption(
        about_title_text({build::version_major, build::version_minor, build::version_revision}));
    std::string text = about_description_text();
    lblDesc.set_caption(text);
    // The same picture object as the main window's logo; the box fits itself around it.
    if (!m_logo) {
        throw std::runtime_error("the main window's logo shows no picture");
    }
    picLogo.set_pixbuf(m_logo);
    const float width = static_cast<float>(m_logo->get_width()) * twips_per_pixel;
    const float height = static_cast<float>(m_logo->get_height()) * twips_per_pixel;
    m_client_area.set_rect(picLogo, {picLogo_origin.left, picLogo_origin.top,
                                     width + picture_border, height + picture_border});
}

// Closing hides it; its owner then destroys it, outside the handler that closed it.
void AboutWindow::on_cmdOK_click() {
    hide();
}

// The owner's handler runs first, so the view has its address before the window closes; what
// it throws goes on to the default error reporting and the window stays.
void AboutWindow::on_cmdInfo_click() {
    m_signal_more_info.emit();
    hide();
}

}  // namespace tradewick
