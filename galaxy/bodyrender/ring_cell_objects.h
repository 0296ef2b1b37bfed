// The render objects of a ring's or cluster's cells and pockets, and the
// query their owner answers for them.
//
// RingCellRenderObject: one per fine cell of a ring (or cell of a cluster)
// near the player. It holds the cell's rocks (RingCellRocks, seeded with
// the cell's spatial hash, ramps at their ends when the cell was made
// visible at once), its fade distances, its composition index and the
// four pending bytes that tell the owner's child upkeep which subscription
// calls are still due: subscribe-A, subscribe-B, unsubscribe-A,
// unsubscribe-B, 1, 1, 0, 0 when made. A is the primary subscription (the
// rocks' bodies join the location's physics world), B the secondary.
//
// AsteroidPocketRenderObject: one per coarse cell (asteroid pocket) of a
// ring, with the ring's pocket model holder and the pocket's record.
//
// Slots of a cell: the shift list (ObjectProcessFORShift: the rocks, their
// boxes, bodies and octree cells follow the frame-of-reference shift), the
// advance list (KilnstarObjectAdvance: the rocks' update), the view-update
// list (ObjectViewAdvance: the rocks' instance records), the cell-query
// list (the rocks' bodies follow a pending world) and the cell-content
// list (the bodies take the rocks' spun orientations). The pocket's lists
// run nothing of the placement code, so it holds no slots for them.
//
// Threads: the owner's update and the body's cell update (which do not
// overlap) touch the pending bytes; the state word is atomic.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "galaxy/bodyrender/body_render_object.h"
#include "galaxy/bodyrender/render_event_lists.h"
#include "galaxy/bodyrender/ring_cell_rocks.h"
#include "galaxy/bodyrender/ring_rock_model.h"
#include "galaxy/systems/ring_cells.h"
#include "src/core/text/string.h"

class BandMaterialSet;
class FrustumPlanes;
class IRockRendererFactory;
class omInstancedModelBatch;
struct RingRow;

// One frame's batches of rock instances of an owner, by key in increasing
// order: the first model entry that used a key, which gathers the
// transforms of every later entry with that key. Opaque key: model index
// x 5 + LOD (fully faded-in cells of one model and level merge); fading
// key: model index x 5 + the cell's seed + LOD, 32-bit wrap (each fading
// cell apart).
using InstanceBatchSet = std::map<uint32_t, CellModelEntry*>;

// The view as batching reads it.
struct RingCellBatchView {
  // While bits 4-14 are set the cell keeps its last position and camera.
  uint32_t flags = 0;
  oVector4 cameraPosition = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  // Null: everything is visible.
  const FrustumPlanes* planes = nullptr;
  // What the batches bind to.
  const void* view = nullptr;
};

// The instance records of the two sets: the position, (the fading set's
// alpha,) and the rotation's quaternion as four signed 16-bit values.
struct RockInstanceOpaque {
  float position[3];
  int16_t orientation[4];
};
static_assert(sizeof(RockInstanceOpaque) == 20);
struct RockInstanceFading {
  float position[3];
  float alpha;
  int16_t orientation[4];
};
static_assert(sizeof(RockInstanceFading) == 24);

// The quaternion of the transform's rotation rows, each component clamped
// to [-1, 1], times 32767 and rounded.
void PackRockOrientation(const oMatrix44& transform, int16_t out[4]);
void PackRockQuaternion(const oQuaternion& q, int16_t out[4]);
// PackRockOrientation and PackRockQuaternion of many, four at a time:
// out[i] for the i-th, the same values.
void PackRockOrientations(const oMatrix44* transforms, size_t count, int16_t (*out)[4]);
void PackRockQuaternions(const oQuaternion* quaternions, size_t count, int16_t (*out)[4]);

// Emits the opaque set, then the fading set, as instanced batches bound to
// the view: per entry (in key order) whose model has drawing data, one
// batch at LOD min(stored LOD, the model's LOD count - 1) with an instance
// per transform, through the entry's renderer's batch when it has one,
// else through `shared` (null: such entries are not drawn). Each set binds
// the shared batch first and an entry's batch before its first use. Both
// sets are emptied.
void EmitBatchSets(InstanceBatchSet& opaque, InstanceBatchSet& fading, omInstancedModelBatch* shared, const void* view);
inline void EmitBatchSets(InstanceBatchSet& opaque, InstanceBatchSet& fading, omInstancedModelBatch& shared,
                          const void* view) {
  EmitBatchSets(opaque, fading, &shared, view);
}

// One variant record of a cell model (three words; the third is read on
// its own).
struct RingCellVariant {
  uint32_t words[3] = {0, 0, 0};
};

