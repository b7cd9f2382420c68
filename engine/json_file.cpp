#include "engine/json_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <vector>

namespace engine {

JsonFileError::JsonFileError(std::string f, std::string p)
    : std::runtime_error(f + ": " + p), file(std::move(f)), problem(std::move(p)) {}

namespace {

// Thrown from inside the parser's callback; becomes a JsonFileError once the parser has let go.
struct Refused {
    std::string problem;
};

// Where the parser is, as a JSON pointer ("/objects/3/name"), for messages.
class Position {
public:
    // A value (of any kind) begins in the innermost container.
    void Value() {
        if (!open_.empty() && !open_.back().isObject) ++open_.back().index;
    }
    void Open(bool isObject) { open_.push_back({isObject, -1, {}, {}}); }
    void Close() { open_.pop_back(); }
    std::size_t Depth() const { return open_.size(); }
    // Records a key of the innermost object; false when the object already has it.
    bool Key(const std::string& key) {
        Level& l = open_.back();
        l.key = key;
        return l.keys.insert(key).second;
    }
    // Where the innermost open container sits; past a few levels the rest is left out.
    std::string Pointer() const {
        constexpr std::size_t kShownLevels = 12;
        std::string p;
        for (std::size_t i = 0; i + 1 < open_.size(); ++i) {
            if (i == kShownLevels) return p + "/...";
            const Level& l = open_[i];
            p += "/" + (l.isObject ? Escaped(l.key) : std::to_string(l.index));
        }
        return p.empty() ? std::string("the top level") : p;
    }

private:
    // A key as a pointer writes it: '~' and '/' are escaped.
    static std::string Escaped(const std::string& key) {
        std::string out;
        for (char c : key) out += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
        return out;
    }
    struct Level {
        bool isObject;
        long long index;                       // arrays: the element being read
        std::string key;                       // objects: the member being read
        std::unordered_set<std::string> keys;  // objects: every key so far
    };
    std::vector<Level> open_;
};

}  // namespace

nlohmann::json ParseJsonFile(std::string_view text, const std::string& fileForMessages) {
    using Event = nlohmann::json::parse_event_t;
    Position at;
    auto watch = [&at](int /*depth*/, Event event, nlohmann::json& parsed) {
        switch (event) {
            case Event::object_start:
            case Event::array_start:
                at.Value();
                if (at.Depth() >= static_cast<std::size_t>(kMaxJsonDepth))
                    throw Refused{"nesting too deep: arrays and objects nest more than " +
                                  std::to_string(kMaxJsonDepth) + " levels (inside " +
                                  at.Pointer() + ")"};
                at.Open(event == Event::object_start);
                break;
            case Event::object_end:
            case Event::array_end:
                at.Close();
                break;
            case Event::key: {
                const std::string& key = parsed.get_ref<const std::string&>();
                if (!at.Key(key))
                    throw Refused{"the key \"" + key + "\" appears twice in the object at " +
                                  at.Pointer()};
                break;
            }
            case Event::value:
                at.Value();
                break;
        }
        return true;
    };
    try {
        return nlohmann::json::parse(text.begin(), text.end(), watch);
    } catch (const Refused& r) {
        throw JsonFileError(fileForMessages, r.problem);
    } catch (const nlohmann::json::exception& e) {
        // Syntax errors, and numbers beyond a double ("1e999"), which the parser reports apart.
        throw JsonFileError(fileForMessages, std::string("not valid JSON: ") + e.what());
    }
}

nlohmann::json ReadJsonFile(const std::filesystem::path& file) {
    const std::string name = file.string();
    auto cannot = [&name](const std::string& why) {
        return JsonFileError(name, "cannot open the file (" + why + ")");
    };
    // Non-blocking, so that a FIFO in place of the file cannot hang the game; what was opened is
    // checked on the descriptor, so nothing can be swapped in between.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw cannot(std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw cannot(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw cannot("it is a directory");
    if (!S_ISREG(st.st_mode)) throw cannot("it is not a regular file");
    std::string text;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw JsonFileError(name, std::string("reading failed (") + std::strerror(errno) + ")");
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    return ParseJsonFile(text, name);
}

}  // namespace engine
