// GalaxySystem: the component that owns the galaxy model of the running
// client. It opens the galaxy file ("MilkyWay", "StarData") and the
// "StarSystems" file under "Win32/Shared/Kilnstar/Galaxies/<galaxy>/",
// binds the density model and the catalogue in readiness phase 1
// (BindGalaxyData), owns the sector-cell cache and the system-request cache
// and the "GalaxySystem worker queue", and offers ISystemAccess, IGalaxyModel,
// IStarCatalogueInfo, IGalaxy, IGalaxySectors and IGalaxySettings (the
// stand-in tables, standin_galaxy_settings.h) on its owner. Phase 3 (WaitForRelease)
// holds the shutdown while requests or cells are alive, then closes the
// files.
//
// Created by its factory (key 0xA07C6FF0, pool of one) from
// GalaxySystemParams; hooks and phases run on the game thread; the
// interfaces may be called from any thread (callers test
// ISystemAccess::IsReady before generating). A galaxy or "StarSystems" file
// that fails is reported with its name and failure text; a missing
// "StarSystems" file counts as a file without authored systems.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/objects/component_base.h"
#include "galaxy/data/galaxy_model_queries.h"
#include "galaxy/sectors/galaxy_sectors.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_names.h"
#include "galaxy/sectors/system_request_cache.h"
#include "galaxy/service/galaxy_resource_file.h"
#include "galaxy/service/standin_galaxy_settings.h"
#include "galaxy/systems/star_system_services.h"
#include "src/core/memory/ptr32.h"

class ISystemOverrides;
class JobQueue;
struct OverrideRecord;

// The component's data: the galaxy's name (null or empty: no files), the
// cell reserve, the server variant flag and the lists A (locked in normal
// mode) and B (the only ones open in restricted mode) of catalogue ids.
struct GalaxySystemParams {
  Ptr32<const char> galaxyName;
  uint32_t cellReserve;
  uint32_t serverVariant;
  Ptr32<const int32_t> lockedIds;
  uint32_t lockedCount;
  Ptr32<const int32_t> restrictedIds;
  uint32_t restrictedCount;
};
static_assert(sizeof(GalaxySystemParams) == 28, "GalaxySystemParams is the 28-byte component data");

// Density model, generated names and authored overrides.
class IGalaxyModel {
 public:
  static constexpr const char* kInterfaceName = "IGalaxyModel";
  virtual oStringA FormatGeneratedName(uint64_t number, uint32_t nameClass) const = 0;
  virtual oStringA GeneratedName(uint64_t number) const = 0;
  virtual bool HasOverride(SystemAddress address) const = 0;
  virtual bool HasOverridesInCell(SystemAddress cell) const = 0;
  virtual const OverrideRecord* GetOverride(SystemAddress address) const = 0;
  virtual double PopulationMapValue(SystemAddress address) const = 0;
  virtual uint32_t DensityQuery(SystemAddress address) const = 0;
  virtual double CellMass(SystemAddress cell) const = 0;
  virtual uint64_t CellMassFixed(SystemAddress cell) const = 0;
  virtual double PlaneDensityReal(SystemAddress cell) const = 0;
  virtual uint32_t PlaneDensity(SystemAddress cell) const = 0;
  virtual uint32_t CoreDensity(SystemAddress cell) const = 0;

 protected:
  ~IGalaxyModel() = default;
};

// Five header values of the loaded catalogue.
class IStarCatalogueInfo {
 public:
  static constexpr const char* kInterfaceName = "IStarCatalogueInfo";
  virtual int32_t HeaderInt144() const = 0;
  virtual int32_t HeaderInt148() const = 0;
  virtual float HeaderFloat140() const = 0;
  virtual uint32_t HeaderWord100() const = 0;
  virtual uint32_t HeaderWord104() const = 0;

 protected:
  ~IStarCatalogueInfo() = default;
};

