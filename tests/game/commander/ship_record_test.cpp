// The ship record's element reader and its ship state text: completeness,
// fire-group sets, cargo units and their limit, scaled values and the
// fixed shape of the text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "game/commander/ship_record.h"
#include "src/core/xml/xml_document.h"
#include "tests/game/commander/commander_fixtures.h"

namespace {

using commander_test::ShipElement;

// Holds the result of one read. The reader tests take the valid element text from ShipElement,
// edit it as a string, and pass it to ReadShip, which parses it and fills both the record and the
// completeness flag. The document is declared before the record, so it is destroyed after it.
struct ParsedShip {
  XmlDocument document;
  ShipRecord record;
  bool complete = false;
};

// Returns void because ASSERT_TRUE leaves the function with a bare return. A parse failure ends
// just this helper: the calling test runs on, with complete still false. The default limit is far
// above the three units that the unedited element yields.
void ReadShip(const std::string& text, ParsedShip& out, uint32_t cargoLimit = 1000) {
  ASSERT_TRUE(out.document.Parse(text.c_str(), text.size(), nullptr));
  out.complete = ReadShipRecord(out.document.GetRootRef(), out.record, cargoLimit);
}

TEST(ShipRecordReader, ACompleteElementFillsTheRecord) {
  ParsedShip ship;
  ReadShip(ShipElement(), ship);
  EXPECT_TRUE(ship.complete);
  const ShipRecord& r = ship.record;
  EXPECT_EQ(std::string(r.hullName.Text()), "StandInShipLight");
  EXPECT_EQ(r.shipId, 3u);
  EXPECT_FLOAT_EQ(r.hullDamage, 0.25f);
  EXPECT_FLOAT_EQ(r.shieldDamage, 0.0f);
  EXPECT_FLOAT_EQ(r.wearDirt, 0.125f);
  EXPECT_EQ(r.heat, -1.0f);
  EXPECT_FLOAT_EQ(r.oxygenRemaining, 300.0f);
  EXPECT_FLOAT_EQ(r.fuelCapacity, 16.0f);
  EXPECT_FLOAT_EQ(r.fuelLevel, 0.5f);
  EXPECT_EQ(r.fuelRate, 90000.0f);
  EXPECT_EQ(r.fuelScale, 1.0f);
  EXPECT_EQ(r.reserveRate, 90000.0f);
  EXPECT_EQ(r.weaponMode, 2u);
  ASSERT_EQ(r.capacitors.size(), 2u);
  EXPECT_EQ(r.capacitors[1].pips, 4);
  ASSERT_EQ(r.modules->entries.size(), 3u);
  EXPECT_EQ(r.modules->entries[0].fitted, 1u);
  EXPECT_EQ(std::string(r.modules->entries[0].slotName.Text()), "Hardpoint1");
  EXPECT_EQ(r.modules->entries[0].ammoClip, 12u);
  // The hopper must read as all ones, 4294967295, and not zero, while the same module's clip holds
  // a real count.
  EXPECT_EQ(r.modules->entries[0].ammoHopper, ~0u);
  // A slot without a module still takes an entry, so the reader keeps it; the state text later
  // leaves such a slot out.
  EXPECT_TRUE(r.modules->entries[1].moduleName.IsEmpty());
  EXPECT_EQ(r.modules->entries[2].fitted, 0u);
  EXPECT_FLOAT_EQ(r.modules->entries[2].health, 1.0f);
  ASSERT_EQ(r.refinery.size(), 1u);
  EXPECT_EQ(r.refinery[0].level, 7);
}

// An incomplete read still fills what it can, so a caller learns of the gap from the returned flag
// and not from an empty record.
TEST(ShipRecordReader, MissingRequiredElementsGiveAnIncompleteButFilledRecord) {
  const char* const kDropped[] = {"<weaponMode>2</weaponMode>", "<cockpitBreached>0</cockpitBreached>",
                                  "<excess>5</excess>", "<fixedModules>"};
  for (const char* dropped : kDropped) {
    SCOPED_TRACE(dropped);
    std::string text = ShipElement();
    const size_t at = text.find(dropped);
    // Stops the test if the fixture's wording has changed; otherwise the erase would have no valid
    // position to work from.
    ASSERT_NE(at, std::string::npos);
    // The table holds just the opening tag here, and erasing it would leave a closing tag without
    // a partner. Renaming both tags keeps the XML well formed, so the failure comes from the
    // reader and not from the parser.
    if (std::string(dropped) == "<fixedModules>") {
      text.replace(at, std::string("<fixedModules>").size(), "<fixedModulesX>");
      text.replace(text.find("</fixedModules>"), std::string("</fixedModules>").size(), "</fixedModulesX>");
    } else {
      text.erase(at, std::string(dropped).size());
    }
    ParsedShip ship;
    ReadShip(text, ship);
    EXPECT_FALSE(ship.complete);
    EXPECT_EQ(std::string(ship.record.hullName.Text()), "StandInShipLight");
  }
}

TEST(ShipRecordReader, WeaponIndicesAbove127AreDropped) {
  std::string text = ShipElement();
  // The new group goes in front of the existing ones, which makes it index 0 below.
  text.replace(text.find("<firegroups>"), std::string("<firegroups>").size(),
               "<firegroups><g><primary><w>130</w><w>127</w><w>0</w></primary><secondary/></g>");
  ParsedShip ship;
  ReadShip(text, ship);
  ASSERT_FALSE(ship.record.fireGroups.empty());
  const ShipFireGroup& group = ship.record.fireGroups[0];
  EXPECT_TRUE(ShipFireGroup::Has(group.primary, 127));
  EXPECT_TRUE(ShipFireGroup::Has(group.primary, 0));
  // Covers the whole gap between the two kept indices. An index of 130 wrapped to 7 bits would
  // show up as 2, and this loop would catch it.
  for (uint32_t i = 1; i < 127; ++i) EXPECT_FALSE(ShipFireGroup::Has(group.primary, i)) << i;
}

TEST(ShipRecordReader, CargoLinesBecomeUnitsWithinTheLimit) {
  struct Case {
    const char* line;
    uint32_t limit;
    bool complete;
    // Counts units, not lines: one line with a quantity of 3 gives three cargo entries.
    size_t units;
  };
  // A quantity of 0 is valid and adds nothing. 4000000000 is over the limit, so no units are made.
  // With 60 and 60 against 100, the first line fits and the second is dropped whole, not cut to
  // 40. An empty owner element is accepted, but a line with no owner element adds no units and
  // makes the record incomplete.
  const Case kCases[] = {
      {"<l><commodity>gold</commodity><qty>3</qty><owner>9</owner><value>100</value></l>", 100, true, 3},
      {"<l><commodity>gold</commodity><qty>0</qty><owner/><value>100</value></l>", 100, true, 0},
      {"<l><commodity>gold</commodity><qty>4000000000</qty><owner/><value>1</value></l>", 100, false, 0},
      {"<l><commodity>gold</commodity><qty>60</qty><owner/><value>1</value></l>"
       "<l><commodity>tea</commodity><qty>60</qty><owner/><value>1</value></l>",
       100, false, 60},
      {"<l><commodity>gold</commodity><qty>2</qty><value>1</value></l>", 100, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string text = ShipElement();
    // The fixture's own cargo is cut out first, so that just the case's lines count toward the
    // limit.
    const size_t at = text.find("<cargo>") + std::string("<cargo>").size();
    text.erase(at, text.find("</cargo>") - at);
    text.insert(at, c.line);
    ParsedShip ship;
    ReadShip(text, ship, c.limit);
    EXPECT_EQ(ship.complete, c.complete);
    ASSERT_EQ(ship.record.cargo.size(), c.units);
  }
  ParsedShip ship;
  ReadShip(ShipElement(), ship);
  ASSERT_EQ(ship.record.cargo.size(), 3u);
  const CommodityLine& unit = ship.record.cargo[2].line;
  EXPECT_EQ(unit.value, 33);
  EXPECT_EQ(unit.ownerId, 9u);
  // The two ids differ when read from this element: secondaryId has all 64 bits set, while unitId
  // is zero.
  EXPECT_EQ(unit.secondaryId, ~0ull);
  EXPECT_EQ(unit.unitId, 0u);
  EXPECT_EQ(unit.missionId, 77u);
  EXPECT_EQ(std::string(unit.commodityName.Text()), "gold");
  EXPECT_EQ(std::string(unit.itemName.Text()), "gold");
}

TEST(ShipStateText, ScaledValues) {
  struct Case {
    float value;
    uint32_t scaled;
  };
  // One unit is 1000000. NaN and infinity both give the middle value, 500000. For -0.25, adding a
  // half to -250000 and cutting toward zero gives -249999, which is then held as unsigned. 5000
  // gives 5000000000, which does not fit 32 bits and keeps its low part, 705032704.
  const Case kCases[] = {
      {0.0f, 0},
      {1.0f, 1000000},
      {0.5f, 500000},
      {std::numeric_limits<float>::quiet_NaN(), 500000},
      {std::numeric_limits<float>::infinity(), 500000},
      {-0.25f, static_cast<uint32_t>(-249999)},
      {5000.0f, static_cast<uint32_t>(5000000000ull)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ScaledValue(c.value), c.scaled);
  }
}

TEST(ShipStateText, AnIntactRecordBeginsWithTheFixedItems) {
  ShipRecord record;
  // Three groups exist, yet the text must list eight, with the rest empty.
  record.fireGroups.resize(3);
  // Set in falling order on purpose: the text must list them as 2,4, by index and not by order of
  // insertion.
  ShipFireGroup::Set(record.fireGroups[1].secondary, 4);
  ShipFireGroup::Set(record.fireGroups[1].secondary, 2);
  const std::string text = WriteShipStateText(record).Text();
  // Searching backwards from position 0 can match at the start alone, so this is a prefix check.
  // The record stores damage but the text gives health, so an undamaged hull reads 1000000.
  EXPECT_EQ(text.rfind("wear.game=0&wear.dirt=0&wear.fade=0&wear.tear=0&health.hull=1000000&health.shield=1000000&"
                       "firegroups.0.primary=&firegroups.0.secondary=&firegroups.1.primary=&"
                       "firegroups.1.secondary=2,4&firegroups.2.primary=&",
                       0),
            0u);
  EXPECT_NE(text.find("&firegroups.7.primary=&firegroups.7.secondary=&firegroupSelected=4294967295&"),
            std::string::npos);
  EXPECT_EQ(text.find("firegroups.8"), std::string::npos);
  // Fuel levels are written as decimals with six places, unlike the scaled integers used for wear
  // and health.
  EXPECT_NE(text.find("&cockpitBreached=0&oxygenRemaining=0&radarRangeSelection=0&weaponMode=3&"
                      "fuel.lvl=0.000000&reserve.lvl=1.000000"),
            std::string::npos);
}

TEST(ShipStateText, CapacitorsFuelAndModules) {
  ShipRecord record;
  // A NaN energy must come out as 500000, the same fallback that ScaledValue gives.
  record.capacitors.push_back({std::numeric_limits<float>::quiet_NaN(), 2});
  record.capacitors.push_back({0.75f, 4});
  record.fuelCapacity = 16.0f;
  // The level is a fraction of the capacity: 0.5 of 16 is written as 8.000000.
  record.fuelLevel = 0.5f;
  // Oxygen is written in thousandths, not millionths: 1.2345 becomes 1234.5 and rounds to 1235.
  record.oxygenRemaining = 1.2345f;
  ShipModuleEntry fitted;
  fitted.fitted = 1;
  fitted.slotName = "Hardpoint1";
  fitted.moduleName = "Laser";
  fitted.health = 0.5f;
  fitted.on = false;
  fitted.priority = 2;
  fitted.ammoClip = 12;
  // Has a slot name but no module name, so it must leave no trace in the text.
  ShipModuleEntry empty;
  empty.fitted = 1;
  empty.slotName = "Hardpoint2";
  // With fitted left unset, the entry goes under the fixedModules prefix instead of modules. Its
  // health, on and priority stay at their defaults, which the text shows as 1000000, 1 and 1.
  ShipModuleEntry fixed;
  fixed.slotName = "Armour";
  fixed.moduleName = "Plates";
  fixed.ammoHopper = 40;
  record.modules->entries = {fitted, empty, fixed};
  const std::string text = WriteShipStateText(record).Text();
  EXPECT_NE(text.find("&capacitors.0.energy=500000&capacitors.0.pips=2&capacitors.1.energy=750000&"
                      "capacitors.1.pips=4&cockpitBreached=0&oxygenRemaining=1235&"),
            std::string::npos);
  EXPECT_NE(text.find("&fuel.lvl=8.000000&reserve.lvl=1.000000&"), std::string::npos);
  // The match runs straight from the first module into the fixed one, which proves that the
  // skipped slot between them leaves no stray separator.
  EXPECT_NE(text.find("&modules.Hardpoint1.module.health=500000&modules.Hardpoint1.module.on=0&"
                      "modules.Hardpoint1.module.priority=2&modules.Hardpoint1.module.ammo.clip=12&"
                      "fixedModules.Armour.module.health=1000000&fixedModules.Armour.module.on=1&"
                      "fixedModules.Armour.module.priority=1&fixedModules.Armour.module.ammo.hopper=40"),
            std::string::npos);
  EXPECT_EQ(text.find("Hardpoint2"), std::string::npos);
  // An ammunition count that was not set is left out altogether, not written as a number.
  EXPECT_EQ(text.find("Hardpoint1.module.ammo.hopper"), std::string::npos);
}

// The end pointer is one past the last value, so equal pointers give an empty text. Separators
// stand between values and not at the ends, and the largest value prints as unsigned, not as -1.
TEST(ShipStateText, JoinUnsignedList) {
  const uint32_t values[] = {0, 17, 4294967295u};
  EXPECT_EQ(std::string(JoinUnsignedList(values, values + 3, ',').Text()), "0,17,4294967295");
  EXPECT_EQ(std::string(JoinUnsignedList(values, values, ',').Text()), "");
}

}  // namespace
