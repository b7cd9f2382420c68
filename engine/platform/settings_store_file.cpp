#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/platform/file_io.h"
#include "engine/platform/settings_store_backend.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// A real save is a few kilobytes; anything this big is junk we must not pull into a phone's memory.
constexpr off_t kMaxFileBytes = 16 * 1024 * 1024;

// "a directory", "a FIFO"... for anything that is not a regular file.
std::string KindName(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "not a regular file";
}

// The first folder on the way to `file` that we may not search, or empty when none is found.
fs::path UnsearchableFolder(const fs::path& file) {
    fs::path prefix;
    for (const fs::path& part : file.parent_path()) {
        prefix /= part;
        if (::faccessat(AT_FDCWD, prefix.c_str(), X_OK, AT_EACCESS) != 0 && errno == EACCES) {
            return prefix;
        }
    }
    return {};
}

// 0 when nothing is at `path`, EEXIST when something is, otherwise why we cannot tell.
int NameState(const fs::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) return EEXIST;
    return errno == ENOENT ? 0 : errno;
}

class FileStorage final : public StorageBackend {
public:
    explicit FileStorage(fs::path file) : file_(std::move(file)), target_(file_) {}

    ReadResult Read() override;
    std::string WriteAll(std::string_view bytes) override;
    MoveResult MoveAside() override;
    const fs::path& Location() const override { return file_; }
    bool SlowWrites() const override { return true; }

private:
    static ReadResult Refused(std::string reason) {
        ReadResult r;
        r.kind = ReadResult::Kind::Refused;
        r.reason = std::move(reason);
        return r;
    }

    fs::path file_;
    // The regular file behind file_: file_ itself unless that is a symbolic link.
    fs::path target_;
    // Identity of the file that was read, so only that very file is ever moved aside.
    std::uint64_t loadedDevice_ = 0;
    std::uint64_t loadedInode_ = 0;
};

StorageBackend::ReadResult FileStorage::Read() {
    struct stat link;
    const bool linkSeen = ::lstat(file_.c_str(), &link) == 0;
    const bool isLink = linkSeen && S_ISLNK(link.st_mode);
    struct stat st;
    if (::stat(file_.c_str(), &st) != 0) {
        const int error = errno;
        // No file yet (or no folder yet): a first run, not damage.
        if (!linkSeen && (error == ENOENT || error == ENOTDIR)) return {};
        if (isLink) {
            return Refused(error == ENOENT ? "it is a symbolic link to nothing"
                                           : "it is a symbolic link that cannot be followed (" +
                                                 engine::ErrnoText(error) + ")");
        }
        if (error == EACCES) {
            const fs::path folder = UnsearchableFolder(file_);
            return Refused(folder.empty()
                               ? "a folder on the way to it cannot be searched (" +
                                     engine::ErrnoText(error) + ")"
                               : "the folder " + folder.string() + " cannot be searched (" +
                                     engine::ErrnoText(error) + ")");
        }
        return Refused("it cannot be examined (" + engine::ErrnoText(error) + ")");
    }
    // Decided before opening: opening a device can have effects of its own.
    if (!S_ISREG(st.st_mode)) {
        return Refused(std::string(isLink ? "it is a symbolic link to " : "it is ") +
                       KindName(st.st_mode));
    }
    if (isLink) {
        std::error_code ec;
        target_ = fs::canonical(file_, ec);
        if (ec) {
            target_ = file_;
            return Refused("it is a symbolic link that cannot be resolved (" + ec.message() + ")");
        }
    }

    // O_NONBLOCK: should a FIFO be swapped in after the check, opening it must not wait for a
    // writer. O_NOFOLLOW: target_ names no link, so a link found there now is a swap too.
    int fd = -1;
    do {
        fd = ::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return {};  // Removed just now: still a first run.
        return Refused("it cannot be read (" + engine::ErrnoText(error) + ")");
    }
    struct stat opened;
    if (::fstat(fd, &opened) != 0) {
        const int error = errno;
        ::close(fd);
        return Refused("it cannot be examined (" + engine::ErrnoText(error) + ")");
    }
    if (!S_ISREG(opened.st_mode) || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        ::close(fd);
        return Refused("it was replaced while being opened");
    }
    loadedDevice_ = static_cast<std::uint64_t>(opened.st_dev);
    loadedInode_ = static_cast<std::uint64_t>(opened.st_ino);
    ReadResult result;
    result.kind = ReadResult::Kind::Read;
    // Saves replace the file by a rename, which needs only the folder; but a file the player made
    // read-only is theirs to keep as it is.
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
        result.cannotWrite = "it cannot be written (" + engine::ErrnoText(errno) + ")";
    }

    std::string& text = result.bytes;
    std::string readError;
    if (opened.st_size > kMaxFileBytes) {
        result.damage =
            "it is " + std::to_string(opened.st_size) + " bytes, far too large for a save";
    } else {
        text.reserve(static_cast<std::size_t>(opened.st_size));
        char buf[8192];
        for (;;) {
            const ssize_t got = ::read(fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                readError = "it cannot be read (" + engine::ErrnoText(errno) + ")";
                break;
            }
            if (got == 0) break;
            text.append(buf, static_cast<std::size_t>(got));
            if (text.size() > static_cast<std::size_t>(kMaxFileBytes)) {
                result.damage =
                    "it grew past " + std::to_string(kMaxFileBytes) + " bytes while loading";
                break;
            }
        }
    }
    ::close(fd);
    // A failing disk says nothing about the contents, so that file is not damaged either.
    if (!readError.empty()) return Refused(readError);
    return result;
}

