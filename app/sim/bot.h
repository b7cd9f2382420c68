#pragma once
// The built-in player: touches the screen like a person who reads only the screen. From cover it
// presses on a standing enemy and holds, following that enemy with the finger, and lets go when
// nobody stands any more or its own health bar shows less than a third of what it started with.
// It reacts a moment late, as a person does, and the moment is drawn from the world's random
// source, so a run repeats exactly for a given seed.
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/ref.h"
#include "engine/world.h"

class EnemyBehaviour;
class PlayerController;
class PlayerHealth;

namespace sim {

// Queues a touch for the next frame's input phase: the one way the runner touches the screen,
// for input scripts and the bot alike.
void Touch(engine::World& world, engine::PointerEvent::Kind kind, glm::vec2 screen);

class Bot {
public:
    // Seconds of game time between seeing a reason to press or let go and doing it.
    static constexpr float kReactionMin = 0.15f, kReactionMax = 0.3f;
    // Pixels the enemy must move on screen before the finger follows it.
    static constexpr float kFollowPixels = 1;

    // Looks at the screen as the last frame left it and queues the touch a person would make
    // now, if any; returns that touch.
    std::optional<engine::PointerEvent> Step(engine::World& world);

    bool Holding() const { return holding_; }

private:
    struct Sight {
        EnemyBehaviour* enemy = nullptr;
        glm::vec2 screen{0};
    };
    // The standing enemy to press on: the one under the finger while it still stands, else the
    // standing one nearest the finger (or the screen's centre); the first listed on a tie.
    std::optional<Sight> Target(engine::World& world);
    // True once the reason to act has lasted for the reaction time, drawn when it first shows.
    bool Reacted(engine::World& world, bool reason);
    void Find(engine::World& world);

    engine::Ref<PlayerController> player_;
    engine::Ref<PlayerHealth> health_;
    int startHealth_ = 0;                   // what the bar showed when the bot first saw it
    std::vector<EnemyBehaviour*> enemies_;  // the registry's list, reused every frame
    engine::Ref<EnemyBehaviour> target_;
    bool holding_ = false;
    glm::vec2 finger_{0};
    std::optional<double> reasonSince_;  // game time the reason to act first showed
    float reaction_ = 0;
};

}  // namespace sim
