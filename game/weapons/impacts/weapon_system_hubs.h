// WeaponSystemHubs: the fifteen update hubs that the impacts, hardpoints and
// weapon activities of one game world share, and the six frame callbacks
// that run them at fixed points of the frame:
//   a  view list:   hub 12 with the view list, then hub 11 once per view
//                   entry whose bit 0 is set and whose record is absent or
//                   has nonzero flags
//   b  frame start: copies the "MainView" position, hub 7 (dt)
//   c  game step:   hubs 1 and 6 (no argument), then 9, 8 and 3 (dt)
//   d  probe queue: hub 13 (dt), then the world's queued probes go out as
//                   probe jobs and their fence is kept
//   e  probe read:  waits for that fence, then hub 14 (dt)
//   f  frame end:   advances the beam renderer, hub 0 (no argument), then
//                   5, 10 and 2 (dt)
// Without a physics world callbacks d and e do nothing (hubs 13 and 14
// never run). A hub that reports itself idle is skipped. Hub 4 runs only in readiness
// phase 4 (shutdown).
//
// Readiness: phase 3 runs hubs 5 and 2 once and is ready only when both hold
// no members ("WeaponShutdownRT" tested first, then
// "WeaponActivationChangeRT"); phase 4 runs hubs 4, 6 and 3 and tests 3
// ("WeaponShutdownMT") then 6 ("WeaponActivationChangeMT"). The report is
// "Waiting for %u members of phase %s".
//
// Threads: the callbacks are frame jobs that run one after another; members
// may join and leave the hubs' lists from other lists meanwhile.
#pragma once

#include <cstdint>

#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/vector.h"

class ReadinessReporter;

namespace oPhysics {
class World;
}

// One entry of the frame's view list that callback a hands to hub 11.
struct WeaponViewEntry {
  uint32_t bits = 0;
  // The entry's attached record (its first word is its flags), or null.
  const uint32_t* record = nullptr;
};
struct WeaponViewList {
  const WeaponViewEntry* entries = nullptr;
  uint32_t count = 0;
};

struct ImpactBeamVisual;

// The renderer-side beam drawing, advanced once a frame by callback f. A
// beam impact hands it its visual when the visual starts, after each
// frame's move and age, and when it stops.
class IBeamRenderer {
 public:
  virtual void Advance(float dt) = 0;
  virtual void Start(ImpactBeamVisual& visual) = 0;
  virtual void Update(ImpactBeamVisual& visual) = 0;
  virtual void Stop(ImpactBeamVisual& visual) = 0;

 protected:
  ~IBeamRenderer() = default;
};

// Where callback b reads the main view's position.
class IMainViewSource {
 public:
  // False when there is no view named "MainView".
  virtual bool FindView(const char* name, oVector4* position) const = 0;

 protected:
  ~IMainViewSource() = default;
};

class WeaponSystemHubs {
 public:
  static constexpr uint32_t kHubCount = 15;
  // The hubs by role.
  enum Hub : uint32_t {
    kVisualStartHub = 0,
    kStartHub = 1,
    kShutdownRT = 2,
    kShutdownMT = 3,
    kFinishHub = 4,
    kActivationChangeRT = 5,
    kActivationChangeMT = 6,
    kBodiesHub = 7,
    kRunningHub = 8,
    kSpareHub = 9,
    kVisualFrameHub = 10,
    kViewHub = 11,
    kViewListHub = 12,
    kProbeQueueHub = 13,
    kProbeResultHub = 14,
  };

  WeaponSystemHubs() = default;
  WeaponSystemHubs(const WeaponSystemHubs&) = delete;
  WeaponSystemHubs& operator=(const WeaponSystemHubs&) = delete;

  SubscriberHub& GetHub(uint32_t index) { return hubs_[index]; }
  // The hub's readiness name, null for the hubs known by index only.
  static const char* HubName(uint32_t index);
  // Members (live and pending) over all lists of a hub; a pending member
  // that left before the hub ran still counts until that run.
  static uint32_t MemberCount(const SubscriberHub& hub);
  uint32_t MemberCount(uint32_t index) const { return MemberCount(hubs_[index]); }

  // Services the callbacks use (any may be null).
  void SetWorld(oPhysics::World* world) { world_ = world; }
  oPhysics::World* GetWorld() const { return world_; }
  void SetBeamRenderer(IBeamRenderer* renderer) { beamRenderer_ = renderer; }
  IBeamRenderer* GetBeamRenderer() const { return beamRenderer_; }
  void SetMainViewSource(const IMainViewSource* source) { mainView_ = source; }
  // Impacts keep this address, not a copy.
  const oVector4* MainViewPosition() const { return &mainViewPosition_; }

  // The frame callbacks.
  void RunViewList(const WeaponViewList* views);
  void RunFrameStart(float dt);
  void RunGameStep(float dt);
  void RunProbeQueue(float dt);
  void RunProbeResults(float dt);
  void RunFrameEnd(float dt);

  // Readiness phases 3 and 4.
  bool ReadinessPhase3(ReadinessReporter& reporter);
  bool ReadinessPhase4(ReadinessReporter& reporter);

  // The fence callback d kept.
  uint32_t ProbeFence() const { return probeFence_; }

 private:
  void RunHub(uint32_t index, const void* argument);
  bool TestEmpty(uint32_t first, uint32_t second, ReadinessReporter& reporter) const;

  SubscriberHub hubs_[kHubCount];
  oPhysics::World* world_ = nullptr;
  IBeamRenderer* beamRenderer_ = nullptr;
  const IMainViewSource* mainView_ = nullptr;
  oVector4 mainViewPosition_ = oVector4::Zero();
  uint32_t probeFence_ = 0;
};
