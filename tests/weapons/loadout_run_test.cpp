// The player's loadout in the fight demo as shipped, played through the headless runner: the HUD's
// secondary button, the magazine, the hand-back to the pistol under the reload overlay and the
// refill after the cool-down.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/sim_fixture.h"

namespace {

using nlohmann::json;
using sim_test::Lines;
using sim_test::Sample;
using sim_test::Trace;

// The centre of the secondary weapon button on the runner's default 1080x2400 screen: the HUD
// canvas (1080x1920, matched half by width, half by height) scales by sqrt(1.25), and the button
// is 200 units square, 40 units in from the right edge and 220 up from the bottom, above the
// banner.
constexpr const char* kSecondaryButton = "[924, 358]";
constexpr const char* kScreenCentre = "[540, 1200]";
constexpr const char* kRounds = "Gameplay:Canvas/Hud/SecondaryWeapon/Rounds";
constexpr const char* kOverlay = "Gameplay:Canvas/Hud/Reload";
constexpr double kFrame = 1.0 / 60;

std::string Tap(double t, const char* at) {
    return "{\"t\": " + std::to_string(t) + ", \"press\": " + at +
           "}, {\"t\": " + std::to_string(t + 0.1) + ", \"release\": " + at + "}";
}

// The value in force at game time `t` (the last one traced at or before it).
json At(const std::vector<Sample>& samples, double t) {
    json v;
    for (const Sample& s : samples)
        if (s.t <= t + 1e-9) v = s.value;
    return v;
}

// The first time at or after `from` at which the value became `value`, or -1.
double When(const std::vector<Sample>& samples, const json& value, double from = 0) {
    for (const Sample& s : samples)
        if (s.t >= from && s.value == value) return s.t;
    return -1;
}

class LoadoutRunTest : public sim_test::SimTest {
protected:
    Trace Play(const std::string& input, const std::string& extra) {
        static int runs = 0;
        const sim_test::Result r = sim_test::Sim("--scene FightDemo --store " +
                                                 Path("store" + std::to_string(++runs) + ".txt") +
                                                 " --set SECONDARY_AVAILABLE=1 --trace - --input " +
                                                 Write("input.json", input) + " " + extra);
        EXPECT_EQ(r.exitCode, 0);
        Trace trace{Lines(r.out)};
        EXPECT_TRUE(trace.Problems().empty()) << ::testing::PrintToString(trace.Problems());
        return trace;
    }
};

TEST_F(LoadoutRunTest, TheSecondaryButtonSwitchesGunsAndTheEmptiedGunComesBackFull) {
    // On the run to cover: the rifle. In cover the finger goes down and stays until the rifle
    // has run dry; a tap on its button during the cool-down, and another once it is over.
    const std::string input =
        "[" + Tap(2, kSecondaryButton) + ", {\"t\": 8, \"press\": " + kScreenCentre +
        "}, {\"t\": 12, \"release\": " + kScreenCentre + "}, " + Tap(12.5, kSecondaryButton) +
        ", " + Tap(18, kSecondaryButton) +
        R"(, {"t": 19, "call": "@WeaponManager", "op": "WeaponManager.LoadMainMenu"}])";
    const Trace trace =
        Play(input,
             "--seconds 20 --set SELECTED_SECONDARY_WEAPON=0 "
             "--watch @WeaponManager.currentWeapon --watch Player/Rifle.active "
             "--watch Player/Pistol.active --watch Player/Rifle.Weapon.currentAmmo "
             "--watch " +
                 std::string(kRounds) + ".Text.text --watch " + kOverlay + ".active");
    const auto current = trace.Watch("@WeaponManager", "currentWeapon");
    const auto rifleOn = trace.Watch("Player/Rifle", "active");
    const auto pistolOn = trace.Watch("Player/Pistol", "active");
    const auto ammo = trace.Watch("Player/Rifle", "currentAmmo");
    const auto rounds = trace.Watch(kRounds, "text");
    const auto overlay = trace.Watch(kOverlay, "active");

    // The pistol first; the tap switches to the rifle with its magazine full.
    EXPECT_EQ(At(current, 1), "Player/Pistol");
    EXPECT_EQ(At(pistolOn, 1), true);
    EXPECT_EQ(At(rifleOn, 1), false);
    const double switched = When(current, "Player/Rifle");
    EXPECT_GT(switched, 2);
    EXPECT_LT(switched, 2.2);
    EXPECT_EQ(At(rifleOn, switched), true);
    EXPECT_EQ(At(pistolOn, switched), false);
    EXPECT_EQ(At(rounds, switched), "12");

    // Twelve shots empty it, each counted down on the label.
    const auto rifleShots = trace.Sounds("oneshot", "rifle_shot", "Player/Rifle");
    ASSERT_EQ(rifleShots.size(), 12u);
    std::vector<json> counted;
    for (const Sample& s : ammo)
        if (s.t < 19) counted.push_back(s.value);  // the player is gone with the mission
    EXPECT_EQ(counted, (std::vector<json>{0, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 12}));

    // The last shot hands back the pistol under the reload overlay; the pistol fires on.
    const double emptied = rifleShots.back();
    EXPECT_EQ(When(current, "Player/Pistol", switched), emptied);
    EXPECT_EQ(At(pistolOn, emptied), true);
    EXPECT_EQ(At(rifleOn, emptied), false);
    EXPECT_EQ(When(overlay, true), emptied);
    EXPECT_EQ(At(rounds, emptied), "0");
    int pistolShotsAfter = 0;
    for (double t : trace.Sounds("oneshot", "pistol_shot", "Player/Pistol"))
        pistolShotsAfter += t > emptied && t < 12.2;
    EXPECT_GE(pistolShotsAfter, 3);

    // The tap during the cool-down lands on the overlay: nothing switches.
    EXPECT_EQ(At(current, 14), "Player/Pistol");
    EXPECT_EQ(At(rifleOn, 14), false);

    // Six seconds on, the overlay goes and in the first frame past the end the magazine is full
    // again; the player holds the pistol until the next tap.
    const double gone = When(overlay, false, emptied);
    EXPECT_NEAR(gone, emptied + 6, 1.5 * kFrame);
    const double refilled = When(ammo, 12, emptied);
    EXPECT_NEAR(refilled, emptied + 6 + kFrame, 1e-3);
    EXPECT_EQ(At(current, refilled), "Player/Rifle");
    EXPECT_EQ(At(rounds, refilled), "12");
    EXPECT_EQ(At(rifleOn, refilled), false);
    EXPECT_EQ(At(pistolOn, refilled), true);
    const double again = When(rifleOn, true, refilled);
    EXPECT_GT(again, 18);
    EXPECT_LT(again, 18.2);
    EXPECT_EQ(At(pistolOn, again), false);

    // The loadout's way out of the level.
    bool menu = false;
    for (const json& l : trace.lines)
        menu |= l["kind"] == "scene.load" && l["name"] == "MainMenu" && l["t"].get<double>() >= 19;
    EXPECT_TRUE(menu);
}

// Every pistol and secondary gun the shop sells, chosen and played: the mission starts with no
// error, the chosen pistol fires, the chosen secondary fires its whole magazine when tapped on
// the run to cover, and the built-in player still wins.
TEST_F(LoadoutRunTest, TheBuiltInPlayerWinsWithEveryGunTheShopSells) {
    struct Case {
        int pistol, secondary;
        const char* pistolModel;
        const char* pistolShot;
        const char* secondaryModel;
        const char* secondaryShot;
        std::string input;
        std::size_t secondaryShots;
    };
    const std::string tapped = "[" + Tap(2, kSecondaryButton) + "]";
    // Untouched, the secondary stays unused.
    const Case cases[] = {
        {0, 1, "Player/Pistol", "pistol_shot", "Player/Carbine", "heavy_shot", "[]", 0},
        {0, 1, "Player/Pistol", "pistol_shot", "Player/Carbine", "heavy_shot", tapped, 8},
        {1, 0, "Player/Revolver", "pistol_shot", "Player/Rifle", "rifle_shot", tapped, 12},
        {2, 2, "Player/Magnum", "heavy_shot", "Player/BattleRifle", "heavy_shot", tapped, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pistol << " " << c.secondary << " " << c.input);
        const Trace trace =
            Play(c.input,
                 "--seconds 240 --bot --set SELECTED_PRIMARY_WEAPON=" + std::to_string(c.pistol) +
                     " --set SELECTED_SECONDARY_WEAPON=" + std::to_string(c.secondary));
        std::string lastEvent;
        for (const json& l : trace.lines)
            if (l["kind"] == "event") lastEvent = l["text"].get<std::string>();
        EXPECT_EQ(lastEvent, "LevelCompleted : 0");
        EXPECT_EQ(trace.Sounds("oneshot", c.secondaryShot, c.secondaryModel).size(),
                  c.secondaryShots);
        EXPECT_FALSE(trace.Sounds("oneshot", c.pistolShot, c.pistolModel).empty());
    }
}

// The shop's pistols and secondary guns, each a gun model of the mission's loadout and a picture
// on the HUD's weapon buttons: one list growing without the others stops the mission when the
// new gun is chosen.
TEST(LoadoutData, EveryGunTheShopSellsHasAModelAndAHudPicture) {
    const std::filesystem::path assets = std::filesystem::path(IRONCOVER_ASSETS_DIR);
    const auto load = [&](const char* file) {
        std::ifstream in(assets / file);
        return json::parse(in);
    };
    // The named field of the one behaviour of `type` anywhere in the scene, as a list.
    const auto field = [](const json& scene, const std::string& type, const char* name) {
        std::vector<json> found;
        const std::function<void(const json&)> walk = [&](const json& o) {
            for (const json& b : o.value("behaviours", json::array()))
                if (b.value("type", "") == type && b.contains(name)) found.push_back(b[name]);
            for (const json& child : o.value("children", json::array())) walk(child);
        };
        for (const json& o : scene["objects"]) walk(o);
        EXPECT_EQ(found.size(), 1u) << type << "." << name;
        return found.empty() ? json::array() : found.front();
    };
    // The loadout is the player's, which every mission builds from the one template.
    const json menu = load("scenes/MainMenu.json"), play = load("scenes/Gameplay.json"),
               mission = {{"objects", json::array({load("templates/Player.json")})}};
    const std::size_t pistols = field(menu, "PistolSelection", "pistols").size();
    const std::size_t secondaries = field(menu, "WeaponSelection", "weaponStats").size();
    EXPECT_EQ(pistols, 3u);
    EXPECT_EQ(secondaries, 3u);
    EXPECT_EQ(field(mission, "WeaponManager", "primaryWeapons").size(), pistols);
    EXPECT_EQ(field(mission, "WeaponManager", "secondaryWeapons").size(), secondaries);
    EXPECT_EQ(field(play, "UIManager", "primaryWeaponsSprite").size(), pistols);
    EXPECT_EQ(field(play, "UIManager", "secondaryWeaponsSprite").size(), secondaries);
}

}  // namespace
