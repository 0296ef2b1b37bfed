// The database over the stand-in item set the build writes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/objects/prototype_item.h"
#include "game/interfaces/debris.h"
#include "game/interfaces/drive_module.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/ship_shield.h"
#include "game/items/flight_characteristics.h"
#include "game/items/item_load_waits.h"
#include "game/items/module_category.h"
#include "game/items/ship_item_record.h"
#include "item_fixture.h"
#include "src/core/maths/power_curve.h"
#include "src/core/memory/ptr32.h"
#include "src/core/resource/resource_visitor.h"
#include "src/core/text/hex.h"

namespace items_test {
namespace {

// Runs the database over the item folder the build names in STANDIN_ITEMS_DATA. The base set-up
// still brings up the file and resource systems, and its temporary folder is made but not used as
// the root.
class StandInItems : public ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    // Replaces the root the base set-up chose. This has to come before Build, which hands root_ to
    // the database's constructor.
    NormalisePath(root_, oStringA(STANDIN_ITEMS_DATA));
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests below can take a
    // built database as given.
    ASSERT_NO_FATAL_FAILURE(Build());
  }
};

TEST_F(StandInItems, HoldsTheSetsItemsWithTheirRecords) {
  const struct {
    const char* name;
    float mass;
    uint32_t value;
  } cases[] = {
      {"Gold", 1.0f, 9401},
      {"grain", 1.0f, 236},
      {"BasicMedicines", 1.0f, 493},
      {"Drones", 1.0f, 101},
      {"usscargoblackbox", 1.0f, 0},
      {"CargoContainer", 1.0f, 0},
      {"StandInRefinery", 12.0f, 6000},
  };
  // Some names are looked up in lower case, such as "grain". The record's own name is therefore
  // compared without regard to case, as its spelling may differ.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ItemHandle item = database_->FindItem(c.name);
    ASSERT_FALSE(item.IsEmpty());
    EXPECT_FLOAT_EQ(item.GetMass(), c.mass);
    ASSERT_NE(item.GetDefinition5(), nullptr);
    // Word 0 is the value as a whole number, 9401 for Gold. A value of 0, as for CargoContainer,
    // still needs a record, which is why null is ruled out first.
    EXPECT_EQ(item.GetDefinition5()[0], c.value);
    // The physical record's third word names the item.
    EXPECT_EQ(oStringA(Ptr32<const char>::FromOffset(item.GetDefinition3()[2]).Get()).CompareNoCaseCString(c.name), 0);
  }
  // A balancing overlay's item is an item too.
  EXPECT_FALSE(database_->FindItem("StandInTuning").IsEmpty());
}

TEST_F(StandInItems, ModulesCarryFittingRecordsWithClassAndCategories) {
  ItemHandle thruster = database_->FindItem("StandInThruster");
  ASSERT_NE(thruster.GetData(), nullptr);
  EXPECT_STREQ(thruster.GetLongNameKey().Text(), "$StandInThruster_longname; 2E");
  // The mask is stored as two words, low word first. The second is widened before the shift,
  // because shifting a 32-bit value by 32 is undefined. Drive and Thruster are bits 0 and 1 of the
  // first word; Refinery is bit 32, so it shows as bit 0 of the second.
  const uint64_t categories = thruster.GetData()[0] | (uint64_t{thruster.GetData()[1]} << 32);
  EXPECT_STREQ(ModuleCategory::ToText(categories).Text(), "Drive|Thruster");
  ItemHandle refinery = database_->FindItem("StandInRefinery");
  EXPECT_STREQ(ModuleCategory::ToText(refinery.GetData()[0] | (uint64_t{refinery.GetData()[1]} << 32)).Text(),
               "Refinery");
  // An item without a fitting record gives null here, so GetData has to be checked before it is
  // indexed for an arbitrary item.
  EXPECT_EQ(database_->FindItem("Gold").GetData(), nullptr);
}

