// Projectiles and muzzle flashes: every projectile in flight owns a
// ProjectileVisual that keeps its start point, transform and age, drives a
// beam light around its streak and hands an entry to the ProjectileRenderer
// for every pass being filled. The renderer sorts a pass's entries by
// material, writes one 52-byte instance per projectile and draws every run
// of one material with one instanced draw of the three-quad base mesh;
// muzzle-flash entries become spirals of camera-facing quads (32-byte
// instances) drawn with one instanced draw of the muzzle effect.
//
//   ProjectileVisualParams  the 116-byte record of a weapon's item data
//                           (lengths, colours, fade time, light range and
//                           colour, scalar offset, the muzzle's shape);
//   ProjectileType          one per weapon item name: its material
//                           ("<name>_Projectile") and layer material set;
//   ProjectileRenderer      types, resources (index buffer, base vertices),
//                           per-pass data and the pass's draws.
//
// The age fraction is min(1, age / fade time) (1 at once for a fade time
// not above 0); every start/end pair is interpolated with it.
//
// Draws are recorded: a pass answers the draws it would issue and keeps
// the instance bytes it wrote. With a device the renderer also makes the
// index buffer, the four declarations and both base meshes there, loads the
// built-in projectile and muzzle effects, and a pass drawn with a render
// context writes its instances into its own dynamic instance buffers and
// issues the instanced draws on the context: each run's material variant
// bound (technique 0 applied), the instances bound to stream 1 from the
// run's first one.
//
// Threads: passes are drawn by their own jobs; each pass data belongs to
// one; the type entries are only read while passes draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/renderer/fragment_material.h"
#include "engine/renderer/sort_key_buckets.h"
#include "galaxy/bodyrender/light_entries.h"
#include "src/core/maths/matrix.h"

class ILocationLighting;
class MaterialInstance;
class MaterialVariant;
class RenderContext;
class RenderLayer;
class ResourceObject;
class oFragmentRenderManager;
class o3dDevice;
class o3dIndexBuffer;
class o3dVertexBuffer;
class o3dVertexDeclaration;
class o3dxEffect;
class o3dxEffectSystem;
struct o3dxEffectParam;

struct ProjectileVisualParams {
  float lengthStart, lengthEnd;
  float colourStart[4], colourEnd[4];
  float fadeTime;
  float lightRangeStart, lightRangeEnd;
  float lightColourStart[4], lightColourEnd[4];
  float scalarOffset;
  float muzzleQuads;
  float muzzleTwist;
  float muzzleValueC;
  float muzzleLength;
  float muzzleRadius;
  float muzzleTimeStep;
  float muzzleValueG;
};
static_assert(sizeof(ProjectileVisualParams) == 116 && offsetof(ProjectileVisualParams, fadeTime) == 40 &&
                  offsetof(ProjectileVisualParams, scalarOffset) == 84 &&
                  offsetof(ProjectileVisualParams, muzzleValueG) == 112,
              "projectile visual record layout");

// The most quads a muzzle flash may ask for (a record asking for more is
// refused: the pass would reserve instance space for every one).
constexpr uint32_t kMaxMuzzleQuads = 4096;

// The record at data when `bytes` hold it, every value is finite and the
// muzzle quad count is at most kMaxMuzzleQuads; null with the reason
// otherwise.
const ProjectileVisualParams* CheckProjectileVisualParams(const void* data, size_t bytes, const char** reason);

// The age fraction of the record at the age.
float ProjectileAgeFraction(const ProjectileVisualParams& params, float age);

// A material instance of one render layer: its 16-bit sort key and the
// variant it draws with (null where the set has no variants).
struct ProjectileMaterial {
  uint16_t sortKey = 0;
  const MaterialVariant* variant = nullptr;
};
// A type's material set: an instance per render layer (null where it has
// none).
class IProjectileMaterialSet {
 public:
  virtual ~IProjectileMaterialSet() = default;
  virtual const ProjectileMaterial* ForLayer(uint32_t layer) const = 0;
  // At every frame start, before any pass is prepared: the sort keys of
  // the frame.
  virtual void BeginFrame() {}
};
// Where the renderer gets its types' material sets: by resource name, null
// while the material is not ready (asked again at the next frame start).
class IProjectileMaterials {
 public:
  virtual IProjectileMaterialSet* CreateLayerSet(const char* resourceName) = 0;

