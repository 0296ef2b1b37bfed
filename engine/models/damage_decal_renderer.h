// DamageDecalRenderer: damage decals drawn as instanced boxes. A decal is a
// world transform (an oriented box) and two parameter vectors; decals are
// recorded in runs that share a box set (the renderer's unit cube, or a
// ring-buffered set of boxes a component rewrites, for trails) and up to
// two materials. Per pass the runs are keyed and sorted (depth-sorted runs
// split into one fragment per decal); each group of equal keys is drawn
// as one instanced draw of its box set, once more with the second
// material.
//
// Each group's instances go into transient vertices of the device context
// (stream slot 1). Made with a fragment render manager it is one of the
// manager's renderers, with a decal set per scene (SetOf), collected per
// view and pass kind, its registered decal sources flushed when a view
// begins, drawn by render layer, and the decals of depth-sorted runs drawn
// through its fragment callback.
//
// Threads: writers may be open on several threads at once (the open-writer
// count is atomic, box set indices are given under the renderer's lock);
// collect per view; drawing where the view's passes are recorded.
// Bad input: a box set whose buffers could not be made is not drawn; a
// failed ring lock leaves its entry empty for that frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include <map>
#include <memory>

#include "engine/models/instanced_model_renderer.h"
#include "engine/models/model2_draw.h"
#include "engine/renderer/fragment.h"
#include "engine/renderer/fragment_renderer.h"
#include "engine/renderer/raster_state_pair.h"
#include "src/core/platform/locks.h"

class o3dDevice;
class o3dIndexBuffer;
class o3dVertexBuffer;
class o3dVertexDeclaration;

struct DecalRecord {
  float world[16];  // three axis rows, then the position row
  float parameters[2][4];
};

// The 128-byte instance of a decal: the camera-relative transform's first
// three columns (three axis components and the translation component
// each), its inverse in the same form, the two parameter vectors.
struct DecalInstance {
  float columns[3][4];
  float inverseColumns[3][4];
  float parameters[2][4];
};
static_assert(sizeof(DecalInstance) == 128);

DecalInstance MakeDecalInstance(const DecalRecord& record, const float camera[3]);

// The 36 indices of box b of a box set.
void WriteBoxIndices(uint32_t box, uint16_t out[36]);
extern const float kDecalUnitCube[8][3];

class DecalBoxSet {
 public:
  struct Entry {
    o3dVertexBuffer* buffer = nullptr;
    uint32_t boxes = 0;
    void* locked = nullptr;
    bool isLocked = false;
  };

  DecalBoxSet(o3dDevice* device, o3dVertexDeclaration* declaration, uint32_t boxCapacity, uint32_t callerValue,
              uint32_t ringSize, const float sphere[4]);
  ~DecalBoxSet();
  DecalBoxSet(const DecalBoxSet&) = delete;
  DecalBoxSet& operator=(const DecalBoxSet&) = delete;

  // Maps the entry at the write position (mode 3 with more than one ring
  // entry, else 2); null when the lock fails.
  void* LockForWrite();
  // Eight corners of box b as half floats (w = 1) into the locked entry.
  void WriteBoxCorners(uint32_t box, const float corners[8][3]);
  // The eight 44-byte trail vertices of box b into the locked entry (a set
  // of the trail declaration). Vertex c: vector 0 = (corner c, face kind
  // 0-5: +x, -x, +y, -y, +z, -z); vectors 1-4 = the corner's two
  // coordinates across its face (in x, y, z order) paired with the box's
  // extra values {extra[i][0], extra[i][1]}; the word copied as it is.
  void WriteTrailBox(uint32_t box, const float corners[8][3], const uint8_t faceKinds[8], const float extra[4][2],
                     uint32_t word);
  // Unlocks, keeps the count, advances the write position; the entry just
  // committed is the one drawn.
  void Commit(uint32_t boxes);

  bool Built() const { return built_; }
  int32_t DrawPosition() const { return drawPosition_; }
  uint32_t WritePosition() const { return writePosition_; }
  const Entry& DrawnEntry() const { return ring_[drawPosition_ < 0 ? 0 : drawPosition_]; }
  o3dIndexBuffer* IndexBuffer() const { return indices_; }
  uint32_t VerticesPerEntry() const { return boxCapacity_ * 8; }
  uint32_t LastLockMode() const { return lastLockMode_; }
  const float* Sphere() const { return sphere_; }
  o3dVertexDeclaration* Declaration() const { return declaration_; }

  uint32_t frameIndex = 0;
  uint32_t frameStamp = 0;

 private:
  o3dVertexDeclaration* declaration_;
  o3dIndexBuffer* indices_ = nullptr;
  std::vector<Entry> ring_;
  uint32_t boxCapacity_;
  uint32_t callerValue_;
  uint32_t writePosition_ = 0;
  int32_t drawPosition_ = -1;
  uint32_t lastLockMode_ = 0;
  float sphere_[4];
  bool built_ = false;
};

struct DecalFragment {
  uint32_t key = 0;
  DecalBoxSet* boxSet = nullptr;
  const InstancedRenderObject* renderObject = nullptr;
  uint32_t passRecord = 0;
  const Model2Material* bindingA = nullptr;
  const Model2Material* bindingB = nullptr;
  const Model2MaterialPass* materialA = nullptr;
  const Model2MaterialPass* materialB = nullptr;
  uint32_t passMask = 0;
  uint32_t techniquePass = 0;
  uint32_t first = 0;
  uint32_t end = 0;
  float bounds[4] = {0, 0, 0, 0};
};

