#include "components/fatal_error.h"

#include <glibmm/error.h>
#include <gtkmm/application.h>
#include <gtkmm/messagedialog.h>

#include <exception>
#include <stdexcept>

namespace tradewick::components {

namespace {

int g_exit_status = 0;

void show_failure_dialog(const std::string& message) {
    g_exit_status = 1;
    // Also for whoever started the program from a terminal or a script.
    g_printerr("tradewick: %s\n", message.c_str());
    static bool shown = false;
    if (shown) {
        return;  // the program is already on its way out
    }
    shown = true;

    auto app = Glib::RefPtr<Gtk::Application>::cast_dynamic(Gio::Application::get_default());
    auto* dialog = new Gtk::MessageDialog("Tradewick cannot go on", false, Gtk::MESSAGE_ERROR,
                                          Gtk::BUTTONS_OK, true);
    dialog->set_title("Tradewick");
    dialog->set_secondary_text(message);
    if (app) {
        if (auto* active = app->get_active_window()) {
            dialog->set_transient_for(*active);
        }
        // Keeps the application running while the box is up, even with no other window.
        app->add_window(*dialog);
    }
    dialog->signal_response().connect([dialog, app](int) {
        dialog->hide();
        delete dialog;
        if (app) {
            app->quit();
        }
    });
    dialog->present();
}

FailureReporter& reporter() {
    static FailureReporter r = show_failure_dialog;
    return r;
}

}  // namespace

FailureReporter set_failure_reporter(FailureReporter next) {
    FailureReporter previous = std::move(reporter());
    reporter() = next ? std::move(next) : FailureReporter(show_failure_dialog);
    return previous;
}

void report_failure(const std::string& message) {
    reporter()(message);
}

std::string describe_current_exception() {
    try {
        throw;
    } catch (const Glib::Error& e) {  // not a std::exception in glibmm 2.4
        return e.what();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "An unexpected error occurred.";
    }
}

int failure_exit_status() {
    return g_exit_status;
}

}  // namespace tradewick::components