// One rock model of a cell model: the rock item's name, its model (the
// code that loads the rock items' data gives the record, its LOD table and
// light word; without it the cell's rocks have no instances and are not
// drawn), and the placement values.
struct RingCellModelRef {
  oStringA itemName;
  RingRockModel model;
  float weight = 0.0f;
  uint32_t kind = 0;
  uint32_t flags = 0;
  float maxSpinRate = 0.0f;
  float spinSpread = 0.0f;
};

// A size class of a cell model: the rocks' radius and how many a pocket
// gets at density 1.
struct RingCellSizeClass {
  float radius = 0.0f;
  uint32_t baseCount = 0;
};
static_assert(sizeof(RingCellSizeClass) == 8);

// A pocket of a cell model: its box as scales of the cell's extents.
struct RingCellPocketScale {
  float xzScale = 1.0f;
  float yScale = 1.0f;
};
static_assert(sizeof(RingCellPocketScale) == 8);

// The models of one composition, filled on first use from its cell model.
struct RingCellModelEntry {
  uint32_t word = 0;
  uint32_t count = 0;
  std::vector<RingCellModelRef> models;
  std::vector<RingCellVariant> variants;
  std::vector<RingCellSizeClass> sizeClasses;
  std::vector<RingCellPocketScale> pockets;
  float fogNearSize = 0.0f;
  float fogFarSize = 0.0f;
  bool fogWanted = false;
  bool loaded = false;
};

// Loads a cell model by name into an entry; the ring-cell model service
// registers the implementation. False when the model is not there.
class IRingCellModelSource {
 public:
  virtual bool LoadCellModel(const char* name, RingCellModelEntry* entry) = 0;

 protected:
  ~IRingCellModelSource() = default;
};

// What a cell asks its owner. `index` is a composition index, `variant` an
// index into that entry's variant records; out-of-range indices answer
// null (or 0).
class IRingCellQuery {
 public:
  virtual const uint32_t* VariantThirdWord(uint32_t index, uint32_t variant) const = 0;
  virtual const RingCellVariant* Variant(uint32_t index, uint32_t variant) const = 0;
  virtual uint32_t EntryCount(uint32_t index) const = 0;
  virtual const std::vector<RingCellModelRef>* ModelRefs(uint32_t index) const = 0;
  virtual uint32_t CompositionIndex() const = 0;
  virtual uint64_t BodyAddressOf() const = 0;
  // The ring body's frame's second row (a cluster: zeros).
  virtual oVector4 FrameSecondRow() const = 0;
  virtual bool ModelsReady() const = 0;
  virtual float BrightnessAt(const double point[3]) const = 0;
  // 0xAARRGGBB; all bits set when there is no colour.
  virtual uint32_t ColourAt(const double point[3]) const = 0;
  virtual float Density() const = 0;
  virtual BodyLayerLocation LocationRecord() const = 0;
  // The whole entry of a composition (null: none; an entry whose model did
  // not load is there with `loaded` clear).
  virtual const RingCellModelEntry* ModelEntryOf(uint32_t) const { return nullptr; }
  // The material set of a band (composition), which the cell's rock
  // renderers draw with (null: none).
  virtual const BandMaterialSet* BandMaterials(uint32_t) const { return nullptr; }

 protected:
  ~IRingCellQuery() = default;
};

namespace ring_cell_values {

constexpr uint32_t kCompositionCount = 4;
constexpr uint32_t kModelEntryCount = 10;

// The model entry a size class's rocks take. With the classes ranked by
// radius, smallest first (equal radii by their order), class k of n takes
// the model under (k + 0.5) / n of the way along the summed weights, so
// the smaller classes take the earlier models in proportion to their
// weights. Weights that do not sum to a positive number give entry
// k mod models; no models give 0 (past the empty list).
uint32_t ModelForSizeClass(const std::vector<RingCellModelRef>& models, const std::vector<RingCellSizeClass>& classes,
                           uint32_t sizeClass);

// The cell model of a composition index (0 icy, 1 rocky, 2 metal-rich,
// 3 metallic); a cluster's names start "Cluster". Indices above 3 name
// the metallic model.
const char* CellModelName(uint32_t index, bool cluster);
// A cluster's composition value clamped to at most 3.
uint32_t ClusterComposition(uint32_t value);
// The ring's cell density by composition: 0 gives 0.5, 1 and 2 0.4223,
// 3 0.05, any other 1.0.
float RingDensity(uint32_t index);
// The ring's brightness at a radial distance: 0.1 without a colour row;
// else the alpha the row gives at t = (distance - inner) / (outer - inner),
// over 255, at least 0.2.
float RingBrightness(const RingRow* row, double inner, double outer, double distance);
// The row's colour at that t; all bits set without a row.
uint32_t RingColour(const RingRow* row, double inner, double outer, double distance);
// A cluster cell's brightness: the first double of a MersenneTwister
// seeded with the low 32 bits of the truncated seed value, x 0.75 + 0.25.
float ClusterBrightness(double seedValue);

}  // namespace ring_cell_values

