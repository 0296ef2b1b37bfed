// PermitRegistryComponent (class key 0x18086531): the permit records of
// the permit package, by id and by name, in two maps (system and region
// permits), behind IPermitRegistry (game/interfaces/permit_registry.h).
//
// Component data: byte 8, a slot to the package path (may be null).
// Attached, it requests "Win32/" + path; readiness phase 1 waits for the
// package, walks it and is ready; without a package it is ready at once.
// Phase 3 releases the package.
//
// "Permit" resource (12 bytes; bytes 4 to 7 unread): slot to the name
// (terminated), 16-bit id at 8, region flag at 10 (0 system, else region).
// A record that fails its checks is skipped with a note; a repeated id in
// the same map replaces the earlier record.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/prototype_item.h"
#include "game/factions/faction_package.h"
#include "game/interfaces/permit_registry.h"
#include "src/core/containers/hash_map.h"

inline constexpr uint32_t kPermitResourceBytes = 11;

// False, with the reason, when the record at the arena offset is not whole.
bool CheckPermitResource(uint32_t offset, const ArenaItemChecker& checker, oStringA* error);

class PermitRegistryComponent final : public ComponentBase, public IPermitRegistry {
 public:
  static constexpr const char* kClassName = "PermitRegistryComponent";
  static constexpr uint32_t kClassKey = 0x18086531u;

  PermitRegistryComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  // A resource of the package; kinds other than "Permit" are ignored.
  void OnResource(const char* name, uint32_t offset, const ResourceTypeInfo* type, const ArenaItemChecker& checker);
  void AddPermit(uint16_t id, const oStringA& name, bool region);
  const std::vector<oStringA>& Refused() const { return refused_; }

  PermitRecordRef FindSystemPermitById(uint16_t id) const override { return ById(systemPermits_, id); }
  PermitRecordRef FindSystemPermitByName(const char* name) const override { return ByName(systemPermits_, name); }
  PermitRecordRef FindRegionPermitById(uint16_t id) const override { return ById(regionPermits_, id); }
  PermitRecordRef FindRegionPermitByName(const char* name) const override { return ByName(regionPermits_, name); }
  bool IsReady() const override { return ready_; }

 private:
  using PermitMap = oHashMap<uint32_t, PermitRecordRef>;
  static PermitRecordRef ById(const PermitMap& map, uint16_t id);
  static PermitRecordRef ByName(const PermitMap& map, const char* name);

  FactionPackage package_;
  PermitMap systemPermits_;
  PermitMap regionPermits_;
  std::vector<oStringA> refused_;
  bool ready_ = false;
};
