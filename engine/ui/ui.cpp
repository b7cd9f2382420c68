#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/log.h"
#include "engine/scene/view.h"

namespace engine {

IC_REGISTER(Canvas, t) {
    t.Field("referenceResolution", &Canvas::referenceResolution);
    t.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
    t.Field("sortingOrder", &Canvas::sortingOrder);
}

IC_REGISTER(RectTransform, t) {
    t.Field("anchorMin", &RectTransform::anchorMin);
    t.Field("anchorMax", &RectTransform::anchorMax);
    t.Field("pivot", &RectTransform::pivot);
    t.Field("anchoredPosition", &RectTransform::anchoredPosition);
    t.Field("sizeDelta", &RectTransform::sizeDelta);
}

IC_REGISTER(Graphic, t) {
    t.Field("color", &Graphic::color);
    t.Field("raycastTarget", &Graphic::raycastTarget);
}

IC_REGISTER(Image, t) {
    t.Inherit<Graphic>();
    t.Field("sprite", &Image::sprite);
    t.Field("fillMethod", &Image::fillMethod);
    t.Field("fillAmount", &Image::fillAmount_);
}

IC_REGISTER(Text, t) {
    t.Inherit<Graphic>();
    t.Field("text", &Text::text);
    t.Field("fontSize", &Text::fontSize);
    t.Field("alignment", &Text::alignment);
    t.Field("horizontalOverflow", &Text::horizontalOverflow);
    t.Field("resizeTextForBestFit", &Text::resizeTextForBestFit);
    t.Field("resizeTextMinSize", &Text::resizeTextMinSize);
    t.Field("resizeTextMaxSize", &Text::resizeTextMaxSize);
}

IC_REGISTER(Button, t) {
    t.Field("interactable", &Button::interactable);
    t.Field("onClick", &Button::onClick);
    t.Op("Click", &Button::Click);
}

IC_REGISTER(Toggle, t) {
    t.Field("isOn", &Toggle::isOn);
    t.Field("interactable", &Toggle::interactable);
    t.Field("onValueChanged", &Toggle::onValueChanged);
    t.Field("graphic", &Toggle::graphic);
    t.Op("SetIsOn", &Toggle::SetIsOn);
    t.Op("Flip", &Toggle::Flip);
}

IC_REGISTER(CanvasGroup, t) {
    t.Field("alpha", &CanvasGroup::alpha);
    t.Field("interactable", &CanvasGroup::interactable);
    t.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
}

namespace {

constexpr glm::vec2 kDefaultReference{1080, 1920};

bool UsableReference(glm::vec2 r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && r.x > 0 && r.y > 0;
}

glm::vec2 ScreenSize(World& world) {
    const Platform& p = world.platform();
    // A zero or negative resolution would make every conversion divide by zero.
    return {static_cast<float>(std::max(1, p.ScreenWidth())),
            static_cast<float>(std::max(1, p.ScreenHeight()))};
}

// Calls `f` with every enabled canvas group on `o` and its parents, nearest first; stops when
// `f` returns false.
template <class F>
void ForEachGroup(const SceneObject* o, F&& f) {
    for (; o; o = o->Parent())
        for (const auto& b : o->Behaviours())
            if (auto* g = dynamic_cast<const CanvasGroup*>(b.get()); g && g->Enabled())
                if (!f(*g)) return;
}

bool GroupsAllowInteraction(const SceneObject* o) {
    bool ok = true;
    ForEachGroup(o, [&](const CanvasGroup& g) { return ok = g.interactable; });
    return ok;
}

bool GroupsBlockRaycasts(const SceneObject* o) {
    bool blocks = true;
    ForEachGroup(o, [&](const CanvasGroup& g) { return blocks = g.blocksRaycasts; });
    return blocks;
}

// Only the groups on `o` itself (the hit test walks parents on its way down).
bool OwnGroupsBlockRaycasts(const SceneObject& o) {
    for (const auto& b : o.Behaviours())
        if (auto* g = dynamic_cast<const CanvasGroup*>(b.get());
            g && g->Enabled() && !g->blocksRaycasts)
            return false;
    return true;
}

template <class T>
T* EnabledOn(const SceneObject& o) {
    for (const auto& b : o.Behaviours())
        if (auto* t = dynamic_cast<T*>(b.get()); t && b->Enabled()) return t;
    return nullptr;
}

// The widget that handles a press on `hit`: the nearest object, from `hit` up, with a pointer
// receiver, a button or a toggle. A button or toggle keeps the press from reaching a receiver
// behind it (a tap on a HUD button is not a tap on the touch area under it).
SceneObject* PressHandlerOf(SceneObject* hit) {
    for (SceneObject* o = hit; o; o = o->Parent())
        if (EnabledOn<PointerReceiver>(*o) || EnabledOn<Button>(*o) || EnabledOn<Toggle>(*o))
            return o;
    return nullptr;
}

// The last raycast target, in drawing order, under `point` in the subtree of `o`: children draw
// over their parent and later siblings over earlier ones, so walk back to front.
SceneObject* TopmostUnder(SceneObject* o, glm::vec2 point, bool isCanvasRoot) {
    if (!o->ActiveInHierarchy()) return nullptr;
    // A nested canvas is hit tested on its own, in its own units.
    if (!isCanvasRoot && o->Get<Canvas>()) return nullptr;
    if (!OwnGroupsBlockRaycasts(*o)) return nullptr;
    const auto& kids = o->Children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (SceneObject* hit = TopmostUnder(*it, point, false)) return hit;
    const RectTransform* rect = o->Get<RectTransform>();
    if (!rect) return nullptr;
    for (const auto& b : o->Behaviours()) {
        auto* g = dynamic_cast<const Graphic*>(b.get());
        if (g && g->Enabled() && g->raycastTarget && rect->CanvasRect().Contains(point)) return o;
    }
    return nullptr;
}

}  // namespace

// ---- Canvas ----

void Canvas::Awake() {
    if (!UsableReference(referenceResolution)) {
        Log::Error("Canvas on \"" + object().Path() +
                   "\": referenceResolution must be two positive numbers; using 1080 x 1920");
        referenceResolution = kDefaultReference;
    }
    if (!(matchWidthOrHeight >= 0 && matchWidthOrHeight <= 1)) {
        Log::Warn("Canvas on \"" + object().Path() +
                  "\": matchWidthOrHeight must lie in 0..1; clamped");
        matchWidthOrHeight =
            std::isnan(matchWidthOrHeight) ? 0.5f : std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    }
}

float Canvas::ScaleFactor() const {
    const glm::vec2 screen = ScreenSize(world());
    const glm::vec2 ref =
        UsableReference(referenceResolution) ? referenceResolution : kDefaultReference;
    const float m =
        std::isnan(matchWidthOrHeight) ? 0.5f : std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // Matching in log space keeps a screen twice as wide and half as tall at scale 1 for m = 0.5.
    const float logScale = (1 - m) * std::log(screen.x / ref.x) + m * std::log(screen.y / ref.y);
    return std::exp(logScale);
}

glm::vec2 Canvas::Size() const {
    return ScreenSize(world()) / ScaleFactor();
}

glm::vec2 Canvas::ScreenToCanvas(glm::vec2 screen) const {
    return (screen - ScreenSize(world()) * 0.5f) / ScaleFactor();
}

glm::vec2 Canvas::CanvasToScreen(glm::vec2 local) const {
    return local * ScaleFactor() + ScreenSize(world()) * 0.5f;
}

UIRect Canvas::Rect() const {
    const glm::vec2 size = Size();
    return {-size * 0.5f, size * 0.5f};
}

std::optional<glm::vec2> Canvas::WorldToCanvas(const Camera& camera, const glm::vec3& world) const {
    const glm::vec3 screen = camera.WorldToScreenPoint(world);
    // Behind the camera the projection mirrors through the centre and would land on screen.
    if (!(screen.z > 0)) return std::nullopt;
    return ScreenToCanvas(glm::vec2(screen));
}

void Canvas::OnEnable() {
    UIEventSystem::Of(world()).AddCanvas(this);
}

void Canvas::OnDisable() {
    UIEventSystem::Of(world()).RemoveCanvas(this);
}

// ---- RectTransform ----

namespace {
UIRect FullRect(glm::vec2 size) {
    return {-size * 0.5f, size * 0.5f};
}
}  // namespace

UIRect RectTransform::CanvasRect() const {
    // The canvas's own rectangle is the whole canvas, whatever its fields say.
    if (const Canvas* c = object().Get<Canvas>()) return FullRect(c->Size());
    UIRect parent = FullRect(ScreenSize(world()));  // no canvas at all: screen pixels, centred
    for (const SceneObject* o = object().Parent(); o; o = o->Parent()) {
        if (const RectTransform* r = o->Get<RectTransform>()) {
            parent = r->CanvasRect();
            break;
        }
        if (const Canvas* c = o->Get<Canvas>()) {
            parent = FullRect(c->Size());
            break;
        }
    }
    const glm::vec2 boxMin = parent.min + parent.Size() * anchorMin;
    const glm::vec2 boxMax = parent.min + parent.Size() * anchorMax;
    const glm::vec2 size = boxMax - boxMin + sizeDelta;
    const glm::vec2 pivotAt = boxMin + (boxMax - boxMin) * pivot + anchoredPosition;
    UIRect out;
    out.min = pivotAt - size * pivot;
    out.max = out.min + size;
    return out;
}

glm::vec2 RectTransform::CanvasPosition() const {
    const UIRect r = CanvasRect();
    return r.min + r.Size() * pivot;
}

void RectTransform::SetCanvasPosition(glm::vec2 p) {
    anchoredPosition += p - CanvasPosition();
}

Canvas* RectTransform::GetCanvas() const {
    return object().GetInParent<Canvas>();
}

// ---- Graphic, Image, Text ----

float Graphic::EffectiveAlpha() const {
    float a = color.a;
    ForEachGroup(&object(), [&](const CanvasGroup& g) {
        a *= g.alpha;
        return true;
    });
    return a;
}

void Image::SetFillAmount(float f) {
    fillAmount_ = std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
}

void Image::Awake() {
    SetFillAmount(fillAmount_);
    if (fillMethod != "none" && fillMethod != "horizontal" && fillMethod != "vertical" &&
        fillMethod != "radial") {
        Log::Error("Image on \"" + object().Path() + "\": unknown fillMethod \"" + fillMethod +
                   "\" (none, horizontal, vertical, radial); drawn unfilled");
        fillMethod = "none";
    }
}

void Text::Awake() {
    if (alignment != "left" && alignment != "center" && alignment != "right") {
        Log::Error("Text on \"" + object().Path() + "\": unknown alignment \"" + alignment +
                   "\" (left, center, right); centred");
        alignment = "center";
    }
    if (horizontalOverflow != "wrap" && horizontalOverflow != "overflow") {
        Log::Error("Text on \"" + object().Path() + "\": unknown horizontalOverflow \"" +
                   horizontalOverflow + "\" (wrap, overflow); wrapped");
        horizontalOverflow = "wrap";
    }
    if (!(fontSize > 0)) {
        Log::Error("Text on \"" + object().Path() + "\": fontSize must be positive; using 40");
        fontSize = 40;
    }
    if (!(resizeTextMinSize > 0 && resizeTextMaxSize >= resizeTextMinSize)) {
        Log::Error("Text on \"" + object().Path() +
                   "\": the best-fit sizes must be positive and in order; using 1 to fontSize");
        resizeTextMinSize = 1;
        resizeTextMaxSize = fontSize;
    }
}

// ---- Button, Toggle ----

bool Button::IsInteractable() const {
    return interactable && GroupsAllowInteraction(&object());
}

void Button::Click() {
    if (!ActiveAndEnabled() || !IsInteractable()) return;
    onClick.Invoke();
}

bool Toggle::IsInteractable() const {
    return interactable && GroupsAllowInteraction(&object());
}

void Toggle::ShowGraphic() {
    if (SceneObject* g = graphic.get()) g->SetActive(isOn);
}

void Toggle::SetIsOn(bool on) {
    if (on == isOn) return;
    SetIsOnWithoutNotify(on);
    onValueChanged.Invoke();
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn = on;
    ShowGraphic();
}

void Toggle::Awake() {
    ShowGraphic();
}

// ---- UIEventSystem ----

UIEventSystem& UIEventSystem::Of(World& w) {
    UIEventSystem& sys = w.Service<UIEventSystem>();
    if (!w.GetPointerHandler()) w.SetPointerHandler(&sys);
    return sys;
}

void UIEventSystem::AddCanvas(Canvas* c) {
    RemoveCanvas(c);
    canvases_.push_back(c);
}

void UIEventSystem::RemoveCanvas(Canvas* c) {
    std::erase_if(canvases_, [c](const Ref<Canvas>& r) { return !r || r.get() == c; });
}

bool UIEventSystem::IsPressed(const SceneObject& o) const {
    for (const Press& p : presses_)
        if (p.target.get() == &o) return true;
    return false;
}

SceneObject* UIEventSystem::HitTest(glm::vec2 screen) const {
    // Later-enabled canvases first, then a stable sort keeps that order among equal sorting orders.
    std::vector<Canvas*> order;
    for (auto it = canvases_.rbegin(); it != canvases_.rend(); ++it)
        if (Canvas* c = it->get(); c && c->ActiveAndEnabled()) order.push_back(c);
    std::stable_sort(order.begin(), order.end(), [](const Canvas* a, const Canvas* b) {
        return a->sortingOrder > b->sortingOrder;
    });
    for (Canvas* c : order) {
        SceneObject& root = c->object();
        if (root.Parent() && !GroupsBlockRaycasts(root.Parent())) continue;
        if (SceneObject* hit = TopmostUnder(&root, c->ScreenToCanvas(screen), true)) return hit;
    }
    return nullptr;
}

void UIEventSystem::Deliver(SceneObject* target, const PointerEvent& e, const char* hook,
                            void (PointerReceiver::*fn)(const PointerEventData&)) {
    if (!target) return;
    PointerReceiver* receiver = EnabledOn<PointerReceiver>(*target);
    if (!receiver) return;
    auto* behaviour = dynamic_cast<Behaviour*>(receiver);
    if (!behaviour) return;
    PointerEventData data;
    data.position = e.position;
    data.canvasPosition = e.position;
    if (const Canvas* c = target->GetInParent<Canvas>())
        data.canvasPosition = c->ScreenToCanvas(e.position);
    data.pointer = e.pointer;
    data.pressTarget = target;
    world_.Guard(*behaviour, hook, [&] { (receiver->*fn)(data); });
}

void UIEventSystem::AddTouchTaker(std::function<bool()> takesTouches) {
    touchTakers_.push_back(std::move(takesTouches));
}

void UIEventSystem::CancelPresses() {
    const glm::vec2 at = world_.PointerPosition();
    while (!presses_.empty())
        EndWithoutClick({PointerEvent::Kind::Release, at, presses_.front().pointer});
}

void UIEventSystem::AddTouchArea(std::function<bool(glm::vec2 screen)> takesTouchAt) {
    touchAreas_.push_back(std::move(takesTouchAt));
}

bool UIEventSystem::TouchTakenAt(glm::vec2 screen) const {
    for (const auto& taken : touchAreas_)
        if (taken(screen)) return true;
    return false;
}

bool UIEventSystem::TouchesTaken() const {
    for (const auto& taken : touchTakers_)
        if (taken()) return true;
    return false;
}

void UIEventSystem::OnPointer(const PointerEvent& e) {
    if (TouchesTaken()) {
        // Whatever this finger was holding sees the end of its press; nothing else happens.
        EndWithoutClick(e);
        return;
    }
    switch (e.kind) {
        case PointerEvent::Kind::Press:
            Down(e);
            break;
        case PointerEvent::Kind::Drag:
            Drag(e);
            break;
        case PointerEvent::Kind::Release:
            Up(e);
            break;
    }
}

void UIEventSystem::Down(const PointerEvent& e) {
    // A second press without a release: the first one ends without a click, so every receiver
    // that saw a press also sees its end.
    EndWithoutClick(e);
    // A press on a banner is the banner's: the widget under it never hears of it.
    if (TouchTakenAt(e.position)) return;
    SceneObject* hit = HitTest(e.position);
    if (!hit) return;
    SceneObject* target = PressHandlerOf(hit);
    presses_.push_back({e.pointer, target, hit});
    if (target && target->ActiveInHierarchy())
        Deliver(target, e, "OnPointerDown", &PointerReceiver::OnPointerDown);
}

void UIEventSystem::EndWithoutClick(const PointerEvent& e) {
    for (std::size_t i = 0; i < presses_.size(); ++i)
        if (presses_[i].pointer == e.pointer) {
            Ref<SceneObject> old = presses_[i].target;
            presses_.erase(presses_.begin() + static_cast<std::ptrdiff_t>(i));
            Deliver(old.get(), e, "OnPointerUp", &PointerReceiver::OnPointerUp);
            return;
        }
}

void UIEventSystem::Drag(const PointerEvent& e) {
    for (const Press& p : presses_)
        if (p.pointer == e.pointer) {
            SceneObject* target = p.target.get();
            if (target && target->ActiveInHierarchy())
                Deliver(target, e, "OnDrag", &PointerReceiver::OnDrag);
            return;
        }
}

void UIEventSystem::Up(const PointerEvent& e) {
    Press press;
    bool found = false;
    for (std::size_t i = 0; i < presses_.size(); ++i)
        if (presses_[i].pointer == e.pointer) {
            press = presses_[i];
            presses_.erase(presses_.begin() + static_cast<std::ptrdiff_t>(i));
            found = true;
            break;
        }
    if (!found) return;
    // The end of a press reaches its receiver even if it was switched off meanwhile.
    Deliver(press.target.get(), e, "OnPointerUp", &PointerReceiver::OnPointerUp);

    SceneObject* target = press.target.get();
    SceneObject* pressHit = press.hit.get();
    if (!target || !pressHit || !target->ActiveInHierarchy()) return;
    // A click needs the release over the pressed widget: its own object or something inside it
    // that does not handle presses itself.
    if (TouchTakenAt(e.position)) return;
    SceneObject* releaseHit = HitTest(e.position);
    if (!releaseHit || PressHandlerOf(releaseHit) != target) return;

    Deliver(target, e, "OnPointerClick", &PointerReceiver::OnPointerClick);
    if (!press.target) return;
    if (Button* b = EnabledOn<Button>(*target)) world_.Guard(*b, "Click", [b] { b->Click(); });
    if (!press.target) return;
    if (Toggle* t = EnabledOn<Toggle>(*target); t && t->ActiveAndEnabled() && t->IsInteractable())
        world_.Guard(*t, "Flip", [t] { t->Flip(); });
}

}  // namespace engine
