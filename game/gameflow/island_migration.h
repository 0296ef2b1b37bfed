// The island migration's request queue and step machine: requests to move
// what a server hosts for the player to another server are queued and
// carried out one at a time (log in to the target, claim the islands there,
// wait for the target's admin start, then move the links, or revert). The
// step machine here owns the queue, the step and the 120-second timer that
// covers the login and the admin start together; the world it acts on
// (transport machines, server links, island claims) is reached through
// IMigrationHost, which the migration component implements.
//
// The queue drops a request equal to one already queued and holds at most
// kMaxRequests (a server cannot make it grow without bound); both drops are
// logged.
//
// Game thread only.
#pragma once

#include <cstdint>
#include <deque>

#include "game/gameflow/server_list.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

// Request kinds: the migration reasons, and 3 for a change of primary server
// that the client asks for itself.
constexpr int32_t kMigrationPrimaryChange = 3;

struct MigrationRequest {
  ServerEndpoint from;
  ServerEndpoint to;
  uint64_t island = 0;
  int32_t kind = kMigrationUnknown;
  bool operator==(const MigrationRequest& other) const {
    return from == other.from && to == other.to && island == other.island && kind == other.kind;
  }
};

// A request read from a "Migrate" notice.
MigrationRequest MigrationRequestFromNotice(const MigrationNotice& notice);

// The hub the game flow's island migration runs with its time step (and
// the application's shutdown with 0): objects that must leave with their
// island subscribe to it. Game thread.
extern SubscriberHub gIslandMigrationHub;

class IMigrationHost {
 public:
  // The login's machine id, machine token and auth token.
  virtual void GetCredentials(oStringA* machineId, oStringA* machineToken, oStringA* authToken) = 0;
  // Starts the first request: finds the machines, sends the login to the
  // target, and (when the source is the primary server) moves the server
  // and id-provider machines to the target. False drops the request (it
  // has nothing to move).
  virtual bool StartRequest(const MigrationRequest& request) = 0;
  // The target link's login state: 0 disconnected, 1 and 2 connecting, 3
  // connected, 4 failed.
  virtual int32_t PollLogin() = 0;
  virtual void ClaimIslands() = 0;
  virtual void MoveObjectsToTargetLink() = 0;
  // Re-arms the register's pending resource requests.
  virtual void RearmResourceRequests() = 0;
  // The server and id-provider machines go back to the source.
  virtual void Revert() = 0;
  // Releases what the request held (source machine, target link, claims).
  virtual void ReleaseRequest() = 0;
  virtual void Log(const oStringA& line) = 0;

 protected:
  ~IMigrationHost() = default;
};

class IslandMigration {
 public:
  static constexpr float kTimeout = 120.0f;
  static constexpr size_t kMaxRequests = 32;

  enum Step : uint32_t {
    kIdle = 0,
    kWaitingForLogin = 1,
    kWaitingForAdminStart = 2,
    kAdminStartReceived = 3,
    kDone = 4,
  };

  explicit IslandMigration(IMigrationHost& host) : host_(host) {}

  // A request from a server's notice: ignored without both addresses, or a
  // load-balancing request without an island. True when it was queued.
  bool QueueRequest(const MigrationRequest& request);
  // The client's own change of primary server.
  bool RequestServerChange(const ServerEndpoint& to);
  // The target's admin start result; taken only while waiting for it and
  // from the target's machine.
  void OnAdminStart(bool fromTargetMachine, uint16_t result);
  // One frame; true when the queue is empty afterwards.
  bool Update(float dt);

  bool HasPendingRequests() const { return !queue_.empty(); }
  size_t QueuedCount() const { return queue_.size(); }
  uint32_t CurrentStep() const { return step_; }
  float Timer() const { return timer_; }

 private:
  bool Append(const MigrationRequest& request);
  bool Finish();

  IMigrationHost& host_;
  std::deque<MigrationRequest> queue_;
  uint32_t step_ = kIdle;
  float timer_ = kTimeout;
  uint16_t adminStartResult_ = 0;
};
