// The particle system's side of the "Particle" resource type: the loader
// of an item's data block (read raw into the resource arena, 64-aligned,
// and fixed up in place once it is read; freed and unbound at unload), the
// size report of the loaded blocks, and the look-up of loaded effects by
// name through a resource context (child effects).
//
// Threads: loaders run on the resource system's loading and finalising
// threads; the registry of loaded blocks and the look-up cache take their
// own lock. Install and Uninstall run on the RunLoop thread at the particle
// system's start-up and shutdown.
// Bad input: a block the fix-up refuses is freed and its header left
// unbound ("Particle '<name>': <reason>" on stderr); a second data step
// fails the load.
#pragma once

#include <cstdint>
#include <string>

class ResourceHandler;
class ResourceObject;
struct ParticleEffectHeader;

namespace ParticleResources {

// The loader of one item (itemData: its 124-byte header).
ResourceHandler* CreateLoader(const char* itemName, void* itemData);
// Bytes of the fixed-up data block of a header (0 when none is bound).
uint64_t AttachedBytes(const void* itemData);
// The fixed-up effect named name ("<name>" or "<name>:ParticleEffect") as
// seen from context; null while it is not loaded or was refused. The
// reference that finds it is kept until Uninstall, so the effect stays
// loaded while the particle system runs.
const ParticleEffectHeader* Find(ResourceObject* context, const char* name);
// The item name of a loaded, fixed-up effect (empty for any other header).
std::string NameOf(const ParticleEffectHeader* header);
// True when header is a loaded, fixed-up effect.
bool IsFixedUp(const ParticleEffectHeader* header);

// Sets the resource type's hooks and the particle system's effect finder;
// Uninstall clears both and drops the kept references.
void Install();
void Uninstall();

}  // namespace ParticleResources
