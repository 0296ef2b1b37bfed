/*
 * Checks the text blocks that describe a system, a body or a navigation target, mostly as
 * localisation keys such as "$faction_Alliance;". The LocationTextsTest fixture joins fakes for
 * the galaxy, the player's location, factions, system data and station types into one
 * LocationTextServices; a test changes the fakes' public fields, calls a builder and compares the
 * block. The scan provider is handed over separately on each call, and null means that nothing is
 * held back. The tests after the fixture's cover the facts read from generated bodies, which
 * destinations count as known, and the UI object made from a finished block.
 */
#include "game/frontend/location_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/generatordata/planet_class_table.h"
#include "galaxy/systems/body_kinds.h"
#include "game/frontend/value_keys.h"
#include "game/interfaces/body_scan_provider.h"
#include "game/interfaces/exploration_data.h"

namespace {

// An oStringA may give a null text, from which a std::string must not be built.
std::string Str(const oStringA& text) { return text.Text() != nullptr ? text.Text() : ""; }

// Two distinct systems that share a star name. FakeLocation reports kHome as the current one, so
// kAway takes the path for other systems.
const SystemAddress kHome(0x1234);
const SystemAddress kAway(0x5678);

class FakeGalaxy final : public ILocationTextSource {
 public:
  oStringA SystemStarName(SystemAddress system, bool* available) const override {
    *available = available_;
    // The name does not depend on available_, so a case can have a named star whose data is not
    // ready.
    return system == kHome || system == kAway ? oStringA("Piazzi") : oStringA();
  }
  bool FindBody(BodyAddress body, LocationBodyFacts* out) const override {
    // Bodies are keyed by their full address, which includes the system.
    auto it = bodies.find(body.Value());
    if (it == bodies.end()) return false;
    *out = it->second;
    return true;
  }
  bool available_ = true;
  // Filled by AddBody; tests also change single facts in place.
  std::map<uint64_t, LocationBodyFacts> bodies;
};

// By default this provider allows everything up to identification: the system is shown and known,
// the body has a record with levels 0 and 1, and no scan is running.
class FakeScans final : public BodyScanProvider {
 public:
  bool MayShowSystem(SystemAddress, bool* known) const override {
    *known = systemKnown;
    return mayShow;
  }
  bool GetScanLevels(BodyAddress, bool out[4]) const override {
    // The levels are filled in even when there is no record, so the "no record" case proves that
    // the return value counts and not the array.
    for (int i = 0; i < 4; ++i) out[i] = levels[i];
    return hasRecord;
  }
  int32_t GetScanState(BodyAddress) const override { return state; }
  bool mayShow = true;
  bool systemKnown = true;
  bool hasRecord = true;
  bool levels[4] = {true, true, false, false};
  int32_t state = 0;
};

class FakeLocation final : public ILocationInfoService {
 public:
  SystemAddress GetCurrentSystem() const override { return kHome; }
  // Takes no system and so answers for the current one alone; for another system the faction has
  // to come from the system data.
  FactionReference GetSystemFaction() const override { return system; }
  FactionReference GetBodyFaction(BodyAddress) const override { return body; }
  FactionReference system;
  FactionReference body;
};

// Only lookups by id answer; the rest of the registry knows no faction.
class FakeFactions final : public IFactionRegistry {
 public:
  FactionRecordWeak FindById(FactionID id) const override {
    // An id without a record gives an empty weak reference, which the builders turn into
    // "$faction_UNDEFINED;".
    auto it = records.find(id);
    return it != records.end() ? FactionRecordWeak(it->second) : FactionRecordWeak();
  }
  FactionRecordWeak FindByName(const char*) const override { return {}; }
  FactionID IdByName(const char*) const override { return kFactionIdNone; }
  oStringA NameById(FactionID) const override { return oStringA(); }
  oStringA DisplayNameById(FactionID) const override { return oStringA(kNoFactionName); }
  oStringA AllegianceById(FactionID) const override { return oStringA("none"); }
  uint32_t ResourceFactionCount() const override { return 0; }
  uint32_t ListedCount() const override { return 0; }
  void GetListed(std::vector<FactionRecordWeak>&) const override {}
  bool IsResourceFaction(FactionID) const override { return false; }
  FactionRecordRef AddOrUpdateServerFaction(const oStringA&, FactionID, int32_t, FactionID, float, int32_t,
                                            const oStringA&, int32_t, const oStringA&) override {
    return nullptr;
  }
  bool IsReady() const override { return true; }
  void ApplyWarHostility(FactionRecordRef) override {}
  std::map<uint64_t, FactionRecordRef> records;
};

class FakeSystemData final : public ISystemDataSource {
 public:
  bool GetSystemData(SystemAddress, SystemDataRecord* out) const override {
    // A failed lookup leaves out untouched. On success the same record is given for every system.
    if (!has) return false;
    *out = record;
    return true;
  }
  bool has = true;
  SystemDataRecord record;
};

class FakeStationTypes final : public IStationTypes {
 public:
  const StationTypeRecord* FindStationType(uint32_t index) const override {
    // Indices from 8 up have no record; the cases use 0xFFFF for a station without a type.
    return index < 8 ? &records[index] : nullptr;
  }
  StationTypeRecord records[8];
};

FactionRecordRef Faction(uint64_t id, const char* name) {
  // The name is already a localisation key, and the builders pass it on as it is.
  return std::make_shared<FactionRecord>(id, oStringA(name), oStringA(), true);
}

// A place on the x axis of the body's frame, so its distance from the body is simply x.
BodyFrameLocation At(BodyAddress body, double x) {
  BodyFrameLocation location;
  location.bodyAddress = body.Value();
  location.position[0] = x;
  location.position[1] = 0.0;
  location.position[2] = 0.0;
  location.position[3] = 0.0;
  return location;
}

class LocationTextsTest : public ::testing::Test {
 protected:
  LocationTextsTest() {
    data.record.government = oStringA("Democracy");
    data.record.economy = oStringA("Industrial");
    // Id 7 is Federation, while the player's location answers Alliance. The jurisdiction text thus
    // tells which of the two sources was used.
    data.record.faction = FactionKey::FromId(7);
    factions.records[7] = Faction(7, "$faction_Federation;");
    // Kept by the fixture so that the record lives through the test, whatever the faction
    // references themselves hold.
    home = Faction(3, "$faction_Alliance;");
    location.system.first = home;
    location.body.first = home;
    services.galaxy = &galaxy;
    services.location = &location;
    services.factions = &factions;
    services.systemData = &data;
    services.stationTypes = &types;
  }

