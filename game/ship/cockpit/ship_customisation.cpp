/*
 * Turns a role pattern such as "*Docked*Pirate*" into a dressed NPC ship. Customise clears the
 * working state, finds the nearest installation and then runs the steps its caller switched on,
 * from pilot and bounty to name and group, followed by paint, wear and the supercruise mark. The
 * steps share ship_, context_ and a role profile of chances and weights that is loaded once, and
 * later ones read what earlier ones left, such as the docked mark and the superpower.
 * ShipCustomisationRules holds the choices that need no component; a service that is missing makes
 * its step do nothing.
 */
#include "game/ship/cockpit/ship_customisation.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/wildcard_match.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systemscene/customisation_commands.h"
#include "galaxy/systemscene/replicated_location_values.h"
#include "game/ai_pilots/group_customisation.h"
#include "game/ai_pilots/pilot_creation.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/generic_param_services.h"
#include "game/interfaces/group_controller.h"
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
#include "game/items/ship_item_record.h"
#include "game/law/crime_prototype_data.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/symbol.h"

namespace ship_customisation_detail {

// Null text is matched as an empty string, so a ship or role without text simply fails a pattern
// like "*Pirate*" instead of being read through a null pointer. Case is ignored.
bool Matches(const char* pattern, const oStringA& text) {
  return ObjectNames::WildcardMatchNoCase(pattern, text.Text() != nullptr ? text.Text() : "");
}
bool Matches(const char* pattern, const char* text) {
  return ObjectNames::WildcardMatchNoCase(pattern, text != nullptr ? text : "");
}

// The context object's services: in its own registry, through its
// hierarchy (own first) or through its parents.
template <class I>
I* OwnService(ComponentBase* context) {
  // A null context, an owner without this finder and an unregistered interface give the same null,
  // so callers need one test. The cast is unchecked and relies on the pointer stored under the id
  // being an I. The two templates below differ just in the finder they ask.
  ServiceResolver* owner = context != nullptr ? context->GetOwner() : nullptr;
  const ServiceFinder* finder = owner != nullptr ? owner->OwnRegistry() : nullptr;
  return finder != nullptr ? static_cast<I*>(finder->FindNewest(InterfaceIdFor<I>())) : nullptr;
}
template <class I>
I* HierarchyService(ComponentBase* context) {
  ServiceResolver* owner = context != nullptr ? context->GetOwner() : nullptr;
  const ServiceFinder* finder = owner != nullptr ? owner->HierarchyFinder() : nullptr;
  return finder != nullptr ? static_cast<I*>(finder->FindNewest(InterfaceIdFor<I>())) : nullptr;
}
template <class I>
I* ParentService(ComponentBase* context) {
  ServiceResolver* owner = context != nullptr ? context->GetOwner() : nullptr;
  const ServiceFinder* finder = owner != nullptr ? owner->ParentsFinder() : nullptr;
  return finder != nullptr ? static_cast<I*>(finder->FindNewest(InterfaceIdFor<I>())) : nullptr;
}
template <class I>
I* Looked(ComponentBase* context) {
  return context != nullptr ? context->LookupInterface<I>() : nullptr;
}

oVector4 PositionOf(const ILocation& location) {
  oMatrix44 transform;
  location.GetTransform(&transform);
  return transform.translation;
}

// A bool parameter, or an integer one (the faction step writes the war-zone
// mark as an integer), as a truth value; false when absent.
bool TruthOf(const GenericParamTable* table, const char* name) {
  // The bool reading is tried first, then the integer one, where a nonzero number counts as true.
  // A parameter of another type reads as false, the same as a missing one.
  if (table == nullptr) return false;
  const ParamValueRef value = table->Get(name);
  if (const bool* flag = PayloadOf<ParamBool>(value.Get())) return *flag;
  if (const int32_t* number = PayloadOf<ParamInt32>(value.Get())) return *number != 0;
  return false;
}

// An index drawn inside a list of count entries (count >= 1).
uint32_t DrawIndex(size_t count) { return static_cast<uint32_t>(RandomInt(static_cast<int32_t>(count - 1))); }

}  // namespace ship_customisation_detail

// --- The rules ---------------------------------------------------------------

