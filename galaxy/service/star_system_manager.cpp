/*
 * Keeps the table of loaded star systems and drives them frame by frame. GetStarSystem adds a
 * system or raises its wanted level; Update then posts make-ready steps to a job queue until the
 * system is ready, advances the ready ones that have simulation users and deletes those whose
 * reference count is zero. lock_ guards the table, while the pending jobs, the user counts and the
 * simulation time are used without it. The body and distance queries look systems up but do not
 * create them. At shutdown CheckShutdown must see the jobs finished before it empties the table
 * and lets the queue go.
 */
#include "galaxy/service/star_system_manager.h"

#include <cmath>
#include <limits>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/service/time_lapse_component.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "src/core/app/main_loop.h"
#include "src/core/jobs/job_masks.h"
#include "src/core/jobs/job_queue_provider.h"
#include "src/core/jobs/job_system.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/platform/scoped_lock.h"

namespace fm = frame_maths;

namespace {

constexpr double kLightYearMetres = 9460730472580800.0;
constexpr double kAstronomicalUnitMetres = 149598000000.0;
constexpr uint32_t kOwnQueueEntries = 256;
constexpr float kDefaultFrameTime = 1.0f / 60.0f;

const StarSystemManagerSettings* SettingsOf(const void* data) {
  return static_cast<const StarSystemManagerSettings*>(data);
}

SystemAddress SystemOfBody(uint64_t bodyAddress) { return BodyAddress(bodyAddress).System(); }

oVector3d StarPositionMetres(const SystemRequestRef& request) {
  const oVector4 p = request.GetPosition();
  return oVector3d{p.x() * kLightYearMetres, p.y() * kLightYearMetres, p.z() * kLightYearMetres};
}

oVector3d Add(const oVector3d& a, const oVector3d& b) { return oVector3d{a.x + b.x, a.y + b.y, a.z + b.z}; }
oVector3d Sub(const oVector3d& a, const oVector3d& b) { return oVector3d{a.x - b.x, a.y - b.y, a.z - b.z}; }
oVector3d Scale(const oVector3d& a, double s) { return oVector3d{a.x * s, a.y * s, a.z * s}; }

// The length of b - a; the unit difference into direction when asked.
double Measure(const oVector3d& a, const oVector3d& b, oVector3d* direction) {
  const oVector3d d = Sub(b, a);
  const double length = fm::Length(d);
  // Two equal points give a zero direction instead of a division by zero.
  if (direction != nullptr) *direction = length > 0.0 ? Scale(d, 1.0 / length) : oVector3d{0.0, 0.0, 0.0};
  return length;
}

void SetRow(oMatrix44d& m, int row, const oVector3d& v) {
  m.rows[row][0] = v.x;
  m.rows[row][1] = v.y;
  m.rows[row][2] = v.z;
  m.rows[row][3] = 0.0;
}

oVector3d Row(const oMatrix44d& m, int row) { return oVector3d{m.rows[row][0], m.rows[row][1], m.rows[row][2]}; }

// A rotation about one of the frame's own axes (rows turned in place).
void TurnAbout(oMatrix44d& m, int axis, double angle) {
  // The two rows other than the axis are mixed, both from copies taken before either is written.
  // With axis 2, a is 0 and b is 1: a quarter turn puts the old row 1 in row 0 and the negated old
  // row 0 in row 1.
  const int a = (axis + 1) % 3;
  const int b = (axis + 2) % 3;
  const oVector3d ra = Row(m, a);
  const oVector3d rb = Row(m, b);
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  SetRow(m, a, Add(Scale(ra, c), Scale(rb, s)));
  SetRow(m, b, Sub(Scale(rb, c), Scale(ra, s)));
}

}  // namespace

const UpdatePass<StarSystemManager, &StarSystemManager::updateSlot_, float, &StarSystemManager::Update>
    StarSystemManager::kUpdatePass;

// --- StarSystemSimulationRef and the job ---------------------------------------

StarSystemSimulationRef::StarSystemSimulationRef(IKilnstar* manager, SystemAddress system)
    : manager_(manager), system_(SystemAddress(BodyAddress(system.Value()).System())) {
  // The address was cut down to its system part above, so a user made from a body address counts
  // for the whole system.
  if (manager_ != nullptr) manager_->AddSimulationUser(this);
}

StarSystemSimulationRef::~StarSystemSimulationRef() {
  if (manager_ != nullptr) manager_->RemoveSimulationUser(this);
}

