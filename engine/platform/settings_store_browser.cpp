#include "engine/platform/settings_store_browser.h"

#include <emscripten/emscripten.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace engine {

namespace {

// Each returns what the storage said: a value (malloc'ed, freed by the caller) or null for none;
// for writes an empty result on success, else why not (also malloc'ed). A page without storage
// (private modes may refuse it) answers with an error instead of throwing into the game.
// clang-format off: JavaScript, which the formatter would split inside its operators.
EM_JS(char*, ic_storage_get, (const char* key, int* state), {
    try {
        const v = globalThis.localStorage.getItem(UTF8ToString(key));
        if (v == null) {
            HEAP32[state >> 2] = 0;
            return 0;
        }
        HEAP32[state >> 2] = 1;
        return allocateUTF8(v);
    } catch (e) {
        HEAP32[state >> 2] = 2;
        return allocateUTF8(String(e && e.message || e));
    }
});

EM_JS(char*, ic_storage_set, (const char* key, const char* value, int size), {
    try {
        globalThis.localStorage.setItem(UTF8ToString(key), UTF8ToString(value, size));
        return 0;
    } catch (e) {
        return allocateUTF8(String(e && e.message || e));
    }
});

EM_JS(char*, ic_storage_remove, (const char* key), {
    try {
        globalThis.localStorage.removeItem(UTF8ToString(key));
        return 0;
    } catch (e) {
        return allocateUTF8(String(e && e.message || e));
    }
});
// clang-format on

std::string Take(char* p) {
    if (!p) return {};
    std::string s(p);
    std::free(p);
    return s;
}

class BrowserStorage : public StorageBackend {
public:
    explicit BrowserStorage(std::string key)
        : key_(std::move(key)), name_("localStorage:" + key_) {}

    ReadResult Read() override {
        ReadResult r;
        int state = 0;
        std::string v = Take(ic_storage_get(key_.c_str(), &state));
        if (state == 2) {
            r.kind = ReadResult::Kind::Refused;
            r.reason = "the browser's storage cannot be read (" + v + ")";
            return r;
        }
        if (state == 0) return r;
        r.kind = ReadResult::Kind::Read;
        r.bytes = std::move(v);
        read_ = r.bytes;
        return r;
    }

    std::string WriteAll(std::string_view bytes) override {
        // The copy into JavaScript ends at a NUL; the store's text never holds one, and a save cut
        // short there must not replace a whole one.
        if (bytes.find('\0') != std::string_view::npos)
            return "the save holds a NUL byte, which the browser's storage cannot keep";
        const std::string value(bytes);
        return Take(ic_storage_set(key_.c_str(), value.c_str(), static_cast<int>(value.size())));
    }

    MoveResult MoveAside() override {
        MoveResult m;
        int state = 0;
        const std::string now = Take(ic_storage_get(key_.c_str(), &state));
        // Only the very save that was read: a newer one written by another tab stays.
        if (state == 0 || !read_ || now != *read_) {
            m.kind = state == 2 ? MoveResult::Kind::Failed : MoveResult::Kind::Gone;
            if (state == 2) m.detail = now;
            return m;
        }
        const std::string aside = key_ + ".damaged-" + DamagedStamp();
        if (std::string why =
                Take(ic_storage_set(aside.c_str(), now.c_str(), static_cast<int>(now.size())));
            !why.empty()) {
            m.detail = why;
            return m;
        }
        if (std::string why = Take(ic_storage_remove(key_.c_str())); !why.empty()) {
            m.detail = why;
            return m;
        }
        m.kind = MoveResult::Kind::Moved;
        m.detail = "localStorage:" + aside;
        return m;
    }

    const std::filesystem::path& Location() const override { return name_; }
    bool SlowWrites() const override { return false; }

private:
    std::string key_;
    std::filesystem::path name_;
    std::optional<std::string> read_;
};

}  // namespace

std::unique_ptr<StorageBackend> MakeBrowserStorage(std::string key) {
    return std::make_unique<BrowserStorage>(std::move(key));
}

}  // namespace engine