namespace ShipCustomisationRules {

// Looks for each role word inside the pattern, ignoring case, and returns the first one in table
// order: "*Docked*Pirate*" gives "Pirate", while "*Escort*" and "*Capital*" give "". The result
// points at a string literal, so roleName_ can keep it without owning it. The words also end up in
// tags, loadout patterns and paint job names, so changing one changes those too.
const char* RoleNameOf(const char* rolePattern) {
  static constexpr const char* kRoles[] = {"Police",        "Pirate", "Trader",   "Smuggler",
                                           "Bounty Hunter", "Miner",  "Military", "Commuter"};
  const char* text = rolePattern != nullptr ? rolePattern : "";
  const uint32_t length = static_cast<uint32_t>(std::strlen(text));
  for (const char* role : kRoles) {
    if (FindTextNoCase(text, length, role, static_cast<uint32_t>(std::strlen(role)), 0) >= 0) return role;
  }
  return "";
}

namespace {

// sizeof works here because out is a reference to an array of nine; with a plain pointer parameter
// it would copy just the size of a pointer.
void SetWeights(int32_t (&out)[9], const int32_t (&weights)[9]) { std::memcpy(out, weights, sizeof out); }
// Kinds not listed keep the zero that LoadRoleProfile wrote first. Since the later draw runs over
// the sum of the weights, equal entries of 0.25 mean equal odds, whether or not they add up to 1.
// A listed kind must lie in 0 to 8.
void SetKinds(float (&out)[9], std::initializer_list<int> kinds) {
  for (int kind : kinds) out[kind] = 0.25f;
}

// Each of the four tables adds up to 100 to suit the roll of 1 to 100 in CustomisePilot. A smaller
// sum would send the leftover rolls to tier 0 through SkillTierOf's fallback, and a larger one
// would make the last tiers harder or impossible to reach.
constexpr int32_t kCivilianTiers[9] = {20, 20, 15, 15, 10, 10, 5, 3, 2};
constexpr int32_t kHunterTiers[9] = {10, 15, 15, 20, 15, 10, 7, 5, 3};
constexpr int32_t kLawTiers[9] = {0, 0, 10, 15, 20, 20, 15, 10, 10};
constexpr int32_t kEscortTiers[9] = {5, 5, 5, 15, 15, 20, 15, 10, 10};

void Cargo(ShipRoleProfile* p, float min, float max, float chance, float a, float b, float c) {
  p->cargoFillMin = min;
  p->cargoFillMax = max;
  p->cargoChance = chance;
  p->cargoShares[0] = a;
  p->cargoShares[1] = b;
  p->cargoShares[2] = c;
}
// The chances belong to the two bounty ranges and are drawn separately, so a ship may get both,
// one or neither. They need not add up to 1, as Pirate with 1.0 and 0.6 shows.
void Bounty(ShipRoleProfile* p, float a, float b) {
  p->bountyChanceA = a;
  p->bountyChanceB = b;
}
void Wear(ShipRoleProfile* p, float min, float max) {
  p->wearMin = min;
  p->wearMax = max;
}
void Group(ShipRoleProfile* p, float chance, int32_t count) {
  p->groupMemberChance = chance;
  p->groupMemberCount = count;
}

}  // namespace

// Fills the profile from the first branch that matches. A branch writes just the fields its role
// uses; the others keep what the caller's struct held, so pass a freshly initialised one. A null
// paintCounts is allowed and skips the paint entry.
void LoadRoleProfile(const char* rolePattern, ShipRoleProfile* p, std::vector<ModelPaintCount>* paintCounts) {
  using ship_customisation_detail::Matches;
  for (float& weight : p->locationKindWeights) weight = 0.0f;
  // The ranges are the same for every role and are written even where no bounty follows; the
  // chances decide later whether they are used.
  p->bountyRangeA[0] = 1500;
  p->bountyRangeA[1] = 3500;
  p->bountyRangeB[0] = 700;
  p->bountyRangeB[1] = 2000;
  // The order of the branches matters for patterns that hold two role words: "*Trader*Escort*" is
  // loaded as a trader. RoleNameOf tests its words in another order, so such a pattern can get its
  // name from one role and its profile from another.
  if (Matches("*Trader*", rolePattern)) {
    Cargo(p, 0.5f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    Bounty(p, 0.0f, 0.1f);
    Wear(p, 0.0f, 0.5f);
    Group(p, 0.25f, 2);
    SetWeights(p->skillTierWeights, kCivilianTiers);
    SetKinds(p->locationKindWeights, {1, 5, 6, 7});
  } else if (Matches("*Smuggler*", rolePattern)) {
    Cargo(p, 0.5f, 1.0f, 1.0f, 0.3f, 0.7f, 0.0f);
    Bounty(p, 0.4f, 0.6f);
    Wear(p, 0.5f, 1.0f);
    SetWeights(p->skillTierWeights, kCivilianTiers);
    SetKinds(p->locationKindWeights, {1, 5, 6, 7});
  } else if (Matches("*Bounty Hunter*", rolePattern)) {
    Cargo(p, 0.1f, 0.3f, 0.5f, 0.0f, 0.0f, 1.0f);
    Bounty(p, 0.0f, 0.1f);
    Wear(p, 0.0f, 0.5f);
    SetWeights(p->skillTierWeights, kHunterTiers);
    SetKinds(p->locationKindWeights, {1, 5, 6, 7, 8});
  } else if (Matches("*Miner*", rolePattern)) {
    Cargo(p, 0.3f, 0.6f, 1.0f, 1.0f, 0.0f, 0.0f);
    Bounty(p, 0.0f, 0.1f);
    Wear(p, 0.5f, 1.0f);
    Group(p, 0.25f, 2);
    SetWeights(p->skillTierWeights, kCivilianTiers);
    SetKinds(p->locationKindWeights, {1, 5, 6, 7});
  } else if (Matches("*Pirate*", rolePattern)) {
    Cargo(p, 0.2f, 0.4f, 1.0f, 0.0f, 0.0f, 1.0f);
    Bounty(p, 1.0f, 0.6f);
    Wear(p, 0.5f, 1.0f);
    SetWeights(p->skillTierWeights, kHunterTiers);
    SetKinds(p->locationKindWeights, {1, 5, 6, 7});
    // The number is the highest paint number for that model: ApplyRolePaintJob draws from 1 to 8
    // and appends the result to the name. A role without an entry here gets no paint job unless
    // the caller supplies an override.
    if (paintCounts != nullptr) paintCounts->push_back({oStringA("KestrelMkIII"), 8});
  } else if (Matches("*Police*", rolePattern) || Matches("*Military*", rolePattern)) {
    SetWeights(p->skillTierWeights, kLawTiers);
    SetKinds(p->locationKindWeights, {1, 5, 6, 7, 8});
  } else if (Matches("*Escort*", rolePattern)) {
    // No location weights are set for escorts, so their sum is zero and CustomiseStartLocation
    // stays with kind 1 in supercruise.
    SetWeights(p->skillTierWeights, kEscortTiers);
  } else if (Matches("*Capital*", rolePattern)) {
    Group(p, 1.0f, 12);
  } else if (Matches("*Commuter*", rolePattern)) {
    Cargo(p, 0.2f, 0.4f, 0.6f, 1.0f, 0.0f, 0.0f);
    Bounty(p, 0.05f, 0.05f);
    Wear(p, 0.0f, 0.5f);
    SetWeights(p->skillTierWeights, kCivilianTiers);
    SetKinds(p->locationKindWeights, {1, 5, 6, 7});
  }
}

// Walks the weights and takes each one off the roll until the rest fits. With the civilian table a
// roll of 45 leaves 25 after tier 0 and 5 after tier 1, which fits the 15 of tier 2. The roll must
// start at 1: a roll of 0 would pick tier 0 even where its weight is 0, as in the law table.
// Weights that are used up, or are zero throughout, give tier 0.
int32_t SkillTierOf(const int32_t (&weights)[9], int32_t roll) {
  for (int32_t tier = 0; tier < 9; ++tier) {
    if (roll <= weights[tier]) return tier;
    roll -= weights[tier];
  }
  return 0;
}

// The factor is one seventh, so a tier maps to (tier - 0.5) / 7: tier 3 gives about 0.357. The
// ends need the clamp, since tier 0 would give a negative value and tier 8 about 1.07.
float SkillOfTier(int32_t tier) {
  const float skill = (static_cast<float>(tier) - 0.5f) * 0.14285715f;
  return skill < 0.0f ? 0.0f : skill > 1.0f ? 1.0f : skill;
}

// With the values of SkillOfTier, tiers 0 to 2 fall below 0.3, tiers 3 and 4 below 0.6, tiers 5
// and 6 below 0.9, and tiers 7 and 8 take the last word. The words become part of the loadout
// pattern, so they must match the catalogue's names.
const char* SkillTierWord(float skill) {
  if (skill < 0.3f) return "Harmless";
  if (skill < 0.6f) return "Competent";
  if (skill < 0.9f) return "Quorlan";
  return "Vantor";
}

// Works in double because a float can't hold 2147483647 exactly, and tests the limits before the
// cast because converting an out-of-range value to int32_t is undefined. The fraction is cut off:
// 1500 at 1.5 gives 2250, and 700 at 0.333 gives 233. A negative bound is read as a large unsigned
// number and not as zero.
int32_t ScaleBountyBound(int32_t bound, float multiplier) {
  const double product = static_cast<double>(static_cast<uint32_t>(bound)) * static_cast<double>(multiplier);
  if (!(product > 0.0)) return 0;  // NaN, zero and below
  if (product >= 2147483647.0) return 2147483647;
  return static_cast<int32_t>(product);
}

// Builds a pattern with the role word at the front and no wildcard before it, so a loadout name
// has to begin with the role. A pirate at skill 0.357 in a KestrelMkIII asks for
// "Pirate*KestrelMkIII*Competent*". Police leave the third word out, and the military put a
// superpower there in place of the skill. Bounty hunters use a spelling without the space, unlike
// their tag.
oStringA LoadoutPattern(const char* rolePattern, const char* model, float skill, ShipSuperpower superpower) {
  using ship_customisation_detail::Matches;
  const char* roleWord = Matches("*Bounty Hunter*", rolePattern) ? "BountyHunter" : RoleNameOf(rolePattern);
  const char* modelText = model != nullptr ? model : "";
  if (Matches("*Military*", rolePattern)) {
    // The military wording has no neutral form: a ship with no superpower, or with one outside the
    // three, falls through to the Covenant word.
    const char* word = superpower == ShipSuperpower::kConcord    ? "Concord"
                       : superpower == ShipSuperpower::kHegemony ? "Hegemonic"
                                                                 : "Covenant";
    return oStringA::FromFormat("%s*%s*%s*", roleWord, modelText, word);
  }
  if (Matches("*Police*", rolePattern)) return oStringA::FromFormat("%s*%s*", roleWord, modelText);
  return oStringA::FromFormat("%s*%s*%s*", roleWord, modelText, SkillTierWord(skill));
}

// Returns an empty string both without a catalogue and without a match, which the caller takes as
// "request nothing". The matches are pointers into names, so that vector must not change until the
// chosen one has been copied into the result. RandomIntRange includes both ends, hence size - 1,
// and the empty check must come before it.
oStringA PickMatchingLoadout(const ILoadoutCatalogue* catalogue, const char* pattern) {
  if (catalogue == nullptr) return oStringA();
  std::vector<oStringA> names;
  catalogue->GetLoadoutNames(names);
  std::vector<const oStringA*> matching;
  for (const oStringA& name : names) {
    if (ship_customisation_detail::Matches(pattern, name)) matching.push_back(&name);
  }
  if (matching.empty()) return oStringA();
  return *matching[static_cast<size_t>(RandomIntRange(0, static_cast<int32_t>(matching.size() - 1)))];
}

namespace {
const char* SuperpowerName(ShipSuperpower superpower) {
  switch (superpower) {
    case ShipSuperpower::kConcord:
      return "Concord";
    case ShipSuperpower::kHegemony:
      return "Hegemony";
    case ShipSuperpower::kCovenant:
      return "Covenant";
    default:
      return "Independent";
  }
}
}  // namespace

// Gives a localisation-style key and not a finished name, for example
// "$ShipName_MilitaryFighter_Concord;". The fighter flag matters for the military alone. Other
// roles get an empty key, so the caller has to test the role first.
oStringA ShipNameKeyOf(const char* rolePattern, ShipSuperpower superpower, bool fighter) {
  using ship_customisation_detail::Matches;
  if (Matches("*Police*", rolePattern)) return oStringA::FromFormat("$ShipName_Police_%s;", SuperpowerName(superpower));
  if (Matches("*Military*", rolePattern)) {
    return oStringA::FromFormat("$ShipName_%s_%s;", fighter ? "MilitaryFighter" : "Military",
                                SuperpowerName(superpower));
  }
  return oStringA();
}

const char* CapitalShipPrototype(ShipSuperpower superpower) {
  return superpower == ShipSuperpower::kConcord    ? "ConCapShip"
         : superpower == ShipSuperpower::kHegemony ? "HegCapShip"
                                                   : "CapShip";
}

// Takes the first character of each space-separated word, raises a to z to capitals and adds a
// dot: "Union of 47 Tauri" becomes "U.O.T.". A null or empty name gives an empty string.
oStringA WarzoneInitials(const char* factionName) {
  std::string initials;
  bool startOfWord = true;
  for (const char* c = factionName != nullptr ? factionName : ""; *c != '\0'; ++c) {
    if (*c == ' ') {
      startOfWord = true;
      continue;
    }
    if (!startOfWord) continue;
    if (*c < '0' || *c > '9') {
      initials += (*c >= 'a' && *c <= 'z') ? static_cast<char>(*c - 'a' + 'A') : *c;
      initials += '.';
    }
    // Cleared for words that start with a digit as well, so that "4th" is skipped as a whole and
    // doesn't yield its "t".
    startOfWord = false;
  }
  return oStringA(initials.c_str());
}

// Kinds 5 and 6 are closed to pirates unless the flag is set, which the caller takes from the
// system's noLaws. Every kind accepted here lies in 0 to 8; CustomiseStartLocation relies on that
// when it indexes the nine weights without a check of its own.
bool AcceptsLocationKind(int32_t kind, bool pirate, bool controllerFlag) {
  switch (kind) {
    case 1:
    case 7:
    case 8:
      return true;
    case 5:
    case 6:
      return !pirate || controllerFlag;
    default:
      return false;
  }
}

// A weighted draw in which x is a point on the laid-out weights, from 0 up to their sum. With
// kinds 1, 5 and 7 at 0.25 each and x at 0.6, kind 1 leaves 0.35, kind 5 leaves 0.10, and kind 7
// is picked. The strict comparison keeps a kind of weight 0 from being picked. If x lands on the
// very end of the sum, the answer is 1.
int32_t PickLocationKind(const std::vector<int32_t>& kinds, const float (&weights)[9], float x) {
  for (int32_t k : kinds) {
    if (k < 0 || k > 8) continue;
    if (weights[k] > x) return k;
    x -= weights[k];
  }
  return 1;
}

// Chooses a faction name for the role and returns false, with name untouched, when a pirate's
// system has no factions or a lawful role has no controlling faction. Other roles get a name in
// any case, down to the literal "Anarchy".
bool PickFaction(const char* rolePattern, const ILocationInformation& system, const IFactionRegistry& registry,
                 oStringA* name) {
  using ship_customisation_detail::DrawIndex;
  using ship_customisation_detail::Matches;
  const ControllingFactionRecord controlling = system.GetControllingFaction();
  if (Matches("*Pirate*", rolePattern)) {
    const std::vector<uint64_t> criminal = system.GetFactionsOfType(FactionType_Criminal);
    // The draw happens just when there are criminal factions. If it fails, the pick is made from
    // all present factions, which may include the criminal ones again, so the real share of
    // criminal factions can be above 70 percent.
    if (!criminal.empty() && RandomUnit() < 0.7f) {
      *name = registry.NameById(criminal[DrawIndex(criminal.size())]);
      return true;
    }
    const std::vector<uint64_t> present = system.GetFactionsPresent();
    if (present.empty()) return false;
    *name = registry.NameById(present[DrawIndex(present.size())]);
    return true;
  }
  if (Matches("*Police*", rolePattern) || Matches("*Military*", rolePattern)) {
    // The record is held weakly by the system, so lock both tests that it still exists and keeps
    // it alive while its name is copied.
    const FactionRecordRef first = controlling.controlling.lock();
    if (first == nullptr) return false;
    *name = first->name;
    return true;
  }
  const FactionRecordRef ctrl = controlling.controlling.lock();
  std::vector<uint64_t> candidates;
  for (uint64_t id : system.GetFactionsPresent()) {
    const FactionRecordRef record = registry.FindById(id).lock();
    if (record == nullptr || record->type == FactionType_Criminal) continue;
    // A faction at war is left out unless it is the controlling one. Without a controlling faction
    // this filter doesn't apply and factions at war stay candidates.
    if (record->states.GetKind3() == FactionState_War && ctrl != nullptr && ctrl->id != record->id) continue;
    candidates.push_back(id);
  }
  if (!candidates.empty()) {
    *name = registry.NameById(candidates[DrawIndex(candidates.size())]);
    return true;
  }
  // Reached when the filters left nobody. The jurisdiction faction comes before the controlling
  // one, and the choice is made by whether the weak reference is still valid.
  const FactionRecordRef fallback =
      !controlling.jurisdiction.expired() ? controlling.jurisdiction.lock() : controlling.controlling.lock();
  *name = fallback != nullptr ? fallback->name : oStringA("Anarchy");
  return true;
}

}  // namespace ShipCustomisationRules

// --- The start-location reference ----------------------------------------------

void SetSpawnLocationReference(ComponentBase* context, const GameObjectHandle& ship,
                               const SpawnLocationReference& record) {
  using namespace ship_customisation_detail;
  // Places the ship by the parameters named in the record, read from the context's own table. A
  // live object handle wins; otherwise the stored location is used, and with neither the ship
  // isn't moved and no jitter runs. The parameters must therefore be written before this call.
  const GenericParamTable* table = OwnService<GenericParamTable>(context);
  if (table == nullptr) return;
  // Declared outside the blocks below because arguments takes plain pointers from it: the
  // reference has to last until PlaceRelative has returned.
  ParamValueRef value;
  PlacementArguments arguments;
  if (!record.handleParameter.IsEmpty()) {
    value = table->Get(record.handleParameter.Text());
    const GameObjectHandle* handle = PayloadOf<ParamHandle>(value.Get());
    if (handle != nullptr && handle->IsGoingLiveOrLater()) arguments.reference = value.Get();
  }
  if (arguments.reference == nullptr && !record.locationParameter.IsEmpty()) {
    value = table->Get(record.locationParameter.Text());
    // The type is compared by the address of its descriptor before the value is used as a
    // location, so a parameter of the same name but another type is ignored.
    if (value.Get() != nullptr && &value->GetKind() == &BodyFrameLocationValue::TypeDescriptor()) {
      arguments.location = value.Get();
    }
  }
  if (arguments.reference == nullptr && arguments.location == nullptr) return;
  PlaceRelative(ship, arguments);
  // The offset is applied after the placement, since it shifts the ship from where it was just
  // put. Every command registered under the jitter key is run, not just the first.
  uint32_t count = 0;
  ObjectCustomisationCommand* const* commands = CustomisationCommands(&count);
  for (uint32_t i = 0; commands != nullptr && i < count; ++i) {
    if (commands[i] == nullptr || commands[i]->Key() != customisation_keys::kJitterLocation) continue;
    JitterArguments jitter{};
    std::memcpy(jitter.extent, record.extent, sizeof jitter.extent);
    commands[i]->Execute(ship, &jitter, sizeof jitter);
  }
}

// --- The component ---------------------------------------------------------------

void ShipCustomisationComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShipCustomisation>(registry, this, clearing);
}

