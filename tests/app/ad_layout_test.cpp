// Every screen of the game on three phone shapes, with whatever ads the network puts up: no
// button, toggle or shooting area that a finger can reach lies under an ad or the backdrop behind
// a banner, and the panels that carry the native banner write none of their texts under it. One
// world per shape tours the boot, the privacy notice, the menu's panels and armory tabs, the daily
// reward, the coins pop-up, the loading cover, a fight without and with a secondary gun, its pause,
// the victory once its interstitial is over and the failure, as a player's taps would lead there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/sim/sim.h"
#include "core/utils.h"
#include "engine/scene/world.h"
#include "engine/ui/overlay.h"
#include "engine/ui/ui.h"
#include "player/input_manager.h"
#include "tests/app/touch_player.h"

namespace {

namespace fs = std::filesystem;

struct Shape {
    const char* name;
    int width, height;
};
const Shape kShapes[] = {{"9:20", 1080, 2400}, {"9:16", 1080, 1920}, {"3:4", 1440, 1920}};

// A rectangle in screen pixels, origin bottom left.
struct Box {
    float x0, y0, x1, y1;
    bool Overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// Where the tour stops to look: at a game time, the screen by name, and the panels whose texts
// must stay clear of the ads.
struct Stop {
    double t;
    const char* screen;
    std::vector<const char*> panels;
    // Objects that must be showing, so that a stop that came too early or too late says so.
    std::vector<const char*> showing;
    // The overlay must hold an ad labelled so (the one this screen is about).
    const char* ad = nullptr;
    // Widgets that must not be drawn over one another.
    std::vector<std::pair<const char*, const char*>> apart = {};
};

constexpr const char* kNative = "Simnet \u00b7 sponsored";
constexpr const char* kBanner = "Simnet test ad";
constexpr const char* kMenu = "Canvas/MainMenuPanel";
constexpr const char* kCover = "AdsController/Canvas/LoadingScreen";

// The player's way through the game. Paused, game time creeps at 1e-5 of real time, so the
// pause's stop and its resume lie a few hundred-thousandths of a second after it.
constexpr const char* kTour = R"([
  {"t": 3.1, "call": "Canvas/PrivacyPolicyPanel/AcceptButton", "op": "Button.Click"},
  {"t": 3.6, "call": "Canvas/MainMenuPanel/DailyRewardButton", "op": "Button.Click"},
  {"t": 4.1, "call": "Canvas/DailyRewardPanel/ClaimButton", "op": "Button.Click"},
  {"t": 4.6, "call": "Canvas/DailyRewardGotCoinsPanel/OkButton", "op": "Button.Click"},
  {"t": 4.7, "call": "Canvas/DailyRewardPanel/CloseButton", "op": "Button.Click"},
  {"t": 5, "call": "Menu", "op": "MainMenuMine.GotCoins", "arg": 100},
  {"t": 5.6, "call": "Canvas/GotCoinsPanel/OkButton", "op": "Button.Click"},
  {"t": 6, "call": "Canvas/MainMenuPanel/ShopButton", "op": "Button.Click"},
  {"t": 6.6, "call": "Canvas/GunSelectionPanel/WeaponTab", "op": "Button.Click"},
  {"t": 7.1, "call": "Canvas/GunSelectionPanel/CharacterTab", "op": "Button.Click"},
  {"t": 7.6, "call": "Canvas/GunSelectionPanel/BackButton", "op": "Button.Click"},
  {"t": 8.1, "call": "Canvas/MissionSelectionPanel/BackButton", "op": "Button.Click"},
  {"t": 8.2, "call": "Canvas/MainMenuPanel/MultiplayerButton", "op": "Button.Click"},
  {"t": 8.6, "call": "Canvas/MultiplayerMapSelectionPanel/BackButton", "op": "Button.Click"},
  {"t": 8.7, "call": "Canvas/MainMenuPanel/PlayButton", "op": "Button.Click"},
  {"t": 9.1, "call": "Canvas/MissionSelectionPanel/PlayButton", "op": "Button.Click"},
  {"t": 9.6, "call": "Canvas/GunSelectionPanel/LaunchButton", "op": "Button.Click"},

  {"t": 22, "call": "Gameplay:Outcome", "op": "GameStateManager1.LevelComplete"},
  {"t": 32.5, "call": "Gameplay:Outcome", "op": "GameStateManager1.MainMenu"},

  {"t": 35, "call": "Menu", "op": "MainMenuMine.AdCoins", "arg": 5000},
  {"t": 35.1, "call": "Canvas/MainMenuPanel/ShopButton", "op": "Button.Click"},
  {"t": 35.2, "call": "Canvas/GunSelectionPanel/WeaponTab", "op": "Button.Click"},
  {"t": 35.3, "call": "Canvas/GunSelectionPanel/WeaponScreen/List/Item0", "op": "Button.Click"},
  {"t": 35.4, "call": "Canvas/GunSelectionPanel/WeaponScreen/BuyButton", "op": "Button.Click"},
  {"t": 35.5, "call": "Canvas/GunSelectionPanel/WeaponScreen/SelectButton", "op": "Button.Click"},
  {"t": 35.6, "call": "Canvas/GunSelectionPanel/LaunchButton", "op": "Button.Click"},

