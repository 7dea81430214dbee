#include "components/web_view.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace tradewick::components {

namespace {

struct GObjectDeleter {
    void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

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

// Makes a view and takes it. WebKit keeps a few small blocks for each view it makes that nothing
// points at; the sanitizer build's leak check names this function to pass over them, since
// WebKit's own functions carry no names in its stacks. Nothing of ours runs inside, and the view
// is made in no tail call, so this frame is in the stacks.
[[gnu::noinline]] WebKitWebView* construct_webkit_view(const char* property, gpointer value) {
    return static_cast<WebKitWebView*>(
        g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, property, value, nullptr)));
}

}  // namespace

struct WebView::Impl {
    WebView* owner = nullptr;
    GObjectPtr<WebKitNetworkSession> session;
    GObjectPtr<WebKitWebView> view;
    Gtk::Widget* widget = nullptr;  // gtkmm's wrapper, owned by the C object

    // Between approving a navigation and starting its load the engine reads "not loading"; a
    // tick in that moment would put the indicator to rest for the whole load (seen with links
    // clicked in the page). Busy holds while such a navigation has not begun, ended or failed.
    bool navigation_pending = false;
    // A navigation inside a frame looks the same when it is approved but starts no load of the
    // page; if nothing else ends the wait, this does.
    guint pending_timeout = 0;
    static constexpr guint pending_limit_ms = 1000;

    // The engine drops a Stop given before the navigation it was asked for has been decided,
    // or after that but before its load has started, and reads busy until the page arrives (after
    // a move from the help page to the portal it stayed busy with no load at all). So a Stop
    // before the decision refuses the navigation when it comes up, and one before the start is
    // given as the load starts.
    bool stop_requested = false;
    // After Stop the page goes nowhere by itself (a refresh or a script's move, even one it
    // had set off as Stop came) until the user asks for a page again: a command, or a click
    // in the page.
    bool stopped_by_user = false;

    // A failed page is replaced by one of ours (error_page.h), loaded as alternate HTML so the
    // address stays the failed one and a reload retries it. Our page's own load is not
    // checked again, so it cannot turn into a loop.
    std::optional<PageFailure> failure_shown;
    // The failure shown when the load under way started: still on screen until that load
    // commits, and shown again if it is cancelled before then.
    std::optional<PageFailure> failure_before_load;
    bool error_page_starting = false;  // asked for, its load not started yet
    // The engine waits for ever on a portal that takes the connection and never answers.
    guint answer_timeout = 0;
    // A load the network layer broke off by itself, with no Stop and nothing replacing it
    // (seen with refused certificates on a busy machine, reported as a cancelled read instead
    // of the refusal): asked for once more, and if broken off again, our page says so.
    guint broken_off_check = 0;
    unsigned broken_off_serial = 0;
    std::string broken_off_address;
    std::string retried_address;
    std::chrono::milliseconds answer_limit{30000};
    // The answer to the page's own request in the load under way: an error status may come
    // with no page of its own, which leaves a blank view.
    unsigned load_serial = 0;
    guint response_status = 0;
    std::string response_mime;
    GObjectPtr<GCancellable> body_check;
    // A page can keep the engine too busy to take any command (a visible page of 50 MB is laid
    // out for minutes): a command it is found not to answer ends it. Then a Stop shows that
    // the page stopped working, and a move to an address goes there in a new engine.
    enum class Waiting { nothing, stop, address, other };
    Waiting waiting = Waiting::nothing;  // a command the engine has not answered yet
    std::string waiting_address;
    enum class Ending { none, quietly, not_answering };
    Ending ending = Ending::none;  // why we are ending the engine ourselves

    // Before each command goes to the engine; true when it ended the engine to carry out a
    // Stop, which is then done.
    bool command_given(Waiting what, std::string address = {}) {
        if (webkit_web_view_get_is_web_process_responsive(view.get())) {
            waiting = what;
            waiting_address = std::move(address);
            return false;
        }
        // Known not to answer: it is ended first and the command goes to a new engine.
        waiting = what == Waiting::stop ? Waiting::stop : Waiting::nothing;
        ending = what == Waiting::stop ? Ending::not_answering : Ending::quietly;
        webkit_web_view_terminate_web_process(view.get());
        return what == Waiting::stop;
    }

