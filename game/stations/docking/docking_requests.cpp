/*
 * Answers ships that ask to dock, by way of a pad reservation that may take several frames.
 * Register files a request, and Process moves each entry from new to waiting and then out of the
 * queue. ProcessNew either gets a reservation or refuses the ship at once; ProcessWaiting polls
 * the reservation and passes the outcome on through the ship's ILaunchBayClient. Both return
 * whether the entry stays, and Process does the removing.
 */
#include "game/stations/docking/docking_requests.h"

#include "engine/replication/net_object_record.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/space_ship.h"

namespace {

// An empty handle counts as kNoObject, so callers need no test of their own before comparing
// states.
int32_t LifeOf(const GameObjectHandle& ship) {
  return ship.IsSet() ? ship.GetState() : static_cast<int32_t>(NetObjectRecord::kNoObject);
}

}  // namespace

IPadReservationService* LocalPadReservationService(const IPlayerService* players) {
  if (players == nullptr) return nullptr;
  const GameObjectHandle character = players->GetLocalCharacter();
  if (!character.IsLive()) return nullptr;
  const IPlayerCharacter* player = character.GetInterface<IPlayerCharacter>();
  if (player == nullptr) return nullptr;
  const GameObjectHandle location = player->GetLocationHandle();
  return location.IsSet() ? location.GetInterfacePlain<IPadReservationService>() : nullptr;
}

void DockingRequestQueue::Register(const GameObjectHandle& ship, uint32_t requestId) {
  for (uint32_t i = 0; i < entries_.Count(); ++i) {
    // One entry per ship: a repeat keeps its place, state and reservation. A ship waiting under id
    // 5 that asks again with 9 gets its answer under 9.
    if (entries_[i].ship == ship) {
      entries_[i].requestId = static_cast<int32_t>(requestId);
      return;
    }
  }
  Entry entry;
  entry.ship = ship;
  entry.requestId = static_cast<int32_t>(requestId);
  entries_.PushBack(entry);
}

void DockingRequestQueue::Process(DockingRequestStation& station) {
  uint32_t i = 0;
  while (i < entries_.Count()) {
    // The answers reach the ship at once on this machine, and its reply may
    // register again: work on a copy (registrations only append or change
    // the id, so the index still names this entry afterwards).
    Entry entry = entries_[i];
    const bool keep = entry.state == Entry::kNew ? ProcessNew(entry, station) : ProcessWaiting(entry);
    if (!keep) {
      // The next entry slides into index i, so i must not advance.
      entries_.RemoveAt(i);
      continue;
    }
    // Only these two fields go back; writing the whole copy would undo a request id that Register
    // changed during the call.
    entries_[i].state = entry.state;
    entries_[i].reservation = entry.reservation;
    ++i;
  }
}

bool DockingRequestQueue::ProcessNew(Entry& entry, DockingRequestStation& station) {
  const int32_t life = LifeOf(entry.ship);
  if (life <= NetObjectRecord::kNoObject) return false;
  if (life == NetObjectRecord::kConstructing) return true;
  ILaunchBayClient* client = entry.ship.GetInterfacePlain<ILaunchBayClient>();
  if (client == nullptr || entry.ship.GetInterfacePlain<ISpaceShip>() == nullptr) return false;
  launch_pad::PadSize footprint;
  station.ShipFootprint(entry.ship, &footprint);
  const std::vector<uint8_t> candidates = station.CandidatePads(entry.ship, footprint);
  if (!candidates.empty()) {
    const std::vector<int32_t> pads(candidates.begin(), candidates.end());
    // A null reservation falls through to the refusal below, like an empty candidate list.
    if (std::shared_ptr<IPadReservation> reservation = station.ReservePad(kReservationKey, pads)) {
      entry.reservation = std::move(reservation);
      entry.state = Entry::kWaitingForReservation;
      return true;
    }
  }
  client->RefuseRequest(static_cast<uint32_t>(entry.requestId));
  const IShipControl* control = entry.ship.GetInterfacePlain<IShipControl>();
  if (control != nullptr && !control->IsOwned()) NoticeTraffic(station);
  return false;
}

bool DockingRequestQueue::ProcessWaiting(const Entry& entry) {
  const int32_t status = entry.reservation != nullptr ? entry.reservation->GetStatus() : IPadReservation::kPending;
  if (status != IPadReservation::kGranted && status != IPadReservation::kRefused) return true;
  // A ship that went away while waiting gets no answer, but its entry still goes.
  if (LifeOf(entry.ship) >= NetObjectRecord::kAssigningVariables) {
    if (ILaunchBayClient* client = entry.ship.GetInterfacePlain<ILaunchBayClient>()) {
      const auto id = static_cast<uint32_t>(entry.requestId);
      if (status == IPadReservation::kGranted) {
        client->GrantRequest(id, entry.reservation);
      } else {
        client->RefuseRequest(id);
      }
    }
  }
  return false;
}

void DockingRequestQueue::NoticeTraffic(DockingRequestStation& station) {
  const uint32_t count = station.PadCount();
  // Stops short of kNoPadIndex, so that this value never goes to GetPad as a real pad.
  for (uint32_t i = 0; i < count && i < launch_pad::kNoPadIndex; ++i) {
    const ILaunchPad* pad = station.GetPad(static_cast<uint8_t>(i));
    if (pad == nullptr || !pad->IsOccupied()) continue;
    const GameObjectHandle owner = pad->GetOwner();
    if (!owner.IsLive()) continue;
    const IShipControl* control = owner.GetInterface<IShipControl>();
    if (control == nullptr || !control->IsOwned()) continue;
    if (IShipDocking* docking = owner.GetInterface<IShipDocking>();
        docking != nullptr && !docking->HasTrafficNotice()) {
      docking->SetTrafficNotice(true);
    }
    // Placed outside the test, so the search ends at the first owned ship even if it had its
    // notice already: one refusal sets at most one notice.
    return;
  }
}
