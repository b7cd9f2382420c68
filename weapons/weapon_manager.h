#pragma once
// The player's two weapon sets: every pistol (unlimited ammunition) and every secondary gun
// (limited magazine, cool-down) sit as inactive gun models under the character. The loadout
// switches on the one of each kind the player chose in the shop, swaps between them when the
// player taps the weapon buttons of the HUD, and when the secondary runs dry hands back the
// pistol, shows the reload overlay and refills the secondary once its cool-down has passed.
#include <vector>

#include "engine/scene/registry.h"

class PlayerController;
class UIManager;
class Weapon;

class WeaponManager : public engine::Behaviour {
    IC_BEHAVIOUR(WeaponManager)
public:
    // The HUD's weapon buttons live in "Gameplay", which is loaded after the mission: they reach
    // the player's loadout through this handle ("@WeaponManager").
    static inline engine::Ref<WeaponManager> Instance;

    engine::Ref<PlayerController> playerController;
    // One gun model per index of "SELECTED_PRIMARY_WEAPON" / "SELECTED_SECONDARY_WEAPON".
    std::vector<engine::Ref<engine::SceneObject>> primaryWeapons;
    std::vector<engine::Ref<engine::SceneObject>> secondaryWeapons;

    // Run-time state.
    engine::Ref<Weapon> currentWeapon;  // made current by the last selection or refill
    bool doCheck = false;               // a secondary cool-down is running
    double initT = 0;                   // end of that cool-down, game time in seconds

    // The stored pistol becomes the only active gun.
    void SelectPrimaryWeapon();
    // The HUD's primary button: the same as SelectPrimaryWeapon.
    void SwitchToPrimary();
    // The stored secondary becomes the only active gun, with a full magazine; nothing happens
    // while the player owns no secondary.
    void SelectSecondaryWeapon();
    // The secondary's magazine is empty: back to the pistol, and the secondary is refilled after
    // `reloadTime` seconds of game time.
    void ReloadSecondaryWeapon(float reloadTime);
    // Every gun of both sets on or off; the current weapon stays what it was.
    void ShowHideAllWeapons(bool show);
    // Leaves the level for the main menu.
    void LoadMainMenu();

    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    engine::Task ActivationSequence();
    engine::Task MainMenuLoad();
    void RefillSecondaryWeapon();
    // Switches off every gun, pistols first, then switches `set`[`index`] on and makes it current.
    void MakeOnlyActive(const std::vector<engine::Ref<engine::SceneObject>>& set, int index,
                        const char* setName);
    void SetAllActive(bool active);
    // The Weapon of gun model `index` of a set; a missing model or Weapon stops the operation.
    static Weapon& WeaponAt(const std::vector<engine::Ref<engine::SceneObject>>& set, int index,
                            const char* setName);
    static UIManager& Hud();
};
