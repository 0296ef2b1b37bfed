/*
 * Draws projectile streaks and muzzle flashes as instanced quads, one list of each per scene.
 * CreateResources builds the shared meshes, and CreatePassData must have run for a scene before
 * anything can be submitted to it. In a frame, Submit and SubmitMuzzle fill the lists,
 * PrepareMaterials refreshes the type materials, PreparePass sorts the streaks by material key,
 * DrawPass writes and draws the instances, and ClearPassLists empties the lists. The sorted list
 * points at the submitted entries, so nothing may be submitted between PreparePass and DrawPass.
 * Without a device the same instance bytes go to CPU arrays and DrawPass just returns its draw
 * list.
 */
#include "game/effects/projectile_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/renderer/builtin_effect.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/material_filter.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_layer.h"
#include "engine/streaming/memory_charge.h"
#include "galaxy/bodyrender/render_services.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace projectile_render {

constexpr float kPi = 3.14159265f;
// The device's primitive type of a triangle list.
constexpr uint32_t kTriangleList = 4;
// Lock modes: write, and discard for the dynamic instance buffers.
constexpr uint32_t kLockWrite = 2;
constexpr uint32_t kLockDiscard = 3;

// Clears the caller's pointer after the release, so a second call does nothing and the creation
// code, which tests for null, makes the object again.
template <class T>
void ReleaseObject(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

// The dynamic instance buffer of at least `count` instances: the one held,
// or a new one of exactly that count replacing a smaller one.
o3dVertexBuffer* EnsureInstances(o3dDevice* device, o3dVertexDeclaration* declaration, o3dVertexBuffer*& buffer,
                                 uint32_t count) {
  // A held buffer that is large enough is kept, so the buffer grows to the largest count seen and
  // does not shrink. The old one is released before the new one is made; if that creation fails,
  // the caller's pointer is left null and the next call tries again.
  if (buffer != nullptr && buffer->Count() >= count) return buffer;
  ReleaseObject(buffer);
  buffer = device->CreateVertexBuffer(declaration, count, kO3dBufferDynamic);
  return buffer;
}

// The order is a contract: the loaded parameter handles are indexed by position, and DrawMuzzles
// walks position, forward, up and right as consecutive slots.
const char* const kCameraParamNames[] = {"c_viewProjectionMatrix", "c_cameraPosition", "c_cameraForward", "c_cameraUp",
                                         "c_cameraRight"};
// The first five names repeat the camera names in the same order, so a camera slot has one index
// in both effects. The count of 7 passed to the load and to the release must follow this list.
const char* const kProjectileParamNames[] = {
    "c_viewProjectionMatrix", "c_cameraPosition",         "c_cameraForward",          "c_cameraUp",
    "c_cameraRight",          "c_projectileTextureFirst", "c_projectileTextureSecond"};
const char* const kSolidPass[] = {"SolidPass"};

// Marks a type whose material the preparation has not asked for yet.
const ProjectileMaterial kUnresolved{};

// IEEE half precision of a float in the half's normal range (the base
// meshes' values: 0, 0.5, 1, -1), rounded to nearest.
uint16_t Half(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
  const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFFu) - 127 + 15;
  const uint32_t mantissa = bits & 0x7FFFFFu;
  // Values too small for a normal half become a zero that keeps its sign; half subnormals are not
  // produced.
  if ((bits & 0x7FFFFFFFu) == 0 || exponent <= 0) return sign;
  // Too large values, infinities and NaN all end as an infinity of the same sign.
  if (exponent >= 31) return static_cast<uint16_t>(sign | 0x7C00u);
  uint32_t half = (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13);
  // Ties go to the even neighbour. A carry out of the mantissa runs into the exponent bits, which
  // is the right result: the value just below 2 rounds up to exactly 2.
  if ((mantissa & 0x1FFFu) > 0x1000u || ((mantissa & 0x1FFFu) == 0x1000u && (half & 1u) != 0)) ++half;
  return static_cast<uint16_t>(sign | half);
}

float Lerp(float a, float b, float f) { return a + (b - a) * f; }

// The distance as the renderer estimates it: the reciprocal square root of
// the reciprocal of the squared length (0 for a zero length).
float Distance(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  const float squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // Written as a negated test so that a NaN length also gives 0. It also keeps the zero length
  // away from the division below.
  if (!(squared > 0.0f)) return 0.0f;
  return 1.0f / std::sqrt(1.0f / squared);
}

// Significant bits of a key (at least 1).
uint32_t SignificantBits(uint32_t key) {
  uint32_t bits = 1;
  while (bits < 32 && (key >> bits) != 0) ++bits;
  return bits;
}

}  // namespace projectile_render

// Returns the caller's own memory viewed as a record, not a copy. Visuals and entries keep this
// pointer, so the data must stay in place as long as any of them uses it. On failure the result is
// null and reason holds a fixed text; on success reason is null.
const ProjectileVisualParams* CheckProjectileVisualParams(const void* data, size_t bytes, const char** reason) {
  *reason = nullptr;
  if (data == nullptr || bytes < sizeof(ProjectileVisualParams)) {
    *reason = "the record is shorter than 116 bytes";
    return nullptr;
  }
  const float* values = static_cast<const float*>(data);
  // The record is read as 29 consecutive floats (116 / 4), so a field of another type would be
  // checked wrongly here.
  for (size_t i = 0; i < sizeof(ProjectileVisualParams) / 4; ++i) {
    // This has to come before the limit on the quad count: a NaN would pass that comparison, and
    // the count is later rounded up, turned into an integer and used as a loop bound.
    if (!std::isfinite(values[i])) {
      *reason = "a value is not finite";
      return nullptr;
    }
  }
  const auto* p = static_cast<const ProjectileVisualParams*>(data);
  // Bounds what one flash can add to the instance buffer. Zero and negative counts pass and simply
  // give no quads.
  if (p->muzzleQuads > static_cast<float>(kMaxMuzzleQuads)) {
    *reason = "the muzzle quad count is above 4096";
    return nullptr;
  }
  return p;
}

