// The "effectstate" resource kind: group "Project", type name
// "Effectstate", tag "effectstate", a generic typed resource of kind number
// 1 whose content is one EffectState record (users copy it out through
// ReadEffectState before pushing it). EffectStateResourceStartUp registers
// it at start-up, EffectStateResourceShutDown removes it; both are counted,
// so nested start-ups keep one registration.
//
// Threads: start-up and shutdown on the main thread; LoadedEffectStateRecord
// under the resource lock it takes.
#pragma once

#include <cstdint>

class ResourceRef;
class ResourceTypeInfo;

namespace HighDynamicRange {

constexpr unsigned kEffectStateKindNumber = 1;

void EffectStateResourceStartUp();
void EffectStateResourceShutDown();
// The registration while started, else null.
const ResourceTypeInfo* EffectStateResourceType();

// The record of the loaded resource `ref` is bound to, for copying it out:
// null unless all 132 bytes lie in the resource arena and, for a loaded
// file's item, inside one of the file's blocks.
const uint8_t* LoadedEffectStateRecord(const ResourceRef& ref);

}  // namespace HighDynamicRange
