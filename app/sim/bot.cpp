#include "app/sim/bot.h"

#include "app/sim/sight.h"
#include "enemies/enemy_behaviour.h"
#include "enemies/enemy_health.h"
#include "enemies/enemy_registry.h"
#include "enemies/turrets.h"
#include "engine/motion/particles.h"
#include "engine/scene/view.h"
#include "engine/ui/ui.h"
#include "player/input_manager.h"
#include "player/player_controller.h"
#include "player/player_health.h"
#include "weapons/projectile_move_script.h"

namespace sim {

namespace {

using Kind = engine::PointerEvent::Kind;

// Where the enemy's body shows on screen, if it shows at all and a press there would reach the
// touch area rather than a button drawn over it.
std::optional<glm::vec2> OnScreen(engine::World& world, const engine::Camera& camera,
                                  const EnemyBehaviour& enemy) {
    const std::optional<glm::vec2> p = ScreenPoint(world, camera, Body(enemy));
    if (!p) return std::nullopt;
    if (auto* ui = dynamic_cast<engine::UIEventSystem*>(world.GetPointerHandler())) {
        const engine::SceneObject* hit = ui->HitTest(*p);
        if (!hit || !hit->GetInParent<InputManager>()) return std::nullopt;
    }
    return p;
}

// A muzzle flash shows while its particles burn.
bool Flashing(const engine::SceneObject& flash) {
    if (!flash.ActiveInHierarchy()) return false;
    const auto* particles = flash.Get<engine::ParticleSystem>();
    return particles && (particles->isEmitting() || particles->particleCount() > 0);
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

// Every soldier standing up to fire in view has its rifle on the player (one on the run has not); a
// fixed gun gives itself away only by its flashes, so it counts for a while after each one.
int Bot::GunsFacing(engine::World& world) {
    const engine::Camera* camera = engine::Camera::Main();
    if (!camera) return 0;
    int guns = 0;
    for (EnemyBehaviour* e : enemies_)
        if (e && e->isShooting && Standing(*e) && ScreenPoint(world, *camera, Body(*e))) ++guns;
    const double now = world.time().Now();
    world.ForEachActive([&](engine::Behaviour& b) {
        const auto* turret = dynamic_cast<const Turrets*>(&b);
        if (!turret || !turret->shootVFX) return;
        engine::SceneObject* flash = turret->shootVFX.get();
        Flash* known = nullptr;
        for (Flash& f : flashes_)
            if (f.flash.get() == flash) known = &f;
        if (Flashing(*flash) && ScreenPoint(world, *camera, flash->transform().Position())) {
            if (!known) known = &flashes_.emplace_back(Flash{flash, now});
            known->seen = now;
        }
        if (known && now - known->seen <= kFlashMemory) ++guns;
    });
    return guns;
}

// A round flying at the player that would reach its body within kDuckSeconds, were it risen.
int Bot::RoundsNear(engine::World& world) const {
    const PlayerController* player = player_.get();
    if (!player) return 0;
    const glm::vec3 feet = player->transform().Position();
    const glm::vec3 chest = feet + glm::vec3(0, kBodyHeight * 0.75f, 0);
    int near = 0;
    world.ForEachActive([&](engine::Behaviour& b) {
        const auto* round = dynamic_cast<const ProjectileMoveScript*>(&b);
        if (!round || round->speed <= 0) return;
        const glm::vec3 at = round->transform().Position();
        const glm::vec3 heading = round->transform().Forward();
        // How far along its flight the round passes the player, and how close.
        const float along = glm::dot(chest - at, heading);
        if (along <= 0 || along > round->speed * kDuckSeconds) return;
        near += glm::distance(at + heading * along, chest) <= kRoundReach;
    });
    return near;
}

Bot::View Bot::Look(engine::World& world) {
    View v;
    v.target = Target(world);
    v.guns = GunsFacing(world);
    v.roundsNear = RoundsNear(world);
    const PlayerHealth* health = health_.get();
    const float share = health && startHealth_ > 0
                            ? static_cast<float>(health->health) / static_cast<float>(startHealth_)
                            : 1;
    v.low = share < kLowHealth;
    // Nothing has happened for a long while in cover, no kill and no hit taken: caution only
    // prolongs such a stalemate (soldiers whose bursts always cover each other's rests), so it
    // fights as if unhurt and unafraid of rounds until something happens.
    const PlayerController* player = player_.get();
    const int left = health ? health->health : 0;
    const double now = world.time().Now();
    if (!player || player->playerState == IsSwitching || left != lastHealth_ ||
        enemies_.size() < lastListed_)
        lastProgress_ = now;
    lastHealth_ = left;
    lastListed_ = enemies_.size();
    if (engine::TimeMoreThan(now - lastProgress_, kStalemate)) {
        v.low = false;
        v.guns = 0;
        v.roundsNear = 0;
    }
    return v;
}

bool Bot::Reacted(engine::World& world, bool reason) {
    if (!reason) {
        reasonSince_.reset();
        return false;
    }
    const double now = world.time().Now();
    if (!reasonSince_) {
        reasonSince_ = now;
        reaction_ = random_.Range(kReactionMin, kReactionMax);
    }
    if (!engine::TimeAtLeast(now - *reasonSince_, reaction_)) return false;
    reasonSince_.reset();
    return true;
}

std::optional<engine::PointerEvent> Bot::Step(engine::World& world) {
    Find(world);
    const PlayerController* player = player_.get();
    const View view = Look(world);
    const double now = world.time().Now();
    const bool duck = view.roundsNear >= (view.low ? 1 : kDuckRounds);
    auto touch = [&](Kind kind) {
        Touch(world, kind, finger_);
        return engine::PointerEvent{kind, finger_, 0};
    };
    if (!holding_) {
        const bool inCover =
            player && player->object().ActiveInHierarchy() && player->playerState == IsCrouch;
        const bool rested = engine::TimeAtLeast(now - restUntil_, 0);
        if (!inCover)
            waitingSince_.reset();
        else if (!waitingSince_)
            waitingSince_ = now;
        const bool patient = waitingSince_ && engine::TimeAtLeast(now - *waitingSince_, kPatience);
        const bool light = !duck && view.guns < (view.low ? kLowHealthGuns + 1 : kSeveralGuns);
        if (!Reacted(world, inCover && view.target && rested && (light || patient)))
            return std::nullopt;
        holding_ = true;
        target_ = view.target->enemy;
        finger_ = view.target->screen;
        pressedAt_ = now;
        waitingSince_.reset();
        burst_ = random_.Range(kBurstMin, kBurstMax);
        return touch(Kind::Press);
    }
    const bool burstDone = engine::TimeAtLeast(now - pressedAt_, burst_);
    const bool pinned = view.guns >= kSeveralGuns || view.low;
    // A volley seen is ducked under even if one of its rounds lands before the finger lifts.
    ducking_ = ducking_ || duck;
    if (Reacted(world, !view.target || ducking_ || (pinned && burstDone))) {
        holding_ = false;
        ducking_ = false;
        target_ = nullptr;
        // Under a round it only ducks; pinned down it lets the fire pass first.
        if (pinned && burstDone)
            restUntil_ = now + (view.low ? random_.Range(kLowRestMin, kLowRestMax)
                                         : random_.Range(kRestMin, kRestMax));
        return touch(Kind::Release);
    }
    if (view.target && (view.target->enemy != target_.get() ||
                        glm::distance(view.target->screen, finger_) >= kFollowPixels)) {
        target_ = view.target->enemy;
        finger_ = view.target->screen;
        return touch(Kind::Drag);
    }
    return std::nullopt;
}

}  // namespace sim
