// TextureLevelRequests: the level sets of textures, asked for by name.
// A texture's level set s streams as its part "<name>.<s>" (s = 0, 1, ...),
// kept by the overlays behind a scope and by their dependencies (an item's
// data unit keeps its textures in a pack it depends on). Request asks for
// every such part of one name; until they load, the texture has no pixels.
// The parts asked for are let go by Release (or destruction), which must
// come while the scope's overlays still live (the data that holds them is
// released after) or once the resource system is down (then nothing is
// released: the overlays went with it).
//
// Threads: the thread that owns the requests, while the resource system
// is up (the overlays take their own locks).
// Bad input: a null scope or an empty name asks for nothing.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ResourceObject;
class ResourceOverlay;
class oStringA;

class TextureLevelRequests {
 public:
  // A texture has at most this many level sets.
  static constexpr uint32_t kMaxLevelSets = 254;

  TextureLevelRequests() = default;
  TextureLevelRequests(const TextureLevelRequests&) = delete;
  TextureLevelRequests& operator=(const TextureLevelRequests&) = delete;
  ~TextureLevelRequests() { Release(); }

  // The number of parts asked for (0: the scope holds none of that name).
  uint32_t Request(ResourceObject* scope, const oStringA& name);
  void Release();
  uint32_t Count() const { return static_cast<uint32_t>(parts_.size()); }

 private:
  std::vector<std::pair<ResourceOverlay*, std::string>> parts_;
};
