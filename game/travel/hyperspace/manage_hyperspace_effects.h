// ManageHyperspaceEffects (factory key 0x32121B42, pool 1): the scenery of
// the hyperspace tunnel while the player is in a jump. It spawns objects at
// random intervals from a weighted table of effect types, flies each along
// the tunnel on a follower of its own (IHyperspaceTunnel), places its light,
// particle effect, model and animated "HyperspaceKinematic" object every
// frame, fades them all with one material parameter, "pAlphaScale", while
// its state is entered or left, and lets the objects finish their flight
// when stopped before it tears them down.
//
// Data (the block, else the class's default block): word 1 prewarm (non-zero
// fills the tunnel at the first update), words 2-3 the spawn interval range
// (f32 seconds), word 4 the slot of the entry table (84-byte
// HyperspaceEffectEntry records) and word 5 their count. Every random
// figure comes from one 15-bit generator (TunnelRandom, seed 1).
//
// Updates: A flies the objects and makes the animated objects, B prewarms,
// fades, spawns, places the models and removes finished objects; both run
// on the frame-update hub, A's list first. SubmitModels hands the models to
// a render view. The shutdown pass runs on the frame-end hub.
//
// Bad input: an entry table that does not lie whole inside the activity's
// data (Activity::DataTable) is refused (never ready to start, with the
// reason); texts, animation pairs and descriptions outside the data are
// left out like missing ones; a weight that is not finite or
// below 0 counts 0; spawn figures that are not finite read 0.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/modelparts/material_binding.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/scene_effects.h"
#include "game/travel/hyperspace/tunnel_effect_rules.h"
#include "game/travel/hyperspace/tunnel_spline.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class IHyperspaceTunnel;
class ILightService;
class IModelService;
class IParticleEffects;
class IPrototypeSpawner;

// One entry of the table, as the data holds it (slots are arena offsets).
struct HyperspaceEffectEntry {
  uint32_t startOffset;  // segments ahead of the ship
  uint32_t itemName;     // text slot, 0: no item
  uint32_t modelName;    // text slot inside the item's data, 0: no model
  float weight;
  uint32_t light;  // description slot, 0: no light (and no effect)
  uint32_t lightValue;
  uint32_t effect;     // description slot, 0: none
  uint32_t animation;  // slot of two text slots: rig, state machine
  float speedMin, speedMax;
  float radialMin, radialMax;
  float nearRadial;
  float nearDistance;
  float rotationMin[3];
  float rotationMax[3];
  uint32_t unused;
};
static_assert(sizeof(HyperspaceEffectEntry) == 84);

// The "pAlphaScale" value record as a parameter source of the models.
class AlphaScaleSource final : public MaterialParameterSource {
 public:
  static constexpr const char* kName = "pAlphaScale";
  AlphaScaleSource();
  void Contribute(MaterialParamBindings& parameters) override { parameters.AddSourceToAll(&value_); }
  // Stores the value and moves the version when it differs.
  void Store(float value);
  float Value() const { return value_.value; }
  uint32_t Version() const { return value_.header.version; }
  // Sets and instances that still count the record.
  uint32_t UseCount() const { return value_.header.useCount; }
  // Models and rigs it is attached to.
  uint32_t Attachments() const { return attachments_; }
  void Attached() { ++attachments_; }
  void Detached() {
    if (attachments_ > 0) --attachments_;
  }

 private:
  FloatParamValue value_;
  uint32_t attachments_ = 0;
};

class ManageHyperspaceEffects final : public Activity {
 public:
  static constexpr uint32_t kFactoryKey = 0x32121B42u;
  static constexpr uint32_t kPoolBlock = 1;
  static constexpr const char* kOwnerName = "ManageHyperspaceEffects";
  static constexpr const char* kKinematicPrototype = "HyperspaceKinematic";
  static constexpr const char* kKinematicMachine = "KinematicCSM";
  static constexpr const char* kDefaultKinematicMachine = "DefaultKinematicCSM";
  static constexpr const char* kKinematicStartState = "Active";
  // Rotation vectors no longer than this give no rotation.
  static constexpr float kSmallestRotation = 1.1920929e-7f;

