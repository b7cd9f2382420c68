/*
 * Drives the play screen: panels, weapon buttons, patch markers, coin label, kill and cash signs,
 * reload display and fades. Plain methods change widgets at once, while effects that take time are
 * coroutines handed to StartSequence, which suspend between steps. Those coroutines keep their
 * progress in local variables or in the widget itself, and several of them write widgets that
 * other methods also write, such as the fader image and the highlight of the secondary weapon.
 * Other code reaches the object through Instance or through the operations registered at the end.
 */
#include "hud/ui_manager.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "core/utils.h"
#include "engine/motion/tween.h"
#include "engine/scene/log.h"
#include "engine/scene/range_checks.h"
#include "engine/scene/view.h"
#include "level/game_state_manager1.h"

namespace {

// The group a weapon button sits in: shown and hidden with it, child 4 is its highlight.
engine::SceneObject& Group(const engine::Ref<engine::Button>& button) {
    engine::SceneObject* parent = button->object().Parent();
    if (!parent) throw engine::MissingReference("the weapon button has no group");
    return *parent;
}

// Looks on the widget's own object, not its parents or children, and names that object in the
// error so the scene entry can be found.
engine::RectTransform& RectOf(const engine::Behaviour& widget) {
    auto* rect = widget.object().Get<engine::RectTransform>();
    if (!rect)
        throw engine::MissingReference("the widget \"" + widget.object().Name() +
                                       "\" has no rectangle");
    return *rect;
}

// Hooks carry one argument, so an operation of two whole numbers takes them as text "a,b"
// (spaces around either number are allowed). `form` names the two for the error.
std::pair<int, int> TwoNumbers(const std::string& text, const char* form) {
    // Trims spaces, then requires from_chars to use up the whole part. So "12x", an empty part, a
    // leading plus sign and a value beyond the int range are all refused.
    auto number = [&](std::string_view part, int& out) {
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), out);
        return !part.empty() && error == std::errc() && end == part.data() + part.size();
    };
    const std::string_view all(text);
    // The split is at the first comma: "3, 10" gives 3 and 10, while "1,2,3" fails because the
    // second part "2,3" is not one number.
    const std::size_t comma = all.find(',');
    std::pair<int, int> v;
    if (comma == std::string_view::npos || !number(all.substr(0, comma), v.first) ||
        !number(all.substr(comma + 1), v.second))
        throw std::invalid_argument(std::string("expects two whole numbers as text \"") + form +
                                    "\", found \"" + text + "\"");
    return v;
}

// Returns the target itself once a step can reach it, so the movement never overshoots and ends on
// the exact position, which the end test in CoinFlySequence relies on. From (0, 0) to (300, 400)
// with a step of 100 the result is (60, 80). The zero test keeps the division from running on a
// zero distance even when the step is negative.
glm::vec2 MoveTowards(glm::vec2 from, glm::vec2 to, float maxStep) {
    glm::vec2 delta = to - from;
    float distance = glm::length(delta);
    if (distance <= maxStep || distance == 0.0f) return to;
    return from + delta / distance * maxStep;
}

constexpr glm::vec4 kWhite{1, 1, 1, 1};
constexpr glm::vec4 kRed{1, 0, 0, 1};
constexpr glm::vec4 kYellow{1, 0.92156863f, 0.015686275f, 1};
constexpr int kCashSignBounty = 10;
constexpr float kCoinFlySpeed = 2000;  // canvas units per second

}  // namespace

// Integer division drops the remainder, so 999 reads "999" while both 1000 and 1999 read "1K".
// Negative amounts take the first branch and are written in full.
std::string UIManager::CoinText(int coins) {
    if (coins < 1000) return std::to_string(coins);
    return std::to_string(coins / 1000) + "K";
}

void UIManager::Awake() {
    // While another manager is published, a later one leaves it in place.
    if (!Instance) Instance = this;
}

// Both weapon groups are hidden here and stay so until a ShowHide call for that slot brings them
// up.
void UIManager::Start() {
    StartSequence(FadeToLifeSequence());
    UpdateCoins(Utils::Coins(world()));
    ShowHidePrimaryWeaponImage(false);
    ShowHideSecondaryWeaponImage(false);
}

void UIManager::UpdateCoins(int coins) {
    coinsAmountText->text = CoinText(coins);
}

