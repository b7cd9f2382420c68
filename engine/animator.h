#pragma once
// Animation controllers: named flags and triggers that the character poses follow.
#include <map>
#include <string>

#include "engine/registry.h"

namespace engine {

class Animator : public Behaviour {
    IC_BEHAVIOUR(Animator)
public:
    void SetBool(const std::string& name, bool value) { bools_[name] = value; }
    bool GetBool(const std::string& name) const;
    // Sets a trigger; it stays set until the pose logic consumes it (ConsumeTrigger).
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name) { triggers_[name] = false; }
    bool IsTriggerSet(const std::string& name) const;
    // Clears the trigger and tells whether it was set.
    bool ConsumeTrigger(const std::string& name);
    // How often the trigger was set since creation.
    int TriggerCount(const std::string& name) const;
    const std::map<std::string, bool>& Bools() const { return bools_; }

private:
    std::map<std::string, bool> bools_;
    std::map<std::string, bool> triggers_;
    std::map<std::string, int> triggerCounts_;
};

}  // namespace engine
