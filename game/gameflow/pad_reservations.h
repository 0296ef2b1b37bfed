// PadReservationBook: a location's arbiter of pad reservations between the
// machines that meet in it. A reservation names an object (a station), a
// key ("DockingBays") and the candidate values in order of preference; the
// location's authority grants the first candidate that no held grant of the
// same object and key has, or refuses when every candidate is held. On the
// authority the answer is there at once; elsewhere the reservation stays
// pending (status 1) until the authority's answer comes back to the machine
// that asked. A grant is held until it is released (the pad's owner
// clears). Grants are the authority's alone: a new authority starts with
// none.
//
// The book does not send anything itself: its owner hands it the senders
// of its remote methods and passes it the calls that arrive. Game thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "game/interfaces/launch_bay.h"
#include "src/core/text/string.h"

class PadReservationBook final : public IPadReservationService {
 public:
  // To the authority: a request's number, the object, the key and the
  // candidates.
  using RequestSender =
      std::function<void(uint32_t number, uint64_t objectId, const oStringA& key, const std::vector<int32_t>& values)>;
  // To the authority: a grant given back.
  using ReleaseSender = std::function<void(uint64_t objectId, const oStringA& key, int32_t value)>;

  // A reservation as its requester holds it.
  class Reservation final : public IPadReservation {
   public:
    int32_t GetStatus() const override { return status_; }
    uint32_t GetGrantedValue() const override { return static_cast<uint32_t>(value_); }

   private:
    friend class PadReservationBook;
    int32_t status_ = kPending;
    int32_t value_ = -1;
  };

  void SetAuthority(bool authority) { authority_ = authority; }
  bool IsAuthority() const { return authority_; }
  void SetSenders(RequestSender request, ReleaseSender release) {
    sendRequest_ = std::move(request);
    sendRelease_ = std::move(release);
  }

  // IPadReservationService.
  std::shared_ptr<IPadReservation> Reserve(uint64_t objectId, const char* key, const int32_t* values, uint32_t count,
                                           int32_t a, int32_t b, int32_t c, bool lastFlag) override;
  void Release(uint64_t objectId, const char* key, int32_t value) override;

  // On the authority: grants the first free candidate (true, *value) or
  // refuses (false).
  bool Decide(uint64_t objectId, const oStringA& key, const std::vector<int32_t>& values, int32_t* value);
  // On the authority: frees a held grant.
  void Free(uint64_t objectId, const oStringA& key, int32_t value);
  // On the requester: the authority's answer to request number; numbers no
  // longer pending are ignored.
  void Answer(uint32_t number, bool granted, int32_t value);
  // The location goes: pending reservations are refused, grants dropped.
  void Clear();

  size_t HeldCount() const { return held_.size(); }
  size_t PendingCount() const { return pending_.size(); }

 private:
  struct Held {
    uint64_t objectId;
    oStringA key;
    int32_t value;
  };

  bool authority_ = false;
  RequestSender sendRequest_;
  ReleaseSender sendRelease_;
  std::vector<Held> held_;
  std::map<uint32_t, std::shared_ptr<Reservation>> pending_;
  uint32_t nextNumber_ = 0;
};
