// Preloaded into the test program and all it starts, it makes the page engine's network process
// break loads off as the engine itself does now and then: a load whose request took over the
// connection the engine opened ahead of it, just after that connection refused the site's
// certificate, ends as cancelled. That race cannot be timed from outside; this ends a load the
// same way, through the engine's own path from the network layer to the view:
// - the first N answers to an address naming "broken-off-N";
// - every answer to an address naming "broken-off-after-early-connection" whose load follows
//   an early connection to it, as if the race were met each time.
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

template <typename Function>
Function look_up(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

constexpr const char* broken_off = "broken-off-";
constexpr const char* after_early_connection = "broken-off-after-early-connection";

// What is known of one address that names broken_off. The network process takes soup's
// answers and makes its early connections on its main thread only.
struct Address {
    char* text = nullptr;
    int breaks_left = 0;            // for "broken-off-N"
    bool early_connection = false;  // made, with no answer since
};

// The entry of `address`, made on first use; null when it names no break or the table is full.
Address* entry_of(const char* address) {
    static Address addresses[max_addresses];
    const char* mark = std::strstr(address, broken_off);
    if (!mark) {
        return nullptr;
    }
    for (Address& entry : addresses) {
        if (!entry.text) {
            entry.text = strdup(address);
            if (!std::strstr(address, after_early_connection)) {
                entry.breaks_left = std::atoi(mark + std::strlen(broken_off));
            }
            return entry.text ? &entry : nullptr;
        }
        if (std::strcmp(entry.text, address) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

// The address `message` asks for, or null; to be freed with g_free.
char* address_of(void* message) {
    const auto uri_of = look_up<void* (*)(void*)>("soup_message_get_uri");
    const auto uri_text = look_up<char* (*)(void*)>("g_uri_to_string");
    void* uri = message && uri_of ? uri_of(message) : nullptr;
    return uri && uri_text ? uri_text(uri) : nullptr;
}

}  // namespace

extern "C" void soup_session_preconnect_async(void* session, void* message, int priority,
                                              void* cancellable, void* callback, void* data) {
    using Preconnect = void (*)(void*, void*, int, void*, void*, void*);
    static const auto real =
        reinterpret_cast<Preconnect>(dlsym(RTLD_NEXT, "soup_session_preconnect_async"));
    if (in_network_process()) {
        char* address = address_of(message);
        if (Address* entry = address && std::strstr(address, after_early_connection)
                                 ? entry_of(address)
                                 : nullptr) {
            entry->early_connection = true;
        }
        if (const auto free_text = look_up<void (*)(void*)>("g_free")) {
            free_text(address);
        }
    }
    real(session, message, priority, cancellable, callback, data);
}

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
    const auto release = look_up<void (*)(void*)>("g_object_unref");
    const auto free_text = look_up<void (*)(void*)>("g_free");
    const auto quark = look_up<unsigned (*)(const char*)>("g_quark_from_static_string");
    const auto new_error = look_up<Error* (*)(unsigned, int, const char*)>("g_error_new_literal");
    if (!message_of || !release || !free_text || !quark || !new_error) {
        return stream;
    }
    char* address = address_of(message_of(session, result));
    Address* entry = address ? entry_of(address) : nullptr;
    free_text(address);
    bool break_off = false;
    if (entry && entry->early_connection) {
        entry->early_connection = false;
        break_off = true;
    } else if (entry && entry->breaks_left > 0) {
        --entry->breaks_left;
        break_off = true;
    }
    if (!break_off) {
        return stream;
    }
    release(stream);
    if (error) {
        *error =
            new_error(quark("g-io-error-quark"), io_error_cancelled, "Operation was cancelled");
    }
    return nullptr;
}