std::string FileStorage::WriteAll(std::string_view bytes) {
    const fs::path dir = target_.parent_path();
    if (!dir.empty()) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) return "cannot create folder " + dir.string() + ": " + ec.message();
    }

    fs::path temp = target_;
    temp += ".tmp";
    // A regular file under the temporary name is what an interrupted save left; anything else
    // there is not ours to remove.
    struct stat tempStat;
    if (::lstat(temp.c_str(), &tempStat) == 0) {
        if (!S_ISREG(tempStat.st_mode)) {
            return temp.string() + " is in the way: it is " + KindName(tempStat.st_mode) +
                   ", left untouched";
        }
        if (::unlink(temp.c_str()) != 0 && errno != ENOENT) {
            return "cannot remove the leftover " + temp.string() + ": " + engine::ErrnoText(errno);
        }
    } else if (errno != ENOENT) {
        return "cannot examine " + temp.string() + ": " + engine::ErrnoText(errno);
    }

    // A save the player made private (0600) stays private: the new file takes the old one's
    // permission bits, from its creation on, so its contents are never readable more widely. The
    // umask would cut bits from the creation mode, hence the fchmod; a first save keeps 0644.
    struct stat saved;
    const bool replacing = ::stat(target_.c_str(), &saved) == 0 && S_ISREG(saved.st_mode);
    const mode_t mode = replacing ? (saved.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)) : 0644;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return "cannot create " + temp.string() + ": " + engine::ErrnoText(errno);
    if (replacing && ::fchmod(fd, mode) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return "cannot give " + temp.string() +
               " the permissions of the save: " + engine::ErrnoText(error);
    }
    // Plain write(2) has no user-space buffer to flush; fsync alone makes the bytes durable.
    const bool written = engine::WriteAll(fd, bytes);
    const int writeError = errno;
    const bool synced = written && ::fsync(fd) == 0;
    const int syncError = errno;
    const bool closed = ::close(fd) == 0;
    const int closeError = errno;
    if (!written || !synced || !closed) {
        ::unlink(temp.c_str());
        const int error = !written ? writeError : !synced ? syncError : closeError;
        return "writing " + temp.string() + " failed: " + engine::ErrnoText(error);
    }
    // Something other than our file may have appeared there since the load; rename(2) would
    // replace a FIFO, a socket or a symbolic link without a word.
    struct stat targetStat;
    if (::lstat(target_.c_str(), &targetStat) == 0 && !S_ISREG(targetStat.st_mode)) {
        ::unlink(temp.c_str());
        return "it is now " + KindName(targetStat.st_mode) + ", left untouched";
    }
    if (::rename(temp.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return "cannot replace it: " + engine::ErrnoText(error);
    }

    // The rename only survives a power cut once the folder itself is on disk.
    const std::string dirName = dir.empty() ? std::string(".") : dir.string();
    const int dirFd = ::open(dirName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return "cannot open folder " + dirName + ": " + engine::ErrnoText(errno);
    const bool dirSynced = ::fsync(dirFd) == 0;
    const int dirError = errno;
    ::close(dirFd);
    // Some filesystems cannot sync a folder at all; retrying there would fail forever.
    if (!dirSynced && dirError != EINVAL && dirError != ENOTSUP && dirError != EROFS) {
        return "cannot sync folder " + dirName + ": " + engine::ErrnoText(dirError);
    }
    return {};
}

StorageBackend::MoveResult FileStorage::MoveAside() {
    // Only the very file that was read is ever renamed, never whatever took its place.
    struct stat now;
    if (::lstat(target_.c_str(), &now) != 0) {
        const int error = errno;
        if (error == ENOENT) return {MoveResult::Kind::Gone, {}};
        return {MoveResult::Kind::Failed, "it cannot be examined: " + engine::ErrnoText(error)};
    }
    if (!S_ISREG(now.st_mode) || static_cast<std::uint64_t>(now.st_dev) != loadedDevice_ ||
        static_cast<std::uint64_t>(now.st_ino) != loadedInode_) {
        return {MoveResult::Kind::Failed, "something else has taken its place"};
    }
    const std::string stem = target_.string() + ".damaged-" + DamagedStamp();
    fs::path destination = stem;
    int state = NameState(destination);
    for (int suffix = 1; state == EEXIST && suffix < 1000; ++suffix) {
        destination = stem + "-" + std::to_string(suffix);
        state = NameState(destination);
    }
    // Checking first cannot race anyone: the game is the only writer in its data folder.
    if (state == EEXIST) return {MoveResult::Kind::Failed, "every name for it is taken"};
    if (state != 0) {
        return {MoveResult::Kind::Failed,
                "cannot look for a free name beside it: " + engine::ErrnoText(state)};
    }
    if (::rename(target_.c_str(), destination.c_str()) != 0) {
        return {MoveResult::Kind::Failed, engine::ErrnoText(errno)};
    }
    return {MoveResult::Kind::Moved, destination.string()};
}

}  // namespace

std::unique_ptr<StorageBackend> MakeFileStorage(std::filesystem::path file) {
    return std::make_unique<FileStorage>(std::move(file));
}

std::string DamagedStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &utc);
    return buf;
}

}  // namespace engine