  {"t": 48, "call": "Gameplay:Outcome", "op": "GameStateManager1.LevelPaused"},
  {"t": 48.00004, "call": "Gameplay:Outcome", "op": "GameStateManager1.Resume"},
  {"t": 48.5, "call": "Gameplay:Outcome", "op": "GameStateManager1.PlayerDied"}
])";

const std::vector<Stop>& Stops() {
    static const std::vector<Stop> stops = {
        {1, "boot", {}, {}},
        {3, "privacy", {"Canvas/PrivacyPolicyPanel"}, {"Canvas/PrivacyPolicyPanel"}, kBanner},
        {3.5, "menu", {kMenu}, {kMenu}, kBanner},
        {4, "daily reward", {"Canvas/DailyRewardPanel"}, {"Canvas/DailyRewardPanel"}, kBanner},
        {4.5, "daily reward's coins", {}, {"Canvas/DailyRewardGotCoinsPanel"}, kBanner},
        {5.5, "coins pop-up", {"Canvas/GotCoinsPanel"}, {"Canvas/GotCoinsPanel"}, kNative},
        {6.5, "armory: pistols", {}, {"Canvas/GunSelectionPanel/PistolScreen"}, kBanner},
        {7, "armory: secondary guns", {}, {"Canvas/GunSelectionPanel/WeaponScreen"}, kBanner},
        {7.5, "armory: characters", {}, {"Canvas/GunSelectionPanel/CharacterScreen"}, kBanner},
        {8, "missions", {}, {"Canvas/MissionSelectionPanel"}, kBanner},
        {8.5, "multiplayer maps", {}, {"Canvas/MultiplayerMapSelectionPanel"}, kBanner},
        // The cover is up from the launch on, the first interstitial shows 2 s in for 3 s.
        {10.5,
         "loading cover",
         {"Canvas/LoadingPanel", kCover},
         {kCover, "Canvas/LoadingPanel"},
         kNative},
        {14.8, "loading", {"Canvas/LoadingPanel"}, {"Canvas/LoadingPanel"}, kNative},
        {21, "fight", {}, {"Gameplay:Canvas/Hud/PrimaryWeapon"}, kBanner},
        // Its buttons are locked 3 s, the cover is up 4 s around the interstitial; then the
        // native banner shows.
        {31.5,
         "victory",
         {"Gameplay:Canvas/VictoryPanel"},
         {"Gameplay:Canvas/VictoryPanel"},
         kNative},
        {47, "fight with a secondary gun", {}, {"Gameplay:Canvas/Hud/SecondaryWeapon"}, kBanner},
        {48.00002,
         "pause",
         {"Gameplay:Canvas/PausePanel"},
         {"Gameplay:Canvas/PausePanel"},
         kNative},
        {51.5, "failure", {"Gameplay:Canvas/FailPanel"}, {"Gameplay:Canvas/FailPanel"}, kNative},
    };
    return stops;
}

// A widget's rectangle on the screen.
Box ScreenBox(const engine::RectTransform& rect) {
    const engine::Canvas* canvas = rect.GetCanvas();
    const engine::UIRect r = rect.CanvasRect();
    const glm::vec2 lo = canvas->CanvasToScreen(r.min), hi = canvas->CanvasToScreen(r.max);
    return {lo.x, lo.y, hi.x, hi.y};
}

template <class F>
void ForEachObject(engine::SceneObject& o, F&& f) {
    if (!o.ActiveInHierarchy()) return;
    f(o);
    for (engine::SceneObject* c : o.Children()) ForEachObject(*c, f);
}

template <class F>
void ForEachLiveObject(engine::World& world, F&& f) {
    for (engine::Scene* scene : world.LoadedScenes())
        for (engine::SceneObject* root : scene->Roots()) ForEachObject(*root, f);
}

// What a finger could press on `o`: an interactable button or toggle, or a touch receiver.
bool TakesPresses(const engine::SceneObject& o) {
    for (const auto& b : o.Behaviours()) {
        if (!b->Enabled()) continue;
        if (auto* button = dynamic_cast<const engine::Button*>(b.get()))
            if (button->IsInteractable()) return true;
        if (auto* toggle = dynamic_cast<const engine::Toggle*>(b.get()))
            if (toggle->IsInteractable()) return true;
        if (dynamic_cast<const engine::PointerReceiver*>(b.get())) return true;
    }
    return false;
}

using touch_player::HandlerOf;

class Tour : public sim::FrameClient {
public:
    std::vector<std::string> faults;
    std::vector<std::string> seen;  // the screens looked at

