#pragma once
// Small POSIX file helpers shared by everything that writes a file whole (the settings store,
// pictures, recordings).
#include <string>
#include <string_view>

namespace engine {

// Writes all of `bytes` to `fd`, going on after interrupted or partial writes; false (with errno
// set) on the first failed write.
bool WriteAll(int fd, std::string_view bytes);

// The system's text for `error`, starting in lower case so that it reads inside a sentence
// ("(permission denied)"); "I/O error" stays as it is.
std::string ErrnoText(int error);

}  // namespace engine
