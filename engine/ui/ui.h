#pragma once
// User-interface widgets on screen-space overlay canvases. Canvas units: a canvas of reference
// resolution R on a screen of S pixels is scaled by S/R (matched between width and height); its
// rectangle's origin is the centre of the canvas. Pointer events go to the topmost widget under
// the pointer that takes input, and bubble up to the first handler among its parents.
#include <functional>
#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "engine/scene/assets.h"
#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"
#include "engine/scene/world.h"

namespace engine {

class Camera;

// A rectangle in canvas units, origin at the canvas centre.
struct UIRect {
    glm::vec2 min{0}, max{0};
    bool Contains(glm::vec2 p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
    glm::vec2 Center() const { return (min + max) * 0.5f; }
    glm::vec2 Size() const { return max - min; }
};

class Canvas : public Behaviour {
    IC_BEHAVIOUR(Canvas)
public:
    glm::vec2 referenceResolution{1080, 1920};
    float matchWidthOrHeight = 0.5f;  // 0: follow the width, 1: follow the height
    int sortingOrder = 0;             // higher draws on top and is hit first

    // Screen pixels per canvas unit.
    float ScaleFactor() const;
    // The canvas size in canvas units.
    glm::vec2 Size() const;
    // Screen pixels (origin bottom left) to canvas units (origin centre).
    glm::vec2 ScreenToCanvas(glm::vec2 screen) const;
    glm::vec2 CanvasToScreen(glm::vec2 local) const;
    // The whole canvas in canvas units (origin centre).
    UIRect Rect() const;
    // Where a world point seen through `camera` lies on this canvas, in canvas units; empty when
    // the point is not in front of the camera, where it has no place on the screen.
    std::optional<glm::vec2> WorldToCanvas(const Camera& camera, const glm::vec3& world) const;

    void OnEnable() override;
    void OnDisable() override;

private:
    void Awake() override;
};

// Layout of a widget inside its parent rectangle (or the canvas), in canvas units.
class RectTransform : public Behaviour {
    IC_BEHAVIOUR(RectTransform)
public:
    glm::vec2 anchorMin{0.5f}, anchorMax{0.5f};
    glm::vec2 pivot{0.5f};
    glm::vec2 anchoredPosition{0};
    glm::vec2 sizeDelta{100, 100};

    // The rectangle on its canvas, in canvas units.
    UIRect CanvasRect() const;
    // Where its pivot lies on its canvas, in canvas units.
    glm::vec2 CanvasPosition() const;
    // Moves it (through anchoredPosition) so that its pivot lies at `p`, in canvas units.
    void SetCanvasPosition(glm::vec2 p);
    Canvas* GetCanvas() const;
};

// Anything drawn: a colour and whether it takes pointer input.
class Graphic : public Behaviour {
    IC_BEHAVIOUR(Graphic)
public:
    glm::vec4 color{1};
    bool raycastTarget = true;
    // Colour alpha times the alpha of every canvas group above it.
    float EffectiveAlpha() const;
};

class Image : public Graphic {
    IC_BEHAVIOUR(Image)
public:
    AssetRef<Picture> sprite;
    std::string fillMethod = "none";  // "none", "horizontal", "vertical", "radial"
    float FillAmount() const { return fillAmount_; }
    // Clamped to 0..1 (the scene-data field "fillAmount" is clamped on Awake).
    void SetFillAmount(float f);
    void Awake() override;

private:
    float fillAmount_ = 1;
};

class Text : public Graphic {
    IC_BEHAVIOUR(Text)
public:
    std::string text;
    float fontSize = 40;               // canvas units
    std::string alignment = "center";  // "left", "center", "right"
    // "wrap": lines break at spaces to fit the rectangle's width; "overflow": only at '\n'.
    std::string horizontalOverflow = "wrap";
    // Best fit: the largest size between the two limits (canvas units) at which the text, wrapped
    // when it wraps, fits its rectangle, in place of fontSize.
    bool resizeTextForBestFit = false;
    float resizeTextMinSize = 10;
    float resizeTextMaxSize = 40;

private:
    void Awake() override;
};

class Button : public Behaviour {
    IC_BEHAVIOUR(Button)
public:
    bool interactable = true;
    EventHook onClick;
    // Clicks as if tapped: fires onClick when active, enabled and interactable (and every canvas
    // group allows it).
    void Click();
    bool IsInteractable() const;
};

class Toggle : public Behaviour {
    IC_BEHAVIOUR(Toggle)
public:
    bool isOn = true;
    bool interactable = true;
    EventHook onValueChanged;  // fired after isOn changed
    Ref<SceneObject> graphic;  // the check mark, shown while on

