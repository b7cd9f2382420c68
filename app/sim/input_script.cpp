/*
 * Turns the text of an input script into a sorted list of actions, or into one message saying what
 * is wrong and where. ReadActions sends the text through ScriptChecker first, then parses it again
 * into a tree and checks it entry by entry. Problems found on the way travel as InputError, and
 * ParseInputScript turns these and other exceptions into the error string with an empty list.
 * ReadInputFile is the separate step that loads the text from disk under a size limit.
 */
#include "app/sim/input_script.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "app/sim/numbers.h"
#include "app/sim/sim.h"
#include "app/sim/trace.h"

namespace sim {

namespace {

namespace fs = std::filesystem;

// A bad input script; the message names the file and, where there is one, the action.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "[json.exception.parse_error.101] parse error at ..." reads better without the bracket.
std::string WithoutJsonPrefix(const char* what) {
    // Text without the prefix, or without the closing "] ", comes back unchanged.
    std::string_view s = what;
    if (s.starts_with("[json.exception.")) {
        auto close = s.find("] ");
        if (close != std::string_view::npos) s.remove_prefix(close + 2);
    }
    return std::string(s);
}

// The first pass over an input script: catches what the JSON parser lets through but the runner
// must not. Nesting deeper than kMaxInputDepth would recurse once a level wherever the tree is
// copied or printed, and the parser keeps the last of two equal keys without a word.
class ScriptChecker : public nlohmann::json_sax<nlohmann::json> {
public:
    // Keeps a view of the text and a reference to the file name, so both must outlive the checker.
    ScriptChecker(std::string_view text, const std::string& file) : text_(text), file_(file) {}
    std::string error;

    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool string(string_t&) override { return Value(); }
    bool binary(binary_t&) override { return Value(); }
    bool start_object(std::size_t) override {
        // Each open object has its own set, so the same key may appear in neighbouring or nested
        // objects; keys_.back() belongs to the innermost one.
        keys_.emplace_back();
        return Open();
    }
    bool key(string_t& k) override {
        if (!keys_.back().insert(k).second)
            return Fail("the key " + Dump(nlohmann::json(k)) + " appears twice");
        return true;
    }
    bool end_object() override {
        keys_.pop_back();
        return Close();
    }
    bool start_array(std::size_t) override {
        // Depth 0 means this is the outermost value; only then do its elements count as actions.
        if (depth_ == 0) topIsArray_ = true;
        return Open();
    }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::json::exception& ex) override {
        const std::string what = WithoutJsonPrefix(ex.what());
        // A parse_error already carries line and column in its text. Other exceptions, such as the
        // one for a number too large for a double, do not, so the place is worked out here.
        if (dynamic_cast<const nlohmann::json::parse_error*>(&ex)) {
            error = file_ + ": not valid JSON: " + what;
        } else {
            error = file_ + ": " + Where(position) + what;
        }
        return false;
    }

private:
    bool Open() {
        // Raised before the test, so exactly kMaxInputDepth levels pass and the next one fails.
        // Returning false stops the parser.
        if (++depth_ > kMaxInputDepth)
            return Fail("nested deeper than " + std::to_string(kMaxInputDepth) + " levels");
        return true;
    }
    bool Close() {
        // The depth drops before the value is counted, so an entry counts when its own bracket
        // closes. In [{"t": 1}, {"t": 2}] the number 1 ends at depth 2 and is not counted; the
        // brace after it brings the depth to 1 and action_ to 1, the index of the second object.
        --depth_;
        return Value();
    }
    // A value has ended at the current depth; one that ends inside the top array is an action.
    bool Value() {
        if (depth_ == 1 && topIsArray_) ++action_;
        return true;
    }
    bool Fail(const std::string& what) {
        // From depth 2 on the parser is inside an entry, so action_ names it; further out there is
        // no entry to name.
        error = file_ + ": " +
                (topIsArray_ && depth_ >= 2 ? "action " + std::to_string(action_) + ": " : "") +
                what;
        return false;
    }
    std::string Where(std::size_t position) const {
        position = std::min(position, text_.size());
        std::size_t line = 1, column = 1;
        for (std::size_t i = 0; i < position; ++i, ++column)
            if (text_[i] == '\n') {
                ++line;
                // The loop's own ++column follows and makes this 1 for the first byte of the new
                // line.
                column = 0;
            }
        return "at line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
    }

