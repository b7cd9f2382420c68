// The game played end to end through the headless runner by a player who reads the screen: the
// whole campaign from a fresh save, and a mission lost, restarted from the failure panel and won.
// Every step waits for what the screen shows, never for a time, so missions of any length pass
// as long as the built-in player wins them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/utils.h"
#include "menus/main_menu_mine.h"
#include "player/player_health.h"
#include "tests/app/sim_fixture.h"
#include "tests/app/touch_player.h"

namespace campaign {
namespace {

using touch_player::Player;
using touch_player::Steps;
using touch_player::Stuck;

constexpr int kMissions = 10;
constexpr int kBounty = 10;  // coins a kill pays
// Game seconds a mission may take, the built-in player's slowest win with room to spare.
constexpr double kMissionSeconds = 400;

constexpr const char* kAccept = "Canvas/PrivacyPolicyPanel/AcceptButton";
constexpr const char* kMainPanel = "Canvas/MainMenuPanel";
constexpr const char* kMainPlay = "Canvas/MainMenuPanel/PlayButton";
constexpr const char* kMainCoins = "Canvas/MainMenuPanel/Coins/Amount";
constexpr const char* kMissionList = "Canvas/MissionSelectionPanel";
constexpr const char* kMissionPlay = "Canvas/MissionSelectionPanel/PlayButton";
constexpr const char* kArmory = "Canvas/GunSelectionPanel";
constexpr const char* kArmoryBack = "Canvas/GunSelectionPanel/BackButton";
constexpr const char* kArmoryCoins = "Canvas/GunSelectionPanel/Coins/Amount";
constexpr const char* kLaunch = "Canvas/GunSelectionPanel/LaunchButton";
constexpr const char* kHint1 = "Canvas/GunSelectionPanel/TutorialHint1";
constexpr const char* kHint1Ok = "Canvas/GunSelectionPanel/TutorialHint1/OkButton";
constexpr const char* kHint2 = "Canvas/GunSelectionPanel/TutorialHint2";
constexpr const char* kHint2Ok = "Canvas/GunSelectionPanel/TutorialHint2/OkButton";
constexpr const char* kPistol1 = "Canvas/GunSelectionPanel/PistolScreen/List/Item1";
constexpr const char* kPistolPrice = "Canvas/GunSelectionPanel/PistolScreen/PriceText";
constexpr const char* kPistolBuy = "Canvas/GunSelectionPanel/PistolScreen/BuyButton";
constexpr const char* kPistolSelect = "Canvas/GunSelectionPanel/PistolScreen/SelectButton";
constexpr const char* kVictory = "Gameplay:Canvas/VictoryPanel";
constexpr const char* kVictoryMenu = "Gameplay:Canvas/VictoryPanel/MenuButton";
constexpr const char* kFailure = "Gameplay:Canvas/FailPanel";
constexpr const char* kRestart = "Gameplay:Canvas/FailPanel/RestartButton";

std::string Tile(int mission) {
    return std::string(kMissionList) + "/Mission" + std::to_string(mission);
}
std::string MissionScene(int mission) {
    return "Mission" + std::to_string(mission);
}
std::string Unlock(int mission) {
    return "LEVEL_STATUS" + std::to_string(mission);
}

bool ActiveSceneIs(const Player& p, const std::string& name) {
    const engine::Scene* s = p.World().ActiveScene();
    return s && s->Name() == name;
}

// The menu has run its start-up (it publishes itself there, before it picks the first panel).
bool InMenu(const Player& p) {
    return ActiveSceneIs(p, "MainMenu") && MainMenuMine::Instance;
}

// The mission's player is in play and its outcome not yet decided.
PlayerHealth* InMission(const Player& p, int mission) {
    if (!ActiveSceneIs(p, MissionScene(mission)) || p.Showing(kVictory) || p.Showing(kFailure))
        return nullptr;
    return p.World().Find<PlayerHealth>();
}

bool Interactable(const Player& p, const std::string& path) {
    const engine::SceneObject* o = p.World().FindByPath(path);
    const auto* button = o ? o->Get<engine::Button>() : nullptr;
    return button && button->IsInteractable();
}

// What the player's progress should be; each check compares the store (and the screen) with it.
struct Progress {
    int coins = 0;
    int newest = 0;  // the newest mission unlocked
    int pistol = 0;  // the selected primary weapon
};

// The balance the showing panel prints is the store's, and the one expected.
void ExpectCoins(const Player& p, const Progress& at, const std::string& where) {
    EXPECT_EQ(p.Store().GetInt("COINS"), at.coins) << where;
    const char* label = p.Showing(kArmory) ? kArmoryCoins : kMainCoins;
    EXPECT_EQ(p.TextOf(label), std::to_string(at.coins)) << where << ", on " << label;
}

// The list shows every mission up to the newest open and every later one locked, with the newest
// highlighted, stored as the one to launch and the play button offered for it; with all of them
// open, none is locked.
void ExpectMissionList(const Player& p, int newest) {
    for (int i = 0; i < kMissions; ++i) {
        SCOPED_TRACE("mission " + std::to_string(i) + " with " + std::to_string(newest) +
                     " the newest open");
        const bool open = i <= newest;
        EXPECT_EQ(p.Showing((Tile(i) + "/Lock").c_str()), !open);
        EXPECT_EQ(Interactable(p, Tile(i)), open);
        EXPECT_EQ(p.Store().GetInt(Unlock(i)), open ? 1 : 0);
        if (newest < kMissions - 1) {
            EXPECT_EQ(p.Showing((Tile(i) + "/Highlight").c_str()), i == newest);
        }
    }
    // With all of them open the list keeps the highlight its scene data gives.
    if (newest < kMissions - 1) {
        EXPECT_EQ(p.Store().GetInt("SELECTED_LEVEL"), newest);
    }
    EXPECT_TRUE(p.Reachable(kMissionPlay));
}

// After a win: the next mission open (none after the last), the later ones still locked, this
// one still selected, the pistol kept and every kill paid.
void ExpectWon(const Player& p, int mission, const Progress& at) {
    const std::string where = "after mission " + std::to_string(mission);
    for (int i = 0; i < kMissions; ++i)
        EXPECT_EQ(p.Store().GetInt(Unlock(i)), i <= mission + 1 ? 1 : 0) << where << ", " << i;
    EXPECT_FALSE(p.Store().HasKey(Unlock(kMissions))) << where;
    EXPECT_EQ(p.Store().GetInt("SELECTED_LEVEL"), mission) << where;
    EXPECT_EQ(p.Store().GetInt("SELECTED_PRIMARY_WEAPON"), at.pistol) << where;
    EXPECT_EQ(p.Store().GetInt("COINS"), at.coins) << where;
}

// From whichever panel the menu opened on to the mission list, which must offer `newest`.
Steps ToMissionList(Player& p, const Progress& at) {
    co_await p.Until(
        "the menu", [&p] { return InMenu(p); }, Player::kMenuSeconds);
    ExpectCoins(p, at, "in the menu");
    // A tutorial run in this session reopens the armory at every return; back from there is
    // the mission list too.
    if (p.Showing(kArmory))
        co_await p.Tap(kArmoryBack);
    else
        co_await p.Tap(kMainPlay);
    co_await p.Until(
        "the mission list", [&p] { return p.Showing(kMissionList); }, Player::kMenuSeconds);
    ExpectMissionList(p, at.newest);
}

// Picks the mission on the list, launches it through the armory and waits for its player.
Steps Launch(Player& p, int mission, const Progress& at) {
    const std::string tile = Tile(mission);
    co_await p.Tap(tile.c_str());
    EXPECT_EQ(p.Store().GetInt("SELECTED_LEVEL"), mission);
    co_await p.Tap(kMissionPlay);
    co_await p.Until(
        "the armory", [&p] { return p.Showing(kArmory); }, Player::kMenuSeconds);
    EXPECT_EQ(p.Store().GetInt("SELECTED_PRIMARY_WEAPON"), at.pistol);
    co_await p.Tap(kLaunch);
    co_await p.Until(
        "the mission's player", [&p, mission] { return InMission(p, mission); },
        Player::kMenuSeconds);
}

// Leaves the bot to fight until the mission's outcome shows; it must be the victory.
Steps Fight(Player& p) {
    p.Bot(true);
    co_await p.Until(
        "the victory or failure panel", [&p] { return p.Showing(kVictory) || p.Showing(kFailure); },
        kMissionSeconds);
    p.Bot(false);
    if (!p.Showing(kVictory)) throw Stuck("the built-in player lost the mission");
}

// One mission from the menu back to the menu, won and checked; `at` moves on with it.
Steps WinMission(Player& p, int mission, Progress& at) {
    p.Stage("mission " + std::to_string(mission));
    co_await ToMissionList(p, at);
    co_await Launch(p, mission, at);
    EXPECT_EQ(p.Store().GetInt("COINS"), at.coins);
    const int killsBefore = p.Kills();
    co_await Fight(p);
    const int kills = p.Kills() - killsBefore;
    EXPECT_GT(kills, 0) << "mission " << mission;
    at.coins += kBounty * kills;
    at.newest = std::min(mission + 1, kMissions - 1);
    ExpectWon(p, mission, at);
    co_await p.Tap(kVictoryMenu);
}

class CampaignTest : public sim_test::SimTest {
protected:
    // Runs the game from its boot scene with `player`'s steps, on a store of this test's own
    // that starts with `sets`; returns the store as the run left it on disk. Whether the steps
    // all came is the player's to say.
    std::map<std::string, int> Run(Player& player, Steps steps,
                                   std::vector<std::pair<std::string, int>> sets = {}) {
        Utils::ResetFlags();
        sim::Options o;
        o.storeFile = Path("settings.txt");
        o.sets = std::move(sets);
        // Bounds only: the steps end the run.
        o.seconds = kMissions * (kMissionSeconds + 2 * Player::kMenuSeconds);
        player.Play(std::move(steps));
        std::ostringstream out, err;
        EXPECT_EQ(sim::Run(o, out, err, {}, &player), 0) << err.str();
        std::map<std::string, int> saved;
        std::ifstream in(o.storeFile);
        for (std::string line; std::getline(in, line);)
            if (const auto eq = line.find('='); eq != std::string::npos)
                saved[line.substr(0, eq)] = std::stoi(line.substr(eq + 1));
        return saved;
    }
};

int Saved(const std::map<std::string, int>& saved, const std::string& key) {
    const auto it = saved.find(key);
    return it == saved.end() ? 0 : it->second;
}

// The player taps only what a finger could reach: the main menu's play button under the privacy
// notice takes no tap, and the wait fails naming it.
Steps TapUnderTheNotice(Player& p) {
    co_await p.Until(
        "the privacy notice", [&p] { return InMenu(p) && p.Showing(kAccept); },
        Player::kMenuSeconds);
    co_await p.Tap(kMainPlay, 5);
}

TEST_F(CampaignTest, AButtonUnderAPanelTakesNoTapAndTheWaitForItNamesIt) {
    Player player;
    const auto saved = Run(player, TapUnderTheNotice(player));
    EXPECT_FALSE(player.Finished());
    EXPECT_EQ(player.Failure(),
              "the run: Canvas/MainMenuPanel/PlayButton took no tap within 5 s of game time");
    // The mission list, which opens mission 0 as it shows, never opened.
    EXPECT_EQ(saved.count(Unlock(0)), 0u);
    EXPECT_EQ(saved.count("POLICY_ACCEPTED"), 0u);
}

// From a fresh save: the privacy notice, mission 0 and the first tutorial after it, the second
// pistol bought with its pay, then missions 1 to 9 in order, each opened by the one before.
Steps Campaign(Player& p, Progress& at) {
    p.Stage("the first visit");
    co_await p.Until(
        "the privacy notice", [&p] { return InMenu(p) && p.Showing(kAccept); },
        Player::kMenuSeconds);
    co_await p.Tap(kAccept);
    EXPECT_EQ(p.Store().GetInt("POLICY_ACCEPTED"), 1);
    EXPECT_TRUE(p.Showing(kMainPanel));
    co_await WinMission(p, 0, at);

    // The menu comes back on the armory with the first tutorial's hint over it, which takes the
    // taps until it is dismissed.
    p.Stage("the first tutorial");
    co_await p.Until(
        "the first tutorial's hint", [&p] { return InMenu(p) && p.Showing(kHint1); },
        Player::kMenuSeconds);
    EXPECT_TRUE(p.Showing(kArmory) && !p.Showing(kMainPanel));
    EXPECT_FALSE(p.Reachable(kPistol1)) << "the hint leaves the pistols uncovered";
    ExpectCoins(p, at, "under the hint");
    co_await p.Tap(kHint1Ok);
    EXPECT_EQ(p.Store().GetInt("IsTut"), 1);

    p.Stage("the armory");
    co_await p.Tap(kPistol1);
    const std::string price = p.TextOf(kPistolPrice);
    if (!p.Showing(kPistolPrice) || price.empty() ||
        price.find_first_not_of("0123456789") != std::string::npos)
        throw Stuck("the second pistol shows no price: \"" + price + "\"");
    const int cost = std::stoi(price);
    if (at.coins < cost)
        throw Stuck("mission 0 paid " + std::to_string(at.coins) +
                    " coins, less than the second pistol's " + price);
    co_await p.Tap(kPistolBuy);
    at.coins -= cost;
    ExpectCoins(p, at, "after the purchase");
    EXPECT_EQ(p.Store().GetInt("WEAPON_PRIMARY_STATUS1"), 1);
    EXPECT_EQ(p.Store().GetInt("SELECTED_PRIMARY_WEAPON"), 0) << "buying is not selecting";
    co_await p.Tap(kPistolSelect);
    at.pistol = 1;
    EXPECT_EQ(p.Store().GetInt("SELECTED_PRIMARY_WEAPON"), 1);

    co_await WinMission(p, 1, at);
    p.Stage("the second tutorial");
    co_await p.Until(
        "the second tutorial's hint", [&p] { return InMenu(p) && p.Showing(kHint2); },
        Player::kMenuSeconds);
    EXPECT_FALSE(p.Showing(kHint1)) << "the first tutorial is shown again";
    co_await p.Tap(kHint2Ok);
    EXPECT_EQ(p.Store().GetInt("IsTut2"), 1);

    for (int mission = 2; mission < kMissions; ++mission) {
        co_await WinMission(p, mission, at);
        EXPECT_FALSE(p.Showing(kHint1) || p.Showing(kHint2)) << "a tutorial is shown again";
    }

    // Every mission open, none locked.
    p.Stage("the end");
    co_await ToMissionList(p, at);
}

TEST_F(CampaignTest, FromAFreshSaveEveryMissionIsWonInOrderAndOpensTheNext) {
    Player player;
    Progress at;
    const auto saved = Run(player, Campaign(player, at));
    ASSERT_TRUE(player.Finished()) << player.Failure();
    for (int i = 0; i < kMissions; ++i) EXPECT_EQ(Saved(saved, Unlock(i)), 1) << i;
    EXPECT_EQ(saved.count(Unlock(kMissions)), 0u);
    EXPECT_EQ(Saved(saved, "COINS"), at.coins);
    EXPECT_EQ(Saved(saved, "WEAPON_PRIMARY_STATUS1"), 1);
    EXPECT_EQ(Saved(saved, "SELECTED_PRIMARY_WEAPON"), 1);
    EXPECT_EQ(Saved(saved, "IsTut"), 1);
    EXPECT_EQ(Saved(saved, "IsTut2"), 1);
}

// A mission that the save has open is lost, restarted from the failure panel and won: the loss
// opens nothing and the win opens the next; the kills of both attempts are paid.
Steps LoseThenWin(Player& p, int mission, Progress& at) {
    p.Stage("mission " + std::to_string(mission) + ", to be lost");
    co_await ToMissionList(p, at);
    co_await Launch(p, mission, at);
    // With one hit point and a finger held from the start, the player rises in every cover
    // until the first round that reaches it, whatever the mission.
    engine::Ref<PlayerHealth> lost = InMission(p, mission);
    const int fullHealth = lost->health;
    lost->health = 1;
    const engine::Platform& screen = p.World().platform();
    p.Hold({screen.ScreenWidth() / 2.0f, screen.ScreenHeight() / 2.0f});
    int kills = p.Kills();
    co_await p.Until(
        "the failure panel", [&p] { return p.Showing(kFailure) || p.Showing(kVictory); },
        kMissionSeconds);
    p.Lift();
    if (!p.Showing(kFailure)) throw Stuck("won with one hit point and a finger held throughout");
    EXPECT_TRUE(Utils::playerIsDead);
    at.coins += kBounty * (p.Kills() - kills);
    EXPECT_FALSE(p.Store().HasKey(Unlock(mission + 1))) << "a lost mission opened the next";
    EXPECT_EQ(p.Store().GetInt("SELECTED_LEVEL"), mission);
    EXPECT_EQ(p.Store().GetInt("COINS"), at.coins);
    co_await p.Tap(kRestart);

    p.Stage("mission " + std::to_string(mission) + ", restarted");
    co_await p.Until(
        "the mission loaded again", [&p, &lost, mission] { return !lost && InMission(p, mission); },
        Player::kMenuSeconds);
    EXPECT_EQ(InMission(p, mission)->health, fullHealth);
    EXPECT_FALSE(p.Store().HasKey(Unlock(mission + 1)));
    kills = p.Kills();
    co_await Fight(p);
    at.coins += kBounty * (p.Kills() - kills);
    at.newest = mission + 1;
    ExpectWon(p, mission, at);
    co_await p.Tap(kVictoryMenu);

    p.Stage("back in the menu");
    co_await ToMissionList(p, at);
}

TEST_F(CampaignTest, ALostMissionIsRestartedFromTheFailurePanelAndWonThenOpensTheNext) {
    constexpr int kMission = 2;
    Progress at{.coins = 100, .newest = kMission, .pistol = 0};
    std::vector<std::pair<std::string, int>> save = {
        {"POLICY_ACCEPTED", 1}, {"IsTut", 1}, {"IsTut2", 1}, {"COINS", at.coins}};
    for (int i = 0; i <= kMission; ++i) save.emplace_back(Unlock(i), 1);
    Player player;
    const auto saved = Run(player, LoseThenWin(player, kMission, at), save);
    ASSERT_TRUE(player.Finished()) << player.Failure();
    EXPECT_EQ(Saved(saved, Unlock(kMission + 1)), 1);
    EXPECT_EQ(saved.count(Unlock(kMission + 2)), 0u);
    EXPECT_EQ(Saved(saved, "COINS"), at.coins);
}

}  // namespace
}  // namespace campaign
