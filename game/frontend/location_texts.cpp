/*
 * Builds the blocks of text keys that describe a location: names, faction, government, economy,
 * distance and two detail lines. A body's block starts as its system's block and is then
 * overwritten step by step as far as range and scan knowledge allow; each early return leaves what
 * was set so far as the answer. A navigation target uses one of these two builders and gets its
 * own distance. The galaxy source turns a missing service, system or body into a plain "not
 * available", and the finished block is copied into a UI data object by field index.
 */
#include "game/frontend/location_texts.h"

#include <strings.h>

#include <cmath>

#include "galaxy/generatordata/planet_class_table.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_request.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/system_body.h"
#include "game/frontend/value_keys.h"
#include "game/interfaces/body_scan_provider.h"
#include "game/interfaces/exploration_data.h"

namespace location_texts {

constexpr const char* kUndefinedGovernment = "$Government_Undefined;";
constexpr const char* kUndefinedEconomy = "$Economy_Undefined;";
constexpr const char* kNotScanned = "$EXT_PANEL_location_not_scanned;";
// Stars are shown this far, other bodies only nearer than kBodyRange.
constexpr float kStarRange = 3e10f;
constexpr float kBodyRange = 3e8f;

// Indexed by a station type's classification, so the order matters, and the bound of 5 in
// StationKindKey has to follow the size of this array.
const char* const kOutpostKeys[6] = {
    "$outpostscientific_name;", "$outpostcommercial_name;", "$outpostcivilian_name;",
    "$outpostindustrial_name;", "$outpostmilitary_name;",   "$outpostmining_name;",
};

struct ModelRow {
  const char* model;
  const char* key;
};
// First match wins, ignoring case.
const ModelRow kModelRows[] = {
    {"Tavrek", "$TAVREK_NAME;"},
    {"Olmira", "$OLMIRACYLINDER_NAME;"},
    {"Pelquin", "$PELQUINSPHERE_NAME;"},
    {"Varsic", "$OLMIRAVARSIC_NAME;"},
    {"OutpostScientific", "$outpostscientific_name;"},
    {"OutpostCommercial", "$outpostcommercial_name;"},
    {"OutpostCivilian", "$outpostcivilian_name;"},
    {"OutpostIndustrial", "$outpostindustrial_name;"},
    {"OutpostMilitary", "$outpostmilitary_name;"},
    {"OutpostMining", "$outpostmining_name;"},
    {"Outpost", "$outpost_name;"},
};

// Prefix "$government_" and name "Democracy" give "$government_Democracy;". An empty name still
// gives the prefix and the semicolon, so callers that need another text for that case use
// NamedOrUndefined.
oStringA Token(const char* prefix, const oStringA& name) {
  oStringA out(prefix);
  out.Append(name);
  out.AppendChar(';');
  return out;
}

// "<prefix><name>;", or the undefined text when the name is empty.
oStringA NamedOrUndefined(const char* prefix, const oStringA& name, const char* undefined) {
  return name.Length() == 0 ? oStringA(undefined) : Token(prefix, name);
}

const char* TextOf(const oStringA& text) { return text.Text() != nullptr ? text.Text() : ""; }

}  // namespace location_texts

// --- the galaxy's source ----------------------------------------------------------------

oStringA GalaxyLocationTextSource::SystemStarName(SystemAddress system, bool* available) const {
  *available = false;
  // Without system access the answer is an empty name with *available false.
  if (access_ == nullptr) return oStringA();
  const SystemRequestRef request = access_->GetSystem(system);
  *available = request.Resolve();
  // The name is returned whether or not the request resolved; *available is what tells the caller
  // if the system's data is there.
  return request.GetName();
}

bool GalaxyLocationTextSource::FindBody(BodyAddress body, LocationBodyFacts* out) const {
  // On either failure *out stays untouched, so callers may read it only after true.
  if (systems_ == nullptr) return false;
  const SystemBodyRef found = systems_->FindBody(body);
  if (!found) return false;
  *out = FactsOf(*found.Get(), stationTypes_);
  return true;
}

