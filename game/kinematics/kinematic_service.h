// KinematicService: the component one object high in the tree (the
// location) carries for every kinematic rig below it. It owns the job
// queue all kinematic render work runs on ("KinematicService" from the
// job-queue provider, else the provider's default queue), groups that work
// into job groups of at most 8 jobs or 128 KiB of payload, and combines the
// instanced batches of all rigs once per frame behind a barrier, with two
// batchers: 0 "KModels" (rig models) and 1 "Greebles" (greeble sets).
//
// Render requests are copied by value into job records: rigs of at most 4
// parts without greebles share one "Kinematic::JobBatcher" job per 8
// requests; larger ones get a "Kinematic::UpdateRenderDataJob" each.
//
// Threads: the posting calls and the combine and submit steps run on the
// game thread in frame order; the batchers' item lists take their locks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/modelparts/model_batcher.h"
#include "engine/objects/component_base.h"
#include "src/core/app/factory_registry.h"
#include "src/core/maths/matrix.h"

class IJobQueueProvider;
class JobQueue;
class TrackedObject;
struct KinematicRigPart;

// One rig's render work of a frame (copied by value into its job).
struct KinematicRenderUpdateRequest {
  const void* views = nullptr;  // the frame's view set; null: none
  uint32_t level = 0;           // the model's chosen level
  ModelBatchProducerItem* batch = nullptr;
  const void* lodProvider = nullptr;
  KinematicRigPart* const* parts = nullptr;
  uint32_t partCount = 0;
  const oMatrix44* root = nullptr;  // the rig's root transform
  const void* greebles = nullptr;   // the rig's greeble set, null: none
  uint8_t viewBytes[32] = {};
  uint32_t spare = 0;
};

struct KinematicDistantRenderRequest {
  const void* views = nullptr;
  ModelBatchProducerItem* batch = nullptr;
  const void* lodProvider = nullptr;
  const void* entries = nullptr;
  uint32_t entryCount = 0;
  const oMatrix44* root = nullptr;
  const void* greebles = nullptr;
  uint8_t viewBytes[32] = {};
};

// Runs a render request: from the root, depth first, every part that may
// be drawn at the level inherited from its parent (its node's deepest level
// is at least that level) takes its render pose (part matrix times the
// rig's root) and its orientation quantised to 16 bits per lane.
void RunKinematicRenderUpdate(const KinematicRenderUpdateRequest& request);

class IKinematicService {
 public:
  static constexpr const char* kInterfaceName = "IKinematicService";

  virtual void RegisterBatchItem(uint32_t batcher, ModelBatchProducerItem* item) = 0;
  virtual void UnregisterBatchItem(uint32_t batcher, ModelBatchProducerItem* item) = 0;
  virtual void PostDistantRender(const KinematicDistantRenderRequest& request) = 0;
  virtual void PostRenderUpdate(const KinematicRenderUpdateRequest& request) = 0;
  virtual uint8_t* GetSharedFlag() = 0;

 protected:
  ~IKinematicService() = default;
};

class KinematicService final : public ComponentBase, public IKinematicService {
 public:
  static constexpr const char* kClassName = "KinematicService";
  static constexpr uint32_t kClassKey = ClassKeyOf("KinematicService");
  static constexpr uint32_t kPoolElements = 20;
  static constexpr uint32_t kGroupJobs = 8;
  static constexpr uint32_t kGroupBytes = 0x20000;
  static constexpr uint32_t kStagedRequests = 8;
  static constexpr uint32_t kSmallRigParts = 4;
  static constexpr const char* kQueueName = "KinematicService";

  // The staging area: exactly the payload of one "Kinematic::JobBatcher".
  struct Staging {
    KinematicRenderUpdateRequest requests[kStagedRequests];
    uint32_t count = 0;
  };

  struct Batcher {
    std::recursive_mutex lock;
    std::vector<ModelBatchProducerItem*> items;
    uint32_t fence = 0;
    ModelBatcher batcher;
  };

  // Jobs posted, by type.
  struct Counts {
    uint32_t jobBatchers = 0;
    uint32_t updates = 0;
    uint32_t distant = 0;
    uint32_t combines = 0;
    uint32_t publishes = 0;
  };

  KinematicService(GameObject* owner, const void* data);
  ~KinematicService() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Render-thread initialisation: the queue; render-thread shutdown: waits
  // until every rig has unregistered, then lets the queue go.
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  void RegisterBatchItem(uint32_t batcher, ModelBatchProducerItem* item) override;
  void UnregisterBatchItem(uint32_t batcher, ModelBatchProducerItem* item) override;
  void PostDistantRender(const KinematicDistantRenderRequest& request) override;
  void PostRenderUpdate(const KinematicRenderUpdateRequest& request) override;
  uint8_t* GetSharedFlag() override { return &sharedFlag_; }

  // Once a frame: the staged requests go out, the group is published, a
  // barrier follows this frame's render jobs and each batcher gets its
  // combine job.
  void Combine(uint32_t frameValue);
  // Once a frame, later: waits for each batcher's combine job.
  void Submit();

  // The provider phase 1 takes its queue from, in place of the one the
  // owner's parents offer.
  void SetQueueProvider(IJobQueueProvider* provider) { provider_ = provider; }
  JobQueue* Queue() const;
  const Counts& Posted() const { return counts_; }
  uint32_t StagedCount() const { return staging_.count; }
  Batcher& BatcherAt(uint32_t index) { return batchers_[index]; }
  static const char* BatcherName(uint32_t index) { return index == 0 ? "KModels" : "Greebles"; }

 private:
  struct Group {
    JobQueue* queue = nullptr;
    uint32_t bytesLeft = kGroupBytes;
    uint32_t jobsLeft = kGroupJobs;
  };
  // Reserves one record of the job type with `bytes` of payload, publishing
  // the open group first when it has no room; null without a queue.
  void* Reserve(void* descriptor, uint32_t bytes);
  void PublishGroup();

  IJobQueueProvider* provider_ = nullptr;
  TrackedObject* holder_ = nullptr;
  Group* group_ = nullptr;
  Staging staging_;
  std::array<Batcher, 2> batchers_;
  uint8_t sharedFlag_ = 0;
  Counts counts_;
};
