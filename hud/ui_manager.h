#pragma once
// The in-play overlay: coin and patch counters, weapon buttons, reload overlay, kill and cash
// signs, the screen-wide fade image and the outcome panels. It shows things; the only game effect
// it has is the 10-coin bounty paid with every cash sign.
//
// Widget layout the operations rely on:
// - each weapon button sits in a group (its parent); the group's child 4 is the highlight, and
//   for the secondary group also the cool-down marker;
// - `cashSign` is a direct child of `mainCanvas`, anchored at the canvas centre, so a point in
//   canvas units is its anchored position; its first two children carry a TweenAnimation each;
// - `coin` images and `coinsHolder` share one parent rectangle, so their anchored positions are
//   comparable.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/assets.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"

class UIManager : public engine::Behaviour {
    IC_BEHAVIOUR(UIManager)
public:
    static inline engine::Ref<UIManager> Instance;

    engine::Ref<engine::SceneObject> hudPanel;
    engine::Ref<engine::SceneObject> levelFailPanel;
    engine::Ref<engine::SceneObject> levelPausedPanel;
    engine::Ref<engine::SceneObject> victoryPanel;
    engine::Ref<engine::SceneObject> loadingPanel;
    engine::Ref<engine::Canvas> mainCanvas;
    engine::Ref<engine::CanvasGroup> UICanvasGroup;
    engine::Ref<engine::Image> reloadingImage;
    engine::Ref<engine::Image> reloadingOverlayImage;
    engine::Ref<engine::Image> fader;
    std::vector<engine::Ref<engine::Image>> patchCounterUI;
    engine::Ref<engine::Image> killImage;
    std::vector<engine::AssetRef<engine::Picture>> killSprite;
    engine::Ref<engine::Image> killType;
    engine::Ref<engine::Text> killDamageCounter;
    engine::Ref<engine::RectTransform> cashSign;
    std::vector<engine::Ref<engine::Image>> coin;
    engine::Ref<engine::Image> coinsHolder;
    engine::Ref<engine::Text> coinsAmountText;
    engine::Ref<engine::Button> primaryWeaponBtn;
    engine::Ref<engine::Button> secondaryWeaponBtn;
    engine::Ref<engine::Image> primaryButtonImage;
    engine::Ref<engine::Image> secondaryButtonImage;
    engine::Ref<engine::Text> secondaryWeaponBulletText;
    std::vector<engine::AssetRef<engine::Picture>> primaryWeaponsSprite;
    std::vector<engine::AssetRef<engine::Picture>> secondaryWeaponsSprite;
    std::vector<engine::Ref<engine::SceneObject>> essentialsUI;

    // The coin counter's text for a total: in full below 1000, else whole thousands and "K".
    static std::string CoinText(int coins);

    // Writes the coin counter text.
    void UpdateCoins(int coins);
    // Shows the cash sign over an enemy's world position and pays the 10-coin bounty.
    void CashSign(glm::vec3 position);
    // Shows and whitens the first `patches` patch markers.
    void InitiatePatchCounterUI(int patches);
    // Passed markers red, the current one yellow.
    void UpdatePatchCounterUI(int patchIndex);
    void LevelComplete();
    void LevelFail();
    void LevelPaused();
    void Resume();
    // Reload overlay filling over `reloadTime` seconds of game time.
    void IsReloading(float reloadTime);
    // Secondary cool-down marker shown for `coolDownTime` seconds of game time.
    void SecondaryWeaponReload(float coolDownTime);
    void UpdateSecondaryWeaponAmount(int rounds);
    void UpdatePrimaryWeaponImage(int weaponIndex);
    void UpdateSecondaryWeaponImage(int weaponIndex);
    void ShowHidePrimaryWeaponImage(bool show);
    void ShowHideSecondaryWeaponImage(bool show);
    void ShowPrimarySelector(bool show);
    void ShowSecondarySelector(bool show);
    void IsHeadShot();
    void ShowKillSign();
    void FadeToLife();
    void FadeOnDeath();
    void AnimateCoins();
    // Overlay alpha 1 or 0; the widgets keep taking touches either way.
    void ShowHideUI(bool show);
    void HideEssentialsUI();

    // Kept for the scene data; there is no health, enemy or multiplayer display.
    void UpdateHealth(int health);
    void multiplayerUpdateHealth(int health);
    void UpdateEnemiesText(int remaining, int total);
    void UpdateBulletsText(int rounds);
    void AdCoins(int coins);
    void CalculateMultiplayerScore(int enemyKills, int teamKills);
    // The forms scene data calls: a hook carries one argument, so the two numbers come as text,
    // "3,10" for 3 and 10. Anything else is refused with std::invalid_argument.
    void UpdateEnemiesText(const std::string& remainingAndTotal);
    void CalculateMultiplayerScore(const std::string& enemyAndTeamKills);
    // Waits `duration` seconds of game time and changes nothing.
    void Fader(float duration);

    void Awake() override;
    void Start() override;

private:
    float patchCounterShift_ = 0;  // how far the markers were moved to centre the row
    engine::Task ReloadSequence(float reloadTime);
    engine::Task SecondaryReloadSequence(float coolDownTime);
    engine::Task KillSignSequence(int pictureIndex, std::string label);
    engine::Task FadeToLifeSequence();
    engine::Task FadeOnDeathSequence();
    engine::Task CoinFlySequence();
    engine::Task FaderWait(float duration);
    void SetFaderAlpha(float alpha);
};
