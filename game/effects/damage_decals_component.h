// The scene's single damage decals: one ring of 35 decals per owner that
// carries marks, from a pool of rings sized by the graphics quality. Each
// decal lives in its owner's space and is drawn every frame with the
// owner's current transform as one instance of its kind's batch.
//   DecalKindSettings   the four kinds' sizes, merge threshold and atlas
//                       cell count, read from the construction data (an
//                       eight-byte header, then four 32-byte records);
//   SingleDecalRing     an owner's ring: the oldest decal of a full ring is
//                       overwritten;
//   DamageDecalsService the rings, their owners by kind, eviction of the
//                       owner farthest from the camera, and the instances.
//
// Decal trails (the accumulated decals): each owner with trails holds one
// group of five trails per kind, from a pool of groups sized like the rings
// and evicted the same way; a trail keeps its ten newest points and draws
// the segments between them as boxes along the owner's surface. Taking a
// group away orphans the handles that still feed it (they ignore further
// points and wait in the orphan list until released).
//
// A hit close enough to an active decal of the same direction renews that
// decal's time instead of adding one (the merge threshold; 1.0 or more
// turns merging off).
//
// Each kind draws with four materials: single decals with A and B, trails
// with C and D (the kind record names them; they are resolved in the
// "Decals" item's data and held as material instances until teardown).
//
// Threads: game thread, within the frame phases; no locks.
// Bad input: construction data that is short, holds a value that is not
// finite or an atlas of no cells is refused: the log says
// "Decals '<name>': <reason>" and the service draws nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "game/interfaces/damage_decals.h"

class MaterialInstance;
class ReadinessReporter;
struct DecalSet;

struct DecalKindSettings {
  float sizeMinimum = 1.0f;
  float sizeMaximum = 1.0f;
  float mergeThreshold = 1.0f;
  uint16_t atlasCells = 1;
};

// A kind's materials: single decals draw with a and b, trails with c and
// d; null where the name is empty or the material is not usable.
struct DecalKindMaterials {
  MaterialInstance* singleA = nullptr;
  MaterialInstance* singleB = nullptr;
  MaterialInstance* trailC = nullptr;
  MaterialInstance* trailD = nullptr;
};

// The random values of the decal service.
class IDecalRandom {
 public:
  virtual float Uniform(float low, float high) = 0;
  // Uniform in [0, bound).
  virtual uint32_t Below(uint32_t bound) = 0;

 protected:
  ~IDecalRandom() = default;
};

struct SingleDamageDecal {
  float position[3];
  float first[3];
  float second[3];
  float atlas[4];
  float angle;
  float size;
  float time;
  uint8_t active;
};

struct SingleDecalRing {
  static constexpr uint32_t kCapacity = 35;
  SingleDamageDecal decals[kCapacity] = {};
  uint32_t next = 0;
  DamageDecalOwner* owner = nullptr;
};

// One drawn decal: three scaled axis rows and the position (w 1), the
// atlas rectangle, then (age, owner position x, y, z).
struct SingleDecalInstance {
  float rows[16];
  float atlas[4];
  float age[4];
};

struct DecalTrailPoint {
  float position[3];
  float normal[3];
  float tangent[3];
  float time;
  uint8_t active;
  uint32_t face;
};

// One drawn trail segment: the eight box corners (a - T w + N w, a + T w +
// N w, b - T w + N w, b + T w + N w, then the four with - N w), the four
// texture coordinates, the age and a's face index.
struct DecalTrailSegment {
  float corners[8][3];
  float uv[4][2];
  float age;
  uint32_t face;
};

// The recorded contents of a trail's dynamic mesh.
struct DecalTrailMesh {
  std::vector<DecalTrailSegment> segments;
  uint32_t segmentCount = 0;
};

class DamageDecalsService;

// The decal batch renderer the marks are drawn through: a batch of
// instances (four rows, a rectangle and an extra value each) with two
// materials in a render layer, over the unit box or a trail's mesh, into
// the decal set of the view being submitted (DecalBatchRenderer serves it
// over the models' decal renderer).
class IDecalBatchRenderer {
 public:
  class Writer {
   public:
    virtual void Add(const float rows[16], const float rect[4], const float extra[4]) = 0;

