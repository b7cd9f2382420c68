/*
 * Compiles a vertex and a fragment shader and links them into a program; each failing step frees
 * what was made so far, puts the driver's log in `error` and yields 0. A GL context must be
 * current, and the caller owns the returned program.
 */
#include "engine/gfx/shader.h"

#include <GLES3/gl3.h>

namespace engine::gfx {

namespace {

GLuint Compile(GLenum kind, const char* source, std::string* error) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error) *error = std::string("a shader does not compile: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

unsigned BuildProgram(const char* vs, const char* fs, std::string* error) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // While attached, a shader is only marked for deletion and goes with the program, so this
    // covers the failed link below too.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        if (error) *error = std::string("a shader program does not link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace engine::gfx
