// The downloads of a main window: where each one goes is asked first, and its end is told.
#pragma once

#include <gtkmm/filechooserdialog.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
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
/// refused. A notice says when one is saved, refused or has failed.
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
    /// True while the user is asked where to save a download.
    bool asking() const { return m_asking > 0; }
    /// The downloads not yet ended.
    std::size_t under_way() const { return m_downloads.size(); }

  private:
    void on_destination_needed(const std::weak_ptr<components::Download>& download,
                               const std::string& suggested_name);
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
    std::vector<std::shared_ptr<components::Download>> m_downloads;
    struct SaveDialog {
        std::unique_ptr<Gtk::FileChooserDialog> dialog;
        std::unique_ptr<DelayedButtons> delayed;
    };
    std::vector<SaveDialog> m_dialogs;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace tradewick
