// The screens around a fight, checked on the pictures where the scene data lays their widgets
// out: the boot, the menu, the armory, the bars that cover a patch switch and the victory panel.
// Two runs of the screenshot mode take every picture: one from the boot into the armory, one
// of the fight won by the built-in player (timed by a cheap run without pictures first).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/window/front_end.h"
#include "core/utils.h"
#include "engine/scene/world.h"
#include "hud/fader.h"
#include "level/level_progression_manager.h"
#include "tests/gfx/pictures.h"

namespace screens {
namespace {

namespace fs = std::filesystem;
using namespace pictures;

fs::path TempPath(const std::string& name) {
    return fs::temp_directory_path() /
           ("ironcover-screens-" + std::to_string(::getpid()) + "-" + name);
}

// A widget as it was when a picture was taken.
struct Widget {
    Area area;
    Rgb color{};       // its Image's or Text's colour, as bytes
    float alpha = 1;   // that colour's alpha
    std::string text;  // its Text's, if any
};
// The active widgets of interest, by path, one map per picture.
using Seen = std::map<std::string, Widget>;

Seen Look(engine::World& world, const front::Shot& s, const std::vector<std::string>& paths) {
    Seen seen;
    for (const std::string& path : paths) {
        engine::SceneObject* o = world.FindByPath(path);
        if (!o || !o->ActiveInHierarchy()) continue;
        Widget w;
        w.area = WidgetArea(world, *o, s);
        if (const auto* g = o->Get<engine::Image>()) {
            w.color = Bytes(g->color);
            w.alpha = g->color.a;
        } else if (const auto* t = o->Get<engine::Text>()) {
            w.color = Bytes(t->color);
            w.text = t->text;
        }
        seen[path] = w;
    }
    return seen;
}

bool Near(Rgb p, Rgb colour, int by = 12) {
    return Distance(p, colour) <= by;
}

// ---- From the boot into the armory ----

constexpr const char* kCoins = "Canvas/MainMenuPanel/Coins/Amount";
constexpr const char* kPistols = "Canvas/GunSelectionPanel/PistolScreen/";
const std::vector<std::string> kMenuButtons = {
    "Canvas/MainMenuPanel/PlayButton", "Canvas/MainMenuPanel/ShopButton",
    "Canvas/MainMenuPanel/FreeCoinsButton", "Canvas/MainMenuPanel/ExitButton"};

struct MenuPictures {
    Run run;
    std::vector<Seen> seen;
    // Pictures: two of the boot, the menu once it has opened, the armory with a locked pistol
    // picked.
    enum { kBoot, kBootLater, kMenu, kArmory };
};

MenuPictures ShootMenus() {
    const fs::path input = TempPath("menu-input.json");
    std::ofstream(input) << R"([
        {"t": 3.5, "call": "Canvas/MainMenuPanel/ShopButton", "op": "Button.Click"},
        {"t": 5, "call": "Canvas/GunSelectionPanel/PistolScreen/List/Item1", "op": "Button.Click"}
    ])";
    sim::Options o;
    o.inputFile = input.string();
    o.storeFile = TempPath("menu-store.txt").string();
    // Ads are drawn over everything, as on a phone; these pictures are of the game's own widgets
    // (the ads' drawing has a test of its own), so the device is one that shows no ads.
    o.sdkLevel = 27;
    o.memoryMB = 599;
    fs::remove(o.storeFile);
    // The privacy notice was accepted on an earlier visit, so the menu opens on its main panel.
    o.sets = {{"POLICY_ACCEPTED", 1}};
    const std::vector<double> times = {0.5, 1.5, 3, 6};
    o.seconds = times.back() + 0.1;
    std::vector<std::string> paths = kMenuButtons;
    for (const char* p : {"Canvas/MainMenuPanel", kCoins, "Canvas/GunSelectionPanel"})
        paths.push_back(p);
    for (int i = 0; i < 3; ++i)
        for (const char* part : {"", "/Picture", "/Name", "/PriceTag"})
            paths.push_back(kPistols + ("List/Item" + std::to_string(i)) + part);
    for (const char* p : {"PriceText", "PriceBG", "BuyButton"})
        paths.push_back(std::string(kPistols) + p);
    MenuPictures out;
    out.run = TakePictures(o, times, [&](engine::World& world, const front::Shot& s) {
        out.seen.push_back(Look(world, s, paths));
    });
    fs::remove(input);
    fs::remove(o.storeFile);
    EXPECT_EQ(out.run.code, 0) << out.run.errors;
    return out;
}

class MenuPicturesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { menus_ = std::make_unique<MenuPictures>(ShootMenus()); }
    static void TearDownTestSuite() { menus_.reset(); }
    void SetUp() override {
        ASSERT_EQ(menus_->run.shots.size(), 4u) << menus_->run.errors;
        ASSERT_EQ(menus_->seen.size(), 4u);
    }
    static const front::Shot& Shot(int i) { return menus_->run.shots[i]; }
    static const Seen& At(int i) { return menus_->seen[i]; }
    static std::unique_ptr<MenuPictures> menus_;
};
std::unique_ptr<MenuPictures> MenuPicturesTest::menus_;

// The boot shows its splash: the dark backdrop over nearly all of the picture, the title's white
// letters across the middle (not at the top or bottom), and it holds still until the menu opens.
TEST_F(MenuPicturesTest, TheBootShowsItsSplashAndHoldsStill) {
    const front::Shot& s = Shot(MenuPictures::kBoot);
    EXPECT_TRUE(At(MenuPictures::kBoot).empty()) << "the menu is up during the boot";
    EXPECT_GT(Spread(s), 5) << "the boot screen is one flat colour";
    const Area all{0, 0, s.width, s.height};
    const Rgb backdrop = Band(s, 0, s.height / 20);
    EXPECT_LT(backdrop.r + backdrop.g + backdrop.b, 120) << "the splash is not dark";
    const int dark = Count(s, all, [&](Rgb p) { return Distance(p, backdrop) <= 6; });
    EXPECT_GE(dark, all.Pixels() * 85 / 100) << "the backdrop does not fill the screen";
    const Area middle{0, s.height * 3 / 10, s.width, s.height / 2};
    EXPECT_GT(Count(s, middle, BrightText), 5000) << "no title across the middle";
    EXPECT_EQ(Count(s, all, BrightText, {middle}), 0) << "white outside the title's band";
    const front::Shot& later = Shot(MenuPictures::kBootLater);
    EXPECT_EQ(*s.rgba, *later.rgba) << "the boot screen changed before the menu opened";
}

// The coin label's white figures lie inside the rectangle the layout gives it, and no white
// lies in a band around it: a label drawn at another scale or anchor would show there.
TEST_F(MenuPicturesTest, TheCoinLabelIsWhereTheLayoutPutsIt) {
    const front::Shot& s = Shot(MenuPictures::kMenu);
    const Seen& seen = At(MenuPictures::kMenu);
    ASSERT_TRUE(seen.count(kCoins)) << "no coin label on the menu";
    ASSERT_FALSE(seen.count("Canvas/GunSelectionPanel"));
    const Widget& label = seen.at(kCoins);
    EXPECT_EQ(label.text, "0");  // a fresh save
    ASSERT_GT(label.area.Pixels(), 100) << label.area;
    const Area inside = label.area.Clipped(s);
    ASSERT_EQ(inside.Pixels(), label.area.Pixels()) << "the label runs off the picture";
    const int ink = Count(s, inside, BrightText);
    EXPECT_GT(ink, 150) << "no figures inside " << label.area;
    EXPECT_LT(ink, inside.Pixels() / 3) << "the label's rectangle is filled, not written in";
    EXPECT_EQ(Count(s, label.area.Grown(24), BrightText, {label.area}), 0)
        << "white around " << label.area;
    // Right-aligned in the data and centred in height: the figures end at the rectangle's right
    // side, halfway down.
    const Area figures = Bounds(s, inside, BrightText);
    EXPECT_NEAR(figures.x1, inside.x1, 8) << figures << " in " << inside;
    EXPECT_NEAR(figures.y0 + figures.y1, inside.y0 + inside.y1, 8) << figures << " in " << inside;
}

// Each of the menu's buttons shows its face colour over its rectangle.
TEST_F(MenuPicturesTest, TheMenuButtonsShowTheirFacesWhereTheyAreLaidOut) {
    const front::Shot& s = Shot(MenuPictures::kMenu);
    const Seen& seen = At(MenuPictures::kMenu);
    for (const std::string& path : kMenuButtons) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(seen.count(path));
        const Widget& b = seen.at(path);
        const int face = Count(s, b.area, [&](Rgb p) { return Near(p, b.color); });
        EXPECT_GT(face, b.area.Clipped(s).Pixels() * 6 / 10) << b.area;
        // Just outside it, the face colour ends.
        const Area below{b.area.x0, b.area.y1 + 2, b.area.x1, b.area.y1 + 6};
        EXPECT_LT(Count(s, below, [&](Rgb p) { return Near(p, b.color); }), below.Pixels() / 10);
    }
}

