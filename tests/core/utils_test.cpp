#include "core/utils.h"

#include <gtest/gtest.h>

#include "engine/settings_store.h"
#include "support/world_fixture.h"

namespace {

using testing_support::WorldTest;

class UtilsTest : public WorldTest {
protected:
    engine::SettingsStore& store() { return world.store(); }
};

TEST_F(UtilsTest, FreshStoreReadsTheDesignedDefaults) {
    EXPECT_EQ(Utils::Coins(), 0);
    EXPECT_EQ(Utils::SelectedLevelIndex(), 0);
    EXPECT_EQ(Utils::LevelStatus(0), 0);
    EXPECT_EQ(Utils::PrimaryWeaponStatus(0), 0);
    EXPECT_FALSE(Utils::IsSecondaryAvailable());
    EXPECT_FALSE(Utils::IsMusic());
    EXPECT_FALSE(Utils::IsSFX());
    EXPECT_TRUE(Utils::IsTutorial());
    EXPECT_TRUE(Utils::IsTutorial2());
    EXPECT_EQ(Utils::PrivacyPolicyAccepted(), 0);
}

TEST_F(UtilsTest, EveryAccessorPairUsesItsKey) {
    struct Case {
        const char* key;
        void (*write)(int);
        int (*read)();
    };
    const Case cases[] = {
        {"COINS", [](int v) { Utils::Coins(v); }, [] { return Utils::Coins(); }},
        {"SELECTED_LEVEL", [](int v) { Utils::SelectedLevelIndex(v); },
         [] { return Utils::SelectedLevelIndex(); }},
        {"LEVEL_STATUS3", [](int v) { Utils::LevelStatus(3, v); },
         [] { return Utils::LevelStatus(3); }},
        {"SELECTED_MODE", [](int v) { Utils::SelectedModeIndex(v); },
         [] { return Utils::SelectedModeIndex(); }},
        {"SELECTED_MULTIPLAYER", [](int v) { Utils::SetSelectedMultiplayerMapIndex(v); },
         [] { return Utils::GetSelectedMultiplayerMapIndex(); }},
        {"SELECTED_PRIMARY_WEAPON", [](int v) { Utils::SelectedPrimaryWeaponIndex(v); },
         [] { return Utils::SelectedPrimaryWeaponIndex(); }},
        {"SELECTED_SECONDARY_WEAPON", [](int v) { Utils::SelectedSecondaryWeaponIndex(v); },
         [] { return Utils::SelectedSecondaryWeaponIndex(); }},
        {"WEAPON_PRIMARY_STATUS2", [](int v) { Utils::PrimaryWeaponStatus(2, v); },
         [] { return Utils::PrimaryWeaponStatus(2); }},
        {"WEAPON_SECONDARY_STATUS4", [](int v) { Utils::SecondaryWeaponStatus(4, v); },
         [] { return Utils::SecondaryWeaponStatus(4); }},
        {"SELECTED_CHARACTER", [](int v) { Utils::SelectedCharacterIndex(v); },
         [] { return Utils::SelectedCharacterIndex(); }},
        {"CHARACTER_STATUS1", [](int v) { Utils::CharacterStatus(1, v); },
         [] { return Utils::CharacterStatus(1); }},
        {"POLICY_ACCEPTED", [](int v) { Utils::PrivacyPolicyAccepted(v); },
         [] { return Utils::PrivacyPolicyAccepted(); }},
    };
    int value = 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        c.write(value);
        EXPECT_EQ(store().GetInt(c.key), value);
        EXPECT_EQ(c.read(), value);
        ++value;
    }
    EXPECT_EQ(store().All().size(), std::size(cases));
}

TEST_F(UtilsTest, BooleansStoreOneAndZeroAndReadOnlyOneAsTrue) {
    Utils::IsMusic(true);
    Utils::IsSFX(false);
    Utils::IsSecondaryAvailable(true);
    EXPECT_EQ(store().GetInt("MUSIC"), 1);
    EXPECT_EQ(store().GetInt("SFX"), 0);
    EXPECT_EQ(store().GetInt("SECONDARY_AVAILABLE"), 1);
    store().SetInt("MUSIC", 2);  // never written by the game
    EXPECT_FALSE(Utils::IsMusic());
    store().SetInt("LEVEL_STATUS4", 2);
    EXPECT_NE(Utils::LevelStatus(4), 0);  // any non-zero status reads as unlocked
}

