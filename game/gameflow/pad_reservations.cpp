/*
 * Requests are settled here against a list of held grants, or parked under a number until Answer
 * brings the outcome. Reserve runs Decide at once on the authority, or where no request sender is
 * set; elsewhere it files the reservation in pending_ and sends. The caller and pending_ share one
 * Reservation object, so the caller learns the result by reading its status again.
 */
#include "game/gameflow/pad_reservations.h"

#include <algorithm>

std::shared_ptr<IPadReservation> PadReservationBook::Reserve(uint64_t objectId, const char* key, const int32_t* values,
                                                             uint32_t count, int32_t a, int32_t b, int32_t c,
                                                             bool lastFlag) {
  (void)a;
  (void)b;
  (void)c;
  (void)lastFlag;
  auto reservation = std::make_shared<Reservation>();
  const oStringA name(key != nullptr ? key : "");
  std::vector<int32_t> candidates;
  if (values != nullptr) candidates.assign(values, values + count);
  // With no sender nobody else could answer, so the book decides locally even without authority;
  // Release follows the same rule with sendRelease_.
  if (authority_ || !sendRequest_) {
    int32_t value = -1;
    if (Decide(objectId, name, candidates, &value)) {
      reservation->status_ = IPadReservation::kGranted;
      reservation->value_ = value;
    } else {
      reservation->status_ = IPadReservation::kRefused;
    }
    return reservation;
  }
  const uint32_t number = nextNumber_++;
  // Filed before sending, so that an answer arriving while sendRequest_ still runs finds its
  // number.
  pending_[number] = reservation;
  sendRequest_(number, objectId, name, candidates);
  return reservation;
}

void PadReservationBook::Release(uint64_t objectId, const char* key, int32_t value) {
  const oStringA name(key != nullptr ? key : "");
  if (authority_ || !sendRelease_) {
    Free(objectId, name, value);
  } else {
    sendRelease_(objectId, name, value);
  }
}

// An empty list is refused. With 3 held for the same object and key, the candidates 3, 5, 7 grant
// 5 and add it to held_.
bool PadReservationBook::Decide(uint64_t objectId, const oStringA& key, const std::vector<int32_t>& values,
                                int32_t* value) {
  for (int32_t candidate : values) {
    const bool taken = std::any_of(held_.begin(), held_.end(), [&](const Held& held) {
      return held.objectId == objectId && held.value == candidate && held.key == key;
    });
    if (taken) continue;
    held_.push_back(Held{objectId, key, candidate});
    *value = candidate;
    return true;
  }
  return false;
}

void PadReservationBook::Free(uint64_t objectId, const oStringA& key, int32_t value) {
  held_.erase(std::remove_if(held_.begin(), held_.end(),
                             [&](const Held& held) {
                               return held.objectId == objectId && held.value == value && held.key == key;
                             }),
              held_.end());
}

void PadReservationBook::Answer(uint32_t number, bool granted, int32_t value) {
  auto found = pending_.find(number);
  if (found == pending_.end()) return;
  Reservation& reservation = *found->second;
  reservation.status_ = granted ? IPadReservation::kGranted : IPadReservation::kRefused;
  reservation.value_ = granted ? value : -1;
  pending_.erase(found);
}

void PadReservationBook::Clear() {
  // Refused before the map lets go, since callers may still hold these reservations and would
  // otherwise see them pending for ever.
  for (auto& [number, reservation] : pending_) reservation->status_ = IPadReservation::kRefused;
  pending_.clear();
  held_.clear();
}
