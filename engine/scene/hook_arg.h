#pragma once
// The optional argument that scene data passes to an operation.
#include <cstdint>
#include <string>
#include <variant>

#include "engine/scene/ref.h"

namespace engine {

class SceneObject;

enum class ArgKind { None, Int, Float, Bool, Text, Object };
const char* ArgKindName(ArgKind kind);

using HookArg = std::variant<std::monostate, int32_t, float, bool, std::string, Ref<SceneObject>>;

ArgKind KindOf(const HookArg& arg);

}  // namespace engine
