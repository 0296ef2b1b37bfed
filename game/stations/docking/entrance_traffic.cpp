/*
 * Orders dockings and launches through a shared entrance by numbered tickets. RequestTicket queues
 * a new number, RequestClearance adds the head of a queue to its passage list, EnterEntrance takes
 * it out of the queue, and ReleaseTicket wipes it from its direction's lists. A cleared ticket is
 * in queue and passage at once until it enters. Step has to run regularly, since it drives the
 * delayed purge, drops stalled heads and expires the count that IsBusy caches.
 */
#include "game/stations/docking/entrance_traffic.h"

#include <atomic>
#include <cmath>

#include "engine/replication/object_log.h"

namespace {

std::atomic<bool> gFullQueueLogged{false};

bool Holds(const TicketQueue& queue, uint32_t ticket) {
  for (uint32_t i = 0; i < queue.Count(); ++i) {
    if (queue[i] == ticket) return true;
  }
  return false;
}

// Appends the ticket unless the queue is full (refused, logged once).
bool Append(TicketQueue& queue, uint32_t ticket) {
  if (queue.Count() >= kMaxTickets) {
    if (!gFullQueueLogged.exchange(true)) {
      ObjectLogFormat(1, "Entrance ticket %u refused: a ticket queue holds %u tickets", ticket, kMaxTickets);
    }
    return false;
  }
  return queue.PushBack(ticket);
}

bool AppendUnlessHeld(TicketQueue& queue, uint32_t ticket) { return !Holds(queue, ticket) && Append(queue, ticket); }

// Puts the ticket before the element at index.
bool InsertAt(TicketQueue& queue, uint32_t index, uint32_t ticket) {
  // Appending first makes room and covers the full queue. Ticket 9 at index 1 of 4, 5, 6 gives 4,
  // 5, 6, 9, then 4, 9, 5, 6.
  if (!Append(queue, ticket)) return false;
  for (uint32_t i = queue.Count() - 1; i > index; --i) queue[i] = queue[i - 1];
  queue[index] = ticket;
  return true;
}

bool RemoveAll(TicketQueue& queue, uint32_t ticket) {
  bool removed = false;
  uint32_t i = 0;
  while (i < queue.Count()) {
    if (queue[i] == ticket) {
      queue.RemoveAt(i);
      removed = true;
    } else {
      ++i;
    }
  }
  return removed;
}

}  // namespace

bool EntranceTraffic::RequestTicket(ILaunchBayClient* client, bool docking, bool priority) {
  const auto t = static_cast<uint32_t>(ticketCounter);
  if (docking && priority) {
    Append(priorityList, t);
    // The ticket goes behind earlier priority and cleared tickets, ahead of the rest. With 3, 4, 5
    // queued and 3 on the priority list, ticket 7 makes it 3, 7, 4, 5.
    uint32_t at = dockingQueue.Count();
    for (uint32_t i = 0; i < dockingQueue.Count(); ++i) {
      if (!Holds(priorityList, dockingQueue[i]) && !Holds(dockingPassage, dockingQueue[i])) {
        at = i;
        break;
      }
    }
    InsertAt(dockingQueue, at, t);
  } else if (docking) {
    Append(dockingQueue, t);
  } else {
    Append(launchQueue, t);
  }
  if (client != nullptr) {
    client->SetEntranceTicket(static_cast<int32_t>(t));
    ticketCounter = static_cast<int32_t>(t + 1);
  }
  return true;
}

bool EntranceTraffic::RequestClearance(ILaunchBayClient* client, uint32_t ticket, bool docking, bool priority,
                                       bool entranceBusy) {
  bool changed = false;
  if (docking) {
    const bool atHead = !dockingQueue.IsEmpty() && dockingQueue[0] == ticket;
    const bool launchesWait = !launchQueue.IsEmpty();
    // Priority passes in either case; an ordinary docking needs a free entrance and yields to any
    // launch that waits.
    const bool mayPass = (!launchesWait && (priority || !entranceBusy)) || (launchesWait && priority);
    if (atHead && launchPassage.IsEmpty() && mayPass) {
      changed |= AppendUnlessHeld(dockingPassage, ticket);
      if (client != nullptr) client->SetCleared(true);
    }
    // A ticket that lost its place, for example to the head timeout, rejoins at the tail and must
    // ask again.
    if (Holds(dockingQueue, ticket)) return changed;
    Append(dockingQueue, ticket);
    if (priority) Append(priorityList, ticket);
    return true;
  }
  const bool atHead = !launchQueue.IsEmpty() && launchQueue[0] == ticket;
  // A single listed priority ticket holds back all launches, and no launch passes a busy entrance.
  if (atHead && dockingPassage.IsEmpty() && priorityList.IsEmpty() && !entranceBusy) {
    changed |= AppendUnlessHeld(launchPassage, ticket);
    if (client != nullptr) client->SetCleared(true);
  }
  if (Holds(launchQueue, ticket)) return changed;
  Append(launchQueue, ticket);
  return true;
}

