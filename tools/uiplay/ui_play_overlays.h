// The overlays a uiplay run opens: the resource root they share and their
// loading (both runs open their overlays the same way).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class ResourceOverlay;

namespace UIPlay {
// The deepest folder holding every file (empty names are skipped; the
// first file gives the start).
std::filesystem::path ResourceRoot(const std::vector<std::string>& files);
// Opens and loads the overlay file below the resource root; null with a
// reason when it cannot be opened or loaded.
ResourceOverlay* LoadOverlay(const std::filesystem::path& root, const std::filesystem::path& file, std::string* error);
}  // namespace UIPlay
