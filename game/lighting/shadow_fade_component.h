// ShadowFadeComponent: one extra model of the owner's item, drawn at a node
// of the owner's kinematic rig (or at the owner's place) and faded in and
// out through its materials' "pShadowFade" and "pShadowCutoff" parameters.
// The object's flight components drive it through IShadowFade; the fade
// itself is ShadowFadeState's.
//
// Definition record (24 bytes): {class key, a reserved word, slot to the
// rig node name, slot to the item name, slot to the model name, fade
// duration in seconds}. No node: the owner's place. No item (or one the
// item database does not know): ready at once and never drawn.
//
// Start-up: phase 1 waits for the rendering service and the item's data,
// then makes the model instance with the two parameters as its source;
// phase 2 waits for the rig and finds the node, then waits for the
// location; phase 3 leaves the update lists and destroys the instance.
// While shown or fading the component is on the frame-update list (the
// fade and the placement) and on the model view submission list (the
// instance to each view its bounding sphere is in).
//
// Threads: the main thread; the parameter source's use count is atomic.
// Bad input: a block shorter than the record reads as no definition; a
// fade duration of 0, negative or not finite fades at once.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_param_set.h"
#include "engine/objects/component_base.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/shadow_fade.h"
#include "game/lighting/shadow_fade.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

class IKinematicRig;
class ILocation;
class IRenderingService;
class MaterialBindingProvider;
class ModelInstance;
class ResourceObject;
struct KinematicOutput;
struct omModel2Model;

struct ShadowFadeDefinition {
  uint32_t classKey;
  uint32_t reserved;
  Ptr32<const char> nodeName;
  Ptr32<const char> itemName;
  Ptr32<const char> modelName;
  float duration;
};
static_assert(sizeof(ShadowFadeDefinition) == 24);

// The two parameter records as a source of the model's materials: both go
// to every material of the instance.
class ShadowFadeParameters final : public MaterialParameterSource {
 public:
  static constexpr const char* kFadeName = "pShadowFade";
  static constexpr const char* kCutoffName = "pShadowCutoff";

  ShadowFadeParameters();
  void Contribute(MaterialParamBindings& parameters) override;
  void AddRef() { uses_.fetch_add(1, std::memory_order_relaxed); }
  void Release() { uses_.fetch_sub(1, std::memory_order_acq_rel); }
  int32_t Uses() const { return uses_.load(std::memory_order_acquire); }

  // The state's values and versions into the records.
  void Take(const ShadowFadeState& state);
  const FloatParamValue& Fade() const { return fade_; }
  const FloatParamValue& Cutoff() const { return cutoff_; }

 private:
  std::atomic<int32_t> uses_{0};
  FloatParamValue fade_;
  FloatParamValue cutoff_;
};

class ShadowFadeComponent final : public ComponentBase, public IShadowFade {
  friend struct Passes;

 public:
  static constexpr const char* kClassName = "ShadowFadeComponent";
  static constexpr uint32_t kClassKey = 0x41B2AAB7u;
  static constexpr uint32_t kPoolElements = 20;

  // What the component otherwise looks up on its object (tests).
  struct Services {
    IRenderingService* rendering = nullptr;
    IItemDatabase* items = nullptr;
    MaterialBindingProvider* provider = nullptr;
    IKinematicRig* rig = nullptr;
    ILocation* location = nullptr;
  };

  ShadowFadeComponent(GameObject* owner, const void* data);
  ~ShadowFadeComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Looks the services up and reads the definition.
  void OnAttached() override;
  // Sets the services and reads the definition without an object.
  void UseServices(const Services& services);

  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  void Show(const oMatrix44& transform, bool startFadedIn) override;
  void Hide(bool atOnce) override;
  void SetTransform(const oMatrix44& transform) override;
  void SetCutoff(float cutoff) override { fade_.SetCutoff(cutoff); }
  bool IsActive() const override { return fade_.IsActive(); }

  // The instance of that model with the parameters as its source; false
  // when none was made (no model, no model manager, pool exhausted).
  bool MakeInstance(ResourceObject* modelResource, const omModel2Model* model);

  // The frame's fade and placement; true when it leaves the list.
  bool Update(float dt);
  // One view's submission (a ModelRenderView); true when it leaves the list.
  bool SubmitView(const void* view);

  ModelInstance* Instance() const { return instance_; }
  const KinematicOutput* Node() const { return node_; }
  const ShadowFadeState& Fade() const { return fade_; }
  const ShadowFadeParameters& Parameters() const { return parameters_; }
  const oMatrix44& LocalTransform() const { return local_; }
  // Whether it is on the update and submission lists.
  bool Joined() const { return joined_; }

  // The two passes' keys (their entries are private).
  struct Passes;

 private:
  bool UpdateEntry(const float& dt) { return Update(dt); }
  bool SubmitEntry(const void* view) { return SubmitView(view); }
  void ReadDefinition();
  void Join();
  void Leave();
  bool LeaveFrom(const UpdatePassInvoker& running);
  void DestroyInstance();

  Services services_;
  const ShadowFadeDefinition* definition_ = nullptr;
  ItemHandle item_;
  ItemDataRef itemData_;
  ShadowFadeParameters parameters_;
  ShadowFadeState fade_{0.0f};
  ModelInstance* instance_ = nullptr;
  const KinematicOutput* node_ = nullptr;
  oMatrix44 local_ = oMatrix44::Identity();
  SubscriberSlot updateSlot_;
  UpdateSlot submitSlot_;
  bool joined_ = false;
};
