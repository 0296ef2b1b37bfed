// Beams of beam weapons and beam-like ship components: each beam is a
// BeamVisual its owner starts, advances, moves and stops; the BeamRenderer
// keeps, for every pass, a BeamEntry per beam that computes the beam's look
// along a four-phase envelope of its time (width, colour, fourth value),
// drives a beam light and a particle effect at its origin, and writes one
// 80-byte instance. Each frame the owners hand their instances to the pass
// data, which batches them by item and variant (shared textures and
// constants) and draws each batch as instanced quads of the beam effect.
//
//   BeamVisualParams  the block of the item data (252 bytes; for weapon
//                     modes 0 and 1 it starts 8 bytes into the record,
//                     whose second float is the duration in mode 1);
//   IBeamTextures     the item data's textures by name (the pipeline's
//                     ItemDataBeamTextures: "<name>:tex" in the scope of
//                     the item's data unit).
//
// A visual holds a counted handle on its item. Its texture records hold
// another, a reference on the item's data unit from the first pass update
// on, and one use of each texture once found; a record no batch used in a
// frame gives all three back at the next pass update, as does every record
// when its pass data or the renderer goes. A texture use given back on a
// thread other than the device's waits on the device's deferred-release
// list.
//
// Draws are recorded: a pass answers the batches it would draw with the
// effect's values and the instance bytes. The common vertices stay charged
// to the memory accounting while the renderer holds them; each drawn
// batch's instances are charged for the length of its draw.
//
// Threads: each pass's data belongs to its own job; the visuals and the
// advance run on the game thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/render_feature_targets.h"
#include "engine/streaming/memory_charge.h"
#include "galaxy/bodyrender/light_entries.h"
#include "game/interfaces/item_database.h"
#include "game/particles/location_particle.h"
#include "game/weapons/impacts/weapon_system_hubs.h"
#include "src/core/maths/matrix.h"

class ILocationLighting;
class ILocationParticles;
class o3dTexture;

struct BeamVisualParams {
  uint32_t beamsTexture;  // text slots
  uint32_t cloudTexture;
  float f1, f2, f3;
  float w0, w1, w2;
  float overrideWidth;
  float i4z;
  float v0, v1, v2;
  float lightIntensity;
  float lightFalloff;
  float lightRange;
  float c0[4], c1[4], c2[4];
  float overrideColour[4];
  float startDelay;
  float delaySwell;
  float i4x;
  uint32_t particleEffect;  // text slot
  float effectStart, effectEnd;
  uint32_t unread152;
  float endWeight;
  float startWeight;
  float i4y;
  float cloudUV[4];
  float cloudScroll;
  float cloudScale;
  float coreUV[4];
  float coreScroll;
  float coreScale;
  float edgeUV[4];
  float edgeScroll;
  float edgeScale;
  float featherRadius;
  float featherSize[2];
};
static_assert(sizeof(BeamVisualParams) == 252 && offsetof(BeamVisualParams, c0) == 64 &&
                  offsetof(BeamVisualParams, startDelay) == 128 && offsetof(BeamVisualParams, particleEffect) == 140 &&
                  offsetof(BeamVisualParams, endWeight) == 156 && offsetof(BeamVisualParams, cloudUV) == 168 &&
                  offsetof(BeamVisualParams, featherRadius) == 240,
              "beam visual block layout");

// The block when `bytes` hold it and its floats are finite; null with the
// reason otherwise.
const BeamVisualParams* CheckBeamVisualParams(const void* data, size_t bytes, const char** reason);

struct BeamInstance {
  float end[4];    // end point, end weight
  float start[4];  // start point, start weight (1 with the variant flag)
  float shape[4];  // beam time, length, width, fourth value
  float colour[4];
  float extra[4];  // 5 with the second flag else I4x, I4y, I4z, camera distance
};
static_assert(sizeof(BeamInstance) == 80, "beam instance layout");

// Where texture records find their textures.
class IBeamTextures {
 public:
  // The texture of the name among the resources of the item's data, with
  // one use for the caller; null while the data has not loaded or when it
  // holds no such texture.
  virtual o3dTexture* Find(const ItemDataRef& data, const char* texture) = 0;
  // Gives back a use Find handed out (any thread).
  virtual void Release(o3dTexture* texture) = 0;

