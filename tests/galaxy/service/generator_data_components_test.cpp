// The generator data components over the packed stand-in data: all nine
// ready with the stand-in factions, the wait reasons (a missing file, the
// unbound IPeriodicTable, the silent faction wait, the metadata's IGalaxy),
// the station names through the component, and the pools' block release.
#include "galaxy/service/generator_data_components.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "galaxy/generatordata/nebula_names.h"
#include "galaxy/service/system_overrides_component.h"
#include "galaxy_world.h"
#include "src/core/memory/resource_arena.h"

namespace galaxy_test {
namespace {

class GeneratorDataTest : public GalaxyWorld {
 protected:
  void StartWithFactions(const std::string& root = "") { StartSystems(root); }
  // The colour list of the atmosphere component: three colours in the arena.
  const AtmosphereColourList* ColourList() {
    ResourceArena* arena = ResourceArena::Get();
    auto* triples = static_cast<uint8_t*>(arena->Allocate(9));
    const uint8_t bytes[9] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    std::memcpy(triples, bytes, 9);
    arenaBlocks_.push_back(triples);
    list_.triples = triples;
    list_.count = 3;
    return &list_;
  }
  std::string Reason(ComponentBase& component) {
    ReadinessReporter reporter(true);
    EXPECT_FALSE(component.ReadinessPhase1(reporter));
    return reporter.Text().Text();
  }

  AtmosphereColourList list_{};
};

TEST_F(GeneratorDataTest, AllNineComponentsBecomeReadyOnTheStandInData) {
  StartWithFactions();
  GameObject* object = NewObject({FactionRegistryPart(),
                                  {SystemOverridesComponent::kClassKey},
                                  {GalaxySystem::kClassKey, Params("StandInGalaxy"), sizeof(GalaxySystemParams)},
                                  {PeriodicTableComponent::kClassKey},
                                  {CompoundTableComponent::kClassKey},
                                  {ReactionTableComponent::kClassKey},
                                  {StationQuantityComponent::kClassKey},
                                  {StationNamesComponent::kClassKey},
                                  {NebulaDatabaseComponent::kClassKey},
                                  {SystemMetaDataComponent::kClassKey},
                                  {PlanetColoursComponent::kClassKey},
                                  {AtmosphereColoursComponent::kClassKey, ColourList(), sizeof(AtmosphereColourList)}});
  ASSERT_NE(object, nullptr);
  ASSERT_TRUE(RunUntil([&] { return object->IsActive(); })) << object->ReadinessText().Text();

  auto* elements = object->ProvideInterface<IPeriodicTable>();
  ASSERT_NE(elements, nullptr);
  EXPECT_TRUE(elements->IsReady());
  const PeriodicElement* hydrogen = elements->ElementByNumber(1);
  ASSERT_NE(hydrogen, nullptr);
  EXPECT_EQ(elements->ElementByName("hydrogen"), hydrogen);
  auto* compounds = object->ProvideInterface<ICompoundTable>();
  ASSERT_NE(compounds, nullptr);
  EXPECT_TRUE(compounds->IsReady());
  EXPECT_GT(compounds->MolarMass(oStringA("Corundum")), 0.0f);
  EXPECT_TRUE(object->ProvideInterface<IReactionTable>()->IsReady());
  EXPECT_TRUE(object->ProvideInterface<IStationQuantTable>()->IsReady());
  EXPECT_TRUE(object->ProvideInterface<IStationNames>()->IsReady());
  EXPECT_TRUE(object->ProvideInterface<INebulaDatabase>()->IsReady());
  auto* metadata = object->ProvideInterface<ISystemMetaData>();
  ASSERT_NE(metadata, nullptr);
  EXPECT_NE(metadata->FindMetaData(kSol.Value()), nullptr);
  EXPECT_NE(object->ProvideInterface<ISystemMetaDataMarker>(), nullptr);
  // Its second interface names a volume nebula's volumes, a dark one's none.
  auto* nebulae = object->ProvideInterface<INebulaNames>();
  ASSERT_NE(nebulae, nullptr);
  const NebulaNameRecord* volume = nebulae->Find({2, 7, 0x1234});
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->highName, StandInNebulaNames::kHighVolume);
  EXPECT_EQ(volume->lowName, StandInNebulaNames::kLowVolume);
  EXPECT_EQ(nebulae->Find({4, 7, 0x1234}), nullptr);
  auto* planets = Find<PlanetColoursComponent>(object);
  ASSERT_NE(planets->Colours().Bound(), nullptr);
  EXPECT_GT(planets->Colours().Bound()->Count(), 0u);
  auto* atmosphere = object->ProvideInterface<IAtmosphereColours>();
  ASSERT_NE(atmosphere, nullptr);
  EXPECT_EQ(atmosphere->ClassColour(1).g, 1.0f);
  // Nothing of the stand-in data was skipped.
  for (ComponentBase* component : object->Components()) {
    if (auto* data = dynamic_cast<GeneratorDataComponent*>(component)) {
      EXPECT_TRUE(data->Notes().empty()) << data->Notes().front().Text();
    }
  }
  // The same seed twice gives the same station name.
  auto* names = object->ProvideInterface<IStationNames>();
  const oHashSet<oStringA> none;
  bool gaveUp = false;
  const oStringA first = names->UniqueName(77, 1, 1, 0, 5000, false, none, &gaveUp);
  EXPECT_FALSE(first.IsEmpty());
  EXPECT_STREQ(names->UniqueName(77, 1, 1, 0, 5000, false, none, &gaveUp).Text(), first.Text());
}

TEST_F(GeneratorDataTest, WaitReasons) {
  StartWithFactions(temp_.Path());  // no data files at all
  GameObject* object = NewObject({{PeriodicTableComponent::kClassKey},
                                  {CompoundTableComponent::kClassKey},
                                  {StationQuantityComponent::kClassKey},
                                  {SystemMetaDataComponent::kClassKey}});
  auto* elements = Find<PeriodicTableComponent>(object);
  ASSERT_TRUE(RunUntil([&] { return elements->File().HasFailed(); }));
  // A missing file is named with its failure, not reported as loading.
  const std::string missing = Reason(*elements);
  EXPECT_NE(missing.find("Overlay Win32/Shared/Kilnstar/PeriodicTable\\PeriodicTable failed to load"),
            std::string::npos)
      << missing;
  // The station component waits silently for the faction service.
  EXPECT_EQ(Reason(*Find<StationQuantityComponent>(object)), "");
  // The metadata waits for IGalaxy.
  EXPECT_EQ(Reason(*Find<SystemMetaDataComponent>(object)), "Waiting for interface IGalaxy that isn't bound");
}

TEST_F(GeneratorDataTest, CompoundsWaitForAnUnboundPeriodicTable) {
  StartWithFactions();
  GameObject* object = NewObject({{CompoundTableComponent::kClassKey}});
  auto* compounds = Find<CompoundTableComponent>(object);
  ASSERT_TRUE(RunUntil([&] { return compounds->File().IsLoaded(); }));
  EXPECT_EQ(Reason(*compounds), "Waiting for interface IPeriodicTable that isn't bound");
}

TEST_F(GeneratorDataTest, PoolBlocksGoBelowFourFifths) {
  StartWithFactions();
  ComponentType<PeriodicTableComponent> type("PoolProbe", 20);
  std::vector<ComponentBase*> made;
  for (int i = 0; i < 40; ++i) made.push_back(type.Create(nullptr, nullptr));
  ASSERT_EQ(type.Pool()->TotalCapacity(), 40u);
  // Freeing the second block's twenty: live 20 of 40 is below 32 once the
  // block is wholly free, so it goes; the reserved block stays.
  for (int i = 39; i >= 20; --i) type.Destroy(made[static_cast<size_t>(i)]);
  EXPECT_EQ(type.Pool()->TotalCapacity(), 20u);
  for (int i = 19; i >= 0; --i) type.Destroy(made[static_cast<size_t>(i)]);
  EXPECT_EQ(type.Pool()->TotalCapacity(), 20u);
}

}  // namespace
}  // namespace galaxy_test

