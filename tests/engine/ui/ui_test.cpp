/*
 * Builds small widget trees in a headless world and checks canvas scaling, rectangle layout, hit
 * testing, pointer delivery and the behaviour of buttons, toggles and images. Most tests place
 * widgets through the fixture in canvas units, and its helpers turn those points into the screen
 * pixels that the event system takes. Layout and hit tests read the current fields directly and
 * need no frame, whereas queued pointer events and destruction take effect when a frame runs.
 * Tests that load scene text also check how bad values are reported and what replaces them.
 */
#include "engine/ui/ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/event_hook.h"
#include "engine/scene/view.h"
#include "support/world_fixture.h"

namespace {

using engine::Button;
using engine::Canvas;
using engine::CanvasGroup;
using engine::Image;
using engine::PointerEvent;
using engine::PointerEventData;
using engine::RectTransform;
using engine::SceneObject;
using engine::Toggle;
using engine::UIEventSystem;
using engine::UIRect;

// Records the pointer events its widget receives.
class UiTestReceiver : public engine::Behaviour, public engine::PointerReceiver {
    // The event names and their data are recorded in step, so the same index in both lists is the
    // same event, as long as a test clears them together.
    IC_BEHAVIOUR(UiTestReceiver)
public:
    std::vector<std::string> events;
    std::vector<PointerEventData> data;
    void OnPointerDown(const PointerEventData& d) override { Record("down", d); }
    void OnPointerUp(const PointerEventData& d) override { Record("up", d); }
    void OnDrag(const PointerEventData& d) override { Record("drag", d); }
    void OnPointerClick(const PointerEventData& d) override { Record("click", d); }

private:
    // Keeps a copy of the data, so a test can still read it after the frame that delivered the
    // event.
    void Record(const char* what, const PointerEventData& d) {
        events.emplace_back(what);
        data.push_back(d);
    }
};
IC_REGISTER(UiTestReceiver, t) {
    (void)t;
}

// Compares with a small tolerance because the corners come out of float sums of anchors, offsets
// and pivots.
void ExpectRect(const UIRect& r, glm::vec2 min, glm::vec2 max) {
    EXPECT_NEAR(r.min.x, min.x, 1e-3f);
    EXPECT_NEAR(r.min.y, min.y, 1e-3f);
    EXPECT_NEAR(r.max.x, max.x, 1e-3f);
    EXPECT_NEAR(r.max.y, max.y, 1e-3f);
}

using Strings = std::vector<std::string>;

// A 1080 x 2400 screen with a canvas that follows the width: one canvas unit is one pixel, and a
// canvas point p is the screen point p + (540, 1200).
class UiTest : public testing_support::WorldTest {
protected:
    // Matching the width alone gives a scale of 1080 / 1080 = 1, which is what lets At and HitAt
    // convert by adding half the screen and nothing else. A test that changes the scale has to
    // give its pointer events in screen pixels itself.
    UiTest() {
        root = world.CreateObject("Canvas");
        canvas = root->AddBehaviour<Canvas>();
        canvas->matchWidthOrHeight = 0;
        root->AddBehaviour<RectTransform>();
    }

    // A widget centred at `center` (relative to its parent's centre) with an image on it.
    SceneObject* Widget(const std::string& name, SceneObject* parent, glm::vec2 center,
                        glm::vec2 size) {
        SceneObject* o = world.CreateObject(name, parent);
        auto* r = o->AddBehaviour<RectTransform>();
        r->anchoredPosition = center;
        r->sizeDelta = size;
        o->AddBehaviour<Image>();
        return o;
    }
    static PointerEvent At(PointerEvent::Kind kind, glm::vec2 canvasPoint) {
        return {kind, canvasPoint + glm::vec2(540, 1200), 0};
    }
    // Both events are queued before the one frame runs, so a press and its release are handled in
    // order within the same frame.
    void Tap(glm::vec2 canvasPoint) {
        world.QueuePointer(At(PointerEvent::Kind::Press, canvasPoint));
        world.QueuePointer(At(PointerEvent::Kind::Release, canvasPoint));
        Frames(1);
    }
    // Asks the event system directly, without running a frame, so it sees a change to a widget at
    // once and sends no events.
    SceneObject* HitAt(glm::vec2 canvasPoint) {
        return UIEventSystem::Of(world).HitTest(canvasPoint + glm::vec2(540, 1200));
    }

