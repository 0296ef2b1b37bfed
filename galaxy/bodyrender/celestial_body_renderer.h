// CelestialBodyRenderer: the renderer of the star system's bodies, the CPU
// half. It keeps one record per view of what the body objects submitted
// for the frame (body nodes, atmosphere records, distant-ring requests),
// the registered nodes linked into groups of overlapping bodies, and the
// planet effect level shader global. Per view it stamps the submitted
// nodes, keeps those whose binder draws in the pass filter, orders them far
// to near, tests each against the view's planes and draws each group in
// passes 0-3 (a node whose group root was submitted is drawn through the
// root); then the visible distant rings through the ring binder.
//
// The stamps that tell a submitted root and a node already drawn are taken
// per view rendered, so a node submitted to two views is drawn in both.
//
// Threads: submissions during the frame's update, the reset and the
// renders after them on the render thread; nothing is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "galaxy/bodyrender/body_overlap_groups.h"
#include "galaxy/bodyrender/render_services.h"
#include "src/core/maths/matrix.h"

class FrustumPlanes;
class RenderContext;
class PlanetAtmosphereRenderer;
class StarBinder;
class MaterialBindingProvider;
class ResourceObject;
class o3dDevice;
namespace stellar_body {
struct BillboardLaw;
}  // namespace stellar_body
class o3dxEffect;
struct BodyMeshRecord;

// The view a binder draws in: the camera's position and matrix (rows: the
// axes, then the position), its vertical field of view in degrees, the
// passes the view draws and the slot of the pass kind being drawn (any:
// kAnyPassKind).
struct BodyViewState {
  static constexpr uint32_t kAnyPassKind = 0xFFFFFFFFu;
  oVector4 camera = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  oMatrix44 cameraMatrix = oMatrix44::Identity();
  float fieldOfViewDegrees = 90.0f;
  uint32_t passFilter = 0xFFFFFFFFu;
  uint32_t passKind = kAnyPassKind;
};

// What draws a kind of body node: the passes it draws a node in and the
// draw of one pass. Before each draw the node's billboard is turned to face
// the camera and its four body parameters ("gStellarBodyPosition",
// "gStellarBodyBillboardUp", "gStellarBodyRadius",
// "gStellarBodyIsMiniature") are written; a binder without all four draws
// nothing.
class BodyNodeBinder {
 public:
  virtual uint32_t PassMask(const BodyGroupNode& node) const = 0;
  virtual bool HasBodyParameters() const = 0;
  virtual void WriteBodyParameters(const oVector4& position, const oVector4& billboardUp, float radius,
                                   float miniature) = 0;
  virtual void Draw(BodyGroupNode& node, uint32_t pass) = 0;
  virtual void DrawDistantRing(const DistantRingRequest& request) { (void)request; }
  // The context the view is drawn with, handed over before a view's draws
  // (null after them).
  virtual void SetRenderContext(RenderContext* context) { (void)context; }
  // The view being drawn, handed over with the context.
  virtual void SetViewState(const BodyViewState& state) { (void)state; }
  // The sphere on the device a body without a mesh of its own is drawn
  // with (null while there is none).
  virtual const BodyMeshRecord* BodyMesh() const { return nullptr; }

 protected:
  ~BodyNodeBinder() = default;
};

class CelestialBodyRenderer final : public IBodyRenderer {
 public:
  static constexpr int32_t kDefaultEffectLevel = 2;
  static constexpr uint32_t kTextureSize = 1024;
  static constexpr const char* kEffectLevelName = "g_PlanetEffectLevel";

  struct ViewRecord {
    const void* view = nullptr;
    std::vector<BodyGroupNode*> nodes;
    std::vector<AtmosphereInstance*> records;
    std::vector<DistantRingRequest> rings;
    bool ringsOrdered = true;
  };

  CelestialBodyRenderer();
  ~CelestialBodyRenderer();
  CelestialBodyRenderer(const CelestialBodyRenderer&) = delete;
  CelestialBodyRenderer& operator=(const CelestialBodyRenderer&) = delete;

  // Makes the star binder on the device with the globals when it is
  // missing, and its edge ring until that exists; true once it does (the
  // renderer joins the views only then), then the atmosphere layer (with
  // the renderer's own material system when none was set, its materials
  // named in the core resources when no resource was). Without a device
  // there is nothing to make: true, and no binders.
  bool Initialise(o3dDevice* device, o3dxEffect* globals);
  StarBinder* Stars() const { return starBinder_.get(); }
  // The binder of planets' atmosphere records, given to a record submitted
  // without a binder of its own (its materials come from the material
  // system set before Initialise).
  PlanetAtmosphereRenderer* Atmospheres() const { return atmosphereBinder_.get(); }
  void SetMaterialSystem(MaterialBindingProvider* materials, ResourceObject* resource) {
    materials_ = materials;
    materialResource_ = resource;
  }

