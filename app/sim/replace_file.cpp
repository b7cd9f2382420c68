// Files the executables write (the screenshot mode's pictures, a recorded run): written whole
// into a temporary file of our own and renamed into place, so that whatever stood at the name (a
// link, a FIFO, an older file) is replaced and never written through, and a file is either all
// there or not there at all.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "app/sim/replace_file.h"
#include "engine/platform/file_io.h"

namespace sim {

namespace {

// Attempts at a free temporary name before giving up: one is enough unless something else
// writes the same names into the folder.
constexpr int kTempAttempts = 100;

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string ReplaceFile(const std::filesystem::path& folder, const std::string& name,
                        std::string_view bytes) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return "\"" + name + "\" is not a plain file name";
    // Temporary and final name are looked up in the same folder, whatever it is renamed to.
    Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0) return "cannot open the folder: " + engine::ErrnoText(errno);

    // O_EXCL with O_CREAT refuses any name already taken, links included, so the file we write
    // is one we just made; O_NOFOLLOW says so twice.
    const std::string stem = "." + name + ".tmp-" + std::to_string(::getpid()) + "-";
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < kTempAttempts && fd < 0; ++attempt) {
        temp = stem + std::to_string(attempt);
        do {
            fd = ::openat(dir.fd, temp.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST)
            return "cannot create the temporary file " + temp + ": " + engine::ErrnoText(errno);
    }
    if (fd < 0) return "every temporary name " + stem + "N is taken";

    const bool written = engine::WriteAll(fd, bytes);
    const int writeError = errno;
    // Some file systems report a full disk only when the file is closed.
    const bool closed = ::close(fd) == 0;
    const int closeError = errno;
    if (!written || !closed) {
        ::unlinkat(dir.fd, temp.c_str(), 0);
        return "writing the temporary file " + temp +
               " failed: " + engine::ErrnoText(!written ? writeError : closeError);
    }
    // rename(2) replaces a link, a FIFO or a file at the name without opening it, and fails on a
    // folder there.
    if (::renameat(dir.fd, temp.c_str(), dir.fd, name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(dir.fd, temp.c_str(), 0);
        return "cannot put it in place: " + engine::ErrnoText(error);
    }
    return {};
}

}  // namespace sim
