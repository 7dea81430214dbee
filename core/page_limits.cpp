/*
 * Limits what a page can do on the strength of one user action. The caller passes in its running
 * count of actions and the current time; the code here only compares them with the values it
 * remembered. DownloadGate runs as a small state machine: decide() asks, answer() or not_asked()
 * settles the question, and a change of page resets it.
 */
#include "core/page_limits.h"

namespace tradewick {

// A count of 0 is refused from the start, because m_used also begins at 0.
bool OnePerAction::take(std::uint64_t actions) {
    if (m_used == actions) {
        ++m_refused;
        return false;
    }
    m_used = actions;
    m_refused = 0;
    return true;
}

std::string windows_refused_notice(unsigned count) {
    return count == 1 ? "Did not open 1 more window of the page: one for each click"
                      : "Did not open " + std::to_string(count) +
                            " more windows of the page: one for each click";
}

void DownloadGate::not_asked() {
    if (m_decision == Decision::asking) {
        m_decision = Decision::none;
    }
}

void DownloadGate::moved_to(std::string_view page, std::uint64_t actions) {
    if (page != m_page) {
        // The answer was for the page that asked; another starts afresh.
        if (m_decision == Decision::asking || m_decision == Decision::blocked) {
            // Remembers the action count at departure, so decide() holds downloads until the count
            // changes.
            m_leaving = actions;
        } else if (m_leaving != actions) {
            // A hold from the same action survives a second move: blocked on A at count 5, then B
            // and C still at 5, stays held.
            m_leaving.reset();
        }
        m_page = std::string(page);
        m_decision = Decision::none;
    }
}

DownloadVerdict DownloadGate::decide(std::string_view page, std::uint64_t actions) {
    moved_to(page, actions);
    if (m_leaving) {
        if (*m_leaving == actions) {
            return DownloadVerdict::hold;  // the page left may still start some as it goes
        }
        m_leaving.reset();
    }
    // A new action lets one download through even on a blocked page; the decision governs only the
    // further ones.
    if (m_last_action != actions) {
        m_last_action = actions;
        return DownloadVerdict::proceed;
    }
    switch (m_decision) {
        case Decision::allowed:
            return DownloadVerdict::proceed;
        case Decision::none:
            // Set before returning, so downloads arriving while the question is open are held
            // rather than asked about again.
            m_decision = Decision::asking;
            return DownloadVerdict::ask;
        case Decision::asking:
        case Decision::blocked:
            break;
    }
    return DownloadVerdict::hold;
}

void DownloadGate::answer(bool allow) {
    // An answer that arrives after the page has changed finds no open question and is ignored.
    if (m_decision == Decision::asking) {
        m_decision = allow ? Decision::allowed : Decision::blocked;
    }
}

std::string several_files_question() {
    return "This page wants to save several files";
}

bool ButtonDelay::armed(Clock::time_point now) const {
    return m_shown && now - *m_shown >= m_delay;
}

std::chrono::milliseconds ButtonDelay::remaining(Clock::time_point now) const {
    if (!m_shown || armed(now)) {
        return std::chrono::milliseconds{0};
    }
    // Rounded up, so a timer set to it finds the buttons armed.
    return std::chrono::ceil<std::chrono::milliseconds>(m_delay - (now - *m_shown));
}

}  // namespace tradewick
