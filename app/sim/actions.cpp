/*
 * Turns one scripted action into its effect on the world. Touches and network changes go straight
 * through. A call is resolved by name, its JSON argument is converted to the kinds the operation
 * declares, and only then is the target object found and the operation run on it. The conversion
 * helpers report a bad value by throwing, and Perform turns that into a log line.
 */
#include "app/sim/actions.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/sim/bot.h"
#include "app/sim/input_script.h"
#include "app/sim/trace.h"
#include "app/sim/watch_target.h"
#include "engine/scene/event_hook.h"
#include "engine/scene/log.h"
#include "engine/scene/registry.h"
#include "engine/scene/world.h"

namespace sim {

namespace {

// Converts one JSON value to the wanted kind or throws std::invalid_argument. The messages start
// with a verb because ArgsFor may put a subject such as "argument 1" in front.
engine::HookArg ArgFor(const nlohmann::json& arg, engine::ArgKind want, engine::World& world) {
    using engine::ArgKind;
    // Null stands for an argument left out: it suits an operation without parameters or an empty
    // object reference, while the other kinds need a value.
    if (arg.is_null()) {
        if (want == ArgKind::None || want == ArgKind::Object) return {};
        throw std::invalid_argument(std::string("expects ") + engine::ArgKindName(want) +
                                    " as \"arg\"");
    }
    switch (want) {
        case ArgKind::None:
            throw std::invalid_argument("takes no \"arg\"");
        case ArgKind::Int:
            // Unsigned first: a huge unsigned read as signed would wrap into range.
            if (arg.is_number_unsigned()) {
                // 2147483647 passes; 2147483648 fails the comparison, leaves the switch and
                // reaches the shared throw at the end.
                if (arg.get<uint64_t>() <= uint64_t{std::numeric_limits<int32_t>::max()})
                    return static_cast<int32_t>(arg.get<uint64_t>());
            } else if (arg.is_number_integer() &&
                       arg.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                       arg.get<int64_t>() <= std::numeric_limits<int32_t>::max()) {
                return static_cast<int32_t>(arg.get<int64_t>());
            }
            break;
        case ArgKind::Float:
            if (IsFiniteFloat(arg)) return static_cast<float>(arg.get<double>());
            break;
        case ArgKind::Bool:
            if (arg.is_boolean()) return arg.get<bool>();
            break;
        case ArgKind::Text:
            if (arg.is_string()) return arg.get<std::string>();
            break;
        case ArgKind::Object:
            if (arg.is_string()) {
                std::string error;
                engine::SceneObject* o = FindTarget(world, arg.get<std::string>(), error);
                // FindTarget can fail with a message or return null without one, and both must
                // become a throw before the Ref is made.
                if (!error.empty()) throw std::invalid_argument(error);
                if (!o)
                    throw std::invalid_argument("no object at \"" + arg.get<std::string>() + "\"");
                return engine::Ref<engine::SceneObject>(o);
            }
            break;
    }
    throw std::invalid_argument(std::string("expects ") + engine::ArgKindName(want) +
                                " as \"arg\", found " + Dump(arg));
}

// The arguments of a call: its "arg", or for an operation of several parameters an array of
// one value each.
std::vector<engine::HookArg> ArgsFor(const nlohmann::json& arg,
                                     const std::vector<engine::ArgKind>& params,
                                     engine::World& world) {
    // A single parameter takes the value as it is, so [5] for an Int is refused rather than
    // unwrapped. With no parameters, ArgFor's None case insists on null. Either way the result has
    // one element.
    if (params.size() <= 1)
        return {ArgFor(arg, params.empty() ? engine::ArgKind::None : params[0], world)};
    std::string kinds;
    for (const engine::ArgKind k : params)
        kinds += std::string(kinds.empty() ? "" : ", ") + engine::ArgKindName(k);
    if (!arg.is_array() || arg.size() != params.size())
        throw std::invalid_argument("expects an array of " + std::to_string(params.size()) +
                                    " arguments (" + kinds + ") as \"arg\", found " + Dump(arg));
    std::vector<engine::HookArg> out;
    for (std::size_t i = 0; i < params.size(); ++i) {
        try {
            out.push_back(ArgFor(arg[i], params[i], world));
        } catch (const std::invalid_argument& e) {
            // Positions count from 0: [3, 7] for an Int and a Bool fails at the 7 and is reported
            // as argument 1.
            throw std::invalid_argument("argument " + std::to_string(i) + " " + e.what());
        }
    }
    return out;
}

}  // namespace

std::optional<nlohmann::json> Perform(const Action& a, engine::World& world) {
    switch (a.kind) {
        case Action::Kind::Press:
            Touch(world, engine::PointerEvent::Kind::Press, {a.x, a.y});
            return std::nullopt;
        case Action::Kind::Drag:
            Touch(world, engine::PointerEvent::Kind::Drag, {a.x, a.y});
            return std::nullopt;
        case Action::Kind::Release:
            Touch(world, engine::PointerEvent::Kind::Release, {a.x, a.y});
            return std::nullopt;
        case Action::Kind::Network:
            if (auto* p = world.headless()) p->SetReachability(a.network);
            return std::nullopt;
        case Action::Kind::Call:
            break;
    }
    const std::string where =
        "input action " + std::to_string(a.index) + " (" + a.target + " " + a.op + ")";
    try {
        const engine::Operation op = engine::Operation::Resolve(a.op);
        // Arguments are converted before the target is looked up, so when both are wrong the log
        // names the argument.
        std::vector<engine::HookArg> args = ArgsFor(a.arg, op.Params(), world);
        // An operation without parameters is called with an empty list, not with one empty value.
        // ArgFor gives that same empty value for a null object reference, so both cases are
        // treated alike here.
        if (args.size() == 1 && engine::KindOf(args[0]) == engine::ArgKind::None) args.clear();
        engine::SceneObject* obj = nullptr;
        // With @ the target names a behaviour type, and the call goes to the object holding its
        // published instance; anything else is looked up as an object. An empty target reads as a
        // null character here and so goes to FindTarget.
        if (a.target[0] == '@') {
            const engine::TypeInfo* t = engine::Registry::Get().Find(a.target.substr(1));
            if (!t)
                throw std::invalid_argument("unknown behaviour type \"" + a.target.substr(1) +
                                            "\"");
            engine::Behaviour* b = Published(world, *t);
            if (!b) throw std::invalid_argument("no live " + t->name);
            obj = &b->object();
        } else {
            std::string error;
            obj = FindTarget(world, a.target, error);
            if (!error.empty()) throw std::invalid_argument(error);
            if (!obj) throw std::invalid_argument("no object at \"" + a.target + "\"");
        }
        nlohmann::json result = op.Call(*obj, args);
        // Tested after the call, since an operation without a result still has to run.
        if (op.ReturnsValue()) return result;
    } catch (const engine::MissingReference& e) {
        // Handlers are tried in order, so the specific one stands first to keep its own wording.
        engine::Log::Error(where + " stopped: " + e.what());
    } catch (const std::exception& e) {
        engine::Log::Error(where + " could not be carried out: " + e.what());
    }
    return std::nullopt;
}

}  // namespace sim
