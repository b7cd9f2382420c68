#include "engine/ui/debug_draw.h"

#include <cstdint>
#include <vector>

#include "engine/scene/world.h"

namespace engine {

namespace {

struct DebugLines {
    explicit DebugLines(World&) {}
    std::vector<DebugLine> lines;
    uint64_t frame = 0;  // the frame `lines` belong to
};

// The current world's list, emptied when a new frame has begun since it was last touched.
DebugLines& Current() {
    World& world = World::Current();
    auto& d = world.Service<DebugLines>();
    if (d.frame != world.time().FrameCount()) {
        d.lines.clear();
        d.frame = world.time().FrameCount();
    }
    return d;
}

}  // namespace

namespace Debug {

void DrawLine(const glm::vec3& start, const glm::vec3& end, const glm::vec4& color) {
    auto& d = Current();
    if (d.lines.size() < kMaxLinesPerFrame) d.lines.push_back({start, end, color});
}

void DrawRay(const glm::vec3& start, const glm::vec3& direction, const glm::vec4& color) {
    DrawLine(start, start + direction, color);
}

std::span<const DebugLine> FrameLines() {
    return Current().lines;
}

}  // namespace Debug

}  // namespace engine
