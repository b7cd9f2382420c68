/*
 * Writes a buffer out in full to a POSIX descriptor and words errno values for use inside a
 * sentence.
 */
#include "engine/platform/file_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace engine {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take fewer bytes than offered, so the loop resumes at the first unwritten one.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string ErrnoText(int error) {
    std::string text = std::strerror(error);
    if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

}  // namespace engine
