// SystemOverridesComponent: the game-object component that reads the
// galaxy's overrides file ("Win32/Shared/Kilnstar/Galaxies/<galaxy>/
// Overrides/Overrides", resource type "OverrideData", tag "overridex") and
// offers its authored per-system records by SystemAddress through
// ISystemOverrides (and its index to the star systems).
//
// Created by its factory (class key 0x973CF57A) on the game thread; the
// start hook opens the file once IGalaxy names the galaxy, readiness phase 1
// waits for the file (a failed load is named with its failure text) and
// indexes every record, the first record of an address winning. Lookups are
// read-only afterwards and may come from any thread once IsReady is true.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/objects/component_base.h"
#include "galaxy/sectors/system_overrides.h"
#include "galaxy/service/galaxy_resource_file.h"

class IGalaxy;

class ISystemOverrides {
 public:
  static constexpr const char* kInterfaceName = "ISystemOverrides";
  virtual bool IsReady() const = 0;
  // Null when the address's cell has no entry or the system no record.
  virtual const OverrideRecord* GetOverride(SystemAddress address) const = 0;
  // For a cell address (not a system address with an index).
  virtual bool HasOverridesInCell(SystemAddress cell) const = 0;
  // The checked authored-system record of the system's override record
  // (its bytes from 60 on, every slot read against the overrides file's
  // block); null when the system has no record or the data was refused
  // (named once on stderr). Read on first use and kept while the file stays
  // open. Any thread.
  virtual const void* AuthoredData(SystemAddress address) const = 0;

 protected:
  ~ISystemOverrides() = default;
};

class SystemOverridesComponent final : public ComponentBase, public ISystemOverrides {
 public:
  static constexpr const char* kClassName = "SystemOverridesComponent";
  static constexpr uint32_t kClassKey = 0x973CF57Au;

  SystemOverridesComponent(GameObject* owner, const void* data);
  ~SystemOverridesComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  bool IsReady() const override { return ready_; }
  const OverrideRecord* GetOverride(SystemAddress address) const override;
  bool HasOverridesInCell(SystemAddress cell) const override;
  const void* AuthoredData(SystemAddress address) const override;
  const SystemOverrideIndex& Index() const { return index_; }
  const GalaxyResourceFile& File() const { return file_; }

 private:
  void OpenFile();

  // The overrides resource's block and the authored data read from it.
  struct AuthoredCache;

  InterfaceRef<IGalaxy> galaxy_;
  GalaxyResourceFile file_;
  SystemOverrideIndex index_;
  std::unique_ptr<AuthoredCache> authored_;
  bool ready_ = false;
};
