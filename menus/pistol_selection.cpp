/*
 * Runs the pistol shop, where the clicked index decides what is shown and bought, and the selected
 * index decides which tile is marked and which pistol is stored as the primary weapon. Each
 * opening starts from the stored index and replays a click and a selection on it. Buying and
 * unlocking write a status per pistol to the store and then rebuild the buttons from it, whereas
 * trying changes the buttons alone.
 */
#include "menus/pistol_selection.h"

#include "core/utils.h"
#include "menus/main_menu_mine.h"

IC_REGISTER(PistolSelection, t) {
    t.Field("mainMenuManager", &PistolSelection::mainMenuManager);
    t.Field("selectBtn", &PistolSelection::selectBtn);
    t.Field("buyBtn", &PistolSelection::buyBtn);
    t.Field("tryThisGun", &PistolSelection::tryThisGun);
    t.Field("priceBG", &PistolSelection::priceBG);
    t.Field("priceText", &PistolSelection::priceText);
    t.Field("flare", &PistolSelection::flare);
    t.Field("weaponParent", &PistolSelection::weaponParent);
    t.Field("OnWeaponBought", &PistolSelection::OnWeaponBought);
    t.Field("pistols", &PistolSelection::pistols);
    t.Field("weaponNameText", &PistolSelection::weaponNameText);
    t.Field("noCoinsPanel", &PistolSelection::noCoinsPanel);
    t.Field("clickedWeaponIndex", &PistolSelection::clickedWeaponIndex);
    t.Field("selectors", &PistolSelection::selectors);
    t.Field("list", &PistolSelection::list);
    t.Field("allweapons", &PistolSelection::allweapons);
    // Registered as state rather than as a field; OnEnable fills it from the store on each
    // opening.
    t.State("selectedPrimaryWeaponIndex", &PistolSelection::selectedPrimaryWeaponIndex);
    t.Op("ClickParticularWeapon", &PistolSelection::ClickParticularWeapon);
    t.Op("SelectParticularWeapon", &PistolSelection::SelectParticularWeapon);
    t.Op("DisplayWeapon", &PistolSelection::DisplayWeapon);
    t.Op("UpdateStats", &PistolSelection::UpdateStats);
    t.Op("CheckWeaponLockUnlock", &PistolSelection::CheckWeaponLockUnlock);
    t.Op("BuyWeapon", &PistolSelection::BuyWeapon);
    t.Op("HasCoins", &PistolSelection::HasCoins);
    t.Op("UnlockWeapon", &PistolSelection::UnlockWeapon);
    t.Op("UnlockTryWeapon", &PistolSelection::UnlockTryWeapon);
    t.Op("TryThisGun", &PistolSelection::TryThisGun);
    t.Op("DisableAllSelectors", &PistolSelection::DisableAllSelectors);
    t.Op("DisableAllWeapons", &PistolSelection::DisableAllWeapons);
}

namespace {
constexpr const char* kPistols = "pistols";
}

void PistolSelection::OnEnable() {
    // Pistol 0 is granted on every opening, before any status is read, so that even a fresh store
    // has one owned pistol.
    Utils::PrimaryWeaponStatus(world(), 0, 1);
    list->SetActive(true);
    DisableAllSelectors();
    engine::ElementAt(selectors, 0, "selectors")->SetActive(true);
    // Both indices take the stored value together, so the selection below clears and sets the mark
    // on the same tile and writes the same index back.
    selectedPrimaryWeaponIndex = clickedWeaponIndex = Utils::SelectedPrimaryWeaponIndex(world());
    ClickParticularWeapon(selectedPrimaryWeaponIndex);
    SelectParticularWeapon();
}

// The name, model and buttons follow the click, while the stored primary weapon stays as it is
// until SelectParticularWeapon runs.
void PistolSelection::ClickParticularWeapon(int index) {
    shop::HighlightOnly(pistols, index, kPistols);
    clickedWeaponIndex = index;
    DisplayWeapon(index);
    CheckWeaponLockUnlock(clickedWeaponIndex);
}

void PistolSelection::SelectParticularWeapon() {
    // Uses the old index, so it must precede the assignment. Going from 1 to 3, tile 1 is
    // unmarked, then tile 3 is marked and 3 is stored. Ownership is not checked here.
    shop::SetSelectedMark(pistols, selectedPrimaryWeaponIndex, kPistols, false);
    selectedPrimaryWeaponIndex = clickedWeaponIndex;
    shop::SetSelectedMark(pistols, selectedPrimaryWeaponIndex, kPistols, true);
    Utils::SelectedPrimaryWeaponIndex(world(), selectedPrimaryWeaponIndex);
}

void PistolSelection::DisplayWeapon(int index) {
    shop::ShowModel(allweapons, *engine::ElementAt(pistols, index, kPistols).weapon, *flare,
                    *weaponParent);
    UpdateStats(index);
}

void PistolSelection::UpdateStats(int index) {
    weaponNameText->text = engine::ElementAt(pistols, index, kPistols).weaponName;
}

void PistolSelection::CheckWeaponLockUnlock(int index) {
    // The try control is already a scene object here, so &* merely turns the reference into the
    // pointer that the controls take. A status of 0 means locked; any other value means owned.
    shop::ShowOwnedState({*selectBtn, *buyBtn, &*tryThisGun, *priceBG, *priceText},
                         Utils::PrimaryWeaponStatus(world(), index) != 0,
                         engine::ElementAt(pistols, index, kPistols).price);
}

// Too few coins: the pop-up says so; no log line on this screen.
void PistolSelection::BuyWeapon() {
    const int price = engine::ElementAt(pistols, clickedWeaponIndex, kPistols).price;
    // A failed payment leaves before any status is written, so the pistol stays locked and
    // OnWeaponBought does not fire.
    if (!shop::Pay(price, *mainMenuManager)) {
        noCoinsPanel->SetActive(true);
        return;
    }
    Utils::PrimaryWeaponStatus(world(), clickedWeaponIndex, 1);
    // Reads back the status written just above, so swapping the two lines would leave the buttons
    // in the locked state.
    CheckWeaponLockUnlock(clickedWeaponIndex);
    OnWeaponBought.Invoke();
}

bool PistolSelection::HasCoins(int amount) {
    return shop::HasCoins(world(), amount);
}

// Unlocks without taking coins or raising OnWeaponBought, and does not select the pistol.
void PistolSelection::UnlockWeapon(int index) {
    Utils::PrimaryWeaponStatus(world(), index, 1);
    CheckWeaponLockUnlock(index);
}

void PistolSelection::TryThisGun() {
    UnlockTryWeapon();
}

// Shows the select button as if the pistol were owned, without touching its status. If pistol 2
// has status 0, it can be selected after this call, but the next click on its tile reads 0 again
// and brings the price back.
void PistolSelection::UnlockTryWeapon() {
    shop::LabelSelect(*selectBtn);
    selectBtn->object().SetActive(true);
    tryThisGun->SetActive(false);
    buyBtn->object().SetActive(false);
    priceBG->SetActive(false);
    priceText->object().SetActive(false);
}

void PistolSelection::DisableAllSelectors() {
    shop::HideAll(selectors);
}

void PistolSelection::DisableAllWeapons() {
    shop::HideAll(allweapons);
}
