#include "engine/ui/ui_name_poller.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

struct Waiting final : UINamePoller::Listener {
  explicit Waiting(std::vector<std::string>* log, const char* who) : log_(log), who_(who) {}
  void OnNameReady(const oSymbol& name) override { log_->push_back(std::string(who_) + " " + name.Text()); }
  std::vector<std::string>* log_;
  const char* who_;
};

class UINamePollerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
};

TEST_F(UINamePollerTest, NamesAreCheckedEveryThirdFrameOf30MsAndEachListenerIsToldOnce) {
  std::set<std::string> ready;
  std::vector<std::string> asked, told;
  UINamePoller poller([&](const oSymbol& name) {
    asked.push_back(name.Text());
    return ready.count(name.Text()) != 0;
  });
  Waiting first(&told, "first"), second(&told, "second");
  const oSymbol hud{oStringA("Hud")}, map{oStringA("Map")};
  poller.Register(hud, &first);
  poller.Register(hud, &second);
  poller.Register(map, &first);
  // At 0.03 s a frame the gathered time passes 0.0625 s on every third
  // frame (0.09 s, then 0.09 s again after the reset).
  std::vector<int> roundsAt;
  for (int frame = 1; frame <= 9; ++frame) {
    const uint32_t before = poller.Rounds();
    if (frame == 5) ready.insert("Hud");
    poller.Advance(0.03f);
    if (poller.Rounds() != before) roundsAt.push_back(frame);
  }
  EXPECT_EQ(roundsAt, (std::vector<int>{3, 6, 9}));
  EXPECT_EQ(told, (std::vector<std::string>{"first Hud", "second Hud"}));
  EXPECT_TRUE(poller.Notified(hud));
  EXPECT_FALSE(poller.Notified(map));
  // A notified name is not asked about again.
  EXPECT_EQ(asked, (std::vector<std::string>{"Hud", "Map", "Hud", "Map", "Map"}));
  // A listener that leaves is not told; the last one takes the name.
  poller.Unregister(map, &first);
  ready.insert("Map");
  for (int frame = 0; frame < 3; ++frame) poller.Advance(0.03f);
  EXPECT_EQ(told.size(), 2u);
  EXPECT_FALSE(poller.Notified(map));
  // Refused: no listener, an empty name.
  poller.Register(map, nullptr);
  poller.Register(oSymbol(oStringA("")), &first);
  for (int frame = 0; frame < 3; ++frame) poller.Advance(0.03f);
  EXPECT_EQ(told.size(), 2u);
}

}  // namespace