void StarSystemMakeReadyJob::Run(void*) {
  if (StarSystem* system = system_.Get()) system->MakeReadyStep(allowance_);
  uint32_t expected = 0;
  // Set last: once the flag reads 1 the manager may delete this job or post it again, so nothing
  // of the job may be touched after this.
  done_.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
}

// --- The component -----------------------------------------------------------

void* StarSystemManager::OwnerFinder::FindNewest(InterfaceId id) const {
  GameObject* owner = manager_->GetOwner();
  return owner != nullptr ? owner->ProvideInterface(id) : nullptr;
}

StarSystemManager::StarSystemManager(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      settings_(SettingsOf(data)),
      access_(InterfaceIdFor<SystemAccess>()),
      timeLapse_(InterfaceIdFor<ITimeLapse>()) {
  if (settings_ != nullptr) simulationTime_ = settings_->timeOffset;
}

StarSystemManager::~StarSystemManager() {
  // Users can outlive the manager; they are detached first so that their destructors do not call
  // back into it.
  for (StarSystemSimulationRef* user : simulationUsers_) user->Detach();
  simulationUsers_.clear();
  for (auto& [address, job] : pendingJobs_) delete job;
  pendingJobs_.clear();
  ReleaseQueue();
  // A system asked for after the shutdown check had passed is never swept:
  // one nobody holds goes with the manager, and its system request before
  // the galaxy's request cache. One still held was reported by the check.
  oExclusiveGuard<oRWLock> writing(lock_);
  // Keys are gathered first and erased in a second pass, because the walk needs the current node
  // to find the next one.
  std::vector<uint64_t> gone;
  for (SystemMap::Node* node = systems_.First(); node != nullptr; node = systems_.Next(node)) {
    if (node->value->Count() <= 1) gone.push_back(node->key);
  }
  for (uint64_t key : gone) {
    StarSystem* system = systems_.Find(key)->value;
    systems_.Erase(key);
    system->Reset();
    DestroySystem(system);
  }
}

void StarSystemManager::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IKilnstar>(registry, static_cast<IKilnstar*>(this), clearing);
  // The hub of the objects below: their per-type updates (a location's
  // physics system among them) run at the end of the manager's update.
  registry.Register(InterfaceIdOf<SubscriberHub>(), clearing ? nullptr : &hub_);
}

SystemAccess* StarSystemManager::Access() {
  // Tried again on each call until the interface turns up, so callers must expect null before
  // then.
  if (!access_.IsResolved()) {
    if (GameObject* owner = GetOwner()) owner->ResolveInHierarchy(access_);
  }
  return access_.IsResolved() ? access_.Get<SystemAccess>() : nullptr;
}

bool StarSystemManager::CheckInterfacesReady(ReadinessReporter& reporter) {
  SystemAccess* access = Access();
  // Being resolved is not enough, the access must also report itself ready; otherwise the wait is
  // reported.
  if (access != nullptr && access->IsReady()) return true;
  return AppendInterfaceWait<SystemAccess>(reporter, *this, access_);
}

void StarSystemManager::OnActivated() {
  SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kUpdatePass);
  // Deactivation leaves the queue in place, so a second activation keeps the one it has. The
  // provider's shared queue is preferred; an own queue is made only when that gives none. If
  // neither can be had, PostJob runs the steps itself.
  if (queueHandle_ != nullptr || ownQueue_ != nullptr) return;
  if (auto* provider = static_cast<IJobQueueProvider*>(LookupInterface(InterfaceIdOf<IJobQueueProvider>()))) {
    queueHandle_ = provider->GetQueue(oStringA(kQueueName));
  }
  if (queueHandle_ == nullptr) {
    if (JobSystem* jobs = JobSystem::Instance()) {
      ownQueue_ =
          jobs->CreateQueueNamed(kQueueName, kOwnQueueEntries, gWorkerThreadsMask.load(std::memory_order_relaxed), 1);
    }
  }
}

void StarSystemManager::OnDeactivated() { SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kUpdatePass); }

void StarSystemManager::ReleaseQueue() {
  // Both pointers are cleared because CheckShutdown and the destructor each come through here, and
  // the second pass must not release the same queue again.
  if (queueHandle_ != nullptr) queueHandle_->Release();
  queueHandle_ = nullptr;
  DestroyJobQueue(ownQueue_, 0);
  ownQueue_ = nullptr;
}

void StarSystemManager::PostJob(StarSystemMakeReadyJob* job) {
  JobQueue* queue = queueHandle_ != nullptr ? queueHandle_->Queue() : ownQueue_;
  // A queue that refuses the job is treated like no queue at all: the step runs on the caller, and
  // its done flag is already set when this method returns.
  if (queue != nullptr && queue->PostJob(job, 0)) {
    queue->CloseBatch();
    return;
  }
  // No job threads: the step runs here.
  job->Run(nullptr);
}

