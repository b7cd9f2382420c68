#pragma once
// The only door to the player's saved progress, and the game-wide flags that scenes use to talk
// to each other. Every key of the game's progress is read and written here and nowhere else.
// The one store state that is not the game's lives in the engine: the daily reward calendar
// (engine/services/daily_rewards.h) keeps its own two keys, the day of its last claim and its
// streak, as a platform calendar does; what a claim pays still comes here, through its hooks.
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/random.h"

namespace engine {
class World;
}

class Utils {
public:
    // ---- Game-wide flags: false at start, never saved ----
    static inline bool playerIsDead = false;
    static inline bool paused = false;
    static inline bool isSwitchingPatches = false;
    static inline bool music = false;
    static inline bool sfx = false;
    static inline bool isMultiplayer = false;
    static inline bool isFirstTutorialActive = false;
    static inline bool isSecondTutorialActive = false;
    // Every flag back to false, as at start (runs that share one process begin with this).
    static void ResetFlags() {
        playerIsDead = paused = isSwitchingPatches = music = sfx = isMultiplayer = false;
        isFirstTutorialActive = isSecondTutorialActive = false;
    }

    // ---- Progress store ----
    // Each reads or writes the store of the world it is given, the caller's own.
    static int Coins(engine::World& world);
    static void Coins(engine::World& world, int coins);
    // Adds `amount` (a reward, or a negative price) to the stored coins. The total is held at the
    // 32-bit limits instead of wrapping, with one warning line per run the first time it is.
    static void AddCoins(engine::World& world, int amount);
    static int SelectedLevelIndex(engine::World& world);
    static void SelectedLevelIndex(engine::World& world, int index);
    static int LevelStatus(engine::World& world, int index);
    static void LevelStatus(engine::World& world, int index, int status);
    static int SelectedModeIndex(engine::World& world);
    static void SelectedModeIndex(engine::World& world, int index);
    static void SetSelectedMultiplayerMapIndex(engine::World& world, int index);
    static int GetSelectedMultiplayerMapIndex(engine::World& world);
    static int SelectedPrimaryWeaponIndex(engine::World& world);
    static void SelectedPrimaryWeaponIndex(engine::World& world, int index);
    static int SelectedSecondaryWeaponIndex(engine::World& world);
    static void SelectedSecondaryWeaponIndex(engine::World& world, int index);
    static bool IsSecondaryAvailable(engine::World& world);
    static void IsSecondaryAvailable(engine::World& world, bool val);
    static int PrimaryWeaponStatus(engine::World& world, int index);
    static void PrimaryWeaponStatus(engine::World& world, int index, int status);
    static int SecondaryWeaponStatus(engine::World& world, int index);
    static void SecondaryWeaponStatus(engine::World& world, int index, int status);
    static int SelectedCharacterIndex(engine::World& world);
    static void SelectedCharacterIndex(engine::World& world, int index);
    static int CharacterStatus(engine::World& world, int index);
    static void CharacterStatus(engine::World& world, int index, int status);
    static int PrivacyPolicyAccepted(engine::World& world);
    static void PrivacyPolicyAccepted(engine::World& world, int val);
    static bool IsMusic(engine::World& world);
    static void IsMusic(engine::World& world, bool option);
    static bool IsSFX(engine::World& world);
    static void IsSFX(engine::World& world, bool option);
    // Whether the player has stored a music or sound setting at all; a fresh save has neither.
    static bool HasMusicSetting(engine::World& world);
    static bool HasSFXSetting(engine::World& world);
    // True while the first tutorial is still to be shown (stored 0).
    static bool IsTutorial(engine::World& world);
    // Stores 0 for true and 1 for false: ending the tutorial writes false.
    static void IsTutorial(engine::World& world, bool isTut);
    static bool IsTutorial2(engine::World& world);
    static void IsTutorial2(engine::World& world, bool isTut2);
    // The most kills of one run in survival arena `arena` ("SURVIVAL_BEST" + index, 0 when none).
    static int SurvivalBest(engine::World& world, int arena);
    // Keeps `kills` as the arena's best only when it beats the one stored: a best never drops.
    static void SurvivalBest(engine::World& world, int arena, int kills);

    // Records the completion of the selected mission: unlocks the next one, up to mission 9.
    static void UnlockNextLevel(engine::World& world);

    // Fisher-Yates from the end, in place, with one draw per swap; returns the same array.
    template <class T>
    static std::vector<T>& Shuffler(engine::Random& random, std::vector<T>& array) {
        int n = static_cast<int>(array.size());
        while (n > 1) {
            int k = random.Range(0, n);
            --n;
            std::swap(array[static_cast<std::size_t>(n)], array[static_cast<std::size_t>(k)]);
        }
        return array;
    }

    // Missions are indices 0 to 9.
    static constexpr int kLastLevelIndex = 9;
};
