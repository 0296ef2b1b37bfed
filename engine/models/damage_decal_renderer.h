// DamageDecalRenderer: damage decals drawn as instanced boxes. A decal is a
// world transform (an oriented box) and two parameter vectors; decals are
// recorded in runs that share a box set (the renderer's unit cube, or a
// ring-buffered set of boxes a component rewrites, for trails) and up to
// two materials. Per pass the runs are keyed and sorted (depth-sorted runs
// split into one fragment per decal); each group of equal keys is drawn
// as one instanced draw of its box set, once more with the second
// material.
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

#include "engine/models/instanced_model_renderer.h"
#include "engine/models/model2_draw.h"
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
  std::vector<DecalFragment> fragments;
  std::vector<DecalRecord> decals;
  std::vector<DecalFragment> sorted;
  std::vector<DecalFragment> depthSorted;  // one per decal (first = the decal)
  oLockable lock;                          // writers of several threads
};

class DamageDecalRenderer;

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

class DamageDecalRenderer {
 public:
  explicit DamageDecalRenderer(o3dDevice* device);
  ~DamageDecalRenderer();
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

  void BeginFrame();
  void EndFrame(DecalSet* const* sets, uint32_t count);
  uint32_t Collect(DecalSet* set, const Model2PassDescription& pass);
  void Draw(DecalSet* set, uint32_t techniquePass, const float camera[3], Model2DrawTarget* target);
  void DrawDepthSorted(DecalSet* set, const float camera[3], Model2DrawTarget* target);

  uint32_t OpenWriters() const { return openWriters_.load(); }
  uint32_t Frame() const { return frame_; }
  uint32_t BoxSetsThisFrame() const { return boxSetCounter_; }
  const std::vector<DecalBoxSet*>& OwnBoxSets() const { return ownSets_; }
  o3dVertexDeclaration* InstanceDeclaration() const { return instanceDeclaration_; }
  o3dVertexBuffer* InstanceBuffer() const { return instanceBuffer_; }

 private:
  // Writes the group's instances into the instance buffer; the first
  // instance's element, or -1 when it could not be written.
  int64_t WriteInstances(const DecalSet& set, const DecalFragment* group, size_t count, const float camera[3],
                         uint32_t* written);
  void DrawGroup(const DecalFragment& f, uint32_t instances, uint32_t firstInstance, Model2DrawTarget* target);

  o3dDevice* device_;
  o3dVertexDeclaration* instanceDeclaration_ = nullptr;
  o3dVertexDeclaration* cubeDeclaration_ = nullptr;
  o3dVertexDeclaration* trailDeclaration_ = nullptr;
  o3dVertexBuffer* instanceBuffer_ = nullptr;
  uint32_t instanceOffset_ = 0;
  uint32_t frame_ = 1;
  uint32_t boxSetCounter_ = 0;
  std::atomic<uint32_t> openWriters_{0};
  oLockable lock_;
  std::vector<DecalBoxSet*> ownSets_;
  size_t drawPosition_ = 0;
  bool frameOpen_ = false;
  bool frameClosed_ = false;
};