double StarSystemManager::ClockSeconds() {
  auto* clock = static_cast<ApplicationClock*>(LookupInterface(InterfaceIdOf<ApplicationClock>()));
  return clock != nullptr ? clock->GameNow() : 0.0;
}

// --- Getting systems -------------------------------------------------------------

void StarSystemManager::ApplyDetailRequest(StarSystem* system, uint32_t mode, uint32_t parameter1,
                                           uint32_t parameter2) {
  // A request can only raise the level. Mode 1 lifts 0 to 1, mode 2 lifts 0 or 1 to 2, and other
  // modes change nothing. A system already at 2 also keeps its key, whatever parameters a later
  // request brings. The key is stored before the level that calls for it.
  const uint32_t wanted = system->WantedLevel();
  if (mode == 1 && wanted == 0) {
    system->SetWantedLevel(1);
  } else if (mode == 2 && wanted < 2) {
    system->SetSystemKey(parameter1, parameter2);
    system->SetWantedLevel(2);
  }
}

// Looks the system up under the shared lock first. On a miss it builds a new one with no lock
// held, then inserts it under the exclusive lock; when two threads build the same system, the
// loser drops its own and returns the winner's. The answer is empty when there is no access, no
// request or no star, or when the star's source is not 5.
StarSystemRef StarSystemManager::GetStarSystem(SystemAddress address, uint32_t mode, uint32_t parameter1,
                                               uint32_t parameter2) {
  {
    oSharedGuard<oRWLock> reading(lock_);
    if (const SystemMap::Node* node = systems_.Find(address.Value())) {
      // The reference is taken while the lock is held. Update deletes under the exclusive lock and
      // only at a count of zero, so the system cannot go between lookup and return.
      StarSystemRef found(node->value);
      ApplyDetailRequest(node->value, mode, parameter1, parameter2);
      return found;
    }
  }
  SystemAccess* access = Access();
  if (access == nullptr) return StarSystemRef();
  SystemRequestRef request = access->GetSystem(address);
  if (!request) return StarSystemRef();
  if (request->State() == SystemRequest::kUnresolved) request.Resolve();
  SectorStar* star = request->Star();
  if (request->State() == SystemRequest::kNoStar || star == nullptr || star->source != 5) return StarSystemRef();
  auto* created = new StarSystem(&finder_, request, 0);
  // Holds a count from before the system enters the table, so an update on another thread does not
  // find it unreferenced and sweep it.
  StarSystemRef local(created);
  StarSystemRef result;
  {
    oExclusiveGuard<oRWLock> writing(lock_);
    const SystemMap::InsertResult inserted = systems_.Insert(address.Value(), created);
    if (inserted.node == nullptr) return StarSystemRef();
    result = StarSystemRef(inserted.node->value);
  }
  if (result.Get() != created) {
    // The reference must let go before the delete, or it would later release an object that no
    // longer exists.
    local = StarSystemRef();
    delete created;  // another thread inserted first
  }
  ApplyDetailRequest(result.Get(), mode, parameter1, parameter2);
  return result;
}

StarSystemRef StarSystemManager::FindLoadedSystem(SystemAddress address) {
  oSharedGuard<oRWLock> reading(lock_);
  const SystemMap::Node* node = systems_.Find(address.Value());
  return node != nullptr ? StarSystemRef(node->value) : StarSystemRef();
}

StarSystemRef StarSystemManager::FindReadySystem(SystemAddress address) {
  StarSystemRef system = FindLoadedSystem(address);
  // A loaded system may still be in the making; callers that need its bodies come through here and
  // get an empty reference until it is ready.
  if (system && system->GetState() != StarSystem::kReady) return StarSystemRef();
  return system;
}

uint32_t StarSystemManager::SystemCount() const {
  oSharedGuard<oRWLock> reading(lock_);
  return systems_.Count();
}

void StarSystemManager::DestroySystem(StarSystem* system) { delete system; }

// --- The update ------------------------------------------------------------------

float StarSystemManager::SmoothedFrameTime() const {
  float sum = 0.0f;
  for (float t : frameTimes_) sum += t;
  const float mean = sum / static_cast<float>(kFrameTimeCount);
  // The mean is held between the two limits, the lower one being tested first. Without settings
  // both limits are 1/60, so the result is 1/60 whatever the frames took: a mean of 0.03 s is cut
  // to about 0.0167 s.
  const float low = settings_ != nullptr ? settings_->frameTimeMin : kDefaultFrameTime;
  const float high = settings_ != nullptr ? settings_->frameTimeMax : kDefaultFrameTime;
  if (low > mean) return low;
  if (mean > high) return high;
  return mean;
}

