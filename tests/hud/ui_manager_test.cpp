/*
 * Checks what the UIManager operations do to widgets, stored coins and running sequences, sampling
 * just before and after each delay. Most tests build on HudTest and start with StartHud, while
 * those the opening fade would disturb use StartHudAndSettle. Timed effects run as sequences, so
 * several tests advance the world and then expect SequenceCount to be back at zero. The last test
 * loads its own scene to check how event hooks pass two numbers as text.
 */
#include "hud/ui_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/view.h"
#include "hud_scene.h"
#include "level/enable_disable_events.h"
#include "level/game_state_manager1.h"

namespace {

using hud_test::HudTest;

constexpr glm::vec4 kWhite{1, 1, 1, 1};
constexpr glm::vec4 kRed{1, 0, 0, 1};
// The fractions are 235/255 and 4/255. Colours are compared exactly, so rounding them further
// would fail the tests.
constexpr glm::vec4 kYellow{1, 0.92156863f, 0.015686275f, 1};

// From 1000 up the amount is divided by 1000, the remainder dropped and K added, so 1999 gives 1K.
// There is no larger unit, so a million reads 1000K. Amounts below 1000, including all the
// negative ones here, keep their digits.
TEST(CoinTextTest, AbbreviatesWholeThousandsOnly) {
    struct Case {
        int coins;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{0, "0"},
                                           {999, "999"},
                                           {1000, "1K"},
                                           {1999, "1K"},
                                           {2000, "2K"},
                                           {1000000, "1000K"},
                                           {-5, "-5"},
                                           {-1500, "-1500"}}) {
        SCOPED_TRACE(c.coins);
        EXPECT_EQ(UIManager::CoinText(c.coins), c.text);
    }
}

TEST_F(HudTest, FirstFramePublishesShowsStoredCoinsAndHidesWeaponGroups) {
    // Stored before the first frame because that is when the counter is filled. 2500 shortens to
    // 2K.
    Utils::Coins(world, 2500);
    StartHud();
    EXPECT_EQ(UIManager::Instance.get(), ui);
    EXPECT_EQ(ui->coinsAmountText->text, "2K");
    EXPECT_FALSE(primaryGroup->ActiveSelf());
    EXPECT_FALSE(secondaryGroup->ActiveSelf());

    // A second HUD leaves the published one alone.
    UIManager* second = world.CreateObject("HUD2")->AddBehaviour<UIManager>();
    EXPECT_EQ(UIManager::Instance.get(), ui);
    EXPECT_NE(second, ui);
}

TEST_F(HudTest, PatchCounterColoursPassedRedCurrentYellowComingWhite) {
    StartHud();
    // A count of zero or less touches no marker: they stay hidden and keep their colour.
    ui->InitiatePatchCounterUI(0);
    ui->InitiatePatchCounterUI(-1);
    for (const auto& m : ui->patchCounterUI) {
        EXPECT_FALSE(m->object().ActiveSelf());
        EXPECT_EQ(m->color, HudTest::kMarkerColor);
    }

    ui->InitiatePatchCounterUI(4);
    for (const auto& m : ui->patchCounterUI) {
        EXPECT_TRUE(m->object().ActiveSelf());
        EXPECT_EQ(m->color, kWhite);
    }

    struct Case {
        int current;
        std::vector<glm::vec4> colours;
    };
    for (const Case& c : std::vector<Case>{{0, {kYellow, kWhite, kWhite, kWhite}},
                                           {2, {kRed, kRed, kYellow, kWhite}}}) {
        SCOPED_TRACE(c.current);
        // Whitens all the markers again, so the colours of the previous case cannot carry over.
        // With current 2, markers 0 and 1 are passed, 2 is current and 3 is still to come.
        ui->InitiatePatchCounterUI(4);
        ui->UpdatePatchCounterUI(c.current);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(ui->patchCounterUI[i]->color, c.colours[i]) << "marker " << i;
    }
}

