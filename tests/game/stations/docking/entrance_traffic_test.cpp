// Entrance traffic: tickets, priority before other docking ships, one
// direction through the entrance at a time, stalled heads dropped, purges
// after 10 s and the entrance's busy count cached for a second.
#include "game/stations/docking/entrance_traffic.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A ship's request channel that keeps what it is told.
class Client final : public ILaunchBayClient {
 public:
  std::shared_ptr<LaunchBayRequest> CreateDockingRequest(IDockingRequestCallback*, const GameObjectHandle&) override {
    return nullptr;
  }
  void SetEntranceTicket(int32_t value) override { ticket = value; }
  int32_t GetEntranceTicket() const override { return ticket; }
  void SetCleared(bool value) override { cleared = value; }
  bool IsCleared() const override { return cleared; }
  void GrantRequest(uint32_t, const std::shared_ptr<IPadReservation>&) override {}
  void RefuseRequest(uint32_t) override {}
  // -1 means that no ticket is held, and ReleaseTicket puts it back; real tickets start at 0.
  int32_t ticket = -1;
  bool cleared = false;
};

// Copies the queue from its head, so a single comparison checks both content and order.
std::vector<uint32_t> Tickets(const TicketQueue& queue) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < queue.Count(); ++i) out.push_back(queue[i]);
  return out;
}

// Clears first, so a refill replaces the old content; the first value listed becomes the head.
void Fill(TicketQueue& queue, const std::vector<uint32_t>& tickets) {
  queue.Clear();
  for (uint32_t t : tickets) queue.PushBack(t);
}

// The two flags of RequestTicket are docking and priority. One counter numbers both directions.
TEST(EntranceTrafficTest, TicketsComeFromTheCounterAndPriorityGoesBeforeOtherDockingShips) {
  EntranceTraffic traffic;
  Fill(traffic.dockingQueue, {5, 6, 7});
  Fill(traffic.priorityList, {5});
  traffic.ticketCounter = 8;
  Client client;
  // Ticket 5 already has priority, so 8 goes behind it but ahead of 6 and 7, which have none.
  traffic.RequestTicket(&client, true, true);
  EXPECT_EQ(Tickets(traffic.dockingQueue), (std::vector<uint32_t>{5, 8, 6, 7}));
  EXPECT_EQ(Tickets(traffic.priorityList), (std::vector<uint32_t>{5, 8}));
  EXPECT_EQ(client.ticket, 8);
  EXPECT_EQ(traffic.ticketCounter, 9);

  // Every docking ticket with priority or passing: appended at the end.
  Fill(traffic.dockingQueue, {1, 2});
  Fill(traffic.priorityList, {1});
  Fill(traffic.dockingPassage, {2});
  // Ticket 1 has priority and 2 is already passing, so there is nobody the new ticket 9 may
  // overtake.
  traffic.RequestTicket(&client, true, true);
  EXPECT_EQ(Tickets(traffic.dockingQueue), (std::vector<uint32_t>{1, 2, 9}));

  // Without a client the current number is queued and handed out again.
  traffic.RequestTicket(nullptr, false, false);
  // The call without a client queued 10 but left the counter there, so this client receives 10 as
  // well and the counter then moves to 11.
  traffic.RequestTicket(&client, false, false);
  EXPECT_EQ(Tickets(traffic.launchQueue), (std::vector<uint32_t>{10, 10}));
  EXPECT_EQ(traffic.ticketCounter, 11);
  traffic.RequestTicket(&client, true, false);
  EXPECT_EQ(traffic.dockingQueue[traffic.dockingQueue.Count() - 1], 11u);
}