// Moves one system on by at most one step per update and answers whether it is ready. Each system
// has at most one job, kept in pendingJobs_ and posted again until the system is ready; a job is
// deleted only after its done flag reads 1, since a worker may still be inside it.
bool StarSystemManager::QueueMakeReady(StarSystem* system, float smoothedFrameTime) {
  const uint64_t key = system->Address().Value();
  // A ready system whose wanted level has changed is taken back to unmade, so the code below
  // generates it again at the new level.
  if (system->GetState() == StarSystem::kReady && system->WantedLevel() != system->MadeLevel()) {
    system->Reset();
    system->SetUnmade();
  }
  auto pending = pendingJobs_.find(key);
  if (system->GetState() == StarSystem::kReady) {
    // The system can turn ready shortly before its job sets the flag. The job then stays listed,
    // and a later update removes it.
    if (pending != pendingJobs_.end() && pending->second->Done() == 1) {
      delete pending->second;
      pendingJobs_.erase(pending);
    }
    return true;
  }
  // Nothing is wanted yet: no step is posted (a system asked for at level 0
  // stays unmade and can be swept).
  if (system->WantedLevel() == 0) {
    if (pending != pendingJobs_.end() && pending->second->Done() == 1) {
      delete pending->second;
      pendingJobs_.erase(pending);
    }
    return false;
  }
  if (pending == pendingJobs_.end()) {
    // The step gets nine tenths of the smoothed frame time, 15 ms for a frame of 1/60 s. The job
    // keeps this allowance when it is posted again, even if the frame time has changed since.
    auto* job = new StarSystemMakeReadyJob(system, 0.9f * smoothedFrameTime);
    pendingJobs_.emplace(key, job);
    PostJob(job);
  } else if (pending->second->Done() == 1) {
    // Cleared before posting: a worker could finish at once, and clearing afterwards would wipe
    // out its result and leave the job pending for good.
    pending->second->ClearDone();
    PostJob(pending->second);
  }
  return false;
}

bool StarSystemManager::Update(float dt) {
  // Time moves first, so the systems advanced below are brought to this frame's time and not the
  // last one's.
  AdvanceSimulationTime(dt);
  frameTimes_[frameIndex_] = dt;
  frameIndex_ = (frameIndex_ + 1) % kFrameTimeCount;
  const float smoothed = SmoothedFrameTime();
  std::vector<uint64_t> unreferenced;
  {
    // Sharing the lock lets lookups on other threads go on during the walk. When there are no job
    // threads, the make-ready step itself runs inside this lock.
    oSharedGuard<oRWLock> reading(lock_);
    for (SystemMap::Node* node = systems_.First(); node != nullptr; node = systems_.Next(node)) {
      StarSystem* system = node->value;
      if (system->Count() == 0) {
        unreferenced.push_back(node->key);
        continue;
      }
      system->ClearMarkIfUnreferenced();
      // QueueMakeReady comes first in the test because it has to run for every referenced system,
      // simulated or not. Advance gets the whole span since the system's last advance, so one last
      // advanced at 100 s with the time now at 160 s is given 60 s.
      if (QueueMakeReady(system, smoothed) && simulatedCounts_.count(node->key) != 0) {
        system->Advance(simulationTime_ - system->LastAdvanceTime());
      }
    }
  }
  if (!unreferenced.empty()) {
    oExclusiveGuard<oRWLock> writing(lock_);
    for (uint64_t key : unreferenced) {
      const SystemMap::Node* node = systems_.Find(key);
      // The lock was free between the two passes, so another thread may have taken a reference
      // since; only a system still at zero is deleted.
      if (node == nullptr || node->value->Count() != 0) continue;
      StarSystem* system = node->value;
      systems_.Erase(key);
      DestroySystem(system);
    }
  }
  // Runs with both locks released, so the objects below can ask for systems, which may need the
  // exclusive lock.
  if (!hub_.IsIdle()) hub_.Run(&dt);
  return false;
}

