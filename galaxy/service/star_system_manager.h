// StarSystemManager: the component that owns every StarSystem of the
// client and offers them through IKilnstar. A system is created on the
// first GetStarSystem of its address and made ready over the following
// frames by StarSystemMakeReadyJobs on the "Kilnstar" queue, one step per
// system at a time, each within 0.9 x the smoothed frame time. Once a frame
// (Update, from the frame-update hub) the manager advances the simulation
// time, queues or retires make-ready jobs, advances simulated systems and
// destroys systems nobody referenced since the previous update. Readiness
// phase 1 waits for ISystemAccess; phase 4 holds the shutdown while jobs run
// or systems are referenced. The manager's end destroys the systems nobody
// holds (one asked for after that check passed, say).
//
// GetStarSystem and the look-ups may be called from any thread; the systems
// map is read under the shared lock and changed under the exclusive one.
// The hooks, phases and Update run on the game thread. With no job system
// (tools, tests that do not start one) the steps run inside Update.
#pragma once

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/objects/component_base.h"
#include "galaxy/sectors/system_overrides.h"
#include "galaxy/systems/star_system.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/maths/matrix.h"
#include "src/core/memory/ptr32.h"
#include "src/core/platform/locks.h"

class ApplicationClock;
class ITimeLapse;
class IJobQueueProvider;
class SystemAccess;
class TrackedObject;
class StarSystemManager;

// The component's data: four unread words, the time offset (seconds added
// to the clock), the clamp of the smoothed frame time, the four approach
// radius factors and four lists handed out unread.
struct StarSystemManagerSettings {
  uint32_t unused[4];
  float timeOffset;
  float frameTimeMin;
  float frameTimeMax;
  float radiusFactors[4];
  Ptr32<const uint8_t> lists[4];
  uint16_t listCounts[4];
};
static_assert(sizeof(StarSystemManagerSettings) == 68, "StarSystemManagerSettings is the 68-byte component data");

// One of the two parameter sets the manager keeps for other subsystems.
struct KilnstarParameterSet {
  float value = 100.0f;
  float firstPair[2] = {0.0f, 0.18f};
  float secondPair[2] = {2.5f, 5.0f};
  float vector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float last = 0.0f;
  bool changed = false;
};

// A body far enough to be drawn as a point: its unit direction from the
// viewpoint and its kind.
struct DistantPlanet {
  float x, y, z, w;
  uint32_t kind;
};

// Rotation rows and position of a reference in single precision.
struct RenderTransform {
  float rows[3][3];
  float position[3];
};

class StarSystemSimulationRef;

class IKilnstar {
 public:
  static constexpr const char* kInterfaceName = "IKilnstar";

  virtual StarSystemRef FindStarSystem(SystemAddress address) = 0;
  // mode 0 nothing, 1 detail level 1, 2 detail level 2 with the system key
  // (low, high word).
  virtual StarSystemRef GetStarSystem(SystemAddress address, uint32_t mode, uint32_t parameter1,
                                      uint32_t parameter2) = 0;
  virtual SystemBodyRef GetReferenceBody(SystemAddress address) = 0;
  // Leaves *result as it was when the system does not exist.
  virtual void SetReference(const BodyReference& reference, oMatrix44d* result) = 0;
  virtual void ResetReference(SystemAddress address) = 0;
  virtual void AdvanceSimulationTime(float frameTime) = 0;
  virtual SystemBodyRef FindBody(BodyAddress address) = 0;
  virtual double DistanceBetween(const BodyReference& a, const BodyReference& b, oVector3d* direction) = 0;
  virtual double DistanceToSystem(const BodyReference& a, SystemAddress b, oVector3d* direction) = 0;
  virtual float LightYearsBetween(const SystemRequestRef& a, const SystemRequestRef& b) = 0;
  virtual BodyReference RebaseToInfluence(const BodyReference& reference) = 0;
  virtual oMatrix44d TransformBetween(const BodyReference& from, const BodyReference& to) = 0;
  virtual BodyReference UprightReference(const BodyReference& reference) = 0;
  virtual BodyReference PlaceOutsideBody(const BodyReference& reference, float scale, float pitch) = 0;
  virtual double ApproachRadius(const SystemBody& body) = 0;
  virtual RenderTransform GetRenderTransform(const BodyReference& reference) = 0;
  virtual double GetSimulationTime() const = 0;
  virtual void SetSimulationTime(double seconds) = 0;
  virtual void ResetSimulationTime() = 0;
  virtual void CollectDistantPlanets(SystemAddress address, std::vector<DistantPlanet>* out, const oVector3d& viewpoint,
                                     float fieldOfView) = 0;
  // The two parameter sets (set 0 or 1): the setters raise the set's
  // changed flag.
  virtual void SetParameterValue(uint32_t set, float value) = 0;
  virtual void SetParameterFirstPair(uint32_t set, float a, float b) = 0;
  virtual void SetParameterSecondPair(uint32_t set, float a, float b) = 0;
  virtual void SetParameterVector(uint32_t set, const float vector[4]) = 0;
  virtual void SetParameterLast(uint32_t set, float value) = 0;
  virtual void ClearParametersChanged(uint32_t set) = 0;
  // 0 the value, 1-2 the first pair, 3-4 the second pair.
  virtual float GetParameter(uint32_t set, uint32_t index) const = 0;
  virtual const float* GetFirstSetVector() const = 0;
  virtual float GetFirstSetLast() const = 0;
  virtual bool ParametersChanged(uint32_t set) const = 0;
  virtual void RaiseSecondSetChanged() = 0;
  virtual const void* GetSettingsList(uint32_t index, uint32_t* count) const = 0;
  virtual void AddSimulationUser(StarSystemSimulationRef* user) = 0;
  virtual void RemoveSimulationUser(StarSystemSimulationRef* user) = 0;

