// The galaxy service, overrides and time lapse as components: the stand-in
// galaxy loaded through the resource system, the shutdown reasons, the
// paths, a missing galaxy name, failed and missing files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "galaxy/sectors/sector_cell.h"
#include "galaxy/service/system_overrides_component.h"
#include "galaxy/service/time_lapse_component.h"
#include "galaxy/service/tutorial_galaxy_activity.h"
#include "galaxy_world.h"
#include "src/core/resource/resource_overlay.h"

namespace galaxy_test {
namespace {

// The system after Sol (index 1) in Sol's cell.
SystemAddress SolsNeighbour() { return SystemAddress(kSol.Value() | (uint64_t{1} << (44u - 3u * kSol.CellLevel()))); }

// The tests share one order: StartSystems first, since NewObject needs the factory made there and
// Params allocates from the resource arena, then the object, then RunUntil to let the loads
// finish. Two tests differ on purpose: FilePaths starts nothing, and FailedFiles starts on its own
// temporary root.
class GalaxySystemTest : public GalaxyWorld {
 protected:
  // A galaxy object with the overrides, the galaxy service and a time lapse.
  GameObject* NewGalaxy(const GalaxySystemParams* params) {
    return NewObject({{SystemOverridesComponent::kClassKey},
                      {GalaxySystem::kClassKey, params, sizeof(GalaxySystemParams)},
                      {KeyOf(TimeLapseComponent::kClassName)}});
  }
  // Streamed into the assertions around RunUntil, so a timeout prints what the object was still
  // waiting for. The text is built only when the assertion fails.
  std::string Reason(GameObject* object) { return object->ReadinessText().Text(); }
};

TEST_F(GalaxySystemTest, StandInGalaxyBecomesReadyThroughTheResourceSystem) {
  StartSystems();
  GameObject* object = NewGalaxy(Params("StandInGalaxy"));
  ASSERT_NE(object, nullptr);
  GalaxySystem* galaxy = Find<GalaxySystem>(object);
  ASSERT_NE(galaxy, nullptr);
  // Loading takes several passes, so both states are polled. The assertion ends the test here on a
  // timeout, before anything below reads galaxy data that was not bound.
  ASSERT_TRUE(RunUntil([&] { return galaxy->IsLoaded() && object->IsActive(); })) << Reason(object);

  EXPECT_TRUE(galaxy->IsGalaxyFileLoaded());
  EXPECT_STREQ(galaxy->GetGalaxyName(), "StandInGalaxy");
  SystemRequestRef sol = galaxy->Access().GetSystem(kSol);
  ASSERT_TRUE(sol);
  EXPECT_STREQ(sol.GetName().Text(), "Sol");
  // The stand-in overrides hold Sol: found through the galaxy model.
  EXPECT_TRUE(galaxy->HasOverride(kSol));
  EXPECT_TRUE(galaxy->HasOverridesInCell(kSol.CellPart()));
  // The neighbour lies in the same cell as Sol, so a lookup that stopped at the cell would wrongly
  // answer true here.
  EXPECT_FALSE(galaxy->HasOverride(SolsNeighbour()));
  // False although Sol's cell does hold overrides: the address still carries its system index and
  // was not reduced with CellPart, so it matches no cell entry.
  EXPECT_FALSE(galaxy->HasOverridesInCell(SolsNeighbour()));
  // The interfaces are found on the owner.
  EXPECT_EQ(object->ProvideInterface<IGalaxy>(), static_cast<IGalaxy*>(galaxy));
  // Compared by address: whoever looks the interface up works on the service's own access object,
  // including its restricted state, and not on a copy.
  EXPECT_EQ(object->ProvideInterface<SystemAccess>(), &galaxy->Access());
  auto* lapse = object->ProvideInterface<ITimeLapse>();
  ASSERT_NE(lapse, nullptr);
  EXPECT_EQ(lapse->GetFactor(), 1.0f);
}

TEST_F(GalaxySystemTest, DensityQueriesOfACellComeFromTheBoundModel) {
  StartSystems();
  GameObject* object = NewGalaxy(Params("StandInGalaxy"));
  ASSERT_NE(object, nullptr);
  GalaxySystem* galaxy = Find<GalaxySystem>(object);
  ASSERT_NE(galaxy, nullptr);
  auto* sectors = object->ProvideInterface<IGalaxySectors>();
  ASSERT_EQ(sectors, static_cast<IGalaxySectors*>(galaxy));
  const SystemAddress solCell = kSol.CellPart();
  // The queries below are made for level 0 cells, so the centre of Sol's cell is turned back into
  // an address at that level.
  const SystemAddress plane = SystemAddress::CellFromPosition(solCell.CellCentreLY(), 0);
  // No pass has run since the object was made, so the queries must cope with an absent model by
  // answering zero.
  EXPECT_EQ(sectors->SectorDensity(plane), 0u) << "nothing before the model is bound";
  EXPECT_EQ(sectors->VolumeDensity(plane), 0.0f);
  // A column of cells from 350 LY below the plane's cell to 350 above
  // (more than the service asks the model for at once) and a cell of
  // another column: each answers its single queries.
  std::vector<SystemAddress> column;
  // The offset runs from -35 to +35 cells: k = 0 is 350 LY below, k = 35 is the plane's own cell
  // and k = 70 is 350 LY above.
  for (uint32_t k = 0; k < 71; ++k) {
    column.push_back(SystemAddress::Pack(plane.FullX(), plane.FullY() - 35 + k, plane.FullZ(), 0));
  }
  // This 72nd entry breaks the run of equal X and Z, so the service cannot treat the whole array
  // as one column.
  column.push_back(SystemAddress::Pack(plane.FullX() + 700, plane.FullY(), plane.FullZ(), 0));
  // Filled with -1 so that a slot the call leaves unwritten is told apart from one answered with
  // 0.
  std::vector<float> volume(column.size(), -1.0f), second(column.size(), -1.0f);
  sectors->ColumnVolumeValues(column.data(), column.size(), volume.data(), second.data());
  EXPECT_EQ(volume[0], 0.0f) << "nothing before the model is bound";
  EXPECT_EQ(second.back(), 0.0f);
  ASSERT_TRUE(RunUntil([&] { return galaxy->IsLoaded() && object->IsActive(); })) << Reason(object);
  sectors->ColumnVolumeValues(column.data(), column.size(), volume.data(), second.data());
  for (size_t k = 0; k < column.size(); ++k) {
    SCOPED_TRACE(k);
    // Exact equality is meant: the batched path has to give the very same floats as the single
    // query, also across the borders between its batches and for the stray last cell.
    EXPECT_EQ(volume[k], sectors->VolumeDensity(column[k]));
    EXPECT_EQ(second[k], sectors->SecondVolumeValue(column[k]));
  }
  EXPECT_GT(second[35], second[0]) << "the plane's cell holds more of its column than one far below";

  const oVector4 c = plane.CellCentreLY();
  // Y is the height above the plane, the same axis the column above steps along. X and Z stay
  // those of the plane's cell, so only height can explain the lower density.
  const oVector4 high(c.x(), c.y() + 3000.0f, c.z(), 0.0f);
  const SystemAddress above = SystemAddress::CellFromPosition(high, 0);
  EXPECT_GT(sectors->SectorDensity(plane), 0u);
  EXPECT_LT(sectors->SectorDensity(above), sectors->SectorDensity(plane)) << "the density falls off above the plane";
  // The second value is the sector density scaled by 1/32768; a density of 16384 would give 0.5.
  // Dividing by a power of two adds no rounding, which is why the floats can be compared exactly.
  EXPECT_EQ(sectors->SecondVolumeValue(plane), static_cast<float>(sectors->SectorDensity(plane)) / 32768.0f);
  EXPECT_GT(sectors->VolumeDensity(plane), 0.0f);
  EXPECT_LE(sectors->VolumeDensity(plane), 1.0f);
  EXPECT_GE(sectors->StarProbability(plane), 0.0f);
  EXPECT_LE(sectors->StarProbability(plane), 1.0f);
}

// The sky's settings tables name stars of the galaxy: a name the catalogue
// does not know would be dropped from the sky without a word.
TEST_F(GalaxySystemTest, TheSettingsTablesNameStarsOfTheLoadedGalaxy) {
  StartSystems();
  GameObject* object = NewGalaxy(Params("StandInGalaxy"));
  GalaxySystem* galaxy = Find<GalaxySystem>(object);
  ASSERT_NE(galaxy, nullptr);
  ASSERT_TRUE(RunUntil([&] { return galaxy->IsLoaded() && object->IsActive(); })) << Reason(object);
  const auto* settings = object->ProvideInterface<IGalaxySettings>();
  ASSERT_NE(settings, nullptr);
  // Goes the full way from name to address to resolved request and back to the name. An ASSERT
  // inside the lambda leaves just the lambda, so one bad name does not keep the remaining ones
  // from being tested.
  auto known = [&](const char* name) {
    SCOPED_TRACE(name);
    const SystemAddress address = galaxy->Catalogue()->FindByName(name, false);
    ASSERT_NE(address.Value(), 0u);
    SystemRequestRef request = galaxy->Access().GetSystem(address);
    ASSERT_TRUE(request && request.Resolve());
    // The comparison respects case, so a table entry that finds its star through a different
    // spelling still fails here.
    EXPECT_STREQ(request.GetName().Text(), name);
  };
  // Without this an empty table would skip the loop and pass with nothing tested.
  ASSERT_GT(settings->NamedObjectCount(), 0u);
  for (size_t i = 0; i < settings->NamedObjectCount(); ++i) known(settings->NamedObjects()[i]);
  ASSERT_EQ(settings->OutlineSetCount(), 1u);
  const OutlineSetEntry& set = settings->OutlineSets()[0];
  EXPECT_EQ(set.setId, StandInGalaxySettings::kOutlineSetId);
  ASSERT_GT(set.pairCount, 0u);
  for (size_t p = 0; p < set.pairCount; ++p) {
    EXPECT_STRNE(set.pairs[p][0], set.pairs[p][1]) << "a line between two stars";
    known(set.pairs[p][0]);
    known(set.pairs[p][1]);
  }
}

// WaitForRelease is called directly on the living galaxy, which lets the test hold references and
// see each reason in turn. Requests are reported before cells, so the references have to be
// dropped in that order to reach both messages.
TEST_F(GalaxySystemTest, ShutdownWaitsForRequestsThenCells) {
  StartSystems();
  GameObject* object = NewGalaxy(Params("StandInGalaxy"));
  GalaxySystem* galaxy = Find<GalaxySystem>(object);
  ASSERT_TRUE(RunUntil([&] { return galaxy->IsLoaded(); })) << Reason(object);
  SystemRequestRef sol = galaxy->Access().GetSystem(kSol);
  SectorCellRef cell = galaxy->Cells().GetCell(kSol);
  ASSERT_TRUE(sol);
  // Each poll uses a fresh reporter, so the text compared belongs to that call alone.
  auto poll = [&](const char* when, bool ready, const std::string& reason) {
    ReadinessReporter reporter(true);
    EXPECT_EQ(galaxy->WaitForRelease(reporter), ready) << when;
    EXPECT_EQ(std::string(reporter.Text().Text()), reason) << when;
  };
  ASSERT_EQ(galaxy->Requests().Count(), 1u);
  poll("one request", false, "Waiting for container 'm_systemRequests' with 1 element.");
  // Assigning an empty reference drops the last holder of the request. The container empties and
  // the next poll moves on to the cells.
  sol = SystemRequestRef();
  // The count is read and not written down as a number, because holding one cell may keep others
  // alive. The expected text follows it: 1 gives "1 element.", 3 would give "3 elements.".
  const uint32_t cells = galaxy->Cells().CellCount();
  ASSERT_GE(cells, 1u);
  poll("cells alive", false,
       "Waiting for container 'm_sectors' with " + std::to_string(cells) + (cells == 1 ? " element." : " elements."));
  cell = SectorCellRef();
  // Letting go of the one cell reference must bring the whole count to zero, however many cells
  // there were.
  ASSERT_EQ(galaxy->Cells().CellCount(), 0u);
  poll("all released", true, "");
  // The call that reports success has also let go of the galaxy file, so the handle is gone
  // afterwards.
  EXPECT_EQ(galaxy->GetGalaxyFileHandle(), nullptr);
}

// The path functions are static, so no systems are started, and TearDown returns at once. The name
// serves as both folder and file name; the server variant changes the galaxy file but shares the
// star systems file. An empty or null name gives an empty path and not a path with a gap in it.
TEST_F(GalaxySystemTest, FilePaths) {
  const struct {
    const char* name;
    bool server;
    const char* galaxy;
    const char* starSystems;
  } cases[] = {
      {"Milky", false, "Win32/Shared/Kilnstar/Galaxies/Milky/Milky",
       "Win32/Shared/Kilnstar/Galaxies/Milky/StarSystems/StarSystems"},
      {"Milky", true, "Win32/Shared/Kilnstar/Galaxies/Milky/MilkyServer",
       "Win32/Shared/Kilnstar/Galaxies/Milky/StarSystems/StarSystems"},
      {"", false, "", ""},
      {nullptr, true, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(GalaxySystem::GalaxyFilePath(c.name, c.server).Text(), c.galaxy);
    EXPECT_STREQ(GalaxySystem::StarSystemsFilePath(c.name).Text(), c.starSystems);
  }
}

TEST_F(GalaxySystemTest, NoGalaxyNameOpensNothingAndWaits) {
  StartSystems();
  GameObject* object = NewGalaxy(Params(nullptr));
  GalaxySystem* galaxy = Find<GalaxySystem>(object);
  // That something does not happen cannot be polled for, so a fixed number of passes gives a
  // mistaken load the chance to show.
  for (int i = 0; i < 20; ++i) Pass();
  EXPECT_FALSE(galaxy->IsLoaded());
  EXPECT_EQ(galaxy->GetGalaxyFileHandle(), nullptr);
  EXPECT_EQ(galaxy->GetStarSystemsFileHandle(), nullptr);
  ReadinessReporter reporter(true);
  // Called directly to obtain the reason text, which has to name the missing configuration.
  EXPECT_FALSE(galaxy->BindGalaxyData(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("No galaxy is configured"), std::string::npos);
  // Shutdown skips the closing step.
  ReadinessReporter quiet;
  EXPECT_TRUE(galaxy->WaitForRelease(quiet));
}

TEST_F(GalaxySystemTest, FailedFilesAreNamedWithTheirFailure) {
  // A galaxy file of garbage, no overrides and no star-systems file.
  const std::string galaxies = temp_.Path() + "/Win32/Shared/Kilnstar/Galaxies/Broken";
  // The tree under the temporary folder mirrors the data root, because StartSystems below makes
  // that folder the root of all resource paths.
  std::filesystem::create_directories(galaxies);
  std::ofstream(galaxies + "/Broken.ovl", std::ios::binary) << "not a packed resource file";
  StartSystems(temp_.Path());
  GameObject* object = NewGalaxy(Params("Broken"));
  GalaxySystem* galaxy = Find<GalaxySystem>(object);
  auto* overrides = Find<SystemOverridesComponent>(object);
  // The three loads fail independently, so the wait covers all of them; -1 is the failed load
  // state. The null test comes first because the galaxy's handle may not exist before the first
  // passes.
  ASSERT_TRUE(RunUntil([&] {
    return galaxy->GetGalaxyFileHandle() != nullptr && galaxy->GetGalaxyFileHandle()->GetLoadState() == -1 &&
           overrides->File().HasFailed() && galaxy->GetStarSystemsFileHandle()->GetLoadState() == -1;
  }));
  EXPECT_FALSE(galaxy->IsLoaded());
  ReadinessReporter reporter(true);
  EXPECT_FALSE(galaxy->BindGalaxyData(reporter));
  const std::string reason = reporter.Text().Text();
  EXPECT_NE(reason.find("Overlay Win32/Shared/Kilnstar/Galaxies/Broken/Broken failed to load: "), std::string::npos)
      << reason;
  // A failed file must not be reported as still being waited for, or a permanent error would look
  // like a slow load.
  EXPECT_EQ(reason.find("Waiting for"), std::string::npos) << reason;
  ReadinessReporter overridesReason(true);
  EXPECT_FALSE(overrides->ReadinessPhase1(overridesReason));
  EXPECT_NE(std::string(overridesReason.Text().Text()).find("Overrides/Overrides failed to load"), std::string::npos)
      << overridesReason.Text().Text();
  EXPECT_TRUE(galaxy->IsStarSystemsFileMissing());
}

TEST_F(GalaxySystemTest, OverridesLookups) {
  StartSystems();
  GameObject* object = NewGalaxy(Params("StandInGalaxy"));
  auto* overrides = Find<SystemOverridesComponent>(object);
  ASSERT_TRUE(RunUntil([&] { return overrides->IsReady(); }));
  const OverrideRecord* sol = overrides->GetOverride(kSol);
  ASSERT_NE(sol, nullptr);
  EXPECT_EQ(sol->address, kSol.Value());
  // A cell without an entry answers null; the cell test takes the cell
  // address, not a system address.
  EXPECT_EQ(overrides->GetOverride(SystemAddress::FromGalacticUnits(0, 0, 0, 7)), nullptr);
  EXPECT_TRUE(overrides->HasOverridesInCell(kSol.CellPart()));
  // Sol's cell has an entry, so this null comes from the search within the cell, unlike the
  // missing cell above.
  EXPECT_EQ(overrides->GetOverride(SolsNeighbour()), nullptr);
  EXPECT_FALSE(overrides->HasOverridesInCell(SolsNeighbour()));
}

TEST(TimeLapse, FactorsOfTheLevels) {
  const struct {
    int32_t level;
    float factor;
  } cases[] = {{-3, 0.0f}, {0, 0.0f}, {1, 1.0f}, {2, 60.0f}, {5, 86400.0f}, {8, 315360000.0f}, {9, 315360000.0f}};
  // Levels outside the table are clamped: -3 answers like 0, and 9 answers like 8.
  for (const auto& c : cases) EXPECT_EQ(TimeLapseComponent::FactorOfLevel(c.level), c.factor) << c.level;
}

}  // namespace
}  // namespace galaxy_test

namespace galaxy_test {
namespace {

// An owner that offers one SystemAccess.
class AccessOwner final : public IActivityOwner {
 public:
  // The pointer is borrowed, so the access object has to outlive this owner. Any other interface
  // id is answered with null.
  explicit AccessOwner(SystemAccess* access) : access_(access) {}
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    return id == InterfaceIdFor<SystemAccess>() ? access_ : nullptr;
  }