TEST_F(HudTest, PatchCounterLeavesMarkersBeyondTheCountAndStopsAtTheEndOfAShortArray) {
    StartHud();
    // Two of four: markers 0 and 1 are shown, while 2 and 3 stay as they were built.
    ui->InitiatePatchCounterUI(2);
    EXPECT_TRUE(ui->patchCounterUI[1]->object().ActiveSelf());
    EXPECT_FALSE(ui->patchCounterUI[2]->object().ActiveSelf());
    EXPECT_EQ(ui->patchCounterUI[2]->color, HudTest::kMarkerColor);

    // Six patches but four markers: the four are whitened, then the operation stops.
    EXPECT_THROW(ui->InitiatePatchCounterUI(6), engine::MissingReference);
    // Nothing is rolled back: what was painted before the throw stays painted.
    for (const auto& m : ui->patchCounterUI) EXPECT_EQ(m->color, kWhite);
}

TEST_F(HudTest, KillSignShowsAfterAFifthOfASecondForTwoSeconds) {
    StartHud();
    auto shown = [&] {
        return std::vector<bool>{ui->killImage->object().ActiveSelf(),
                                 ui->killType->object().ActiveSelf(),
                                 ui->killDamageCounter->object().ActiveSelf()};
    };
    const std::vector<bool> none{false, false, false}, all{true, true, true};

    // Picture and text are set within the call, but the widgets appear at 0.2 s and hide at 2.2 s.
    // The checks at 0.15, 0.25, 2.15 and 2.25 s lie 0.05 s either side of those moments.
    ui->IsHeadShot();
    EXPECT_EQ(ui->killImage->sprite.get(), engine::Assets::FindPicture("headshot"));
    EXPECT_EQ(killLabel->text, "HEADSHOT");
    Run(0.15);
    EXPECT_EQ(shown(), none);
    Run(0.1);
    EXPECT_EQ(shown(), all);
    Run(1.9);  // 2.15 s
    EXPECT_EQ(shown(), all);
    Run(0.1);  // 2.25 s
    EXPECT_EQ(shown(), none);

    // Another variant, then the headshot again: each shows its own picture and text.
    ui->ShowKillSign();
    EXPECT_EQ(ui->killImage->sprite.get(), engine::Assets::FindPicture("superkill"));
    EXPECT_EQ(killLabel->text, "SUPER KILL");
    // Longer than the 2.2 s a sign takes, so the next headshot does not overlap this one.
    Run(2.5);
    ui->IsHeadShot();
    Run(0.3);
    EXPECT_EQ(shown(), all);
    EXPECT_EQ(ui->killImage->sprite.get(), engine::Assets::FindPicture("headshot"));
    EXPECT_EQ(killLabel->text, "HEADSHOT");
}

// Both signs share the same widgets and neither cancels the other. The first, called at 0 s, hides
// them at 2.2 s. The second, called at 1 s, would keep them until 3.2 s but does not show them
// again. By 3.3 s both sequences have ended.
TEST_F(HudTest, OverlappingKillSignsLaterWinsAndEarlierHidesIt) {
    StartHud();
    ui->IsHeadShot();
    Run(1);
    ui->ShowKillSign();
    EXPECT_EQ(killLabel->text, "SUPER KILL");
    Run(1.3);  // 2.3 s after the first: the first sequence has hidden the shared widgets
    EXPECT_FALSE(ui->killImage->object().ActiveSelf());
    EXPECT_FALSE(ui->killType->object().ActiveSelf());
    EXPECT_EQ(ui->killImage->sprite.get(), engine::Assets::FindPicture("superkill"));
    Run(1);  // the second ends too, and nothing comes back
    EXPECT_FALSE(ui->killImage->object().ActiveSelf());
    EXPECT_EQ(ui->SequenceCount(), 0);
}

