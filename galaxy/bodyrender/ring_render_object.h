// RingRenderObject: the in-flight scene's render object of a planetary ring
// or belt (body kinds 3 and 4). It registers its cell provider with the
// ring body when made, so the body's fine cells and pockets become
// RingCellRenderObjects and AsteroidPocketRenderObjects, and drives them
// through their phases: the advance loads children and unloads released
// ones, the frame update builds children and tears released ones down. It
// keeps the camera's signed height above the ring plane, the ring's two
// particle boxes and, once the band material of the ring's class is
// there, the dust-mote field that follows the camera while cells exist,
// thinned by the plane fade above the ring. Without a renderer that has a
// device (a headless run) there are no particle boxes and no dust.
//
// Slots: A ObjectProcessFORShift (the dust field follows the shift), B
// KilnstarObjectAdvance (the children's load and unload), C the frame
// update (dust and children's build), D the view submission (the dust
// field's buffers). The camera is the transform of the view "MainView"
// (IViewService); ring instances and the particle boxes' device come from
// the IRingRenderer of the owner's chain, the frame's GPU record from the
// owner's IRenderingService (one GPU without it).
//
// Threads: the scene's event lists, one pass at a time per object; the
// body's cell update does not overlap them.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "engine/graphics/texture_slot.h"
#include "galaxy/bodyrender/band_material_set.h"
#include "galaxy/bodyrender/body_render_object.h"
#include "galaxy/bodyrender/dust_mote_field.h"
#include "galaxy/bodyrender/render_event_lists.h"
#include "galaxy/bodyrender/ring_cell_provider.h"
#include "galaxy/bodyrender/ring_particle_box.h"
#include "galaxy/bodyrender/ring_texture.h"

class IViewService;
class RingBody;
class RingInstance;
class o3dDevice;
class o3dTexture;
class omInstancedModelBatch;

// The ring's particle record: its two particle boxes as the renderer
// draws them about the camera.
struct RingParticleRecord {
  const RingParticleBox* boxes[2] = {nullptr, nullptr};
};

// One asteroid pocket as a view draws it: the ring's particle record, the
// pocket's transform (its render frame in float), its record (whose half
// extents are the pocket's extent block), and the ring instance with its
// two radii.
struct RingPocketSubmission {
  const RingParticleRecord* particles = nullptr;
  oMatrix44 transform;
  const CellRecord* pocket = nullptr;
  RingInstance* ring = nullptr;
  float innerRadius = 0.0f;
  float outerRadius = 0.0f;
};

// The renderer's ring side as the ring object uses it: new ring instances
// (null when none can be made; the ring owns and deletes them), the device
// the particle boxes are built on, and what a view draws of the ring. A
// renderer that keeps no particle records takes them at once.
class IRingRenderer {
 public:
  static constexpr const char* kInterfaceName = "IRingRenderer";
  // The kind value the ring's particle record is registered under.
  static constexpr uint32_t kParticleRecordKind = 12;

  virtual RingInstance* CreateRingInstance(float innerRadius, float outerRadius, float parentRadius) = 0;
  virtual o3dDevice* Device() const = 0;
  // The batch the rocks of ring and cluster cells are drawn through (null:
  // rocks are not drawn).
  virtual omInstancedModelBatch* RockBatch() = 0;
  // True once the renderer holds the record.
  virtual bool RegisterParticleRecord(const RingParticleRecord&, uint32_t) { return true; }
  virtual void SubmitRing(const void*, RingInstance*) {}
  virtual void SubmitPocket(const void*, const RingPocketSubmission&) {}
  // The dust field's uploaded vertices, drawn with the ring's class.
  virtual void SubmitDust(const void*, const DustMoteField&, uint32_t) {}

 protected:
  ~IRingRenderer() = default;
};

// The dust density about a ring: the ring's object asks it for the density
// at a point near the ring's parent body once the ring instance exists
// (without one in the owner's chain the density is 1 everywhere).
class IRingDustDensity {
 public:
  static constexpr const char* kInterfaceName = "IRingDustDensity";
  virtual float DensityAt(const double point[3], const SystemBody* parent) const = 0;

 protected:
  ~IRingDustDensity() = default;
};

