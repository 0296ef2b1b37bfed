/*
 * Runs a world object's faction registry through its life: attaching requests a package, readiness
 * phase 1 fills the registry from it, phase 3 lets the package go, and activation starts a
 * per-frame ageing pass. The ready flag set in phase 1 is what keeps later calls from walking the
 * package again.
 */
#include "game/factions/faction_registry_component.h"

#include <cstring>

#include "engine/replication/object_log.h"
#include "src/core/memory/ptr32.h"

const UpdatePass<FactionRegistryComponent, &FactionRegistryComponent::slot_, float, &FactionRegistryComponent::Update>
    FactionRegistryComponent::kPass;

namespace {

// The text a component data slot at byte `at` names; null when the block
// is shorter, the slot null or the text unterminated.
const char* FactionDataText(const void* data, uint32_t bytes, uint32_t at) {
  // At byte 8, the offset used here, the block must hold at least 12 bytes.
  if (data == nullptr || bytes < at + 4) return nullptr;
  uint32_t slot = 0;
  std::memcpy(&slot, static_cast<const uint8_t*>(data) + at, 4);
  return SlotText(Ptr32<const char>::FromOffset(slot));
}

}  // namespace

FactionRegistryComponent::FactionRegistryComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// Unsubscribes here too, so the hub holds no slot of a destroyed component when OnDeactivated has
// not run.
FactionRegistryComponent::~FactionRegistryComponent() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void FactionRegistryComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IFactionRegistry>(registry, this, clearing);
  RegisterInterface<FactionLookup>(registry, this, clearing);
  RegisterInterface<IFactionService>(registry, this, clearing);
}

void FactionRegistryComponent::OnAttached() {
  const char* path = FactionDataText(Data(), DataBytes(), 8);
  // An empty path makes no request, which phase 1 treats like a missing one.
  if (path != nullptr && path[0] != '\0') package_.Request(path);
}

bool FactionRegistryComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (IsReady()) return true;
  if (!package_.IsRequested()) {
    ObjectLogWrite(0, oStringA("FactionRegistryComponent: no faction package named; ready with no resource factions"));
    SetReady();
    return true;
  }
  // Any state other than 2 keeps the object waiting, and the reason text is built only while the
  // reporter collects.
  if (package_.LoadState() != 2) {
    if (reporter.IsCollecting()) {
      reporter.AddReason(oStringA::FromFormat("Waiting for faction package %s", package_.Path().Text()));
    }
    return false;
  }
  package_.Walk([this](const char* name, uint32_t offset, const ResourceTypeInfo* type,
                       const ArenaItemChecker& checker) { OnResource(name, offset, type, checker); });
  // Runs after the walk, once OnResource has been handed the package's resources, and before the
  // registry reports ready.
  ApplyRelationships();
  SetReady();
  return true;
}

bool FactionRegistryComponent::ReadinessPhase3(ReadinessReporter&) {
  package_.Release();
  return true;
}

void FactionRegistryComponent::OnActivated() { SubscriberSlot::SubscribeFrameUpdate(slot_, kPass); }

void FactionRegistryComponent::OnDeactivated() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

bool FactionRegistryComponent::Update(float) {
  AgeServerFactions();
  return false;
}