    static void on_responsive_changed(GObject*, GParamSpec*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (webkit_web_view_get_is_web_process_responsive(self->view.get()) ||
            self->waiting == Waiting::nothing) {
            return;
        }
        self->ending = Ending::not_answering;
        webkit_web_view_terminate_web_process(self->view.get());
    }

    struct BodyCheck {
        Impl* impl;
        GObjectPtr<GCancellable> cancellable;  // cancelled once impl is gone or has moved on
        unsigned serial;
    };

    void show_failure(PageFailure failure) {
        cancel_body_check();
        stop_answer_timer();
        const std::string html = error_page_html(failure);
        const std::string address = failure.address.empty() ? "about:blank" : failure.address;
        failure_shown = std::move(failure);
        error_page_starting = true;
        webkit_web_view_load_alternate_html(view.get(), html.c_str(), address.c_str(), nullptr);
    }

    void stop_answer_timer() {
        if (answer_timeout != 0) {
            g_source_remove(answer_timeout);
            answer_timeout = 0;
        }
    }

    void cancel_body_check() {
        if (body_check) {
            g_cancellable_cancel(body_check.get());
            body_check.reset();
        }
    }

    void stop_broken_off_check() {
        if (broken_off_check != 0) {
            g_source_remove(broken_off_check);
            broken_off_check = 0;
        }
    }

    // Waits a moment: a load replacing the broken one starts meanwhile, and then nothing is done.
    void check_broken_off(const std::string& address) {
        stop_broken_off_check();
        broken_off_serial = load_serial;
        broken_off_address = address;
        broken_off_check = g_timeout_add(250, &Impl::on_broken_off_check, this);
    }

    static gboolean on_broken_off_check(gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->broken_off_check = 0;
        if (self->load_serial != self->broken_off_serial || self->loading() ||
            self->navigation_pending) {
            return G_SOURCE_REMOVE;
        }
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

    static gboolean on_answer_timeout(gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->answer_timeout = 0;
        const char* uri = webkit_web_view_get_uri(self->view.get());
        const auto seconds = std::chrono::duration<double>(self->answer_limit).count();
        char limit[32];
        g_snprintf(limit, sizeof limit, "%g", seconds);
        self->show_failure({LoadProblem::no_answer, uri ? uri : "",
                            std::string("No answer came within ") + limit + " seconds."});
        return G_SOURCE_REMOVE;
    }

    // Follows the page's loads for the failures above: a new load forgets the old failure
    // and is given its time to answer; ours is not.
    void follow_load(WebKitLoadEvent event) {
        waiting = Waiting::nothing;  // the engine answers
        if (event == WEBKIT_LOAD_STARTED) {
            ++load_serial;
            cancel_body_check();
            response_status = 0;
            response_mime.clear();
            stop_answer_timer();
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
            if (event == WEBKIT_LOAD_COMMITTED) {
                retried_address.clear();
            }
        }
    }

    void note_response(WebKitResponsePolicyDecision* decision) {
        stop_answer_timer();
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
        response_status = webkit_uri_response_get_status_code(response);
        const char* mime = webkit_uri_response_get_mime_type(response);
        response_mime = mime ? mime : "";
    }

    // An error answer is shown as it came only when it is a page (keeps_server_error_page);
    // whether it is one is known once its body has been read.
    void check_error_answer() {
        if (response_status < 400 || failure_shown) {
            return;
        }
        WebKitWebResource* resource = webkit_web_view_get_main_resource(view.get());
        if (!resource) {
            return;
        }
        body_check.reset(g_cancellable_new());
        auto* check = new BodyCheck{
            this, GObjectPtr<GCancellable>(G_CANCELLABLE(g_object_ref(body_check.get()))),
            load_serial};
        webkit_web_resource_get_data(resource, body_check.get(), &Impl::on_body_read, check);
    }

    static void on_body_read(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<BodyCheck> check(static_cast<BodyCheck*>(data));
        gsize length = 0;
        GError* error = nullptr;
        guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result,
                                                            &length, &error);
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
        if (self->load_serial != check->serial || self->loading() || self->navigation_pending) {
            return;
        }
        if (!keeps_server_error_page(self->response_mime, body)) {
            const char* uri = webkit_web_view_get_uri(self->view.get());
            self->show_failure(http_failure(uri ? uri : "", static_cast<int>(self->response_status),
                                            self->response_mime, body.size()));
        }
    }