class RingCellRenderObject final : public BodyRenderObject {
 public:
  // Fade distances of ring cells; a cluster's provider sets 300 and 700.
  static constexpr float kRingNearFade = 4500.0f;
  static constexpr float kRingFarFade = 8500.0f;
  static constexpr float kClusterNearFade = 300.0f;
  static constexpr float kClusterFarFade = 700.0f;

  enum Pending : uint32_t { kSubscribeA, kSubscribeB, kUnsubscribeA, kUnsubscribeB };

  RingCellRenderObject(ComponentBase* hubOwner, IRingCellQuery* query, SystemBody* body, const CellRecord* record,
                       bool visibleNow);
  ~RingCellRenderObject() override;

  void Attach(ComponentBase*) override {}
  // Clears subscribe-A, puts the rocks' bodies into the location's world,
  // then joins its five lists.
  void SubscribePrimary() override;
  // Nothing to join yet; subscribe-B stays set.
  void SubscribeSecondary() override;
  // Clears unsubscribe-A, leaves its lists, then takes the rocks' bodies
  // out of the location's world.
  void UnsubscribePrimary() override;
  // Clears unsubscribe-B.
  void UnsubscribeSecondary() override;
  // Once the owner's models are ready the cell is populated: Loaded, true.
  bool IsLoaded() override;
  // Fills the cell once: the model entries of its composition's cell model
  // (one per rock model, in order), its pockets placed with the seed pair
  // (the cell's seed, the hash of its key) at the owner's density, the
  // rocks made group by group with the ring's minerals in the cell's render
  // frame (each with its entry's model instance and bodies), then indexed
  // in the scene's octree; the bodies are then kept awake with the mass of
  // their shapes, and the entries get their renderers from the hub
  // owner's IRockRendererFactory. A composition without a loaded model
  // populates no rocks.
  // False only without an owner or record.
  bool Populate();
  bool Populated() const { return populated_ != 0; }
  // One renderer per model entry, for the entry's model and the band's
  // materials, from the factory (each replacing the one before; an entry
  // the factory makes none for, or every entry without a factory, keeps
  // none). Answers how many were made.
  uint32_t CreateRenderers(IRockRendererFactory* factory);
  // False before PhaseLoaded; Built once the owner's models are ready.
  bool Build() override;
  // False while Built; else the rocks go, Loaded clears, true.
  bool Unload() override;
  // When Built, the cell's teardown; true once Built is clear.
  bool Teardown() override;
  // Drops every rock's attached objects (their bodies leave the location's
  // world first), releases the cell's fog and clears Built.
  void TearDownCell();

  // Adds the cell's model entries of this frame to the owner's sets:
  // to the opaque set once fully faded in (alpha 1), else each entry whose
  // alpha exceeds 0.0001 to the fading set. Nothing when the cell's box is
  // outside the view. The LOD is chosen on the first call.
  void Batch(const RingCellBatchView& view, InstanceBatchSet& opaque, InstanceBatchSet& fading);
  // lod = min(c - 1, the number of the first entry's switch distances
  // below the camera distance), c its renderer's LOD count (its model's
  // when it has no renderer); 0 without an entry or a model.
  void ChooseLod(oVector4 cameraPosition);
  // The box about the cell's position with the record's half extents is
  // not outside the view's planes.
  bool IsVisible(const RingCellBatchView& view) const;
  uint32_t Lod() const { return lod_; }
  bool LodChosen() const { return lodChosen_ != 0; }
  oVector4 Position() const { return position_; }

  // The rocks' update of the advance list (answers false: it stays). While
  // the camera is inside the cell's box and the cell has no live fog, the
  // fog maker found through the hub owner (the scene's fog volumes) is
  // asked for one first.
  bool AdvanceRocks(float frameTime);
  // The cell-query list: bodies move to a pending world, then, while the
  // followed object is live, the rock bodies about it (of every cell in
  // the scene's octree) follow their rocks (answers false).
  bool FollowPendingWorld(float frameTime);
  // The shift list: the rocks follow the shift (answers false).
  bool ProcessShift(const oMatrix44& shift);
  // The view-update list: the rocks' instance records (answers false).
  bool RefreshInstances(float frameTime);
  // The cell-content list: the bodies follow the rocks (answers false).
  bool SyncRockBodies(float frameTime);

