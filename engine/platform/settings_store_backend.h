#pragma once
// Where the settings store keeps its bytes. The store decides what the bytes mean, when they are
// damaged and what to say about it; a backend only reads them, replaces them whole and moves a
// damaged copy out of the way. Files here (MakeFileStorage); the browser's storage later.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class StorageBackend {
public:
    virtual ~StorageBackend() = default;

    struct ReadResult {
        enum class Kind {
            Missing,  // nothing saved yet: a first run
            Refused,  // unusable, and never to be touched: `reason` says why
            Read,     // `bytes` hold the save; or `damage` says why they cannot (too large...)
        };
        Kind kind = Kind::Missing;
        std::string bytes;
        std::string damage;
        std::string reason;
        // Set when the save can be read but must not be replaced: why not.
        std::string cannotWrite;
    };
    // Reads the whole save. Called once, before anything else.
    virtual ReadResult Read() = 0;

    // Replaces the save by `bytes` so that a crash at any moment leaves the old or the new one.
    // Empty on success, otherwise what went wrong.
    virtual std::string WriteAll(std::string_view bytes) = 0;

    struct MoveResult {
        enum class Kind { Moved, Gone, Failed };
        Kind kind = Kind::Failed;
        std::string detail;  // Moved: where to; Failed: why
    };
    // Moves the very save that Read returned out of the way, keeping it; never whatever has taken
    // its place since.
    virtual MoveResult MoveAside() = 0;

    // The name in messages: the file's path.
    virtual const std::filesystem::path& Location() const = 0;
    // True when a write may block for long (an fsync): the store then writes on its own thread.
    virtual bool SlowWrites() const = 0;
};

// Now, as the suffix of a damaged save's copy: "<yyyymmddThhmmssZ>", UTC.
std::string DamagedStamp();

// The save in a file: written to "<file>.tmp", synced, renamed over the file and the folder
// synced; a damaged one renamed "<file>.damaged-<UTC stamp>". See SettingsStore for what is
// refused.
std::unique_ptr<StorageBackend> MakeFileStorage(std::filesystem::path file);

}  // namespace engine
