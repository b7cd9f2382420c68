#pragma once
// What the runner's watches and calls point at, and how a watch reads its value.
//
// A target is "@Type" (the published instance, else the first live one), an object path
// ("Path/To/Object" or "Scene:Path/To/Object"), or "Pool/Name#N" for the copy at index N (from 0,
// in creation order) of the first pool whose template is Name, optionally followed by a path
// below that copy ("Pool/RifleRound#3/Trail"). Pooled copies have no parent and share their
// name, so no object path can tell them apart.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace engine {
class Behaviour;
class SceneObject;
class World;
struct FieldInfo;
struct TypeInfo;
}  // namespace engine

namespace sim {

// A float as its shortest decimal form: 0.1, not 0.10000000149011612.
double Shortest(float f);

// The published instance of `type`, else its first live behaviour; nullptr when there is none.
engine::Behaviour* Published(engine::World& world, const engine::TypeInfo& type);

// Checks a target's form; false with `error` saying what is wrong ("Pool/Name#N" with a bad N).
bool CheckTarget(std::string_view target, std::string& error);
// The object `target` names now; nullptr when it is not there. "@Type" needs a registered type
// (false with `error` otherwise).
engine::SceneObject* FindTarget(engine::World& world, std::string_view target, std::string& error);

// One --watch, resolved once when the arguments are parsed.
struct Watch {
    enum class Kind {
        Field,          // a behaviour's registered field or run-time state
        Enabled,        // a behaviour's own switch
        Active,         // the object, active in the hierarchy
        Position,       // its world position
        LocalPosition,  // its position in its parent's space
        Rotation,       // its world rotation as Euler angles in degrees
        LocalRotation,  // its rotation in its parent's space, likewise
        Flag            // a game-wide Utils flag
    };
    Kind kind = Kind::Field;
    std::string desc, target, type, field;
    const engine::TypeInfo* info = nullptr;
    const engine::FieldInfo* fieldInfo = nullptr;
    const bool* flag = nullptr;
    bool first = true;
    nlohmann::json last;
};

// Splits and resolves a watch; an unknown type, field or flag is an error naming it.
bool ResolveWatch(const std::string& desc, Watch& w, std::string& error);
// The watch's value now; null when its target is not there.
nlohmann::json ReadWatch(const Watch& w, engine::World& world);

}  // namespace sim
