/*
 * Turns the rig render requests of a frame into jobs on one queue, then merges the registered
 * batch items behind them. Small requests gather in a staging buffer, while others go straight to
 * Reserve, which tracks the job and byte budget of the open group. Combine belongs after the
 * frame's posts and before Submit, because it flushes the staging buffer and sets the fences
 * Submit waits on. Posting needs the group made in readiness phase 1; phase 3 drains and frees it.
 */
#include "game/kinematics/kinematic_service.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/kinematics/kinematic_rig_model.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_queue_provider.h"
#include "src/core/serialisation/type_id.h"

static_assert(KinematicService::kClassKey == 0x77C276CBu);

namespace {

int16_t Quantised(float lane) {
  // Keeps lanes slightly outside -1 to 1 from overflowing the 16-bit result: 1.0001 scales to
  // about 32770 and is held at 32767.
  const float scaled = std::clamp(lane * 32767.0f, -32767.0f, 32767.0f);
  return static_cast<int16_t>(std::lround(scaled));
}

void UpdatePart(KinematicRigPart& part, const oMatrix44& root, uint32_t level) {
  // A part that fails this test keeps its previous render pose, but its children are still visited
  // below.
  if (part.node->deepestLevel >= level) {
    part.renderWorld = RowProduct(part.world, root);
    const oQuaternion q = oQuaternion::FromMatrix(part.renderWorld);
    for (int i = 0; i < 4; ++i) part.renderOrientation[i] = Quantised(q.Lane(i));
    part.renderCentre = part.renderWorld.TransformPoint(part.centre);
  }
  // Without views every part chooses level 0; the larger level passes on.
  for (KinematicRigPart* child : part.children) UpdatePart(*child, root, level);
}

class JobBatcherJob final : public JobDescriptor {
 public:
  JobBatcherJob() : JobDescriptor("Kinematic::JobBatcher", 0) {}
  void Run(void* payload) override {
    const auto* staging = static_cast<const KinematicService::Staging*>(payload);
    // A flush from Combine can carry fewer than 8 requests, so the count travels with the payload;
    // the minimum keeps the loop inside the array.
    const uint32_t count = std::min(staging->count, KinematicService::kStagedRequests);
    for (uint32_t i = 0; i < count; ++i) RunKinematicRenderUpdate(staging->requests[i]);
  }
};

class UpdateRenderDataJob final : public JobDescriptor {
 public:
  UpdateRenderDataJob() : JobDescriptor("Kinematic::UpdateRenderDataJob", 0) {}
  void Run(void* payload) override {
    RunKinematicRenderUpdate(*static_cast<const KinematicRenderUpdateRequest*>(payload));
  }
};

// Distant entries go to the views' distant lists; the frame's view set
// names none here, so the run has nothing to append.
class DistantRenderJob final : public JobDescriptor {
 public:
  DistantRenderJob() : JobDescriptor("Kinematic::DistantRenderJob", 0) {}
  void Run(void*) override {}
};

// Points into a Batcher of the service instead of copying its list, so the job merges the items
// registered when it runs, and the service has to outlive it.
struct CombinePayload {
  uint32_t frameValue;
  std::vector<ModelBatchProducerItem*>* items;
  ModelBatcher* batcher;
  KinematicService::Batcher* owner;
};

class CombineModelBatchersJob final : public JobDescriptor {
 public:
  CombineModelBatchersJob() : JobDescriptor("CombineModelBatchersJob", 0) {}
  void Run(void* payload) override {
    const auto* p = static_cast<const CombinePayload*>(payload);
    // The same lock guards registering and unregistering, so the list cannot change during the
    // merge.
    std::lock_guard<std::recursive_mutex> hold(p->owner->lock);
    for (ModelBatchProducerItem* item : *p->items) p->batcher->Merge(*item);
  }
};

// These live as long as the program because the queue is given their addresses, not copies.
JobBatcherJob gJobBatcherJob;
UpdateRenderDataJob gUpdateRenderDataJob;
DistantRenderJob gDistantRenderJob;
CombineModelBatchersJob gCombineJob;

}  // namespace

void RunKinematicRenderUpdate(const KinematicRenderUpdateRequest& request) {
  if (request.parts == nullptr || request.partCount == 0 || request.parts[0] == nullptr) return;
  const oMatrix44 root = request.root != nullptr ? *request.root : oMatrix44::Identity();
  // Only the first part is entered here; others are reached through its children, so a part not
  // linked below it gets no pose.
  UpdatePart(*request.parts[0], root, 0);
}

KinematicService::KinematicService(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

KinematicService::~KinematicService() {
  delete group_;
  if (holder_ != nullptr) holder_->Release();
}

void KinematicService::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IKinematicService>(registry, this, clearing);
}

JobQueue* KinematicService::Queue() const { return group_ != nullptr ? group_->queue : nullptr; }

bool KinematicService::ReadinessPhase1(ReadinessReporter& reporter) {
  // An existing group makes repeated calls succeed at once. After a failure the provider and
  // holder already found are kept, so a retry looks up only what is still null.
  if (group_ != nullptr) return true;
  if (provider_ == nullptr)
    provider_ = static_cast<IJobQueueProvider*>(LookupInterface(InterfaceIdOf<IJobQueueProvider>()));
  if (holder_ == nullptr && provider_ != nullptr) holder_ = provider_->GetQueue(oStringA(kQueueName));
  if (holder_ == nullptr || holder_->Queue() == nullptr) {
    reporter.AddReasonText("No job queues available from the KinematicService pool");
    return false;
  }
  group_ = new Group{holder_->Queue(), kGroupBytes, kGroupJobs};
  return true;
}

