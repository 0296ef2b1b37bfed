// The kinematic service over a real job queue: requests staged eight at a
// time or posted alone, job groups published, the combine step's barrier
// and batcher jobs, the render jobs' part poses, and the queue's wait and
// release in the shutdown phase.
#include "game/kinematics/kinematic_service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "game/kinematics/kinematic_rig_model.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_queue_provider.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tools/rigwriter/rig_writer.h"

namespace {

class OneQueue final : public IJobQueueProvider {
 public:
  TrackedObject* GetQueue(const oStringA& name) override {
    asked = name.Text();
    if (handle == nullptr) return nullptr;
    handle->AddRef();
    return handle;
  }
  TrackedObject* AcquirePooledQueue(const oStringA&) override { return nullptr; }
  TrackedObject* handle = nullptr;
  std::string asked;
};

class KinematicServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(JobSystem::Init(2));
    JobQueue* queue = JobSystem::Instance()->CreateQueueNamed("KinematicServiceTest", 1u << 20, 0xFFFFFFFFu, 0);
    ASSERT_NE(queue, nullptr);
    provider_.handle = new TrackedObject(queue, nullptr);
    registry_.Register(InterfaceIdOf<IJobQueueProvider>(), static_cast<IJobQueueProvider*>(&provider_));
  }
  void TearDown() override {
    if (provider_.handle != nullptr) provider_.handle->Release();
    JobSystem::Shutdown();
  }
  // A service whose phase 1 found the queue (the provider is handed in as
  // its lookup would find it).
  std::unique_ptr<KinematicService> Service(bool withQueue = true) {
    auto service = std::make_unique<KinematicService>(nullptr, nullptr);
    if (!withQueue) {
      provider_.handle->Release();
      provider_.handle = nullptr;
    }
    service->SetQueueProvider(&provider_);
    ReadinessReporter reporter(true);
    phase1_ = service->ReadinessPhase1(reporter);
    reason_ = reporter.Text().Text();
    return service;
  }
  static KinematicRenderUpdateRequest Small(uint32_t parts) {
    KinematicRenderUpdateRequest r;
    r.partCount = parts;
    return r;
  }

  OneQueue provider_;
  ServiceRegistry registry_;
  bool phase1_ = false;
  std::string reason_;
};

TEST_F(KinematicServiceTest, SmallRequestsShareAJobPerEightAndLargeOnesGoAlone) {
  struct Case {
    uint32_t smalls;
    uint32_t large;
    uint32_t batchersAfterPosting;
    uint32_t batchersAfterCombine;
    uint32_t updates;
  };
  const Case cases[] = {
      {8, 0, 1, 1, 0},   // one at the eighth, none at the combine step
      {9, 0, 1, 2, 0},   // one at the eighth, one with a count of 1 at the combine step
      {3, 1, 0, 1, 1},   // a rig of 5 parts is its own update job
      {0, 0, 0, 0, 0},   // nothing staged, nothing posted
      {17, 2, 2, 3, 2},  // two full stagings, a rest of 1, two large rigs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.smalls) + " small, " + std::to_string(c.large) + " large");
    std::unique_ptr<KinematicService> service = Service();
    ASSERT_TRUE(phase1_) << reason_;
    EXPECT_EQ(provider_.asked, "KinematicService");
    for (uint32_t i = 0; i < c.smalls; ++i) service->PostRenderUpdate(Small(4));
    for (uint32_t i = 0; i < c.large; ++i) service->PostRenderUpdate(Small(5));
    EXPECT_EQ(service->Posted().jobBatchers, c.batchersAfterPosting);
    EXPECT_EQ(service->StagedCount(), c.smalls % 8);
    service->Combine(1);
    EXPECT_EQ(service->Posted().jobBatchers, c.batchersAfterCombine);
    EXPECT_EQ(service->Posted().updates, c.updates);
    EXPECT_EQ(service->StagedCount(), 0u);
    EXPECT_EQ(service->Posted().combines, 2u);
    service->Submit();
    ReadinessReporter reporter(true);
    EXPECT_TRUE(service->ReadinessPhase3(reporter));
  }
}

