#include "engine/settings_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "ironcover-store 1";
constexpr std::string_view kEndPrefix = "end ";
// A real save is a few kilobytes; anything this big is junk we must not pull into a phone's memory.
constexpr off_t kMaxFileBytes = 16 * 1024 * 1024;

// The bytes are taken as unsigned so that values from 0x80 up are not sign-extended before the
// xor. The multiplication is meant to wrap modulo 2^32.
std::uint32_t Fnv1a(std::string_view bytes) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

// Pads with zeros, so 255 gives "000000ff"; Parse insists on exactly eight digits. The buffer
// holds those eight and the terminator.
std::string Hex8(std::uint32_t value) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(value));
    return buf;
}

// Range is checked digit by digit in 64 bits, so an absurdly long number can never overflow.
bool ParseInt32(std::string_view text, int& out) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    // The negative side reaches one further: "-2147483648" is accepted while "2147483648" is not.
    // Because the limit is tested after every digit, the magnitude never grows past about ten
    // times the limit, far inside 64 bits.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) return false;
    }
    out = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

bool ParseCount(std::string_view text, std::size_t& out) {
    // Nine digits give at most 999999999, which fits even a 32-bit size_t, so the loop needs no
    // overflow check.
    if (text.empty() || text.size() > 9) return false;
    out = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + static_cast<std::size_t>(c - '0');
    }
    return true;
}

bool IsLowerHex(std::string_view text) {
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// Empty on success, otherwise what is wrong with `text`; `values` is only meaningful on success.
std::string Parse(std::string_view text, SettingsStore::Values& values) {
    // `values` must be empty on entry, since both the count and the key order are checked against
    // what it already holds.
    if (text.empty()) return "the file is empty";
    std::string_view rest = text;
    std::size_t lineNumber = 0;
    auto nextLine = [&](std::string_view& line) {
        const std::size_t newline = rest.find('\n');
        // A line without its '\n' is not a line, so a file cut off anywhere inside its end line is
        // reported as truncated.
        if (newline == std::string_view::npos) return false;
        line = rest.substr(0, newline);
        rest.remove_prefix(newline + 1);
        ++lineNumber;
        return true;
    };
    auto at = [&](const char* problem) {
        return "line " + std::to_string(lineNumber) + ": " + problem;
    };

    std::string_view line;
    if (!nextLine(line) || line != kHeader) return "the header is not \"ironcover-store 1\"";
    for (;;) {
        // Offset of the line about to be read; if that is the end line, the checksum covers
        // exactly the bytes before it. In a store without keys this is 18: the 17 characters of
        // the header and its newline.
        const std::size_t lineStart = text.size() - rest.size();
        if (!nextLine(line)) return "the end line is missing, so the file is truncated";
        // No key line can be mistaken for this one, because a key may not hold a space: a key
        // named "end" is written as "end=5".
        if (line.starts_with(kEndPrefix)) {
            line.remove_prefix(kEndPrefix.size());
            const std::size_t space = line.find(' ');
            std::size_t count = 0;
            // For "2 0a1b2c3d" the space is at 1 and the size is 10, so 10 - 1 - 1 leaves the
            // eight digits required.
            if (space == std::string_view::npos || !ParseCount(line.substr(0, space), count) ||
                line.size() - space - 1 != 8 || !IsLowerHex(line.substr(space + 1))) {
                return at("the end line is not \"end <count> <checksum>\"");
            }
            // Checked ahead of the checksum, so a lost or added key line is reported by its count,
            // which says more than a hash mismatch.
            if (count != values.size()) {
                return "the end line counts " + std::to_string(count) +
                       " keys but the file holds " + std::to_string(values.size());
            }
            const std::string expected = Hex8(Fnv1a(text.substr(0, lineStart)));
            if (line.substr(space + 1) != expected) {
                return "checksum mismatch (the file says " + std::string(line.substr(space + 1)) +
                       ", the contents hash to " + expected + ")";
            }
            if (!rest.empty()) return "there is data after the end line";
            return {};
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return at("not a KEY=VALUE line");
        const std::string_view key = line.substr(0, equals);
        if (!SettingsStore::IsValidKey(key)) return at("invalid key");
        // Keys must rise strictly, which rules out duplicates and matches the order of the map. It
        // also makes the end of the map the right hint for the insertion below.
        if (!values.empty() && key <= values.rbegin()->first) {
            return at("key out of order or repeated");
        }
        int value = 0;
        if (!ParseInt32(line.substr(equals + 1), value)) {
            return at("value is not a decimal 32-bit integer");
        }
        values.emplace_hint(values.end(), std::string(key), value);
    }
}

std::string Serialize(const SettingsStore::Values& values) {
    std::string text;
    text.reserve(32 + values.size() * 24);
    text += kHeader;
    text += '\n';
    for (const auto& [key, value] : values) {
        text += key;
        text += '=';
        text += std::to_string(value);
        text += '\n';
    }
    // Hashed before the end line is added, so it covers the same bytes that Parse hashes.
    const std::uint32_t checksum = Fnv1a(text);
    text += kEndPrefix;
    text += std::to_string(values.size());
    text += ' ';
    text += Hex8(checksum);
    text += '\n';
    return text;
}

// Keys in log lines may hold any byte the caller passed; keep the log line on one line.
std::string Printable(std::string_view key) {
    std::string out;
    for (unsigned char c : key) {
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            // Four characters and the terminator: a newline becomes \x0a.
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

std::string ErrnoText(int error) {
    std::string text = std::strerror(error);
    // Messages read "(permission denied)", not "(Permission denied)"; "I/O error" stays as it is.
    if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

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

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string UtcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &utc);
    return buf;
}

// 0 when nothing is at `path`, EEXIST when something is, otherwise why we cannot tell.
int NameState(const fs::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) return EEXIST;
    return errno == ENOENT ? 0 : errno;
}

// Tries HOME, then the user's entry in the password database, then the current directory. The
// entry's strings lie in `buf`, so the path must be built before the function returns.
fs::path HomeDir() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::vector<char> buf(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir) {
        return found->pw_dir;
    }
    return ".";
}

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path file, LogFn log)
    : file_(std::move(file)), target_(file_), log_(std::move(log)) {
    if (!file_.empty()) Load();
}