TEST_F(StandInItems, TheShipRecordCarriesItsFlightBlock) {
  ItemHandle ship = database_->FindItem("StandInShip");
  const uint32_t* record = ship.GetDefinition11();
  ASSERT_NE(record, nullptr);
  FlightCharacteristics flight;
  // The base offset counts bytes while the record is an array of words, hence the cast before the
  // addition. Copying into a local struct avoids reading the words through a pointer of another
  // type.
  std::memcpy(&flight, reinterpret_cast<const uint8_t*>(record) + FlightCharacteristics::kShipRecordBaseOffset,
              sizeof(flight));
  EXPECT_FLOAT_EQ(flight.scalars[0], 220.0f);
  EXPECT_FLOAT_EQ(flight.scalars[3], 320.0f);
  EXPECT_FLOAT_EQ(flight.scalars[16], 50.0f);
  EXPECT_EQ(flight.word35, 1u);
  EXPECT_STREQ(ship.GetDependency(0).GetName().Text(), "StandInThruster");
}

TEST_F(StandInItems, TheFlyingShipsRecordsAreWrittenByMemberName) {
  ItemHandle light = database_->FindItem("StandInShipLight");
  ASSERT_FALSE(light.IsEmpty());
  // The record's length is in words and kOperationValuesEnd is in bytes, so the length is
  // multiplied by 4. A shorter record would end before the operation values read at the end of
  // this test.
  EXPECT_GE(light.GetDefinitionRecordWords(ShipItemRecord::kDefinitionWord) * 4u, ShipItemRecord::kOperationValuesEnd);
  float mass = 0.0f;
  ASSERT_TRUE(ShipItemRecord::ReadMass(light, &mass));
  EXPECT_EQ(mass, 50.0f);
  FlightCharacteristics flight, alternate;
  ASSERT_TRUE(ShipItemRecord::ReadFlightBlock(light, &flight));
  ASSERT_TRUE(ShipItemRecord::ReadAlternateBlock(light, &alternate));
  // An empty text means the check has no complaint about the block.
  EXPECT_TRUE(ShipItemRecord::CheckFlightBlock("StandInShipLight", flight).IsEmpty());
  // Members written by name must land in the slots that readers index: MaxSpeed in scalar 0,
  // YawRate in scalar 13. If the field map and the struct drift apart, a value turns up in another
  // slot and these lines fail.
  EXPECT_EQ(flight.scalars[0], 220.0f);                           // MaxSpeed
  EXPECT_EQ(flight.scalars[13], 15.0f);                           // YawRate
  EXPECT_EQ(flight.word35, 0u);                                   // ReversalMode
  EXPECT_EQ(flight.vectorB[0], 1.0f);                             // ReversalRateFactor.Pitch
  EXPECT_EQ(flight.tail[2], 0.0f);                                // AssistOffDamping.Roll, left out
  EXPECT_EQ(alternate.scalars[0], 200.0f);                        // Alternate.MaxSpeed
  EXPECT_FALSE(ShipItemRecord::ReadBlendTarget(light, &flight));  // no blend target
  ShipBoostRecord boost;
  ShipItemRecord::ReadBoost(light, &boost);
  EXPECT_EQ(boost.chargeTime, 0.5f);
  EXPECT_EQ(boost.duration, 3.0f);
  EXPECT_EQ(boost.cooldown, 5.0f);
  // The array has room for six values, since index 5 is read below. The second and third come back
  // exchanged: stored 1, 2, 3 is read as 1, 3, 2, while the sixth stays in place.
  uint32_t operation[6];
  ShipItemRecord::ReadOperationValues(light, operation);
  // Stored Travel 1, Combat 2, Cruise 3 ...; by mode index Travel, Cruise, Combat.
  EXPECT_EQ(operation[0], 1u);
  EXPECT_EQ(operation[1], 3u);
  EXPECT_EQ(operation[2], 2u);
  EXPECT_EQ(operation[5], 6u);
}

