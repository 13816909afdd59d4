// Compiling and linking the renderer's GLSL programs.
#pragma once

namespace ll {

// The linked program, or 0 with the compiler's message logged.
unsigned linkProgram(const char* vertexSource, const char* fragmentSource, const char* what);

}  // namespace ll
