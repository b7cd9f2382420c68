/*
 * Lets data and code name an operation as text and run it on scene objects. The text is resolved
 * once through the registry into an Operation, which then finds the matching behaviour on its
 * target at every call. An EventHook keeps a list of such actions, filled by scene data or by
 * AddAction, plus plain listeners; Invoke runs the actions first, then the listeners, and logs a
 * failing one without stopping the rest. Counters per hook and for all hooks together cut off runs
 * that nest too deep. Loading checks names and arguments at once but leaves object paths to
 * callbacks run later.
 */
#include "engine/scene/event_hook.h"

#include <filesystem>
#include <stdexcept>

#include "engine/scene/log.h"
#include "engine/scene/process_state.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_object.h"

namespace engine {

namespace {

// Hook runs in progress, of all hooks together, and whether that chain has gone too deep (then
// every hook is refused until its outermost run returns). Both are back to zero between runs.
int g_nesting = 0;
bool g_nestingCut = false;

}  // namespace

// Call it only while no hook runs: each run in progress still takes one off the count as it ends,
// which would bring a count cleared under it to -1.
void detail::ResetHookNesting() {
    g_nesting = 0;
    g_nestingCut = false;
}

// Splits at the first dot: "Door.Open" gives type "Door" and operation "Open", while "Door",
// ".Open" and "Door." throw. The result holds either objectOp or both type and op, and the other
// methods tell the two cases apart by objectOp.
Operation Operation::Resolve(std::string_view name) {
    const auto dot = name.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        throw std::invalid_argument("operation \"" + std::string(name) +
                                    "\" is not of the form Type.Operation");
    const std::string_view type = name.substr(0, dot), op = name.substr(dot + 1);
    Operation out;
    // Operations of the object itself are kept apart from those of behaviour types, so this name
    // is not looked up among the types.
    if (type == "SceneObject") {
        out.objectOp = Registry::Get().FindObjectOp(op);
        if (!out.objectOp)
            throw std::invalid_argument("SceneObject has no operation \"" + std::string(op) + "\"");
        out.arg = out.objectOp->arg;
        return out;
    }
    out.type = Registry::Get().Find(type);
    if (!out.type)
        throw std::invalid_argument("unknown behaviour type \"" + std::string(type) + "\"");
    out.op = out.type->FindOp(op);
    if (!out.op)
        throw std::invalid_argument(std::string(type) + " has no operation \"" + std::string(op) +
                                    "\"");
    out.arg = out.op->arg;
    return out;
}

// The behaviour is looked up on the target at each call, so it may come and go between calls. Its
// absence throws invalid_argument, which EventHook::Invoke turns into a warning.
void Operation::Invoke(SceneObject& target, const HookArg& arg) const {
    if (objectOp) {
        objectOp->invoke(target, arg);
        return;
    }
    if (!type || !op) throw std::invalid_argument("the operation was never resolved");
    Behaviour* b = target.Get(*type);
    if (!b) throw std::invalid_argument("object \"" + target.Path() + "\" has no " + type->name);
    op->invoke(*b, arg);
}

// Unlike Invoke, takes a list of arguments and hands back a result. An object operation gets a
// default HookArg when the list is empty and always gives null; for a behaviour's operation the
// list goes on unchecked to its own call.
nlohmann::json Operation::Call(SceneObject& target, const std::vector<HookArg>& args) const {
    if (objectOp) {
        if (args.size() > 1) throw std::invalid_argument("takes one argument");
        objectOp->invoke(target, args.empty() ? HookArg() : args[0]);
        return nullptr;
    }
    if (!type || !op) throw std::invalid_argument("the operation was never resolved");
    Behaviour* b = target.Get(*type);
    if (!b) throw std::invalid_argument("object \"" + target.Path() + "\" has no " + type->name);
    return op->call(*b, args);
}

// A behaviour operation's own parameter list wins. Without one, the single argument kind stands
// for it: Int gives {Int}, None gives an empty list.
std::vector<ArgKind> Operation::Params() const {
    if (op && !op->params.empty()) return op->params;
    if (arg == ArgKind::None) return {};
    return {arg};
}

// False for object operations, which leave op null; Call returns null for them.
bool Operation::ReturnsValue() const {
    return op && op->returnsValue;
}

ArgKind OperationArgKind(const std::string& op) {
    return Operation::Resolve(op).arg;
}

// Resolves the name anew on each call and lets the exceptions through. An EventHook action keeps
// its resolved Operation instead.
void InvokeOperation(SceneObject& target, const std::string& op, const HookArg& arg) {
    Operation::Resolve(op).Invoke(target, arg);
}

void EventHook::AddListener(std::function<void()> listener) {
    listeners_.push_back(std::make_shared<const std::function<void()>>(std::move(listener)));
}

// Names the hook in log lines. One filled in code has no origin, so its first action has to
// identify it; one with listeners alone is just "made in code".
std::string EventHook::Name() const {
    if (!origin.empty()) return origin;
    if (actions.empty()) return "made in code";
    return "made in code (" + actions.front().opName + " on \"" + actions.front().targetPath +
           "\" first)";
}

void EventHook::Invoke() const {
    // After one refusal, further nested runs return silently until the outermost run ends. Without
    // this, a hook that invokes itself twice per run would still branch into about two to the
    // power of the limit runs, and log as many errors.
    if (runs_.cutOff || g_nestingCut) return;
    // Both counts hold the runs already in progress, so with a limit of N the run numbered N + 1
    // is refused.
    if (runs_.depth >= kMaxHookReentry || g_nesting >= kMaxHookNesting) {
        // When both limits are reached at once, the hook's own is blamed and only this hook is cut
        // off; otherwise all hooks are.
        const bool itself = runs_.depth >= kMaxHookReentry;
        (itself ? runs_.cutOff : g_nestingCut) = true;
        Log::Error("event hook " + Name() +
                   (itself ? " runs inside itself " + std::to_string(kMaxHookReentry) + " deep"
                           : " runs inside " + std::to_string(kMaxHookNesting) + " other hooks") +
                   "; the nested run is refused");
        return;
    }
    // Undone however the run ends.
    struct Run {
        Runs& runs;
        ~Run() {
            // Each cut lifts only when its own count is back to zero: this hook's when its
            // outermost run ends, the shared one when the outermost run of any hook does.
            if (--runs.depth == 0) runs.cutOff = false;
            if (--g_nesting == 0) g_nestingCut = false;
        }
    };
    ++runs_.depth;
    ++g_nesting;
    Run run{runs_};
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const Action& a = actions[i];
        SceneObject* target = a.target.get();
        // A target written "@Type" is whichever instance is published at the moment of the run, so
        // one hook can serve successive instances.
        if (a.instanceOf) {
            Behaviour* manager = a.instanceOf->published();
            if (!manager) {
                Log::Warn("event hook: no " + a.instanceOf->name + " is published for " + a.opName +
                          "; skipped");
                continue;
            }
            target = &manager->object();
        }
        // Empty when the object has been destroyed since, or when AddAction was given null.
        if (!target) {
            Log::Warn("event hook: the target \"" + a.targetPath + "\" of " + a.opName +
                      " is gone; skipped");
            continue;
        }
        // Each action is an operation of its own: a missing reference stops only that one.
        try {
            // invalid_argument means the action does not fit its target and is only a warning. Its
            // handler must stay ahead of the one for std::exception, which would otherwise take it
            // and log an error.
            a.operation.Invoke(*target, a.arg);
        } catch (const std::invalid_argument& e) {
            Log::Warn("event hook: " + a.opName + " on \"" + a.targetPath +
                      "\" skipped: " + e.what());
        } catch (const MissingReference& e) {
            Log::Error("event hook: " + a.opName + " on \"" + a.targetPath + "\": " + e.what());
        } catch (const std::exception& e) {
            Log::Error("event hook: " + a.opName + " on \"" + a.targetPath +
                       "\" failed: " + e.what());
        }
    }
    // By index: a listener may add listeners, which then run after the rest. The running one is
    // held by its own reference, not by the list.
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
        const std::shared_ptr<const std::function<void()>> f = listeners_[i];
        try {
            (*f)();
        } catch (const MissingReference& e) {
            Log::Error(std::string("event hook listener: ") + e.what());
        } catch (const std::exception& e) {
            Log::Error(std::string("event hook listener failed: ") + e.what());
        }
    }
}

