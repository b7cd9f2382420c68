#include "engine/scene/build_list.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "engine/scene/log.h"
#include "engine/scene/scene_loader.h"

namespace engine {

namespace {
// Scene names become file names (NAME.json beside the list, the screenshot mode's pictures), so
// a name that could climb out of a folder or hide as a dot file never gets that far.
constexpr std::size_t kMaxSceneName = 128;

// Why `name` is no plain scene name; empty when it is one.
std::string SceneNameProblem(const std::string& name) {
    const std::string rule = "a scene name is 1 to " + std::to_string(kMaxSceneName) +
                             " letters, digits, '_', '-' and '.', not \".\" or \"..\"";
    if (name.size() > kMaxSceneName)
        return rule + "; this one is " + std::to_string(name.size()) + " characters";
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.'))
            return rule + ", found \"" + name + "\"";
    if (name == "." || name == "..") return rule + ", found \"" + name + "\"";
    return {};
}
}  // namespace

void BuildList::Read(const std::filesystem::path& scenesDir) {
    dir_ = scenesDir;
    const auto buildFile = File();
    // Without a build list nothing loads by name; a folder that cannot even be looked into
    // (no permission, a symlink loop, a name too long) is said like a broken list, not thrown.
    std::error_code ec;
    const bool present = std::filesystem::exists(buildFile, ec);
    if (ec) {
        error_ = buildFile.string() + ": cannot open the file (" + ec.message() + ")";
        Log::Error("the build list " + error_);
        return;
    }
    if (!present) return;
    try {
        nlohmann::json j = SceneLoader::ReadFile(buildFile.string());
        std::vector<std::string> names;
        if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array())
            throw SceneDataError(buildFile.string(), "", "scenes",
                                 "expected {\"scenes\": [names in build order]}");
        for (auto it = j.begin(); it != j.end(); ++it)
            if (it.key() != "scenes")
                throw SceneDataError(buildFile.string(), "", it.key(), "unknown key");
        std::unordered_map<std::string, std::string> files;
        for (std::size_t i = 0; i < j["scenes"].size(); ++i) {
            const auto& s = j["scenes"][i];
            const std::string where = "scenes[" + std::to_string(i) + "]";
            if (s.is_object()) {
                // A scene of its own name and build index made from another scene's data.
                for (auto it = s.begin(); it != s.end(); ++it)
                    if (it.key() != "name" && it.key() != "file")
                        throw SceneDataError(buildFile.string(), "", where + "." + it.key(),
                                             "unknown key; an entry is {\"name\", \"file\"}");
                for (const char* key : {"name", "file"})
                    if (!s.contains(key) || !s[key].is_string() ||
                        s[key].get_ref<const std::string&>().empty())
                        throw SceneDataError(buildFile.string(), "", where + "." + key,
                                             "expected a non-empty text");
                const std::string file = s["file"].get<std::string>();
                const std::filesystem::path fp(file);
                if (fp.extension() != ".json" || fp.has_parent_path() || file == ".json")
                    throw SceneDataError(buildFile.string(), "", where + ".file",
                                         "expected the file name of a scene in this folder, "
                                         "NAME.json, found \"" +
                                             file + "\"");
                names.push_back(s["name"].get<std::string>());
                files[names.back()] = file;
                if (std::string problem = SceneNameProblem(names.back()); !problem.empty())
                    throw SceneDataError(buildFile.string(), "", where + ".name", problem);
            } else if (s.is_string() && !s.get_ref<const std::string&>().empty()) {
                names.push_back(s.get<std::string>());
                if (std::string problem = SceneNameProblem(names.back()); !problem.empty())
                    throw SceneDataError(buildFile.string(), "", where, problem);
            } else {
                throw SceneDataError(buildFile.string(), "", where,
                                     "every entry must be a scene name or {\"name\", \"file\"}");
            }
            for (std::size_t k = 0; k + 1 < names.size(); ++k)
                if (names[k] == names.back())
                    throw SceneDataError(buildFile.string(), "", where,
                                         "the scene \"" + names.back() + "\" is listed twice");
        }
        // All or nothing: a half-read list would shift the build indices.
        names_ = std::move(names);
        files_ = std::move(files);
    } catch (const std::exception& e) {
        error_ = e.what();
        Log::Error(std::string("the build list ") + e.what());
    }
}

int BuildList::IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return static_cast<int>(i);
    return -1;
}

std::filesystem::path BuildList::FileOf(const std::string& name) const {
    const auto alias = files_.find(name);
    return dir_ / (alias != files_.end() ? alias->second : name + ".json");
}

}  // namespace engine
