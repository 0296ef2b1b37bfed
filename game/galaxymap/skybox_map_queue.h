// SkyboxMapQueue: the map component that owns the Milky Way's layers: set
// A's one level record (the whole galaxy) and set B's three (the galactic
// plane around the viewer). A request snaps a box about the viewer, marks
// the record pending and posts a "MilkyWayLayerJob" to the component's own
// job queue "SkyboxMapQueue"; the fence list tracks the jobs for the
// renderer's waits. Ready once the skybox map has requested its named
// systems.
//
// The skybox map and the density queries are looked up on the owner unless
// given (a host without a map object gives them).
//
// Threads: requests, reconfiguring and the waits run on the map's update
// thread; the jobs run on workers and publish under the records' locks.
// Disabling waits for the jobs and empties the records.
// Bad input: a set B level above 2 is ignored; a request while the galaxy's
// density queries are not there yet is dropped (the next frame asks again).
#pragma once

#include <chrono>
#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/galaxymap/milky_way_job.h"
#include "game/galaxymap/milky_way_layers.h"

class IGalaxySectors;
class IKilnstarSkyboxMap;
class JobQueue;

class ISkyboxMapQueue {
 public:
  static constexpr const char* kInterfaceName = "ISkyboxMapQueue";
  virtual void RequestLayerA(const oVector4& position, uint32_t level, bool force) = 0;
  virtual void RequestLayerB(const oVector4& position, uint32_t level, bool force) = 0;
  virtual milky_way::LayerRecord* SetABegin() = 0;
  virtual milky_way::LayerRecord* SetAEnd() = 0;
  virtual milky_way::LayerRecord* SetBBegin() = 0;
  virtual milky_way::LayerRecord* SetBEnd() = 0;
  virtual uint32_t StepBaseA() const = 0;
  virtual uint32_t StepBaseB() const = 0;
  // Set A's step base from a point budget (a budget of 0 keeps it), then
  // every level requested again, forced.
  virtual void Reconfigure(const oVector4& position, uint64_t budget) = 0;
  virtual void WaitOldestJob() = 0;
  // Waits for and removes every job listed more than `milliseconds` ago.
  virtual void WaitJobsOlderThan(uint64_t milliseconds) = 0;
  virtual void WaitAllJobs() = 0;

 protected:
  ~ISkyboxMapQueue() = default;
};

class SkyboxMapQueue final : public ComponentBase, public ISkyboxMapQueue {
 public:
  static constexpr const char* kClassName = "SkyboxMapQueue";
  static constexpr uint32_t kClassKey = 0x074331E1u;
  static constexpr const char* kQueueName = "SkyboxMapQueue";
  static constexpr uint32_t kQueueCapacity = 896;
  static constexpr uint32_t kQueueLevel = 2;
  static constexpr size_t kSetAReserve = 10000;
  static constexpr size_t kSetBReserve = 500;

  // The services it uses; those left null are looked up on the owner.
  struct Services {
    IKilnstarSkyboxMap* sky = nullptr;
    IGalaxySectors* density = nullptr;
  };

  SkyboxMapQueue(GameObject* owner, const void* data);
  ~SkyboxMapQueue() override;

  void UseServices(const Services& services) { services_ = services; }

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISkyboxMapQueue>(registry, this, clearing);
  }
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  // Disable: no longer ready; waits for every listed job, then empties the
  // four records so that a later request loads its box again.
  void OnDeactivated() override;

  void RequestLayerA(const oVector4& position, uint32_t level, bool force) override;
  void RequestLayerB(const oVector4& position, uint32_t level, bool force) override;
  milky_way::LayerRecord* SetABegin() override { return setA_; }
  milky_way::LayerRecord* SetAEnd() override { return setAEnd_; }
  milky_way::LayerRecord* SetBBegin() override { return setB_; }
  milky_way::LayerRecord* SetBEnd() override { return setBEnd_; }
  uint32_t StepBaseA() const override { return stepBaseA_; }
  uint32_t StepBaseB() const override { return stepBaseB_; }
  void Reconfigure(const oVector4& position, uint64_t budget) override;
  void WaitOldestJob() override { fences_.WaitOldest(); }
  void WaitJobsOlderThan(uint64_t milliseconds) override {
    fences_.WaitOlderThan(NowTicks(), TicksOfMilliseconds(milliseconds));
  }
  void WaitAllJobs() override { fences_.WaitAll(); }

  bool IsReady() const { return ready_; }
  const milky_way::LayerJobSettings& JobSettings() const { return settings_; }
  size_t ListedJobs() const { return fences_.Count(); }

  // An age in the fence list's ticks (an age beyond them all: every tick).
  static constexpr uint64_t TicksOfMilliseconds(uint64_t milliseconds) {
    return milliseconds > UINT64_MAX / kTicksPerMillisecond ? UINT64_MAX : milliseconds * kTicksPerMillisecond;
  }
  static constexpr uint64_t kTicksPerMillisecond = 1000000;
  // Steady-clock nanoseconds: the fence list's time stamps.
  static uint64_t NowTicks() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  }

 private:
  void Post(milky_way::LayerRecord& record, oCriticalSection& lock, uint8_t mode);
  IKilnstarSkyboxMap* Sky();
  IGalaxySectors* Density();

  Services services_;

  JobQueue* queue_ = nullptr;
  milky_way::LayerJobSettings settings_;
  uint32_t stepBaseA_ = milky_way::kDefaultStepBase;
  uint32_t stepBaseB_ = milky_way::kDefaultStepBase;
  oCriticalSection locks_[4];
  milky_way::LayerRecord setA_[1];
  milky_way::LayerRecord setB_[3];
  milky_way::LayerRecord* setAEnd_ = nullptr;
  milky_way::LayerRecord* setBEnd_ = nullptr;
  milky_way::LayerJobFences fences_;
  bool ready_ = false;
};