SettingsStore::~SettingsStore() {
    if (!dirty_) return;
    try {
        Flush();
    } catch (...) {
        // Nothing left to report to at this point; the previous save is still intact on disk.
    }
}

int SettingsStore::GetInt(std::string_view key, int defaultValue) const {
    const auto it = values_.find(key);
    return it == values_.end() ? defaultValue : it->second;
}

void SettingsStore::SetInt(std::string_view key, int value) {
    if (!IsValidKey(key)) {
        Log(StoreLogLevel::Error, "settings store: ignored a write to invalid key \"" +
                                      Printable(key) + "\" for " + file_.string() +
                                      " (keys are printable ASCII without '=' or spaces)");
        return;
    }
    auto it = values_.find(key);
    if (it == values_.end()) {
        it = values_.emplace(std::string(key), value).first;
        dirty_ = true;
    } else if (it->second != value) {
        it->second = value;
        dirty_ = true;
    }
    if (onWrite) onWrite(it->first, value);
}

bool SettingsStore::HasKey(std::string_view key) const {
    return values_.find(key) != values_.end();
}

void SettingsStore::DeleteKey(std::string_view key) {
    const auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    dirty_ = true;
}

void SettingsStore::Tick(double realSeconds) {
    if (!dirty_) return;
    if (realSeconds > 0.0) dirtySeconds_ += realSeconds;
    if (dirtySeconds_ < flushInterval_) return;
    // On failure start the wait over, so a full disk costs one error line per interval.
    if (!Flush()) dirtySeconds_ = 0.0;
}

bool SettingsStore::OpenFailed() const {
    return openFailed_;
}

bool SettingsStore::SaveFailed() const {
    return saveFailed_;
}

const std::string& SettingsStore::OpenError() const {
    return openError_;
}

void SettingsStore::SetFlushInterval(double seconds) {
    // NaN, infinity and negative values become 0, which makes the next Tick with unsaved changes
    // write at once.
    flushInterval_ = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
}

