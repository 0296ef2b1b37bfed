/*
 * Keeps one counted registration of the resource kind and finds a loaded record's bytes after
 * checking their bounds.
 */
#include "engine/postfx/effect_state_resource.h"

#include "engine/postfx/effect_state.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_type_info.h"

namespace HighDynamicRange {

namespace {
GenericResourceType* gType = nullptr;
int gStarts = 0;
}  // namespace

void EffectStateResourceStartUp() {
  // Only the step from 0 to 1 registers; later starts just raise the count that shutdowns must
  // bring back down.
  if (gStarts++ != 0) return;
  gType = RegisterResourceType(kEffectStateGroup, kEffectStateType, kEffectStateKindNumber, kEffectStateTag);
}

void EffectStateResourceShutDown() {
  // A shutdown without a start returns before the count can go negative.
  if (gStarts == 0 || --gStarts != 0) return;
  delete gType;
  gType = nullptr;
}

const ResourceTypeInfo* EffectStateResourceType() { return gType; }

const uint8_t* LoadedEffectStateRecord(const ResourceRef& ref) {
  ResourceLock lock;
  const uintptr_t address = ref.DataAddress();
  const ResourceArena* arena = ResourceArena::Get();
  const auto* bytes = reinterpret_cast<const uint8_t*>(address);
  if (address == 0 || arena == nullptr || !arena->Contains(bytes, kEffectStateBytes)) return nullptr;
  const ResourceEntry* entry = ref.Entry();
  if (entry != nullptr && entry->loadInfo != nullptr) {
    const uint32_t offset = arena->OffsetOf(bytes);
    const ResourceLoadInfo::BlockSpan span = entry->loadInfo->FindBlock(offset);
    // The sum is taken in 64 bits so that an offset near the 32-bit limit cannot wrap. A 200-byte
    // block starting at 1000 admits a record at 1068 but not at 1069.
    if (span.size == 0 || offset < span.start ||
        uint64_t{offset} + kEffectStateBytes > uint64_t{span.start} + span.size) {
      return nullptr;
    }
  }
  return bytes;
}

}  // namespace HighDynamicRange
