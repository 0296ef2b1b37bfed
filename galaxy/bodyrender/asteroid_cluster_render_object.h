// AsteroidClusterRenderObject: the in-flight scene's render object of an
// asteroid cluster (body kind 7). Its cell provider, registered with the
// cluster when made, turns the cluster's cells into RingCellRenderObjects
// (fade distances 300 and 700 m); the advance list loads them and unloads
// released ones, the frame update builds them and tears released ones
// down, and every view submission draws their rocks band by band through
// the renderer's rock batch. A cluster makes no pockets of its own.
//
// Slots: A KilnstarObjectAdvance (the frame work), B the frame update (the
// children's load), C the view submission. The camera is the transform of
// the view "MainView" (IViewService).
//
// Threads: the scene's event lists, one pass at a time per object.
#pragma once

#include "galaxy/bodyrender/band_material_set.h"
#include "galaxy/bodyrender/body_render_object.h"
#include "galaxy/bodyrender/render_event_lists.h"
#include "galaxy/bodyrender/ring_cell_provider.h"

class ClusterBody;
class IRingRenderer;
class IViewService;

class AsteroidClusterRenderObject final : public BodyRenderObject {
 public:
  AsteroidClusterRenderObject(ComponentBase* owner, SystemBody* body, IRingCellModelSource* models = nullptr);
  ~AsteroidClusterRenderObject() override;

  // Remembers the hub owner; a cluster body drops its cells to make them
  // again; moves the three slots.
  void Attach(ComponentBase* hubOwner) override;
  void SubscribePrimary() override;
  void SubscribeSecondary() override;
  // Slot A; the provider goes inactive and leaves the body.
  void UnsubscribePrimary() override;
  void UnsubscribeSecondary() override;
  bool IsLoaded() override { return true; }
  // True while the body is not drawn; else the first call marks the
  // models ready and sets Built; answers Built.
  bool Build() override;
  // The released cells' unload; true when none remains.
  bool Unload() override { return provider_.UnloadReleased(); }
  // TearDownItems; true when no cell remains and it is not Built.
  bool Teardown() override;
  // False while a band's resources are still loading; else clears the
  // bands (bindings returned, resources let go) and Built.
  bool TearDownItems();

  // The cells' clock and views from the camera of "MainView" (no plane:
  // their heights are 0), the bands' definitions taken and their bindings
  // built once loaded, children built, released ones torn down, Built
  // with the draw flag.
  bool Update(float frameTime);
  // Children loaded, released ones unloaded; true once Released with no
  // cell.
  bool UpdateChildren(float frameTime);
  // The cells' rocks, band by band, through the renderer's rock batch.
  bool SubmitToView(const void* view);

  RingCellProvider& Provider() { return provider_; }
  BandMaterialSets& Bands() { return bands_; }
  double RunningTime() const { return runningTime_; }

 private:
  bool BodyDrawn() const;

  UpdateSlot advanceSlot_;
  UpdateSlot frameSlot_;
  UpdateSlot submissionSlot_;
  static const UpdatePass<AsteroidClusterRenderObject, &AsteroidClusterRenderObject::advanceSlot_, float,
                          &AsteroidClusterRenderObject::Update>
      kAdvancePass;
  static const UpdatePass<AsteroidClusterRenderObject, &AsteroidClusterRenderObject::frameSlot_, float,
                          &AsteroidClusterRenderObject::UpdateChildren>
      kFramePass;
  static const UpdatePass<AsteroidClusterRenderObject, &AsteroidClusterRenderObject::submissionSlot_, const void*,
                          &AsteroidClusterRenderObject::SubmitToView>
      kSubmissionPass;

  ClusterBody* cluster_;
  IRingRenderer* renderer_ = nullptr;
  IViewService* views_ = nullptr;
  RingCellProvider provider_;
  bool registered_ = false;
  InstanceBatchSet opaque_;
  InstanceBatchSet fading_;
  BandMaterialSets bands_{true};
  double runningTime_ = 0.0;
};

class RingCellModelService;

// The render objects of asteroid clusters (kind 7), loading their cell
// models through the given service (the directory bound as for rings).
class AsteroidClusterRenderObjectFactory final : public BodyRenderObjectFactory {
 public:
  explicit AsteroidClusterRenderObjectFactory(RingCellModelService* models)
      : BodyRenderObjectFactory(7), models_(models) {}
  BodyRenderObject* Create(ComponentBase* owner, SystemBody* body) override;

 private:
  RingCellModelService* models_;
};