void StarSystemManager::AdvanceSimulationTime(float) {
  // The frame's dt is not used; time comes from the clock. The last time less the gathered offset
  // is the previous base, so elapsed is the clock time since then, and only the part beyond normal
  // speed goes into the offset. With factor 10 and 0.5 s elapsed the offset grows by 4.5 and the
  // time by 5; with factor 0 the offset falls by 0.5 and the time stands still.
  const double base = ClockSeconds() + (settings_ != nullptr ? settings_->timeOffset : 0.0);
  const double elapsed = base - (simulationTime_ - timeLapseOffset_);
  double factor = 1.0;
  if (!timeLapse_.IsResolved()) {
    if (GameObject* owner = GetOwner()) owner->ResolveInHierarchy(timeLapse_);
  }
  if (timeLapse_.IsResolved()) {
    if (auto* lapse = timeLapse_.Get<ITimeLapse>()) factor = lapse->GetFactor();
  }
  timeLapseOffset_ += (factor - 1.0) * elapsed;
  simulationTime_ = base + timeLapseOffset_;
}

void StarSystemManager::SetSimulationTime(double seconds) {
  simulationTime_ = seconds;
  // Picks the offset that makes base plus offset equal the given time, so the next advance carries
  // on from it. With a settings offset of 100, the clock at 20 and 500 asked for, it becomes 380.
  timeLapseOffset_ = seconds - (settings_ != nullptr ? settings_->timeOffset : 0.0) - ClockSeconds();
}

void StarSystemManager::ResetSimulationTime() {
  timeLapseOffset_ = 0.0;
  simulationTime_ = ClockSeconds() + (settings_ != nullptr ? settings_->timeOffset : 0.0);
}

// Works in stages and can be called again until it answers true: finished jobs are removed, then
// unheld systems, and the queue goes last. While a job is still out, no system is touched.
bool StarSystemManager::CheckShutdown(ReadinessReporter& reporter) {
  for (auto it = pendingJobs_.begin(); it != pendingJobs_.end();) {
    if (it->second->Done() == 1) {
      delete it->second;
      it = pendingJobs_.erase(it);
    } else {
      ++it;
    }
  }
  if (!pendingJobs_.empty()) return reporter.AddReasonText("Waiting for system generation jobs to finish");
  std::vector<uint64_t> gone;
  {
    oExclusiveGuard<oRWLock> writing(lock_);
    for (SystemMap::Node* node = systems_.First(); node != nullptr; node = systems_.Next(node)) {
      StarSystem* system = node->value;
      // A system held elsewhere is reported and stays in the table, which makes the check below
      // answer false; the others are still deleted in this call.
      if (system->Count() > 1) {
        reporter.AppendFormatted(
            "Star system still has a reference on shutdown\nAll references should have been cleared by now\nSystem "
            "name: %s\nSystem address: %llu\nCallstacks of unreleased references:\n%s",
            system->DisplayName().Text(), static_cast<unsigned long long>(node->key),
            "Callstack tracking of star system references is not enabled");
        continue;
      }
      gone.push_back(node->key);
    }
    for (uint64_t key : gone) {
      StarSystem* system = systems_.Find(key)->value;
      systems_.Erase(key);
      system->Reset();
      DestroySystem(system);
    }
    if (systems_.Count() != 0) return false;
  }
  ReleaseQueue();
  return true;
}

// --- Bodies and references -----------------------------------------------------------

SystemBodyRef StarSystemManager::GetReferenceBody(SystemAddress address) {
  StarSystemRef system = FindLoadedSystem(address);
  return system ? SystemBodyRef(system->ReferenceBody(), true) : SystemBodyRef();
}

void StarSystemManager::SetReference(const BodyReference& reference, oMatrix44d* result) {
  StarSystemRef system = FindLoadedSystem(SystemOfBody(reference.address));
  if (system && result != nullptr) *result = system->SetReference(reference);
}

void StarSystemManager::ResetReference(SystemAddress address) {
  if (StarSystemRef system = FindLoadedSystem(address)) system->ResetReference();
}

SystemBodyRef StarSystemManager::FindBody(BodyAddress address) {
  StarSystemRef system = FindReadySystem(address.System());
  return system ? system->FindBody(address) : SystemBodyRef();
}

