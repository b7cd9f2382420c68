#pragma once
// Debug lines: a development aid drawn over the picture for one frame, never part of the game's
// own image. Kept per world in a list that is reused from frame to frame, so drawing allocates
// nothing once the list has grown.
#include <cstddef>
#include <span>

#include <glm/glm.hpp>

namespace engine {

struct DebugLine {
    glm::vec3 start{0}, end{0};  // world units
    glm::vec4 color{1};
};

namespace Debug {
// Lines one frame may hold; those beyond are dropped.
inline constexpr std::size_t kMaxLinesPerFrame = 65536;
// Draws a line from `start` to `end` (world units) for the current frame.
void DrawLine(const glm::vec3& start, const glm::vec3& end, const glm::vec4& color = glm::vec4(1));
// Draws a line from `start` along `direction`, as long as `direction` is (world units).
void DrawRay(const glm::vec3& start, const glm::vec3& direction,
             const glm::vec4& color = glm::vec4(1));
// The lines drawn in the current frame of the current world, in the order they were drawn.
std::span<const DebugLine> FrameLines();
}  // namespace Debug

}  // namespace engine
