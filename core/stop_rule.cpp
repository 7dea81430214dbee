#include "core/stop_rule.h"

namespace tradewick {

void StopRule::stop(bool busy) {
    m_used = false;
    if (busy) {
        m_phase = Phase::settling;
        m_unsettled = true;
    } else if (m_phase == Phase::none) {
        m_phase = Phase::stopped;  // one still settling stays so
    }
}

void StopRule::settled() {
    m_unsettled = false;
    if (m_phase == Phase::settling) {
        m_phase = m_used ? Phase::none : Phase::stopped;
    }
    m_used = false;
}

void StopRule::command() {
    m_phase = Phase::none;
    m_used = false;
    m_unsettled = false;
}

void StopRule::shopper_used_page() {
    if (m_phase == Phase::stopped) {
        m_phase = Phase::none;
    } else if (m_phase == Phase::settling) {
        m_used = true;
    }
}

void StopRule::page_shown() {
    if (m_phase == Phase::stopped) {
        m_phase = Phase::none;
    }
}

bool StopRule::may_navigate(bool same_document, bool our_page, bool user_gesture) {
    if (same_document || m_phase == Phase::none) {
        return true;
    }
    if (m_phase == Phase::settling) {
        if (!m_used) {
            return false;  // stopped before it began
        }
        // The shopper's move after Stop: it replaces the one Stop waited for, which must no
        // longer be stopped as a load starts.
        m_phase = Phase::none;
        m_used = false;
        return true;
    }
    if (our_page) {
        return true;
    }
    if (!user_gesture) {
        return false;
    }
    m_phase = Phase::none;
    return true;
}

}  // namespace tradewick
