#pragma once
// Input scripts: the timed actions of a run, read and checked before it starts (the parser
// itself, ParseInputScript, is declared in sim.h).
#include <nlohmann/json.hpp>
#include <string>

namespace sim {

// Reads the script file whole; a folder, an unreadable or an oversized file is an error.
bool ReadInputFile(const std::string& file, std::string& text, std::string& error);

// A number that a float holds without becoming infinite.
bool IsFiniteFloat(const nlohmann::json& v);

}  // namespace sim
