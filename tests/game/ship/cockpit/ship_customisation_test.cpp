// The customisation of spawned computer ships: the rules as tables (role
// names, profiles, skill tiers, loadout patterns, name keys, initials,
// start-location kinds, bounty scaling), then the steps on a small world:
// a location with its installations and star-system factions, a spawner
// beneath it and a ship of recording parts.
#include "game/ship/cockpit/ship_customisation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systemscene/customisation_commands.h"
#include "galaxy/systemscene/replicated_location_values.h"
#include "game/factions/faction_registry.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/generic_param_services.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/law_services.h"
#include "game/interfaces/loadout_catalogue.h"
#include "game/interfaces/location_catalogue.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/location_membership.h"
#include "game/interfaces/npc_name_generator.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_livery.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/station_docking.h"
#include "game/interfaces/supercruise.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/symbol.h"
#include "tests/game/factions/recording_faction_member.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace ship_customisation_test {

namespace Rules = ShipCustomisationRules;

// --- The rules ---------------------------------------------------------------

TEST(ShipCustomisationRules, RoleNamesAreTheFirstListedRoleInThePattern) {
  // The order of the role list decides, not the order in the pattern: "*Military*Police*" gives
  // "Police" although Military stands first in the text. The other rows fix that case does not
  // matter, that a role may be part of a longer word ("MinerDocked"), and that a pattern without a
  // listed role gives an empty string rather than null, since EXPECT_STREQ compares text.
  const struct {
    const char* pattern;
    const char* role;
  } cases[] = {
      {"*Trader*", "Trader"},
      {"*bounty hunter*", "Bounty Hunter"},
      {"Escort", ""},
      {"*Capital*", ""},
      {"*Military*Police*", "Police"},
      {"MinerDocked", "Miner"},
      {"*Smuggler*Pirate*", "Pirate"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_STREQ(Rules::RoleNameOf(c.pattern), c.role);
  }
}

// One row per role, compared exactly: the floats are plain figures copied into the profile, so no
// tolerance is needed. A new profile field that differs by role should get a column here. An
// unknown pattern is a valid input and yields zero chances, zero weights and the default group
// count of 2.
TEST(ShipCustomisationRules, ProfilesByRole) {
  const struct {
    const char* pattern;
    float cargoMax, cargoChance, shareB, chanceA, chanceB, wearMax, groupChance;
    int32_t groupCount, firstTierWeight;
    // The weight at index 8 of locationKindWeights, that is, for start-location kind 8. Two of the
    // listed roles, bounty hunter and military, give it a weight above 0.
    float kind8;
  } cases[] = {
      {"*Trader*", 1.0f, 1.0f, 0.0f, 0.0f, 0.1f, 0.5f, 0.25f, 2, 20, 0.0f},
      {"*Smuggler*", 1.0f, 1.0f, 0.7f, 0.4f, 0.6f, 1.0f, 0.0f, 2, 20, 0.0f},
      {"*Bounty Hunter*", 0.3f, 0.5f, 0.0f, 0.0f, 0.1f, 0.5f, 0.0f, 2, 10, 0.25f},
      {"*Pirate*", 0.4f, 1.0f, 0.0f, 1.0f, 0.6f, 1.0f, 0.0f, 2, 10, 0.0f},
      {"*Military*", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2, 0, 0.25f},
      {"*Capital*", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 12, 0, 0.0f},
      {"*Commuter*", 0.4f, 0.6f, 0.0f, 0.05f, 0.05f, 0.5f, 0.0f, 2, 20, 0.0f},
      {"Unknown", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2, 0, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    // A new profile and list for each row, so that a figure left by the role before cannot make a
    // row pass.
    ShipRoleProfile profile;
    std::vector<ModelPaintCount> paints;
    Rules::LoadRoleProfile(c.pattern, &profile, &paints);
    // The two bounty ranges are the same for every row, even where both chances are 0. Whether a
    // ship gets a bounty is decided by the chances alone, not by an empty range.
    EXPECT_EQ(profile.bountyRangeA[0], 1500);
    EXPECT_EQ(profile.bountyRangeA[1], 3500);
    EXPECT_EQ(profile.bountyRangeB[0], 700);
    EXPECT_EQ(profile.bountyRangeB[1], 2000);
    EXPECT_EQ(profile.cargoFillMax, c.cargoMax);
    EXPECT_EQ(profile.cargoChance, c.cargoChance);
    EXPECT_EQ(profile.cargoShares[1], c.shareB);
    EXPECT_EQ(profile.bountyChanceA, c.chanceA);
    EXPECT_EQ(profile.bountyChanceB, c.chanceB);
    EXPECT_EQ(profile.wearMax, c.wearMax);
    EXPECT_EQ(profile.groupMemberChance, c.groupChance);
    EXPECT_EQ(profile.groupMemberCount, c.groupCount);
    EXPECT_EQ(profile.skillTierWeights[0], c.firstTierWeight);
    EXPECT_EQ(profile.locationKindWeights[8], c.kind8);
    // Skill tiers are picked with a roll from 1 to 100 over these nine weights, so they must add
    // up to 100, or to 0 for a role without tiers. A sum of 90 would leave the rolls 91 to 100
    // without a tier of their own.
    int32_t sum = 0;
    for (int32_t w : profile.skillTierWeights) sum += w;
    EXPECT_TRUE(sum == 0 || sum == 100) << sum;
    // In this table the pirate row alone brings a paint count; the other roles must leave the list
    // empty.
    EXPECT_EQ(paints.size(), std::string(c.pattern) == "*Pirate*" ? 1u : 0u);
  }
  ShipRoleProfile pirate;
  std::vector<ModelPaintCount> paints;
  Rules::LoadRoleProfile("*Pirate*", &pirate, &paints);
  ASSERT_EQ(paints.size(), 1u);
  EXPECT_STREQ(paints[0].model.Text(), "KestrelMkIII");
  EXPECT_EQ(paints[0].count, 8);
}

// Three small rules that chain in the world tests: a roll picks a tier, the tier gives a skill
// from 0 to 1, and the skill gives the word used in loadout patterns.
TEST(ShipCustomisationRules, SkillTiersFollowTheRollOverTheWeights) {
  ShipRoleProfile trader;
  // The paint list may be null when the caller wants the profile alone.
  Rules::LoadRoleProfile("*Trader*", &trader, nullptr);
  // The roll counts from 1 and each tier takes as many rolls as its weight. The trader's first
  // weight is 20, so rolls 1 to 20 are tier 0; 21 to 40 are tier 1, 41 to 55 tier 2, and the last
  // tier keeps just 99 and 100. The rows sit on both sides of these edges to catch an off-by-one.
  const struct {
    int32_t roll, tier;
  } rolls[] = {{1, 0}, {20, 0}, {21, 1}, {40, 1}, {41, 2}, {55, 2}, {56, 3}, {98, 7}, {99, 8}, {100, 8}};
  for (const auto& r : rolls) EXPECT_EQ(Rules::SkillTierOf(trader.skillTierWeights, r.roll), r.tier) << r.roll;
  const int32_t none[9] = {};
  EXPECT_EQ(Rules::SkillTierOf(none, 41), 0) << "a role without weights gets tier 0";

  // The ends are exactly 0 and 1; the tiers between follow (2 * tier - 1) / 14, so tier 1 is 1/14
  // = 0.0714, tier 2 is 3/14 = 0.2143 and tier 7 is 13/14 = 0.9286. The table holds four decimals,
  // hence the tolerance of 5e-5 below.
  const struct {
    int32_t tier;
    float skill;
  } skills[] = {{0, 0.0f}, {1, 0.0714f}, {2, 0.2143f}, {7, 0.9286f}, {8, 1.0f}};
  for (const auto& s : skills) EXPECT_NEAR(Rules::SkillOfTier(s.tier), s.skill, 5e-5f) << s.tier;

  // Each limit belongs to the higher word: 0.29 is still "Harmless" and 0.3 is already
  // "Competent"; the next changes come at 0.6 and 0.9. Loadout names in the catalogue carry these
  // words, so changing one here means that the names no longer match.
  const struct {
    float skill;
    const char* word;
  } words[] = {{0.0f, "Harmless"}, {0.29f, "Harmless"}, {0.3f, "Competent"}, {0.6f, "Quorlan"},
               {0.89f, "Quorlan"}, {0.9f, "Vantor"},    {1.0f, "Vantor"}};
  for (const auto& w : words) EXPECT_STREQ(Rules::SkillTierWord(w.skill), w.word) << w.skill;
}

// Which part follows the ship's model depends on the role. Military patterns end in the superpower
// and ignore the skill, with no superpower read as Covenant; police patterns end after the model,
// whatever skill and superpower say; the others end in the skill word. The role's own blanks are
// dropped, so "Bounty Hunter" becomes "BountyHunter".
TEST(ShipCustomisationRules, LoadoutPatterns) {
  const struct {
    const char* role;
    float skill;
    ShipSuperpower superpower;
    const char* pattern;
  } cases[] = {
      {"*Military*", 0.0f, ShipSuperpower::kHegemony, "Military*Kestrel*Hegemonic*"},
      {"*Military*", 0.0f, ShipSuperpower::kConcord, "Military*Kestrel*Concord*"},
      {"*Military*", 0.0f, ShipSuperpower::kNone, "Military*Kestrel*Covenant*"},
      {"*Police*", 0.95f, ShipSuperpower::kConcord, "Police*Kestrel*"},
      {"*Trader*", 0.3f, ShipSuperpower::kNone, "Trader*Kestrel*Competent*"},
      {"*Trader*", 0.9f, ShipSuperpower::kNone, "Trader*Kestrel*Vantor*"},
      {"*Bounty Hunter*", 0.1f, ShipSuperpower::kNone, "BountyHunter*Kestrel*Harmless*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    EXPECT_STREQ(Rules::LoadoutPattern(c.role, "Kestrel", c.skill, c.superpower).Text(), c.pattern);
  }
}

class Catalogue final : public ILoadoutCatalogue {
 public:
  // Appends to the list without clearing it, so names the caller already holds stay in front.
  void GetLoadoutNames(std::vector<oStringA>& out) const override {
    for (const char* name : names) out.emplace_back(name);
  }
  // Plain pointers, not copies: the texts must outlive the catalogue, which string literals do.
  // The spawner part below uses the same class for its loadouts.
  std::vector<const char*> names;
};

TEST(ShipCustomisationRules, PickMatchingLoadoutDrawsOnlyAmongMatches) {
  Catalogue catalogue;
  catalogue.names = {"Military_Kestrel_Hegemonic_A", "Military_Kestrel_Hegemonic_B", "Military_Kestrel_Concord_A",
                     "Trader_Kestrel_Harmless"};
  // A set, because the test asks which names can come up and not how often. If both matches are
  // equally likely, 64 draws miss one of them with a chance of 2 / 2^64, so a missing name means
  // that the draw leaves it out.
  std::set<std::string> picked;
  for (int i = 0; i < 64; ++i)
    picked.insert(Rules::PickMatchingLoadout(&catalogue, "Military*Kestrel*Hegemonic*").Text());
  EXPECT_EQ(picked, (std::set<std::string>{"Military_Kestrel_Hegemonic_A", "Military_Kestrel_Hegemonic_B"}));
  // No match, no catalogue and an empty catalogue all give an empty name, which is how a caller
  // learns that there is no loadout to request. The null case must be handled before the names are
  // asked for.
  EXPECT_TRUE(Rules::PickMatchingLoadout(&catalogue, "Police*Kestrel*").IsEmpty());
  EXPECT_TRUE(Rules::PickMatchingLoadout(nullptr, "*").IsEmpty());
  catalogue.names.clear();
  EXPECT_TRUE(Rules::PickMatchingLoadout(&catalogue, "*").IsEmpty());
}

TEST(ShipCustomisationRules, NameKeysPrototypesAndInitials) {
  // Police and military ships get a key ending in the superpower, and both kOther and kNone read
  // as Independent for the police. The fighter flag matters for the military alone: the police row
  // with the flag set has the same key as the one without. A trader gets an empty key.
  const struct {
    const char* role;
    ShipSuperpower superpower;
    bool fighter;
    const char* key;
  } keys[] = {
      {"*Police*", ShipSuperpower::kHegemony, false, "$ShipName_Police_Hegemony;"},
      {"*Police*", ShipSuperpower::kOther, false, "$ShipName_Police_Independent;"},
      {"*Police*", ShipSuperpower::kNone, true, "$ShipName_Police_Independent;"},
      {"*Military*", ShipSuperpower::kCovenant, true, "$ShipName_MilitaryFighter_Covenant;"},
      {"*Military*", ShipSuperpower::kConcord, false, "$ShipName_Military_Concord;"},
      {"*Trader*", ShipSuperpower::kConcord, false, ""},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    EXPECT_STREQ(Rules::ShipNameKeyOf(k.role, k.superpower, k.fighter).Text(), k.key);
  }
  // Capital ships are named through a generator prototype instead of a key. Covenant and no
  // superpower share "CapShip", so the prototype does not tell these two apart.
  EXPECT_STREQ(Rules::CapitalShipPrototype(ShipSuperpower::kConcord), "ConCapShip");
  EXPECT_STREQ(Rules::CapitalShipPrototype(ShipSuperpower::kHegemony), "HegCapShip");
  EXPECT_STREQ(Rules::CapitalShipPrototype(ShipSuperpower::kCovenant), "CapShip");
  EXPECT_STREQ(Rules::CapitalShipPrototype(ShipSuperpower::kNone), "CapShip");

  // A word gives an initial only if it starts with a letter: "Sol Workers 7 Union" gives "S.W.U."
  // and "42 Crew" gives "C.". Initials are raised to capitals, extra blanks add nothing, an empty
  // name stays empty, and a hyphen does not begin a new word, so the last name has a single
  // initial.
  const struct {
    const char* name;
    const char* initials;
  } names[] = {{"Sol Workers 7 Union", "S.W.U."},
               {"  lower  case ", "L.C."},
               {"", ""},
               {"42 Crew", "C."},
               {"Über-Guild", "\xC3."}};
  for (const auto& n : names) EXPECT_STREQ(Rules::WarzoneInitials(n.name).Text(), n.initials) << n.name;
}

TEST(ShipCustomisationRules, StartLocationKindsAndWeights) {
  // Runs from -1 to 9 so that values just outside the kinds 0 to 8 are tried as well; they must be
  // refused and not used as an index into the weights.
  for (int32_t kind = -1; kind <= 9; ++kind) {
    const bool ordinary = kind == 1 || kind == 5 || kind == 6 || kind == 7 || kind == 8;
    EXPECT_EQ(Rules::AcceptsLocationKind(kind, false, false), ordinary) << kind;
    EXPECT_EQ(Rules::AcceptsLocationKind(kind, true, true), ordinary) << kind;
    // The first flag alone takes the kinds 5 and 6 away, and the second gives them back. The
    // supercruise test further down shows the same rule at work: a pirate is refused a kind 5
    // entry until the controlling record says noLaws.
    EXPECT_EQ(Rules::AcceptsLocationKind(kind, true, false), ordinary && kind != 5 && kind != 6) << kind;
  }
  ShipRoleProfile trader;
  Rules::LoadRoleProfile("*Trader*", &trader, nullptr);
  // Deliberately not sorted: the kinds divide the range from 0 to 1 in the order of this list,
  // each by its weight. So 0.0 falls to 7, the first listed, 0.26 to 1 and 0.74 to 5; sorting the
  // kinds first would change these answers.
  const std::vector<int32_t> kinds = {7, 1, 5};
  EXPECT_EQ(Rules::PickLocationKind(kinds, trader.locationKindWeights, 0.0f), 7);
  EXPECT_EQ(Rules::PickLocationKind(kinds, trader.locationKindWeights, 0.26f), 1);
  EXPECT_EQ(Rules::PickLocationKind(kinds, trader.locationKindWeights, 0.74f), 5);
  // The list holds kind 8 alone, whose weight is 0 for a trader, and the answer is 1, a kind that
  // is not in the list. A caller must therefore allow for a result that none of its candidates
  // has.
  EXPECT_EQ(Rules::PickLocationKind({8}, trader.locationKindWeights, 0.0f), 1) << "weight 0 never wins";
}

// The product is cut off towards zero and kept between 0 and the largest int32_t. For example 3500
// x 0.333 is 1165.5 and gives 1165, not 1166. Negative multipliers and NaN give 0, and 2000 x 1e30
// stops at 2147483647. The limits must be applied before the conversion, because turning NaN or a
// float beyond the range into an int32_t is undefined in C++.
TEST(ShipCustomisationRules, BountyBoundsScaleByTheShipMultiplier) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    int32_t bound;
    float multiplier;
    int32_t scaled;
  } cases[] = {{1500, 1.5f, 2250}, {3500, 0.333f, 1165},     {0, 4.0f, 0}, {700, 0.0f, 0}, {700, -2.0f, 0},
               {700, nan, 0},      {2000, 1e30f, 2147483647}};
  for (const auto& c : cases) {
    EXPECT_EQ(Rules::ScaleBountyBound(c.bound, c.multiplier), c.scaled) << c.bound << " x " << c.multiplier;
  }
}

// --- The steps on a world ----------------------------------------------------------

// The location: its installations and its star system's factions.
class Location final : public ComponentBase, public ISpaceLocationAdmin, public ILocationInformation {
 public:
  // The name by which a prototype asks for this part; the fixture's ComponentType member is built
  // with the same constant, so the two cannot drift apart.
  static constexpr const char* kClassName = "CustomisationLocation";
  Location(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceLocationAdmin>(registry, this, clearing);
    RegisterInterface<ILocationInformation>(registry, this, clearing);
  }
  // ISpaceLocationAdmin.
  void GetInstallations(std::vector<GameObjectHandle>& out) const override { out = installations; }
  // ILocationInformation.
  const std::vector<oStringA>* GetFirstMarketExports() const override { return nullptr; }
  const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const override { return nullptr; }
  oStringA GetMinorFactionState() const override { return oStringA(); }
  std::vector<uint64_t> GetFactionsPresent() const override { return present; }
  // Keeps the order of present and leaves out an id that has no entry in types. A test can thus
  // take a faction out of the system by changing present alone, while its type stays known for
  // when it is put back.
  std::vector<uint64_t> GetFactionsOfType(uint32_t type) const override {
    std::vector<uint64_t> out;
    for (uint64_t id : present) {
      if (types.count(id) != 0 && types.at(id) == static_cast<int32_t>(type)) out.push_back(id);
    }
    return out;
  }
  // Handed out by value on each call, so a test may change the record between two Customise calls
  // and the next one sees the change.
  ControllingFactionRecord GetControllingFaction() const override { return controlling; }

  std::vector<GameObjectHandle> installations;
  std::vector<uint64_t> present;
  // Faction type by id, filled by Minor and kept when present is cleared.
  std::map<uint64_t, int32_t> types;
  ControllingFactionRecord controlling;
};

// A station: its place and its pads (a free hangar while pads remain).
class Station final : public ComponentBase, public ILocation, public IStationDocking {
 public:
  static constexpr const char* kClassName = "CustomisationStation";
  // The data must be three floats, x, y and z; unlike the ship's parts, this constructor has no
  // default for null data.
  Station(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    const float* p = static_cast<const float*>(data);
    position = oVector4(p[0], p[1], p[2], 1.0f);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IStationDocking>(registry, this, clearing);
  }
  // No rotation, just the place, so the distance to a station follows from its position alone.
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = position;
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  BodyFrameLocation GetLocation() const override {
    BodyFrameLocation location;
    // A mark that no other part here reports. Finding 0x77 in the ship's recorded place proves
    // that the location came from the station and not from the spawner or a default.
    location.bodyAddress = 0x77;
    return location;
  }
  // Each call uses up the front pad, so the second of two calls gets the second pad, and a test
  // that docks repeatedly has to refill the list. With no pads left the answer is an unset handle.
  GameObjectHandle TakePadWithFreeHangar() override {
    ++asked;
    if (freePads.empty()) return GameObjectHandle();
    GameObjectHandle pad = freePads.front();
    freePads.erase(freePads.begin());
    return pad;
  }
  oVector4 position;
  std::vector<GameObjectHandle> freePads;
  int asked = 0;
};

// The spawner: its parameters, its place, the loadouts and the names.
class Spawner final : public ComponentBase, public ILocation, public INpcNameGenerator {
 public:
  static constexpr const char* kClassName = "CustomisationSpawner";
  Spawner(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // The table and the catalogue are members registered in their own right, so tests can fill
    // them directly while the code under test finds them through the spawner's interfaces.
    RegisterInterface<GenericParamTable>(registry, &params, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ILoadoutCatalogue>(registry, &catalogue, clearing);
    RegisterInterface<INpcNameGenerator>(registry, this, clearing);
  }
  // The spawner stands at the origin, as does the ship's Place below. The distance to a station is
  // therefore the length of its position, whichever of the two it is measured from.
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // Records the prototype and builds the answer from it, so a test sees both that the generator
  // was asked and that its answer became the ship's name.
  oStringA GenerateName(const char* key) override {
    prototypes.push_back(key);
    return oStringA::FromFormat("Named from %s", key);
  }
  GenericParamTable params;
  Catalogue catalogue;
  std::vector<std::string> prototypes;
};

// Adds a readable name to the recording member: the last faction set, or an empty string before
// the first. Steps that read the faction by name, such as tags and initials, so see what an
// earlier step or the test itself has set.
class Member final : public RecordingFactionMember {
 public:
  oStringA GetFactionName() const override { return oStringA(factions.empty() ? "" : factions.back().c_str()); }
};

// A hold that records the initial fill it is asked for.
class Hold final : public ICargoContainer {
 public:
  // The queries describe an empty hold of 16 slots with room left, and the commands do nothing.
  // SetInitialFill is the one call that leaves a trace.
  int32_t CountMatching(const CargoPredicate&) const override { return 0; }
  int32_t CountItem(const ItemHandle&) const override { return 0; }
  bool HasUnit(uint64_t) const override { return false; }
  uint32_t GetFreeSlots(const ItemHandle&, const CargoReservation&) const override { return 0; }
  int32_t GetAverageValue(const CargoPredicate&) const override { return 0; }
  uint32_t AddUnits(const ItemHandle&, uint32_t, int32_t, bool, CargoReservation&) override { return 0; }
  bool AddEntry(const CargoEntry&, CargoReservation&) override { return false; }
  uint32_t RemoveUnits(const CargoPredicate&, uint32_t) override { return 0; }
  bool RemoveUnit(uint64_t) override { return false; }
  uint32_t AddMissionUnits(const ItemHandle&, uint32_t, int32_t, bool, uint64_t, CargoReservation&) override {
    return 0;
  }
  bool InsertEntry(const CargoEntry&, CargoReservation&) override { return false; }
  uint32_t RemoveUnitsWhere(const CargoPredicate&, uint32_t) override { return 0; }
  bool RemoveUnitById(uint64_t) override { return false; }
  void RewriteUnits(const std::function<CargoEntry(const CargoEntry&)>&) override {}
  int32_t GetUsedSlots() const override { return 0; }
  float GetCapacityValue() const override { return 0.0f; }
  float GetCargoMass() const override { return 0.0f; }
  bool IsFull() const override { return false; }
  int32_t GetCapacity() const override { return 16; }
  bool EjectUnit(uint64_t, uint8_t) override { return false; }
  void EjectAll() override {}
  void SpillCargo() override {}
  const oArray<CargoEntry>& GetContents() const override { return none_; }
  void CollectUnits(const CargoPredicate&, oArray<CargoEntry>&, bool) const override {}
  float GetFillFraction() const override { return 0.0f; }
  bool IsCargoHatchOperational() const override { return false; }
  bool TestEjectModule() const override { return false; }
  GameObjectHandle GetEjectModule() const override { return GameObjectHandle(); }
  ICargoHatch* GetEjectModuleInterface() const override { return nullptr; }
  void SetEjectModule(const GameObjectHandle&) override {}
  void SyncWithInventoryText(const oStringA&, bool, bool) override {}
  void SyncWithInventory(const oArray<CommodityLine>&, bool, bool) override {}
  void AddListener(ICargoListener*) override {}
  void RemoveListener(ICargoListener*) override {}
  void AttachRack(const GameObjectHandle&) override {}
  void DetachRack(const GameObjectHandle&) override {}
  // Notes the figures without loading anything, so a test can read the fraction and the three
  // shares exactly as they were passed.
  void SetInitialFill(float fill, float a, float b, float c) override { fills.push_back({fill, a, b, c}); }
  bool HasFreeSlot() const override { return true; }
  int32_t Reserve() override { return 0; }
  void ReleaseReservation(int32_t) override {}

  // The filled fraction of the hold, then the shares in the order of the call. A smuggler's fill,
  // for example, carries 0.3, 0.7 and 0, which add up to 1.
  struct Fill {
    float fill, a, b, c;
  };
  std::vector<Fill> fills;

 private:
  // GetContents returns a reference, so the empty list has to live as long as the hold; a local
  // array would dangle.
  oArray<CargoEntry> none_;
};

// The place the ship is put (recorded) and its supercruise state.
class Place final : public ILocation, public ILocationControl, public ISupercruise, public ILocationMembership {
 public:
  // ILocation.
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // Reads back the last recorded place, so a step that asks where the ship is after placing it
  // gets a consistent answer. Before the first placement it is a default location.
  BodyFrameLocation GetLocation() const override { return placed.empty() ? BodyFrameLocation() : placed.back(); }
  void GetFrame(oMatrix44d* out) const override {
    *out = placed.empty() ? oMatrix44d::Identity() : placed.back().Frame();
  }
  // ILocationControl.
  void MakeFORAnchor() override {}
  // Writes both lists, while SetLocation below adds to placed alone. Do not assume that
  // references[i] belongs to placed[i] once both calls have been used.
  void SetLocationFrom(const GameObjectHandle& reference, const BodyFrameLocation& location) override {
    references.push_back(reference);
    placed.push_back(location);
  }
  void SetTransformInScene(const GameObjectHandle&, const oMatrix44&) override {}
  void SetMotion(const oVector4&, const oVector4&, const oMatrix44&, float, bool) override {}
  void SetPendingTransform(const oVector4&, const oVector4&, const oMatrix44&) override {}
  // Keeps just the translation, which is the random offset added around the start location. It has
  // a list of its own so that tests can check the place and the spread apart.
  void SetTransformAndSmooth(const oMatrix44& transform, float, bool) override {
    jitters.push_back(transform.translation);
  }
  void SetVelocity(const oVector4&) override {}
  void SetAngularVelocity(const oVector4&) override {}
  void SetRenderTransform(const oMatrix44&) override {}
  void SetLocation(const BodyFrameLocation& location) override { placed.push_back(location); }
  void SetCallerFlag(bool) override {}
  bool GetCallerFlag() const override { return false; }
  // ISupercruise.
  bool IsSupercruising() const override { return true; }
  // ILocationMembership.
  void SetFlag(bool flag) override { membership = flag; }
  bool GetFlag() const override { return membership; }

  std::vector<GameObjectHandle> references;
  std::vector<BodyFrameLocation> placed;
  std::vector<oVector4> jitters;  // the spread from the origin
  bool membership = false;
};

// The ship's recording parts.
class ShipParts final : public ComponentBase,
                        public ISpaceShip,
                        public IShipControl,
                        public IShipLivery,
                        public ITagList,
                        public ICrimeAndLaw,
                        public ICrimeWatcher,
                        public ICrimeResponder,
                        public IDefenceSystem,
                        public IShipDocking,
                        public IModuleProvider {
 public:
  static constexpr const char* kClassName = "CustomisationShipParts";
  // Null data means a ship outside supercruise; otherwise the data must point to a bool. The value
  // has to be set here because RegisterInterfaces reads it.
  ShipParts(GameObject* owner, const void* data)
      : ComponentBase(owner, data), supercruising(data != nullptr && *static_cast<const bool*>(data)) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IShipLivery>(registry, this, clearing);
    RegisterInterface<ITagList>(registry, this, clearing);
    RegisterInterface<ICrimeAndLaw>(registry, this, clearing);
    RegisterInterface<ICrimeWatcher>(registry, this, clearing);
    RegisterInterface<ICrimeResponder>(registry, this, clearing);
    RegisterInterface<IDefenceSystem>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    // The member, parameters, hold and place are objects of their own, registered under the ship,
    // so a test reaches their records through parts_ while the component finds them by interface.
    RegisterInterface<IFactionMember>(registry, &member, clearing);
    RegisterInterface<GenericParamTable>(registry, &params, clearing);
    RegisterInterface<ICargoContainer>(registry, &hold, clearing);
    RegisterInterface<ILocation>(registry, &place, clearing);
    RegisterInterface<ILocationControl>(registry, &place, clearing);
    RegisterInterface<ILocationMembership>(registry, &place, clearing);
    // Place answers true to IsSupercruising whenever it is asked, so the state is expressed by the
    // interface being there or not. Without this condition every ship of the tests would count as
    // cruising and the nearest-station start could not be tested.
    if (supercruising) RegisterInterface<ISupercruise>(registry, &place, clearing);
  }
  // ISpaceShip.
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  // The loadout names, the paint job names and the pirate's paint count in this file all contain
  // this model. Changing it here breaks the matches in all of them.
  oStringA GetShipType() const override { return oStringA("KestrelMkIII"); }
  // IShipControl.
  bool IsFlownByLocalPlayer() const override { return false; }
  // IShipLivery.
  void ApplyDefaultPaintJob(bool) override {}
  // Joins slot, job and timing with bars, for example "01|PaintJob_KestrelMkIII_Pirate3|at once".
  // The paint test cuts this text at fixed positions, so the format and the two-character slot
  // must stay in step with it.
  void ApplyPaintJob(const char* slot, const char* job, bool atOnce) override {
    paints.push_back(std::string(slot) + "|" + job + (atOnce ? "|at once" : "|swept"));
  }
  void ApplyDefaultDecal(uint32_t, bool) override {}
  void ApplyDecal(uint32_t, const char*, const char*, bool) override {}
  // ITagList.
  void AddTag(const oSymbol& tag) override { tags.push_back(tag.Text()); }
  // Answers no for every tag, so the component cannot skip one as already present, and each AddTag
  // call shows up in the list.
  bool HasTag(const oSymbol&) const override { return false; }
  void GetTags(std::vector<oSymbol>&) const override {}
  // ICrimeAndLaw.
  uint64_t GetBountyForFaction(uint64_t) const override { return 0; }
  void SetLawEnforced(bool enforced) override { lawEnforced.push_back(enforced); }
  void SetAutoBounty(uint32_t local, uint32_t superpower, float factor) override {
    autoBounties.push_back({local, superpower, factor});
  }
  // ICrimeWatcher, ICrimeResponder.
  bool WatchesCrime(int32_t, const GameObjectHandle&) const override { return false; }
  void AddWatchedCrime(int32_t type) override { watched.push_back(type); }
  void OnCrime(int32_t, const GameObjectHandle&) override {}
  void AddResponse(const CrimeResponseEntry& entry) override { responses.push_back(entry); }
  // IDefenceSystem.
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  // Both wear calls write to the same list. One customisation that sets them in turn therefore
  // leaves a pair of neighbouring entries, which the wear test walks two at a time.
  void SetWearKindsTotal(float fraction) override { wear.push_back(fraction); }
  void SetWearTotal(float fraction) override { wear.push_back(fraction); }
  // IShipDocking.
  bool IsLanded() const override { return false; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  void PlaceDockedAtPad(const GameObjectHandle& pad) override { dockedAt.push_back(pad); }
  // IModuleProvider.
  void RequestLoadout(const char* name) override { loadouts.push_back(name); }

  struct AutoBounty {
    uint32_t local, superpower;
    float factor;
  };
  Member member;
  GenericParamTable params;
  Hold hold;
  Place place;
  bool supercruising;
  // These records grow over the whole test and are never cleared here. Tests read back() for the
  // latest entry, count the entries, or clear a list themselves.
  std::vector<std::string> paints, tags, loadouts;
  std::vector<bool> lawEnforced;
  std::vector<AutoBounty> autoBounties;
  std::vector<int32_t> watched;
  std::vector<CrimeResponseEntry> responses;
  std::vector<float> wear;
  std::vector<GameObjectHandle> dockedAt;
};

// The local player: its character and the character's ship, which knows
// the system's locations.
class Player final : public ComponentBase, public IPlayerCharacter, public ILocationCatalogue {
 public:
  static constexpr const char* kClassName = "CustomisationPlayer";
  Player(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // One object plays both the character and its ship: GetCurrentShip returns its own handle, so
  // the search for the catalogue ends here again.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
    RegisterInterface<ILocationCatalogue>(registry, this, clearing);
  }
  GameObjectHandle GetCurrentShip() const override { return GetOwnerHandle(); }
  void GetEntries(std::vector<LocationCatalogueEntry>& out) const override { out = entries; }
  std::vector<LocationCatalogueEntry> entries;
};

class Players final : public IPlayerService {
 public:
  GameObjectHandle GetLocalCharacter() const override { return character; }
  GameObjectHandle GetLocalShip() const override { return character; }
  // Unset until MakePlayer runs, so tests that do not call it have no local player.
  GameObjectHandle character;
};

// Every name is an item except the ones listed missing.
class Items final : public IItemDatabase {
 public:
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  // Makes an entry on first request, so any paint job name counts as existing without being set
  // up. Null is tested before the first character is read, and a name in missing gives an empty
  // handle, the way an unknown item would.
  ItemHandle FindItem(const char* name) const override {
    if (name == nullptr || *name == '\0' || missing.count(name) != 0) return ItemHandle();
    ItemEntry& entry = entries_[name];
    entry.name = oStringA(name);
    entry.key = ItemKeyOfName(name);
    return ItemHandle::FromEntry(&entry);
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  std::set<std::string> missing;

 private:
  // Handles are built from the address of an entry. A std::map does not move its elements when
  // others are added, so earlier handles stay good; a vector or a flat map would break them. It is
  // mutable because the lookups are const.
  mutable std::map<std::string, ItemEntry> entries_;
};

class Customisation : public ship_test::ShipWorld {
 protected:
  // The order matters: symbol table, base world, cockpit module, services, commands and factions
  // come first, then the location, then the spawner and the ship, which are created beneath it.
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    // The id and the pointer must belong to the same interface. The cast picks the right base
    // explicitly, since whoever looks up the id will use the pointer as that type.
    global_.Register(InterfaceIdFor<IFactionRegistry>(), static_cast<IFactionRegistry*>(&factions_));
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items_));
    global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&players_));
    ASSERT_TRUE(RegisterCustomisationCommands());
    concord_ = factions_.AddResourceFaction(1, oStringA("Concord"), oStringA("Concord"), true)->id;
    hegemony_ = factions_.AddResourceFaction(2, oStringA("Hegemony"), oStringA("Hegemony"), true)->id;
    factions_.AddResourceFaction(3, oStringA("Covenant"), oStringA("Covenant"), true);
    // Comes after the three superpowers have been added, so the registry is not declared ready
    // while one of them is still to come.
    factions_.SetReady();
    // A fixed seed makes the draws the same in every run, so a loop that waits for a chance to
    // come up gives the same result each time.
    SeedGlobalRandom(139);

    ObjectPrototype& location = NewPrototype("Location");
    EXPECT_TRUE(location.AddComponent(oStringA(Location::kClassName), nullptr, 0));
    location_ = MakeLive(location);
    ObjectPrototype& spawner = NewPrototype("Spawner");
    EXPECT_TRUE(spawner.AddComponent(oStringA(Spawner::kClassName), nullptr, 0));
    spawner_ = Create(spawner, location_);
    objects_.push_back(spawner_);
    GameObject::FromHandle(spawner_)->GoLive();
    // Going live takes passes of the world, so the fixture runs them until the handle says it is
    // live; the parts are fetched after that.
    PassUntil([&] { return spawner_.IsLive(); });
    ship_ = MakeShip(false);
    spawnerPart_ = ComponentOf<Spawner>(spawner_);
    locationPart_ = ComponentOf<Location>(location_);
    // The tests use these four pointers without checking them, so a missing part stops the set-up
    // here with a clear message.
    ASSERT_NE(customisation_, nullptr);
    ASSERT_NE(parts_, nullptr);
    ASSERT_NE(spawnerPart_, nullptr);
    ASSERT_NE(locationPart_, nullptr);
  }
  // Takes things down against the order of SetUp. The world with its objects goes first, while the
  // commands, the cockpit module and the symbols they may still use are there; the symbol table,
  // acquired first, is released last.
  void TearDown() override {
    ShipWorld::TearDown();
    UnregisterCustomisationCommands();
    ShipCockpitModule::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }

  // A ship of recording parts beneath the location; the fixture's parts
  // and customisation become its.
  GameObjectHandle MakeShip(bool supercruising) {
    // Called again within a test to get a ship whose profile is not loaded yet. The older ship
    // stays in the world and ship_ keeps its handle, but customisation_ and parts_ then speak to
    // the new one.
    ObjectPrototype& ship = NewPrototype("ShipOfTheLine");
    EXPECT_TRUE(ship.AddComponent(oStringA(ShipParts::kClassName), &supercruising, sizeof supercruising));
    // The one real component on the ship, the subject of these tests; the parts around it merely
    // record.
    EXPECT_TRUE(ship.AddComponentByKey(ShipCustomisationComponent::kClassKey));
    GameObjectHandle handle = Create(ship, location_);
    objects_.push_back(handle);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    customisation_ = ComponentOf<ShipCustomisationComponent>(handle);
    parts_ = ComponentOf<ShipParts>(handle);
    return handle;
  }
  // The local player's character, whose ship knows the entries.
  void MakePlayer(std::vector<LocationCatalogueEntry> entries) {
    // May be called more than once: each call makes another character and points the player
    // service at it, which replaces the catalogue the component sees.
    ObjectPrototype& prototype = NewPrototype("Commander");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Player::kClassName), nullptr, 0));
    players_.character = MakeLive(prototype);
    ComponentOf<Player>(players_.character)->entries = std::move(entries);
  }
  static LocationCatalogueEntry Entry(const char* name, int32_t kind, double x) {
    LocationCatalogueEntry entry;
    entry.name = oStringA(name);
    entry.kind = kind;
    const double position[3] = {x, 0.0, 0.0};
    const double rotation[3] = {0.0, 0.0, 0.0};
    // The first number fills the lower 32 bits of the body address and the second the upper: 0x5
    // and 0x1234 together read 0x500001234, the value the supercruise test looks for.
    entry.location.Init(0x1234u, 0x5u, position, rotation);
    return entry;
  }

  // A minor faction present in the system.
  FactionID Minor(const char* name, uint64_t id, int32_t type, FactionID major, const char* state = nullptr) {
    FactionRecordRef record =
        factions_.AddOrUpdateServerFaction(oStringA(name), id, type, major, 0.5f, 0, oStringA(), 0, oStringA());
    if (state != nullptr) record->AddState(oStringA(state), oStringA("active"), oStringA());
    // Holds a reference to the record for the whole test, so its life does not depend on what else
    // still refers to it.
    held_.push_back(record);
    // Both entries are needed: the id in present makes the faction part of the system, and the
    // type lets GetFactionsOfType find it.
    locationPart_->present.push_back(id);
    locationPart_->types[id] = type;
    return id;
  }
  GameObjectHandle MakeStation(float x, float y, float z) {
    const float position[3] = {x, y, z};
    ObjectPrototype& prototype = NewPrototype("Station");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Station::kClassName), position, sizeof position));
    GameObjectHandle station = MakeLive(prototype);
    // Stations are listed in the order they are made, and the test of equal distances relies on
    // that.
    locationPart_->installations.push_back(station);
    return station;
  }
  // One step alone (the steps that always run run too).
  enum Step { kPilot, kBounty, kCargo, kLoadout, kFaction, kStart, kTags, kName, kGroup, kNone };
  void Customise(const char* role, std::initializer_list<Step> steps, const char* paintOverride = "") {
    // The steps kPilot to kGroup are 0 to 8 and index this array. Their order is that of the flags
    // in the call below, so a step added to one must be added to the other at the same place.
    bool on[9] = {};
    for (Step s : steps) on[s] = true;
    customisation_->Customise(spawnerPart_, oStringA(role), on[kPilot], on[kBounty], on[kCargo], on[kLoadout],
                              on[kFaction], on[kStart], on[kTags], on[kName], on[kGroup], oStringA(paintOverride));
  }
  // The last faction set on the current ship. It stays the same when a step sets nothing, so a
  // test for "unchanged" has to compare the number of entries instead.
  std::string Faction() const { return parts_->member.factions.empty() ? "" : parts_->member.factions.back(); }

  FactionRegistry factions_;
  std::vector<FactionRecordRef> held_;
  Items items_;
  Players players_;
  ComponentType<Player> playerType_{Player::kClassName, 2};
  FactionID concord_ = kFactionIdNone;
  FactionID hegemony_ = kFactionIdNone;
  // These members make the part classes known under their names, which the prototypes in SetUp and
  // in the Make helpers then use.
  ComponentType<Location> locationType_{Location::kClassName, 2};
  ComponentType<Station> stationType_{Station::kClassName, 4};
  ComponentType<Spawner> spawnerType_{Spawner::kClassName, 2};
  ComponentType<ShipParts> partsType_{ShipParts::kClassName, 2};
  GameObjectHandle location_, spawner_, ship_;
  ShipCustomisationComponent* customisation_ = nullptr;
  ShipParts* parts_ = nullptr;
  Spawner* spawnerPart_ = nullptr;
  Location* locationPart_ = nullptr;
};

