/*
 * Works through queued requests one at a time, as a step machine that Update drives. The request
 * being carried out stays at the front of the queue until Finish pops it, so an empty queue means
 * there is no work at all. OnAdminStart only records a result, and the next Update acts on it. The
 * host does the real work and is told to release what it held at the end of each request that was
 * started.
 */
#include "game/gameflow/island_migration.h"

SubscriberHub gIslandMigrationHub;

MigrationRequest MigrationRequestFromNotice(const MigrationNotice& notice) {
  MigrationRequest request;
  request.from = notice.from;
  request.to = notice.to;
  request.island = notice.island;
  request.kind = notice.reason;
  return request;
}

// The request in progress is still at the front, so a repeat of it is dropped too. All four fields
// must match: two requests to one target for different islands are both queued.
bool IslandMigration::Append(const MigrationRequest& request) {
  for (const MigrationRequest& queued : queue_) {
    if (queued == request) {
      host_.Log(oStringA::FromFormat("Dropping a (%s) migration request to %s: the same one is queued",
                                     MigrationReasonName(request.kind).Text(), EndpointText(request.to).Text()));
      return false;
    }
  }
  if (queue_.size() >= kMaxRequests) {
    host_.Log(oStringA::FromFormat("Dropping a (%s) migration request to %s: %zu requests are queued",
                                   MigrationReasonName(request.kind).Text(), EndpointText(request.to).Text(),
                                   queue_.size()));
    return false;
  }
  queue_.push_back(request);
  return true;
}

bool IslandMigration::QueueRequest(const MigrationRequest& request) {
  if (request.from == ServerEndpoint{} || request.to == ServerEndpoint{}) return false;
  if (request.kind == kMigrationLoadBalancing && request.island == 0) return false;
  host_.Log(oStringA::FromFormat("Queuing (%s) migration request to: %s", MigrationReasonName(request.kind).Text(),
                                 EndpointText(request.to).Text()));
  return Append(request);
}

// Goes straight to Append because the source address stays empty here, which QueueRequest would
// refuse.
bool IslandMigration::RequestServerChange(const ServerEndpoint& to) {
  MigrationRequest request;
  request.to = to;
  request.kind = kMigrationPrimaryChange;
  return Append(request);
}

void IslandMigration::OnAdminStart(bool fromTargetMachine, uint16_t result) {
  if (step_ != kWaitingForAdminStart || !fromTargetMachine) return;
  adminStartResult_ = result;
  step_ = kAdminStartReceived;
}

// Returns true when nothing is left to do, which Update passes on as its own result.
bool IslandMigration::Finish() {
  step_ = kIdle;
  host_.ReleaseRequest();
  timer_ = kTimeout;
  if (!queue_.empty()) queue_.pop_front();
  return queue_.empty();
}

bool IslandMigration::Update(float dt) {
  if (queue_.empty()) return true;
  oStringA machineId, machineToken, authToken;
  host_.GetCredentials(&machineId, &machineToken, &authToken);
  // The credentials are read again on every update, and losing one of them drops the whole queue,
  // not just the front request.
  if (machineId.IsEmpty() || machineToken.IsEmpty() || authToken.IsEmpty()) {
    host_.Log(oStringA("Migration request failed due to unavailable authentication parameters."));
    queue_.clear();
    if (step_ != kIdle) {
      step_ = kIdle;
      host_.ReleaseRequest();
      timer_ = kTimeout;
    }
    return true;
  }
  // A copy, because the queue's own entry is destroyed when the request is popped.
  const MigrationRequest request = queue_.front();
  if (step_ == kIdle) {
    if (!host_.StartRequest(request)) {
      queue_.pop_front();
      return queue_.empty();
    }
    step_ = kWaitingForLogin;
    timer_ = kTimeout;
  }
  switch (step_) {
    case kWaitingForLogin: {
      const int32_t state = host_.PollLogin();
      if (state == 1 || state == 2) {
        timer_ -= dt;
        if (timer_ > 0.0f) return false;
        host_.Revert();
        return Finish();
      }
      // Any state other than connecting or connected ends the request at once instead of waiting
      // for the timer.
      if (state != 3) {
        host_.Revert();
        return Finish();
      }
      if (request.kind == kMigrationPrimaryChange) {
        host_.MoveObjectsToTargetLink();
        return Finish();
      }
      host_.ClaimIslands();
      // The timer is not restarted here: a login that took 50 seconds leaves 70 for the admin
      // start.
      step_ = kWaitingForAdminStart;
      return false;
    }
    case kWaitingForAdminStart:
      timer_ -= dt;
      if (timer_ > 0.0f) return false;
      host_.Revert();
      return Finish();
    case kAdminStartReceived:
      if (adminStartResult_ == 1) {
        host_.MoveObjectsToTargetLink();
        host_.RearmResourceRequests();
      } else {
        host_.Revert();
      }
      return Finish();
    default:
      return Finish();
  }
}
