// ResourceSystem: start-up and shutdown of the resource system, the node
// factory, the pending re-resolution list and name resolution.
//
// Init and Shutdown are counted and paired; Init starts the resource arena
// (a refused reservation is logged and the system stays down: Init answers
// false and nothing is counted). The other operations need the system up and
// take the resource lock themselves; any thread may call them.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"

struct ResourceEntry;
class ResourceObject;
class ResourceOverlay;
class ResourceOverlayNode;
class ResourceRef;
class ResourceTypeInfo;

class ResourceSystem {
 public:
  static bool Init(uint32_t arenaMegabytes = ResourceArena::kDefaultMegabytes);
  static void Shutdown();

  // A reusable overlay for the path and scope, or a new one (count 1 for the
  // caller); never a failed one. Does not start loading. Null when the
  // system is down or the overlay cannot be made.
  static ResourceOverlay* OpenOverlay(const oStringA& path, ResourceObject* scope);
  // Overlays in the map (for tests and the shutdown).
  static uint32_t OverlayCount();
  // The overlays of the map in map order (not counted; call under the
  // resource lock and use them before it is left).
  static std::vector<ResourceOverlay*> Overlays();

  // A node with n empty slots and reference count 1 (null when it cannot be
  // allocated).
  static ResourceOverlayNode* NewOverlayNode(uint32_t slotCount);

  // Drains the pending re-resolution list: each queued object once, every
  // ref scoped to it resolved again in list order.
  static void ResolvePendingRefs();
  static bool HasPendingRefs();

  // The entry name resolves to in scope (nameHash: the ref's hash), or null:
  // no colon, no scope or nothing found. Needs no heap; a name part longer
  // than the stack copy is cut (the hash carries the name).
  static ResourceEntry* ResolveName(ResourceObject* scope, const char* name, uint32_t nameHash);

  // The loaded overlay (stage loaded) one of whose blocks holds address,
  // or null; asked in map order. No reference is added.
  static ResourceOverlay* FindAddress(const void* address);

  // Clears every overlay's match of a registration that goes.
  static void ForgetType(const ResourceTypeInfo* type);

  // Case-insensitive DJB2 over a whole text (the tag and stream hash).
  static uint32_t HashTag(const char* text);

 private:
  friend class ResourceObject;
  friend class ResourceOverlay;
  static void EraseOverlay(ResourceOverlay* overlay);
  static void TearDownOverlays();
  static void LeavePending(ResourceObject* object);
  static void QueuePending(ResourceObject* object);
};