// The component loads its role profile once and does not reload it for a later pattern. That is
// why tests in need of another role's profile make a new ship first.
TEST_F(Customisation, TheFirstPatternThatNeedsTheProfileKeepsIt) {
  Customise("*Trader*", {kPilot});
  EXPECT_TRUE(customisation_->ProfileLoaded());
  Customise("*Pirate*", {kPilot, kCargo});
  // The trader's first tier weight is 20 and the pirate's 10, so this figure tells which profile
  // is in place.
  EXPECT_EQ(customisation_->Profile().skillTierWeights[0], 20) << "still the trader's tiers";
  EXPECT_TRUE(customisation_->ModelPaintCounts().empty()) << "no pirate paint counts";
  EXPECT_EQ(customisation_->Context(), spawnerPart_);
  EXPECT_TRUE(parts_->paints.empty()) << "a trader of this model has no paint counts";
}

TEST_F(Customisation, PoliceBountyIsEmptyButMarksTheLawfulCrimes) {
  // The bounty step makes its call even when there is nothing to pay: both amounts are 0, yet the
  // record, its flag on the ship and the watched crimes are still set. Leaving out the call for a
  // zero bounty would lose these as well.
  Customise("*Police*", {kBounty});
  ASSERT_EQ(parts_->autoBounties.size(), 1u);
  EXPECT_EQ(parts_->autoBounties[0].local, 0u);
  EXPECT_EQ(parts_->autoBounties[0].superpower, 0u);
  EXPECT_EQ(parts_->autoBounties[0].factor, 10.0f);
  EXPECT_EQ(parts_->lawEnforced, std::vector<bool>{false}) << "the law does not watch the police";
  // The reference stays in a local variable so that the value is held while its payload is read.
  const ParamValueRef flag = parts_->params.Get("ShipCustomisationComponent:AutoBounty");
  ASSERT_NE(PayloadOf<ParamBool>(flag.Get()), nullptr);
  EXPECT_TRUE(*PayloadOf<ParamBool>(flag.Get()));
  // The order of the calls counts here, not just the set of crimes.
  EXPECT_EQ(parts_->watched, (std::vector<int32_t>{0, 1, 3, 7}));
  ASSERT_EQ(parts_->responses.size(), 1u);
  EXPECT_EQ(parts_->responses[0].type, 0);
  EXPECT_EQ(parts_->responses[0].attack, 1u);
}

