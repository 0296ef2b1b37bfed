/*
 * Sends mission requests one kind at a time and keeps the rest in ordered batches. Add either
 * sends a request or lets it wait; Remove, which a request's destructor also calls, frees its
 * place and starts the next batch once nothing is in flight. A request's queue_ pointer and its
 * place in the lists change together.
 */
#include "game/missions/mission_request_queue.h"

#include <algorithm>
#include <utility>

MissionRequest::~MissionRequest() {
  if (queue_ != nullptr) queue_->Remove(this);
}

MissionRequestQueue::~MissionRequestQueue() {
  for (MissionRequest* request : inFlight_) request->queue_ = nullptr;
  for (std::vector<MissionRequest*>& batch : batches_) {
    for (MissionRequest* request : batch) request->queue_ = nullptr;
  }
}

void MissionRequestQueue::Send(MissionRequest* request) {
  request->queue_ = this;
  inFlight_.push_back(request);
  request->Send();
}

void MissionRequestQueue::Add(MissionRequest* request) {
  const bool otherKindInFlight = std::any_of(inFlight_.begin(), inFlight_.end(), [request](const MissionRequest* sent) {
    return sent->GetKind() != request->GetKind();
  });
  if (batches_.empty() && !otherKindInFlight) {
    Send(request);
    return;
  }
  // A waiting request knows its queue, so that it leaves its batch when it
  // goes before it was sent.
  request->queue_ = this;
  // Only the last batch is compared, which keeps the order: with an accept batch and an update
  // batch waiting, a new accept opens a third batch.
  if (!batches_.empty() && batches_.back().front()->GetKind() == request->GetKind()) {
    batches_.back().push_back(request);
  } else {
    batches_.push_back({request});
  }
}

void MissionRequestQueue::SendNextBatch() {
  std::vector<MissionRequest*> batch = std::move(batches_.front());
  batches_.erase(batches_.begin());
  for (MissionRequest* request : batch) Send(request);
}

void MissionRequestQueue::Remove(MissionRequest* request) {
  const auto sent = std::find(inFlight_.begin(), inFlight_.end(), request);
  if (sent != inFlight_.end()) {
    inFlight_.erase(sent);
  } else {
    for (auto batch = batches_.begin(); batch != batches_.end(); ++batch) {
      const auto waiting = std::find(batch->begin(), batch->end(), request);
      if (waiting == batch->end()) continue;
      batch->erase(waiting);
      // Add reads front() of the last batch, so no empty batch may stay.
      if (batch->empty()) batches_.erase(batch);
      break;
    }
  }
  request->queue_ = nullptr;
  if (inFlight_.empty() && !batches_.empty()) SendNextBatch();
}

bool MissionRequestQueue::SendAll() {
  while (!batches_.empty()) {
    // Sent requests are let go rather than awaited; without queue_ their destructors leave the
    // queue alone.
    for (MissionRequest* request : inFlight_) request->queue_ = nullptr;
    inFlight_.clear();
    SendNextBatch();
  }
  return true;
}
