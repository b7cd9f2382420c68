/*
 * Keeps two indices apart: the clicked character, which drives the showcase, the name and the
 * buttons, and the selected one, which carries the mark and is written to the store through Utils.
 * Opening the screen reads the stored index and passes it through the click step and then the
 * select step. Clicking changes only what is shown, while selecting copies the clicked index over
 * the selected one. Ownership is a stored status per character, and the buttons are worked out
 * from it again after a click, a purchase or an unlock.
 */
#include "menus/character_selection.h"

#include "core/utils.h"
#include "engine/scene/log.h"
#include "menus/main_menu_mine.h"

IC_REGISTER(CharacterSelection, t) {
    t.Field("mainMenuManager", &CharacterSelection::mainMenuManager);
    t.Field("selectBtn", &CharacterSelection::selectBtn);
    t.Field("buyBtn", &CharacterSelection::buyBtn);
    t.Field("tryCharacterBtn", &CharacterSelection::tryCharacterBtn);
    t.Field("priceBG", &CharacterSelection::priceBG);
    t.Field("priceText", &CharacterSelection::priceText);
    t.Field("flare", &CharacterSelection::flare);
    t.Field("charactersParent", &CharacterSelection::charactersParent);
    t.Field("OnCharacterBought", &CharacterSelection::OnCharacterBought);
    t.Field("characterStats", &CharacterSelection::characterStats);
    t.Field("characterNameText", &CharacterSelection::characterNameText);
    t.Field("noCoinsPanel", &CharacterSelection::noCoinsPanel);
    // Values set here for the two indices do not outlast the opening of the screen, since OnEnable
    // replaces both with the stored index.
    t.Field("selectedCharacterIndex", &CharacterSelection::selectedCharacterIndex);
    t.Field("clickedCharacterIndex", &CharacterSelection::clickedCharacterIndex);
    t.Field("selectors", &CharacterSelection::selectors);
    t.Field("lists", &CharacterSelection::lists);
    t.Field("allCharacters", &CharacterSelection::allCharacters);
    t.Op("ClickParticularCharacter", &CharacterSelection::ClickParticularCharacter);
    t.Op("SelectParticularCharacter", &CharacterSelection::SelectParticularCharacter);
    t.Op("DisplayCharacter", &CharacterSelection::DisplayCharacter);
    t.Op("UpdateStats", &CharacterSelection::UpdateStats);
    t.Op("CheckCharacterLockUnlock", &CharacterSelection::CheckCharacterLockUnlock);
    t.Op("BuyCharacter", &CharacterSelection::BuyCharacter);
    t.Op("HasCoins", &CharacterSelection::HasCoins);
    t.Op("UnlockCharacter", &CharacterSelection::UnlockCharacter);
    t.Op("TryThisCharacter", &CharacterSelection::TryThisCharacter);
    t.Op("UnlockTryCharacter", &CharacterSelection::UnlockTryCharacter);
    t.Op("DisableAllLists", &CharacterSelection::DisableAllLists);
    t.Op("DisableAllSelectors", &CharacterSelection::DisableAllSelectors);
    t.Op("DisableAllCharacters", &CharacterSelection::DisableAllCharacters);
}

namespace {
// Same text as the registered field name; it goes along with the indexed lookups of that list.
constexpr const char* kCharacters = "characterStats";
}

void CharacterSelection::OnEnable() {
    // Every list and every highlight off, so only the stored character's show below.
    DisableAllLists();
    DisableAllSelectors();
    // The stored character is the one the shop opens on.
    selectedCharacterIndex = Utils::SelectedCharacterIndex(world());
    // Clicked and selected at once: its stats, lock state and highlight show.
    ClickParticularCharacter(selectedCharacterIndex);
    // Has to come after the click, because it copies clickedCharacterIndex; run first, it would
    // store whatever index was clicked before.
    SelectParticularCharacter();
    // The first list and selector are the ones the shop opens on.
    engine::ElementAt(lists, 0, "lists")->SetActive(true);
    engine::ElementAt(selectors, 0, "selectors")->SetActive(true);
}