TEST_F(Customisation, PirateBountiesFallOnStepsOfFiftyInsideTheRanges) {
  // Twenty runs, because amounts are random. Chance A is 1, so the local bounty must be there each
  // time; chance B is 0.6, so the superpower's may be 0 in some runs.
  for (int i = 0; i < 20; ++i) Customise("*Pirate*", {kBounty});
  ASSERT_EQ(parts_->autoBounties.size(), 20u);
  for (const ShipParts::AutoBounty& bounty : parts_->autoBounties) {
    EXPECT_GE(bounty.local, 1500u) << "chance A is 1 for pirates";
    EXPECT_LE(bounty.local, 3500u);
    EXPECT_EQ(bounty.local % 50, 0u);
    EXPECT_TRUE(bounty.superpower == 0 || (bounty.superpower >= 700 && bounty.superpower <= 2000));
    // Holds for a missing bounty too, since 0 is a multiple of 50.
    EXPECT_EQ(bounty.superpower % 50, 0u);
  }
  // The opposite of the police case: the law is enforced on a pirate, and no crimes are watched.
  EXPECT_EQ(parts_->lawEnforced.back(), true);
  EXPECT_TRUE(parts_->watched.empty());
}

// Goes through the order of choice, changing the location between calls on the same ship. The
// recorder keeps each result, so every stage has to expect a name other than the one before, or it
// would pass on the old value.
TEST_F(Customisation, FactionsByRole) {
  const FactionID pirates = Minor("Black Sun Crew", 9001, FactionType_Criminal, kFactionIdNone);
  Customise("*Pirate*", {kFaction});
  EXPECT_EQ(Faction(), "Black Sun Crew") << "the only faction present is criminal";

  // No criminals: a random one of those present.
  locationPart_->present.clear();
  // Clearing present leaves the criminal's type on record, but it no longer counts because its id
  // is gone. The trader faction is now the one candidate, so the random choice has a fixed result.
  const FactionID traders = Minor("Sol Workers 7 Union", 9002, FactionType_Corporate, concord_);
  Customise("*Pirate*", {kFaction});
  EXPECT_EQ(Faction(), "Sol Workers 7 Union");

  // Nothing present: unchanged.
  locationPart_->present.clear();
  // The number of entries is compared because the name alone would not show whether the same
  // faction had been set again.
  const size_t before = parts_->member.factions.size();
  Customise("*Pirate*", {kFaction});
  EXPECT_EQ(parts_->member.factions.size(), before);

  // Only criminals present: a trader takes the jurisdiction faction, then
  // the controlling one, then "Anarchy".
  locationPart_->present = {pirates};
  locationPart_->controlling.controlling = factions_.FindById(traders);
  locationPart_->controlling.jurisdiction = factions_.FindById(hegemony_);
  Customise("*Trader*", {kFaction});
  EXPECT_EQ(Faction(), "Hegemony");
  locationPart_->controlling.jurisdiction.reset();
  Customise("*Trader*", {kFaction});
  EXPECT_EQ(Faction(), "Sol Workers 7 Union");
  locationPart_->controlling.controlling.reset();
  Customise("*Trader*", {kFaction});
  EXPECT_EQ(Faction(), "Anarchy");

  // Police take the controlling faction or nothing.
  locationPart_->controlling.controlling = factions_.FindById(traders);
  // The last result was "Anarchy", so the name of the controlling faction must come from this
  // call.
  Customise("*Police*", {kFaction});
  EXPECT_EQ(Faction(), "Sol Workers 7 Union");
}

