// HudContactMessages: the info messages of the target panel that tell how
// many ship contacts the sensors gained and lost. A ship contact counts
// from the update in which its signal is fully resolved (1.0). Changes are
// reported 0.2 s after they are first seen, changes within those 0.2 s
// summed into the same message, and at most one gained and one lost
// message go out every 10 s: what changes meanwhile is summed into the next
// ones. The messages go to the ship's message hub on channel 0.
//
// Game thread, in the target panel's update.
#pragma once

#include <cstdint>

#include "game/interfaces/sensor_contacts.h"

class IShipMessages;

class HudContactMessages {
 public:
  static constexpr float kGatherDelay = 0.2f;
  static constexpr float kMessageSpacing = 10.0f;

  // The binding's state: nothing seen, nothing counted.
  void Reset();
  // One counting pass over the ship contacts; true when a message was
  // posted.
  bool Update(float elapsed, const RadarContactMap* shipContacts, IShipMessages* messages);

  uint32_t Gained() const { return gained_; }
  uint32_t Lost() const { return lostAlive_ + lostGone_; }

 private:
  oHashMap<GameObjectHandle, uint8_t, ContactHandleTraits> seen_;
  uint8_t mark_ = 0;
  uint32_t gained_ = 0;
  uint32_t lostAlive_ = 0;
  uint32_t lostGone_ = 0;
  float countdown_ = 0.0f;
  bool pending_ = false;
};
