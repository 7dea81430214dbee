// Our pages in place of a page that failed, and the watchdog that ends a page engine that
// stopped answering.

#include "components/web_view.h"

#include <webkit/webkit.h>

#include <chrono>
#include <memory>
#include <utility>

#include "components/web_view_impl.h"

namespace tradewick::components {

namespace {

// Puts a page of ours where a load failed, gave no answer in time, was refused for its certificate
// or lost its engine, and ends an engine that ignores a command. The failure paths meet in
// show_failure, which records the failure and loads our page. follow_load tells that load from a
// real one and keeps the timer and the load serial in step. Checks that finish later compare that
// serial, so a result about an old load is dropped. The watchdog sets waiting and ending before it
// ends the process, and on_web_process_terminated reads them to choose what follows.
std::string termination_reason(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "The page engine crashed.";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "The page engine used more memory than it may.";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            return "The page engine was ended on purpose.";
    }
    return "The page engine ended.";
}

// Loads that end this way were stopped or handed elsewhere (a download, media) and are no
// failure the user needs to be told of.
bool is_cancellation(const GError* error) {
    return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
           g_error_matches(error, WEBKIT_POLICY_ERROR,
                           WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
           g_error_matches(error, WEBKIT_MEDIA_ERROR, WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD);
}

// Made by check_error_answer and freed by on_body_read. It holds its own reference to the
// cancellable, so the callback can ask whether impl may still be used without touching impl.
struct BodyCheck {
    WebView::Impl* impl;
    GObjectPtr<GCancellable> cancellable;  // cancelled once impl is gone or has moved on
    unsigned serial;
};

}  // namespace

void WebView::Impl::show_failure(PageFailure failure) {
    cancel_body_check();
    stop_answer_timer();
    const std::string html = error_page_html(failure);
    const std::string address = failure.address.empty() ? "about:blank" : failure.address;
    // The failure is moved from here, so the HTML and the address are made from it above.
    // error_page_starting is set before the load is asked for, because follow_load needs it to
    // keep failure_shown when that load starts.
    failure_shown = std::move(failure);
    error_page_starting = true;
    webkit_web_view_load_alternate_html(view.get(), html.c_str(), address.c_str(), nullptr);
}

void WebView::Impl::stop_answer_timer() {
    if (answer_timeout != 0) {
        g_source_remove(answer_timeout);
        answer_timeout = 0;
    }
}

void WebView::Impl::cancel_body_check() {
    if (body_check) {
        // The read still calls on_body_read after this; the cancelled state is what makes it leave
        // the view alone.
        g_cancellable_cancel(body_check.get());
        body_check.reset();
    }
}

void WebView::Impl::stop_broken_off_check() {
    if (broken_off_check != 0) {
        g_source_remove(broken_off_check);
        broken_off_check = 0;
    }
}

void WebView::Impl::check_broken_off(const std::string& address) {
    stop_broken_off_check();
    broken_off_serial = load_serial;
    broken_off_address = address;
    broken_off_check = g_timeout_add(250, &Impl::on_broken_off_check, this);
}

gboolean WebView::Impl::on_broken_off_check(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->broken_off_check = 0;
    if (self->load_serial != self->broken_off_serial || self->loading() ||
        self->navigation_pending) {
        return G_SOURCE_REMOVE;
    }
    // One retry for each address: the first break finds another address here, notes this one and
    // loads it again. A second break finds the same address, forgets it so that a later attempt
    // gets its own retry, and shows our page.
    if (self->retried_address != self->broken_off_address) {
        self->retried_address = self->broken_off_address;
        webkit_web_view_load_uri(self->view.get(), self->broken_off_address.c_str());
    } else {
        self->retried_address.clear();
        self->show_failure({LoadProblem::other, self->broken_off_address,
                            "The connection was broken off before the page came."});
    }
    return G_SOURCE_REMOVE;
}

gboolean WebView::Impl::on_answer_timeout(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // This source ends with the call, so its id is dropped before show_failure runs
    // stop_answer_timer, which would otherwise remove it.
    self->answer_timeout = 0;
    const char* uri = webkit_web_view_get_uri(self->view.get());
    // Counted as a fraction, so 30000 ms reads as 30 and a limit below a second does not become 0.
    const auto seconds = std::chrono::duration<double>(self->answer_limit).count();
    char limit[32];
    g_snprintf(limit, sizeof limit, "%g", seconds);
    self->show_failure({LoadProblem::no_answer, uri ? uri : "",
                        std::string("No answer came within ") + limit + " seconds."});
    return G_SOURCE_REMOVE;
}

void WebView::Impl::follow_load(WebKitLoadEvent event) {
    waiting = Waiting::nothing;  // the engine answers
    if (event == WEBKIT_LOAD_STARTED) {
        ++load_serial;
        cancel_body_check();
        response_status = 0;
        response_mime.clear();
        stop_answer_timer();
        // Our own page keeps failure_shown and gets no time limit. A real load sets the old
        // failure aside, so that a cancelled load can put it back.
        if (error_page_starting) {
            error_page_starting = false;
        } else {
            failure_before_load = std::exchange(failure_shown, std::nullopt);
            answer_timeout = g_timeout_add(static_cast<guint>(answer_limit.count()),
                                           &Impl::on_answer_timeout, this);
        }
    } else if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
        stop_answer_timer();
        failure_before_load.reset();
        // Only a commit forgets the retry. The engine also reports a finish after a failed load,
        // and clearing there would let a broken-off address be retried without end.
        if (event == WEBKIT_LOAD_COMMITTED) {
            retried_address.clear();
        }
        tell_assistive_technologies();
    }
}