 protected:
  ~IProjectileMaterials() = default;
};

// The types' materials from the material resources: the "FragmentMaterial"
// resource of the name in the scope, once loaded, and the fragment render
// manager's instance of it (flags 1: a material not loaded is not ready,
// never the fallback). A set's material for a render layer is the
// instance's variant in that layer (of the first pass kind that draws the
// material there); its sort key is the variant's number in its layer,
// taken again at each frame start.
class FragmentProjectileMaterials final : public IProjectileMaterials {
 public:
  FragmentProjectileMaterials(oFragmentRenderManager* manager, ResourceObject* scope)
      : manager_(manager), scope_(scope) {}
  IProjectileMaterialSet* CreateLayerSet(const char* resourceName) override;
  // The set of a material handle; null while the material has not loaded
  // or without a manager.
  static IProjectileMaterialSet* MakeSet(oFragmentRenderManager* manager, const FragmentMaterialHandle& handle);

 private:
  oFragmentRenderManager* manager_;
  ResourceObject* scope_;
};

struct ProjectileType {
  std::string name;
  std::string material;  // the name followed by "_Projectile"
  std::unique_ptr<IProjectileMaterialSet> set;
  uint32_t index = 0;  // in order of addition, from 0
};

// The instance of one projectile (52 bytes).
struct ProjectileInstance {
  float head[3];
  float tail[3];
  float values[3];  // age, scalar - scalar offset, scalar
  float colour[4];
};
static_assert(sizeof(ProjectileInstance) == 52, "projectile instance layout");

// The instance of one muzzle quad (32 bytes).
struct MuzzleInstance {
  float centre[4];  // x, y, z, age - the quad's time offset
  float values[4];  // age, time step, value G, value C
};
static_assert(sizeof(MuzzleInstance) == 32, "muzzle instance layout");

struct MuzzleFlashEntry {
  oMatrix44 transform = oMatrix44::Identity();
  float age = 0.0f;
  const ProjectileVisualParams* params = nullptr;
};

// What a pass draws for: its render layer and bit, and the camera.
struct ProjectileScene {
  uint32_t layer = 0;
  uint32_t passBit = 0;
  oMatrix44 camera = oMatrix44::Identity();  // right, up, forward, position
  float viewProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// One recorded draw: indexed and instanced.
struct ProjectileDraw {
  bool muzzle = false;
  const ProjectileMaterial* material = nullptr;  // null for the muzzle effect
  uint32_t firstInstance = 0;                    // the stream-1 offset
  uint32_t instances = 0;
  uint32_t triangles = 0;
};

// The muzzle effect's camera values as the pass sets them.
struct MuzzleEffectValues {
  float viewProjection[16];
  float position[3], forward[3], up[3], right[3];
};

class ProjectileRenderer;

struct ProjectileEntry {
  SortKeyRecord link;
  float head[4];
  float forward[4];
  float start[4];
  float age;
  float scalar;
  const ProjectileVisualParams* params;
  const ProjectileType* type;
  const ProjectileMaterial* material = nullptr;
};
// The entry opens with its sort record (the key of its material is written
// there when the pass is prepared).
static_assert(std::is_standard_layout_v<ProjectileEntry> && offsetof(ProjectileEntry, link) == 0,
              "the sort record opens the entry");

struct ProjectilePassData {
  ProjectilePassData() = default;
  // Gives back the device instance buffers (through the deferred-release
  // list away from the device thread).
  ~ProjectilePassData();
  ProjectilePassData(const ProjectilePassData&) = delete;
  ProjectilePassData& operator=(const ProjectilePassData&) = delete;

