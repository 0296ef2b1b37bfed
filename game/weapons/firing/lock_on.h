// LockOn: the activity that builds a missile weapon's lock on its target.
// While the target stays the same, is seen with a signal above 0, the
// weapon has rounds in its clip or store and (when the lock record asks)
// the target lies inside a cone of max(minimum, min(maximum, signal ×
// scale)) degrees about the weapon's forward axis, the progress rises over
// the lock time; the lock is complete at 1. A complete lock that loses its
// conditions decays at the same rate and drops at 0; an incomplete one
// drops to 0 at once; a new target or no signal resets it. The lock is the
// weapon's on-target state (what the missile firing and the automatic fire
// wait for); on the local player's ship it drives the lock tone.
//
// The lock record (LockOnData, 20 bytes) hangs at byte 124 of the
// ammunition's guided record: signal scale (degrees per unit of signal),
// minimum and maximum cone (degrees), lock time (s), u32 cone required.
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "src/core/app/subscriber_hub.h"

class IAmmoConsumer;
class IAmmoStore;
class IHardpointAudio;
class IKinematicRig;
class ILocation;
class IMagazine;
class ISensorContacts;
class IShipControl;
class IWeaponControl;

struct LockOnData {
  float signalScale;
  float minimumAngle;
  float maximumAngle;
  float lockTime;
  uint32_t coneRequired;
};
static_assert(sizeof(LockOnData) == 20, "the lock record's layout");

class LockOn final : public Activity {
 public:
  static constexpr const char* kClassName = "LockOn";
  static constexpr uint32_t kClassKey = 0x0BDCE80Bu;
  static constexpr uint32_t kPoolElements = 20;
  // The lock record's place in the guided record.
  static constexpr uint32_t kLockOnRecord = 124;

  struct Lock {
    float progress = 0.0f;
    bool locked = false;
  };

  LockOn(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~LockOn() override;

  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  // The lock cone's half-angle in degrees for a signal.
  static float ConeDegrees(const LockOnData& data, float signal);
  // One frame of the lock: built while it can lock, decaying (complete)
  // or dropped (incomplete) while it cannot.
  static void Advance(Lock* lock, bool canLock, float dt, float lockTime);

  void SetLockData(const LockOnData* data) { data_ = data; }
  const Lock& GetLock() const { return lock_; }

 private:
  ILocation* location_ = nullptr;
  ISensorContacts* sensors_ = nullptr;
  IHardpointAudio* audio_ = nullptr;
  IShipControl* control_ = nullptr;
  IKinematicRig* rig_ = nullptr;
  IWeaponControl* weapon_ = nullptr;
  IMagazine* magazine_ = nullptr;
  IAmmoStore* store_ = nullptr;
  IAmmoConsumer* consumer_ = nullptr;
  GameObjectHandle self_;
  const LockOnData* data_ = nullptr;
  Lock lock_;
  GameObjectHandle lastTarget_;
  bool localPlayer_ = false;
  Lock reported_;
  GameObjectHandle reportedTarget_;
  SubscriberSlot slot_;
  bool subscribed_ = false;

 public:
  static const UpdatePass<LockOn, &LockOn::slot_, float, &LockOn::Update> kPass;
};