  // One per entry.
  struct EffectType {
    const HyperspaceEffectEntry* entry = nullptr;
    float weight = 0.0f;
    ItemHandle item;
    ItemDataRef data;
    SceneEffectSource effect;
  };
  // One per tunnel object.
  struct EffectObject {
    size_t type = 0;
    ISceneModel* model = nullptr;
    SceneParticleEffectRef effect;
    EffectLightRef light;
    GameObjectHandle animated;
    float radialOffset = 0.0f;
    float roll = 0.0f;
    oMatrix44 rotation = oMatrix44::Identity();
    TunnelFollower follower;
    oMatrix44 world = oMatrix44::Identity();
    bool animationPending = false;
    bool alphaNotAttached = false;
    oStringA rigName;
    oStringA machineName;
    ItemHandle item;
  };

  ManageHyperspaceEffects(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ManageHyperspaceEffects() override;
  const char* TypeName() const override { return "ManageHyperspaceEffects"; }
  // Every type's item data loaded ("Waiting for ItemData ..." per type,
  // joined by "\n---\n", otherwise); never with a table outside the data.
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void OnEnterBegins() override;
  void OnStarted() override;
  void OnStopping() override;
  void OnLeaveEnds() override;
  void Stop() override;
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;

  // The three frame passes and the shutdown pass; each answers whether it
  // is done with its list.
  bool UpdateA(float dt);
  bool UpdateB(float dt);
  bool Shutdown(float dt);
  // Update C: every object's model to the view.
  void SubmitModels(void* view);

  // The table's entries; null (and a count of 0) when it lies outside the
  // data.
  const HyperspaceEffectEntry* Entries(uint32_t* count) const;
  const std::vector<EffectType>& Types() const { return types_; }
  const std::vector<EffectObject>& Objects() const { return objects_; }
  const AlphaScaleSource& Alpha() const { return alphaSource_; }
  float SpawnTimer() const { return timer_; }
  float TotalWeight() const { return totalWeight_; }
  bool IsFadingIn() const { return fadingIn_; }
  bool IsFadingOut() const { return fadingOut_; }
  bool IsCleanedUp() const { return cleanupDone_; }

  SubscriberSlot slotA_;
  SubscriberSlot slotB_;
  SubscriberSlot slotD_;

 private:
  float MinInterval() const;
  float MaxInterval() const;
  float Uniform(float low, float high);
  // One object of a picked type; false when nothing was picked.
  bool SpawnOne(float* interval);
  void Spawn(float dt);
  void RunPrewarm();
  // The world frame of an object at that distance to the ship.
  oMatrix44 WorldFrame(const EffectObject& object, float distance) const;
  oMatrix44 ModelWorld(const EffectObject& object) const;
  void MakeAnimated(EffectObject& object);
  // Takes down everything the object holds but its record and queues its
  // animated object to be killed.
  void Release(EffectObject& object);
  // Kills the queued animated objects that still exist.
  void KillQueued();
  // Releases every object, forgets them and kills their animated objects.
  void TearDownAll();
  bool InRange(const TunnelFollower& follower) const;
  void LeaveUpdates();

  IItemDatabase* items_ = nullptr;
  IModelService* models_ = nullptr;
  IPrototypeSpawner* spawner_ = nullptr;
  ILightService* lights_ = nullptr;
  IParticleEffects* effects_ = nullptr;
  IHyperspaceTunnel* tunnel_ = nullptr;
  TunnelRandom random_;
  bool entriesOutside_ = false;
  bool fadingOut_ = false;
  bool fadingIn_ = false;
  float alpha_ = 0.0f;
  AlphaScaleSource alphaSource_;
  float totalWeight_ = 0.0f;
  bool prewarmPending_ = false;
  bool stopRequested_ = false;
  bool cleanupDone_ = false;
  bool subscribed_ = false;
  bool shutdownSubscribed_ = false;
  std::vector<EffectType> types_;
  std::vector<EffectObject> objects_;
  float timer_ = 0.0f;
  std::vector<GameObjectHandle> killQueue_;
};