// Places the sign two units above the given world position, restarts its animations and pays the
// bounty last. A missing camera or tween therefore throws before any coins are added.
void UIManager::CashSign(glm::vec3 position) {
    glm::vec3 raised = position + glm::vec3(0, 2.0f, 0);
    engine::Camera* camera = engine::Camera::Main();
    if (!camera) throw engine::MissingReference("there is no main camera for the cash sign");
    glm::vec3 screen = camera->WorldToScreenPoint(raised);
    cashSign->anchoredPosition = mainCanvas->ScreenToCanvas(glm::vec2(screen));
    // A child may carry more than one tween (the "+10" both rises and fades); all of them start
    // again, so no part of the sign is left standing where an earlier kill put it.
    for (std::size_t i = 0; i < 2; ++i) {
        // Tracked per child: a working tween on the first child does not excuse a second child
        // without one.
        bool restarted = false;
        for (const auto& b : cashSign->object().Child(i).Behaviours())
            if (auto* tween = dynamic_cast<engine::TweenAnimation*>(b.get());
                tween && tween->Alive()) {
                tween->Restart();
                restarted = true;
            }
        if (!restarted)
            throw engine::MissingReference("a child of the cash sign has no tween animation");
    }
    GameStateManager1::Instance->AdCoins(kCashSignBounty);
    // The total is read after AdCoins, so the label shows what the store then holds instead of
    // adding the bounty to the old text.
    UpdateCoins(Utils::Coins(world()));
}

// Shows the first `patches` markers and paints them white, which wipes the red and yellow of
// earlier progress. Markers past that count are not switched off here.
void UIManager::InitiatePatchCounterUI(int patches) {
    for (int i = 0; i < patches; ++i) {
        const auto& marker = engine::ElementAt(patchCounterUI, i, "patchCounterUI");
        marker->object().SetActive(true);
        marker->color = kWhite;
    }
    // The row holds slots for the longest mission; a shorter one's markers are centred in it.
    if (patches <= 0 || patchCounterUI.size() < static_cast<std::size_t>(patches)) return;
    engine::RectTransform& first = RectOf(*patchCounterUI.front());
    engine::RectTransform& last = RectOf(*patchCounterUI[static_cast<std::size_t>(patches) - 1]);
    const float shift = -(first.anchoredPosition.x + last.anchoredPosition.x) / 2;
    for (const auto& marker : patchCounterUI) {
        engine::RectTransform& rect = RectOf(*marker);
        rect.anchoredPosition.x += shift - patchCounterShift_;
    }
    patchCounterShift_ = shift;
}

// For index 2, markers 0 and 1 turn red and marker 2 yellow; later markers keep their colour.
// Index 0 skips the loop and only marks the first one yellow.
void UIManager::UpdatePatchCounterUI(int patchIndex) {
    for (int i = 0; i < patchIndex; ++i)
        engine::ElementAt(patchCounterUI, i, "patchCounterUI")->color = kRed;
    engine::ElementAt(patchCounterUI, patchIndex, "patchCounterUI")->color = kYellow;
}

void UIManager::LevelComplete() {
    victoryPanel->SetActive(true);
    engine::Log::Info("game complete at ui");
}

// The HUD gives way to the failure panel here, whereas LevelComplete leaves it showing beneath the
// victory panel.
void UIManager::LevelFail() {
    engine::Log::Info("game failed at ui");
    hudPanel->SetActive(false);
    levelFailPanel->SetActive(true);
}

// This and Resume only switch the panel; neither touches the time scale.
void UIManager::LevelPaused() {
    levelPausedPanel->SetActive(true);
}

void UIManager::Resume() {
    levelPausedPanel->SetActive(false);
}

// The fill must go back to 0 before the sequence starts. ReloadSequence ends as soon as it finds
// the image full, so a fill left over from the previous reload would hide the overlay at once.
void UIManager::IsReloading(float reloadTime) {
    reloadingImage->SetFillAmount(0);
    reloadingOverlayImage->object().SetActive(true);
    StartSequence(ReloadSequence(reloadTime));
}

