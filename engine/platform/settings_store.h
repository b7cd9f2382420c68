#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class StoreLogLevel { Info, Warning, Error };

class StorageBackend;

// The player's saved progress: signed 32-bit integers under text keys, kept in memory and written
// to a small self-checking text file. A write either lands whole or not at all, so a crash or a
// power cut leaves the previous save in place rather than a torn one.
//
// File layout:
//   ironcover-store 1
//   KEY=VALUE            (one line per key, sorted by key, VALUE in decimal)
//   end <count> <fnv1a>  (<count> = number of KEY lines, <fnv1a> = 8 lowercase hex digits of the
//                         32-bit FNV-1a hash of every byte before this line)
// Every line ends in '\n' and nothing may follow the end line. Without a log callback, warnings
// and errors go to stderr. A failed timed flush is retried one interval later, not every frame.
// Empty environment variables count as unset when choosing the default path.
//
// The bytes live in a StorageBackend (a file unless told otherwise). A timed flush (Tick) hands
// the latest values to a writer thread when the backend's writes are slow, so a frame never
// waits for the disk; while one write is under way, later changes wait for the next. Its outcome
// is reported, on the calling thread, at the next Tick, Flush or WaitForWrites. Flush writes on
// the calling thread and returns its result; the destructor writes what is left and stops the
// writer.
//
// Only a regular file whose contents do not parse counts as damaged. Anything else at the path (a
// directory, a FIFO, a device, a socket, a symbolic link to one of those or to nothing, a file we
// may not read or write, a folder on the way we may not search) is never moved, opened for
// writing or replaced: the store logs one error and lives in memory only. A symbolic link to a
// regular file is followed, and saves replace the file it points to, so the link stays.
class SettingsStore {
public:
    using LogFn = std::function<void(StoreLogLevel, const std::string&)>;
    using Values = std::map<std::string, int, std::less<>>;

    // Loads `file`; a damaged one is logged, renamed "<file>.damaged-<UTC stamp>", and ignored.
    // A missing one is a fresh store. An empty path keeps the store in memory only (tests).
    explicit SettingsStore(std::filesystem::path file, LogFn log = {});
    // Loads from `backend`; null keeps the store in memory only.
    explicit SettingsStore(std::unique_ptr<StorageBackend> backend, LogFn log = {});
    // Flushes if dirty, so a clean shutdown never drops the last writes.
    ~SettingsStore();

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Value in memory under `key`, or `defaultValue` when the key is absent.
    int GetInt(std::string_view key, int defaultValue = 0) const;
    // Stores at once in memory (the file follows on the Tick schedule); invalid keys are refused.
    void SetInt(std::string_view key, int value);
    // True when `key` holds a value.
    bool HasKey(std::string_view key) const;
    // Removes `key`; absent keys leave the store clean.
    void DeleteKey(std::string_view key);
    // Every key and value, sorted by key.
    const Values& All() const { return values_; }

    // Real (unscaled) frame time in seconds; flushes one interval after the first unflushed change
    // and reports the outcome of a write that has finished since the last call.
    void Tick(double realSeconds);
    // Writes now if dirty, atomically, after any write under way; on failure logs, stays dirty
    // and returns false. A store without a usable file (an empty path, or OpenFailed) only marks
    // itself clean.
    bool Flush();
    // Waits for a write under way, if any, and reports its outcome.
    void WaitForWrites();
    // True when memory holds changes the file does not (yet: a write under way counts).
    bool Dirty() const { return serial_ != savedSerial_; }
    // Seconds of real time between the first unflushed change and its flush (default 1.0 s).
    void SetFlushInterval(double seconds);
    // The file this store loads from and flushes to.
    const std::filesystem::path& File() const { return file_; }

    // True when the path could not be used as a store file (not a regular file, no permission...):
    // nothing on disk was touched and the store lives in memory only. A file that could be read
    // but not written still lends its values.
    bool OpenFailed() const;
    // True when the last Flush() to the file failed; stays true until a flush succeeds.
    bool SaveFailed() const;
    // The line logged when the open failed, empty otherwise.
    const std::string& OpenError() const;
    // Why the open failed ("it is a directory"), without the line around it; empty otherwise.
    const std::string& OpenProblem() const { return openProblem_; }
    // Why the last save failed, without the line around it; empty once a save succeeds.
    const std::string& SaveProblem() const { return saveProblem_; }

    // Called for every accepted SetInt, including ones that leave the value unchanged.
    std::function<void(const std::string& key, int value)> onWrite;

    // settings.txt under $IRONCOVER_DATA_DIR, $XDG_DATA_HOME/ironcover or ~/.local/share/ironcover.
    static std::filesystem::path DefaultPath();
    // True for a non-empty key of printable ASCII without '=' or whitespace.
    static bool IsValidKey(std::string_view key);
    // Reads the text of a store file into `values`: empty on success, else what is wrong.
    static std::string ParseText(std::string_view text, Values& values);
    // The text of a store file that holds `values`.
    static std::string FormatText(const Values& values);

private:
    struct LogLine {
        StoreLogLevel level;
        std::string text;
    };
    struct SaveOutcome {
        bool ok = false;
        std::vector<LogLine> lines;  // logged by the thread that takes the outcome
        std::string problem;         // why it failed
    };
    class Writer;

    void Load();
    void RefuseFile(const std::string& reason);
    bool MoveAside(const std::string& problem, std::vector<LogLine>& lines);
    // The write itself, on whichever thread: touches only the backend and damagedInPlace_.
    SaveOutcome Save(const std::string& bytes);
    void Changed() { ++serial_; }
    // Starts a write of the current values (on the writer thread when writes are slow).
    void StartWrite();
    // Reports a finished write; true when it succeeded.
    bool Finish(SaveOutcome outcome, std::uint64_t serial);
    SaveOutcome SaveError(std::vector<LogLine> lines, const std::string& what) const;
    // Takes the outcome of the write under way: waits for it, or only looks.
    void Collect(bool wait);
    bool Writable() const { return backend_ && !openFailed_; }
    void Log(StoreLogLevel level, const std::string& message) const;

    std::unique_ptr<StorageBackend> backend_;
    std::filesystem::path file_;
    LogFn log_;
    Values values_;
    bool openFailed_ = false;
    bool saveFailed_ = false;
    std::string openError_;
    std::string openProblem_;
    std::string saveProblem_;
    // Counts changes; the file holds the values of savedSerial_.
    std::uint64_t serial_ = 0;
    std::uint64_t savedSerial_ = 0;
    // The values of the write under way, while writing_.
    std::uint64_t writingSerial_ = 0;
    bool writing_ = false;
    std::unique_ptr<Writer> writer_;
    // The damaged file could not be moved aside; it must not be overwritten until it is.
    bool damagedInPlace_ = false;
    double flushInterval_ = 1.0;
    double dirtySeconds_ = 0.0;
};

}  // namespace engine
