#pragma once
// Event hooks: ordered actions wired in scene data plus listeners added in code.
//
// Scene data writes a hook as an array of actions:
//     "OnGameStart": [ {"target": "HUD/Panel", "op": "SceneObject.SetActive", "arg": true},
//                      {"target": "HUD", "op": "UIManager.FadeToLife"} ]
// Invoking runs the actions in order, then the listeners in the order they were added. An action
// whose target is gone is skipped with a warning line. A hook that ends up invoking itself (a
// button clicking itself, a toggle flipping itself, an enable hook switching its own object) is
// refused once it runs kMaxHookReentry deep, with one error line naming it.
//
// A target "@Type" is the manager that Type publishes in its static Instance, looked up each time
// the action runs: a mission's hooks reach the managers of the play scene that is added after the
// mission loads ({"target": "@UIManager", "op": "UIManager.ShowKillSign"}).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/field_codec.h"
#include "engine/scene/hook_arg.h"

namespace engine {

struct TypeInfo;
struct OpInfo;
struct ObjectOpInfo;

// An operation named "Type.Operation", looked up in the registry once, so that running it
// again costs no text work.
struct Operation {
    const TypeInfo* type = nullptr;          // nullptr for the operations of SceneObject itself
    const OpInfo* op = nullptr;              // a behaviour's operation...
    const ObjectOpInfo* objectOp = nullptr;  // ...or one of SceneObject's
    ArgKind arg = ArgKind::None;             // the argument it expects

    // Throws std::invalid_argument with a readable reason when `name` names no operation.
    static Operation Resolve(std::string_view name);
    // Runs it on `target`; throws std::invalid_argument when the target lacks the behaviour or
    // the argument does not fit.
    void Invoke(SceneObject& target, const HookArg& arg) const;
    // Runs it on `target` with all of its arguments (the runner's calls, which may pass several)
    // and gives its result; null when it returns nothing. Throws like Invoke.
    nlohmann::json Call(SceneObject& target, const std::vector<HookArg>& args) const;
    // The kinds of its parameters, one each; empty when it takes none.
    std::vector<ArgKind> Params() const;
    // It returns a value (which may read null: an object it did not find).
    bool ReturnsValue() const;
};

class EventHook {
public:
    // Nested runs of one hook inside itself; the one beyond is refused.
    static constexpr int kMaxHookReentry = 16;
    // Nested runs of all hooks together (a chain of many hooks that call each other).
    static constexpr int kMaxHookNesting = 256;

    struct Action {
        Ref<SceneObject> target;
        const TypeInfo* instanceOf = nullptr;  // "@Type": the object of Type's published Instance
        std::string targetPath;                // as written, for messages
        std::string opName;                    // "Type.Operation"
        Operation operation;                   // resolved from opName when the action is made
        HookArg arg;
    };

    // Runs every action, then every listener (also those added while it runs, after the rest).
    void Invoke() const;
    // Adds a listener; listeners are never removed except by RemoveAllListeners.
    void AddListener(std::function<void()> listener);
    void RemoveAllListeners() { listeners_.clear(); }
    std::size_t ListenerCount() const { return listeners_.size(); }
    // Appends an action in code (tests and tools); validates like the loader.
    void AddAction(SceneObject* target, const std::string& op, HookArg arg = {});

    std::vector<Action> actions;
    // Where the scene data wired it ("Button.onClick on \"Menu/Play\""), for messages; empty
    // for hooks made in code.
    std::string origin;

private:
    // For messages: the origin, or the first action of a hook made in code.
    std::string Name() const;

    // Runs in progress belong to the hook itself: a copy (or what it is moved to) starts afresh.
    struct Runs {
        int depth = 0;        // runs of this hook in progress
        bool cutOff = false;  // refused once; stays so until its outermost run returns
        Runs() = default;
        Runs(const Runs&) {}
        Runs& operator=(const Runs&) { return *this; }
    };

    // Shared, so that a listener that adds or removes listeners keeps running to its end.
    std::vector<std::shared_ptr<const std::function<void()>>> listeners_;
    mutable Runs runs_;
};

// Runs one registered operation ("Type.Operation") on `target`; throws std::invalid_argument
// with a readable reason when the type, operation, behaviour or argument does not fit.
void InvokeOperation(SceneObject& target, const std::string& op, const HookArg& arg);
// The argument kind that `op` expects; throws std::invalid_argument when `op` is unknown.
ArgKind OperationArgKind(const std::string& op);

template <>
struct FieldCodec<EventHook> {
    static const char* Kind() { return "event hook"; }
    static void Load(const nlohmann::json& j, EventHook& out, LoadContext& ctx);
    static nlohmann::json Save(const EventHook& v);
};

}  // namespace engine