    SceneObject* root = nullptr;
    Canvas* canvas = nullptr;
};

// The scale is (w / 1080)^(1 - match) * (h / 1920)^match. For 1080 x 2400 the two ratios are 1 and
// 1.25, so match 0.5 gives the square root of 1.25, about 1.118. In the last case both ratios are
// 0.5, so the match makes no difference.
TEST_F(UiTest, CanvasScaleMatchesInLogSpace) {
    struct Case {
        int w, h;
        float match, scale;
    };
    // A screen twice as wide and half as tall as the reference keeps scale 1 at match 0.5 (a
    // linear blend would give 1.25).
    for (Case c : {Case{1080, 2400, 0, 1}, Case{1080, 2400, 1, 1.25f},
                   Case{1080, 2400, 0.5f, std::sqrt(1.25f)}, Case{2160, 960, 0.5f, 1},
                   Case{540, 960, 0.25f, 0.5f}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " match " +
                     std::to_string(c.match));
        world.headless()->SetResolution(c.w, c.h, true);
        canvas->matchWidthOrHeight = c.match;
        EXPECT_NEAR(canvas->ScaleFactor(), c.scale, 1e-5f);
        // The size in canvas units is the screen divided by the scale: 540 x 960 pixels at scale
        // 0.5 are again 1080 x 1920 units.
        EXPECT_NEAR(canvas->Size().x, c.w / c.scale, 1e-2f);
        EXPECT_NEAR(canvas->Size().y, c.h / c.scale, 1e-2f);
        // Bottom-left pixel is the canvas's bottom-left corner; the screen centre is the origin.
        glm::vec2 corner = canvas->ScreenToCanvas({0, 0});
        EXPECT_NEAR(corner.x, -canvas->Size().x / 2, 1e-2f);
        EXPECT_NEAR(corner.y, -canvas->Size().y / 2, 1e-2f);
        glm::vec2 centre = canvas->ScreenToCanvas({c.w / 2.0f, c.h / 2.0f});
        EXPECT_NEAR(centre.x, 0, 1e-3f);
        EXPECT_NEAR(centre.y, 0, 1e-3f);
        // An off-centre point taken there and back shows that the two conversions undo each other,
        // which the corner and the centre alone would not prove for CanvasToScreen.
        glm::vec2 back = canvas->CanvasToScreen(canvas->ScreenToCanvas({100, 1700}));
        EXPECT_NEAR(back.x, 100, 1e-2f);
        EXPECT_NEAR(back.y, 1700, 1e-2f);
    }
}

TEST_F(UiTest, CanvasFromSceneDataAtPhoneResolution) {
    world.LoadSceneFromText("UI", R"({"objects": [{"name": "C", "behaviours": [
        {"type": "Canvas", "referenceResolution": [1080, 1920], "matchWidthOrHeight": 0.5, "sortingOrder": 3}]}]})");
    auto* c = world.FindByPath("UI:C")->Get<Canvas>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->sortingOrder, 3);
    EXPECT_NEAR(c->ScaleFactor(), std::sqrt(1.25f), 1e-5f);
    // The top right pixel lies half the screen from the centre, 540 and 1200 pixels, and dividing
    // by about 1.118 gives roughly (483, 1073) canvas units.
    glm::vec2 p = c->ScreenToCanvas({1080, 2400});
    EXPECT_NEAR(p.x, 540 / std::sqrt(1.25f), 1e-2f);
    EXPECT_NEAR(p.y, 1200 / std::sqrt(1.25f), 1e-2f);
}

// One zero is enough to replace the whole reference resolution, since a zero width has no usable
// ratio. The match of 3 is clamped to 1, so the height alone decides: 2400 / 1920 = 1.25.
TEST_F(UiTest, BadReferenceResolutionIsReportedAndReplaced) {
    world.LoadSceneFromText("UI", R"({"objects": [{"name": "C", "behaviours": [
        {"type": "Canvas", "referenceResolution": [0, 1920], "matchWidthOrHeight": 3}]}]})");
    auto* c = world.FindByPath("UI:C")->Get<Canvas>();
    EXPECT_TRUE(capture.HasLogContaining("referenceResolution must be two positive numbers",
                                         engine::LogLevel::Error));
    EXPECT_EQ(c->referenceResolution, glm::vec2(1080, 1920));
    EXPECT_EQ(c->matchWidthOrHeight, 1);
    EXPECT_NEAR(c->ScaleFactor(), 1.25f, 1e-5f);
}