// Answers in metres, or NaN when either system is not ready or either body is not found, in which
// case direction is left untouched.
double StarSystemManager::DistanceBetween(const BodyReference& a, const BodyReference& b, oVector3d* direction) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  StarSystemRef systemA = FindReadySystem(SystemOfBody(a.address));
  StarSystemRef systemB = FindReadySystem(SystemOfBody(b.address));
  if (!systemA || !systemB) return nan;
  SystemBodyRef bodyA = systemA->FindBody(BodyAddress(a.address));
  SystemBodyRef bodyB = systemB->FindBody(BodyAddress(b.address));
  if (!bodyA || !bodyB) return nan;
  // Within one system the two body frames share a space, so the origins can be compared directly.
  if (systemA.Get() == systemB.Get()) {
    const oVector3d pa = fm::TransformPoint(bodyA->GetFrame(), fm::Origin(a.frame));
    const oVector3d pb = fm::TransformPoint(bodyB->GetFrame(), fm::Origin(b.frame));
    return Measure(pa, pb, direction);
  }
  // Frames multiply with the inner one on the left and keep their translation in row 3. Each place
  // is taken into its own system, then moved by its star's position, which puts both in one space
  // measured in metres.
  oMatrix44d inA = fm::Multiply(a.frame, systemA->BodyFrameInSystem(bodyA.Get()));
  oMatrix44d inB = fm::Multiply(b.frame, systemB->BodyFrameInSystem(bodyB.Get()));
  const oVector3d starA = StarPositionMetres(systemA->Request());
  const oVector3d starB = StarPositionMetres(systemB->Request());
  for (int i = 0; i < 3; ++i) {
    inA.rows[3][i] += (&starA.x)[i];
    inB.rows[3][i] += (&starB.x)[i];
  }
  // The second place is expressed relative to the first and carried back through the first one's
  // body frame, so the direction comes out in the same space as in the case of a single system.
  const oMatrix44d bInA = fm::RelativeTo(inB, inA);
  const oMatrix44d aFrame = fm::Multiply(a.frame, bodyA->GetFrame());
  const oMatrix44d bInSpace = fm::Multiply(bInA, aFrame);
  return Measure(fm::Origin(aFrame), fm::Origin(bInSpace), direction);
}

double StarSystemManager::DistanceToSystem(const BodyReference& a, SystemAddress b, oVector3d* direction) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  StarSystemRef systemA = FindReadySystem(SystemOfBody(a.address));
  if (!systemA) return nan;
  SystemBodyRef bodyA = systemA->FindBody(BodyAddress(a.address));
  if (!bodyA) return nan;
  const oMatrix44d aFrame = fm::Multiply(a.frame, bodyA->GetFrame());
  // For its own system the target is the primary body, or the origin when there is none. For
  // another system the star's position from the request is enough, so that system need not be
  // loaded.
  if (b == systemA->Address()) {
    SystemBodyRef primary = systemA->GetPrimaryBody();
    const oVector3d target = primary ? fm::Origin(primary->GetFrame()) : oVector3d{0.0, 0.0, 0.0};
    return Measure(fm::Origin(aFrame), target, direction);
  }
  SystemAccess* access = Access();
  if (access == nullptr) return nan;
  SystemRequestRef other = access->GetSystem(b);
  oMatrix44d inSystem = fm::Multiply(a.frame, systemA->BodyFrameInSystem(bodyA.Get()));
  const oVector3d starA = StarPositionMetres(systemA->Request());
  for (int i = 0; i < 3; ++i) inSystem.rows[3][i] += (&starA.x)[i];
  // The star is taken into the place's local space and out again through its body frame, so that
  // direction matches the space of aFrame.
  const oVector3d local = fm::InverseTransformPoint(inSystem, StarPositionMetres(other));
  const oVector3d target = fm::TransformPoint(aFrame, local);
  return Measure(fm::Origin(aFrame), target, direction);
}

