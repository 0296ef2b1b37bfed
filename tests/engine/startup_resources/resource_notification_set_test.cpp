// Resource notification sets: replay to late listeners and withdrawal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/startup_resources/resource_notification_set.h"

namespace {

class Recorder final : public IResourceNotificationListener {
 public:
  virtual ~Recorder() = default;
  void OnResourceItem(const char* name, const void*, const ResourceTypeInfo*) override { names.push_back(name); }
  std::vector<std::string> names;
};

TEST(ResourceNotificationSet, LateListenersHearWhatIsStillLoaded) {
  ResourceNotificationSet set;
  int a = 0, b = 0;
  set.Publish("A", &a, nullptr);
  set.Publish("B", &b, nullptr);
  // Withdrawing goes by the object's address, not its name. A is gone before the recorder joins,
  // so the replay on joining hands over B alone.
  set.Withdraw(&a);
  Recorder late;
  ASSERT_TRUE(set.AddListener(&late));
  EXPECT_EQ(late.names, std::vector<std::string>{"B"});
  int c = 0;
  set.Publish("C", &c, nullptr);
  EXPECT_EQ(late.names, (std::vector<std::string>{"B", "C"}));
  set.RemoveListener(&late);
  // A removed listener hears nothing more, so the count stays at 2 even though D is published,
  // here under the address already used for C.
  set.Publish("D", &c, nullptr);
  EXPECT_EQ(late.names.size(), 2u);
  EXPECT_FALSE(set.AddListener(nullptr));
  EXPECT_EQ(ResourceNotificationSet::Get(ResourceNotificationSet::kSets), nullptr);
}

}  // namespace
