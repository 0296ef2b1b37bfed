// Item models: two components that show the model of an item of the item
// database on their game object.
//
// ItemModelComponent is placed by the object's location. It waits for the
// item's data unit, makes a ModelInstance of the model the definition (or
// the item's name) names in the unit's resource scope, registers it with
// the location's lighting, copies the object's transform into it once a
// frame, pushes the binding's values and submits it to every view it is
// visible in. Its MaterialNameOverrides table, filled from the definition,
// renames the model's materials; other components add parameter sources
// through IModelMaterialSources.
//
// AttachedItemModelComponent has a transform that other code sets
// (IPhysicalTransform; setting it makes the axes orthonormal, keeping the
// direction of z and the plane of y and z), registers its object as a
// priority location with the priority manager above it (IPriorityLocation;
// the priority weights the item data's stream requests), animates its model
// with the object's animation instance once the location's lighting is
// ready, runs in the update list its definition names and is drawn only in
// views with an object set, those that contain its object when the
// definition's view-set flag is set and those that do not otherwise.
//
// Definition record (the prototype's block, 20 bytes): {slot to the item
// name, slot to the model name (null: the item's name), slot to the
// override pairs (each two name slots: from, to), pair count, update list
// (u16), view-set flag (u8), one pad byte}.
//
// Threads: construction, readiness and the interface on the main thread;
// the update on the frame-update hub; the submission once per view and
// possibly for several views at once (it only reads).
// Bad input: a block shorter than its record, or pairs outside the
// resource arena, give no item and no pairs; an item without data, a name
// that resolves to no model, an exhausted pool or a headless renderer
// leave the component ready without an instance (updates, submissions and
// the interface then do nothing).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/modelparts/material_name_overrides.h"
#include "engine/objects/component_base.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/model_material_sources.h"
#include "game/interfaces/physical_transform.h"
#include "game/interfaces/priority_location.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

class IAnimManagerProvider;
class ILocation;
class ILocationLighting;
class IRenderingService;
class MaterialBindingProvider;
class ModelInstance;
class ResourceObject;
class omAnimPoseSource;
struct omModel2Model;

struct ItemModelDefinition {
  Ptr32<const char> itemName;
  Ptr32<const char> modelName;
  Ptr32<const Ptr32<const char>> pairs;
  uint32_t pairCount;
  uint16_t updateList;
  uint8_t viewSet;
  uint8_t pad;
};
static_assert(sizeof(ItemModelDefinition) == 20);

// What both classes share: the services, the item and its data, the
// override table and the instance.
class ItemModelBase : public ComponentBase, public IModelMaterialSources {
  friend struct ItemModelPasses;