// The livery takes the variant before the paint job, the reverse of this method's order. The ship
// comes from the owner handle and not from ship_, so the call works before Customise has run.
void ShipCustomisationComponent::ApplyPaintJob(const oStringA& paintJob, const oStringA& variant, bool atOnce) {
  if (auto* livery = GetOwnerHandle().GetInterfacePlain<IShipLivery>()) {
    livery->ApplyPaintJob(variant.Text(), paintJob.Text(), atOnce);
  }
}

// Each step that needs the profile calls this itself, because the caller may have switched off the
// steps before it. The first call fixes the profile for the component; later calls return at once,
// even with a different pattern.
void ShipCustomisationComponent::LoadRoleProfile(const oStringA& rolePattern) {
  if (profileLoaded_) return;
  profileLoaded_ = true;
  ShipCustomisationRules::LoadRoleProfile(rolePattern.Text(), &profile_, &paintCounts_);
}

// Runs on the owner of this component, while context is the object that supplies the services and
// the shared parameters. The order of the steps is part of the contract, as later steps use the
// fields and ship state that earlier ones set.
void ShipCustomisationComponent::Customise(ComponentBase* context, const oStringA& rolePattern, bool customisePilot,
                                           bool customiseBounty, bool customiseCargo, bool customiseLoadout,
                                           bool customiseFaction, bool customiseStartLocation, bool customiseTags,
                                           bool customiseName, bool customiseGroupMembers,
                                           const oStringA& paintJobOverride) {
  ship_ = GetOwnerHandle();
  context_ = context;
  roleName_ = ShipCustomisationRules::RoleNameOf(rolePattern.Text());
  nearest_ = GameObjectHandle();
  docked_ = false;
  superpower_ = kFactionIdNone;
  tier_ = -1;
  skill_ = 0.0f;
  loadoutPattern_ = oStringA();
  startRecord_ = SpawnLocationReference();

  // Comes first because docking in the pilot step uses nearest_ and the start-location step refers
  // to the "StationLocation" parameter written here.
  FindNearestInstallation(rolePattern);
  if (customisePilot) CustomisePilot(rolePattern);
  if (customiseBounty) CustomiseBounty(rolePattern);
  if (customiseCargo) CustomiseCargo(rolePattern);
  if (customiseFaction) CustomiseFaction(rolePattern);
  // Has to follow the faction step, whose result it reads back from the ship, and precede loadout
  // and name, which depend on the superpower. It has no switch, so a ship that kept its earlier
  // faction is covered too.
  FindSuperpower();
  if (customiseLoadout) CustomiseLoadout(rolePattern);
  if (customiseStartLocation) CustomiseStartLocation(rolePattern);
  if (customiseTags) CustomiseTags();
  if (customiseName) CustomiseName(rolePattern);
  if (customiseGroupMembers) CustomiseGroupMembers(rolePattern);
  // These last three steps have no switch. Paint follows the faction step because police paint is
  // named after the faction's superpower.
  ApplyRolePaintJob(rolePattern, paintJobOverride);
  ApplyHullWear(rolePattern);
  MarkSupercruise();
}

