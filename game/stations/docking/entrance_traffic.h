// EntranceTraffic: the entrance tickets of a docking controller and its six
// ticket queues (ships waiting to dock, docking tickets with priority, ships
// waiting to launch, tickets passing inwards and outwards, tickets to
// purge), changed only on the station's authority. A ship takes a ticket,
// then asks for clearance whenever it is ready to pass; the rules let ships
// through one direction at a time:
// - a docking head passes while nobody launches through the entrance and,
//   with launches waiting, only with priority; without priority only while
//   the entrance is not busy;
// - a launching head passes while nobody docks through the entrance, no
//   priority ticket exists and the entrance is not busy.
// A ship told its ticket or clearance hears it through its ILaunchBayClient
// (null: the ship has none, or is not going live). Each authority frame
// purges the purge list once its 10 s ran out, drops a docking head
// stalled 60 s (counted while nobody launches) and a launching head
// stalled 15 s (counted while nobody docks through the entrance), and lets
// the entrance's busy count be recomputed at most once a second. Game
// thread.
#pragma once

#include <cstdint>
#include <functional>

#include "game/interfaces/launch_bay.h"
#include "game/stations/docking/ticket_queue.h"
#include "src/core/maths/vector.h"

class EntranceTraffic {
 public:
  static constexpr float kPurgeDelay = 10.0f;
  static constexpr float kDockingHeadTimeout = 60.0f;
  static constexpr float kLaunchHeadTimeout = 15.0f;
  static constexpr float kBusyCachePeriod = 1.0f;
  // Ships nearer the lane start than this make the entrance busy.
  static constexpr float kBusyRadius = 300.0f;

  // The operations return true when the replicated state changed (the
  // object is to be marked dirty).
  bool RequestTicket(ILaunchBayClient* client, bool docking, bool priority);
  bool RequestClearance(ILaunchBayClient* client, uint32_t ticket, bool docking, bool priority, bool entranceBusy);
  bool EnterEntrance(uint32_t ticket, bool docking);
  bool ReleaseTicket(ILaunchBayClient* client, uint32_t ticket, bool docking);
  bool SchedulePurge(uint32_t ticket);
  bool CancelPurge(uint32_t ticket);
  // One authority frame.
  void Step(float dt);

  // The busy count: the cached one (recomputed with count when the cache
  // was let go).
  bool IsBusy(const std::function<int32_t()>& count);
  // One ship at x for a lane that starts at p0 and runs toward p1 over span.
  static bool CountsAsBusy(const oVector4& x, const oVector4& p0, const oVector4& p1, float span);

  void RestartPurgeTimer() { purgeTimer_ = kPurgeDelay; }

  TicketQueue dockingQueue;
  TicketQueue priorityList;
  TicketQueue launchQueue;
  TicketQueue dockingPassage;
  TicketQueue launchPassage;
  TicketQueue purgeList;
  int32_t ticketCounter = 0;

  float PurgeTimer() const { return purgeTimer_; }
  int32_t BusyCache() const { return busyCount_; }

 private:
  // The head ticket watched (none while not watching; any u32 a peer sent
  // can be watched, 0xFFFFFFFF too).
  struct HeadWatch {
    bool watching = false;
    uint32_t ticket = 0;
    float seconds = 0.0f;
  };
  void WatchDockingHead(float dt);
  void WatchLaunchHead(float dt);

  float purgeTimer_ = -1.0f;
  HeadWatch dockingHead_;
  HeadWatch launchHead_;
  int32_t busyCount_ = -1;
  float busyTimer_ = -1.0f;
};