// The armory opened from the menu: every pistol's tile, its picture, its name and its price
// where the tile's widgets are; the picked locked pistol's price beside the buy button.
TEST_F(MenuPicturesTest, TheArmoryShowsTilesAndPricesWhereTheirWidgetsAre) {
    const front::Shot& s = Shot(MenuPictures::kArmory);
    const Seen& seen = At(MenuPictures::kArmory);
    ASSERT_TRUE(seen.count("Canvas/GunSelectionPanel")) << "the armory did not open";
    const std::vector<std::string> prices = {"FREE", "50", "300"};
    for (int i = 0; i < 3; ++i) {
        const std::string item = kPistols + ("List/Item" + std::to_string(i));
        SCOPED_TRACE(item);
        for (const char* part : {"", "/Picture", "/Name", "/PriceTag"})
            ASSERT_TRUE(seen.count(item + part)) << part;
        const Widget& tile = seen.at(item);
        const Area onScreen = tile.area.Clipped(s);
        ASSERT_GT(onScreen.Pixels(), tile.area.Pixels() * 9 / 10) << "the tile is off the picture";
        EXPECT_GT(Count(s, tile.area, [&](Rgb p) { return Near(p, tile.color); }),
                  onScreen.Pixels() / 3)
            << "no tile face at " << tile.area;
        // The pistol's picture: much of its rectangle is not the tile's face.
        const Widget& picture = seen.at(item + "/Picture");
        EXPECT_GT(Count(s, picture.area, [&](Rgb p) { return Distance(p, tile.color) > 60; }),
                  picture.area.Pixels() / 6)
            << "no pistol at " << picture.area;
        EXPECT_GT(Count(s, seen.at(item + "/Name").area, BrightText), 100) << "no name";
        const Widget& price = seen.at(item + "/PriceTag");
        EXPECT_EQ(price.text, prices[i]);
        EXPECT_GT(Count(s, price.area, BrightText), 40) << "no price at " << price.area;
        // The price is written inside its tile.
        EXPECT_EQ(Count(s, price.area, BrightText, {tile.area}), 0);
    }
    // The revolver is locked: its price next to the buy button, on the price's dark box.
    for (const char* part : {"PriceText", "PriceBG", "BuyButton"})
        ASSERT_TRUE(seen.count(kPistols + std::string(part))) << part;
    const Widget& price = seen.at(kPistols + std::string("PriceText"));
    EXPECT_EQ(price.text, "50");
    EXPECT_GT(Count(s, price.area, BrightText), 150) << price.area;
    const Widget& box = seen.at(kPistols + std::string("PriceBG"));
    EXPECT_EQ(Count(s, box.area.Grown(16), BrightText, {box.area}), 0) << "price ink outside";
    const Widget& buy = seen.at(kPistols + std::string("BuyButton"));
    EXPECT_GT(Count(s, buy.area, [&](Rgb p) { return Near(p, buy.color); }), buy.area.Pixels() / 2);
}

// ---- The fight's covering bars and its victory ----

// Watches a run without pictures for when the fader starts covering the screen and when the
// victory panel opens, with the fader's timing as the scene data set it.
class FightClock : public sim::FrameClient {
public:
    std::vector<double> fadeStarts;
    std::vector<float> fadeDurations;  // the ending patch's, per fade
    float animationTime = -1;          // the bars' travel
    double victoryAt = -1;

