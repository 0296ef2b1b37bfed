/*
 * Draws fog volumes in two steps for a pass: a gather that sorts the accepted volumes into three
 * routes, then draws that take whatever each route holds. AcceptVolume culls a volume into its
 * view's visible list; PrepareItems then points the interior list, the bucket-sorted chain or
 * arena fragments at those entries, and DrawLayer or DrawSortedFragments turns them into draws.
 * These routes hold raw pointers into the visible list, so a view's volumes must be accepted
 * before its gather, and the list must stay unchanged until the draws are done. Prepare has to
 * answer kReady and BuildMaterials has to run before anything is drawn. ReleaseFrameItems empties
 * the lists for the next round.
 */
#include "game/lighting/fog_volume_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_layer.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace fog_volume_renderer_detail {

constexpr uint32_t kLockDiscard = 3;
// The highest key DepthKey gives out, so that keys stay below the manager's key count.
constexpr uint32_t kSortKeyLimit = oFragmentRenderManager::kSortKeyCount - 1;

void Put(std::vector<float>& out, float x, float y, float z) {
  out.push_back(x);
  out.push_back(y);
  out.push_back(z);
}

void Copy3(float* out, oVector4 v) {
  out[0] = v.x();
  out[1] = v.y();
  out[2] = v.z();
}

// Takes only xyz from v; the fourth float is the caller's, which lets a parameter such as A travel
// in the spare lane. Colours pass their own w here to keep it.
void Copy4(float* out, oVector4 v, float w) {
  Copy3(out, v);
  out[3] = w;
}

// The material context is the resource scope the names resolve in.
FragmentMaterialHandle MaterialByName(const char* name, void* scope) {
  // The cast is unchecked: with this default lookup the context given to the constructor must be a
  // ResourceObject or null.
  return FragmentMaterialHandle::FromName(name, static_cast<ResourceObject*>(scope), true);
}

// The variant's technique for the pass: null when the material has none.
MaterialVariant* TechniqueOf(const FogVolumeRenderer::ViewVolume& volume, uint32_t passSlot) {
  const uint32_t variant = volume.block->variant;
  // AcceptVolume checks the shape but not the variant, so the range test here and the one in
  // PrepareItems keep a large variant from indexing past the three materials.
  if (volume.binding == nullptr || variant >= FogVolumeRenderer::kVariants) return nullptr;
  MaterialInstance* material = volume.binding->materials[variant];
  return material != nullptr ? material->Variant(passSlot) : nullptr;
}

// Farther volumes get smaller keys (drawn first).
uint32_t DepthKey(const FragmentScene* scene, const FogVolumeRenderBlock& block) {
  const RenderCamera* camera = scene != nullptr ? scene->mainCamera : nullptr;
  // Without a camera the volumes share key 0 and so have no depth order among themselves.
  if (camera == nullptr) return 0;
  const float radius = std::max(block.size.x(), std::max(block.size.y(), block.size.z()));
  // Distance along the camera's third axis to the near side of the volume, taking its largest size
  // as the radius. With a centre 300 ahead, a largest size of 50 and a far distance of 1000, depth
  // is 250 and the fraction 0.25, so the key is the limit less a quarter of it.
  const float depth = Dot3f(block.centre - camera->transform.Row(3), camera->transform.Row(2)) - radius;
  const float far = camera->farDistance > 0.0f ? camera->farDistance : 1.0f;
  float fraction = depth / far;
  // Written as a negated test so that NaN also becomes 0; a NaN or negative fraction must not
  // reach the conversion to an unsigned integer. Volumes at or behind the camera plane get the
  // largest key.
  if (!(fraction > 0.0f)) fraction = 0.0f;
  if (fraction > 1.0f) fraction = 1.0f;
  return kSortKeyLimit - static_cast<uint32_t>(fraction * static_cast<float>(kSortKeyLimit));
}

}  // namespace fog_volume_renderer_detail

// The order is fixed: params_ is filled by the same index, and the draws use 0 for the count, 1
// for the entries, 2 for the matrix and 3 for the scale.
const char* const FogVolumeRenderer::kParameterNames[4] = {"gFogParamCount", "gFogParams", "gCSToWSMatrix",
                                                           "gVolumeGeometryScale"};

