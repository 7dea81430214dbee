// Preloaded into the test program and all it starts: in the page engine's network process, the
// first N answers to an address naming "broken-off-N" end as cancelled, as the engine ends a
// load whose request took over its early connection just after that connection refused the
// site's certificate. That race cannot be timed from outside; this ends a load the same way,
// through the engine's own path from the network layer to the view.
//
// Every other process loads it too (the X server, the shells around the test), so it links
// nothing but the C library: GLib and libsoup are looked up only where they are loaded.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

struct Error {  // GError's layout
    unsigned domain;
    int code;
    char* message;
};

constexpr int io_error_cancelled = 19;  // G_IO_ERROR_CANCELLED
constexpr int max_addresses = 64;

bool in_network_process() {
    static int known = -1;
    if (known < 0) {
        char exe[512] = {};
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        known = n > 0 && std::strstr(exe, "WebKitNetworkProcess") != nullptr;
    }
    return known == 1;
}

// How many answers to `address` are still to be broken off, or null when none ever are. The
// network process takes soup's answers on its main thread only.
int* breaks_left(const char* address) {
    static char* addresses[max_addresses];
    static int left[max_addresses];
    const char* mark = std::strstr(address, "broken-off-");
    if (!mark) {
        return nullptr;
    }
    for (int i = 0; i < max_addresses; ++i) {
        if (!addresses[i]) {
            addresses[i] = strdup(address);
            left[i] = std::atoi(mark + std::strlen("broken-off-"));
            return addresses[i] ? &left[i] : nullptr;
        }
        if (std::strcmp(addresses[i], address) == 0) {
            return &left[i];
        }
    }
    return nullptr;
}

template <typename Function>
Function look_up(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

extern "C" void* soup_session_send_finish(void* session, void* result, Error** error) {
    using SendFinish = void* (*)(void*, void*, Error**);
    static const auto real =
        reinterpret_cast<SendFinish>(dlsym(RTLD_NEXT, "soup_session_send_finish"));
    void* stream = real(session, result, error);
    if (!stream || !in_network_process()) {
        return stream;
    }
    const auto message_of =
        look_up<void* (*)(void*, void*)>("soup_session_get_async_result_message");
    const auto uri_of = look_up<void* (*)(void*)>("soup_message_get_uri");
    const auto uri_text = look_up<char* (*)(void*)>("g_uri_to_string");
    const auto release = look_up<void (*)(void*)>("g_object_unref");
    const auto free_text = look_up<void (*)(void*)>("g_free");
    const auto quark = look_up<unsigned (*)(const char*)>("g_quark_from_static_string");
    const auto new_error = look_up<Error* (*)(unsigned, int, const char*)>("g_error_new_literal");
    if (!message_of || !uri_of || !uri_text || !release || !free_text || !quark || !new_error) {
        return stream;
    }
    void* message = message_of(session, result);
    void* uri = message ? uri_of(message) : nullptr;
    char* address = uri ? uri_text(uri) : nullptr;
    int* left = address ? breaks_left(address) : nullptr;
    free_text(address);
    if (!left || *left <= 0) {
        return stream;
    }
    --*left;
    release(stream);
    if (error) {
        *error =
            new_error(quark("g-io-error-quark"), io_error_cancelled, "Operation was cancelled");
    }
    return nullptr;
}
