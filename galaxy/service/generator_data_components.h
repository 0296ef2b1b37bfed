// The generator data components: each loads one data file under
// "Win32/Shared/Kilnstar/" (or, for the metadata, the galaxy file), walks
// its typed resources once in readiness phase 1 with the tables of the
// generator data library, and offers the table through its interface on
// the owner: PeriodicTableComponent (IPeriodicTable), CompoundTableComponent
// (ICompoundTable, waits for IPeriodicTable), ReactionTableComponent
// (IReactionTable), StationQuantityComponent (IStationQuantTable) and
// StationNamesComponent (IStationNames), which wait silently for the faction
// service, NebulaDatabaseComponent (INebulaDatabase, opens its file in its
// first readiness check), SystemMetaDataComponent (ISystemMetaData and
// ISystemMetaDataMarker, from the galaxy file once IGalaxy has it),
// PlanetColoursComponent (IPlanetColours, the "Colours" swatches, and
// RingColourPalettes, the file's "RingPalettes" record; both empty until
// the file is read) and
// AtmosphereColoursComponent (IAtmosphereColours, from its creation value).
//
// A file that is missing or not loaded yet is the readiness reason; one that
// failed is named with its failure text. Phase 3 releases the file and
// empties the tables. Hooks and phases run on the game thread; the tables
// are read-only once ready and may be read from generator jobs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "galaxy/generatordata/atmosphere_colours.h"
#include "galaxy/generatordata/colour_swatch_collection.h"
#include "galaxy/generatordata/compound_table.h"
#include "galaxy/generatordata/faction_lookup.h"
#include "galaxy/generatordata/nebula_database.h"
#include "galaxy/generatordata/periodic_table.h"
#include "galaxy/generatordata/planet_colours.h"
#include "galaxy/generatordata/reaction_table.h"
#include "galaxy/generatordata/ring_colour_palettes.h"
#include "galaxy/generatordata/station_names.h"
#include "galaxy/generatordata/station_quant_table.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/service/galaxy_resource_file.h"
#include "src/core/memory/ptr32.h"

class IGalaxy;

// The common shape: the file, its wait reason, the visit of its resources
// and the teardown.
class GeneratorDataComponent : public ComponentBase {
 public:
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  void OnAttached() override;
  bool IsLoaded() const { return loaded_; }
  const GalaxyResourceFile& File() const { return file_; }
  // Lines about skipped records.
  const std::vector<oStringA>& Notes() const { return notes_; }

 protected:
  GeneratorDataComponent(GameObject* owner, const void* data, const char* path, bool openAtStart)
      : ComponentBase(owner, data), path_(path), openAtStart_(openAtStart) {}
  // Before the file is looked at (false: not ready, with or without a
  // reason).
  virtual bool Prerequisites(ReadinessReporter&) { return true; }
  // Once the file is loaded, before the visit.
  virtual bool BeforeVisit(ReadinessReporter&) { return true; }
  // One resource of the file (every tag: the component keeps its own).
  virtual void Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset,
                     uint32_t size) = 0;
  virtual void Finish() {}
  virtual void Teardown() {}
  void OpenFile();

  std::vector<oStringA> notes_;

 private:
  const char* path_;
  bool openAtStart_;
  GalaxyResourceFile file_;
  bool loaded_ = false;
};

// The resource arena as one record view (slots are arena offsets).
RecordView ArenaContents();
// The view of one loaded resource's block: arena offsets inside the block
// only (a slot that points elsewhere in the arena is outside).
RecordView BlockContents(const BoundResource& resource);

class PeriodicTableComponent final : public GeneratorDataComponent {
 public:
  static constexpr const char* kClassName = "PeriodicTableComponent";
  static constexpr uint32_t kClassKey = 0x5FE65642u;
  static constexpr const char* kPath = "Win32/Shared/Kilnstar/PeriodicTable\\PeriodicTable";
  PeriodicTableComponent(GameObject* owner, const void* data);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  PeriodicTable& Table() { return *table_; }

 protected:
  void Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset, uint32_t size) override;
  void Finish() override { table_->SetReady(); }
  void Teardown() override;

 private:
  std::unique_ptr<PeriodicTable> table_;
};

class CompoundTableComponent final : public GeneratorDataComponent {
 public:
  static constexpr const char* kClassName = "CompoundTableComponent";
  static constexpr uint32_t kClassKey = 0xFA00D6BDu;
  static constexpr const char* kPath = "Win32/Shared/Kilnstar/Compounds\\Compounds";
  CompoundTableComponent(GameObject* owner, const void* data);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  CompoundTable& Table() { return *table_; }

 protected:
  bool BeforeVisit(ReadinessReporter& reporter) override;
  void Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset, uint32_t size) override;
  void Finish() override;
  void Teardown() override;

 private:
  InterfaceRef<IPeriodicTable> elements_;
  std::unique_ptr<CompoundTable> table_;
};