// Indexed by shape, then interior, then variant, whereas bindings_ runs interior first;
// BuildMaterials translates between the two. The last shape repeats one name per side, so its
// variant does not change the material.
const char* const FogVolumeRenderer::kMaterialNames[kShapes][2][kVariants] = {
    {{"FogSphereExteriorRadial", "FogSphereExteriorDirectional", "FogSphereExteriorCentral"},
     {"FogSphereInteriorRadial", "FogSphereInteriorDirectional", "FogSphereInteriorCentral"}},
    {{"FogCylinderExteriorRadial", "FogCylinderExteriorDirectional", "FogCylinderExteriorAxial"},
     {"FogCylinderInteriorRadial", "FogCylinderInteriorDirectional", "FogCylinderInteriorAxial"}},
    {{"FogBoxExteriorEdge", "FogBoxExteriorDirectional", "FogBoxExteriorCentral"},
     {"FogBoxInteriorEdge", "FogBoxInteriorDirectional", "FogBoxInteriorCentral"}},
    {{"FogPlanetRingSphereExteriorCentral", "FogPlanetRingSphereExteriorCentral", "FogPlanetRingSphereExteriorCentral"},
     {"FogPlanetRingSphereInteriorCentral", "FogPlanetRingSphereInteriorCentral",
      "FogPlanetRingSphereInteriorCentral"}},
};

FogMeshData BuildFogUnitMesh(FogMeshKind kind) {
  using fog_volume_renderer_detail::Put;
  FogMeshData mesh;
  switch (kind) {
    case kFogMeshSphere:
      // Sixteen columns of sixteen points, 256 vertices. The steps are 2 pi / 15 around and pi /
      // 15 from pole to pole, so column 15 falls on column 0 and closes the seam, and rows 0 and
      // 15 are the poles.
      for (uint32_t i = 0; i < 16; ++i) {
        const float theta = static_cast<float>(i) * 0.41887903f;
        for (uint32_t j = 0; j < 16; ++j) {
          const float phi = static_cast<float>(j) * 0.20943952f;
          Put(mesh.positions, std::cos(theta) * std::sin(phi), std::cos(phi), std::sin(theta) * std::sin(phi));
        }
      }
      for (uint32_t j = 0; j < 16; ++j) {
        // Row 15 wraps to row 0, which joins one pole to the other. Both corners at a pole
        // coincide there, so these triangles have practically no area. The columns need no wrap,
        // since the last one repeats the first.
        const uint32_t next = j == 15 ? 0 : j + 1;
        for (uint32_t i = 0; i < 15; ++i) {
          const auto a = static_cast<uint16_t>(16 * i + j), b = static_cast<uint16_t>(16 * i + next);
          const auto c = static_cast<uint16_t>(16 * (i + 1) + next), d = static_cast<uint16_t>(16 * (i + 1) + j);
          mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d});
        }
      }
      break;
    case kFogMeshCylinder:
      // Two centres and two rings of 12: vertex 0 and ring 1 to 12 at z = 1, vertex 13 and ring 14
      // to 25 at z = 0. The axis starts at the origin rather than being centred on it, which
      // AcceptVolume allows for when it culls.
      mesh.positions.resize(26 * 3, 0.0f);
      mesh.positions[2] = 1.0f;  // vertex 0 = (0, 0, 1); vertex 13 = (0, 0, 0)
      // The step is 2 pi / 11, so the twelfth point (k = 11) lands on the first, and the side
      // between ring vertices 12 and 1 has practically no width.
      for (uint32_t k = 0; k < 12; ++k) {
        const float alpha = static_cast<float>(k) * 0.5711987f;
        float* top = &mesh.positions[(1 + k) * 3];
        float* bottom = &mesh.positions[(14 + k) * 3];
        top[0] = bottom[0] = std::cos(alpha);
        top[1] = bottom[1] = std::sin(alpha);
        top[2] = 1.0f;
        bottom[2] = 0.0f;
      }
      for (uint16_t i = 1; i <= 12; ++i) {
        const uint16_t c = i == 12 ? 1 : static_cast<uint16_t>(i + 1);
        const auto i13 = static_cast<uint16_t>(i + 13), c13 = static_cast<uint16_t>(c + 13);
        // Four triangles a segment: one of the top cap, one of the bottom cap and two for the
        // side, 144 indices in all. Adding 13 to a top vertex gives the one below it, as with i =
        // 12: c = 1, i13 = 25, c13 = 14.
        mesh.indices.insert(mesh.indices.end(), {0, i, c, 13, c13, i13, c, i, i13, i13, c13, c});
      }
      break;
    case kFogMeshBox:
      mesh.positions = {-1, 1, -1, 1, 1, -1, 1, -1, -1, -1, -1, -1, -1, 1, 1, 1, 1, 1, 1, -1, 1, -1, -1, 1};
      mesh.indices = {0, 1, 2, 2, 3, 0, 7, 6, 5, 5, 4, 7, 4, 0, 3, 3, 7, 4,
                      1, 5, 6, 6, 2, 1, 4, 5, 1, 1, 0, 4, 3, 2, 6, 6, 7, 3};
      break;
    case kFogMeshQuad:
      mesh.positions = {-1, 1, 0, 1, 1, 0, 1, -1, 0, -1, -1, 0};
      mesh.indices = {0, 1, 2, 2, 3, 0};
      break;
  }
  return mesh;
}