// The share of the way from the start values to the end values. With a fade time of 2, an age of
// 0.5 gives 0.25 and an age of 3 gives 1. StoreFourInstances repeats this formula four lanes at a
// time, so both must change together.
float ProjectileAgeFraction(const ProjectileVisualParams& p, float age) {
  // A fade time not above 0 gives the end values at once (never 0 / 0).
  if (!(p.fadeTime > 0.0f)) return 1.0f;
  return std::min(1.0f, age / p.fadeTime);
}

// ---- materials

namespace projectile_render {

// One counted instance of a material and its variants by render layer.
class FragmentMaterialSet final : public IProjectileMaterialSet {
 public:
  // Takes over the caller's reference to the instance, which the destructor releases.
  FragmentMaterialSet(const FragmentMaterialHandle& handle, MaterialInstance* instance)
      : handle_(handle), instance_(instance) {
    for (uint32_t slot = 0; slot < MaterialInstance::kVariants; ++slot) {
      const MaterialVariant* variant = instance->Variant(slot);
      // Slots without a variant or a layer leave no map entry, so every stored material has a
      // variant. BeginFrame relies on that when it asks for the ordinal without a test.
      if (variant == nullptr || variant->layer == nullptr) continue;
      ProjectileMaterial& m = layers_[variant->layer->index];
      // When several slots share a layer index, the lowest slot wins.
      if (m.variant == nullptr) m.variant = variant;
    }
    // Gives the sort keys a value at once, because PrepareMaterials does not call BeginFrame on a
    // set in the same pass that creates it.
    BeginFrame();
  }
  ~FragmentMaterialSet() override { instance_->Release(); }
  // A copy would release the same reference twice.
  FragmentMaterialSet(const FragmentMaterialSet&) = delete;
  FragmentMaterialSet& operator=(const FragmentMaterialSet&) = delete;

  // The result points into the map, which is not changed after construction, so the address stays
  // good while the set lives. PreparePass stores it in the entries and DrawPass compares addresses
  // to find runs of one material.
  const ProjectileMaterial* ForLayer(uint32_t layer) const override {
    const auto it = layers_.find(layer);
    return it != layers_.end() ? &it->second : nullptr;
  }
  void BeginFrame() override {
    // The ordinal is read again each time, as it may differ from frame to frame. The key has 16
    // bits, so an ordinal of 70000 becomes 65535 and a negative one 0; materials clamped to the
    // same key share one sort group.
    for (auto& [layer, m] : layers_) m.sortKey = static_cast<uint16_t>(std::clamp(m.variant->Ordinal(), 0, 0xFFFF));
  }

 private:
  FragmentMaterialHandle handle_;
  MaterialInstance* instance_;
  std::map<uint32_t, ProjectileMaterial> layers_;
};

}  // namespace projectile_render

// Null when there is no manager, no material data or no instance. Otherwise the caller owns the
// new set, and with it the instance's reference.
IProjectileMaterialSet* FragmentProjectileMaterials::MakeSet(oFragmentRenderManager* manager,
                                                             const FragmentMaterialHandle& handle) {
  if (manager == nullptr || handle.Data() == nullptr) return nullptr;
  MaterialInstance* instance = manager->GetMaterialInstance(handle, nullptr, nullptr, 1, 0);
  if (instance == nullptr) return nullptr;
  return new projectile_render::FragmentMaterialSet(handle, instance);
}

IProjectileMaterialSet* FragmentProjectileMaterials::CreateLayerSet(const char* resourceName) {
  if (manager_ == nullptr || resourceName == nullptr || resourceName[0] == 0) return nullptr;
  return MakeSet(manager_, FragmentMaterialHandle::FromName(resourceName, scope_, true));
}

// ---- the visual

ProjectileVisual::ProjectileVisual(ProjectileRenderer* renderer, const char* typeName, float scalar,
                                   const ProjectileVisualParams* params)
    : renderer_(renderer),
      type_(renderer != nullptr ? renderer->FindOrAddType(typeName) : nullptr),
      scalar_(scalar),
      params_(params) {
  transform.translation = oVector4::Zero();
}

ProjectileVisual::~ProjectileVisual() = default;

// The flag is cleared first because UpdateLight does nothing while it is set. The falloff is
// written here once, since UpdateLight leaves it alone. Without a lighting the handle stays empty
// and the update returns early.
void ProjectileVisual::Attach(ILocationLighting* lighting) {
  stopped_ = 0;
  light_ = lighting != nullptr ? lighting->AddBeamLight() : LightHandle<BeamLightEntry>();
  if (BeamLightEntry* l = light_.Get()) l->falloff = ProjectileRenderer::kLightFalloff;
  UpdateLight();
}

// Lays the beam light along the streak, from the tail to the projectile's position. It uses the
// same length rule as WriteInstance, so light and streak cover the same stretch.
void ProjectileVisual::UpdateLight() {
  BeamLightEntry* l = light_.Get();
  if (stopped_ != 0 || l == nullptr || params_ == nullptr) return;
  const ProjectileVisualParams& p = *params_;
  const float f = ProjectileAgeFraction(p, age);
  const float position[3] = {transform.translation.Lane(0), transform.translation.Lane(1),
                             transform.translation.Lane(2)};
  // The streak cannot reach back past the starting point. With lengths 10 to 30 and a fraction of
  // 0.5 the limit is 20, but after only 5 units of flight the length is 5.
  const float length =
      std::min(projectile_render::Distance(position, start), projectile_render::Lerp(p.lengthStart, p.lengthEnd, f));
  for (int k = 0; k < 3; ++k) {
    l->position[k] = position[k] - length * transform.rows[2].Lane(k);
    l->end[k] = position[k];
  }
  l->position[3] = 1.0f;
  l->end[3] = 1.0f;
  for (int k = 0; k < 4; ++k) l->colour[k] = projectile_render::Lerp(p.lightColourStart[k], p.lightColourEnd[k], f);
  l->range =
      std::max(projectile_render::Lerp(p.lightRangeStart, p.lightRangeEnd, f), ProjectileRenderer::kMinimumLightRange);
}

