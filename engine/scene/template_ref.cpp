/*
 * Ties a template name in scene data to the world's template cache, keeping just the name between
 * loading and use.
 */
#include "engine/scene/template_ref.h"

#include "engine/scene/world.h"

namespace engine {

const Template& TemplateRef::Get(World& world) const {
    if (name.empty()) throw MissingReference("a template reference is empty");
    return world.LoadTemplate(name);
}

void FieldCodec<TemplateRef>::Load(const nlohmann::json& j, TemplateRef& out, LoadContext& ctx) {
    if (j.is_null()) {
        out.name.clear();
        return;
    }
    if (!j.is_string()) ctx.Fail("expected a template name (text) or null");
    const std::string name = j.get<std::string>();
    try {
        // Called for its check alone: the result is dropped, and Get asks the world again.
        ctx.world->LoadTemplate(name);
    } catch (const SceneDataError& e) {
        ctx.Fail("template \"" + name + "\" cannot be used: " + e.what());
    }
    out.name = name;
}

nlohmann::json FieldCodec<TemplateRef>::Save(const TemplateRef& v) {
    // An empty name is written as null, which Load turns back into an empty name.
    return v.name.empty() ? nlohmann::json() : nlohmann::json(v.name);
}

}  // namespace engine