// The field order has to match the eight elements of the declaration made in Prepare: the third
// orientation row goes before the first and second. Only the x lane of a, b and c is used.
void FillFogInstance(const FogVolumeRenderBlock& block, FogInstanceRecord* out) {
  using fog_volume_renderer_detail::Copy3;
  using fog_volume_renderer_detail::Copy4;
  Copy3(out->centre, block.centre);
  Copy4(out->falloff, block.falloff, block.a.x());
  Copy4(out->colour, block.colour, block.colour.w());
  Copy3(out->size, block.size);
  out->bc[0] = block.b.x();
  out->bc[1] = block.c.x();
  Copy3(out->row2, block.orientation[2]);
  Copy3(out->row0, block.orientation[0]);
  Copy3(out->row1, block.orientation[1]);
}

// Packs one enclosing volume for the screen-quad draw, with A, B and C in the fourth lanes. Unlike
// the instance record it carries no orientation rows.
void FillFogParams(const FogVolumeRenderBlock& block, FogParamEntry* out) {
  using fog_volume_renderer_detail::Copy4;
  Copy4(out->rows[0], block.centre, block.a.x());
  Copy4(out->rows[1], block.size, block.b.x());
  Copy4(out->rows[2], block.falloff, block.c.x());
  Copy4(out->rows[3], block.colour, block.colour.w());
}

FogVolumeRenderer::FogVolumeRenderer(oFragmentRenderManager* owner, IFogRenderNode* node, FogMaterialLookup materials,
                                     void* materialContext)
    : FragmentRenderer(owner),
      node_(node),
      lookup_(materials != nullptr ? materials : &fog_volume_renderer_detail::MaterialByName),
      materialContext_(materialContext) {
  geometry_[4].screenQuad = 1;
  // Comes after the members are set, because it hands this object to the manager. A renderer
  // without a slot has no place in the scenes and is not attached.
  if (manager != nullptr && slot >= 0) manager->AttachRendererToViews(this);
}

FogVolumeRenderer::~FogVolumeRenderer() {
  ReleaseBindings();
  for (Geometry& geometry : geometry_) ReleaseGeometry(geometry);
  if (instanceDeclaration_ != nullptr) instanceDeclaration_->Release();
  instanceDeclaration_ = nullptr;
  ReleaseFrameItems();
  // The scenes were given raw pointers to the ViewData in OnSceneAdded, so the renderer is
  // detached before views_ frees them.
  if (manager != nullptr && slot >= 0) manager->DetachRendererFromViews(this);
  views_.clear();
}

bool FogVolumeRenderer::Initialise() { return Prepare() == kReady; }