bool SettingsStore::Flush() {
    if (!dirty_) return true;
    if (file_.empty() || openFailed_) {
        // No file of ours to write: the values live in memory only, as the open error said.
        dirty_ = false;
        dirtySeconds_ = 0.0;
        return true;
    }
    const std::string target = file_.string();
    auto fail = [&](const std::string& what) {
        saveFailed_ = true;
        Log(StoreLogLevel::Error, "settings store: cannot write " + target + ": " + what +
                                      " (progress is kept in memory)");
        return false;
    };

    if (damagedInPlace_) {
        if (!MoveAside("as found when it was loaded")) {
            return fail("the damaged file there could not be moved aside");
        }
    }

    const fs::path dir = target_.parent_path();
    if (!dir.empty()) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) return fail("cannot create folder " + dir.string() + ": " + ec.message());
    }

    fs::path temp = target_;
    temp += ".tmp";
    // A regular file under the temporary name is what an interrupted save left; anything else
    // there is not ours to remove.
    struct stat tempStat;
    if (::lstat(temp.c_str(), &tempStat) == 0) {
        if (!S_ISREG(tempStat.st_mode)) {
            return fail(temp.string() + " is in the way: it is " + KindName(tempStat.st_mode) +
                        ", left untouched");
        }
        if (::unlink(temp.c_str()) != 0 && errno != ENOENT) {
            return fail("cannot remove the leftover " + temp.string() + ": " + ErrnoText(errno));
        }
    } else if (errno != ENOENT) {
        return fail("cannot examine " + temp.string() + ": " + ErrnoText(errno));
    }

    const std::string text = Serialize(values_);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return fail("cannot create " + temp.string() + ": " + ErrnoText(errno));
    // Plain write(2) has no user-space buffer to flush; fsync alone makes the bytes durable.
    const bool written = WriteAll(fd, text);
    const int writeError = errno;
    const bool synced = written && ::fsync(fd) == 0;
    const int syncError = errno;
    const bool closed = ::close(fd) == 0;
    const int closeError = errno;
    if (!written || !synced || !closed) {
        ::unlink(temp.c_str());
        const int error = !written ? writeError : !synced ? syncError : closeError;
        return fail("writing " + temp.string() + " failed: " + ErrnoText(error));
    }
    // Something other than our file may have appeared there since the load; rename(2) would
    // replace a FIFO, a socket or a symbolic link without a word.
    struct stat targetStat;
    if (::lstat(target_.c_str(), &targetStat) == 0 && !S_ISREG(targetStat.st_mode)) {
        ::unlink(temp.c_str());
        return fail("it is now " + KindName(targetStat.st_mode) + ", left untouched");
    }
    if (::rename(temp.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return fail("cannot replace it: " + ErrnoText(error));
    }

    // The rename only survives a power cut once the folder itself is on disk.
    const std::string dirName = dir.empty() ? std::string(".") : dir.string();
    const int dirFd = ::open(dirName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return fail("cannot open folder " + dirName + ": " + ErrnoText(errno));
    const bool dirSynced = ::fsync(dirFd) == 0;
    const int dirError = errno;
    ::close(dirFd);
    // Some filesystems cannot sync a folder at all; retrying there would fail forever.
    if (!dirSynced && dirError != EINVAL && dirError != ENOTSUP && dirError != EROFS) {
        return fail("cannot sync folder " + dirName + ": " + ErrnoText(dirError));
    }

    dirty_ = false;
    dirtySeconds_ = 0.0;
    saveFailed_ = false;
    return true;
}

// The first variable names the folder itself, while the other choices add an "ironcover" folder:
// XDG_DATA_HOME=/x gives /x/ironcover/settings.txt.
std::filesystem::path SettingsStore::DefaultPath() {
    if (const char* dir = std::getenv("IRONCOVER_DATA_DIR"); dir && *dir) {
        return fs::path(dir) / "settings.txt";
    }
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return fs::path(xdg) / "ironcover" / "settings.txt";
    }
    return HomeDir() / ".local" / "share" / "ironcover" / "settings.txt";
}

// The file format depends on these limits: '=' ends the key, a newline ends the line and a space
// marks the end line. Bytes from 0x80 up fail whether char is signed (below '!') or unsigned
// (above '~').
bool SettingsStore::IsValidKey(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key) {
        // '!'..'~' is printable ASCII minus the space; everything else is whitespace or control.
        if (c < '!' || c > '~' || c == '=') return false;
    }
    return true;
}