TEST_F(Customisation, AFactionAtWarCountsOnlyWhenItControls) {
  const FactionID war = Minor("Warring Clans", 9010, FactionType_Social, kFactionIdNone, "War");
  const FactionID calm = Minor("Calm Council", 9011, FactionType_Social, kFactionIdNone);
  locationPart_->controlling.controlling = factions_.FindById(calm);
  // If the warring faction took part with even odds, 16 draws would miss it once in 65,536 tries,
  // so the loop shows that it is left out.
  for (int i = 0; i < 16; ++i) {
    Customise("*Trader*", {kFaction});
    EXPECT_EQ(Faction(), "Calm Council");
  }
  // Now the faction at war controls the location and joins the draw. The calm one stays in it, so
  // both names must turn up; control makes the warring faction a candidate and not the sure
  // choice.
  locationPart_->controlling.controlling = factions_.FindById(war);
  std::set<std::string> seen;
  for (int i = 0; i < 32; ++i) {
    Customise("*Trader*", {kFaction});
    seen.insert(Faction());
  }
  EXPECT_EQ(seen, (std::set<std::string>{"Warring Clans", "Calm Council"}));
}

TEST_F(Customisation, SuperpowersShapeLoadoutsAndNames) {
  const FactionID navy = Minor("Hegemony Navy", 9020, FactionType_Authority, hegemony_);
  (void)navy;
  // The three names differ only in their ending, so the requested loadout shows which superpower
  // the component worked out.
  spawnerPart_->catalogue.names = {"Military_KestrelMkIII_Concord", "Military_KestrelMkIII_Covenant",
                                   "Military_KestrelMkIII_Hegemonic"};
  // The faction is set by hand and the faction step left out, so that loadout and name depend on a
  // known faction and not on a draw.
  parts_->member.SetFactionByName("Hegemony Navy");
  Customise("*Military*", {kLoadout, kName});
  // The superpower is the major faction behind the ship's own: "Hegemony Navy" was added with the
  // Hegemony as its major.
  EXPECT_EQ(customisation_->SuperpowerId(), hegemony_);
  EXPECT_EQ(parts_->loadouts, std::vector<std::string>{"Military_KestrelMkIII_Hegemonic"});
  EXPECT_STREQ(parts_->shipName.Text(), "$ShipName_Military_Hegemony;");

  parts_->member.SetFactionByName("Nobody Known");
  // A name the registry does not know means no superpower, and the two steps then take different
  // defaults: the loadout falls back to Covenant, the ship's name to Independent.
  Customise("*Military*", {kLoadout, kName});
  EXPECT_EQ(customisation_->SuperpowerId(), kFactionIdNone);
  EXPECT_EQ(parts_->loadouts.back(), "Military_KestrelMkIII_Covenant") << "no superpower reads as Covenant";
  EXPECT_STREQ(parts_->shipName.Text(), "$ShipName_Military_Independent;");

  parts_->member.SetFactionByName("Covenant");
  Customise("*Capital*", {kName});
  EXPECT_EQ(spawnerPart_->prototypes, std::vector<std::string>{"CapShip"});
  EXPECT_STREQ(parts_->shipName.Text(), "Named from CapShip");
}