engine::Task UIManager::ReloadSequence(float reloadTime) {
    for (;;) {
        // The test sits ahead of the step, so the full image stays up for the wait that follows
        // the last step before the overlay goes.
        if (reloadingImage->FillAmount() >= 1) {
            reloadingOverlayImage->object().SetActive(false);
            co_return;
        }
        // A negative reload time would make every step negative: the fill would stay at 0 and the
        // overlay would never hide. Such a time fills in one step, like 0 (whose step is infinite).
        float dt = world().time().DeltaTime();
        // A 2 s reload at 0.02 s a frame adds 0.01 each time, about 100 frames in all. The default
        // of 1 fills the image in a single step.
        float step = 1;
        if (reloadTime > 0) step = dt / reloadTime;
        reloadingImage->SetFillAmount(reloadingImage->FillAmount() + step);
        co_await engine::EndOfFrame{};
    }
}

void UIManager::SecondaryWeaponReload(float coolDownTime) {
    StartSequence(SecondaryReloadSequence(coolDownTime));
}

// The highlight doubles as the cooldown sign. ShowSecondarySelector switches the same child, so
// whichever call comes last decides whether it shows.
engine::Task UIManager::SecondaryReloadSequence(float coolDownTime) {
    Group(secondaryWeaponBtn).Child(4).SetActive(true);
    co_await engine::WaitSeconds(coolDownTime);
    Group(secondaryWeaponBtn).Child(4).SetActive(false);
}

void UIManager::UpdateSecondaryWeaponAmount(int rounds) {
    secondaryWeaponBulletText->text = std::to_string(rounds);
}

void UIManager::UpdatePrimaryWeaponImage(int weaponIndex) {
    primaryButtonImage->sprite =
        engine::ElementAt(primaryWeaponsSprite, weaponIndex, "primaryWeaponsSprite");
}

void UIManager::UpdateSecondaryWeaponImage(int weaponIndex) {
    secondaryButtonImage->sprite =
        engine::ElementAt(secondaryWeaponsSprite, weaponIndex, "secondaryWeaponsSprite");
}

// Switches the whole group, button and highlight together; the selector methods below switch just
// the highlight inside it.
void UIManager::ShowHidePrimaryWeaponImage(bool show) {
    Group(primaryWeaponBtn).SetActive(show);
}

void UIManager::ShowHideSecondaryWeaponImage(bool show) {
    Group(secondaryWeaponBtn).SetActive(show);
}

void UIManager::ShowPrimarySelector(bool show) {
    Group(primaryWeaponBtn).Child(4).SetActive(show);
}

void UIManager::ShowSecondarySelector(bool show) {
    Group(secondaryWeaponBtn).Child(4).SetActive(show);
}

// The number is an index into killSprite: entry 0 must hold the headshot picture and entry 1, used
// by ShowKillSign, the super kill picture.
void UIManager::IsHeadShot() {
    StartSequence(KillSignSequence(0, "HEADSHOT"));
}

void UIManager::ShowKillSign() {
    StartSequence(KillSignSequence(1, "SUPER KILL"));
}

// The label is taken by value so that the coroutine owns its text, however late the body runs
// after the caller's string is gone. The sign appears 0.2 s after the start and goes 2 s later.
engine::Task UIManager::KillSignSequence(int pictureIndex, std::string label) {
    // 1. Picture and label first, so the sign never shows the previous variant.
    killImage->sprite = engine::ElementAt(killSprite, pictureIndex, "killSprite");
    auto* labelText = killType->object().GetInChildren<engine::Text>(true);
    if (!labelText) throw engine::MissingReference("the kill sign banner has no text label");
    labelText->text = std::move(label);
    co_await engine::WaitSeconds(0.2);
    // 2. Show.
    killImage->object().SetActive(true);
    killType->object().SetActive(true);
    killDamageCounter->object().SetActive(true);
    co_await engine::WaitSeconds(2);
    // 3. Hide.
    killImage->object().SetActive(false);
    killType->object().SetActive(false);
    killDamageCounter->object().SetActive(false);
}

void UIManager::FadeToLife() {
    StartSequence(FadeToLifeSequence());
}

// Changes alpha alone, so the image keeps the colour set in the scene.
void UIManager::SetFaderAlpha(float alpha) {
    fader->color.a = alpha;
}

engine::Task UIManager::FadeToLifeSequence() {
    // Fully black for half a second first.
    float alpha = 1;
    co_await engine::WaitSeconds(0.5);
    for (;;) {
        // Then clearer by one unit of alpha a second of game time.
        SetFaderAlpha(alpha);
        // The step is the frame's own length, so the fade lasts about a second at any frame rate:
        // 50 steps at 0.02 s, 100 at 0.01 s.
        alpha -= world().time().DeltaTime();
        // Close enough is clear: the frame steps never land on 0 exactly.
        if (alpha <= 0.001f) {
            // The value written above was the one before the subtraction, so without this line a
            // faint veil would remain.
            SetFaderAlpha(0);
            co_return;
        }
        co_await engine::WaitSeconds(world().time().DeltaTime());
    }
}