float StarSystemManager::LightYearsBetween(const SystemRequestRef& a, const SystemRequestRef& b) {
  // Unlike the metre distances above, this stays in the light years of the star positions.
  if (a == b) return 0.0f;
  const oVector4 pa = a.GetPosition();
  const oVector4 pb = b.GetPosition();
  const float dx = pb.x() - pa.x();
  const float dy = pb.y() - pa.y();
  const float dz = pb.z() - pa.z();
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

BodyReference StarSystemManager::RebaseToInfluence(const BodyReference& reference) {
  StarSystemRef system = FindReadySystem(SystemOfBody(reference.address));
  // Only a system made at level 2 is rebased; in other cases the reference comes back as it was.
  if (!system || system->MadeLevel() != 2) return reference;
  return system->RebaseToInfluence(reference);
}

oMatrix44d StarSystemManager::TransformBetween(const BodyReference& from, const BodyReference& to) {
  // Only the first reference picks the system, so both must lie in it. Identity also stands for a
  // system that is not ready, which the caller cannot tell from a true identity.
  StarSystemRef system = FindReadySystem(SystemOfBody(from.address));
  if (!system || system->MadeLevel() != 2) return oMatrix44d::Identity();
  return system->RebaseTransform(from, to);
}

BodyReference StarSystemManager::UprightReference(const BodyReference& reference) {
  BodyReference upright = reference;
  const oVector3d origin = fm::Origin(reference.frame);
  upright.frame = fm::Translation(origin);
  return upright;
}

double StarSystemManager::ApproachRadius(const SystemBody& body) {
  const float r = body.GetRadius();
  const float k1 = settings_ != nullptr ? settings_->radiusFactors[0] : 1.0f;
  const float k2 = settings_ != nullptr ? settings_->radiusFactors[1] : 0.0f;
  const float k3 = settings_ != nullptr ? settings_->radiusFactors[2] : 1.0f;
  const float k4 = settings_ != nullptr ? settings_->radiusFactors[3] : 0.0f;
  // With factors 2, 0, 1.5 and 1000, a radius of 1000 gives 4000 for kind 1 and 2500 for kind 2.
  // Other kinds, and every kind when there are no settings, keep the plain radius.
  if (body.Kind() == 1) return static_cast<double>(((r * k1 + k2) * k3) + k4);
  if (body.Kind() == 2) return static_cast<double>(r * k3 + k4);
  return static_cast<double>(r);
}

BodyReference StarSystemManager::PlaceOutsideBody(const BodyReference& reference, float scale, float pitch) {
  SystemBodyRef body = FindBody(BodyAddress(reference.address));
  if (!body) return reference;
  return PlaceOutsideBodyOf(*body.Get(), ApproachRadius(*body.Get()), reference, scale, pitch);
}

BodyReference PlaceOutsideBodyOf(const SystemBody& body, double approach, const BodyReference& reference, float scale,
                                 float pitch) {
  const double r = body.GetRadius();
  const double extra = body.Kind() == 1 ? 0.1 * kAstronomicalUnitMetres : 0.0;
  const oVector3d origin = fm::Origin(reference.frame);
  const double d = fm::Length(origin);
  // A place at or beyond the approach distance is left alone. A nearer one is pushed out along its
  // own direction from the centre: with approach 1000, scale 1.2 and no pitch, a place 500 from a
  // kind 2 body ends up at 1200.
  if (approach <= d) return reference;
  const double scaled = approach * scale;
  oVector3d outward;
  // The exact centre has no outward direction, so a random one is used and the division by zero
  // avoided.
  if (d == 0.0) {
    const oVector4 random = RandomUnitVector3();
    outward = oVector3d{random.x(), random.y(), random.z()};
  } else {
    outward = Scale(origin, 1.0 / d);
  }
  // Tested against the body's radius, not the approach distance. Only a place inside the body is
  // turned, its Z row pointing back at the centre; one between the two distances keeps its
  // orientation.
  const bool inside = d < r;
  BodyReference placed = reference;
  if (inside) placed.frame.SetBasisFromZ(Scale(outward, -1.0));
  oVector3d position;
  if (pitch != 0.0f) {
    if (inside) {
      // The first random turn about Z decides which way the pitch, in radians, will tilt the Z
      // row. The last one spins the frame about the tilted Z and leaves that row unchanged.
      TurnAbout(placed.frame, 2, SimdRandom::NextUniform() * 2.0 * 3.14159265358979323846);
      TurnAbout(placed.frame, 0, pitch);
      TurnAbout(placed.frame, 2, SimdRandom::NextUniform() * 2.0 * 3.14159265358979323846);
    }
    // The extra distance is taken backwards along the frame's own Z, which the pitch may have
    // tilted away from the centre. For an inside place without tilt this would equal the sum in
    // the other branch.
    position = Sub(Scale(outward, scaled), Scale(Row(placed.frame, 2), extra));
  } else {
    position = Scale(outward, scaled + extra);
  }
  placed.frame.rows[3][0] = position.x;
  placed.frame.rows[3][1] = position.y;
  placed.frame.rows[3][2] = position.z;
  return placed;
}

bool SceneTransformOfPlace(IKilnstar& bodies, const BodyReference& place, oMatrix44* out) {
  SystemBodyRef body = bodies.FindBody(BodyAddress(place.address));
  if (!body) return false;
  const oMatrix44d inScene = fm::Multiply(place.frame, body->GetFrame());
  // Checked before narrowing to single precision; on either failure out keeps its old contents.
  if (!fm::IsFinite(inScene)) return false;
  *out = fm::SingleFrame(inScene);
  return true;
}

RenderTransform StarSystemManager::GetRenderTransform(const BodyReference& reference) {
  RenderTransform out{};
  oMatrix44d frame = reference.frame;
  // A loaded system is enough here, where FindBody wants a ready one. If the system or body is not
  // found, the reference's own frame is used as it stands.
  if (StarSystemRef system = FindLoadedSystem(SystemOfBody(reference.address))) {
    if (SystemBodyRef body = system->FindBody(BodyAddress(reference.address))) {
      frame = fm::Multiply(reference.frame, body->GetFrame());
    }
  }
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; i < 3; ++i) out.rows[row][i] = static_cast<float>(frame.rows[row][i]);
    out.position[row] = static_cast<float>(frame.rows[3][row]);
  }
  return out;
}

