#pragma once
// Animation controllers: named flags and triggers that the character poses follow, and a graph
// of clips that triggers move along (a vehicle's clips, a door's open and closed poses).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/scene/registry.h"

namespace engine {

// One clip of a controller and the trigger that leaves it.
struct AnimatorState {
    std::string clip;     // the clip's name
    std::string trigger;  // the trigger that moves on to `next`; empty: the clip plays on
    int32_t next = 0;     // index in the controller's `states` of the clip that follows
    static void Describe(RecordBuilder<AnimatorState>& r);
};

// A clip graph from scene data: a `next` that names no state fails the load at that field.
template <>
struct FieldCodec<std::vector<AnimatorState>> {
    static const char* Kind() { return "array of clip states"; }
    static void Load(const nlohmann::json& j, std::vector<AnimatorState>& out, LoadContext& ctx);
    static nlohmann::json Save(const std::vector<AnimatorState>& v);
};

class Animator : public Behaviour {
    IC_BEHAVIOUR(Animator)
public:
    // Scene data: the clip graph; it starts on the first state. Empty: no clips.
    std::vector<AnimatorState> states;

    void SetBool(const std::string& name, bool value) { bools_[name] = value; }
    bool GetBool(const std::string& name) const;
    // Sets a trigger; it stays set until the pose logic consumes it (ConsumeTrigger), or until
    // the current clip's own trigger moves the clip graph on.
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name) { triggers_[name] = false; }
    bool IsTriggerSet(const std::string& name) const;
    // Clears the trigger and tells whether it was set.
    bool ConsumeTrigger(const std::string& name);
    // How often the trigger was set since creation.
    int TriggerCount(const std::string& name) const;
    const std::map<std::string, bool>& Bools() const { return bools_; }
    // Every trigger ever set, with how often.
    const std::map<std::string, int>& TriggerCounts() const { return triggerCounts_; }

    // Index in `states` of the clip playing now; 0 without states.
    int CurrentState() const { return current_; }
    // The name of the clip playing now; empty without states.
    const std::string& CurrentClip() const;
    // Seconds of game time the current clip has played.
    float StateTime() const { return stateTime_; }

    // After the frame's updates and sequences, so a trigger set in them moves the clip at once.
    void LateUpdate() override;

private:
    std::map<std::string, bool> bools_;
    std::map<std::string, bool> triggers_;
    std::map<std::string, int> triggerCounts_;
    int current_ = 0;
    float stateTime_ = 0;
};

}  // namespace engine