class GalaxySystem final : public ComponentBase,
                           public IGalaxy,
                           public IGalaxyModel,
                           public IStarCatalogueInfo,
                           public IGalaxySectors,
                           public IRegionOfPosition {
 public:
  static constexpr const char* kClassName = "GalaxySystem";
  static constexpr uint32_t kClassKey = 0xA07C6FF0u;
  static constexpr const char* kGalaxiesFolder = "Win32/Shared/Kilnstar/Galaxies/";
  static constexpr const char* kWorkerQueueName = "GalaxySystem worker queue";

  GalaxySystem(GameObject* owner, const void* data);
  ~GalaxySystem() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override { return BindGalaxyData(reporter); }
  bool ReadinessPhase3(ReadinessReporter& reporter) override { return WaitForRelease(reporter); }

  bool BindGalaxyData(ReadinessReporter& reporter);
  bool WaitForRelease(ReadinessReporter& reporter);

  // The paths the component opens for a galaxy name (empty when none).
  static oStringA GalaxyFilePath(const char* galaxyName, bool serverVariant);
  static oStringA StarSystemsFilePath(const char* galaxyName);

  SystemAccess& Access() { return access_; }
  SystemRequestCache& Requests() { return requests_; }
  SectorCellCache& Cells() { return cells_; }
  JobQueue* GetWorkerQueue() const { return workerQueue_; }
  const StarData* Catalogue() const { return catalogue_; }
  oStringA NameFromNumberInClass(uint64_t number, uint32_t nameClass) const;

  // IGalaxy.
  bool IsLoaded() const override { return access_.IsReady(); }
  const char* GetGalaxyName() const override { return galaxyName_.Text(); }
  bool IsGalaxyFileLoaded() const override { return galaxyFile_.IsLoaded(); }
  ResourceOverlayNode* GetGalaxyFileNode() const override { return galaxyFile_.Node(); }
  ResourceOverlay* GetGalaxyFileHandle() const override { return galaxyFile_.Handle(); }
  bool IsStarSystemsFileLoaded() const override { return starSystemsFile_.IsLoaded(); }
  ResourceOverlayNode* GetStarSystemsFileNode() const override { return starSystemsFile_.Node(); }
  ResourceOverlay* GetStarSystemsFileHandle() const override { return starSystemsFile_.Handle(); }
  bool IsStarSystemsFileMissing() const override;
  oStringA AuthoredSystemName(const char* systemName) const override;
  const void* AuthoredSystemRecord(const char* systemName) const override;
  const void* OverrideAuthoredRecord(SystemAddress address) const override;

  // IGalaxyModel.
  oStringA FormatGeneratedName(uint64_t number, uint32_t nameClass) const override;
  oStringA GeneratedName(uint64_t number) const override;
  bool HasOverride(SystemAddress address) const override { return GetOverride(address) != nullptr; }
  bool HasOverridesInCell(SystemAddress cell) const override;
  const OverrideRecord* GetOverride(SystemAddress address) const override;
  double PopulationMapValue(SystemAddress address) const override { return Queries().PopulationMapValue(address); }
  uint32_t DensityQuery(SystemAddress address) const override { return Queries().DensityQuery(address); }
  double CellMass(SystemAddress cell) const override { return Queries().CellMass(cell); }
  uint64_t CellMassFixed(SystemAddress cell) const override { return Queries().CellMassFixed(cell); }
  double PlaneDensityReal(SystemAddress cell) const override { return Queries().PlaneDensityValue(cell); }
  uint32_t PlaneDensity(SystemAddress cell) const override { return Queries().PlaneDensity(cell); }
  uint32_t CoreDensity(SystemAddress cell) const override { return Queries().CoreDensity(cell); }

  // IGalaxySectors, from the density model (0 before it is bound): the
  // population map and the share of the column in the cell's height band
  // as the two volume values, that share with 15 fraction bits as the
  // sector density, and the plane density (capped at 1) as the star
  // probability.
  float VolumeDensity(SystemAddress cell) const override;
  float SecondVolumeValue(SystemAddress cell) const override;
  uint32_t SectorDensity(SystemAddress cell) const override;
  float StarProbability(SystemAddress cell) const override;
  // The model's column values: what a column's cells share worked out once
  // for a run of them.
  void ColumnVolumeValues(const SystemAddress* cells, size_t n, float* volume, float* second) const override;
  SectorCellCache* SectorCells() override { return &cells_; }

  // IStarCatalogueInfo (0 before the catalogue is bound).
  int32_t HeaderInt144() const override;
  int32_t HeaderInt148() const override;
  float HeaderFloat140() const override;
  uint32_t HeaderWord100() const override;
  uint32_t HeaderWord104() const override;

  // IRegionOfPosition: through the regions service when there is one.
  uint16_t RegionOfPosition(const float point[3]) const override;
  void SetRegionSource(const IRegionOfPosition* regions) { regionSource_.store(regions, std::memory_order_release); }
  // The built regions: requests resolved from now on are named with them,
  // and the access tests take region ids from `regions`.
  void AttachRegions(const RegionIndex* index, const IRegionOfPosition* regions);
  const GalaxyDensityMap* Density() const { return density_; }

 private:
  GalaxyModelQueries Queries() const { return GalaxyModelQueries(density_, catalogue_); }
  ISystemOverrides* Overrides() const;
  template <class T>
  T HeaderValue(uint32_t offset) const;

  const GalaxySystemParams* params_;
  oStringA galaxyName_;
  bool serverVariant_ = false;
  SectorCellCache cells_;
  SystemNames names_{nullptr, nullptr};
  SystemNames regionNames_{nullptr, nullptr};
  SystemRequestCache requests_;
  SystemAccess access_;
  InterfaceRef<ISystemOverrides> overrides_;
  GalaxyResourceFile galaxyFile_;
  GalaxyResourceFile starSystemsFile_;
  const GalaxyDensityMap* density_ = nullptr;
  StarData* catalogue_ = nullptr;
  // The density queries of the generators, registered from the start and
  // bound with the galaxy data before SystemAccess becomes ready (the
  // generators read it only after that).
  GalaxyModelQueries model_{nullptr, nullptr};
  size_t catalogueSize_ = 0;
  JobQueue* workerQueue_ = nullptr;
  std::atomic<const IRegionOfPosition*> regionSource_{nullptr};
  StandInGalaxySettings settings_;
  bool filesOpened_ = false;
  // The authored systems read so far, by lower-case name (cleared when the
  // star-systems file closes).
  struct AuthoredCache;
  std::unique_ptr<AuthoredCache> authoredCache_;
  void CloseStarSystems();
};