TEST_F(StandInItems, TheFlyingShipsCarryTheirLandingFootprints) {
  struct Case {
    const char* ship;
    float width;
    float length;
  };
  for (const Case& c : {Case{"StandInShipLight", 15.0f, 18.0f}, Case{"StandInShipHeavy", 28.0f, 45.0f}}) {
    SCOPED_TRACE(c.ship);
    const ItemHandle ship = database_->FindItem(c.ship);
    float width = 0.0f, length = 0.0f;
    ASSERT_TRUE(ShipItemRecord::ReadLandingFootprint(ship, &width, &length));
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(length, c.length);
  }
  // Starts from a value that no footprint has, so a write on the refusing path would show. A
  // caller can thus keep its own defaults when the read returns false.
  float width = -1.0f, length = -1.0f;
  EXPECT_FALSE(ShipItemRecord::ReadLandingFootprint(database_->FindItem("StandInThruster"), &width, &length))
      << "no ship record";
  EXPECT_EQ(width, -1.0f) << "left as it was";
  // An empty handle is refused in the same way as an item without a ship record, so the caller
  // need not test the handle first.
  EXPECT_FALSE(ShipItemRecord::ReadLandingFootprint(ItemHandle(), &width, &length));
}

TEST_F(StandInItems, TheFlyingShipsCarryTheirFrameShiftDrivesValuesApartFromTheRatingsAndRumble) {
  // k0, k1, Vb, Vs, parameter, clearance, drop band, drop speed, drop angle.
  const struct {
    const char* ship;
    float values[10];
  } cases[] = {
      {"StandInShipLight", {1.0f, 1.0f, 30000.0f, 60000.0f, 1.0f, 5000.0f, 0.0f, 1.0e6f, 1.0e6f, 12.5f}},
      {"StandInShipHeavy", {1.0f, 1.0f, 25000.0f, 50000.0f, 1.0f, 6000.0f, 0.0f, 1.0e6f, 8.0e5f, 12.5f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ship);
    const ItemHandle ship = database_->FindItem(c.ship);
    // The ten values are consecutive words. kSupercruiseDrive is a byte offset and
    // ReadDefinitionWord takes a word index, hence the division by 4 before i is added.
    for (uint32_t i = 0; i < 10; ++i) {
      uint32_t bits = 0;
      ASSERT_TRUE(
          ship.ReadDefinitionWord(ShipItemRecord::kDefinitionWord, ShipItemRecord::kSupercruiseDrive / 4 + i, &bits));
      float value = 0.0f;
      // The word holds the bits of a float, so they are copied and not converted: 1.0f is stored
      // as 0x3F800000, which a plain conversion would turn into 1065353216.
      std::memcpy(&value, &bits, sizeof value);
      EXPECT_EQ(value, c.values[i]) << i;
    }
    // The rumble records after the drive ratings stay clear of them.
    uint32_t rumblePresent = 1;
    // rumblePresent starts at 1, so the 0 expected below has to come from the record and cannot be
    // left over from the initialiser.
    ASSERT_TRUE(
        ship.ReadDefinitionWord(ShipItemRecord::kDefinitionWord, ShipItemRecord::kRumbleKick / 4, &rumblePresent));
    EXPECT_EQ(rumblePresent, 0u);
  }
}

TEST_F(StandInItems, TheFrameShiftDriveCarriesItsDriveRecord) {
  const ModuleItemRecord record(database_->FindItem("StandInFrameShiftDrive"));
  ASSERT_TRUE(record.IsPresent());
  EXPECT_STREQ(ModuleCategory::ToText(record.CategoryMask()).Text(), "FrameShiftDrive");
  DriveModuleItemValues drive;
  ASSERT_TRUE(record.DriveValues(&drive));
  // Exact comparison works for stored values, as the same decimal rounds to the same float on both
  // sides. The curve results further down are computed, so they get EXPECT_FLOAT_EQ.
  EXPECT_EQ(drive.runningCostRate, 0.4f);
  EXPECT_EQ(drive.contribution[0], 2.5f);
  EXPECT_EQ(drive.contribution[1], 1.5f);
  EXPECT_EQ(drive.furtherValue, 1.0f);
  EXPECT_EQ(drive.fuelRate, 0.01f);
  JumpRecordValues jump;
  ASSERT_TRUE(record.JumpValues(&jump));
  EXPECT_EQ(jump.chargeTime, 15.0f);
  EXPECT_EQ(jump.heatPerSecond, 10.0f);
  EXPECT_EQ(jump.optimalMass, 90.0f);
  EXPECT_EQ(jump.fuelMultiplier, 0.012f);
  EXPECT_EQ(jump.fuelPower, 2.0f);
  EXPECT_EQ(jump.maxFuel, 4.0f);
  // Each curve runs over the level: full at 1, its worst at 0, its middle
  // value half way.
  const struct {
    DriveModuleItemValues::Curve curve;
    float empty, half;
  } curves[] = {{DriveModuleItemValues::kFirstTripleCurve, 0.6f, 0.9f},
                {DriveModuleItemValues::kSpeedPairCurve, 0.5f, 0.85f},
                {DriveModuleItemValues::kSecondTripleCurve, 0.7f, 0.9f}};
  // The half-way values lie above a straight line between the ends, so a linear blend would fail.
  // The first curve runs from 0.6 to 1.0, whose midpoint is 0.8, but 0.9 is expected; the second
  // expects 0.85 where a line gives 0.75.
  for (const auto& c : curves) {
    SCOPED_TRACE(c.curve);
    // Six numbers describe one curve; the level is the last argument of PowerCurve3.
    const float* p = drive.curves[c.curve];
    EXPECT_FLOAT_EQ(PowerCurve3(p[0], p[1], p[2], p[3], p[4], p[5], 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(PowerCurve3(p[0], p[1], p[2], p[3], p[4], p[5], 0.5f), c.half);
    EXPECT_FLOAT_EQ(PowerCurve3(p[0], p[1], p[2], p[3], p[4], p[5], 0.0f), c.empty);
  }
}

TEST_F(StandInItems, TheShieldGeneratorCarriesItsWholeRecordAndItsImpactEffects) {
  const ModuleItemRecord record(database_->FindItem("StandInShieldGenerator"));
  ASSERT_TRUE(record.IsPresent());
  const uint8_t* block = record.Block(ModuleItemLayout::kShieldGeneratorBlock, sizeof(ShieldGeneratorData));
  ASSERT_NE(block, nullptr);
  ShieldGeneratorData data;
  // The block was requested with the struct's full size, so this copy stays within what Block
  // returned.
  std::memcpy(&data, block, sizeof(data));
  EXPECT_EQ(data.region.capacity, 400.0f);
  EXPECT_EQ(data.damageMultipliers.limit, 1.0f);
  EXPECT_EQ(data.limitReference, 50.0f);
  EXPECT_EQ(data.regenRate, 1.5f);
  EXPECT_EQ(data.reformDelayNoPips, 8.0f);
  EXPECT_EQ(data.reformFraction, 0.5f);
  EXPECT_EQ(data.multiplierAtMinMass, 1.3f);
  // The loadout rules' mass limit is the same record's.
  EXPECT_EQ(record.ShieldMaxHullMass(), 500.0f);
  // The impact effects: one name and the cooldown.
  const uint8_t* effects = record.Block(52, 12);
  ASSERT_NE(effects, nullptr);
  // The 12 bytes are three words: the link to the list of names at byte 0, the count at byte 4 and
  // the cooldown at byte 8.
  uint32_t count = 0, name = 0;
  float cooldown = 0.0f;
  std::memcpy(&count, effects + 4, 4);
  std::memcpy(&cooldown, effects + 8, 4);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(cooldown, 0.25f);
  // The arguments are the block, the link's offset within it, the block's size and the bytes
  // wanted from the list. A count of 1 needs one 4-byte slot, and that slot is itself a link which
  // LinkedText turns into text.
  const uint8_t* names = record.BlockArray(52, 0, 12, 4);
  ASSERT_NE(names, nullptr);
  std::memcpy(&name, names, 4);
  EXPECT_STREQ(record.LinkedText(52, name), "StandInShieldImpact");
}

// The pulse laser's malfunctions (one of each kind, with its effect) and
// the power plant's heat dissipation block.
TEST_F(StandInItems, ThePulseLaserCanMalfunctionAndThePowerPlantShedsHeat) {
  using namespace ModuleItemLayout;
  const ModuleItemRecord laser(database_->FindItem("StandInPulseLaser"));
  const uint8_t* record = laser.Block(kMalfunctionRecord, kMalfunctionRecordBytes);
  ASSERT_NE(record, nullptr);
  uint32_t count = 0;
  std::memcpy(&count, record + kMalfunctionEntryCount, 4);
  // Fatal on a mismatch, because the request for the entries and the loop over them both rely on
  // three.
  ASSERT_EQ(count, 3u);
  EXPECT_STREQ(laser.BlockText(kMalfunctionRecord, kMalfunctionEffectName, kMalfunctionRecordBytes), "StandInSparks");
  const uint8_t* entries =
      laser.BlockArray(kMalfunctionRecord, kMalfunctionEntries, kMalfunctionRecordBytes, 3 * kMalfunctionEntryBytes);
  ASSERT_NE(entries, nullptr);
  // The kinds are single bits, 1, 2 and 4, so each entry stands for one kind.
  const struct {
    const char* name;
    uint32_t kinds;
    const char* key;
  } expected[] = {{"WeaponJammed", 1, "Malfunction_WeaponJammed"},
                  {"WeaponMisfire", 2, "Malfunction_WeaponMisfire"},
                  {"WeaponOverheated", 4, "Malfunction_WeaponOverheated"}};
  for (uint32_t i = 0; i < 3; ++i) {
    const uint8_t* entry = entries + i * kMalfunctionEntryBytes;
    // The name and the message key are stored as links and go through LinkedText, while the kinds
    // word is the plain value.
    uint32_t name = 0, kinds = 0, key = 0;
    std::memcpy(&name, entry + kMalfunctionName, 4);
    std::memcpy(&kinds, entry + kMalfunctionKinds, 4);
    std::memcpy(&key, entry + kMalfunctionMessageKey, 4);
    EXPECT_STREQ(laser.LinkedText(kMalfunctionRecord, name), expected[i].name);
    EXPECT_EQ(kinds, expected[i].kinds);
    EXPECT_STREQ(laser.LinkedText(kMalfunctionRecord, key), expected[i].key);
  }
  const ModuleItemRecord plant(database_->FindItem("StandInPowerPlant"));
  EXPECT_EQ(plant.BlockFloat(kHeatDissipationBlock, kDissipationMaxRate, kDissipationBlockBytes), 20.0f);
  EXPECT_EQ(plant.BlockFloat(kHeatDissipationBlock, kDissipationFullLevel, kDissipationBlockBytes), 0.75f);
}

// Needs no fixture, as compiling a source uses neither the database nor the resource system. The
// cases cover an unknown map, a member that the named map lacks, and text that is not a number.
// The value "2x" shows that a leading digit is not enough: the whole text has to parse.
TEST(ShipRecordFieldMap, UnknownMapsMembersAndNumbersAreRefused) {
  struct Case {
    const char* body;
    const char* error;
  };
  const Case cases[] = {
      {"<Block map=\"NoSuchMap\"/>", "Item 'X': no field map 'NoSuchMap'"},
      {"<Block map=\"ShipRecord\"><TopSpeed>1</TopSpeed></Block>", "Item 'X': ShipRecord has no member <TopSpeed>"},
      {"<Block map=\"ShipRecord\"><MaxSpeed>fast</MaxSpeed></Block>", "Item 'X': <MaxSpeed> 'fast' is not a number"},
      {"<Block map=\"ShipRecord\"><ReversalMode>2x</ReversalMode></Block>",
       "Item 'X': <ReversalMode> '2x' is not a number"},
      {"<Block map=\"ShipRecord\"><Supercruise.Clearance>1</Supercruise.Clearance></Block>",
       "Item 'X': ShipRecord has no member <Supercruise.Clearance>"},
      {"<Block map=\"DriveModuleRecord\"><SpeedPairCurve.D>1</SpeedPairCurve.D></Block>",
       "Item 'X': DriveModuleRecord has no member <SpeedPairCurve.D>"},
      {"<Block map=\"DriveModuleRecord\"><RunningCost>cheap</RunningCost></Block>",
       "Item 'X': <RunningCost> 'cheap' is not a number"},
  };
  for (const Case& c : cases) {
    // Declared anew for each case, so a message from an earlier case cannot satisfy a later one.
    PackWriterOutput out;
    std::string error;
    EXPECT_FALSE(CompileObjectPack(Pack("<Item name=\"X\">" + std::string(c.body) + "</Item>"), out, &error)) << c.body;
    EXPECT_EQ(error, c.error) << c.body;
  }
}

TEST_F(StandInItems, TheDebrisItemsDataHoldsAGraveyardWhoseSetUpRecordTheGraveyardReads) {
  // Picks the prototype by name alone and ignores the type information, so the cast holds only
  // while that name belongs to a prototype. Resources delivered without data are passed over,
  // which leaves the pointer null for the check after delivery.
  struct Prototypes final : public ResourceVisitor {
    bool VisitResource(const char* name, const char*, void* data, const ResourceTypeInfo*) override {
      if (data != nullptr && std::string(name) == "StandInDebrisGraveyard") {
        graveyard = static_cast<const PrototypeItemData*>(data);
      }
      return true;
    }
    // Points into the item's loaded data and owns nothing, so it may be used only while the data
    // reference keeps that data loaded.
    const PrototypeItemData* graveyard = nullptr;
  };
  ItemHandle debris = database_->FindItem("StandInDebris");
  ASSERT_FALSE(debris.IsEmpty());
  // The reference is what makes the item load, so it is taken before the frames run. It stays in
  // scope to the end because the record pointers below lead into the loaded data.
  ItemDataRef ref = debris.GetDataRef();
  Frames(10);
  ASSERT_TRUE(ref.IsLoaded());
  Prototypes found;
  ref.DeliverResources(&found);
  ASSERT_NE(found.graveyard, nullptr);
  ASSERT_EQ(found.graveyard->componentCount, 1u);
  EXPECT_EQ(found.graveyard->components.Get()[0].classKey, 0x9EC9009Au);
  ASSERT_EQ(found.graveyard->setupCount, 1u);
  const PrototypeSetupData& setup = found.graveyard->setups.Get()[0];
  EXPECT_EQ(setup.typeKey, 0xA81DCE63u);
  // A leading word, then the descriptor, then the texts and lists it names
  // (inside the record's own bytes).
  ASSERT_GT(setup.bytes, 4u + sizeof(DebrisGraveyardDesc));
  DebrisGraveyardDesc desc;
  // The 4 skips the leading word. The size check above ensures that the record reaches past the
  // descriptor's end.
  std::memcpy(&desc, setup.record.Get() + 4, sizeof desc);
  // The descriptor stores texts and lists as 32-bit arena offsets, which Ptr32 turns into
  // pointers. Both helpers copy what they find, so the comparisons work on values and not on
  // addresses.
  const auto text = [](uint32_t slot) { return std::string(Ptr32<const char>::FromOffset(slot).Get()); };
  const auto words = [](uint32_t slot, uint32_t count) {
    const uint32_t* first = Ptr32<const uint32_t>::FromOffset(slot).Get();
    return std::vector<uint32_t>(first, first + count);
  };
  // The name in the descriptor leads back to the very item whose data holds it.
  EXPECT_EQ(database_->FindItem(text(desc.itemName).c_str()), debris);
  EXPECT_EQ(text(desc.mainKindName), "StandInWreck");
  const auto* main = reinterpret_cast<const uint8_t*>(Ptr32<const char>::FromOffset(desc.mainKindName).Get());
  // StandInWreck has 12 characters and a terminator, so its 13 bytes must end no later than the
  // record does.
  EXPECT_TRUE(main > setup.record.Get() && main + 13 <= setup.record.Get() + setup.bytes);
  EXPECT_EQ(words(desc.mainParts, desc.mainPartCount), std::vector<uint32_t>{1});
  EXPECT_EQ(desc.radius, 400.0f);
  ASSERT_EQ(desc.kindCount, 2u);
  // Each kind takes two words, a name link and a number, so two kinds give four words: names at 0
  // and 2, numbers at 1 and 3.
  const std::vector<uint32_t> kinds = words(desc.kinds, 2 * desc.kindCount);
  EXPECT_EQ(text(kinds[0]), "StandInHullPlate");
  EXPECT_EQ(kinds[1], 6u);
  EXPECT_EQ(text(kinds[2]), "StandInStrut");
  EXPECT_EQ(kinds[3], 4u);
  EXPECT_EQ(words(desc.scatterParts, desc.scatterPartCount), (std::vector<uint32_t>{2, 3}));
}

// The rock items the stand-in ring cell models name (the fifth column:
// entries "item/weight/kind/flags/max spin/spread" split by ';').
std::set<std::string> RingCellRockItems() {
  // A set, so a rock named by several cells counts once. If the file cannot be opened the set
  // stays empty, and the caller's count check reports it.
  std::set<std::string> items;
  std::ifstream file(STANDIN_RING_CELLS);
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> columns;
    std::stringstream fields(line);
    for (std::string column; std::getline(fields, column, '\t');) columns.push_back(column);
    // A line that ends right after its fourth tab is skipped too: getline yields no field after a
    // final separator, so such a line has four columns.
    if (columns.size() < 5) continue;
    std::stringstream rocks(columns[4]);
    // Keeps the text before the first slash, so an entry "Rock/3/1" gives "Rock". Without a slash,
    // find returns npos and substr keeps the whole entry.
    for (std::string rock; std::getline(rocks, rock, ';');) items.insert(rock.substr(0, rock.find('/')));
  }
  return items;
}

TEST_F(StandInItems, EveryRockTheRingCellModelsNameAndTheRingTextureItemAreItemsWhoseDataLoads) {
  std::set<std::string> names = RingCellRockItems();
  ASSERT_EQ(names.size(), 6u) << "the cell models' table could not be read";
  names.insert("RingTexture");
  std::vector<ItemHandle> items;
  // Holds the references together, so the items load side by side during the frames below and stay
  // loaded until they are checked.
  std::vector<ItemDataRef> data;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ItemHandle item = database_->FindItem(name.c_str());
    ASSERT_FALSE(item.IsEmpty());
    EXPECT_EQ(
        oStringA(Ptr32<const char>::FromOffset(item.GetDefinition3()[2]).Get()).CompareNoCaseCString(name.c_str()), 0);
    data.push_back(item.GetDataRef());
    items.push_back(item);
  }
  // Stops as soon as everything is loaded. The limit of 600 frames turns a load that never
  // finishes into a failure below instead of a hang.
  for (int frame = 0; frame < 600; ++frame) {
    bool all = true;
    for (const ItemDataRef& ref : data) all = all && ref.IsLoaded();
    if (all) break;
    Frames(1);
  }
  // The references were added in the set's order, and a missing item would have ended the test
  // earlier, so index i picks the matching name for the message.
  for (size_t i = 0; i < data.size(); ++i) EXPECT_TRUE(data[i].IsLoaded()) << *std::next(names.begin(), i);
}

TEST_F(StandInItems, TheChainLoadsAndTheMissingFileIsReported) {
  // The event was posted during Build, before this test asked for any data. The fixture attaches
  // the recorder before it loads the overlays, so nothing posted from then on is missed.
  ASSERT_EQ(telemetry_.events.size(), 1u);
  EXPECT_EQ(telemetry_.events[0].first, "MissingItemData");
  EXPECT_EQ(telemetry_.events[0].second,
            std::string("filename=") + HexEncodeString(oStringA("Win32/Items/StandInMissingData/Data.ovl")).Text());

  ItemHandle top = database_->FindItem("StandInChainTop");
  ItemDataRef ref = top.GetDataRef();
  Frames(10);
  EXPECT_TRUE(ref.IsLoaded());
  // Only the top item is referenced, yet both items below it are loaded as well. The text follows
  // the chain down and indents each level by four more spaces.
  EXPECT_EQ(DescribeItemDataWait(top, ref), oStringA("Waiting for ItemData StandInChainTop (loaded)\n"
                                                     "    Dependency: StandInChainMid (loaded)\n"
                                                     "        Dependency: StandInChainBase (loaded)"));
}

}  // namespace
}  // namespace items_test