   protected:
    ~Writer() = default;
  };
  // Null when no batch can be begun. The second word is 0 and the sixth -1
  // for every batch the decals begin.
  virtual Writer* Begin(DecalSet* view, uint32_t zero, MaterialInstance* first, MaterialInstance* second,
                        uint32_t layer, int32_t minusOne, const DecalTrailMesh* mesh) = 0;
  virtual void End(Writer* writer) = 0;

 protected:
  ~IDecalBatchRenderer() = default;
};

struct DecalTrail {
  static constexpr uint32_t kCapacity = 10;
  DecalTrailPoint points[kCapacity] = {};
  uint32_t writeIndex = 0;
  std::unique_ptr<DecalTrailMesh> mesh;
  const float* clock = nullptr;
  uint8_t active = 0;
  uint32_t startIndex = 0;
  float size[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t capacity = kCapacity;

  // Adds the point (owner space) at the time.
  void AddPoint(const float position[3], const float normal[3], float time);
  // Writes the mesh's segments (nothing without a mesh).
  void BuildMesh() const;
  void ClearPoints();
  // The first of +Y, -Z, -Y, +Z, +X, -X whose dot with the normal exceeds
  // 0.9; 0 when none does.
  static uint32_t FaceIndex(const float normal[3]);

 private:
  void Write(const float position[3], const float normal[3], const float tangent[3], float time);
};

class DecalTrailHandleImpl;

struct DecalTrailGroup {
  static constexpr uint32_t kTrails = 5;
  uint32_t trailCount = kTrails;
  uint32_t nextTrail = 0;
  DamageDecalOwner* owner = nullptr;
  DecalTrail trails[kTrails];
  std::unordered_map<DecalTrailHandleImpl*, DecalTrail*> handles;
};

// One drawn trail of a kind: the owner's three rotation rows (w 0) and its
// position (w 1), the rectangle slot (333, 555, 555, 333), then (0, owner
// position x, y, z), and the trail's mesh.
struct DecalTrailInstance {
  float rows[16];
  float rect[4];
  float extra[4];
  const DecalTrailMesh* mesh;
};

class DecalTrailHandleImpl final : public DecalTrailHandle {
 public:
  DecalTrailHandleImpl(DamageDecalsService* service, DamageDecalOwner* owner, int32_t* counter);

  void AddPoint(const oVector4& position, const oVector4& normal, const oVector4& unused) override;
  void AddPointWorld(const oVector4& position, const oVector4& normal) override;
  bool IsOrphaned() const override { return orphaned_ != 0; }
  DamageDecalOwner* GetOwner() const override { return owner_; }

  void Orphan() { orphaned_ = 1; }
  // The service went first: the handle lets go of it.
  void Forget() { service_ = nullptr; }

 private:
  ~DecalTrailHandleImpl() override;
  void Destroy() override;

  DamageDecalsService* service_;
  DamageDecalOwner* owner_;
  uint8_t orphaned_ = 0;
  int32_t* counter_;
};

class DamageDecalsService final : public IDamageDecals {
 public:
  static constexpr uint32_t kKinds = 4;
  static constexpr size_t kDataBytes = 8 + kKinds * 32;

  explicit DamageDecalsService(IDecalRandom* random) : random_(random) {}
  ~DamageDecalsService();
  DamageDecalsService(const DamageDecalsService&) = delete;
  DamageDecalsService& operator=(const DamageDecalsService&) = delete;

  // Reads the construction data; false (logged under the name, nothing
  // drawn) when it is refused.
  bool ReadSettings(const void* data, size_t size, const char* name);
  const DecalKindSettings& Settings(uint32_t kind) const { return settings_[kind]; }
  // The kind's four material names from the construction data (null where
  // the slot is empty or the data was refused), in the order A, B, C, D.
  const char* MaterialName(uint32_t kind, uint32_t slot) const;
  // Takes the kind's material instances (one reference each); the old ones
  // are released.
  void SetMaterials(uint32_t kind, const DecalKindMaterials& materials);
  const DecalKindMaterials& Materials(uint32_t kind) const { return materials_[kind]; }
  // Gives back every kind's material instances.
  void ReleaseMaterials();

