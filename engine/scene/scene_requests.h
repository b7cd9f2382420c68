#pragma once
// Scene loads and unloads asked for during a frame: the next frame's scene-load phase does them
// and their operations report done then.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class BuildList;

// A scene load or unload in progress; done on a later frame.
struct AsyncOperation {
    bool isDone = false;
    bool failed = false;
    std::string error;
};

enum class LoadSceneMode { Single, Additive };

class SceneRequests {
public:
    // Asks for the scene `name` of `builds`; a name not in the list fails at once, with an error.
    std::shared_ptr<AsyncOperation> Load(const BuildList& builds, const std::string& name,
                                         LoadSceneMode mode);
    // The same by build index.
    std::shared_ptr<AsyncOperation> Load(const BuildList& builds, int buildIndex,
                                         LoadSceneMode mode);
    // Asks for a loaded scene to be unloaded.
    std::shared_ptr<AsyncOperation> Unload(const std::string& name);
    // The scene-load phase, in the order asked: load(name, mode) and unload(name) say whether
    // they could; requests made meanwhile wait for the next frame.
    void Process(const std::function<bool(const std::string&, LoadSceneMode)>& load,
                 const std::function<bool(const std::string&)>& unload);

private:
    struct Request {
        enum class Kind { Load, Unload } kind;
        std::string name;
        LoadSceneMode mode;
        std::shared_ptr<AsyncOperation> op;
    };
    std::vector<Request> requests_;
};

}  // namespace engine
