// PlanetAtmosphereRenderer: the body binder of planets with an atmosphere
// record. It holds the "PlanetSky" and "PlanetClouds" material bindings of
// the material system and draws, per record:
//  - in the body renderer's pass 1, the planet's surface with its own
//    material: the record's sphere mesh in the planet's frame and squash,
//    with the cloud textures and constants bound for the cloud shadows (or
//    the cloud slots emptied) and, with an atmosphere, the scattering
//    constants (AtmosphereConstantWriter);
//  - in pass 2, the cloud shell (the "PlanetClouds" material, or the one
//    the record hands over, over the
//    sphere at the cloud radius and squash, its three textures bound for
//    the draw and the slots left with the defaults afterwards), then the
//    sky shell (the "PlanetSky" material, or the record's, over the sphere
//    at the outer radius and squash, scattering constants first). A
//    material the record hands over has its binding's values applied
//    before its draw, as the surface's.
// Every draw is depth tested but not written and only where stencil bit 3
// is set (reference byte 8); the sphere alpha uses 0.35 and 0.125. The
// record's render item for the view's pass kind, when it has one, gives
// the draws their lighting and render layer; the light, camera and
// scattering values are written only for a record lit by a primary light.
//
// Nothing is drawn for a record that is not visible, ready and enabled,
// while a draw is switched off, for a sky without atmosphere or clouds
// without cloud shell, a surface without lighting or mesh, or without a
// material whose pass kind is the one drawn.
//
// Threads: made on the device thread; draws on the thread of the context
// it is handed.
#pragma once

#include <cstdint>

#include "galaxy/bodyrender/atmosphere_constant_writer.h"
#include "galaxy/bodyrender/planet_ring_renderer.h"
#include "galaxy/bodyrender/star_render_record.h"
#include "galaxy/bodyrender/stellar_body_binder.h"

class AtmosphereInstance;
class MaterialBindingProvider;
class MaterialRenderState;
class RenderItem;
class ResourceObject;
class o3dDepthStencilState;
class o3dTexture;
class o3dVertexDeclaration;

class PlanetAtmosphereRenderer final : public StellarBodyBinder {
 public:
  // The globals the cloud draws write.
  enum CloudParameter : uint32_t {
    kCloudObjectRotation = 0,
    kCloudPlanetCamera,
    kCloudDiffuseTexture,
    kCloudDiffuseSampler,
    kCloudNormalTexture,
    kCloudNormalSampler,
    kCloudHeightTexture,
    kCloudHeightSampler,
    kCloudCamera,
    kCloudCameraRotation,
    kHasClouds,
    kCloudInvWorldMatrix,
    kCloudSpecularPower,
    kCloudParameterCount,
  };
  static const char* const kCloudParameterNames[kCloudParameterCount];
  static constexpr const char* kSkyMaterial = "PlanetSky";
  static constexpr const char* kCloudMaterial = "PlanetClouds";
  static constexpr uint32_t kSurfacePass = 1;
  static constexpr uint32_t kShellPass = 2;
  static constexpr uint8_t kStencilReference = 8;
  static constexpr float kSphereAlphaScale = 0.35f;
  static constexpr float kSphereAlphaBand = 0.125f;

  // The materials come from `materials` (null: none are made), named in
  // `resource`.
  PlanetAtmosphereRenderer(o3dDevice* device, o3dxEffect* globals, MaterialBindingProvider* materials,
                           ResourceObject* resource);
  ~PlanetAtmosphereRenderer() override;

  // Which of the two bindings the owner wants made.
  void SetWanted(bool sky, bool clouds) {
    skyWanted_ = sky;
    cloudsWanted_ = clouds;
  }
  // Each wanted binding whose technique set is still empty, made once:
  // "PlanetSky", then "PlanetClouds".
  void CreateMaterials(const RenderContext* context);
  // Each held binding rebuilt when marked, synchronised, its current set
  // held in place of the old.
  void RebindMaterials(const RenderContext* context);
  const RingMaterialBinding& Sky() const { return sky_; }
  const RingMaterialBinding& Clouds() const { return clouds_; }