// Dropping the handle lets go of the light, and the flag keeps later UpdateLight calls from doing
// anything until Attach is called again.
void ProjectileVisual::Detach() {
  light_ = LightHandle<BeamLightEntry>();
  stopped_ = 1;
}

// A scene without pass data, or a visual without parameters, is skipped quietly. The parameter
// test matters later: the instance writers read the record without checking it.
void ProjectileVisual::Submit(ProjectileScene* scene) const {
  ProjectilePassData* pass = renderer_ != nullptr ? renderer_->PassData(scene) : nullptr;
  if (pass == nullptr || params_ == nullptr) return;
  // Built whole and copied in (the list's own value-initialisation of each
  // element cost more than the copy): a shot is submitted to every scene
  // every frame.
  ProjectileEntry entry;
  entry.link = SortKeyRecord{};
  // Stores four floats each for head and forward. The fourth lanes carry no meaning but are loaded
  // again by StoreInstance, so both fields must keep room for them.
  _mm_storeu_ps(entry.head, transform.translation);
  _mm_storeu_ps(entry.forward, transform.rows[2]);
  std::memcpy(entry.start, start, sizeof(entry.start));
  entry.age = age;
  entry.scalar = scalar_;
  entry.params = params_;
  entry.type = type_;
  // Stays null until PreparePass finds the material; an entry left at null is not drawn.
  entry.material = nullptr;
  pass->entries.push_back(entry);
}

// ---- the renderer

ProjectilePassData::~ProjectilePassData() {
  projectile_render::ReleaseObject(instanceBuffer);
  projectile_render::ReleaseObject(muzzleBuffer);
}

ProjectileRenderer::ProjectileRenderer(uint32_t layer, IProjectileMaterials* materials, const void* resource,
                                       o3dDevice* device, o3dxEffectSystem* effects)
    : layer_(layer), materials_(materials), resource_(resource), device_(device) {
  // Without a device no effect is loaded, and the renderer works as a producer of instance bytes
  // and draw lists.
  if (device_ == nullptr) return;
  binder_.projectile =
      LoadBuiltinEffect(effects, "ProjectileEffect", projectile_render::kProjectileParamNames, 7,
                        binder_.projectileParams, projectile_render::kSolidPass, 1, &binder_.projectileTechnique);
  binder_.muzzle = LoadBuiltinEffect(effects, "MuzzleEffect", projectile_render::kCameraParamNames, 5,
                                     binder_.muzzleParams, projectile_render::kSolidPass, 1, &binder_.muzzleTechnique);
}

// The parameter counts 7 and 5 must equal those given to the loads in the constructor.
ProjectileRenderer::~ProjectileRenderer() {
  // The pass data's instance buffers first, then the shared objects.
  passes_.clear();
  ReleaseBuiltinEffect(binder_.projectile, binder_.projectileParams, 7);
  ReleaseBuiltinEffect(binder_.muzzle, binder_.muzzleParams, 5);
  binder_ = ProjectileEffectBinder{};
  // A context still binding a buffer holds its device buffer until it
  // binds another.
  projectile_render::ReleaseObject(indexBuffer_);
  for (o3dVertexDeclaration*& d : declarations_) projectile_render::ReleaseObject(d);
  projectile_render::ReleaseObject(baseBuffer_);
  projectile_render::ReleaseObject(muzzleBuffer_);
}

// The map holds the types by pointer, so the returned address stays valid while more types are
// added. A null name is treated as the empty one.
ProjectileType* ProjectileRenderer::FindOrAddType(const char* name) {
  const std::string key = name != nullptr ? name : "";
  auto it = types_.find(key);
  if (it != types_.end()) return it->second.get();
  auto type = std::make_unique<ProjectileType>();
  type->name = key;
  type->material = key + "_Projectile";
  // Taken before the insertion, so the types are numbered 0, 1, 2 and so on without gaps.
  // PreparePass uses the number as an index into its per-type tables.
  type->index = static_cast<uint32_t>(types_.size());
  ProjectileType* made = type.get();
  types_.emplace(key, std::move(type));
  return made;
}

// Must run before PreparePass: a type without a set has no material and its entries are left out.
// A set that could not be created is asked for again on the next call.
void ProjectileRenderer::PrepareMaterials() {
  for (auto& entry : types_) {
    ProjectileType& t = *entry.second;
    if (t.set == nullptr) {
      if (materials_ != nullptr) t.set.reset(materials_->CreateLayerSet(t.material.c_str()));
    } else {
      t.set->BeginFrame();
    }
  }
}