TEST_F(HudTest, ReloadOverlayFillsOverTheReloadTimeThenHides) {
    StartHud();
    // A partly filled start shows that the reload resets the fill rather than continuing from it.
    ui->reloadingImage->SetFillAmount(0.7f);
    ui->IsReloading(1);
    EXPECT_TRUE(ui->reloadingOverlayImage->object().ActiveSelf());
    EXPECT_LT(ui->reloadingImage->FillAmount(), 0.05f);
    Run(0.5);
    // The fill follows elapsed time over reload time, so half of a one-second reload gives about
    // 0.5. The tolerance covers frame granularity.
    EXPECT_NEAR(ui->reloadingImage->FillAmount(), 0.5f, 0.05f);
    EXPECT_TRUE(ui->reloadingOverlayImage->object().ActiveSelf());
    Run(0.6);
    EXPECT_EQ(ui->reloadingImage->FillAmount(), 1.0f);
    EXPECT_FALSE(ui->reloadingOverlayImage->object().ActiveSelf());
}

// With no time to fill over, the fill jumps to 1 inside the call, but the overlay stays on until
// the next frame. Settling first keeps the opening fade out of the sequence count.
TEST_F(HudTest, ReloadTimeZeroOrNegativeFillsAtOnceAndHidesOnTheNextStep) {
    StartHudAndSettle();
    for (float reloadTime : {0.0f, -1.0f}) {
        SCOPED_TRACE(reloadTime);
        ui->IsReloading(reloadTime);
        EXPECT_EQ(ui->reloadingImage->FillAmount(), 1.0f);
        EXPECT_TRUE(ui->reloadingOverlayImage->object().ActiveSelf());
        Frames(1);
        EXPECT_FALSE(ui->reloadingOverlayImage->object().ActiveSelf());
        EXPECT_EQ(ui->SequenceCount(), 0);
    }
}

TEST_F(HudTest, FadeOnDeathStepsByThreeHundredthsAndEndsAtPointNinetyNine) {
    StartHudAndSettle();
    ASSERT_EQ(ui->SequenceCount(), 0);
    // Frames of exactly the step's wait: one alpha value per frame.
    std::vector<float> alphas;
    ui->FadeOnDeath();
    // The call itself sets the first value, 0, before any wait. That is why 33 waits give 34
    // values, from 0 to 33 x 0.03 = 0.99.
    alphas.push_back(ui->fader->color.a);
    int frames = 0;
    // The limit of 100 frames keeps a sequence that does not end from hanging the test.
    while (ui->SequenceCount() > 0 && frames < 100) {
        world.Frame(0.07);
        ++frames;
        if (ui->fader->color.a != alphas.back()) alphas.push_back(ui->fader->color.a);
    }
    EXPECT_EQ(frames, 33);  // 33 waits
    ASSERT_EQ(alphas.size(), 34u);
    for (std::size_t i = 0; i < alphas.size(); ++i) EXPECT_NEAR(alphas[i], 0.03f * i, 1e-4f);
    EXPECT_NEAR(ui->fader->color.a, 0.99f, 1e-4f);
    EXPECT_LT(ui->fader->color.a, 0.999f);
    EXPECT_EQ(glm::vec3(ui->fader->color), glm::vec3(0.1f, 0.2f, 0.3f));
}