bool EntranceTraffic::EnterEntrance(uint32_t ticket, bool docking) {
  if (docking) {
    RemoveAll(dockingQueue, ticket);
    RemoveAll(priorityList, ticket);
    AppendUnlessHeld(dockingPassage, ticket);
  } else {
    RemoveAll(launchQueue, ticket);
    AppendUnlessHeld(launchPassage, ticket);
  }
  return true;
}

bool EntranceTraffic::ReleaseTicket(ILaunchBayClient* client, uint32_t ticket, bool docking) {
  if (docking) {
    RemoveAll(dockingQueue, ticket);
    RemoveAll(priorityList, ticket);
    RemoveAll(dockingPassage, ticket);
  } else {
    RemoveAll(launchQueue, ticket);
    RemoveAll(launchPassage, ticket);
  }
  RemoveAll(purgeList, ticket);
  if (client != nullptr) {
    client->SetCleared(false);
    client->SetEntranceTicket(-1);
  }
  return true;
}

bool EntranceTraffic::SchedulePurge(uint32_t ticket) {
  const bool changed = AppendUnlessHeld(purgeList, ticket);
  // One timer serves the whole list, so each call, even for a ticket already listed, postpones the
  // purge of the others too.
  purgeTimer_ = kPurgeDelay;
  return changed;
}

bool EntranceTraffic::CancelPurge(uint32_t ticket) {
  RemoveAll(purgeList, ticket);
  return true;
}

void EntranceTraffic::WatchDockingHead(float dt) {
  if (dockingQueue.IsEmpty()) {
    dockingHead_.watching = false;
    return;
  }
  if (!dockingHead_.watching) dockingHead_ = HeadWatch{true, dockingQueue[0], 0.0f};
  // While launches wait or pass, the watch ends, and the count later restarts from zero.
  if (dockingQueue[0] == dockingHead_.ticket && launchQueue.IsEmpty() && launchPassage.IsEmpty()) {
    dockingHead_.seconds += dt;
    if (dockingHead_.seconds > kDockingHeadTimeout) {
      dockingQueue.PopFront();
      dockingHead_ = HeadWatch();
    }
  } else {
    dockingHead_.watching = false;
  }
}

void EntranceTraffic::WatchLaunchHead(float dt) {
  if (launchQueue.IsEmpty()) {
    launchHead_.watching = false;
    return;
  }
  if (!launchHead_.watching) launchHead_ = HeadWatch{true, launchQueue[0], 0.0f};
  if (launchQueue[0] != launchHead_.ticket) {
    launchHead_.watching = false;
    return;
  }
  // A docking in passage only pauses the count; the seconds gathered so far stay, unlike in
  // WatchDockingHead.
  if (!dockingPassage.IsEmpty()) return;
  launchHead_.seconds += dt;
  if (launchHead_.seconds > kLaunchHeadTimeout) {
    launchQueue.PopFront();
    launchHead_ = HeadWatch();
  }
}

void EntranceTraffic::Step(float dt) {
  // A NaN step would stick in the timers, and every later comparison with them would be false.
  if (!std::isfinite(dt)) dt = 0.0f;
  if (purgeTimer_ > 0.0f) {
    purgeTimer_ -= dt;
    if (purgeTimer_ < 0.0f) {
      for (uint32_t i = 0; i < purgeList.Count(); ++i) {
        const uint32_t ticket = purgeList[i];
        RemoveAll(dockingQueue, ticket);
        RemoveAll(priorityList, ticket);
        RemoveAll(launchQueue, ticket);
        RemoveAll(dockingPassage, ticket);
        RemoveAll(launchPassage, ticket);
      }
      purgeList.Clear();
    }
  }
  WatchDockingHead(dt);
  WatchLaunchHead(dt);
  if (busyTimer_ >= 0.0f) busyTimer_ -= dt;
  if (busyTimer_ < 0.0f) {
    busyTimer_ = kBusyCachePeriod;
    busyCount_ = -1;
  }
}

bool EntranceTraffic::IsBusy(const std::function<int32_t()>& count) {
  if (busyCount_ >= 0) return busyCount_ > 0;
  // Runs count only while no result is cached, so the answer can lag until Step drops the old one.
  busyCount_ = count();
  return busyCount_ > 0;
}

bool EntranceTraffic::CountsAsBusy(const oVector4& x, const oVector4& p0, const oVector4& p1, float span) {
  const oVector4 offset = x - p0;
  // Near p0 any direction counts; farther out, up to span, only the side towards p1. With p0 at 0
  // and p1 at z = 10, z = -5 gives a dot product of -50 and needs the radius.
  const float d = Length3f(offset);
  return d < kBusyRadius || (d < span && Dot3f(p1 - p0, offset) > 0.0f);
}
