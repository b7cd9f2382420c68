/*
 * Checks how the Utils accessors map game progress and options onto integer keys of the world's
 * settings store, and how Utils shuffles a list. Most store tests write through one side and read
 * through the other: an accessor writes and the raw key is read, or the raw key is set and the
 * accessor interprets it. Where it matters that nothing is written, the captured list of store
 * writes is cleared just before the call and counted after it. The shuffle tests need no world;
 * they compare random sources started from equal seeds.
 */
#include "core/utils.h"

#include <gtest/gtest.h>

#include "engine/platform/settings_store.h"
#include "support/world_fixture.h"

namespace {

using testing_support::WorldTest;

class UtilsTest : public WorldTest {
protected:
    engine::SettingsStore& store() { return world.store(); }
};

TEST_F(UtilsTest, FreshStoreReadsTheDesignedDefaults) {
    EXPECT_EQ(Utils::Coins(world), 0);
    EXPECT_EQ(Utils::SelectedLevelIndex(world), 0);
    EXPECT_EQ(Utils::LevelStatus(world, 0), 0);
    EXPECT_EQ(Utils::PrimaryWeaponStatus(world, 0), 0);
    EXPECT_FALSE(Utils::IsSecondaryAvailable(world));
    EXPECT_FALSE(Utils::IsMusic(world));
    EXPECT_FALSE(Utils::IsSFX(world));
    // The tutorial flags are stored inverted, so the 0 read for an absent key means true here,
    // while the same 0 means false for music and sound.
    EXPECT_TRUE(Utils::IsTutorial(world));
    EXPECT_TRUE(Utils::IsTutorial2(world));
    EXPECT_EQ(Utils::PrivacyPolicyAccepted(world), 0);
}

TEST_F(UtilsTest, EveryAccessorPairUsesItsKey) {
    struct Case {
        const char* key;
        // Plain function pointers suffice because the lambdas capture nothing. The lambdas also
        // pick the overload: with a value the accessor writes, without one it reads.
        void (*write)(engine::World&, int);
        int (*read)(engine::World&);
    };
    const Case cases[] = {
        {"COINS", [](engine::World& world, int v) { Utils::Coins(world, v); },
         [](engine::World& world) { return Utils::Coins(world); }},
        {"SELECTED_LEVEL", [](engine::World& world, int v) { Utils::SelectedLevelIndex(world, v); },
         [](engine::World& world) { return Utils::SelectedLevelIndex(world); }},
        {"LEVEL_STATUS3", [](engine::World& world, int v) { Utils::LevelStatus(world, 3, v); },
         [](engine::World& world) { return Utils::LevelStatus(world, 3); }},
        {"SELECTED_MODE", [](engine::World& world, int v) { Utils::SelectedModeIndex(world, v); },
         [](engine::World& world) { return Utils::SelectedModeIndex(world); }},
        {"SELECTED_MULTIPLAYER",
         [](engine::World& world, int v) { Utils::SetSelectedMultiplayerMapIndex(world, v); },
         [](engine::World& world) { return Utils::GetSelectedMultiplayerMapIndex(world); }},
        {"SELECTED_PRIMARY_WEAPON",
         [](engine::World& world, int v) { Utils::SelectedPrimaryWeaponIndex(world, v); },
         [](engine::World& world) { return Utils::SelectedPrimaryWeaponIndex(world); }},
        {"SELECTED_SECONDARY_WEAPON",
         [](engine::World& world, int v) { Utils::SelectedSecondaryWeaponIndex(world, v); },
         [](engine::World& world) { return Utils::SelectedSecondaryWeaponIndex(world); }},
        {"WEAPON_PRIMARY_STATUS2",
         [](engine::World& world, int v) { Utils::PrimaryWeaponStatus(world, 2, v); },
         [](engine::World& world) { return Utils::PrimaryWeaponStatus(world, 2); }},
        {"WEAPON_SECONDARY_STATUS4",
         [](engine::World& world, int v) { Utils::SecondaryWeaponStatus(world, 4, v); },
         [](engine::World& world) { return Utils::SecondaryWeaponStatus(world, 4); }},
        {"SELECTED_CHARACTER",
         [](engine::World& world, int v) { Utils::SelectedCharacterIndex(world, v); },
         [](engine::World& world) { return Utils::SelectedCharacterIndex(world); }},
        {"CHARACTER_STATUS1",
         [](engine::World& world, int v) { Utils::CharacterStatus(world, 1, v); },
         [](engine::World& world) { return Utils::CharacterStatus(world, 1); }},
        {"POLICY_ACCEPTED",
         [](engine::World& world, int v) { Utils::PrivacyPolicyAccepted(world, v); },
         [](engine::World& world) { return Utils::PrivacyPolicyAccepted(world); }},
    };
    // Each case gets its own value, 7 for the first up to 18 for the twelfth, so an accessor that
    // used another case's key would read a different number.
    int value = 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        c.write(world, value);
        EXPECT_EQ(store().GetInt(c.key), value);
        EXPECT_EQ(c.read(world), value);
        ++value;
    }
    // One stored key per case proves that no accessor wrote an additional key on the side.
    EXPECT_EQ(store().All().size(), std::size(cases));
}