 protected:
  ~IBeamTextures() = default;
};

// The textures of the item data's own scope: the "Texture" resource
// "<name>:tex" as the data unit's scope resolves it, once loaded. A use
// given back away from the device thread waits on the device's
// deferred-release list.
class ItemDataBeamTextures final : public IBeamTextures {
 public:
  o3dTexture* Find(const ItemDataRef& data, const char* texture) override;
  void Release(o3dTexture* texture) override;
};

struct BeamScene {
  bool enabled = true;
  uint32_t layerMask = ~0u;
  uint32_t passBit = 0;
  float camera[3] = {};
  float viewProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

class BeamRenderer;

class BeamVisual {
 public:
  // Modes 0 and 1 (weapons; the block 8 bytes into the record) or 2
  // (components; the record is the block, no variant).
  // The visual holds a use of the item's handle until it goes.
  BeamVisual(BeamRenderer* renderer, ILocationLighting* lighting, ILocationParticles* particles, ItemHandle item,
             const void* record, uint32_t mode, float duration, bool variant);
  virtual ~BeamVisual();
  BeamVisual(const BeamVisual&) = delete;
  BeamVisual& operator=(const BeamVisual&) = delete;

  void Start();
  void Update();
  // False always; removes the beam when it runs.
  bool Stop();
  void Submit(BeamScene* scene);

  const BeamVisualParams* Params() const { return params_; }
  // Modes 0 and 2: the given duration; mode 1: the record's second float.
  float Duration() const;
  bool IsStopped() const { return stopped_ != 0; }
  const ItemHandle& Item() const { return item_; }
  // False once its renderer has gone (it is then drawn nowhere).
  bool HasRenderer() const { return renderer_ != nullptr; }

  uint8_t overrideFlag = 0;
  uint8_t secondFlag = 0;
  float time = 0.0f;
  oMatrix44 origin = oMatrix44::Identity();
  oMatrix44 target = oMatrix44::Identity();

 private:
  friend class BeamRenderer;
  friend struct BeamEntry;
  friend struct BeamPassData;
  BeamRenderer* renderer_;
  ILocationLighting* lighting_;
  ILocationParticles* particles_;
  ItemHandle item_;
  std::string itemName_;
  const uint8_t* record_;
  const BeamVisualParams* params_;
  uint32_t mode_;
  float duration_;
  bool variant_;
  uint8_t stopped_ = 1;
  std::string beamsTexture_, cloudTexture_, particleEffect_;
};

struct BeamEntry {
  BeamVisual* visual = nullptr;
  LightHandle<BeamLightEntry> light;
  BeamInstance instance{};
  float cameraDistance = 0.0f;
  LocationParticleRef particle;

  void Update(const float camera[3]);
  void ControlEffect();
};

// One texture of one item. The item's handle is held from the start, the
// data reference from state 1 and one use of the texture in state 2.
struct BeamTextureRecord {
  BeamTextureRecord() = default;
  ~BeamTextureRecord() { Release(); }
  BeamTextureRecord(const BeamTextureRecord&) = delete;
  BeamTextureRecord& operator=(const BeamTextureRecord&) = delete;
  // Gives back the texture to the source that found it and the data
  // reference.
  void Release();

  uint32_t state = 0;  // 0 new, 1 data referenced, 2 texture found
  std::string item, texture;
  ItemHandle handle;
  ItemDataRef data;
  o3dTexture* found = nullptr;
  IBeamTextures* source = nullptr;  // where found came from
  float idle = 0.0f;
};

struct BeamBatch {
  BeamTextureRecord* beams = nullptr;
  BeamTextureRecord* cloud = nullptr;
  const BeamVisualParams* params = nullptr;
  std::vector<BeamInstance> instances;
};

// The effect's values of one drawn batch.
struct BeamDraw {
  std::string item;
  bool variant = false;
  const o3dTexture* beamsTexture = nullptr;
  const o3dTexture* cloudTexture = nullptr;
  float scroll = 0.0f;
  float uvScrollSpeeds[3] = {};
  float colourScales[3] = {};
  float cloudUV[4] = {}, coreUV[4] = {}, edgeUV[4] = {};
  float featherRadius = 0.0f;
  float featherSize[2] = {};
  float camera[3] = {};
  std::vector<BeamInstance> instances;
  uint32_t quads = 1;
};

struct BeamPassData {
  using Key = std::pair<std::string, bool>;
  BeamRenderer* renderer = nullptr;
  BeamScene* scene = nullptr;
  std::vector<std::pair<BeamVisual*, std::unique_ptr<BeamEntry>>> entries;
  std::map<Key, BeamBatch> batches;
  std::vector<std::unique_ptr<BeamTextureRecord>> pending, resolved;
  uint32_t binders = 0;
  float passTime = 0.0f;
  uint8_t passTimeMode = 0;

