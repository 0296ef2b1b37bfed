// ICockpit: the ship's cockpit module as the rest of the game asks it: its
// canopy breach, whether its pilot needs the breathing mask, the mask's
// interface, the node of the ship's rig it sits on and its crew figures.
// The cockpit module's component implements it. Game thread.
#pragma once

#include <vector>

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/matrix.h"

class IBreathingMask;

class ICockpit {
 public:
  static constexpr const char* kInterfaceName = "ICockpit";

  // The mask child's interface once that child is going live or later;
  // null before (and on a cockpit without one).
  virtual IBreathingMask* GetBreathingMask() const { return nullptr; }
  // What the mask asks on a ship without life support.
  virtual void SetMaskRequired(bool required) { (void)required; }
  virtual bool IsMaskRequired() const { return false; }
  // The breach a saved ship record restores; read when the cockpit
  // initialises.
  virtual void SetBreachedAtStart(bool breached) { (void)breached; }
  virtual bool IsBreachedAtStart() const { return false; }
  // The cockpit's state machine is in its breached state.
  virtual bool IsBreached() const = 0;
  virtual bool HasCockpitNode() const { return false; }
  // The node's world transform (identity without a node).
  virtual oMatrix44 GetCockpitNodeTransform() const { return oMatrix44::Identity(); }
  // Appends the two crew figures' handles, first then second, empty ones
  // included.
  virtual void CollectCrew(std::vector<GameObjectHandle>* crew) const { (void)crew; }

 protected:
  ~ICockpit() = default;
};
