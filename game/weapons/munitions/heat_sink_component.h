// HeatSinkComponent: the canister a heat sink launcher ejects. The
// launcher configures it through IHeatsinkMunition (its item, the heat it
// carries, the heat at full glow, the ship and the name of the ship's rig
// node it leaves from, and the launch values, which are the ejection
// velocity's components along the node's Y and Z axes). Going live on the
// authority it is placed at that node and pushed off; a canister whose
// node cannot be found removes itself. It then drifts, shows its heat to
// sensors (signature channel 0; channel 3 the maximum) and to its effects
// (the fraction heat / maximum, clamped to [0, 1]) and in the object's
// "Heat" parameter, and cools at its item's rate until the authority
// removes it, cold.
//
// Its item's heat-sink record: the ammunition record's word 4 names it
// {canister prototype, effect name list, count, spatial item size,
// cooling rate, glow record}. The glow record (the material's name, then
// HeatGlowSettings) makes the canister's glow source: a heat glow whose
// input is the heat fraction, added to the model's material sources at
// readiness and taken off when the canister leaves live. A record too
// short for the glow, or without a model, leaves the canister unlit.
//
// Bad input: a cooling rate that is not above 0 would keep the canister
// for ever: readiness refuses it with a log line and the canister removes
// itself. Heat that is not finite or is negative (from the launcher or a
// peer) is refused; a maximum not above 1 is 1.
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/modelparts/heat_glow_material_params.h"
#include "engine/objects/component_base.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/scene_effects.h"
#include "game/interfaces/signature.h"
#include "game/interfaces/weapon_objects.h"
#include "src/core/app/subscriber_hub.h"

class IModelMaterialSources;
class OctreeSceneItem;
struct PhysicsStepArgument;

struct HeatSinkData {
  static constexpr uint32_t kField = 16;  // in the ammunition record
  static constexpr uint32_t kBytes = 20;
  // The glow record at byte 20: the material's name, then the settings.
  static constexpr uint32_t kGlowRecord = 20;
  static constexpr uint32_t kBytesWithGlow = kGlowRecord + 4 + sizeof(HeatGlowSettings);
  std::vector<const char*> effectNames;
  float spatialSize = 0.0f;
  float coolingRate = 0.0f;
  bool hasGlow = false;
  const char* glowMaterial = nullptr;  // null: the empty name
  HeatGlowSettings glow{};

  // False when the item has no such record.
  static bool Read(const ItemHandle& item, HeatSinkData* out);
};

class HeatSinkComponent final : public ComponentBase, public IHeatsinkMunition {
 public:
  static constexpr const char* kClassName = "HeatSinkComponent";
  static constexpr uint32_t kClassKey = 0x96819050u;
  static constexpr uint32_t kSpatialItemKind = 3;
  static constexpr const char* kEffectContext = "HeatSink item";
  // The rotation rows are squared up again every this many motion updates.
  static constexpr uint32_t kOrthonormalisePeriod = 10;

  HeatSinkComponent(GameObject* owner, const void* data);
  ~HeatSinkComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void GatherChangesAsAuthority() override;
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnAuthorityGained() override;
  void OnAuthorityLost() override;

  // IHeatsinkMunition.
  void SetItem(const ItemHandle& item) override;
  void SetHeat(float heat) override;
  void SetHeatBudget(float budget) override;
  void SetLauncher(const GameObjectHandle& ship, const oStringA& name) override;
  void SetLaunchValues(float first, float second) override;

  // The update lists (after the physics step): motion and cooling, the
  // effects, the rig.
  bool Motion(const PhysicsStepArgument& step);
  bool Effects(const PhysicsStepArgument& step);
  bool FollowRig(const PhysicsStepArgument& step);

  float Heat() const { return heat_; }
  float MaximumHeat() const { return maxHeat_; }
  float HeatFraction() const;
  oVector4 EjectionVector() const { return ejection_; }
  const std::vector<SceneParticleEffectRef>& EffectInstances() const { return effects_; }
  // The glow source (null without a glow record), and whether the model's
  // material sources hold it.
  const HeatGlowMaterialParams* Glow() const { return glow_; }
  bool GlowApplied() const { return glowSources_ != nullptr; }

  UpdateSlot motionSlot_;
  UpdateSlot effectSlot_;
  UpdateSlot rigSlot_;

 private:
  class Signature final : public ISignatureSource {
   public:
    explicit Signature(const HeatSinkComponent& sink) : sink_(sink) {}
    float GetChannel0() const override { return sink_.heat_; }
    float GetChannel1() const override { return 0.0f; }
    float GetChannel2() const override { return 0.0f; }
    float GetChannel3() const override { return sink_.maxHeat_; }
    float GetChannel4() const override { return 0.0f; }
    float GetChannel5() const override { return 0.0f; }

   private:
    const HeatSinkComponent& sink_;
  };

  oMatrix44 LocationTransform() const;
  void PlaceRig() const;
  bool PushOff();
  void Subscribe(bool on);
  void Leave();
  void SetGlow() const;

  ItemHandle item_;
  ItemDataRef itemData_;
  HeatSinkData data_;
  bool hasData_ = false;
  GameObjectHandle launcher_;
  oStringA nodeName_;
  oVector4 ejection_ = oVector4::Zero();
  float heat_ = 0.0f;
  float maxHeat_ = 1.0f;
  float* heatParameter_ = nullptr;
  OctreeSceneItem* spatialItem_ = nullptr;
  std::vector<SceneParticleEffectRef> effects_;
  HeatGlowMaterialParams* glow_ = nullptr;
  IModelMaterialSources* glowSources_ = nullptr;
  oVector4 velocity_ = oVector4::Zero();
  uint32_t frames_ = 0;
  bool authority_ = false;
  bool refused_ = false;
  bool subscribed_ = false;
  Signature signature_{*this};
  ISignature* signatures_ = nullptr;
};
