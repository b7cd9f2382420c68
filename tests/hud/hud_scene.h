/*
 * Builds a canvas of panels, images, texts and buttons in a fixture constructor and hands them to
 * a UIManager, so tests can drive its operations without loading a scene. The constructor only
 * wires objects. No frame runs until a test calls StartHud or StartHudAndSettle, which leaves room
 * to store coins or add objects first. Widget makes nearly every part, and Panel and WeaponGroup
 * build on it. Tests reach the parts through the manager's references, or through the fixture's
 * pointers where the manager is given none.
 */
#pragma once
// A play overlay built in code: a width-matched canvas on the 1080 x 2400 test screen (one canvas
// unit is one pixel) with every widget the HUD refers to.
#include <string>

#include "core/utils.h"
#include "engine/motion/tween.h"
#include "engine/scene/assets.h"
#include "engine/ui/ui.h"
#include "hud/ui_manager.h"
#include "support/world_fixture.h"

namespace hud_test {

class HudTest : public testing_support::WorldTest {
protected:
    HudTest() {
        // The game-wide flags live for the whole test program; every test starts from the
        // app's start.
        Utils::ResetFlags();
        // The canvas must come before the first Widget or Panel call, because Widget falls back to
        // canvasObject as the parent.
        canvasObject = world.CreateObject("Canvas");
        canvas = canvasObject->AddBehaviour<engine::Canvas>();
        canvas->matchWidthOrHeight = 0;
        canvasObject->AddBehaviour<engine::RectTransform>();
        group = canvasObject->AddBehaviour<engine::CanvasGroup>();

        engine::SceneObject* hud = world.CreateObject("HUD");
        ui = hud->AddBehaviour<UIManager>();
        ui->mainCanvas = canvas;
        ui->UICanvasGroup = group;
        ui->hudPanel = Panel("HudPanel", true);
        ui->levelFailPanel = Panel("FailPanel", false);
        ui->levelPausedPanel = Panel("PausePanel", false);
        ui->victoryPanel = Panel("VictoryPanel", false);
        ui->loadingPanel = Panel("LoadingPanel", true);
        ui->reloadingImage = Widget<engine::Image>("Reload");
        // Starts hidden, so a test that finds it active knows the reload turned it on.
        ui->reloadingOverlayImage = Widget<engine::Image>("ReloadOverlay", nullptr, false);
        ui->fader = Widget<engine::Image>("Fader");
        // The tint is neither black nor white, so the fade tests can check that only alpha
        // changes.
        ui->fader->color = {0.1f, 0.2f, 0.3f, 1};
        for (int i = 0; i < 4; ++i) {
            auto* marker = Widget<engine::Image>("Marker" + std::to_string(i), nullptr, false);
            marker->color = kMarkerColor;
            ui->patchCounterUI.push_back(marker);
        }
        ui->killImage = Widget<engine::Image>("KillImage", nullptr, false);
        // The order matters: the tests expect IsHeadShot to show element 0 and ShowKillSign
        // element 1.
        ui->killSprite = {Picture("headshot"), Picture("superkill")};
        ui->killType = Widget<engine::Image>("KillType", nullptr, false);
        // As a child of killType the label shows and hides with it. The manager gets no direct
        // reference to it.
        killLabel = Widget<engine::Text>("Label", &ui->killType->object());
        ui->killDamageCounter = Widget<engine::Text>("KillDamage", nullptr, false);

        ui->cashSign = Widget<engine::RectTransform>("CashSign");
        // These become children 0 and 1 of the sign, the indices CashSignTest::TweensPlaying
        // reads.
        for (const char* name : {"Rise", "Fade"}) {
            engine::SceneObject* child = world.CreateObject(name, &ui->cashSign->object());
            child->AddBehaviour<engine::RectTransform>();
            auto* tween = child->AddBehaviour<engine::TweenAnimation>();
            tween->relative = true;
            tween->to = {0, 100, 0, 0};
        }
        ui->coinsHolder = Widget<engine::Image>("CoinsHolder");
        // The coin flight test repeats this position as its target, so change both together.
        Rect(*ui->coinsHolder).anchoredPosition = {300, 800};
        ui->coinsAmountText = Widget<engine::Text>("Coins");

        primaryGroup = WeaponGroup("Primary", ui->primaryWeaponBtn, ui->primaryButtonImage);
        secondaryGroup = WeaponGroup("Secondary", ui->secondaryWeaponBtn, ui->secondaryButtonImage);
        ui->secondaryWeaponBulletText = Widget<engine::Text>("Bullets");
        ui->primaryWeaponsSprite = {Picture("pistol_0"), Picture("pistol_1")};
        ui->secondaryWeaponsSprite = {Picture("rifle_0"), Picture("rifle_1")};
        ui->essentialsUI = {Panel("EssentialA", true), Panel("EssentialB", true)};
    }

