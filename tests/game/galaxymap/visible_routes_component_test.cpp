// The visible routes of the map over the stand-in galaxy: its waits, direct
// and searched definitions one a frame, unknown names, a search that ends
// elsewhere, empty and broken files.
#include "game/galaxymap/visible_routes_component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "galaxy/systems/star_system_services.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"
#include "standin_galaxy_services.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/standin_generator_data/pack_writer.h"

namespace visible_routes_component_test {

// Puts components on live objects in a test world. The galaxy is registered only when a test calls
// BuildGalaxy, so a test can also watch the component wait without one.
class VisibleRoutesWorld : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    // Set before the base SetUp runs, so that the arena is started with this size.
    arenaMegabytes_ = 256;
    ObjectWorld::SetUp();
  }
  // The galaxy's services are let go while the arena they may have used is still running.
  void BeforeArenaStops() override { galaxy_.Release(); }
  void BuildGalaxy() {
    std::string error;
    ASSERT_TRUE(galaxy_.Build(&error)) << error;
    galaxy_.Register(global_);
  }
  // A component with jump ranges A and B, its file's items arrived.
  VisibleRoutesComponent* Make(float rangeA, float rangeB) {
    // The component's data block has range B as its third word and range A as its fourth, the
    // reverse of the parameter order.
    const float words[4] = {0.0f, 0.0f, rangeB, rangeA};
    // The prototype is kept in the fixture's list, so it outlives this call along with the object
    // created from it.
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Map"));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(VisibleRoutesComponent::kClassKey, words, sizeof(words)));
    GameObject* object = GameObject::FromHandle(Create(*prototypes_.back()));
    if (object == nullptr) return nullptr;
    object->GoLive();
    // The query yields an untyped pointer to the IVisibleRoutes part of the component. It has to
    // be cast to that interface first; the second cast then adjusts the address to the whole
    // component, which a direct cast would not do.
    return static_cast<VisibleRoutesComponent*>(
        static_cast<IVisibleRoutes*>(object->QueryInterface(InterfaceIdFor<IVisibleRoutes>())));
  }
  // The reporter is taken by reference and read inside the body, so it already holds the text that
  // the check in the first argument wrote.
  static std::string Wait(bool passed, const ReadinessReporter& reporter) {
    EXPECT_FALSE(passed);
    return reporter.Text().IsEmpty() ? std::string() : std::string(reporter.Text().Text());
  }
  // Runs updates until the component is done; false at the hang guard.
  static bool RunUntilDone(VisibleRoutesComponent& routes, int limit = 1000) {
    // The limit turns a build that never finishes into a failed test instead of an endless loop.
    for (int i = 0; i < limit; ++i) {
      if (routes.Update(0.016f)) return true;
    }
    return false;
  }
  std::vector<std::string> Names(const IVisibleRoutes::Route& route) {
    std::vector<std::string> names;
    for (const SystemRequestRef& system : route) names.push_back(system.GetName().Text());
    return names;
  }

  map_test::StandInGalaxyServices galaxy_;
  ComponentType<VisibleRoutesComponent> type_{VisibleRoutesComponent::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                              VisibleRoutesComponent::kClassKey};
};

TEST_F(VisibleRoutesWorld, ChecksWaitForTheGalaxyThenItsAccessAndNaming) {
  VisibleRoutesComponent* routes = Make(10.0f, 1000.0f);
  ASSERT_NE(routes, nullptr);
  ReadinessReporter reporter(true);
  EXPECT_NE(Wait(routes->ReadinessPhase1(reporter), reporter).find("IGalaxy"), std::string::npos);
  // A new reporter, so that the text found can only come from the second check.
  ReadinessReporter second(true);
  EXPECT_NE(Wait(routes->ReadinessPhase2(second), second).find("ISystemAccess"), std::string::npos);
  EXPECT_FALSE(routes->InPass());
  EXPECT_FALSE(routes->IsReady());
  // Started at 9 so that a zero afterwards shows that GetStats wrote it.
  uint32_t count = 9, failed = 9;
  float b = 0.0f, a = 0.0f;
  routes->GetStats(&count, &failed, &b, &a);
  EXPECT_EQ(count, 0u);
  EXPECT_FLOAT_EQ(b, 1000.0f) << "the third word";
  EXPECT_FLOAT_EQ(a, 10.0f) << "the fourth word";
}

