// IHostedLocation: a location as other components reach it: one place in
// the galaxy (a body address with a double frame, following an anchor
// object) where machines meet, hosted by a server island. The point-of-focus
// object's Location component answers it (game/gameflow/location.h).
//
// LocationStage: the location's stages and their display names.
// SessionChange: what a location publishes when its island's sessions
// change; subscribers raise `pending` while they still have objects to
// move, and the switch waits for a frame in which none does.
//
// Game thread. The island is a counted record of the game flow
// (IslandClaim), only declared here.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/net/machine_handle.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/session.h"
#include "galaxy/systems/body_frame_location.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

class IslandClaim;

enum LocationStage : int32_t {
  kLocationWaitForAdmin = 0,
  kLocationWaitForIsland = 1,
  kLocationWaitToActivate = 2,
  kLocationActive = 3,
};

// "Wait for admin", "Wait for island", "Wait to activate", "Active", else
// "Unknown".
const char* LocationStageName(int32_t stage);

struct SessionChange {
  bool changing = false;
  uint32_t pending = 0;
  SessionHandle oldSession;
  SessionHandle newSession;
};

class IHostedLocation {
 public:
  static constexpr const char* kInterfaceName = "IHostedLocation";

  virtual void SetLocation(const GameObjectHandle& anchor, const BodyFrameLocation& frame, uint32_t claimA,
                           uint32_t claimB, bool cruising, bool hasDockingBays, const std::vector<uint32_t>& bays) = 0;
  virtual oVector3d GetPosition() const = 0;
  // (radius, 0, 0, 0).
  virtual oVector4 GetRadius() const = 0;
  virtual bool IsOpen() const = 0;
  virtual void Close(bool closed) = 0;
  virtual void Open() = 0;
  virtual bool HasLocalAuthority() const = 0;
  virtual oStringA Describe() const = 0;
  virtual SessionHandle GetPrimarySession() const = 0;
  virtual SessionHandle GetNextPrimarySession() const = 0;
  virtual SessionHandle GetSecondarySession() const = 0;
  virtual SessionHandle GetNextSecondarySession() const = 0;
  virtual oNet2::MachineHandle GetAuthorityMachine() const = 0;
  virtual std::shared_ptr<IslandClaim> GetIsland() const = 0;
  virtual void SetPlayer(const GameObjectHandle& player) = 0;
  virtual GameObjectHandle GetPlayer() const = 0;
  virtual GameObjectHandle GetAnchor() const = 0;

 protected:
  ~IHostedLocation() = default;
};