 protected:
  ~IKilnstar() = default;
};

// Where a place given relative to a body lies in the scene of the body's
// system: the place taken into the body's current frame in the system's
// reference space (the location's frame, whose origin each
// frame-of-reference shift moves), in single precision. False, *out left
// as it was, when the service finds no such body (its system not ready)
// or the result is not finite.
bool SceneTransformOfPlace(IKilnstar& bodies, const BodyReference& place, oMatrix44* out);

// The placement PlaceOutsideBody makes for the body of the reference, given
// that body's approach radius: a frame closer to the centre than the
// approach radius moves out to scale x approach along its own direction
// (a random one at the centre); a star's arrival also stands 0.1 AU back
// along the frame's z axis (pitch non-zero) or further out (pitch 0). A
// frame inside the body is turned to face the body, then turned about z at
// random, pitched and turned at random again. Frames further out are
// kept.
BodyReference PlaceOutsideBodyOf(const SystemBody& body, double approach, const BodyReference& reference, float scale,
                                 float pitch);

// The two parameter sets of IKilnstar, kept the same way by every
// implementation: a setter stores its values and raises the set's changed
// flag; an index past the second pair reads 0.
class KilnstarParameters : public IKilnstar {
 public:
  void SetParameterValue(uint32_t set, float value) final;
  void SetParameterFirstPair(uint32_t set, float a, float b) final;
  void SetParameterSecondPair(uint32_t set, float a, float b) final;
  void SetParameterVector(uint32_t set, const float vector[4]) final;
  void SetParameterLast(uint32_t set, float value) final;
  void ClearParametersChanged(uint32_t set) final { Set(set).changed = false; }
  float GetParameter(uint32_t set, uint32_t index) const final;
  const float* GetFirstSetVector() const final { return sets_[0].vector; }
  float GetFirstSetLast() const final { return sets_[0].last; }
  bool ParametersChanged(uint32_t set) const final { return sets_[set & 1].changed; }
  void RaiseSecondSetChanged() final { sets_[1].changed = true; }

  const KilnstarParameterSet& ParameterSet(uint32_t set) const { return sets_[set & 1]; }

 protected:
  ~KilnstarParameters() = default;

 private:
  KilnstarParameterSet& Set(uint32_t set) { return sets_[set & 1]; }

  KilnstarParameterSet sets_[2];
};

// While one exists for a system, the manager advances that system's bodies
// each frame.
class StarSystemSimulationRef {
 public:
  StarSystemSimulationRef(IKilnstar* manager, SystemAddress system);
  virtual ~StarSystemSimulationRef();
  StarSystemSimulationRef(const StarSystemSimulationRef&) = delete;
  StarSystemSimulationRef& operator=(const StarSystemSimulationRef&) = delete;

  SystemAddress System() const { return system_; }
  void Detach() { manager_ = nullptr; }

 private:
  IKilnstar* manager_;
  SystemAddress system_;
};

// One make-ready step of a system per run; the manager owns it and posts it
// again once its done flag is set.
class StarSystemMakeReadyJob final : public JobDescriptor {
 public:
  StarSystemMakeReadyJob(StarSystem* system, float allowance)
      : JobDescriptor("StarSystemMakeReadyJob", 0), system_(system), allowance_(allowance) {}
  void Run(void* payload) override;
  uint32_t Done() const { return done_.load(std::memory_order_acquire); }
  void ClearDone() { done_.store(0, std::memory_order_release); }
  float Allowance() const { return allowance_; }

 private:
  StarSystemRef system_;
  float allowance_;
  std::atomic<uint32_t> done_{0};
};

class StarSystemManager final : public ComponentBase, public KilnstarParameters {
 public:
  static constexpr const char* kClassName = "StarSystemManager";
  static constexpr uint32_t kClassKey = 0x319866EAu;
  static constexpr uint32_t kFrameTimeCount = 100;
  static constexpr const char* kQueueName = "Kilnstar";

