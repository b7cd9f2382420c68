/*
 * Declares the scene behaviour behind the pistol screen: its widget references, the records of the
 * items on sale, and the operations to click, buy, select and try one. Two indices hold its state,
 * one for the clicked item and one for the selected item. MainMenuMine is only forward declared,
 * so a source file that uses its members must include that class's header.
 */
#pragma once
// The pistol shop: the primary weapons. The first pistol is always owned.
#include <vector>

#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"
#include "menus/shop_items.h"

class MainMenuMine;

class PistolSelection : public engine::Behaviour {
    IC_BEHAVIOUR(PistolSelection)
public:
    engine::Ref<MainMenuMine> mainMenuManager;
    engine::Ref<engine::Button> selectBtn;
    engine::Ref<engine::Button> buyBtn;
    engine::Ref<engine::SceneObject> tryThisGun;  // the try control, shown while locked
    engine::Ref<engine::SceneObject> priceBG;
    engine::Ref<engine::Text> priceText;
    engine::Ref<engine::SceneObject> flare;
    engine::Ref<engine::SceneObject> weaponParent;
    engine::EventHook OnWeaponBought;
    std::vector<PistolStats> pistols;
    engine::Ref<engine::Text> weaponNameText;
    engine::Ref<engine::SceneObject> noCoinsPanel;
    // Index into `pistols`, open to outside writes, unlike the selected index below.
    int clickedWeaponIndex = 0;
    std::vector<engine::Ref<engine::SceneObject>> selectors;
    engine::Ref<engine::SceneObject> list;
    std::vector<engine::Ref<engine::SceneObject>> allweapons;

    void ClickParticularWeapon(int index);
    void SelectParticularWeapon();
    void DisplayWeapon(int index);
    void UpdateStats(int index);
    void CheckWeaponLockUnlock(int index);
    void BuyWeapon();
    bool HasCoins(int amount);
    void UnlockWeapon(int index);
    void UnlockTryWeapon();
    void TryThisGun();
    void DisableAllSelectors();
    void DisableAllWeapons();

    void OnEnable() override;

    // Lets other code read the private index without being able to write it.
    int SelectedPrimaryWeaponIndex() const { return selectedPrimaryWeaponIndex; }

private:
    int selectedPrimaryWeaponIndex = 0;
};
