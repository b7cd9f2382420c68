#pragma once
// The only door to the player's saved progress, and the game-wide flags that scenes use to talk
// to each other. Every key of the game's progress is read and written here and nowhere else.
// The one store state that is not the game's lives in the engine: the daily reward calendar
// (engine/daily_rewards.h) keeps its own two keys, the day of its last claim and its streak, as
// a platform calendar does; what a claim pays still comes here, through its hooks.
#include <string>
#include <utility>
#include <vector>

#include "engine/random.h"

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
    static int Coins();
    static void Coins(int coins);
    // Adds `amount` (a reward, or a negative price) to the stored coins. The total is held at the
    // 32-bit limits instead of wrapping, with one warning line per run the first time it is.
    static void AddCoins(int amount);
    static int SelectedLevelIndex();
    static void SelectedLevelIndex(int index);
    static int LevelStatus(int index);
    static void LevelStatus(int index, int status);
    static int SelectedModeIndex();
    static void SelectedModeIndex(int index);
    static void SetSelectedMultiplayerMapIndex(int index);
    static int GetSelectedMultiplayerMapIndex();
    static int SelectedPrimaryWeaponIndex();
    static void SelectedPrimaryWeaponIndex(int index);
    static int SelectedSecondaryWeaponIndex();
    static void SelectedSecondaryWeaponIndex(int index);
    static bool IsSecondaryAvailable();
    static void IsSecondaryAvailable(bool val);
    static int PrimaryWeaponStatus(int index);
    static void PrimaryWeaponStatus(int index, int status);
    static int SecondaryWeaponStatus(int index);
    static void SecondaryWeaponStatus(int index, int status);
    static int SelectedCharacterIndex();
    static void SelectedCharacterIndex(int index);
    static int CharacterStatus(int index);
    static void CharacterStatus(int index, int status);
    static int PrivacyPolicyAccepted();
    static void PrivacyPolicyAccepted(int val);
    static bool IsMusic();
    static void IsMusic(bool option);
    static bool IsSFX();
    static void IsSFX(bool option);
    // Whether the player has stored a music or sound setting at all; a fresh save has neither.
    static bool HasMusicSetting();
    static bool HasSFXSetting();
    // True while the first tutorial is still to be shown (stored 0).
    static bool IsTutorial();
    // Stores 0 for true and 1 for false: ending the tutorial writes false.
    static void IsTutorial(bool isTut);
    static bool IsTutorial2();
    static void IsTutorial2(bool isTut2);
    // The most kills of one run in survival arena `arena` ("SURVIVAL_BEST" + index, 0 when none).
    static int SurvivalBest(int arena);
    // Keeps `kills` as the arena's best only when it beats the one stored: a best never drops.
    static void SurvivalBest(int arena, int kills);

    // Records the completion of the selected mission: unlocks the next one, up to mission 9.
    static void UnlockNextLevel();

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