  StarSystemManager(GameObject* owner, const void* data);
  ~StarSystemManager() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override { return CheckInterfacesReady(reporter); }
  bool ReadinessPhase4(ReadinessReporter& reporter) override { return CheckShutdown(reporter); }
  bool CheckInterfacesReady(ReadinessReporter& reporter);
  bool CheckShutdown(ReadinessReporter& reporter);

  // The per-frame update (dt seconds); answers false (stays subscribed).
  bool Update(float dt);
  // The mean of the frame-time ring clamped to the settings' range.
  float SmoothedFrameTime() const;
  // Whether the system is Ready (posting or retiring its job).
  bool QueueMakeReady(StarSystem* system, float smoothedFrameTime);

  uint32_t SystemCount() const;
  uint32_t PendingJobCount() const { return static_cast<uint32_t>(pendingJobs_.size()); }
  SubscriberHub& Hub() { return hub_; }

  // IKilnstar.
  StarSystemRef FindStarSystem(SystemAddress address) override { return GetStarSystem(address, 0, 0, 0); }
  StarSystemRef GetStarSystem(SystemAddress address, uint32_t mode, uint32_t parameter1, uint32_t parameter2) override;
  SystemBodyRef GetReferenceBody(SystemAddress address) override;
  void SetReference(const BodyReference& reference, oMatrix44d* result) override;
  void ResetReference(SystemAddress address) override;
  void AdvanceSimulationTime(float frameTime) override;
  SystemBodyRef FindBody(BodyAddress address) override;
  double DistanceBetween(const BodyReference& a, const BodyReference& b, oVector3d* direction) override;
  double DistanceToSystem(const BodyReference& a, SystemAddress b, oVector3d* direction) override;
  float LightYearsBetween(const SystemRequestRef& a, const SystemRequestRef& b) override;
  BodyReference RebaseToInfluence(const BodyReference& reference) override;
  oMatrix44d TransformBetween(const BodyReference& from, const BodyReference& to) override;
  BodyReference UprightReference(const BodyReference& reference) override;
  BodyReference PlaceOutsideBody(const BodyReference& reference, float scale, float pitch) override;
  double ApproachRadius(const SystemBody& body) override;
  RenderTransform GetRenderTransform(const BodyReference& reference) override;
  double GetSimulationTime() const override { return simulationTime_; }
  void SetSimulationTime(double seconds) override;
  void ResetSimulationTime() override;
  void CollectDistantPlanets(SystemAddress address, std::vector<DistantPlanet>* out, const oVector3d& viewpoint,
                             float fieldOfView) override;
  const void* GetSettingsList(uint32_t index, uint32_t* count) const override;
  void AddSimulationUser(StarSystemSimulationRef* user) override;
  void RemoveSimulationUser(StarSystemSimulationRef* user) override;

 private:
  class OwnerFinder final : public ServiceFinder {
   public:
    explicit OwnerFinder(const StarSystemManager* manager) : manager_(manager) {}
    void* FindNewest(InterfaceId id) const override;

   private:
    const StarSystemManager* manager_;
  };
  using SystemMap = oHashMap<uint64_t, StarSystem*, SystemAddressKeyTraits>;

  SystemAccess* Access();
  double ClockSeconds();
  // Found without creating it, loaded and Ready (a counted reference), or
  // empty.
  StarSystemRef FindReadySystem(SystemAddress address);
  StarSystemRef FindLoadedSystem(SystemAddress address);
  static void ApplyDetailRequest(StarSystem* system, uint32_t mode, uint32_t parameter1, uint32_t parameter2);
  void DestroySystem(StarSystem* system);
  void PostJob(StarSystemMakeReadyJob* job);
  void ReleaseQueue();

  const StarSystemManagerSettings* settings_;
  OwnerFinder finder_{this};
  SubscriberHub hub_;
  SubscriberSlot updateSlot_;
  ServiceRef access_;
  ServiceRef timeLapse_;
  mutable oRWLock lock_;
  SystemMap systems_;
  double simulationTime_ = 0.0;
  double timeLapseOffset_ = 0.0;
  std::unordered_set<StarSystemSimulationRef*> simulationUsers_;
  std::unordered_map<uint64_t, uint32_t> simulatedCounts_;
  float frameTimes_[kFrameTimeCount] = {};
  uint32_t frameIndex_ = 0;
  std::unordered_map<uint64_t, StarSystemMakeReadyJob*> pendingJobs_;
  TrackedObject* queueHandle_ = nullptr;
  JobQueue* ownQueue_ = nullptr;

 public:
  static const UpdatePass<StarSystemManager, &StarSystemManager::updateSlot_, float, &StarSystemManager::Update>
      kUpdatePass;
};
