#include "level/endless_patch.h"

#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

IC_REGISTER(EndlessPatch, t) {
    t.Field("patch0", &EndlessPatch::patch0);
    t.Field("patch1", &EndlessPatch::patch1);
    t.Field("patch2", &EndlessPatch::patch2);
    t.Field("patchLenght", &EndlessPatch::patchLenght);
    t.Field("moveSpeed", &EndlessPatch::moveSpeed);
    t.Field("player", &EndlessPatch::player);
    t.Field("moveOpposite", &EndlessPatch::moveOpposite);
    // The three segments' world positions, so a run can show the row staying closed.
    t.State("positions", [](const EndlessPatch& e) {
        nlohmann::json a = nlohmann::json::array();
        for (const auto* p : {&e.patch0, &e.patch1, &e.patch2}) {
            engine::SceneObject* o = p->get();
            a.push_back(o ? engine::FieldCodec<glm::vec3>::Save(o->transform().Position())
                          : nlohmann::json());
        }
        return a;
    });
}

namespace {

float Z(const engine::Ref<engine::SceneObject>& o) {
    return o->transform().Position().z;
}

// Puts `segment` next to `anchor`, `offset` units away along Z, in line with it.
void AttachBehind(const engine::Ref<engine::SceneObject>& segment,
                  const engine::Ref<engine::SceneObject>& anchor, float offset) {
    const glm::vec3 a = anchor->transform().Position();
    segment->transform().SetPosition({a.x, a.y, a.z + offset});
}

}  // namespace

void EndlessPatch::Update() {
    const float dt = world().time().DeltaTime();
    // Each recycling step reads the positions the steps before it left, so one frame may recycle
    // more than one segment.
    if (!moveOpposite) {
        for (const auto* p : {&patch0, &patch1, &patch2})
            (*p)->transform().Translate({0, 0, moveSpeed * dt});
        if (Z(player) < Z(patch1)) AttachBehind(patch0, patch2, -patchLenght);
        if (Z(player) < Z(patch2)) AttachBehind(patch1, patch0, -patchLenght);
        if (Z(player) < Z(patch0)) AttachBehind(patch2, patch1, -patchLenght);
    } else {
        for (const auto* p : {&patch0, &patch1, &patch2})
            (*p)->transform().Translate({0, 0, -moveSpeed * dt});
        if (Z(player) > Z(patch1)) AttachBehind(patch0, patch2, patchLenght);
        if (Z(player) > Z(patch2)) AttachBehind(patch1, patch0, patchLenght);
        if (Z(player) > Z(patch0)) AttachBehind(patch2, patch1, patchLenght);
    }
}
