// The location-flow activities that the game flow's state machines start
// to move the player between locations. Each issues one command to the
// location manager (ILocationManager, looked up on the owner at
// construction) or waits for one condition; the order is the machine's
// data. Parameters (words after the block's header word; texts are arena
// slots):
//
//   CancelTransitionActivity      (0x4C95E0A3, pool 1)  none
//   ClearLocationActivity         (0x3830BE32, pool 3)  0 slot
//   StartLocationStartupActivity  (0x7EF526AC, pool 2)  0 slot
//   PrepareLocationActivity       (0x1BE76B3A, pool 2)  0 slot, 1 name, 2 start
//       flag (low half) and clear-first count (high half), 3 setup entries,
//       4 entry count, 5 final flag (low half)
//   GotoLocationActivity          (0x0557A6C4, pool 1)  0 kind, 1 option,
//       2 wait flag
//   WaitForLocationReadyActivity  (0x844EC33C, pool 2)  0 slot, 1 ignored
//       delay name
//   WaitForLocationState          (0xB5A8B7DB, pool 1)  0 mask of container
//       states
//   DelayLocationStartActivity    (0x6C3EDDA8, pool 1)  0 slot, 1 delay name
//
// The command activities work in Start and never block. GotoLocation
// blocks, when its wait flag is set, until the object the transition
// handed back no longer exists. WaitForLocationReady blocks until the slot
// is ready. WaitForLocationState always blocks; its int query counts the
// queries at which the container's state (ISpaceLocationAdmin::GetState,
// found through the owner) had its bit set in the mask. DelayLocationStart
// holds a delay token on its slot from Start until Stop or until its
// owner's object starts dying.
//
// The setup entries of PrepareLocation are data records, not listeners:
// they are passed on as none. A missing location manager makes the
// activities do nothing (the owner's readiness names "ILocationManager").
//
// Game thread: the state machine creates, starts, polls and stops them;
// the frame-update hub runs DelayLocationStartActivity's update.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/location_manager.h"
#include "src/core/app/subscriber_hub.h"

class ISpaceLocationAdmin;

// The base of the classes that talk to the location manager.
class LocationManagerActivity : public Activity {
 public:
  LocationManagerActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  // Not without the location manager ("ILocationManager" reported).
  bool IsReadyToStart(ReadinessReporter& reporter) override;

 protected:
  ILocationManager* Manager() const { return manager_; }
  // A text parameter (an arena slot); null for 0 or a text that does not
  // end inside the activity's data.
  const char* TextParam(uint32_t n) const;

 private:
  ILocationManager* manager_;
};

class CancelTransitionActivity final : public LocationManagerActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0x4C95E0A3u;
  static constexpr uint32_t kPoolBlock = 1;
  using LocationManagerActivity::LocationManagerActivity;
  const char* TypeName() const override { return "CancelTransitionActivity"; }
  void Start() override;
};

class ClearLocationActivity final : public LocationManagerActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0x3830BE32u;
  static constexpr uint32_t kPoolBlock = 3;
  using LocationManagerActivity::LocationManagerActivity;
  const char* TypeName() const override { return "ClearLocationActivity"; }
  void Start() override;
};

class StartLocationStartupActivity final : public LocationManagerActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0x7EF526ACu;
  static constexpr uint32_t kPoolBlock = 2;
  using LocationManagerActivity::LocationManagerActivity;
  const char* TypeName() const override { return "StartLocationStartupActivity"; }
  void Start() override;
};

class PrepareLocationActivity final : public LocationManagerActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0x1BE76B3Au;
  static constexpr uint32_t kPoolBlock = 2;
  using LocationManagerActivity::LocationManagerActivity;
  const char* TypeName() const override { return "PrepareLocationActivity"; }
  // Clears the slot first when the clear-first count is above 0, then
  // prepares it.
  void Start() override;
};

class GotoLocationActivity final : public LocationManagerActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0x0557A6C4u;
  static constexpr uint32_t kPoolBlock = 1;
  using LocationManagerActivity::LocationManagerActivity;
  const char* TypeName() const override { return "GotoLocationActivity"; }
  void Start() override;
  bool IsBlocking() const override;

  const GameObjectHandle& Location() const { return location_; }

 private:
  GameObjectHandle location_;
};

class WaitForLocationReadyActivity final : public LocationManagerActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0x844EC33Cu;
  static constexpr uint32_t kPoolBlock = 2;
  using LocationManagerActivity::LocationManagerActivity;
  const char* TypeName() const override { return "WaitForLocationReadyActivity"; }
  bool IsBlocking() const override;
};

class WaitForLocationState final : public Activity {
 public:
  static constexpr uint32_t kFactoryKey = 0xB5A8B7DBu;
  static constexpr uint32_t kPoolBlock = 1;
  WaitForLocationState(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return "WaitForLocationState"; }
  bool IsBlocking() const override { return true; }
  // Counts this query when the container's state bit is set in the mask;
  // answers the count.
  int32_t GetInt() const override;

 private:
  ISpaceLocationAdmin* Container() const;

  mutable ISpaceLocationAdmin* container_ = nullptr;
  mutable int32_t matches_ = 0;
};

class DelayLocationStartActivity final : public LocationManagerActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0x6C3EDDA8u;
  static constexpr uint32_t kPoolBlock = 1;
  DelayLocationStartActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~DelayLocationStartActivity() override;
  const char* TypeName() const override { return "DelayLocationStartActivity"; }
  // Takes a new token (the old one goes) and joins the frame update.
  void Start() override;
  // Lets the token go and leaves the frame update.
  void Stop() override;

  // Once a frame: lets the token go and leaves once the owner's object is
  // dying.
  bool Update(float dt);
  const LocationDelay& Token() const { return token_; }

  SubscriberSlot slot_;
  static const UpdatePass<DelayLocationStartActivity, &DelayLocationStartActivity::slot_, float,
                          &DelayLocationStartActivity::Update>
      kPass;

 private:
  LocationDelay token_;
};
