/*
 * Exercises the main menu in its loaded scene: the privacy notice, tutorials, tips, mode and map
 * choices, coins, links, sound settings and the launch of a mission. Tests act through buttons and
 * toggles or call the menu directly, then compare panels, labels, stored values and the recorded
 * events, logs and scene loads. Settings written to the store last across loads within one test,
 * which is how repeated visits are simulated. The launch tests also advance game time, because the
 * mission scene arrives only after timed waits.
 */
#include <algorithm>
#include <set>

#include "engine/audio/audio.h"
#include "engine/scene/event_hook.h"
#include "level/tutorial.h"
#include "tests/menus/menu_fixture.h"

namespace menus_test {
namespace {

using engine::LogLevel;

TEST_F(MenuTest, TheFirstVisitShowsThePrivacyNoticeOverTheMenuAndTheConsentEndsItForGood) {
    Load();
    EXPECT_TRUE(Active("Canvas/PrivacyPolicyPanel"));
    EXPECT_TRUE(Active("Canvas/MainMenuPanel"));
    EXPECT_EQ(capture.CountEvent("Main Menu"), 1);

    Click("Canvas/PrivacyPolicyPanel/AcceptButton");
    EXPECT_EQ(Store("POLICY_ACCEPTED"), 1);
    EXPECT_EQ(capture.CountEvent("PrivacyPolicyAccepted"), 1);
    EXPECT_FALSE(Active("Canvas/PrivacyPolicyPanel"));
    EXPECT_TRUE(Active("Canvas/MainMenuPanel"));

    // The second load uses the same world and store, so the accepted policy is what keeps the
    // notice away.
    Load();
    EXPECT_FALSE(Active("Canvas/PrivacyPolicyPanel"));
}

TEST_F(MenuTest, DuringATutorialEveryVisitOpensOnTheArmoryAndRunsThatTutorialsFirstStep) {
    struct Case {
        // The tutorial flags are static variables, so the table holds their addresses and one loop
        // can raise either of them.
        bool* flag;
        const char* hint;
        const char* otherHint;
    } cases[] = {{&Utils::isFirstTutorialActive, "TutorialHint1", "TutorialHint2"},
                 {&Utils::isSecondTutorialActive, "TutorialHint2", "TutorialHint1"}};
    for (const Case& c : cases) {
        Utils::ResetFlags();
        *c.flag = true;
        // Two visits show that merely opening the menu does not use the tutorial up; the step has
        // to run again until it is finished.
        for (int visit = 0; visit < 2; ++visit) {
            SCOPED_TRACE(std::string(c.hint) + " visit " + std::to_string(visit));
            Load();
            EXPECT_FALSE(Active("Canvas/MainMenuPanel"));
            EXPECT_TRUE(Active(kGun));
            EXPECT_TRUE(Active(std::string(kGun) + "/" + c.hint));
            EXPECT_FALSE(Active(std::string(kGun) + "/" + c.otherHint));
        }
    }
    // Once a tutorial is done its step no longer runs, though the armory still opens first.
    Utils::ResetFlags();
    Utils::isFirstTutorialActive = true;
    Load();
    // Confirming the hint ends the tutorial but not its effect on the opening screen: after the
    // next load the armory is active and the hint is not.
    Click(std::string(kGun) + "/TutorialHint1/OkButton");
    EXPECT_FALSE(Utils::IsTutorial(world));
    Load();
    EXPECT_TRUE(Active(kGun));
    EXPECT_FALSE(Active(std::string(kGun) + "/TutorialHint1"));
}

TEST_F(MenuTest, TwoDisplaysShowFourTipsAndTheThirdTakesTheFifthThenTheNewOrdersFirst) {
    Load();
    const std::vector<std::string> tips = menu->tips;
    ASSERT_EQ(tips.size(), 5u);
    // This is a copy, so it still holds the first order after the third display has reshuffled the
    // menu's own.
    const std::vector<int> order = menu->RandomArray();
    EXPECT_EQ(std::set<int>(order.begin(), order.end()), (std::set<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(menu->CurrentTipIndex(), 0);

    const std::string mode = "Canvas/MissionSelectionPanel/ModeTip";
    const std::string loading = "Canvas/LoadingPanel/Tip";
    std::vector<std::string> shown;
    // Each display uses two tips, the mode label's first and the loading label's second, so
    // shown[0] to shown[3] must match order[0] to order[3].
    for (int i = 0; i < 2; ++i) {
        menu->DisplayTip();
        shown.push_back(TextOf(mode));
        shown.push_back(TextOf(loading));
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shown[i], tips[order[i]]) << i;
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), 4u);

    // One index is left of the first order. The mode label takes order[4], the tips are reshuffled
    // in the middle of the call, and the loading label takes next[0], which leaves the current
    // index at 1.
    menu->DisplayTip();
    EXPECT_EQ(TextOf(mode), tips[order[4]]);
    const std::vector<int> next = menu->RandomArray();
    EXPECT_EQ(TextOf(loading), tips[next[0]]);
    EXPECT_EQ(menu->CurrentTipIndex(), 1);
}

// Each reshuffle starts a generator of its own with the default seed, so every reshuffle moves
// the positions the same way.
TEST_F(MenuTest, EveryReshuffleAppliesTheSamePermutation) {
    Load();
    const std::vector<int> a = menu->RandomArray();
    menu->AdDisplayRandomizer();
    const std::vector<int> b = menu->RandomArray();
    menu->AdDisplayRandomizer();
    const std::vector<int> c = menu->RandomArray();
    // p: position i of the new order holds what position p[i] of the old one held.
    std::vector<int> p(5);
    // Finds where each tip of b stood in a. Both orders hold 0 to 4 once each, so the search
    // succeeds and p stays within 0 to 4.
    for (int i = 0; i < 5; ++i)
        p[i] = static_cast<int>(std::find(a.begin(), a.end(), b[i]) - a.begin());
    // With a = 0 1 2 3 4 and p = 2 0 1 4 3, b is 2 0 1 4 3. Applying p again gives c = 1 2 0 3 4,
    // for example c[0] = b[p[0]] = b[2] = 1.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c[i], b[p[i]]) << i;
}

TEST_F(MenuTest, ModeAndMapChoices) {
    Load();
    struct Case {
        int stored;
        // Only a stored 0 becomes 1; any other value tried here, even 2 or -5, becomes 0. The
        // result is thus a fixed function of the stored mode.
        int expected;
    } cases[] = {{0, 1}, {1, 0}, {2, 0}, {-5, 0}};
    for (const Case& c : cases) {
        Utils::SelectedModeIndex(world, c.stored);
        menu->RandomizeMode();
        EXPECT_EQ(Store("SELECTED_MODE"), c.expected) << c.stored;
    }
    Utils::SelectedModeIndex(world, 1);
    Utils::SetSelectedMultiplayerMapIndex(world, 1);
    // Counting writes as well as values catches a call that stores the same number again. A choice
    // of -1 must not touch the store at all.
    const int writes = Writes("SELECTED_MODE") + Writes("SELECTED_MULTIPLAYER");
    menu->SelectMode(-1);
    menu->SelectMultiplayerMap(-1);
    EXPECT_EQ(Writes("SELECTED_MODE") + Writes("SELECTED_MULTIPLAYER"), writes);
    menu->SelectMode(0);
    // A direct choice takes 3, although the random choice below stays within 0 and 1.
    menu->SelectMultiplayerMap(3);
    EXPECT_EQ(Store("SELECTED_MODE"), 0);
    EXPECT_EQ(Store("SELECTED_MULTIPLAYER"), 3);
    std::set<int> maps;
    // Repeated draws are collected in a set, so the comparison fails both when one of the two maps
    // never turns up and when an index outside them does.
    for (int i = 0; i < 64; ++i) {
        menu->SelectMultiplayerRandomMap();
        maps.insert(Store("SELECTED_MULTIPLAYER"));
    }
    EXPECT_EQ(maps, (std::set<int>{0, 1}));
}

TEST_F(MenuTest, GotCoinsOnlyAnnouncesWhileAdCoinsPays) {
    Utils::Coins(world, 30);
    Load();
    const char* labels[] = {"Canvas/MainMenuPanel/Coins/Amount",
                            "Canvas/GunSelectionPanel/Coins/Amount",
                            "Canvas/GunSelectionPanel/CharacterScreen/Coins/Amount"};
    for (const char* l : labels) EXPECT_EQ(TextOf(l), "30") << l;

    // The announcements fill in their own panels and leave the balance at 30. Only AdCoins changes
    // it, to 30 + 100 = 130, and refreshes the three coin labels.
    menu->GotCoins(100);
    EXPECT_TRUE(Active("Canvas/GotCoinsPanel"));
    EXPECT_EQ(TextOf("Canvas/GotCoinsPanel/Amount"), "100");
    EXPECT_EQ(Store("COINS"), 30);
    menu->DailyRewardGotCoins(70);
    EXPECT_TRUE(Active("Canvas/DailyRewardGotCoinsPanel"));
    EXPECT_EQ(TextOf("Canvas/DailyRewardGotCoinsPanel/Amount"), "70");
    EXPECT_EQ(Store("COINS"), 30);

    menu->AdCoins(100);
    EXPECT_TRUE(capture.HasLog("Coin Reward Added"));
    EXPECT_EQ(Store("COINS"), 130);
    for (const char* l : labels) EXPECT_EQ(TextOf(l), "130") << l;
}

TEST_F(MenuTest, AdsWithAnythingButOneOrTwoOnlyLogs) {
    Load();
    for (int v : {0, 3}) {
        // Loading the menu and the previous round leave records behind, so they are cleared to
        // make what follows the work of this one call.
        capture.log.clear();
        capture.events.clear();
        capture.storeWrites.clear();
        menu->Ads(v);
        // Stops the test unless there is exactly one entry, which makes reading log[0] below
        // valid.
        ASSERT_EQ(capture.log.size(), 1u) << v;
        EXPECT_EQ(capture.log[0].level, LogLevel::Error);
        EXPECT_EQ(capture.log[0].text, "ADSSSS" + std::to_string(v));
        EXPECT_TRUE(capture.events.empty());
        EXPECT_TRUE(capture.storeWrites.empty());
    }
}

TEST_F(MenuTest, LinksOpenTheStoreSchemeAndSayWhatWasClicked) {
    Load();
    // A reference to the platform's own list, so clearing it before each case leaves only the
    // address opened by that case.
    auto& urls = world.headless()->openedUrls;
    // Called by name, as the buttons' hooks call them.
    struct Case {
        std::string op, arg, url, event;
    } cases[] = {
        {"RateUs", "com.a.b", "market://details?id=com.a.b", "RateUsButtonClicked"},
        {"MoreGames", "Some Studio", "market://search?q=pub:Some Studio", "MoreGamesClicked"},
        {"InHouseAd", "com.c.d", "market://details?id=com.c.d", ""},
        {"privacyPolicy", "https://x.example/p", "https://x.example/p", "PrivacyPolicyLinkClicked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        urls.clear();
        capture.events.clear();
        // The name is joined from the class and the operation, such as "MainMenuMine.RateUs". A
        // renamed method would still compile but break this lookup, just as it would break the
        // buttons' hooks.
        engine::InvokeOperation(menu->object(), "MainMenuMine." + c.op, c.arg);
        EXPECT_EQ(urls, std::vector<std::string>{c.url});
        EXPECT_EQ(capture.events,
                  c.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.event});
    }
}

TEST_F(MenuTest, AnalyticsOnlyOperationsSendTheirEvents) {
    Load();
    capture.events.clear();
    menu->DailyRewardOpened();
    menu->DailyRewardClaimed();
    menu->ShopOpened();
    menu->CharacterSelectionAnalytics();
    menu->WeaponSelectionAnalytics("Pistols");
    menu->PrivacyAcceptedAnalytics();
    // Comparing the whole list checks the order and the number of events too, so an operation that
    // sent a second event would fail here.
    EXPECT_EQ(capture.events,
              (std::vector<std::string>{"Daily Reward", "Daily Reward Claimed", "Shop",
                                        "Character Selection", "Weapon Selection Pistols",
                                        "PrivacyPolicyAccepted"}));
    // The analytics call reports consent without recording it. Pressing the accept button is what
    // stores the value, and a missing key shows this more sharply than a read that falls back to
    // 0.
    EXPECT_FALSE(Stored("POLICY_ACCEPTED"));
}

// A fresh store takes the toggles' states as the scene has them; a stored setting shows on its
// toggle and stays, so switching the music off is not undone by the next visit to the menu.
TEST_F(MenuTest, TheTogglesKeepTheStoredSettingsAndEveryFlipIsStoredAndHeard) {
    Load();
    EXPECT_TRUE(Utils::music);
    EXPECT_EQ(Store("MUSIC"), 1);
    EXPECT_EQ(Store("SFX"), 1);
    // The setting is changed between two visits. The reload must adopt it for both the flag and
    // the toggle, and must not write the toggle's scene state over the stored 0.
    Utils::IsMusic(world, false);
    Load();
    EXPECT_FALSE(Utils::music);
    EXPECT_FALSE(Get<engine::Toggle>("Canvas/MainMenuPanel/MusicToggle").isOn);
    EXPECT_EQ(Store("MUSIC"), 0);
    Utils::IsMusic(world, true);
    Load();
    EXPECT_TRUE(Utils::music);
    EXPECT_EQ(Store("MUSIC"), 1);
    // Fetched after the last load, so both sources belong to the scene whose toggles are flipped
    // below.
    auto& bgm = Get<engine::AudioSource>("Menu/Music");
    auto& sfx = Get<engine::AudioSource>("Menu");
    EXPECT_FALSE(bgm.mute);
    EXPECT_FALSE(sfx.mute);

    Get<engine::Toggle>("Canvas/MainMenuPanel/MusicToggle").Flip();
    EXPECT_FALSE(Utils::music);
    EXPECT_EQ(Store("MUSIC"), 0);
    EXPECT_TRUE(bgm.mute);
    // The two toggles are independent: silencing the music leaves the source for effects audible
    // until its own toggle is flipped.
    EXPECT_FALSE(sfx.mute);
    Get<engine::Toggle>("Canvas/MainMenuPanel/SFXToggle").Flip();
    EXPECT_EQ(Store("SFX"), 0);
    EXPECT_TRUE(sfx.mute);
}

TEST_F(MenuTest, TheArmorysBackButtonReturnsToWhereThePlayerCameFrom) {
    Load();
    for (bool multiplayer : {false, true}) {
        Obj(kGun).SetActive(true);
        menu->IsMultiplayer(multiplayer);
        menu->GunSelectionBackBtn();
        EXPECT_FALSE(Active(kGun));
        EXPECT_EQ(Active("Canvas/MultiplayerMapSelectionPanel"), multiplayer);
        EXPECT_EQ(Active(kMissions), !multiplayer);
        // Both possible targets are closed again, so a panel left open by the first round cannot
        // decide the second.
        Obj("Canvas/MultiplayerMapSelectionPanel").SetActive(false);
        Obj(kMissions).SetActive(false);
    }
}

class LaunchTest : public MenuTest {
protected:
    // Game seconds from the launch until the mission scene is loaded.
    double LaunchAndWait() {
        const double start = world.time().Now();
        menu->ShowInterstitialAd();
        // Gives up after 600 frames, ten seconds at sixty frames a second, so a launch that never
        // finishes ends the loop. The six seconds expected online fit well within that.
        for (int i = 0; i < 60 * 10; ++i) {
            Frames(1);
            if (std::count(capture.scenesLoaded.begin(), capture.scenesLoaded.end(), "Mission0"))
                return world.time().Now() - start;
        }
        // No expected duration is close to -1, so a launch that ran out of frames fails the
        // callers' comparisons.
        return -1;
    }
};

TEST_F(LaunchTest, WithoutANetworkTheMissionLoadsAfterTheTwoSecondsOfTheLoadAlone) {
    Load();
    world.headless()->SetReachability(engine::NetworkReachability::NotReachable);
    // The margin is two and a half frames, about 0.04 seconds, because the load is noticed only at
    // the end of a whole frame. The ad event is still expected although there is no network.
    EXPECT_NEAR(LaunchAndWait(), 2, 2.5 / 60);
    EXPECT_EQ(capture.CountEvent("AdShow"), 1);
    EXPECT_EQ(capture.CountEvent("PlayButton"), 1);
}

TEST_F(LaunchTest, OnlineTheCoverTimeComesFirst) {
    Load();
    world.headless()->SetReachability(engine::NetworkReachability::ViaCarrier);
    // The last 2 is the load's own wait, as in the offline case; the other 4 seconds are spent
    // before it. The margin is one frame wider than offline.
    EXPECT_NEAR(LaunchAndWait(), 2 + 2 + 2, 3.5 / 60);
    EXPECT_EQ(capture.CountEvent("AdShow"), 1);
}

TEST_F(LaunchTest, TheMissionLoadedIsTheSceneNamedForTheSelectedLevel) {
    Load();
    Utils::SelectedLevelIndex(world, 4);
    world.headless()->SetReachability(engine::NetworkReachability::NotReachable);
    menu->LoadScene();
    // Slightly more than the two seconds of the load, so the scene has become active when it is
    // checked.
    Run(2.2);
    const auto& loaded = capture.scenesLoaded;
    EXPECT_EQ(std::count(loaded.begin(), loaded.end(), "Mission4"), 1);
    EXPECT_EQ(std::count(loaded.begin(), loaded.end(), "Mission0"), 0);
    EXPECT_EQ(world.ActiveScene()->Name(), "Mission4");
}

// The main menu's map panel leads to the survival arenas: the map chosen is the arena launched,
// and the mission selected stays as it was. The path says survival, and the mission panel
// offers no mode choice that would change nothing.
TEST_F(LaunchTest, TheMapPanelLaunchesTheArenaOfTheChosenMap) {
    struct Case {
        const char* map;
        const char* arena;
    };
    for (const Case& c : {Case{"Map0", "Arena0"}, Case{"Map1", "Arena1"}}) {
        SCOPED_TRACE(c.map);
        // Each map starts from a newly loaded menu, because the launch of the previous round left
        // an arena as the active scene.
        Load();
        world.headless()->SetReachability(engine::NetworkReachability::NotReachable);
        EXPECT_EQ(TextOf("Canvas/MainMenuPanel/MultiplayerButton/Label"), "SURVIVAL");
        for (const char* mode : {"ModeStory", "ModeSurvival", "ModeRandom"})
            EXPECT_FALSE(Active(std::string(kMissions) + "/" + mode)) << mode;
        Click("Canvas/MainMenuPanel/MultiplayerButton");
        EXPECT_EQ(TextOf("Canvas/MultiplayerMapSelectionPanel/Title"), "SURVIVAL");
        Click(std::string("Canvas/MultiplayerMapSelectionPanel/") + c.map);
        // Cleared after the menu is loaded and the map chosen, so the first scene recorded and any
        // write to the mission key must come from the launch.
        capture.storeWrites.clear();
        capture.scenesLoaded.clear();
        Click(std::string(kGun) + "/LaunchButton");
        Run(2.2);
        EXPECT_EQ(capture.scenesLoaded.front(), c.arena);
        EXPECT_EQ(world.ActiveScene()->Name(), c.arena);
        EXPECT_EQ(Writes("SELECTED_LEVEL"), 0);
    }
}

}  // namespace
}  // namespace menus_test
