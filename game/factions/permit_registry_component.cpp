/*
 * Loads permit records from a package into two id-keyed maps and answers lookups by id or name.
 * Readiness phase 1 walks the package; each resource is checked, copied into a shared record and
 * stored in the system or region map. Records own their names, so lookups do not depend on the
 * package, which phase 3 releases.
 */
#include "game/factions/permit_registry_component.h"

#include <cstring>

#include "src/core/diagnostics/report_channel.h"
#include "src/core/memory/ptr32.h"

bool CheckPermitResource(uint32_t offset, const ArenaItemChecker& checker, oStringA* error) {
  // The 11 bytes checked reach exactly to the region flag at byte 10, the last one read. This must
  // pass before the name slot is read from the record.
  if (!checker.Inside(offset, kPermitResourceBytes, 4)) {
    if (error != nullptr) *error = "the permit record lies outside its block";
    return false;
  }
  uint32_t name = 0;
  std::memcpy(&name, Ptr32<const uint8_t>::FromOffset(offset).Get(), 4);
  if (!checker.Text(name)) {
    if (error != nullptr) *error = "the permit name is not terminated";
    return false;
  }
  return true;
}

PermitRegistryComponent::PermitRegistryComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

void PermitRegistryComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IPermitRegistry>(registry, this, clearing);
}

void PermitRegistryComponent::OnAttached() {
  // The path slot fills bytes 8 to 11, so a shorter block names no package.
  if (Data() == nullptr || DataBytes() < 12) return;
  uint32_t slot = 0;
  std::memcpy(&slot, static_cast<const uint8_t*>(Data()) + 8, 4);
  const char* path = SlotText(Ptr32<const char>::FromOffset(slot));
  if (path != nullptr && path[0] != '\0') package_.Request(path);
}

bool PermitRegistryComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (ready_) return true;
  // Without a request the walk is skipped and both maps stay empty, yet the registry still becomes
  // ready.
  if (package_.IsRequested()) {
    if (package_.LoadState() != 2) {
      if (reporter.IsCollecting()) {
        reporter.AddReason(oStringA::FromFormat("Waiting for permit package %s", package_.Path().Text()));
      }
      return false;
    }
    package_.Walk([this](const char* name, uint32_t offset, const ResourceTypeInfo* type,
                         const ArenaItemChecker& checker) { OnResource(name, offset, type, checker); });
  }
  ready_ = true;
  return true;
}

bool PermitRegistryComponent::ReadinessPhase3(ReadinessReporter&) {
  package_.Release();
  return true;
}

void PermitRegistryComponent::OnResource(const char* name, uint32_t offset, const ResourceTypeInfo* type,
                                         const ArenaItemChecker& checker) {
  // Kinds are compared by pointer, so a null type is turned away first in case PermitKindType
  // itself gives null.
  if (type == nullptr || type != PermitKindType()) return;
  oStringA error;
  if (!CheckPermitResource(offset, checker, &error)) {
    // The refusal is kept for Refused and also reported as a warning; the walk then goes on with
    // the next resource.
    refused_.push_back(oStringA::FromFormat("%s: %s", name != nullptr ? name : "?", error.Text()));
    ReportToChannel(kReportWarning, 0, refused_.back(), "PermitRegistry");
    return;
  }
  // The copies below rely on CheckPermitResource having passed for this offset.
  const uint8_t* bytes = Ptr32<const uint8_t>::FromOffset(offset).Get();
  uint32_t text = 0;
  uint16_t id = 0;
  std::memcpy(&text, bytes, 4);
  std::memcpy(&id, bytes + 8, 2);
  AddPermit(id, oStringA(Ptr32<const char>::FromOffset(text).Get()), bytes[10] != 0);
}

void PermitRegistryComponent::AddPermit(uint16_t id, const oStringA& name, bool region) {
  auto* node = (region ? regionPermits_ : systemPermits_).FindOrInsert(id);
  // Replacing a record swaps the shared pointer, so a caller still holding the earlier record
  // keeps it intact. Each inserted node is filled at once, which lets ByName read node->value
  // without a null check.
  if (node != nullptr) node->value = std::make_shared<const PermitRecord>(id, name, region);
}

PermitRecordRef PermitRegistryComponent::ById(const PermitMap& map, uint16_t id) {
  const auto* node = map.Find(id);
  return node != nullptr ? node->value : nullptr;
}

// Scans the map in its own order, ignoring case, and returns the first match. The maps are keyed
// by id alone, so names may repeat.
PermitRecordRef PermitRegistryComponent::ByName(const PermitMap& map, const char* name) {
  if (name == nullptr) return nullptr;
  for (const auto* node = map.First(); node != nullptr; node = map.Next(node)) {
    if (node->value->name.CompareNoCaseCString(name) == 0) return node->value;
  }
  return nullptr;
}