// Whatever can refuse the action runs before the push_back, so a throw leaves the hook's actions
// as they were.
void EventHook::AddAction(SceneObject* target, const std::string& op, HookArg arg) {
    Action a;
    a.operation = Operation::Resolve(op);
    if (a.operation.Params().size() > 1)
        throw std::invalid_argument(op + " takes several arguments; a hook passes one at most");
    if (a.operation.arg != ArgKind::None)
        detail::ConvertArg(arg, a.operation.arg);
    else if (KindOf(arg) != ArgKind::None)
        throw std::invalid_argument(op + " takes no argument");
    a.target = target;
    // The path as it is now. Messages and Save use this text, so a later move or rename of the
    // target does not show in them.
    a.targetPath = target ? target->Path() : std::string();
    a.opName = op;
    a.arg = std::move(arg);
    actions.push_back(std::move(a));
}

// Replaces the actions and the origin but leaves listeners added in code alone. Reading has two
// stages: shape, operation and plain arguments are checked here, while object paths wait for the
// callbacks given to ctx.Later.
void FieldCodec<EventHook>::Load(const nlohmann::json& j, EventHook& out, LoadContext& ctx) {
    out.origin = ctx.field + " on \"" + ctx.objectPath + "\" (" +
                 std::filesystem::path(ctx.file).filename().string() + ")";
    // null: no actions (also over a template's).
    out.actions.clear();
    if (j.is_null()) return;
    if (!j.is_array()) ctx.Fail("expected an array of actions");
    out.actions.clear();
    // Sized once, before any callback is queued: the callbacks keep references to these elements,
    // which a growing vector would leave dangling.
    out.actions.resize(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
        ctx.Within("[" + std::to_string(i) + "]", [&] {
            const auto& a = j[i];
            if (!a.is_object()) ctx.Fail("expected an action {\"target\", \"op\", \"arg\"}");
            // A misspelt key such as "args" fails the load instead of silently dropping the
            // argument.
            for (auto it = a.begin(); it != a.end(); ++it)
                if (it.key() != "target" && it.key() != "op" && it.key() != "arg")
                    ctx.Fail("unknown key \"" + it.key() + "\" in an action");
            if (!a.contains("target") || !a["target"].is_string())
                ctx.Fail("an action needs \"target\": an object path");
            if (!a.contains("op") || !a["op"].is_string())
                ctx.Fail("an action needs \"op\": \"Type.Operation\"");
            EventHook::Action& act = out.actions[i];
            act.targetPath = a["target"].get<std::string>();
            act.opName = a["op"].get<std::string>();
            try {
                act.operation = Operation::Resolve(act.opName);
            } catch (const std::invalid_argument& e) {
                ctx.Fail(e.what());
            }
            if (const std::size_t n = act.operation.Params().size(); n > 1)
                ctx.Fail(act.opName + " takes " + std::to_string(n) +
                         " arguments; a hook passes one at most");
            const ArgKind want = act.operation.arg;
            // A missing "arg" reads as null, so the two mean the same: right for an operation
            // without argument, an empty reference for an object, an error for the other kinds.
            const nlohmann::json arg = a.value("arg", nlohmann::json());
            auto badArg = [&] {
                ctx.Fail(act.opName + " expects " + ArgKindName(want) + " as \"arg\", found " +
                         arg.dump());
            };
            switch (want) {
                case ArgKind::None:
                    if (!arg.is_null()) badArg();
                    break;
                case ArgKind::Int: {
                    int32_t v = 0;
                    // The kind is checked ahead of the codec so that the message names the
                    // operation. A whole number is needed: 3 passes, 3.0 does not.
                    if (!arg.is_number_integer()) badArg();
                    FieldCodec<int32_t>::Load(arg, v, ctx);
                    act.arg = v;
                    break;
                }
                case ArgKind::Float: {
                    float v = 0;
                    // Any number will do here, so 3 is read as 3.0.
                    if (!arg.is_number()) badArg();
                    FieldCodec<float>::Load(arg, v, ctx);
                    act.arg = v;
                    break;
                }
                case ArgKind::Bool:
                    if (!arg.is_boolean()) badArg();
                    act.arg = arg.get<bool>();
                    break;
                case ArgKind::Text:
                    if (!arg.is_string()) badArg();
                    act.arg = arg.get<std::string>();
                    break;
                case ArgKind::Object:
                    if (arg.is_null()) {
                        act.arg = Ref<SceneObject>();
                    } else {
                        if (!arg.is_string()) badArg();
                        // `arg` is captured by value because this local is gone when the callback
                        // runs; `act` can be a reference because the list keeps its size.
                        ctx.Later([&act, arg](LoadContext& c) {
                            act.arg = Ref<SceneObject>(detail::ResolveObjectPath(arg, c));
                        });
                    }
                    break;
            }
            // "@Door" means the published instance of Door. A lone "@" is too short for that and
            // is treated as an object path.
            if (act.targetPath.size() > 1 && act.targetPath[0] == '@') {
                const std::string typeName = act.targetPath.substr(1);
                const TypeInfo* type = Registry::Get().Find(typeName);
                // The next line reads through `type`, so this relies on Fail not returning.
                if (!type) ctx.Fail("target \"" + act.targetPath + "\": unknown behaviour type");
                if (!type->published)
                    ctx.Fail("target \"" + act.targetPath + "\": " + typeName +
                             " publishes no Instance");
                act.instanceOf = type;
                // Leaves only this action's lambda; the loop goes on. No object is looked up, so
                // whether the instance's object has the operation's behaviour shows only when the
                // hook runs.
                return;
            }
            ctx.Later([&act](LoadContext& c) {
                SceneObject* t = detail::ResolveObjectPath(act.targetPath, c);
                // Found at load, a target without the needed behaviour is an error rather than a
                // warning at every run. Object operations have no type and skip the check.
                if (const TypeInfo* type = act.operation.type; type && !t->Get(*type))
                    c.Fail("target \"" + act.targetPath + "\" of " + act.opName + " has no " +
                           type->name);
                act.target = t;
            });
        });
    }
}

// Writes the form that Load reads. The target is the stored text, not the live object's path, so
// "@Type" targets survive the round trip.
nlohmann::json FieldCodec<EventHook>::Save(const EventHook& v) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& act : v.actions) {
        nlohmann::json e = {{"target", act.targetPath}, {"op", act.opName}};
        switch (KindOf(act.arg)) {
            case ArgKind::None:
                // No "arg" key at all, which Load takes as null.
                break;
            case ArgKind::Int:
                e["arg"] = std::get<int32_t>(act.arg);
                break;
            case ArgKind::Float:
                e["arg"] = std::get<float>(act.arg);
                break;
            case ArgKind::Bool:
                e["arg"] = std::get<bool>(act.arg);
                break;
            case ArgKind::Text:
                e["arg"] = std::get<std::string>(act.arg);
                break;
            case ArgKind::Object: {
                const SceneObject* o = std::get<Ref<SceneObject>>(act.arg).get();
                // Unlike the target, an object argument is written with its present path; one that
                // is gone becomes null, which loads as an empty reference.
                e["arg"] = o ? nlohmann::json(o->Path()) : nlohmann::json();
                break;
            }
        }
        a.push_back(std::move(e));
    }
    return a;
}

}  // namespace engine