void WebView::Impl::note_response(WebKitResponsePolicyDecision* decision) {
    // The limit covers only the wait for an answer to begin; a body that arrives slowly is not cut
    // off by it.
    stop_answer_timer();
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    response_status = webkit_uri_response_get_status_code(response);
    const char* mime = webkit_uri_response_get_mime_type(response);
    response_mime = mime ? mime : "";
}

void WebView::Impl::check_error_answer() {
    // A status of 0, as set when a load starts, also counts as no error here.
    if (response_status < 400 || failure_shown) {
        return;
    }
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view.get());
    if (!resource) {
        return;
    }
    body_check.reset(g_cancellable_new());
    auto* check = new BodyCheck{
        this, GObjectPtr<GCancellable>(G_CANCELLABLE(g_object_ref(body_check.get()))), load_serial};
    webkit_web_resource_get_data(resource, body_check.get(), &Impl::on_body_read, check);
}

void WebView::Impl::on_body_read(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyCheck> check(static_cast<BodyCheck*>(data));
    gsize length = 0;
    GError* error = nullptr;
    guchar* bytes =
        webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result, &length, &error);
    // The engine hands an empty body over as one NUL.
    if (!bytes || (length == 1 && bytes[0] == 0)) {
        length = 0;
    }
    const std::string body(reinterpret_cast<const char*>(bytes), length);
    g_free(bytes);
    g_clear_error(&error);  // no body to read is an empty body
    if (g_cancellable_is_cancelled(check->cancellable.get())) {
        return;  // the view is gone or has moved on: impl must not be touched
    }
    Impl* self = check->impl;
    self->body_check.reset();
    // The body belongs to the load that asked for it; if another has started or is about to, our
    // page would replace the wrong one.
    if (self->load_serial != check->serial || self->loading() || self->navigation_pending) {
        return;
    }
    if (!keeps_server_error_page(self->response_mime, body)) {
        const char* uri = webkit_web_view_get_uri(self->view.get());
        self->show_failure(http_failure(uri ? uri : "", static_cast<int>(self->response_status),
                                        self->response_mime, body.size()));
    }
}

gboolean WebView::Impl::on_load_failed(WebKitWebView*, WebKitLoadEvent event, char* uri,
                                       GError* error, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Read before pending_over(), so a change of phase made there cannot hide that a Stop ended
    // this load.
    const bool stopped = self->stop_phase == StopPhase::settling;
    self->pending_over();
    self->stop_answer_timer();
    self->waiting = Impl::Waiting::nothing;
    if (is_cancellation(error)) {
        // Stopped or replaced: the page shown stays, no error page. Cancelled before it
        // committed, the view still shows the page before, ours about a failure included.
        if (event != WEBKIT_LOAD_COMMITTED && !self->failure_shown) {
            // For example, our page about A is on screen and a load of B is stopped before it
            // commits: the start of B set A's failure aside, and it is put back here.
            self->failure_shown = std::exchange(self->failure_before_load, std::nullopt);
        }
        // Only a cancelled read without a Stop is suspected of being broken off; the engine's own
        // cancelled error is taken as it is.
        if (!stopped && event != WEBKIT_LOAD_COMMITTED && uri &&
            g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            self->check_broken_off(uri);
        }
        return TRUE;
    }
    // A failure of our own page, or of a load the user stopped, shows nothing more.
    if (!self->error_page_starting && !stopped) {
        PageFailure failure{
            problem_for_error(error->domain, error->code, event == WEBKIT_LOAD_COMMITTED),
            uri ? uri : "", error->message ? error->message : ""};
        // Overrides what problem_for_error chose, so a missing file is reported as a file that
        // cannot be read.
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR,
                            WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST)) {
            failure.problem = LoadProblem::file_unreadable;
        }
        self->show_failure(std::move(failure));
    }
    return TRUE;  // ours instead of the engine's bare page
}

