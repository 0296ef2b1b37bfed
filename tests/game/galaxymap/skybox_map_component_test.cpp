// The skybox map on a map object: its description's positions, its waits,
// the query radii from the density and visibility at the centre, a sky
// without stars, and the whole sky around Sol over the stand-in galaxy
// (named objects shown once, octree stars sorted into octants, outline
// sets, and a disable that empties it all).
#include "game/galaxymap/skybox_map_component.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/sectors/galaxy_sectors.h"
#include "game/interfaces/map_visibility.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/jobs/job_masks.h"
#include "src/core/jobs/job_system.h"
#include "standin_galaxy_services.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/one_queue_provider.h"

namespace skybox_map_component_test {

// Gives every address the same density, so a test steers the query radii with one number.
// SectorDensity is the same value scaled by 32768 and cut to an integer: 0.9 gives 29491.
class FixedDensity final : public IGalaxySectors {
 public:
  float density = 0.0f;
  // Borrowed, not owned. While it is null the component has no sector cells to build an octree
  // from.
  SectorCellCache* cells = nullptr;
  float VolumeDensity(SystemAddress) const override { return density; }
  float SecondVolumeValue(SystemAddress) const override { return density; }
  uint32_t SectorDensity(SystemAddress) const override { return static_cast<uint32_t>(density * 32768.0f); }
  float StarProbability(SystemAddress) const override { return 1.0f; }
  SectorCellCache* SectorCells() override { return cells; }
};

// One visibility distance for every address, so the expected radii do not depend on where the
// centre lies.
class FixedVisibility final : public IMapVisibility {
 public:
  float distance = 0.0f;
  float VisibilityDistance(SystemAddress) const override { return distance; }
};

// The accessors hand out pointers into the two vectors, so a test fills them before it makes the
// component; growing a vector later could leave an earlier pointer dangling.
class ListedSettings final : public IGalaxySettings {
 public:
  std::vector<const char*> named;
  std::vector<OutlineSetEntry> outlines;
  const OutlineSetEntry* OutlineSets() const override { return outlines.data(); }
  size_t OutlineSetCount() const override { return outlines.size(); }
  const char* const* NamedObjects() const override { return named.data(); }
  size_t NamedObjectCount() const override { return named.size(); }
};

// Lays out a description block as the header followed by its positions. The count is passed apart
// from the positions, so a test can build a block that claims more than it holds.
std::vector<uint8_t> Description(uint32_t skyEnabled, uint32_t count, const std::vector<SkyboxMapPosition>& positions) {
  std::vector<uint8_t> bytes(sizeof(SkyboxMapDescription) + positions.size() * sizeof(SkyboxMapPosition));
  const SkyboxMapDescription head{skyEnabled, count};
  std::memcpy(bytes.data(), &head, sizeof(head));
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (!positions.empty()) {
    std::memcpy(bytes.data() + sizeof(head), positions.data(), positions.size() * sizeof(SkyboxMapPosition));
  }
  return bytes;
}

class SkyboxMapWorld : public object_test::ObjectWorld {
 protected:
  // Builds a prototype holding only this component, creates an object from it and sets it live.
  // The prototype is stored in the fixture, so it outlives this call. Returns null if the handle
  // does not resolve, which callers check first.
  SkyboxMapComponent* Make(const std::vector<uint8_t>& description) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Map"));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(SkyboxMapComponent::kClassKey, description.data(),
                                                      static_cast<uint32_t>(description.size())));
    const GameObjectHandle handle = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(handle);
    if (object == nullptr) return nullptr;
    object->GoLive();
    // The cast goes through the interface type that was asked for. Casting the queried pointer
    // straight to the component would skip the pointer adjustment a base class can need.
    return static_cast<SkyboxMapComponent*>(
        static_cast<IKilnstarSkyboxMap*>(object->QueryInterface(InterfaceIdFor<IKilnstarSkyboxMap>())));
  }
  // Runs start check 2, expects it to hold the component back, and returns the reason it reported,
  // or an empty string if it gave none.
  std::string Wait(SkyboxMapComponent& sky) {
    ReadinessReporter reporter(true);
    EXPECT_FALSE(sky.ReadinessPhase2(reporter));
    return reporter.Text().IsEmpty() ? std::string() : std::string(reporter.Text().Text());
  }

  FixedDensity density_;
  FixedVisibility visibility_;
  ComponentType<SkyboxMapComponent> type_{SkyboxMapComponent::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                          SkyboxMapComponent::kClassKey};
};

