/*
 * Registers the component factories and resource kinds of the generator data at start-up and takes
 * them back at shutdown. Register fills State with owning pointers, and Unregister resets them one
 * by one, so the order of its lines is the order of destruction. The registered_ flag makes a
 * repeated call of either do nothing, and the destructor calls Unregister for an owner that did
 * not.
 */
#include "galaxy/service/generator_data_module.h"

#include "engine/objects/component_type.h"
#include "galaxy/generatordata/resonance_tables.h"
#include "galaxy/service/generator_data_components.h"
#include "src/core/resource/resource_type_info.h"

namespace {

constexpr uint32_t kPoolBlock = 20;

// Takes ownership of the pointer that RegisterResourceType returns, so resetting the result
// destroys the kind.
std::unique_ptr<GenericResourceType> Kind(const char* typeName, const char* tag) {
  return std::unique_ptr<GenericResourceType>(RegisterResourceType("Project", typeName, 1, tag));
}

// Reads the name and key from the class itself, so a component type needs kClassName and kClassKey
// to be registered here.
template <class T>
std::unique_ptr<ComponentType<T>> Factory() {
  return std::make_unique<ComponentType<T>>(T::kClassName, kPoolBlock, FixedPool::kUnlimitedBlocks, T::kClassKey);
}

}  // namespace

// Defined here so that the header needs none of the component types. Its pointers are null until
// Register runs and again after Unregister.
struct GeneratorDataModule::State {
  std::unique_ptr<ComponentType<PlanetColoursComponent>> planetColours;
  std::unique_ptr<GenericResourceType> ringPalettes;
  std::unique_ptr<ComponentType<PeriodicTableComponent>> periodic;
  std::unique_ptr<GenericResourceType> element;
  std::unique_ptr<ComponentType<CompoundTableComponent>> compounds;
  std::unique_ptr<GenericResourceType> compound;
  std::unique_ptr<ComponentType<ReactionTableComponent>> reactions;
  std::unique_ptr<GenericResourceType> reaction;
  // The ratio tables are registered through free functions and leave no object to own, so a flag
  // records that they need undoing.
  bool ratioTables = false;
  std::unique_ptr<ComponentType<StationQuantityComponent>> quantities;
  std::unique_ptr<GenericResourceType> station;
  std::unique_ptr<ComponentType<StationNamesComponent>> names;
  std::unique_ptr<GenericResourceType> snames;
  std::unique_ptr<ComponentType<NebulaDatabaseComponent>> nebulae;
  std::unique_ptr<GenericResourceType> nebulaKind;
  std::unique_ptr<GenericResourceType> metaKinds[5];
  std::unique_ptr<ComponentType<SystemMetaDataComponent>> metadata;
  std::unique_ptr<ComponentType<AtmosphereColoursComponent>> palette;
};

GeneratorDataModule::GeneratorDataModule() : state_(std::make_unique<State>()) {}

// Has to be defined where State is complete, since destroying the unique_ptr deletes it.
GeneratorDataModule::~GeneratorDataModule() { Unregister(); }

void GeneratorDataModule::Register() {
  // A second run would build each new factory before the assignment destroys the old one, leaving
  // two under the same key for a moment.
  if (registered_) return;
  State& s = *state_;
  s.planetColours = Factory<PlanetColoursComponent>();
  s.ringPalettes = Kind("RingColourPalettes", RingColourPalettes::kTag);
  s.periodic = Factory<PeriodicTableComponent>();
  s.element = Kind("PeriodicElement", "element");
  s.compounds = Factory<CompoundTableComponent>();
  s.compound = Kind("Compound", "compound");
  s.reactions = Factory<ReactionTableComponent>();
  s.reaction = Kind("Reaction", "reaction");
  RegisterGeneratorDataTables();
  s.ratioTables = true;
  s.quantities = Factory<StationQuantityComponent>();
  s.station = Kind("StationQuantTable", "station");
  s.names = Factory<StationNamesComponent>();
  s.snames = Kind("StationNames", "snames");
  s.nebulae = Factory<NebulaDatabaseComponent>();
  s.nebulaKind = Kind("NebulaDatabase", "nebulae");
  s.metaKinds[0] = Kind("SystemMetaDataTable", "sysmeta");
  s.metaKinds[1] = Kind("SystemMetaGeneration", "sysmetagen");
  s.metaKinds[2] = Kind("AuthoredMetaData", "sdbm");
  s.metaKinds[3] = Kind("SystemOverrideNames", "systemNames");
  s.metaKinds[4] = Kind("SystemsWithDescriptions", "sysDesc");
  s.metadata = Factory<SystemMetaDataComponent>();
  s.palette = Factory<AtmosphereColoursComponent>();
  registered_ = true;
}

void GeneratorDataModule::Unregister() {
  if (!registered_) return;
  State& s = *state_;
  // Each factory is reset before the resource kinds its component reads, here and in the groups
  // below.
  s.periodic.reset();
  s.element.reset();
  s.compounds.reset();
  s.compound.reset();
  s.reactions.reset();
  s.reaction.reset();
  if (s.ratioTables) UnregisterGeneratorDataTables();
  s.ratioTables = false;
  s.quantities.reset();
  s.station.reset();
  s.names.reset();
  s.snames.reset();
  s.nebulae.reset();
  s.nebulaKind.reset();
  s.palette.reset();
  s.planetColours.reset();
  s.ringPalettes.reset();
  // The metadata mirror last.
  s.metadata.reset();
  for (auto& kind : s.metaKinds) kind.reset();
  // With the flag cleared and State itself kept, Register can be called again.
  registered_ = false;
}
