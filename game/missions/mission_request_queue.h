// The queue through which every mission request goes to the server admin,
// one kind at a time: a request is sent at once when nothing waits and
// nothing of another kind is in flight; otherwise it waits in a batch of
// its kind (it joins the last batch when that has its kind). When the last
// request in flight leaves, the first batch is sent, all of it.
//
// The queue owns no request; a request leaves its queue when it is
// destroyed. Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class MissionRequestQueue;

class MissionRequest {
 public:
  static constexpr uint8_t kObjectQuery = 0;
  static constexpr uint8_t kAccept = 1;
  static constexpr uint8_t kUpdate = 2;

  MissionRequest() = default;
  // Leaves the queue that sent it, if any.
  virtual ~MissionRequest();
  MissionRequest(const MissionRequest&) = delete;
  MissionRequest& operator=(const MissionRequest&) = delete;

  virtual uint8_t GetKind() const = 0;
  virtual void Send() = 0;

  MissionRequestQueue* Queue() const { return queue_; }
  // The request is done with its queue (it keeps no place there).
  void ClearQueue() { queue_ = nullptr; }

 private:
  friend class MissionRequestQueue;
  MissionRequestQueue* queue_ = nullptr;
};

class MissionRequestQueue {
 public:
  MissionRequestQueue() = default;
  // The requests still listed forget the queue.
  ~MissionRequestQueue();
  MissionRequestQueue(const MissionRequestQueue&) = delete;
  MissionRequestQueue& operator=(const MissionRequestQueue&) = delete;

  void Add(MissionRequest* request);
  // Takes the request out of the in-flight list (a waiting one out of its
  // batch); when nothing is left in flight, the first batch is sent.
  void Remove(MissionRequest* request);
  // Sends every batch still waiting; true.
  bool SendAll();

  const std::vector<MissionRequest*>& InFlight() const { return inFlight_; }
  size_t WaitingBatchCount() const { return batches_.size(); }

 private:
  void Send(MissionRequest* request);
  void SendNextBatch();

  std::vector<std::vector<MissionRequest*>> batches_;
  std::vector<MissionRequest*> inFlight_;
};
