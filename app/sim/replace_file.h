#pragma once
// Writing a whole file safely, for the pictures of the screenshot mode and a recorded run.
#include <filesystem>
#include <string>
#include <string_view>

namespace sim {

// Writes `bytes` as the file `name` (a name, no folder) in `folder`, the way the store writes a
// save: into a temporary file of our own there (created, never opened if something is at its
// name), every byte checked, then renamed onto `name`. A link, FIFO or file at `name` is replaced,
// not followed; a folder there is an error. The temporary file never outlives a failure. Returns
// why it failed; empty on success.
std::string ReplaceFile(const std::filesystem::path& folder, const std::string& name,
                        std::string_view bytes);

}  // namespace sim