  ProjectileScene* scene = nullptr;
  // Kept with their capacity from frame to frame; sorted once the pass is
  // prepared (no entry is added after that).
  std::vector<ProjectileEntry> entries;
  std::vector<const ProjectileEntry*> sorted;
  // The pass layer's material of each type by its index, looked up once a
  // preparation (a marker until then), and the group of its sort key.
  std::vector<const ProjectileMaterial*> typeMaterials;
  std::vector<uint32_t> typeGroups;
  // The sort keys of the preparation: each key's entry count, then its
  // next place in the sorted list; the groups in ascending key order.
  struct KeyGroup {
    uint32_t key;
    uint32_t count;
  };
  std::vector<KeyGroup> keyGroups;
  std::vector<uint32_t> groupOrder;
  std::vector<MuzzleFlashEntry> muzzles;
  uint32_t muzzleQuads = 0;
  // The instance buffers: grown to exactly what a pass needs, never shrunk.
  std::vector<uint8_t> instances;
  uint32_t instanceCapacity = 0;
  std::vector<uint8_t> muzzleInstances;
  uint32_t muzzleCapacity = 0;
  MuzzleEffectValues muzzleEffect{};
  // On a device: the dynamic instance buffers the pass draws from (made
  // with exactly the count a pass needs when the one held is smaller).
  o3dVertexBuffer* instanceBuffer = nullptr;
  o3dVertexBuffer* muzzleBuffer = nullptr;
};

// The built-in effects: the projectile effect's camera and texture
// parameters and the muzzle effect's camera parameters, with the index of
// each one's "SolidPass" technique. Only the muzzle's values are written:
// projectiles draw with their materials' effects.
struct ProjectileEffectBinder {
  enum Camera : uint32_t { kViewProjection, kPosition, kForward, kUp, kRight, kCameraParams };
  o3dxEffect* projectile = nullptr;
  o3dxEffect* muzzle = nullptr;
  const o3dxEffectParam* projectileParams[kCameraParams + 2] = {};  // the camera's, then both textures
  const o3dxEffectParam* muzzleParams[kCameraParams] = {};
  int32_t projectileTechnique = -1;
  int32_t muzzleTechnique = -1;
};

class ProjectileVisual {
 public:
  ProjectileVisual(ProjectileRenderer* renderer, const char* typeName, float scalar,
                   const ProjectileVisualParams* params);
  virtual ~ProjectileVisual();
  ProjectileVisual(const ProjectileVisual&) = delete;
  ProjectileVisual& operator=(const ProjectileVisual&) = delete;

  // Takes a beam light (falloff 5) and places it.
  void Attach(ILocationLighting* lighting);
  // The light along the streak: from position - length x forward to the
  // position, the interpolated colour, a range of at least 6.
  void UpdateLight();
  void Detach();
  // The visual's entry into the pass data of the scene.
  void Submit(ProjectileScene* scene) const;

  bool IsStopped() const { return stopped_ != 0; }
  BeamLightEntry* Light() const { return light_.Get(); }
  const ProjectileType* Type() const { return type_; }

  // Fields in the order renderer, type, scalar, record, flag, start,
  // transform, second transform, age, light: a submission reads three of
  // the object's four cache lines.
 private:
  ProjectileRenderer* renderer_;
  const ProjectileType* type_;
  float scalar_;
  const ProjectileVisualParams* params_;
  uint8_t stopped_ = 1;

 public:
  float start[4] = {0, 0, 0, 1};
  oMatrix44 transform = oMatrix44::Identity();
  oMatrix44 ownerTransform = oMatrix44::Identity();
  float age = 0.0f;

 private:
  LightHandle<BeamLightEntry> light_;
};

class ProjectileRenderer {
 public:
  static constexpr uint32_t kBaseVertexStride = 12;
  static constexpr uint32_t kMuzzleVertexStride = 8;
  static constexpr uint32_t kIndexCount = 18;
  static constexpr float kMinimumLightRange = 6.0f;
  static constexpr float kLightFalloff = 5.0f;

  // Without a device nothing is made there and the draws are only
  // recorded; without an effect system the muzzle flashes are not drawn on
  // the device.
  ProjectileRenderer(uint32_t layer, IProjectileMaterials* materials, const void* resource, o3dDevice* device = nullptr,
                     o3dxEffectSystem* effects = nullptr);
  ~ProjectileRenderer();
  ProjectileRenderer(const ProjectileRenderer&) = delete;
  ProjectileRenderer& operator=(const ProjectileRenderer&) = delete;