TEST_F(UtilsTest, BooleansStoreOneAndZeroAndReadOnlyOneAsTrue) {
    Utils::IsMusic(world, true);
    Utils::IsSFX(world, false);
    Utils::IsSecondaryAvailable(world, true);
    EXPECT_EQ(store().GetInt("MUSIC"), 1);
    EXPECT_EQ(store().GetInt("SFX"), 0);
    EXPECT_EQ(store().GetInt("SECONDARY_AVAILABLE"), 1);
    // The boolean read compares with exactly 1, so 2 is false. Level statuses are handed back as
    // integers, and their callers test for non-zero instead.
    store().SetInt("MUSIC", 2);  // never written by the game
    EXPECT_FALSE(Utils::IsMusic(world));
    store().SetInt("LEVEL_STATUS4", 2);
    EXPECT_NE(Utils::LevelStatus(world, 4), 0);  // any non-zero status reads as unlocked
}

TEST_F(UtilsTest, TutorialPairIsInverted) {
    Utils::IsTutorial(world, false);
    EXPECT_EQ(store().GetInt("IsTut"), 1);
    EXPECT_FALSE(Utils::IsTutorial(world));
    Utils::IsTutorial(world, true);
    EXPECT_EQ(store().GetInt("IsTut"), 0);
    EXPECT_TRUE(Utils::IsTutorial(world));
    Utils::IsTutorial2(world, false);
    EXPECT_EQ(store().GetInt("IsTut2"), 1);
    EXPECT_FALSE(Utils::IsTutorial2(world));
    // The two flags are independent: IsTut was put back to 0 above, and storing 1 under IsTut2
    // leaves it alone.
    EXPECT_TRUE(Utils::IsTutorial(world));
}

TEST_F(UtilsTest, IndexedKeysAppendTheDecimalIndex) {
    Utils::LevelStatus(world, 10, 1);
    EXPECT_EQ(store().GetInt("LEVEL_STATUS10"), 1);
    // Index 1 has the key LEVEL_STATUS1, which shares a prefix with LEVEL_STATUS10 but must stay
    // unset.
    EXPECT_EQ(Utils::LevelStatus(world, 1), 0);
}

TEST_F(UtilsTest, UnlockNextLevelStopsAfterTheLastMission) {
    struct Case {
        int selected;
        const char* key;  // nullptr: nothing written
    };
    // The key written is the selected index plus one: 0 unlocks 1 and 8 unlocks 9. Index 9 is the
    // last mission, so no status for a tenth index may appear.
    for (Case c : {Case{0, "LEVEL_STATUS1"}, Case{8, "LEVEL_STATUS9"}, Case{9, nullptr}}) {
        SCOPED_TRACE(c.selected);
        world.store().SetInt("SELECTED_LEVEL", c.selected);
        // Cleared after the selection is stored, so that what is counted below comes from
        // UnlockNextLevel alone.
        capture.storeWrites.clear();
        Utils::UnlockNextLevel(world);
        if (c.key) {
            // A fatal check, because the next line indexes the first element.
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
    EXPECT_EQ(Utils::SurvivalBest(world, 0), 0);
    struct Case {
        int arena, kills, best;
        bool written;
    };
    // The cases build on each other and their order matters. Arena 0 takes 7, ignores 3 and an
    // equal 7, and later rises to 8; arena 1 starts from its own 0, takes 2 and ignores -4.
    for (Case c : {Case{0, 7, 7, true}, Case{0, 3, 7, false}, Case{0, 7, 7, false},
                   Case{1, 2, 2, true}, Case{0, 8, 8, true}, Case{1, -4, 2, false}}) {
        SCOPED_TRACE(std::to_string(c.arena) + ": " + std::to_string(c.kills));
        capture.storeWrites.clear();
        Utils::SurvivalBest(world, c.arena, c.kills);
        EXPECT_EQ(Utils::SurvivalBest(world, c.arena), c.best);
        EXPECT_EQ(store().GetInt("SURVIVAL_BEST" + std::to_string(c.arena)), c.best);
        EXPECT_EQ(capture.storeWrites.size(), c.written ? 1u : 0u);
    }
}

// Counts draws and answers from a fixed list.
TEST(Shuffler, FisherYatesFromTheEndWithOneDrawPerSwap) {
    // Sources with equal seeds give equal sequences. A later draw that still matches between two
    // of them therefore proves that both were drawn from equally often.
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
    // The expected order is computed by hand with the reference source. The draw must come before
    // n is lowered: with n = 5, k is one of 0 to 4 and slot 4 is swapped with slot k, possibly
    // itself. The loop ends at n = 1, after four draws.
    for (int n = 5; n > 1;) {
        int k = reference.Range(0, n);
        --n;
        std::swap(expected[static_cast<size_t>(n)], expected[static_cast<size_t>(k)]);
    }
    std::vector<int>& out = Utils::Shuffler(subject, a);
    // The list is shuffled in place and the same object is returned, not a copy.
    EXPECT_EQ(&out, &a);
    EXPECT_EQ(a, expected);
    EXPECT_EQ(subject.Range(0, 1000000), reference.Range(0, 1000000));  // same number of draws

    // Two elements: one draw from {0, 1}; both outcomes occur over many seeds.
    int swapped = 0;
    for (uint64_t seed = 0; seed < 200; ++seed) {
        engine::Random r(seed);
        std::vector<char> two{'a', 'b'};
        Utils::Shuffler(r, two);
        // Adds 1 when the pair came out swapped, which is the draw k = 0; k = 1 swaps the last
        // element with itself. About 100 of the 200 seeds should swap, and the bounds of 50 and
        // 150 leave wide room for chance.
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