    std::string_view text_;
    const std::string& file_;
    std::vector<std::set<std::string, std::less<>>> keys_;  // one set per open object
    int depth_ = 0;
    bool topIsArray_ = false;
    // Index of the entry being read, from 0, the same numbering ReadActions uses in its messages.
    std::size_t action_ = 0;
};

// Reads a non-negative whole number that fits 64 bits.
bool IsCount(const nlohmann::json& v) {
    // Fractions are refused even when whole, as 2.0 is. A whole number too large for 64 bits is
    // refused as well, because the JSON library stores it as floating point.
    return v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0);
}

// The first entry of a recorded run: {"replay": {"seed": N, "screen": [W, H], "frames": N}}.
RecordedRun ReadRecordedRun(const nlohmann::json& a, const std::string& file) {
    // Builds the exception without throwing it, so each throw stays visible where it happens. The
    // index is fixed because only the first entry gets here.
    auto bad = [&](const std::string& what) { return InputError(file + ": action 0: " + what); };
    for (auto it = a.begin(); it != a.end(); ++it)
        if (it.key() != "replay")
            throw bad("unknown key " + Dump(nlohmann::json(it.key())) +
                      " beside \"replay\", which stands alone");
    // Indexing a const object needs the key to exist; the caller has checked that it does.
    const auto& r = a["replay"];
    if (!r.is_object()) throw bad("\"replay\" needs {\"seed\", \"screen\", \"frames\"}");
    RecordedRun run;
    // A key that is absent leaves its field as RecordedRun sets it up.
    for (auto it = r.begin(); it != r.end(); ++it) {
        const std::string& k = it.key();
        const auto& v = it.value();
        if (k == "seed" || k == "frames") {
            if (!IsCount(v)) throw bad("\"" + k + "\" needs a whole number >= 0");
            (k == "seed" ? run.seed : run.frames) = v.get<uint64_t>();
        } else if (k == "screen") {
            // The order matters: the size is checked before the indexing and the type before the
            // reading. The upper bound is tested in 64 bits, before the values are narrowed to
            // int.
            if (!v.is_array() || v.size() != 2 || !IsCount(v[0]) || !IsCount(v[1]) ||
                v[0].get<uint64_t>() < 1 || v[0].get<uint64_t>() > uint64_t{kMaxScreenSide} ||
                v[1].get<uint64_t>() < 1 || v[1].get<uint64_t>() > uint64_t{kMaxScreenSide})
                throw bad("\"screen\" needs [width, height] in pixels from 1 to 16384");
            run.screen = {v[0].get<int>(), v[1].get<int>()};
        } else {
            throw bad("unknown key " + Dump(nlohmann::json(k)) +
                      " in \"replay\" (it has \"seed\", \"screen\", \"frames\")");
        }
    }
    return run;
}

