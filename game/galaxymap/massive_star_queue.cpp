/*
 * Gathers the map's massive stars from two sources: the galaxy's list file, loaded through the
 * readiness phases, and batches posted at run time. PostBatch holds a reference to each batch and
 * joins the frame update, where Update appends the records of finished batches to the same star
 * vector. Deactivation leaves the frame update, waits for the queue and releases whatever is still
 * pending.
 */
#include "game/galaxymap/massive_star_queue.h"

#include "engine/objects/interface_wait.h"
#include "engine/replication/object_log.h"
#include "galaxy/service/galaxy_system.h"
#include "galaxy/systems/star_system_services.h"
#include "src/core/jobs/job_masks.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_system.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"

namespace {

JobQueue* MakeMassiveStarJobQueue() {
  JobSystem* jobs = JobSystem::Instance();
  // Without a job system the component has no queue, which is why OnDeactivated tests for null
  // before waiting.
  if (jobs == nullptr) return nullptr;
  return jobs->CreateQueueNamed(MassiveStarQueue::kQueueName, MassiveStarQueue::kQueueCapacity,
                                gWorkerThreadsMask.load(std::memory_order_relaxed), MassiveStarQueue::kQueueLevel);
}

}  // namespace

const UpdatePass<MassiveStarQueue, &MassiveStarQueue::frameSlot_, float, &MassiveStarQueue::Update>
    MassiveStarQueue::kFramePass;

MassiveStarQueue::MassiveStarQueue(GameObject* owner, const void* data)
    : ComponentBase(owner, data), queue_(MakeMassiveStarJobQueue()) {}

MassiveStarQueue::~MassiveStarQueue() {
  // Must come before the queue is destroyed, since it waits on that queue. Running it again after
  // an earlier deactivation finds no pending batches.
  OnDeactivated();
  DestroyJobQueue(queue_, 0);
  queue_ = nullptr;
}

IGalaxy* MassiveStarQueue::Galaxy() {
  return services_.galaxy != nullptr ? services_.galaxy : LookupInterface<IGalaxy>();
}

void MassiveStarQueue::OpenFile() {
  if (file_.IsOpen()) return;
  const IGalaxy* galaxy = Galaxy();
  // The path needs the galaxy's name, so until there is one the file stays closed; ReadinessPhase1
  // calls this again on its next pass.
  if (galaxy == nullptr || galaxy->GetGalaxyName() == nullptr || galaxy->GetGalaxyName()[0] == '\0') return;
  file_.Open(oStringA::FromFormat("%s%s/%s", GalaxySystem::kGalaxiesFolder, galaxy->GetGalaxyName(), kFileName));
}

void MassiveStarQueue::OnListArrived(const uint8_t* data, size_t size) {
  // A new list replaces the stars, including those added by batches. If ReadList refuses the data
  // it appends nothing, so the vector stays empty.
  stars_.clear();
  stars_.reserve(massive_stars::kReservedRecords);
  loadError_.clear();
  if (data != nullptr && !massive_stars::ReadList(data, size, stars_, &loadError_)) {
    ObjectLogFormat(1, "MassiveStarQueue: %s", loadError_.c_str());
  }
  // Set even when the list is absent or refused, so that readiness completes with no stars instead
  // of waiting on.
  loaded_ = true;
  changed_ = true;
}

bool MassiveStarQueue::ReadinessPhase1(ReadinessReporter& reporter) {
  if (loaded_) return true;
  OpenFile();
  if (!file_.IsOpen()) {
    // Names what is being waited for: the galaxy interface if there is none yet, otherwise the
    // file.
    if (Galaxy() == nullptr)
      return AppendInterfaceWait<IGalaxy>(reporter, *this, ServiceRef(InterfaceIdFor<IGalaxy>()));
    return file_.AppendWait(reporter);
  }
  if (!file_.IsLoaded()) return file_.AppendWait(reporter);
  BoundResource bound;
  if (FindBoundResource(ResourceRef(oStringA(kItemName), file_.Node()), &bound)) {
    OnListArrived(bound.data, bound.size);
  } else {
    // A package without the list (or with data of another type): no stars.
    OnListArrived(nullptr, 0);
  }
  return true;
}

bool MassiveStarQueue::ReadinessPhase3(ReadinessReporter&) {
  file_.Close();
  stars_.clear();
  // Lets a later ReadinessPhase1 load the list afresh.
  loaded_ = false;
  return true;
}

void MassiveStarQueue::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kFramePass);
  // Waits before the releases below; batches still pending are then dropped without their records
  // reaching the stars.
  if (queue_ != nullptr) queue_->WaitForFence(queue_->CloseBatch(), kJobWaitOwnJobsOnly);
  for (MassiveStarBatch* batch : pending_) batch->Release();
  pending_.clear();
}

void MassiveStarQueue::PostBatch(MassiveStarBatch* batch) {
  if (batch == nullptr) return;
  // Balanced by the Release in Update or in OnDeactivated.
  batch->AddRef();
  pending_.push_back(batch);
  if (!InFramePass()) SubscriberSlot::SubscribeFrameUpdate(frameSlot_, kFramePass);
}

bool MassiveStarQueue::InFramePass() const {
  const uint32_t state = frameSlot_.GetState();
  return state != SubscriberSlot::kNone && state != SubscriberSlot::kRemoved;
}

bool MassiveStarQueue::Update(float) {
  size_t kept = 0;
  for (MassiveStarBatch* batch : pending_) {
    if (!batch->IsFinished()) {
      // Compacts in place, keeping the order: with A and C finished and B not, B moves to slot 0
      // and the resize leaves one entry. The write index never passes the read position.
      pending_[kept++] = batch;
      continue;
    }
    const std::vector<MassiveStarRecord>& records = batch->Records();
    stars_.insert(stars_.end(), records.begin(), records.end());
    batch->Release();
  }
  pending_.resize(kept);
  // Stars of finished batches are already appended here, but loaded and changed are signalled only
  // once no batch is left.
  if (!pending_.empty()) return false;
  SetLoaded(true);
  SetChanged();
  return true;
}
