#pragma once
// The built-in player: touches the screen like a person who reads only the screen, which shows
// the soldiers' postures, the muzzle flashes, the rounds in flight and its own health bar. From
// cover it rises on a standing enemy while the fire against it is light, follows that enemy with
// the finger, ducks under a round about to hit, drops back when several guns face it or its
// health runs low, and comes out again a little later; a fight that never calms down is still
// faced after a while, so every run ends. It reacts a moment late, as a person does, and every
// such moment is drawn from the world's random source, so a run repeats exactly for a given seed.
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/random.h"
#include "engine/scene/ref.h"
#include "engine/scene/world.h"

class EnemyBehaviour;
class PlayerController;
class PlayerHealth;

namespace sim {

// Queues a touch for the next frame's input phase: the one way the runner touches the screen,
// for input scripts, the window's mouse and the bot alike.
void Touch(engine::World& world, engine::PointerEvent::Kind kind, glm::vec2 screen);

class Bot {
public:
    // Seconds of game time between seeing a reason to press or let go and doing it.
    static constexpr float kReactionMin = 0.15f, kReactionMax = 0.3f;
    // Pixels the enemy must move on screen before the finger follows it.
    static constexpr float kFollowPixels = 1;
    // Below this share of the health it started with, it plays carefully: short bursts, long
    // rests. A third is where the game itself warns of low health.
    static constexpr float kLowHealth = 1.0f / 3;
    // This many guns facing it at once out-shoot one pistol: it drops back rather than trade.
    static constexpr int kSeveralGuns = 3;
    // With low health one more gun than this is already too many to rise into.
    static constexpr int kLowHealthGuns = 1;
    // Seconds before a round arrives within which it ducks: a reaction and a frame fit in it.
    static constexpr float kDuckSeconds = 0.5f;
    // Rounds about to hit at once that it ducks under while its health is good: a single round
    // costs less than the shots a duck gives up. With low health it ducks under every one.
    static constexpr int kDuckRounds = 2;
    // World units from the player's body within which a passing round would hit.
    static constexpr float kRoundReach = 1.5f;
    // Height of the player's body above its feet, world units: rounds fly at the chest.
    static constexpr float kBodyHeight = 1.8f;
    // Seconds a gun seen flashing still counts as facing it: a turret between two shots.
    static constexpr float kFlashMemory = 1.5f;
    // Seconds risen before heavy fire or low health sends it down: long enough to land shots.
    static constexpr float kBurstMin = 1.0f, kBurstMax = 2.0f;
    // Seconds in cover after dropping back before it looks to rise again.
    static constexpr float kRestMin = 0.3f, kRestMax = 0.8f;
    // The same with low health: it lets the fire pass first.
    static constexpr float kLowRestMin = 2.0f, kLowRestMax = 4.0f;
    // Seconds in cover after which it rises on the next target whatever the fire: a fight that
    // never calms must still be fought, or the mission would never end.
    static constexpr float kPatience = 6.0f;
    // Seconds in cover without a kill or a hit taken after which it stops minding the fire: a
    // stalemate must still end.
    static constexpr float kStalemate = 30.0f;

    // Its moments are drawn from a source of its own seeded with the run's seed, so the game's
    // own draws are the same whether the bot plays or a recording of it is played back.
    explicit Bot(uint64_t seed = 1) : random_(seed) {}

    // Looks at the screen as the last frame left it and queues the touch a person would make
    // now, if any; returns that touch.
    std::optional<engine::PointerEvent> Step(engine::World& world);

    bool Holding() const { return holding_; }

private:
    struct Sight {
        EnemyBehaviour* enemy = nullptr;
        glm::vec2 screen{0};
    };
    // What the screen shows of the fight this frame.
    struct View {
        std::optional<Sight> target;
        int guns = 0;        // standing soldiers and other guns that flashed lately
        int roundsNear = 0;  // rounds that will hit the risen player within kDuckSeconds
        bool low = false;    // the health bar is below kLowHealth of its start
    };
    // A hostile gun's flash and when it last showed.
    struct Flash {
        engine::Ref<engine::SceneObject> flash;
        double seen = 0;
    };

    // The standing enemy to press on: the one under the finger while it still stands, else the
    // standing one nearest the finger (or the screen's centre); the first listed on a tie.
    std::optional<Sight> Target(engine::World& world);
    View Look(engine::World& world);
    int GunsFacing(engine::World& world);
    int RoundsNear(engine::World& world) const;
    // True once the reason to act has lasted for the reaction time, drawn when it first shows.
    bool Reacted(engine::World& world, bool reason);
    void Find(engine::World& world);

    engine::Random random_;
    engine::Ref<PlayerController> player_;
    engine::Ref<PlayerHealth> health_;
    int startHealth_ = 0;                   // what the bar showed when the bot first saw it
    std::vector<EnemyBehaviour*> enemies_;  // the registry's list, reused every frame
    std::vector<Flash> flashes_;            // every hostile gun's flash seen so far
    engine::Ref<EnemyBehaviour> target_;
    bool holding_ = false;
    glm::vec2 finger_{0};
    std::optional<double> reasonSince_;  // game time the reason to act first showed
    float reaction_ = 0;
    bool ducking_ = false;                // a volley is coming: it lets go as soon as it can
    double pressedAt_ = 0;                // game time of the last press
    float burst_ = 0;                     // how long this rise may last under pressure
    double restUntil_ = 0;                // game time before which it stays down
    std::optional<double> waitingSince_;  // in cover, finger up, since then
    double lastProgress_ = 0;             // game time of the last kill, hit taken or run
    int lastHealth_ = 0;                  // the health bar and the enemies listed a frame ago
    std::size_t lastListed_ = 0;
};

}  // namespace sim
