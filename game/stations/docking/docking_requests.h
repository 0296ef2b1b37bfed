// A docking controller's queue of docking requests, in the order the ships
// asked. RegisterDockingRequest (on the requesting ship's machine) appends
// the ship, or only replaces the request id of an entry it has. Each frame,
// on every machine, each new entry is looked at: a ship gone (Dying or
// NoObject, an empty handle too) is dropped unanswered, one still
// Constructing waits, one without a launch bay client or ISpaceShip is
// dropped; otherwise its candidate pads are reserved under "DockingBays"
// through the location's reservation service and the entry waits for the
// reservation. Without candidates or a service the ship is refused at once,
// and when the refused ship is not owned the first occupied pad whose live
// owner is an owned ship gets its traffic notice (unless it has one). A
// granted reservation is passed to the ship (once the ship is
// AssigningVariables or later), as is a refusal; either way the entry goes.
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/launch_bay.h"
#include "game/interfaces/launch_pad.h"
#include "game/stations/docking/launch_pad_rules.h"
#include "src/core/containers/deque.h"

class IPlayerService;

// The reservation service of the local player's location: the live local
// character's current location object answers it; null when any of them
// is missing.
IPadReservationService* LocalPadReservationService(const IPlayerService* players);

// What the queue needs of its controller.
class DockingRequestStation {
 public:
  // The ship's landing footprint {width, length}; false when it has none.
  virtual bool ShipFootprint(const GameObjectHandle& ship, launch_pad::PadSize* footprint) const = 0;
  // The fitting free pads, smallest first, then the ship's own pads.
  virtual std::vector<uint8_t> CandidatePads(const GameObjectHandle& ship, const launch_pad::PadSize& footprint) = 0;
  // Reserves one of the pads (in order of preference) under "DockingBays";
  // null without a local player or a reservation service.
  virtual std::shared_ptr<IPadReservation> ReservePad(const char* key, const std::vector<int32_t>& pads) = 0;
  virtual uint32_t PadCount() const = 0;
  virtual ILaunchPad* GetPad(uint8_t index) const = 0;

 protected:
  ~DockingRequestStation() = default;
};

class DockingRequestQueue {
 public:
  static constexpr const char* kReservationKey = "DockingBays";

  struct Entry {
    enum State : int32_t { kNew = 0, kWaitingForReservation = 1 };
    int32_t state = kNew;
    GameObjectHandle ship;
    std::shared_ptr<IPadReservation> reservation;
    int32_t requestId = 0;
  };

  void Register(const GameObjectHandle& ship, uint32_t requestId);
  void Process(DockingRequestStation& station);

  uint32_t Size() const { return entries_.Count(); }
  const Entry& At(uint32_t index) const { return entries_[index]; }
  void Clear() { entries_.Clear(); }

 private:
  // False when the entry goes.
  bool ProcessNew(Entry& entry, DockingRequestStation& station);
  bool ProcessWaiting(const Entry& entry);
  static void NoticeTraffic(DockingRequestStation& station);

  oDeque<Entry> entries_;
};