TEST_F(VisibleRoutesWorld, DefinitionsBecomeRoutesOneAFrameAndUnknownNamesAreSkipped) {
  BuildGalaxy();
  // One definition for each outcome: the first is direct and loses its unknown name, leaving three
  // systems; the second is left with one system, too few for a route; the third has to be
  // searched.
  const std::vector<uint8_t> file = visible_routes::WriteDatabase({
      {1, true, {"Sol", "No Such Star", "Sirius", "Procyon"}},
      {2, true, {"Sol", "No Such Star"}},
      {3, false, {"Sol", "Sirius"}},
  });
  VisibleRoutesComponent* routes = Make(10.0f, 1000.0f);
  ASSERT_NE(routes, nullptr);
  EXPECT_FALSE(routes->Update(0.016f)) << "nothing before the file has loaded";
  routes->OnItemsArrived(file.data(), file.size());
  ReadinessReporter reporter(true);
  ASSERT_TRUE(routes->ReadinessPhase1(reporter));
  ASSERT_TRUE(routes->ReadinessPhase2(reporter)) << reporter.Text().Text();
  EXPECT_TRUE(routes->InPass());
  ASSERT_EQ(routes->Definitions(), 3u);

  // With the regions not ready an update does no work and takes no definition, so the frame count
  // below starts only after the flag is set back.
  galaxy_.region.ready = false;
  EXPECT_FALSE(routes->Update(0.016f));
  EXPECT_TRUE(routes->Routes().empty()) << "waits for the regions";
  galaxy_.region.ready = true;

  // From here each update is one step. The first turns definition 1 into a route, the second drops
  // definition 2 and returns to kTakeNext, and the third takes definition 3 and stops in kResolve,
  // since a search needs further frames.
  EXPECT_FALSE(routes->Update(0.016f));
  ASSERT_EQ(routes->Routes().size(), 1u);
  EXPECT_EQ(Names(routes->Routes()[0]), (std::vector<std::string>{"Sol", "Sirius", "Procyon"}));
  EXPECT_FALSE(routes->Update(0.016f));
  EXPECT_EQ(routes->Routes().size(), 1u) << "one known name gives no route";
  EXPECT_EQ(routes->BuildState(), VisibleRoutesComponent::kTakeNext);
  EXPECT_FALSE(routes->Update(0.016f));
  EXPECT_EQ(routes->BuildState(), VisibleRoutesComponent::kResolve) << "the next frame takes the next definition";

  ASSERT_TRUE(RunUntilDone(*routes));
  EXPECT_TRUE(routes->IsReady());
  ASSERT_EQ(routes->Routes().size(), 2u);
  const IVisibleRoutes::Route& searched = routes->Routes()[1];
  // Only the ends of the searched route are fixed by the definition; the systems between them
  // depend on the search, so just a minimum length is checked.
  ASSERT_GE(searched.size(), 2u);
  EXPECT_EQ(Names(searched).front(), "Sol");
  EXPECT_EQ(Names(searched).back(), "Sirius");
  uint32_t count = 0, failed = 9;
  float a = 0.0f, b = 0.0f;
  routes->GetStats(&count, &failed, &b, &a);
  EXPECT_EQ(count, 2u);
  // The dropped definition 2 counts neither as a route nor as a failure.
  EXPECT_EQ(failed, 0u);

  routes->OnDeactivated();
  EXPECT_TRUE(routes->Routes().empty());
  EXPECT_FALSE(routes->InPass());
}

TEST_F(VisibleRoutesWorld, EmptyBrokenAndUnreachableFilesGiveNoRoutes) {
  BuildGalaxy();
  const std::vector<uint8_t> searched = visible_routes::WriteDatabase({{5, false, {"Sol", "Sirius"}}});
  std::vector<uint8_t> broken = visible_routes::WriteDatabase({{6, true, {"Sol", "Sirius"}}});
  // The last name ends the data, so this removes its terminator and two letters, leaving "Siri"
  // with no end. The reader then refuses the whole database, not just that name.
  broken.resize(broken.size() - 3);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    float rangeA;
    size_t definitions;
    uint32_t failed;
  };
  // The failed count is for searches that end elsewhere. A file that cannot be read gives no
  // definitions, so it leaves the count at 0 and reports through LoadError.
  const Case cases[] = {
      {"an empty file", visible_routes::WriteDatabase({}), 10.0f, 0, 0},
      {"a file cut short", broken, 10.0f, 0, 0},
      {"a search that cannot reach the last system (1 LY jumps)", searched, 1.0f, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VisibleRoutesComponent* routes = Make(c.rangeA, 1000.0f);
    ASSERT_NE(routes, nullptr);
    routes->OnItemsArrived(c.file.data(), c.file.size());
    EXPECT_EQ(routes->Definitions(), c.definitions);
    // The broken file is recognised by its size. The searched file holds the same names uncut, so
    // it is three bytes longer, and the empty one is shorter.
    EXPECT_EQ(routes->LoadError().empty(), c.file.size() != broken.size());
    ReadinessReporter reporter(true);
    ASSERT_TRUE(routes->ReadinessPhase2(reporter)) << reporter.Text().Text();
    if (c.definitions == 0) {
      EXPECT_TRUE(routes->Update(0.016f)) << "the first update ends";
    } else {
      ASSERT_TRUE(RunUntilDone(*routes));
    }
    // A failed search still completes the component; readiness means that the work is over, not
    // that routes exist.
    EXPECT_TRUE(routes->IsReady());
    uint32_t count = 9, failed = 9;
    float a = 0.0f, b = 0.0f;
    routes->GetStats(&count, &failed, &b, &a);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(failed, c.failed);
    EXPECT_TRUE(routes->ReadinessPhase3(reporter));
    EXPECT_EQ(routes->Definitions(), 0u);
    // The cases share one world, so each component leaves its pass before the next is made.
    routes->OnDeactivated();
  }
}

