// Linked into every program of the sanitizer build, so a test, the program a test starts and a
// run by hand all check the same way. ASAN_OPTIONS and LSAN_OPTIONS in the environment still
// win over these.
#include <dlfcn.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>

extern "C" const char* __asan_default_options() {
    // The system libraries are built without frame pointers: the fast unwinder loses the stack
    // in the first of them, and a suppression then has nothing to match.
    // This runtime's watch on the libraries' thread-local blocks takes some blocks of today's
    // C library for the layout of an old one, at random, and the leak check then crashes as
    // it scans them ("Tracer caught signal 11"). Unwatched, the blocks still count as reachable:
    // the leak check holds whatever the dynamic loader allocates reachable.
    return "fast_unwind_on_malloc=0:intercept_tls_get_addr=0";
}

extern "C" const char* __lsan_default_options() {
    return "suppressions=" TWK_LSAN_SUPPRESSIONS;
}

// A module unloaded before the end leaves its frames in a report as "<unknown module>", which
// neither reads nor matches; the OpenGL driver is unloaded so after a trial set-up. Here modules
// stay loaded to the end, where their destructors still run.
extern "C" int dlclose(void*) noexcept {
    return 0;
}
