/*
 * Keeps integer settings in a sorted map and saves them as checksummed text through a
 * StorageBackend. Construction loads and parses what the backend holds; SetInt and DeleteKey then
 * change memory and raise serial_, and the store is dirty while serial_ differs from savedSerial_.
 * Tick lets a change age for the flush interval, then serializes the map and either saves it in
 * place or hands the bytes to Writer, whose outcome comes back through Collect and Finish on the
 * calling thread. The writer thread touches neither the map nor the log callback.
 */
#include "engine/platform/settings_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/platform/settings_store_backend.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Parse compares the whole first line with this, so a file with another number after the name
// counts as damaged.
constexpr std::string_view kHeader = "ironcover-store 1";
constexpr std::string_view kEndPrefix = "end ";
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kWriterThread = false;  // a page without threads writes where it is asked to
#else
constexpr bool kWriterThread = true;
#endif

std::uint32_t Fnv1a(std::string_view bytes) {
    std::uint32_t hash = 2166136261u;
    // Taking bytes as unsigned keeps the hash the same on platforms where char is signed; the
    // multiplication wraps modulo 2^32.
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

std::string Hex8(std::uint32_t value) {
    // Eight digits and the terminator; 255 becomes "000000ff".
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
    // The negative side reaches one further: "-2147483648" is accepted and "2147483648" is
    // refused.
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
    // Nine digits stay below 10^9, so the sum below fits even a 32-bit size_t.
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
    if (text.empty()) return "the file is empty";
    std::string_view rest = text;
    std::size_t lineNumber = 0;
    auto nextLine = [&](std::string_view& line) {
        const std::size_t newline = rest.find('\n');
        // A last line without its '\n' counts as absent, so a file cut off in mid-line is reported
        // as truncated.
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
        // Offset of the line about to be read; for the end line it marks where the hashed bytes
        // stop.
        const std::size_t lineStart = text.size() - rest.size();
        if (!nextLine(line)) return "the end line is missing, so the file is truncated";
        // No KEY line can be mistaken for this one, because a valid key holds no space: "end=5" is
        // still an ordinary key.
        if (line.starts_with(kEndPrefix)) {
            line.remove_prefix(kEndPrefix.size());
            const std::size_t space = line.find(' ');
            std::size_t count = 0;
            if (space == std::string_view::npos || !ParseCount(line.substr(0, space), count) ||
                line.size() - space - 1 != 8 || !IsLowerHex(line.substr(space + 1))) {
                return at("the end line is not \"end <count> <checksum>\"");
            }
            // Keys are strictly ascending, so the map's size equals the number of KEY lines read
            // so far.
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
        // Strict ascent refuses duplicates as well as disorder, and it makes the end of the map
        // the right hint for the insertion below.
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
    // Hashed before the end line is added, over the same bytes that Parse hashes. A store with
    // only a=1 gives the header line, "a=1", then "end 1 " and the hash.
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
            // Room for a backslash, 'x', two digits and the terminator; a newline comes out as the
            // four characters \x0a.
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

fs::path HomeDir() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // The strings that entry points to live in this buffer; the return below copies the folder
    // into a path before the buffer goes.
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

// Runs the slow writes of one store off the caller's thread, one at a time.
class SettingsStore::Writer {
public:
    explicit Writer(SettingsStore& store) : store_(store), thread_([this] { Run(); }) {}
    ~Writer() {
        {
            // Setting the flag under the mutex keeps the thread from missing the wake-up between
            // testing its condition and going to sleep.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Hands over one write; only while no other is under way.
    void Start(std::string bytes) {
        {
            std::lock_guard lock(mutex_);
            bytes_ = std::move(bytes);
            job_ = true;
        }
        wake_.notify_all();
    }
    // The outcome of the write handed over, once it has finished; `wait` waits for it.
    bool Take(bool wait, SaveOutcome& outcome) {
        std::unique_lock lock(mutex_);
        // Both sides share wake_: the caller waits here for done_, the thread for job_ or stop_.
        // Waiting with no write handed over would never end, which is why Collect checks writing_
        // first.
        if (wait) wake_.wait(lock, [this] { return done_; });
        if (!done_) return false;
        done_ = false;
        outcome = std::move(outcome_);
        return true;
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return job_ || stop_; });
            // A job outranks stop_, so a write already handed over is still carried out before the
            // thread ends.
            if (!job_) return;
            job_ = false;
            const std::string bytes = std::move(bytes_);
            // The mutex is free during the slow write, so a Take that does not wait can look at
            // done_ and return at once.
            lock.unlock();
            // Nothing may leave a thread's function; what goes wrong is the write's outcome.
            SaveOutcome outcome;
            try {
                outcome = store_.Save(bytes);
            } catch (const std::exception& e) {
                outcome = store_.SaveError({}, std::string("an unexpected error: ") + e.what());
            } catch (...) {
                outcome = store_.SaveError({}, "an unexpected error");
            }
            lock.lock();
            outcome_ = std::move(outcome);
            done_ = true;
            wake_.notify_all();
        }
    }

    SettingsStore& store_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string bytes_;
    SaveOutcome outcome_;
    bool job_ = false;
    bool done_ = false;
    bool stop_ = false;
    std::thread thread_;  // last: it starts running in the constructor
};

SettingsStore::SettingsStore(std::filesystem::path file, LogFn log)
    : SettingsStore(file.empty() ? nullptr : MakeFileStorage(std::move(file)), std::move(log)) {}

SettingsStore::SettingsStore(std::unique_ptr<StorageBackend> backend, LogFn log)
    : backend_(std::move(backend)), log_(std::move(log)) {
    if (backend_) {
        // Set before Load, whose log lines and open error name the file.
        file_ = backend_->Location();
        Load();
    }
}

SettingsStore::~SettingsStore() {
    try {
        // Order matters: the write under way is settled first, and Flush then saves what came
        // later or retries what failed.
        Collect(true);
        if (Dirty()) Flush();
    } catch (...) {
        // Nothing left to report to at this point; the previous save is still intact on disk.
    }
    writer_.reset();  // before the members its thread uses
}

int SettingsStore::GetInt(std::string_view key, int defaultValue) const {
    // The map's std::less<> lets it search by string_view without building a string.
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
        // The serial moves only when the map really changes, so storing the same value again
        // causes no write.
        it = values_.emplace(std::string(key), value).first;
        Changed();
    } else if (it->second != value) {
        it->second = value;
        Changed();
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
    Changed();
}

void SettingsStore::Tick(double realSeconds) {
    Collect(false);
    if (!Dirty()) return;
    // Only changes that the write under way does not hold wait for the next one.
    if (writing_ && serial_ == writingSerial_) return;
    if (realSeconds > 0.0) dirtySeconds_ += realSeconds;
    // With the default interval of 1.0 and frames of 0.25 s, the fourth Tick after a change starts
    // the write. Time also adds up during a write, so later changes may go out as soon as that one
    // is collected.
    if (dirtySeconds_ < flushInterval_ || writing_) return;
    StartWrite();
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
    // Zero, negative, infinite and NaN values all become 0, which makes the next Tick with unsaved
    // changes write unless a write is already under way.
    flushInterval_ = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
}

bool SettingsStore::Flush() {
    // Once this returns the writer thread is idle, so the Save below does not overlap one of its
    // writes and older bytes cannot land after newer ones.
    Collect(true);
    if (!Dirty()) return true;
    dirtySeconds_ = 0.0;
    if (!Writable()) {
        // No file of ours to write: the values live in memory only, as the open error said.
        savedSerial_ = serial_;
        return true;
    }
    // Taken before Finish, which logs first: if the log callback changes a value, the store stays
    // dirty for that change.
    const std::uint64_t serial = serial_;
    return Finish(Save(Serialize(values_)), serial);
}

void SettingsStore::WaitForWrites() {
    Collect(true);
}

void SettingsStore::StartWrite() {
    // On failure the wait starts over, so a full disk costs one error line per interval.
    dirtySeconds_ = 0.0;
    if (!Writable()) {
        savedSerial_ = serial_;
        return;
    }
    std::string bytes = Serialize(values_);
    // The writer is made at the first slow write and kept for later ones; a backend with quick
    // writes gets none.
    if (kWriterThread && backend_->SlowWrites() && !writer_) {
        try {
            writer_ = std::make_unique<Writer>(*this);
        } catch (const std::system_error&) {
            // No thread to be had: this write, and the next, happen here.
        }
    }
    // Reached without a writer when writes are quick, threads are not available or the thread
    // could not start.
    if (!writer_) {
        Finish(Save(bytes), serial_);
        return;
    }
    // Remembers which state the bytes hold, since serial_ may move on before the outcome is
    // collected.
    writingSerial_ = serial_;
    writing_ = true;
    writer_->Start(std::move(bytes));
}

bool SettingsStore::Finish(SaveOutcome outcome, std::uint64_t serial) {
    // Lines gathered during the save are logged here, so the callback runs on the thread that uses
    // the store.
    for (const LogLine& line : outcome.lines) Log(line.level, line.text);
    if (!outcome.ok) {
        saveFailed_ = true;
        saveProblem_ = std::move(outcome.problem);
        // The store stays dirty, and the retry waits a full interval from now.
        dirtySeconds_ = 0.0;
        return false;
    }
    // Uses the serial that was written, not the current one: if 5 was written and a change has
    // since raised serial_ to 6, the store is still dirty.
    savedSerial_ = serial;
    saveFailed_ = false;
    saveProblem_.clear();
    return true;
}

void SettingsStore::Collect(bool wait) {
    if (!writing_) return;
    SaveOutcome outcome;
    // An unfinished write leaves writing_ set, so a later call looks again.
    if (!writer_->Take(wait, outcome)) return;
    writing_ = false;
    Finish(std::move(outcome), writingSerial_);
}

SettingsStore::SaveOutcome SettingsStore::Save(const std::string& bytes) {
    SaveOutcome outcome;
    // A damaged file that is still in place must be moved before anything is written, or the save
    // would replace it. Each save tries the move again, and writes nothing while it fails.
    if (damagedInPlace_ && !MoveAside("as found when it was loaded", outcome.lines)) {
        return SaveError(std::move(outcome.lines),
                         "the damaged file there could not be moved aside");
    }
    const std::string error = backend_->WriteAll(bytes);
    if (!error.empty()) return SaveError(std::move(outcome.lines), error);
    outcome.ok = true;
    return outcome;
}

// Only builds the outcome and changes no member, so the writer thread can call it too; the line is
// logged later by Finish.
SettingsStore::SaveOutcome SettingsStore::SaveError(std::vector<LogLine> lines,
                                                    const std::string& what) const {
    lines.push_back({StoreLogLevel::Error, "settings store: cannot write " + file_.string() + ": " +
                                               what + " (progress is kept in memory)"});
    return {false, std::move(lines), what};
}

std::filesystem::path SettingsStore::DefaultPath() {
    // The first variable names the folder itself, while the second gets a subfolder of its own.
    // Nothing is created here.
    if (const char* dir = std::getenv("IRONCOVER_DATA_DIR"); dir && *dir) {
        return fs::path(dir) / "settings.txt";
    }
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return fs::path(xdg) / "ironcover" / "settings.txt";
    }
    return HomeDir() / ".local" / "share" / "ironcover" / "settings.txt";
}

// Keys are written to the file unescaped, so these limits protect its layout: '=' would split a
// line in the wrong place, a newline would break it, and a space could imitate the end line.
bool SettingsStore::IsValidKey(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key) {
        // '!'..'~' is printable ASCII minus the space; everything else is whitespace or control.
        if (c < '!' || c > '~' || c == '=') return false;
    }
    return true;
}

void SettingsStore::Load() {
    using Kind = StorageBackend::ReadResult::Kind;
    StorageBackend::ReadResult read = backend_->Read();
    // The store starts empty and stays writable, unlike a refused one.
    if (read.kind == Kind::Missing) return;
    if (read.kind == Kind::Refused) return RefuseFile(read.reason);

    Values loaded;
    // Damage that the backend reports itself makes parsing pointless and takes the same path as a
    // parse error.
    std::string problem = read.damage;
    if (problem.empty()) problem = Parse(read.bytes, loaded);
    // Checked before the damage is handled, because a file that cannot be written is not moved
    // aside either; its values are still used if they parse.
    if (!read.cannotWrite.empty()) {
        if (problem.empty()) values_ = std::move(loaded);
        return RefuseFile(problem.empty() ? read.cannotWrite
                                          : read.cannotWrite + " and is damaged (" + problem + ")");
    }
    if (problem.empty()) {
        // Loading does not raise the serial, so the store starts clean.
        values_ = std::move(loaded);
        return;
    }
    std::vector<LogLine> lines;
    // The result can be ignored: a failure is remembered in damagedInPlace_, which Save checks.
    // values_ stays empty either way.
    MoveAside(problem, lines);
    for (const LogLine& line : lines) Log(line.level, line.text);
}

void SettingsStore::RefuseFile(const std::string& reason) {
    // Nothing resets this flag, so Writable stays false for the life of the store and later
    // flushes only mark it clean.
    openFailed_ = true;
    openProblem_ = reason;
    openError_ = "settings store: cannot use " + file_.string() + ": " + reason +
                 "; nothing on disk was changed and progress is kept in memory only";
    Log(StoreLogLevel::Error, openError_);
}

// Gathers log lines instead of logging them, because Save may call this on the writer thread.
bool SettingsStore::MoveAside(const std::string& problem, std::vector<LogLine>& lines) {
    using Kind = StorageBackend::MoveResult::Kind;
    const std::string intro =
        "settings store: " + file_.string() + " is damaged (" + problem + "), ignoring it; ";
    const StorageBackend::MoveResult moved = backend_->MoveAside();
    // A file that is already gone counts as success, since no damaged contents are left to
    // overwrite.
    if (moved.kind != Kind::Failed) {
        damagedInPlace_ = false;
        lines.push_back({StoreLogLevel::Error,
                         intro + (moved.kind == Kind::Gone ? "it has since been removed"
                                                           : "moved aside to " + moved.detail)});
        return true;
    }
    damagedInPlace_ = true;
    lines.push_back({StoreLogLevel::Error, intro + "it could not be moved aside (" + moved.detail +
                                               ") so it is left untouched"});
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
    // Parse needs an empty map: leftover entries would upset its order check and its count.
    values.clear();
    return Parse(text, values);
}

std::string SettingsStore::FormatText(const Values& values) {
    return Serialize(values);
}

}  // namespace engine
