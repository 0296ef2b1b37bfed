// IAIIntent: a unit's replicated intent (a mode and a target: 0 none, 2
// investigate, 3 attack), the offences it reports and the requests by which
// law enforcement is summoned. Implemented by the unit's intent component;
// the attack duty sets the intent, the radar and the HUD read it. Game
// thread; the two requests and SetFlagA run on the machine with authority
// over the ship.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/containers/array.h"

class IAIIntent {
 public:
  static constexpr const char* kInterfaceName = "IAIIntent";

  virtual void ReportOffence(int32_t kind, const GameObjectHandle& object, float amount) = 0;
  // Stores both and marks the owner for replication when either differs.
  virtual void SetIntent(int32_t mode, const GameObjectHandle& target) = 0;
  virtual int32_t GetIntentMode() const = 0;
  virtual uint8_t GetLocalByte() const = 0;
  virtual void SetLocalByte(uint8_t value) = 0;
  virtual GameObjectHandle GetIntentTarget() const = 0;
  virtual bool GetFlagA() const = 0;
  virtual void SetFlagA(bool value) = 0;
  virtual bool GetFlagB() const = 0;
  // Nearby ships that may respond to an offence.
  virtual const oArray<GameObjectHandle>& Candidates() const = 0;
  virtual void RequestInvestigation(const GameObjectHandle& offender) = 0;
  virtual void RequestAttack(const GameObjectHandle& offender) = 0;

 protected:
  ~IAIIntent() = default;
};