// Measures from the context's location, not the ship's, because the ship may not have been placed
// yet. Without an admin or a location nearest_ stays unset and the parameters are still written.
void ShipCustomisationComponent::FindNearestInstallation(const oStringA& rolePattern) {
  using namespace ship_customisation_detail;
  const auto* admin = ParentService<ISpaceLocationAdmin>(context_);
  const auto* own = HierarchyService<ILocation>(context_);
  if (admin != nullptr && own != nullptr) {
    const oVector4 from = PositionOf(*own);
    std::vector<GameObjectHandle> installations;
    admin->GetInstallations(installations);
    float best = 0.0f;
    for (const GameObjectHandle& installation : installations) {
      const auto* location = installation.GetInterfacePlain<ILocation>();
      if (location == nullptr) continue;
      const oVector4 d = PositionOf(*location) - from;
      const float squared = d.x() * d.x() + d.y() * d.y() + d.z() * d.z();
      // The unset test lets the first usable installation in whatever its distance, so the initial
      // best of 0 is never compared. Squared distances order the same as real ones and save the
      // root. On a tie the earlier installation stays.
      if (!nearest_.IsSet() || squared < best) {
        nearest_ = installation;
        best = squared;
      }
    }
  }
  // Written even when nothing was found, so that a station left in the context's table by an
  // earlier ship isn't used for this one.
  if (auto* table = OwnService<GenericParamTable>(context_)) {
    if (GameObjectHandle* slot = table->GetOrInsertHandle("StationLocation")) *slot = nearest_;
  }
  if (Matches("*Station*", rolePattern)) {
    // This one goes into the ship's own table, and just when the name isn't there yet, so a hub
    // that was set beforehand is kept.
    if (auto* table = ship_.GetInterfacePlain<GenericParamTable>(); table != nullptr && !table->Get("Patrol Hub")) {
      if (GameObjectHandle* slot = table->GetOrInsertHandle("Patrol Hub")) *slot = nearest_;
    }
  }
}

