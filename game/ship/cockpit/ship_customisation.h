// ShipCustomisationComponent (key 0x93D94A3E, block 20): turns a newly
// spawned computer ship into a plausible inhabitant of the current star
// system. A spawner calls IShipCustomisation::Customise with a role pattern
// ("*Trader*", "*Pirate*", "Escort" ...) and nine step flags; the steps run
// in this order, each skipped when its flag is false:
//
//   set-up and nearest installation (always), pilot, bounty, cargo,
//   faction, superpower (always), loadout, start location, tags, name,
//   group members, then paint job, hull wear and the supercruise mark
//   (always).
//
// The role profile (cargo, bounty, wear, group members, skill tiers and
// start-location weights) is loaded from the pattern of the first call that
// needs it and kept for the component's lifetime. Everything the component
// learns about the world it reads through services: of the context (the
// spawner's component: its parameters, location, the location's
// installations and star-system description, the loadout catalogue, name
// generator, faction registry, item database and player service) and of the
// ship. A missing service, interface or record quietly skips the part of a
// step that needs it; nothing is reported.
//
// Role patterns and names from spawn data are matched with the iterative
// WildcardMatchNoCase. Random picks index only inside the lists they pick
// from (an empty list picks nothing).
//
// Game thread (the spawner's update); no locks of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/ship_customisation.h"
#include "src/core/text/string.h"

class IFactionRegistry;
class ILoadoutCatalogue;
class ILocationInformation;