  // The type of the name, added on first use.
  ProjectileType* FindOrAddType(const char* name);
  // Frame start: the material set of every type that has none.
  void PrepareMaterials();
  // The index buffer and both base meshes (on the device as well, with the
  // four declarations, each made only while missing; a failed lock leaves
  // its buffer missing); 1 once ready, 2 to be called again.
  uint32_t CreateResources();
  bool IsReady() const { return ready_; }
  // Where later frame starts take the types' material sets from.
  void SetMaterials(IProjectileMaterials* materials) { materials_ = materials; }

  ProjectilePassData* CreatePassData(ProjectileScene* scene);
  void DestroyPassData(ProjectileScene* scene);
  ProjectilePassData* PassData(const ProjectileScene* scene) const;
  // Orders the pass's projectiles by their material's sort key (those of
  // one key in submission order); the pass's bit when it has projectiles
  // or muzzle entries, else 0.
  uint32_t PreparePass(ProjectileScene* scene);
  // The draws of the pass (only in the renderer's layer). With a render
  // layer only the runs whose variant belongs to it are drawn (the muzzle
  // flashes in any). With a render context on a device the instances go
  // into the pass's device buffers and the draws are issued there; a
  // failed lock skips that part of the draw.
  std::vector<ProjectileDraw> DrawPass(ProjectileScene* scene, uint32_t passLayer, RenderContext* context = nullptr,
                                       const RenderLayer* variantLayer = nullptr);
  void ClearPassLists();
  // Muzzle entries (no submitter of its own: callers hand them in).
  void SubmitMuzzle(ProjectileScene* scene, const MuzzleFlashEntry& entry);

  // The static buffers' bytes.
  const std::vector<uint16_t>& Indices() const { return indices_; }
  const std::vector<uint8_t>& BaseVertices() const { return baseVertices_; }
  const std::vector<uint8_t>& MuzzleVertices() const { return muzzleVertices_; }
  const void* Resource() const { return resource_; }
  size_t TypeCount() const { return types_.size(); }
  // The device objects (null without a device or while missing).
  o3dIndexBuffer* IndexBuffer() const { return indexBuffer_; }
  o3dVertexBuffer* BaseVertexBuffer() const { return baseBuffer_; }
  o3dVertexBuffer* MuzzleVertexBuffer() const { return muzzleBuffer_; }
  // 0 projectile instances, 1 projectile base vertices, 2 muzzle
  // instances, 3 muzzle base vertices.
  o3dVertexDeclaration* Declaration(uint32_t which) const { return which < 4 ? declarations_[which] : nullptr; }
  const ProjectileEffectBinder& Effects() const { return binder_; }

  // One projectile's instance.
  static ProjectileInstance MakeInstance(const ProjectileEntry& entry);
  // The same instance written straight to out (52 bytes).
  static void WriteInstance(const ProjectileEntry& entry, uint8_t* out);
  // The quads of one muzzle entry (none for a quad count of 0 or less).
  static void MakeMuzzleQuads(const MuzzleFlashEntry& entry, std::vector<MuzzleInstance>* out);

 private:
  uint32_t layer_;
  IProjectileMaterials* materials_;
  const void* resource_;
  std::map<std::string, std::unique_ptr<ProjectileType>> types_;
  std::vector<std::unique_ptr<ProjectilePassData>> passes_;
  std::vector<uint16_t> indices_;
  std::vector<uint8_t> baseVertices_;
  std::vector<uint8_t> muzzleVertices_;
  bool ready_ = false;

  // The device side (all null without a device).
  bool CreateDeviceResources();
  void DrawProjectiles(ProjectilePassData* pass, RenderContext* context, const std::vector<ProjectileDraw>& runs);
  void DrawMuzzles(ProjectilePassData* pass, RenderContext* context, uint32_t instances);
  o3dDevice* device_;
  ProjectileEffectBinder binder_;
  o3dIndexBuffer* indexBuffer_ = nullptr;
  o3dVertexDeclaration* declarations_[4] = {};
  o3dVertexBuffer* baseBuffer_ = nullptr;
  o3dVertexBuffer* muzzleBuffer_ = nullptr;
};
