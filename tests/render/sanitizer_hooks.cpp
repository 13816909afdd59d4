// The system libraries behind a window keep a few allocations for the life
// of the process (D-Bus's connection caches); they are not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:"
           "libLLVM\n";
}

// The sanitizer runtime of GCC 12 and older takes any dynamic TLS block
// that starts 16 bytes past a page boundary for one of a glibc older than
// 2.25, which had a header there, and reads the block's range from the two
// words before it. malloc places blocks there by chance, so now and then
// LeakSanitizer's tracer read a range that is not one and crashed at the
// exit of a test that had passed; which tests it hit moved with whatever a
// start allocated. glibc here has no such header: the runtime is kept out
// of __tls_get_addr (static TLS and the threads' stacks are still scanned).
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
