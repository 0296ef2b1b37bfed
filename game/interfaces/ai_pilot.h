// IAIPilot: the pilot of a ship as behaviours, duties, group logic,
// spawning and customisation reach it: the piloted ship and the station
// that made it, the role, skill and temperament, the chatter table, the
// default state of its state machine, the responses it performs (a text, a
// chatter line, a state to go to) and three lists of other ships. The pilot
// component of the AI implements it. Game thread.
//
// PilotResponse is a 20-byte record of behaviour data, read in place: its
// texts are arena slots, a text not terminated inside the arena counts as
// none.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/replication/game_object_handle.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

struct PilotResponse {
  static constexpr uint32_t kAddressTarget = 1u << 0;
  static constexpr uint32_t kBroadcast = 1u << 1;
  uint32_t flags;
  int32_t messageKind;
  Ptr32<const char> text;
  Ptr32<const char> stateName;
  Ptr32<const char> chatterEvent;
};
static_assert(sizeof(PilotResponse) == 20, "a pilot response is 20 bytes of behaviour data");

class IAIPilot {
 public:
  static constexpr const char* kInterfaceName = "IAIPilot";

  virtual void SetCreatorStation(const GameObjectHandle& station) = 0;
  virtual void SetShip(const GameObjectHandle& ship) = 0;
  // The zone the pilot keeps to (bound), as its injector hands it over.
  virtual void SetZone(const std::shared_ptr<void>& zone, bool bound) {
    (void)zone;
    (void)bound;
  }
  virtual const GameObjectHandle& CreatorStationRef() const = 0;
  virtual const GameObjectHandle& ShipRef() const = 0;
  virtual void GetPilotObject(GameObjectHandle* out) const = 0;
  // Makes the handle the target of the pilot's tracker, then responds.
  virtual void RespondAt(const PilotResponse& response, const GameObjectHandle& target) = 0;
  virtual void Respond(const PilotResponse& response) = 0;
  // With chooseChatter the chatter table follows the state's text.
  virtual void SetDefaultState(const char* name, bool chooseChatter) = 0;
  virtual void EnterDefaultState() = 0;
  virtual void SetRole(const char* role) = 0;
  virtual const oStringA& RoleRef() const = 0;
  virtual void SetSkill(float skill) = 0;
  virtual float GetSkill() const = 0;
  // 0 to 8: 8 at skill 1, else ceil(skill x 7).
  virtual int32_t GetSkillRank() const = 0;
  virtual float GetSkillScaled() const = 0;
  virtual float RollRangeA() = 0;
  virtual float RollRangeB() = 0;
  virtual void SetTemperament(float temperament) = 0;
  virtual float GetTemperament() const = 0;
  virtual oStringA GetChatterTable() const = 0;
  // Stored lower-cased.
  virtual void SetChatterTable(const char* name) = 0;
  virtual oStringA GetDefaultState() const = 0;
  // The default state names police or military work.
  virtual bool IsLawEnforcement() const = 0;
  virtual const char* GetCurrentStateName() const = 0;
  virtual void AddCargoContact(const GameObjectHandle& ship) = 0;
  virtual bool IsCargoContact(const GameObjectHandle& ship) const = 0;
  virtual void AddToCounter(int32_t value) = 0;
  virtual int32_t GetCounter() const = 0;
  virtual void GetWatchedTarget(GameObjectHandle* out) const = 0;
  virtual bool TargetHasCargo() const = 0;
  virtual void AddHostile(const GameObjectHandle& ship) = 0;
  // The nearest live hostile within 100 km (empty when none).
  virtual void NearestHostile(GameObjectHandle* out) = 0;
  virtual void AddSatisfiedVictim(const GameObjectHandle& ship) = 0;
  virtual bool IsSatisfiedVictim(const GameObjectHandle& ship) const = 0;
  virtual bool HasSatisfiedVictims() const = 0;

 protected:
  ~IAIPilot() = default;
};