    // Sets the state; fires onValueChanged only when it changes.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    void Flip() { SetIsOn(!isOn); }
    void Awake() override;
    // True when a tap may flip it: interactable and every canvas group allows it.
    bool IsInteractable() const;

private:
    void ShowGraphic();
};

class CanvasGroup : public Behaviour {
    IC_BEHAVIOUR(CanvasGroup)
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};

struct PointerEventData {
    glm::vec2 position;        // screen pixels
    glm::vec2 canvasPosition;  // canvas units of the receiving widget's canvas
    int pointer = 0;
    SceneObject* pressTarget = nullptr;
};

// Implemented by behaviours that want pointer events on their widget.
class PointerReceiver {
public:
    virtual ~PointerReceiver() = default;
    virtual void OnPointerDown(const PointerEventData&) {}
    virtual void OnPointerUp(const PointerEventData&) {}
    virtual void OnDrag(const PointerEventData&) {}
    virtual void OnPointerClick(const PointerEventData&) {}
};

// Routes the world's pointer events to widgets. One per world, installed when the first canvas
// is enabled.
class UIEventSystem : public PointerHandler {
public:
    explicit UIEventSystem(World& world) : world_(world) {}
    static UIEventSystem& Of(World& w);
    void OnPointer(const PointerEvent& e) override;
    // The topmost widget object under `screen` that takes input, or nullptr.
    SceneObject* HitTest(glm::vec2 screen) const;
    void AddCanvas(Canvas* c);
    void RemoveCanvas(Canvas* c);
    // The enabled canvases in the order they were enabled: among equal sorting orders the later
    // one draws on top, as it is hit first.
    const std::vector<Ref<Canvas>>& Canvases() const { return canvases_; }
    // True while a finger that went down on `o` (as the widget handling that press) is held.
    bool IsPressed(const SceneObject& o) const;
    // While `takesTouches` answers true, something drawn over every canvas (a full-screen ad) has
    // the whole screen, as on a phone: no touch reaches a widget.
    void AddTouchTaker(std::function<bool()> takesTouches);
    // While `takesTouchAt` answers true for a screen point (pixels, origin bottom left), something
    // drawn over every canvas there (a banner) has that place: a press on it reaches no widget
    // under it, and a release on it clicks nothing. A finger that went down elsewhere keeps its
    // drags, as on a phone.
    void AddTouchArea(std::function<bool(glm::vec2 screen)> takesTouchAt);
    // Ends every finger's press without a click, telling each receiver: what comes up over the
    // screen (a full-screen ad) cancels the touches that were under way.
    void CancelPresses();

private:
    // One finger that is down: what it pressed.
    struct Press {
        int pointer = 0;
        Ref<SceneObject> target;  // the widget that handles the press (receiver, button or toggle)
        Ref<SceneObject> hit;     // the widget hit by the press
    };
    void Down(const PointerEvent& e);
    void Drag(const PointerEvent& e);
    void Up(const PointerEvent& e);
    void Deliver(SceneObject* target, const PointerEvent& e, const char* hook,
                 void (PointerReceiver::*fn)(const PointerEventData&));
    bool TouchesTaken() const;
    bool TouchTakenAt(glm::vec2 screen) const;
    // Ends the press of `e`'s finger, if it has one, telling its receiver: no click follows.
    void EndWithoutClick(const PointerEvent& e);

    World& world_;
    std::vector<std::function<bool()>> touchTakers_;
    std::vector<std::function<bool(glm::vec2)>> touchAreas_;
    std::vector<Ref<Canvas>> canvases_;  // enabled canvases, in the order they were enabled
    std::vector<Press> presses_;
};

}  // namespace engine
