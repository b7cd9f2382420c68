// The save in the browser's key-value storage (the browser build only; under node the storage is
// the stand-in of cmake/node-env.js).
#include <gtest/gtest.h>

#include <emscripten/emscripten.h>

#include <string>
#include <vector>

#include "engine/platform/settings_store.h"
#include "engine/platform/settings_store_backend.h"
#include "engine/platform/settings_store_browser.h"

namespace {

// The store builds on this name: its location reads localStorage:test.save, and a damaged save is
// kept under test.save.damaged- plus a suffix.
constexpr const char* kKey = "test.save";

// clang-format off: JavaScript, which the formatter would split inside its operators.
EM_JS(void, ClearStorage, (), {
    globalThis.localStorage.clear();
    globalThis.localStorage.refuse = false;
});
// The flag sits on the storage object itself, so it would outlast a test. ClearStorage resets it
// before and after each case.
EM_JS(void, RefuseStorage, (int on), { globalThis.localStorage.refuse = !!on; });
EM_JS(void, PutItem, (const char* k, const char* v),
      { globalThis.localStorage.setItem(UTF8ToString(k), UTF8ToString(v)); });
// getItem gives null for a missing key, so a key that holds an empty text still counts as present.
// The boolean reaches C++ as 0 or 1.
EM_JS(int, HasItem, (const char* k),
      { return globalThis.localStorage.getItem(UTF8ToString(k)) != null; });
// The keys whose names start with `prefix`, one per line.
EM_JS(char*, KeysStartingWith, (const char* prefix), {
    const p = UTF8ToString(prefix), keys = [];
    for (let i = 0; i < globalThis.localStorage.length; ++i) {
        const k = globalThis.localStorage.key(i);
        if (k.startsWith(p)) keys.push(k + "=" + globalThis.localStorage.getItem(k));
    }
    return allocateUTF8(keys.join("\n"));
});
// clang-format on

std::string Aside() {
    // allocateUTF8 puts the joined text on the C heap and hands it over, so it is copied into a
    // string and then freed here. With no damaged copy the text is empty.
    char* p = KeysStartingWith((std::string(kKey) + ".damaged-").c_str());
    std::string s(p);
    free(p);
    return s;
}

class BrowserStorageTest : public ::testing::Test {
protected:
    void SetUp() override { ClearStorage(); }
    void TearDown() override { ClearStorage(); }
    engine::SettingsStore::LogFn Log() {
        return [this](engine::StoreLogLevel level, const std::string& text) {
            log_.push_back({level, text});
        };
    }
    struct Line {
        engine::StoreLogLevel level;
        std::string text;
    };
    std::vector<Line> log_;
};

TEST_F(BrowserStorageTest, ASaveIsWrittenAtTheNextTickAndReadByTheNextPage) {
    {
        engine::SettingsStore store(engine::MakeBrowserStorage(kKey), Log());
        EXPECT_FALSE(store.OpenFailed());
        EXPECT_EQ(store.File().string(), "localStorage:test.save");
        store.SetFlushInterval(0);
        store.SetInt("COINS", 120);
        store.Tick(1.0 / 60);
        // Written through at once: a page killed now keeps it (no destructor runs then).
        EXPECT_FALSE(store.Dirty());
        // The first store is still alive here, so neither this item nor the value the second store
        // reads can come from its destructor.
        EXPECT_TRUE(HasItem(kKey));
        engine::SettingsStore next(engine::MakeBrowserStorage(kKey), Log());
        EXPECT_EQ(next.GetInt("COINS"), 120);
    }
    EXPECT_TRUE(log_.empty()) << log_.front().text;
}

TEST_F(BrowserStorageTest, ADamagedSaveIsReportedKeptAsideAndTheGameGoesOnWithDefaults) {
    PutItem(kKey, "COINS=oops\n");
    engine::SettingsStore store(engine::MakeBrowserStorage(kKey), Log());
    EXPECT_FALSE(store.OpenFailed());
    EXPECT_EQ(store.GetInt("COINS", 7), 7);
    ASSERT_FALSE(log_.empty());
    EXPECT_NE(log_.front().text.find("localStorage:test.save"), std::string::npos)
        << log_.front().text;
    const std::string aside = Aside();
    // Aside lists key=value, so the first equals sign ends the copy's key and what follows is the
    // damaged text, unchanged.
    EXPECT_NE(aside.find("=COINS=oops\n"), std::string::npos) << aside;
    store.SetInt("COINS", 5);
    EXPECT_TRUE(store.Flush());
    engine::SettingsStore next(engine::MakeBrowserStorage(kKey), Log());
    EXPECT_EQ(next.GetInt("COINS"), 5);
    EXPECT_EQ(Aside(), aside) << "the damaged copy stays";
}

TEST_F(BrowserStorageTest, AStorageThatRefusesLeavesTheStoreInMemoryAndSaysWhy) {
    RefuseStorage(1);
    engine::SettingsStore store(engine::MakeBrowserStorage(kKey), Log());
    EXPECT_TRUE(store.OpenFailed());
    EXPECT_NE(store.OpenProblem().find("storage refused"), std::string::npos)
        << store.OpenProblem();
    store.SetInt("COINS", 3);
    EXPECT_EQ(store.GetInt("COINS"), 3);
    // The refusal is lifted before the lookup, so that HasItem asks a storage that answers again.
    RefuseStorage(0);
    EXPECT_FALSE(HasItem(kKey));
}

TEST_F(BrowserStorageTest, OnlyTheSaveThatWasReadIsMovedAsideNeverANewerOne) {
    PutItem(kKey, "damaged");
    auto backend = engine::MakeBrowserStorage(kKey);
    ASSERT_EQ(backend->Read().kind, engine::StorageBackend::ReadResult::Kind::Read);
    // The item changes between Read and MoveAside. The backend must notice that it no longer holds
    // what was read, because moving it would take away a save that nobody has looked at yet. Gone,
    // no copy and an item still in place show that the newer one was left alone.
    PutItem(kKey, "written by another tab");
    EXPECT_EQ(backend->MoveAside().kind, engine::StorageBackend::MoveResult::Kind::Gone);
    EXPECT_EQ(Aside(), "");
    EXPECT_TRUE(HasItem(kKey));
}

}  // namespace