class ReactionTableComponent final : public GeneratorDataComponent {
 public:
  static constexpr const char* kClassName = "ReactionTableComponent";
  static constexpr uint32_t kClassKey = 0x604EB74Du;
  static constexpr const char* kPath = "Win32/Shared/Kilnstar/Reactions\\Reactions";
  ReactionTableComponent(GameObject* owner, const void* data);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  ReactionTable& Table() { return *table_; }

 protected:
  void Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset, uint32_t size) override;
  void Finish() override { table_->SetReady(); }
  void Teardown() override;

 private:
  std::unique_ptr<ReactionTable> table_;
};

// The station components: both open "StationGeneration" and wait silently
// for the faction service.
class StationQuantityComponent final : public GeneratorDataComponent {
 public:
  static constexpr const char* kClassName = "StationQuantityComponent";
  static constexpr uint32_t kClassKey = 0x17E3A21Cu;
  static constexpr const char* kPath = "Win32/Shared/Kilnstar/StationGeneration\\StationGeneration";
  StationQuantityComponent(GameObject* owner, const void* data);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  StationQuantTable& Table() { return *table_; }

 protected:
  bool Prerequisites(ReadinessReporter& reporter) override;
  void Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset, uint32_t size) override;
  void Finish() override { table_->SetReady(); }
  void Teardown() override;

 private:
  InterfaceRef<FactionLookup> factions_;
  std::unique_ptr<StationQuantTable> table_;
};

class StationNamesComponent final : public GeneratorDataComponent {
 public:
  static constexpr const char* kClassName = "StationNamesComponent";
  static constexpr uint32_t kClassKey = 0x40D09B5Du;
  StationNamesComponent(GameObject* owner, const void* data);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  StationNames& Table() { return *table_; }

 protected:
  bool Prerequisites(ReadinessReporter& reporter) override;
  void Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset, uint32_t size) override;
  void Finish() override { table_->SetReady(); }
  void Teardown() override;

 private:
  InterfaceRef<FactionLookup> factions_;
  std::unique_ptr<StationNames> table_;
};

class NebulaDatabaseComponent final : public GeneratorDataComponent {
 public:
  static constexpr const char* kClassName = "NebulaDatabaseComponent";
  static constexpr uint32_t kClassKey = 0xC76479E4u;
  static constexpr const char* kPath = "Win32/Shared/Kilnstar/Nebulae\\Nebulae";
  NebulaDatabaseComponent(GameObject* owner, const void* data);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  NebulaDatabase& Table() { return *table_; }

 protected:
  void Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset, uint32_t size) override;
  void Finish() override { table_->SetReady(); }
  void Teardown() override;

 private:
  std::unique_ptr<NebulaDatabase> table_;
};

// A sign that the metadata component exists.
class ISystemMetaDataMarker {
 public:
  static constexpr const char* kInterfaceName = "ISystemMetaDataMarker";

 protected:
  ~ISystemMetaDataMarker() = default;
};

class SystemMetaDataComponent final : public ComponentBase, public ISystemMetaDataMarker {
 public:
  static constexpr const char* kClassName = "SystemMetaDataComponent";
  static constexpr uint32_t kClassKey = 0xD0403FBDu;
  SystemMetaDataComponent(GameObject* owner, const void* data);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnDeactivated() override;
  SystemMetaDataTable& Table() { return *table_; }
  const std::vector<oStringA>& Notes() const { return notes_; }

 private:
  InterfaceRef<IGalaxy> galaxy_;
  std::unique_ptr<SystemMetaDataTable> table_;
  std::vector<oStringA> notes_;
};

class PlanetColoursComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "PlanetColoursComponent";
  static constexpr uint32_t kClassKey = 0xCA91D2F9u;
  static constexpr const char* kPath = "Win32/Shared/Kilnstar/PlanetColours/PlanetColours";
  PlanetColoursComponent(GameObject* owner, const void* data);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  PlanetColours& Colours() { return colours_; }
  const RingColourPalettes& Rings() const { return rings_; }

 private:
  GalaxyResourceFile file_;
  ColourSwatchCollection swatches_;
  PlanetColours colours_;
  RingColourPalettes rings_;
  bool bound_ = false;
};

// Creation value: {word, word, Ptr32 to RGB byte triples, u32 count}.
struct AtmosphereColourList {
  uint32_t words[2];
  Ptr32<const uint8_t> triples;
  uint32_t count;
};
static_assert(sizeof(AtmosphereColourList) == 16, "AtmosphereColourList is the 16-byte colour list");

class AtmosphereColoursComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "AtmosphereColoursComponent";
  static constexpr uint32_t kClassKey = 0xC472E181u;
  AtmosphereColoursComponent(GameObject* owner, const void* data);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnDeactivated() override { colours_.ClearColours(); }
  AtmosphereColours& Colours() { return colours_; }

 private:
  AtmosphereColours colours_;
};