// Reads and checks the input script. Throws InputError naming the file and the entry.
std::vector<Action> ReadActions(std::string_view text, const std::string& file,
                                RecordedRun* recorded) {
    // This pass comes first because a tree no longer shows repeated keys, and a deep one should
    // not be built at all.
    ScriptChecker checker(text, file);
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &checker)) {
        // A message is needed even if the parser stopped without reporting one.
        if (checker.error.empty()) checker.error = file + ": not valid JSON";
        throw InputError(checker.error);
    }
    const nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end());
    auto bad = [&](std::size_t i, const std::string& what) {
        return InputError(file + ": action " + std::to_string(i) + ": " + what);
    };
    if (!doc.is_array()) throw InputError(file + ": expected a JSON array of timed actions");
    static const char* const kKinds[] = {"press", "drag", "release", "call", "network"};
    std::vector<Action> out;
    out.reserve(doc.size());
    for (std::size_t i = 0; i < doc.size(); ++i) {
        const auto& a = doc[i];
        if (!a.is_object()) throw bad(i, "expected an object {\"t\": <game seconds>, ...}");
        // Only the first entry may be the head; further down "replay" fails as an unknown key. The
        // head is checked even when the caller does not ask for it, and it keeps its index, so the
        // first action after it is action 1.
        if (i == 0 && a.contains("replay")) {
            const RecordedRun run = ReadRecordedRun(a, file);
            if (recorded) *recorded = run;
            continue;
        }
        // Unknown keys are reported before missing ones, so a misspelt "pres" is named instead of
        // being reported as a missing kind.
        for (auto it = a.begin(); it != a.end(); ++it) {
            const std::string& k = it.key();
            if (k != "t" && k != "frame" && k != "press" && k != "drag" && k != "release" &&
                k != "call" && k != "op" && k != "arg" && k != "network" && k != "bot")
                throw bad(i, "unknown key " + Dump(nlohmann::json(k)) +
                                 " (an action has \"t\" or \"frame\" and one of \"press\", "
                                 "\"drag\", \"release\", \"call\" with \"op\" and \"arg\", "
                                 "\"network\"; \"replay\" opens a recorded run)");
        }
        // Equal means both or neither; an action has exactly one of the two.
        if (a.contains("t") == a.contains("frame"))
            throw bad(i, "needs \"t\": seconds of game time (a number >= 0), or \"frame\"");
        if (a.contains("t") && (!a["t"].is_number() || a["t"].get<double>() < 0))
            throw bad(i, "needs \"t\": seconds of game time (a number >= 0)");
        if (a.contains("frame") && !IsCount(a["frame"]))
            throw bad(i, "\"frame\" needs a frame number (a whole number >= 0)");
        int kinds = 0;
        // Each key present adds one, so "press" together with "call" gives 2 and is refused.
        for (const char* k : kKinds) kinds += a.contains(k);
        if (kinds != 1)
            throw bad(
                i, "needs exactly one of \"press\", \"drag\", \"release\", \"call\", \"network\"");

        Action act;
        if (a.contains("t"))
            act.t = a["t"].get<double>();
        else
            act.frame = a["frame"].get<uint64_t>();
        // The place in the file, head included, which the sort below would otherwise lose.
        act.index = i;
        if (a.contains("bot")) {
            if (!a["bot"].is_boolean()) throw bad(i, "\"bot\" is true or false");
            // FrameLoop::Next looks for a bot action's touch in the pointer queue, so other kinds
            // must not carry the key, not even as false.
            if (!a.contains("press") && !a.contains("drag") && !a.contains("release"))
                throw bad(i, "\"bot\" belongs to \"press\", \"drag\" and \"release\" only");
            act.bot = a["bot"].get<bool>();
        }
        if (!a.contains("call"))
            for (const char* k : {"op", "arg"})
                if (a.contains(k))
                    throw bad(i, std::string("\"") + k + "\" belongs to \"call\" actions only");
        const std::pair<const char*, Action::Kind> pointers[] = {
            {"press", Action::Kind::Press},
            {"drag", Action::Kind::Drag},
            {"release", Action::Kind::Release}};
        // At most one of the three matches, since exactly one kind has been found above.
        for (const auto& [k, kind] : pointers)
            if (a.contains(k)) {
                const auto& p = a[k];
                // Checked before the casts below: 1e39 is a valid double but lies outside the
                // range of a float, and converting it would be undefined.
                if (!p.is_array() || p.size() != 2 || !IsFiniteFloat(p[0]) || !IsFiniteFloat(p[1]))
                    throw bad(i, std::string("\"") + k + "\" needs [x, y] in screen pixels");
                act.kind = kind;
                act.x = static_cast<float>(p[0].get<double>());
                act.y = static_cast<float>(p[1].get<double>());
            }
        if (a.contains("call")) {
            if (!a["call"].is_string() || a["call"].get<std::string>().empty())
                throw bad(i, "\"call\" needs a target: an object path or \"@Type\"");
            if (!a.contains("op") || !a["op"].is_string() || a["op"].get<std::string>().empty())
                throw bad(i, "\"call\" needs \"op\": \"Type.Operation\"");
            act.kind = Action::Kind::Call;
            act.target = a["call"].get<std::string>();
            act.op = a["op"].get<std::string>();
            // A missing argument and an explicit null end up the same.
            act.arg = a.value("arg", nlohmann::json());
        }
        if (a.contains("network")) {
            const auto& n = a["network"];
            act.kind = Action::Kind::Network;
            // Comparing with a string is simply false for a number or an object, so those reach
            // the last branch and are printed in the message.
            if (n == "none")
                act.network = engine::NetworkReachability::NotReachable;
            else if (n == "carrier")
                act.network = engine::NetworkReachability::ViaCarrier;
            else if (n == "lan")
                act.network = engine::NetworkReachability::ViaLocalArea;
            else
                throw bad(i, "\"network\" is \"none\", \"carrier\" or \"lan\", not " + Dump(n));
        }
        out.push_back(std::move(act));
    }
    // Actions at the same time or frame keep their order in the file; timed ones come first.
    std::stable_sort(out.begin(), out.end(), [](const Action& x, const Action& y) {
        // FrameLoop walks the list with a single cursor and depends on this order: frame 5, t 2,
        // frame 3, t 1 becomes t 1, t 2, frame 3, frame 5.
        if (x.frame.has_value() != y.frame.has_value()) return !x.frame.has_value();
        return x.frame ? *x.frame < *y.frame : x.t < y.t;
    });
    return out;
}

}  // namespace

