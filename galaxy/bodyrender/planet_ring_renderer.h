// PlanetRingRenderer: the ring layer of the body renderer on the device. It
// draws one ring half per call: the fog layer seen from under the ring, the
// ring plane (or the miniature ring), the fog layer seen from above, and in
// the near half's pass the rock batches. Every ring draw is depth tested
// without depth writes and stencilled so that it covers a pixel once and
// leaves stencil bit 3 where the ring was drawn.
//
// Each draw first sets the global alpha: with the half's size-fade flag it
// fades as the half's apparent size in the view shrinks to its vector
// slot's first value (size factor 0.35, fade fraction 0.125). The ring
// plane, the fog layers and the distant cells bind the lighting and render
// layer of a render item for the pass index (the draw's kind): the half's,
// or a cell's own. A pass with no item draws none of them; rocks need none.
// Before the distant cells, each ring texture slot of the draw list is
// assigned the frame's GPU information, and its mip chain is built until
// every GPU has its copy.
//
// Materials ("PlanetRing3_Icy" ... "MicroRocks_Metal") come from the
// material system: CreateMaterials makes one material binding per name on
// the layer's material resource and holds a counted reference to its
// technique set (the binding's render state); RebindMaterials rebuilds
// the bindings marked for it and takes their current sets. A set's entry
// for a pass index is its material's variant for that pass: the effect
// instance it draws with, its pass count, and its render layer's mask as
// the entry's pass mask. A material can also be given directly by name
// (SetMaterial: one technique for every pass); a set the layer holds wins.
// A material the layer does not have, with no entry for the pass, or
// whose mask misses the filter, skips its draw; a ring drawn before its
// materials exist draws nothing. A ring of a type outside 0-3 is not
// drawn.
//
// The layer draws ring halves, not body nodes: as a node binder it draws in
// no pass.
//
// Threads: made on the device thread; draws on the thread of the context it
// is given. It writes the ring globals of that context's effect.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/graphics/texture_slot.h"
#include "galaxy/bodyrender/atmosphere_ring_instances.h"
#include "galaxy/bodyrender/stellar_body_binder.h"

class FrustumPlanes;
class MaterialBinding;
class MaterialBindingProvider;
class MaterialRenderState;
class RenderItem;
class ResourceObject;
class o3dTexture;

// A render item per pass index; a null entry: none for that pass.
inline constexpr uint32_t kRingPassItemCount = 10;
using RingPassItems = std::array<const RenderItem*, kRingPassItemCount>;

// One ring or rock material: the effect instance and its pass mask.
struct RingMaterialTechnique {
  BodyEffectInstance instance;
  uint32_t passMask = 0;
};

// A batch of small rocks: triangles in a vertex buffer and the rock type.
struct RingRockBatch {
  const BodyMeshRecord* mesh = nullptr;
  uint32_t rockType = 0;
};

// A far ring cell drawn as an impostor: its near and far models (each with
// its bounding radius), its transform and position, the ring it belongs to,
// its radii and centre, whether it is a ring (1) or a cluster (0), and the
// stored up vector the layer writes into it when it is drawn.
struct RingDistantCell {
  const BodyMeshRecord* nearModel = nullptr;
  float nearRadius = 0.0f;
  const BodyMeshRecord* farModel = nullptr;
  float farRadius = 0.0f;
  oMatrix44 transform = oMatrix44::Identity();
  oVector4 position = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  const RingInstance* ring = nullptr;
  float innerRadius = 0.0f;
  float outerRadius = 0.0f;
  oVector4 storedUp = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  oVector4 centre = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  // The cell's own items: drawn with its item of the pass and its centre,
  // else with the half's item and the half's position.
  RingPassItems items{};
  uint8_t isRing = 1;
};

// A ring texture whose mip chain the layer builds once per GPU: the
// texture, the owner's slot that remembers the GPUs done, and the level
// count.
struct RingTextureSlot {
  o3dTexture* texture = nullptr;
  TextureSlot* slot = nullptr;
  uint32_t levels = 0;
};

