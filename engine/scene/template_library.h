#pragma once
// The templates a world has loaded: stored objects cloned into scenes, each read once from
// assets/templates/NAME.json.
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace engine {

// A stored object cloned into scenes: an object description from assets/templates.
struct Template {
    std::string name;
    std::string file;
    nlohmann::json desc;
};

class TemplateLibrary {
public:
    // The template `name` from `dir`, read on first use; throws SceneDataError for a bad name
    // or file.
    const Template& Load(const std::filesystem::path& dir, const std::string& name);
    // Forgets the templates read (objects cloned from them keep no pointer into them).
    void Clear() { templates_.clear(); }

private:
    std::vector<std::unique_ptr<Template>> templates_;
};

}  // namespace engine
