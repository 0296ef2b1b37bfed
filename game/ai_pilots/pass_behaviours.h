// The AI behaviours whose whole work is their list pass or their comms
// listener. Each is an activity of the pilot object's state machines; its
// record's fields start at +4:
//
//   AITimedStateChange      +4 minimum, +8 maximum time (f32, s), +12 a
//                           pilot response (20 bytes). Start draws the
//                           timer in [minimum, maximum) and joins the list;
//                           the timer is frozen while the own object is
//                           attacking; below 0 the pilot performs the
//                           response and the entry leaves the list.
//   AIRandomChatter         +4 minimum, +8 maximum interval (f32, s), +12
//                           chatter event (text). While the ship has no
//                           current target the timer runs; below 0 the ship
//                           says the event to everyone and draws again.
//   AICapitalShip           deploys the ship's hardpoints while its radar
//                           lists contacts, unless the ship is destroyed.
//   AIRespondToTransmission +8 message kind (i32), +12 a pilot response:
//                           every message of that kind delivered to the
//                           ship makes the pilot respond at its sender.
//   AttackNearestHostile    +8 attack weight (f32). Start chooses a target
//                           and joins the list; a pass chooses again once
//                           the target is no longer going live or the
//                           retry timer (10-30 s after a choice) ran out.
//                           The choice: the pilot's nearest hostile, else
//                           the radar's nearest hostile, else (in a group
//                           of more than one) the nearest object the group
//                           fights; a candidate is refused when the one
//                           answerable for it stands at 25 or below
//                           towards the ship, when it or the ship is
//                           docked, or when the threat class of it is 2
//                           or 32 for a pilot that is not law enforcement.
//                           Without a target an attack it had set is
//                           cleared. Stop clears attack slot 0.
//
// Passes never end AICapitalShip's and AIRandomChatter's entries. A record
// too short for its fields reads as none: the behaviour does nothing. The
// ship's services are found through the pilot object's parents at
// construction; one that is missing skips the step that needs it.
//
// PirateMinCargoHandler: the set-up handler (key 0x00671415) that stores
// its record's second word in the ship's integer parameter
// "AIPirate:MinCargoValue" (a record shorter than 8 bytes is refused).
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/setup_handler.h"
#include "game/ai_pilots/updating_activity.h"
#include "game/interfaces/ship_comms.h"

class GenericParamTable;
class IAIPilot;
class IChatterSpeaker;
class IGroupController;
class ISensorContacts;
class IShipControl;
class ISpaceShip;
class ITacticSets;
class ITargetState;
struct PilotResponse;

class AITimedStateChange final : public UpdatingActivity<AITimedStateChange> {
 public:
  static constexpr const char* kClassName = "AITimedStateChange";
  AITimedStateChange(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool Update(float dt);
  float Timer() const { return timer_; }

 private:
  IAIPilot* pilot_ = nullptr;
  ITacticSets* tactics_ = nullptr;
  float timer_ = -1.0f;
};

class AIRandomChatter final : public UpdatingActivity<AIRandomChatter> {
 public:
  static constexpr const char* kClassName = "AIRandomChatter";
  AIRandomChatter(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool Update(float dt);
  float Timer() const { return timer_; }

 private:
  IChatterSpeaker* chatter_ = nullptr;
  ITargetState* target_ = nullptr;
  float timer_ = -1.0f;
};

class AICapitalShip final : public UpdatingActivity<AICapitalShip> {
 public:
  static constexpr const char* kClassName = "AICapitalShip";
  AICapitalShip(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override { JoinList(); }
  bool Update(float dt);

 private:
  ISpaceShip* ship_ = nullptr;
  ISensorContacts* contacts_ = nullptr;
  IShipControl* control_ = nullptr;
};

class AIRespondToTransmission final : public Activity, private IShipCommsListener {
 public:
  static constexpr const char* kClassName = "AIRespondToTransmission";
  AIRespondToTransmission(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AIRespondToTransmission() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

 private:
  void OnCommsMessage(const GameObjectHandle& sender, int32_t kind, const char* text) override;

  IAIPilot* pilot_ = nullptr;
  IShipComms* comms_ = nullptr;
  bool listening_ = false;
};

class AttackNearestHostile final : public UpdatingActivity<AttackNearestHostile> {
 public:
  static constexpr const char* kClassName = "AttackNearestHostile";
  static constexpr float kFarthest = 1000000.0f;
  AttackNearestHostile(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);
  // One target choice; true when a target was set.
  bool ChooseTarget();
  const GameObjectHandle& Target() const { return target_; }
  float RetryTimer() const { return timer_; }

 private:
  bool Accepts(const GameObjectHandle& candidate) const;
  void Attack(const GameObjectHandle& target);
  GameObjectHandle OwnShip() const;

  IAIPilot* pilot_ = nullptr;
  ITacticSets* tactics_ = nullptr;
  ISensorContacts* contacts_ = nullptr;
  IGroupController* group_ = nullptr;
  GameObjectHandle target_;
  float timer_ = 0.0f;
  bool attackSet_ = false;
};

// The pilot response laid out at a record's byte offset (a multiple of 4),
// or null when the record is too short to hold it.
const PilotResponse* RecordResponse(const Activity& activity, uint32_t byteOffset);

class PirateMinCargoHandler final : public ISetupHandler {
 public:
  static constexpr uint32_t kKey = 0x00671415u;
  static constexpr const char* kParameter = "AIPirate:MinCargoValue";
  bool Apply(ServiceResolver* resolver, const GameObjectHandle& ship, const void* record, uint32_t bytes) override;
  // The store into a ship's table (null: nothing to store in).
  static bool Store(GenericParamTable* table, const void* record, uint32_t bytes);
};