    bool Begin(engine::World& world, std::string&) override {
        front::EnsureResolutionScaler(world);  // as the screenshot mode plays it
        return true;
    }
    bool BeforeFrame(engine::World&) override { return true; }
    bool AfterFrame(engine::World& world) override {
        const auto* level = world.Find<LevelProgressionManager>();
        if (Utils::isSwitchingPatches && !switching_ && Fader::Instance && level) {
            // The patch that ended is the one before the current, which moved on with the fade.
            const std::size_t ended = fadeStarts.size();
            fadeStarts.push_back(world.time().Now());
            animationTime = Fader::Instance->animationTime;
            fadeDurations.push_back(
                ended < level->patches.size() ? level->patches[ended].fadeDuration : -1.0f);
        }
        switching_ = Utils::isSwitchingPatches;
        const engine::SceneObject* panel = world.FindByPath("Gameplay:Canvas/VictoryPanel");
        if (victoryAt < 0 && panel && panel->ActiveInHierarchy()) victoryAt = world.time().Now();
        return victoryAt < 0;
    }

private:
    bool switching_ = false;
};

constexpr const char* kVictory = "Gameplay:Canvas/VictoryPanel";
const std::vector<std::string> kVictoryParts = {"/Title", "/NextButton", "/MenuButton",
                                                "/BonusCoinsButton"};
// The panel locks its buttons for 3 s, then covers 4 s around an interstitial that stays 3 s:
// its buttons show their own faces once all of that is over.
constexpr double kVictoryAdsOver = 3 + 2 + 2 + 1.5;

struct FightPictures {
    Run run;
    std::vector<Seen> seen;
    std::vector<bool> switching;              // the fader's flag at each picture
    std::vector<Rgb> barColours;              // the bars' colours as the data sets them
    std::vector<std::vector<Area>> barAreas;  // per picture
    double coveredFrom = 0, coveredTo = 0;
    enum { kBars, kVictoryShot };
};

FightPictures ShootFight() {
    sim::Options o;
    o.scene = "FightDemo";
    o.bot = true;
    o.storeFile = TempPath("fight-store.txt").string();
    // Ads are drawn over everything, as on a phone; these pictures are of the game's own widgets
    // (the ads' drawing has a test of its own), so the network fills no ad.
    o.ads = engine::AdFill::NoFill;
    o.seconds = 120;
    FightPictures out;
    FightClock clock;
    {
        fs::remove(o.storeFile);
        std::ostringstream sink, err;
        EXPECT_EQ(sim::Run(o, sink, err, {}, &clock), 0) << err.str();
    }
    if (clock.fadeStarts.empty() || clock.victoryAt < 0) {
        ADD_FAILURE() << "the built-in player did not win the fight through a patch switch";
        return out;
    }
    // The bars reach the middle `animationTime` after the fade starts and leave when the patch's
    // covered time is over: the picture is taken halfway between.
    out.coveredFrom = clock.fadeStarts[0] + clock.animationTime;
    out.coveredTo = clock.fadeStarts[0] + clock.fadeDurations[0];
    EXPECT_GT(out.coveredTo, out.coveredFrom + 0.2) << "the bars never rest over the screen";
    // The victory panel once the last fade's bars have gone again.
    const double open = clock.fadeStarts.back() + clock.fadeDurations.back() + clock.animationTime;
    const std::vector<double> times = {(out.coveredFrom + out.coveredTo) / 2,
                                       std::max(clock.victoryAt, open) + kVictoryAdsOver};
    o.seconds = times.back() + 0.1;
    std::vector<std::string> paths = {kVictory};
    for (const std::string& part : kVictoryParts) paths.push_back(kVictory + part);
    fs::remove(o.storeFile);
    out.run = TakePictures(o, times, [&](engine::World& world, const front::Shot& s) {
        out.seen.push_back(Look(world, s, paths));
        out.switching.push_back(Utils::isSwitchingPatches);
        out.barAreas.emplace_back();
        if (!Fader::Instance) return;
        out.barColours.clear();
        for (const auto& bar : Fader::Instance->bars) {
            out.barAreas.back().push_back(WidgetArea(world, bar->object(), s));
            if (const auto* image = bar->object().Get<engine::Image>())
                out.barColours.push_back(Bytes(image->color));
        }
    });
    fs::remove(o.storeFile);
    EXPECT_EQ(out.run.code, 0) << out.run.errors;
    return out;
}

class FightScreensTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fight_ = std::make_unique<FightPictures>(ShootFight()); }
    static void TearDownTestSuite() { fight_.reset(); }
    void SetUp() override {
        ASSERT_EQ(fight_->run.shots.size(), 2u) << fight_->run.errors;
        ASSERT_EQ(fight_->seen.size(), 2u);
        ASSERT_EQ(fight_->barAreas.size(), 2u);
    }
    static std::unique_ptr<FightPictures> fight_;
};
std::unique_ptr<FightPictures> FightScreensTest::fight_;