void UIManager::FadeOnDeath() {
    StartSequence(FadeOnDeathSequence());
}

// The alphas written run 0, 0.03, 0.06 and so on to about 0.99; the next sum, about 1.02, ends the
// sequence unwritten. That makes 33 waits, roughly 2.3 s, and the image then keeps its last alpha.
engine::Task UIManager::FadeOnDeathSequence() {
    // From clear towards black by 0.03 of alpha every 0.07 s.
    float alpha = 0;
    for (;;) {
        SetFaderAlpha(alpha);
        alpha += 0.03f;
        // 0.999, not 1: the float sum of the steps may fall a hair short of it.
        if (alpha >= 0.999f) co_return;
        co_await engine::WaitSeconds(0.07);
    }
}

void UIManager::AnimateCoins() {
    StartSequence(CoinFlySequence());
}

engine::Task UIManager::CoinFlySequence() {
    // The coins fly to where the coin counter sits.
    const glm::vec2 destination = RectOf(*coinsHolder).anchoredPosition;
    // One coin after the other, each at kCoinFlySpeed until it is there.
    for (std::size_t i = 0; i < coin.size(); ++i) {
        coin[i]->object().SetActive(true);
        // Coin and counter positions are compared directly as anchored positions, so the two meet
        // on screen only if they share the same parent frame and anchors.
        engine::RectTransform& rect = RectOf(*coin[i]);
        for (;;) {
            glm::vec2 d = rect.anchoredPosition - destination;
            // The squared distance saves a root; the limit equals 0.00001 canvas units. A coin
            // already at the counter passes at once, without waiting for a frame.
            if (glm::dot(d, d) < 1e-10f) break;
            // At 0.016 s a frame the coin covers 32 units, so its speed does not depend on the
            // frame rate.
            float step = kCoinFlySpeed * world().time().DeltaTime();
            rect.anchoredPosition = MoveTowards(rect.anchoredPosition, destination, step);
            co_await engine::NextFrame{};
        }
    }
    // The coins stay where they landed.
}

// Only the transparency changes: the objects under the group stay active, and so do their
// components.
void UIManager::ShowHideUI(bool show) {
    UICanvasGroup->alpha = show ? 1.0f : 0.0f;
}

// Works one way; the widgets have to be switched on again elsewhere.
void UIManager::HideEssentialsUI() {
    for (const auto& widget : essentialsUI) widget->SetActive(false);
}

void UIManager::UpdateHealth(int) {}
void UIManager::multiplayerUpdateHealth(int) {}
void UIManager::UpdateEnemiesText(int, int) {}
void UIManager::UpdateBulletsText(int) {}
void UIManager::AdCoins(int) {}
void UIManager::CalculateMultiplayerScore(int, int) {}

// The form a hook can call: "3,10" becomes remaining 3 and total 10 for the overload with two
// numbers. Malformed text throws before that overload is reached.
void UIManager::UpdateEnemiesText(const std::string& remainingAndTotal) {
    auto [remaining, total] = TwoNumbers(remainingAndTotal, "remaining,total");
    UpdateEnemiesText(remaining, total);
}

void UIManager::CalculateMultiplayerScore(const std::string& enemyAndTeamKills) {
    auto [enemyKills, teamKills] = TwoNumbers(enemyAndTeamKills, "enemyKills,teamKills");
    CalculateMultiplayerScore(enemyKills, teamKills);
}

void UIManager::Fader(float duration) {
    StartSequence(FaderWait(duration));
}

engine::Task UIManager::FaderWait(float duration) {
    co_await engine::WaitSeconds(duration);
}

