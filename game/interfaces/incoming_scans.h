// IIncomingScans: a ship's knowledge of the ships scanning it. The scanning
// side reports each scan's events (0 started, 1 stopped, 2 completed) with
// its kind (0 to 3); the ship's authority keeps the ships scanning now and,
// per kind, the ships that completed a scan. An event or kind out of range
// is refused. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

class IIncomingScans {
 public:
  static constexpr const char* kInterfaceName = "IIncomingScans";
  enum Event : uint8_t { kStarted = 0, kStopped = 1, kCompleted = 2 };
  static constexpr uint8_t kKinds = 4;

  virtual bool IsBeingScanned() const = 0;
  // Whether a ship scanning it now is flown by a police or military pilot.
  virtual bool IsScannedByLawEnforcement() const { return false; }
  virtual void ReportScanEvent(const GameObjectHandle& scanner, uint8_t event, uint8_t kind) = 0;
  virtual bool HasCompletedScan(const GameObjectHandle& scanner, uint8_t kind) const = 0;

 protected:
  ~IIncomingScans() = default;
};
