/*
 * Fills two separate type registries, one per module, and lets an activity copy a parameter into a
 * flag held by its owner. The activity never names the component that stores the flag: it reaches
 * it through the interface that component registers on the same owner. Each registry belongs to
 * one StartUp and ShutDown pair, so either module can be started or stopped without touching the
 * other.
 */
#include "engine/devtools/debug_environment.h"

#include <atomic>
#include <new>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "engine/objects/module_types.h"
#include "engine/replication/object_log.h"

void DebugEnvironmentFlagComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDebugEnvironment>(registry, this, clearing);
}

// The interface is looked up once, here, so the owner must already offer it when the activity is
// constructed; one registered later is not noticed. A null owner is accepted and ends in Start's
// early return.
DebugEnvironmentActivity::DebugEnvironmentActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      environment_(owner != nullptr ? owner->LookupInterface<IDebugEnvironment>() : nullptr) {}

void DebugEnvironmentActivity::Start() {
  if (environment_ == nullptr) {
    static std::atomic<bool> reported{false};
    // exchange answers the earlier value, so one call logs and later ones stay quiet, for other
    // owners too.
    if (!reported.exchange(true)) {
      ObjectLogFormat(1, "DebugEnvironmentActivity: the owner has no IDebugEnvironment; the flag is not set");
    }
    return;
  }
  // The byte at offset 4 of the record: the first parameter's lowest byte.
  environment_->SetEnabled((Param(0) & 0xFFu) != 0);
}

namespace {

// The static is built on the first call, so the registry does not depend on the order in which
// globals are initialised.
ModuleTypes& EnvironmentTypes() {
  static ModuleTypes types;
  return types;
}

ModuleTypes& TagTypes() {
  static ModuleTypes types;
  return types;
}

}  // namespace

namespace DebugEnvironmentModule {

void StartUp() {
  ModuleTypes& types = EnvironmentTypes();
  // When Start answers false, the function leaves before any type is created.
  if (!types.Start()) return;
  types.Own(new (std::nothrow) ComponentType<DebugEnvironmentTagComponent>(
      DebugEnvironmentTagComponent::kClassName, DebugEnvironmentTagComponent::kPoolElements,
      FixedPool::kUnlimitedBlocks, DebugEnvironmentTagComponent::kClassKey));
  types.Own(new (std::nothrow) ComponentType<DebugEnvironmentFlagComponent>(
      DebugEnvironmentFlagComponent::kClassName, DebugEnvironmentFlagComponent::kPoolElements,
      FixedPool::kUnlimitedBlocks, DebugEnvironmentFlagComponent::kClassKey));
  types.Own(new (std::nothrow) ActivityType<DebugEnvironmentActivity>(
      DebugEnvironmentActivity::kClassName, DebugEnvironmentActivity::kPoolElements, FixedPool::kUnlimitedBlocks,
      DebugEnvironmentActivity::kClassKey));
}

void ShutDown() { EnvironmentTypes().Stop(); }

bool IsStarted() { return EnvironmentTypes().IsStarted(); }

}  // namespace DebugEnvironmentModule

namespace DebugTagModule {

void StartUp() {
  ModuleTypes& types = TagTypes();
  if (!types.Start()) return;
  types.Own(new (std::nothrow) ComponentType<DebugModuleTagComponent>(
      DebugModuleTagComponent::kClassName, DebugModuleTagComponent::kPoolElements, FixedPool::kUnlimitedBlocks,
      DebugModuleTagComponent::kClassKey));
}

void ShutDown() { TagTypes().Stop(); }

bool IsStarted() { return TagTypes().IsStarted(); }

}  // namespace DebugTagModule
