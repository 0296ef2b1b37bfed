// Pad reservations of a location: the authority grants the first candidate
// no held grant has and refuses when all are held; other machines wait for
// the authority's answer; released grants are free again.
#include "game/gameflow/pad_reservations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An empty vector is passed on as a count of 0, which is how the row without pads below asks. The
// last four arguments are the same for every request, so only station, key and pads vary.
std::shared_ptr<IPadReservation> Ask(PadReservationBook& book, uint64_t station, const std::vector<int32_t>& pads,
                                     const char* key = "DockingBays") {
  return book.Reserve(station, key, pads.data(), static_cast<uint32_t>(pads.size()), 1, 1, 1, false);
}

TEST(PadReservationsTest, TheAuthorityGrantsTheFirstFreeCandidateAtOnce) {
  PadReservationBook book;
  book.SetAuthority(true);
  // The rows run in order against one book, so each result depends on the grants before it. Row
  // one takes pad 3, row two finds 3 held and gets 1, and row three finds both held and is
  // refused.
  struct Case {
    uint64_t station;
    const char* key;
    std::vector<int32_t> pads;
    int32_t status;
    uint32_t value;
  } cases[] = {
      {7, "DockingBays", {3, 1}, IPadReservation::kGranted, 3},
      {7, "DockingBays", {3, 1}, IPadReservation::kGranted, 1},
      {7, "DockingBays", {1, 3}, IPadReservation::kRefused, 0},
      {8, "DockingBays", {3}, IPadReservation::kGranted, 3},  // another station
      {7, "Hangars", {3}, IPadReservation::kGranted, 3},      // another key
      {7, "DockingBays", {}, IPadReservation::kRefused, 0},
  };
  for (const Case& c : cases) {
    // The handle goes out of scope after each row, yet the next rows still count its pad as held:
    // a grant ends by Release, not by dropping the handle.
    const std::shared_ptr<IPadReservation> reservation = Ask(book, c.station, c.pads, c.key);
    ASSERT_NE(reservation, nullptr);
    EXPECT_EQ(reservation->GetStatus(), c.status) << c.station << " " << c.key;
    if (c.status == IPadReservation::kGranted) {
      EXPECT_EQ(reservation->GetGrantedValue() & 0xFFu, c.value);
    }
  }
  book.Release(7, "DockingBays", 3);
  // Pad 1 is still held from the second row, so the request passes over it and gets 3, although 1
  // comes first.
  const std::shared_ptr<IPadReservation> again = Ask(book, 7, {1, 3});
  EXPECT_EQ(again->GetStatus(), IPadReservation::kGranted);
  EXPECT_EQ(again->GetGrantedValue(), 3u) << "released: free again";
}

TEST(PadReservationsTest, OtherMachinesWaitForTheAuthoritysAnswer) {
  PadReservationBook authority;
  authority.SetAuthority(true);
  PadReservationBook peer;
  struct Sent {
    uint32_t number;
    uint64_t station;
    std::string key;
    std::vector<int32_t> pads;
  };
  std::vector<Sent> sent;
  // Requests are only recorded, so the test decides when and in what order answers arrive.
  // Releases go straight to the authority's book.
  peer.SetSenders(
      [&](uint32_t number, uint64_t station, const oStringA& key, const std::vector<int32_t>& pads) {
        sent.push_back({number, station, key.Text(), pads});
      },
      [&](uint64_t station, const oStringA& key, int32_t value) { authority.Free(station, key, value); });

  const std::shared_ptr<IPadReservation> first = Ask(peer, 7, {2, 4});
  const std::shared_ptr<IPadReservation> second = Ask(peer, 7, {2});
  EXPECT_EQ(first->GetStatus(), IPadReservation::kPending);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].key, "DockingBays");
  EXPECT_EQ(sent[0].pads, (std::vector<int32_t>{2, 4}));
  // Answer finds its request by number alone, so two requests for the same station and key still
  // need different numbers.
  EXPECT_NE(sent[0].number, sent[1].number);

  // The authority's own ship asks in between and takes pad 2.
  EXPECT_EQ(Ask(authority, 7, {2})->GetGrantedValue(), 2u);
  // With pad 2 already taken, {2, 4} falls through to 4 and {2} has no candidate left.
  for (const Sent& s : sent) {
    int32_t value = -1;
    const bool granted = authority.Decide(s.station, oStringA(s.key.c_str()), s.pads, &value);
    peer.Answer(s.number, granted, value);
  }
  EXPECT_EQ(first->GetStatus(), IPadReservation::kGranted);
  EXPECT_EQ(first->GetGrantedValue(), 4u);
  EXPECT_EQ(second->GetStatus(), IPadReservation::kRefused);
  EXPECT_EQ(peer.PendingCount(), 0u);

  // This late refusal reuses the first request's number and must not take back the grant of pad 4.
  peer.Answer(sent[0].number, false, -1);
  EXPECT_EQ(first->GetStatus(), IPadReservation::kGranted) << "a number no longer pending is ignored";

  peer.Release(7, "DockingBays", 4);
  EXPECT_EQ(Ask(authority, 7, {4})->GetStatus(), IPadReservation::kGranted) << "the peer's release reached it";

  // The location goes: what still waits is refused.
  const std::shared_ptr<IPadReservation> waiting = Ask(peer, 7, {5});
  // The test still holds the handle, so Clear has to settle the reservation itself and not just
  // forget it.
  peer.Clear();
  EXPECT_EQ(waiting->GetStatus(), IPadReservation::kRefused);
}

}  // namespace