// In every row ticket 4 asks. The lists are, in order, the docking queue, the priority list, the
// launch queue, and the docking and launch passages.
TEST(EntranceTrafficTest, OneDirectionPassesAtATime) {
  struct Case {
    const char* what;
    bool docking, priority, busy;
    std::vector<uint32_t> dockingQueue, priorityList, launchQueue, dockingPassage, launchPassage;
    bool cleared;
  } cases[] = {
      {"docking head, nothing else", true, false, false, {4}, {}, {}, {}, {}, true},
      {"docking head, entrance busy", true, false, true, {4}, {}, {}, {}, {}, false},
      {"docking head with priority, entrance busy", true, true, true, {4}, {4}, {}, {}, {}, true},
      {"docking head while launches wait", true, false, false, {4}, {}, {9}, {}, {}, false},
      {"docking head with priority while launches wait", true, true, false, {4}, {4}, {9}, {}, {}, true},
      {"docking head while a ship launches through", true, true, false, {4}, {4}, {}, {}, {9}, false},
      {"docking ticket behind the head", true, false, false, {3, 4}, {}, {}, {}, {}, false},
      {"launch head, nothing else", false, false, false, {}, {}, {4}, {}, {}, true},
      {"launch head, entrance busy", false, false, true, {}, {}, {4}, {}, {}, false},
      {"launch head while a priority ticket waits", false, false, false, {}, {7}, {4}, {}, {}, false},
      {"launch head while a ship docks through", false, false, false, {}, {}, {4}, {7}, {}, false},
  };
  // Each row starts from fresh traffic and a fresh client, so no ticket or clearance carries over.
  for (const Case& c : cases) {
    EntranceTraffic traffic;
    Fill(traffic.dockingQueue, c.dockingQueue);
    Fill(traffic.priorityList, c.priorityList);
    Fill(traffic.launchQueue, c.launchQueue);
    Fill(traffic.dockingPassage, c.dockingPassage);
    Fill(traffic.launchPassage, c.launchPassage);
    Client client;
    traffic.RequestClearance(&client, 4, c.docking, c.priority, c.busy);
    EXPECT_EQ(client.cleared, c.cleared) << c.what;
    const TicketQueue& passage = c.docking ? traffic.dockingPassage : traffic.launchPassage;
    bool passing = false;
    // The client's flag and the ticket's place in the passage of its own direction must agree, in
    // refused rows too.
    for (uint32_t t : Tickets(passage)) passing |= t == 4;
    EXPECT_EQ(passing, c.cleared) << c.what;
  }

  // A late clearance request queues the ticket (with priority also in the
  // priority list), once.
  EntranceTraffic traffic;
  Client client;
  // True although nothing was cleared: the call changed the queues by adding the ticket. The next
  // call returns true for the clearance, and the third changes nothing and returns false.
  EXPECT_TRUE(traffic.RequestClearance(&client, 12, true, true, true));
  EXPECT_EQ(Tickets(traffic.dockingQueue), (std::vector<uint32_t>{12}));
  EXPECT_EQ(Tickets(traffic.priorityList), (std::vector<uint32_t>{12}));
  EXPECT_FALSE(client.cleared) << "it was not at the head when asked";
  EXPECT_TRUE(traffic.RequestClearance(&client, 12, true, true, true));
  EXPECT_TRUE(client.cleared) << "now at the head, with priority";
  EXPECT_FALSE(traffic.RequestClearance(&client, 12, true, true, true)) << "already passing and queued";
  EXPECT_EQ(Tickets(traffic.dockingPassage), (std::vector<uint32_t>{12}));
  // Clearance leaves the ticket in the priority list; EnterEntrance is what takes it out.
  EXPECT_EQ(Tickets(traffic.priorityList), (std::vector<uint32_t>{12}));
}

TEST(EntranceTrafficTest, EnteringAndReleasingMoveTicketsOut) {
  EntranceTraffic traffic;
  Fill(traffic.dockingQueue, {3, 4, 3});
  Fill(traffic.priorityList, {3});
  // Both copies of 3 leave the queue, not just the one at the head, and the priority entry goes
  // with them.
  traffic.EnterEntrance(3, true);
  EXPECT_EQ(Tickets(traffic.dockingQueue), (std::vector<uint32_t>{4}));
  EXPECT_TRUE(traffic.priorityList.IsEmpty());
  EXPECT_EQ(Tickets(traffic.dockingPassage), (std::vector<uint32_t>{3}));
  traffic.EnterEntrance(3, true);
  EXPECT_EQ(Tickets(traffic.dockingPassage), (std::vector<uint32_t>{3})) << "once";

  Client client;
  client.ticket = 3;
  client.cleared = true;
  // Listed for a purge first, to show that releasing a ticket also removes its pending purge.
  traffic.SchedulePurge(3);
  traffic.ReleaseTicket(&client, 3, true);
  EXPECT_TRUE(traffic.dockingPassage.IsEmpty());
  EXPECT_TRUE(traffic.purgeList.IsEmpty());
  EXPECT_EQ(client.ticket, -1);
  EXPECT_FALSE(client.cleared);
}