// Returns 1 when everything is ready and 2 when a device object is missing. It may be called again
// after a 2, because each step only fills in what is not there yet. DrawPass does nothing until
// this has succeeded.
uint32_t ProjectileRenderer::CreateResources() {
  if (indices_.empty()) {
    for (uint16_t k = 0; k < 3; ++k) {
      const uint16_t b = static_cast<uint16_t>(4 * k);
      // Two triangles per quad around its first corner: the second quad (b = 4) gets 4, 5, 6 and
      // 4, 6, 7. The 18 indices must match kIndexCount, which sets how much is copied to the
      // device.
      for (uint16_t i : {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2), b, static_cast<uint16_t>(b + 2),
                         static_cast<uint16_t>(b + 3)}) {
        indices_.push_back(i);
      }
    }
  }
  if (baseVertices_.empty()) {
    // u, v, x, y as half floats, then the segment number.
    const float table[12][5] = {{0, 1, -1, -1, 0},   {0, 0, -1, 1, 0},   {0.5f, 0, 0, 1, 1}, {0.5f, 1, 0, -1, 1},
                                {0, 1, 0, -1, 2},    {0, 0, 0, 1, 2},    {1, 0, 0, 1, 3},    {1, 1, 0, -1, 3},
                                {0.5f, 1, 0, -1, 4}, {0.5f, 0, 0, 1, 4}, {1, 0, 1, 1, 5},    {1, 1, 1, -1, 5}};
    baseVertices_.resize(12 * kBaseVertexStride);
    for (int v = 0; v < 12; ++v) {
      uint8_t* out = baseVertices_.data() + v * kBaseVertexStride;
      for (int k = 0; k < 4; ++k) {
        const uint16_t h = projectile_render::Half(table[v][k]);
        std::memcpy(out + 2 * k, &h, 2);
      }
      // The segment number stays a full float behind the 8 bytes of halves, as the second element
      // of the base declaration says.
      std::memcpy(out + 8, &table[v][4], 4);
    }
  }
  if (muzzleVertices_.empty()) {
    // One quad in the corner order of the streak quads, so that the first six indices of the
    // shared index buffer fit it too.
    const float table[4][4] = {{0, 1, -1, -1}, {0, 0, -1, 1}, {1, 0, 1, 1}, {1, 1, 1, -1}};
    muzzleVertices_.resize(4 * kMuzzleVertexStride);
    for (int v = 0; v < 4; ++v) {
      for (int k = 0; k < 4; ++k) {
        const uint16_t h = projectile_render::Half(table[v][k]);
        std::memcpy(muzzleVertices_.data() + v * kMuzzleVertexStride + 2 * k, &h, 2);
      }
    }
  }
  ready_ = device_ == nullptr || CreateDeviceResources();
  return ready_ ? 1 : 2;
}

// Returns true only when all buffers and declarations exist. What was made before a failure is
// kept, and the next call makes the rest.
bool ProjectileRenderer::CreateDeviceResources() {
  using projectile_render::ReleaseObject;
  // Each object only while missing; a failed lock gives its buffer back.
  if (indexBuffer_ == nullptr) {
    indexBuffer_ = device_->CreateIndexBuffer(o3dFormat_R16u_In16, kIndexCount, 0);
    void* out = indexBuffer_ != nullptr ? indexBuffer_->Lock(0, kIndexCount, projectile_render::kLockWrite) : nullptr;
    if (out != nullptr) {
      std::memcpy(out, indices_.data(), kIndexCount * sizeof(uint16_t));
      o3dStreamBuffer::Unlock(indexBuffer_, 0xFFFFFFFFu);
    } else {
      ReleaseObject(indexBuffer_);
    }
  }
  // Elements, formats and order mirror ProjectileInstance as StoreInstance writes it: three floats
  // each for head, tail and values, then four for the colour, 52 bytes in all. A change to one
  // needs the same change in the other.
  static const o3dVertexElement kProjectileInstance[] = {{o3dFormat_R32G32B32f_In32, "position", 0},
                                                         {o3dFormat_R32G32B32f_In32, "position", 1},
                                                         {o3dFormat_R32G32B32f_In32, "texcoord", 2},
                                                         {o3dFormat_R32G32B32A32f_In32, "texcoord", 3}};
  static const o3dVertexElement kProjectileBase[] = {{o3dFormat_R16G16B16A16f_In16, "texcoord", 0},
                                                     {o3dFormat_R32f_In32, "texcoord", 1}};
  static const o3dVertexElement kMuzzleInstance[] = {{o3dFormat_R32G32B32A32f_In32, "position", 0},
                                                     {o3dFormat_R32G32B32A32f_In32, "texcoord", 1}};
  static const o3dVertexElement kMuzzleBase[] = {{o3dFormat_R16G16B16A16f_In16, "texcoord", 0}};
  struct Layout {
    const o3dVertexElement* elements;
    uint32_t count;
    uint8_t stream;
    int32_t stride;
  };
  // The position in this table is the index used elsewhere: 0 streak instances, 1 streak base, 2
  // muzzle instances, 3 muzzle base.
  const Layout layouts[4] = {{kProjectileInstance, 4, 2, static_cast<int32_t>(sizeof(ProjectileInstance))},
                             {kProjectileBase, 2, 1, static_cast<int32_t>(kBaseVertexStride)},
                             {kMuzzleInstance, 2, 2, static_cast<int32_t>(sizeof(MuzzleInstance))},
                             {kMuzzleBase, 1, 1, static_cast<int32_t>(kMuzzleVertexStride)}};
  for (uint32_t i = 0; i < 4; ++i) {
    if (declarations_[i] == nullptr) {
      declarations_[i] =
          device_->GetVertexDeclaration(layouts[i].elements, layouts[i].count, layouts[i].stream, layouts[i].stride);
    }
  }
  auto makeBase = [this](o3dVertexBuffer*& buffer, o3dVertexDeclaration* declaration, uint32_t count,
                         const std::vector<uint8_t>& bytes, const char* name) {
    // Without its declaration the buffer stays null, which the final check reports as not ready.
    if (buffer != nullptr || declaration == nullptr) return;
    buffer = device_->CreateVertexBuffer(declaration, count, 0, name);
    void* out = buffer != nullptr ? buffer->Lock(0, count, projectile_render::kLockWrite) : nullptr;
    if (out == nullptr) {
      ReleaseObject(buffer);
      return;
    }
    // Copies all the bytes, so count times the declaration's stride must equal the size of the
    // array.
    std::memcpy(out, bytes.data(), bytes.size());
    o3dStreamBuffer::Unlock(buffer, 0xFFFFFFFFu);
  };
  makeBase(baseBuffer_, declarations_[1], 12, baseVertices_, "ProjectileBaseVertices");
  makeBase(muzzleBuffer_, declarations_[3], 4, muzzleVertices_, "MuzzleBaseVertices");
  bool all = indexBuffer_ != nullptr && baseBuffer_ != nullptr && muzzleBuffer_ != nullptr;
  for (o3dVertexDeclaration* d : declarations_) all = all && d != nullptr;
  return all;
}