void StarSystemManager::CollectDistantPlanets(SystemAddress address, std::vector<DistantPlanet>* out,
                                              const oVector3d& viewpoint, float fieldOfView) {
  StarSystemRef system = FindLoadedSystem(address);
  if (!system || out == nullptr) return;
  // Walks the bodies from the primary down with its own stack, not by recursion, and appends to
  // out without clearing it.
  std::vector<SystemBody*> stack;
  if (SystemBodyRef primary = system->GetPrimaryBody()) stack.push_back(primary.Get());
  while (!stack.empty()) {
    SystemBody* body = stack.back();
    stack.pop_back();
    const uint32_t kind = body->Kind();
    if (kind == 2) {
      const oVector3d toBody = Sub(fm::Origin(body->GetFrame()), viewpoint);
      const double d = fm::Length(toBody);
      // Takes a body whose angular size is below 0.002 of the field of view. With a field of 1
      // radian and a radius of 6000 km, one 10 million km away covers 0.0012 and is listed; at 5
      // million km it covers 0.0024 and is not.
      if (d > 0.0 && 2.0 * std::atan2(static_cast<double>(body->GetRadius()), d) / fieldOfView < 0.002) {
        const oVector3d unit = Scale(toBody, 1.0 / d);
        out->push_back(
            {static_cast<float>(unit.x), static_cast<float>(unit.y), static_cast<float>(unit.z), 0.0f, kind});
      }
    }
    if (kind == 3 || kind == 4) continue;
    const oArray<SystemBody*>& children = body->Children();
    // Pushed from last to first, so that they are popped in list order.
    for (uint32_t i = children.Count(); i-- > 0;) {
      if (children[i] != nullptr) stack.push_back(children[i]);
    }
  }
}

// --- Parameter sets, lists and simulation users -----------------------------------------

void KilnstarParameters::SetParameterValue(uint32_t set, float value) {
  Set(set).value = value;
  // Every setter raises this flag, even when the new value equals the old one.
  Set(set).changed = true;
}

void KilnstarParameters::SetParameterFirstPair(uint32_t set, float a, float b) {
  Set(set).firstPair[0] = a;
  Set(set).firstPair[1] = b;
  Set(set).changed = true;
}

void KilnstarParameters::SetParameterSecondPair(uint32_t set, float a, float b) {
  Set(set).secondPair[0] = a;
  Set(set).secondPair[1] = b;
  Set(set).changed = true;
}

void KilnstarParameters::SetParameterVector(uint32_t set, const float vector[4]) {
  for (int i = 0; i < 4; ++i) Set(set).vector[i] = vector[i];
  Set(set).changed = true;
}

void KilnstarParameters::SetParameterLast(uint32_t set, float value) {
  Set(set).last = value;
  Set(set).changed = true;
}

float KilnstarParameters::GetParameter(uint32_t set, uint32_t index) const {
  // Only the lowest bit picks the set, so 3 reads set 1. The vector and the last value have no
  // index here; 5 and above answer zero.
  const KilnstarParameterSet& s = sets_[set & 1];
  switch (index) {
    case 0:
      return s.value;
    case 1:
      return s.firstPair[0];
    case 2:
      return s.firstPair[1];
    case 3:
      return s.secondPair[0];
    case 4:
      return s.secondPair[1];
    default:
      return 0.0f;
  }
}

const void* StarSystemManager::GetSettingsList(uint32_t index, uint32_t* count) const {
  if (settings_ == nullptr || index >= 4) {
    if (count != nullptr) *count = 0;
    return nullptr;
  }
  if (count != nullptr) *count = settings_->listCounts[index];
  return settings_->lists[index].Get();
}

void StarSystemManager::AddSimulationUser(StarSystemSimulationRef* user) {
  // Several users may name the same system, so they are counted per system. Neither container is
  // guarded by lock_, and Update reads the counts, so users must come and go on the update's
  // thread.
  simulationUsers_.insert(user);
  ++simulatedCounts_[user->System().Value()];
}

void StarSystemManager::RemoveSimulationUser(StarSystemSimulationRef* user) {
  auto found = simulatedCounts_.find(user->System().Value());
  // The entry is erased at zero because Update only asks whether one exists; a zero left behind
  // would keep the system advancing.
  if (found != simulatedCounts_.end() && --found->second == 0) simulatedCounts_.erase(found);
  simulationUsers_.erase(user);
}
