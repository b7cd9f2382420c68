#pragma once
// Builds scene objects from scene data (JSON under assets/). The objects are built detached and
// inert; the world attaches them and runs their hooks only when the whole load has succeeded.
//
// A scene file:   {"objects": [ <object>, ... ]}
// An object:      {"name": "Player", "tag": "Player", "active": true,
//                  "position": [x, y, z], "rotation": [x, y, z] (Euler degrees), "scale": [x, y,
//                  z], "behaviours": [{"type": "PlayerController", "enabled": true, "<field>":
//                  <value>}], "children": [ <object>, ... ]}
// A template use: {"template": "Enemy", "name": ..., "position": ..., "active": ...,
//                  "overrides": {"Type.field": <value>, "Child/Path:Type.field": <value>},
//                  "children": [ <extra objects> ]}
// References are object paths from the scene's roots ("HUD/Panel"); inside a template file they
// are paths from the template's root ("." is the root itself).
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/scene/field_codec.h"
#include "engine/scene/scene_object.h"

namespace engine {

class World;
struct Template;

class SceneLoader {
public:
    // Objects one load may build, templates and their nested templates included: a few small
    // files that use each other ten times over would otherwise build millions.
    static constexpr int kMaxObjectsPerLoad = 100000;

    SceneLoader(World& world, std::string file) : world_(world), file_(std::move(file)) {
        ctx_.world = &world;
    }

    // Builds every object of a scene document. Throws SceneDataError.
    std::vector<std::unique_ptr<SceneObject>> BuildScene(const nlohmann::json& doc);
    // Builds one template instance with `overrides` applied. Throws SceneDataError.
    std::unique_ptr<SceneObject> BuildTemplate(const Template& t, const nlohmann::json& overrides);
    // Resolves every reference; call once every object exists. Throws SceneDataError.
    void Resolve();

    // Parses JSON text under the limits of ParseJsonFile, naming the file on failure.
    static nlohmann::json Parse(const std::string& text, const std::string& file);
    // Reads and parses a file like ReadJsonFile. Both throw SceneDataError.
    static nlohmann::json ReadFile(const std::string& path);

private:
    std::unique_ptr<SceneObject> BuildObject(const nlohmann::json& desc,
                                             const std::string& parentPath, int depth);
    std::unique_ptr<SceneObject> BuildTemplateUse(const nlohmann::json& desc,
                                                  const std::string& parentPath, int depth);
    void ApplyCommon(SceneObject& o, const nlohmann::json& desc);
    void ApplyOverrides(SceneObject& root, const nlohmann::json& overrides,
                        const std::string& rootPath);
    void LoadBehaviour(SceneObject& o, const nlohmann::json& desc, std::size_t index);

    World& world_;
    std::string file_;
    LoadContext ctx_;
    std::vector<std::string> templateStack_;
    int built_ = 0;  // objects built by this load so far
};

}  // namespace engine