TEST_F(UtilsTest, TutorialPairIsInverted) {
    Utils::IsTutorial(false);
    EXPECT_EQ(store().GetInt("IsTut"), 1);
    EXPECT_FALSE(Utils::IsTutorial());
    Utils::IsTutorial(true);
    EXPECT_EQ(store().GetInt("IsTut"), 0);
    EXPECT_TRUE(Utils::IsTutorial());
    Utils::IsTutorial2(false);
    EXPECT_EQ(store().GetInt("IsTut2"), 1);
    EXPECT_FALSE(Utils::IsTutorial2());
    EXPECT_TRUE(Utils::IsTutorial());
}

TEST_F(UtilsTest, IndexedKeysAppendTheDecimalIndex) {
    Utils::LevelStatus(10, 1);
    EXPECT_EQ(store().GetInt("LEVEL_STATUS10"), 1);
    EXPECT_EQ(Utils::LevelStatus(1), 0);
}

TEST_F(UtilsTest, UnlockNextLevelStopsAfterTheLastMission) {
    struct Case {
        int selected;
        const char* key;  // nullptr: nothing written
    };
    for (Case c : {Case{0, "LEVEL_STATUS1"}, Case{8, "LEVEL_STATUS9"}, Case{9, nullptr}}) {
        SCOPED_TRACE(c.selected);
        world.store().SetInt("SELECTED_LEVEL", c.selected);
        capture.storeWrites.clear();
        Utils::UnlockNextLevel();
        if (c.key) {
            ASSERT_EQ(capture.storeWrites.size(), 1u);
            EXPECT_EQ(capture.storeWrites[0], std::make_pair(std::string(c.key), 1));
        } else {
            EXPECT_TRUE(capture.storeWrites.empty());
            EXPECT_FALSE(store().HasKey("LEVEL_STATUS10"));
        }
    }
}

// Each arena keeps its own best under "SURVIVAL_BEST" and its index, written only when beaten.
TEST_F(UtilsTest, ASurvivalBestIsPerArenaAndOnlyRises) {
    EXPECT_EQ(Utils::SurvivalBest(0), 0);
    struct Case {
        int arena, kills, best;
        bool written;
    };
    for (Case c : {Case{0, 7, 7, true}, Case{0, 3, 7, false}, Case{0, 7, 7, false},
                   Case{1, 2, 2, true}, Case{0, 8, 8, true}, Case{1, -4, 2, false}}) {
        SCOPED_TRACE(std::to_string(c.arena) + ": " + std::to_string(c.kills));
        capture.storeWrites.clear();
        Utils::SurvivalBest(c.arena, c.kills);
        EXPECT_EQ(Utils::SurvivalBest(c.arena), c.best);
        EXPECT_EQ(store().GetInt("SURVIVAL_BEST" + std::to_string(c.arena)), c.best);
        EXPECT_EQ(capture.storeWrites.size(), c.written ? 1u : 0u);
    }
}

// Counts draws and answers from a fixed list.
TEST(Shuffler, FisherYatesFromTheEndWithOneDrawPerSwap) {
    engine::Random empty(1), single(1), reference(42), subject(42);
    std::vector<int> none;
    Utils::Shuffler(empty, none);
    EXPECT_TRUE(none.empty());
    std::vector<int> one{5};
    Utils::Shuffler(single, one);
    EXPECT_EQ(one, std::vector<int>{5});
    // Neither consumed a draw: the next value equals a fresh source's first.
    engine::Random fresh(1);
    EXPECT_EQ(empty.Range(0, 1000000), fresh.Range(0, 1000000));
    EXPECT_EQ(single.Range(0, 1000000), engine::Random(1).Range(0, 1000000));

    std::vector<int> a{0, 1, 2, 3, 4};
    std::vector<int> expected = a;
    for (int n = 5; n > 1;) {
        int k = reference.Range(0, n);
        --n;
        std::swap(expected[static_cast<size_t>(n)], expected[static_cast<size_t>(k)]);
    }
    std::vector<int>& out = Utils::Shuffler(subject, a);
    EXPECT_EQ(&out, &a);
    EXPECT_EQ(a, expected);
    EXPECT_EQ(subject.Range(0, 1000000), reference.Range(0, 1000000));  // same number of draws

    // Two elements: one draw from {0, 1}; both outcomes occur over many seeds.
    int swapped = 0;
    for (uint64_t seed = 0; seed < 200; ++seed) {
        engine::Random r(seed);
        std::vector<char> two{'a', 'b'};
        Utils::Shuffler(r, two);
        swapped += two[0] == 'b';
    }
    EXPECT_GT(swapped, 50);
    EXPECT_LT(swapped, 150);
}

TEST(UtilsFlags, AreFalseAtStartOfTheRun) {
    // No test of this binary sets a flag before this point in a fresh process; the check guards
    // against a class that sets anything on load.
    for (bool f : {Utils::paused, Utils::isSwitchingPatches, Utils::isMultiplayer}) EXPECT_FALSE(f);
}

}  // namespace