TEST_F(HudTest, FadeToLifeWaitsHalfASecondThenClearsOverAboutASecond) {
    StartHudAndSettle();
    // A value that is neither clear nor opaque, so the test can see both that the wait leaves it
    // alone and that the first step makes it opaque.
    ui->fader->color.a = 0.4f;
    ui->FadeToLife();
    Run(0.45);
    EXPECT_EQ(ui->fader->color.a, 0.4f);  // untouched during the first wait
    Run(0.1);
    EXPECT_GT(ui->fader->color.a, 0.9f);  // opaque at the first step
    float last = ui->fader->color.a;
    for (int i = 0; i < 50; ++i) {
        Frames(1);
        // Strictly less on each frame: this fade moves with every frame, unlike FadeOnDeath, which
        // holds its value between waits.
        EXPECT_LT(ui->fader->color.a, last);
        last = ui->fader->color.a;
    }
    EXPECT_GT(last, 0.0f);
    Run(0.2);  // 1.55 s in
    EXPECT_EQ(ui->fader->color.a, 0.0f);
    EXPECT_EQ(glm::vec3(ui->fader->color), glm::vec3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(ui->SequenceCount(), 0);
}

TEST_F(HudTest, FirstFrameFadesTheScreenIn) {
    StartHud();
    EXPECT_EQ(ui->fader->color.a, 1.0f);
    Run(1.6);
    EXPECT_EQ(ui->fader->color.a, 0.0f);
}

TEST_F(HudTest, CoinFlyMovesOneCoinAtATimeAndLeavesThemAtTheHolder) {
    StartHudAndSettle();
    ui->AnimateCoins();
    EXPECT_EQ(ui->SequenceCount(), 0);  // no coins: ends at once

    const glm::vec2 holder{300, 800};
    auto* first = Widget<engine::Image>("Coin0", nullptr, false);
    auto* second = Widget<engine::Image>("Coin1", nullptr, false);
    // At 2000 units/s the first coin needs 1000 / 2000 = 0.5 s and the second 600 / 2000 = 0.3 s.
    // They fly one after the other, so both are home after about 0.8 s.
    Rect(*first).anchoredPosition = holder - glm::vec2(0, 1000);
    Rect(*second).anchoredPosition = holder - glm::vec2(600, 0);
    ui->coin = {first, second};

    ui->AnimateCoins();
    EXPECT_TRUE(first->object().ActiveSelf());
    Run(0.25);  // 2000 units/s: about halfway for the first
    // One 1/60 s frame covers about 33 units at this speed, so 40 allows for just over one frame.
    EXPECT_NEAR(Rect(*first).anchoredPosition.y, holder.y - 500, 40);
    // A waiting coin stays hidden at its starting place until its turn comes.
    EXPECT_FALSE(second->object().ActiveSelf());
    EXPECT_EQ(Rect(*second).anchoredPosition, holder - glm::vec2(600, 0));
    Run(0.35);  // the first has arrived, the second is on its way
    EXPECT_EQ(Rect(*first).anchoredPosition, holder);
    EXPECT_TRUE(second->object().ActiveSelf());
    EXPECT_GT(Rect(*second).anchoredPosition.x, holder.x - 600);
    Run(0.4);
    EXPECT_EQ(Rect(*second).anchoredPosition, holder);
    EXPECT_TRUE(first->object().ActiveSelf());
    EXPECT_TRUE(second->object().ActiveSelf());
    EXPECT_EQ(ui->SequenceCount(), 0);
}

// Adds a camera tagged MainCamera and a GameStateManager1 to the HUD scene. Both are created in
// the constructor, so they exist before the HUD's first frame.
class CashSignTest : public HudTest {
protected:
    CashSignTest() {
        engine::SceneObject* cam = world.CreateObject("Main Camera");
        cam->SetTag("MainCamera");
        cam->AddBehaviour<engine::Camera>();
        engine::SceneObject* outcome = world.CreateObject("GameState");
        outcome->AddBehaviour<GameStateManager1>();
    }
    // True only if both children of the sign are playing, so a single started tween is not enough.
    bool TweensPlaying() const {
        return ui->cashSign->object().Child(0).Get<engine::TweenAnimation>()->IsPlaying() &&
               ui->cashSign->object().Child(1).Get<engine::TweenAnimation>()->IsPlaying();
    }
};

TEST_F(CashSignTest, PlacesTheSignTwoUnitsAboveTheEnemyAndPaysTen) {
    // Ten short of 1005, so the payment crosses a thousand and the counter's text has to change to
    // 1K.
    Utils::Coins(world, 995);
    StartHud();
    // Starts away from the centre, so ending at (0, 0) proves that the call moved the sign.
    ui->cashSign->anchoredPosition = {123, 456};
    // The camera looks along +Z from the origin: two units above (0, -2, 10) is the screen centre.
    ui->CashSign({0, -2, 10});
    EXPECT_NEAR(ui->cashSign->anchoredPosition.x, 0, 1e-3f);
    EXPECT_NEAR(ui->cashSign->anchoredPosition.y, 0, 1e-3f);
    EXPECT_TRUE(TweensPlaying());
    EXPECT_EQ(Utils::Coins(world), 1005);
    EXPECT_EQ(ui->coinsAmountText->text, "1K");

    // Three units to the right at the same height and depth lands right of the centre. A second
    // call pays another ten.
    ui->CashSign({3, -2, 10});
    EXPECT_GT(ui->cashSign->anchoredPosition.x, 0);
    EXPECT_EQ(Utils::Coins(world), 1015);
}

TEST_F(CashSignTest, PaysTheBountyWhenThePointIsOffScreen) {
    StartHud();
    // Far to the right, behind the camera and far above it. Each call still pays ten, which makes
    // 30.
    for (glm::vec3 p : {glm::vec3(500, 0, 10), glm::vec3(0, 0, -10), glm::vec3(0, 400, 5)})
        ui->CashSign(p);
    EXPECT_EQ(Utils::Coins(world), 30);
    EXPECT_EQ(ui->coinsAmountText->text, "30");
}

TEST_F(HudTest, PanelsFollowTheOutcome) {
    StartHud();
    ui->LevelPaused();
    EXPECT_TRUE(ui->levelPausedPanel->ActiveSelf());
    ui->Resume();
    EXPECT_FALSE(ui->levelPausedPanel->ActiveSelf());

    ui->LevelComplete();
    EXPECT_TRUE(ui->victoryPanel->ActiveSelf());
    EXPECT_TRUE(ui->hudPanel->ActiveSelf());  // the overlay stays under the victory panel
    EXPECT_TRUE(capture.HasLog("game complete at ui"));

    // Failing switches the HUD panel off, whereas completing the level left it on.
    ui->LevelFail();
    EXPECT_FALSE(ui->hudPanel->ActiveSelf());
    EXPECT_TRUE(ui->levelFailPanel->ActiveSelf());
    EXPECT_TRUE(capture.HasLog("game failed at ui"));
}

TEST_F(HudTest, HiddenOverlayStillTakesTouches) {
    StartHud();
    int clicks = 0;
    // The first frame hides the weapon groups, so the group is shown again before its button is
    // used.
    ui->ShowHidePrimaryWeaponImage(true);
    ui->primaryWeaponBtn->onClick.AddListener([&] { ++clicks; });
    // Hiding only drops the canvas group's alpha to 0. The objects stay active, so the button
    // still passes on its click.
    ui->ShowHideUI(false);
    EXPECT_EQ(group->alpha, 0.0f);
    // The picture sits under the button and its group, so this shows that the canvas group's alpha
    // reaches nested widgets.
    EXPECT_EQ(ui->primaryButtonImage->EffectiveAlpha(), 0.0f);
    ui->primaryWeaponBtn->Click();
    EXPECT_EQ(clicks, 1);
    ui->ShowHideUI(true);
    EXPECT_EQ(group->alpha, 1.0f);
}

TEST_F(HudTest, WeaponButtonsPicturesHighlightsAndCoolDownMarker) {
    StartHud();
    ui->ShowHidePrimaryWeaponImage(true);
    ui->ShowHideSecondaryWeaponImage(true);
    EXPECT_TRUE(primaryGroup->ActiveSelf());
    EXPECT_TRUE(secondaryGroup->ActiveSelf());

    ui->ShowPrimarySelector(true);
    ui->ShowSecondarySelector(false);
    EXPECT_TRUE(primaryGroup->Child(4).ActiveSelf());
    EXPECT_FALSE(secondaryGroup->Child(4).ActiveSelf());

    ui->UpdatePrimaryWeaponImage(1);
    ui->UpdateSecondaryWeaponImage(0);
    EXPECT_EQ(ui->primaryButtonImage->sprite.get(), engine::Assets::FindPicture("pistol_1"));
    EXPECT_EQ(ui->secondaryButtonImage->sprite.get(), engine::Assets::FindPicture("rifle_0"));
    // Each weapon has two pictures, so index 2 is one past the end and throws instead of being
    // ignored.
    EXPECT_THROW(ui->UpdatePrimaryWeaponImage(2), engine::MissingReference);

    ui->UpdateSecondaryWeaponAmount(27);
    EXPECT_EQ(ui->secondaryWeaponBulletText->text, "27");

    // The highlight was switched off above, so the reload turns it on by itself. It is still on at
    // 0.9 s and off again at 1.1 s.
    ui->SecondaryWeaponReload(1);
    EXPECT_TRUE(secondaryGroup->Child(4).ActiveSelf());
    Run(0.9);
    EXPECT_TRUE(secondaryGroup->Child(4).ActiveSelf());
    Run(0.2);
    EXPECT_FALSE(secondaryGroup->Child(4).ActiveSelf());
}

TEST_F(HudTest, HideEssentialsAndTheEmptyOperations) {
    StartHudAndSettle();
    ui->HideEssentialsUI();
    for (const auto& o : ui->essentialsUI) EXPECT_FALSE(o->ActiveSelf());

    // The balance is read before the five calls and compared after them, so AdCoins(50) is shown
    // to add nothing.
    const int coins = Utils::Coins(world);
    ui->AdCoins(50);
    ui->UpdateHealth(3);
    ui->UpdateBulletsText(4);
    ui->UpdateEnemiesText(1, 2);
    ui->CalculateMultiplayerScore(1, 2);
    EXPECT_EQ(Utils::Coins(world), coins);

    // Fader(duration) only waits.
    const glm::vec4 faderColour = ui->fader->color;
    // The count of exactly 1 relies on the settled start, with no other sequence running.
    ui->Fader(1);
    EXPECT_EQ(ui->SequenceCount(), 1);
    Run(1.1);
    EXPECT_EQ(ui->SequenceCount(), 0);
    EXPECT_EQ(ui->fader->color, faderColour);
}

// The two-number operations take their numbers as text "a,b" from a hook.
using HudSceneDataTest = testing_support::WorldTest;

TEST_F(HudSceneDataTest, WiresTheTwoNumberOperationsAsText) {
    // One number, a non-number, three numbers, an empty text, a lone comma and a first number too
    // large for a 32-bit int.
    const std::vector<std::string> refused{"3", "3,x", "3,10,2", "", ",", "99999999999,1"};
    std::string disable;
    // Makes one disable hook for each refused text, in the same order, with commas only between
    // the entries.
    for (const std::string& text : refused)
        disable += std::string(disable.empty() ? "" : ",") +
                   R"({"target": "HUD", "op": "UIManager.UpdateEnemiesText", "arg": ")" + text +
                   R"("})";
    // The third enable hook hides Reached, which shows that the list ran on past the two number
    // operations. The argument " 12 , -4 " covers surrounding spaces and a minus sign.
    world.LoadSceneFromText("Wired", R"({"objects": [
        {"name": "HUD", "behaviours": [{"type": "UIManager"}]},
        {"name": "Reached"},
        {"name": "Wiring", "behaviours": [{"type": "EnableDisableEvents",
            "OnGameobjectEnable": [
                {"target": "HUD", "op": "UIManager.UpdateEnemiesText", "arg": "3,10"},
                {"target": "HUD", "op": "UIManager.CalculateMultiplayerScore",
                 "arg": " 12 , -4 "},
                {"target": "Reached", "op": "SceneObject.SetActive", "arg": false}],
            "OnGameobjectDisable": [)" + disable +
                                         "]}]}]}");
    // Both calls ran on enable without a complaint (they have no display to change).
    EXPECT_FALSE(world.FindByPath("Wired:Reached")->ActiveSelf());
    EXPECT_TRUE(capture.log.empty()) << capture.log.front().text;

    // Hiding Wiring fires the disable hooks in list order. A refused one is skipped with a single
    // warning and the rest still run, so warning i belongs to text i. That indexing relies on the
    // log having been empty before this call.
    world.FindByPath("Wired:Wiring")->SetActive(false);
    ASSERT_EQ(capture.log.size(), refused.size());
    for (std::size_t i = 0; i < refused.size(); ++i) {
        EXPECT_EQ(capture.log[i].level, engine::LogLevel::Warning);
        EXPECT_EQ(capture.log[i].text,
                  "event hook: UIManager.UpdateEnemiesText on \"HUD\" skipped: expects two "
                  "whole numbers as text \"remaining,total\", found \"" +
                      refused[i] + "\"");
    }
}

}  // namespace