// What the owner hands the layer for a view: the distant cells, the rock
// batches, the ring texture slots and the owner's current texture state
// (the frame's GPU information and whether it is valid).
struct RingDrawList {
  std::vector<RingDistantCell> cells;
  std::vector<RingRockBatch> rocks;
  std::vector<RingTextureSlot> textures;
  MultiGpuFrameInfo gpuFrame;
  bool gpuFrameValid = true;
};

// The view a half is drawn in: its index (0-15; another index keeps no
// stored up vector), camera, the axis used when the up vector cannot be
// made square to the camera, and its culling planes (none: nothing culled).
struct RingView {
  uint32_t index = 0;
  oVector4 camera = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  oVector4 fallbackAxis = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  const FrustumPlanes* frustum = nullptr;
};

// What one ring half is drawn with: its geometry, whether the owner has
// made it ready, its render item per pass index and its apparent size in
// the view.
struct RingHalfDraw {
  RingInstanceHalf* half = nullptr;
  const BodyMeshRecord* geometry = nullptr;
  bool ready = true;
  RingPassItems items{};
  float apparentSize = 0.0f;
};

// One material binding and the technique set it held last.
struct RingMaterialBinding {
  MaterialBinding* binding = nullptr;
  MaterialRenderState* set = nullptr;

  // Unless a set is held: a binding of the one material `name` on the
  // resource, rebuilt on the context when it is marked for it, its
  // parameters synchronised, and a reference to its set.
  void Create(const char* name, const RenderContext* context, MaterialBindingProvider* materials,
              ResourceObject* resource);
  // With a set held: rebuilt when marked, synchronised, and its current
  // set held in place of the old one.
  void Rebind(const RenderContext* context);
  // The binding returned to the material system, the set dropped.
  void Release(MaterialBindingProvider* materials);
};

// The four materials of a ring type, by RingMaterialKind (ring plane,
// miniature ring, fog layer, distant cell), and its name suffix.
struct RingTypeMaterials {
  const char* suffix = nullptr;
  RingMaterialBinding kinds[4];

  // Each kind whose set is still empty, in order, named with the suffix.
  static void Create(RingTypeMaterials& record, const RenderContext* context, MaterialBindingProvider* materials,
                     ResourceObject* resource);
  static void Rebind(RingTypeMaterials& record, const RenderContext* context);
  static void Release(RingTypeMaterials& record, MaterialBindingProvider* materials);
};

class PlanetRingRenderer final : public StellarBodyBinder {
 public:
  enum RingParameter : uint32_t {
    kCameraPosition = 0,
    kLocalCameraPosition,
    kRingRight,
    kRingForward,
    kRingUp,
    kRingTypeUVOffset,
    kRingTexture,
    kStoredUpVector,
    kInnerRadius,
    kOuterRadius,
    kIsRing,
    kRingCentre,
    kNearFadeEnabled,
    kFogTopSide,
    kRingParameterCount,
  };
  static const char* const kRingParameterNames[kRingParameterCount];
  static constexpr uint32_t kStencilReference = 8;
  static constexpr float kGlobalAlphaSizeFactor = 0.35f;
  static constexpr float kGlobalAlphaFadeFraction = 0.125f;

  // The material system and the resource the materials are named in may
  // be null: CreateMaterials then makes nothing.
  PlanetRingRenderer(o3dDevice* device, o3dxEffect* globals, MaterialBindingProvider* materials = nullptr,
                     ResourceObject* materialResource = nullptr);
  // Releases the ring type and rock materials, then the depth state.
  ~PlanetRingRenderer() override;

  // Every missing binding: the four ring types' in type order, then the
  // rocks' ("MicroRocks_Rock", "_Ice", "_MetalRich", "_Metal").
  void CreateMaterials(const RenderContext* context);
  // After a device context change: every held set rebound.
  void RebindMaterials(const RenderContext* context);
  const RingTypeMaterials& TypeMaterials(uint32_t type) const { return types_[type]; }
  const RingMaterialBinding& RockMaterial(uint32_t index) const { return rocks_[index]; }

