#include "main_window/link_question.h"

#include <gdkmm/applaunchcontext.h>
#include <giomm/appinfo.h>
#include <glibmm/main.h>
#include <gtkmm/windowgroup.h>

#include "components/after_handler.h"
#include "components/fatal_error.h"
#include "core/page_tools.h"
#include "core/web_rules.h"

namespace tradewick {

using components::guarded;

namespace {

// The longest program name the question shows whole.
constexpr std::size_t program_name_chars = 80;

}  // namespace

LinkQuestion::LinkQuestion(Notice& notice) : m_notice(notice) {}

LinkQuestion::~LinkQuestion() {
    m_answer.disconnect();
    m_delayed.reset();
    m_dialog.reset();
}

void LinkQuestion::ask(const std::string& uri, Gtk::Window& over) {
    if (m_dialog) {
        return;  // the page asked again while the question was open
    }
    const std::string scheme = uri_scheme(uri);
    const auto program = Gio::AppInfo::get_default_for_uri_scheme(scheme);
    if (!program) {
        m_notice.show_message(no_handler_notice(scheme));
        return;
    }
    // Plain text, not markup: the address is the page's and the name the desktop's.
    m_dialog = std::make_unique<Gtk::MessageDialog>(
        over, external_link_question(display_text(program->get_display_name(), program_name_chars)),
        false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true);
    // A window group of its own: its modal grab holds the question alone, so the window it
    // stands over can still be closed by the user, and the question goes with it.
    Gtk::WindowGroup::create()->add_window(*m_dialog);
    m_dialog->set_secondary_text(display_text(uri, shown_address_chars), false);
    m_dialog->set_title("Open Another Program");
    m_dialog->add_button("_Cancel", Gtk::RESPONSE_CANCEL);
    m_dialog->add_button("_Open", Gtk::RESPONSE_ACCEPT);
    // Enter and a stray key press answer no.
    m_dialog->set_default_response(Gtk::RESPONSE_CANCEL);
    if (auto* cancel = m_dialog->get_widget_for_response(Gtk::RESPONSE_CANCEL)) {
        m_dialog->set_focus(*cancel);
    }
    // It comes where the shopper just clicked; a second click there must not start the program.
    if (auto* open = m_dialog->get_widget_for_response(Gtk::RESPONSE_ACCEPT)) {
        m_delayed = std::make_unique<DelayedButtons>(*m_dialog, std::vector<Gtk::Widget*>{open},
                                                     m_button_delay);
    }
    m_uri = uri;
    m_over = &over;
    m_answer = m_dialog->signal_response().connect(
        guarded([this](int response) { on_dialog_response(response); }));
    m_dialog->show();
}

void LinkQuestion::drop_over(const Gtk::Window& window) {
    if (m_dialog && m_over == &window) {
        drop();
    }
}

void LinkQuestion::on_dialog_response(int response) {
    const std::string uri = m_uri;
    const auto display = m_dialog->get_display();
    drop();
    if (response != Gtk::RESPONSE_ACCEPT) {
        return;
    }
    try {
        // The launch context tells the desktop which screen and which user action it is for.
        Gio::AppInfo::launch_default_for_uri(
            uri, Glib::wrap(gdk_display_get_app_launch_context(display->gobj())));
    } catch (const Glib::Error&) {
        m_notice.show_message(no_handler_notice(uri_scheme(uri)));
    }
}

// Closes the question unanswered; the dialog itself goes once the handler running now, maybe
// its own, has returned.
void LinkQuestion::drop() {
    m_answer.disconnect();
    m_over = nullptr;
    m_uri.clear();
    m_delayed.reset();
    if (m_dialog) {
        m_dialog->hide();
        components::after_this_handler(
            [dialog = std::shared_ptr<Gtk::MessageDialog>(std::move(m_dialog))] {});
    }
}

}  // namespace tradewick