// A chain of steps kept in state_. A step that succeeds runs straight on into the next within the
// same call; one that fails answers kNotYet, and the next call resumes at that step. At state 7 a
// call does no work and answers kReady.
uint32_t FogVolumeRenderer::Prepare() {
  if (state_ == 1) {
    o3dxEffect* effect = node_ != nullptr ? node_->FogEffect() : nullptr;
    bool found = effect != nullptr;
    // Stops at the first name not found; the next call looks all of them up again from index 0.
    for (uint32_t i = 0; i < 4 && found; ++i) {
      params_[i] = effect->FindParameter(kParameterNames[i]);
      found = params_[i] != nullptr;
    }
    if (!found) return lastAnswer_ = kNotYet;
    state_ = 2;
  }
  if (state_ == 2) {
    // Set before any fragment can be made: PrepareItems stores the address of this record in its
    // fragments, and DrawSortedFragments recognises its own by that address.
    drawCallback_ = {this, &FogVolumeRenderer::DrawSortedFragments};
    state_ = 3;
  }
  if (state_ == 3) {
    for (uint32_t i = 0; i < 5; ++i) geometry_[i].screenQuad = i == 4 ? 1 : 0;
    state_ = 4;
  }
  if (state_ == 4) {
    bool ready = BuildGeometry(geometry_[kFogSphere], kFogMeshSphere, false);
    // BuildGeometry stands on the left of && so that each mesh is tried even after an earlier one
    // failed. Meshes already made answer true at once on the next call.
    ready = BuildGeometry(geometry_[kFogPlanetRingSphere], kFogMeshSphere, false) && ready;
    ready = BuildGeometry(geometry_[kFogCylinder], kFogMeshCylinder, false) && ready;
    ready = BuildGeometry(geometry_[kFogBox], kFogMeshBox, false) && ready;
    ready = BuildGeometry(geometry_[4], kFogMeshQuad, true) && ready;
    if (!ready) return lastAnswer_ = kNotYet;
    state_ = 5;
  }
  if (state_ == 5) {
    // Empties the slots without releasing what they hold, so BuildMaterials must not have run
    // before this step.
    for (Binding& binding : bindings_) binding = Binding();
    state_ = 6;
  }
  if (state_ == 6) {
    o3dDevice* device = manager != nullptr ? manager->Device() : nullptr;
    if (instanceDeclaration_ == nullptr && device != nullptr) {
      // The elements add up to 12 + 16 + 16 + 12 + 8 + 12 + 12 + 12 = 100 bytes, the size of
      // FogInstanceRecord, in the order of its fields. A change to the record has to be made here
      // and in FillFogInstance too.
      const o3dVertexElement elements[] = {
          {o3dFormat_R32G32B32f_In32, "position", 0}, {o3dFormat_R32G32B32A32f_In32, "position", 1},
          {o3dFormat_R32G32B32A32f_In32, "color", 2}, {o3dFormat_R32G32B32f_In32, "texcoord", 3},
          {o3dFormat_R32G32f_In32, "texcoord", 4},    {o3dFormat_R32G32B32f_In32, "position", 5},
          {o3dFormat_R32G32B32f_In32, "position", 6}, {o3dFormat_R32G32B32f_In32, "position", 7}};
      instanceDeclaration_ = device->GetVertexDeclaration(elements, 8, 2, sizeof(FogInstanceRecord));
    }
    if (instanceDeclaration_ == nullptr) return lastAnswer_ = kNotYet;
    state_ = 7;
  }
  return lastAnswer_ = kReady;
}

// Can be called again after a failure: the declaration and any filled buffer are kept, and only
// what is still null is made. The counts and the ready flag are set last, so Complete() stays
// false for a half-built mesh.
bool FogVolumeRenderer::BuildGeometry(Geometry& geometry, FogMeshKind kind, bool screenQuad) {
  if (geometry.ready != 0) return true;
  o3dDevice* device = manager != nullptr ? manager->Device() : nullptr;
  if (device == nullptr) return false;
  geometry.screenQuad = screenQuad ? 1 : 0;
  const FogMeshData mesh = BuildFogUnitMesh(kind);
  const auto vertexCount = static_cast<uint32_t>(mesh.positions.size() / 3);
  const auto indexCount = static_cast<uint32_t>(mesh.indices.size());
  if (geometry.declaration == nullptr) {
    const o3dVertexElement elements[] = {{o3dFormat_R32G32B32f_In32, "texcoord", 0}};
    geometry.declaration = device->GetVertexDeclaration(elements, 1, 1, 3 * sizeof(float));
    if (geometry.declaration == nullptr) return false;
  }
  if (geometry.vertices == nullptr) {
    geometry.vertices = device->CreateVertexBuffer(geometry.declaration, vertexCount, 0, "FogVolumes");
    if (geometry.vertices == nullptr) return false;
    void* out = geometry.vertices->Lock(0, vertexCount, fog_volume_renderer_detail::kLockDiscard);
    if (out == nullptr) {
      // An unfilled buffer must not stay in the geometry: the next call would take the non-null
      // pointer as finished and skip the copy.
      geometry.vertices->Release();
      geometry.vertices = nullptr;
      return false;
    }
    std::memcpy(out, mesh.positions.data(), mesh.positions.size() * sizeof(float));
    o3dStreamBuffer::Unlock(geometry.vertices, vertexCount);
  }
  if (geometry.indices == nullptr) {
    geometry.indices = device->CreateIndexBuffer(o3dFormat_R16u_In16, indexCount, 0, "FogVolumes");
    if (geometry.indices == nullptr) return false;
    void* out = geometry.indices->Lock(0, indexCount, fog_volume_renderer_detail::kLockDiscard);
    if (out == nullptr) {
      geometry.indices->Release();
      geometry.indices = nullptr;
      return false;
    }
    std::memcpy(out, mesh.indices.data(), mesh.indices.size() * sizeof(uint16_t));
    o3dStreamBuffer::Unlock(geometry.indices, indexCount);
  }
  geometry.vertexCount = vertexCount;
  geometry.indexCount = indexCount;
  geometry.ready = 1;
  return true;
}

