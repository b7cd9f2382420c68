/*
 * Plays the game by touch: each step picks a standing enemy visible on screen and makes at most
 * one press, drag or release. Step refreshes its references, asks Target what there is to aim at,
 * and passes its reason to press or let go through Reacted, which delays it. The finger's state
 * carries over between steps and decides which of the two reasons is being timed.
 */
#include "app/sim/bot.h"

#include "enemies/enemy_behaviour.h"
#include "enemies/enemy_health.h"
#include "enemies/enemy_registry.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "player/input_manager.h"
#include "player/player_controller.h"
#include "player/player_health.h"

namespace sim {

namespace {

using Kind = engine::PointerEvent::Kind;

// Out of cover and alive, as its posture shows; an enemy without health shows no posture.
bool Standing(const EnemyBehaviour& enemy) {
    if (!enemy.object().ActiveInHierarchy()) return false;
    // The enemy's own link to its health may be unset; then the component on the same object
    // serves.
    const EnemyHealth* health = enemy.enemyHealth.get();
    if (!health) health = enemy.object().Get<EnemyHealth>();
    return health && !health->isDead && !health->isCrouched;
}

// Where the enemy's body shows on screen, if it shows at all and a press there would reach the
// touch area rather than a button drawn over it.
std::optional<glm::vec2> OnScreen(engine::World& world, const engine::Camera& camera,
                                  const EnemyBehaviour& enemy) {
    const engine::SceneObject* body = enemy.aimTarget.get();
    const glm::vec3 p = camera.WorldToScreenPoint(body ? body->transform().Position()
                                                       : enemy.transform().Position());
    const engine::Platform& screen = world.platform();
    if (p.z < camera.nearClip || p.x < 0 || p.y < 0 ||
        p.x > static_cast<float>(screen.ScreenWidth()) ||
        p.y > static_cast<float>(screen.ScreenHeight()))
        return std::nullopt;
    // Without a UI event system there is nothing to test against, and the point counts as
    // reachable.
    if (auto* ui = dynamic_cast<engine::UIEventSystem*>(world.GetPointerHandler())) {
        const engine::SceneObject* hit = ui->HitTest({p.x, p.y});
        if (!hit || !hit->GetInParent<InputManager>()) return std::nullopt;
    }
    return glm::vec2(p.x, p.y);
}

}  // namespace

void Touch(engine::World& world, engine::PointerEvent::Kind kind, glm::vec2 screen) {
    world.QueuePointer({kind, screen, 0});
}

void Bot::Find(engine::World& world) {
    if (!player_) player_ = world.Find<PlayerController>();
    if (!health_) {
        health_ = world.Find<PlayerHealth>();
        // Taken again whenever the health had to be found anew, so a new player is measured
        // against its own start.
        if (health_) startHealth_ = health_->health;
    }
}

std::optional<Bot::Sight> Bot::Target(engine::World& world) {
    EnemyRegistry* registry = EnemyRegistry::Instance.get();
    const engine::Camera* camera = engine::Camera::Main();
    if (!registry || !camera) return std::nullopt;
    registry->GetAllCurrentEnemies(enemies_);
    const glm::vec2 centre(static_cast<float>(world.platform().ScreenWidth()) / 2,
                           static_cast<float>(world.platform().ScreenHeight()) / 2);
    const glm::vec2 from = holding_ ? finger_ : centre;
    std::optional<Sight> best;
    float bestDistance = 0;
    for (EnemyBehaviour* e : enemies_) {
        if (!e || !Standing(*e)) continue;
        const std::optional<glm::vec2> seen = OnScreen(world, *camera, *e);
        if (!seen) continue;
        // The held enemy wins at once, even over a nearer one. If it is gone, in cover or off
        // screen, the loop falls through to the nearest.
        if (holding_ && e == target_.get()) return Sight{e, *seen};
        const float d = glm::distance(*seen, from);
        if (!best || d < bestDistance) {
            best = Sight{e, *seen};
            bestDistance = d;
        }
    }
    return best;
}

bool Bot::Reacted(engine::World& world, bool reason) {
    if (!reason) {
        // A break in the reason drops the wait, so it must then last a whole new reaction time.
        reasonSince_.reset();
        return false;
    }
    const double now = world.time().Now();
    if (!reasonSince_) {
        reasonSince_ = now;
        reaction_ = world.random().Range(kReactionMin, kReactionMax);
    }
    if (!engine::TimeAtLeast(now - *reasonSince_, reaction_)) return false;
    // Cleared so that the opposite reason, asked about from the next step on, gets its own start
    // and delay.
    reasonSince_.reset();
    return true;
}

std::optional<engine::PointerEvent> Bot::Step(engine::World& world) {
    Find(world);
    const PlayerController* player = player_.get();
    const PlayerHealth* health = health_.get();
    // Less than a third, without division: from a start of 100, 33 is hurt (99 < 100) and 34 is
    // not (102).
    const bool hurt = health && health->health * 3 < startHealth_;
    const std::optional<Sight> sight = Target(world);
    auto touch = [&](Kind kind) {
        Touch(world, kind, finger_);
        return engine::PointerEvent{kind, finger_, 0};
    };
    if (!holding_) {
        const bool inCover =
            player && player->object().ActiveInHierarchy() && player->playerState == IsCrouch;
        // Reacted returns true only for a reason that holds now, so `sight` has a value below this
        // line.
        if (!Reacted(world, inCover && sight && !hurt)) return std::nullopt;
        holding_ = true;
        target_ = sight->enemy;
        finger_ = sight->screen;
        return touch(Kind::Press);
    }
    if (Reacted(world, !sight || hurt)) {
        holding_ = false;
        target_ = nullptr;
        return touch(Kind::Release);
    }
    // While the letting go is still being delayed there may be no sight; the finger then stays
    // where it was.
    if (sight &&
        (sight->enemy != target_.get() || glm::distance(sight->screen, finger_) >= kFollowPixels)) {
        target_ = sight->enemy;
        finger_ = sight->screen;
        return touch(Kind::Drag);
    }
    return std::nullopt;
}

}  // namespace sim
