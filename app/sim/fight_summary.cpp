/*
 * Adds up how the fight's time was spent and what became of the player's rounds and health. After
 * is meant to be called once per frame: it takes the game time since its last call, has the
 * helpers compare the world with what they remembered (wave, ring position, rounds in flight,
 * health) and adds the differences to figures_. InCover also finds the player, which CountDamage
 * needs to reach the health, so it runs first. Json only reads the totals.
 */
#include "app/sim/fight_summary.h"

#include <cmath>

#include "app/sim/sight.h"
#include "core/utils.h"
#include "enemies/enemy_registry.h"
#include "engine/motion/timeline.h"
#include "engine/scene/view.h"
#include "level/game_state_manager.h"
#include "level/game_state_manager1.h"
#include "level/intro_timeline.h"
#include "level/level_progression_manager.h"
#include "player/player_controller.h"
#include "player/player_health.h"
#include "weapons/object_pooler.h"
#include "weapons/projectile_move_script.h"

namespace sim {

namespace {

// Rounds to whole milliseconds: 1.23456 becomes 1234.56, then 1235, then 1.235. Applied only on
// output, so the running sums keep their full precision.
double Milli(double seconds) {
    return std::round(seconds * 1000) / 1000;
}

}  // namespace

void FightSummary::After(engine::World& world) {
    const double now = world.time().Now();
    const double step = now - lastNow_;
    lastNow_ = now;
    figures_.seconds += step;
    if (!level_) level_ = world.Find<LevelProgressionManager>();
    // Every frame, so that a wave cleared while the player runs is known cleared on arrival.
    const bool waves = WavesRunning();
    CountRounds();
    const bool inCover = InCover(world);
    // Has to follow WavesRunning, which may set movingOn_ in this same frame: when the wave index
    // moves on while the player already runs, the mark is cleared at once and does not outlast the
    // run.
    if (const PlayerController* player = player_.get();
        player && player->playerState == IsSwitching)
        movingOn_ = false;
    if (inCover) {
        figures_.cover += step;
        // Target time and waiting time exclude each other, but need not add up to the cover time:
        // with no target after the patch's last wave is cleared, a frame adds to cover alone.
        if (TargetOnScreen(world))
            figures_.coverTarget += step;
        else if (waves && !movingOn_ && !Utils::isSwitchingPatches)
            figures_.waiting += step;
    }
    CountDamage();
}

bool FightSummary::InCover(engine::World& world) {
    // Looked up again as long as the reference is empty. The manager's player comes first; the
    // world is searched when there is no manager or it holds no player.
    if (!player_) {
        const GameStateManager* state = GameStateManager::Instance.get();
        player_ = state && state->player ? state->player.get() : world.Find<PlayerController>();
    }
    const PlayerController* player = player_.get();
    if (!player || !player->object().ActiveInHierarchy() || player->playerState == IsSwitching ||
        Utils::playerIsDead)
        return false;
    if (const GameStateManager1* outcome = GameStateManager1::Instance.get();
        outcome && outcome->isLevelCompleted)
        return false;
    if (const IntroTimeline* intro = IntroTimeline::Instance.get())
        if (const engine::TimelinePlayer* cutscene = intro->playableDirector.get();
            cutscene && cutscene->IsPlaying())
            return false;
    return true;
}

// One enemy must both stand and be in view; the first that does ends the search. Without a
// registry or a camera there is no target, so time in cover may then count as waiting.
bool FightSummary::TargetOnScreen(engine::World& world) {
    EnemyRegistry* registry = EnemyRegistry::Instance.get();
    const engine::Camera* camera = engine::Camera::Main();
    if (!registry || !camera) return false;
    registry->GetAllCurrentEnemies(enemies_);
    for (const EnemyBehaviour* e : enemies_)
        if (e && Standing(*e) && ScreenPoint(world, *camera, Body(*e))) return true;
    return false;
}

// A count of 0 can mean a wave still to come or one cleared, and waveSeenRunning_ tells them
// apart. With 3 waves and waveIndex 2, a count of 0 at first still gives true; once a count of 4
// has been seen, the next 0 gives false. For an earlier wave the result stays true, and movingOn_
// covers the gap instead.
bool FightSummary::WavesRunning() {
    const LevelProgressionManager* level = level_.get();
    if (!level) return true;
    const int patch = level->PatchIndex();
    if (patch < 0 || patch >= static_cast<int>(level->patches.size())) return false;
    const Patch& p = level->patches[static_cast<std::size_t>(patch)];
    // The first valid patch always differs from the initial -1, but waveSeenRunning_ is still
    // false then, so movingOn_ stays unset.
    if (patch != patch_ || p.waveIndex != wave_) {
        // The wave before was cleared: the player is about to be carried on to the next cover.
        movingOn_ = movingOn_ || waveSeenRunning_;
        patch_ = patch;
        wave_ = p.waveIndex;
        waveSeenRunning_ = false;
    }
    const int count = level->CurrentNoOfEnemiesInScene();
    waveSeenRunning_ = waveSeenRunning_ || count > 0;
    const bool last = p.waveIndex == static_cast<int>(p.waves.size()) - 1;
    return !(last && waveSeenRunning_ && count <= 0);
}

// A shot moves the pool's ring on by one; a round that stops has hit a body, and switches off
// with its speed at 0 until it is fired again.
void FightSummary::CountRounds() {
    ObjectPooler* pooler = ObjectPooler::Instance.get();
    if (!pooler || static_cast<int>(pooler->poolObjectParams.size()) <= ObjectPooler::kPlayerPool) {
        // With the old pool forgotten, the next one seen starts afresh from its own ring position.
        pooler_ = nullptr;
        return;
    }
    const ObjectParams& pool =
        pooler->poolObjectParams[static_cast<std::size_t>(ObjectPooler::kPlayerPool)];
    const std::size_t copies = pool.poolList.size();
    if (pooler != pooler_.get() || flying_.size() != copies) {
        // A new scene's pool, or the pool just filled: nothing of it has flown yet.
        pooler_ = pooler;
        flying_.assign(copies, 0);
        // Taking the ring position as it stands keeps shots fired before this look out of the
        // count.
        ringIndex_ = pool.currentIndex;
    }
    if (copies == 0) return;
    const int n = static_cast<int>(copies);
    // The index wraps, so the difference is brought into 0 to n - 1. From 8 to 1 in a pool of 10,
    // -7 % 10 stays -7 in C++, and adding 10 gives 3 shots; from 2 to 5 the sum is 13, which the
    // second % brings back to 3.
    figures_.shots += static_cast<uint64_t>(((pool.currentIndex - ringIndex_) % n + n) % n);
    ringIndex_ = pool.currentIndex;
    for (std::size_t i = 0; i < copies; ++i) {
        const engine::SceneObject* copy = pool.poolList[i].get();
        const ProjectileMoveScript* round = copy ? copy->Get<ProjectileMoveScript>() : nullptr;
        const bool flying = round && copy->ActiveInHierarchy() && round->speed != 0;
        // Counted once, on the look where the copy goes from flying to stopped. A copy switched
        // off with its speed not 0 leaves flight without a hit.
        if (flying_[i] && !flying && round && round->speed == 0) ++figures_.hits;
        flying_[i] = flying;
    }
}

// Sums the drops only: health going 100, 70, 90, 60 gives 30 + 30 = 60, the rise merely setting a
// new level to fall from. The first look at a health component sets that level and adds nothing.
void FightSummary::CountDamage() {
    if (!health_ && player_) {
        health_ = player_->object().Get<PlayerHealth>();
        if (health_) lastHealth_ = health_->health;
    }
    const PlayerHealth* health = health_.get();
    if (!health) return;
    if (health->health < lastHealth_) figures_.damage += lastHealth_ - health->health;
    lastHealth_ = health->health;
}

nlohmann::ordered_json FightSummary::Json() const {
    return nlohmann::ordered_json{{"game_seconds", Milli(figures_.seconds)},
                                  {"cover_seconds", Milli(figures_.cover)},
                                  {"target_seconds", Milli(figures_.coverTarget)},
                                  {"waiting_seconds", Milli(figures_.waiting)},
                                  {"shots", figures_.shots},
                                  {"hits", figures_.hits},
                                  {"damage", figures_.damage}};
}

}  // namespace sim