// The conversion adds 49985, 40985 and 24105 to x, y and z: the first position's 1, 2, 3 become
// 49986, 40987, 24108. The three words that follow are carried over unchanged.
TEST_F(SkyboxMapWorld, TheDescriptionsPositionsAreMovedIntoMapCoordinatesWhenTheBlockHoldsThem) {
  const std::vector<SkyboxMapPosition> two = {{1, 2, 3, {7, 8, 9}}, {-10, 0, 5, {0, 0, 0}}};
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    bool enabled;
    size_t positions;
  };
  const std::vector<uint8_t> header = Description(1, 2, two);
  // A count too large for the block drops all positions, not just the surplus one, yet the sky
  // flag is still honoured. Five bytes do not even hold the header, so there the flag reads as
  // disabled.
  const Case cases[] = {
      {"two positions", header, true, 2},
      {"a count the block does not hold", Description(1, 3, two), true, 0},
      {"a block shorter than its header", std::vector<uint8_t>(header.begin(), header.begin() + 5), false, 0},
      {"sky disabled, no positions", Description(0, 0, {}), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SkyboxMapComponent* sky = Make(c.block);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->SkyEnabled(), c.enabled);
    ASSERT_EQ(static_cast<size_t>(sky->PositionsEnd() - sky->PositionsBegin()), c.positions);
    if (c.positions == 2) {
      const SkyboxMapPosition& p = sky->PositionsBegin()[0];
      EXPECT_FLOAT_EQ(p.x, 49986.0f);
      EXPECT_FLOAT_EQ(p.y, 40987.0f);
      EXPECT_FLOAT_EQ(p.z, 24108.0f);
      EXPECT_EQ(p.words[2], 9u);
      EXPECT_FLOAT_EQ(sky->PositionsBegin()[1].x, 49975.0f);
    }
  }
}

// The access is checked before the octree, so each step removes one obstacle and the reported
// reason moves on to the next. A registered access is not enough; it also has to be marked ready.
TEST_F(SkyboxMapWorld, StartCheckTwoWaitsForTheSystemAccessThenForItsOctree) {
  SectorCellCache cells(8);
  SystemRequestCache requests(cells, nullptr, nullptr);
  // The access uses the request cache and the cache uses the cells, so they are declared in that
  // order and destroyed in reverse.
  SystemAccess access(requests, nullptr, nullptr, {}, {});
  SkyboxMapComponent* sky = Make(Description(1, 0, {}));
  ASSERT_NE(sky, nullptr);
  EXPECT_NE(Wait(*sky).find("ISystemAccess"), std::string::npos) << "no access";
  global_.Register(InterfaceIdFor<SystemAccess>(), &access);
  EXPECT_NE(Wait(*sky).find("ISystemAccess"), std::string::npos) << "access not ready";
  access.SetReady(true);
  EXPECT_NE(Wait(*sky).find(GalaxyOctree::kNotReadyReason), std::string::npos) << "no cells, no queue";
  // While check 2 holds the component back it has joined no frame-end pass and made no octree.
  EXPECT_FALSE(sky->InFrameEndPass());
  EXPECT_EQ(sky->Octree(), nullptr);
}

