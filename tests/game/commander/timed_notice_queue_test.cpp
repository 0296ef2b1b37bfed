// The notice queue: a notice lives 2.5 seconds from the first frame after
// its push, an empty text lives like any other.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/commander/timed_notice_queue.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

using object_test::ObjectWorld;

class NoticeWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Root"));
    const char byte = 0;
    ASSERT_TRUE(prototypes_.back()->AddComponent("TimedNoticeQueue", &byte, 1));
    GameObject* object = GameObject::FromHandle(Create(*prototypes_.back()));
    ASSERT_NE(object, nullptr);
    queue_ = static_cast<TimedNoticeQueue*>(object->QueryInterface(InterfaceIdFor<TimedNoticeQueue>()));
    ASSERT_NE(queue_, nullptr);
  }
  ComponentType<TimedNoticeQueue> type_{"TimedNoticeQueue", 20};
  TimedNoticeQueue* queue_ = nullptr;
};

TEST_F(NoticeWorld, NoticesLiveTwoAndAHalfSeconds) {
  INoticeQueue* notices = queue_;
  notices->PushNotice(oStringA("Bounty"), 300);
  EXPECT_TRUE(queue_->LiveNotices().empty());  // pending until the next frame
  queue_->Update(1.0f);
  notices->PushNotice(oStringA(), 0);
  ASSERT_EQ(queue_->LiveNotices().size(), 1u);
  EXPECT_EQ(queue_->LiveNotices()[0].amount, 300u);
  EXPECT_FLOAT_EQ(queue_->LiveNotices()[0].life, 1.5f);
  queue_->Update(1.0f);
  ASSERT_EQ(queue_->LiveNotices().size(), 2u);
  queue_->Update(0.5f);  // the first reaches 0 and goes
  ASSERT_EQ(queue_->LiveNotices().size(), 1u);
  EXPECT_TRUE(queue_->LiveNotices()[0].text.IsEmpty());
  queue_->Update(1.0f);
  EXPECT_TRUE(queue_->LiveNotices().empty());
}

}  // namespace
