/*
 * Keeps the player's progress as integers under string keys in the settings store of the world
 * passed in. Nearly all access passes through the small Get and Set helpers, and nothing is
 * cached, so a read always asks the store again. Since an absent key reads as 0, that value has to
 * be a sensible starting state for each entry. AddCoins, the SurvivalBest setter and
 * UnlockNextLevel build on the plain accessors by reading first and then writing.
 */
#include "core/utils.h"

#include "engine/platform/settings_store.h"
#include "engine/scene/log.h"
#include "engine/scene/range_checks.h"
#include "engine/scene/world.h"

namespace {

// The fallback of 0 gives a fresh save its starting state: no coins, index 0 selected, statuses 0
// and tutorials still to show. Changing it would alter all of these at once.
int Get(engine::World& world, const std::string& key) {
    return world.store().GetInt(key, 0);
}
void Set(engine::World& world, const std::string& key, int value) {
    world.store().SetInt(key, value);
}
// Appends the decimal index to the base, so "LEVEL_STATUS" with 3 gives "LEVEL_STATUS3". The index
// is not range-checked; each distinct number simply names its own key.
std::string Indexed(const char* base, int index) {
    return base + std::to_string(index);
}

}  // namespace

int Utils::Coins(engine::World& world) {
    return Get(world, "COINS");
}
void Utils::Coins(engine::World& world, int coins) {
    Set(world, "COINS", coins);
}
void Utils::AddCoins(engine::World& world, int amount) {
    const int before = Coins(world);
    bool held = false;
    // The sum can be held at a limit but is not stopped at zero: 50 coins with an amount of -80
    // stores -30, so a caller charging a price must check the balance first.
    const int total = engine::SaturatingAdd(before, amount, &held);
    // The held total is still stored below; the branch only adds the log line.
    if (held)
        engine::Log::Once(engine::LogLevel::Warning, "COINS held",
                          "COINS: " + std::to_string(before) + " + " + std::to_string(amount) +
                              " leaves the 32-bit range; held at " + std::to_string(total) +
                              " (said once a run)");
    Coins(world, total);
}
int Utils::SelectedLevelIndex(engine::World& world) {
    return Get(world, "SELECTED_LEVEL");
}
void Utils::SelectedLevelIndex(engine::World& world, int index) {
    Set(world, "SELECTED_LEVEL", index);
}
int Utils::LevelStatus(engine::World& world, int index) {
    return Get(world, Indexed("LEVEL_STATUS", index));
}
void Utils::LevelStatus(engine::World& world, int index, int status) {
    Set(world, Indexed("LEVEL_STATUS", index), status);
}
int Utils::SelectedModeIndex(engine::World& world) {
    return Get(world, "SELECTED_MODE");
}
void Utils::SelectedModeIndex(engine::World& world, int index) {
    Set(world, "SELECTED_MODE", index);
}
void Utils::SetSelectedMultiplayerMapIndex(engine::World& world, int index) {
    Set(world, "SELECTED_MULTIPLAYER", index);
}
int Utils::GetSelectedMultiplayerMapIndex(engine::World& world) {
    return Get(world, "SELECTED_MULTIPLAYER");
}
int Utils::SelectedPrimaryWeaponIndex(engine::World& world) {
    return Get(world, "SELECTED_PRIMARY_WEAPON");
}
void Utils::SelectedPrimaryWeaponIndex(engine::World& world, int index) {
    Set(world, "SELECTED_PRIMARY_WEAPON", index);
}
int Utils::SelectedSecondaryWeaponIndex(engine::World& world) {
    return Get(world, "SELECTED_SECONDARY_WEAPON");
}
void Utils::SelectedSecondaryWeaponIndex(engine::World& world, int index) {
    Set(world, "SELECTED_SECONDARY_WEAPON", index);
}
bool Utils::IsSecondaryAvailable(engine::World& world) {
    // Only a stored 1 counts as true; an absent key or another number reads as false.
    return Get(world, "SECONDARY_AVAILABLE") == 1;
}
void Utils::IsSecondaryAvailable(engine::World& world, bool val) {
    Set(world, "SECONDARY_AVAILABLE", val ? 1 : 0);
}
int Utils::PrimaryWeaponStatus(engine::World& world, int index) {
    return Get(world, Indexed("WEAPON_PRIMARY_STATUS", index));
}
void Utils::PrimaryWeaponStatus(engine::World& world, int index, int status) {
    Set(world, Indexed("WEAPON_PRIMARY_STATUS", index), status);
}
int Utils::SecondaryWeaponStatus(engine::World& world, int index) {
    return Get(world, Indexed("WEAPON_SECONDARY_STATUS", index));
}
void Utils::SecondaryWeaponStatus(engine::World& world, int index, int status) {
    Set(world, Indexed("WEAPON_SECONDARY_STATUS", index), status);
}
int Utils::SelectedCharacterIndex(engine::World& world) {
    return Get(world, "SELECTED_CHARACTER");
}
void Utils::SelectedCharacterIndex(engine::World& world, int index) {
    Set(world, "SELECTED_CHARACTER", index);
}
int Utils::CharacterStatus(engine::World& world, int index) {
    return Get(world, Indexed("CHARACTER_STATUS", index));
}
void Utils::CharacterStatus(engine::World& world, int index, int status) {
    Set(world, Indexed("CHARACTER_STATUS", index), status);
}
int Utils::PrivacyPolicyAccepted(engine::World& world) {
    return Get(world, "POLICY_ACCEPTED");
}
void Utils::PrivacyPolicyAccepted(engine::World& world, int val) {
    Set(world, "POLICY_ACCEPTED", val);
}
bool Utils::IsMusic(engine::World& world) {
    return Get(world, "MUSIC") == 1;
}
void Utils::IsMusic(engine::World& world, bool option) {
    Set(world, "MUSIC", option ? 1 : 0);
}
bool Utils::IsSFX(engine::World& world) {
    return Get(world, "SFX") == 1;
}
void Utils::IsSFX(engine::World& world, bool option) {
    Set(world, "SFX", option ? 1 : 0);
}
bool Utils::HasMusicSetting(engine::World& world) {
    // IsMusic gives false both for a stored 0 and for no entry, so this key check is what tells a
    // player's choice of off from a save that has none yet.
    return world.store().HasKey("MUSIC");
}
bool Utils::HasSFXSetting(engine::World& world) {
    return world.store().HasKey("SFX");
}
bool Utils::IsTutorial(engine::World& world) {
    // The sense is inverted against the other stored booleans, so that an absent key, read as 0,
    // means the tutorial is still due. Storing 1 for true here would make a fresh save skip it.
    return Get(world, "IsTut") == 0;
}
void Utils::IsTutorial(engine::World& world, bool isTut) {
    Set(world, "IsTut", isTut ? 0 : 1);
}
bool Utils::IsTutorial2(engine::World& world) {
    return Get(world, "IsTut2") == 0;
}
void Utils::IsTutorial2(engine::World& world, bool isTut2) {
    Set(world, "IsTut2", isTut2 ? 0 : 1);
}
int Utils::SurvivalBest(engine::World& world, int arena) {
    return Get(world, Indexed("SURVIVAL_BEST", arena));
}
void Utils::SurvivalBest(engine::World& world, int arena, int kills) {
    // The comparison is strict, so an equal score writes nothing, and a run of 0 kills in an arena
    // without a record creates no key.
    if (kills > SurvivalBest(world, arena)) Set(world, Indexed("SURVIVAL_BEST", arena), kills);
}

void Utils::UnlockNextLevel(engine::World& world) {
    const int i = SelectedLevelIndex(world);
    // With mission 8 selected, 8 <= 8 holds and mission 9 gets status 1; with 9 selected nothing
    // is written, as no mission follows. The selection itself stays where it was.
    if (i <= kLastLevelIndex - 1) LevelStatus(world, i + 1, 1);
}
