// DamageRegionsComponent: the hull damage regions of a ship. Each region
// of the ship's definition keeps a health fraction, falls through the
// definition's damage states as its health drops and shows the state it
// has switched to as three flags of the ship object (its name followed by
// "NoDamage", "MinorDamage" or "MajorDamage"). Damage dealt to a region
// spreads to the regions linked to it; the hull damage model hands the
// regions amounts of hull health and the hull's health fraction. Region
// health replicates (a compact count, then one 32-bit float per region).
//
// The definition comes from the ship's item data (ReadDamageRegionsDefinition).
//
// Visuals: once a region's state has switched, its model part (the
// region's name followed by "Model") takes the state's variant, the
// state's one-shot effect plays and its loop effect runs at the region's
// node of the ship's rig; bursts of effects picked from the definition's
// lists follow on entering (and, for repeating states, during) a state,
// each after a random delay within the state's window, never while the
// ship is destroyed, each on a random point of the region's surface. One-
// shot effects are removed 20 s after they start.
//
// Surfaces: once the ship's rig is ready, the ship's model mesh tree
// (IModelMeshTree) is walked; the meshes under a node named as a region
// (its own and those of its groups, the group transforms combined) are the
// region's surface, each with its transform relative to that node. A
// region without meshes places its bursts on its node.
//
// Bad input: replicated healths whose count differs from the region count,
// or that hold a value outside 0-1, are ignored with a log line; a
// definition any part of which lies outside the resource arena is refused
// whole. Game thread.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/damage_regions.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"
#include "src/core/maths/matrix.h"

// One damage state of a region: fourteen 32-bit words in data (texts as
// arena offsets; words 3 and 13 are not read here).
struct HullRegionState {
  float threshold = 1.0f;  // applies while health is at or below it
  int32_t modelVariant = 0;
  uint32_t oneShotEffect = 0;
  uint32_t word3 = 0;
  uint32_t burstOnEnter = 0;
  float burstWindow[2] = {0.0f, 0.0f};
  uint32_t repeats = 0;
  float repeatWindow[2] = {0.0f, 0.0f};
  float repeatInterval[2] = {0.0f, 0.0f};
  uint32_t loopEffect = 0;
  uint32_t word13 = 0;
};
static_assert(sizeof(HullRegionState) == 56, "fourteen words of item data");

struct DamageRegionEntry {
  oStringA name;
  // From the highest threshold down.
  std::vector<HullRegionState> states;
  std::vector<oStringA> links;
};

// An entry of the burst and repeat effect lists: the effect's name and a
// word this component does not read.
struct DamageRegionEffect {
  oStringA name;
  uint32_t word = 0;
};

struct DamageRegionsDefinition {
  std::vector<DamageRegionEntry> regions;
  float spreadThreshold = 0.0f;
  float keepBelowThreshold = 1.0f;
  float spreadBelowThreshold = 0.0f;
  float keepWhenDestroyed = 1.0f;
  float spreadWhenDestroyed = 0.0f;
  float baseHealth = 0.0f;
  std::vector<DamageRegionEffect> burstEffects;
  int32_t burstCount[2] = {0, 0};  // a count in [min, max - 1]; none when max is 0
  std::vector<DamageRegionEffect> repeatEffects;
  int32_t repeatCount[2] = {0, 0};
};

// Where a ship item keeps its damage regions: the record of definition word
// 13, whose words are, in order, the region entries (an arena offset) and
// their count, the six factors of DamageRegionsDefinition from
// spreadThreshold to baseHealth, then the burst effects (an arena offset),
// their count and count range {min, max}, and the same for the repeat
// effects. A region entry is five words: its name (a text offset), its
// states (an offset of 56-byte states) and their count, its linked names
// (an offset of text offsets) and their count. An effect entry is two
// words: the name (a text offset) and the word not read.
namespace DamageRegionsLayout {
inline constexpr uint32_t kDefinitionWord = 13;
inline constexpr uint32_t kRegions = 0;
inline constexpr uint32_t kRegionCount = 4;
inline constexpr uint32_t kFactors = 8;  // six floats
inline constexpr uint32_t kBurstEffects = 32;
inline constexpr uint32_t kBurstEffectCount = 36;
inline constexpr uint32_t kBurstCountRange = 40;
inline constexpr uint32_t kRepeatEffects = 48;
inline constexpr uint32_t kRepeatEffectCount = 52;
inline constexpr uint32_t kRepeatCountRange = 56;
inline constexpr uint32_t kRecordBytes = 64;
inline constexpr uint32_t kRegionEntryBytes = 20;
inline constexpr uint32_t kEffectEntryBytes = 8;
// Texts are read up to this many characters.
inline constexpr uint32_t kMaxTextBytes = 256;
}  // namespace DamageRegionsLayout

// Reads the item's damage regions into *out. False, with the reason in
// *why, when the item has no such record or a part of it does not lie
// whole in the resource arena (a text without its terminator within
// kMaxTextBytes, an array that runs past the arena): such a definition is
// refused whole and *out is left empty.
bool ReadDamageRegionsDefinition(const ItemHandle& item, DamageRegionsDefinition* out, oStringA* why);

class IEffectInstance;
class IEffectService;
class IKinematicRig;
class IModelMesh;
struct ModelMeshNode;

class DamageRegionsComponent final : public ComponentBase, public IDamageRegions {
 public:
  static constexpr const char* kClassName = "DamageRegions";
  static constexpr uint32_t kClassKey = 0x9961779Bu;
  static constexpr uint32_t kPoolSize = 20;
  static constexpr uint32_t kNoEffect = 0xFFFFFFFFu;
  // The owner tag the effects are created under.
  static constexpr const char* kEffectOwner = "DamageRegions";
  // Seconds a one-shot effect lives past its start.
  static constexpr float kOneShotLifetime = 20.0f;

