/*
 * Drives a ContactList from a scripted sensor source and checks the text of the calls that reach
 * the external data panel. Each test edits the source's public contacts or damage, runs one update
 * and compares the calls recorded for it. The list remembers what it last sent, so the steps
 * inside a test depend on their order, and an empty result means nothing new went out.
 */
#include "game/hud/contact_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "game/hud/hud_movie_calls.h"
#include "tests/game/hud/hud_fixture.h"

namespace contact_list_test {

class Sensors final : public IContactListSource {
 public:
  void Listed(std::vector<ListedContact>* out) const override { *out = contacts; }
  ContactEntryTexts Describe(uint64_t id) const override {
    ContactEntryTexts t;
    t.texture = oStringA("tex");
    t.prototype = oStringA(("P" + std::to_string(id)).c_str());
    t.relationship = 1;
    t.pilotName = oStringA("Cmdr");
    t.rank = oStringA("$Rank;");
    return t;
  }
  bool Details(uint64_t id, int32_t* level, ContactDetails* out) const override {
    auto it = damage.find(id);
    // An id without a damage record returns false and leaves both outputs untouched; clearing the
    // map is how a test makes a contact leave.
    if (it == damage.end()) return false;
    *level = 3;
    *out = it->second;
    return true;
  }
  std::vector<ListedContact> contacts;
  std::map<uint64_t, ContactDetails> damage;
};

using CallList = std::vector<std::string>;

class ContactListTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp returns from that function alone, so the wrapper is needed
    // to stop this one too.
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    Open("ExternalDataPanel");
    proxies = GetHudPanelProxies(*this);
    ASSERT_NE(proxies.external, nullptr);
    list.Reset();
  }
  CallList Step(bool posted = false) {
    list.UpdateList(posted, sensors, proxies.external);
    return Calls(0);
  }
  Sensors sensors;
  ContactList list;
  HudPanelProxies proxies;
};

TEST_F(ContactListTest, TheListGoesWhenItsChecksumChangesOrAMessageWentOut) {
  sensors.contacts = {{1, 0, 0, false, 0.0f}, {2, 3, 0, true, 5.0f}, {3, 1, 0, true, 9.0f}};
  const CallList first = Step();
  ASSERT_EQ(first.size(), 1u);
  // Larger rigs first, then those without one; entries by scan level.
  const std::string& c = first[0];
  const size_t big = c.find("prototype: \"P3\"");
  const size_t small = c.find("prototype: \"P2\"");
  const size_t none = c.find("prototype: \"P1\"");
  // A missing P3 would give npos here, and a missing P2 would fail the second comparison below. A
  // missing P1 would slip through the ordering checks, but its own text is looked for further
  // down.
  ASSERT_NE(big, std::string::npos);
  EXPECT_LT(big, small);
  EXPECT_LT(small, none);
  // The closing brace matters: P3 has level 1 and its entry ends at the rank, P2 with level 3 goes
  // on to bounty and faction, and P1 with level 0 stops after the relationship.
  EXPECT_NE(c.find("prototype: \"P3\", relationship: 1, pilotName: \"Cmdr\", rank: \"$Rank;\"}"), std::string::npos)
      << c;
  EXPECT_NE(c.find("pilotName: \"Cmdr\", canBeAttacked: false, bounty: 0, faction: \"$faction_none;\""),
            std::string::npos)
      << c;
  EXPECT_NE(c.find("prototype: \"P1\", relationship: 1}"), std::string::npos) << c;
  struct Case {
    const char* name;
    std::vector<ListedContact> contacts;
    bool posted;
    size_t sends;
  };
  // Each case starts from what the previous one left behind. The levels add up to 4 in both lists
  // (0+3+1 and 2+2), so the new ids and the smaller count alone send nothing.
  const Case cases[] = {
      {"unchanged", sensors.contacts, false, 0},
      {"other members, same checksum", {{4, 2, 0, false, 0.0f}, {5, 2, 0, false, 0.0f}}, false, 0},
      {"the same, with a message posted", {{4, 2, 0, false, 0.0f}, {5, 2, 0, false, 0.0f}}, true, 1},
      {"a bounty", {{4, 2, 500, false, 0.0f}, {5, 2, 0, false, 0.0f}}, false, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    sensors.contacts = k.contacts;
    EXPECT_EQ(Step(k.posted).size(), k.sends);
  }
}

TEST_F(ContactListTest, TheRequestedContactsDetailsGoOnTheirTabAndEmptyOnceItLeaves) {
  sensors.damage[7] = ContactDetails{true, 0.5f, {{0.25f, 1}}};
  auto details = [&](int32_t tab) {
    list.UpdateDetails(tab, 7, sensors, proxies.external);
    return Calls(0);
  };
  EXPECT_EQ(details(1), CallList{});
  EXPECT_EQ(details(2), CallList{"ExternalDataPanel.SetContactDetails({hull: 0.5, shields: [0.25, 1]})"});
  EXPECT_EQ(details(2), CallList{});
  // A hull that is not a number goes out as 0.
  sensors.damage[7].hull = std::nanf("");
  EXPECT_EQ(details(2), CallList{"ExternalDataPanel.SetContactDetails({hull: 0, shields: [0.25, 1]})"});
  sensors.damage.clear();
  // Losing the record sends one call without a hull, and repeating the update then sends nothing.
  const CallList gone = details(2);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0].rfind("ExternalDataPanel.SetContactDetails(", 0), 0u);
  EXPECT_EQ(gone[0].find("hull"), std::string::npos);
  EXPECT_EQ(details(2), CallList{});
}

}  // namespace contact_list_test