void ShipCustomisationComponent::CustomisePilot(const oStringA& rolePattern) {
  LoadRoleProfile(rolePattern);
  // The roll includes both 1 and 100, as the tables expect. A civilian role has 20 chances in 100
  // of tier 0 and 2 of tier 8.
  tier_ = ShipCustomisationRules::SkillTierOf(profile_.skillTierWeights, RandomIntRange(1, 100));
  skill_ = ShipCustomisationRules::SkillOfTier(tier_);
  PilotSpawnInfo info;
  info.role = rolePattern.Text() != nullptr ? rolePattern.Text() : "";
  info.skillBase = skill_;
  CreatePilotForShip(context_ != nullptr ? context_->GetOwner() : nullptr, ship_, info);

  // The pilot is made for every role; what follows is for docked roles. The early returns leave
  // docked_ false, so the group step may still add members to a ship that found no place.
  if (!ship_customisation_detail::Matches("*Docked*", rolePattern)) return;
  if (ship_.GetInterfacePlain<IShipDocking>() == nullptr || !nearest_.IsGoingLiveOrLater()) return;
  auto* station = nearest_.GetInterfacePlain<IStationDocking>();
  if (station == nullptr || !station->TakePadWithFreeHangar().IsSet()) return;
  const GameObjectHandle pad = station->TakePadWithFreeHangar();
  if (auto* docking = ship_.GetInterfacePlain<IShipDocking>()) docking->PlaceDockedAtPad(pad);
  docked_ = true;
}