// Band by band (the four compositions), the cells of that band batch their
// rocks into the two sets, which are then emitted through the entries'
// renderers or the shared batch (EmitBatchSets).
void BatchCellRocks(const RingCellProvider& provider, const BodyRenderView& view, InstanceBatchSet& opaque,
                    InstanceBatchSet& fading, omInstancedModelBatch* batch);

class RingRenderObject final : public BodyRenderObject {
 public:
  static constexpr const char* kCameraView = "MainView";

  RingRenderObject(ComponentBase* owner, SystemBody* body, IRingCellModelSource* models = nullptr);
  // Unregisters the provider (its cells go with it) and drops the dust.
  ~RingRenderObject() override;

  // Remembers the hub owner, has the ring body drop its cells to make them
  // again, and moves the four slots.
  void Attach(ComponentBase* hubOwner) override;
  // Slots B and A.
  void SubscribePrimary() override;
  // Slots C and D.
  void SubscribeSecondary() override;
  // Slots B and A; the provider goes inactive and leaves the body.
  void UnsubscribePrimary() override;
  void UnsubscribeSecondary() override;
  // False until the body has made its cells; then the pass that loads the
  // cells (UpdateChildren) with time 0, and true once every cell is loaded.
  bool IsLoaded() override;
  // While the body is drawn, the particle boxes and the ring instance are
  // set up first; without a renderer or its device the ring builds without
  // them and its dust (logged once). True once the body's cells are made
  // and every cell is loaded.
  bool Build() override;
  // The released children's unload; true when none remains.
  bool Unload() override { return provider_.UnloadReleased(); }
  // TearDownRing, and the released children's teardown and unload (the
  // passes are gone by then); true when no child remains and it is not
  // Built.
  bool Teardown() override;

  // The handlers.
  bool ProcessShift(const ForShiftMatrix& shift);
  // The cell models marked ready, children loaded (and primarily
  // subscribed), the camera height, released children unloaded. True (leaving the list) once Released with no cell.
  bool UpdateChildren(float frameTime);
  // Time, dust upkeep, the bands' definitions taken and their bindings
  // built once loaded, the cells' clock and view for their next rock
  // update, children built, released children torn down, the particle
  // boxes set up or torn down with the body's draw flag.
  bool Update(float frameTime);
  // The dust field's buffers made on the view's device, or its vertices
  // written again; unless the view leaves bodies out: the ring instance
  // (faded by the dust density, sized for a planet's ring, near-faded
  // while cells exist) once the particle record is registered, every
  // pocket of the ring, composition by composition the cells' rocks
  // batched and emitted, the uploaded dust while cells exist, and the
  // particle record registered once the boxes are built (answers false).
  bool SubmitToView(const void* view);

  // 1 - clamp(h / (2 R), 0, 1) with h the point's height above the ring
  // plane and R the ring's thickness: 1 in and below the plane, 0 at 2 R.
  double PlaneFade(const double point[3]) const;
  // The dust density at a point: the owner chain's density source for the
  // point and the ring's parent once the ring instance exists, else 1.
  float DustDensityAt(const double point[3]) const;
  // Lane 0: the angular diameter of a body of `radius` centred on the
  // transform's translation row, seen from the view's camera, as a fraction
  // of the view's field of view; lanes 1 to 3 are 2.
  static oVector4 AngularSize(const oMatrix44& transform, float radius, const BodyRenderView& view);
  // Each frame while the ring instance exists: the texture slot takes the
  // frame's GPU record; until every GPU holds the texture, the ring texture
  // is generated from the body's bands (its row handed to the body for its
  // gaps) or, on a GPU that lacks it, written again; once every GPU has it,
  // the ring instance gets it.
  void UpdateRingTexture();
  // False while a band's resources are still loading; else releases the
  // ring instance, clears the texture slot, clears the bands (bindings
  // returned, resources let go) and Built.
  bool TearDownRing();
  // Rings (kind 3): a ring instance from the renderer for the ring's radii
  // and its parent's radius, placed in the ring's frame; true when made.
  // Belts need none (true).
  bool CreateRingInstance();
  // While the body is drawn: both boxes get half extents (55000,
  // 1.1 x thickness, 55000) and the ring's class, are built on the
  // renderer's device, and the ring instance is made; Built once all hold.
  void SetUpParticles();
  void SetRenderer(IRingRenderer* renderer) { renderer_ = renderer; }

