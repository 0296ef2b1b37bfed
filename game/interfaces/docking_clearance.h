// Docking permission: a ship asks a station through IDockingClearance and
// holds the counted DockingRequest it gets until it no longer wants the
// pad; the station answers once through the ship's
// IDockingRequestListener with a counted DockingRequestReply (the pad
// number on a grant). The listener releases the reply before it returns.
// Declared minimal here for the station's docking owner to extend. Game
// thread (answers arrive between updates).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/replication/game_object_handle.h"

class DockingRequestReply {
 public:
  virtual ~DockingRequestReply() = default;
  // The 0-based pad number of a grant.
  virtual uint8_t GetPadNumber() const = 0;
};

// A held request; dropping the last reference withdraws it.
class DockingRequest {
 public:
  virtual ~DockingRequest() = default;
};

class IDockingRequestListener {
 public:
  // The ship that asks (the pad is claimed for it).
  virtual GameObjectHandle GetRequestingShip() const = 0;
  virtual void OnGranted(std::shared_ptr<DockingRequestReply> reply) = 0;
  virtual void OnDenied(std::shared_ptr<DockingRequestReply> reply) = 0;
  virtual void OnTimedOut(std::shared_ptr<DockingRequestReply> reply) = 0;

 protected:
  ~IDockingRequestListener() = default;
};

class IDockingClearance {
 public:
  static constexpr const char* kInterfaceName = "IDockingClearance";

  // Asks the station for a pad; null when the station takes no request.
  // The listener must outlive the request.
  virtual std::shared_ptr<DockingRequest> RequestDocking(const GameObjectHandle& station,
                                                         IDockingRequestListener* listener) = 0;

 protected:
  ~IDockingClearance() = default;
};