TEST(EntranceTrafficTest, PurgesRunTenSecondsAfterTheLastSchedule) {
  EntranceTraffic traffic;
  Fill(traffic.dockingQueue, {1, 2});
  Fill(traffic.launchPassage, {2});
  traffic.SchedulePurge(2);
  for (int frame = 0; frame < 9; ++frame) traffic.Step(1.0f);
  // Nine seconds have gone by. Without the restart the next nine would reach 18 and the ticket
  // would be purged too early.
  EXPECT_FALSE(traffic.SchedulePurge(2)) << "already listed: only the timer restarts";
  EXPECT_EQ(traffic.purgeList.Count(), 1u);
  for (int frame = 0; frame < 9; ++frame) traffic.Step(1.0f);
  EXPECT_EQ(Tickets(traffic.dockingQueue), (std::vector<uint32_t>{1, 2})) << "9 s after the restart";
  // Brings the time since the restart to 10.5 s. The purge then takes ticket 2 out of the docking
  // queue and the launch passage alike.
  traffic.Step(1.5f);
  EXPECT_EQ(Tickets(traffic.dockingQueue), (std::vector<uint32_t>{1}));
  EXPECT_TRUE(traffic.launchPassage.IsEmpty());
  EXPECT_TRUE(traffic.purgeList.IsEmpty());

  traffic.SchedulePurge(1);
  traffic.CancelPurge(1);
  // Eleven seconds would be enough for a purge. Ticket 1 has been at the head for about 30 s in
  // all, well below the 60 s after which a stalled head is dropped.
  for (int frame = 0; frame < 11; ++frame) traffic.Step(1.0f);
  EXPECT_EQ(Tickets(traffic.dockingQueue), (std::vector<uint32_t>{1})) << "cancelled";
}

TEST(EntranceTrafficTest, StalledHeadsAreDropped) {
  // Docking: 60 s, counted only while nobody launches.
  EntranceTraffic traffic;
  Fill(traffic.dockingQueue, {1, 2});
  for (int frame = 0; frame < 59; ++frame) traffic.Step(1.0f);
  // A single step with a launch waiting, after 59 s of watching, is enough to start the docking
  // watch over.
  Fill(traffic.launchQueue, {9});
  traffic.Step(1.0f);
  traffic.launchQueue.Clear();
  for (int frame = 0; frame < 60; ++frame) traffic.Step(1.0f);
  EXPECT_EQ(Tickets(traffic.dockingQueue), (std::vector<uint32_t>{1, 2})) << "the watch began again";
  // The 60 steps since the restart left the head in place; 61.5 s drops it, and just that one
  // ticket.
  traffic.Step(1.5f);
  EXPECT_EQ(Tickets(traffic.dockingQueue), (std::vector<uint32_t>{2}));

  // A ticket of any value a peer sent is watched too.
  EntranceTraffic any;
  // The largest 32-bit value is a ticket like any other, so the watch cannot reserve a number to
  // mean that no head is being watched.
  Fill(any.dockingQueue, {0xFFFFFFFFu, 3});
  for (int frame = 0; frame < 61; ++frame) any.Step(1.0f);
  EXPECT_EQ(Tickets(any.dockingQueue), (std::vector<uint32_t>{3}));

  // Launching: 15 s, held (not restarted) while a ship docks through.
  EntranceTraffic launch;
  Fill(launch.launchQueue, {5, 6, 7});
  for (int frame = 0; frame < 10; ++frame) launch.Step(1.0f);
  // The 30 s with a ship in the docking passage do not count: 10 s before and 5 s after add up to
  // exactly 15, and the head stays until the next half second.
  Fill(launch.dockingPassage, {1});
  for (int frame = 0; frame < 30; ++frame) launch.Step(1.0f);
  launch.dockingPassage.Clear();
  for (int frame = 0; frame < 5; ++frame) launch.Step(1.0f);
  EXPECT_EQ(launch.launchQueue[0], 5u) << "15 s counted, not more";
  launch.Step(0.5f);
  EXPECT_EQ(launch.launchQueue[0], 6u);

  // The head entered: the next head gets its own 15 s.
  for (int frame = 0; frame < 10; ++frame) launch.Step(1.0f);
  // Ticket 6 leaves after 10 s at the head. If that time carried over, 7 would be dropped about 5
  // s later; instead it survives 15 s and goes at 16.5 s.
  launch.EnterEntrance(6, false);
  launch.Step(1.0f);
  for (int frame = 0; frame < 14; ++frame) launch.Step(1.0f);
  EXPECT_EQ(launch.launchQueue[0], 7u);
  launch.Step(1.5f);
  EXPECT_TRUE(launch.launchQueue.IsEmpty());
}

