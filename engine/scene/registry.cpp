/*
 * Keeps behaviour types by name and converts the arguments that hooks pass to their operations.
 * Add files a type through Insert with its description still unrun; the first Find, Types or Of
 * runs it to fill the fields and operations. Get registers the linked types before it returns the
 * registry.
 */
#include "engine/scene/registry.h"

#include <cstdio>
#include <stdexcept>

#include "engine/scene/scene_object.h"

namespace engine {

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* TypeInfo::FindOp(std::string_view n) const {
    for (const auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

Registry& Registry::Storage() {
    static Registry r;
    return r;
}

// The static's initialiser runs RegisterLinkedTypes once, on the first call; entering it again
// from a registration would be undefined.
Registry& Registry::Get() {
    // Registration calls Add, which fills Storage() without coming back here.
    static const bool linked = (RegisterLinkedTypes(), true);
    (void)linked;
    return Storage();
}

Registry::Registry() {
    objectOps_["SetActive"] = {
        ArgKind::Bool, [](SceneObject& o, const HookArg& a) {
            o.SetActive(std::get<bool>(detail::ConvertArg(a, ArgKind::Bool)));
        }};
}

void Registry::Insert(std::unique_ptr<TypeInfo> info) {
    auto it = types_.find(info->name);
    if (it == types_.end()) {
        // Copied because the same emplace call moves info away, and the key must not read from it.
        const std::string name = info->name;
        types_.emplace(name, std::move(info));
        return;
    }
    // Registration runs before main or on the registry's first use, with no world to log to.
    std::fprintf(
        stderr,
        "[error] behaviour type name \"%s\" is registered twice; scene data gets the first\n",
        info->name.c_str());
    // Still owned here because Slot points at it, so Of keeps working for the second class.
    shadowed_.push_back(std::move(info));
}

void Registry::Describe(TypeInfo& info) {
    if (info.described) return;
    // Set before the call, so a description that looks up its own type does not recurse.
    info.described = true;
    info.describe(info);
}

const TypeInfo* Registry::Find(std::string_view name) const {
    auto it = types_.find(name);
    if (it == types_.end()) return nullptr;
    Describe(*it->second);
    return it->second.get();
}

const std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>>& Registry::Types() {
    for (auto& [n, t] : types_) Describe(*t);
    return types_;
}

const Registry::ObjectOp* Registry::FindObjectOp(std::string_view name) const {
    auto it = objectOps_.find(name);
    return it == objectOps_.end() ? nullptr : &it->second;
}

const char* ArgKindName(ArgKind kind) {
    switch (kind) {
        case ArgKind::None:
            return "none";
        case ArgKind::Int:
            return "integer";
        case ArgKind::Float:
            return "number";
        case ArgKind::Bool:
            return "flag";
        case ArgKind::Text:
            return "text";
        case ArgKind::Object:
            return "object";
    }
    return "?";
}

ArgKind KindOf(const HookArg& arg) {
    // Relies on the variant's alternatives standing in the order of ArgKind's enumerators.
    return static_cast<ArgKind>(arg.index());
}

namespace detail {

// Integer 3 wanted as Float gives 3.0f; text wanted as Int throws "expects integer but was given
// text".
HookArg ConvertArg(const HookArg& arg, ArgKind want) {
    ArgKind have = KindOf(arg);
    if (have == want) return arg;
    // An integer written where a number is expected is the one widening that scene data needs.
    if (want == ArgKind::Float && have == ArgKind::Int)
        return static_cast<float>(std::get<int32_t>(arg));
    // An object argument may be empty (the hook passes "no object").
    if (want == ArgKind::Object && have == ArgKind::None) return Ref<SceneObject>();
    throw std::invalid_argument(std::string("expects ") + ArgKindName(want) + " but was given " +
                                ArgKindName(have));
}

std::string ObjectPathOf(const SceneObject* object) {
    // The object must not be null; ResultJson tests its pointer before calling.
    return object->Path();
}

SceneObject* ArgObject(const HookArg& arg) {
    // An argument of another kind and a reference whose target was destroyed both give nullptr.
    const auto* r = std::get_if<Ref<SceneObject>>(&arg);
    return r ? r->get() : nullptr;
}

}  // namespace detail
}  // namespace engine
