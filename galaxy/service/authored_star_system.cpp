/*
 * Turns a bound resource into a block within the arena and reads the authored records through it;
 * SystemName and WalkNames each build a fresh image by way of Read.
 */
#include "galaxy/service/authored_star_system.h"

#include "src/core/memory/resource_arena.h"

namespace authored_star_system {

AuthoredBlock BlockOf(const BoundResource& resource) {
  AuthoredBlock block;
  ResourceArena* arena = ResourceArena::Get();
  // Without an arena or loaded data the caller gets a default block.
  if (arena == nullptr || resource.data == nullptr) return block;
  block.base = reinterpret_cast<const uint8_t*>(arena->Base());
  block.start = resource.blockStart;
  // Widened to 64 bits before the addition, so the sum is not confined to the offset's own type.
  block.end = uint64_t{resource.offset} + resource.size;
  block.root = resource.offset;
  return block;
}

bool Read(const BoundResource& resource, AuthoredSystemImage* image, oStringA* error) {
  return image->Read(BlockOf(resource), error);
}

oStringA SystemName(const BoundResource& resource) {
  AuthoredSystemImage image;
  if (!Read(resource, &image, nullptr) || image.System()->name == nullptr) return oStringA();
  return oStringA(image.System()->name);
}

bool WalkNames(const BoundResource& resource, const std::function<void(const char* name)>& visit) {
  AuthoredSystemImage image;
  if (!Read(resource, &image, nullptr)) return false;
  image.VisitNames(visit);
  return true;
}

}  // namespace authored_star_system
