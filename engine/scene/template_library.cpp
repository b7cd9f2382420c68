/*
 * Serves templates from an in-memory list searched by name, and reads NAME.json on a miss.
 */
#include "engine/scene/template_library.h"

#include <cctype>

#include "engine/scene/scene_loader.h"

namespace engine {

const Template& TemplateLibrary::Load(const std::filesystem::path& dir, const std::string& name) {
    for (auto& t : templates_)
        if (t->name == name) return *t;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
            throw SceneDataError(
                "", "", "template",
                "template name \"" + name + "\" may hold only letters, digits, '_' and '-'");
    auto t = std::make_unique<Template>();
    t->name = name;
    t->file = (dir / (name + ".json")).string();
    t->desc = SceneLoader::ReadFile(t->file);
    // Stored only once ReadFile has returned, so a throw leaves no half-filled entry. The list
    // holds pointers, so growing it does not move templates handed out earlier.
    templates_.push_back(std::move(t));
    return *templates_.back();
}

}  // namespace engine