  // Adds a body of the home system and gives its address.
  BodyAddress AddBody(uint32_t id, uint32_t kind, int32_t category) {
    // Class, star class and radius are filled in for every kind, so a test sees which of them the
    // builder picks for that kind.
    LocationBodyFacts facts;
    facts.kind = kind;
    facts.category = category;
    facts.name = oStringA("Piazzi 3");
    facts.starClass = oStringA("K");
    facts.planetClassName = oStringA("IcyBody");
    // 2500 km, the number in the kilometre text of an identified planet.
    facts.radius = 2500000.0;
    const BodyAddress address = BodyAddress::Make(kHome, id);
    // The same id replaces the earlier body, which lets a loop reuse one address.
    galaxy.bodies[address.Value()] = facts;
    return address;
  }

  FakeGalaxy galaxy;
  FakeLocation location;
  FakeFactions factions;
  FakeSystemData data;
  FakeStationTypes types;
  FactionRecordRef home;
  LocationTextServices services;
};

TEST_F(LocationTextsTest, SystemTextsFollowWhatTheProviderAllows) {
  struct Case {
    const char* name;
    bool provider;
    bool available;
    bool mayShow;
    bool known;
    SystemAddress system;
    const char* jurisdiction;
    const char* government;
    const char* economy;
  };
  // The current system takes its faction from the location service, another one from the data
  // record. With a provider, texts need both a known system and available data, else they read
  // undefined. A system that may not be shown leaves them empty and not undefined; its name
  // appears in each case.
  const Case cases[] = {
      {"no provider, current system", false, true, true, true, kHome, "$faction_Alliance;", "$government_Democracy;",
       "$economy_Industrial;"},
      {"no provider, other system", false, true, true, true, kAway, "$faction_Federation;", "$government_Democracy;",
       "$economy_Industrial;"},
      {"shown, not known", true, true, true, false, kAway, "$Government_Undefined;", "$Government_Undefined;",
       "$Economy_Undefined;"},
      {"data unavailable", true, false, false, true, kAway, "$Government_Undefined;", "$Government_Undefined;",
       "$Economy_Undefined;"},
      {"not shown", true, true, false, true, kAway, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    galaxy.available_ = c.available;
    FakeScans scans;
    scans.mayShow = c.mayShow;
    scans.systemKnown = c.known;
    LocationInfo info;
    // A system block has no distance, so the builder must clear what an earlier use left behind.
    info.distance = oStringA("stale");
    BuildSystemLocationTexts(&info, services, c.system, c.provider ? &scans : nullptr);
    EXPECT_EQ(info.type, 0u);
    EXPECT_EQ(Str(info.systemName), "$LOCATION_system_name:#name=Piazzi;");
    EXPECT_EQ(Str(info.jurisdiction), c.jurisdiction);
    EXPECT_EQ(Str(info.government), c.government);
    EXPECT_EQ(Str(info.economy), c.economy);
    // The two detail lines of a system repeat the jurisdiction and the government, in that order.
    EXPECT_EQ(Str(info.detailOne), c.jurisdiction);
    EXPECT_EQ(Str(info.detailTwo), c.government);
    EXPECT_EQ(Str(info.distance), "");
  }
}

TEST_F(LocationTextsTest, KnownSystemsWithoutFactionRecordOrDataDegradeToTexts) {
  LocationInfo info;
  // The system data still names faction 7, but the registry no longer has it.
  factions.records.clear();
  BuildSystemLocationTexts(&info, services, kAway, nullptr);
  EXPECT_EQ(Str(info.jurisdiction), "$faction_UNDEFINED;");

  // Without system data there is no faction key either, so the jurisdiction stays undefined along
  // with the other two. The same block is used again, so old texts must be overwritten.
  data.has = false;
  BuildSystemLocationTexts(&info, services, kAway, nullptr);
  EXPECT_EQ(Str(info.government), "$Government_Undefined;");
  EXPECT_EQ(Str(info.economy), "$Economy_Undefined;");
  EXPECT_EQ(Str(info.jurisdiction), "$faction_UNDEFINED;");

  // Nothing at all: an empty star name, no data, no factions.
  BuildSystemLocationTexts(&info, LocationTextServices(), kAway, nullptr);
  EXPECT_EQ(Str(info.systemName), "$LOCATION_system_name:#name=;");
  EXPECT_EQ(Str(info.jurisdiction), "$faction_UNDEFINED;");
}

// The order of choice is: the noFaction mark, then the second reference, then the first. Where
// none of them gives a record the key is Anarchy, unlike the "$faction_UNDEFINED;" of a failed
// lookup by id.
TEST_F(LocationTextsTest, FactionKeysPreferTheSecondReferenceAndNameNoFactionAnarchy) {
  const auto second = Faction(9, "$faction_Empire;");
  FactionReference both;
  both.first = home;
  both.second = second;
  EXPECT_EQ(Str(FactionDisplayKey(both)), "$faction_Empire;");
  FactionReference firstOnly;
  firstOnly.first = home;
  EXPECT_EQ(Str(FactionDisplayKey(firstOnly)), "$faction_Alliance;");
  FactionReference marked = both;
  // The mark wins although both references still have live records.
  marked.noFaction = true;
  EXPECT_EQ(Str(FactionDisplayKey(marked)), "$faction_Anarchy;");
  EXPECT_EQ(Str(FactionDisplayKey(FactionReference())), "$faction_Anarchy;");
  // A second reference whose record is gone is still the one used.
  FactionReference gone;
  gone.first = home;
  {
    // The only owner of this record ends with the block, which leaves gone.second expired but not
    // empty. The first reference must not take over, or the text would be Alliance.
    auto expired = Faction(10, "$faction_Gone;");
    gone.second = expired;
  }
  EXPECT_EQ(Str(FactionDisplayKey(gone)), "$faction_Anarchy;");
}

TEST_F(LocationTextsTest, BodiesShowOnlyInRangeStarsFarther) {
  const BodyAddress planet = AddBody(3, kBodyPlanet, 2);
  const BodyAddress star = AddBody(1, kBodyStar, 1);
  struct Case {
    BodyAddress body;
    double distance;
    const char* title;
  };
  // A planet is named below 3.0e8 and a star below 3.0e10. The limit itself is already out of
  // range: 2.9e8 shows the planet and 3.0e8 shows deep space, while the star is still named there.
  const Case cases[] = {
      {planet, 2.9e8, "&Piazzi 3"}, {planet, 3.0e8, "$LOCATION_deep_space;"}, {star, 3.0e8, "&Piazzi 3"},
      {star, 2.9e10, "&Piazzi 3"},  {star, 3.0e10, "$LOCATION_deep_space;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    LocationInfo info;
    BuildBodyLocationTexts(&info, services, At(c.body, c.distance), nullptr);
    EXPECT_EQ(Str(info.locationName), c.title);
    // The distance is shown on both sides of the limit; only the place name gives way.
    EXPECT_EQ(Str(info.distance), Str(FormatDistanceKey(true, static_cast<float>(c.distance))));
    EXPECT_EQ(Str(info.systemName), "$LOCATION_system_name:#name=Piazzi;");
  }
  // Out of range the block keeps the system texts, government as detail.
  LocationInfo far;
  // No scan provider is passed here, so the distance alone turns the body's block into a system
  // block.
  BuildBodyLocationTexts(&far, services, At(planet, 4e8), nullptr);
  EXPECT_EQ(far.type, 0u);
  EXPECT_EQ(Str(far.detailTwo), "$government_Democracy;");
  EXPECT_EQ(Str(far.jurisdiction), "$faction_Alliance;");
}

TEST_F(LocationTextsTest, AnUnknownBodyOrAnUnsetPlaceShowsDeepSpaceWithoutAWrongDistance) {
  LocationInfo info;
  // Body 40 was not added. The place has a distance of 10 from it, but without a body that number
  // would mean nothing, so the text stays empty.
  BuildBodyLocationTexts(&info, services, At(BodyAddress::Make(kHome, 40), 10.0), nullptr);
  EXPECT_EQ(Str(info.locationName), "$LOCATION_deep_space;");
  EXPECT_EQ(Str(info.distance), "");

  const BodyAddress planet = AddBody(3, kBodyPlanet, 2);
  // A NaN position is within no range, so the known planet is not named, and its distance is
  // written as 0 and not as "nan".
  BuildBodyLocationTexts(&info, services, At(planet, std::nan("")), nullptr);
  EXPECT_EQ(Str(info.locationName), "$LOCATION_deep_space;");
  EXPECT_EQ(Str(info.distance), "$DISTANCE:#value=0.000000;");
}

// The provider's answers are weighed in order: the record and level 0 first, then the scan state,
// then level 1 for the name and level 2 for the class.
TEST_F(LocationTextsTest, ScanStatesDecideTitleKindAndLines) {
  const BodyAddress planet = AddBody(3, kBodyPlanet, 2);
  struct Case {
    const char* name;
    bool hasRecord;
    bool level0;
    bool identified;
    bool detailed;
    int32_t state;
    const char* title;
    uint32_t type;
    bool scanning;
    const char* jurisdiction;
    const char* detail;
  };
  // A running scan (state 1) or decoding (state 2) hides the name even though level 1 is set; both
  // give type 5, but only state 1 sets the scanning flag. Once identified, the planet shows its
  // radius, 2500000 / 1000 = 2500 km, and with level 2 its class instead. Without a record or
  // level 0 the block falls back to deep space and the system's texts.
  const Case cases[] = {
      {"in progress", true, true, true, false, 1, "$EXT_PANEL_location_not_scanned;", 5, true,
       "$TARGET_PANEL_scan_in_progress;", "$TARGET_PANEL_scan_in_progress;"},
      {"decoding", true, true, true, true, 2, "$EXT_PANEL_location_not_scanned;", 5, false,
       "$TARGET_PANEL_scan_decoding;", "$TARGET_PANEL_scan_decoding;"},
      {"not identified", true, true, false, false, 0, "$EXT_PANEL_location_not_scanned;", 5, false,
       "$EXT_PANEL_location_not_scanned;", "$EXT_PANEL_location_not_scanned;"},
      {"identified", true, true, true, false, 0, "&Piazzi 3", 2, false, "$faction_Alliance;",
       "$KILOMETERS_DISTANCE:#value=2500.000000;"},
      {"detailed", true, true, true, true, 0, "&Piazzi 3", 2, false, "$faction_Alliance;",
       "$GALAXY_MAP_PLANETTITLE_IcyBody;"},
      {"no record", false, true, true, true, 0, "$LOCATION_deep_space;", 0, false, "$faction_Alliance;",
       "$government_Democracy;"},
      {"no level 0", true, false, true, true, 0, "$LOCATION_deep_space;", 0, false, "$faction_Alliance;",
       "$government_Democracy;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeScans scans;
    scans.hasRecord = c.hasRecord;
    scans.levels[0] = c.level0;
    scans.levels[1] = c.identified;
    scans.levels[2] = c.detailed;
    scans.state = c.state;
    LocationInfo info;
    // 1e6 is well inside a planet's range, so distance cannot be the reason for a deep space title
    // here.
    BuildBodyLocationTexts(&info, services, At(planet, 1e6), &scans);
    EXPECT_EQ(Str(info.locationName), c.title);
    EXPECT_EQ(info.type, c.type);
    EXPECT_EQ(info.scanInProgress, c.scanning);
    EXPECT_EQ(Str(info.jurisdiction), c.jurisdiction);
    EXPECT_EQ(Str(info.detailOne), c.jurisdiction);
    EXPECT_EQ(Str(info.detailTwo), c.detail);
    // The scan state has no influence on the distance text, not even where the place is not named.
    EXPECT_EQ(Str(info.distance), "$DISTANCE:#value=1000000.000000;");
  }
}

// The category decides the type number and the kind decides what the detail line says. No provider
// is passed, so the bodies count as identified.
TEST_F(LocationTextsTest, IdentifiedBodiesGiveTheirKindsDetail) {
  types.records[2].classification = 4;
  types.records[3].classification = 9;
  struct Case {
    uint32_t kind;
    int32_t category;
    uint16_t typeIndex;
    const char* model;
    uint32_t type;
    const char* detail;
  };
  // The two Tavrek stations differ in category and type record, and only the second takes its text
  // from the model. Without a type record the model name alone is matched, ignoring case
  // ("oUtPoSt") and as a whole: "OutpostMiningX" finds nothing although it starts with a known
  // name. Rings, clusters and the remaining kinds have no detail.
  const Case cases[] = {
      {kBodyStar, 1, 0xFFFF, "", 1, "$GALAXY_MAP_STARCLASS_SHORT_K;"},
      {kBodyStation, 6, 2, "Tavrek", 7, "$outpostmilitary_name;"},
      {kBodyStation, 5, 3, "Tavrek", 4, "$TAVREK_NAME;"},
      {kBodyStation, 6, 0xFFFF, "oUtPoSt", 7, "$outpost_name;"},
      {kBodyStation, 5, 0xFFFF, "", 4, ""},
      {kBodyStation, 5, 0xFFFF, "varsic", 4, "$OLMIRAVARSIC_NAME;"},
      {kBodyStation, 5, 0xFFFF, "OutpostMiningX", 4, ""},
      {kBodyRing, 4, 0xFFFF, "", 3, ""},
      {kBodyKind5, 3, 0xFFFF, "", 5, ""},
      {kBodyCluster, 9, 0xFFFF, "", 3, ""},
      {kBodyPairCentre, 0, 0xFFFF, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    SCOPED_TRACE(c.kind);
    const BodyAddress body = AddBody(5, c.kind, c.category);
    // Changed in the stored facts after AddBody, which leaves both station fields at their
    // defaults.
    galaxy.bodies[body.Value()].stationTypeIndex = c.typeIndex;
    galaxy.bodies[body.Value()].stationModel = oStringA(c.model);
    LocationInfo info;
    BuildBodyLocationTexts(&info, services, At(body, 1e5), nullptr);
    EXPECT_EQ(info.type, c.type);
    EXPECT_EQ(Str(info.detailTwo), c.detail);
  }
  // Two categories that the table above has no row for.
  EXPECT_EQ(LocationKindOfCategory(8), 6u);
  EXPECT_EQ(LocationKindOfCategory(7), 5u);
}

TEST_F(LocationTextsTest, TargetBlocksAreTheSystemsOrTheBodysWithTheGivenDistance) {
  const BodyAddress planet = AddBody(3, kBodyPlanet, 2);
  NavigationTargetRecord system;
  // Kind 2 is a system target and kind 1 a body target. The record is otherwise the same in both
  // halves, so the differences in the block come from the kind.
  system.kind = 2;
  system.location = At(planet, 1e6);
  LocationInfo info;
  // 2^50, a power of two that a float holds exactly, so the text must show every digit. It also
  // differs from the 1e6 in the location, which proves that the given distance is used.
  BuildTargetLocationTexts(&info, services, system, nullptr, 1125899906842624.0f);
  EXPECT_EQ(Str(info.locationName), "");  // a system has no place name
  EXPECT_EQ(Str(info.systemName), "$LOCATION_system_name:#name=Piazzi;");
  EXPECT_EQ(Str(info.distance), "$DISTANCE:#value=1125899906842624.000000;");

  NavigationTargetRecord body = system;
  body.kind = 1;
  // Again the caller's 1234 is shown, not the 1e6 that the position would give.
  BuildTargetLocationTexts(&info, services, body, nullptr, 1234.0f);
  EXPECT_EQ(Str(info.locationName), "&Piazzi 3");
  EXPECT_EQ(info.type, 2u);
  EXPECT_EQ(Str(info.distance), "$DISTANCE:#value=1234.000000;");
}

// Reads facts straight from generated bodies, without a galaxy. Fields that a kind does not have
// keep their defaults.
TEST(LocationBodyFacts, GeneratedBodiesGiveNameClassRadiusAndStationType) {
  std::unique_ptr<StarBody> star(new StarBody(nullptr, nullptr, nullptr));
  star->name = oStringA("Sol");
  // The class keys take the class letters, or a giant's text, never the
  // full class with its digit and luminosity.
  star->classText = oStringA("G2 V");
  star->starKind = 4;
  star->luminosityClass = 18;
  // The class text "G2 V" is reduced to "G", since it becomes part of a key such as
  // "$GALAXY_MAP_STARCLASS_SHORT_K;".
  LocationBodyFacts facts = GalaxyLocationTextSource::FactsOf(*star, nullptr);
  EXPECT_EQ(facts.kind, static_cast<uint32_t>(kBodyStar));
  EXPECT_EQ(facts.category, 1);
  EXPECT_EQ(Str(facts.name), "Sol");
  EXPECT_EQ(Str(facts.starClass), "G");
  // The same star with another kind and luminosity class. classText still says "G2 V", so the
  // giant's text has to come from these two numbers.
  star->starKind = 5;
  star->luminosityClass = 6;
  EXPECT_EQ(Str(GalaxyLocationTextSource::FactsOf(*star, nullptr).starClass), "K_OrangeGiant");

  std::unique_ptr<PlanetBody> planet(new PlanetBody(nullptr, nullptr, nullptr));
  planet->radius = 6371000.0;
  planet->classRecord.planetClass = 200;  // no row: no class name
  facts = GalaxyLocationTextSource::FactsOf(*planet, nullptr);
  EXPECT_EQ(facts.radius, 6371000.0);
  EXPECT_EQ(Str(facts.planetClassName), "");
  // A class row gives its type key, which the title key is made of.
  StartClassTables();
  // Rows can be read between StartClassTables and StopClassTables, so both lookups stay inside
  // that pair.
  planet->classRecord.planetClass = 0;
  EXPECT_EQ(Str(GalaxyLocationTextSource::FactsOf(*planet, nullptr).planetClassName), "Terrestrial_EarthLike");
  planet->classRecord.planetClass = 18;
  EXPECT_EQ(Str(GalaxyLocationTextSource::FactsOf(*planet, nullptr).planetClassName), "Jovian_Helium");
  StopClassTables();

  std::unique_ptr<StationBody> station(new StationBody(nullptr, nullptr, nullptr));
  station->typeIndex = 4;
  station->typeName = oStringA("Outpost");
  // The type index and the model name are both carried over; the detail line of a station is
  // chosen from the two.
  facts = GalaxyLocationTextSource::FactsOf(*station, nullptr);
  EXPECT_EQ(facts.stationTypeIndex, 4);
  EXPECT_EQ(Str(facts.stationModel), "Outpost");
  EXPECT_EQ(facts.category, 6);

  // No system access and no star systems: nothing found, nothing available.
  const GalaxyLocationTextSource none(nullptr, nullptr, nullptr);
  // Starts as true, so the check below proves that the call writes false and does not merely leave
  // the variable alone.
  bool available = true;
  EXPECT_EQ(Str(none.SystemStarName(kHome, &available)), "");
  EXPECT_FALSE(available);
  EXPECT_FALSE(none.FindBody(BodyAddress::Make(kHome, 1), &facts));
}

class FakeExploration final : public IExplorationData {
 public:
  bool TracksBodyKind(uint32_t) const override { return true; }
  bool FindBody(uint64_t body, ExplorationBodyRecord* out) const override {
    // A body without an entry has no record, which is a different answer from a record whose flags
    // are false.
    auto it = records.find(body);
    if (it == records.end()) return false;
    *out = it->second;
    return true;
  }
  std::map<uint64_t, ExplorationBodyRecord> records;
};

TEST(LocationKnowledge, LocationTypesFallInTheirGroups) {
  FakeExploration exploration;
  // The first flag makes a body known and the second makes it scanned. Body 1 has both, body 2 is
  // known but not scanned, and body 3 is scanned without being known, which must not be enough.
  exploration.records[1] = {true, true};
  exploration.records[2] = {true, false};
  exploration.records[3] = {false, true};
  struct Case {
    uint32_t locationType;
    int32_t kind;
    uint64_t body;
    uint8_t flag;
    bool known;
    const char* label;
    int32_t type;
    int32_t scanned;
  };
  // Type 0 goes by the destination's kind: 2 is known, 1 is not, even with a record and the flag.
  // Types 1 and 2 go by the body's record; an unscanned body 2 is known but labelled as not
  // scanned, with type 5. Type 7 needs only the flag, with no body at all. Types 3, 4 and 10 stay
  // unknown although body 1 and the flag would both speak for them.
  const Case cases[] = {
      {0, 2, 0, 0, true, "Dest", 0, 1}, {0, 1, 1, 1, false, "", 0, 0},
      {1, 1, 1, 0, true, "Dest", 1, 1}, {2, 1, 2, 0, true, "$EXT_PANEL_location_not_scanned;", 5, 0},
      {5, 1, 3, 0, false, "", 0, 0},    {9, 1, 9, 0, false, "", 0, 0},
      {3, 1, 1, 1, false, "", 0, 0},    {4, 2, 1, 1, false, "", 0, 0},
      {7, 1, 0, 1, true, "Dest", 7, 1}, {8, 1, 1, 0, false, "", 0, 0},
      {10, 2, 1, 1, false, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locationType);
    NavigationDestination destination;
    destination.locationType = c.locationType;
    destination.kind = c.kind;
    destination.body = c.body;
    destination.knownFlag = c.flag;
    destination.name = oStringA("Dest");
    oStringA label;
    int32_t type = 0;
    int32_t scanned = 0;
    // For an unknown destination the expected values equal the ones set just above: an empty label
    // and zeros.
    EXPECT_EQ(IsLocationKnown(&exploration, destination, &label, &type, &scanned), c.known);
    EXPECT_EQ(Str(label), c.label);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(scanned, c.scanned);
  }
  NavigationDestination body;
  body.locationType = 1;
  body.body = 1;
  oStringA label;
  int32_t type = -1;
  int32_t scanned = -1;
  // Without exploration data a body cannot be known. Starting from -1, unlike the zeros in the
  // loop, shows that the type is left untouched.
  EXPECT_FALSE(IsLocationKnown(nullptr, body, &label, &type, &scanned));
  EXPECT_EQ(type, -1);
}

// Fixes the names and the order of the fields, since they are read back by index as well as by
// name.
TEST(LocationInfoObject, MakesTheTenFieldsInOrder) {
  // MakeLocationInfo takes its values from this pool, so the pool must exist first. The inner
  // block drops them again before the live count is checked.
  ASSERT_TRUE(UIValuePool::Create(64));
  {
    LocationInfo info;
    info.type = 7;
    // The texts all differ, so two swapped fields would show.
    info.locationName = oStringA("&Jarrett Hub");
    info.systemName = oStringA("$LOCATION_system_name:#name=Piazzi;");
    info.jurisdiction = oStringA("$faction_Alliance;");
    info.government = oStringA("$government_Democracy;");
    info.economy = oStringA("$economy_Industrial;");
    info.distance = oStringA("$DISTANCE:#value=12.000000;");
    info.detailOne = oStringA("one");
    info.detailTwo = oStringA("two");
    info.scanInProgress = true;
    const UIValueRef made = UIData::MakeLocationInfo(info);
    ASSERT_NE(made.Get(), nullptr);
    const auto* object = static_cast<const UIDataObject*>(made.Get());
    // Stops the test on a wrong count, since the loop below reads ten fields by index.
    ASSERT_EQ(object->FieldCount(), 10u);
    const char* const names[] = {"type",    "locationName", "systemName", "jurisdiction", "government",
                                 "economy", "distance",     "detailOne",  "detailTwo",    "scanInProgress"};
    // Null marks the two fields that are not texts, the type and the scanning flag; they are
    // checked after the loop by their own kinds.
    const char* const texts[] = {nullptr,
                                 "&Jarrett Hub",
                                 "$LOCATION_system_name:#name=Piazzi;",
                                 "$faction_Alliance;",
                                 "$government_Democracy;",
                                 "$economy_Industrial;",
                                 "$DISTANCE:#value=12.000000;",
                                 "one",
                                 "two",
                                 nullptr};
    for (uint32_t i = 0; i < 10; ++i) {
      SCOPED_TRACE(names[i]);
      EXPECT_STREQ(object->FieldName(i), names[i]);
      if (texts[i] != nullptr) {
        EXPECT_EQ(Str(object->FieldValue(i)->AsStringA()), texts[i]);
      }
    }
    EXPECT_EQ(object->FieldValue(0)->AsUInt(), 7u);
    EXPECT_TRUE(object->FieldValue(9)->AsBool());
  }
  // Zero here means that the object released its fields together with itself.
  EXPECT_EQ(UIValuePool::LiveValues(), 0);
  UIValuePool::Destroy();
}

}  // namespace
