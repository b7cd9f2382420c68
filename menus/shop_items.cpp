/*
 * Carries out the steps the shop screens share: swapping the showcased model, switching the
 * controls between owned and locked, and taking coins. The functions keep no state of their own;
 * they work on the objects passed in and on the balance that Utils reads and writes through the
 * world.
 */
#include "menus/shop_items.h"

#include "core/utils.h"
#include "engine/motion/tween.h"
#include "menus/main_menu_mine.h"

void CharacterStats::Describe(engine::RecordBuilder<CharacterStats>& r) {
    r.Field("characterName", &CharacterStats::characterName);
    r.Field("character", &CharacterStats::character);
    r.Field("price", &CharacterStats::price);
    r.Field("level_UI_Btn", &CharacterStats::level_UI_Btn);
}

namespace shop {

void HideAll(const std::vector<engine::Ref<engine::SceneObject>>& objects) {
    for (const auto& o : objects) o->SetActive(false);
}

namespace {
// Looks only at behaviours on `o` itself, not on its children; those that are not tween animations
// are skipped.
void RestartTweens(engine::SceneObject& o) {
    for (const auto& b : o.Behaviours())
        if (auto* tween = dynamic_cast<engine::TweenAnimation*>(b.get())) tween->Restart();
}
}  // namespace

void ShowModel(const std::vector<engine::Ref<engine::SceneObject>>& all, engine::SceneObject& model,
               engine::SceneObject& flare, engine::SceneObject& parent) {
    // Hiding comes first because `model` may itself be in `all` and would otherwise end up hidden.
    HideAll(all);
    model.SetActive(true);
    RestartTweens(flare);
    RestartTweens(parent);
}

void ShowOwnedState(const Controls& c, bool owned, int price) {
    c.selectBtn.object().SetActive(owned);
    c.buyBtn.object().SetActive(!owned);
    if (c.tryControl) c.tryControl->SetActive(!owned);
    c.priceBG.SetActive(!owned);
    // An owned item keeps the old text, which is hidden below anyway.
    if (!owned) c.priceText.text = std::to_string(price);
    c.priceText.object().SetActive(!owned);
}

bool HasCoins(engine::World& world, int amount) {
    return Utils::Coins(world) >= amount;
}

bool Pay(int price, MainMenuMine& menu) {
    engine::World& world = menu.world();
    // An exact balance is enough: 500 coins pay a price of 500 and leave 0, while 499 return false
    // before anything is written.
    if (!HasCoins(world, price)) return false;
    Utils::Coins(world, Utils::Coins(world) - price);
    menu.UpdateCoins();
    return true;
}

void LabelSelect(engine::Button& selectBtn) {
    auto* label = selectBtn.object().GetInChildren<engine::Text>(true);
    if (!label)
        throw engine::MissingReference("the select button \"" + selectBtn.object().Path() +
                                       "\" has no text label");
    label->text = "SELECT";
    selectBtn.interactable = true;
}

}  // namespace shop
