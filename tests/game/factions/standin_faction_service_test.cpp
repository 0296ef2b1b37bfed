// The stand-in faction service: the four factions by key and by name, an
// unknown faction, and the station factions passed through.
#include "game/factions/standin_faction_service.h"

#include <gtest/gtest.h>

namespace {

TEST(StandInFactionService, FactionsByKeyAndName) {
  StandInFactionService service(nullptr, nullptr);
  EXPECT_TRUE(service.IsReady());
  const struct {
    const char* name;
    uint64_t key;
  } cases[] = {{"Rivirerovi", 1}, {"vazodo", 2}, {"REVEDUZE", 3}, {"Independent", 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(service.FactionId(c.name), c.key) << c.name;
    ASSERT_NE(StandInFactionService::RecordOfKey(c.key), nullptr);
    EXPECT_EQ(StandInFactionService::RecordOfName(c.name)->key, c.key);
    EXPECT_STRCASEEQ(StandInFactionService::NameOfKey(c.key), c.name);
  }
  EXPECT_EQ(service.FactionId("Federation"), FactionLookup::kInvalid);
  EXPECT_FALSE(FactionLookup::IsValid(service.FactionId(nullptr)));
  EXPECT_EQ(StandInFactionService::RecordOfKey(5), nullptr);
  EXPECT_STREQ(StandInFactionService::NameOfKey(0), "");
  EXPECT_EQ(service.ForStation(3, 7, 9), 3u);
}

}  // namespace