void ShipCustomisationComponent::CustomiseBounty(const oStringA& rolePattern) {
  using ship_customisation_detail::Matches;
  LoadRoleProfile(rolePattern);
  const bool lawful = Matches("*Police*", rolePattern) || Matches("*Military*", rolePattern);
  // A range whose draw fails stays at 0 to 0, which is how the absence of that bounty is passed
  // on. The record is applied in either case.
  int32_t a[2] = {0, 0};
  int32_t b[2] = {0, 0};
  if (RandomUnit() < profile_.bountyChanceA) std::memcpy(a, profile_.bountyRangeA, sizeof a);
  if (RandomUnit() < profile_.bountyChanceB) std::memcpy(b, profile_.bountyRangeB, sizeof b);
  float multiplier = 0.0f;
  const auto* ship = ship_.GetInterfacePlain<ISpaceShip>();
  // Without a multiplier on the ship item the ranges stay as the profile gives them. With one of
  // 2.0 the range of 1500 to 3500 becomes 3000 to 7000, and ranges of zero stay zero.
  if (ship != nullptr && ShipItemRecord::ReadBountyMultiplier(ship->GetShipItem(), &multiplier)) {
    for (int32_t* bound : {&a[0], &a[1], &b[0], &b[1]}) {
      *bound = ShipCustomisationRules::ScaleBountyBound(*bound, multiplier);
    }
  }
  // The automatic bounty as the crime prototype data carries it: the law
  // watches every ship but the lawful ones; the two ranges in steps of 50.
  uint8_t record[kCrimePrototypeDataBytes] = {};
  // Seven words that land at bytes 4 to 31 of the record, with the bounds of the first range at 16
  // and 20 and those of the second at 24 and 28. The order is the layout of the data, so an entry
  // can't be moved or inserted without shifting the rest. Bytes 0 to 3 remain zero.
  const uint32_t words[] = {!lawful ? 1u : 0u,
                            0u,
                            0u,
                            static_cast<uint32_t>(a[0]),
                            static_cast<uint32_t>(a[1]),
                            static_cast<uint32_t>(b[0]),
                            static_cast<uint32_t>(b[1])};
  std::memcpy(record + 4, words, sizeof words);
  const float factor = 10.0f;
  const uint32_t step = 50;
  std::memcpy(record + 32, &factor, 4);
  std::memcpy(record + 36, &step, 4);
  ApplyCrimePrototypeData(ship_, record, sizeof record);

  // Leaves a mark on the ship that this step has run. It is set for lawful ships and for empty
  // ranges too, so it doesn't say that there is a bounty.
  if (auto* table = ship_.GetInterfacePlain<GenericParamTable>()) {
    if (bool* flag = table->GetOrInsertBool("ShipCustomisationComponent:AutoBounty")) *flag = true;
  }
  // From here on just police and military ships are concerned: they are given crimes to watch for
  // and a response to them.
  if (!lawful) return;
  if (auto* watcher = ship_.GetInterfacePlain<ICrimeWatcher>()) {
    for (int32_t kind : {0, 1, 3, 7}) watcher->AddWatchedCrime(kind);
  }
  if (auto* responder = ship_.GetInterfacePlain<ICrimeResponder>()) {
    CrimeResponseEntry entry;
    entry.type = 0;
    entry.attack = 1;
    responder->AddResponse(entry);
  }
}

void ShipCustomisationComponent::CustomiseCargo(const oStringA& rolePattern) {
  LoadRoleProfile(rolePattern);
  auto* cargo = ship_.GetInterfacePlain<ICargoContainer>();
  // A maximum fill of 0 stands for a role without cargo. Written as negated comparisons, the tests
  // also stop on NaN. A bounty hunter passes the chance of 0.5 about half the time and then gets a
  // fill between 0.1 and 0.3.
  if (cargo == nullptr || !(profile_.cargoFillMax > 0.0f) || !(RandomUnit() < profile_.cargoChance)) return;
  const float fill = RandomFloatRange(profile_.cargoFillMin, profile_.cargoFillMax);
  cargo->SetInitialFill(fill, profile_.cargoShares[0], profile_.cargoShares[1], profile_.cargoShares[2]);
}

void ShipCustomisationComponent::CustomiseFaction(const oStringA& rolePattern) {
  using namespace ship_customisation_detail;
  LoadRoleProfile(rolePattern);
  auto* member = ship_.GetInterfacePlain<IFactionMember>();
  const auto* registry = Looked<IFactionRegistry>(context_);
  const auto* system = ParentService<ILocationInformation>(context_);
  // The pick needs all three services. When one is missing, or PickFaction finds nobody, the ship
  // keeps the faction it had, and the later steps work with that one.
  if (member == nullptr || registry == nullptr || system == nullptr) return;
  oStringA name;
  if (ShipCustomisationRules::PickFaction(rolePattern.Text(), *system, *registry, &name)) {
    member->SetFactionByName(name.Text());
  }
}

void ShipCustomisationComponent::FindSuperpower() {
  using namespace ship_customisation_detail;
  superpower_ = kFactionIdNone;
  const auto* member = ship_.GetInterfacePlain<IFactionMember>();
  const auto* registry = Looked<IFactionRegistry>(context_);
  if (member == nullptr || registry == nullptr) return;
  const FactionRecordRef record = registry->FindByName(member->GetFactionName().Text()).lock();
  if (record == nullptr) return;
  // A record from the server names its superpower through majorFaction; another record counts as
  // its own. If the major faction can't be found, superpower_ stays at none.
  const FactionRecordRef superpower =
      record->fromServer != 0 ? registry->FindById(record->majorFaction).lock() : record;
  if (superpower != nullptr) superpower_ = superpower->id;
}

// Separates a ship without a superpower, kNone, from one whose superpower isn't among the three
// named, kOther. A missing registry also gives kOther, since the id is valid but can't be
// compared.
ShipSuperpower ShipCustomisationComponent::SuperpowerKind() const {
  if (!IsValidFactionId(superpower_)) return ShipSuperpower::kNone;
  const auto* registry = ship_customisation_detail::Looked<IFactionRegistry>(context_);
  if (registry == nullptr) return ShipSuperpower::kOther;
  if (superpower_ == registry->IdByName("Concord")) return ShipSuperpower::kConcord;
  if (superpower_ == registry->IdByName("Hegemony")) return ShipSuperpower::kHegemony;
  if (superpower_ == registry->IdByName("Covenant")) return ShipSuperpower::kCovenant;
  return ShipSuperpower::kOther;
}

void ShipCustomisationComponent::CustomiseLoadout(const oStringA& rolePattern) {
  // The skill is read from the ship's parameter and not from skill_, so it also works when the
  // pilot step was switched off. Without the parameter it stays 0, which asks for a "Harmless"
  // loadout.
  float skill = 0.0f;
  if (const auto* table = ship_.GetInterfacePlain<GenericParamTable>()) {
    const ParamValueRef value = table->Get("AIPilot:Skill");
    if (const float* stored = PayloadOf<ParamFloat>(value.Get())) skill = *stored;
  }
  const auto* ship = ship_.GetInterfacePlain<ISpaceShip>();
  if (ship == nullptr) return;
  // Stored before the catalogue is looked up, so the pattern can still be read when no loadout was
  // found or requested.
  loadoutPattern_ =
      ShipCustomisationRules::LoadoutPattern(rolePattern.Text(), ship->GetShipType().Text(), skill, SuperpowerKind());
  const auto* catalogue = ship_customisation_detail::Looked<ILoadoutCatalogue>(context_);
  if (catalogue == nullptr) return;
  const oStringA name = ShipCustomisationRules::PickMatchingLoadout(catalogue, loadoutPattern_.Text());
  if (name.IsEmpty()) return;
  if (auto* rack = ship_.GetInterfacePlain<IModuleProvider>()) rack->RequestLoadout(name.Text());
}