// Calling it again for a scene gives back the same data. Each one is allocated on its own, so
// pointers to it survive the growth of the list.
ProjectilePassData* ProjectileRenderer::CreatePassData(ProjectileScene* scene) {
  if (ProjectilePassData* existing = PassData(scene)) return existing;
  passes_.push_back(std::make_unique<ProjectilePassData>());
  passes_.back()->scene = scene;
  return passes_.back().get();
}

// The instance buffers of the scene are released with its pass data. A scene without any is
// ignored.
void ProjectileRenderer::DestroyPassData(ProjectileScene* scene) {
  passes_.erase(std::remove_if(passes_.begin(), passes_.end(),
                               [scene](const std::unique_ptr<ProjectilePassData>& p) { return p->scene == scene; }),
                passes_.end());
}

ProjectilePassData* ProjectileRenderer::PassData(const ProjectileScene* scene) const {
  for (const auto& p : passes_) {
    if (p->scene == scene) return p.get();
  }
  return nullptr;
}

void ProjectileRenderer::SubmitMuzzle(ProjectileScene* scene, const MuzzleFlashEntry& entry) {
  ProjectilePassData* pass = PassData(scene);
  if (pass == nullptr || entry.params == nullptr) return;
  pass->muzzles.push_back(entry);
  // Rounded up because MakeMuzzleQuads makes a quad for each whole number below the count: 2.5
  // gives quads 0, 1 and 2, so 3 are added here. The sum sizes the instance buffer, so both must
  // count alike.
  if (entry.params->muzzleQuads > 0.0f)
    pass->muzzleQuads += static_cast<uint32_t>(std::ceil(entry.params->muzzleQuads));
}

uint32_t ProjectileRenderer::PreparePass(ProjectileScene* scene) {
  ProjectilePassData* pass = PassData(scene);
  if (pass == nullptr) return 0;
  pass->sorted.clear();
  // Every type's material for the layer is asked once per preparation
  // (a pass holds many entries of few types), and so is the key group of
  // its sort key.
  const ProjectileMaterial* const unresolved = &projectile_render::kUnresolved;
  // The answers of the last preparation are dropped, since the scene's layer or the sets may have
  // changed; the table keeps its size.
  std::fill(pass->typeMaterials.begin(), pass->typeMaterials.end(), unresolved);
  pass->keyGroups.clear();
  // The entries in ascending key order, those of one key in submission
  // order: the order of a stable radix sort by key, found by counting the
  // entries of each key (a pass has a few keys, one per material) and
  // placing each at its key's next place.
  uint32_t drawn = 0;
  for (ProjectileEntry& e : pass->entries) {
    const ProjectileType* type = e.type;
    const ProjectileMaterial* material = nullptr;
    uint32_t group = 0;
    if (type != nullptr && type->set != nullptr) {
      if (type->index >= pass->typeMaterials.size()) {
        // New slots start as not asked, so that null keeps its meaning of no material.
        pass->typeMaterials.resize(type->index + 1, unresolved);
        pass->typeGroups.resize(type->index + 1, 0);
      }
      const ProjectileMaterial*& known = pass->typeMaterials[type->index];
      if (known == unresolved) {
        known = type->set->ForLayer(scene->layer);
        if (known != nullptr) {
          auto& groups = pass->keyGroups;
          uint32_t g = 0;
          while (g < groups.size() && groups[g].key != known->sortKey) ++g;
          // Materials with equal keys share one group, so entries of two such materials stay
          // interleaved in submission order and may give more than one run each in DrawPass.
          if (g == groups.size()) groups.push_back(ProjectilePassData::KeyGroup{known->sortKey, 0});
          pass->typeGroups[type->index] = g;
        }
      }
      material = known;
      group = pass->typeGroups[type->index];
    }
    e.material = material;
    // Such an entry is counted nowhere, and the placing loop below skips it by the same null test.
    // That agreement makes the number placed equal to the size of the sorted list.
    if (material == nullptr) continue;
    e.link.key = material->sortKey;
    ++pass->keyGroups[group].count;
    ++drawn;
  }
  if (drawn > 0) {
    // Each key's first place: after every lower key's entries.
    auto& groups = pass->keyGroups;
    pass->groupOrder.resize(groups.size());
    for (uint32_t g = 0; g < groups.size(); ++g) pass->groupOrder[g] = g;
    std::sort(pass->groupOrder.begin(), pass->groupOrder.end(),
              [&groups](uint32_t a, uint32_t b) { return groups[a].key < groups[b].key; });
    uint32_t place = 0;
    // Turns counts into starting places. For entries A, B, C with keys 7, 3, 7 the groups hold 2
    // and 1; key 3 then starts at 0 and key 7 at 1, and the loop below gives B, A, C.
    for (uint32_t g : pass->groupOrder) {
      const uint32_t count = groups[g].count;
      groups[g].count = place;  // from here on the group's next place
      place += count;
    }
    pass->sorted.resize(drawn);
    const ProjectileEntry** out = pass->sorted.data();
    for (const ProjectileEntry& e : pass->entries) {
      if (e.material != nullptr) out[groups[pass->typeGroups[e.type->index]].count++] = &e;
    }
  }
  // Judged by what was submitted, not by what found a material, so a pass whose entries all lack
  // one still reports its bit.
  const bool work = !pass->entries.empty() || !pass->muzzles.empty();
  if (!work) return 0;
  return 1u << (scene->passBit % 32);
}