LocationBodyFacts GalaxyLocationTextSource::FactsOf(const SystemBody& body, const IStationTypes* stationTypes) {
  LocationBodyFacts facts;
  facts.kind = body.Kind();
  facts.category = BodyCategory(stationTypes, body);
  facts.name = body.name;
  // The kind decides which downcast is valid. Facts that belong to other kinds keep their
  // defaults, so readers have to look at kind first.
  switch (body.Kind()) {
    case kBodyStar: {
      // The class text of the galaxy map's star class keys: the giant and
      // supergiant texts, else the class letters ("G", not "G2 V").
      const auto& star = static_cast<const StarBody&>(body);
      facts.starClass = oStringA(StarClassText(star.starKind, star.luminosityClass));
    } break;
    case kBodyPlanet: {
      const auto& planet = static_cast<const PlanetBody&>(body);
      facts.radius = planet.radius.Get();
      // A class without a key leaves the name at its default; the test also keeps a null pointer
      // out of the string constructor.
      if (const char* key = PlanetClassKey(planet.classRecord.planetClass)) facts.planetClassName = oStringA(key);
      break;
    }
    case kBodyStation: {
      const auto& station = static_cast<const StationBody&>(body);
      facts.stationTypeIndex = station.typeIndex;
      facts.stationModel = station.typeName;
      break;
    }
    default:
      break;
  }
  return facts;
}

// --- keys ---------------------------------------------------------------------------------

oStringA FactionDisplayKey(const FactionReference& faction) {
  // A reference marked as no faction and one whose record can no longer be locked both end in the
  // anarchy key. The local shared pointer keeps the record alive while its name is read.
  const std::shared_ptr<const FactionRecord> record = faction.noFaction ? nullptr : faction.Lock();
  return record != nullptr ? record->name : oStringA("$faction_Anarchy;");
}

oStringA StationKindKey(const IStationTypes* stationTypes, uint16_t typeIndex, const oStringA& modelName) {
  // The type table goes first. Index 0xFFFF, a missing table, an unknown type and a classification
  // above 5 all fall through to the model name.
  if (typeIndex != 0xFFFF && stationTypes != nullptr) {
    const StationTypeRecord* record = stationTypes->FindStationType(typeIndex);
    if (record != nullptr && record->classification <= 5) {
      return oStringA(location_texts::kOutpostKeys[record->classification]);
    }
  }
  if (modelName.Length() != 0) {
    for (const location_texts::ModelRow& row : location_texts::kModelRows) {
      // The whole name has to match, so the "Outpost" row does not catch "OutpostMining" or a
      // longer name such as "OutpostLarge".
      if (strcasecmp(modelName.Text(), row.model) == 0) return oStringA(row.key);
    }
  }
  // Neither way gave a key: the caller shows an empty detail.
  return oStringA();
}

const char* PlanetClassKey(int32_t planetClass) {
  // The tests run left to right, so the row is read only once the table exists and the index is in
  // range. Callers have to expect null.
  if (PlanetClassTable == nullptr || planetClass < 0 || static_cast<uint32_t>(planetClass) >= kPlanetClassCount ||
      PlanetClassTable[planetClass].typeKey == nullptr)
    return nullptr;
  return PlanetClassTable[planetClass].typeKey;
}

// Categories 0 to 2 keep their number and the rest are remapped: 9 gives 3 and 6 gives 7.
// Everything not listed, 3 and 7 among them, becomes 5, the type that a body not yet scanned also
// gets.
uint32_t LocationKindOfCategory(int32_t category) {
  switch (category) {
    case 0:
    case 1:
    case 2:
      return static_cast<uint32_t>(category);
    case 4:
    case 9:
      return 3;
    case 5:
      return 4;
    case 6:
      return 7;
    case 8:
      return 6;
    default:
      return 5;
  }
}

// --- blocks -------------------------------------------------------------------------------

