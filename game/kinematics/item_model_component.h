// ItemModelComponent: shows the model of an item of the item database on
// its game object, placed by the object's location. It waits for the
// item's data unit, makes a ModelInstance of the model the definition (or
// the item's name) names in the unit's resource scope, registers it with
// the location's lighting, copies the object's transform into it once a
// frame, pushes the binding's values and submits it to every view it is
// visible in. Its MaterialNameOverrides table, filled from the definition,
// renames the model's materials; other components add parameter sources
// through IModelMaterialSources.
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
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

class ILocation;
class ILocationLighting;
class IRenderingService;
class MaterialBindingProvider;
class ModelInstance;
class ResourceObject;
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

class ItemModelComponent final : public ComponentBase, public IModelMaterialSources {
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

  bool HasModelInstance() const override { return instance_ != nullptr; }
  void AddParameterSource(MaterialParameterSource* source) override;
  void RemoveParameterSource(MaterialParameterSource* source) override;

  // Makes the instance of that model (resolved in that scope) with the
  // override table as its source when it holds pairs, and registers it with
  // the lighting; false when none was made.
  bool MakeInstance(ResourceObject* modelResource, const omModel2Model* model);
  // The frame's update: the object's transform into the instance (axes
  // times the instance's scale), then the binding's values pushed.
  void Update(float frameTime);
  // One view's submission (a ModelRenderView): the instance when visible.
  bool Submit(const void* view);

  ModelInstance* Instance() const { return instance_; }
  const ItemHandle& Item() const { return item_; }
  const MaterialNameOverrides& Overrides() const { return overrides_; }
  // The model name the creation phase resolves ("" without item and name).
  oStringA ModelName() const;

 private:
  friend struct ItemModelPasses;
  bool UpdateEntry(const float& frameTime) {
    Update(frameTime);
    return false;  // stays on the list
  }
  void ReadDefinition();
  void DestroyInstance();

  SubscriberSlot updateSlot_;
  UpdateSlot renderSlot_;
  IItemDatabase* items_ = nullptr;
  IRenderingService* rendering_ = nullptr;
  MaterialBindingProvider* provider_ = nullptr;
  ILocationLighting* lighting_ = nullptr;
  ILocation* location_ = nullptr;
  ItemHandle item_;
  ItemDataRef itemData_;
  MaterialNameOverrides overrides_;
  ModelInstance* instance_ = nullptr;
  const char* modelName_ = nullptr;
  bool subscribed_ = false;
  bool attached_ = false;
};