ProjectileInstance ProjectileRenderer::MakeInstance(const ProjectileEntry& e) {
  ProjectileInstance inst;
  WriteInstance(e, reinterpret_cast<uint8_t*>(&inst));
  return inst;
}

namespace projectile_render {

// The instance of an entry whose age fraction and streak length are known.
inline void StoreInstance(const ProjectileEntry& e, float f, float length, uint8_t* out) {
  const ProjectileVisualParams& p = *e.params;
  // Four lanes at a time, each lane the scalar sum it stands for; the
  // fourth lanes of the position rows and tail fall under the next field
  // and are written over by it.
  const __m128 head = _mm_loadu_ps(e.head);
  const __m128 tail = _mm_sub_ps(head, _mm_mul_ps(_mm_set1_ps(length), _mm_loadu_ps(e.forward)));
  // The second value is the scalar less the type's offset, the third the scalar itself; the zero
  // is only filler.
  const __m128 values = _mm_setr_ps(e.age, e.scalar - p.scalarOffset, e.scalar, 0.0f);
  const __m128 startColour = _mm_loadu_ps(p.colourStart);
  const __m128 colour =
      _mm_add_ps(startColour, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(p.colourEnd), startColour), _mm_set1_ps(f)));
  // These stores must stay in ascending order. Each writes 16 bytes into a 12-byte field and
  // spills 4 bytes into the next, which the following store then sets right.
  _mm_storeu_ps(reinterpret_cast<float*>(out + offsetof(ProjectileInstance, head)), head);
  _mm_storeu_ps(reinterpret_cast<float*>(out + offsetof(ProjectileInstance, tail)), tail);
  _mm_storeu_ps(reinterpret_cast<float*>(out + offsetof(ProjectileInstance, values)), values);
  // The colour ends the instance: all four lanes are its own.
  _mm_storeu_ps(reinterpret_cast<float*>(out + offsetof(ProjectileInstance, colour)), colour);
}

// The instances of four entries: their fractions and distances four lanes
// at a time (the same divisions and roots, lane by lane, as one entry's).
inline void StoreFourInstances(const ProjectileEntry* const* e, uint8_t* out) {
  alignas(16) float squared[4], age[4], fade[4], lengthStart[4], lengthEnd[4];
  for (int j = 0; j < 4; ++j) {
    const float d[3] = {e[j]->head[0] - e[j]->start[0], e[j]->head[1] - e[j]->start[1], e[j]->head[2] - e[j]->start[2]};
    squared[j] = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    age[j] = e[j]->age;
    fade[j] = e[j]->params->fadeTime;
    lengthStart[j] = e[j]->params->lengthStart;
    lengthEnd[j] = e[j]->params->lengthEnd;
  }
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const __m128 fadeTime = _mm_load_ps(fade);
  // min(1, age / fade time), or 1 for a fade time not above 0.
  const __m128 fadeOn = _mm_cmpgt_ps(fadeTime, zero);
  const __m128 fraction = _mm_or_ps(_mm_and_ps(fadeOn, _mm_min_ps(_mm_div_ps(_mm_load_ps(age), fadeTime), one)),
                                    _mm_andnot_ps(fadeOn, one));
  // The reciprocal root of the reciprocal of the squared length, 0 for a
  // zero length.
  const __m128 sq = _mm_load_ps(squared);
  const __m128 distance = _mm_and_ps(_mm_cmpgt_ps(sq, zero), _mm_div_ps(one, _mm_sqrt_ps(_mm_div_ps(one, sq))));
  const __m128 start = _mm_load_ps(lengthStart);
  const __m128 limit = _mm_add_ps(start, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(lengthEnd), start), fraction));
  alignas(16) float f[4], length[4];
  _mm_store_ps(f, fraction);
  // The order of the operands matters: _mm_min_ps returns its second one when either is NaN. With
  // the distance second, the choice is the same as that of std::min in WriteInstance.
  _mm_store_ps(length, _mm_min_ps(limit, distance));
  for (int j = 0; j < 4; ++j) StoreInstance(*e[j], f[j], length[j], out + j * sizeof(ProjectileInstance));
}

}  // namespace projectile_render

// The one-at-a-time path, used for the up to three entries left over from the groups of four and
// by MakeInstance.
void ProjectileRenderer::WriteInstance(const ProjectileEntry& e, uint8_t* out) {
  const ProjectileVisualParams& p = *e.params;
  const float f = ProjectileAgeFraction(p, e.age);
  const float length =
      std::min(projectile_render::Distance(e.head, e.start), projectile_render::Lerp(p.lengthStart, p.lengthEnd, f));
  projectile_render::StoreInstance(e, f, length, out);
}

// Places the quads on a helix around the transform's third axis and appends them to out. With 4
// quads, length 2 and twist 1 the distances h are 0, 0.5, 1 and 1.5 and the angles 0, 90, 180 and
// 270 degrees; the full length itself is not reached.
void ProjectileRenderer::MakeMuzzleQuads(const MuzzleFlashEntry& entry, std::vector<MuzzleInstance>* out) {
  const ProjectileVisualParams& p = *entry.params;
  const oMatrix44& m = entry.transform;
  for (uint32_t n = 0; static_cast<float>(n) < p.muzzleQuads; ++n) {
    const float t = static_cast<float>(n) / p.muzzleQuads;
    const float h = p.muzzleLength * t;
    const float angle = p.muzzleTwist * h * projectile_render::kPi;
    MuzzleInstance q{};
    for (int k = 0; k < 3; ++k) {
      q.centre[k] = m.translation.Lane(k) + std::cos(angle) * p.muzzleRadius * m.rows[0].Lane(k) +
                    std::sin(angle) * p.muzzleRadius * m.rows[1].Lane(k) + h * m.rows[2].Lane(k);
    }
    // Quads farther along the axis get an earlier age, by up to almost one time step at the last
    // one.
    q.centre[3] = entry.age - t * p.muzzleTimeStep;
    q.values[0] = entry.age;
    q.values[1] = p.muzzleTimeStep;
    q.values[2] = p.muzzleValueG;
    q.values[3] = p.muzzleValueC;
    out->push_back(q);
  }
}

