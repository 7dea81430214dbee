// How often a page may ask the shopper for something: windows, downloads, and how soon a
// question's buttons take a click. Toolkit-free.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tradewick {

/// One new window per action of the shopper (a click or a key in the view): a page that opens
/// more from the same one is refused.
class OnePerAction {
  public:
    /// True when a page may open one now; `actions` is how many the shopper has made in its
    /// view so far (none: no window). Counts the refused ones until the next one allowed.
    bool take(std::uint64_t actions);
    /// How many were refused since the last one allowed.
    unsigned refused() const { return m_refused; }

  private:
    std::uint64_t m_used = 0;  // none before the shopper's first action
    unsigned m_refused = 0;
};

/// The notice when a page's further windows, `count` of them since the last one it opened, were
/// not opened.
std::string windows_refused_notice(unsigned count);

/// What becomes of a download a page starts.
enum class DownloadVerdict {
    proceed,  // on to the save dialog
    ask,      // held while the shopper is asked whether the page may save several files
    hold,     // dropped without a word
};

/// The downloads of one view. The first since the shopper's last action proceeds; a page that
/// starts more without a new one is asked about once, and the answer holds for that page.
class DownloadGate {
  public:
    /// For a download that `page` (its address) starts when the shopper has made `actions` in
    /// its view so far.
    DownloadVerdict decide(std::string_view page, std::uint64_t actions);
    /// The shopper's answer to the question decide() asked for.
    void answer(bool allow);
    /// The question decide() asked for could not be put (another dialog was open): the next
    /// download asks it.
    void not_asked();
    /// The view shows `page` now, the shopper having made `actions`: an answer given for
    /// another page holds no more, even when the shopper comes back to it. When the page left
    /// was asked about or blocked, what it started as it went is held until the next action.
    void moved_to(std::string_view page, std::uint64_t actions);

  private:
    enum class Decision { none, asking, allowed, blocked };
    std::string m_page;
    Decision m_decision = Decision::none;
    std::optional<std::uint64_t> m_last_action;  // the action the last download went on
    std::optional<std::uint64_t> m_leaving;      // the actions when a blocked page was left
};

/// The question asked when a page starts several downloads without the shopper.
std::string several_files_question();

/// A question's buttons that act take no click until it has been shown for a moment, so a
/// click meant for the page beneath, as it appears, answers nothing.
class ButtonDelay {
  public:
    using Clock = std::chrono::steady_clock;
    /// As long as trusted browsers wait.
    static constexpr std::chrono::milliseconds usual_delay{500};

    explicit ButtonDelay(std::chrono::milliseconds delay = usual_delay) : m_delay(delay) {}

    /// The question has been shown (or shown again) at `now`.
    void shown(Clock::time_point now) { m_shown = now; }
    /// True when its buttons take clicks at `now`; never before it has been shown.
    bool armed(Clock::time_point now) const;
    /// How long until they do, from `now`; zero once they do or before it has been shown.
    std::chrono::milliseconds remaining(Clock::time_point now) const;

  private:
    std::chrono::milliseconds m_delay;
    std::optional<Clock::time_point> m_shown;
};

}  // namespace tradewick
