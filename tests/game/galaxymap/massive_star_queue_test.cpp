// The massive-star list of the map: asked for on placement from the galaxy's
// package, read once loaded into 64-byte star records in list order, loaded
// and changed even when the data is broken, released at shutdown; its
// waits.
#include "game/galaxymap/massive_star_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/star_system_services.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/jobs/job_masks.h"
#include "src/core/jobs/job_system.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/standin_generator_data/pack_writer.h"

namespace massive_star_queue_test {

// Stands in for the galaxy the list looks up under IGalaxy. Since it reports itself loaded at
// once, a wait can only come from the missing registration or from the list's file. Its name
// becomes the folder in the list's path, so it must stay the same as the one in WriteList.
class NamedGalaxy final : public IGalaxy {
 public:
  const char* name = "TestGalaxy";
  bool IsLoaded() const override { return true; }
  const char* GetGalaxyName() const override { return name; }
};

// A list's data: the count, then one 32-byte record per star.
std::vector<uint8_t> ListData(const std::vector<MassiveStarListRecord>& records, uint32_t count) {
  // The count is passed apart from the records so that a test can make the two disagree: two
  // records with a count of 5 give 4 + 2 x 32 = 68 bytes, where five records would need 164.
  std::vector<uint8_t> data(4 + records.size() * sizeof(MassiveStarListRecord));
  std::memcpy(data.data(), &count, 4);
  // An empty vector may hand out a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!records.empty()) std::memcpy(data.data() + 4, records.data(), records.size() * sizeof(MassiveStarListRecord));
  return data;
}

// Only x and brightness vary between stars. The fixed values 0.25 and 11 to 13 are looked for
// again in the loaded records, so changing them here breaks those expectations.
MassiveStarListRecord Star(float x, float brightness) {
  return MassiveStarListRecord{{x, 40960.0f, 25000.0f}, {11u, 12u, 13u}, 0.25f, brightness};
}

class MassiveStarWorld : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    ASSERT_TRUE(JobSystem::Init(2));
    uint32_t workers = 0;
    JobSystem::Instance()->StartWorkers(&workers, 0, 1, nullptr);
    gWorkerThreadsMask.store(workers, std::memory_order_release);
    ASSERT_TRUE(folder_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    // A failed ASSERT leaves SetUp early, so this is set only once the job, file and resource
    // systems are all up. BeforeArenaStops shuts nothing down without it.
    started_ = true;
    // The type has to be known before a list can be loaded; its three name parts are the ones
    // WriteList joins with colons for the pack's item.
    type_.reset(RegisterResourceType("Project", "MassiveStarList", 1, "str"));
    oStringA root;
    NormalisePath(root, oStringA((folder_.Path() + "/").c_str()));
    // Resource paths start from the temporary folder, the same one WriteList writes its pack
    // below.
    ResourceManager::Get()->rootFolder = root;
  }
  void BeforeArenaStops() override {
    if (!started_) return;
    // Goes back through SetUp in reverse: the type is dropped while the resource system still
    // runs, and the files close last.
    type_.reset();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    // The mask is cleared before the job system goes, so that it never names workers that no
    // longer exist.
    gWorkerThreadsMask.store(0, std::memory_order_release);
    JobSystem::Shutdown();
  }
  // Builds an object with the queue as its component and makes it live. The fixture keeps the
  // prototype for the object's sake; a null result means the object could not be created, which is
  // why callers assert on it.
  MassiveStarQueue* Make() {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Map"));
    const char byte = 0;
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(MassiveStarQueue::kClassKey, &byte, 1));
    GameObject* object = GameObject::FromHandle(Create(*prototypes_.back()));
    if (object == nullptr) return nullptr;
    object->GoLive();
    // The cast goes by way of the interface type, so that the step down to the class can adjust
    // the pointer from that base to the whole object.
    return static_cast<MassiveStarQueue*>(
        static_cast<IMassiveStarQueue*>(object->QueryInterface(InterfaceIdFor<IMassiveStarQueue>())));
  }
  bool WriteList(const std::vector<uint8_t>& data) {
    BlockBuilder block;
    block.AppendBytes(data.data(), data.size());
    RecordPackWriter pack;
    pack.AddItemBlock("MassiveStars", "Project:MassiveStarList:str", block);
    return pack.WriteFile(folder_.Path() + "/Win32/Shared/Kilnstar/Galaxies/TestGalaxy/MassiveStars/MassiveStars.ovl");
  }
  // Polls start check 1 and the resource queue until it passes; the last
  // wait reason when it does not within the hang guard.
  static std::string Load(MassiveStarQueue& list, int turns = 2000) {
    // An empty result means the check passed. A silent wait is turned into "(none)", so with at
    // least one turn a failure cannot be mistaken for success.
    std::string reason;
    for (int i = 0; i < turns; ++i) {
      // A new reporter for each turn keeps the text to what this turn's check waits for.
      ReadinessReporter reporter(true);
      if (list.ReadinessPhase1(reporter)) return std::string();
      reason = reporter.Text().IsEmpty() ? "(none)" : reporter.Text().Text();
      // The queue is worked after the check, so a request made by the check is served before the
      // next turn asks again.
      if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
    }
    return reason;
  }

  test_support::TempFolder folder_{"massive_star_queue_"};
  bool started_ = false;
  std::unique_ptr<GenericResourceType> type_;
  NamedGalaxy galaxy_;
  ComponentType<MassiveStarQueue> componentType_{MassiveStarQueue::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                                 MassiveStarQueue::kClassKey};
};

