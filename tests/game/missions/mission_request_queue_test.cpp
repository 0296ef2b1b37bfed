// The mission request queue: one kind in flight, waiting requests batched
// by kind, the first batch sent whole when the last request in flight
// leaves, a waiting request that goes before it was sent, and the flush.
#include "game/missions/mission_request_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace mission_request_queue_test {
namespace {

// Notes "<name>" in the shared list when sent.
class NamedRequest final : public MissionRequest {
 public:
  NamedRequest(uint8_t kind, std::string name, std::vector<std::string>* sent)
      : kind_(kind), name_(std::move(name)), sent_(sent) {}
  uint8_t GetKind() const override { return kind_; }
  void Send() override { sent_->push_back(name_); }

 private:
  uint8_t kind_;
  std::string name_;
  std::vector<std::string>* sent_;
};

class MissionRequestQueueTest : public testing::Test {
 protected:
  std::unique_ptr<NamedRequest> Make(uint8_t kind, const char* name) {
    return std::make_unique<NamedRequest>(kind, name, &sent);
  }
  std::vector<std::string> sent;
  MissionRequestQueue queue;
};

TEST_F(MissionRequestQueueTest, TwoAcceptsAddedBehindAQueryWaitAsOneBatchAndGoTogether) {
  auto query = Make(MissionRequest::kObjectQuery, "query");
  auto first = Make(MissionRequest::kAccept, "accept 1");
  auto second = Make(MissionRequest::kAccept, "accept 2");
  queue.Add(query.get());
  queue.Add(first.get());
  queue.Add(second.get());
  EXPECT_EQ(sent, (std::vector<std::string>{"query"}));
  EXPECT_EQ(queue.WaitingBatchCount(), 1u);

  query.reset();  // the query's request is done: it leaves the queue
  EXPECT_EQ(sent, (std::vector<std::string>{"query", "accept 1", "accept 2"}));
  EXPECT_EQ(queue.InFlight().size(), 2u);
  EXPECT_EQ(queue.WaitingBatchCount(), 0u);
}

TEST_F(MissionRequestQueueTest, TheSameKindGoesAtOnceAndAnotherKindStartsANewBatch) {
  auto a = Make(MissionRequest::kUpdate, "update a");
  auto b = Make(MissionRequest::kUpdate, "update b");
  auto accept = Make(MissionRequest::kAccept, "accept");
  auto c = Make(MissionRequest::kUpdate, "update c");
  auto d = Make(MissionRequest::kUpdate, "update d");
  queue.Add(a.get());
  queue.Add(b.get());
  EXPECT_EQ(sent, (std::vector<std::string>{"update a", "update b"})) << "nothing waits: same kind goes at once";
  queue.Add(accept.get());
  // A batch waits now, so even a request of the kind in flight waits.
  queue.Add(c.get());
  queue.Add(d.get());
  EXPECT_EQ(queue.WaitingBatchCount(), 2u);

  a.reset();
  EXPECT_EQ(sent.size(), 2u) << "one update is still in flight";
  b.reset();
  EXPECT_EQ(sent.back(), "accept");
  accept.reset();
  EXPECT_EQ(sent, (std::vector<std::string>{"update a", "update b", "accept", "update c", "update d"}));
}

TEST_F(MissionRequestQueueTest, AWaitingRequestThatGoesLeavesItsBatchAndIsNeverSent) {
  auto query = Make(MissionRequest::kObjectQuery, "query");
  auto first = Make(MissionRequest::kAccept, "accept 1");
  auto second = Make(MissionRequest::kAccept, "accept 2");
  auto update = Make(MissionRequest::kUpdate, "update");
  queue.Add(query.get());
  queue.Add(first.get());
  queue.Add(second.get());
  queue.Add(update.get());
  first.reset();   // the accept was withdrawn before it was sent
  second.reset();  // its batch is empty now and goes with it
  EXPECT_EQ(queue.WaitingBatchCount(), 1u);
  query.reset();
  EXPECT_EQ(sent, (std::vector<std::string>{"query", "update"}));
}

TEST_F(MissionRequestQueueTest, SendAllSendsEveryWaitingBatch) {
  auto query = Make(MissionRequest::kObjectQuery, "query");
  auto accept = Make(MissionRequest::kAccept, "accept");
  auto update = Make(MissionRequest::kUpdate, "update");
  queue.Add(query.get());
  queue.Add(accept.get());
  queue.Add(update.get());
  EXPECT_TRUE(queue.SendAll());
  EXPECT_EQ(sent, (std::vector<std::string>{"query", "accept", "update"}));
  EXPECT_EQ(queue.WaitingBatchCount(), 0u);
  // Requests that go afterwards find nothing to send.
  query.reset();
  accept.reset();
  update.reset();
  EXPECT_EQ(sent.size(), 3u);
}

}  // namespace
}  // namespace mission_request_queue_test