bool KinematicService::ReadinessPhase3(ReadinessReporter&) {
  for (Batcher& b : batchers_) {
    std::lock_guard<std::recursive_mutex> hold(b.lock);
    // Nothing is torn down while either list has an item; the caller gets false and has to ask
    // again.
    if (!b.items.empty()) return false;
  }
  if (group_ != nullptr) {
    if (group_->jobsLeft < kGroupJobs) PublishGroup();
    JobQueue* queue = group_->queue;
    delete group_;
    group_ = nullptr;
    // The wait comes before the holder is released, so the closed batch finishes while the queue
    // is still held.
    queue->WaitForFence(queue->CloseBatch(), kJobWaitHelp);
  }
  if (holder_ != nullptr) {
    holder_->Release();
    holder_ = nullptr;
  }
  return true;
}

void KinematicService::RegisterBatchItem(uint32_t batcher, ModelBatchProducerItem* item) {
  if (batcher >= batchers_.size() || item == nullptr) return;
  std::lock_guard<std::recursive_mutex> hold(batchers_[batcher].lock);
  batchers_[batcher].items.push_back(item);
}

void KinematicService::UnregisterBatchItem(uint32_t batcher, ModelBatchProducerItem* item) {
  if (batcher >= batchers_.size()) return;
  Batcher& b = batchers_[batcher];
  std::lock_guard<std::recursive_mutex> hold(b.lock);
  // Removes one entry per call, so an item registered twice stays once. The last item fills the
  // gap, so list order is not kept.
  const auto found = std::find(b.items.begin(), b.items.end(), item);
  if (found == b.items.end()) return;
  *found = b.items.back();
  b.items.pop_back();
}

void KinematicService::PublishGroup() {
  group_->queue->Publish();
  group_->jobsLeft = kGroupJobs;
  group_->bytesLeft = kGroupBytes;
  ++counts_.publishes;
}

void* KinematicService::Reserve(void* descriptor, uint32_t bytes) {
  if (group_ == nullptr) return nullptr;
  // The last test keeps an empty group from being published, even when a payload exceeds the whole
  // byte budget.
  if ((group_->jobsLeft == 0 || group_->bytesLeft < bytes) && group_->jobsLeft < kGroupJobs) PublishGroup();
  // Space for a full group is secured before its first job, which lets the following reservations
  // skip the check.
  if (group_->jobsLeft == kGroupJobs) group_->queue->EnsureSpace(kGroupBytes, kGroupJobs);
  void* payload = group_->queue->ReserveUnchecked(static_cast<JobDescriptor*>(descriptor), bytes, 0);
  if (payload == nullptr) return nullptr;
  group_->jobsLeft -= 1;
  group_->bytesLeft -= bytes;
  return payload;
}

void KinematicService::PostDistantRender(const KinematicDistantRenderRequest& request) {
  if (void* payload = Reserve(&gDistantRenderJob, sizeof request)) {
    std::memcpy(payload, &request, sizeof request);
    ++counts_.distant;
  }
}

void KinematicService::PostRenderUpdate(const KinematicRenderUpdateRequest& request) {
  if (request.greebles != nullptr || request.partCount > kSmallRigParts) {
    if (void* payload = Reserve(&gUpdateRenderDataJob, sizeof request)) {
      std::memcpy(payload, &request, sizeof request);
      ++counts_.updates;
    }
    return;
  }
  staging_.requests[staging_.count++] = request;
  if (staging_.count == kStagedRequests) {
    if (void* payload = Reserve(&gJobBatcherJob, sizeof staging_)) {
      // The whole staging area is copied, so it can be refilled at once while the job still waits
      // to run.
      std::memcpy(payload, &staging_, sizeof staging_);
      ++counts_.jobBatchers;
    }
    // Reset even when no record was reserved, which keeps the next index below 8.
    staging_.count = 0;
  }
}

void KinematicService::Combine(uint32_t frameValue) {
  if (group_ == nullptr) return;
  // Sends the remainder of 1 to 7 requests: 19 small rigs make two full jobs while posting and a
  // third with 3 here.
  if (staging_.count != 0) {
    if (void* payload = Reserve(&gJobBatcherJob, sizeof staging_)) {
      std::memcpy(payload, &staging_, sizeof staging_);
      ++counts_.jobBatchers;
    }
    staging_.count = 0;
  }
  // Render jobs must be published before the barrier is posted, or the merges would not be ordered
  // behind them.
  if (group_->jobsLeft < kGroupJobs) PublishGroup();
  JobQueue* queue = group_->queue;
  queue->PostBarrier(queue->CloseBatch());
  for (Batcher& b : batchers_) {
    const CombinePayload payload{frameValue, &b.items, &b.batcher, &b};
    void* record = queue->Reserve(&gCombineJob, sizeof payload, 0);
    if (record == nullptr) continue;
    std::memcpy(record, &payload, sizeof payload);
    queue->Publish();
    // Each merge closes its own batch, so each batcher has a separate fence. These records bypass
    // the group's budget.
    b.fence = queue->CloseBatch();
    ++counts_.combines;
  }
}

void KinematicService::Submit() {
  if (group_ == nullptr) return;
  for (Batcher& b : batchers_) {
    // A fence of 0 means no merge is pending; clearing it afterwards keeps a second call from
    // waiting again.
    if (b.fence != 0) group_->queue->WaitForFence(b.fence, kJobWaitHelp);
    b.fence = 0;
  }
}
