// The OpenGL the renderer draws with: OpenGL 3.3 core through libepoxy on
// the desktop, OpenGL ES 3.0 (WebGL2) in the browser. The renderer keeps to
// what both have; its shaders are written once, without a version line, and
// linkProgram() puts the context's version and precision in front of them.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace ll {

#ifdef __EMSCRIPTEN__
inline constexpr const char* kGlslPrelude =
    "#version 300 es\nprecision highp float;\nprecision highp int;\n"
    "precision highp sampler2D;\nprecision highp sampler2DShadow;\n";
// WebGL has no program binaries: every start compiles.
inline bool programBinariesSupported() {
    return false;
}
#else
inline constexpr const char* kGlslPrelude = "#version 330 core\n";
inline bool programBinariesSupported() {
    return epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_get_program_binary");
}
#endif

}  // namespace ll