TEST(EntranceTrafficTest, TheBusyCountIsKeptForASecond) {
  EntranceTraffic traffic;
  traffic.Step(0.016f);
  int counts = 0;
  int32_t ships = 1;
  // Stands in for the search for ships near the entrance and counts its own calls, which shows
  // when the cached answer was used.
  const auto count = [&] {
    ++counts;
    return ships;
  };
  EXPECT_TRUE(traffic.IsBusy(count));
  // The entrance is empty from here on, yet the answer stays busy for the next ten steps, half a
  // second, because the count is not taken again.
  ships = 0;
  for (int frame = 0; frame < 10; ++frame) {
    traffic.Step(0.05f);
    EXPECT_TRUE(traffic.IsBusy(count)) << "within the same second";
  }
  EXPECT_EQ(counts, 1);
  // Twelve more steps bring the age of the count to 1.1 s, so the next question counts again and
  // sees no ships.
  for (int frame = 0; frame < 12; ++frame) traffic.Step(0.05f);
  EXPECT_FALSE(traffic.IsBusy(count));
  EXPECT_EQ(counts, 2);
}

// The lane runs 1000 units along z from p0. Behind its start the limit lies between 299 and 301
// units; ahead, a ship 100 units off the axis still counts, but one past the end at 1001 does not.
TEST(EntranceTrafficTest, ShipsNearTheLaneStartOrAheadAlongItAreBusy) {
  const oVector4 p0(0.0f, 0.0f, 0.0f, 1.0f);
  const oVector4 p1(0.0f, 0.0f, 1000.0f, 1.0f);
  struct Case {
    oVector4 x;
    bool busy;
  } cases[] = {
      {oVector4(250.0f, 0.0f, 0.0f, 1.0f), true},   {oVector4(0.0f, 0.0f, -299.0f, 1.0f), true},
      {oVector4(0.0f, 0.0f, -301.0f, 1.0f), false}, {oVector4(0.0f, 100.0f, 900.0f, 1.0f), true},
      {oVector4(0.0f, 0.0f, 1001.0f, 1.0f), false}, {oVector4(400.0f, 0.0f, 0.0f, 1.0f), false},
  };
  for (const Case& c : cases) {
    // The rows have no names, so the position is printed to tell which one failed.
    EXPECT_EQ(EntranceTraffic::CountsAsBusy(c.x, p0, p1, 1000.0f), c.busy)
        << c.x.Lane(0) << " " << c.x.Lane(1) << " " << c.x.Lane(2);
  }
}

TEST(EntranceTrafficTest, NoQueueGrowsPast1024Tickets) {
  EntranceTraffic traffic;
  Client client;
  // Tickets 0 to 1023 fill the queue and the last six requests add nothing. The final entry is
  // still 1023, so a full queue turns new tickets away and does not push out old ones.
  for (int i = 0; i < 1030; ++i) traffic.RequestTicket(&client, false, false);
  EXPECT_EQ(traffic.launchQueue.Count(), kMaxTickets);
  EXPECT_EQ(traffic.launchQueue[kMaxTickets - 1], kMaxTickets - 1);
}

}  // namespace
