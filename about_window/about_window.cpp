#include "about_window/about_window.h"

#include <gdkmm/texture.h>
#include <gtkmm/shortcutcontroller.h>

#include "about_window/about_text.h"
#include "build_config.h"
#include "components/fatal_error.h"
#include "components/mnemonic.h"
#include "main_window/addresses.h"
#include "main_window/main_window.h"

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

constexpr const char* copyright_notice = "Copyright \u00A9 2026 The Tradewick developers";

}  // namespace

AboutWindow::AboutWindow(MainWindow& main) : m_main(main) {
    build_controls();
    on_frmAbout_load();
}

AboutWindow::~AboutWindow() {
    for (auto& c : m_connections) {
        c.disconnect();
    }
}

void AboutWindow::build_controls() {
    set_modal(true);
    set_transient_for(m_main);
    set_resizable(false);
    set_default_size(static_cast<int>(client_width / twips_per_pixel),
                     static_cast<int>(client_height / twips_per_pixel));

    cmdOK.set_label("OK");
    cmdInfo.set_label(components::caption_to_mnemonic("&More Info..."));
    cmdInfo.set_use_underline(true);

    picAuthor.set_paintable(Gdk::Texture::create_from_resource(author_resource));
    for (auto* pic : {&picLogo, &picAuthor}) {
        pic->set_can_shrink(false);
        pic->add_css_class("tw-sunken");
    }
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
    set_child(m_client_area);

    set_default_widget(cmdOK);
    cmdOK.grab_focus();

    m_connections.push_back(cmdOK.signal_clicked().connect(guarded([this] { on_cmdOK_click(); })));
    m_connections.push_back(
        cmdInfo.signal_clicked().connect(guarded([this] { on_cmdInfo_click(); })));

    // Esc works as the cancel button: it goes to OK.
    auto shortcuts = Gtk::ShortcutController::create();
    shortcuts->add_shortcut(Gtk::Shortcut::create(
        Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
        Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            guarded([this] { on_cmdOK_click(); })();
            return true;
        })));
    add_controller(shortcuts);
}

void AboutWindow::on_frmAbout_load() {
    m_main.skin().apply(*this);
    set_title(about_caption(build::app_title));
    lblTitle.set_caption(about_title_text(
        {build::version_major, build::version_minor, build::version_revision}));
    std::string text = about_description_text();
    lblDesc.set_caption(text);
    // The same picture object as the main window's logo; the box fits itself around it.
    const auto logo = m_main.logo_picture();
    picLogo.set_paintable(logo);
    m_client_area.set_rect(
        picLogo, {picLogo_origin.left, picLogo_origin.top,
                  static_cast<float>(logo->get_intrinsic_width()) * twips_per_pixel + picture_border,
                  static_cast<float>(logo->get_intrinsic_height()) * twips_per_pixel + picture_border});
}

void AboutWindow::on_cmdOK_click() {
    close();
}

void AboutWindow::on_cmdInfo_click() {
    m_main.set_current_url(info_page_address(m_main.portal_base()));
    m_main.web_view().navigate(m_main.current_url());
    close();
}

}  // namespace tradewick