// The loadout step takes the skill from the ship's "AIPilot:Skill" parameter and not from the
// profile. The pilot step is left out, so the parameter is missing at first and counts as 0, which
// is "Harmless"; 0.3 and 0.9 are the first values of the higher words.
TEST_F(Customisation, LoadoutTiersReadThePilotSkill) {
  spawnerPart_->catalogue.names = {"Trader_KestrelMkIII_Competent", "Trader_KestrelMkIII_Harmless",
                                   "Trader_KestrelMkIII_Vantor"};
  Customise("*Trader*", {kLoadout});
  EXPECT_EQ(parts_->loadouts.back(), "Trader_KestrelMkIII_Harmless") << "no skill yet";
  *parts_->params.GetOrInsertFloat("AIPilot:Skill") = 0.3f;
  Customise("*Trader*", {kLoadout});
  EXPECT_EQ(parts_->loadouts.back(), "Trader_KestrelMkIII_Competent");
  *parts_->params.GetOrInsertFloat("AIPilot:Skill") = 0.9f;
  Customise("*Trader*", {kLoadout});
  EXPECT_EQ(parts_->loadouts.back(), "Trader_KestrelMkIII_Vantor");
}

TEST_F(Customisation, PiratePaintJobsAndTheirSlots) {
  std::set<std::string> jobs, slots;
  // No step is switched on, since painting is among those that run on every call. If the eight
  // jobs are equally likely, 80 runs miss one of them about once in 5,400 seeds, and the fixed
  // seed makes the result repeatable.
  for (int i = 0; i < 80; ++i) {
    Customise("*Pirate*", {});
    // A reference into the list, good until the next Customise adds an entry and may move the
    // texts.
    const std::string& applied = parts_->paints.back();
    slots.insert(applied.substr(0, 2));
    // Cuts off the slot with its bar (3 characters) and the ending "|at once" (8).
    // "01|PaintJob_KestrelMkIII_Pirate3|at once" has 40 characters, which leaves 29 for the job.
    jobs.insert(applied.substr(3, applied.size() - 3 - std::string("|at once").size()));
    EXPECT_EQ(applied.substr(applied.size() - 8), "|at once");
    EXPECT_EQ(customisation_->GetPaintJob().Text(), applied.substr(3, applied.size() - 11));
  }
  std::set<std::string> expectedJobs;
  // The pirate's paint count for this model is 8, and the numbers in the job names start at 1, not
  // 0.
  for (int n = 1; n <= 8; ++n) expectedJobs.insert("PaintJob_KestrelMkIII_Pirate" + std::to_string(n));
  EXPECT_EQ(jobs, expectedJobs);
  EXPECT_EQ(slots, (std::set<std::string>{"01", "02", "03"}));

  // An override given by the caller takes the place of the random pirate job.
  Customise("*Pirate*", {}, "PaintJob_Override");
  EXPECT_STREQ(customisation_->GetPaintJob().Text(), "PaintJob_Override");
}

