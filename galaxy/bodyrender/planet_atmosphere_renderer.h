// PlanetAtmosphereRenderer: the body binder of planets with an atmosphere
// record. It holds the "PlanetSky" and "PlanetClouds" material bindings of
// the material system and draws, in the body renderer's pass 2, the sky
// shell: the sphere scaled to the atmosphere's outer radius and squash,
// with the scattering constants written first (AtmosphereConstantWriter),
// depth tested but not written, and only where stencil bit 3 is set
// (reference byte 8). The sphere alpha uses 0.35 and 0.125.
//
// Nothing is drawn for a record that is not visible, ready and enabled, a
// record without an atmosphere, while the sky is switched off, or without
// a sky material whose pass kind is the one drawn.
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
class ResourceObject;
class o3dDepthStencilState;

class PlanetAtmosphereRenderer final : public StellarBodyBinder {
 public:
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

 private:
  void EnsureDepthState();
  // The sky's effect for the pass kind drawn (none: false).
  bool SkyEffect(StarPassInstance* out) const;

  MaterialBindingProvider* materials_;
  ResourceObject* resource_;
  RingMaterialBinding sky_;
  RingMaterialBinding clouds_;
  bool skyWanted_ = false;
  bool cloudsWanted_ = false;
  AtmosphereConstantWriter constants_;
  o3dDepthStencilState* depthStencil_ = nullptr;
  BodyViewState view_;
};
