// ItemFragmentRenderer: the renderer core's renderer of RenderItems. Game
// code submits items per scene each frame with the mask of the pass kinds
// they take part in. For each view the renderer sorts its items (a linear
// radix sort over a linked list, as many 6-bit digits as variants ×
// lighting slots × layers need) by render layer, lighting slot and material
// variant; items of depth-sorted layers become depth-keyed fragments drawn
// through DrawFragmentRun, the others are drawn in sorted order when their
// layer is drawn. Consecutive items with the same lighting slot or variant
// skip rebinding; the effect is applied again only when an item asks or a
// multi-pass draw left another pass applied.
//
// Threads: made, initialised and destroyed on the RunLoop thread; Submit
// from the scene callbacks (one scene per callback at a time);
// PrepareItems, DrawLayer and DrawFragmentRun in the pass recorder's jobs.
// Bad input: an item whose lighting slot or variant has no ordinal within
// the numbering of the frame is not drawn; a fragment the arena cannot
// hold is not written and its item not drawn.
#pragma once

#include <cstdint>

#include "engine/renderer/fragment.h"
#include "engine/renderer/fragment_renderer.h"
#include "src/core/containers/array.h"
#include "src/core/maths/matrix.h"

class MaterialVariant;
class PassLightingSlot;
class RenderItem;
class o3dDevice;

class ItemFragmentRenderer : public FragmentRenderer {
 public:
  struct Submission {
    RenderItem* item;
    uint32_t passKindMask;
  };
  // One per scene: the items submitted for it this frame.
  struct SceneNode {
    virtual ~SceneNode() = default;
    ItemFragmentRenderer* renderer = nullptr;
    FragmentScene* scene = nullptr;
    SceneNode* next = nullptr;
    SceneNode* previous = nullptr;
    oArray<Submission> items;
  };

  ItemFragmentRenderer(oFragmentRenderManager* manager, o3dDevice* device);
  ~ItemFragmentRenderer() override;

  void BeginSubmission() override;
  void EndSubmission() override { submitting = 0; }
  void ReleaseFrameItems() override;
  bool Initialise() override;
  void BeginFrame(o3dDevice* frameDevice, o3dDeviceContext* context) override;
  uint32_t PrepareItems(FragmentScene* scene, PassKind* passKind) override;
  void BeginView(FragmentScene* scene, PassKind* passKind, o3dDevice* viewDevice) override {
    (void)scene, (void)passKind, (void)viewDevice;
  }
  void DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t jobIndex,
                 RenderContext* context) override;
  bool PrepareOnWorkers() override { return true; }
  bool DrawOnWorkers() override { return false; }
  void OnSceneAdded(FragmentScene* scene) override;
  void OnSceneRemoved(FragmentScene* scene) override;

  virtual void BindLighting(PassLightingSlot* slot, RenderContext* context);
  virtual void BindVariant(MaterialVariant* variant);
  virtual void SetWorldMatrix(const oMatrix44& matrix, RenderContext* context);
  // Pass `pass` of the current variant's effect, applied.
  virtual bool ApplyPass(uint32_t pass);

  // Appends the item to this renderer's node of the scene; bit s of the
  // mask set for every pass-kind slot s the item takes part in.
  void Submit(FragmentScene* scene, RenderItem* item, uint32_t passKindMask);
  // The fragment callback: draws the run of fragments of this renderer and
  // answers the first fragment of another.
  static Fragment* DrawFragmentRun(void* user, Fragment* fragment, RenderContext* context);
  // Draws the items from `first` while their layer ordinal stays; answers
  // the item after the run.
  RenderItem* DrawItemRun(RenderItem* first, RenderContext* context);

  o3dDevice* device;
  SceneNode nodes;  // sentinel of the per-scene nodes
  uint8_t submitting = 0;
  uint8_t itemsCleared = 0;
  uint32_t generation = 1;
  uint32_t preparedPassKindSlot = 0;
  RenderItem* pendingItems = nullptr;
  FragmentCallbackRecord callbackRecord{};
  uint32_t itemCount = 0;
  FragmentScene* drawingScene = nullptr;
  oFragmentRenderManager* itemManager;
  MaterialVariant* currentVariant = nullptr;

 private:
  bool holdsDevice_ = false;
};
