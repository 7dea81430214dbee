#include "main_window/downloads.h"

#include <glibmm/fileutils.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/dialog.h>
#include <gtkmm/windowgroup.h>

#include <algorithm>

#include "components/after_handler.h"
#include "components/fatal_error.h"
#include "core/page_tools.h"
#include "core/web_rules.h"

namespace tradewick {

using components::guarded;

Downloads::Downloads(Gtk::Window& window, Notice& notice) : m_window(window), m_notice(notice) {}

Downloads::~Downloads() {
    *m_alive = false;
    for (auto& [view, gate] : m_gates) {
        gate.moved.disconnect();
    }
    if (m_several) {
        m_several->answer.disconnect();
        m_several->page_moved.disconnect();
        m_several->delayed.reset();
        m_several->dialog->hide();
        m_several.reset();
    }
    for (auto& d : m_dialogs) {
        d.delayed.reset();
        d.dialog->hide();
    }
    m_dialogs.clear();
    // Each one cancels itself as it goes, without calling back.
    m_downloads.clear();
}

// A set asker takes the place of the file chooser; an empty one brings the chooser back.
void Downloads::set_asker(SaveLocationAsker asker) {
    m_asker = std::move(asker);
}

void Downloads::start(std::shared_ptr<components::Download> download) {
    std::weak_ptr<components::Download> weak = download;
    const components::Download* raw = download.get();
    // Judged as it starts, by the page it starts from.
    const DownloadVerdict verdict = judge(*download);
    download->signal_destination_needed().connect(
        guarded([this, weak, verdict](const std::string& name) {
            on_destination_needed(weak, name, verdict);
        }));
    download->signal_ended().connect(
        guarded([this, raw](DownloadEnd end, const std::string& reason) {
            on_download_ended(raw, end, reason);
        }));
    m_downloads.push_back(download);
    if (verdict == DownloadVerdict::proceed) {
        m_dialog_coming.insert(raw);
    }
    if (verdict == DownloadVerdict::hold) {
        download->cancel();
    }
}

// A page that keeps starting downloads must not trap the shopper in save dialogs.
DownloadVerdict Downloads::judge(components::Download& download) {
    components::WebView* view = download.view();
    if (!view) {
        return DownloadVerdict::proceed;
    }
    // While the view loads another page, the one being left has no say; the load's own
    // answer may be the download.
    if (view->address() != view->shown_address() && download.uri() != view->address()) {
        return DownloadVerdict::hold;
    }
    return gate_for(view).decide(view->shown_address(), view->shopper_actions());
}

void Downloads::on_destination_needed(const std::weak_ptr<components::Download>& weak,
                                      const std::string& suggested_name, DownloadVerdict verdict) {
    auto download = weak.lock();
    if (!download) {
        return;
    }
    const std::string name = safe_file_name(suggested_name, components::Download::max_name_bytes);
    m_dialog_coming.erase(download.get());
    // Those that came with it wait for no question while its dialog is still to come.
    if (refused_while_asked(*download, name) ||
        (verdict == DownloadVerdict::ask && !m_dialog_coming.empty() && refuse(*download, name))) {
        if (verdict == DownloadVerdict::ask) {
            gate_for(download->view()).not_asked();
        }
        return;
    }
    switch (verdict) {
        case DownloadVerdict::proceed:
            break;
        case DownloadVerdict::ask:
            if (!m_several) {
                ask_about_several(download, name);
                return;
            }
            gate_for(download->view()).not_asked();
            [[fallthrough]];
        case DownloadVerdict::hold:
            download->cancel();
            return;
    }
    ask_where(download, name);
}

DownloadGate& Downloads::gate_for(components::WebView* view) {
    auto [it, made] = m_gates.try_emplace(view);
    if (made && view) {
        it->second.moved =
            view->signal_address_changed().connect(guarded([&gate = it->second.gate, view] {
                gate.moved_to(view->shown_address(), view->shopper_actions());
            }));
    }
    return it->second.gate;
}

// A page that starts many downloads at once gets one dialog, not a pile of them.
bool Downloads::refused_while_asked(components::Download& download, const std::string& name) {
    return (asking() || (m_other_dialog_open && m_other_dialog_open())) && refuse(download, name);
}

// Always true, for the conditions above.
bool Downloads::refuse(components::Download& download, const std::string& name) {
    download.cancel();
    m_notice.show_message(download_refused_notice(name));
    return true;
}

void Downloads::ask_where(const std::shared_ptr<components::Download>& download,
                          const std::string& name) {
    std::weak_ptr<components::Download> weak = download;
    // The answer may come after this window or the download has gone; it then does nothing.
    auto answer = [this, weak, alive = std::weak_ptr<bool>(m_alive)](const std::string& file_name) {
        if (alive.expired()) {
            return;
        }
        --m_asking;
        if (auto d = weak.lock()) {
            if (file_name.empty()) {
                d->cancel();
            } else {
                d->save_to(file_name);
            }
        }
    };
    Gtk::Window& parent = parent_for(*download);
    ++m_asking;
    if (m_asker) {
        m_asker(parent, name, answer);
    } else {
        ask_with_file_chooser(parent, name, answer);
    }
}

// Not modal: Home, the picker and the window's Close go on working while it is open. The
// download that brought it waits for the answer.
void Downloads::ask_about_several(const std::shared_ptr<components::Download>& download,
                                  const std::string& name) {
    Gtk::Window& parent = parent_for(*download);
    auto dialog = std::make_unique<Gtk::MessageDialog>(
        parent, several_files_question(), false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, false);
    Gtk::WindowGroup::create()->add_window(*dialog);
    dialog->set_title("Several Files");
    dialog->set_secondary_text("It started another download without a click: " + name, false);
    Gtk::Button* block = dialog->add_button("_Block", Gtk::RESPONSE_REJECT);
    Gtk::Button* allow = dialog->add_button("_Allow", Gtk::RESPONSE_ACCEPT);
    dialog->set_default_response(Gtk::RESPONSE_REJECT);
    dialog->set_focus(*block);
    m_several = std::make_unique<SeveralQuestion>();
    m_several->view = download->view();
    m_several->download = download;
    m_several->name = name;
    if (components::WebView* view = download->view()) {
        // Asked for one page: the shopper who has gone to another has answered no.
        m_several->page = view->shown_address();
        m_several->page_moved = view->signal_address_changed().connect(guarded([this, view] {
            if (m_several && view->shown_address() != m_several->page) {
                on_several_answered(false);
            }
        }));
    }
    m_several->answer = dialog->signal_response().connect(
        guarded([this](int response) { on_several_answered(response == Gtk::RESPONSE_ACCEPT); }));
    m_several->delayed =
        std::make_unique<DelayedButtons>(*dialog, std::vector<Gtk::Widget*>{allow}, m_button_delay);
    m_several->dialog = std::move(dialog);
    m_several->dialog->show();
}

void Downloads::on_several_answered(bool allow) {
    auto question = std::move(m_several);
    question->answer.disconnect();
    question->page_moved.disconnect();
    question->delayed.reset();
    question->dialog->hide();
    if (auto it = m_gates.find(question->view); it != m_gates.end()) {
        it->second.gate.answer(allow);
    }
    if (auto download = question->download.lock()) {
        if (!allow) {
            download->cancel();
        } else if (!refused_while_asked(*download, question->name)) {
            ask_where(download, question->name);
        }
    }
    // The dialog goes once its own handler has returned.
    components::after_this_handler(
        [dialog = std::shared_ptr<Gtk::MessageDialog>(std::move(question->dialog))] {});
}

// Closes the question unanswered, and the download waiting for it is cancelled.
void Downloads::drop_several() {
    if (auto download = m_several->download.lock()) {
        download->cancel();
    }
    m_several->answer.disconnect();
    m_several->page_moved.disconnect();
    m_several->delayed.reset();
    m_several->dialog->hide();
    m_several.reset();
}

void Downloads::forget(const components::WebView& view) {
    if (auto it = m_gates.find(&view); it != m_gates.end()) {
        it->second.moved.disconnect();
        m_gates.erase(it);
    }
    if (m_several && m_several->view == &view) {
        drop_several();
    }
}

void Downloads::on_download_ended(const components::Download* download, DownloadEnd end,
                                  const std::string& reason) {
    m_dialog_coming.erase(download);
    const std::string name =
        download->destination().empty()
            ? safe_file_name(download->suggested_name(), components::Download::max_name_bytes)
            : Glib::path_get_basename(download->destination());
    m_notice.show_message(download_notice(end, name, reason));
    // Let go of it once its own signal has returned.
    components::after_this_handler([this, download, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.expired()) {
            return;
        }
        std::erase_if(m_downloads, [download](const auto& d) { return d.get() == download; });
    });
}