 public:
  ItemModelBase(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~ItemModelBase() override;

  bool HasModelInstance() const override { return instance_ != nullptr; }
  void AddParameterSource(MaterialParameterSource* source) override;
  void RemoveParameterSource(MaterialParameterSource* source) override;

  // Makes the instance of that model (resolved in that scope) with the
  // override table as its source when it holds pairs, and registers it with
  // the lighting; false when none was made.
  bool MakeInstance(ResourceObject* modelResource, const omModel2Model* model);
  // One view's submission (a ModelRenderView): the instance when visible.
  bool Submit(const void* view);
  // The submission pass's entry (each class's own view rule).
  virtual bool SubmitView(const void* view) { return Submit(view); }

  ModelInstance* Instance() const { return instance_; }
  const ItemHandle& Item() const { return item_; }
  const ItemDataRef& ItemData() const { return itemData_; }
  const MaterialNameOverrides& Overrides() const { return overrides_; }
  // The model name the creation phase resolves ("" without item and name).
  oStringA ModelName() const;
  // The definition's update list and view-set flag (0 without a record).
  uint16_t DefinitionUpdateList() const { return updateList_; }
  bool DefinitionViewSet() const { return viewSet_ != 0; }

 protected:
  // The services, the definition and the data reference (hook 11).
  void Attach();
  // The item-data wait and the model's creation; false while waiting.
  bool CreateModel(ReadinessReporter& reporter);
  // The transform's axes times the instance's scale and its position into
  // the instance, then the binding's values pushed.
  void Place(const oMatrix44& transform);
  void DestroyInstance();

  bool SubmitEntry(const void* view) { return SubmitView(view); }

  UpdateSlot renderSlot_;
  IItemDatabase* items_ = nullptr;
  IRenderingService* rendering_ = nullptr;
  MaterialBindingProvider* provider_ = nullptr;
  ILocationLighting* lighting_ = nullptr;
  ItemHandle item_;
  ItemDataRef itemData_;
  MaterialNameOverrides overrides_;
  ModelInstance* instance_ = nullptr;
  omAnimPoseSource* animationSource_ = nullptr;
  const char* modelName_ = nullptr;
  uint16_t updateList_ = 0;
  uint8_t viewSet_ = 0;
  bool attached_ = false;

 private:
  void ReadDefinition();
};

class ItemModelComponent final : public ItemModelBase {
 public:
  static constexpr const char* kClassName = "ItemModelComponent";
  static constexpr uint32_t kClassKey = 0x729C2C29u;
  static constexpr int32_t kUpdateList = 1;

  ItemModelComponent(GameObject* owner, const void* data);
  ~ItemModelComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Finds the services and the item, fills the override table and takes a
  // reference on the item's data unit so that it loads.
  void OnAttached() override;
  void OnSecondaryOn() override;
  void OnSecondaryOff() override;
  // The model creation phase.
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  // Destroys the instance.
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  // The frame's update: the object's transform into the instance.
  void Update(float frameTime);

 private:
  friend struct ItemModelPasses;
  bool UpdateEntry(const float& frameTime) {
    Update(frameTime);
    return false;  // stays on the list
  }

  SubscriberSlot updateSlot_;
  ILocation* location_ = nullptr;
  bool subscribed_ = false;
};

class AttachedItemModelComponent final : public ItemModelBase, public IPhysicalTransform, public IPriorityLocation {
 public:
  static constexpr const char* kClassName = "AttachedItemModelComponent";
  static constexpr uint32_t kClassKey = 0x45268331u;
  static constexpr const char* kLightingName = "ILocationLighting";
  static constexpr const char* kAnimationName = "IAnimManagerProvider";

  AttachedItemModelComponent(GameObject* owner, const void* data);
  ~AttachedItemModelComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnSecondaryOn() override;
  void OnSecondaryOff() override;
  // The model creation phase: after the priority registration, the item's
  // data, the lighting and the animation instance.
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  // The priority registration (ready at once).
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  // Destroys the instance.
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  // Removes the priority location.
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  const oMatrix44* GetTransform() const override { return &transform_; }
  void SetTransform(const oMatrix44& m) override;

  oVector4 GetPriorityPosition() const override { return transform_.translation; }
  oVector4 GetPriorityVelocity() const override { return oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  float GetPriority() const override { return record_ != nullptr ? record_->priority : 0.0f; }

  // The frame's update: the own transform into the instance.
  void Update(float frameTime);
  // The view's submission when its object set admits the object.
  bool SubmitView(const void* view) override;
  // The record's callback: the priority weights the item data's streams.
  static void ApplyPriority(void* target, PriorityLocationRecord* record);

  const PriorityLocationRecord* Record() const { return record_; }

 private:
  friend struct ItemModelPasses;
  bool UpdateEntry(const float& frameTime) {
    Update(frameTime);
    return false;  // stays on the list
  }

  SubscriberSlot updateSlot_;
  IPriorityManager* priorities_ = nullptr;
  IAnimManagerProvider* animation_ = nullptr;
  oMatrix44 transform_ = oMatrix44::Identity();
  PriorityLocationRecord* record_ = nullptr;
  bool subscribed_ = false;
};
