#pragma once
// A player for whole-game tests: steps written as a coroutine that look at the screen the way a
// person does and tap what shows there. A tap waits until its button is on the screen and a press
// at its centre would reach it (no panel, ad cover, full-screen ad or banner over it), and every
// wait has a limit of game time, so the screens of a run can take as long as they take and a step
// that never comes fails with its name instead of hanging. Between steps the built-in player
// (app/sim/bot.h) can be left to fight.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/sim/bot.h"
#include "app/sim/sim.h"
#include "app/sim/widget_lookup.h"
#include "enemies/enemy_behaviour.h"
#include "enemies/enemy_health.h"
#include "enemies/enemy_registry.h"
#include "engine/platform/settings_store.h"
#include "engine/scene/coroutine.h"
#include "engine/scene/world.h"
#include "engine/services/ad_network.h"
#include "engine/ui/overlay.h"
#include "engine/ui/ui.h"

namespace touch_player {

// A step that did not come in time, or a state the rest of the steps cannot go on from.
struct Stuck : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A player's steps. Awaiting steps from steps runs them as part of the awaiting ones; the first
// error ends them all.
class Steps {
public:
    struct promise_type {
        std::exception_ptr error;
        std::coroutine_handle<promise_type> continuation;  // the steps awaiting these

        Steps get_return_object() {
            return Steps{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Steps(Steps&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
    Steps& operator=(Steps&&) = delete;
    ~Steps() {
        if (h_) h_.destroy();
    }
    Handle handle() const { return h_; }

    // Runs the awaited steps at once, up to their first wait; the awaiting ones go on when they
    // end (the player resumes them from its frame loop, never from inside the finished frame).
    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(Handle parent) {
            child.promise().continuation = parent;
            child.resume();
            return !child.done();
        }
        void await_resume() const {
            if (child.promise().error) std::rethrow_exception(child.promise().error);
        }
    };
    Awaiter operator co_await() && noexcept { return Awaiter{h_}; }

private:
    explicit Steps(Handle h) : h_(h) {}
    Handle h_;
};

using sim::HandlerOf;

// Counts the enemies seen alive that then died: each kill pays its bounty, so this is what a
// mission should have paid, told by the fight and not by the store.
class KillCount {
public:
    void Look() {
        EnemyRegistry* registry = EnemyRegistry::Instance.get();
        if (registry) {
            registry->GetAllCurrentEnemies(enemies_);
            for (EnemyBehaviour* e : enemies_) {
                if (!e) continue;
                EnemyHealth* h = e->enemyHealth.get();
                if (!h) h = e->object().Get<EnemyHealth>();
                if (!h || h->isDead) continue;
                bool known = false;
                for (const auto& a : alive_) known = known || a.get() == h;
                if (!known) alive_.emplace_back(h);
            }
        }
        std::erase_if(alive_, [&](const engine::Ref<EnemyHealth>& h) {
            if (!h) return true;
            kills_ += h->isDead;
            return h->isDead;
        });
    }
    int Kills() const { return kills_; }

private:
    std::vector<EnemyBehaviour*> enemies_;
    std::vector<engine::Ref<EnemyHealth>> alive_;
    int kills_ = 0;
};

class Player : public sim::FrameClient {
public:
    // Waits at most this long for a menu's button to take a tap.
    static constexpr double kMenuSeconds = 60;

    explicit Player(uint64_t seed = 1) : seed_(seed) {}

    // The steps to play; they start once the first scene has loaded.
    void Play(Steps steps) { steps_.emplace(std::move(steps)); }
    // What the run is about now ("mission 3"), for the messages of steps that do not come.
    void Stage(std::string stage) { stage_ = std::move(stage); }

    // Suspends the steps until `pred()` holds, for at most `limitSeconds` of game time. The
    // predicate may capture only references, pointers and plain values: it is a temporary of the
    // co_await, which g++ 12 copies bitwise.
    template <class Pred>
    auto Until(const char* what, Pred&& pred, double limitSeconds) {
        Arm(what, std::function<bool()>(std::forward<Pred>(pred)), limitSeconds);
        return Wait{this};
    }
    // Taps the button at `path` once a press there would reach it: down in one frame, up in the
    // next, and the steps go on after that.
    auto Tap(const char* path, double limitSeconds = kMenuSeconds) {
        Arm(
            path, [this, path] { return Reachable(path); }, limitSeconds);
        tap_ = Tapping::Waiting;
        tapPath_ = path;
        return Wait{this};
    }
    // Lets the built-in player fight from the next frame on (a fresh one each time), or takes it
    // away: a finger it holds is lifted first, by the bot itself, before any tap.
    void Bot(bool on) {
        if (on) bot_.emplace(seed_);
        botOn_ = on;
    }
    // Puts a finger down at `screen` and keeps it there, or lifts it. The bot, the taps and this
    // finger are one finger: hold only while the bot is off, and lift before a tap.
    void Hold(glm::vec2 screen) { Touch(engine::PointerEvent::Kind::Press, screen); }
    void Lift() { Touch(engine::PointerEvent::Kind::Release, held_.value_or(glm::vec2(0))); }

    // True when a tap at the centre of the button at `path` would press it now.
    bool Reachable(const char* path) const { return sim::Reachable(*world_, path); }
    // True when the object at `path` shows.
    bool Showing(const char* path) const { return sim::Showing(*world_, path); }
    // The centre of a widget on the screen, in screen pixels with the origin at the bottom left.
    std::optional<glm::vec2> Centre(const char* path) const {
        return sim::WidgetCentre(*world_, path);
    }
    // The text of the text widget at `path`, or a line saying there is none.
    std::string TextOf(const char* path) const {
        const engine::SceneObject* o = world_->FindByPath(path);
        const auto* text = o ? o->Get<engine::Text>() : nullptr;
        return text ? text->text : std::string("(no text at ") + path + ")";
    }

    engine::World& World() const { return *world_; }
    engine::SettingsStore& Store() const { return world_->store(); }
    // Enemies killed since the run began.
    int Kills() const { return kills_.Kills(); }

    // Whether the steps ran to their end, and what stopped them if not (also when the run ended
    // first, say paused past its real-time bound).
    bool Finished() const { return finished_ && failure_.empty(); }
    std::string Failure() const {
        if (!finished_)
            return stage_ + ": " +
                   (waiting_ ? Waiting() + " before the run ended" : "never started");
        return failure_;
    }

    bool Begin(engine::World& world, std::string&) override {
        world_ = &world;
        if (steps_) Resume(steps_->handle());
        return !finished_;
    }
    bool BeforeFrame(engine::World& world) override {
        if (bot_ && (botOn_ || bot_->Holding())) bot_->Step(world);
        if (tap_ == Tapping::Down || tap_ == Tapping::Up) {
            world.QueuePointer({tap_ == Tapping::Down ? engine::PointerEvent::Kind::Press
                                                      : engine::PointerEvent::Kind::Release,
                                tapAt_, 0});
        }
        for (const engine::PointerEvent& e : touches_) world.QueuePointer(e);
        touches_.clear();
        return true;
    }
    bool AfterFrame(engine::World& world) override {
        kills_.Look();
        if (!waiting_) return !finished_;
        switch (tap_) {
            case Tapping::None:
                break;
            case Tapping::Down:
                tap_ = Tapping::Up;
                return true;
            case Tapping::Up:
                tap_ = Tapping::None;
                Resume(std::exchange(waiting_, nullptr));
                return !finished_;
            case Tapping::Waiting:
                break;
        }
        if (pred_() && !(tap_ == Tapping::Waiting && bot_ && bot_->Holding())) {
            if (tap_ == Tapping::Waiting) {
                tap_ = Tapping::Down;
                tapAt_ = *Centre(tapPath_);
                return true;
            }
            Resume(std::exchange(waiting_, nullptr));
        } else if (world.time().Now() - waitFrom_ > limit_) {
            stuck_ = Waiting() + " within " + std::to_string(static_cast<int>(limit_)) +
                     " s of game time";
            tap_ = Tapping::None;
            Resume(std::exchange(waiting_, nullptr));
        }
        return !finished_;
    }

private:
    enum class Tapping { None, Waiting, Down, Up };

    struct Wait {
        Player* player;
        bool await_ready() const noexcept { return false; }
        void await_suspend(Steps::Handle h) const noexcept { player->waiting_ = h; }
        void await_resume() const {
            if (!player->stuck_.empty()) throw Stuck(std::exchange(player->stuck_, {}));
        }
    };

    std::string Waiting() const {
        return what_ + (tap_ == Tapping::Waiting ? " took no tap" : " did not come");
    }

    void Arm(const char* what, std::function<bool()> pred, double limitSeconds) {
        what_ = what;
        pred_ = std::move(pred);
        limit_ = limitSeconds;
        waitFrom_ = world_->time().Now();
        tap_ = Tapping::None;
    }

    // Resumes `h`, and the steps awaiting it as each set of steps ends.
    void Resume(Steps::Handle h) {
        while (h) {
            h.resume();
            if (!h.done()) return;
            const Steps::Handle next = h.promise().continuation;
            if (!next) {
                finished_ = true;
                if (const std::exception_ptr error = h.promise().error) {
                    try {
                        std::rethrow_exception(error);
                    } catch (const std::exception& e) {
                        failure_ = stage_ + ": " + e.what();
                    }
                }
                return;
            }
            h = next;
        }
    }

    void Touch(engine::PointerEvent::Kind kind, glm::vec2 screen) {
        touches_.push_back({kind, screen, 0});
        if (kind == engine::PointerEvent::Kind::Press)
            held_ = screen;
        else
            held_.reset();
    }

    uint64_t seed_;
    engine::World* world_ = nullptr;
    std::optional<Steps> steps_;
    std::string stage_ = "the run";
    bool finished_ = false;
    std::string failure_, stuck_;

    Steps::Handle waiting_;
    std::string what_;
    std::function<bool()> pred_;
    double limit_ = 0, waitFrom_ = 0;

    Tapping tap_ = Tapping::None;
    const char* tapPath_ = nullptr;
    glm::vec2 tapAt_{0};

    std::optional<sim::Bot> bot_;
    bool botOn_ = false;
    std::vector<engine::PointerEvent> touches_;
    std::optional<glm::vec2> held_;
    KillCount kills_;
};

}  // namespace touch_player