 private:
  SystemAccess* access_;
};

TEST_F(GalaxySystemTest, TutorialActivityRestrictsAccessWhileItRuns) {
  StartSystems();
  // List B holds Sol's catalogue id only in restricted mode; list A is empty.
  GameObject* object = NewGalaxy(Params("StandInGalaxy"));
  GalaxySystem* galaxy = Find<GalaxySystem>(object);
  ASSERT_TRUE(RunUntil([&] { return galaxy->IsLoaded(); }));
  // The same request is tested before, during and after the activity, which shows that
  // accessibility is worked out at each call and not stored in the request.
  SystemRequestRef sol = galaxy->Access().GetSystem(kSol);
  ASSERT_TRUE(galaxy->Access().IsAccessible(sol));
  AccessOwner owner(&galaxy->Access());
  auto* factory = static_cast<ActivityFactory*>(
      FactoryRegistry::Find(gActivityFactoryRegistry, TutorialGalaxyActivity::kFactoryKey));
  ASSERT_NE(factory, nullptr);
  Activity* activity = factory->Create(&owner, nullptr, 0);
  ASSERT_NE(activity, nullptr);
  EXPECT_STREQ(activity->TypeName(), "TutorialGalaxyActivity");
  activity->StartAll();
  EXPECT_TRUE(galaxy->Access().IsRestricted());
  EXPECT_FALSE(galaxy->Access().IsAccessible(sol)) << "list B is empty";
  activity->StopAll();
  EXPECT_FALSE(galaxy->Access().IsRestricted());
  EXPECT_TRUE(galaxy->Access().IsAccessible(sol));
  // The activity came as a raw pointer, so the test destroys it itself, while the owner on the
  // stack still exists.
  activity->Destroy();
}

}  // namespace
}  // namespace galaxy_test

namespace galaxy_test {
namespace {

TEST_F(GalaxySystemTest, OneGalaxyServiceAtATime) {
  StartSystems();
  GameObject* first = NewObject({{GalaxySystem::kClassKey, Params("StandInGalaxy"), sizeof(GalaxySystemParams)}});
  ASSERT_NE(Find<GalaxySystem>(first), nullptr);
  // The pool holds one: a second object gets no galaxy service.
  GameObject* second = NewObject({{GalaxySystem::kClassKey, Params("StandInGalaxy"), sizeof(GalaxySystemParams)}});
  // Either outcome is accepted: creation may fail as a whole, or give an object without the
  // component.
  EXPECT_TRUE(second == nullptr || Find<GalaxySystem>(second) == nullptr);
}

}  // namespace
}  // namespace galaxy_test
