// FogVolumeRenderer: the fragment renderer that draws the fog volumes the
// fog component hands it per view (IFogVolumeRenderer::AcceptVolume). It
// owns five unit meshes (sphere, cylinder, box, the planet ring's sphere and
// the screen quad), eight material bindings (exterior and interior per
// shape, one material per falloff variant 0-2), the instance declaration
// (stream 1, 100 bytes a volume) and four parameters of its render node's
// effect: "gFogParamCount", "gFogParams", "gCSToWSMatrix" and
// "gVolumeGeometryScale".
//
// Per view (a fragment scene) it keeps the visible volumes, culled against
// the scene's frustum when accepted; the gather of a pass kind sorts them by
// batch key (shape << 16 | variant) with SortKeyBuckets, so each run of one
// shape and variant is one instanced draw; volumes whose layer asks for depth
// sorting become fragments of the calling thread's arena instead. Volumes
// that enclose the camera are drawn together in one screen-quad pass whose
// parameters travel in "gFogParams" (at most four; later ones are not
// drawn). A volume is accepted into many views, so each view keeps its own
// record of the volume's inside flag and batch: the volume's block is only
// read.
//
// Preparation (Prepare, polled until it answers 1): the four parameters
// (a missing one keeps it at 2 on every call), the meshes (retried while a
// buffer cannot be made), the instance declaration. BuildMaterials, once
// every renderer of the pipeline is ready, makes the bindings; a material
// that is not loaded then gives no volume of its shape and variant.
//
// FogVolumeRosterEntry puts it at roster position 21, with the render
// manager's shared effect ("GlobalInclude") as its render node's effect and
// the roster's resource context as the scope of the material names (the
// stand-in materials are in the base overlay).
//
// Threads: made, prepared and destroyed on the RunLoop thread; AcceptVolume
// from the fog component's view pass; PrepareItems and DrawLayer on the
// pass recorder's thread (fragments from the calling thread's arena).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/renderer_roster.h"
#include "engine/renderer/fragment.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_renderer.h"
#include "engine/renderer/sort_key_buckets.h"
#include "game/lighting/fog_volumes.h"

class MaterialInstance;
class ResourceObject;
class MaterialVariant;
class o3dIndexBuffer;
class o3dVertexBuffer;
class o3dVertexDeclaration;
class o3dxEffect;
struct o3dxEffectParam;

// The unit meshes, positions only (x, y, z per vertex).
enum FogMeshKind : uint32_t { kFogMeshSphere = 0, kFogMeshCylinder = 1, kFogMeshBox = 2, kFogMeshQuad = 3 };
struct FogMeshData {
  std::vector<float> positions;
  std::vector<uint16_t> indices;
};
FogMeshData BuildFogUnitMesh(FogMeshKind kind);

// One volume of an instanced draw (stream 1).
struct FogInstanceRecord {
  float centre[3];
  float falloff[4];  // direction xyz, parameter A
  float colour[4];
  float size[3];
  float bc[2];  // parameters B and C
  float row2[3];
  float row0[3];
  float row1[3];
};
static_assert(sizeof(FogInstanceRecord) == 100, "fog instance record layout");
void FillFogInstance(const FogVolumeRenderBlock& block, FogInstanceRecord* out);

// One entry of "gFogParams": {centre, A}, {size, B}, {falloff, C}, colour.
struct FogParamEntry {
  float rows[4][4];
};
static_assert(sizeof(FogParamEntry) == 64, "fog parameter entry layout");
void FillFogParams(const FogVolumeRenderBlock& block, FogParamEntry* out);

// The render node the renderer draws for: the effect whose parameters it
// sets, and whether the node renders in a view.
class IFogRenderNode {
 public:
  virtual o3dxEffect* FogEffect() const = 0;
  virtual bool RendersIn(const FragmentScene* scene) const = 0;

 protected:
  ~IFogRenderNode() = default;
};

// Gives the handle of a material by name (the material context is the
// caller's).
using FogMaterialLookup = FragmentMaterialHandle (*)(const char* name, void* context);

class FogVolumeRenderer final : public FragmentRenderer, public IFogVolumeRenderer {
 public:
  static constexpr uint32_t kShapes = 4;
  static constexpr uint32_t kVariants = 3;
  static constexpr uint32_t kMaxInteriorParams = 4;
  static constexpr uint32_t kLargestBatchKey = 0x40003;
  static constexpr uint32_t kReady = 1;
  static constexpr uint32_t kNotYet = 2;
  static constexpr uint32_t kTriangleList = 4;
  static const char* const kParameterNames[4];
  // Per shape: exterior then interior names of variants 0, 1, 2.
  static const char* const kMaterialNames[kShapes][2][kVariants];

