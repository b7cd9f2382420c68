#include "core/utils.h"

#include "engine/log.h"
#include "engine/range_checks.h"
#include "engine/settings_store.h"
#include "engine/world.h"

namespace {

engine::SettingsStore& Store() {
    return engine::World::Current().store();
}
int Get(const std::string& key) {
    return Store().GetInt(key, 0);
}
void Set(const std::string& key, int value) {
    Store().SetInt(key, value);
}
std::string Indexed(const char* base, int index) {
    return base + std::to_string(index);
}

}  // namespace

int Utils::Coins() {
    return Get("COINS");
}
void Utils::Coins(int coins) {
    Set("COINS", coins);
}
void Utils::AddCoins(int amount) {
    const int before = Coins();
    bool held = false;
    const int total = engine::SaturatingAdd(before, amount, &held);
    if (held)
        engine::Log::Once(engine::LogLevel::Warning, "COINS held",
                          "COINS: " + std::to_string(before) + " + " + std::to_string(amount) +
                              " leaves the 32-bit range; held at " + std::to_string(total) +
                              " (said once a run)");
    Coins(total);
}
int Utils::SelectedLevelIndex() {
    return Get("SELECTED_LEVEL");
}
void Utils::SelectedLevelIndex(int index) {
    Set("SELECTED_LEVEL", index);
}
int Utils::LevelStatus(int index) {
    return Get(Indexed("LEVEL_STATUS", index));
}
void Utils::LevelStatus(int index, int status) {
    Set(Indexed("LEVEL_STATUS", index), status);
}
int Utils::SelectedModeIndex() {
    return Get("SELECTED_MODE");
}
void Utils::SelectedModeIndex(int index) {
    Set("SELECTED_MODE", index);
}
void Utils::SetSelectedMultiplayerMapIndex(int index) {
    Set("SELECTED_MULTIPLAYER", index);
}
int Utils::GetSelectedMultiplayerMapIndex() {
    return Get("SELECTED_MULTIPLAYER");
}
int Utils::SelectedPrimaryWeaponIndex() {
    return Get("SELECTED_PRIMARY_WEAPON");
}
void Utils::SelectedPrimaryWeaponIndex(int index) {
    Set("SELECTED_PRIMARY_WEAPON", index);
}
int Utils::SelectedSecondaryWeaponIndex() {
    return Get("SELECTED_SECONDARY_WEAPON");
}
void Utils::SelectedSecondaryWeaponIndex(int index) {
    Set("SELECTED_SECONDARY_WEAPON", index);
}
bool Utils::IsSecondaryAvailable() {
    return Get("SECONDARY_AVAILABLE") == 1;
}
void Utils::IsSecondaryAvailable(bool val) {
    Set("SECONDARY_AVAILABLE", val ? 1 : 0);
}
int Utils::PrimaryWeaponStatus(int index) {
    return Get(Indexed("WEAPON_PRIMARY_STATUS", index));
}
void Utils::PrimaryWeaponStatus(int index, int status) {
    Set(Indexed("WEAPON_PRIMARY_STATUS", index), status);
}
int Utils::SecondaryWeaponStatus(int index) {
    return Get(Indexed("WEAPON_SECONDARY_STATUS", index));
}
void Utils::SecondaryWeaponStatus(int index, int status) {
    Set(Indexed("WEAPON_SECONDARY_STATUS", index), status);
}
int Utils::SelectedCharacterIndex() {
    return Get("SELECTED_CHARACTER");
}
void Utils::SelectedCharacterIndex(int index) {
    Set("SELECTED_CHARACTER", index);
}
int Utils::CharacterStatus(int index) {
    return Get(Indexed("CHARACTER_STATUS", index));
}
void Utils::CharacterStatus(int index, int status) {
    Set(Indexed("CHARACTER_STATUS", index), status);
}
int Utils::PrivacyPolicyAccepted() {
    return Get("POLICY_ACCEPTED");
}
void Utils::PrivacyPolicyAccepted(int val) {
    Set("POLICY_ACCEPTED", val);
}
bool Utils::IsMusic() {
    return Get("MUSIC") == 1;
}
void Utils::IsMusic(bool option) {
    Set("MUSIC", option ? 1 : 0);
}
bool Utils::IsSFX() {
    return Get("SFX") == 1;
}
void Utils::IsSFX(bool option) {
    Set("SFX", option ? 1 : 0);
}
bool Utils::HasMusicSetting() {
    return Store().HasKey("MUSIC");
}
bool Utils::HasSFXSetting() {
    return Store().HasKey("SFX");
}
bool Utils::IsTutorial() {
    return Get("IsTut") == 0;
}
void Utils::IsTutorial(bool isTut) {
    Set("IsTut", isTut ? 0 : 1);
}
bool Utils::IsTutorial2() {
    return Get("IsTut2") == 0;
}
void Utils::IsTutorial2(bool isTut2) {
    Set("IsTut2", isTut2 ? 0 : 1);
}
int Utils::SurvivalBest(int arena) {
    return Get(Indexed("SURVIVAL_BEST", arena));
}
void Utils::SurvivalBest(int arena, int kills) {
    if (kills > SurvivalBest(arena)) Set(Indexed("SURVIVAL_BEST", arena), kills);
}

void Utils::UnlockNextLevel() {
    const int i = SelectedLevelIndex();
    if (i <= kLastLevelIndex - 1) LevelStatus(i + 1, 1);
}