TEST_F(MassiveStarWorld, TheGalaxysListIsAskedForOnPlacementAndKeptInListOrderOnceLoaded) {
  // The pack and the galaxy must both be in place before Make, because the list asks for its file
  // on placement and not at the first check.
  ASSERT_TRUE(WriteList(ListData({Star(1.0f, 0.5f), Star(2.0f, 0.75f), Star(3.0f, 1.0f)}, 3)));
  global_.Register(InterfaceIdFor<IGalaxy>(), static_cast<IGalaxy*>(&galaxy_));
  MassiveStarQueue* list = Make();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->File().IsOpen()) << "asked for when placed";
  EXPECT_NE(std::string(list->File().Path().Text()).find("Galaxies/TestGalaxy/MassiveStars/MassiveStars"),
            std::string::npos)
      << list->File().Path().Text();
  EXPECT_FALSE(list->IsLoaded());
  ASSERT_EQ(Load(*list), "");
  EXPECT_TRUE(list->IsLoaded());
  EXPECT_TRUE(list->IsChanged());
  EXPECT_TRUE(list->LoadError().empty()) << list->LoadError();
  // Asserted rather than expected, since the next line reads the second record.
  ASSERT_EQ(list->RecordsEnd() - list->RecordsBegin(), 3);
  const MassiveStarRecord& second = list->RecordsBegin()[1];
  EXPECT_EQ(second.position[0], 2.0f);
  EXPECT_EQ(second.position[2], 25000.0f);
  // The file holds three position values and three integers per star; the fourth of each in the
  // loaded record is filled with 0.
  EXPECT_EQ(second.position[3], 0.0f);
  EXPECT_EQ(second.brightness[0], 0.75f);
  EXPECT_EQ(second.pointParameter[0], 0.25f);
  EXPECT_EQ(second.values[2], 13u);
  EXPECT_EQ(second.values[3], 0u);
  EXPECT_NE(list->Queue(), nullptr) << "its own job queue";
  ReadinessReporter reporter(true);
  // Passing the third check is what releases the list: the file closes, the loaded flag drops and
  // the star range becomes empty, with begin equal to end.
  EXPECT_TRUE(list->ReadinessPhase3(reporter));
  EXPECT_FALSE(list->File().IsOpen()) << "released at shutdown";
  EXPECT_FALSE(list->IsLoaded());
  EXPECT_EQ(list->RecordsBegin(), list->RecordsEnd());
}

TEST_F(MassiveStarWorld, StartCheckOneWaitsForTheGalaxyAndThenItsList) {
  MassiveStarQueue* list = Make();
  ASSERT_NE(list, nullptr);
  // Three turns are enough, as nothing the resource queue does can bring a galaxy that was never
  // registered.
  EXPECT_NE(Load(*list, 3).find("IGalaxy"), std::string::npos);
  EXPECT_FALSE(list->File().IsOpen());
  // The galaxy known, its package without the list: the file's wait names
  // it; once written, the same check opens and reads it.
  global_.Register(InterfaceIdFor<IGalaxy>(), static_cast<IGalaxy*>(&galaxy_));
  // No pack is written here, so all 50 turns run out and the result is the last turn's reason, now
  // naming the file instead of the galaxy.
  const std::string missing = Load(*list, 50);
  EXPECT_NE(missing.find("MassiveStars/MassiveStars"), std::string::npos) << missing;
  EXPECT_FALSE(list->IsLoaded());
}