// Browsing only: neither the stored selection nor the selected mark moves until
// SelectParticularCharacter runs.
void CharacterSelection::ClickParticularCharacter(int index) {
    shop::HighlightOnly(characterStats, index, kCharacters);
    clickedCharacterIndex = index;
    DisplayCharacter(index);
    CheckCharacterLockUnlock(clickedCharacterIndex);
}

void CharacterSelection::SelectParticularCharacter() {
    // The old mark is cleared before the index is overwritten, as the old position is lost
    // afterwards. With 0 selected and 2 clicked, tile 0 loses its mark, the index becomes 2, tile
    // 2 gains the mark and 2 is stored.
    shop::SetSelectedMark(characterStats, selectedCharacterIndex, kCharacters, false);
    selectedCharacterIndex = clickedCharacterIndex;
    shop::SetSelectedMark(characterStats, selectedCharacterIndex, kCharacters, true);
    Utils::SelectedCharacterIndex(world(), selectedCharacterIndex);
}

void CharacterSelection::DisplayCharacter(int index) {
    // The model is taken from the tile's own entry, not by using index on allCharacters.
    shop::ShowModel(allCharacters, *engine::ElementAt(characterStats, index, kCharacters).character,
                    *flare, *charactersParent);
    UpdateStats(index);
}

void CharacterSelection::UpdateStats(int index) {
    characterNameText->text = engine::ElementAt(characterStats, index, kCharacters).characterName;
}

shop::Controls CharacterSelection::Controls() const {
    // The order is positional and must match shop::Controls. The try control is handed over as a
    // scene object pointer, hence the step from the button to its object.
    return {*selectBtn, *buyBtn, &tryCharacterBtn->object(), *priceBG, *priceText};
}

void CharacterSelection::CheckCharacterLockUnlock(int index) {
    // Any status other than 0 counts as owned.
    shop::ShowOwnedState(Controls(), Utils::CharacterStatus(world(), index) != 0,
                         engine::ElementAt(characterStats, index, kCharacters).price);
}

// Buying does not select the item.
void CharacterSelection::BuyCharacter() {
    // The price is that of the clicked character, not the selected one: with 0 selected and 3
    // clicked, entry 3 is paid for and 0 stays selected.
    const int price = engine::ElementAt(characterStats, clickedCharacterIndex, kCharacters).price;
    if (!shop::Pay(price, *mainMenuManager)) {
        engine::Log::Info("You do not have enough coins");
        noCoinsPanel->SetActive(true);
        return;
    }
    // Reached only once Pay has succeeded. The status is written before the buttons are refreshed,
    // as they read it back, and the event fires last so that its listeners find the purchase
    // stored.
    Utils::CharacterStatus(world(), clickedCharacterIndex, 1);
    CheckCharacterLockUnlock(clickedCharacterIndex);
    OnCharacterBought.Invoke();
}

bool CharacterSelection::HasCoins(int amount) {
    return shop::HasCoins(world(), amount);
}

// Grants ownership without payment and without raising OnCharacterBought; the clicked index stays
// as it was.
void CharacterSelection::UnlockCharacter(int index) {
    Utils::CharacterStatus(world(), index, 1);
    CheckCharacterLockUnlock(index);
}

void CharacterSelection::TryThisCharacter() {
    UnlockTryCharacter();
}

// The store is left alone: on the next opening the item shows its price again.
void CharacterSelection::UnlockTryCharacter() {
    // Sets the controls directly instead of going through CheckCharacterLockUnlock, which would
    // read the unchanged status and bring the price back.
    shop::LabelSelect(*selectBtn);
    selectBtn->object().SetActive(true);
    tryCharacterBtn->object().SetActive(false);
    buyBtn->object().SetActive(false);
    priceBG->SetActive(false);
    priceText->object().SetActive(false);
}

void CharacterSelection::DisableAllLists() {
    shop::HideAll(lists);
}

void CharacterSelection::DisableAllSelectors() {
    shop::HideAll(selectors);
}

void CharacterSelection::DisableAllCharacters() {
    shop::HideAll(allCharacters);
}
