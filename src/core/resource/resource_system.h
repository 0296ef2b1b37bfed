// ResourceSystem: start-up and shutdown of the resource system, the node
// factory, the pending re-resolution list and name resolution.
//
// Init and Shutdown are counted and paired; Init starts the resource arena
// (a refused reservation is logged and the system stays down: Init answers
// false and nothing is counted). The other operations need the system up and
// take the resource lock themselves; any thread may call them.
#pragma once

#include <cstdint>

#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"

struct ResourceEntry;
class ResourceObject;
class ResourceOverlayNode;
class ResourceRef;

class ResourceSystem {
 public:
  static bool Init(uint32_t arenaMegabytes = ResourceArena::kDefaultMegabytes);
  static void Shutdown();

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

  // Case-insensitive DJB2 over a whole text (the tag and stream hash).
  static uint32_t HashTag(const char* text);

 private:
  friend class ResourceObject;
  static void LeavePending(ResourceObject* object);
  static void QueuePending(ResourceObject* object);
};