  uint8_t PendingByte(Pending which) const { return pending_[which]; }
  void SetPendingByte(Pending which, uint8_t value) { pending_[which] = value; }
  void SetFadeDistances(float nearFade, float farFade) {
    nearFade_ = nearFade;
    farFade_ = farFade;
  }
  float NearFade() const { return nearFade_; }
  float FarFade() const { return farFade_; }
  uint32_t CompositionIndex() const { return compositionIndex_; }
  void SetCompositionIndex(uint32_t index) { compositionIndex_ = index; }
  uint32_t Seed() const { return seed_; }
  const CellRecord* Record() const { return record_; }
  IRingCellQuery* Query() const { return query_; }
  RingCellRocks& Rocks() { return rocks_; }
  const RingCellRocks& Rocks() const { return rocks_; }
  // The location's physics world the rocks' bodies join (null: none).
  void SetPhysicsWorld(oPhysics::World* world) { world_ = world; }
  oPhysics::World* PhysicsWorld() const { return world_; }
  // The clock and view the next rock update uses (the owner sets them).
  void SetFrameState(const RingCellClock& clock, const RingCellView& view) {
    clock_ = clock;
    view_ = view;
  }
  const RingCellView& FrameView() const { return view_; }

 private:
  UpdateSlot shiftSlot_;
  UpdateSlot advanceSlot_;
  UpdateSlot viewSlot_;
  UpdateSlot querySlot_;
  UpdateSlot contentSlot_;
  static const UpdatePass<RingCellRenderObject, &RingCellRenderObject::shiftSlot_, const oMatrix44&,
                          &RingCellRenderObject::ProcessShift>
      kShiftPass;
  static const UpdatePass<RingCellRenderObject, &RingCellRenderObject::viewSlot_, float,
                          &RingCellRenderObject::RefreshInstances>
      kViewPass;
  static const UpdatePass<RingCellRenderObject, &RingCellRenderObject::contentSlot_, float,
                          &RingCellRenderObject::SyncRockBodies>
      kContentPass;
  static const UpdatePass<RingCellRenderObject, &RingCellRenderObject::advanceSlot_, float,
                          &RingCellRenderObject::AdvanceRocks>
      kAdvancePass;
  static const UpdatePass<RingCellRenderObject, &RingCellRenderObject::querySlot_, float,
                          &RingCellRenderObject::FollowPendingWorld>
      kQueryPass;

  void UnsubscribeLists();

  std::array<uint8_t, 4> pending_ = {1, 1, 0, 0};
  float nearFade_ = kRingNearFade;
  float farFade_ = kRingFarFade;
  IRingCellQuery* query_;
  const CellRecord* record_;
  uint32_t seed_;
  uint32_t compositionIndex_ = 0;
  RingCellRocks rocks_;
  oPhysics::World* world_ = nullptr;
  RingCellClock clock_;
  RingCellView view_;
  oVector4 position_ = oVector4::Zero();
  oVector4 cameraPosition_ = oVector4::Zero();
  uint8_t lodChosen_ = 0;
  uint32_t lod_ = 0;
  uint8_t populated_ = 0;
};

class AsteroidPocketRenderObject final : public BodyRenderObject {
 public:
  enum Pending : uint32_t { kSubscribeA, kSubscribeB, kUnsubscribeA, kUnsubscribeB };

  // modelHolder: the ring's pocket model holder (ready when non-null).
  AsteroidPocketRenderObject(ComponentBase* hubOwner, SystemBody* body, const void* modelHolder,
                             const CellRecord* record);
  ~AsteroidPocketRenderObject() override;

  void Attach(ComponentBase*) override {}
  // Each clears its pending byte (subscribe-A, subscribe-B, unsubscribe-A,
  // unsubscribe-B).
  void SubscribePrimary() override { pending_[kSubscribeA] = 0; }
  void SubscribeSecondary() override { pending_[kSubscribeB] = 0; }
  void UnsubscribePrimary() override { pending_[kUnsubscribeA] = 0; }
  void UnsubscribeSecondary() override { pending_[kUnsubscribeB] = 0; }
  // Loaded and true once the model holder is ready.
  bool IsLoaded() override;
  // False until the owner marks it in range; then Built once the model
  // holder is ready.
  bool Build() override;
  // Loaded clears; true.
  bool Unload() override;
  // Built clears; true.
  bool Teardown() override;

  void SetInRange(bool inRange) { inRange_ = inRange; }
  uint8_t PendingByte(Pending which) const { return pending_[which]; }
  void SetPendingByte(Pending which, uint8_t value) { pending_[which] = value; }
  const CellRecord* Record() const { return record_; }

 private:
  std::array<uint8_t, 4> pending_ = {1, 1, 0, 0};
  const void* modelHolder_;
  const CellRecord* record_;
  bool inRange_ = false;
};