gboolean WebView::Impl::on_load_failed_with_tls_errors(WebKitWebView*, char* uri, GTlsCertificate*,
                                                       GTlsCertificateFlags errors, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->pending_over();
    self->stop_answer_timer();
    self->show_failure({LoadProblem::untrusted, uri ? uri : "", certificate_problems(errors)});
    return TRUE;
}

// The engine watchdog.

bool WebView::Impl::command_given(Waiting what, std::string address) {
    // The engine seems to answer, so the command is only noted. A load event clears the note; if
    // the engine stops answering first, on_responsive_changed ends it.
    if (webkit_web_view_get_is_web_process_responsive(view.get())) {
        waiting = what;
        waiting_address = std::move(address);
        return false;
    }
    // Known not to answer: it is ended first and the command goes to a new engine.
    waiting = what == Waiting::stop ? Waiting::stop : Waiting::nothing;
    // A Stop has nothing left to do in a new engine, so its ending is reported with our page. With
    // any other command the termination handler returns early and the caller goes on.
    ending = what == Waiting::stop ? Ending::not_answering : Ending::quietly;
    webkit_web_view_terminate_web_process(view.get());
    return what == Waiting::stop;
}

void WebView::Impl::on_responsive_changed(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // A busy engine with no command waiting is left to finish its work.
    if (webkit_web_view_get_is_web_process_responsive(self->view.get()) ||
        self->waiting == Waiting::nothing) {
        return;
    }
    self->ending = Ending::not_answering;
    webkit_web_view_terminate_web_process(self->view.get());
}

void WebView::Impl::on_web_process_terminated(WebKitWebView* view,
                                              WebKitWebProcessTerminationReason reason,
                                              gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Taken and reset at once, so a later crash is not mistaken for an ending we asked for.
    const Ending ending = std::exchange(self->ending, Ending::none);
    const Waiting waiting = std::exchange(self->waiting, Waiting::nothing);
    const std::string waiting_address = std::move(self->waiting_address);
    if (ending == Ending::quietly) {
        return;  // the command that ended it goes on to a new engine
    }
    self->end_pending();
    self->stop_settled();
    self->stop_answer_timer();
    self->cancel_body_check();
    // A move to an address is carried out in a new engine; a Stop or another command falls through
    // to our page instead.
    if (ending == Ending::not_answering && waiting == Waiting::address) {
        webkit_web_view_load_uri(view, waiting_address.c_str());
        return;
    }
    if (self->failure_shown && self->failure_shown->problem == LoadProblem::engine_ended) {
        return;
    }
    const char* uri = webkit_web_view_get_uri(view);
    // When one of our pages was on screen, the address it was about is kept, so the new page still
    // names it.
    std::string address =
        self->failure_shown ? self->failure_shown->address : std::string(uri ? uri : "");
    self->show_failure({LoadProblem::engine_ended, std::move(address),
                        ending == Ending::not_answering
                            ? "The page engine stopped answering, so it was ended."
                            : termination_reason(reason)});
}

std::optional<PageFailure> WebView::failure_shown() const {
    return m_impl->failure_shown;
}

void WebView::set_answer_limit(std::chrono::milliseconds limit) {
    // Read when a load starts, so a timer already running keeps its old length.
    m_impl->answer_limit = limit;
}

void WebView::terminate_page_engine() {
    // ending stays none, so the termination is handled like a crash and our page gives the
    // engine's reason.
    webkit_web_view_terminate_web_process(m_impl->view.get());
}

}  // namespace tradewick::components
