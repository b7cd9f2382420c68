#pragma once
// The save in the browser's key-value storage (localStorage) under one key. A write replaces the
// whole value at once and is synchronous, so with the store flushing every frame a tab that is
// killed loses at most the last frame's change; a damaged save is copied under
// "<key>.damaged-<UTC stamp>" before it is removed. Browser build only.
#include <memory>
#include <string>

#include "engine/platform/settings_store_backend.h"

namespace engine {

std::unique_ptr<StorageBackend> MakeBrowserStorage(std::string key);

}  // namespace engine
