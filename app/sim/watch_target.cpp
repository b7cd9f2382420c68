/*
 * Resolves the text of a watch into a Watch and reads its current value as JSON. ResolveWatch runs
 * first, splitting the text and keeping pointers to the type, field or flag; ReadWatch can then
 * run repeatedly. The target object is not kept but looked up again at each read, so a watch
 * follows objects that appear, vanish or are replaced. FindTarget serves the lookup of paths and
 * pooled copies, and Published that of "@Type". Malformed text is reported through an error
 * string, while a target that is merely absent reads as null.
 */
#include "app/sim/watch_target.h"

#include <charconv>
#include <cstdlib>
#include <optional>

#include "core/utils.h"
#include "engine/scene/float_chars.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"
#include "weapons/object_pooler.h"

namespace sim {

namespace {

constexpr std::string_view kPoolPrefix = "Pool/";

// "Pool/Name#N/Rest" taken apart; `rest` is empty without a path below the copy.
struct PoolTarget {
    // Both are views into the text given to SplitPoolTarget, so that text must outlive this
    // struct. "Pool/RifleRound#3/Trail" gives name RifleRound, index 3 and rest Trail.
    std::string_view name, rest;
    std::size_t index = 0;
};

// Empty when `target` is not written as a pool's copy; `error` says what is wrong when it starts
// like one but is not.
std::optional<PoolTarget> SplitPoolTarget(std::string_view target, std::string& error) {
    // An empty result has two meanings, told apart only by `error`: untouched, the text is an
    // ordinary path; filled, it is a malformed copy. This function does not clear `error`, so
    // callers do so first.
    if (!target.starts_with(kPoolPrefix)) return std::nullopt;
    std::string_view s = target.substr(kPoolPrefix.size());
    // Only the part up to the next slash is searched for '#', so "Pool/A/B#1" stays an ordinary
    // path.
    const std::string_view first = s.substr(0, s.find('/'));
    const auto hash = first.find('#');
    if (hash == std::string_view::npos) return std::nullopt;  // an object called "Pool"
    PoolTarget p;
    p.name = first.substr(0, hash);
    const std::string_view digits = first.substr(hash + 1);
    // Parsing into an unsigned type refuses a sign, and a number too large sets r.ec. Trailing
    // characters are caught by r.ptr: "3x" stops at the x, short of the end.
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), p.index);
    if (p.name.empty() || digits.empty() || r.ec != std::errc() ||
        r.ptr != digits.data() + digits.size()) {
        error = "\"" + std::string(target) +
                "\" is no pooled copy: write Pool/NAME#N, N counting the copies from 0";
        return std::nullopt;
    }
    if (first.size() < s.size()) p.rest = s.substr(first.size() + 1);
    return p;
}

engine::SceneObject* FindPooled(engine::World& world, const PoolTarget& p) {
    for (ObjectPooler* pooler : world.FindAll<ObjectPooler>(true))
        for (const ObjectParams& pool : pooler->poolObjectParams) {
            if (pool.ObjectToPool.name != p.name) continue;
            // The first pool with a matching name decides, even when its list is too short; later
            // pools of that name are not tried.
            if (p.index >= pool.poolList.size()) return nullptr;
            engine::SceneObject* copy = pool.poolList[p.index].get();
            if (!copy || p.rest.empty()) return copy;
            return copy->Find(p.rest);
        }
    return nullptr;
}

// The game-wide flags a watch may read as "Utils.NAME".
struct Flag {
    const char* name;
    // A pointer rather than a copy, so each read sees the flag's current value.
    const bool* value;
};
constexpr Flag kFlags[] = {
    {"playerIsDead", &Utils::playerIsDead},
    {"paused", &Utils::paused},
    {"isSwitchingPatches", &Utils::isSwitchingPatches},
    {"music", &Utils::music},
    {"sfx", &Utils::sfx},
    {"isMultiplayer", &Utils::isMultiplayer},
    {"isFirstTutorialActive", &Utils::isFirstTutorialActive},
    {"isSecondTutorialActive", &Utils::isSecondTutorialActive},
};