// The anchors span a box in the parent, and sizeDelta is added to the size of that box. The pivot
// picks a point in the box, anchoredPosition moves it, and the rectangle is laid around it. For
// the top bar the span is 1080 x 0, the size 1080 x 200 and the pivot point (0, 1190), so y runs
// from 990 to 1190.
TEST_F(UiTest, AnchoredRectPlacement) {
    struct Case {
        const char* name;
        // The inputs come first, in the order they are assigned in the loop; the line below holds
        // the expected corners in canvas units.
        glm::vec2 anchorMin, anchorMax, pivot, pos, size;
        glm::vec2 min, max;
    };
    // The canvas is 1080 x 2400 canvas units: (-540, -1200) to (540, 1200).
    const Case cases[] = {
        {"centred",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {100, 100},
         {-50, -50},
         {50, 50}},
        {"bottom-left corner",
         {0, 0},
         {0, 0},
         {0, 0},
         {10, 20},
         {200, 100},
         {-530, -1180},
         {-330, -1080}},
        {"pivot top-right",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {1, 1},
         {0, 0},
         {100, 100},
         {-100, -100},
         {0, 0}},
        {"stretched inset",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-40, -60},
         {-520, -1170},
         {520, 1170}},
        {"stretched offset", {0, 0}, {1, 1}, {0, 0}, {10, 0}, {-40, 0}, {-530, -1200}, {510, 1200}},
        {"top bar", {0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {0, 200}, {-540, 990}, {540, 1190}},
        {"right half", {0.5f, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, -1200}, {540, 1200}},
    };
    // One widget serves all the cases. Each case sets all five layout fields, so nothing is left
    // over from the one before.
    SceneObject* o = world.CreateObject("W", root);
    auto* r = o->AddBehaviour<RectTransform>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r->anchorMin = c.anchorMin;
        r->anchorMax = c.anchorMax;
        r->pivot = c.pivot;
        r->anchoredPosition = c.pos;
        r->sizeDelta = c.size;
        ExpectRect(r->CanvasRect(), c.min, c.max);
    }
    // The canvas's own rectangle is the whole canvas whatever its fields say.
    root->Get<RectTransform>()->sizeDelta = {10, 10};
    ExpectRect(root->Get<RectTransform>()->CanvasRect(), {-540, -1200}, {540, 1200});
    EXPECT_EQ(r->GetCanvas(), canvas);
    EXPECT_EQ(root->Get<RectTransform>()->GetCanvas(), canvas);
}

TEST_F(UiTest, NestedRectsLayOutInTheirParentRect) {
    // Parent: 400 x 200 at the bottom-left corner, offset (40, 100).
    SceneObject* parent = world.CreateObject("Panel", root);
    auto* pr = parent->AddBehaviour<RectTransform>();
    pr->anchorMin = pr->anchorMax = pr->pivot = {0, 0};
    pr->anchoredPosition = {40, 100};
    pr->sizeDelta = {400, 200};
    ExpectRect(pr->CanvasRect(), {-500, -1100}, {-100, -900});

    // An object without a layout in between is skipped: anchors refer to the nearest rect above.
    SceneObject* plain = world.CreateObject("Group", parent);
    SceneObject* child = world.CreateObject("Right", plain);
    auto* cr = child->AddBehaviour<RectTransform>();
    cr->anchorMin = {0.5f, 0};
    cr->anchorMax = {1, 1};
    // The anchors cover the right half of the panel, (-300, -1100) to (-100, -900). A sizeDelta of
    // -20 shrinks that by 20 on each axis, and the centred pivot splits it into 10 on each side.
    cr->sizeDelta = {-20, -20};
    ExpectRect(cr->CanvasRect(), {-290, -1090}, {-110, -910});

    SceneObject* grand = world.CreateObject("Dot", child);
    auto* gr = grand->AddBehaviour<RectTransform>();
    // Both anchors sit on the top right corner of Right, at (-110, -910). The offset of -5 puts
    // the centre of the 10 x 10 dot at (-115, -915), so its own corner touches that point.
    gr->anchorMin = gr->anchorMax = {1, 1};
    gr->anchoredPosition = {-5, -5};
    gr->sizeDelta = {10, 10};
    ExpectRect(gr->CanvasRect(), {-120, -920}, {-110, -910});

    // Moving the parent moves everything inside it.
    pr->anchoredPosition += glm::vec2(100, 0);
    ExpectRect(gr->CanvasRect(), {-20, -920}, {-10, -910});
}

// The image's own alpha and each enabled group from its own object upwards are multiplied: 0.5 *
// 0.8 * 0.5 = 0.2. The panel's group has alpha 0, so the result would be 0 if a disabled group
// still counted.
TEST_F(UiTest, EffectiveAlphaMultipliesEnabledGroupsAbove) {
    SceneObject* panel = Widget("Panel", root, {0, 0}, {500, 500});
    SceneObject* icon = Widget("Icon", panel, {0, 0}, {50, 50});
    auto* image = icon->Get<Image>();
    image->color.a = 0.5f;
    EXPECT_FLOAT_EQ(image->EffectiveAlpha(), 0.5f);
    root->AddBehaviour<CanvasGroup>()->alpha = 0.5f;
    icon->AddBehaviour<CanvasGroup>()->alpha = 0.8f;
    auto* off = panel->AddBehaviour<CanvasGroup>();
    off->alpha = 0;
    off->SetEnabled(false);
    EXPECT_FLOAT_EQ(image->EffectiveAlpha(), 0.2f);
    off->SetEnabled(true);
    EXPECT_FLOAT_EQ(image->EffectiveAlpha(), 0);
}