class NamedGalaxy final : public IGalaxy {
 public:
  // Becomes part of the routes file's path, so a test that changes it must do so before placing
  // the component.
  const char* name = "TestGalaxy";
  bool IsLoaded() const override { return true; }
  const char* GetGalaxyName() const override { return name; }
};

// The routes file read through the resource system from a folder the test
// fills.
class VisibleRoutesFile : public VisibleRoutesWorld {
 protected:
  void SetUp() override {
    VisibleRoutesWorld::SetUp();
    ASSERT_TRUE(folder_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    // Set only after both systems have started, so BeforeArenaStops skips their shutdown if an
    // assertion above ended SetUp early.
    started_ = true;
    type_.reset(RegisterResourceType("Project", "VisibleRouteDatabase", 1, "vrl"));
    UseRoot(folder_.Path());
    global_.Register(InterfaceIdFor<IGalaxy>(), static_cast<IGalaxy*>(&galaxy_));
  }
  // Undoes SetUp backwards: the resource type goes before the resource system it is registered
  // with, and the file system goes last.
  void BeforeArenaStops() override {
    VisibleRoutesWorld::BeforeArenaStops();
    if (!started_) return;
    type_.reset();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
  }
  static void UseRoot(const std::string& folder) {
    oStringA root;
    // The slash is added because paths are appended to the root: "/tmp/a" becomes "/tmp/a/". The
    // resource manager must already be running here.
    NormalisePath(root, oStringA((folder + "/").c_str()));
    ResourceManager::Get()->rootFolder = root;
  }
  bool WriteRoutes(const std::vector<VisibleRouteDefinition>& routes) {
    const std::vector<uint8_t> data = visible_routes::WriteDatabase(routes);
    BlockBuilder block;
    block.AppendBytes(data.data(), data.size());
    RecordPackWriter pack;
    // The type text joins the same three parts that SetUp registers, project, name and extension;
    // with a different text the item would not match the registered type.
    pack.AddItemBlock("VisibleRoutes", "Project:VisibleRouteDatabase:vrl", block);
    return pack.WriteFile(folder_.Path() +
                          "/Win32/Shared/Kilnstar/Galaxies/TestGalaxy/VisibleRoutes/VisibleRoutes.ovl");
  }
  // Polls start check 1 and the resource queue until it passes; false at
  // the hang guard.
  static bool LoadFile(VisibleRoutesComponent& routes) {
    // Nothing else drives loading in this test, so the queue is processed by hand after each
    // refused check.
    for (int i = 0; i < 2000; ++i) {
      ReadinessReporter reporter(true);
      if (routes.ReadinessPhase1(reporter)) return true;
      if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
    }
    return false;
  }

  test_support::TempFolder folder_{"visible_routes_file_"};
  bool started_ = false;
  // Hides the base fixture's member of the same name, as galaxy_ does below. The base still holds
  // the component type that Make relies on, and its own methods keep using its own galaxy.
  std::unique_ptr<GenericResourceType> type_;
  NamedGalaxy galaxy_;
};

TEST_F(VisibleRoutesFile, TheGalaxysRoutesFileIsAskedForOnPlacementAndReadOnceLoaded) {
  // The pack must be on disk before Make, because placing the component already asks for the file.
  ASSERT_TRUE(WriteRoutes({{1, true, {"Sol", "Sirius"}}, {2, false, {"Sol", "Procyon", "Altair"}}}));
  VisibleRoutesComponent* routes = Make(10.0f, 1000.0f);
  ASSERT_NE(routes, nullptr);
  EXPECT_TRUE(routes->File().IsOpen()) << "asked for when placed";
  EXPECT_NE(std::string(routes->File().Path().Text()).find("TestGalaxy/VisibleRoutes/VisibleRoutes"),
            std::string::npos);
  ASSERT_TRUE(LoadFile(*routes));
  EXPECT_TRUE(routes->LoadError().empty()) << routes->LoadError();
  EXPECT_EQ(routes->Definitions(), 2u);
  ReadinessReporter reporter(true);
  EXPECT_TRUE(routes->ReadinessPhase3(reporter));
  EXPECT_FALSE(routes->File().IsOpen()) << "released at shutdown";
  EXPECT_EQ(routes->Definitions(), 0u);
}

TEST_F(VisibleRoutesFile, TheStandInGalaxyHasItsRoutesFile) {
  // Both the root and the name are switched before Make for the same reason; the folder of SetUp
  // is not used here.
  UseRoot(STANDIN_GALAXY_DATA);
  galaxy_.name = "StandInGalaxy";
  VisibleRoutesComponent* routes = Make(10.0f, 1000.0f);
  ASSERT_NE(routes, nullptr);
  ASSERT_TRUE(LoadFile(*routes));
  EXPECT_TRUE(routes->LoadError().empty()) << routes->LoadError();
  EXPECT_EQ(routes->Definitions(), 2u);
}

}  // namespace visible_routes_component_test