  // The record of a view (made once, when the renderer joins the view).
  ViewRecord* CreateViewRecord(const void* view);
  void DestroyViewRecord(const void* view);
  ViewRecord* FindViewRecord(const void* view) const;

  // Submissions for a view without a record are dropped.
  void SubmitNode(const void* view, BodyGroupNode* node);
  // False when the view holds a request with the same two keys already.
  bool SubmitDistantRing(const void* view, const DistantRingRequest& request);
  void JoinOverlapGroup(BodyGroupNode* node) { groups_.JoinOverlapGroup(node); }
  void RemoveNode(BodyGroupNode* node) { groups_.Remove(node); }

  // Empties every view's lists; the frame stamp grows by one.
  void ResetFrame();
  // The union of the passes the submitted nodes' binders draw in; orders
  // the view's distant rings nearest first when they are not ordered.
  uint32_t PassMask(const void* view, oVector4 camera);
  // Draws one view (see above). The planet effect level is written first
  // when it is dirty, into the globals' "g_PlanetEffectLevel".
  // Each binder that draws is handed the context first (when one is given).
  void Render(const void* view, uint32_t passFilter, oVector4 camera, const FrustumPlanes* planes, o3dxEffect* globals,
              RenderContext* context = nullptr);
  // The camera matrix and vertical field of view (degrees) of the next
  // views rendered, handed to the binders with the camera position.
  void SetViewCamera(const oMatrix44& matrix, float fieldOfViewDegrees);
  // The slot of the pass kind the next views are drawn in (kAnyPassKind:
  // not said), handed to the binders with the camera.
  void SetViewPassKind(uint32_t slot) { viewPassKind_ = slot; }

  // The nine billboard law values into the body binders the renderer holds.
  void SetBillboardLaw(const stellar_body::BillboardLaw& law);
  void SetPlanetEffectLevel(int32_t level);
  int32_t PlanetEffectLevel() const { return effectLevel_; }
  bool EffectLevelDirty() const { return effectLevelDirty_; }
  void SetRingBinder(BodyNodeBinder* binder) { ringBinder_ = binder; }
  // The texture the binders fall back to (not held).
  void SetDefaultTexture(o3dTexture* texture);
  uint32_t FrameStamp() const { return frameStamp_; }
  const std::vector<AtmosphereInstance*>& BodyItems() const { return bodyItems_; }
  const BodyOverlapGroups& Groups() const { return groups_; }

  // IBodyRenderer. A clouded record (with a cloud radius) made once the
  // renderer has a device gets its three cloud textures with sampled views
  // of one cloud sampler.
  AtmosphereInstance* CreateAtmosphereInstance(const AtmosphereDescription& description) override;
  void RegisterBodyItem(AtmosphereInstance* record) override;
  void RemoveBodyItem(AtmosphereInstance* record) override;
  // The record joins the view's list (once).
  void SubmitToView(const BodyRenderView& view, AtmosphereInstance* record) override;
  o3dTexture* DefaultTexture() const override { return defaultTexture_; }
  void SubmitNode(const BodyRenderView& view, BodyGroupNode* node) override { SubmitNode(view.view, node); }
  BodyNodeBinder* StarNodeBinder() const override;

 private:
  void ApplyEffectLevel(o3dxEffect* globals);

  std::vector<std::unique_ptr<ViewRecord>> views_;
  std::vector<AtmosphereInstance*> bodyItems_;
  BodyOverlapGroups groups_;
  BodyNodeBinder* ringBinder_ = nullptr;
  std::unique_ptr<StarBinder> starBinder_;
  std::unique_ptr<PlanetAtmosphereRenderer> atmosphereBinder_;
  MaterialBindingProvider* materials_ = nullptr;
  std::unique_ptr<MaterialBindingProvider> ownMaterials_;
  ResourceObject* materialResource_ = nullptr;
  bool atmosphereMaterialsMade_ = false;
  oMatrix44 viewCamera_ = oMatrix44::Identity();
  uint32_t viewPassKind_ = BodyViewState::kAnyPassKind;
  float viewFieldOfView_ = 90.0f;
  o3dTexture* defaultTexture_ = nullptr;
  o3dDevice* device_ = nullptr;
  int32_t effectLevel_ = kDefaultEffectLevel;
  bool effectLevelDirty_ = true;
  bool effectLevelFound_ = false;
  const void* effectLevelParam_ = nullptr;
  const o3dxEffect* effectLevelEffect_ = nullptr;
  uint32_t frameStamp_ = 1;
  uint32_t renderStamp_ = 0;
};