// Along y = 0, A covers x from -250 to 50, B from -50 to 250, AChild from -100 to 0 and BChild
// from 75 to 125. The points are chosen so that each one tells a particular pair of widgets apart.
TEST_F(UiTest, HitTestPicksTheTopmostTarget) {
    SceneObject* back = Widget("Back", root, {0, 0}, {1080, 2400});
    SceneObject* a = Widget("A", back, {-100, 0}, {300, 300});
    SceneObject* b = Widget("B", back, {100, 0}, {300, 300});        // later sibling: over A
    SceneObject* aChild = Widget("AChild", a, {50, 0}, {100, 100});  // over A, partly under B
    SceneObject* bChild = Widget("BChild", b, {0, 0}, {50, 50});     // over B

    EXPECT_EQ(HitAt({-200, 0}), a);
    // AChild is deeper in the tree than B, yet B wins: a later sibling lies over the whole subtree
    // of an earlier one.
    EXPECT_EQ(HitAt({0, 0}), b);  // A, its child and B overlap here; B is drawn last
    EXPECT_EQ(HitAt({-75, 0}), aChild);
    EXPECT_EQ(HitAt({100, 0}), bChild);
    EXPECT_EQ(HitAt({0, 800}), back);
    EXPECT_EQ(HitAt({0, 1300}), nullptr);  // off the canvas

    // Not a target, switched off, inactive: the one below takes the hit.
    bChild->Get<Image>()->raycastTarget = false;
    EXPECT_EQ(HitAt({100, 0}), b);
    b->Get<Image>()->SetEnabled(false);
    // Disabling the image on B leaves its child in place, but BChild is no longer a target and A
    // ends at x = 50, so the hit falls through to Back.
    EXPECT_EQ(HitAt({100, 0}), back);
    b->Get<Image>()->SetEnabled(true);
    b->SetActive(false);
    EXPECT_EQ(HitAt({-25, 0}), aChild);
    b->SetActive(true);

    // A group that does not block raycasts makes its whole subtree untouchable; alpha 0 does not.
    auto* group = b->AddBehaviour<CanvasGroup>();
    group->alpha = 0;
    EXPECT_EQ(HitAt({-25, 0}), b);
    group->blocksRaycasts = false;
    EXPECT_EQ(HitAt({-25, 0}), aChild);
    // BChild is a target again, but the group on its parent still holds for it, so the hit goes to
    // Back and not to BChild.
    bChild->Get<Image>()->raycastTarget = true;
    EXPECT_EQ(HitAt({100, 0}), back);
    root->AddBehaviour<CanvasGroup>()->blocksRaycasts = false;
    EXPECT_EQ(HitAt({-200, 0}), nullptr);
}

// All the items are the same size and centred on the same spot, so only the order of their
// canvases can decide which one is hit.
TEST_F(UiTest, HitTestOrdersCanvasesBySortingOrderThenLaterEnabled) {
    SceneObject* under = Widget("Under", root, {0, 0}, {200, 200});
    auto makeCanvas = [&](const char* name, int order) {
        SceneObject* o = world.CreateObject(name);
        auto* c = o->AddBehaviour<Canvas>();
        // Keeps one unit to a pixel on these canvases too, so that HitAt's offset means the same
        // point on each of them.
        c->matchWidthOrHeight = 0;
        c->sortingOrder = order;
        return o;
    };
    SceneObject* low = makeCanvas("Low", -1);
    SceneObject* lowItem = Widget("LowItem", low, {0, 0}, {200, 200});
    EXPECT_EQ(HitAt({0, 0}), under);  // the first canvas has order 0 > -1

    SceneObject* tie = makeCanvas("Tie", 0);
    SceneObject* tieItem = Widget("TieItem", tie, {0, 0}, {200, 200});
    EXPECT_EQ(HitAt({0, 0}), tieItem);  // same order, enabled later
    root->SetActive(false);
    root->SetActive(true);  // re-enabled: now the later one
    EXPECT_EQ(HitAt({0, 0}), under);

    // The new order counts at the next hit test, with no need to switch the canvas off and on.
    low->Get<Canvas>()->sortingOrder = 5;
    EXPECT_EQ(HitAt({0, 0}), lowItem);
    low->Get<Canvas>()->SetEnabled(false);
    EXPECT_EQ(HitAt({0, 0}), under);
    // The object goes away when the frame runs. Low's canvas is still disabled by then, so Tie is
    // the only canvas left that can be hit.
    world.Destroy(root);
    Frames(1);
    EXPECT_EQ(HitAt({0, 0}), tieItem);
}