// In a dense region levels 0 to 6 take the visibility distance and level 7 adds 2560 to it: 120 +
// 2560 = 2680. A sparse region ignores visibility. The densities used put 0.7 and 0.9 on the dense
// side and 0.2 on the sparse side.
TEST_F(SkyboxMapWorld, TheQueryRadiiComeFromTheDensityAndVisibilityAtTheCentre) {
  global_.Register(InterfaceIdFor<IGalaxySectors>(), static_cast<IGalaxySectors*>(&density_));
  global_.Register(InterfaceIdFor<IMapVisibility>(), static_cast<IMapVisibility*>(&visibility_));
  SkyboxMapComponent* sky = Make(Description(1, 0, {}));
  ASSERT_NE(sky, nullptr);
  const oVector4 centre(100.0f, 40960.0f, 25000.0f, 0.0f);
  visibility_.distance = 120.0f;
  density_.density = 0.9f;
  // Not forced, yet it takes effect, because the first centre counts as a move.
  sky->SetCentre(centre, false);
  EXPECT_EQ(sky->UpdateState(), SkyboxMapComponent::kNamedObjects);
  EXPECT_TRUE(sky->InFramePass());
  for (int level = 0; level < 7; ++level) EXPECT_FLOAT_EQ(sky->QueryRadii()[level], 120.0f) << level;
  EXPECT_FLOAT_EQ(sky->QueryRadii()[7], 2680.0f);

  // The same centre again changes nothing unless forced; a sparse region
  // then has the fixed radii.
  density_.density = 0.2f;
  // The density has changed but the centre has not, so the old radii stay until the call is
  // forced.
  sky->SetCentre(centre, false);
  EXPECT_FLOAT_EQ(sky->QueryRadii()[0], 120.0f) << "not moved";
  sky->SetCentre(centre, true);
  const float sparse[8] = {8, 30, 400, 800, 1600, 1600, 1600, 3000};
  for (int level = 0; level < 8; ++level) EXPECT_FLOAT_EQ(sky->QueryRadii()[level], sparse[level]) << level;
  density_.density = 0.7f;
  // The shift is made in x because x is small. Near 40960 neighbouring floats are about 0.004
  // apart, so adding 0.001 to y would round away and leave the centre unmoved.
  sky->SetCentre(oVector4(100.001f, 40960.0f, 25000.0f, 0.0f), false);
  EXPECT_FLOAT_EQ(sky->QueryRadii()[0], 120.0f) << "moved by 0.001 LY";
  sky->OnDeactivated();
  EXPECT_FALSE(sky->InFramePass());
}

// With the sky disabled there are no names to resolve and no stars to gather, yet the component
// still goes through the frame pass: setting a centre enters it, and a single Update reports the
// sky complete.
TEST_F(SkyboxMapWorld, ASkyWithoutStarsCompletesAtOnceAndTheStoppingSkyIgnoresItsClient) {
  SkyboxMapComponent* sky = Make(Description(0, 0, {}));
  ASSERT_NE(sky, nullptr);
  EXPECT_TRUE(sky->FrameEndUpdate(0.016f)) << "nothing to request";
  EXPECT_TRUE(sky->AreNamesResolved());
  sky->OnActivated();
  sky->SetCentre(oVector4(10.0f, 10.0f, 10.0f, 0.0f), true);
  EXPECT_EQ(sky->UpdateState(), SkyboxMapComponent::kIdle);
  EXPECT_TRUE(sky->InFramePass());
  EXPECT_TRUE(sky->Update(0.016f));
  EXPECT_TRUE(sky->IsSkyComplete());

  sky->SetClientFlag(true);
  EXPECT_TRUE(sky->ClientFlag());
  ReadinessReporter reporter(true);
  // Start check 3 is what puts the sky into its stopping state here. From then on ClientFlag reads
  // false, although the flag was set just before.
  EXPECT_TRUE(sky->ReadinessPhase3(reporter));
  EXPECT_TRUE(sky->IsStopping());
  EXPECT_FALSE(sky->ClientFlag()) << "false while stopping";
  // Clearing and setting the flag again shows that the flag cannot be raised anew while stopping,
  // not merely that its old value is hidden.
  sky->SetClientFlag(false);
  sky->SetClientFlag(true);
  EXPECT_FALSE(sky->ClientFlag());
  EXPECT_TRUE(sky->ReadinessPhase4(reporter));
  sky->OnDeactivated();
}

