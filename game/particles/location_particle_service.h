// LocationParticleService: the handles of one location and their frame
// passes. It makes handles by effect name (ILocationParticles), keeps them
// in its lists, creates and applies their instances once a frame, advances
// them and runs their collision (on the effects queue when there is one),
// submits them to views, follows origin shifts, restarts them by name and
// destroys the handles nobody holds once their effects have finished. Its
// debug value "Particles" prints the live effects grouped by name.
//
// LocationParticlesComponent puts it on a game object; tests and tools may
// run it alone.
//
// Threads: CreateHandle and AdoptHandle on the RunLoop and "Render" threads
// (each appends to its own pending list under that list's lock); the passes
// on the thread that runs their hubs, one after another.
#pragma once

#include <cstdint>
#include <vector>

#include "game/particles/location_particle.h"
#include "game/particles/location_particles.h"
#include "src/core/diagnostics/debug_value.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class DebugPanel;
class FragmentScene;
class JobQueue;
class ParticleEffectInstance;
class ParticleManager;
class ReadinessReporter;
class ResourceObject;

// One view of the view submission pass.
struct ParticleViewTarget {
  FragmentScene* scene = nullptr;
  // A view whose record is absent counts as active.
  bool hasRecord = false;
  bool active = true;
  // Bit 0: the view takes effects in space mode 1.
  uint32_t flags = 0;
};

// The statistics table's settings (all zero: every row, by name A to Z).
struct ParticleStatisticsSettings {
  enum Filter : uint32_t {
    kInstancesAtLeast = 0x1,
    kInstancesAtMost = 0x2,
    kParticlesAtLeast = 0x4,
    kParticlesAtMost = 0x8,
    kEmittingAtLeast = 0x10,
    kEmittingAtMost = 0x20,
    kNameContains = 0x40,
  };
  uint32_t filterFlags = 0;
  // 1 instances, 2 emitting, 3 particles; anything else: by name only.
  uint32_t sortColumn = 0;
  uint32_t instancesLimit = 0;
  uint32_t emittingLimit = 0;
  uint32_t particlesLimit = 0;
  // 0: larger counts first, names A to Z; 1: the reverse.
  uint8_t sortDirection = 0;
  std::vector<oStringA> nameFilters;
};

class LocationParticleService : public ILocationParticles {
 public:
  // Which pending list the calling thread appends to: 0 RunLoop, 1
  // "Render", -1 neither.
  using ThreadClassifier = int (*)();
  static int ClassifyJobThread();

  explicit LocationParticleService(ThreadClassifier classify = &ClassifyJobThread);
  virtual ~LocationParticleService();
  LocationParticleService(const LocationParticleService&) = delete;
  LocationParticleService& operator=(const LocationParticleService&) = delete;

  // ILocationParticles.
  LocationParticle* CreateHandle(const char* effectName, const char* ownerTag) override;
  bool IsEffectAvailable(const char* effectName) const override;
  void TransferHandle(LocationParticle* handle, ILocationParticles* other) override;
  void AdoptHandle(LocationParticle* handle) override;
  LocationParticleLists* GetHandleLists() override { return &lists_; }

  // What the service creates instances with: the particle manager (none:
  // no instance is made), the resource context effect names resolve in,
  // the location's lighting record and the enabled optional-part tags.
  // A different manager (the pipeline was rebuilt or dropped) releases
  // every live handle's instance, which is made again on the new one.
  void SetParticleManager(ParticleManager* manager);
  void SetResourceContext(ResourceObject* context) { context_ = context; }
  void SetLightingRecord(const void* record) { lighting_ = record; }
  // The tags changed: the filter runs again over every live instance.
  void SetPartTags(std::vector<oStringA> tags);
  void SetRules(IParticleEffectRules* rules) { lists_.rules = rules; }

  // The passes, once a frame each.
  // Commits the pending handles, then destroys the releasable ones: no
  // holders, alive, and a finished instance or none and none wanted.
  void ReleasePass();
  // Creates the wanted instances (one attempt per request), then applies
  // every live handle.
  void ApplyPass();
  // Advance and collision of every live unfinished instance by seconds x
  // the handle's time scale, as jobs on the queue (inline without one).
  void AdvancePass(JobQueue* queue, float seconds);
  void CollisionPass(JobQueue* queue, float seconds);
  // Submits every live unfinished instance to each active view.
  void SubmitPass(const ParticleViewTarget* views, uint32_t count);
  // Moves every handle and instance by the shift (rows 0-2 turn, row 3
  // moves), without dirty bits.
  void FrameShiftPass(const oMatrix44& shift);
  // Every live handle of the name (any letter case) is restarted.
  void RestartPass(const char* effectName);
  // The readiness check before the location goes: commits, destroys every
  // alive handle nobody holds; ready when no list holds a node.
  bool IsReadyToRelease(ReadinessReporter& reporter);

  // The statistics table: a header, "Totals" and one row per effect name
  // of the live handles that passes the filter.
  void PrintStatistics(DebugPanel* panel) const;
  ParticleStatisticsSettings statistics;
  // "Particles: handles H (pending P), instances I, emitting E, particles
  // N, blocks U/T": every handle of the three lists, the instances of the
  // live ones, those emitting, their particles and the block pool's used
  // and total blocks (0/0 without a pool).
  oStringA SummaryLine() const;

  // The view, advance and collision passes do nothing while clear.
  bool enabled = true;

  // The optional-part filter over one instance's emitters.
  static void ApplyPartFilter(ParticleEffectInstance* instance, const std::vector<oStringA>& tags);

 private:
  bool CreateInstance(LocationParticle* handle);
  int PendingListOfThread() const;

  ThreadClassifier classify_;
  LocationParticleLists lists_;
  ParticleManager* manager_ = nullptr;
  ResourceObject* context_ = nullptr;
  const void* lighting_ = nullptr;
  std::vector<oStringA> partTags_;
};

// The "Particles" debug value of a service.
class ParticleStatisticsValue final : public DebugValue {
 public:
  static constexpr const char* kValueName = "Particles";
  explicit ParticleStatisticsValue(const LocationParticleService& service) : service_(service) {}
  const char* Name() const { return kValueName; }
  void Print(DebugPanel* panel) const { service_.PrintStatistics(panel); }

 private:
  const LocationParticleService& service_;
};