void BuildSystemLocationTexts(LocationInfo* out, const LocationTextServices& services, SystemAddress system,
                              const BodyScanProvider* scans) {
  using namespace location_texts;
  *out = LocationInfo();
  bool available = false;
  const oStringA starName =
      services.galaxy != nullptr ? services.galaxy->SystemStarName(system, &available) : oStringA();

  // Without a provider everything shows; with one, its answer decides while
  // the system's data is there, else the system shows as not known.
  bool show = true;
  // Three outcomes follow from the two flags. With both set the real data is shown; with show
  // alone the undefined keys are shown; without show, government, economy and jurisdiction keep
  // their defaults.
  bool known = true;
  if (scans != nullptr) {
    // Cleared first, because the provider is not asked while the system's data is missing; the
    // system then shows with undefined keys.
    known = false;
    show = available ? scans->MayShowSystem(system, &known) : true;
  }

  out->systemName = Token("$LOCATION_system_name:#name=", starName);
  out->type = 0;
  if (show && known) {
    SystemDataRecord data;
    const bool hasData = services.systemData != nullptr && services.systemData->GetSystemData(system, &data);
    // Without a record an empty name is passed, which selects the undefined key; a record with an
    // empty field ends the same way.
    out->government = NamedOrUndefined("$government_", hasData ? data.government : oStringA(), kUndefinedGovernment);
    out->economy = NamedOrUndefined("$economy_", hasData ? data.economy : oStringA(), kUndefinedEconomy);
    // For the system the player is in, the location service supplies the faction; for other
    // systems it is looked up by the key in the system's record.
    if (services.location != nullptr && services.location->GetCurrentSystem() == system) {
      out->jurisdiction = FactionDisplayKey(services.location->GetSystemFaction());
    } else {
      const FactionKey key = hasData ? data.faction : FactionKey::None();
      const std::shared_ptr<const FactionRecord> record =
          services.factions != nullptr ? services.factions->FindById(key.Id()).lock() : nullptr;
      // A faction that cannot be found reads as undefined here, while the branch for the current
      // system gives the anarchy key through FactionDisplayKey.
      out->jurisdiction = record != nullptr ? record->name : oStringA("$faction_UNDEFINED;");
    }
  } else if (show) {
    out->government = oStringA(kUndefinedGovernment);
    out->economy = oStringA(kUndefinedEconomy);
    out->jurisdiction = oStringA(kUndefinedGovernment);
  }
  // Copied last, when all the branches above have settled the two source fields.
  out->detailOne = out->jurisdiction;
  out->detailTwo = out->government;
}

void BuildBodyLocationTexts(LocationInfo* out, const LocationTextServices& services, const BodyFrameLocation& location,
                            const BodyScanProvider* scans) {
  using namespace location_texts;
  const BodyAddress bodyAddress = location.Body();
  // Has to come first, since it resets the whole block; anything written before it would be lost.
  BuildSystemLocationTexts(out, services, bodyAddress.System(), scans);
  out->locationName = oStringA("$LOCATION_deep_space;");
  out->type = 0;
  out->detailTwo = out->government;

  LocationBodyFacts body;
  // A body that cannot be found leaves the system's texts with the deep space name, and no
  // distance is written.
  if (services.galaxy == nullptr || !services.galaxy->FindBody(bodyAddress, &body)) return;

  // The offset from the viewer to the body, narrowed to floats. An unset
  // place has no finite offset: it reads as no distance.
  const float x = static_cast<float>(location.position[0]);
  const float y = static_cast<float>(location.position[1]);
  const float z = static_cast<float>(location.position[2]);
  float distance = std::sqrt(x * x + y * y + z * z);
  if (!std::isfinite(distance)) distance = 0.0f;
  out->distance = FormatDistanceKey(true, distance);
  // At a distance of 1e9 a star is in range and a planet is not; both limits are exclusive. IsSet
  // is needed because an unset place has just been given distance 0, which would pass either test.
  const bool inRange = location.IsSet() && ((body.kind == kBodyStar && distance < kStarRange) || distance < kBodyRange);
  if (!inRange) return;

  int32_t state = 0;
  bool identified = true;
  bool detailed = false;
  // Without a provider the body counts as identified but not detailed, so a planet shows its
  // radius and not its class.
  if (scans != nullptr) {
    bool levels[4] = {false, false, false, false};
    // A body without the first level stays "deep space", though its distance is already filled in.
    if (!scans->GetScanLevels(bodyAddress, levels) || !levels[0]) return;
    state = scans->GetScanState(bodyAddress);
    out->scanInProgress = state == 1;
    identified = levels[1];
    detailed = levels[2];
  }

  // Set ahead of the next two checks, so that a running scan and an unidentified body both return
  // with this name and type.
  out->locationName = oStringA(kNotScanned);
  out->type = 5;
  // The scan text replaces the jurisdiction and both details, even for a body whose levels are
  // already known.
  if (state == 1 || state == 2) {
    const oStringA text(state == 1 ? "$TARGET_PANEL_scan_in_progress;" : "$TARGET_PANEL_scan_decoding;");
    out->jurisdiction = text;
    out->detailOne = text;
    out->detailTwo = text;
    return;
  }
  if (!identified) {
    out->jurisdiction = oStringA(kNotScanned);
    out->detailOne = oStringA(kNotScanned);
    out->detailTwo = oStringA(kNotScanned);
    return;
  }
  // Asked only for an identified body. It replaces the system's jurisdiction, and detailOne has to
  // be copied again below to follow it.
  out->jurisdiction = FactionDisplayKey(services.location != nullptr ? services.location->GetBodyFaction(bodyAddress)
                                                                     : FactionReference());
  out->locationName = oStringA("&");
  out->locationName.Append(body.name);
  out->type = LocationKindOfCategory(body.category);
  out->detailOne = out->jurisdiction;
  // Only detailTwo depends on the kind of body, and only planets look at the detailed level.
  switch (body.kind) {
    case kBodyStar:
      out->detailTwo = Token("$GALAXY_MAP_STARCLASS_SHORT_", body.starClass);
      break;
    case kBodyPlanet:
      // The radius is scaled by 0.001 for the kilometre text: 6371000 gives
      // "$KILOMETERS_DISTANCE:#value=6371.000000;". The inner cast rounds to float precision, and
      // the outer one matches what "%f" takes.
      out->detailTwo = detailed ? Token("$GALAXY_MAP_PLANETTITLE_", body.planetClassName)
                                : oStringA::FromFormat("$KILOMETERS_DISTANCE:#value=%f;",
                                                       static_cast<double>(static_cast<float>(body.radius * 0.001)));
      break;
    case kBodyStation:
      out->detailTwo = StationKindKey(services.stationTypes, body.stationTypeIndex, body.stationModel);
      break;
    default:
      out->detailTwo = oStringA();
      break;
  }
}