  // The geometry of a shape (index 4: the screen quad).
  struct Geometry {
    uint8_t ready = 0;
    uint8_t screenQuad = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    o3dVertexDeclaration* declaration = nullptr;
    o3dVertexBuffer* vertices = nullptr;
    o3dIndexBuffer* indices = nullptr;
    bool Complete() const {
      return declaration != nullptr && vertices != nullptr && indices != nullptr && vertexCount != 0 && indexCount != 0;
    }
  };
  // Three materials, one per variant.
  struct Binding {
    MaterialInstance* materials[kVariants] = {};
  };
  // A volume as one view holds it.
  struct ViewVolume {
    SortKeyRecord link;  // the view's sort link and batch key
    const FogVolumeRenderBlock* block;
    const Geometry* geometry;
    const Binding* binding;
    uint8_t inside;
  };
  struct ViewData {
    FragmentScene* scene = nullptr;
    std::vector<ViewVolume> visible;
    std::vector<const ViewVolume*> interior;
    const ViewVolume* sorted = nullptr;
    uint32_t sortedPass = ~0u;
    uint32_t fragmentCount = 0;
    oMatrix44 clipToWorld = oMatrix44::Identity();
    // The view's own sort: views may gather on different threads.
    SortKeyBuckets buckets;
  };
  // A depth-sorted fragment: the manager's head, the volume and the
  // technique it draws with.
  struct FogFragment {
    Fragment fragment;
    const ViewVolume* volume;
    MaterialVariant* technique;
    ViewData* view;
  };

  // materials: null looks names up as fragment materials in the resource
  // scope materialContext (a ResourceObject; null finds none).
  FogVolumeRenderer(oFragmentRenderManager* manager, IFogRenderNode* node, FogMaterialLookup materials = nullptr,
                    void* materialContext = nullptr);
  ~FogVolumeRenderer() override;

  uint32_t Prepare();
  void BuildMaterials();

  // IFogVolumeRenderer.
  void SetGeometryScale(float scale) override { geometryScale_ = scale; }
  void AcceptVolume(FogVolumeRenderBlock* block, FragmentScene* scene, uint32_t viewFlags) override;

  // FragmentRenderer.
  void BeginSubmission() override {}
  void EndSubmission() override {}
  // Empties every view's lists.
  void ReleaseFrameItems() override;
  bool Initialise() override;
  uint32_t PrepareItems(FragmentScene* scene, PassKind* passKind) override;
  void BeginView(FragmentScene* scene, PassKind* passKind, o3dDevice* device) override;
  void DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t jobIndex,
                 RenderContext* context) override;
  bool DrawOnWorkers() override { return false; }
  void OnSceneAdded(FragmentScene* scene) override;
  void OnSceneRemoved(FragmentScene* scene) override;

  // The draw of depth-sorted fragments: a run of this renderer's fragments
  // from `first`; answers the first fragment of another renderer.
  static Fragment* DrawSortedFragments(void* user, Fragment* first, RenderContext* context);

  ViewData* ViewOf(const FragmentScene* scene) const;
  float GeometryScale() const { return geometryScale_; }
  bool MaterialsBuilt() const { return materialsBuilt_ != 0; }
  uint32_t PreparationState() const { return state_; }
  const Geometry& GeometryAt(uint32_t index) const { return geometry_[index]; }
  const Binding& BindingAt(uint32_t interior, uint32_t shape) const { return bindings_[interior * kShapes + shape]; }
  o3dVertexDeclaration* InstanceDeclaration() const { return instanceDeclaration_; }

 private:
  bool BuildGeometry(Geometry& geometry, FogMeshKind kind, bool screenQuad);
  void ReleaseGeometry(Geometry& geometry);
  void ReleaseBindings();
  void SetDrawParameters(ViewData& view);
  bool DrawBatch(const ViewVolume* const* volumes, uint32_t count, MaterialVariant* technique, RenderContext* context);
  void DrawInterior(ViewData& view, PassKind* passKind, RenderContext* context);

  IFogRenderNode* node_;
  FogMaterialLookup lookup_;
  void* materialContext_;
  FragmentCallbackRecord drawCallback_{nullptr, nullptr};
  std::vector<std::unique_ptr<ViewData>> views_;
  o3dVertexDeclaration* instanceDeclaration_ = nullptr;
  Geometry geometry_[5];
  Binding bindings_[2 * kShapes];
  std::vector<FragmentMaterialHandle> handles_;
  uint8_t materialsBuilt_ = 0;
  const o3dxEffectParam* params_[4] = {};
  float geometryScale_ = 1.0f;
  uint32_t state_ = 1;
  uint32_t lastAnswer_ = kNotYet;
  std::vector<FogInstanceRecord> scratch_;
};

// Roster position 21: the fog volume renderer, ready once prepared; its
// materials are built once every renderer is ready.
class FogVolumeRosterEntry final : public RosterRenderer, public IFogRenderNode {
 public:
  static constexpr uint32_t kPosition = 21;
  // The materials are looked up in materialScope (the roster's resource
  // context, the core resource node).
  FogVolumeRosterEntry(oFragmentRenderManager* manager, ResourceObject* materialScope);
  static RosterRenderer* Make(const RosterContext& context);
  // Registers the factory (null removes it).
  static void Register(bool on);

  uint32_t Status() const override { return ready_ ? 1u : 0u; }
  uint32_t Initialise() override;
  void BuildMaterials() override { renderer_->BuildMaterials(); }
  FragmentRenderer* Renderer() const override { return renderer_.get(); }
  FogVolumeRenderer* Fog() const { return renderer_.get(); }

  o3dxEffect* FogEffect() const override;
  bool RendersIn(const FragmentScene* scene) const override { return scene != nullptr; }

 private:
  oFragmentRenderManager* manager_;
  std::unique_ptr<FogVolumeRenderer> renderer_;
  bool ready_ = false;
};
