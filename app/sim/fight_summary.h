#pragma once
// What one run tells of the fight, for tuning the missions: how long the player spent in cover,
// how much of that with a standing enemy on screen and how much waiting with nothing to shoot,
// the rounds it fired and landed, and the damage it took. It looks at the world after every frame,
// as the built-in player looks at the screen, so every run has it: the bot's, an input script's,
// a window session's. The runner writes it as the trace's "fight" line at the end of the run.
//
// The words, exactly:
// - In cover: the player stands at a cover point, crouched or risen to fire (not carried along its
//   path), alive, before the mission is won and outside a cutscene.
// - A target: an enemy of the registry that stands (alive, not crouched) with its body inside the
//   camera's view. Buttons drawn over it do not hide it here.
// - Waiting: in cover, no target, and the patch's waves running, which is from the start of the
//   patch until its last wave has been cleared, while the screen is not covered by the fade between
//   patches, and not between a wave's last kill and the player being carried on to its next cover.
//   A scene without a level progression is taken to be one long wave. So the time behind cover
//   before a wave's soldiers come, and while they all crouch, is waiting; the second after a
//   wave's last kill, before the player runs on, is not.
// - Shots: the player's rounds taken from the pool. Hits: those that stopped in a body, which a
//   round does only in an enemy it hurt (the player's own rounds never reach the player).
// - Damage: the health points the player lost, summed over every hit.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/scene/ref.h"
#include "engine/scene/world.h"

class EnemyBehaviour;
class LevelProgressionManager;
class ObjectPooler;
class PlayerController;
class PlayerHealth;

namespace sim {

class FightSummary {
public:
    struct Figures {
        double seconds = 0;      // game time looked at
        double cover = 0;        // game seconds in cover
        double coverTarget = 0;  // of which with a target on screen
        double waiting = 0;      // of which waiting with nothing to shoot
        uint64_t shots = 0;      // the player's rounds fired
        uint64_t hits = 0;       // of which stopped in an enemy
        int64_t damage = 0;      // health points lost
    };

    // Looks at the world as the frame just run left it: the game time since the last look counts
    // as what it shows now. Allocates only when a new pool of rounds first shows.
    void After(engine::World& world);
    const Figures& figures() const { return figures_; }
    // The figures as the trace's "fight" line carries them, seconds to 3 decimals.
    nlohmann::ordered_json Json() const;

private:
    bool InCover(engine::World& world);
    bool TargetOnScreen(engine::World& world);
    bool WavesRunning();
    void CountRounds();
    void CountDamage();

    Figures figures_;
    double lastNow_ = 0;
    engine::Ref<PlayerController> player_;
    engine::Ref<PlayerHealth> health_;
    int lastHealth_ = 0;
    engine::Ref<LevelProgressionManager> level_;
    // The wave last looked at and whether its count was seen running: a count at 0 is a wave
    // still to come until then, and a cleared one after.
    int patch_ = -1;
    int wave_ = -1;
    bool waveSeenRunning_ = false;
    bool movingOn_ = false;  // a wave was cleared and the player is not yet on its way
    engine::Ref<ObjectPooler> pooler_;
    int ringIndex_ = 0;                     // the player's pool's next copy at the last look
    std::vector<char> flying_;              // per copy of that pool: in flight at the last look
    std::vector<EnemyBehaviour*> enemies_;  // the registry's list, reused every frame
};

}  // namespace sim
