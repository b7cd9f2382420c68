/*
 * Keeps named flags and triggers and steps a graph of clips along when the playing clip's trigger
 * is set. Triggers set during a frame wait in a map; LateUpdate adds the frame's time and then
 * takes at most one step to `next`. Loading reports a `next` outside the array, but code can still
 * edit `states` afterwards, so CurrentClip and LateUpdate test the index before they use it.
 */
#include "engine/motion/animator.h"

#include "engine/scene/world.h"

namespace engine {

void AnimatorState::Describe(RecordBuilder<AnimatorState>& r) {
    r.Field("clip", &AnimatorState::clip)
        .Field("trigger", &AnimatorState::trigger)
        .Field("next", &AnimatorState::next);
}

void FieldCodec<std::vector<AnimatorState>>::Load(const nlohmann::json& j,
                                                  std::vector<AnimatorState>& out,
                                                  LoadContext& ctx) {
    if (!j.is_array()) ctx.Fail("expected an array");
    out.clear();
    // Sized before the loop, so a state may name a later one: of three states, state 0 may go on
    // to 2, while a `next` of 3 is reported.
    out.resize(j.size());
    for (std::size_t i = 0; i < j.size(); ++i)
        ctx.Within("[" + std::to_string(i) + "]", [&] {
            FieldCodec<AnimatorState>::Load(j[i], out[i], ctx);
            const int64_t next = out[i].next;
            if (next < 0 || static_cast<uint64_t>(next) >= out.size())
                ctx.Within(".next", [&] {
                    ctx.Fail("names state " + std::to_string(next) + ", but there are " +
                             std::to_string(out.size()) + " states");
                });
        });
}

nlohmann::json FieldCodec<std::vector<AnimatorState>>::Save(const std::vector<AnimatorState>& v) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& s : v) a.push_back(FieldCodec<AnimatorState>::Save(s));
    return a;
}

bool Animator::GetBool(const std::string& name) const {
    auto it = bools_.find(name);
    return it != bools_.end() && it->second;
}

void Animator::SetTrigger(const std::string& name) {
    triggers_[name] = true;
    // Consuming or resetting the trigger leaves this count alone.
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

const std::string& Animator::CurrentClip() const {
    static const std::string kNone;
    // A negative index becomes a huge unsigned value, so the one comparison below covers it too.
    const auto i = static_cast<std::size_t>(current_);
    return i < states.size() ? states[i].clip : kNone;
}

void Animator::LateUpdate() {
    if (states.empty()) return;
    // Code may have shortened the graph under the clip that plays.
    if (static_cast<std::size_t>(current_) >= states.size()) current_ = 0;
    stateTime_ += world().time().DeltaTime();
    // A trigger moves the graph one step a frame, however often it was set.
    const AnimatorState& s = states[static_cast<std::size_t>(current_)];
    // The empty name is tested first, or a trigger set under it would end a clip meant to play on.
    // A trigger the current clip does not wait for stays set and can move a later clip on.
    if (s.trigger.empty() || !ConsumeTrigger(s.trigger)) return;
    current_ = s.next;
    // Zeroed after this frame's time was added, so the new clip starts at 0.
    stateTime_ = 0;
}

IC_REGISTER(Animator, t) {
    t.Field("states", &Animator::states);
    t.State("clip", [](const Animator& a) { return a.CurrentClip(); });
    t.State("stateTime", [](const Animator& a) { return a.StateTime(); });
    // The parameters: each flag's value, and how often each trigger was
    // set, so that a trigger set and consumed within one frame still shows.
    t.State("flags", [](const Animator& a) { return a.Bools(); });
    t.State("triggers", [](const Animator& a) { return a.TriggerCounts(); });
    t.Op("SetTrigger", &Animator::SetTrigger);
    t.Op("ResetTrigger", &Animator::ResetTrigger);
    t.Op("SetBool", &Animator::SetBool);
}

}  // namespace engine