// "enabled" is absent because it belongs to a behaviour, not an object; ResolveWatch handles it
// separately.
std::optional<Watch::Kind> ObjectProperty(std::string_view field) {
    if (field == "active") return Watch::Kind::Active;
    if (field == "position") return Watch::Kind::Position;
    if (field == "localPosition") return Watch::Kind::LocalPosition;
    if (field == "rotation") return Watch::Kind::Rotation;
    if (field == "localRotation") return Watch::Kind::LocalRotation;
    return std::nullopt;
}

nlohmann::json Vector(const glm::vec3& v) {
    return nlohmann::json::array({Shortest(v.x), Shortest(v.y), Shortest(v.z)});
}

}  // namespace

double Shortest(float f) {
    char buf[32];
    // The characters end at r.ptr without a terminator, so they are copied into a string before
    // strtod. Reading them back as a double makes 0.1f print as 0.1, where plain widening would
    // expose the float's rounding error.
    auto r = engine::FloatToChars(buf, buf + sizeof buf, f);
    return std::strtod(std::string(buf, r.ptr).c_str(), nullptr);
}

engine::Behaviour* Published(engine::World& world, const engine::TypeInfo& type) {
    // A type may have no `published` hook, and the hook may return null; both fall through to the
    // search.
    if (type.published)
        if (engine::Behaviour* b = type.published()) return b;
    return world.Find(type, true);
}

bool CheckTarget(std::string_view target, std::string& error) {
    error.clear();
    // The returned value is ignored because it is also empty for ordinary paths; only `error`
    // marks a bad form. An "@Type" passes here even if unregistered.
    SplitPoolTarget(target, error);
    return error.empty();
}

// A null result with an empty `error` means the target is not there at present; with a filled one,
// the text itself is wrong.
engine::SceneObject* FindTarget(engine::World& world, std::string_view target, std::string& error) {
    error.clear();
    if (target.starts_with('@')) {
        const engine::TypeInfo* t = engine::Registry::Get().Find(target.substr(1));
        if (!t) {
            error = "unknown behaviour type \"" + std::string(target.substr(1)) + "\"";
            return nullptr;
        }
        engine::Behaviour* b = Published(world, *t);
        return b ? &b->object() : nullptr;
    }
    if (const auto pool = SplitPoolTarget(target, error)) return FindPooled(world, *pool);
    if (!error.empty()) return nullptr;
    return world.FindByPath(target);
}

