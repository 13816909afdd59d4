// The system libraries behind a window keep a few allocations for the life
// of the process (D-Bus's connection caches); they are not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:"
           "libLLVM\n";
}