// A press binds the pointer to the receiver found from the widget it hit, and the drag and release
// go there even when another widget lies under them. There is no click in the first sequence
// because the release lands on Other.
TEST_F(UiTest, PressDragReleaseGoToThePressTarget) {
    SceneObject* area = Widget("TouchArea", root, {0, 0}, {1080, 2400});
    auto* touch = area->AddBehaviour<UiTestReceiver>();
    SceneObject* other = Widget("Other", root, {0, 500}, {200, 200});
    auto* otherRx = other->AddBehaviour<UiTestReceiver>();
    // A receiver on a parent gets the events of a plain child image.
    SceneObject* deco = Widget("Deco", area, {0, -500}, {100, 100});

    world.QueuePointer(At(PointerEvent::Kind::Press, {0, -500}));
    world.QueuePointer(At(PointerEvent::Kind::Drag, {20, 480}));  // over Other now
    world.QueuePointer(At(PointerEvent::Kind::Release, {20, 480}));
    Frames(1);
    EXPECT_EQ(touch->events, (Strings{"down", "drag", "up"}));
    EXPECT_TRUE(otherRx->events.empty());
    ASSERT_EQ(touch->data.size(), 3u);
    // The press hit the plain child image, but the target reported is the object that holds the
    // receiver.
    EXPECT_EQ(touch->data[0].pressTarget, area);
    EXPECT_EQ(touch->data[1].position, glm::vec2(560, 1680));
    EXPECT_EQ(touch->data[1].canvasPosition, glm::vec2(20, 480));

    // Only the names are cleared here, so from this point the indices of events and data no longer
    // match; the data is cleared separately before it is read again.
    touch->events.clear();
    Tap({0, -500});
    EXPECT_EQ(touch->events, (Strings{"down", "up", "click"}));
    EXPECT_TRUE(world.PointerPosition() == glm::vec2(540, 700));
    (void)deco;

    // The canvas position is in the receiver's canvas units at a scaled canvas.
    canvas->matchWidthOrHeight = 1;  // scale 1.25
    touch->data.clear();
    // The point is (125, -250) pixels from the screen's centre, and dividing by 1.25 gives (100,
    // -200) canvas units.
    world.QueuePointer({PointerEvent::Kind::Press, {540 + 125, 1200 - 250}, 0});
    Frames(1);
    ASSERT_EQ(touch->data.size(), 1u);
    EXPECT_NEAR(touch->data[0].canvasPosition.x, 100, 1e-3f);
    EXPECT_NEAR(touch->data[0].canvasPosition.y, -200, 1e-3f);
}

TEST_F(UiTest, ASwitchedOffPressTargetStillHearsTheRelease) {
    // A touch area hidden mid-press (pause) must not keep a hold that it never sees end.
    SceneObject* area = Widget("TouchArea", root, {0, 0}, {1080, 2400});
    auto* touch = area->AddBehaviour<UiTestReceiver>();
    world.QueuePointer(At(PointerEvent::Kind::Press, {0, 0}));
    Frames(1);
    area->SetActive(false);
    world.QueuePointer(At(PointerEvent::Kind::Drag, {10, 0}));
    world.QueuePointer(At(PointerEvent::Kind::Release, {10, 0}));
    Frames(1);
    // The drag is missing because the area was inactive when it came, and no click follows the
    // release. Only the release gets through, so a receiver can end whatever its press began.
    EXPECT_EQ(touch->events, (Strings{"down", "up"}));
}

// Once the press target is gone, the rest of that gesture has no receiver: it is not passed on to
// the widget now under the pointer. The tap at the end shows that the next press starts afresh.
TEST_F(UiTest, EventsForADestroyedPressTargetAreDropped) {
    SceneObject* a = Widget("A", root, {0, 0}, {300, 300});
    a->AddBehaviour<UiTestReceiver>();
    SceneObject* back = Widget("Back", root, {0, -500}, {300, 300});
    auto* backRx = back->AddBehaviour<UiTestReceiver>();
    // The press gets a frame of its own so that A has already taken the pointer when it is
    // destroyed.
    world.QueuePointer(At(PointerEvent::Kind::Press, {0, 0}));
    Frames(1);
    world.Destroy(a);
    Frames(1);
    world.QueuePointer(At(PointerEvent::Kind::Drag, {0, -500}));
    world.QueuePointer(At(PointerEvent::Kind::Release, {0, -500}));
    Frames(1);
    EXPECT_TRUE(backRx->events.empty());
    Tap({0, -500});
    EXPECT_EQ(backRx->events, (Strings{"down", "up", "click"}));
}

