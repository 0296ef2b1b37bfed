// The kit's call record reads back as the calls were made: names and ids,
// texts, marks, calls with more ids than a line keeps unwritten, and the
// ring's newest lines once it has been round, where a slot read before or
// never read is taken by a new call or a mark.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/sound/ssnd_log.h"

namespace ssnd_test {
namespace {

namespace log = ssnd::log;

TEST(SoundLogTest, CallsTextsAndMarksReadBackInOrder) {
  log::Clear();
  log::Call("engine.Term");
  log::Call("SetRTPCValue", 2718u, 0u, 5u);
  log::CallText("LoadBank", "StandIn.bnk", {7u});
  log::Mark("phase");
  log::Call("Many", 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u);
  log::Call("Largest", std::numeric_limits<uint64_t>::max());
  const std::vector<std::string> expected = {"engine.Term", "SetRTPCValue 2718 0 5",  "LoadBank 'StandIn.bnk' 7",
                                             "mark phase",  "Many 1 2 3 4 5 6 7 8 9", "Largest 18446744073709551615"};
  EXPECT_EQ(log::Lines(), expected);
  // A second read gives the same.
  EXPECT_EQ(log::Lines(), expected);
  EXPECT_EQ(log::LinesSince("phase"), std::vector<std::string>(expected.begin() + 4, expected.end()));
  EXPECT_EQ(log::CountOf("SetRTPCValue 2718"), 1u);
  EXPECT_EQ(log::CountOf("L"), 2u);
  log::Clear();
  EXPECT_TRUE(log::Lines().empty());
}

TEST(SoundLogTest, OnceTheRingHasBeenRoundNewCallsAndMarksTakeTheOldestSlots) {
  constexpr size_t kRing = 1 << 16;
  log::Clear();
  log::Call("Read", 1u);
  ASSERT_EQ(log::Lines(), std::vector<std::string>{"Read 1"});
  log::Call("Unread", 2u);
  for (size_t i = 0; i + 2 < kRing; ++i) log::Call("Fill", static_cast<uint64_t>(i));
  // Full: the two oldest slots go to the next two lines.
  log::Call("New", 3u);
  log::Mark("end");
  const std::vector<std::string> lines = log::Lines();
  ASSERT_EQ(lines.size(), kRing);
  EXPECT_EQ(lines.front(), "Fill 0");
  EXPECT_EQ(lines[kRing - 3], "Fill 65533");
  EXPECT_EQ(lines[kRing - 2], "New 3");
  EXPECT_EQ(lines[kRing - 1], "mark end");
  EXPECT_EQ(log::CountOf("Read"), 0u);
  EXPECT_EQ(log::CountOf("Unread"), 0u);
  log::Clear();
}

}  // namespace
}  // namespace ssnd_test
