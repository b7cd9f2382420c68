#include "engine/scene/json_file.h"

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

// Builds the tree as the parser reads it and refuses, at the spot, what the limits forbid. A SAX
// handler rather than the parser's per-element callback: that one rescans the enclosing container
// each time an element closes, which made a long list of objects quadratic to read.
class LimitedTreeBuilder {
public:
    using json = nlohmann::json;
    explicit LimitedTreeBuilder(json& root) : root_(root) {}

    bool null() { return Value(nullptr); }
    bool boolean(bool b) { return Value(b); }
    bool number_integer(json::number_integer_t n) { return Value(n); }
    bool number_unsigned(json::number_unsigned_t n) { return Value(n); }
    bool number_float(json::number_float_t n, const json::string_t&) { return Value(n); }
    bool string(json::string_t& s) { return Value(std::move(s)); }
    bool binary(json::binary_t& b) { return Value(json::binary(std::move(b))); }
    bool start_object(std::size_t) { return Open(json::value_t::object); }
    bool start_array(std::size_t) { return Open(json::value_t::array); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool key(json::string_t& key) {
        if (!at_.Key(key))
            throw Refused{"the key \"" + key + "\" appears twice in the object at " +
                          at_.Pointer()};
        member_ = &(*open_.back())[key];
        return true;
    }
    // Syntax errors and numbers beyond a double ("1e999") come as the library's own exceptions.
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& ex) {
        throw ex;
    }

private:
    // Where a value that has just begun goes: the root, the end of an array or the member whose
    // key came last. Open containers never move: only the innermost one grows.
    json* Place(json&& v) {
        at_.Value();
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        if (open_.back()->is_array()) {
            open_.back()->push_back(std::move(v));
            return &open_.back()->back();
        }
        *member_ = std::move(v);
        return member_;
    }
    bool Value(json&& v) {
        Place(std::move(v));
        return true;
    }
    bool Open(json::value_t kind) {
        if (at_.Depth() >= static_cast<std::size_t>(kMaxJsonDepth))
            throw Refused{"nesting too deep: arrays and objects nest more than " +
                          std::to_string(kMaxJsonDepth) + " levels (inside " + at_.Pointer() + ")"};
        open_.push_back(Place(json(kind)));
        at_.Open(kind == json::value_t::object);
        return true;
    }
    bool Close() {
        open_.pop_back();
        at_.Close();
        return true;
    }

    json& root_;
    std::vector<json*> open_;
    json* member_ = nullptr;
    Position at_;
};

}  // namespace

nlohmann::json ParseJsonFile(std::string_view text, const std::string& fileForMessages) {
    nlohmann::json root;
    LimitedTreeBuilder builder(root);
    try {
        nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Refused& r) {
        throw JsonFileError(fileForMessages, r.problem);
    } catch (const nlohmann::json::exception& e) {
        throw JsonFileError(fileForMessages, std::string("not valid JSON: ") + e.what());
    }
    return root;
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
