#pragma once
// Angles between directions, as the pose and IK tests measure their limbs.
#include <cmath>

#include <glm/glm.hpp>

namespace testing_support {

// Degrees between two directions, precise near 0 as well.
inline float AngleDeg(const glm::vec3& a, const glm::vec3& b) {
    return glm::degrees(std::atan2(glm::length(glm::cross(a, b)), glm::dot(a, b)));
}

}  // namespace testing_support