    bool loading() const { return webkit_web_view_is_loading(view.get()); }

    void begin_pending() {
        end_pending();
        navigation_pending = true;
        pending_timeout = g_timeout_add(pending_limit_ms, &Impl::on_pending_timeout, this);
    }

    void end_pending() {
        navigation_pending = false;
        if (pending_timeout != 0) {
            g_source_remove(pending_timeout);
            pending_timeout = 0;
        }
    }

    // The approved navigation has begun, ended or turned out to load no page.
    void pending_over() {
        const bool was_pending = navigation_pending;
        end_pending();
        if (was_pending && stop_requested) {
            webkit_web_view_stop_loading(view.get());
        }
        if (!loading()) {
            stop_requested = false;
        }
    }

    static gboolean on_pending_timeout(gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->pending_timeout = 0;
        self->pending_over();
        return G_SOURCE_REMOVE;
    }

    // A move to another part of the page shown loads nothing: the engine's own rule, the same
    // address but for a fragment, fetched anew by neither a reload nor a form.
    static bool is_same_document(WebKitWebView* view, WebKitNavigationAction* action) {
        switch (webkit_navigation_action_get_navigation_type(action)) {
            case WEBKIT_NAVIGATION_TYPE_RELOAD:
            case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
                return false;
            default:
                break;
        }
        const char* target =
            webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const char* current = webkit_web_view_get_uri(view);
        if (!target || !current) {
            return false;
        }
        const std::string_view to(target), from(current);
        const auto without_fragment = [](std::string_view uri) {
            return uri.substr(0, uri.find('#'));
        };
        return to.find('#') != std::string_view::npos &&
               without_fragment(to) == without_fragment(from);
    }

    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->waiting = Waiting::nothing;  // the engine answers
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE && is_page_download(decision)) {
            webkit_policy_decision_download(decision);  // the load ends; the download goes on
            return TRUE;
        }
        if (self->hand_on_external(decision, type)) {
            return TRUE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            // A frame's navigation has its answer; the page's own ends with its load events.
            if (!webkit_response_policy_decision_is_main_frame_main_resource(
                    WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
                self->pending_over();
            } else {
                self->note_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
            }
            return FALSE;  // responses keep the engine's own handling
        }
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            return FALSE;  // new windows keep the engine's own handling
        }
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const bool same_document = is_same_document(view, action);
        if (self->stop_requested && !same_document) {
            webkit_policy_decision_ignore(decision);  // stopped before it began
            return TRUE;
        }
        if (self->stopped_by_user && !same_document && !self->error_page_starting) {
            if (!webkit_navigation_action_is_user_gesture(action)) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            self->stopped_by_user = false;
        }
        if (!same_document) {
            self->begin_pending();
        }
        self->owner->m_before_navigate2.emit();
        webkit_policy_decision_use(decision);
        return TRUE;
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->pending_over();
        self->follow_load(event);
        if (event == WEBKIT_LOAD_FINISHED) {
            self->stop_requested = false;
            self->owner->m_download_complete.emit();
            self->check_error_answer();
        }
    }

    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, char* uri, GError* error,
                                   gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const bool stopped = self->stop_requested;
        self->pending_over();
        self->stop_answer_timer();
        self->waiting = Impl::Waiting::nothing;
        if (is_cancellation(error)) {
            // Stopped or replaced: the page shown stays, no error page. Cancelled before it
            // committed, the view still shows the page before, ours about a failure included.
            if (event != WEBKIT_LOAD_COMMITTED && !self->failure_shown) {
                self->failure_shown = std::exchange(self->failure_before_load, std::nullopt);
            }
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
            if (g_error_matches(error, WEBKIT_NETWORK_ERROR,
                                WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST)) {
                failure.problem = LoadProblem::file_unreadable;
            }
            self->show_failure(std::move(failure));
        }
        return TRUE;  // ours instead of the engine's bare page
    }

    // Refused outright: no exception is added and the page offers no way past.
    static gboolean on_load_failed_with_tls_errors(WebKitWebView*, char* uri, GTlsCertificate*,
                                                   GTlsCertificateFlags errors, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->pending_over();
        self->stop_answer_timer();
        self->show_failure({LoadProblem::untrusted, uri ? uri : "", certificate_problems(errors)});
        return TRUE;
    }

    // The load under way ends with the process, without a load event: nothing is pending any
    // more. The page is never reloaded by itself; if our page about it ends as well, the view
    // stays empty instead of trying again and again.
    static void on_web_process_terminated(WebKitWebView* view,
                                          WebKitWebProcessTerminationReason reason, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const Ending ending = std::exchange(self->ending, Ending::none);
        const Waiting waiting = std::exchange(self->waiting, Waiting::nothing);
        const std::string waiting_address = std::move(self->waiting_address);
        if (ending == Ending::quietly) {
            return;  // the command that ended it goes on to a new engine
        }
        self->end_pending();
        self->stop_requested = false;
        self->stop_answer_timer();
        self->cancel_body_check();
        if (ending == Ending::not_answering && waiting == Waiting::address) {
            webkit_web_view_load_uri(view, waiting_address.c_str());
            return;
        }
        if (self->failure_shown && self->failure_shown->problem == LoadProblem::engine_ended) {
            return;
        }
        const char* uri = webkit_web_view_get_uri(view);
        std::string address =
            self->failure_shown ? self->failure_shown->address : std::string(uri ? uri : "");
        self->show_failure({LoadProblem::engine_ended, std::move(address),
                            ending == Ending::not_answering
                                ? "The page engine stopped answering, so it was ended."
                                : termination_reason(reason)});
    }

    // A same-document move (a fragment, the page's own history) changes the address alone.
    static void on_uri_changed(GObject*, GParamSpec*, gpointer data) {
        static_cast<Impl*>(data)->pending_over();
    }

    static void on_loading_changed(GObject*, GParamSpec*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (!self->loading() && !self->navigation_pending) {
            self->stop_requested = false;
        }
    }

    static void on_title_changed(GObject*, GParamSpec*, gpointer data) {
        static_cast<Impl*>(data)->owner->m_title_changed.emit();
    }

    // Every navigation asked for anew overrides an earlier Stop.
    void before_request() {
        stop_requested = false;
        stopped_by_user = false;
    }

    // Windows the page opens, links for other programs, downloads, find and print.

    // What every view of one session shares: the view that made the session, while it lives.
    struct SessionShare {
        WebView* root = nullptr;
    };
    std::shared_ptr<SessionShare> share;
    std::function<WebView*()> popup_factory;

    static constexpr const char* owner_key = "tradewick-web-view";
    static constexpr auto find_options = static_cast<WebKitFindOptions>(
        WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND);
    static constexpr guint find_limit = 1000;

    // The WebView around a WebKitWebView of ours, while it has one.
    static WebView* owner_of(WebKitWebView* view) {
        return view ? static_cast<WebView*>(g_object_get_data(G_OBJECT(view), owner_key)) : nullptr;
    }

    WebKitFindController* find_controller() const {
        return webkit_web_view_get_find_controller(view.get());
    }

    void connect_shopper_signals() {
        g_object_set_data(G_OBJECT(view.get()), owner_key, owner);
        g_signal_connect(view.get(), "create", G_CALLBACK(on_create), this);
        g_signal_connect(view.get(), "ready-to-show", G_CALLBACK(on_ready_to_show), this);
        g_signal_connect(view.get(), "close", G_CALLBACK(on_close), this);
        g_signal_connect(view.get(), "print", G_CALLBACK(on_print), this);
        g_signal_connect(view.get(), "context-menu", G_CALLBACK(on_context_menu), this);
        g_signal_connect(find_controller(), "counted-matches", G_CALLBACK(on_counted_matches),
                         this);
        g_signal_connect(find_controller(), "failed-to-find-text", G_CALLBACK(on_failed_to_find),
                         this);
        if (session) {
            g_signal_connect(session.get(), "download-started", G_CALLBACK(on_download_started),
                             this);
        }
    }

    void disconnect_shopper_signals() {
        g_object_set_data(G_OBJECT(view.get()), owner_key, nullptr);
        g_signal_handlers_disconnect_by_data(find_controller(), this);
        if (session) {
            g_signal_handlers_disconnect_by_data(session.get(), this);
        }
        if (share && share->root == owner) {
            share->root = nullptr;
        }
    }

    // Addresses of other programs' schemes never load here; a click hands them on.
    bool hand_on_external(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            return false;
        }
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (!uri || view_shows_address(uri)) {
            return false;
        }
        const std::string address(uri);
        const bool asked_by_user = webkit_navigation_action_is_user_gesture(action);
        webkit_policy_decision_ignore(decision);
        if (asked_by_user) {
            owner->m_external_link.emit(address);
        }
        return true;
    }

    // The page's own answer is saved rather than shown (see response_is_download).
    static bool is_page_download(WebKitPolicyDecision* decision) {
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) {
            return false;
        }
        const char* mime = webkit_uri_response_get_mime_type(
            webkit_response_policy_decision_get_response(response_decision));
        return response_is_download(
            mime ? mime : "",
            webkit_response_policy_decision_is_mime_type_supported(response_decision));
    }

    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        WebView* popup = self->popup_factory ? self->popup_factory() : nullptr;
        return popup ? GTK_WIDGET(popup->m_impl->view.get()) : nullptr;
    }

    static void on_ready_to_show(WebKitWebView*, gpointer data) {
        static_cast<Impl*>(data)->owner->m_ready_to_show.emit();
    }

    static void on_close(WebKitWebView*, gpointer data) {
        static_cast<Impl*>(data)->owner->m_close_requested.emit();
    }

    // The engine's own print dialog follows.
    static gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer data) {
        static_cast<Impl*>(data)->owner->m_print_requested.emit();
        return FALSE;
    }

    static MenuEntryKind menu_entry_kind(WebKitContextMenuAction action) {
        switch (action) {
            case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
                return MenuEntryKind::inspect;
            case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
            case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
            case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
            case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
            case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
                return MenuEntryKind::opens_window;
            case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
            case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
            case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
            case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
                return MenuEntryKind::downloads;
            default:
                return MenuEntryKind::other;
        }
    }

    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*,
                                    gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const bool can_open_windows = static_cast<bool>(self->popup_factory);
        const bool downloads_handled =
            self->share && self->share->root && !self->share->root->m_download_started.empty();
        std::vector<WebKitContextMenuItem*> dropped;
        bool last_was_separator = true;  // none at the top
        for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
            auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
            if (webkit_context_menu_item_is_separator(item)) {
                if (last_was_separator) {
                    dropped.push_back(item);
                }
                last_was_separator = true;
            } else if (!keeps_menu_entry(
                           menu_entry_kind(webkit_context_menu_item_get_stock_action(item)),
                           can_open_windows, downloads_handled)) {
                dropped.push_back(item);
            } else {
                last_was_separator = false;
            }
        }
        for (auto* item : dropped) {
            webkit_context_menu_remove(menu, item);
        }
        // Nor one at the bottom.
        while (GList* last = g_list_last(webkit_context_menu_get_items(menu))) {
            auto* item = WEBKIT_CONTEXT_MENU_ITEM(last->data);
            if (!webkit_context_menu_item_is_separator(item)) {
                break;
            }
            webkit_context_menu_remove(menu, item);
        }
        return webkit_context_menu_get_n_items(menu) == 0;  // nothing left: no menu
    }

    static void on_counted_matches(WebKitFindController*, guint count, gpointer data) {
        static_cast<Impl*>(data)->owner->m_matches_counted.emit(count);
    }

    static void on_failed_to_find(WebKitFindController*, gpointer data) {
        static_cast<Impl*>(data)->owner->m_matches_counted.emit(0);
    }

    static void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer data);
};