  AtmosphereConstantWriter& Constants() { return constants_; }
  o3dDepthStencilState* DepthState() const { return depthStencil_; }
  const o3dxEffectParam* CloudHandle(CloudParameter p) const { return cloudParams_[p]; }
  // The texture the cloud texture slots are left with after a cloud draw
  // (not held; null: empty slots). The sampler slots are left empty.
  void SetDefaultTexture(o3dTexture* texture) { defaultTexture_ = texture; }

  // The draw switches (all on from construction).
  bool skyEnabled = true;
  bool cloudsEnabled = true;
  bool surfaceEnabled = true;

  // BodyNodeBinder. The node must be an AtmosphereInstance.
  uint32_t PassMask(const BodyGroupNode& node) const override;
  void SetViewState(const BodyViewState& state) override { view_ = state; }
  void Draw(BodyGroupNode& node, uint32_t pass) override;

  // The sky shell of pass 2; false when nothing was drawn.
  bool DrawSky(AtmosphereInstance& instance);
  // The cloud shell of pass 2 (drawn before the sky); false when nothing
  // was drawn.
  bool DrawClouds(AtmosphereInstance& instance);
  // The planet's surface in pass 1; false when nothing was drawn.
  bool DrawSurfaceAtmosphere(AtmosphereInstance& instance);

  // The world rows of the cloud shell over the unit sphere: each axis of
  // the planet's frame scaled by the cloud radius times its squash, the
  // position kept (w 1).
  static oMatrix44 CloudShellWorld(const AtmosphereInstance& instance);

 private:
  void EnsureDepthState();
  // The record's own sky or cloud set when it hands one over, else the
  // renderer's.
  const MaterialRenderState* SkySet(const AtmosphereInstance& instance) const;
  const MaterialRenderState* CloudSet(const AtmosphereInstance& instance) const;
  // A binding's own values into its variant's effect for the pass kind, as
  // the item renderers bind a variant.
  static void ApplyBindingValues(const MaterialRenderState* set, uint32_t passKind);
  // The effect of a material set's entry for the pass kind drawn in the
  // given body pass (none, or not in the view's filter: false).
  bool PassEffect(const MaterialRenderState* set, uint32_t bodyPass, StarPassInstance* out) const;
  // The record's render item for the view's pass kind (null: none).
  const RenderItem* ItemFor(const AtmosphereInstance& instance) const;
  // The item's lighting and render layer (nothing without an item), the
  // shell depth state and the reference byte.
  void BeginShellDraw(const AtmosphereInstance& instance, RenderContext* context);
  // The scattering constants, with the light part for a lit record.
  void SetScatteringConstants(const AtmosphereInstance& instance);
  void BindCloudTextures(const AtmosphereInstance& instance, const oVector4& camera);
  void BindCloudConstants(const AtmosphereInstance& instance, const oVector4& camera);
  void UnbindCloudTextures();
  void DrawCloudShell(const StarPassInstance& clouds, AtmosphereInstance& instance, RenderContext* context);
  // The record's sphere mesh through the context's upload rings, one draw
  // per pass; false when there is no built mesh or no room for it.
  bool DrawSurfaceMesh(const AtmosphereInstance& instance, const oMatrix44& world, const BodyEffectInstance& effect,
                       RenderContext* context);
  // Writes a texture (even slot) or sampled view (odd slot) into a cloud
  // slot unless it holds it already.
  void BindCloudSlot(uint32_t slot, void* object);

  MaterialBindingProvider* materials_;
  ResourceObject* resource_;
  RingMaterialBinding sky_;
  RingMaterialBinding clouds_;
  bool skyWanted_ = false;
  bool cloudsWanted_ = false;
  AtmosphereConstantWriter constants_;
  o3dDepthStencilState* depthStencil_ = nullptr;
  BodyViewState view_;
  const o3dxEffectParam* cloudParams_[kCloudParameterCount] = {};
  // What each of the six cloud texture and sampler slots was last given
  // (diffuse, normal, height: texture, then sampled view).
  void* boundCloud_[6] = {};
  bool cloudSlotsKnown_ = false;
  o3dTexture* defaultTexture_ = nullptr;
  o3dVertexDeclaration* positionDeclaration_ = nullptr;
};