void SettingsStore::Load() {
    struct stat link;
    const bool linkSeen = ::lstat(file_.c_str(), &link) == 0;
    const bool isLink = linkSeen && S_ISLNK(link.st_mode);
    struct stat st;
    if (::stat(file_.c_str(), &st) != 0) {
        const int error = errno;
        // No file yet (or no folder yet): a first run, not damage.
        if (!linkSeen && (error == ENOENT || error == ENOTDIR)) return;
        if (isLink) {
            return RefuseFile(error == ENOENT ? "it is a symbolic link to nothing"
                                              : "it is a symbolic link that cannot be followed (" +
                                                    ErrnoText(error) + ")");
        }
        if (error == EACCES) {
            const fs::path folder = UnsearchableFolder(file_);
            return RefuseFile(folder.empty()
                                  ? "a folder on the way to it cannot be searched (" +
                                        ErrnoText(error) + ")"
                                  : "the folder " + folder.string() + " cannot be searched (" +
                                        ErrnoText(error) + ")");
        }
        return RefuseFile("it cannot be examined (" + ErrnoText(error) + ")");
    }
    // Decided before opening: opening a device can have effects of its own.
    if (!S_ISREG(st.st_mode)) {
        return RefuseFile(std::string(isLink ? "it is a symbolic link to " : "it is ") +
                          KindName(st.st_mode));
    }
    if (isLink) {
        std::error_code ec;
        target_ = fs::canonical(file_, ec);
        if (ec) {
            target_ = file_;
            return RefuseFile("it is a symbolic link that cannot be resolved (" + ec.message() +
                              ")");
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
        if (error == ENOENT) return;  // Removed just now: still a first run.
        return RefuseFile("it cannot be read (" + ErrnoText(error) + ")");
    }
    struct stat opened;
    if (::fstat(fd, &opened) != 0) {
        const int error = errno;
        ::close(fd);
        return RefuseFile("it cannot be examined (" + ErrnoText(error) + ")");
    }
    if (!S_ISREG(opened.st_mode) || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        ::close(fd);
        return RefuseFile("it was replaced while being opened");
    }
    loadedDevice_ = static_cast<std::uint64_t>(opened.st_dev);
    loadedInode_ = static_cast<std::uint64_t>(opened.st_ino);
    // Saves replace the file by a rename, which needs only the folder; but a file the player made
    // read-only is theirs to keep as it is.
    std::string cannotWrite;
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
        cannotWrite = "it cannot be written (" + ErrnoText(errno) + ")";
    }

    std::string text;
    std::string problem;
    std::string readError;
    if (opened.st_size > kMaxFileBytes) {
        problem = "it is " + std::to_string(opened.st_size) + " bytes, far too large for a save";
    } else {
        text.reserve(static_cast<std::size_t>(opened.st_size));
        char buf[8192];
        for (;;) {
            const ssize_t got = ::read(fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                readError = "it cannot be read (" + ErrnoText(errno) + ")";
                break;
            }
            if (got == 0) break;
            text.append(buf, static_cast<std::size_t>(got));
            if (text.size() > static_cast<std::size_t>(kMaxFileBytes)) {
                problem = "it grew past " + std::to_string(kMaxFileBytes) + " bytes while loading";
                break;
            }
        }
    }
    ::close(fd);
    // A failing disk says nothing about the contents, so that file is not damaged either.
    if (!readError.empty()) return RefuseFile(readError);

    Values loaded;
    if (problem.empty()) problem = Parse(text, loaded);
    if (!cannotWrite.empty()) {
        if (problem.empty()) values_ = std::move(loaded);
        return RefuseFile(problem.empty() ? cannotWrite
                                          : cannotWrite + " and is damaged (" + problem + ")");
    }
    if (problem.empty()) {
        values_ = std::move(loaded);
        return;
    }
    MoveAside(problem);
}

void SettingsStore::RefuseFile(const std::string& reason) {
    openFailed_ = true;
    openError_ = "settings store: cannot use " + file_.string() + ": " + reason +
                 "; nothing on disk was changed and progress is kept in memory only";
    Log(StoreLogLevel::Error, openError_);
}

bool SettingsStore::MoveAside(const std::string& problem) {
    const std::string intro =
        "settings store: " + file_.string() + " is damaged (" + problem + "), ignoring it; ";
    // Only the very file that was read is ever renamed, never whatever took its place.
    std::string failure;
    struct stat now;
    if (::lstat(target_.c_str(), &now) != 0) {
        const int error = errno;
        if (error == ENOENT) {
            damagedInPlace_ = false;
            Log(StoreLogLevel::Error, intro + "it has since been removed");
            return true;
        }
        failure = "it cannot be examined: " + ErrnoText(error);
    } else if (!S_ISREG(now.st_mode) || static_cast<std::uint64_t>(now.st_dev) != loadedDevice_ ||
               static_cast<std::uint64_t>(now.st_ino) != loadedInode_) {
        failure = "something else has taken its place";
    } else {
        const std::string stem = target_.string() + ".damaged-" + UtcStamp();
        fs::path destination = stem;
        int state = NameState(destination);
        for (int suffix = 1; state == EEXIST && suffix < 1000; ++suffix) {
            destination = stem + "-" + std::to_string(suffix);
            state = NameState(destination);
        }
        // Checking first cannot race anyone: the game is the only writer in its data folder.
        if (state == EEXIST) {
            failure = "every name for it is taken";
        } else if (state != 0) {
            failure = "cannot look for a free name beside it: " + ErrnoText(state);
        } else if (::rename(target_.c_str(), destination.c_str()) == 0) {
            damagedInPlace_ = false;
            Log(StoreLogLevel::Error, intro + "moved aside to " + destination.string());
            return true;
        } else {
            failure = ErrnoText(errno);
        }
    }
    damagedInPlace_ = true;
    Log(StoreLogLevel::Error,
        intro + "it could not be moved aside (" + failure + ") so it is left untouched");
    return false;
}

void SettingsStore::Log(StoreLogLevel level, const std::string& message) const {
    if (log_) {
        log_(level, message);
    } else if (level != StoreLogLevel::Info) {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
}

std::string SettingsStore::ParseText(std::string_view text, Values& values) {
    // Parse expects an empty map; leftover entries would upset its count and order checks.
    values.clear();
    return Parse(text, values);
}

std::string SettingsStore::FormatText(const Values& values) {
    return Serialize(values);
}

}  // namespace engine
