// AIPilot: the pilot of a ship, computer's or player's, as IAIPilot
// answers it: the ship and its creator station, role, skill, temperament,
// chatter table, default state, the responses it performs, the target it
// watches and its lists of cargo contacts, hostiles and satisfied victims.
//
// It reaches the rest of the ship through PilotServices, which its owner
// binds (null where the ship has no such service; the steps that need one
// are skipped). AIPilotData is its record in the prototype, read in place.
// Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/activities/bound_interface.h"
#include "game/interfaces/ai_pilot.h"
#include "src/core/containers/array.h"

class IChatterSpeaker;
class ILocation;
class IShipComms;
class MessageDispatcher;
class ITargetState;

struct AIPilotData {
  uint32_t unread[2];
  Ptr32<const char> stateMachineName;
  float skillScaledMin;
  float skillScaledMax;
  float randomRangeAMin;
  float randomRangeAMax;
  float randomRangeBMin;
  float randomRangeBMax;
};
static_assert(sizeof(AIPilotData) == 36, "the pilot's prototype record is 36 bytes");

struct PilotServices {
  GameObjectHandle pilotObject;
  const ILocation* shipLocation = nullptr;
  IShipComms* comms = nullptr;
  IChatterSpeaker* chatter = nullptr;
  ITargetState* targetState = nullptr;  // follows the ship's current target
  BoundInterface stateMachine;
};

class AIPilot final : public IAIPilot {
 public:
  static constexpr const char* kClassName = "AIPilot";
  static constexpr uint32_t kClassKey = 0x2BA472F7u;
  // Beyond this distance (m) no hostile counts as near.
  static constexpr float kHostileRange = 100000.0f;

  explicit AIPilot(const AIPilotData* data) : data_(data) {}
  void BindServices(const PilotServices& services) { services_ = services; }
  const PilotServices& Services() const { return services_; }

  // The per-frame watch of the ship's current target; stays in its list.
  bool Update(float dt);

  // Bumped by every change of a replicated field, which also marks the
  // object dirty through the dispatcher the fields are registered with.
  uint32_t ChangeCount() const { return changes_; }
  // Registers the six replicated fields in their wire order: the creator
  // station and the ship (handles), the default state and the chatter table
  // (texts), the watched target (handle), the role (text).
  void RegisterReplicated(MessageDispatcher& dispatcher);
  // Marks the six fields changed, in the same order.
  void MarkReplicatedChanged(MessageDispatcher& dispatcher) const;
  bool IsLawfulChatter() const { return lawfulChatter_; }

  void SetCreatorStation(const GameObjectHandle& station) override;
  void SetShip(const GameObjectHandle& ship) override;
  const GameObjectHandle& CreatorStationRef() const override { return creatorStation_; }
  const GameObjectHandle& ShipRef() const override { return ship_; }
  void SetZone(const std::shared_ptr<void>& zone, bool bound) override {
    zone_ = zone;
    zoneBound_ = bound;
  }
  const std::shared_ptr<void>& Zone() const { return zone_; }
  bool IsZoneBound() const { return zoneBound_; }
  void GetPilotObject(GameObjectHandle* out) const override { *out = services_.pilotObject; }
  void RespondAt(const PilotResponse& response, const GameObjectHandle& target) override;
  void Respond(const PilotResponse& response) override;
  void SetDefaultState(const char* name, bool chooseChatter) override;
  void EnterDefaultState() override { services_.stateMachine.Invoke(defaultState_.Text()); }
  void SetRole(const char* role) override;
  const oStringA& RoleRef() const override { return role_; }
  void SetSkill(float skill) override { skill_ = skill; }
  float GetSkill() const override { return skill_; }
  int32_t GetSkillRank() const override;
  float GetSkillScaled() const override;
  float RollRangeA() override;
  float RollRangeB() override;
  void SetTemperament(float temperament) override { temperament_ = temperament; }
  float GetTemperament() const override { return temperament_; }
  oStringA GetChatterTable() const override { return chatterTable_; }
  void SetChatterTable(const char* name) override;
  oStringA GetDefaultState() const override { return defaultState_; }
  bool IsLawEnforcement() const override;
  const char* GetCurrentStateName() const override { return services_.stateMachine.GetName(); }
  void AddCargoContact(const GameObjectHandle& ship) override;
  bool IsCargoContact(const GameObjectHandle& ship) const override { return Contains(cargoContacts_, ship); }
  void AddToCounter(int32_t value) override { counter_ += value; }
  int32_t GetCounter() const override { return counter_; }
  void GetWatchedTarget(GameObjectHandle* out) const override { *out = watchedTarget_; }
  bool TargetHasCargo() const override { return targetHasCargo_; }
  void AddHostile(const GameObjectHandle& ship) override { hostiles_.Append(ship); }
  void NearestHostile(GameObjectHandle* out) override;
  void AddSatisfiedVictim(const GameObjectHandle& ship) override { satisfiedVictims_.Append(ship); }
  bool IsSatisfiedVictim(const GameObjectHandle& ship) const override { return Contains(satisfiedVictims_, ship); }
  bool HasSatisfiedVictims() const override { return satisfiedVictims_.Count() != 0; }

  const oArray<GameObjectHandle>& Hostiles() const { return hostiles_; }

 private:
  static bool Contains(const oArray<GameObjectHandle>& list, const GameObjectHandle& ship);
  void Changed();
  GameObjectHandle Target() const;

  const AIPilotData* data_;
  PilotServices services_;
  GameObjectHandle creatorStation_;
  GameObjectHandle ship_;
  // The zone its injector binds it to (held while the pilot lives).
  std::shared_ptr<void> zone_;
  bool zoneBound_ = false;
  oStringA defaultState_;
  oStringA role_;
  float skill_ = 0.0f;
  float temperament_ = 0.0f;
  oStringA chatterTable_;
  bool lawfulChatter_ = true;
  oArray<GameObjectHandle> cargoContacts_;
  int32_t counter_ = 0;
  GameObjectHandle watchedTarget_;
  bool targetHasCargo_ = false;
  oArray<GameObjectHandle> satisfiedVictims_;
  oArray<GameObjectHandle> hostiles_;
  uint32_t changes_ = 0;
  MessageDispatcher* dispatcher_ = nullptr;
};

// The chatter table of a default state's text (first match of the role
// patterns, without regard to case) and whether its chatter is lawful;
// false when no pattern matches.
bool ChatterTableForState(const char* state, const char** table, bool* lawful);
// The default state of a pilot whose ship lies in supercruise space, by its
// role ("Cruise" for traders, smugglers, miners, commuters and roles that
// match nothing).
const char* CruiseStateForRole(const char* role);
