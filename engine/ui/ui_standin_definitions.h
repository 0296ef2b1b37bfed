// Stand-in for the game's item database as the movie manager's definition
// source, until the item database loads "UIMovieDefinition" items itself:
// it answers a movie name from the "UIMovieDefinition" item of that name
// (group "Project", tag "uimoviedef") in a resource scope, the kit system's
// by default. The item's data is {bytes slot, byte count} and the bytes
// UIMovieDefinition::Read accepts.
//
// Bad input: the record and its bytes must lie in the resource arena; the
// bytes are read by UIMovieDefinition::Read, which checks every table,
// name and count; an item that fails is reported once per name and answers
// "no definition".
//
// Threads: any; each lookup holds the resource lock while it reads.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "engine/ui/ui_movie_definition.h"
#include "src/core/memory/ptr32.h"

class ResourceObject;

struct UIMovieDefinitionRecord {
  Ptr32<const uint8_t> bytes;
  uint32_t byteCount;
};
static_assert(sizeof(UIMovieDefinitionRecord) == 8, "definition records are two 32-bit words");

class UIStandInDefinitionSource final : public IUIMovieDefinitionSource {
 public:
  static constexpr const char* kGroup = "Project";
  static constexpr const char* kTypeName = "UIMovieDefinition";
  static constexpr const char* kTag = "uimoviedef";

  // The item type, registered once for the process (a second call keeps
  // the first registration).
  static void RegisterResourceType();
  static void UnregisterResourceType();

  // `scope` null: the UI kit system's resource scope at each lookup.
  explicit UIStandInDefinitionSource(ResourceObject* scope = nullptr) : scope_(scope) {}

  bool FindMovieDefinition(const char* name, UIMovieDefinition* out) override;

 private:
  ResourceObject* scope_;
  std::mutex lock_;
  std::set<std::string> reported_;
};