// The sky around Sol over the stand-in galaxy, with workers generating the
// octree's cells.
class SkyboxMapGalaxy : public SkyboxMapWorld {
 protected:
  // The order matters: the arena size is chosen before the base sets up, the workers exist before
  // a queue is made for them, and the services are registered before a test makes a component that
  // looks them up.
  void SetUp() override {
    arenaMegabytes_ = 256;
    SkyboxMapWorld::SetUp();
    std::string error;
    ASSERT_TRUE(galaxy_.Build(&error)) << error;
    ASSERT_TRUE(JobSystem::Init(4));
    uint32_t workers = 0;
    JobSystem::Instance()->StartWorkers(&workers, 0, 3, nullptr);
    // StartWorkers fills in the mask of the threads it started. A queue made with an empty mask
    // would have no thread to serve it, and the tests would only end at the time limit.
    ASSERT_NE(workers, 0u);
    workers_ = workers;
    JobQueue* queue = JobSystem::Instance()->CreateQueueNamed("Skybox map test queue", 8192, workers, 0);
    ASSERT_NE(queue, nullptr);
    queues_ = std::make_unique<test_support::OneQueueProvider>(queue);
    density_.cells = galaxy_.cells.get();
    // Dense at the centre, seen 40 LY far: small near cells, the bright
    // stars of the level-7 cells from 2600 LY.
    density_.density = 0.9f;
    visibility_.distance = 40.0f;
    galaxy_.Register(global_);
    global_.Register(InterfaceIdFor<IGalaxySectors>(), static_cast<IGalaxySectors*>(&density_));
    global_.Register(InterfaceIdFor<IGalaxySettings>(), static_cast<IGalaxySettings*>(&settings_));
    global_.Register(InterfaceIdFor<IMapVisibility>(), static_cast<IMapVisibility*>(&visibility_));
    global_.Register(InterfaceIdOf<IJobQueueProvider>(), static_cast<IJobQueueProvider*>(queues_.get()));
    sol_ = galaxy_.PositionOf("Sol");
  }
  // The base goes first, so the objects and the queue provider are gone before the job system they
  // rely on shuts down.
  void TearDown() override {
    SkyboxMapWorld::TearDown();
    JobSystem::Shutdown();
  }
  void BeforeArenaStops() override {
    queues_.reset();
    galaxy_.Release();
  }
  // Runs both hubs until done() holds; false at the hang guard.
  template <class Done>
  static bool RunHubsUntil(Done done) {
    // The condition is tested before the deadline, so one that already holds returns true without
    // running a frame. The steady clock keeps a change of system time from ending the wait early.
    // The number of frames varies, since the cells are generated on worker threads.
    const float frameTime = 0.016f;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      gFrameUpdateHub.Run(&frameTime);
      gFrameEndHub.Run(&frameTime);
    }
    return true;
  }
  map_test::StandInGalaxyServices galaxy_;
  std::unique_ptr<test_support::OneQueueProvider> queues_;
  uint32_t workers_ = 0;
  ListedSettings settings_;
  oVector4 sol_;
};