void Downloads::ask_with_file_chooser(Gtk::Window& parent, const std::string& suggested_name,
                                      std::function<void(const std::string&)> answer) {
    // The toolkit's own type, as desktop tools know it, not a subclass of gtkmm's.
    std::unique_ptr<Gtk::FileChooserDialog> dialog(
        Glib::wrap(GTK_FILE_CHOOSER_DIALOG(gtk_file_chooser_dialog_new(
            "Save File", parent.gobj(), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr))));
    dialog->add_button("_Cancel", Gtk::RESPONSE_CANCEL);
    Gtk::Button* save = dialog->add_button("_Save", Gtk::RESPONSE_ACCEPT);
    dialog->set_default_response(Gtk::RESPONSE_ACCEPT);
    dialog->set_modal(true);
    // A window group of its own: its modal grab holds the dialog alone, so the shopper can
    // still close the window it stands over, and the program with it.
    Gtk::WindowGroup::create()->add_window(*dialog);
    // A file already there is replaced only when the user says so.
    dialog->set_do_overwrite_confirmation(true);
    const std::string downloads_dir = Glib::get_user_special_dir(Glib::USER_DIRECTORY_DOWNLOAD);
    if (!downloads_dir.empty() && Glib::file_test(downloads_dir, Glib::FILE_TEST_IS_DIR)) {
        dialog->set_current_folder(downloads_dir);
    }
    dialog->set_current_name(suggested_name);
    Gtk::FileChooserDialog* raw = dialog.get();
    dialog->signal_response().connect(guarded([this, raw, answer](int response) {
        std::string chosen;
        if (response == Gtk::RESPONSE_ACCEPT) {
            chosen = raw->get_filename();
        }
        raw->hide();
        // Dropped after its own handler has returned.
        components::after_this_handler([this, raw, alive = std::weak_ptr<bool>(m_alive)] {
            if (!alive.expired()) {
                std::erase_if(m_dialogs, [raw](const auto& d) { return d.dialog.get() == raw; });
            }
        });
        answer(chosen);
    }));
    // It comes where the page was just clicked; a second click there must not save.
    auto delayed =
        std::make_unique<DelayedButtons>(*dialog, std::vector<Gtk::Widget*>{save}, m_button_delay);
    m_dialogs.push_back({std::move(dialog), std::move(delayed)});
    raw->show();
}

// The window of the page the download came from, when it still has one.
Gtk::Window& Downloads::parent_for(const components::Download& download) {
    if (components::WebView* view = download.view()) {
        if (auto* window = dynamic_cast<Gtk::Window*>(view->widget().get_toplevel());
            window && window->get_is_toplevel() && window->get_visible()) {
            return *window;
        }
    }
    return m_window;
}

}  // namespace tradewick