WebView::WebView() : WebView(nullptr) {}

WebView::WebView(WebView& opener) : WebView(&opener) {}

WebView::WebView(WebView* opener) : m_impl(std::make_unique<Impl>()) {
    m_impl->owner = this;
    WebKitWebView* view = nullptr;
    if (opener) {
        // The related view brings the opener's session and page process along.
        m_impl->share = opener->m_impl->share;
        view = construct_webkit_view("related-view", opener->m_impl->view.get());
    } else {
        m_impl->share = std::make_shared<Impl::SessionShare>(Impl::SessionShare{this});
        m_impl->session.reset(webkit_network_session_new_ephemeral());
        view = construct_webkit_view("network-session", m_impl->session.get());
    }
    m_impl->view.reset(view);
    m_impl->widget = Glib::wrap(GTK_WIDGET(view));

    g_signal_connect(view, "decide-policy", G_CALLBACK(Impl::on_decide_policy), m_impl.get());
    g_signal_connect(view, "load-changed", G_CALLBACK(Impl::on_load_changed), m_impl.get());
    g_signal_connect(view, "load-failed", G_CALLBACK(Impl::on_load_failed), m_impl.get());
    g_signal_connect(view, "load-failed-with-tls-errors",
                     G_CALLBACK(Impl::on_load_failed_with_tls_errors), m_impl.get());
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(Impl::on_web_process_terminated),
                     m_impl.get());
    g_signal_connect(view, "notify::uri", G_CALLBACK(Impl::on_uri_changed), m_impl.get());
    g_signal_connect(view, "notify::is-loading", G_CALLBACK(Impl::on_loading_changed),
                     m_impl.get());
    g_signal_connect(view, "notify::title", G_CALLBACK(Impl::on_title_changed), m_impl.get());
    g_signal_connect(view, "notify::is-web-process-responsive",
                     G_CALLBACK(Impl::on_responsive_changed), m_impl.get());
    m_impl->connect_shopper_signals();
}