// Mid-fade the bars cover the whole picture in their own colour. Only the line where the two
// meet may differ; anything else drawn over them (a health bar, a stray widget) fails.
TEST_F(FightScreensTest, MidFadeTheBarsCoverTheScreen) {
    const FightPictures& f = *fight_;
    const front::Shot& s = f.run.shots[FightPictures::kBars];
    ASSERT_TRUE(f.switching[FightPictures::kBars])
        << "the fader is not covering at " << s.time << " s (covered " << f.coveredFrom << " to "
        << f.coveredTo << " s in the run without pictures)";
    ASSERT_EQ(f.barColours.size(), 2u);
    const std::vector<Area>& bars = f.barAreas[FightPictures::kBars];
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(Distance(f.barColours[0], f.barColours[1]), 0);
    const Rgb colour = f.barColours[0];
    // The layout: the top bar reaches down to where the bottom one begins, both past the edges.
    const Area top = bars[0].y0 < bars[1].y0 ? bars[0] : bars[1];
    const Area bottom = bars[0].y0 < bars[1].y0 ? bars[1] : bars[0];
    EXPECT_LE(top.y0, 0);
    EXPECT_GE(bottom.y1, s.height);
    EXPECT_GE(top.y1, bottom.y0) << "a gap between the bars";
    for (const Area& a : {top, bottom}) {
        EXPECT_LE(a.x0, 0);
        EXPECT_GE(a.x1, s.width);
    }
    const Area all{0, 0, s.width, s.height};
    const int covered = Count(s, all, [&](Rgb p) { return Near(p, colour, 6); });
    EXPECT_GE(covered, all.Pixels() * 95 / 100)
        << "only " << 100.0 * covered / all.Pixels() << " % of the picture is the bars' colour";
    const Area seam{0, bottom.y0 - 2, s.width, bottom.y0 + 2};
    EXPECT_EQ(Count(s, all, [&](Rgb p) { return !Near(p, colour, 6); }, {seam}), 0)
        << "something is drawn over the bars";
}

// The victory panel dims the whole fight to its alpha, with its title written inside the title's
// rectangle and every button's face on its own; nothing bright lies on the panel elsewhere.
TEST_F(FightScreensTest, TheVictoryPanelShowsWhereItsWidgetsAre) {
    const FightPictures& f = *fight_;
    const front::Shot& s = f.run.shots[FightPictures::kVictoryShot];
    const Seen& seen = f.seen[FightPictures::kVictoryShot];
    ASSERT_TRUE(seen.count(kVictory)) << "no victory panel at " << s.time << " s";
    EXPECT_FALSE(f.switching[FightPictures::kVictoryShot]);
    for (const Area& bar : f.barAreas[FightPictures::kVictoryShot])
        EXPECT_EQ(bar.Clipped(s).Pixels(), 0) << "a bar is still on the picture at " << bar;
    const Widget& panel = seen.at(kVictory);
    EXPECT_LE(panel.area.x0, 0);
    EXPECT_GE(panel.area.x1, s.width);
    for (const std::string& part : kVictoryParts) ASSERT_TRUE(seen.count(kVictory + part)) << part;
    const Widget& title = seen.at(kVictory + kVictoryParts[0]);
    EXPECT_GT(Count(s, title.area, BrightText), 2000) << "no title at " << title.area;
    std::vector<Area> widgets = {title.area};
    for (const std::string& button : {kVictoryParts[1], kVictoryParts[2], kVictoryParts[3]}) {
        SCOPED_TRACE(button);
        const Widget& b = seen.at(kVictory + button);
        EXPECT_GT(Count(s, b.area, [&](Rgb p) { return Near(p, b.color); }), b.area.Pixels() / 2)
            << b.area;
        widgets.push_back(b.area);
    }
    // Over the fight, the panel lets through only what its alpha leaves of the brightest scene.
    const int brightest = static_cast<int>((1 - panel.alpha) * 255) + 4;
    const Area all{0, 0, s.width, s.height};
    const auto bright = [&](Rgb p) { return std::max({p.r, p.g, p.b}) > brightest; };
    EXPECT_EQ(Count(s, all, bright, widgets), 0) << "something bright on the panel";
    EXPECT_GT(Spread(s), 3) << "the fight does not show through the panel";
}

}  // namespace
}  // namespace screens