// A click needs the press and the release to lead to the same button, which may be through
// different images of its subtree. It also needs the button and the groups above it to be
// interactable.
TEST_F(UiTest, ButtonClicksOnlyWhenReleasedOverItAndInteractable) {
    SceneObject* area = Widget("TouchArea", root, {0, 0}, {1080, 2400});
    auto* touch = area->AddBehaviour<UiTestReceiver>();
    SceneObject* btnObj = Widget("Pause", area, {0, 0}, {200, 100});
    auto* button = btnObj->AddBehaviour<Button>();
    SceneObject* label = Widget("Label", btnObj, {-50, 0}, {100, 100});
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });

    Tap({0, 0});
    EXPECT_EQ(clicks, 1);
    // The button takes the press: the touch area behind it sees nothing.
    EXPECT_TRUE(touch->events.empty());

    // Pressed on the label, released on the button's own image: the same button.
    world.QueuePointer(At(PointerEvent::Kind::Press, {-60, 0}));
    world.QueuePointer(At(PointerEvent::Kind::Release, {60, 0}));
    Frames(1);
    EXPECT_EQ(clicks, 2);
    (void)label;

    // Dragged off before the release; pressed elsewhere and released over the button.
    world.QueuePointer(At(PointerEvent::Kind::Press, {0, 0}));
    world.QueuePointer(At(PointerEvent::Kind::Drag, {0, 300}));
    world.QueuePointer(At(PointerEvent::Kind::Release, {0, 300}));
    world.QueuePointer(At(PointerEvent::Kind::Press, {0, 300}));
    world.QueuePointer(At(PointerEvent::Kind::Release, {0, 0}));
    Frames(1);
    EXPECT_EQ(clicks, 2);
    // These two come from the second gesture, which began on the area. It has no click because it
    // ended over the button, and the first gesture's release went to the button although it
    // happened over the area.
    EXPECT_EQ(touch->events, (Strings{"down", "up"}));

    button->interactable = false;
    Tap({0, 0});
    // Calling Click directly respects interactable as well, so code cannot press a button that is
    // switched off.
    button->Click();
    EXPECT_EQ(clicks, 2);
    button->interactable = true;
    auto* group = root->AddBehaviour<CanvasGroup>();
    group->interactable = false;
    Tap({0, 0});
    EXPECT_FALSE(button->IsInteractable());
    EXPECT_EQ(clicks, 2);
    group->interactable = true;

    // The scene-wired operation clicks like a tap.
    engine::InvokeOperation(*btnObj, "Button.Click", {});
    EXPECT_EQ(clicks, 3);
}

// The listener is told of real changes only, while the graphic follows the value on every path.
// The check mark is no raycast target, so a tap on it reaches the toggle's own image beneath.
TEST_F(UiTest, ToggleFlipsOnceAndShowsItsGraphic) {
    world.LoadSceneFromText("UI", R"({"objects": [{"name": "C",
        "behaviours": [{"type": "Canvas", "matchWidthOrHeight": 0}, {"type": "RectTransform"}],
        "children": [{"name": "Music",
            "behaviours": [{"type": "RectTransform", "sizeDelta": [200, 200]},
                           {"type": "Image", "color": [1, 1, 1, 0.5]},
                           {"type": "Toggle", "isOn": false, "graphic": "C/Music/Check"}],
            "children": [{"name": "Check", "behaviours": [{"type": "RectTransform"},
                                                          {"type": "Image", "raycastTarget": false}]}]}]}]})");
    SceneObject* music = world.FindByPath("UI:C/Music");
    SceneObject* check = world.FindByPath("UI:C/Music/Check");
    ASSERT_NE(music, nullptr);
    auto* toggle = music->Get<Toggle>();
    EXPECT_FLOAT_EQ(music->Get<Image>()->color.a, 0.5f);
    EXPECT_FALSE(check->ActiveSelf());  // hidden on Awake: off
    int changes = 0;
    toggle->onValueChanged.AddListener([&] { ++changes; });

    Tap({0, 0});
    EXPECT_TRUE(toggle->isOn);
    EXPECT_TRUE(check->ActiveSelf());
    EXPECT_EQ(changes, 1);

    // Setting the value it already has is no change, so the listener stays silent.
    toggle->SetIsOn(true);
    EXPECT_EQ(changes, 1);
    // The quiet setter still hides the check mark; it leaves out only the notification.
    toggle->SetIsOnWithoutNotify(false);
    EXPECT_FALSE(check->ActiveSelf());
    EXPECT_EQ(changes, 1);
    // The toggle is off here, so SetIsOn to true is the second change and Flip back to off is the
    // third.
    engine::InvokeOperation(*music, "Toggle.SetIsOn", true);
    engine::InvokeOperation(*music, "Toggle.Flip", {});
    EXPECT_FALSE(toggle->isOn);
    EXPECT_EQ(changes, 3);

    toggle->interactable = false;
    Tap({0, 0});
    EXPECT_FALSE(toggle->isOn);
    EXPECT_EQ(changes, 3);
}