bool IsFiniteFloat(const nlohmann::json& v) {
    // The type is tested first because get throws on anything but a number.
    return v.is_number() && std::abs(v.get<double>()) <= FLT_MAX;
}

// Reads the script file whole; a folder, an unreadable or an oversized file is an error.
bool ReadInputFile(const std::string& file, std::string& text, std::string& error) {
    std::error_code ec;
    // With an error code this does not throw; a path that does not exist gives false and is
    // reported by the open below.
    if (fs::is_directory(file, ec)) {
        error = file + " is a folder, not an input script";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open the input script " + file + ": " + std::strerror(errno);
        return false;
    }
    char chunk[65536];
    // The last read usually comes up short and fails, yet gcount still holds its bytes: 70000
    // bytes arrive as 65536 and then 4464. The read after that gets nothing and ends the loop.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        // Appends to what text already holds, which then counts towards the limit, so pass it in
        // empty.
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
        // Tested after each chunk, so a huge file is given up at most one chunk past the limit.
        if (text.size() > kMaxInputBytes) {
            error = file + " is larger than " + std::to_string(kMaxInputBytes >> 20) +
                    " MiB; an input script is a small JSON file";
            return false;
        }
    }
    // The loop also ends at the end of the file; only bad() tells a real read error from that.
    if (in.bad()) {
        error = "cannot read the input script " + file + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// An empty error is the sign of success, not the list, which is also empty for a script without
// actions. recorded may already be filled when a later entry fails, so look at error first.
std::vector<Action> ParseInputScript(std::string_view text, const std::string& fileName,
                                     std::string& error, RecordedRun* recorded) {
    error.clear();
    try {
        return ReadActions(text, fileName, recorded);
    } catch (const InputError& e) {
        error = e.what();
    } catch (const std::exception& e) {
        // Exceptions from elsewhere do not know the file, so its name is added here; an InputError
        // already has it.
        error = fileName + ": cannot be read: " + WithoutJsonPrefix(e.what());
    } catch (...) {
        error = fileName + ": cannot be read";
    }
    return {};
}

}  // namespace sim
