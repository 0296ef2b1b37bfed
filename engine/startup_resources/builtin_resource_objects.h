// BuiltinResourceObjects: the four built-in resource objects that the
// start-up resource manager puts into fixed slots of its groups (the input
// bindings and three item database objects). Until their subsystems supply
// the real ones each is a plain process-wide ResourceObject that answers no
// names, made on first use and never destroyed.
//
// A filler takes a reference on its object tagged with the owner name of the
// group ("StellarResourceManager" for group 0, "StellarResourceManager(2)"
// for group 1) and sets the object into the slot; Release empties the slot
// and drops the tagged reference. Game thread (the manager's phases), with
// the resource system up. A group other than 0 or 1, a null node or a kind
// out of range does nothing.
#pragma once

#include <cstdint>

class ResourceObject;
class ResourceOverlayNode;

namespace BuiltinResourceObjects {
enum Kind : uint32_t { kInputBindings = 0, kItemDatabase0 = 1, kItemDatabase1 = 2, kItemDatabase2 = 3, kKinds = 4 };

// "StellarResourceManager" or "StellarResourceManager(2)"; null otherwise.
const char* OwnerTag(uint32_t group);

void FillInputBindings(ResourceOverlayNode* node, uint32_t group, uint32_t slot);
void FillItemDatabase(uint32_t which, ResourceOverlayNode* node, uint32_t group, uint32_t slot);
// Empties the slot and drops the reference the filler of that group took.
void Release(ResourceOverlayNode* node, uint32_t group, uint32_t slot);

// The object of a kind (made on first use).
ResourceObject* Object(Kind kind);
// References held on the kind's object under the owner tag.
uint32_t HeldBy(Kind kind, const char* ownerTag);

// Observer of fills and releases ("fill <group> <slot> <kind> <tag>",
// "release ..."); null: none.
using Observer = void (*)(const char* line, void* user);
void SetObserver(Observer observer, void* user);
}  // namespace BuiltinResourceObjects