void FogVolumeRenderer::ReleaseGeometry(Geometry& geometry) {
  if (geometry.vertices != nullptr) geometry.vertices->Release();
  if (geometry.indices != nullptr) geometry.indices->Release();
  if (geometry.declaration != nullptr) geometry.declaration->Release();
  // The reset would clear the screen-quad mark, which belongs to the slot rather than to the
  // buffers, so it is carried over.
  const uint8_t quad = geometry.screenQuad;
  geometry = Geometry();
  geometry.screenQuad = quad;
}

void FogVolumeRenderer::BuildMaterials() {
  // Runs once. Without a manager the flag stays 0 and a later call can still build; after a full
  // pass it is set even if some materials came back null, so those are not looked up again.
  if (materialsBuilt_ != 0 || manager == nullptr) return;
  ReleaseBindings();
  for (uint32_t interior = 0; interior < 2; ++interior) {
    for (uint32_t shape = 0; shape < kShapes; ++shape) {
      Binding& binding = bindings_[interior * kShapes + shape];
      for (uint32_t variant = 0; variant < kVariants; ++variant) {
        // The handles are kept beside the instances, 2 x 4 x 3 = 24 of them, until ReleaseBindings
        // drops both.
        handles_.push_back(lookup_(kMaterialNames[shape][interior][variant], materialContext_));
        // Flag bit 0: a material not loaded gives none rather than the
        // fallback material.
        binding.materials[variant] = manager->GetMaterialInstance(handles_.back(), nullptr, nullptr, 1, 0);
      }
    }
  }
  materialsBuilt_ = 1;
}

void FogVolumeRenderer::ReleaseBindings() {
  for (Binding& binding : bindings_) {
    for (MaterialInstance*& material : binding.materials) {
      if (material != nullptr) material->Release();
      material = nullptr;
    }
  }
  handles_.clear();
  materialsBuilt_ = 0;
}

FogVolumeRenderer::ViewData* FogVolumeRenderer::ViewOf(const FragmentScene* scene) const {
  if (scene == nullptr) return nullptr;
  return static_cast<ViewData*>(scene->RendererNode(slot));
}

void FogVolumeRenderer::OnSceneAdded(FragmentScene* scene) {
  if (scene == nullptr || ViewOf(scene) != nullptr) return;
  auto view = std::make_unique<ViewData>();
  view->scene = scene;
  // If the scene does not take the pointer, the unique_ptr frees the view on return. Moving it
  // into views_ afterwards leaves the ViewData at the same address, so the scene's pointer stays
  // valid.
  if (!scene->SetRendererNode(slot, view.get())) return;
  views_.push_back(std::move(view));
}

void FogVolumeRenderer::OnSceneRemoved(FragmentScene* scene) {
  ViewData* view = ViewOf(scene);
  if (view == nullptr) return;
  // The scene lets go of its pointer before the erase frees the view.
  scene->ClearRendererNode(slot);
  views_.erase(std::remove_if(views_.begin(), views_.end(),
                              [view](const std::unique_ptr<ViewData>& held) { return held.get() == view; }),
               views_.end());
}

void FogVolumeRenderer::ReleaseFrameItems() {
  for (const std::unique_ptr<ViewData>& view : views_) {
    view->visible.clear();
    view->interior.clear();
    // The chain and the interior list point into visible, so they go together with it. The pass
    // value is reset as well, which makes DrawLayer turn away until the next gather.
    view->sorted = nullptr;
    view->sortedPass = ~0u;
    view->fragmentCount = 0;
  }
}

void FogVolumeRenderer::AcceptVolume(FogVolumeRenderBlock* block, FragmentScene* scene, uint32_t) {
  ViewData* view = ViewOf(scene);
  if (view == nullptr || block == nullptr) return;
  const bool inside = block->inside != 0;
  const uint32_t shape = block->shape;
  // A volume around the camera takes the screen quad whatever its shape, but still needs a valid
  // shape for its binding: interior bindings sit at 4 to 7, so an enclosing box (2) uses binding
  // 6. A shape of 4 or more leaves the binding null and is dropped.
  const Geometry* geometry = inside ? &geometry_[4] : (shape < kShapes ? &geometry_[shape] : nullptr);
  const Binding* binding = shape < kShapes ? &bindings_[(inside ? kShapes : 0) + shape] : nullptr;
  if (geometry == nullptr || binding == nullptr) return;
  const FrustumPlanes& frustum = scene->cullingVolume;
  bool visible = true;
  switch (shape) {
    case kFogSphere:
    case kFogPlanetRingSphere:
      visible = frustum.SphereVisible(block->centre, block->size.x()) >= 0;
      break;
    case kFogCylinder: {
      // The centre is the middle of the cylinder's base, so the bounding sphere is moved half the
      // length along the axis. With radius 3 and length 8, half is 4 and the sphere's radius is
      // sqrt(16 + 9) = 5.
      const float half = block->size.y() * 0.5f;
      const oVector4 centre = block->centre + block->orientation[2] * half;
      visible = frustum.SphereVisible(centre, std::sqrt(half * half + block->size.x() * block->size.x())) >= 0;
      break;
    }
    case kFogBox: {
      // Orientation rows with the centre as the translation row, so the box can be given in its
      // own axes around the origin.
      oMatrix44 frame = oMatrix44::Identity();
      for (int i = 0; i < 3; ++i) frame.Row(i) = block->orientation[i];
      frame.Row(3) = oVector4(block->centre.x(), block->centre.y(), block->centre.z(), 1.0f);
      visible = frustum.TestBoxInFrame(oVector4(0.0f, 0.0f, 0.0f, 1.0f), block->size, frame) >= 0;
      break;
    }
    default:
      break;
  }
  if (!visible) return;
  ViewVolume volume{};
  volume.block = block;
  volume.geometry = geometry;
  volume.binding = binding;
  volume.inside = inside ? 1 : 0;
  view->visible.push_back(volume);
}