TEST_F(KinematicServiceTest, AGroupIsPublishedAfterEightJobs) {
  std::unique_ptr<KinematicService> service = Service();
  for (int i = 0; i < 8; ++i) service->PostRenderUpdate(Small(6));
  EXPECT_EQ(service->Posted().publishes, 0u);
  service->PostRenderUpdate(Small(6));  // the ninth job opens a new group
  EXPECT_EQ(service->Posted().publishes, 1u);
  service->Combine(1);
  EXPECT_EQ(service->Posted().publishes, 2u);
  service->Submit();
  ReadinessReporter reporter(true);
  EXPECT_TRUE(service->ReadinessPhase3(reporter));
}

TEST_F(KinematicServiceTest, WithoutAQueueThePhaseWaitsWithItsReason) {
  std::unique_ptr<KinematicService> service = Service(false);
  EXPECT_FALSE(phase1_);
  EXPECT_NE(reason_.find("No job queues available from the KinematicService pool"), std::string::npos) << reason_;
  service->PostRenderUpdate(Small(6));
  service->Combine(1);
  EXPECT_EQ(service->Posted().updates, 0u);
}

TEST_F(KinematicServiceTest, ShutdownWaitsUntilEveryRigHasUnregistered) {
  std::unique_ptr<KinematicService> service = Service();
  ModelBatchProducerItem a, b;
  service->RegisterBatchItem(0, &a);
  service->RegisterBatchItem(1, &b);
  service->RegisterBatchItem(7, &b);  // no such batcher
  EXPECT_STREQ(KinematicService::BatcherName(0), "KModels");
  EXPECT_STREQ(KinematicService::BatcherName(1), "Greebles");
  ReadinessReporter reporter(true);
  EXPECT_FALSE(service->ReadinessPhase3(reporter));
  EXPECT_TRUE(reporter.Text().IsEmpty());
  service->UnregisterBatchItem(0, &a);
  EXPECT_FALSE(service->ReadinessPhase3(reporter));
  service->UnregisterBatchItem(1, &b);
  EXPECT_TRUE(service->ReadinessPhase3(reporter));
  EXPECT_EQ(service->Queue(), nullptr);
}

TEST_F(KinematicServiceTest, RenderJobsPlacePartsUnderTheRootWithQuantisedOrientations) {
  ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
  oSymbolTable::Acquire();
  {
    std::vector<RigBlock> blocks;
    std::string error;
    ASSERT_TRUE(
        CompileRigBlocks("<Rigs><KRig name=\"R\"><Node name=\"Base\" flags=\"1\">"
                         "<Node name=\"Arm\" flags=\"1\" axis=\"2\" angle=\"90\"/>"
                         "</Node></KRig></Rigs>",
                         &blocks, &error))
        << error;
    const uint32_t block = PlaceRigBlock(blocks[0]);
    ASSERT_TRUE(CheckKRig(block, block, static_cast<uint32_t>(blocks[0].bytes.size()), &error)) << error;
    KinematicRigModel model(static_cast<const KRigRoot*>(ResourceArena::Get()->PointerAt(block)), 0);
    ASSERT_TRUE(model.Build());
    oMatrix44 root = oMatrix44::Identity();
    root.translation = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
    std::unique_ptr<KinematicService> service = Service();
    KinematicRenderUpdateRequest request;
    request.parts = model.PartPointers();
    request.partCount = model.PartCount();
    request.root = &root;
    service->PostRenderUpdate(request);
    service->Combine(1);
    service->Submit();  // the combine jobs run after every render job of the frame
    const KinematicRigPart& arm = model.Part(1);
    EXPECT_EQ(arm.renderWorld.translation.x(), 10.0f);
    // A quarter turn about Z: (0, 0, sin 45, cos 45) times 32767.
    EXPECT_EQ(arm.renderOrientation[0], 0);
    EXPECT_NEAR(arm.renderOrientation[2], std::lround(32767.0 * std::sqrt(0.5)), 1);
    EXPECT_NEAR(std::abs(arm.renderOrientation[3]), std::lround(32767.0 * std::sqrt(0.5)), 1);
    ReadinessReporter reporter(true);
    EXPECT_TRUE(service->ReadinessPhase3(reporter));
    FreeRigBlock(block);
  }
  oSymbolTable::ReleaseGlobal();
  ResourceArena::Stop();
}

}  // namespace
