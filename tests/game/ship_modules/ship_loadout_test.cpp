/*
 * Feeds small XML texts to the loadout readers and checks the entries they append and the
 * completeness result they return. The two are separate: a module that lacks a required field
 * still gives a filled entry, while the return value turns false. The first tests go through
 * ParseShipLoadout, where the source argument decides how much is required, and the last calls
 * ReadShipModuleList with an explicit field mask. Between them, a test follows the
 * reference-counted holder from creation to its last release.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/interfaces/ship_loadout.h"

namespace {

struct Parsed {
  bool ok = false;
  oArray<ShipLoadoutEntry> list;
};

// A malformed document is reported with EXPECT_TRUE because gtest's ASSERT macros can't be used in
// a function that returns a value. The caller therefore still gets a result after such a failure.
Parsed Parse(const std::string& xml, uint8_t source) {
  Parsed parsed;
  XmlDocument document;
  oStringA error;
  EXPECT_TRUE(document.Parse(oStringA(xml.c_str()), &error)) << error.Text();
  parsed.ok = ParseShipLoadout(document.GetRootRef(), parsed.list, source);
  return parsed;
}

// A module with every field present. Its value, 12000000000, is above the 32-bit limit of
// 4294967295, and its health is in millionths, so 500000 reads as 0.5.
const char* kFull =
    "<name>Gun</name><id>7</id><value>12000000000</value><excess>5</excess><on>TRUE</on>"
    "<priority>3</priority><free>2</free><ammo><clip>10</clip><hopper>200</hopper></ammo><health>500000</health>";

TEST(ShipLoadoutRecord, ReadsEachSlotsModuleWithItsDefaults) {
  const Parsed p = Parse(std::string("<Ship><Slot1><module>") + kFull +
                             "</module></Slot1><Empty/><Slot3><module><name>Tank</name><id>1</id><value>0</value>"
                             "<on>yes</on></module></Slot3></Ship>",
                         0);
  EXPECT_TRUE(p.ok);
  ASSERT_EQ(p.list.Count(), 3u);
  const ShipLoadoutEntry& gun = p.list[0];
  EXPECT_STREQ(gun.slotName.Text(), "Slot1");
  EXPECT_STREQ(gun.itemName.Text(), "Gun");
  EXPECT_EQ(gun.id, 7u);
  EXPECT_EQ(gun.value, 12000000000ull);
  EXPECT_EQ(gun.excess, 5u);
  EXPECT_TRUE(gun.on);
  EXPECT_EQ(gun.priority, 3u);
  EXPECT_TRUE(gun.free);
  EXPECT_EQ(gun.clip, 10u);
  EXPECT_EQ(gun.hopper, 200u);
  EXPECT_FLOAT_EQ(gun.health, 0.5f);
  EXPECT_EQ(gun.source, 0);

  // A slot without a module still takes its place in the list, with health 0. A module that merely
  // leaves health out gets 1, as the tank below shows.
  const ShipLoadoutEntry& empty = p.list[1];
  EXPECT_STREQ(empty.slotName.Text(), "Empty");
  EXPECT_STREQ(empty.itemName.Text(), "");
  EXPECT_EQ(empty.health, 0.0f);

  const ShipLoadoutEntry& tank = p.list[2];
  EXPECT_FALSE(tank.on);  // any text but true or 1
  EXPECT_EQ(tank.priority, 1u);
  EXPECT_EQ(tank.clip, ShipLoadout::kNoRounds);
  EXPECT_EQ(tank.hopper, ShipLoadout::kNoRounds);
  EXPECT_EQ(tank.health, 1.0f);
}

TEST(ShipLoadoutRecord, OnHealthAndCompletenessFollowTheirRules) {
  struct Case {
    const char* what;
    std::string module;
    uint8_t source;
    bool complete;
    bool on;
    float health;
  };
  // Health is divided by a million and capped at 1: 1 gives 0.000001, and 4000000000 gives 1
  // rather than 4000. A missing on element counts as on.
  const Case cases[] = {
      {"full", kFull, 1, true, true, 0.5f},
      {"no excess, source clear", "<name>A</name><id>1</id><value>2</value>", 0, true, true, 1.0f},
      {"no excess, source set",
       "<name>A</name><id>1</id><value>2</value><on>1</on><priority>1</priority>"
       "<health>1</health>",
       1, false, true, 1e-6f},
      {"no id", "<name>A</name><value>2</value><on>0</on>", 0, false, false, 1.0f},
      {"health above a million", "<name>A</name><id>1</id><value>2</value><health>4000000000</health>", 0, true, true,
       1.0f},
      {"on false", "<name>A</name><id>1</id><value>2</value><on>False</on>", 0, true, false, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The Bare slot has no module and so requires nothing; completeness depends on the first slot
    // alone.
    const Parsed p = Parse("<Ship><S><module>" + c.module + "</module></S><Bare/></Ship>", c.source);
    EXPECT_EQ(p.ok, c.complete);
    ASSERT_EQ(p.list.Count(), 2u);
    EXPECT_EQ(p.list[0].on, c.on);
    EXPECT_FLOAT_EQ(p.list[0].health, c.health);
  }
}

TEST(ShipLoadoutRecord, TooManySlotsAreRefusedAndNothingIsAppended) {
  std::string many = "<Ship>";
  // The inclusive bound writes kMaxSlots + 1 slots, one more than is accepted.
  for (uint32_t i = 0; i <= ShipLoadout::kMaxSlots; ++i) many += "<S/>";
  Parsed p = Parse(many + "</Ship>", 1);
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.list.Count(), 0u);
  // An element without children appends nothing and passes; a list is
  // appended to, not cleared.
  XmlDocument document;
  ASSERT_TRUE(document.Parse(oStringA("<Ship><A/></Ship>"), nullptr));
  // Child 0 is the A element, which has no children, so the count of 2 below comes from the two
  // calls on the root.
  EXPECT_TRUE(ParseShipLoadout(document.GetRootRef().GetChild(0), p.list, 1));
  EXPECT_TRUE(ParseShipLoadout(document.GetRootRef(), p.list, 1));
  EXPECT_TRUE(ParseShipLoadout(document.GetRootRef(), p.list, 1));
  EXPECT_EQ(p.list.Count(), 2u);
}

TEST(ShipLoadoutRecord, TheHolderKeepsTheListWhileStronglyHeld) {
  XmlDocument document;
  ASSERT_TRUE(document.Parse(oStringA("<Ship><A/><B/></Ship>"), nullptr));
  ShipLoadoutRef loadout = CreateShipLoadout(document.GetRootRef());
  ASSERT_NE(loadout.Entries(), nullptr);
  EXPECT_EQ(loadout.Entries()->Count(), 2u);
  EXPECT_EQ((*loadout.Entries())[0].source, 1);
  ShipLoadout* holder = loadout.Get();
  EXPECT_EQ(holder->StrongCount(), 1);
  EXPECT_EQ(holder->WeakCount(), 1);
  // This weak count keeps the holder's memory readable after Reset, so IsValid and WeakCount can
  // still be asked. The holder must not be touched after the matching ReleaseWeak.
  holder->AddWeak();
  {
    // The copy must leave scope before Reset, or its strong count would keep the list alive.
    ShipLoadoutRef copy = loadout;
    EXPECT_EQ(holder->StrongCount(), 2);
  }
  loadout.Reset();
  EXPECT_FALSE(holder->IsValid());  // the list went with the last strong count
  EXPECT_EQ(holder->WeakCount(), 1);
  holder->ReleaseWeak();

  ShipLoadoutRef empty(ShipLoadout::Empty());
  EXPECT_FALSE(empty.Get()->IsValid());
}

}  // namespace

namespace {

// The one module list reader under each caller's required fields: a
// loadout's (basic, every field with the source flag) and the commander's
// fixed list (basic and health); a slot without a module requires nothing.
TEST(ShipModuleList, EachCallerRequiresItsOwnFields) {
  const struct {
    const char* module;  // the module element's children
    uint32_t required;
    bool complete;
  } cases[] = {
      {"<name>A</name><id>1</id><value>2</value>", kModuleFieldsBasic, true},
      {"<name>A</name><id>1</id><value>2</value>", kModuleFieldsBasic | kModuleFieldHealth, false},
      {"<name>A</name><id>1</id><value>2</value><health>5</health>", kModuleFieldsBasic | kModuleFieldHealth, true},
      {"<name>A</name><value>2</value><health>5</health>", kModuleFieldsBasic | kModuleFieldHealth, false},
      {"<name>A</name><id>1</id><value>2</value><health>5</health>", kModuleFieldsAll, false},
      {kFull, kModuleFieldsAll, true},
      {nullptr, kModuleFieldsAll, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module != nullptr ? c.module : "(no module)");
    const std::string xml = c.module != nullptr ? std::string("<L><S><module>") + c.module + "</module></S></L>"
                                                : std::string("<L><S/></L>");
    XmlDocument document;
    oStringA error;
    ASSERT_TRUE(document.Parse(oStringA(xml.c_str()), &error)) << error.Text();
    oArray<ShipLoadoutEntry> list;
    // Source stays 0 in each case, so the mask alone varies what is required.
    EXPECT_EQ(ReadShipModuleList(document.GetRootRef(), list, 0, c.required), c.complete);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0].hasModule, c.module != nullptr);
  }
}

}  // namespace