uint32_t FogVolumeRenderer::PrepareItems(FragmentScene* scene, PassKind* passKind) {
  ViewData* view = ViewOf(scene);
  if (view == nullptr || passKind == nullptr) return 0;
  // The old lists are dropped before the tests below, so a gather that is refused leaves nothing
  // for DrawLayer from an earlier pass.
  view->interior.clear();
  view->sorted = nullptr;
  view->sortedPass = passKind->slot;
  if ((scene->flags & 1u) == 0 || node_ == nullptr || !node_->RendersIn(scene)) return 0;
  view->buckets.Init(kLargestBatchKey);
  uint32_t mask = 0;
  const int32_t thread = manager != nullptr ? manager->CallingThreadIndex() : -1;
  for (ViewVolume& volume : view->visible) {
    const uint32_t variant = volume.block->variant;
    if (variant >= kVariants || volume.binding->materials[variant] == nullptr) continue;
    // A box (2) of variant 1 gets 2 * 65536 + 1 = 0x20001; the largest possible key, 0x30002, is
    // within the range the buckets were set up for. It is set before the routes part because
    // DrawSortedFragments compares it too.
    volume.link.key = volume.block->shape * 65536u + variant;
    MaterialVariant* technique = fog_volume_renderer_detail::TechniqueOf(volume, passKind->slot);
    if (technique == nullptr || technique->layer == nullptr) continue;
    // The answer collects the layers of the techniques found, those of enclosing and depth-sorted
    // volumes included.
    mask |= technique->layer->mask;
    if (volume.inside != 0) {
      view->interior.push_back(&volume);
    } else if (technique->layer->depthSorted == 0) {
      view->buckets.Append(&volume.link);
    } else if (thread >= 0 && manager->Arena(static_cast<uint32_t>(thread)).IsValid()) {
      void* storage = manager->Arena(static_cast<uint32_t>(thread)).Allocate(sizeof(FogFragment), 8);
      if (storage == nullptr) continue;
      // The fragment is the first member of FogFragment, which is what allows the cast back in
      // DrawSortedFragments. When the thread has no valid arena or the allocation fails, the
      // volume is left out of this pass.
      auto* f = new (storage) FogFragment{};
      f->fragment.sortKey = fog_volume_renderer_detail::DepthKey(scene, *volume.block);
      f->fragment.keyPointer = &f->fragment.sortKey;
      f->fragment.callback = &drawCallback_;
      f->volume = &volume;
      f->technique = technique;
      f->view = view;
      manager->AddFragment(technique->layer, &f->fragment);
      ++view->fragmentCount;
    }
  }
  // The link is a ViewVolume's first member.
  view->sorted = reinterpret_cast<const ViewVolume*>(view->buckets.Gather());
  return mask;
}

void FogVolumeRenderer::BeginView(FragmentScene*, PassKind*, o3dDevice*) {}

void FogVolumeRenderer::SetDrawParameters(ViewData& view) {
  RenderCamera* camera = view.scene != nullptr ? view.scene->mainCamera : nullptr;
  // Brings stale camera matrices up to date before they are combined. Without a camera the view's
  // last matrix is used again, which is identity at first.
  if (camera != nullptr) {
    if ((camera->dirty & RenderCamera::kDirtyView) != 0) camera->UpdateView();
    if ((camera->dirty & RenderCamera::kDirtyProjection) != 0) camera->UpdateProjection();
    view.clipToWorld = RowProduct(camera->view, camera->projection).Inverse();
  }
  o3dxEffect* effect = node_ != nullptr ? node_->FogEffect() : nullptr;
  if (effect == nullptr || params_[2] == nullptr) return;
  float rows[16];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) rows[r * 4 + c] = view.clipToWorld.Row(r).Lane(c);
  }
  effect->SetMatrix4x4(params_[2], rows);
  effect->SetFloat(params_[3], geometryScale_);
}

