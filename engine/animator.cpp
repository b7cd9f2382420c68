/*
 * Keeps flags, triggers and trigger counts in maps by name; a name that was not set reads as false
 * or 0.
 */
#include "engine/animator.h"

namespace engine {

bool Animator::GetBool(const std::string& name) const {
    auto it = bools_.find(name);
    return it != bools_.end() && it->second;
}

// Setting an already set trigger still counts: two calls before one ConsumeTrigger give a
// TriggerCount of 2 but a single true.
void Animator::SetTrigger(const std::string& name) {
    triggers_[name] = true;
    ++triggerCounts_[name];
}

bool Animator::IsTriggerSet(const std::string& name) const {
    auto it = triggers_.find(name);
    return it != triggers_.end() && it->second;
}

bool Animator::ConsumeTrigger(const std::string& name) {
    auto it = triggers_.find(name);
    if (it == triggers_.end() || !it->second) return false;
    it->second = false;
    return true;
}

int Animator::TriggerCount(const std::string& name) const {
    auto it = triggerCounts_.find(name);
    return it == triggerCounts_.end() ? 0 : it->second;
}

IC_REGISTER(Animator, t) {
    t.Op("SetTrigger", &Animator::SetTrigger);
    t.Op("ResetTrigger", &Animator::ResetTrigger);
}

}  // namespace engine
