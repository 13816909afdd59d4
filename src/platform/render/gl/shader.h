// Compiling and linking the renderer's GLSL programs, and keeping what the
// driver made of them between runs.
//
// Compiling is the dearest part of a start that the driver's own shader
// cache does not take away: even when it finds the sources it has seen, it
// sets up its compiler and parses the language's built-in functions first.
// A program store keeps each linked program as the driver's binary in a
// folder; the next run hands the binary back to the driver instead. A file
// is used only when it was made from the same sources by the same driver
// (vendor, renderer and version as the context reports them) and its bytes
// are whole; anything else, or a binary the driver refuses, is compiled
// from the sources as without a store, and its file is written anew.
#pragma once

#include <map>
#include <string>

namespace ll {

// The linked program, or 0 with the compiler's message logged. With a store
// open, a kept binary of the same sources is loaded instead; a program
// compiled is kept for the next run.
unsigned linkProgram(const char* vertexSource, const char* fragmentSource, const char* what);

// A store's files by file name, for a store opened with files already in
// hand (tests); a store reads any other kept program from its folder when
// that program is linked, and only then.
using ProgramFiles = std::map<std::string, std::string>;
// Prepares the folder (needs no GL context, so any thread may do it while
// the window opens): removes stale temporaries, links and anything but
// files, and keeps at most 32 files and 16 MB, the newest. Reads nothing:
// the map it gives is empty.
ProgramFiles readProgramFiles(const std::string& folder);
void pruneProgramFolder(const std::string& folder);

// $XDG_CACHE_HOME/learner-lane/programs, else ~/.cache/learner-lane/programs;
// empty (nothing kept) when neither variable names a folder.
std::string defaultProgramFolder();

// What linkProgram did while the store was open.
struct ProgramStoreStats {
    int loaded = 0;    // from a kept binary
    int compiled = 0;  // from the sources (none kept, or it could not be used)
    int refused = 0;   // kept binaries the driver would not take
};

// Opens the store of the context current on this thread, the one thread
// that links programs; an empty folder closes it. Files are written on a
// thread of their own; closing waits for them.
void openProgramStore(const std::string& folder, ProgramFiles files);
void closeProgramStore();
ProgramStoreStats programStoreStats();

}  // namespace ll