// Expects a fresh Watch: `kind` must start as Field and `type` empty, since both are tested or
// relied on without being reset. On failure `w` may be partly filled.
bool ResolveWatch(const std::string& desc, Watch& w, std::string& error) {
    const std::string forms =
        "@Type.field, Path/To/Object.Type.field, a target's .active, .position, .localPosition, "
        ".rotation or .localRotation, a behaviour's .enabled, or Utils.FLAG";
    // The last dot splits off the field, so earlier dots stay in the target. A dot at either end
    // would leave one side empty and is refused.
    const auto dot = desc.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == desc.size()) {
        error = "--watch needs " + forms + ", got \"" + desc + "\"";
        return false;
    }
    w.desc = desc;
    w.field = desc.substr(dot + 1);
    w.target = desc.substr(0, dot);
    // Tested before the path forms, so "Utils" alone is never looked up as an object.
    if (w.target == "Utils") {
        for (const Flag& f : kFlags)
            if (w.field == f.name) {
                w.kind = Watch::Kind::Flag;
                w.flag = f.value;
                return true;
            }
        error = "--watch " + desc + ": Utils has no flag \"" + w.field + "\" (flags:";
        for (const Flag& f : kFlags) error += std::string(" ") + f.name;
        error += ")";
        return false;
    }
    if (w.target[0] == '@') {
        w.type = w.target.substr(1);
    } else {
        // "Path/To/Object.Type": the type is the last part of the object's own name after a dot;
        // an object whose name holds a dot is still watched whole by its own properties.
        const auto slash = w.target.rfind('/');
        const auto dot2 = w.target.rfind('.');
        // The dot must come after the last slash: "UI/Panel.Timer" has its slash at 2 and dot at
        // 8, so Timer may be a type. In "A.b/Panel" the dot belongs to a parent's name.
        const bool typed = dot2 != std::string::npos && dot2 > 0 &&
                           (slash == std::string::npos || dot2 > slash) &&
                           dot2 + 1 < w.target.size();
        const auto property = ObjectProperty(w.field);
        // "Mk.2.position" watches the object "Mk.2" unless a type called "2" is registered. With a
        // registered type, the branch below takes it, so that the type's own field can be tried
        // first.
        if (property && (!typed || !engine::Registry::Get().Find(w.target.substr(dot2 + 1)))) {
            w.kind = *property;
        } else if (!typed) {
            error = "--watch needs " + forms + ", got \"" + desc + "\"";
            return false;
        } else {
            w.type = w.target.substr(dot2 + 1);
            w.target.resize(dot2);
        }
        std::string bad;
        // Checked only after the type is cut off: "Pool/Round#3.Mover" would fail as a number,
        // while "Pool/Round#3" passes.
        if (!CheckTarget(w.target, bad)) {
            error = "--watch " + desc + ": " + bad;
            return false;
        }
        // A property of the object itself needs no behaviour, so `info` stays null, and ReadWatch
        // relies on that.
        if (property && w.type.empty()) return true;
    }
    // Reached by "@.field", where nothing follows the '@'.
    if (w.type.empty()) {
        error = "--watch needs " + forms + ", got \"" + desc + "\"";
        return false;
    }
    w.info = engine::Registry::Get().Find(w.type);
    if (!w.info) {
        error = "--watch " + desc + ": unknown behaviour type \"" + w.type + "\"";
        return false;
    }
    // A type's own field of a property's name comes first.
    w.fieldInfo = w.info->FindField(w.field);
    if (w.fieldInfo) return true;
    if (w.field == "enabled") {
        // One object carries many switches: the trace's field says whose this is.
        w.kind = Watch::Kind::Enabled;
        w.field = w.type + ".enabled";
        return true;
    }
    // Only "@Type" may fall back to its object's properties here. With a path the object can be
    // named directly, so "Path.Type.position" without such a field is an error.
    if (const auto property = ObjectProperty(w.field); property && w.target[0] == '@') {
        w.kind = *property;
        return true;
    }
    error = "--watch " + desc + ": " + w.type + " has no field \"" + w.field + "\"";
    return false;
}

nlohmann::json ReadWatch(const Watch& w, engine::World& world) {
    // Answered before any lookup, as the target "Utils" is not an object. `w` must have been
    // resolved successfully, or this pointer may be null.
    if (w.kind == Watch::Kind::Flag) return *w.flag;
    engine::SceneObject* o = nullptr;
    engine::Behaviour* b = nullptr;
    if (w.target[0] == '@') {
        b = Published(world, *w.info);
        if (b) o = &b->object();
    } else {
        std::string unused;  // the form was checked when the watch was resolved
        o = FindTarget(world, w.target, unused);
        // Without `info` the watch concerns the object alone and `b` stays null.
        if (o && w.info) b = o->Get(*w.info);
    }
    switch (w.kind) {
        case Watch::Kind::Active:
            // JSON null keeps a missing object distinct from an inactive one, which reads false.
            return o ? nlohmann::json(o->ActiveInHierarchy()) : nlohmann::json();
        case Watch::Kind::Position:
            return o ? Vector(o->transform().Position()) : nlohmann::json();
        case Watch::Kind::LocalPosition:
            return o ? Vector(o->transform().LocalPosition()) : nlohmann::json();
        case Watch::Kind::Rotation:
            // + 0 turns the -0 of a rotation about nothing into the 0 it is.
            return o ? Vector(o->transform().EulerAngles() + glm::vec3(0)) : nlohmann::json();
        case Watch::Kind::LocalRotation:
            return o ? Vector(o->transform().LocalEulerAngles() + glm::vec3(0)) : nlohmann::json();
        case Watch::Kind::Enabled:
            return b ? nlohmann::json(b->Enabled()) : nlohmann::json();
        case Watch::Kind::Field:
        case Watch::Kind::Flag:
            break;
    }
    // Only Field arrives here, since flags returned at the top; the registered field's own `save`
    // produces the value.
    return b ? w.fieldInfo->save(*b) : nlohmann::json();
}

}  // namespace sim
