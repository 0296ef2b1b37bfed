/*
 * Plans star layers around a position and has jobs on a queue of its own fill them. A request goes
 * to the planner with the layer's record, and only if the planner says so does Post hand record
 * and lock to a job. Set A has one record and set B one for each of three levels, every one with
 * its own lock, so layers can be filled independently. The jobs write into records owned here, so
 * the fences are waited on before the records are emptied or destroyed.
 */
#include "game/galaxymap/skybox_map_queue.h"

#include "engine/objects/interface_wait.h"
#include "galaxy/sectors/galaxy_sectors.h"
#include "game/galaxymap/skybox_map_steps.h"
#include "game/interfaces/kilnstar_skybox_map.h"
#include "src/core/jobs/job_masks.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_system.h"

namespace {

// Gives null without a job system. Post copes with that by returning the record to idle.
JobQueue* MakeSkyboxMapJobQueue() {
  JobSystem* jobs = JobSystem::Instance();
  if (jobs == nullptr) return nullptr;
  return jobs->CreateQueueNamed(SkyboxMapQueue::kQueueName, SkyboxMapQueue::kQueueCapacity,
                                gWorkerThreadsMask.load(std::memory_order_relaxed), SkyboxMapQueue::kQueueLevel);
}

}  // namespace

SkyboxMapQueue::SkyboxMapQueue(GameObject* owner, const void* data)
    : ComponentBase(owner, data), queue_(MakeSkyboxMapJobQueue()), fences_(queue_) {
  setA_[0].stars.reserve(kSetAReserve);
  setA_[0].lock = &locks_[0];
  for (uint8_t level = 0; level < 3; ++level) {
    setB_[level].level = level;
    setB_[level].stars.reserve(kSetBReserve);
    // Lock 0 belongs to set A, so set B's level 2 uses locks_[3]. The request methods pass the
    // same lock to Post by the same rule.
    setB_[level].lock = &locks_[1 + level];
  }
}

SkyboxMapQueue::~SkyboxMapQueue() {
  // The jobs write into the records: they end before the records go.
  fences_.WaitAll();
  // Comes after the wait, when no posted job needs the queue any more.
  DestroyJobQueue(queue_, 0);
  queue_ = nullptr;
}

IKilnstarSkyboxMap* SkyboxMapQueue::Sky() {
  // A sky given in services_ wins over the owner's interface. Nothing is cached, so each call sees
  // the current one.
  return services_.sky != nullptr ? services_.sky : LookupInterface<IKilnstarSkyboxMap>();
}

IGalaxySectors* SkyboxMapQueue::Density() {
  return services_.density != nullptr ? services_.density : LookupInterface<IGalaxySectors>();
}

bool SkyboxMapQueue::ReadinessPhase2(ReadinessReporter& reporter) {
  const IKilnstarSkyboxMap* sky = Sky();
  // The names count as resolved once the sky's frame-end pass has gone through its list, so this
  // check can't pass before that.
  if (sky == nullptr || !sky->AreNamesResolved()) {
    return AppendInterfaceWait<IKilnstarSkyboxMap>(reporter, *this, ServiceRef(InterfaceIdFor<IKilnstarSkyboxMap>()));
  }
  setAEnd_ = setA_ + 1;
  setBEnd_ = setB_ + 3;
  ready_ = true;
  return true;
}

void SkyboxMapQueue::OnDeactivated() {
  // Cleared before the wait; the records are emptied only after the running jobs have ended.
  ready_ = false;
  fences_.WaitAll();
  const auto empty = [](milky_way::LayerRecord& record) {
    record.lock->Lock();
    // Level and lock tie the record to its place in the set, so they are kept through the reset;
    // the constructor is the only other place that sets them.
    const uint8_t level = record.level;
    oCriticalSection* lock = record.lock;
    record.stars.clear();
    record.regionRequested = 0;
    record.halfSize = 0.0f;
    record.requestHalfSize = 0.0f;
    for (int i = 0; i < 3; ++i) {
      record.key[i] = 255;
      record.requestKey[i] = 255;
      record.lower[i] = record.upper[i] = record.running[i] = 0;
    }
    record.centre = oVector4::Zero();
    record.requested = oVector4::Zero();
    record.step = record.stepY = 0;
    // The release store pairs with the acquire load in RequestLayerA: whoever reads idle there
    // also sees the fields cleared above.
    record.state.store(milky_way::kIdle, std::memory_order_release);
    record.level = level;
    record.lock = lock;
    lock->Unlock();
  };
  empty(setA_[0]);
  for (milky_way::LayerRecord& record : setB_) empty(record);
}

void SkyboxMapQueue::Post(milky_way::LayerRecord& record, oCriticalSection& lock, uint8_t mode) {
  milky_way::LayerJobParams params;
  params.density = Density();
  params.queue = queue_;
  // The job gets pointers, not copies, and may run long after this returns, so record and lock
  // must outlive it.
  params.record = &record;
  params.lock = &lock;
  params.settings = settings_;
  params.mode = mode;
  if (queue_ == nullptr || !milky_way::PostLayerJob(*queue_, params, fences_, NowTicks())) {
    // Nothing will run the job: the record goes back to idle so that the
    // next request plans it again.
    record.state.store(milky_way::kIdle, std::memory_order_release);
    for (uint32_t& corner : record.upper) corner = 0;
  }
}

void SkyboxMapQueue::RequestLayerA(const oVector4& position, uint32_t level, bool force) {
  if (Density() == nullptr) return;
  milky_way::LayerRecord& record = setA_[0];
  // Read before the wait, because the job may change the state as it ends; the planner is still
  // told that one was pending.
  const bool pending = record.state.load(std::memory_order_acquire) == milky_way::kPending;
  if (pending) WaitAllJobs();
  if (milky_way::PlanRequest(record, position, level, force, milky_way::kSetAThickness, stepBaseA_, pending) ==
      milky_way::Request::kPosted) {
    Post(record, locks_[0], milky_way::kSetA);
  }
}

void SkyboxMapQueue::RequestLayerB(const oVector4& position, uint32_t level, bool force) {
  // The level is checked first because it indexes setB_. Unlike set A, a pending job isn't waited
  // for here.
  if (level > 2 || Density() == nullptr) return;
  milky_way::LayerRecord& record = setB_[level];
  if (milky_way::PlanRequest(record, position, level, force, milky_way::kSetBThickness, stepBaseB_) ==
      milky_way::Request::kPosted) {
    Post(record, locks_[1 + level], milky_way::kSetB);
  }
}

void SkyboxMapQueue::Reconfigure(const oVector4& position, uint64_t budget) {
  // Only set A's step base follows the budget, starting from its current value. It has to be set
  // before the requests, which plan with it; forcing them replans set A at level 0 and all three
  // levels of set B.
  stepBaseA_ = skybox_map::StepBase(milky_way::kSetAThickness, budget, stepBaseA_);
  RequestLayerA(position, 0, true);
  for (uint32_t level = 0; level < 3; ++level) RequestLayerB(position, level, true);
}