void BuildTargetLocationTexts(LocationInfo* out, const LocationTextServices& services,
                              const NavigationTargetRecord& target, const BodyScanProvider* scans, float distance) {
  LocationInfo block;
  // Kind 2 is described as a system; every other kind goes through the body texts.
  if (target.kind == 2) {
    BuildSystemLocationTexts(&block, services, target.location.System(), scans);
  } else {
    BuildBodyLocationTexts(&block, services, target.location, scans);
  }
  *out = block;
  // Written after the block is copied, or it would be overwritten. The caller's distance changes
  // this text alone: whether the body is in range was decided above from the target's own
  // position.
  out->distance = FormatDistanceKey(true, distance);
}

// --- knowledge ----------------------------------------------------------------------------

bool IsLocationKnown(const IExplorationData* exploration, const NavigationDestination& destination, oStringA* label,
                     int32_t* type, int32_t* scanned) {
  // The knowledge group of each location type: 0 a system, 1 the
  // exploration data, 2 the destination's flag, 3 never.
  static constexpr uint8_t kGroups[10] = {0, 1, 1, 3, 3, 1, 1, 2, 2, 1};
  // Keeps the index inside the ten groups. Whenever the function returns false, the three outputs
  // are left as they were.
  if (destination.locationType >= 10) return false;
  bool known = false;
  bool isScanned = false;
  switch (kGroups[destination.locationType]) {
    case 0:
      known = destination.kind == 2;
      isScanned = known;
      break;
    case 1: {
      ExplorationBodyRecord record;
      // The order counts: the record is filled by FindBody and may be asked only after that
      // succeeded.
      known = exploration != nullptr && exploration->FindBody(destination.body, &record) && record.IsKnown();
      isScanned = known && record.GetState(1);
      break;
    }
    case 2:
      // For these types the flag settles both answers, so a known destination also counts as
      // scanned.
      known = destination.knownFlag != 0;
      isScanned = known;
      break;
    default:
      break;
  }
  // From here the location is known but perhaps not scanned. A body of type 1 without the scanned
  // state gives the "not scanned" label, type 5 and scanned 0; with it, its own name, type 1 and
  // scanned 1.
  if (!known) return false;
  *label = isScanned ? destination.name : oStringA(location_texts::kNotScanned);
  *type = isScanned ? static_cast<int32_t>(destination.locationType) : 5;
  *scanned = isScanned ? 1 : 0;
  return true;
}

// --- data object --------------------------------------------------------------------------

UIValueRef UIData::MakeLocationInfo(const LocationInfo& info) {
  UIRef<UIDataObject> object = UIDataObject10::Create();
  // A failed creation is handed on as a null value, which the caller has to expect.
  if (!object) return nullptr;
  // The indexes 0 to 9 are each used once and fill the ten fields, so a further field needs a
  // larger object.
  object->SetUIntField(0, "type", info.type);
  object->SetCountedStringField(1, "locationName", info.locationName);
  object->SetCountedStringField(2, "systemName", info.systemName);
  object->SetCountedStringField(3, "jurisdiction", info.jurisdiction);
  object->SetCountedStringField(4, "government", info.government);
  object->SetCountedStringField(5, "economy", info.economy);
  object->SetCountedStringField(6, "distance", info.distance);
  object->SetCountedStringField(7, "detailOne", info.detailOne);
  object->SetCountedStringField(8, "detailTwo", info.detailTwo);
  object->SetBoolField(9, "scanInProgress", info.scanInProgress);
  return object;
}
