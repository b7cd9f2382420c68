#pragma once
// The scenes that load by name: assets/scenes/build.json lists them in build order (the index is
// the build index), each by its name or as {"name", "file"}, a scene of its own name built from
// another scene's file.
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class BuildList {
public:
    // Reads build.json in `scenesDir`; an absent file leaves the list empty, and so does a broken
    // one, which Error() describes and an error line reports.
    void Read(const std::filesystem::path& scenesDir);
    // Scene names in build order.
    const std::vector<std::string>& Names() const { return names_; }
    // Why the list could not be used ("<file>: <problem>"); empty when it was read or is absent.
    const std::string& Error() const { return error_; }
    // The build index of `name`, or -1.
    int IndexOf(std::string_view name) const;
    // The file `name` is built from: the one its entry names, else NAME.json beside the list.
    std::filesystem::path FileOf(const std::string& name) const;
    // The list's own file.
    std::filesystem::path File() const { return dir_ / "build.json"; }

private:
    std::filesystem::path dir_;
    std::vector<std::string> names_;
    // Scenes built from another scene's file ({"name", "file"} entries).
    std::unordered_map<std::string, std::string> files_;
    std::string error_;
};

}  // namespace engine