TEST_F(Customisation, PolicePaintTheMajorFactionsJobWhenItExists) {
  Minor("Hegemony Navy", 9030, FactionType_Authority, hegemony_);
  // The ship belongs to a minor faction, but the job is named after its major one: "Hegemony Navy"
  // paints "Police_Hegemony".
  parts_->member.SetFactionByName("Hegemony Navy");
  Customise("*Police*", {});
  EXPECT_EQ(parts_->paints, std::vector<std::string>{"01|PaintJob_KestrelMkIII_Police_Hegemony|at once"});
  EXPECT_TRUE(customisation_->GetPaintJob().IsEmpty()) << "the police path keeps the member";
  items_.missing.insert("PaintJob_KestrelMkIII_Police_Hegemony");
  Customise("*Police*", {});
  // Still the one entry of the first call: without the item no paint is applied, instead of a name
  // the livery could not resolve.
  EXPECT_EQ(parts_->paints.size(), 1u);
}

TEST_F(Customisation, TheNearestInstallationIsTheEarlierOfEqualDistances) {
  // The farthest station is made first, so taking the first of the list would fail. The other two
  // are both 300 from the origin, so the comparison has to be strictly "nearer than" for the
  // earlier one to stay.
  const GameObjectHandle far = MakeStation(0.0f, 0.0f, 900.0f);
  const GameObjectHandle first = MakeStation(300.0f, 0.0f, 0.0f);
  const GameObjectHandle second = MakeStation(0.0f, -300.0f, 0.0f);
  (void)far;
  (void)second;
  // The pattern contains no listed role and no step is on: looking for the nearest station does
  // not depend on either.
  Customise("Escort*Station*", {});
  EXPECT_EQ(customisation_->NearestInstallation(), first);
  // The result goes to two tables: the spawner's "StationLocation", which the start step reads,
  // and the ship's "Patrol Hub".
  const ParamValueRef station = spawnerPart_->params.Get("StationLocation");
  ASSERT_NE(PayloadOf<ParamHandle>(station.Get()), nullptr);
  EXPECT_EQ(*PayloadOf<ParamHandle>(station.Get()), first);
  const ParamValueRef hub = parts_->params.Get("Patrol Hub");
  ASSERT_NE(PayloadOf<ParamHandle>(hub.Get()), nullptr);
  EXPECT_EQ(*PayloadOf<ParamHandle>(hub.Get()), first);

  // An existing hub stays; without installations the spawner's parameter
  // is emptied.
  locationPart_->installations.clear();
  // The two parameters differ here. The spawner's is written again with an unset handle, so an old
  // station cannot be used as a start, while the ship's hub is left as it was.
  Customise("Escort*Station*", {});
  EXPECT_FALSE(customisation_->NearestInstallation().IsSet());
  EXPECT_FALSE(PayloadOf<ParamHandle>(spawnerPart_->params.Get("StationLocation").Get())->IsSet());
  EXPECT_EQ(*PayloadOf<ParamHandle>(parts_->params.Get("Patrol Hub").Get()), first);
}