  void RemoveOwner(const DamageDecalOwner* owner) override;
  void AddSingleDamageDecal(const oVector4& position, const oVector4& first, const oVector4& second,
                            DamageDecalOwner* owner) override;

  // The quality level: the ring pool's size and the enabled flag. A
  // smaller pool keeps the owners nearest the camera.
  void SetQuality(uint32_t rings, bool enabled);
  void SetCameraPosition(const oVector4& position) { camera_ = position; }
  // The clock, and a mesh for every active trail that has none.
  void FrameUpdate(float dt);
  float Clock() const { return clock_; }

  // The instances of one kind's batch; empty when the kind has no owner or
  // decals are off.
  std::vector<SingleDecalInstance> DrawKind(uint32_t kind) const;

  DecalTrailHandle* CreateDecalTrail(DamageDecalOwner* owner, int32_t* counter) override;
  // The trail group pool's size: the nearest owners keep theirs, the others'
  // handles are orphaned.
  void SetTrailPool(uint32_t groups);
  // The trails of one kind, their meshes filled (after the single decals).
  std::vector<DecalTrailInstance> DrawTrails(uint32_t kind) const;
  const DecalTrailGroup* TrailGroupOf(const DamageDecalOwner* owner) const;
  // One render submission (nothing while decals are off): per kind, one
  // batch of its single decals with materials A and B when it has owners
  // with rings (a batch that cannot be begun skips the kind, trails and
  // all), then one batch per active trail with materials C and D and the
  // trail's mesh.
  void Draw(IDecalBatchRenderer& batches, DecalSet* view, uint32_t layer) const;
  const std::vector<DecalTrailHandleImpl*>& OrphanedTrails() const { return m_orphanedTrails; }
  uint32_t TrailGroupsInUse() const { return groupsInUse_; }

  // The handles' calls.
  void AddTrailPoint(DecalTrailHandleImpl* handle, DamageDecalOwner* owner, const float position[3],
                     const float normal[3]);
  void ReleaseTrail(DecalTrailHandleImpl* handle);

  // Teardown: not ready while any kind still has owners with single decals
  // or trails (kind by kind, singles first), then while an orphaned trail
  // handle is still held; then both pools are emptied and the materials
  // given back.
  bool ShutdownReady(ReadinessReporter& reporter);

  const std::vector<SingleDecalRing>& Rings() const { return rings_; }
  uint32_t RingsInUse() const { return ringsInUse_; }
  size_t OwnerCount(uint32_t kind) const { return singles_[kind].size(); }
  const SingleDecalRing* RingOf(const DamageDecalOwner* owner) const;

 private:
  SingleDecalRing* RingFor(DamageDecalOwner* owner, uint32_t kind);
  float DistanceSquared(const DamageDecalOwner* owner) const;
  static void Clear(SingleDecalRing& ring);
  DecalTrailGroup* GroupFor(DamageDecalOwner* owner, uint32_t kind);
  DecalTrailGroup* FindGroup(const DamageDecalOwner* owner);
  // Every handle of the group orphaned; the owner's map entry goes.
  void OrphanGroup(DecalTrailGroup& group);
  static void EmptyGroup(DecalTrailGroup& group);

  IDecalRandom* random_;
  bool valid_ = false;
  bool enabled_ = true;
  DecalKindSettings settings_[kKinds];
  const char* names_[kKinds][4] = {};
  DecalKindMaterials materials_[kKinds];
  std::unordered_map<const DamageDecalOwner*, uint32_t> singles_[kKinds];
  std::vector<SingleDecalRing> rings_;
  uint32_t ringsInUse_ = 0;
  float clock_ = 0.0f;
  oVector4 camera_ = oVector4::Zero();
  std::unordered_map<const DamageDecalOwner*, uint32_t> m_accumulatedDecals[kKinds];
  std::vector<std::unique_ptr<DecalTrailGroup>> groups_;
  uint32_t groupsInUse_ = 0;
  std::vector<DecalTrailHandleImpl*> m_orphanedTrails;
  // Every handle still held, told when the service goes first.
  std::unordered_set<DecalTrailHandleImpl*> live_;
};