// Returns the draws made, or on the CPU path those that would be made. The list is empty for an
// unknown scene, another layer or before the resources are ready.
std::vector<ProjectileDraw> ProjectileRenderer::DrawPass(ProjectileScene* scene, uint32_t passLayer,
                                                         RenderContext* context, const RenderLayer* variantLayer) {
  std::vector<ProjectileDraw> draws;
  ProjectilePassData* pass = PassData(scene);
  if (pass == nullptr || passLayer != layer_ || !ready_) return draws;
  // On the device when a context is given and the renderer made its
  // objects there.
  o3dDeviceContext* device = context != nullptr && device_ != nullptr ? context->DeviceContext() : nullptr;
  if (device != nullptr) context->SetWorldMatrix(oMatrix44::Identity());
  bool drew = false;
  if (!pass->sorted.empty()) {
    const uint32_t count = static_cast<uint32_t>(pass->sorted.size());
    uint8_t* out = nullptr;
    o3dVertexBuffer* buffer = nullptr;
    if (device != nullptr) {
      buffer = projectile_render::EnsureInstances(device_, declarations_[0], pass->instanceBuffer, count);
      if (buffer != nullptr) out = static_cast<uint8_t*>(buffer->Lock(0, count, projectile_render::kLockDiscard));
    } else {
      // The CPU array also only grows. Its capacity is counted in instances, not bytes.
      if (pass->instanceCapacity < count) {
        pass->instances.assign(static_cast<size_t>(count) * sizeof(ProjectileInstance), 0);
        pass->instanceCapacity = count;
      }
      out = pass->instances.data();
    }
    // With no buffer or a failed lock the streaks are left out of this pass, while the muzzle
    // flashes below still get their turn.
    if (out != nullptr) {
      // The buffer is charged to the memory accounting while the pass uses
      // it.
      MemoryCharge charge;
      charge.SetPerItem(static_cast<uint16_t>(sizeof(ProjectileInstance)),
                        buffer != nullptr ? buffer->Count() : pass->instanceCapacity);
      const size_t first = draws.size();
      const ProjectileEntry* const* sorted = pass->sorted.data();
      // The runs of one material are found while their instances are
      // written (the entries are at hand then).
      const ProjectileMaterial* runMaterial = sorted[0]->material;
      uint32_t runStart = 0;
      // Closes a run when the material changes. For the materials A, A, B, B, B it records A from
      // 0 with 2 instances when k is 2; the last run, B from 2 with 3, is recorded after the
      // loops.
      auto note = [&](uint32_t k) {
        const ProjectileMaterial* material = sorted[k]->material;
        if (material == runMaterial) return;
        draws.push_back(ProjectileDraw{false, runMaterial, runStart, k - runStart, 6});
        runMaterial = material;
        runStart = k;
      };
      uint32_t i = 0;
      // Ten entries make two groups of four here and leave two for the loop below.
      for (; i + 4 <= count; i += 4) {
        projectile_render::StoreFourInstances(sorted + i, out + i * sizeof(ProjectileInstance));
        for (uint32_t j = 0; j < 4; ++j) note(i + j);
      }
      for (; i < count; ++i) {
        WriteInstance(*sorted[i], out + i * sizeof(ProjectileInstance));
        note(i);
      }
      draws.push_back(ProjectileDraw{false, runMaterial, runStart, count - runStart, 6});
      if (buffer != nullptr) o3dStreamBuffer::Unlock(buffer, count);
      if (variantLayer != nullptr) {
        // Every pass kind of a scene has a layer at the projectiles' index;
        // a run is drawn only in the one its variant belongs to.
        draws.erase(std::remove_if(draws.begin() + static_cast<std::ptrdiff_t>(first), draws.end(),
                                   [variantLayer](const ProjectileDraw& d) {
                                     return d.material == nullptr || d.material->variant == nullptr ||
                                            d.material->variant->layer != variantLayer;
                                   }),
                    draws.end());
      }
      if (buffer != nullptr && draws.size() > first) {
        DrawProjectiles(pass, context, draws);
        drew = true;
      }
      charge.Clear();
    }
  }
  if (!pass->muzzles.empty() && pass->muzzleQuads > 0) {
    std::vector<MuzzleInstance> quads;
    quads.reserve(pass->muzzleQuads);
    for (const MuzzleFlashEntry& m : pass->muzzles) MakeMuzzleQuads(m, &quads);
    // The smaller of the quads made and the quads counted, so the copy fits the buffer, which is
    // sized by the count.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(quads.size(), pass->muzzleQuads));
    uint8_t* out = nullptr;
    o3dVertexBuffer* buffer = nullptr;
    if (device != nullptr) {
      buffer = projectile_render::EnsureInstances(device_, declarations_[2], pass->muzzleBuffer, pass->muzzleQuads);
      if (buffer != nullptr && n > 0) {
        out = static_cast<uint8_t*>(buffer->Lock(0, n, projectile_render::kLockDiscard));
      }
    } else {
      if (pass->muzzleCapacity < pass->muzzleQuads) {
        pass->muzzleInstances.assign(static_cast<size_t>(pass->muzzleQuads) * sizeof(MuzzleInstance), 0);
        pass->muzzleCapacity = pass->muzzleQuads;
      }
      out = pass->muzzleInstances.data();
    }
    if (out != nullptr) {
      MemoryCharge charge;
      charge.SetPerItem(static_cast<uint16_t>(sizeof(MuzzleInstance)),
                        buffer != nullptr ? buffer->Count() : pass->muzzleCapacity);
      std::memcpy(out, quads.data(), static_cast<size_t>(n) * sizeof(MuzzleInstance));
      if (buffer != nullptr) o3dStreamBuffer::Unlock(buffer, n);
      // Kept in the pass data, where DrawMuzzles picks the values up; they must be filled before
      // that call. The camera's rows 0, 1 and 2 are taken as right, up and forward.
      MuzzleEffectValues& v = pass->muzzleEffect;
      std::memcpy(v.viewProjection, scene->viewProjection, sizeof(v.viewProjection));
      const oMatrix44& c = scene->camera;
      for (int k = 0; k < 3; ++k) {
        v.position[k] = c.translation.Lane(k);
        v.forward[k] = c.rows[2].Lane(k);
        v.up[k] = c.rows[1].Lane(k);
        v.right[k] = c.rows[0].Lane(k);
      }
      // Only the quads written are drawn.
      draws.push_back(ProjectileDraw{true, nullptr, 0, n, 2});
      if (buffer != nullptr) {
        DrawMuzzles(pass, context, n);
        drew = true;
      }
      charge.Clear();
    }
  }
  // Set only on the device path, so the device is not null here. Unbinding both streams keeps the
  // context from going on using this pass's buffers.
  if (drew) {
    device->SetStreamSource(0, nullptr, 0, nullptr);
    device->SetStreamSource(1, nullptr, 0, nullptr);
  }
  return draws;
}