    // Runs the first frame, where the HUD starts its fade-in and fills the coin counter.
    void StartHud() { Frames(1); }
    // Past the first frame's fade-in, so the fader belongs to the test.
    void StartHudAndSettle() {
        // Two seconds outlast the opening fade, which FirstFrameFadesTheScreenIn finds finished
        // after 1.6 s.
        StartHud();
        Run(2);
    }

    // The RectTransform is added before T is looked up, so Widget<RectTransform> returns that one
    // instead of adding a second.
    template <class T>
    T* Widget(const std::string& name, engine::SceneObject* parent = nullptr, bool active = true) {
        engine::SceneObject* o = world.CreateObject(name, parent ? parent : canvasObject);
        auto* rect = o->Get<engine::RectTransform>();
        if (!rect) o->AddBehaviour<engine::RectTransform>();
        T* w = o->Get<T>();
        if (!w) w = o->AddBehaviour<T>();
        o->SetActive(active);
        return w;
    }
    engine::SceneObject* Panel(const std::string& name, bool active) {
        return &Widget<engine::RectTransform>(name, nullptr, active)->object();
    }
    // Dereferences without a check, so the widget needs a RectTransform, as those made by Widget
    // have.
    static engine::RectTransform& Rect(engine::Behaviour& widget) {
        return *widget.object().Get<engine::RectTransform>();
    }
    static engine::AssetRef<engine::Picture> Picture(const std::string& name) {
        return {engine::Assets::FindPicture(name)};
    }
    // A button group: the button at child 0, fillers, and the highlight at child 4.
    engine::SceneObject* WeaponGroup(const std::string& name, engine::Ref<engine::Button>& button,
                                     engine::Ref<engine::Image>& picture) {
        engine::SceneObject* g = Panel(name + "Group", true);
        button = Widget<engine::Button>(name + "Button", g);
        picture = Widget<engine::Image>(name + "Picture", &button->object());
        // Child indices follow creation order, and the picture takes none because it hangs under
        // the button. Adding or dropping a filler would move the highlight off child 4.
        for (int i = 1; i < 4; ++i) Widget<engine::Image>(name + "Filler" + std::to_string(i), g);
        Widget<engine::Image>(name + "Highlight", g, false);
        return g;
    }

    // Differs from the red, yellow and white the counter paints, so an untouched marker can be
    // recognised.
    static constexpr glm::vec4 kMarkerColor{0.2f, 0.8f, 0.3f, 1};

    engine::SceneObject* canvasObject = nullptr;
    engine::Canvas* canvas = nullptr;
    engine::CanvasGroup* group = nullptr;
    UIManager* ui = nullptr;
    engine::Text* killLabel = nullptr;
    // The manager receives only the button and picture of each group, while tests also check the
    // group's active state and its highlight.
    engine::SceneObject* primaryGroup = nullptr;
    engine::SceneObject* secondaryGroup = nullptr;
};

}  // namespace hud_test