// Tuning of one role; every bound inclusive.
struct ShipRoleProfile {
  float cargoFillMin = 0.0f;
  float cargoFillMax = 0.0f;
  float cargoChance = 0.0f;
  float cargoShares[3] = {0.0f, 0.0f, 0.0f};
  int32_t bountyRangeA[2] = {0, 0};
  float bountyChanceA = 0.0f;
  int32_t bountyRangeB[2] = {0, 0};
  float bountyChanceB = 0.0f;
  float wearMin = 0.0f;
  float wearMax = 0.0f;
  float groupMemberChance = 0.0f;
  int32_t groupMemberCount = 2;
  int32_t skillTierWeights[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  float locationKindWeights[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};

struct ModelPaintCount {
  oStringA model;
  int32_t count = 0;
};

// Where a spawned ship's AI starts: a handle parameter of the spawner (its
// object's place) or a location parameter, spread over the extent.
struct SpawnLocationReference {
  oStringA handleParameter;
  float extent[3] = {0.0f, 0.0f, 0.0f};
  oStringA locationParameter;
};

// The superpower of a ship as the loadout and naming steps tell them apart.
enum class ShipSuperpower { kNone, kConcord, kHegemony, kCovenant, kOther };

// The pure rules of the steps.
namespace ShipCustomisationRules {

// "Police", "Pirate", "Trader", "Smuggler", "Bounty Hunter", "Miner",
// "Military", "Commuter": the first that occurs in the pattern (ASCII case
// ignored); "" for none.
const char* RoleNameOf(const char* rolePattern);
// The role profile of the pattern into *profile (bounty ranges and cleared
// start weights for every role), and the pirate's paint counts appended.
void LoadRoleProfile(const char* rolePattern, ShipRoleProfile* profile, std::vector<ModelPaintCount>* paintCounts);
// The skill tier of a roll 1..100 over the nine weights (0 when none).
int32_t SkillTierOf(const int32_t (&weights)[9], int32_t roll);
// (tier - 0.5) x 0.14285715 in [0, 1].
float SkillOfTier(int32_t tier);
// "Harmless" below 0.3, "Competent" below 0.6, "Quorlan" below 0.9, else
// "Vantor".
const char* SkillTierWord(float skill);
// A bounty bound times the ship's multiplier, truncated; a product that is
// not a number or lies outside the 32-bit range is limited to it.
int32_t ScaleBountyBound(int32_t bound, float multiplier);
// The loadout pattern of a role: "<role word>*<model>*" and, by role, the
// superpower word or the skill tier word and "*".
oStringA LoadoutPattern(const char* rolePattern, const char* model, float skill, ShipSuperpower superpower);
// Every catalogue name the pattern matches, one of them drawn; "" for none.
oStringA PickMatchingLoadout(const ILoadoutCatalogue* catalogue, const char* pattern);
// The ship-name key of a police or military ship ("$ShipName_Police_...;");
// "" for other roles.
oStringA ShipNameKeyOf(const char* rolePattern, ShipSuperpower superpower, bool fighter);
// "ConCapShip", "HegCapShip" or "CapShip".
const char* CapitalShipPrototype(ShipSuperpower superpower);
// The faction name of the role in the system: a pirate mostly a criminal
// faction, else any present; police and military the controlling faction;
// others a present faction that is not criminal (one at war only when it
// controls), else the jurisdiction or controlling faction, else "Anarchy".
// False when nothing is chosen.
bool PickFaction(const char* rolePattern, const ILocationInformation& system, const IFactionRegistry& registry,
                 oStringA* name);
// The initials of a faction name: "Sol Workers 7 Union" gives "S.W.U.".
oStringA WarzoneInitials(const char* factionName);
// Location kinds 1, 5, 6, 7 and 8; a pirate takes 5 and 6 only under the
// controller flag.
bool AcceptsLocationKind(int32_t kind, bool pirate, bool controllerFlag);
// The kind the draw x in [0, sum of their weights) falls on; 1 when the
// weights sum to 0.
int32_t PickLocationKind(const std::vector<int32_t>& kinds, const float (&weights)[9], float x);

}  // namespace ShipCustomisationRules

// Resolves the reference against the spawner (context) and places the ship
// there: the handle parameter's object while it is going live or later,
// else the location parameter, then spread over the extent (the placement
// and jitter customisation commands). Nothing happens when neither names a
// value.
void SetSpawnLocationReference(ComponentBase* context, const GameObjectHandle& ship,
                               const SpawnLocationReference& record);

class ShipCustomisationComponent final : public ComponentBase, public IShipCustomisation {
 public:
  static constexpr const char* kClassName = "ShipCustomisationComponent";
  static constexpr uint32_t kClassKey = 0x93D94A3Eu;
  static constexpr uint32_t kPoolElements = 20;

  ShipCustomisationComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  // IShipCustomisation.
  void ApplyPaintJob(const oStringA& paintJob, const oStringA& variant, bool atOnce) override;
  void Customise(ComponentBase* context, const oStringA& rolePattern, bool customisePilot, bool customiseBounty,
                 bool customiseCargo, bool customiseLoadout, bool customiseFaction, bool customiseStartLocation,
                 bool customiseTags, bool customiseName, bool customiseGroupMembers,
                 const oStringA& paintJobOverride) override;
  void ApplyWarzoneName(ComponentBase* context) override;
  const oStringA& GetPaintJob() const override { return paintJob_; }

  // Loads the profile of the pattern unless one is loaded.
  void LoadRoleProfile(const oStringA& rolePattern);
  const ShipRoleProfile& Profile() const { return profile_; }
  bool ProfileLoaded() const { return profileLoaded_; }
  const std::vector<ModelPaintCount>& ModelPaintCounts() const { return paintCounts_; }
  ComponentBase* Context() const { return context_; }
  // What the last call found: the nearest installation, the docked start
  // and the superpower id (-1 for none).
  const GameObjectHandle& NearestInstallation() const { return nearest_; }
  bool StartedDocked() const { return docked_; }
  uint64_t SuperpowerId() const { return superpower_; }
  // The pilot's tier and skill, the loadout pattern and the start record
  // the last call made (tier -1 and empty texts for steps it skipped).
  int32_t PilotTier() const { return tier_; }
  float PilotSkill() const { return skill_; }
  const oStringA& LoadoutPatternUsed() const { return loadoutPattern_; }
  const SpawnLocationReference& StartRecord() const { return startRecord_; }

 private:
  void FindNearestInstallation(const oStringA& rolePattern);
  void CustomisePilot(const oStringA& rolePattern);
  void CustomiseBounty(const oStringA& rolePattern);
  void CustomiseCargo(const oStringA& rolePattern);
  void CustomiseFaction(const oStringA& rolePattern);
  void FindSuperpower();
  ShipSuperpower SuperpowerKind() const;
  void CustomiseLoadout(const oStringA& rolePattern);
  void CustomiseStartLocation(const oStringA& rolePattern);
  void CustomiseTags();
  void CustomiseName(const oStringA& rolePattern);
  void CustomiseGroupMembers(const oStringA& rolePattern);
  void ApplyRolePaintJob(const oStringA& rolePattern, const oStringA& paintJobOverride);
  void ApplyHullWear(const oStringA& rolePattern);
  void MarkSupercruise();
  void SetShipNameKey(const oStringA& key);

  std::vector<ModelPaintCount> paintCounts_;
  ShipRoleProfile profile_;
  bool profileLoaded_ = false;
  ComponentBase* context_ = nullptr;
  oStringA paintJob_;
  // The current call's findings.
  GameObjectHandle ship_;
  const char* roleName_ = "";
  GameObjectHandle nearest_;
  bool docked_ = false;
  uint64_t superpower_ = ~uint64_t{0};
  int32_t tier_ = -1;
  float skill_ = 0.0f;
  oStringA loadoutPattern_;
  SpawnLocationReference startRecord_;
};
