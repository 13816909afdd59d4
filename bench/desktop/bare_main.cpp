// The bare program as a process of its own, for the start and memory
// figures: `bench_bare cold SPAWN_NS` prints a line as soon as its first
// frame is drawn; `bench_bare rss` draws 600 frames and prints its peak
// resident memory in kB.
#include "bare.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    bool cold = argc >= 2 && std::strcmp(argv[1], "cold") == 0;
    llbench::Bare b;
    if (!b.ok()) return 1;
    for (int i = 0; i < (cold ? 1 : 600); ++i) b.frame();
    glFinish();
    std::printf("%ld\n", llbench::peakKb());
    std::fflush(stdout);
    return 0;
}