WebView::~WebView() {
    // The view may outlive us inside its parent for a moment; it must not call back into us.
    g_signal_handlers_disconnect_by_data(m_impl->view.get(), m_impl.get());
    m_impl->disconnect_shopper_signals();
    m_impl->end_pending();
    m_impl->stop_answer_timer();
    m_impl->stop_broken_off_check();
    m_impl->cancel_body_check();
    webkit_web_view_stop_loading(m_impl->view.get());
}

Gtk::Widget& WebView::widget() {
    return *m_impl->widget;
}

void WebView::navigate(const std::string& address) {
    m_impl->before_request();
    m_impl->command_given(Impl::Waiting::address, address);
    webkit_web_view_load_uri(m_impl->view.get(), address.c_str());
}

void WebView::go_back() {
    if (!webkit_web_view_can_go_back(m_impl->view.get())) {
        throw NavigationError("There is no earlier page to go back to.");
    }
    m_impl->before_request();
    m_impl->command_given(Impl::Waiting::other);
    webkit_web_view_go_back(m_impl->view.get());
}

void WebView::go_forward() {
    if (!webkit_web_view_can_go_forward(m_impl->view.get())) {
        throw NavigationError("There is no later page to go forward to.");
    }
    m_impl->before_request();
    m_impl->command_given(Impl::Waiting::other);
    webkit_web_view_go_forward(m_impl->view.get());
}