TEST_F(Customisation, ADockedStartTakesTheSecondPadAndSkipsTheGroup) {
  const GameObjectHandle station = MakeStation(10.0f, 0.0f, 0.0f);
  Station* docks = ComponentOf<Station>(station);
  // No free hangar: undocked, the group step runs (a trader's chance 0.25
  // comes up within a few calls).
  Customise("*Trader*Docked*", {kPilot});
  EXPECT_FALSE(customisation_->StartedDocked());
  EXPECT_TRUE(parts_->dockedAt.empty());
  bool grouped = false;
  // At a chance of 0.25 per call, 200 calls without a group are practically impossible, so the
  // limit just keeps a broken step from looping for ever.
  for (int i = 0; i < 200 && !grouped; ++i) {
    Customise("*Trader*Docked*", {kPilot, kGroup});
    grouped = parts_->params.Get("CustomiseGroupMembers:Number").Get() != nullptr;
  }
  EXPECT_TRUE(grouped);
  // The number is the trader profile's group member count.
  EXPECT_EQ(*PayloadOf<ParamInt32>(parts_->params.Get("CustomiseGroupMembers:Number").Get()), 2);
  EXPECT_TRUE(*PayloadOf<ParamBool>(parts_->params.Get("CustomiseGroupMembers:LowerOnly").Get()));

  // Two free pads: the second is the one docked at, and no group follows.
  parts_->params.Remove("CustomiseGroupMembers:Number");
  // Any two different handles serve as pads here; the spawner and the location are used because
  // they are at hand and easy to tell apart.
  docks->freePads = {spawner_, location_};
  for (int i = 0; i < 40; ++i) {
    // Each docked start uses up pads, so the list is refilled before every call; otherwise later
    // rounds would start undocked and could bring a group.
    docks->freePads = {spawner_, location_};
    Customise("*Trader*Docked*", {kPilot, kGroup});
    EXPECT_TRUE(customisation_->StartedDocked());
  }
  EXPECT_EQ(parts_->dockedAt.back(), location_);
  // An undocked trader would go 40 calls without a group about once in 100,000, so the missing
  // parameter comes from the docked start. It was removed before the loop because the first half
  // had set it.
  EXPECT_EQ(parts_->params.Get("CustomiseGroupMembers:Number").Get(), nullptr);
}

TEST_F(Customisation, TagsNamesAndTheWarzone) {
  Minor("Sol Workers 7 Union", 9040, FactionType_Corporate, concord_);
  parts_->member.SetFactionByName("Sol Workers 7 Union");
  parts_->shipName = oStringA("Before");
  // Tags come in a fixed order: the role's name, the faction's name, then "Citizen", or "Conflict"
  // once the war-zone parameter is 1. A bounty hunter has no name key, so outside a war zone the
  // name step leaves the ship's name alone.
  Customise("*Bounty Hunter*", {kTags, kName});
  EXPECT_EQ(parts_->tags, (std::vector<std::string>{"Bounty Hunter", "Sol Workers 7 Union", "Citizen"}));
  EXPECT_STREQ(parts_->shipName.Text(), "Before") << "no war zone: the name stays";

  *parts_->params.GetOrInsertInt("CustomiseFaction:Warzone") = 1;
  // The recorder adds to its list, so the first call's tags have to go before the second list is
  // compared.
  parts_->tags.clear();
  Customise("*Pirate*", {kTags, kName});
  EXPECT_EQ(parts_->tags, (std::vector<std::string>{"Pirate", "Sol Workers 7 Union", "Conflict"}));
  // Made from the faction's name: S, W and U, with the word "7" skipped because it does not start
  // with a letter.
  EXPECT_STREQ(parts_->shipName.Text(), "S.W.U.");

  // A spawner without a role calls it alone; false changes nothing.
  parts_->shipName = oStringA("Kept");
  *parts_->params.GetOrInsertInt("CustomiseFaction:Warzone") = 0;
  // The parameter is now there but 0. It is the value that counts, so a parameter that merely
  // exists must not rename the ship.
  customisation_->ApplyWarzoneName(spawnerPart_);
  EXPECT_STREQ(parts_->shipName.Text(), "Kept");
}