  // A mesh of a region's surface and its transform relative to the
  // region's node.
  struct SurfaceMesh {
    const IModelMesh* mesh = nullptr;
    oMatrix44 transform = oMatrix44::Identity();
    uint32_t triangles = 0;
  };

  struct Region {
    const DamageRegionEntry* entry = nullptr;
    float health = 1.0f;
    std::vector<uint32_t> links;  // region indices; a pair naming each other is linked twice
    int32_t currentState = -1;
    int32_t appliedState = -1;
    float switchTimer = 0.0f;
    float repeatTimer = 0.0f;
    bool* flags[3] = {nullptr, nullptr, nullptr};  // NoDamage, MinorDamage, MajorDamage
    uint32_t loopEffect = kNoEffect;
    std::vector<SurfaceMesh> meshes;
    uint32_t triangleCount = 0;  // over all its meshes
  };

  // A visual effect at a region, running or waiting for its delay.
  struct RegionEffect {
    float delay = 0.0f;  // counts down, then below zero
    oStringA name;
    bool started = false;
    IEffectInstance* instance = nullptr;
    uint32_t region = 0;  // the node it follows is the region's
    oMatrix44 local = oMatrix44::Identity();
    bool oneShot = false;
  };

  DamageRegionsComponent(GameObject* owner, const void* data);
  ~DamageRegionsComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override;

  // The definition the ship's item data gives; builds the regions (once).
  void SetDefinition(const DamageRegionsDefinition* definition);
  // Reads the definition from the ship's item (its ISpaceShip's) and
  // builds the regions from it; false, logged once, when the item has none
  // or it is refused. Going live does this while no definition is set.
  bool LoadDefinition();

  // IDamageRegions.
  void GetRegionStates(std::vector<DamageRegionState>* out) const override;
  void RestoreRegionStates(const std::vector<DamageRegionState>& states) override;
  float GetRemainingHealth() const override;
  float GetHealthFraction() const override;
  float GetEffectiveMaxHealth() const override;
  void SetRegionHealth(const char* name, float health) override;
  float DamageRegionByName(const char* name, float amount) override;
  void SetHullFraction(float fraction, bool quiet) override;
  void SetMaxHealth(float health) override { maxHealth_ = health; }
  void ResetRegions() override;
  bool HasRegion(const char* name) const override;
  oStringA FindNearestRegion(const oVector4& position) const override;
  void ListRegions(std::vector<DamageRegionHealth>* out) const override;
  void SetPendingRegionHealths(const std::vector<DamageRegionHealth>& healths) override;

  // Once a frame: the rig's readiness, the state switches, the flags, then
  // the effects.
  bool Update(float dt);
  SubscriberSlot slot_;

  const std::vector<Region>& Regions() const { return regions_; }
  const std::unordered_map<uint32_t, RegionEffect>& Effects() const { return effects_; }
  // A frame on a triangle of the region's surface picked at random among
  // all its triangles: origin at the triangle's centroid, Z along its unit
  // normal, relative to the region's node; the identity for a region
  // without meshes.
  oMatrix44 RandomSurfaceFrame(uint32_t region) const;
  // Stops the effect of that id and forgets it (nothing for an unknown id).
  void StopEffect(uint32_t id);
  float MaxHealth() const { return maxHealth_; }
  // The replicated healths (float bits), as the replication reads them.
  oArray<uint32_t>* ReplicatedHealths() { return &replicated_; }

 private:
  // The index of the named region; 0 for a name that matches none.
  uint32_t IndexOf(const char* name) const;
  // The region takes d; answers the overflow below 0.
  float TakeDamage(uint32_t index, float d);
  void SplitDose(float health, float d, float* keep, float* spill) const;
  void SelectStates(bool quiet);
  void SetRegionFlags(Region& region);
  // Region healths changed: the replication sends them (on the authority).
  void MarkHealthsChanged();
  // The world transform of the region's node (the rig's own transform for
  // a region the rig has no node for); false without a rig.
  bool NodeWorld(uint32_t region, oMatrix44* world) const;
  // Once the rig is ready: each region gathers its surface meshes and its
  // model part shows its state.
  void ApplyStatesToReadyRig();
  void CollectSurfaceMeshes();
  void FindRegionNodes(const ModelMeshNode& node);
  void GatherMeshes(Region& region, const ModelMeshNode& node, const oMatrix44& transform);
  void SwitchAppliedState(uint32_t index);
  uint32_t StartEffectAtNode(const char* name, uint32_t region, bool oneShot);
  void SpawnBursts(uint32_t region, float window, const std::vector<DamageRegionEffect>& list,
                   const int32_t countRange[2]);
  void UpdateEffects(float dt);
  void ReleaseEffects();

  const DamageRegionsDefinition* definition_ = nullptr;
  // The definition read from the ship's item.
  DamageRegionsDefinition loaded_;
  bool loadTried_ = false;
  std::vector<Region> regions_;
  oArray<uint32_t> replicated_;
  // The healths last marked for the peers.
  std::vector<uint32_t> gathered_;
  MessageDispatcher* dispatcher_ = nullptr;
  float maxHealth_ = 0.0f;
  float pendingHullFraction_ = -1.0f;
  std::vector<DamageRegionHealth> pendingHealths_;
  bool subscribed_ = false;
  bool rigApplied_ = false;
  std::unordered_map<uint32_t, RegionEffect> effects_;
  uint32_t nextEffectId_ = 0;
};