// A ship in supercruise starts near a location taken from the local player's catalogue; any other
// starts relative to the nearest installation. If no suitable location turns up, the record stays
// without parameters and the ship isn't moved.
void ShipCustomisationComponent::CustomiseStartLocation(const oStringA& rolePattern) {
  using namespace ship_customisation_detail;
  SpawnLocationReference record;
  const auto* cruise = ship_.GetInterfacePlain<ISupercruise>();
  if (cruise != nullptr && cruise->IsSupercruising()) {
    LoadRoleProfile(rolePattern);
    std::vector<LocationCatalogueEntry> entries;
    const auto* players = Looked<IPlayerService>(context_);
    const GameObjectHandle character = players != nullptr ? players->GetLocalCharacter() : GameObjectHandle();
    // Player and ship must both be live before they are read. If either isn't, entries stays empty
    // and so does everything derived from it.
    if (character.IsGoingLiveOrLater()) {
      const auto* pilot = character.GetInterfacePlain<IPlayerCharacter>();
      const GameObjectHandle playerShip = pilot != nullptr ? pilot->GetCurrentShip() : GameObjectHandle();
      if (playerShip.IsGoingLiveOrLater()) {
        if (const auto* catalogue = playerShip.GetInterfacePlain<ILocationCatalogue>()) catalogue->GetEntries(entries);
      }
    }
    const bool pirate = Matches("*Pirate*", rolePattern);
    const auto* system = ParentService<ILocationInformation>(context_);
    const bool controllerFlag = system != nullptr && system->GetControllingFaction().noLaws;
    // Holds pointers into entries, so entries must not be changed from here on.
    std::vector<const LocationCatalogueEntry*> accepted;
    std::vector<int32_t> kinds;
    for (const LocationCatalogueEntry& entry : entries) {
      if (!ShipCustomisationRules::AcceptsLocationKind(entry.kind, pirate, controllerFlag)) continue;
      accepted.push_back(&entry);
      // A kind is noted once however many entries it has, so its odds come from the weights alone:
      // ten entries of kind 7 don't outweigh a single one of kind 1.
      if (std::find(kinds.begin(), kinds.end(), entry.kind) == kinds.end()) kinds.push_back(entry.kind);
    }
    float sum = 0.0f;
    for (int32_t k : kinds) sum += profile_.locationKindWeights[k];
    // Used when the accepted kinds have no weight, as for escorts or with an empty catalogue. The
    // guard also keeps a draw over a zero range from being made.
    int32_t kind = 1;
    if (sum > 0.0f)
      kind = ShipCustomisationRules::PickLocationKind(kinds, profile_.locationKindWeights, RandomFloat(sum));
    std::vector<const LocationCatalogueEntry*> ofKind;
    for (const LocationCatalogueEntry* entry : accepted) {
      if (entry->kind == kind) ofKind.push_back(entry);
    }
    if (!ofKind.empty()) {
      const LocationCatalogueEntry* chosen =
          ofKind.size() == 1 ? ofKind[0]
                             : ofKind[static_cast<size_t>(RandomIntRange(0, static_cast<int32_t>(ofKind.size() - 1)))];
      if (auto* table = OwnService<GenericParamTable>(context_)) {
        // The parameter may already exist under this name with another type, so the kind is
        // checked before the cast.
        ParamValueRef value = table->GetOrCreate("StartingLocation", BodyFrameLocationValue::TypeDescriptor());
        if (value.Get() != nullptr && &value->GetKind() == &BodyFrameLocationValue::TypeDescriptor()) {
          static_cast<BodyFrameLocationValue*>(value.Get())->Value() = chosen->location;
        }
      }
      // Kind 1 gets an extent 3000 times as large as the others, the same on each axis. The value
      // reaches the jitter command through the record.
      const float extent = kind == 1 ? 3.0e9f : 1.0e6f;
      for (float& axis : record.extent) axis = extent;
      record.locationParameter = oStringA("StartingLocation");
    }
  } else {
    // Just the name is stored; the handle behind it was written by FindNearestInstallation in the
    // same run.
    record.handleParameter = oStringA("StationLocation");
  }
  startRecord_ = record;
  SetSpawnLocationReference(context_, ship_, record);
}

void ShipCustomisationComponent::CustomiseTags() {
  auto* tags = ship_.GetInterfacePlain<ITagList>();
  if (tags == nullptr) return;
  const auto* member = ship_.GetInterfacePlain<IFactionMember>();
  const oStringA faction = member != nullptr ? member->GetFactionName() : oStringA();
  // Empty texts are dropped here, so a pattern without a known role word, whose roleName_ is "",
  // adds no blank tag.
  const auto add = [tags](const char* text) {
    if (text != nullptr && text[0] != '\0') tags->AddTag(oSymbol(oStringA(text)));
  };
  add(roleName_);
  if (!faction.IsEmpty()) add(faction.Text());
  // The civilian roles get this tag on top of their own. Police, pirates and the military aren't
  // in the list, and neither is a ship without a role word.
  for (const char* citizen : {"Trader", "Smuggler", "Miner", "Commuter", "Bounty Hunter"}) {
    if (oStringA::EqualsNoCase(oStringA(roleName_), oStringA(citizen))) {
      add("Citizen");
      break;
    }
  }
  if (ship_customisation_detail::TruthOf(ship_.GetInterfacePlain<GenericParamTable>(), "CustomiseFaction:Warzone")) {
    add("Conflict");
  }
}

void ShipCustomisationComponent::SetShipNameKey(const oStringA& key) {
  if (auto* control = ship_.GetInterfacePlain<IShipControl>()) control->SetName(key);
}