// Scene data and the setter have separate ways in, so both are tried with values below, above and
// inside the range from 0 to 1.
TEST_F(UiTest, FillAmountIsClamped) {
    struct Case {
        const char* json;
        float expect;
    };
    for (Case c : {Case{"1.5", 1}, Case{"-0.2", 0}, Case{"0.25", 0.25f}}) {
        SCOPED_TRACE(c.json);
        std::string scene =
            std::string(R"({"objects": [{"name": "Bar", "behaviours": [{"type": "Image",
            "fillMethod": "horizontal", "fillAmount": )") +
            c.json + "}]}]}";
        world.LoadSceneFromText("Fill", scene);
        auto* image = world.FindByPath("Fill:Bar")->Get<Image>();
        EXPECT_FLOAT_EQ(image->FillAmount(), c.expect);
        // The scene goes before the next case loads, so that Fill:Bar can only name the new
        // object.
        world.UnloadScene("Fill");
        Frames(1);
    }
    Image* image = Widget("Reload", root, {0, 0}, {10, 10})->Get<Image>();
    image->SetFillAmount(2);
    EXPECT_EQ(image->FillAmount(), 1);
    image->SetFillAmount(-1);
    EXPECT_EQ(image->FillAmount(), 0);
    // NaN compares false with both bounds, so a plain pair of comparisons could let it through; it
    // has to end up as 0.
    image->SetFillAmount(NAN);
    EXPECT_EQ(image->FillAmount(), 0);
    image->SetFillAmount(0.5f);
    EXPECT_EQ(image->FillAmount(), 0.5f);
}

// An unknown word is logged as an error and replaced by a default, and the other fields of the
// same behaviour, here text and fontSize, still load. Object U has a valid overflow value, which
// shows that the check does not replace everything with wrap.
TEST_F(UiTest, UnknownFillMethodAlignmentAndOverflowAreReported) {
    world.LoadSceneFromText("UI", R"({"objects": [{"name": "X", "behaviours": [
        {"type": "Image", "fillMethod": "diagonal"}]}, {"name": "T", "behaviours": [
        {"type": "Text", "text": "hi", "alignment": "justify", "horizontalOverflow": "scroll",
         "fontSize": 20}]}, {"name": "U", "behaviours": [
        {"type": "Text", "horizontalOverflow": "overflow"}]}]})");
    EXPECT_TRUE(
        capture.HasLogContaining("unknown fillMethod \"diagonal\"", engine::LogLevel::Error));
    EXPECT_TRUE(capture.HasLogContaining("unknown alignment \"justify\"", engine::LogLevel::Error));
    EXPECT_EQ(world.FindByPath("UI:X")->Get<Image>()->fillMethod, "none");
    auto* text = world.FindByPath("UI:T")->Get<engine::Text>();
    EXPECT_EQ(text->alignment, "center");
    EXPECT_TRUE(
        capture.HasLogContaining("unknown horizontalOverflow \"scroll\"", engine::LogLevel::Error));
    EXPECT_EQ(text->horizontalOverflow, "wrap");
    EXPECT_EQ(world.FindByPath("UI:U")->Get<engine::Text>()->horizontalOverflow, "overflow");
    EXPECT_EQ(text->text, "hi");
    EXPECT_EQ(text->fontSize, 20);
}

