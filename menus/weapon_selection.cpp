/*
 * Runs the secondary weapon screen, keeping the clicked weapon apart from the selected one. A
 * click moves the highlight, shows the model and name, and sets the controls by ownership;
 * selecting then turns the clicked index into the stored choice. Buying pays first, then records
 * ownership, and does not select the weapon. Ownership, availability and the selected index are
 * read and written through Utils.
 */
#include "menus/weapon_selection.h"

#include "core/utils.h"
#include "engine/scene/log.h"
#include "menus/main_menu_mine.h"

// The strings are the names under which scene data reaches these members, so renaming one here
// also means changing the data that uses it.
IC_REGISTER(WeaponSelection, t) {
    t.Field("mainMenuManager", &WeaponSelection::mainMenuManager);
    t.Field("selectBtn", &WeaponSelection::selectBtn);
    t.Field("buyBtn", &WeaponSelection::buyBtn);
    t.Field("priceBG", &WeaponSelection::priceBG);
    t.Field("priceText", &WeaponSelection::priceText);
    t.Field("flare", &WeaponSelection::flare);
    t.Field("weaponParent", &WeaponSelection::weaponParent);
    t.Field("OnWeaponBought", &WeaponSelection::OnWeaponBought);
    t.Field("weaponStats", &WeaponSelection::weaponStats);
    t.Field("weaponNameText", &WeaponSelection::weaponNameText);
    t.Field("noCoinsPanel", &WeaponSelection::noCoinsPanel);
    t.Field("selectedSecondaryWeaponIndex", &WeaponSelection::selectedSecondaryWeaponIndex);
    t.Field("clickedWeaponIndex", &WeaponSelection::clickedWeaponIndex);
    t.Field("selectors", &WeaponSelection::selectors);
    t.Field("lists", &WeaponSelection::lists);
    t.Field("allweapons", &WeaponSelection::allweapons);
    t.Op("ClickParticularWeapon", &WeaponSelection::ClickParticularWeapon);
    t.Op("SelectParticularWeapon", &WeaponSelection::SelectParticularWeapon);
    t.Op("DisplayWeapon", &WeaponSelection::DisplayWeapon);
    t.Op("UpdateStats", &WeaponSelection::UpdateStats);
    t.Op("CheckWeaponLockUnlock", &WeaponSelection::CheckWeaponLockUnlock);
    t.Op("BuyWeapon", &WeaponSelection::BuyWeapon);
    t.Op("HasCoins", &WeaponSelection::HasCoins);
    t.Op("UnlockWeapon", &WeaponSelection::UnlockWeapon);
    t.Op("UnlockTryWeapon", &WeaponSelection::UnlockTryWeapon);
    t.Op("TryThisGun", &WeaponSelection::TryThisGun);
    t.Op("DisableAllLists", &WeaponSelection::DisableAllLists);
    t.Op("DisableAllSelectors", &WeaponSelection::DisableAllSelectors);
    t.Op("DisableAllWeapons", &WeaponSelection::DisableAllWeapons);
}

namespace {
constexpr const char* kWeapons = "weaponStats";
}

// No list or tab is shown here: the scene data's tab switching does that.
void WeaponSelection::OnEnable() {
    DisableAllLists();
    DisableAllSelectors();
    if (!Utils::IsSecondaryAvailable(world())) return;
    selectedSecondaryWeaponIndex = Utils::SelectedSecondaryWeaponIndex(world());
    // The click must come before the select, which copies clickedWeaponIndex. With a stored index
    // of 2, the click sets clickedWeaponIndex to 2 and the select then marks and stores 2; without
    // the click, it would store whatever was clicked last.
    ClickParticularWeapon(selectedSecondaryWeaponIndex);
    SelectParticularWeapon();
}

void WeaponSelection::ClickParticularWeapon(int index) {
    shop::HighlightOnly(weaponStats, index, kWeapons);
    clickedWeaponIndex = index;
    DisplayWeapon(index);
    CheckWeaponLockUnlock(clickedWeaponIndex);
}

void WeaponSelection::SelectParticularWeapon() {
    // The old mark is cleared while the index still points at it. If the same tile is selected
    // again, its mark goes off and back on, so it ends up shown.
    shop::SetSelectedMark(weaponStats, selectedSecondaryWeaponIndex, kWeapons, false);
    selectedSecondaryWeaponIndex = clickedWeaponIndex;
    shop::SetSelectedMark(weaponStats, selectedSecondaryWeaponIndex, kWeapons, true);
    Utils::SelectedSecondaryWeaponIndex(world(), selectedSecondaryWeaponIndex);
}

void WeaponSelection::DisplayWeapon(int index) {
    shop::ShowModel(allweapons, *engine::ElementAt(weaponStats, index, kWeapons).weapon, *flare,
                    *weaponParent);
    UpdateStats(index);
}

void WeaponSelection::UpdateStats(int index) {
    weaponNameText->text = engine::ElementAt(weaponStats, index, kWeapons).weaponName;
}

void WeaponSelection::CheckWeaponLockUnlock(int index) {
    // The null stands for the try control, which this screen does not have. Any status other than
    // 0 counts as owned.
    shop::ShowOwnedState({*selectBtn, *buyBtn, nullptr, *priceBG, *priceText},
                         Utils::SecondaryWeaponStatus(world(), index) != 0,
                         engine::ElementAt(weaponStats, index, kWeapons).price);
}

void WeaponSelection::BuyWeapon() {
    // The price comes from the clicked record, so a click on another tile changes what is bought.
    const int price = engine::ElementAt(weaponStats, clickedWeaponIndex, kWeapons).price;
    if (!shop::Pay(price, *mainMenuManager)) {
        engine::Log::Info("You do not have enough coins");
        noCoinsPanel->SetActive(true);
        return;
    }
    // Ownership is written before the controls are refreshed, because the refresh reads the status
    // back; the other way round, the buy button would stay up.
    Utils::SecondaryWeaponStatus(world(), clickedWeaponIndex, 1);
    CheckWeaponLockUnlock(clickedWeaponIndex);
    Utils::IsSecondaryAvailable(world(), true);
    // Raised last, so listeners find the coins taken, the weapon owned and secondaries available.
    OnWeaponBought.Invoke();
}

bool WeaponSelection::HasCoins(int amount) {
    return shop::HasCoins(world(), amount);
}

void WeaponSelection::UnlockWeapon(int index) {
    // Grants the weapon without taking coins; the refresh below then reads the new status.
    Utils::SecondaryWeaponStatus(world(), index, 1);
    CheckWeaponLockUnlock(index);
}

// The select button is made ready but left as it was shown or hidden.
void WeaponSelection::UnlockTryWeapon(int) {
    // Ownership is not written here, so the next CheckWeaponLockUnlock on a locked weapon brings
    // the buy button and price back.
    shop::LabelSelect(*selectBtn);
    buyBtn->object().SetActive(false);
    priceBG->SetActive(false);
    priceText->object().SetActive(false);
}

void WeaponSelection::TryThisGun() {}

void WeaponSelection::DisableAllLists() {
    shop::HideAll(lists);
}

void WeaponSelection::DisableAllSelectors() {
    shop::HideAll(selectors);
}

void WeaponSelection::DisableAllWeapons() {
    shop::HideAll(allweapons);
}