// One per renderer and view.
struct DecalSet {
  // The camera position of the view being drawn (the manager's frame).
  float camera[3] = {0.0f, 0.0f, 0.0f};
  std::vector<DecalFragment> fragments;
  std::vector<DecalRecord> decals;
  std::vector<DecalFragment> sorted;
  std::vector<DecalFragment> depthSorted;  // one per decal (first = the decal)
  oLockable lock;                          // writers of several threads
};

class DamageDecalRenderer;

// A component that rewrites decal geometry: flushed before a view's decals
// are drawn (a trail commits its box ring there).
class DamageDecalSource {
 public:
  virtual ~DamageDecalSource() = default;
  virtual void FlushDecals(DamageDecalRenderer* renderer) = 0;

 private:
  friend class DamageDecalRenderer;
  DamageDecalSource* next_ = nullptr;
};

struct DecalWriter {
  DamageDecalRenderer* renderer;
  DecalSet* set;
  uint32_t passMask;
  const std::vector<DecalBoxSet*>* boxSets;
  uint32_t boxSetIndex;
  const Model2Material* bindingA;
  const Model2Material* bindingB;
  const InstancedRenderObject* renderObject;
  uint32_t first;
  std::vector<DecalRecord> decals;
};

class DamageDecalRenderer : public FragmentRenderer {
 public:
  // Registers in the manager's first free renderer slot when one is given.
  explicit DamageDecalRenderer(o3dDevice* device, oFragmentRenderManager* manager = nullptr);
  ~DamageDecalRenderer() override;
  DamageDecalRenderer(const DamageDecalRenderer&) = delete;
  DamageDecalRenderer& operator=(const DamageDecalRenderer&) = delete;

  // 1 when ready, 2 when the box set or its declarations failed, 3 when
  // the instance declaration could not be made.
  uint32_t CreateResources();

  DecalWriter* BeginDecals(DecalSet* set, uint32_t boxSetIndex, const Model2Material* a, const Model2Material* b,
                           const InstancedRenderObject* renderObject, uint32_t passMask,
                           const std::vector<DecalBoxSet*>* boxSets);
  void AddDecal(DecalWriter* writer, const DecalRecord& decal);
  void EndDecals(DecalWriter* writer);

  void RegisterSource(DamageDecalSource* source);
  void UnregisterSource(DamageDecalSource* source);
  // Calls every registered source.
  void FlushSources();

  void BeginFrame();
  void EndFrame(DecalSet* const* sets, uint32_t count);
  uint32_t Collect(DecalSet* set, const Model2PassDescription& pass);
  void Draw(DecalSet* set, uint32_t techniquePass, const float camera[3], Model2DrawTarget* target);
  void DrawDepthSorted(DecalSet* set, const float camera[3], Model2DrawTarget* target);

  // The manager's frame cycle.
  void BeginSubmission() override { BeginFrame(); }
  void EndSubmission() override { frameOpen_ = false; }
  void ReleaseFrameItems() override {}
  // Creates the resources and attaches to the manager's scenes; false
  // unless they are ready.
  bool Initialise() override;
  void BeginFrame(o3dDevice* device, o3dDeviceContext* context) override { (void)device, (void)context; }
  uint32_t PrepareItems(FragmentScene* scene, PassKind* passKind) override;
  // Flushes the sources.
  void BeginView(FragmentScene* scene, PassKind* passKind, o3dDevice* device) override;
  void DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t jobIndex,
                 RenderContext* context) override;
  void EndFrame() override;
  bool DrawOnWorkers() override { return false; }
  void OnSceneAdded(FragmentScene* scene) override;
  void OnSceneRemoved(FragmentScene* scene) override;
  DecalSet* SetOf(FragmentScene* scene) const;
  void SetDrawTarget(Model2DrawTarget* target) { drawTarget_ = target; }
  static Fragment* DrawFragmentRun(void* user, Fragment* fragment, RenderContext* context);
  const RasterStatePair& RasterStates() const { return rasterStates_; }

  o3dDevice* Device() const { return device_; }
  uint32_t OpenWriters() const { return openWriters_.load(); }
  uint32_t Frame() const { return frame_; }
  uint32_t BoxSetsThisFrame() const { return boxSetCounter_; }
  const std::vector<DecalBoxSet*>& OwnBoxSets() const { return ownSets_; }
  o3dVertexDeclaration* InstanceDeclaration() const { return instanceDeclaration_; }
  o3dVertexDeclaration* TrailDeclaration() const { return trailDeclaration_; }

 private:
  // Writes the instances of a group of fragments into transient vertices
  // (slot 1) and draws it; a group without space is skipped with slot 1
  // unbound.
  void DrawInstances(const DecalSet& set, const DecalFragment* const* group, size_t count, const float camera[3],
                     Model2DrawTarget* target);
  void DrawGroup(const DecalFragment& f, uint32_t instances, Model2DrawTarget* target);

  o3dDevice* device_;
  o3dVertexDeclaration* instanceDeclaration_ = nullptr;
  o3dVertexDeclaration* cubeDeclaration_ = nullptr;
  o3dVertexDeclaration* trailDeclaration_ = nullptr;
  RasterStatePair rasterStates_;
  uint32_t frame_ = 1;
  uint32_t boxSetCounter_ = 0;
  std::atomic<uint32_t> openWriters_{0};
  oLockable lock_;
  std::vector<DecalBoxSet*> ownSets_;
  size_t drawPosition_ = 0;
  bool frameOpen_ = false;
  bool frameClosed_ = false;
  DamageDecalSource* sources_ = nullptr;
  std::map<FragmentScene*, std::unique_ptr<DecalSet>> sets_;
  FragmentCallbackRecord fragmentCallback_{};
  Model2DrawTarget* drawTarget_ = nullptr;
};