    bool Begin(engine::World&, std::string&) override { return true; }
    bool BeforeFrame(engine::World&) override { return true; }
    bool AfterFrame(engine::World& world) override {
        const auto& stops = Stops();
        while (next_ < stops.size() && world.time().Now() >= stops[next_].t - 1e-9)
            Look(world, stops[next_++]);
        return next_ < stops.size();
    }

private:
    void Fault(const Stop& s, const std::string& what) {
        faults.push_back(std::string(s.screen) + ": " + what);
    }

    void Look(engine::World& world, const Stop& s) {
        seen.push_back(s.screen);
        for (const char* path : s.showing) {
            const engine::SceneObject* o = world.FindByPath(path);
            if (!o || !o->ActiveInHierarchy()) Fault(s, std::string(path) + " is not showing");
        }
        const float h = static_cast<float>(world.platform().ScreenHeight());
        std::vector<std::pair<Box, std::string>> ads;
        bool wanted = !s.ad;
        for (const engine::OverlayRect& r : engine::OverlayOf(world).Rects()) {
            if (r.layer >= 2) Fault(s, "a full-screen ad is up");
            const std::string label = r.layer == 0 ? "the backdrop" : r.title;
            ads.push_back({Box{r.x, h - r.y - r.h, r.x + r.w, h - r.y}, label});
            wanted = wanted || (s.ad && label == s.ad);
        }
        if (!wanted) Fault(s, std::string("no \"") + s.ad + "\" on the screen");
        auto* ui = dynamic_cast<engine::UIEventSystem*>(world.GetPointerHandler());
        if (!ui) return Fault(s, "no event system");
        ForEachLiveObject(world, [&](engine::SceneObject& o) {
            const auto* rect = o.Get<engine::RectTransform>();
            if (!rect || !rect->GetCanvas() || !TakesPresses(o)) return;
            const Box box = ScreenBox(*rect);
            for (const auto& [ad, label] : ads) {
                if (!box.Overlaps(ad)) continue;
                // Only a place that a press would reach counts: a button under a panel's
                // backdrop is no control while the panel is open.
                const Box in{std::max(box.x0, ad.x0), std::max(box.y0, ad.y0),
                             std::min(box.x1, ad.x1), std::min(box.y1, ad.y1)};
                constexpr int kSamples = 8;
                for (int i = 0; i <= kSamples; ++i)
                    for (int j = 0; j <= kSamples; ++j) {
                        const glm::vec2 p{in.x0 + (in.x1 - in.x0) * i / kSamples,
                                          in.y0 + (in.y1 - in.y0) * j / kSamples};
                        if (HandlerOf(ui->HitTest(p)) != &o) continue;
                        std::ostringstream what;
                        what << o.Path() << " under " << label << " at (" << p.x << ", " << p.y
                             << ")";
                        Fault(s, what.str());
                        return;
                    }
            }
        });
        for (const auto& [a, b] : s.apart) {
            const engine::SceneObject* x = world.FindByPath(a);
            const engine::SceneObject* y = world.FindByPath(b);
            if (!x || !y) {
                Fault(s, std::string("no ") + (x ? b : a));
                continue;
            }
            if (ScreenBox(*x->Get<engine::RectTransform>())
                    .Overlaps(ScreenBox(*y->Get<engine::RectTransform>())))
                Fault(s, std::string(a) + " is drawn over " + b);
        }
        for (const char* panel : s.panels) {
            engine::SceneObject* root = world.FindByPath(panel);
            if (!root) continue;
            ForEachObject(*root, [&](engine::SceneObject& o) {
                const auto* text = o.Get<engine::Text>();
                const auto* rect = o.Get<engine::RectTransform>();
                if (!text || !rect || text->text.empty()) return;
                const Box box = ScreenBox(*rect);
                for (const auto& [ad, label] : ads)
                    if (box.Overlaps(ad)) Fault(s, o.Path() + " is written under " + label);
            });
        }
    }

    std::size_t next_ = 0;
};

TEST(AdLayoutTest, NoControlOrPanelTextLiesUnderAnAdOnAnyScreenShape) {
    const fs::path dir =
        fs::temp_directory_path() / ("ironcover-ad-layout-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "tour.json") << kTour;
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        sim::Options o;
        o.screenWidth = shape.width;
        o.screenHeight = shape.height;
        o.inputFile = (dir / "tour.json").string();
        o.storeFile = (dir / "store.txt").string();
        fs::remove(o.storeFile);
        o.seconds = Stops().back().t + 1;
        // Game time stands nearly still in the pause; its few real seconds of frames are allowed.
        o.realSeconds = o.seconds + 5;
        // Each shape starts as a fresh launch of the game does.
        Utils::ResetFlags();
        Tour tour;
        std::ostringstream out, err;
        EXPECT_EQ(sim::Run(o, out, err, {}, &tour), 0) << err.str();
        EXPECT_EQ(tour.seen.size(), Stops().size()) << err.str();
        for (const std::string& f : tour.faults) ADD_FAILURE() << shape.name << ", " << f;
    }
    fs::remove_all(dir);
}

}  // namespace