void WebView::refresh() {
    m_impl->before_request();
    m_impl->command_given(Impl::Waiting::other);
    webkit_web_view_reload(m_impl->view.get());
}

void WebView::stop() {
    m_impl->stop_broken_off_check();  // a load broken off is not asked for again after Stop
    m_impl->stopped_by_user = true;
    if (busy()) {
        if (m_impl->command_given(Impl::Waiting::stop)) {
            return;  // the engine did not answer and was ended
        }
        m_impl->stop_requested = true;
        if (m_impl->navigation_pending) {
            return;  // given as the load starts (see stop_requested)
        }
    }
    webkit_web_view_stop_loading(m_impl->view.get());
}

bool WebView::busy() const {
    return webkit_web_view_is_loading(m_impl->view.get()) || m_impl->navigation_pending;
}

std::string WebView::location_name() const {
    const char* title = webkit_web_view_get_title(m_impl->view.get());
    if (title && *title) {
        return title;
    }
    return address();
}

std::string WebView::address() const {
    const char* uri = webkit_web_view_get_uri(m_impl->view.get());
    return uri ? uri : "";
}

std::optional<PageFailure> WebView::failure_shown() const {
    return m_impl->failure_shown;
}

void WebView::set_answer_limit(std::chrono::milliseconds limit) {
    m_impl->answer_limit = limit;
}

void WebView::terminate_page_engine() {
    webkit_web_view_terminate_web_process(m_impl->view.get());
}

// Downloads.

struct Download::Impl {
    Download* owner = nullptr;
    GObjectPtr<WebKitDownload> download;
    std::string suggested;
    std::string destination;
    bool ended = false;
    DownloadEnd end = DownloadEnd::saved;
    std::string reason;

    explicit Impl(WebKitDownload* d) : download(WEBKIT_DOWNLOAD(g_object_ref(d))) {}