// Draws each run from the one shared instance buffer, changing material only when the variant
// changes.
void ProjectileRenderer::DrawProjectiles(ProjectilePassData* pass, RenderContext* context,
                                         const std::vector<ProjectileDraw>& runs) {
  o3dDeviceContext* device = context->DeviceContext();
  device->SetStreamSource(0, baseBuffer_, 0, declarations_[1]);
  device->SetIndexBuffer(indexBuffer_, 0, 0);
  const MaterialVariant* bound = nullptr;
  bool applied = false;
  for (const ProjectileDraw& run : runs) {
    if (run.muzzle || run.material == nullptr) continue;
    const MaterialVariant* variant = run.material->variant;
    // A variant that was applied is not applied again for the next run. One that failed is tried
    // again, as the second test lets it through.
    if (variant != bound || !applied) {
      // A new material: its variant's filter, then technique 0 of its
      // effect applied; a run whose effect does not apply is not drawn.
      bound = variant;
      applied = false;
      if (variant != nullptr && variant->instance != nullptr) {
        if (variant->filterB != nullptr) variant->filterB->Apply(variant->instance, variant->filterBData);
        variant->instance->SetTechnique(0);
        applied = variant->instance->Apply();
      }
    }
    if (!applied) continue;
    // The stream starts at the run's first instance, which is why the draw call's own offsets are
    // all 0. The 6 triangles use all 18 indices of the three quads.
    device->SetStreamSource(1, pass->instanceBuffer, run.firstInstance, declarations_[0]);
    device->DrawIndexedInstanced(projectile_render::kTriangleList, run.triangles, run.instances, 0, 0, 0, 0);
  }
}

// Draws all flashes of the pass at once. Without the effect or its technique nothing is drawn.
void ProjectileRenderer::DrawMuzzles(ProjectilePassData* pass, RenderContext* context, uint32_t instances) {
  o3dxEffect* effect = binder_.muzzle;
  if (effect == nullptr || binder_.muzzleTechnique < 0) return;
  o3dDeviceContext* device = context->DeviceContext();
  device->SetStreamSource(0, muzzleBuffer_, 0, declarations_[3]);
  device->SetIndexBuffer(indexBuffer_, 0, 0);
  device->SetStreamSource(1, pass->muzzleBuffer, 0, declarations_[2]);
  const MuzzleEffectValues& v = pass->muzzleEffect;
  using B = ProjectileEffectBinder;
  if (binder_.muzzleParams[B::kViewProjection] != nullptr) {
    effect->SetMatrix4x4(binder_.muzzleParams[B::kViewProjection], v.viewProjection);
  }
  // The order must follow the parameter slots from kPosition on, as k indexes both.
  const float* rows[4] = {v.position, v.forward, v.up, v.right};
  for (uint32_t k = 0; k < 4; ++k) {
    const o3dxEffectParam* param = binder_.muzzleParams[B::kPosition + k];
    // A parameter that the effect does not have is skipped and the others are still set.
    if (param == nullptr) continue;
    // Widened to four floats with a zero at the end, since the value is handed over as 16 bytes.
    const float value[4] = {rows[k][0], rows[k][1], rows[k][2], 0.0f};
    effect->SetBytes(param, value, sizeof(value));
  }
  effect->SetTechnique(binder_.muzzleTechnique);
  if (!effect->Apply()) return;
  // Two triangles read only the first six indices, 0, 1, 2 and 0, 2, 3, which are the four corners
  // of the muzzle quad.
  device->DrawIndexedInstanced(projectile_render::kTriangleList, 2, instances, 0, 0, 0, 0);
}

// The sorted list must go together with the entries it points to, and the quad total with the
// flashes it was summed from. The pass data and its instance buffers stay for the next frame.
void ProjectileRenderer::ClearPassLists() {
  for (auto& p : passes_) {
    p->entries.clear();
    p->sorted.clear();
    p->muzzles.clear();
    p->muzzleQuads = 0;
  }
}