// Callers pass at least one volume, all with the same technique and batch key. The first one gives
// the geometry and the lighting environment for the whole draw.
bool FogVolumeRenderer::DrawBatch(const ViewVolume* const* volumes, uint32_t count, MaterialVariant* technique,
                                  RenderContext* context) {
  o3dDeviceContext* device = context != nullptr ? context->DeviceContext() : nullptr;
  const Geometry* geometry = volumes[0]->geometry;
  if (device == nullptr || count == 0 || instanceDeclaration_ == nullptr || !geometry->Complete() ||
      technique->instance == nullptr || technique->layer == nullptr) {
    return false;
  }
  LightingEnvironment* environment = volumes[0]->block->environment;
  const uint32_t passSlot = technique->layer->passKind != nullptr ? technique->layer->passKind->slot : 0;
  context->BindObjectLighting(environment != nullptr ? environment->PassSlot(passSlot) : nullptr);
  context->renderLayer = static_cast<uint32_t>(technique->layer->ordinal);
  // Grows by at least half to avoid a resize for each slightly larger batch: from 8 records, a
  // batch of 9 makes room for 12. It never shrinks.
  if (scratch_.size() < count) scratch_.resize(std::max<size_t>(count, scratch_.size() + scratch_.size() / 2));
  for (uint32_t i = 0; i < count; ++i) FillFogInstance(*volumes[i]->block, &scratch_[i]);
  void* out = device->LockTransientVertices(1, instanceDeclaration_, count);
  // Nothing is drawn if the lock fails, though the lighting and the render layer of the context
  // have already been changed.
  if (out == nullptr) return false;
  std::memcpy(out, scratch_.data(), count * sizeof(FogInstanceRecord));
  device->UnlockTransientVertices(1);
  device->SetStreamSource(0, geometry->vertices, 0, geometry->declaration);
  device->SetIndexBuffer(geometry->indices, 0, 0);
  technique->instance->Apply();
  // Identity, because each instance record brings its own centre and orientation rows.
  context->SetWorldMatrix(oMatrix44::Identity());
  device->DrawIndexedInstanced(kTriangleList, geometry->indexCount / 3, count, 0, 0, 0, 0);
  context->EndInstancedDraw();
  device->SetIndexBuffer(nullptr, 0, 0);
  return true;
}

void FogVolumeRenderer::DrawInterior(ViewData& view, PassKind* passKind, RenderContext* context) {
  if (view.interior.empty()) return;
  const ViewVolume& first = *view.interior.front();
  MaterialVariant* technique = fog_volume_renderer_detail::TechniqueOf(first, passKind->slot);
  o3dDeviceContext* device = context != nullptr ? context->DeviceContext() : nullptr;
  o3dxEffect* effect = node_ != nullptr ? node_->FogEffect() : nullptr;
  if (technique == nullptr || technique->instance == nullptr || device == nullptr || effect == nullptr ||
      !first.geometry->Complete()) {
    return;
  }
  // Bounds both the stack array and the upload: two volumes send 128 bytes, six send the first
  // four, 256 bytes. The technique and lighting are the first volume's for the whole draw.
  const auto n = static_cast<uint32_t>(std::min<size_t>(view.interior.size(), kMaxInteriorParams));
  FogParamEntry params[kMaxInteriorParams] = {};
  for (uint32_t i = 0; i < n; ++i) FillFogParams(*view.interior[i]->block, &params[i]);
  effect->SetBytes(params_[1], params, n * static_cast<uint32_t>(sizeof(FogParamEntry)));
  effect->SetInt(params_[0], static_cast<int32_t>(n));
  LightingEnvironment* environment = first.block->environment;
  context->BindObjectLighting(environment != nullptr ? environment->PassSlot(passKind->slot) : nullptr);
  if (technique->layer != nullptr) context->renderLayer = static_cast<uint32_t>(technique->layer->ordinal);
  technique->instance->Apply();
  context->SetWorldMatrix(oMatrix44::Identity());
  // The geometry is the screen quad, since AcceptVolume gives that to every volume marked inside.
  device->SetStreamSource(0, first.geometry->vertices, 0, first.geometry->declaration);
  device->SetIndexBuffer(first.geometry->indices, 0, 0);
  device->DrawIndexedPrimitive(kTriangleList, first.geometry->indexCount / 3, 0, first.geometry->vertexCount, 0, 0);
  device->SetStreamSource(0, nullptr, 0, nullptr);
  device->SetIndexBuffer(nullptr, 0, 0);
}

