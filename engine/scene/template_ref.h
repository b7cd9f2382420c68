#pragma once
// A template object named in scene data ("ObjectToPool": "PistolRound"). The name is checked
// when the scene loads; the template itself is read from the world's cache when it is cloned,
// because releasing unused assets may drop the cached copy in between.
#include <string>

#include "engine/scene/field_codec.h"

namespace engine {

struct Template;
class World;

struct TemplateRef {
    std::string name;  // empty: no template
    explicit operator bool() const { return !name.empty(); }
    // The template from `world`'s cache (loaded again if it was released).
    const Template& Get(World& world) const;
};

template <>
struct FieldCodec<TemplateRef> {
    static const char* Kind() { return "template name"; }
    static void Load(const nlohmann::json& j, TemplateRef& out, LoadContext& ctx);
    static nlohmann::json Save(const TemplateRef& v);
};

}  // namespace engine
