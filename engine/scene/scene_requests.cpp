/*
 * Queues scene loads and unloads and answers each with a shared operation the caller can poll. A
 * load the build list can't satisfy never enters the queue: its operation comes back already done
 * and failed. Process later takes the queued requests, hands each to one of two callbacks and
 * records the result in its operation.
 */
#include "engine/scene/scene_requests.h"

#include "engine/scene/build_list.h"
#include "engine/scene/log.h"

namespace engine {

std::shared_ptr<AsyncOperation> SceneRequests::Load(const BuildList& builds,
                                                    const std::string& name, LoadSceneMode mode) {
    auto op = std::make_shared<AsyncOperation>();
    if (builds.IndexOf(name) < 0) {
        op->isDone = true;
        op->failed = true;
        // The list's error names its file already.
        const std::string why =
            builds.Error().empty()
                ? "it is not in the build list (" + builds.File().string() + ")"
                : "it is not in the build list, which could not be read: " + builds.Error();
        op->error = "cannot load scene \"" + name + "\": " + why;
        Log::Error(op->error);
        return op;
    }
    requests_.push_back({Request::Kind::Load, name, mode, op});
    return op;
}

std::shared_ptr<AsyncOperation> SceneRequests::Load(const BuildList& builds, int buildIndex,
                                                    LoadSceneMode mode) {
    // The check comes before the subscript below: with three names, 0 to 2 pass, while -1 and 3
    // fail.
    if (buildIndex < 0 || buildIndex >= static_cast<int>(builds.Names().size())) {
        auto op = std::make_shared<AsyncOperation>();
        op->isDone = true;
        op->failed = true;
        op->error = "build index " + std::to_string(buildIndex) + " is outside the build list";
        Log::Error("cannot load the scene: " + op->error);
        return op;
    }
    return Load(builds, builds.Names()[static_cast<std::size_t>(buildIndex)], mode);
}

std::shared_ptr<AsyncOperation> SceneRequests::Unload(const std::string& name) {
    auto op = std::make_shared<AsyncOperation>();
    // The name isn't checked here, so an unload may be queued behind the load of the same scene.
    // Process ignores the mode of an unload.
    requests_.push_back({Request::Kind::Unload, name, LoadSceneMode::Additive, op});
    return op;
}

void SceneRequests::Process(const std::function<bool(const std::string&, LoadSceneMode)>& load,
                            const std::function<bool(const std::string&)>& unload) {
    // Swapping empties the member first, so a callback that asks for another scene appends to
    // requests_ without disturbing this loop.
    std::vector<Request> reqs;
    reqs.swap(requests_);
    for (auto& r : reqs) {
        if (r.kind == Request::Kind::Load) {
            if (!load(r.name, r.mode)) {
                r.op->failed = true;
                r.op->error = "scene \"" + r.name + "\" could not be loaded";
            }
        } else if (!unload(r.name)) {
            r.op->failed = true;
            r.op->error = "scene \"" + r.name + "\" is not loaded";
            Log::Warn("cannot unload " + r.op->error);
        }
        // Set on success and failure alike, after the error has been filled in.
        r.op->isDone = true;
    }
}

}  // namespace engine
