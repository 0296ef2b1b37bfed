// The "effectstate" resource kind: group "Project", type name
// "Effectstate", tag "effectstate", a generic typed resource of kind number
// 1 whose content is one EffectState record (users copy it out through
// ReadEffectState before pushing it). EffectStateResourceStartUp registers
// it at start-up, EffectStateResourceShutDown removes it; both are counted,
// so nested start-ups keep one registration.
//
// Threads: start-up and shutdown on the main thread.
#pragma once

class ResourceTypeInfo;

namespace HighDynamicRange {

constexpr unsigned kEffectStateKindNumber = 1;

void EffectStateResourceStartUp();
void EffectStateResourceShutDown();
// The registration while started, else null.
const ResourceTypeInfo* EffectStateResourceType();

}  // namespace HighDynamicRange
