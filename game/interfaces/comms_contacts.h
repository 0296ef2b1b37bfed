// The other commanders the comms code deals with, as the commander side
// keeps them (a minimal declaration for that side to extend): those whose
// voice connection with the player is accepted, and those available for
// one. Each is listed with its active flag, its state (kReady: the
// connection can be used) and the handle of its object, which the comms
// code clears when the commander leaves the player's talk channel.
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"

struct CommsContact {
  static constexpr uint32_t kReady = 2;
  bool active = false;
  uint32_t state = 0;
  GameObjectHandle object;

  bool IsReady() const { return active && state == kReady; }
};

class ICommsContacts {
 public:
  static constexpr const char* kInterfaceName = "CommsContacts";

  // Null when the commander is not listed.
  virtual const CommsContact* FindAccepted(uint32_t commander) const = 0;
  virtual const CommsContact* FindAvailable(uint32_t commander) const = 0;
  // The commanders listed with an accepted connection.
  virtual std::vector<uint32_t> AcceptedCommanders() const = 0;
  virtual void ClearAvailableObject(uint32_t commander) = 0;
  virtual void ClearAvailableObjects() = 0;

 protected:
  ~ICommsContacts() = default;
};

// The comms interface of another player's object: asks it to open a voice
// connection to the local player character's object.
class IPeerComms {
 public:
  static constexpr const char* kInterfaceName = "PeerComms";

  virtual void ConnectTo(const GameObjectHandle& localCharacter, bool flag) = 0;

 protected:
  ~IPeerComms() = default;
};
