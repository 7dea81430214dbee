// The downloads of a main window: where each one goes is asked first, and its end is told.
#pragma once

#include <gtkmm/filechooserdialog.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "components/web_view.h"
#include "core/page_limits.h"
#include "main_window/delayed_buttons.h"
#include "main_window/notice.h"

namespace tradewick {

/// Asks the user where to save a download over `parent`, offering `suggested_name`; `answer`
/// is called once with the chosen file name, or with "" when the user declines. It may be
/// called later, from the main loop.
using SaveLocationAsker = std::function<void(Gtk::Window& parent, const std::string& suggested_name,
                                             std::function<void(const std::string&)> answer)>;

/// Every download of one window's session. Nothing is saved without asking: each download waits
/// until the user has picked a file (the default asker shows a file chooser
/// whose Save takes no click for a moment; it holds the window's Close back from no one), goes
/// only there, and is cancelled when the user declines. One is asked about at a time: a download
/// that comes while the user is asked, or while another dialog of the window is open, is
/// refused. A page that starts another download without a new action of the shopper is asked
/// about once, in a question that is not modal (Block, the default, or Allow), and the answer
/// holds for that page. A notice says when one is saved, refused or has failed.
class Downloads {
  public:
    /// Downloads for `window`, told in `notice`; both must outlive this.
    Downloads(Gtk::Window& window, Notice& notice);
    /// Cancels the downloads under way and closes the dialogs still open.
    ~Downloads();
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    /// Takes a download that has just started and sees it through.
    void start(std::shared_ptr<components::Download> download);
    /// Replaces how the user is asked where to save (tests answer without a dialog); an empty
    /// function brings back the file chooser.
    void set_asker(SaveLocationAsker asker);
    /// Tells whether another dialog of the window is open, so that a download is refused
    /// meanwhile; without it only this one's own question counts.
    void set_other_dialog_open(std::function<bool()> open) {
        m_other_dialog_open = std::move(open);
    }
    /// Lets go of what is kept for `view`, which is going: its page's answer and its question.
    void forget(const components::WebView& view);
    /// True while the user is asked where to save a download.
    bool asking() const { return m_asking > 0; }
    /// The downloads not yet ended.
    std::size_t under_way() const { return m_downloads.size(); }
    /// How long Save and Allow take no click, from the next dialog on (tests make it longer
    /// than anything a busy machine takes to show one).
    void set_button_delay(std::chrono::milliseconds delay) { m_button_delay = delay; }

  private:
    DownloadVerdict judge(components::Download& download);
    void on_destination_needed(const std::weak_ptr<components::Download>& download,
                               const std::string& suggested_name, DownloadVerdict verdict);
    DownloadGate& gate_for(components::WebView* view);
    bool refused_while_asked(components::Download& download, const std::string& name);
    bool refuse(components::Download& download, const std::string& name);
    void ask_where(const std::shared_ptr<components::Download>& download, const std::string& name);
    void ask_about_several(const std::shared_ptr<components::Download>& download,
                           const std::string& name);
    void on_several_answered(bool allow);
    void drop_several();
    void on_download_ended(const components::Download* download, DownloadEnd end,
                           const std::string& reason);
    void ask_with_file_chooser(Gtk::Window& parent, const std::string& suggested_name,
                               std::function<void(const std::string&)> answer);
    Gtk::Window& parent_for(const components::Download& download);

    Gtk::Window& m_window;
    Notice& m_notice;
    SaveLocationAsker m_asker;
    std::function<bool()> m_other_dialog_open;
    int m_asking = 0;  // questions asked and not yet answered
    std::chrono::milliseconds m_button_delay = ButtonDelay::usual_delay;
    std::vector<std::shared_ptr<components::Download>> m_downloads;
    struct SaveDialog {
        std::unique_ptr<Gtk::FileChooserDialog> dialog;
        std::unique_ptr<DelayedButtons> delayed;
    };
    std::vector<SaveDialog> m_dialogs;
    // Each view's downloads, by the view they came from (null: from none).
    struct ViewGate {
        DownloadGate gate;
        sigc::connection moved;
    };
    std::map<const components::WebView*, ViewGate> m_gates;
    // Whether a page may save several files, asked once at a time.
    struct SeveralQuestion {
        const components::WebView* view = nullptr;
        std::weak_ptr<components::Download> download;  // waiting for the answer
        std::string name;
        std::string page;  // the address of the page that asked
        sigc::connection page_moved;
        std::unique_ptr<Gtk::MessageDialog> dialog;
        std::unique_ptr<DelayedButtons> delayed;
        sigc::connection answer;
    };
    std::unique_ptr<SeveralQuestion> m_several;
    // Let through, and not yet come to their save dialog.
    std::set<const components::Download*> m_dialog_coming;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace tradewick