void FogVolumeRenderer::DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t,
                                  RenderContext* context) {
  ViewData* view = ViewOf(scene);
  if (view == nullptr || passKind == nullptr || layer == nullptr || (scene->flags & 1u) == 0 || materialsBuilt_ == 0 ||
      view->sortedPass != passKind->slot) {
    return;
  }
  SetDrawParameters(*view);
  std::vector<const ViewVolume*> run;
  const ViewVolume* volume = view->sorted;
  while (volume != nullptr) {
    const uint32_t key = volume->link.key;
    run.clear();
    // The chain is sorted by key, so equal keys lie next to each other. The run is consumed before
    // the tests that follow, which lets them skip it with continue; a run of another layer is
    // drawn when that layer is asked for.
    while (volume != nullptr && volume->link.key == key) {
      run.push_back(volume);
      volume = reinterpret_cast<const ViewVolume*>(volume->link.next);
    }
    MaterialVariant* technique = fog_volume_renderer_detail::TechniqueOf(*run.front(), passKind->slot);
    if (technique == nullptr || technique->layer != layer || !run.front()->geometry->Complete()) continue;
    DrawBatch(run.data(), static_cast<uint32_t>(run.size()), technique, context);
  }
  // The enclosing volumes draw in the layer of the first one's technique.
  if (!view->interior.empty()) {
    MaterialVariant* technique = fog_volume_renderer_detail::TechniqueOf(*view->interior.front(), passKind->slot);
    if (technique != nullptr && technique->layer == layer) DrawInterior(*view, passKind, context);
  }
}

Fragment* FogVolumeRenderer::DrawSortedFragments(void* user, Fragment* first, RenderContext* context) {
  auto* renderer = static_cast<FogVolumeRenderer*>(user);
  Fragment* fragment = first;
  if (renderer == nullptr || fragment == nullptr) return fragment;
  const FragmentCallbackRecord* own = &renderer->drawCallback_;
  // Set once, from the first fragment's view, so the renderer's fragments in this stretch are
  // expected to belong to one view.
  if (fragment->callback == own) renderer->SetDrawParameters(*reinterpret_cast<FogFragment*>(fragment)->view);
  std::vector<const ViewVolume*> run;
  while (fragment != nullptr && fragment->callback == own) {
    auto* head = reinterpret_cast<FogFragment*>(fragment);
    run.clear();
    while (fragment != nullptr && fragment->callback == own) {
      auto* f = reinterpret_cast<FogFragment*>(fragment);
      // Only neighbours are merged, which keeps the depth order: keys box, box, sphere, box with
      // one technique per key give three draws. The head always matches itself, so each round of
      // the outer loop moves forward.
      if (f->technique != head->technique || f->volume->link.key != head->volume->link.key) break;
      run.push_back(f->volume);
      fragment = fragment->next;
    }
    // Without materials the run is still passed over, so the manager gets back a fragment that is
    // not this renderer's.
    if (renderer->materialsBuilt_ != 0) {
      renderer->DrawBatch(run.data(), static_cast<uint32_t>(run.size()), head->technique, context);
    }
  }
  return fragment;
}

FogVolumeRosterEntry::FogVolumeRosterEntry(oFragmentRenderManager* manager, ResourceObject* materialScope)
    : manager_(manager), renderer_(std::make_unique<FogVolumeRenderer>(manager, this, nullptr, materialScope)) {}

RosterRenderer* FogVolumeRosterEntry::Make(const RosterContext& context) {
  if (context.manager == nullptr) return nullptr;
  return new FogVolumeRosterEntry(context.manager, static_cast<ResourceObject*>(context.resourceContext));
}

void FogVolumeRosterEntry::Register(bool on) {
  RendererRoster::SetFactory(kPosition, on ? &FogVolumeRosterEntry::Make : nullptr);
}

uint32_t FogVolumeRosterEntry::Initialise() {
  // Repeats Prepare on each call, and Status follows the latest answer.
  ready_ = renderer_->Prepare() == FogVolumeRenderer::kReady;
  return ready_ ? kGoOn : kTryLater;
}

o3dxEffect* FogVolumeRosterEntry::FogEffect() const {
  // Null while the manager has no shader globals, which holds Prepare at its first step until they
  // exist.
  return manager_ != nullptr && manager_->shaderGlobals != nullptr ? manager_->shaderGlobals->globalEffect : nullptr;
}
