#pragma once
// The secondary weapon shop. The player has no secondary weapon until one is bought, so a first
// opening clicks and selects nothing; buying any one makes secondaries available in play.
#include <vector>

#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"
#include "menus/shop_items.h"

class MainMenuMine;

class WeaponSelection : public engine::Behaviour {
    IC_BEHAVIOUR(WeaponSelection)
public:
    engine::Ref<MainMenuMine> mainMenuManager;
    engine::Ref<engine::Button> selectBtn;
    engine::Ref<engine::Button> buyBtn;
    engine::Ref<engine::SceneObject> priceBG;
    engine::Ref<engine::Text> priceText;
    engine::Ref<engine::SceneObject> flare;
    engine::Ref<engine::SceneObject> weaponParent;
    engine::EventHook OnWeaponBought;
    std::vector<WeaponStats> weaponStats;
    engine::Ref<engine::Text> weaponNameText;
    engine::Ref<engine::SceneObject> noCoinsPanel;
    int selectedSecondaryWeaponIndex = 0;
    int clickedWeaponIndex = 0;
    std::vector<engine::Ref<engine::SceneObject>> selectors;
    std::vector<engine::Ref<engine::SceneObject>> lists;
    std::vector<engine::Ref<engine::SceneObject>> allweapons;

    void ClickParticularWeapon(int index);
    void SelectParticularWeapon();
    void DisplayWeapon(int index);
    void UpdateStats(int index);
    void CheckWeaponLockUnlock(int index);
    void BuyWeapon();
    bool HasCoins(int amount);
    void UnlockWeapon(int index);
    // Its argument is not used.
    void UnlockTryWeapon(int unused);
    // Does nothing on this screen: a tried secondary is reached through UnlockTryWeapon.
    void TryThisGun();
    void DisableAllLists();
    void DisableAllSelectors();
    void DisableAllWeapons();

    void OnEnable() override;
};
