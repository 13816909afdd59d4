#include "platform/render/gl/shader.h"

#include "platform/core/log.h"

#include <epoxy/gl.h>

#include <string>

namespace ll {

namespace {

unsigned compile(GLenum kind, const char* source, const char* what) {
    unsigned s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    int ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char msg[2048];
        glGetShaderInfoLog(s, sizeof msg, nullptr, msg);
        logError(std::string("Shader of the ") + what + " does not compile: " + msg);
    }
    return s;
}

}  // namespace

unsigned linkProgram(const char* vertexSource, const char* fragmentSource, const char* what) {
    unsigned vs = compile(GL_VERTEX_SHADER, vertexSource, what);
    unsigned fs = compile(GL_FRAGMENT_SHADER, fragmentSource, what);
    unsigned p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    int ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char msg[2048];
        glGetProgramInfoLog(p, sizeof msg, nullptr, msg);
        logError(std::string("Shaders of the ") + what + " do not link: " + msg);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace ll