// Lawful roles get a key built from the superpower, capital ships a generated name, and the rest a
// name just in a war zone. Each of the first two branches returns, so a military ship in a war
// zone keeps its own kind of name.
void ShipCustomisationComponent::CustomiseName(const oStringA& rolePattern) {
  using ship_customisation_detail::Matches;
  const ShipSuperpower superpower = SuperpowerKind();
  if (Matches("*Police*", rolePattern) || Matches("*Military*", rolePattern)) {
    GameObject* object = GameObject::FromHandle(ship_);
    // Whether the ship is a fighter is read from the object's name, not from its role; an object
    // that can't be found counts as not a fighter.
    const bool fighter = object != nullptr && Matches("*Fighter*", object->Name());
    SetShipNameKey(ShipCustomisationRules::ShipNameKeyOf(rolePattern.Text(), superpower, fighter));
    return;
  }
  if (Matches("*Capital*", rolePattern)) {
    auto* names = ship_customisation_detail::Looked<INpcNameGenerator>(context_);
    if (names == nullptr) return;
    SetShipNameKey(names->GenerateName(ShipCustomisationRules::CapitalShipPrototype(superpower)));
    return;
  }
  ApplyWarzoneName(context_);
}

void ShipCustomisationComponent::ApplyWarzoneName(ComponentBase* context) {
  (void)context;
  // Takes the owner handle and not ship_, so the method can be called without a prior Customise. A
  // ship that isn't marked for a war zone, or has no faction name, keeps its present name.
  const GameObjectHandle ship = GetOwnerHandle();
  if (!ship_customisation_detail::TruthOf(ship.GetInterfacePlain<GenericParamTable>(), "CustomiseFaction:Warzone")) {
    return;
  }
  const auto* member = ship.GetInterfacePlain<IFactionMember>();
  const oStringA name = member != nullptr ? member->GetFactionName() : oStringA();
  if (name.IsEmpty()) return;
  if (auto* control = ship.GetInterfacePlain<IShipControl>()) {
    control->SetName(ShipCustomisationRules::WarzoneInitials(name.Text()));
  }
}

void ShipCustomisationComponent::CustomiseGroupMembers(const oStringA& rolePattern) {
  LoadRoleProfile(rolePattern);
  const auto* cruise = ship_.GetInterfacePlain<ISupercruise>();
  // Tested before the chance is drawn: a ship in supercruise or on a pad gets no members. This
  // needs docked_ from the pilot step of the same run.
  if ((cruise != nullptr && cruise->IsSupercruising()) || docked_) return;
  if (!(RandomUnit() < profile_.groupMemberChance)) return;
  GroupCustomisationTarget target;
  target.object = ship_;
  target.group = ship_.GetInterfacePlain<IGroupController>();
  target.objectBlackboard = ship_.GetInterfacePlain<GenericParamTable>();
  // The same number is passed twice at the end of the call. It is 2 for traders and miners, whose
  // chance is 0.25, and 12 for capital ships.
  const uint32_t count = static_cast<uint32_t>(profile_.groupMemberCount);
  GroupCustomisation::CustomiseGroupMembers(target, "", CustomiseGroupMembersRecord::kFlagLowerOnly, count, count);
}

void ShipCustomisationComponent::ApplyRolePaintJob(const oStringA& rolePattern, const oStringA& paintJobOverride) {
  using namespace ship_customisation_detail;
  auto* livery = ship_.GetInterfacePlain<IShipLivery>();
  const auto* ship = ship_.GetInterfacePlain<ISpaceShip>();
  if (livery == nullptr || ship == nullptr) return;
  LoadRoleProfile(rolePattern);
  const oStringA model = ship->GetShipType();
  // Police paint is named after the superpower behind the ship's faction, and the caller's
  // override isn't used. The name is applied just when the item database knows it; otherwise the
  // ship keeps its livery, since the branch returns either way.
  if (Matches("*Police*", rolePattern)) {
    const auto* member = ship_.GetInterfacePlain<IFactionMember>();
    const auto* registry = Looked<IFactionRegistry>(context_);
    oStringA owner = member != nullptr ? member->GetFactionName() : oStringA();
    if (registry != nullptr) {
      const FactionRecordRef record = registry->FindByName(owner.Text()).lock();
      if (record != nullptr && record->fromServer != 0) owner = registry->NameById(record->majorFaction);
    }
    const oStringA name = oStringA::FromFormat("PaintJob_%s_Police_%s", model.Text(), owner.Text());
    const auto* items = Looked<IItemDatabase>(context_);
    if (items != nullptr && !items->FindItem(name.Text()).IsEmpty()) livery->ApplyPaintJob("01", name.Text(), true);
    return;
  }
  oStringA name = paintJobOverride;
  if (name.IsEmpty()) {
    int32_t count = 0;
    // The ship type is looked for inside the entry's model text, ignoring case, and a later match
    // replaces an earlier one. No match leaves 0, which ends the step before an empty range is
    // drawn from.
    for (const ModelPaintCount& entry : paintCounts_) {
      if (entry.model.FindCStringNoCase(model.Text()) >= 0) count = entry.count;
    }
    if (count <= 0) return;
    // For a pirate KestrelMkIII and a draw of 5 this gives "PaintJob_KestrelMkIII_Pirate5". The
    // slot below is drawn separately from "01" to "03", also for an override.
    name = oStringA::FromFormat("PaintJob_%s_%s%u", model.Text(), roleName_,
                                static_cast<uint32_t>(RandomIntRange(1, count)));
  }
  const oStringA slot = oStringA::FromFormat("0%u", static_cast<uint32_t>(RandomIntRange(1, 3)));
  livery->ApplyPaintJob(slot.Text(), name.Text(), true);
  paintJob_ = name;
}

void ShipCustomisationComponent::ApplyHullWear(const oStringA& rolePattern) {
  auto* defence = ship_.GetInterfacePlain<IDefenceSystem>();
  if (defence == nullptr) return;
  LoadRoleProfile(rolePattern);
  // One draw goes to both totals, so that they agree; two draws would give the ship two different
  // amounts of wear. For a pirate it lies between 0.5 and 1.0.
  const float wear = RandomFloatRange(profile_.wearMin, profile_.wearMax);
  defence->SetWearKindsTotal(wear);
  defence->SetWearTotal(wear);
}

// Looks at the context's owner, not at the ship itself: when that object is live and in
// supercruise, the new ship's location membership gets its flag. In other cases the flag is left
// as it is and not cleared.
void ShipCustomisationComponent::MarkSupercruise() {
  if (context_ == nullptr) return;
  const GameObjectHandle spawner = context_->GetOwnerHandle();
  if (!spawner.IsGoingLiveOrLater()) return;
  const auto* cruise = spawner.GetInterfacePlain<ISupercruise>();
  if (cruise == nullptr || !cruise->IsSupercruising()) return;
  if (auto* membership = ship_.GetInterfacePlain<ILocationMembership>()) membership->SetFlag(true);
}
