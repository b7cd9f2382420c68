#pragma once
// The character shop: tiles of the playable characters, a showcase of the clicked one, and under
// it the select button (owned) or the buy and try buttons with the price (locked).
#include <vector>

#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"
#include "menus/shop_items.h"

class MainMenuMine;

class CharacterSelection : public engine::Behaviour {
    IC_BEHAVIOUR(CharacterSelection)
public:
    engine::Ref<MainMenuMine> mainMenuManager;
    engine::Ref<engine::Button> selectBtn;
    engine::Ref<engine::Button> buyBtn;
    engine::Ref<engine::Button> tryCharacterBtn;
    engine::Ref<engine::SceneObject> priceBG;
    engine::Ref<engine::Text> priceText;
    engine::Ref<engine::SceneObject> flare;
    engine::Ref<engine::SceneObject> charactersParent;
    engine::EventHook OnCharacterBought;
    std::vector<CharacterStats> characterStats;
    engine::Ref<engine::Text> characterNameText;
    engine::Ref<engine::SceneObject> noCoinsPanel;
    int selectedCharacterIndex = 0;
    int clickedCharacterIndex = 0;
    std::vector<engine::Ref<engine::SceneObject>> selectors;
    std::vector<engine::Ref<engine::SceneObject>> lists;
    std::vector<engine::Ref<engine::SceneObject>> allCharacters;

    void ClickParticularCharacter(int index);
    // Stores the clicked item as the one played, owned or not.
    void SelectParticularCharacter();
    void DisplayCharacter(int index);
    void UpdateStats(int index);
    void CheckCharacterLockUnlock(int index);
    void BuyCharacter();
    bool HasCoins(int amount);
    void UnlockCharacter(int index);
    void TryThisCharacter();
    void UnlockTryCharacter();
    void DisableAllLists();
    void DisableAllSelectors();
    void DisableAllCharacters();

    void OnEnable() override;

private:
    shop::Controls Controls() const;
};