    void connect() {
        g_signal_connect(download.get(), "decide-destination", G_CALLBACK(on_decide_destination),
                         this);
        g_signal_connect(download.get(), "failed", G_CALLBACK(on_failed), this);
        g_signal_connect(download.get(), "finished", G_CALLBACK(on_finished), this);
    }

    // Handled later: the download waits, writing nothing, until a destination is set.
    static gboolean on_decide_destination(WebKitDownload*, gchar* suggested_filename,
                                          gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->suggested = suggested_filename ? suggested_filename : "";
        self->owner->m_destination_needed.emit(self->suggested);
        return TRUE;
    }

    static void on_failed(WebKitDownload*, GError* error, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR,
                            WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
            self->end = DownloadEnd::cancelled;
        } else {
            self->end = DownloadEnd::failed;
            self->reason = error ? error->message : "";
        }
    }

    static void on_finished(WebKitDownload*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (self->ended) {
            return;
        }
        self->ended = true;
        self->owner->m_ended.emit(self->end, self->reason);
    }
};

Download::Download(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {
    m_impl->owner = this;
    m_impl->connect();
}

Download::~Download() {
    g_signal_handlers_disconnect_by_data(m_impl->download.get(), m_impl.get());
    if (!m_impl->ended) {
        webkit_download_cancel(m_impl->download.get());
    }
}

std::string Download::uri() const {
    WebKitURIRequest* request = webkit_download_get_request(m_impl->download.get());
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? uri : "";
}

WebView* Download::view() const {
    return WebView::Impl::owner_of(webkit_download_get_web_view(m_impl->download.get()));
}

std::string Download::suggested_name() const {
    return m_impl->suggested;
}

std::string Download::destination() const {
    return m_impl->destination;
}

void Download::save_to(const std::string& file_name) {
    if (m_impl->ended || !m_impl->destination.empty()) {
        return;
    }
    m_impl->destination = file_name;
    webkit_download_set_allow_overwrite(m_impl->download.get(), TRUE);
    webkit_download_set_destination(m_impl->download.get(), file_name.c_str());
}

void Download::cancel() {
    if (!m_impl->ended) {
        webkit_download_cancel(m_impl->download.get());
    }
}

// A download no one takes is cancelled as its last reference goes.
void WebView::Impl::on_download_started(WebKitNetworkSession*, WebKitDownload* download,
                                        gpointer data) {
    auto* self = static_cast<Impl*>(data);
    auto wrapped = std::make_shared<Download>(std::make_unique<Download::Impl>(download));
    self->owner->m_download_started.emit(wrapped);
}

// Popups, zoom, find and print.

void WebView::set_popup_factory(std::function<WebView*()> factory) {
    m_impl->popup_factory = std::move(factory);
}

std::pair<int, int> WebView::requested_window_size() const {
    GdkRectangle geometry{0, 0, 0, 0};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(m_impl->view.get()),
                                          &geometry);
    return {std::max(0, geometry.width), std::max(0, geometry.height)};
}

bool WebView::has_shown_a_page() const {
    return webkit_back_forward_list_get_current_item(
               webkit_web_view_get_back_forward_list(m_impl->view.get())) != nullptr;
}

double WebView::zoom_level() const {
    return webkit_web_view_get_zoom_level(m_impl->view.get());
}

void WebView::set_zoom_level(double level) {
    webkit_web_view_set_zoom_level(m_impl->view.get(), level);
}

void WebView::find(const std::string& text) {
    webkit_find_controller_count_matches(m_impl->find_controller(), text.c_str(),
                                         Impl::find_options, Impl::find_limit);
    webkit_find_controller_search(m_impl->find_controller(), text.c_str(), Impl::find_options,
                                  Impl::find_limit);
}

void WebView::find_next() {
    webkit_find_controller_search_next(m_impl->find_controller());
}

void WebView::find_previous() {
    webkit_find_controller_search_previous(m_impl->find_controller());
}

void WebView::find_finish() {
    webkit_find_controller_search_finish(m_impl->find_controller());
}

void WebView::print(Gtk::Window& parent) {
    GObjectPtr<WebKitPrintOperation> operation(webkit_print_operation_new(m_impl->view.get()));
    webkit_print_operation_run_dialog(operation.get(), parent.gobj());
}

}  // namespace tradewick::components