TEST_F(SkyboxMapGalaxy, TheSkyAroundSolShowsEachNamedStarOnceAndSortsTheStarsIntoOctants) {
  settings_.named = {"Sirius", "Procyon", "No Such Star"};
  // The outline entries keep only a pointer to these pairs, so the array is static and outlives
  // them.
  static const char* const kPairs[][2] = {{"Sirius", "Procyon"}, {"Sirius", "No Such Star"}};
  settings_.outlines = {{7, kPairs, 2}, {8, nullptr, 0}};
  SkyboxMapComponent* sky = Make(Description(1, 0, {}));
  ASSERT_NE(sky, nullptr);
  ReadinessReporter reporter(true);
  ASSERT_TRUE(sky->ReadinessPhase2(reporter)) << reporter.Text().Text();
  EXPECT_TRUE(sky->InFrameEndPass());
  ASSERT_TRUE(RunHubsUntil([&] { return sky->AreNamesResolved(); }));
  EXPECT_FALSE(sky->InFrameEndPass());
  // Three names are listed and only two exist, so two requests also show that an unknown name does
  // not hold up the rest.
  EXPECT_EQ(sky->NamedSystemRequests(), 2u) << "the unknown name is not requested";

  // The centre is set before the first frame builds the named objects: the
  // sky is still gathered.
  sky->OnActivated();
  sky->SetCentre(sol_, false);
  ASSERT_TRUE(RunHubsUntil([&] { return sky->IsSkyComplete(); }));
  EXPECT_FALSE(sky->InFramePass());
  EXPECT_EQ(sky->UpdateState(), SkyboxMapComponent::kIdle);
  EXPECT_EQ(sky->NamedObjects().size(), 2u);

  // Outline sets: the pair with an unknown star is dropped, an empty set is
  // kept.
  ASSERT_EQ(sky->OutlineSets().size(), 2u);
  EXPECT_EQ(sky->PendingOutlineSets(), 0u);
  // Looks the set up by its id, since the order in which the sets are finished is not assumed.
  const SkyOutlineSet& outline = sky->OutlineSets()[0].setId == 7 ? sky->OutlineSets()[0] : sky->OutlineSets()[1];
  ASSERT_EQ(outline.setId, 7u);
  ASSERT_EQ(outline.lines.size(), 1u);
  const oVector4 sirius = galaxy_.PositionOf("Sirius");
  const oVector4 procyon = galaxy_.PositionOf("Procyon");
  EXPECT_FLOAT_EQ(outline.lines[0].start[0], sirius.x());
  EXPECT_FLOAT_EQ(outline.lines[0].end[2], procyon.z());
  EXPECT_FLOAT_EQ(outline.lines[0].colour[3], 1.0f);

  oVector4 toSirius;
  sky->Lock();
  const bool found = sky->LabelDirection("Sirius", &toSirius);
  sky->Unlock();
  // Checked only after unlocking: a failed ASSERT returns from the test at once and would leave
  // the sky locked.
  ASSERT_TRUE(found);
  sky->Lock();
  size_t records = 0, labelled = 0, atSirius = 0;
  // Inside this locked stretch only EXPECT is used, so a failure cannot return with the lock held.
  for (uint32_t i = 0; i < 8; ++i) {
    const SkyOctant& octant = sky->Octants()[i];
    SCOPED_TRACE(i);
    EXPECT_LE(octant.records.size(), 12500u);
    // Starts again for each octant: the records are sorted by distance within an octant, not
    // across the whole sky.
    float last = 0.0f;
    for (const skybox_sky::SkyRecord& r : octant.records) {
      ++records;
      EXPECT_LT(r.magnitude, 8.0f);
      EXPECT_GE(r.distance, last) << "nearest first";
      last = r.distance;
      const oVector4 d(r.direction[0], r.direction[1], r.direction[2], 0.0f);
      EXPECT_EQ(skybox_map::OctantOf(d), i);
      const float dot = d.x() * toSirius.x() + d.y() * toSirius.y() + d.z() * toSirius.z();
      // A dot product above 0.999999 means within about 0.08 degrees. The distance must also lie
      // between 8.1 and 9.1 LY, so a farther star on the same line of sight is not counted as
      // Sirius.
      if (dot > 0.999999f && std::fabs(r.distance - 8.6f) < 0.5f) ++atSirius;
      // No generated star outshines the real sky's brightest by much: the
      // giants once came out at hundreds of millions of kelvin, as bright
      // as magnitude -42 from thousands of light years.
      if (r.label == 0) {
        EXPECT_GT(r.magnitude, -4.0f) << r.distance << " LY";
      }
      const oStringA& label = sky->Label(r);
      if (!label.IsEmpty()) {
        ++labelled;
        const std::string text = label.Text();
        // A label is the name, then a comma and further text, so only the beginning is compared.
        EXPECT_TRUE(text.rfind("Sirius, ", 0) == 0 || text.rfind("Procyon, ", 0) == 0) << text;
      }
    }
  }
  sky->Unlock();
  EXPECT_EQ(labelled, 2u);
  EXPECT_EQ(atSirius, 1u) << "Sirius as a named object only, not again as an octree star";
  EXPECT_GT(records, 2u) << "octree stars beside the named objects";

  // The sky takes the cells' stars, not their body entries (nebulae and
  // clusters): with every star moved among the bodies, the same sky again
  // holds the named objects and no other star.
  GalaxyOctree* octree = sky->Octree();
  // The nodes are rewritten from outside the octree, so the exclusive lock keeps other threads
  // from using them meanwhile.
  octree->Lock().LockExclusive();
  for (GalaxyOctreeNode* node : octree->Nodes()) {
    for (OctreePointEntry& point : node->points) {
      OctreeBodyEntry& body = node->bodies.emplace_back();
      // The request moves over to the body entry. That leaves the points with emptied requests,
      // and so they are cleared once the loop is done.
      body.request = std::move(point.request);
      body.positionRadius = oVector4(point.x, point.y, point.z, 1.0f);
    }
    node->points.clear();
  }
  octree->Lock().UnlockExclusive();
  // Forced, because the centre is the same as before and would otherwise not start a new
  // gathering.
  sky->SetCentre(sol_, true);
  ASSERT_TRUE(RunHubsUntil([&] { return sky->IsSkyComplete(); }));
  size_t named = 0, stars = 0;
  sky->Lock();
  for (uint32_t i = 0; i < 8; ++i) {
    for (const skybox_sky::SkyRecord& r : sky->Octants()[i].records) {
      if (r.label != 0) {
        // Labelled records count as named objects whatever their kind. Unlabelled ones of another
        // kind are left out, as the moved entries may still appear as bodies.
        ++named;
      } else if (r.kind == 0) {
        ++stars;
      }
    }
  }
  sky->Unlock();
  EXPECT_EQ(named, 2u);
  EXPECT_EQ(stars, 0u);

  // Disabling stops the octree and empties everything.
  sky->OnDeactivated();
  for (uint32_t i = 0; i < 8; ++i) EXPECT_TRUE(sky->Octants()[i].records.empty());
  EXPECT_TRUE(sky->NamedObjects().empty());
  EXPECT_TRUE(sky->OutlineSets().empty());
  EXPECT_EQ(sky->NamedSystemRequests(), 0u);
  EXPECT_TRUE(sky->Octree()->Nodes().empty());
  EXPECT_FALSE(sky->Octree()->WantsUpdate());
}