// The strings are the names scene data uses for these fields and operations, so changing one
// breaks the scenes that mention it, even though the code still compiles.
IC_REGISTER(UIManager, t) {
    t.Instance(&UIManager::Instance);
    t.Field("hudPanel", &UIManager::hudPanel);
    t.Field("levelFailPanel", &UIManager::levelFailPanel);
    t.Field("levelPausedPanel", &UIManager::levelPausedPanel);
    t.Field("victoryPanel", &UIManager::victoryPanel);
    t.Field("loadingPanel", &UIManager::loadingPanel);
    t.Field("mainCanvas", &UIManager::mainCanvas);
    t.Field("UICanvasGroup", &UIManager::UICanvasGroup);
    t.Field("reloadingImage", &UIManager::reloadingImage);
    t.Field("reloadingOverlayImage", &UIManager::reloadingOverlayImage);
    t.Field("fader", &UIManager::fader);
    t.Field("patchCounterUI", &UIManager::patchCounterUI);
    t.Field("killImage", &UIManager::killImage);
    t.Field("killSprite", &UIManager::killSprite);
    t.Field("killType", &UIManager::killType);
    t.Field("killDamageCounter", &UIManager::killDamageCounter);
    t.Field("cashSign", &UIManager::cashSign);
    t.Field("coin", &UIManager::coin);
    t.Field("coinsHolder", &UIManager::coinsHolder);
    t.Field("coinsAmountText", &UIManager::coinsAmountText);
    t.Field("primaryWeaponBtn", &UIManager::primaryWeaponBtn);
    t.Field("secondaryWeaponBtn", &UIManager::secondaryWeaponBtn);
    t.Field("primaryButtonImage", &UIManager::primaryButtonImage);
    t.Field("secondaryButtonImage", &UIManager::secondaryButtonImage);
    t.Field("secondaryWeaponBulletText", &UIManager::secondaryWeaponBulletText);
    t.Field("primaryWeaponsSprite", &UIManager::primaryWeaponsSprite);
    t.Field("secondaryWeaponsSprite", &UIManager::secondaryWeaponsSprite);
    t.Field("essentialsUI", &UIManager::essentialsUI);

    t.Op("UpdateCoins", &UIManager::UpdateCoins);
    t.Op("InitiatePatchCounterUI", &UIManager::InitiatePatchCounterUI);
    t.Op("UpdatePatchCounterUI", &UIManager::UpdatePatchCounterUI);
    t.Op("LevelComplete", &UIManager::LevelComplete);
    t.Op("LevelFail", &UIManager::LevelFail);
    t.Op("LevelPaused", &UIManager::LevelPaused);
    t.Op("Resume", &UIManager::Resume);
    t.Op("IsReloading", &UIManager::IsReloading);
    t.Op("SecondaryWeaponReload", &UIManager::SecondaryWeaponReload);
    t.Op("UpdateSecondaryWeaponAmount", &UIManager::UpdateSecondaryWeaponAmount);
    t.Op("UpdatePrimaryWeaponImage", &UIManager::UpdatePrimaryWeaponImage);
    t.Op("UpdateSecondaryWeaponImage", &UIManager::UpdateSecondaryWeaponImage);
    t.Op("ShowHidePrimaryWeaponImage", &UIManager::ShowHidePrimaryWeaponImage);
    t.Op("ShowHideSecondaryWeaponImage", &UIManager::ShowHideSecondaryWeaponImage);
    t.Op("ShowPrimarySelector", &UIManager::ShowPrimarySelector);
    t.Op("ShowSecondarySelector", &UIManager::ShowSecondarySelector);
    t.Op("IsHeadShot", &UIManager::IsHeadShot);
    t.Op("ShowKillSign", &UIManager::ShowKillSign);
    t.Op("FadeToLife", &UIManager::FadeToLife);
    t.Op("FadeOnDeath", &UIManager::FadeOnDeath);
    t.Op("AnimateCoins", &UIManager::AnimateCoins);
    t.Op("ShowHideUI", &UIManager::ShowHideUI);
    t.Op("HideEssentialsUI", &UIManager::HideEssentialsUI);
    t.Op("UpdateHealth", &UIManager::UpdateHealth);
    t.Op("multiplayerUpdateHealth", &UIManager::multiplayerUpdateHealth);
    t.Op("UpdateBulletsText", &UIManager::UpdateBulletsText);
    t.Op("AdCoins", &UIManager::AdCoins);
    // The name is overloaded, so the cast has to select one version. The text version is
    // registered because a hook carries a single argument.
    t.Op("UpdateEnemiesText",
         static_cast<void (UIManager::*)(const std::string&)>(&UIManager::UpdateEnemiesText));
    t.Op("CalculateMultiplayerScore", static_cast<void (UIManager::*)(const std::string&)>(
                                          &UIManager::CalculateMultiplayerScore));
    t.Op("Fader", &UIManager::Fader);
}