TEST_F(UiTest, WorldPointsLandOnTheCanvasAtItsReferenceResolution) {
    // A camera at the origin looking along +Z; 1080 x 2400 pixels.
    auto* camera = world.CreateObject("Eye")->AddBehaviour<engine::Camera>();
    // Half the height and half the width of the view at distance 10, so a point at (halfW, halfH /
    // 2, 10) projects to the right edge, halfway up from the centre: (540, 600) in units of one
    // pixel.
    const float halfH = 10 * std::tan(glm::radians(camera->fieldOfView) / 2);
    const float halfW = halfH * 1080.0f / 2400.0f;
    struct Case {
        glm::vec2 reference;
        glm::vec3 world;
        glm::vec2 canvas;  // expected, canvas units
    };
    // A canvas of half the screen's width has canvas units of two pixels.
    for (Case c : {Case{{1080, 1920}, {0, 0, 10}, {0, 0}},
                   Case{{1080, 1920}, {halfW, halfH / 2, 10}, {540, 600}},
                   Case{{540, 1920}, {halfW, halfH / 2, 10}, {270, 300}},
                   Case{{540, 1920}, {-halfW / 2, -halfH, 10}, {-135, -600}}}) {
        // The fixture's canvas matches the width only, so the reference width sets the scale. A
        // width of 540 gives scale 2, and the point at (540, 600) pixels from the centre becomes
        // (270, 300).
        canvas->referenceResolution = c.reference;
        const std::optional<glm::vec2> at = canvas->WorldToCanvas(*camera, c.world);
        // Stops the test before the optional is read, because an empty one must not be
        // dereferenced.
        ASSERT_TRUE(at.has_value());
        EXPECT_NEAR(at->x, c.canvas.x, 0.05f);
        EXPECT_NEAR(at->y, c.canvas.y, 0.05f);
    }
    // Behind the camera the plain projection mirrors through the centre, onto the screen; the
    // canvas gives it no place. So does a point in the camera's own plane.
    EXPECT_GT(camera->WorldToScreenPoint({halfW / 2, 0, -10}).x, 0);
    EXPECT_FALSE(canvas->WorldToCanvas(*camera, {halfW / 2, 0, -10}).has_value());
    EXPECT_FALSE(canvas->WorldToCanvas(*camera, {1, 1, 0}).has_value());
    // The last case left the canvas at scale 2 and so 1200 units high: one unit inside the top
    // edge is y = 599, one unit outside is 601.
    EXPECT_TRUE(canvas->Rect().Contains({0, canvas->Size().y / 2 - 1}));
    EXPECT_FALSE(canvas->Rect().Contains({0, canvas->Size().y / 2 + 1}));
}

// The position is given in canvas space, so the setter has to work back through the parent and the
// anchors. These anchors sit on the panel's bottom left corner, (-400, 200), which makes the
// offset to the pivot (523, -245).
TEST_F(UiTest, SetCanvasPositionPutsThePivotThereWhateverTheAnchors) {
    SceneObject* panel = Widget("Panel", root, {-200, 300}, {400, 200});
    SceneObject* bar = Widget("Bar", panel, {0, 0}, {50, 10});
    auto* rect = bar->Get<RectTransform>();
    rect->anchorMin = glm::vec2(0);
    rect->anchorMax = glm::vec2(0);
    rect->pivot = glm::vec2(0, 1);
    rect->SetCanvasPosition({123, -45});
    EXPECT_NEAR(rect->CanvasPosition().x, 123, 1e-3f);
    EXPECT_NEAR(rect->CanvasPosition().y, -45, 1e-3f);
    // The pivot is the top left corner, so the 50 x 10 bar extends to the right of and below the
    // point that was set.
    ExpectRect(rect->CanvasRect(), {123, -55}, {173, -45});
}

// The order of the children is the drawing order, so moving a sibling changes both the list and
// what is hit. All three widgets cover the centre. Repeating a move that is already done must
// leave the order alone.
TEST_F(UiTest, TheLastSiblingIsHitFirstAndTheFirstLast) {
    SceneObject* a = Widget("A", root, {0, 0}, {100, 100});
    SceneObject* b = Widget("B", root, {10, 0}, {100, 100});
    SceneObject* c = Widget("C", root, {-10, 0}, {100, 100});
    EXPECT_EQ(HitAt({0, 0}), c);
    a->SetAsLastSibling();
    EXPECT_EQ(HitAt({0, 0}), a);
    EXPECT_EQ(root->Children(), (std::vector<SceneObject*>{b, c, a}));
    a->SetAsLastSibling();
    EXPECT_EQ(root->Children(), (std::vector<SceneObject*>{b, c, a}));
    // Finding a child by name does not depend on its place among the siblings.
    EXPECT_EQ(root->Find("A"), a);
    c->SetAsFirstSibling();
    EXPECT_EQ(root->Children(), (std::vector<SceneObject*>{c, b, a}));
    EXPECT_EQ(HitAt({0, 0}), a);
    a->SetAsFirstSibling();
    EXPECT_EQ(HitAt({0, 0}), b);
    EXPECT_EQ(root->Children(), (std::vector<SceneObject*>{a, c, b}));
    a->SetAsFirstSibling();
    EXPECT_EQ(root->Children(), (std::vector<SceneObject*>{a, c, b}));
}

}  // namespace
