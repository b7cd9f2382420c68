#pragma once
// The item records of the three shop screens and the steps the screens share. The screens keep
// their own field and operation names (scene data and the loadout refer to them); what they do
// alike lives here once. A tile has at fixed child positions: 4 the click highlight, 5 the
// selected mark.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/field_codec.h"
#include "engine/scene/range_checks.h"
#include "engine/ui/ui.h"

struct CharacterStats {
    std::string characterName;
    engine::Ref<engine::SceneObject> character;  // the model in the showcase
    int32_t price = 0;                           // coins
    engine::Ref<engine::Button> level_UI_Btn;    // the tile in the list

    static void Describe(engine::RecordBuilder<CharacterStats>& r);
};

// Secondary weapons and pistols are laid out alike but are records of their own.
template <int Kind>
struct GunStats {
    std::string weaponName;
    engine::Ref<engine::SceneObject> weapon;
    int32_t price = 0;
    engine::Ref<engine::Button> level_UI_Btn;

    static void Describe(engine::RecordBuilder<GunStats>& r) {
        r.Field("weaponName", &GunStats::weaponName);
        r.Field("weapon", &GunStats::weapon);
        r.Field("price", &GunStats::price);
        r.Field("level_UI_Btn", &GunStats::level_UI_Btn);
    }
};
using WeaponStats = GunStats<0>;
using PistolStats = GunStats<1>;

class MainMenuMine;

namespace shop {

constexpr std::size_t kClickHighlight = 4;
constexpr std::size_t kSelectedMark = 5;

template <class Stats>
engine::SceneObject& Tile(const std::vector<Stats>& items, int index, const char* list) {
    return engine::ElementAt(items, index, list).level_UI_Btn->object();
}

// Every click on a shop tile starts here: only the tile at `index` shows the click highlight.
template <class Stats>
void HighlightOnly(const std::vector<Stats>& items, int index, const char* list) {
    for (const Stats& s : items) s.level_UI_Btn->object().Child(kClickHighlight).SetActive(false);
    Tile(items, index, list).Child(kClickHighlight).SetActive(true);
}

template <class Stats>
void SetSelectedMark(const std::vector<Stats>& items, int index, const char* list, bool on) {
    Tile(items, index, list).Child(kSelectedMark).SetActive(on);
}

void HideAll(const std::vector<engine::Ref<engine::SceneObject>>& objects);
// The showcase: `model` alone among `all`, both tween animations restarted from their start.
void ShowModel(const std::vector<engine::Ref<engine::SceneObject>>& all, engine::SceneObject& model,
               engine::SceneObject& flare, engine::SceneObject& parent);

// The buttons and price under the showcase; `tryControl` is null on a screen without one.
struct Controls {
    engine::Button& selectBtn;
    engine::Button& buyBtn;
    engine::SceneObject* tryControl;
    engine::SceneObject& priceBG;
    engine::Text& priceText;
};
void ShowOwnedState(const Controls& c, bool owned, int price);

// True when the coins stored in `world` pay `amount`.
bool HasCoins(engine::World& world, int amount);
// Takes `price` from the balance and refreshes the menu's coin texts; false (nothing paid) when
// the balance is short.
bool Pay(int price, MainMenuMine& menu);
// The try action's part on the select button: labelled "SELECT" and interactable.
void LabelSelect(engine::Button& selectBtn);

}  // namespace shop