// An owner that offers no job queue provider (the client's location) still
// gets its sky: the octree's cells are generated on a queue the component
// makes on the job system, one for the component.
TEST_F(SkyboxMapGalaxy, WithoutAQueueProviderTheOctreesCellsAreGeneratedOnAQueueOfItsOwn) {
  // Replaces the provider that SetUp registered with null, so a lookup finds none.
  global_.Register(InterfaceIdOf<IJobQueueProvider>(), nullptr);
  // The application's worker threads, which serve the component's queue.
  struct WorkerMask {
    // The mask is global. The destructor sets it back to 0 even when a failed ASSERT leaves the
    // test early, so later tests do not inherit it.
    explicit WorkerMask(uint32_t mask) { gWorkerThreadsMask.store(mask); }
    ~WorkerMask() { gWorkerThreadsMask.store(0); }
  } mask(workers_);
  const uint32_t queuesBefore = JobSystem::Instance()->QueueCount();
  SkyboxMapComponent* sky = Make(Description(1, 0, {}));
  ASSERT_NE(sky, nullptr);
  ReadinessReporter reporter(true);
  ASSERT_TRUE(sky->ReadinessPhase2(reporter)) << reporter.Text().Text();
  // The second call is there for the count below: a component that made a queue on each check
  // would have added two.
  ASSERT_TRUE(sky->ReadinessPhase2(reporter));
  EXPECT_EQ(JobSystem::Instance()->QueueCount(), queuesBefore + 1) << "one queue, made once";
  ASSERT_TRUE(RunHubsUntil([&] { return sky->AreNamesResolved(); }));
  sky->OnActivated();
  sky->SetCentre(sol_, false);
  ASSERT_TRUE(RunHubsUntil([&] { return sky->IsSkyComplete(); }));
  size_t records = 0;
  sky->Lock();
  for (uint32_t i = 0; i < 8; ++i) records += sky->Octants()[i].records.size();
  sky->Unlock();
  // This test lists no named objects, so every record counted here comes from the octree, which
  // needs the component's own queue to have run its jobs.
  EXPECT_GT(records, 0u) << "the octree's stars";
}

}  // namespace skybox_map_component_test
