#include "player/vaulting.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

IC_REGISTER(Vaulting, t) {
    t.Field("navAgent", &Vaulting::navAgent);
    t.Field("boxCollider", &Vaulting::boxCollider);
    t.Field("playerAnimator", &Vaulting::playerAnimator);
    t.Field("playerHeightOffset", &Vaulting::playerHeightOffset);
    t.Field("speedAdjustFactor", &Vaulting::speedAdjustFactor);
    t.Field("des", &Vaulting::des);
    t.Field("dummy", &Vaulting::dummy);
    t.Op("VaultOver", &Vaulting::VaultOver);
}

namespace {
// The vault ends once the character is nearer than this to its target point, world units.
constexpr float kArrivalDistance = 0.5f;
}  // namespace

// Named, not anonymous: a timed sequence's frame holds one.
namespace vaulting_detail {
// Counts a vault for as long as its sequence lives, however it ends (stopped with its behaviour).
struct Counted {
    int& count;
    explicit Counted(int& c) : count(++c) {}
    ~Counted() { --count; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
};
}  // namespace vaulting_detail

void Vaulting::Start() {
    navAgent->SetDestination(des->transform().Position());
}

void Vaulting::VaultOver() {
    playerAnimator->SetTrigger("Vault");
    StartSequence(Vault());
}

engine::Task Vaulting::Vault() {
    const engine::Bounds obstacle = boxCollider->WorldBounds();
    const auto* capsule = object().Get<engine::CapsuleCollider>();
    if (!capsule) throw engine::MissingReference("the character has no CapsuleCollider");

    // 1. Raise the agent.
    navAgent->SetBaseOffset(navAgent->BaseOffset() +
                            playerHeightOffset * (obstacle.Size().y - capsule->height / 2));
    // 2. Mark the target point.
    const glm::vec3 target = TargetPoint(obstacle);
    dummy->transform().SetPosition(target);
    // 3. The agent goes on simulating but no longer moves the character. A vault that finds the
    // character already carried by another leaves the carried height alone: the agent does not
    // lift a character it does not drive, so the new offset is not where the character is.
    if (carrying_ == 0) carriedHeight_ = navAgent->BaseOffset();
    const vaulting_detail::Counted carrying(carrying_);
    navAgent->SetDrivesPosition(false);
    const unsigned landings = landings_;
    // 4. Carry the character straight ahead until it is at the target point.
    for (;;) {
        co_await engine::EndOfFrame();
        // Another vault running alongside has set the character down: this one is over too.
        if (landings_ != landings) co_return;
        transform().Translate(transform().Forward() * speedAdjustFactor *
                              world().time().DeltaTime());
        if (glm::distance(transform().Position(), target) < kArrivalDistance) {
            Land();
            co_return;
        }
    }
}

// The agent takes up the character's position less its base offset, so it is handed the height
// the character was carried at: that puts its point on the ground under the character however
// often the offset was raised during the vault. Then the offset goes to 0.
void Vaulting::Land() {
    navAgent->SetBaseOffset(carriedHeight_);
    navAgent->SetDrivesPosition(true);
    navAgent->SetBaseOffset(0);
    ++landings_;
}

// Past the obstacle's far side along the forward line by half its depth, plus the arrival
// distance, so that the character comes down clear of the box. An obstacle behind the character
// gives its own position: the vault then ends on the first frame.
glm::vec3 Vaulting::TargetPoint(const engine::Bounds& obstacle) const {
    const glm::vec3 from = transform().Position();
    const glm::vec3 forward = transform().Forward();
    const glm::vec3 e = obstacle.extents;
    const float farSide = glm::dot(obstacle.center - from, forward) + std::abs(forward.x) * e.x +
                          std::abs(forward.y) * e.y + std::abs(forward.z) * e.z;
    const float ahead = std::max(0.0f, farSide + e.z + kArrivalDistance);
    return from + forward * ahead;
}
