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
// All nine own their table through one template, TableComponent, which
// makes it and registers it under its interface; the six read from their
// own file share the file's walk (GeneratorDataComponent) too.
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
#include "galaxy/generatordata/nebula_names.h"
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
  virtual void Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset, uint32_t size) = 0;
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

// A component that owns one table and offers it on its owner through
// Interface: the nine components below. Base is ComponentBase, or
// GeneratorDataComponent for the tables read from their own data file;
// its constructor takes the owner and data block, then baseArguments. The
// table is made with the component; EmptyTable puts a new, empty one in its
// place.
template <class Base, class TableType, class Interface>
class TableComponent : public Base {
 public:
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    ComponentBase::RegisterInterface<Interface>(registry, static_cast<Interface*>(table_.get()), clearing);
  }
  TableType& Table() { return *table_; }

 protected:
  template <class... BaseArguments>
  TableComponent(GameObject* owner, const void* data, BaseArguments... baseArguments)
      : Base(owner, data, baseArguments...), table_(std::make_unique<TableType>()) {}
  void EmptyTable() { table_ = std::make_unique<TableType>(); }

  std::unique_ptr<TableType> table_;
};

// The tables read from a data file: ready once every resource of the file
// has been visited, emptied when phase 3 releases the file.
template <class TableType, class Interface>
class GeneratorTableComponent : public TableComponent<GeneratorDataComponent, TableType, Interface> {
 protected:
  using TableComponent<GeneratorDataComponent, TableType, Interface>::TableComponent;
  void Finish() override { this->table_->SetReady(); }
  void Teardown() override { this->EmptyTable(); }
};

class PeriodicTableComponent final : public GeneratorTableComponent<PeriodicTable, IPeriodicTable> {
 public:
  static constexpr const char* kClassName = "PeriodicTableComponent";
  static constexpr uint32_t kClassKey = 0x5FE65642u;
  static constexpr const char* kPath = "Win32/Shared/Kilnstar/PeriodicTable\\PeriodicTable";
  PeriodicTableComponent(GameObject* owner, const void* data) : GeneratorTableComponent(owner, data, kPath, true) {}

 protected:
  void Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset, uint32_t size) override;
};

class CompoundTableComponent final : public GeneratorTableComponent<CompoundTable, ICompoundTable> {
 public:
  static constexpr const char* kClassName = "CompoundTableComponent";
  static constexpr uint32_t kClassKey = 0xFA00D6BDu;
  static constexpr const char* kPath = "Win32/Shared/Kilnstar/Compounds\\Compounds";
  CompoundTableComponent(GameObject* owner, const void* data) : GeneratorTableComponent(owner, data, kPath, true) {}

 protected:
  bool BeforeVisit(ReadinessReporter& reporter) override;
  void Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset, uint32_t size) override;
  // The list is sorted before the table is ready.
  void Finish() override;

 private:
  InterfaceRef<IPeriodicTable> elements_;
};

class ReactionTableComponent final : public GeneratorTableComponent<ReactionTable, IReactionTable> {
 public:
  static constexpr const char* kClassName = "ReactionTableComponent";
  static constexpr uint32_t kClassKey = 0x604EB74Du;
  static constexpr const char* kPath = "Win32/Shared/Kilnstar/Reactions\\Reactions";
  ReactionTableComponent(GameObject* owner, const void* data) : GeneratorTableComponent(owner, data, kPath, true) {}

 protected:
  void Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset, uint32_t size) override;
};

// The station components: both open "StationGeneration" and wait silently
// for the faction service.
class StationQuantityComponent final : public GeneratorTableComponent<StationQuantTable, IStationQuantTable> {
 public:
  static constexpr const char* kClassName = "StationQuantityComponent";
  static constexpr uint32_t kClassKey = 0x17E3A21Cu;
  static constexpr const char* kPath = "Win32/Shared/Kilnstar/StationGeneration\\StationGeneration";
  StationQuantityComponent(GameObject* owner, const void* data) : GeneratorTableComponent(owner, data, kPath, true) {}

 protected:
  bool Prerequisites(ReadinessReporter& reporter) override;
  void Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset, uint32_t size) override;

 private:
  InterfaceRef<FactionLookup> factions_;
};

class StationNamesComponent final : public GeneratorTableComponent<StationNames, IStationNames> {
 public:
  static constexpr const char* kClassName = "StationNamesComponent";
  static constexpr uint32_t kClassKey = 0x40D09B5Du;
  StationNamesComponent(GameObject* owner, const void* data)
      : GeneratorTableComponent(owner, data, StationQuantityComponent::kPath, true) {}

 protected:
  bool Prerequisites(ReadinessReporter& reporter) override;
  void Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset, uint32_t size) override;

 private:
  InterfaceRef<FactionLookup> factions_;
};

class NebulaDatabaseComponent final : public GeneratorTableComponent<NebulaDatabase, INebulaDatabase> {
 public:
  static constexpr const char* kClassName = "NebulaDatabaseComponent";
  static constexpr uint32_t kClassKey = 0xC76479E4u;
  static constexpr const char* kPath = "Win32/Shared/Kilnstar/Nebulae\\Nebulae";
  // The file is opened in the first readiness check.
  NebulaDatabaseComponent(GameObject* owner, const void* data) : GeneratorTableComponent(owner, data, kPath, false) {}

 protected:
  void Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset, uint32_t size) override;
};

// A sign that the metadata component exists.
class ISystemMetaDataMarker {
 public:
  static constexpr const char* kInterfaceName = "ISystemMetaDataMarker";

 protected:
  ~ISystemMetaDataMarker() = default;
};

// The metadata service: the authored per-system table (ISystemMetaData)
// and, as its second interface, the nebulae's volume names (INebulaNames;
// the stand-in names until authored nebula records exist).
class SystemMetaDataComponent final : public TableComponent<ComponentBase, SystemMetaDataTable, ISystemMetaData>,
                                      public ISystemMetaDataMarker {
 public:
  static constexpr const char* kClassName = "SystemMetaDataComponent";
  static constexpr uint32_t kClassKey = 0xD0403FBDu;
  SystemMetaDataComponent(GameObject* owner, const void* data);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  const std::vector<oStringA>& Notes() const { return notes_; }

 private:
  InterfaceRef<IGalaxy> galaxy_;
  std::vector<oStringA> notes_;
  StandInNebulaNames nebulaNames_;
};

class PlanetColoursComponent final : public TableComponent<ComponentBase, PlanetColours, IPlanetColours> {
 public:
  static constexpr const char* kClassName = "PlanetColoursComponent";
  static constexpr uint32_t kClassKey = 0xCA91D2F9u;
  static constexpr const char* kPath = "Win32/Shared/Kilnstar/PlanetColours/PlanetColours";
  PlanetColoursComponent(GameObject* owner, const void* data) : TableComponent(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  PlanetColours& Colours() { return Table(); }
  const RingColourPalettes& Rings() const { return rings_; }

 private:
  GalaxyResourceFile file_;
  ColourSwatchCollection swatches_;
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

class AtmosphereColoursComponent final : public TableComponent<ComponentBase, AtmosphereColours, IAtmosphereColours> {
 public:
  static constexpr const char* kClassName = "AtmosphereColoursComponent";
  static constexpr uint32_t kClassKey = 0xC472E181u;
  AtmosphereColoursComponent(GameObject* owner, const void* data);
  void OnDeactivated() override { table_->ClearColours(); }
  AtmosphereColours& Colours() { return Table(); }
};
