// LightCones: the light cones of a location behind ILightCones. It keeps
// the cone set, turns it into instance records once a frame and submits
// its four render items to each view: simple and volume cones, each with a
// first and a second material (data: four material names in that order,
// looked up in the data scope of the item "LightCones").
//
// The render feature set's "LightCones" feature is its setting: the
// component is the feature's light-cone target, and registering applies
// the feature's current level at once (switch and volume cones).
//
// Readiness: waits for the item's data, then makes each item with its
// material and builds its base mesh: "Unable to create base geometry for
// simple light cones instancing. Out of memory?" or the same for volume
// cones while one cannot be made (retried at the next check). Without a
// device (headless) it is ready with no items and submits nothing.
// Shutdown frees the unheld cones and waits for "m_lightCones". The
// per-view pass runs on the view-list hub (the owner's "GamePhaseHubG"):
// each view of the frame's list is handed to `SubmitToView` with its
// scene's flags.
//
// Threads: the kernel thread; the items bind and draw on the thread that
// records the view.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/render_feature_targets.h"
#include "engine/graphics/render_pass_services.h"
#include "engine/objects/component_base.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/render_item.h"
#include "game/interfaces/item_database.h"
#include "game/lighting/light_cones.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

class FragmentScene;
class IGraphicsManager;
class IRenderingService;
class ItemFragmentRenderer;
class o3dDevice;
class o3dVertexBuffer;
class o3dVertexDeclaration;

struct LightConesData {
  Ptr32<const char> materials[4];  // simple, simple second, volume, volume second
};
static_assert(sizeof(LightConesData) == 16, "light cones data layout");

// One kind's render item: its base mesh (stream 0), the instance
// declaration and the records the cone set filled for it this frame.
class LightConeRenderItem final : public RenderItem {
 public:
  static constexpr uint32_t kTriangleList = 4;

  LightConeRenderItem(ItemFragmentRenderer* owner, const FragmentMaterialHandle& material, bool volume,
                      const std::vector<LightConeInstance>* instances);
  ~LightConeRenderItem() override;

  // Makes what is missing of the base mesh and the instance declaration;
  // false while something is.
  bool BuildGeometry(o3dDevice* device);
  bool Built() const;

  // Binds the instances, draws, unbinds.
  void BeginDraw(RenderContext* context) override;
  void Draw(RenderContext* context) override;
  void EndDraw(RenderContext* context) override;

  uint32_t VertexCount() const { return vertexCount_; }
  o3dVertexDeclaration* InstanceDeclaration() const { return instanceDeclaration_; }
  o3dVertexBuffer* Geometry() const { return vertices_; }
  uint32_t InstanceCount() const { return instances_ != nullptr ? static_cast<uint32_t>(instances_->size()) : 0; }
  uint32_t LastDrawn() const { return lastDrawn_; }

 private:
  bool volume_;
  const std::vector<LightConeInstance>* instances_;
  uint8_t ready_ = 0;
  uint32_t vertexCount_ = 0;
  o3dVertexDeclaration* declaration_ = nullptr;
  o3dVertexDeclaration* instanceDeclaration_ = nullptr;
  o3dVertexBuffer* vertices_ = nullptr;
  bool bound_ = false;
  uint32_t lastDrawn_ = 0;
};

class LightCones final : public ComponentBase, public ILightCones, public ILightConeTarget, public IDeviceObjectHolder {
 public:
  static constexpr const char* kClassName = "LightCones";
  static constexpr uint32_t kClassKey = 0x1B2769D5u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr uint32_t kDataBytes = sizeof(LightConesData);
  static constexpr const char* kItemName = "LightCones";
  static constexpr const char* kSimpleOutOfMemory =
      "Unable to create base geometry for simple light cones instancing. Out of memory?";
  static constexpr const char* kVolumeOutOfMemory =
      "Unable to create base geometry for volume light cones instancing. Out of memory?";

  LightCones(GameObject* owner, const void* data);
  ~LightCones() override;

  // The services otherwise looked up on the owner (tools and tests).
  struct Services {
    IItemDatabase* items = nullptr;
    IRenderingService* rendering = nullptr;
    IGraphicsManager* graphics = nullptr;
    // Told when the pipeline's objects go (the cones' GPU objects with them).
    IRenderPipelineService* pipeline = nullptr;
    // The hub run once a frame with the frame's view list.
    SubscriberHub* viewHub = nullptr;
  };
  void UseServices(const Services& services);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  // The pipeline's objects go: the render items, meshes and feature
  // target are let go and the rendering services forgotten.
  void ReleaseDeviceObjects() override;

  // ILightCones.
  LightConeHandle AddLightCone(const SpotLightEntry* source) override { return set_.AddLightCone(source); }
  void SetEnabled(uint8_t on) override { set_.SetEnabled(on); }
  void SetVolumeEnabled(uint8_t on) override { set_.SetVolumeEnabled(on); }
  // The "LightCones" setting.
  void SetEnabled(bool on) override { set_.SetEnabled(on ? 1 : 0); }
  void SetVolumetric(bool on) override { set_.SetVolumeEnabled(on ? 1 : 0); }

  // The per-frame pass; stays subscribed.
  bool Update(float dt);
  // The per-view pass: each item the cone set lets the view draw (and
  // whose mesh is built) goes to the view's scene.
  void SubmitToView(FragmentScene* scene, uint32_t viewFlags);
  // The view-list hub's pass: every view of the frame's list, with its
  // scene's flags as the view flags.
  bool SubmitToViews(const void* viewList);
  bool JoinedViews() const { return viewHub_ != nullptr && viewJoined_; }

  const LightConeSet& Set() const { return set_; }
  LightConeSet& Set() { return set_; }
  const LightConeRenderItem* Item(LightConeSet::Item kind) const { return items_[kind].get(); }
  ItemFragmentRenderer* ItemRenderer() const { return itemRenderer_.get(); }

 private:
  static const UpdatePassInvoker& PassKey();
  static const UpdatePassInvoker& ViewPassKey();
  void LeaveViews();
  void LookUp();
  void ReleaseGpu();

  LightConesData data_{};
  LightConeSet set_;
  IItemDatabase* itemDatabase_ = nullptr;
  IRenderingService* rendering_ = nullptr;
  IGraphicsManager* graphics_ = nullptr;
  IRenderPipelineService* pipeline_ = nullptr;
  bool holderAdded_ = false;
  bool lookedUp_ = false;
  bool listening_ = false;
  bool subscribed_ = false;
  ItemHandle item_;
  ItemDataRef itemData_;
  std::unique_ptr<ItemFragmentRenderer> itemRenderer_;
  std::unique_ptr<LightConeRenderItem> items_[LightConeSet::kItems];
  UpdateSlot updateSlot_;
  SubscriberHub* viewHub_ = nullptr;
  SubscriberSlot viewSlot_;
  bool viewJoined_ = false;
};
