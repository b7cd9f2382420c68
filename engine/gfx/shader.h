#pragma once
// Builds a program from a vertex and a fragment shader in the shading language of OpenGL ES 3.0.
#include <string>

namespace engine::gfx {

// The linked program, or 0 with the compiler's or linker's log in `error` (when given).
unsigned BuildProgram(const char* vertexSource, const char* fragmentSource, std::string* error);

}  // namespace engine::gfx
