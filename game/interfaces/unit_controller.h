// IUnitController: the unit of an AI-flown ship as its duties, commands and
// pilot reach it: the unit's named state (whose flight commands fly the
// ship), the set of duties offered to it (motivations) of which it runs
// the best by score, and the ship's pilot. Implemented by the ship's unit
// controller component. Game thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class Duty;
class IAIPilot;

// The profile of the unit's computer pilot, as a saved ship record copies
// it: its name (a generated one stands in for an empty name), two numbers
// and a text.
struct UnitProfile {
  oStringA name;
  oStringA generatedName;
  float valueA = 0.0f;
  float valueB = 0.0f;
  oStringA text;
};

class IUnitController {
 public:
  static constexpr const char* kInterfaceName = "IUnitController";

  // Puts the unit's named state machine into the state.
  virtual void SetState(const char* name) = 0;
  // Whether the machine is in the state and has finished the flight that
  // leads into it (a state whose flight command finishes on arrival counts
  // only once the ship has arrived).
  virtual bool IsInState(const char* name) const = 0;
  // Offers a duty (nothing when already offered) or withdraws it.
  virtual void AddMotivation(Duty* duty) = 0;
  virtual void RemoveMotivation(Duty* duty) = 0;
  // The ship's pilot; null when it has none.
  virtual IAIPilot* GetPilot() const = 0;
  virtual void SetPilot(IAIPilot* pilot) = 0;
  virtual void ClearPilot() = 0;
  // The name of the duty that last lost control, and the running one.
  virtual oStringA PreviousMotivationName() const = 0;
  virtual Duty* GetActiveMotivation() const = 0;
  // A word the running duty keeps for others (the attack's current tactic).
  virtual const void* GetStoredWord() const { return nullptr; }
  virtual void SetStoredWord(const void* word) { (void)word; }
  // Hands control back to the built-in motivation when the given duty is
  // the running one, or, with null, whenever another duty runs.
  virtual void ReleaseControl(Duty* duty) { (void)duty; }
  // The unit state machine's current state ("" when it has none).
  virtual const char* GetState() const { return ""; }
  // Whether any offered duty's name contains the text.
  virtual bool HasMotivationNamed(const char* text) const {
    (void)text;
    return false;
  }
  // The rank of the unit's group; 0 when the unit has no group.
  virtual uint32_t GetGroupRank() const { return 0; }
  // Whether the pilot's default state names police work (any letter case).
  virtual bool IsPolice() const { return false; }
  // The unit's profile into *out; false (and *out untouched) when the unit
  // has none.
  virtual bool GetProfile(UnitProfile* out) const {
    (void)out;
    return false;
  }

 protected:
  ~IUnitController() = default;
};