TEST_F(Customisation, HullWearFallsInsideTheRoleRange) {
  for (int i = 0; i < 20; ++i) Customise("*Smuggler*", {});
  // Two entries per call, one from each wear function: 20 calls make 40.
  ASSERT_EQ(parts_->wear.size(), 40u);
  for (size_t i = 0; i < parts_->wear.size(); i += 2) {
    EXPECT_EQ(parts_->wear[i], parts_->wear[i + 1]) << "kinds and total take the same figure";
    // The lowest wear is 0.5 for a smuggler; the upper end is the profile's wearMax of 1.
    EXPECT_GE(parts_->wear[i], 0.5f);
    EXPECT_LE(parts_->wear[i], 1.0f);
  }
}

TEST_F(Customisation, ScriptedPaintJobsGoToTheLivery) {
  // Mind the order: the script names the job first and the slot second, while the livery takes the
  // slot first. "RedStripe" is the job and "Blue" the slot, so the record reads "Blue|RedStripe".
  customisation_->ApplyPaintJob(oStringA("RedStripe"), oStringA("Blue"), true);
  EXPECT_EQ(parts_->paints, std::vector<std::string>{"Blue|RedStripe|at once"});
  // A scripted job is passed straight on and does not count as the ship's own paint job, which the
  // component reports separately.
  EXPECT_TRUE(customisation_->GetPaintJob().IsEmpty());
}

TEST_F(Customisation, CargoFillsInsideTheRoleRangeWithItsShares) {
  for (int i = 0; i < 20; ++i) Customise("*Smuggler*", {kCargo});
  // A smuggler's cargo chance is 1, so each of the 20 calls must fill the hold exactly once.
  ASSERT_EQ(parts_->hold.fills.size(), 20u) << "chance 1";
  for (const Hold::Fill& fill : parts_->hold.fills) {
    EXPECT_GE(fill.fill, 0.5f);
    EXPECT_LE(fill.fill, 1.0f);
    EXPECT_EQ(fill.a, 0.3f);
    EXPECT_EQ(fill.b, 0.7f);
    EXPECT_EQ(fill.c, 0.0f);
  }
}

TEST_F(Customisation, ProfilesWithoutCargoAskForNone) {
  Customise("*Police*", {kCargo});
  Customise("*Police*", {kCargo});
  // The hold is not asked at all, which is not the same as being asked for a fill of 0; the second
  // call repeats this with the profile already loaded.
  EXPECT_TRUE(parts_->hold.fills.empty());
}

TEST_F(Customisation, OutsideSupercruiseTheShipStartsAtTheNearestStation) {
  MakeStation(50.0f, 0.0f, 0.0f);
  // The fixture's ship has no ISupercruise, which makes the start step use the nearest station.
  // That station is found earlier in the same call and handed over through the spawner's
  // "StationLocation".
  Customise("*Trader*", {kStart});
  ASSERT_EQ(parts_->place.placed.size(), 1u);
  EXPECT_EQ(parts_->place.placed[0].bodyAddress, 0x77u) << "the station's frame";
  // The offset is applied even for an extent of 0, where it comes out as no movement.
  ASSERT_EQ(parts_->place.jitters.size(), 1u);
  EXPECT_EQ(Length3f(parts_->place.jitters[0]), 0.0f) << "extent 0";
  EXPECT_FALSE(parts_->place.membership) << "the spawner is not in supercruise";
  EXPECT_STREQ(customisation_->StartRecord().handleParameter.Text(), "StationLocation");
  EXPECT_EQ(customisation_->StartRecord().extent[2], 0.0f);

  // No installation: the spawner's handle is empty and nothing is placed.
  locationPart_->installations.clear();
  // The spawner's parameter is still there but holds an unset handle. The step has to test the
  // handle, not just that the parameter exists, or it would place the ship at nothing.
  Customise("*Trader*", {kStart});
  EXPECT_EQ(parts_->place.placed.size(), 1u);
}

TEST_F(Customisation, InSupercruiseTheShipStartsAtAnAcceptedCatalogueEntry) {
  MakeShip(true);
  // Kinds 0 and 2 are refused for any role, so "Outpost" is the one possible choice. The refused
  // entries stand on both sides of it, and the position 5000 shows which was taken.
  MakePlayer({Entry("Anchor", 0, 1.0), Entry("Outpost", 7, 5000.0), Entry("Nav beacon", 2, 9.0)});
  Customise("*Trader*", {kStart});
  const ParamValueRef start = spawnerPart_->params.Get("StartingLocation");
  ASSERT_NE(start.Get(), nullptr);
  // The kind is compared by the address of its type descriptor before the value is cast, since the
  // static_cast itself checks nothing.
  ASSERT_EQ(&start->GetKind(), &BodyFrameLocationValue::TypeDescriptor());
  EXPECT_EQ(static_cast<BodyFrameLocationValue*>(start.Get())->Value().position[0], 5000.0)
      << "kind 7 is the only accepted kind";
  ASSERT_FALSE(parts_->place.placed.empty());
  const BodyFrameLocation& placed = parts_->place.placed.back();
  EXPECT_EQ(placed.bodyAddress, 0x500001234ull);
  EXPECT_EQ(placed.position[0], 5000.0);
  const SpawnLocationReference& record = customisation_->StartRecord();
  // In supercruise the record names a location parameter and leaves the handle name empty, the
  // reverse of the station start. Just one of the two is set, and that tells later code where to
  // look.
  EXPECT_TRUE(record.handleParameter.IsEmpty());
  EXPECT_STREQ(record.locationParameter.Text(), "StartingLocation");
  for (float axis : record.extent) EXPECT_EQ(axis, 1.0e6f);
  ASSERT_EQ(parts_->place.jitters.size(), 1u);
  const oVector4 spread = parts_->place.jitters[0];
  for (float axis : {spread.x(), spread.y(), spread.z()}) EXPECT_LE(std::fabs(axis), 1.0e6f) << "kind 7: 1,000,000 m";
  // The limit above would also pass for an offset of zero, so this makes sure that a spread was
  // really applied. A random point within 1,000,000 m of the origin on each axis is hardly ever
  // nearer than 1,000 m.
  EXPECT_GT(Length3f(spread), 1.0e3f);

  // A pirate takes kind 5 only where the law is off; else nothing is chosen
  // and nothing placed.
  MakeShip(true);
  MakePlayer({Entry("Station", 5, 1.0)});
  // The spawner is shared by all ships of the test and still carries the trader's choice. Without
  // removing it, the check for "nothing chosen" would find the old value.
  spawnerPart_->params.Remove("StartingLocation");
  locationPart_->controlling.noLaws = false;
  Customise("*Pirate*", {kStart});
  EXPECT_EQ(spawnerPart_->params.Get("StartingLocation").Get(), nullptr);
  EXPECT_TRUE(parts_->place.placed.empty());
  // When nothing is chosen the record is empty as well: neither parameter is named and the extents
  // are 0.
  EXPECT_TRUE(customisation_->StartRecord().handleParameter.IsEmpty());
  EXPECT_TRUE(customisation_->StartRecord().locationParameter.IsEmpty());
  EXPECT_EQ(customisation_->StartRecord().extent[0], 0.0f);
  // The same ship and the same entry; the one change is that the law is off, so the entry of kind
  // 5 becomes acceptable.
  locationPart_->controlling.noLaws = true;
  Customise("*Pirate*", {kStart});
  EXPECT_NE(spawnerPart_->params.Get("StartingLocation").Get(), nullptr);
  EXPECT_EQ(parts_->place.placed.size(), 1u);

  // Kind 1 spreads over 3,000,000,000 m.
  MakeShip(true);
  // The catalogue now holds a kind 1 entry alone, so the larger extent must come from the kind and
  // not from the role, which is a trader as in the first part.
  MakePlayer({Entry("Star", 1, 0.0)});
  Customise("*Trader*", {kStart});
  for (float axis : customisation_->StartRecord().extent) EXPECT_EQ(axis, 3.0e9f);
}

TEST_F(Customisation, ASpawnerInSupercruiseMarksTheShipsMembership) {
  ObjectPrototype& prototype = NewPrototype("CruisingSpawner");
  const bool cruising = true;
  EXPECT_TRUE(prototype.AddComponent(oStringA(Spawner::kClassName), nullptr, 0));
  // Gives the spawner's object an ISupercruise of its own by adding the ship's parts with the flag
  // set.
  EXPECT_TRUE(prototype.AddComponent(oStringA(ShipParts::kClassName), &cruising, sizeof cruising));
  const GameObjectHandle spawner = MakeLive(prototype);
  // Called directly because the helper passes the fixture's spawner. All step flags are false, so
  // the membership mark belongs to the work done on every call. The ship itself is not cruising;
  // the mark follows the spawner's state alone.
  customisation_->Customise(ComponentOf<Spawner>(spawner), oStringA("*Trader*"), false, false, false, false, false,
                            false, false, false, false, oStringA());
  EXPECT_TRUE(parts_->place.membership);
}

}  // namespace ship_customisation_test