TEST_F(MassiveStarWorld, BrokenDataGivesNoStarsButTheListStillCountsAsLoaded) {
  MassiveStarQueue* list = Make();
  ASSERT_NE(list, nullptr);
  std::vector<MassiveStarListRecord> many(25001, Star(4.0f, 0.5f));
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    size_t stars;
    bool error;
  };
  // A count of 5 over two records gives no stars at all, not the two that are there, and two bytes
  // cannot even hold the four-byte count. An empty list is valid and leaves no error.
  const Case cases[] = {
      {"a count beyond its records", ListData({Star(1.0f, 0.5f), Star(2.0f, 0.5f)}, 5), 0, true},
      {"shorter than its count", {1, 0}, 0, true},
      {"an empty list", ListData({}, 0), 0, false},
      {"more records than the reserve", ListData(many, 25001), 25001, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared before each arrival, so that the changed flag seen below comes from this case's
    // data.
    list->ClearChanged();
    list->OnListArrived(c.data.data(), c.data.size());
    EXPECT_TRUE(list->IsLoaded());
    EXPECT_TRUE(list->IsChanged());
    EXPECT_EQ(static_cast<size_t>(list->RecordsEnd() - list->RecordsBegin()), c.stars);
    EXPECT_EQ(!list->LoadError().empty(), c.error) << list->LoadError();
  }
  // Relies on the large list being the last case; index 25000 is the last of its 25001 stars.
  EXPECT_EQ(list->RecordsBegin()[25000].position[0], 4.0f);
}

// A batch a job has made: stars at the given x positions.
MassiveStarBatch* Batch(std::initializer_list<float> xs) {
  // The new batch carries one reference that belongs to the caller, who must Release it; a list it
  // is posted to holds its own.
  auto* batch = new MassiveStarBatch();
  for (float x : xs) {
    MassiveStarRecord record{};
    record.position[0] = x;
    batch->Records().push_back(record);
  }
  return batch;
}

TEST_F(MassiveStarWorld, FinishedBatchesJoinTheStarsInPostingOrderAndTheLastOneLoadsTheList) {
  MassiveStarQueue* list = Make();
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->InFramePass());
  MassiveStarBatch* first = Batch({1.0f, 2.0f});
  MassiveStarBatch* second = Batch({3.0f});
  MassiveStarBatch* third = Batch({4.0f});
  for (MassiveStarBatch* b : {first, second, third}) list->PostBatch(b);
  EXPECT_TRUE(list->InFramePass()) << "joined while batches are pending";
  // Stars are added in the frame that finds their batch finished, so the third batch's 4 comes
  // first, then 1 and 2, then 3. Update returns true, and the loaded and changed flags turn on,
  // only when no batch is left pending.
  struct Frame {
    MassiveStarBatch* finishing;  // marked finished before the frame (null: none)
    std::vector<float> stars;
    bool done;
  };
  // The third finishes first and is taken at once; the first, still
  // running, keeps its place until it is finished.
  const Frame frames[] = {
      {nullptr, {}, false},
      {third, {4.0f}, false},
      {first, {4.0f, 1.0f, 2.0f}, false},
      {second, {4.0f, 1.0f, 2.0f, 3.0f}, true},
  };
  int index = 0;
  for (const Frame& f : frames) {
    SCOPED_TRACE(index++);
    if (f.finishing != nullptr) f.finishing->Finish();
    EXPECT_EQ(list->Update(0.02f), f.done);
    std::vector<float> xs;
    for (const MassiveStarRecord* r = list->RecordsBegin(); r < list->RecordsEnd(); ++r) xs.push_back(r->position[0]);
    EXPECT_EQ(xs, f.stars);
    EXPECT_EQ(list->IsLoaded(), f.done);
    EXPECT_EQ(list->IsChanged(), f.done);
  }
  EXPECT_EQ(list->PendingBatches(), 0u);
  // The list has dropped its references by now, so these are the test's own.
  for (MassiveStarBatch* b : {first, second, third}) b->Release();
}

TEST_F(MassiveStarWorld, DisablingLetsThePendingBatchesGoAndLeavesTheFramePass) {
  MassiveStarQueue* list = Make();
  ASSERT_NE(list, nullptr);
  MassiveStarBatch* running = Batch({1.0f});
  list->PostBatch(running);
  list->PostBatch(nullptr);
  EXPECT_EQ(list->PendingBatches(), 1u) << "no batch, nothing kept";
  // From here the pending list alone keeps the batch alive, and the batch is never finished, so
  // deactivation has to drop it without waiting for a job.
  running->Release();  // the list's reference keeps it
  list->OnDeactivated();
  EXPECT_EQ(list->PendingBatches(), 0u);
  EXPECT_FALSE(list->InFramePass());
  // Emptying the pending list this way does not count as loading, unlike taking the last finished
  // batch.
  EXPECT_FALSE(list->IsLoaded());
}

}  // namespace massive_star_queue_test