namespace galaxy_test {
namespace {

// A resource's view holds its own block only: a slot naming another place
// of the arena is outside (the readers refuse it instead of reading there).
TEST_F(GeneratorDataTest, ABlockViewHoldsItsBlockOnly) {
  StartWithFactions();
  ResourceArena* arena = ResourceArena::Get();
  auto* other = static_cast<uint8_t*>(arena->Allocate(64));
  auto* block = static_cast<uint8_t*>(arena->Allocate(64));
  arenaBlocks_.push_back(other);
  arenaBlocks_.push_back(block);
  BoundResource bound;
  bound.data = block + 16;
  bound.offset = arena->OffsetOf(block + 16);
  bound.size = 48;
  bound.blockStart = arena->OffsetOf(block);
  const RecordView view = BlockContents(bound);
  const struct {
    uint32_t offset;
    uint32_t length;
    bool held;
  } cases[] = {
      {arena->OffsetOf(block), 4, true},       // before the data, inside the block
      {bound.offset, 48, true},                // the data to the block's end
      {bound.offset, 49, false},               // one byte past the end
      {arena->OffsetOf(other), 4, false},      // another block of the arena
      {arena->OffsetOf(block) - 1, 1, false},  // the byte before the block
      {0, 4, false},                           // null
  };
  for (const auto& c : cases) EXPECT_EQ(view.Holds(c.offset, c.length), c.held) << c.offset << "+" << c.length;
  const char* text = nullptr;
  std::memcpy(other, "outside", 8);
  EXPECT_FALSE(view.TextAt(arena->OffsetOf(other), &text));
}

}  // namespace
}  // namespace galaxy_test
