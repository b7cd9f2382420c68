/*
 * Gives the menu tests their starting state and short helpers for reaching scene objects by path.
 * A test calls Load first, which sets the menu pointer, and then clicks, reads labels or queries
 * the store and the captured writes. A wrong path or missing behaviour throws, so a renamed object
 * fails at once.
 */
#pragma once
// The real "MainMenu" scene in a test world: the menu's behaviours as its scene data wires them.
#include <gtest/gtest.h>

#include <string>

#include "core/utils.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings_store.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "menus/main_menu_mine.h"
#include "support/world_fixture.h"

namespace menus_test {

class MenuTest : public testing_support::WorldTest {
protected:
    // The Utils flags are static and outlive a test, so they are reset here and again on
    // destruction. The fixed date keeps results independent of the real day.
    MenuTest() {
        Utils::ResetFlags();
        world.headless()->SetToday({2025, 1, 1});
    }
    ~MenuTest() override { Utils::ResetFlags(); }

    // Loads the menu and runs its first frame.
    void Load() {
        ASSERT_NE(world.LoadSceneNow("MainMenu"), nullptr);
        Frames(1);
        // Taken anew on every load, since the instance belongs to the loaded scene.
        menu = MainMenuMine::Instance.get();
        ASSERT_NE(menu, nullptr);
    }

    engine::SceneObject& Obj(const std::string& path) {
        engine::SceneObject* o = world.FindByPath(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    template <class T>
    T& Get(const std::string& path) {
        T* t = Obj(path).Get<T>();
        if (!t) throw std::runtime_error("no behaviour on " + path);
        return *t;
    }
    bool Active(const std::string& path) { return Obj(path).ActiveInHierarchy(); }
    const std::string& TextOf(const std::string& path) { return Get<engine::Text>(path).text; }
    void Click(const std::string& path) { Get<engine::Button>(path).Click(); }
    // A missing key also reads as 0; use Stored where that difference matters.
    int Store(const std::string& key) { return world.store().GetInt(key, 0); }
    bool Stored(const std::string& key) { return world.store().HasKey(key); }
    int Writes(const std::string& key) {
        int n = 0;
        for (const auto& [k, v] : capture.storeWrites) n += k == key;
        return n;
    }

    static constexpr const char* kGun = "Canvas/GunSelectionPanel";
    static constexpr const char* kMissions = "Canvas/MissionSelectionPanel";
    MainMenuMine* menu = nullptr;
};

}  // namespace menus_test