  BeamEntry* Find(const BeamVisual* visual) const;
  BeamEntry* CreateEntry(BeamVisual* visual);
  void CollectBeam(BeamVisual* visual);
  void Prepare(IBeamTextures* textures);
  std::vector<BeamDraw> Draw() const;
  bool Holds(uint32_t layerBit) const {
    return scene != nullptr && scene->enabled && (scene->layerMask & layerBit) != 0;
  }

 private:
  BeamTextureRecord* Record(const BeamVisual& visual, const std::string& texture);
};

// The weapons' frame-end callback advances it (through the weapon visuals
// render service's IBeamRenderer); the "EnableBeamLights" setting switches
// its beam lights (IBeamLightTarget).
class BeamRenderer final : public IBeamLightTarget {
 public:
  static constexpr float kScrollRate = 30.0f;
  static constexpr float kScrollWrap = 10000000.0f;
  static constexpr float kPassTimeWrap = 1000000.0f;
  static constexpr float kIdleLimit = 1e-6f;
  // "BeamViewCommonVertices": four vertices of four floats and one float.
  static constexpr uint32_t kCommonVertexCount = 4;
  static constexpr uint16_t kCommonVertexStride = 20;

  BeamRenderer(uint32_t layer, IBeamTextures* textures);
  virtual ~BeamRenderer();
  BeamRenderer(const BeamRenderer&) = delete;
  BeamRenderer& operator=(const BeamRenderer&) = delete;

  // The common vertices (four of four floats and one float), charged to
  // the memory accounting when made; 1 once made.
  uint32_t CreateResources();
  const std::vector<float>& CommonVertices() const { return common_; }
  const MemoryCharge& CommonVertexCharge() const { return commonCharge_; }

  BeamPassData* CreatePassData(BeamScene* scene);
  void DestroyPassData(BeamScene* scene);
  BeamPassData* PassData(const BeamScene* scene) const;

  void AddBeam(BeamVisual* visual);
  void RemoveBeam(BeamVisual* visual);
  void UpdateBeam(BeamVisual* visual);
  void Advance(float dt);
  void SetBeamLightsEnabled(bool on) override { beamLights_ = on ? 1 : 0; }
  void SetPassTimeMode(uint8_t on);
  // Where later pass updates look the textures up.
  void SetTextures(IBeamTextures* textures) { textures_ = textures; }

  // The pass's bit when its scene holds the layer and it has a batch.
  uint32_t PreparePass(BeamScene* scene) const;
  void UpdatePass(BeamScene* scene);
  std::vector<BeamDraw> DrawPass(BeamScene* scene, uint32_t passLayer) const;
  // Empties every pass's batches.
  void EndPass();

  uint8_t BeamLightsEnabled() const { return beamLights_; }
  float ScrollOffset() const { return scroll_; }
  // Expires when the renderer goes (for holders of its address that may
  // outlive it).
  std::weak_ptr<const int> Liveness() const { return alive_; }
  uint32_t LayerBit() const { return 1u << (layer_ % 32); }
  size_t BeamCount() const { return visuals_.size(); }

 private:
  friend struct BeamPassData;
  uint32_t layer_;
  IBeamTextures* textures_;
  std::vector<BeamVisual*> visuals_;
  std::vector<std::unique_ptr<BeamPassData>> passes_;
  std::vector<float> common_;
  MemoryCharge commonCharge_;
  uint8_t beamLights_ = 1;
  uint8_t passTimeMode_ = 0;
  float scroll_ = 0.0f;
  std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};
