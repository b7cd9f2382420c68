#pragma once
// Carrying out an input script's actions: touches, calls of registered operations, the network.
#include <nlohmann/json.hpp>
#include <optional>

#include "app/sim/sim.h"

namespace sim {

// Carries out an action; for a call whose operation returns a value, that value. A call that
// fails is logged as an error naming the action, and the run goes on.
std::optional<nlohmann::json> Perform(const Action& a, engine::World& world);

}  // namespace sim
