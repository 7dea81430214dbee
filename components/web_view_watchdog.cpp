// The watchdog that ends a page engine that stopped answering, and tells of a page whose
// answer is long in coming.

#include "components/web_view_watchdog.h"

#include <webkit2/webkit2.h>

#include <chrono>
#include <string>
#include <utility>

#include "components/web_view_impl.h"

namespace tradewick::components {

namespace {

std::string termination_reason(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "The page engine crashed.";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "The page engine used more memory than it may.";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            return "The page engine was ended on purpose.";
    }
    // Reached for a reason not named above. The switch has no default, so a compiler can warn when
    // the engine's enum gains a value.
    return "The page engine ended.";
}

}  // namespace

void WebViewWatchdog::connect() {
    g_signal_connect(m_view.web_view(), "notify::is-web-process-responsive",
                     G_CALLBACK(on_responsive_changed), this);
    g_signal_connect(m_view.web_view(), "web-process-terminated",
                     G_CALLBACK(on_web_process_terminated), this);
}

void WebViewWatchdog::disconnect() {
    if (m_view.web_view()) {
        g_signal_handlers_disconnect_by_data(m_view.web_view(), this);
    }
    // Stopped even when there is no view, because its callback holds `this`.
    m_slow_timer.stop();
}

bool WebViewWatchdog::command_given(Command what, std::string address) {
    // The command goes out and is remembered: if the engine falls silent before engine_answered()
    // clears it, on_responsive_changed() ends the process.
    if (webkit_web_view_get_is_web_process_responsive(m_view.web_view())) {
        m_waiting = what == Command::stop      ? Waiting::stop
                    : what == Command::address ? Waiting::address
                                               : Waiting::other;
        m_waiting_address = std::move(address);
        return false;
    }
    // Known not to answer: it is ended first and the command goes to a new engine.
    m_waiting = what == Command::stop ? Waiting::stop : Waiting::nothing;
    // Set before the process is ended, because the termination handler reads it: quietly makes it
    // return at once, as the caller goes on with its command, while a Stop gets the page about the
    // ended engine.
    m_ending = what == Command::stop ? Ending::not_answering : Ending::quietly;
    webkit_web_view_terminate_web_process(m_view.web_view());
    return what == Command::stop;
}

void WebViewWatchdog::terminate() {
    // m_ending stays none, so the handler reports the engine's own reason.
    webkit_web_view_terminate_web_process(m_view.web_view());
}

void WebViewWatchdog::load_changed(WebKitLoadEvent event, bool our_page) {
    answer_came();
    // With the default of 30000 ms, a load that brings no further event or answer for half a
    // minute emits the signal, and goes on.
    if (event == WEBKIT_LOAD_STARTED && !our_page) {
        m_slow_timer.start(static_cast<guint>(m_slow_after.count()),
                           [this] { m_view.owner.signal_slow_answer().emit(); });
    }
}

void WebViewWatchdog::on_responsive_changed(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<WebViewWatchdog*>(data);
    // This runs for both directions of the change. A page that is merely busy, with no command
    // waiting, is left alone.
    if (webkit_web_view_get_is_web_process_responsive(self->m_view.web_view()) ||
        self->m_waiting == Waiting::nothing) {
        return;
    }
    self->m_ending = Ending::not_answering;
    webkit_web_view_terminate_web_process(self->m_view.web_view());
}

void WebViewWatchdog::on_web_process_terminated(WebKitWebView* view,
                                                WebKitWebProcessTerminationReason reason,
                                                gpointer data) {
    auto* self = static_cast<WebViewWatchdog*>(data);
    // Taken and reset together, so a later crash is not mistaken for an ending of ours and
    // whatever starts below can set them anew.
    const Ending ending = std::exchange(self->m_ending, Ending::none);
    const Waiting waiting = std::exchange(self->m_waiting, Waiting::nothing);
    const std::string waiting_address = std::move(self->m_waiting_address);
    if (ending == Ending::quietly) {
        return;  // the command that ended it goes on to a new engine
    }
    // The old load's state is cleared before a new load or page begins, or the clearing would hit
    // the new one.
    self->m_view.navigation.engine_ended();
    self->answer_came();
    self->m_view.failures.forget_answer();
    // Only an address that went unanswered is tried again. After a crash, ending is none, and the
    // failure page is shown even if an address was waiting.
    if (ending == Ending::not_answering && waiting == Waiting::address) {
        webkit_web_view_load_uri(view, waiting_address.c_str());
        return;
    }
    self->m_view.failures.show_engine_ended(
        ending == Ending::not_answering ? "The page engine stopped answering, so it was ended."
                                        : termination_reason(reason));
}

}  // namespace tradewick::components