  // A material given directly (replacing one given); one without an effect
  // lets the given one go.
  void SetMaterial(const char* name, const RingMaterialTechnique& technique);
  // The layer has the material: a held set, or one given directly.
  bool HasMaterial(const char* name) const;
  // The material's technique for a pass index; false without the material
  // or without an entry for that pass.
  bool Technique(const char* name, uint32_t pass, RingMaterialTechnique* out) const;

  // The passes the layer draws for a ring in a pass index: the OR of the
  // entries' masks of the four rock materials and the four of the ring's
  // type (0 for another type).
  uint32_t PassMask(const RingInstance& ring, uint32_t pass) const;

  // Draws one half in a pass of that kind: kind 3 the near half, kind 0
  // the far half, nothing otherwise.
  void DrawHalf(uint32_t kind, const oVector4& camera, const RingHalfDraw& half,
                const std::vector<RingRockBatch>& rocks, RenderContext* context, uint32_t filter);
  // The same with the view's draw list: its texture slots are seen to,
  // and in the near half's pass the distant cells of this ring are drawn
  // before the ring plane, the first tenth with their near models, the
  // rest with their far models.
  void DrawHalf(uint32_t kind, const RingView& view, const RingHalfDraw& half, RingDrawList& list,
                RenderContext* context, uint32_t filter);
  static constexpr uint32_t kViewCount = 16;
  oVector4 StoredUp(uint32_t viewIndex) const { return viewIndex < kViewCount ? storedUp_[viewIndex] : oVector4(); }

  // Made on the first draw.
  o3dDepthStencilState* DepthState() const { return depthStencil_; }
  const o3dxEffectParam* RingHandle(RingParameter p) const { return ringParams_[p]; }

  // BodyNodeBinder: no body node is drawn by this layer.
  uint32_t PassMask(const BodyGroupNode& node) const override;
  void Draw(BodyGroupNode& node, uint32_t pass) override;

 private:
  void EnsureDepthState();
  void SetRingConstants(const oVector4& camera, const RingInstanceHalf& half);
  // The radii, centre and is-ring flag of the ring itself.
  void WriteRingShape(const RingInstanceHalf& half);
  void DrawRingPlane(const oVector4& camera, const RingHalfDraw& half, uint32_t pass, RenderContext* context,
                     uint32_t filter, bool fogLayer);
  void UpdateTextureSlots(RingDrawList& list);
  void DrawDistantCells(const RingView& view, const RingHalfDraw& half, uint32_t pass,
                        std::vector<RingDistantCell>& cells, RenderContext* context, uint32_t filter);
  bool DrawDistantCell(const RingDistantCell& cell, const RingHalfDraw& half, uint32_t pass, bool nearModel,
                       RenderContext* context, uint32_t filter);
  // The item's lighting slot of the pass and its render layer.
  static void BindItem(const RenderItem& item, uint32_t pass, RenderContext* context);
  void DrawRocks(const RingRockBatch& batch, uint32_t pass, RenderContext* context, uint32_t filter);
  // The held binding of a material name (with its set), or null.
  const RingMaterialBinding* HeldMaterial(const char* name) const;
  // The material given directly by that name, or null.
  const RingMaterialTechnique* FindMaterial(const char* name) const;
  void WriteRingFloat(RingParameter p, float value);
  void WriteRingVector(RingParameter p, const oVector4& value);

  const o3dxEffectParam* ringParams_[kRingParameterCount] = {};
  std::unordered_map<std::string, RingMaterialTechnique> materials_;
  MaterialBindingProvider* materialSystem_;
  ResourceObject* materialResource_;
  RingTypeMaterials types_[4];
  RingMaterialBinding rocks_[4];
  // The held bindings by material name.
  std::unordered_map<std::string, const RingMaterialBinding*> held_;
  o3dDepthStencilState* depthStencil_ = nullptr;
  o3dTexture* boundTexture_ = nullptr;
  bool textureWritten_ = false;
  oVector4 storedUp_[kViewCount];
};