  // The four bands' material sets, whose definitions come from the owner
  // chain's IRingBandMaterials; the dust field is made once the band of
  // the ring's class has one.
  BandMaterialSets& Bands() { return bands_; }
  const BandMaterialSets& Bands() const { return bands_; }
  // Bits 55-63 of the ring's address.
  uint32_t BodyIndex() const;
  RingInstance* Instance() const { return instance_; }
  o3dTexture* Texture() const { return texture_; }
  const TextureSlot& RingTextureSlot() const { return textureSlot_; }
  const RingRow& Row() const { return row_; }
  bool ParticlesReady() const { return particlesReady_; }
  bool ParticleRecordRegistered() const { return particleRecordRegistered_; }

  RingCellProvider& Provider() { return provider_; }
  const RingCellProvider& Provider() const { return provider_; }
  const RingParticleBox& ParticleBox(uint32_t i) const { return *boxes_[i]; }
  DustMoteField* Dust() const { return dust_.get(); }
  double CameraHeight() const { return cameraHeight_; }
  double RunningTime() const { return runningTime_; }
  RingBody* Ring() const { return ring_; }

 private:
  // The cells' clock (the scene's simulation time, 0 without a scene) and
  // views about the ring's normal, with the ring's row as their colour.
  void UpdateCellFrames(oVector4 camera);
  bool CellDataReady() const;
  bool EveryCellLoaded() const;
  bool BodyDrawn() const;
  bool CameraPosition(oVector4* out) const;
  // A renderer with a device to build the particle boxes and the dust on.
  bool HasParticleDevice() const;
  void ReportDustOff();

  UpdateSlot shiftSlot_;
  UpdateSlot advanceSlot_;
  UpdateSlot frameSlot_;
  UpdateSlot submissionSlot_;
  static const UpdatePass<RingRenderObject, &RingRenderObject::shiftSlot_, const ForShiftMatrix&,
                          &RingRenderObject::ProcessShift>
      kShiftPass;
  static const UpdatePass<RingRenderObject, &RingRenderObject::advanceSlot_, float, &RingRenderObject::UpdateChildren>
      kAdvancePass;
  static const UpdatePass<RingRenderObject, &RingRenderObject::frameSlot_, float, &RingRenderObject::Update> kFramePass;
  static const UpdatePass<RingRenderObject, &RingRenderObject::submissionSlot_, const void*,
                          &RingRenderObject::SubmitToView>
      kSubmissionPass;

  RingBody* ring_;
  ComponentBase* hubOwner_;
  IViewService* views_ = nullptr;
  IRingRenderer* renderer_ = nullptr;
  const IRingDustDensity* dustDensity_ = nullptr;
  RingCellProvider provider_;
  bool registered_ = false;
  std::unique_ptr<RingParticleBox> boxes_[2];
  std::unique_ptr<DustMoteField> dust_;
  InstanceBatchSet opaque_;
  InstanceBatchSet fading_;
  RingInstance* instance_ = nullptr;
  o3dTexture* texture_ = nullptr;
  TextureSlot textureSlot_;
  RingRow row_;
  BandMaterialSets bands_{false};
  bool particlesReady_ = false;
  RingParticleRecord particleRecord_;
  bool particleRecordRegistered_ = false;
  bool dustOffReported_ = false;
  double cameraHeight_ = 0.0;
  double runningTime_ = 0.0;
};

class RingCellModelService;

// The render objects of rings (kind 3) or belts (kind 4), loading their cell
// models through the given service; the first object made binds the
// resource directory its owner's chain provides when the service has none.
class RingRenderObjectFactory final : public BodyRenderObjectFactory {
 public:
  RingRenderObjectFactory(uint32_t kind, RingCellModelService* models)
      : BodyRenderObjectFactory(kind), models_(models) {}
  BodyRenderObject* Create(ComponentBase* owner, SystemBody* body) override;

 private:
  RingCellModelService* models_;
};

// Binds the directory and the rock models' source of the owner's chain to
// the service, each when the service has none yet (a null owner or
// service: nothing).
void BindCellModelDirectory(ComponentBase* owner, RingCellModelService* models);
